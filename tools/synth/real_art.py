"""Cards drawn from real card art (pictures rendered by tools/render_card_art.py) instead of fonts.

A `RealDeck` is one theme: it pastes the theme's card pictures into a frame and gives the box of
each card's top-left figure from the reviewed boxes in card_art_boxes.json.
"""
import copy
import functools
import json
import os

import cv2
import numpy as np
from PIL import Image

from .labels import RANKS
from .real_art_themes import HELDOUT_THEMES, THEMES
from .real_art_variation import index_squeeze, squeezed_box, vary_picture

HERE = os.path.dirname(os.path.abspath(__file__))
BOXES_FILE = os.path.join(HERE, "card_art_boxes.json")
DEFAULT_ART = os.path.join(HERE, "..", "..", "build", "card-art")
SUITS = ("club", "diamond", "heart", "spade")
CARD_NAMES = [f"{s}_{r}" for s in SUITS for r in RANKS] + ["D", "X"]
TRAINING_THEMES = tuple(t for t in THEMES if t not in HELDOUT_THEMES)
RENDER_COMMAND = "/usr/bin/python3 tools/render_card_art.py --out build/card-art"


def card_name(card):
    label, suit = card
    return label if suit is None else f"{suit}_{label[1:]}"


@functools.lru_cache(maxsize=None)
def _boxes():
    with open(BOXES_FILE, encoding="utf-8") as f:
        return json.load(f)


def _load_rgba(path):
    img = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if img is None or img.ndim != 3 or img.shape[2] != 4:
        raise FileNotFoundError(f"card picture {path} missing or unreadable; render the card art with: "
                                f"{RENDER_COMMAND}")
    return cv2.cvtColor(img, cv2.COLOR_BGRA2RGBA)


def _levels(picture):
    """The picture at full, half and quarter size: most cards are drawn far smaller than the
    rendered 360 pixels, and area-averaging from the nearest larger level is several times cheaper."""
    out = [picture]
    while out[-1].shape[0] >= 160:
        p = out[-1]
        out.append(cv2.resize(p, (max(1, p.shape[1] // 2), max(1, p.shape[0] // 2)), interpolation=cv2.INTER_AREA))
    return out


class RealDeck:
    """One theme's pictures and figure boxes, with what SceneBuilder asks of a card style."""

    def __init__(self, theme, art_dir=DEFAULT_ART):
        if theme not in THEMES:
            raise KeyError(f"unknown card theme {theme!r}")
        self.theme = theme
        self.boxes = _boxes()[theme]
        folder = os.path.join(art_dir, theme)
        if not os.path.isdir(folder):
            raise FileNotFoundError(f"{folder} missing; render the card art with: {RENDER_COMMAND}")
        self.pictures = {name: _levels(_load_rgba(os.path.join(folder, name + ".png"))) for name in self.boxes}
        self.back = _levels(_load_rgba(os.path.join(folder, "back.png")))
        ranks = [b for name, b in self.boxes.items() if name not in ("D", "X")]
        self.aspect = float(np.median([p[0].shape[0] / p[0].shape[1] for p in self.pictures.values()]))
        self.glyph_ratio = float(np.median([b[3] for b in ranks]))
        self.margin_x = float(np.median([b[0] for b in ranks]))
        self.margin_y = float(np.median([b[1] for b in ranks]))
        # Right edge of the widest index box, as a share of the card width (jokers included).
        self.index_right = max(b[0] + b[2] for b in self.boxes.values())
        self.variation = None
        self._sized = {}
        self._varied = {}

    def varied(self, variation):
        """This theme drawn with one frame's variation (real_art_variation.py), sharing its pictures."""
        deck = copy.copy(self)
        deck.variation = variation
        deck.aspect = self.aspect * variation["aspect"]
        deck.boxes = {name: squeezed_box(box, index_squeeze(variation, name)) for name, box in self.boxes.items()}
        deck._sized, deck._varied = {}, {}
        return deck

    def _levels_of(self, name):
        levels = self.back if name == "back" else self.pictures[name]
        if self.variation is None:
            return levels
        if name not in self._varied:
            box = None if name == "back" else _boxes()[self.theme][name]
            squeeze = 1.0 if box is None else index_squeeze(self.variation, name)
            self._varied[name] = _levels(vary_picture(levels[0], self.variation, box, squeeze))
        return self._varied[name]

    def has(self, card):
        return card_name(card) in self.pictures

    def playable(self, card, rng):
        """The card itself, or for a joker the theme lacks, a random card of the 52."""
        if self.has(card):
            return card
        label = "R" + RANKS[rng.integers(len(RANKS))] if rng.random() < 0.5 else "B" + RANKS[rng.integers(len(RANKS))]
        suits = ("heart", "diamond") if label[0] == "R" else ("spade", "club")
        return (label, suits[rng.integers(2)])

    def min_step(self, cw, ch, suit_right=False):
        """Smallest horizontal offset that leaves the widest index box and a small margin uncovered.
        The art keeps its suit mark under the rank, so `suit_right` changes nothing."""
        return cw * (self.index_right + 0.05)

    def _resized(self, key, levels, w, h):
        """Rows repeat sizes, so each card is resized once per size."""
        k = (key, w, h)
        if k not in self._sized:
            if len(self._sized) > 512:
                self._sized.clear()
            source = next(p for p in reversed(levels) if p.shape[0] >= h or p is levels[0])
            small = cv2.resize(source, (w, h), interpolation=cv2.INTER_AREA)
            self._sized[k] = (Image.fromarray(np.ascontiguousarray(small[..., :3])),
                              Image.fromarray(np.ascontiguousarray(small[..., 3])))
        return self._sized[k]

    def _paste(self, img, name, x, y, cw, ch):
        w, h = max(1, int(round(cw))), max(1, int(round(ch)))
        rgb, alpha = self._resized(name, self._levels_of(name), w, h)
        img.paste(rgb, (int(round(x)), int(round(y))), alpha)

    def draw_card(self, img, draw, x, y, cw, ch, card, rng, suit_right=False, full_face=True):
        """Pastes the card's picture (the whole card: an overlapping card covers the rest) and
        returns the (x, y, w, h) box of its top-left figure in frame pixels."""
        name = card_name(card)
        self._paste(img, name, x, y, cw, ch)
        bx, by, bw, bh = self.boxes[name]
        x0, y0 = int(round(x)), int(round(y))
        w, h = max(1, int(round(cw))), max(1, int(round(ch)))
        return (x0 + bx * w, y0 + by * h, bw * w, bh * h)

    def draw_back(self, img, draw, x, y, cw, ch, rng):
        self._paste(img, "back", x, y, cw, ch)


@functools.lru_cache(maxsize=None)
def real_deck(theme):
    """Each theme is loaded once per process."""
    return RealDeck(theme)
