"""Game-client frames: hand fan, play rows for 2-6 seats, open-hand rows, bottom cards, dealer hand.

`render_frame` returns the picture, one label per visible corner figure and the card groups as
regions (what region analysis would report as active areas).
"""
from dataclasses import dataclass, field

import numpy as np
from PIL import ImageDraw

from . import background
from .card_body import draw_picture_back
from .card_face import (BLACK_SUITS, RED_SUITS, CardStyle, draw_card, draw_card_back, text_mask)
from .fonts import font_pool, is_heldout
from .labels import CARD_LABELS
from .real_art import HELDOUT_THEMES, TRAINING_THEMES, real_deck
from .real_art_variation import random_variation

FRAME_SIZES = [(1920, 1080), (1600, 900), (1280, 720), (1366, 768), (2560, 1440), (1440, 1080),
               (1024, 768), (1920, 1200)]
FULL_VISIBLE = 0.92   # a corner figure at least this visible is labelled
HIDDEN = 0.25         # at most this visible: not labelled; in between: ignored in training and scoring
REAL_ART_SHARE = 0.4  # of the training frames drawn with a real card theme
_real_art_share = REAL_ART_SHARE


def set_real_art_share(share):
    """The share of training frames drawn with a real card theme, for this process."""
    global _real_art_share
    if not 0.0 <= share <= 1.0:
        raise ValueError(f"real-art share {share} is not between 0 and 1")
    _real_art_share = share


TRAINING_SPLITS = ("train", "train_more")


@dataclass
class Region:
    x1: int
    y1: int
    x2: int
    y2: int
    area_type: str
    source_probe: str = ""


@dataclass
class Label:
    label: str
    x: float
    y: float
    w: float
    h: float
    ignore: bool = False
    suit: str = ""            # the corner mark: "heart", "diamond", "spade", "club"; "" for jokers
    dealer_hand: bool = False  # the mark sits right of the glyph, as in the dealer's hand


@dataclass
class Frame:
    image: object                 # PIL RGB image
    labels: list = field(default_factory=list)
    regions: list = field(default_factory=list)


def random_card(rng):
    label = CARD_LABELS[rng.integers(len(CARD_LABELS))]
    if label in ("D", "X"):
        return (label, None)
    suits = RED_SUITS if label[0] == "R" else BLACK_SUITS
    return (label, suits[rng.integers(2)])


def sorted_hand(rng, n):
    cards = [random_card(rng) for _ in range(n)]
    if rng.random() < 0.8:
        order = {r: i for i, r in enumerate(["3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A", "2"])}
        cards.sort(key=lambda c: (100 if c[0] == "D" else 99 if c[0] == "X" else order[c[0][1:]]), reverse=True)
    return cards


def pick_real_deck(split, rng, theme=None):
    """The real theme of this frame's cards, or None for generated faces. Other splits draw no
    random number here, so that they keep drawing the frames they always drew. A named theme is
    drawn as it is (the committed test pictures use one)."""
    if theme is not None:
        return real_deck(theme)
    if split == "realart":
        return real_deck(HELDOUT_THEMES[rng.integers(len(HELDOUT_THEMES))])
    if split in TRAINING_SPLITS and rng.random() < _real_art_share:
        deck = real_deck(TRAINING_THEMES[rng.integers(len(TRAINING_THEMES))])
        variation = random_variation(rng)
        return deck if variation is None else deck.varied(variation)
    return None


