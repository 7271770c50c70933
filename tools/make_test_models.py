#!/usr/bin/python3
"""Builds the tiny fixture detector models with a known [1, 32, N] output.

Run with Debian's interpreter:  /usr/bin/python3 tools/make_test_models.py

Each model takes the float input [1, 3, H, W] (RGB, value / 255) of its route and has
three output levels of stride 8, 16 and 32 (levels in that order, cells row-major), so
N = sum over strides of (H / s) x (W / s). For the cell (gx, gy) of stride s, with
(r, g, b) the mean input colour over that cell:
  row 0, 1: cx = (gx + 0.5) x s, cy = (gy + 0.5) x s  (input pixels)
  row 2, 3: w = h = 4 x s
  row 4 + c: sigmoid(logit_c) with logit_0 = 20r - 10g - 10b - 10 ("RA" for red),
             logit_13 = 20g - 10r - 10b - 10 ("BA" for green),
             logit_26 = 20b - 10r - 10g - 10 ("D" for blue), every other logit_c = -8.
The C++ tests rebuild these values to check a forward pass.

Writes tests/data/models/*.onnx. The program embeds the trained models of src/model/;
these fixtures are only for the tests.
"""

from __future__ import annotations

import math
import os
import sys

import numpy as np
import torch
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import onnx_export  # noqa: E402

STRIDES = (8, 16, 32)
CLASS_COUNT = 28
ROUTES = (("packed-320.onnx", 320, 320), ("packed-640.onnx", 640, 640), ("full-fallback.onnx", 640, 1280))
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURE_DIR = os.path.join(ROOT, "tests", "data", "models")


def class_weights() -> tuple[np.ndarray, np.ndarray]:
    weight = np.zeros((CLASS_COUNT, 3), dtype=np.float32)
    bias = np.full(CLASS_COUNT, -8.0, dtype=np.float32)
    for class_index, channel in ((0, 0), (13, 1), (26, 2)):
        weight[class_index] = -10.0
        weight[class_index, channel] = 20.0
        bias[class_index] = -10.0
    return weight, bias


class FixtureDetector(torch.nn.Module):
    """Mean colour per cell -> fixed class scores; boxes from constant anchor grids."""

    def __init__(self, height: int, width: int, rows: int = 32, flat: bool = False):
        super().__init__()
        centres, strides = onnx_export.anchor_points(height, width, STRIDES)
        count = centres.shape[2]
        self.classes = torch.nn.Conv2d(3, CLASS_COUNT, 1)
        self.boxes = torch.nn.Conv2d(3, 4, 1)
        weight, bias = class_weights()
        with torch.no_grad():
            self.classes.weight.copy_(torch.from_numpy(weight).view(CLASS_COUNT, 3, 1, 1))
            self.classes.bias.copy_(torch.from_numpy(bias))
            self.boxes.weight.zero_()
            self.boxes.bias.copy_(torch.tensor([0.0, 0.0, math.log(4.0), math.log(4.0)]))
        stride_pairs = np.concatenate([strides, strides], axis=1)
        # Buffers become initialisers, shared by every use (plain tensors would be
        # repeated as one Constant node per use).
        self.register_buffer("stride_full", onnx_export.full_shape_constant(stride_pairs, (1, 2, count)))
        self.register_buffer("centre_pixels",
                             onnx_export.full_shape_constant(centres * stride_pairs, (1, 2, count)))
        self.cells = [(stride, (height // stride) * (width // stride)) for stride in STRIDES]
        self.extra_rows = rows - 32  # a wrong row count, for the output validity tests
        self.flat = flat

    def forward(self, images: torch.Tensor) -> torch.Tensor:
        class_levels, box_levels = [], []
        cells, previous_stride = images, 1
        for stride, count in self.cells:
            # Each level pools the level before it, so only the first pass reads the input.
            # count_include_pad=False keeps torch from exporting a Pad node before the pool.
            factor = stride // previous_stride
            previous_stride = stride
            cells = F.avg_pool2d(cells, factor, factor, count_include_pad=False)
            # Reshape to constant sizes: flatten() would compute them from the tensor's shape.
            class_levels.append(self.classes(cells).reshape(1, CLASS_COUNT, count))
            box_levels.append(self.boxes(cells).reshape(1, 4, count))
        logits = torch.cat(class_levels, 2)
        raw = torch.cat(box_levels, 2)
        centres = raw[:, 0:2] * self.stride_full + self.centre_pixels
        sizes = torch.exp(raw[:, 2:4]) * self.stride_full
        rows = [centres, sizes, torch.sigmoid(logits)]
        if self.extra_rows > 0:
            rows.extend([sizes[:, 0:1]] * self.extra_rows)
        output = torch.cat(rows, 1)
        return output[0] if self.flat else output


def main() -> None:
    os.makedirs(FIXTURE_DIR, exist_ok=True)
    for name, height, width in ROUTES:
        path = os.path.join(FIXTURE_DIR, name)
        onnx_export.export_detector(FixtureDetector(height, width), height, width, path)
        print(f"{path}: {os.path.getsize(path)} bytes")
    for name, model in (("rows36-320.onnx", FixtureDetector(320, 320, rows=36)),
                        ("flat-320.onnx", FixtureDetector(320, 320, flat=True))):
        path = os.path.join(FIXTURE_DIR, name)
        onnx_export.export_detector(model, 320, 320, path)
        print(f"{path}: {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
