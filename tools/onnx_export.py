"""Export of detector models to ONNX files that OpenCV 4.6's dnn module loads and runs.

Torch 1.13 exports several patterns that OpenCV 4.6 refuses or computes wrongly. A model
written for this module follows these rules, and the export enforces the last one itself:

1. Static input sizes: one file per input size (the engine has one model per route);
   no dynamic axes.
2. Anchor grids and strides are numpy constants (see `anchor_points`), never computed
   from tensor shapes at run time (Shape/Gather/Range chains do not import).
3. Slicing (`t[:, 0:2]`) instead of `torch.split` / `torch.chunk` (their Split node
   with a `split` input does not import).
4. In a binary operation (Add, Sub, Mul, Div) with a non-scalar constant, the constant
   has the full shape of the other operand (`full_shape_constant`): OpenCV 4.6 broadcasts
   a constant of another rank or a partial shape wrongly or not at all.
5. No `Identity` node fed by an initialiser: torch emits them for shared or folded
   parameters and OpenCV 4.6 cannot resolve a constant behind one;
   `replace_identity_initialisers` replaces each by a copy of the initialiser.

API: `anchor_points`, `full_shape_constant`, `export_detector`,
`replace_identity_initialisers`, `check_opencv_forward`.
"""

from __future__ import annotations

import io
from typing import Sequence

import numpy as np
import onnx
import torch
from onnx import numpy_helper

INPUT_NAME = "images"
OUTPUT_NAME = "output"
OPSET = 11


def anchor_points(height: int, width: int, strides: Sequence[int]) -> tuple[np.ndarray, np.ndarray]:
    """Cell centres and strides of every output position, levels in `strides` order,
    row-major inside a level.

    Returns (centres [1, 2, N] float32 in cell units + 0.5, strides [1, 1, N] float32):
    pixel centre of position i = centres[0, :, i] * strides[0, 0, i].
    """
    centres, stride_values = [], []
    for stride in strides:
        if height % stride or width % stride:
            raise ValueError(f"input {width}x{height} is not a multiple of stride {stride}")
        rows, cols = height // stride, width // stride
        gy, gx = np.meshgrid(np.arange(rows, dtype=np.float32), np.arange(cols, dtype=np.float32),
                             indexing="ij")
        centres.append(np.stack([gx.reshape(-1) + 0.5, gy.reshape(-1) + 0.5]))
        stride_values.append(np.full((1, rows * cols), float(stride), dtype=np.float32))
    return (np.concatenate(centres, axis=1)[None].astype(np.float32),
            np.concatenate(stride_values, axis=1)[None].astype(np.float32))


def full_shape_constant(value: np.ndarray, shape: Sequence[int]) -> torch.Tensor:
    """`value` broadcast to the full shape of the operand it is combined with (rule 4)."""
    return torch.from_numpy(np.array(np.broadcast_to(value, tuple(shape)), dtype=np.float32))


def replace_identity_initialisers(model: onnx.ModelProto) -> int:
    """Replaces every Identity node whose input is an initialiser by a copy of that
    initialiser under the node's output name. Returns the number of nodes replaced."""
    graph = model.graph
    initialisers = {init.name: init for init in graph.initializer}
    kept_nodes, replaced = [], 0
    for node in graph.node:
        if node.op_type == "Identity" and len(node.input) == 1 and node.input[0] in initialisers:
            copy = numpy_helper.from_array(numpy_helper.to_array(initialisers[node.input[0]]),
                                           name=node.output[0])
            graph.initializer.append(copy)
            initialisers[copy.name] = copy
            replaced += 1
        else:
            kept_nodes.append(node)
    del graph.node[:]
    graph.node.extend(kept_nodes)
    return replaced


def export_detector(model: torch.nn.Module, height: int, width: int, path: str,
                    check: bool = True, atol: float = 1e-4) -> onnx.ModelProto:
    """Exports `model` for the static input [1, 3, height, width] to `path` (rules 1 and 5
    applied here; 2 to 4 are the model's own), and by default checks that OpenCV loads
    the file from memory and reproduces torch's output."""
    model = model.eval()
    dummy = torch.zeros(1, 3, height, width)
    buffer = io.BytesIO()
    with torch.no_grad():
        torch.onnx.export(model, dummy, buffer, input_names=[INPUT_NAME], output_names=[OUTPUT_NAME],
                          opset_version=OPSET, do_constant_folding=True)
    proto = onnx.load_from_string(buffer.getvalue())
    replace_identity_initialisers(proto)
    onnx.checker.check_model(proto)
    onnx.save(proto, path)
    if check:
        check_opencv_forward(path, height, width, model, atol=atol)
    return proto


def check_opencv_forward(path: str, height: int, width: int, reference: torch.nn.Module | None = None,
                         atol: float = 1e-4, seed: int = 7) -> np.ndarray:
    """Loads `path` from memory with OpenCV, runs it on a seeded random input and, when a
    torch reference is given, raises unless both outputs agree within `atol`.
    Returns OpenCV's output."""
    import cv2  # Debian's python3-opencv, the same 4.6 as the engine

    with open(path, "rb") as file:
        data = np.frombuffer(file.read(), dtype=np.uint8)
    net = cv2.dnn.readNetFromONNX(data)
    net.setPreferableBackend(cv2.dnn.DNN_BACKEND_OPENCV)
    net.setPreferableTarget(cv2.dnn.DNN_TARGET_CPU)
    sample = np.random.default_rng(seed).random((1, 3, height, width), dtype=np.float32)
    net.setInput(sample)
    output = net.forward()
    if reference is not None:
        with torch.no_grad():
            expected = reference.eval()(torch.from_numpy(sample)).numpy()
        if output.shape != expected.shape:
            raise RuntimeError(f"{path}: OpenCV output shape {output.shape} != torch {expected.shape}")
        worst = float(np.max(np.abs(output - expected)))
        if worst > atol:
            raise RuntimeError(f"{path}: OpenCV output differs from torch by {worst}")
    return output
