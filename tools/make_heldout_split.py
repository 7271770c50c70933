#!/usr/bin/python3
"""Writes the held-out evaluation split: fonts and backgrounds that training never sees.

    /usr/bin/python3 tools/make_heldout_split.py --out build/heldout [--count 300] [--seed 20261231]
        [--faces heldout|heldout2|realart]

Makes three folders, one per detector route: full_fallback/ (whole frames), packed_320/ and
packed_640/ (packed canvases as the engine builds them). Each frame is NAME.png with NAME.json
beside it: a JSON list of {"label", "x", "y", "w", "h"} with the box of each visible corner
figure as fractions of the picture (top-left corner and size). An entry with "ignore": true
marks a figure cut by a tile or covered in part, or drawn under 7 pixels high in the model input;
it is neither required nor counted as wrong. "suit" is the card's corner mark ("\u2665", "\u2666", "\u2660",
"\u2663"; absent for jokers) and "dealer_hand": true marks a card whose mark sits right of the glyph.

--faces heldout2 draws the second held-out face set instead (synth/fonts.py), on the same
held-out backgrounds and layouts. --faces realart draws real card art of the held-out themes
(synth/real_art_themes.py; render it first with tools/render_card_art.py) on those backgrounds.
"""
import argparse
import json
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from synth.capture import letterbox_geometry  # noqa: E402
from synth.fonts import HELDOUT_SPLITS  # noqa: E402
from synth.samples import FULL_INPUT, frame_with_degradation, packed_route_input  # noqa: E402

ROUTES = ("full_fallback", "packed_320", "packed_640")


MIN_INPUT_HEIGHT = 7   # figures drawn smaller than this in the model input are marked ignored
SUIT_SYMBOLS = {"heart": "\u2665", "diamond": "\u2666", "spade": "\u2660", "club": "\u2663"}


def write_sample(folder, name, rgb, labels, input_scale=1.0, extension=".png"):
    h, w = rgb.shape[:2]
    cv2.imwrite(os.path.join(folder, name + extension), cv2.cvtColor(rgb, cv2.COLOR_RGB2BGR),
                [cv2.IMWRITE_JPEG_QUALITY, 92] if extension == ".jpg" else [])
    entries = []
    for l in labels:
        entry = {"label": l.label, "x": round(l.x / w, 6), "y": round(l.y / h, 6),
                 "w": round(l.w / w, 6), "h": round(l.h / h, 6)}
        if l.ignore or l.h * input_scale < MIN_INPUT_HEIGHT:
            entry["ignore"] = True
        if getattr(l, "suit", ""):
            entry["suit"] = SUIT_SYMBOLS[l.suit]
            if l.dealer_hand:
                entry["dealer_hand"] = True
        entries.append(entry)
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump(entries, f, indent=0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default="build/heldout")
    ap.add_argument("--count", type=int, default=300, help="frames per route")
    ap.add_argument("--seed", type=int, default=20261231)
    ap.add_argument("--faces", choices=HELDOUT_SPLITS, default="heldout", help="held-out face set, or the held-out real card themes")
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    counts = {r: 0 for r in ROUTES}
    for r in ROUTES:
        os.makedirs(os.path.join(args.out, r), exist_ok=True)
    while min(counts.values()) < args.count:
        frame, rgb = frame_with_degradation(rng, args.faces)
        if counts["full_fallback"] < args.count:
            scale = letterbox_geometry(rgb.shape[1], rgb.shape[0], *FULL_INPUT)[0]
            write_sample(os.path.join(args.out, "full_fallback"), f"{counts['full_fallback']:05d}", rgb,
                         frame.labels, scale)
            counts["full_fallback"] += 1
        packed = packed_route_input(frame, rgb, rng)
        if packed is None and len(frame.regions) > 1:
            # Fewer active areas, as when only some seats have played: usually a 320 canvas.
            pick = rng.permutation(len(frame.regions))[: int(rng.integers(1, 3))]
            frame.regions = [frame.regions[i] for i in sorted(pick)]
            packed = packed_route_input(frame, rgb, rng)
        if packed is None:
            continue
        canvas, labels = packed
        route = "packed_320" if canvas.shape[0] == 320 else "packed_640"
        if counts[route] >= args.count:
            if route == "packed_640" and len(frame.regions) > 1:
                frame.regions = [frame.regions[int(rng.integers(len(frame.regions)))]]
                retry = packed_route_input(frame, rgb, rng)
                if retry is not None and retry[0].shape[0] == 320 and counts["packed_320"] < args.count:
                    canvas, labels = retry
                    route = "packed_320"
                else:
                    continue
            else:
                continue
        write_sample(os.path.join(args.out, route), f"{counts[route]:05d}", canvas, labels)
        counts[route] += 1
    print(json.dumps(counts))


if __name__ == "__main__":
    main()
