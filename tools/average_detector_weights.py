#!/usr/bin/python3
"""Writes the weighted average of detector networks that share one starting point.

    /usr/bin/python3 tools/average_detector_weights.py --out build/average.pt \
        0.25 build/detector-ft41/checkpoint.pt 0.25 build/detector-ft42/checkpoint.pt \
        0.5 src/model/card-detector-weights.pt

Every floating tensor is averaged, batch-norm statistics included: runs fine-tuned from one
network stay close enough to it that the average is a network of the same kind, and it often
reads better than any of them. The shares must add up to 1. The result is a checkpoint that
tools/export_detector_models.py --checkpoint and train_detector.py --init take.
"""
import argparse
import math
import os
import sys

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from detector_model import load_weights  # noqa: E402


def parse_terms(values):
    """[share, path, share, path, ...] -> [(share, path)]; raises ValueError on a bad list."""
    if not values or len(values) % 2:
        raise ValueError("give the networks as pairs: SHARE PATH [SHARE PATH ...]")
    terms = []
    for share_text, path in zip(values[::2], values[1::2]):
        try:
            share = float(share_text)
        except ValueError:
            raise ValueError(f"{share_text!r} is not a share (a number before each path)") from None
        if not share > 0:
            raise ValueError(f"the share of {path} must be above 0, not {share_text}")
        terms.append((share, path))
    total = sum(share for share, _ in terms)
    if not math.isclose(total, 1.0, abs_tol=1e-6):
        raise ValueError(f"the shares add up to {total:g}, not 1")
    return terms


def average(terms):
    """The weighted average of the networks' states; integer tensors (batch counts) come from
    the first network. Raises ValueError when the networks differ in shape."""
    states = [(share, load_weights(path), path) for share, path in terms]
    _, first, first_path = states[0]
    for _, state, path in states[1:]:
        if state.keys() != first.keys():
            raise ValueError(f"{path} is not the same network as {first_path}: its tensors differ")
        for key, tensor in state.items():
            if tensor.shape != first[key].shape:
                raise ValueError(f"{path} is not the same network as {first_path}: {key} is "
                                 f"{tuple(tensor.shape)}, not {tuple(first[key].shape)}")
    mixed = {}
    for key, tensor in first.items():
        if tensor.is_floating_point():
            mixed[key] = sum(share * state[key] for share, state, _ in states)
        else:
            mixed[key] = tensor.clone()
    return mixed


def main():
    ap = argparse.ArgumentParser(description="weighted average of detector networks")
    ap.add_argument("--out", required=True, help="checkpoint to write")
    ap.add_argument("terms", nargs="+", metavar="SHARE PATH", help="each network's share and file")
    args = ap.parse_args()
    try:
        terms = parse_terms(args.terms)
        for _, path in terms:
            if not os.path.isfile(path):
                raise ValueError(f"no such weights file: {path}")
        mixed = average(terms)
    except ValueError as error:
        ap.error(str(error))
    torch.save({"model": mixed}, args.out + ".tmp")
    os.replace(args.out + ".tmp", args.out)
    print(f"wrote {args.out}: " + " + ".join(f"{share:g} x {path}" for share, path in terms))


if __name__ == "__main__":
    main()