class SceneBuilder:
    def __init__(self, w, h, rng, split, theme=None):
        self.w, self.h, self.rng, self.split = w, h, rng, split
        self.image = background.draw_background(w, h, rng, split)
        if rng.random() < 0.85:
            background.draw_clutter(self.image, rng)
        self.draw = ImageDraw.Draw(self.image)
        self.style = CardStyle(rng, font_pool(split), vary_glyphs=not is_heldout(split))
        self.deck = pick_real_deck(split, rng, theme)
        self.real_backs = self.deck is not None and rng.random() < 0.5
        self.aspect = self.deck.aspect if self.deck is not None else self.style.aspect
        self.cards = []        # (rect, (label, corner box, suit, suit right) or None) in drawing order
        self.regions = []

    def min_step(self, cw, ch, suit_right=False):
        """Smallest horizontal offset that leaves the widest corner figure ("10") uncovered."""
        if self.deck is not None:
            return self.deck.min_step(cw, ch, suit_right)
        glyph_h = ch * self.style.glyph_ratio
        ten = text_mask(self.style.font, int(glyph_h * 1.35), "10",
                        round(self.style.squeeze_all * self.style.squeeze_ten, 3), self.style.glyph_weight,
                        self.style.glyph_shear)
        ten_w = ten.shape[1] * glyph_h / max(1, ten.shape[0])
        extra = glyph_h * self.style.suit_ratio * 1.3 if suit_right else 0
        return cw * self.style.margin_x + ten_w + extra + cw * 0.05

    def row(self, cards, x0, y0, cw, ch, dx, dy=0.0, suit_right=False, raised=None, area_type="play",
            probe=""):
        x1 = y1 = 1e9
        x2 = y2 = -1e9
        for i, card in enumerate(cards):
            x = x0 + i * dx
            y = y0 + i * dy - (ch * 0.15 if raised is not None and raised[i] else 0)
            full_face = (i == len(cards) - 1 or abs(dx) >= cw
                         or (self.style.body is not None and self.style.body.every_card))
            if self.deck is not None:
                card = self.deck.playable(card, self.rng)
                box = self.deck.draw_card(self.image, self.draw, x, y, cw, ch, card, self.rng,
                                          suit_right=suit_right, full_face=full_face)
            else:
                box = draw_card(self.image, self.draw, x, y, cw, ch, card, self.style, self.rng,
                                suit_right=suit_right, full_face=full_face)
            self.cards.append(((x, y, x + cw, y + ch), (card[0], box, card[1] or "", suit_right)))
            x1, y1, x2, y2 = min(x1, x), min(y1, y), max(x2, x + cw), max(y2, y + ch)
        self.regions.append(Region(int(x1), int(y1), int(np.ceil(x2)), int(np.ceil(y2)), area_type, probe))

    def backs(self, n, x0, y0, cw, ch, dx, dy):
        colour = tuple(int(v) for v in self.rng.integers(30, 200, 3))
        for i in range(n):
            x, y = x0 + i * dx, y0 + i * dy
            if self.real_backs:
                self.deck.draw_back(self.image, self.draw, x, y, cw, ch, self.rng)
            elif self.style.body is not None:
                draw_picture_back(self.image, self.draw, x, y, cw, ch, colour, self.style.body)
            else:
                draw_card_back(self.image, self.draw, x, y, cw, ch, self.rng, colour)
            self.cards.append(((x, y, x + cw, y + ch), None))

    def labels(self):
        out = []
        for index, (_, corner) in enumerate(self.cards):
            if corner is None:
                continue
            label, (bx, by, bw, bh), suit, suit_right = corner
            covered = np.zeros((max(1, int(bh)), max(1, int(bw))), bool)
            for rect, _ in self.cards[index + 1:]:
                cx1, cy1 = int(max(0, rect[0] - bx)), int(max(0, rect[1] - by))
                cx2, cy2 = int(min(bw, rect[2] - bx)), int(min(bh, rect[3] - by))
                if cx2 > cx1 and cy2 > cy1:
                    covered[cy1:cy2, cx1:cx2] = True
            ix1, iy1 = max(0, bx), max(0, by)
            ix2, iy2 = min(self.w, bx + bw), min(self.h, by + bh)
            inside = max(0, ix2 - ix1) * max(0, iy2 - iy1) / max(1, bw * bh)
            visible = (1 - covered.mean()) * inside
            if visible <= HIDDEN:
                continue
            out.append(Label(label, bx, by, bw, bh, ignore=visible < FULL_VISIBLE, suit=suit,
                             dealer_hand=suit_right))
        return out


def _hand(sb, seat_count):
    rng, w, h = sb.rng, sb.w, sb.h
    ch = h * rng.uniform(0.15, 0.25)
    cw = ch / sb.aspect
    step_min = sb.min_step(cw, ch)
    dx = max(step_min, cw * rng.uniform(0.22, 0.5))
    n = int(rng.integers(5, 28))
    n = max(1, min(n, int((w * 0.96 - cw) / dx) + 1))
    cards = sorted_hand(rng, n)
    total = (n - 1) * dx + cw
    x0 = (w - total) / 2 + rng.uniform(-0.02, 0.02) * w
    y0 = h - ch * rng.uniform(0.75, 1.02) - h * rng.uniform(0.0, 0.03)
    raised = rng.random(n) < (0.12 if rng.random() < 0.4 else 0.0)
    sb.row(cards, x0, y0, cw, ch, dx, raised=raised, area_type="hand", probe="hand_active_region_1fps")
    return y0 - ch * 0.2


def _seat_anchors(sb, seats, hand_top):
    h = sb.h
    anchors = [(0.5, hand_top / h - 0.2)]
    if seats >= 2:
        anchors += [(0.78, 0.38), (0.22, 0.38)] if seats >= 3 else [(0.5, 0.2)]
    if seats >= 4:
        anchors.append((0.5, 0.18))
    if seats >= 5:
        anchors += [(0.82, 0.16), (0.18, 0.16)][: seats - 4]
    return anchors[:seats]


