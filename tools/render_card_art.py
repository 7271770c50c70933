#!/usr/bin/python3
"""Renders the real card themes the generator may use to PNG, one picture per card.

    /usr/bin/python3 tools/render_card_art.py --out build/card-art [--height 360] [--jobs 8]

Writes OUT/THEME/NAME.png: SUIT_RANK.png for the 52 cards (suits "club", "diamond", "heart",
"spade"; ranks A, 2..10, J, Q, K), D.png / X.png for the big (coloured) and small (black) joker
where the theme has one, and back.png. Each picture is cropped to the card's ink and is HEIGHT
pixels high. Needs librsvg2-bin (rsvg-convert) and the card packages gnome-cards-data and
kdegames-card-data-kf5; only the themes listed in THEMES are ever opened.
"""
import argparse
import gzip
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from synth.real_art_themes import THEMES  # noqa: E402

SUITS = ("club", "diamond", "heart", "spade")
RANK_IDS = {"A": "1", "J": "jack", "Q": "queen", "K": "king"}


def element_ids(theme):
    """(file name, element id) of every picture the theme gives."""
    out = []
    for suit in SUITS:
        for rank in ["A"] + [str(n) for n in range(2, 11)] + ["J", "Q", "K"]:
            rid = RANK_IDS.get(rank, rank)
            out.append((f"{suit}_{rank}", f"{suit}_{rid}" if theme["naming"] == "suit_rank" else f"{rid}_{suit}"))
    for label, eid in theme["jokers"].items():
        out.append((label, eid))
    out.append(("back", theme["back"]))
    return out


def _render(svg, eid, zoom, png):
    subprocess.run(["rsvg-convert", f"--export-id={eid}", "-z", f"{zoom:.5f}", svg, "-o", png],
                   check=True, capture_output=True)
    img = cv2.imread(png, cv2.IMREAD_UNCHANGED)
    if img is None or img.ndim != 3:
        raise RuntimeError(f"rsvg-convert gave no picture for {eid} in {svg}")
    if img.shape[2] == 3:   # written without alpha when every pixel is opaque
        img = np.dstack([img, np.full(img.shape[:2], 255, np.uint8)])
    return img


def _ink_box(img):
    ys, xs = np.nonzero(img[..., 3] > 8)
    if len(xs) == 0:
        raise RuntimeError("empty picture")
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def render_one(job):
    """The element is drawn once at its own size to find its extent (rsvg-convert's canvas for an
    element starts at the document's origin), then at the zoom that makes it `height` high."""
    svg, eid, out_png, height = job
    with tempfile.TemporaryDirectory() as tmp:
        probe = _render(svg, eid, 1.0, os.path.join(tmp, "probe.png"))
        x1, y1, x2, y2 = _ink_box(probe)
        zoom = height / (y2 - y1)
        img = _render(svg, eid, zoom, os.path.join(tmp, "card.png"))
    x1, y1, x2, y2 = _ink_box(img)
    card = img[y1:y2, x1:x2]
    if card.shape[0] != height:
        card = cv2.resize(card, (max(1, round(card.shape[1] * height / card.shape[0])), height),
                          interpolation=cv2.INTER_AREA)
    cv2.imwrite(out_png, card)
    return out_png


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default="build/card-art")
    ap.add_argument("--height", type=int, default=360)
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--themes", default="", help="comma-separated subset of the themes")
    args = ap.parse_args()
    names = [t for t in args.themes.split(",") if t] or list(THEMES)
    unknown = [t for t in names if t not in THEMES]
    if unknown:
        sys.exit("unknown theme(s): " + ", ".join(unknown) + "; known: " + ", ".join(THEMES))
    with tempfile.TemporaryDirectory() as tmp:
        jobs = []
        for name in names:
            theme = THEMES[name]
            if not os.path.exists(theme["file"]):
                sys.exit(f"{theme['file']} missing; install it with: apt-get install -y {theme['package']}")
            svg = os.path.join(tmp, name + ".svg")
            with gzip.open(theme["file"], "rb") as src, open(svg, "wb") as dst:
                dst.write(src.read())   # unpacked once, not once per card
            folder = os.path.join(args.out, name)
            os.makedirs(folder, exist_ok=True)
            jobs += [(svg, eid, os.path.join(folder, fname + ".png"), args.height)
                     for fname, eid in element_ids(theme)]
        with ProcessPoolExecutor(args.jobs) as pool:
            done = list(pool.map(render_one, jobs, chunksize=4))
    print(f"{len(done)} pictures of {len(names)} themes in {args.out}")


if __name__ == "__main__":
    main()
