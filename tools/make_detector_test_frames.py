#!/usr/bin/python3
"""Writes the small generated frames the C++ tests run the embedded models on.

    /usr/bin/python3 tools/make_detector_test_frames.py [--models src/model]

tests/data/cards/ gets packed_320.png, packed_640.png and full_fallback.jpg (1280 x 720; JPEG keeps
it small), each with its JSON labels (the held-out split's format), and card_RA.png (one red ace card that the
end-to-end tests draw on their tables), made with held-out fonts and backgrounds from fixed
seeds, and real_art_packed_320.png: a packed canvas of cards of one real training theme (the
card art rendered by tools/render_card_art.py) on a held-out background. With --models the first seed whose frame the route model reads exactly right is kept, so
that the test checks that the embedded models load and find the expected cards, not the models'
error rate (tools/eval_detector.py and tools/eval-detector measure that).
"""
import argparse
import json
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import eval_detector  # noqa: E402
from make_heldout_split import write_sample  # noqa: E402
from synth.capture import degrade, letterbox, letterbox_geometry  # noqa: E402
from synth.samples import FULL_INPUT, packed_route_input  # noqa: E402
from synth.scene import render_frame  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "cards")


REAL_ART_THEME = "tigullio"
# The committed picture of each route: the route's model and the picture's name.
PICTURES = (("packed_320", "packed_320"), ("packed_640", "packed_640"), ("full_fallback", "full_fallback"),
            ("packed_320", "real_art_packed_320"))


def candidate(route, seed, theme=None):
    rng = np.random.default_rng([seed, 17])
    frame = render_frame(rng, "heldout", (1280, 720), theme)
    rgb = degrade(np.asarray(frame.image), rng)
    if route == "full_fallback":
        return rgb, frame.labels, letterbox_geometry(1280, 720, *FULL_INPUT)[0]
    if route == "packed_320":
        frame.regions = [r for r in frame.regions if r.area_type in ("play", "bottom")][:2]
    packed = packed_route_input(frame, rgb, rng)
    if packed is None or packed[0].shape[0] != int(route[-3:]):
        return None
    return packed[0], packed[1], 1.0


def reads_exactly(route, rgb, labels_json, models):
    name, in_w, in_h = eval_detector.ROUTE_MODELS[route]
    with open(os.path.join(models, name), "rb") as f:
        net = cv2.dnn.readNetFromONNX(np.frombuffer(f.read(), np.uint8))
    img, geometry = letterbox(rgb, in_w, in_h)
    net.setInput(np.ascontiguousarray(img.transpose(2, 0, 1)[None], dtype=np.float32) / np.float32(255))
    dets = eval_detector.decode(net.forward(), in_w, in_h)
    dets = eval_detector.to_source(dets, geometry, rgb.shape[1], rgb.shape[0], in_w, in_h)
    stats = {k: np.zeros(28, np.int64) for k in ("tp", "fp", "fn")}
    return eval_detector.score_frame(dets, labels_json, stats)


def write_single_card():
    """card_RA.png: one red ace, 90 x 124 on table green, for the end-to-end frames."""
    from PIL import Image, ImageDraw
    from synth.card_face import CardStyle, draw_card
    from synth.fonts import font_pool
    rng = np.random.default_rng(4242)
    style = CardStyle(rng, font_pool("heldout"), aspect=124 / 90)
    style.glyph_ratio, style.shadow = 0.2, False
    img = Image.new("RGB", (92, 126), (30, 110, 60))
    draw_card(img, ImageDraw.Draw(img), 0, 0, 90, 124, ("RA", "heart"), style, rng, full_face=True)
    img.save(os.path.join(OUT, "card_RA.png"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--models")
    ap.add_argument("--seed", type=int, default=4100)
    args = ap.parse_args()
    os.makedirs(OUT, exist_ok=True)
    write_single_card()
    for route, name in PICTURES:
        theme = REAL_ART_THEME if name.startswith("real_art") else None
        for seed in range(args.seed, args.seed + 200):
            made = candidate(route, seed, theme)
            if made is None:
                continue
            rgb, labels, scale = made
            extension = ".jpg" if route == "full_fallback" else ".png"
            write_sample(OUT, name, rgb, labels, scale, extension)
            if extension == ".jpg":   # the test reads the decoded JPEG, so judge that
                rgb = cv2.cvtColor(cv2.imread(os.path.join(OUT, name + extension)), cv2.COLOR_BGR2RGB)
            with open(os.path.join(OUT, name + ".json")) as f:
                written = json.load(f)
            if sum(1 for l in written if not l.get("ignore")) < 3:
                continue
            if args.models is None or reads_exactly(route, rgb, written, args.models):
                print(f"{name}: seed {seed}, {len(written)} labels")
                break
        else:
            sys.exit(f"{name}: no frame read exactly in 200 seeds")


if __name__ == "__main__":
    main()
