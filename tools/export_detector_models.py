#!/usr/bin/python3
"""Exports a trained checkpoint to the three route models in src/model/.

    /usr/bin/python3 tools/export_detector_models.py --checkpoint build/detector-train/checkpoint.pt

Each file takes images [1, 3, H, W] (RGB, value / 255, letterboxed) and gives output [1, 32, N]:
rows 0..3 centre x, centre y, width, height in input pixels, rows 4..31 sigmoid scores of the
28 classes; N = (H / 8) x (W / 8), cells row-major. No suppression inside. OpenCV loads each file
from memory and must reproduce torch's output (tools/onnx_export.py); the label-set identifier
is written into the file's metadata. The network's weights go beside them (half precision) so that
a later training run can start from the shipped models (train_detector.py --init).
"""
import argparse
import os
import sys

import onnx
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import onnx_export  # noqa: E402
from detector_model import SIZE_BASE, load_weights, net_for_weights  # noqa: E402
from synth.labels import CARD_LABELS  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROUTES = (("packed-320.onnx", 320, 320), ("packed-640.onnx", 640, 640), ("full-fallback.onnx", 640, 1280))
WEIGHTS_NAME = "card-detector-weights.pt"
# Must equal kEngineModelIdentifier in engine/recognition/detector/model_identifier.h.
MODEL_IDENTIFIER = "7c3e51a9"


class RouteDetector(torch.nn.Module):
    """The trained network with the decoding of one input size folded in."""

    def __init__(self, net, height, width):
        super().__init__()
        self.net = net
        self.stride = net.stride
        centres, strides = onnx_export.anchor_points(height, width, (self.stride,))
        count = centres.shape[2]
        self.register_buffer("centre_pixels", onnx_export.full_shape_constant(centres * self.stride, (1, 2, count)))
        self.count = count

    def forward(self, images):
        raw = self.net.raw(images).reshape(1, 32, self.count)
        centre = raw[:, 0:2] * float(self.stride) + self.centre_pixels
        size = torch.exp(raw[:, 2:4]) * SIZE_BASE
        scores = torch.sigmoid(raw[:, 4:32])
        return torch.cat([centre, size, scores], 1)


def load_net(checkpoint):
    return net_for_weights(load_weights(checkpoint)).eval()


def save_weights(net, path):
    """Only the network (no optimiser state), in half precision: small enough to keep in the repo."""
    weights = {k: (v.half() if v.is_floating_point() else v) for k, v in net.state_dict().items()}
    torch.save({"model": weights}, path)
    print(f"{path}: {os.path.getsize(path)} bytes of weights for train_detector.py --init")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--checkpoint", default="build/detector-train/checkpoint.pt")
    ap.add_argument("--out", default=os.path.join(ROOT, "src", "model"))
    args = ap.parse_args()
    net = load_net(args.checkpoint)
    os.makedirs(args.out, exist_ok=True)
    for name, h, w in ROUTES:
        path = os.path.join(args.out, name)
        onnx_export.export_detector(RouteDetector(net, h, w).eval(), h, w, path, check=True, atol=2e-3)
        proto = onnx.load(path)
        for key, value in (("label_set", "label_set:" + MODEL_IDENTIFIER),
                           ("class_order", "class_order:" + MODEL_IDENTIFIER),
                           ("labels", ",".join(CARD_LABELS)), ("input", f"{w}x{h}")):
            proto.metadata_props.add(key=key, value=value)
        onnx.save(proto, path)
        onnx_export.check_opencv_forward(path, h, w, RouteDetector(net, h, w).eval(), atol=2e-3)
        print(f"{path}: {os.path.getsize(path)} bytes, OpenCV output matches torch")
    save_weights(net, os.path.join(args.out, WEIGHTS_NAME))


if __name__ == "__main__":
    main()
