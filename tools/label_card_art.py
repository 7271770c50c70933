#!/usr/bin/python3
"""Finds the top-left rank figure of every rendered real card and writes the boxes the generator uses.

    /usr/bin/python3 tools/label_card_art.py --art build/card-art [--review build/card-art-review]

Reads the pictures of tools/render_card_art.py and writes tools/synth/card_art_boxes.json:
{theme: {card: [x, y, w, h]}} with the box of the rank glyph ink in the top-left index (both
digits of "10", not the suit mark below it), or of a joker's corner figure, as fractions of the
card picture. Boxes in HAND_BOXES replace what the search finds; themes whose jokers carry no
corner figure have no joker entries. --review writes one montage per theme with the boxes drawn,
to be looked at before training on them.
"""
import argparse
import json
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from synth.real_art import BOXES_FILE, CARD_NAMES  # noqa: E402
from synth.real_art_themes import THEMES  # noqa: E402

SEARCH_W = 0.24        # of the card width: the index sits inside this corner
# Themes whose index runs wider: the ancient-egyptians "10" sets its nought far right of the 1,
# past the usual corner, where the search would drop it as touching the far edge; the others
# draw big bold figures whose A, Q and K (every figure in tango-nuevo) reach past it.
WIDE_INDEX_SEARCH_W = {"ancient-egyptians": 0.4, "tango-nuevo": 0.5, "tango": 0.34, "ornamental": 0.34,
                       "nicu-white": 0.34}
SEARCH_H = 0.3         # of the card height
JOKER_SEARCH_H = 0.6   # a joker's vertical word runs further down
MIN_HEIGHT = 0.03      # of the card height: shorter parts are bits of a frame's rounded corner
INK_DISTANCE = 90      # summed RGB distance from the face colour that counts as ink
MIN_PART = 0.00004     # of the card area: smaller specks are noise

# Themes whose joker word has a round mark above it, which is not part of the figure.
JOKER_MARK_ON_TOP = {"atlasnye"}
# Boxes set by hand (fractions of the card picture) where the search cannot find the figure.
# The penguins queen's tail runs into the picture frame and its "10" of hearts touches the border;
# the tango "10" is drawn over the card's outline, which the red and the spade ones then join;
# the tip of the anglo small joker's hat touches the foot of its word, drawn where the big one's is;
# the tango joker's word runs further down than the joker search.
PENGUIN_QUEEN = [0.0148, 0.0278, 0.1741, 0.1306]
TANGO_TEN = [0.02256, 0.05278, 0.24812, 0.13056]
TANGO_JOKER = [0.09738, 0.05278, 0.1161, 0.61389]
HAND_BOXES = {"penguins": {"club_Q": PENGUIN_QUEEN, "diamond_Q": PENGUIN_QUEEN, "heart_Q": PENGUIN_QUEEN,
                           "spade_Q": PENGUIN_QUEEN, "heart_10": [0.01481, 0.01389, 0.2037, 0.15278]},
              "tango": {"diamond_10": TANGO_TEN, "heart_10": TANGO_TEN, "spade_10": TANGO_TEN,
                        "D": TANGO_JOKER, "X": TANGO_JOKER},
              "anglo": {"X": [0.05172, 0.05278, 0.07328, 0.22222]}}
MISSING = []


