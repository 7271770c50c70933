#!/usr/bin/python3
"""Writes the tiny recognition-shaped models of the text session tests to
tests/data/ocr/. Each takes x [N, 3, 48, W] and gives one score per class and time
step (T = W / 8) in a different layout, so the tests can reach every branch of the
batch path without the real model. CLASSES must equal the embedded character list's
size plus two (src/model/ppocrv4_keys.txt).
Run: /usr/bin/python3 tools/ocr/make_ocr_test_models.py
"""

import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "data", "ocr"))
KEYS = os.path.normpath(os.path.join(HERE, "..", "..", "src", "model", "ppocrv4_keys.txt"))
FIXED_WIDTH = 64


def class_count():
    with open(KEYS, encoding="utf-8") as keys:
        return len([line for line in keys.read().split("\n") if line != ""]) + 2


def scores(classes, tail, name, fixed_width=None, extra_initializers=()):
    """x -> mean over height (48 x 1 pool) -> 1x1 conv (stride 8) to `classes` channels -> [N, C, T],
    then the nodes of `tail` (which read "ct" and write "y")."""
    width = fixed_width if fixed_width else "W"
    batch = 1 if fixed_width else "N"
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [batch, 3, 48, width])
    y = helper.make_tensor_value_info("y", TensorProto.FLOAT, ["d0", "d1", "d2"])
    rng = np.random.default_rng(7)
    weight = rng.standard_normal((classes, 3, 1, 1)).astype(np.float32)
    nodes = [
        helper.make_node("AveragePool", ["x"], ["pooled"], kernel_shape=[48, 1]),
        helper.make_node("Conv", ["pooled", "w"], ["conv"], kernel_shape=[1, 1], strides=[1, 8]),
        helper.make_node("Reshape", ["conv", "drop_height"], ["ct"]),
    ] + tail
    drop_height = numpy_helper.from_array(np.array([0, classes, -1], np.int64), "drop_height")
    graph = helper.make_graph(nodes, name, [x], [y],
                              [numpy_helper.from_array(weight, "w"), drop_height,
                               *extra_initializers])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    model.ir_version = 7
    path = os.path.join(OUT, name + ".onnx")
    onnx.save(model, path)
    print(f"{path}: {os.path.getsize(path)} bytes")


def main():
    os.makedirs(OUT, exist_ok=True)
    classes = class_count()
    # [N, C, T]
    scores(classes, [helper.make_node("Identity", ["ct"], ["y"])], "rec_class_major")
    # [N, T, C]
    scores(classes, [helper.make_node("Transpose", ["ct"], ["y"], perm=[0, 2, 1])],
           "rec_step_major")
    # [N, T, 6000]: no dimension holds the class count
    scores(6000, [helper.make_node("Transpose", ["ct"], ["y"], perm=[0, 2, 1])],
           "rec_wrong_classes")
    # [min(N, 3), T, C]: drops images past the third
    starts = numpy_helper.from_array(np.array([0], np.int64), "starts")
    ends = numpy_helper.from_array(np.array([3], np.int64), "ends")
    axes = numpy_helper.from_array(np.array([0], np.int64), "axes")
    scores(classes, [
        helper.make_node("Slice", ["ct", "starts", "ends", "axes"], ["sliced"]),
        helper.make_node("Transpose", ["sliced"], ["y"], perm=[0, 2, 1]),
    ], "rec_first_three", extra_initializers=(starts, ends, axes))
    # One image only: a reshape to a constant [1, T, C] refuses every batch of two or more
    shape = numpy_helper.from_array(np.array([1, classes, FIXED_WIDTH // 8], np.int64), "shape")
    scores(classes, [
        helper.make_node("Reshape", ["ct", "shape"], ["one"]),
        helper.make_node("Transpose", ["one"], ["y"], perm=[0, 2, 1]),
    ], "rec_single_image", fixed_width=FIXED_WIDTH, extra_initializers=(shape,))
    # [N, C x T]: two dimensions
    scores(classes, [helper.make_node("Flatten", ["ct"], ["y"], axis=1)], "rec_flat")


if __name__ == "__main__":
    main()