def _play_rows(sb, seats, hand_top):
    rng = sb.rng
    ch = sb.h * rng.uniform(0.09, 0.15)
    cw = ch / sb.aspect
    step_min = sb.min_step(cw, ch)
    for ax, ay in _seat_anchors(sb, seats, hand_top):
        if rng.random() < 0.25:
            continue
        n = int(rng.integers(1, 13))
        dx = max(step_min, cw * rng.uniform(0.25, 0.6))
        total = (n - 1) * dx + cw
        x0 = np.clip(ax * sb.w - total / 2 + rng.uniform(-0.05, 0.05) * sb.w, 2, max(2, sb.w - total - 2))
        y0 = np.clip(ay * sb.h + rng.uniform(-0.05, 0.05) * sb.h, 2, sb.h - ch - 2)
        sb.row(sorted_hand(rng, n), x0, y0, cw, ch, dx, area_type="play")


def _show_rows(sb):
    rng = sb.rng
    ch = sb.h * rng.uniform(0.08, 0.13)
    cw = ch / sb.aspect
    dx = max(sb.min_step(cw, ch), cw * rng.uniform(0.25, 0.45))
    rows = 1 if rng.random() < 0.6 else 2
    left = rng.random() < 0.5
    n = int(rng.integers(6, 18))
    total = (n - 1) * dx + cw
    x0 = sb.w * rng.uniform(0.01, 0.05) if left else sb.w * rng.uniform(0.95, 0.99) - total
    y0 = sb.h * rng.uniform(0.25, 0.45)
    dy = ch * rng.uniform(0.42, 0.6)
    for r in range(rows):
        sb.row(sorted_hand(rng, n), x0, y0 + r * dy, cw, ch, dx, area_type="show")


def _bottom_cards(sb):
    rng = sb.rng
    ch = sb.h * rng.uniform(0.07, 0.12)
    cw = ch / sb.aspect
    n = int(rng.choice([3, 3, 4, 6, 8]))
    dx = cw * rng.uniform(1.05, 1.3) if rng.random() < 0.5 else max(sb.min_step(cw, ch), cw * 0.45)
    total = (n - 1) * dx + cw
    sb.row([random_card(rng) for _ in range(n)], (sb.w - total) / 2, sb.h * rng.uniform(0.01, 0.06),
           cw, ch, dx, area_type="bottom")


def _dealer_hand(sb):
    """Columns of same-rank cards stacked downwards; the suit sits right of the rank glyph."""
    rng = sb.rng
    ch = sb.h * rng.uniform(0.13, 0.2)
    cw = ch / sb.aspect
    glyph_h = ch * sb.style.glyph_ratio
    dx = max(sb.min_step(cw, ch, suit_right=True), cw * rng.uniform(0.5, 0.75))
    dy = ch * sb.style.margin_y + glyph_h * 1.25 + ch * 0.04
    cols = int(rng.integers(5, 14))
    cols = max(1, min(cols, int((sb.w * 0.95 - cw) / dx) + 1))
    total = (cols - 1) * dx + cw
    x0 = (sb.w - total) / 2
    y_bottom = sb.h - ch * rng.uniform(0.55, 1.0)
    start = len(sb.regions)
    for c in range(cols):
        k = int(rng.integers(1, 5))
        cards = [random_card(rng) for _ in range(k)]
        top = y_bottom - (k - 1) * dy
        sb.row(cards, x0 + c * dx, top, cw, ch, 0.0, dy=dy, suit_right=True, area_type="dealer_hand")
    group = sb.regions[start:]
    del sb.regions[start:]
    sb.regions.append(Region(min(r.x1 for r in group), min(r.y1 for r in group), max(r.x2 for r in group),
                             max(r.y2 for r in group), "dealer_hand"))
    return min(r.y1 for r in group)


def _opponent_backs(sb):
    rng = sb.rng
    ch = sb.h * rng.uniform(0.07, 0.11)
    cw = ch / 1.4
    for side in (0.04, 0.9):
        if rng.random() < 0.5:
            sb.backs(int(rng.integers(3, 10)), sb.w * side, sb.h * rng.uniform(0.25, 0.5), cw, ch,
                     rng.uniform(0.0, 0.2) * cw, rng.uniform(0.05, 0.2) * ch)


def render_frame(rng, split, size=None, theme=None):
    """One frame of `split`; `theme` names a real card theme to draw its cards with."""
    w, h = size if size is not None else FRAME_SIZES[rng.integers(len(FRAME_SIZES))]
    sb = SceneBuilder(w, h, rng, split, theme)
    seats = int(rng.integers(2, 7))
    _opponent_backs(sb)
    # Real art keeps its suit mark under the rank, so it never fills the dealer's hand, whose
    # stacked cards show only the rank row with the mark beside it.
    dealer = rng.random() < 0.25
    if dealer and sb.deck is None:
        hand_top = _dealer_hand(sb)
    elif dealer or rng.random() < 0.92:
        hand_top = _hand(sb, seats)
    else:
        hand_top = h * 0.8
    _play_rows(sb, seats, hand_top)
    if rng.random() < 0.35:
        _show_rows(sb)
    if rng.random() < 0.4:
        _bottom_cards(sb)
    return Frame(sb.image, sb.labels(), sb.regions)