def ink_mask(card, search_h=SEARCH_H, search_w=SEARCH_W):
    """Ink of the corner area as (ink, border): ink is far from the face colour (the corner area's
    median) with the card's outline and every long straight line (picture frames, thick borders)
    cut out, so that a glyph that nearly touches one comes apart from it; border is the band along
    the card's edge where the outline's rounded corner is left."""
    h, w = card.shape[:2]
    rh, rw = int(h * search_h), int(w * search_w)
    alpha = card[..., 3] > 200
    inner = cv2.erode(alpha.astype(np.uint8), np.ones((3, 3), np.uint8), iterations=max(2, w // 60)) > 0
    rgb = card[..., :3].astype(np.int32)
    face = np.median(rgb[:rh, :rw][inner[:rh, :rw]], axis=0)
    distance = np.abs(rgb - face).sum(axis=2)
    # Half the strongest ink's distance: the box ends where a stroke covers half a pixel, and the
    # soft edge between a glyph and a border line close by does not join them.
    threshold = max(INK_DISTANCE, 0.5 * float(distance[:rh, :rw][inner[:rh, :rw]].max()))
    ink = ((distance > threshold) & alpha).astype(np.uint8)
    lines = (cv2.morphologyEx(ink, cv2.MORPH_OPEN, np.ones((1, int(w * 0.25)), np.uint8))
             | cv2.morphologyEx(ink, cv2.MORPH_OPEN, np.ones((int(h * 0.25), 1), np.uint8)))
    lines = cv2.dilate(lines, np.ones((3, 3), np.uint8), iterations=1) > 0
    keep = (ink > 0) & ~lines
    return keep[:rh, :rw], ~inner[:rh, :rw]


def find_figure(card, joker=False, mark_on_top=False, search_w=SEARCH_W):
    """The top-most ink in the corner and the parts beside it (the second digit of "10"): those
    whose rows overlap its rows. Parts touching the search area's far edges belong to the picture
    or a frame line, not to the index."""
    h, w = card.shape[:2]
    ink, border = ink_mask(card, JOKER_SEARCH_H if joker else SEARCH_H, search_w)
    mask = ink.astype(np.uint8)
    count, labels, stats, _ = cv2.connectedComponentsWithStats(mask, connectivity=8)
    # The outline's rounded corner lies in the band; a glyph set close to the edge only dips into it.
    in_band = np.bincount(labels[border & ink].ravel(), minlength=count)
    parts = []
    for i in range(1, count):
        x, y, bw, bh, area = stats[i]
        if area < MIN_PART * w * h or bh < MIN_HEIGHT * h or in_band[i] > 0.5 * area:
            continue
        if x + bw >= mask.shape[1] - 1 or (not joker and y + bh >= mask.shape[0] - 1):
            continue
        parts.append((x, y, bw, bh))
    if not parts:
        return None
    if joker:
        # A vertical word: its letters are stacked, so take the column under the top-most part.
        if mark_on_top:
            parts.remove(min(parts, key=lambda p: p[1]))
        first = min(parts, key=lambda p: p[1])
        group = [p for p in parts if p[0] < first[0] + first[2] and p[0] + p[2] > first[0]]
    else:
        first = min(parts, key=lambda p: p[1])
        group = [p for p in parts
                 if p[1] < first[1] + first[3] * 0.6 and p[1] + p[3] > first[1] + first[3] * 0.4]
    x1 = min(p[0] for p in group)
    y1 = min(p[1] for p in group)
    x2 = max(p[0] + p[2] for p in group)
    y2 = max(p[1] + p[3] for p in group)
    return [round(x1 / w, 5), round(y1 / h, 5), round((x2 - x1) / w, 5), round((y2 - y1) / h, 5)]


def label_theme(art, theme):
    boxes = {}
    for name in CARD_NAMES:
        if name in ("D", "X") and name not in THEMES[theme]["jokers"]:
            continue
        path = os.path.join(art, theme, name + ".png")
        card = cv2.imread(path, cv2.IMREAD_UNCHANGED)
        if card is None:
            sys.exit(f"{path} missing; render it with: /usr/bin/python3 tools/render_card_art.py --out {art}")
        box = HAND_BOXES.get(theme, {}).get(name) or find_figure(card, joker=name in ("D", "X"),
                                                                 mark_on_top=theme in JOKER_MARK_ON_TOP,
                                                                 search_w=WIDE_INDEX_SEARCH_W.get(theme, SEARCH_W))
        if box is None:
            print(f"no index figure found on {theme}/{name}: give it a hand box", file=sys.stderr)
            MISSING.append(f"{theme}/{name}")
            continue
        boxes[name] = box
    return boxes


def write_review(art, theme, boxes, out):
    tiles = []
    for name, (x, y, w, h) in boxes.items():
        card = cv2.imread(os.path.join(art, theme, name + ".png"), cv2.IMREAD_UNCHANGED)
        ch, cw = card.shape[:2]
        rgb = card[..., :3].copy()
        rgb[card[..., 3] < 128] = (0, 110, 0)
        corner = rgb[: int(ch * (0.64 if name in ("D", "X") else 0.34)), : int(cw * 0.34)].copy()
        corner = cv2.resize(corner, None, fx=1.5, fy=1.5, interpolation=cv2.INTER_LINEAR)
        p1 = (int(x * cw * 1.5), int(y * ch * 1.5))
        p2 = (int((x + w) * cw * 1.5), int((y + h) * ch * 1.5))
        cv2.rectangle(corner, p1, p2, (255, 0, 255), 1)
        tile = np.full((corner.shape[0] + 16, max(corner.shape[1], 80), 3), 255, np.uint8)
        tile[: corner.shape[0], : corner.shape[1]] = corner
        cv2.putText(tile, name, (2, tile.shape[0] - 4), cv2.FONT_HERSHEY_SIMPLEX, 0.4, (0, 0, 0), 1)
        tiles.append(tile)
    th = max(t.shape[0] for t in tiles)
    tw = max(t.shape[1] for t in tiles)
    tiles = [cv2.copyMakeBorder(t, 0, th - t.shape[0], 0, tw - t.shape[1] + 4, cv2.BORDER_CONSTANT,
                                value=(200, 200, 200)) for t in tiles]
    while len(tiles) % 13:
        tiles.append(np.full_like(tiles[0], 200))
    rows = [np.hstack(tiles[i:i + 13]) for i in range(0, len(tiles), 13)]
    cv2.imwrite(os.path.join(out, theme + ".png"), np.vstack(rows))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--art", default="build/card-art")
    ap.add_argument("--review", default="", help="folder for the montages with the boxes drawn")
    ap.add_argument("--out", default=BOXES_FILE)
    args = ap.parse_args()
    result = {theme: label_theme(args.art, theme) for theme in THEMES}
    if args.review:
        os.makedirs(args.review, exist_ok=True)
        for theme, boxes in result.items():
            write_review(args.art, theme, boxes, args.review)
    if MISSING:
        sys.exit(f"{len(MISSING)} cards without a box; nothing written")
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1, sort_keys=True)
        f.write("\n")
    print(f"boxes of {sum(len(b) for b in result.values())} cards in {args.out}")


if __name__ == "__main__":
    main()
