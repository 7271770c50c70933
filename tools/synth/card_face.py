"""Card faces drawn from fonts and simple shapes: corner rank glyph with its suit marker, jokers.

Every card is drawn straight into the frame; the function returns the box of the corner figure
(the rank glyph, or the joker's vertical figure), which is what the detector learns to find.
"""
import functools

import cv2
import numpy as np
from PIL import Image, ImageDraw

from . import card_body
from .fonts import load_font

SUPERSAMPLE = 4
RED_SUITS = ("heart", "diamond")
BLACK_SUITS = ("spade", "club")
SUIT_CHARS = {"heart": "\u2665", "diamond": "\u2666", "spade": "\u2660", "club": "\u2663"}
SYMBOL_FONT = ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0)


def _crop_to_ink(mask):
    ys, xs = np.nonzero(mask > 40)
    if len(xs) == 0:
        return None
    return mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1]


RENDER_SIZE = 128   # every font is opened at one size only: a face per size costs megabytes


def _reweighted(ink, weight):
    """Strokes thickened (weight > 0) or thinned (< 0) by `weight` pixels at the render size."""
    if weight == 0:
        return ink
    r = abs(weight)
    kernel = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * r + 1, 2 * r + 1))
    padded = cv2.copyMakeBorder(ink, r + 1, r + 1, r + 1, r + 1, cv2.BORDER_CONSTANT, value=0)
    return cv2.dilate(padded, kernel) if weight > 0 else cv2.erode(padded, kernel)


def _sheared(ink, shear):
    """Slanted like an oblique face: x moves by -shear * (y - middle)."""
    if shear == 0:
        return ink
    h, w = ink.shape
    extra = int(np.ceil(abs(shear) * h)) + 2
    m = np.float32([[1, -shear, extra / 2 + shear * h / 2], [0, 1, 0]])
    return cv2.warpAffine(ink, m, (w + extra, h), flags=cv2.INTER_LINEAR, borderValue=0)


Q_TAILS = 14   # tail variants drawn onto the face's "O": 7 shapes x 2 lengths
# The last shape, a closed bowl over a heavy ball and hook, is the one a model most often reads as
# a 9, and the rarest among the training faces: it gets a third of the drawn tails.
Q_TAIL_SHARES = np.array([2 / 3 / (Q_TAILS - 2)] * (Q_TAILS - 2) + [1 / 3 / 2] * 2)


def _stroke_width(ink):
    """The face's thickest stroke, so that a drawn tail can be as heavy as the bowl it hangs from."""
    dist = cv2.distanceTransform((ink > 127).astype(np.uint8), cv2.DIST_L2, 3)
    return 2.0 * float(dist.max())


def _catmull_rom(points, samples=24):
    """A smooth curve through `points` (the end points are repeated so the curve reaches them)."""
    p = np.float32([points[0]] + list(points) + [points[-1]])
    out = []
    for i in range(1, len(p) - 2):
        for t in np.linspace(0, 1, samples, endpoint=False):
            t2, t3 = t * t, t * t * t
            out.append(0.5 * (2 * p[i] + (p[i + 1] - p[i - 1]) * t
                              + (2 * p[i - 1] - 5 * p[i] + 4 * p[i + 1] - p[i + 2]) * t2
                              + (3 * p[i] - p[i - 1] - 3 * p[i + 1] + p[i + 2]) * t3))
    out.append(p[-1])
    return np.float32(out)


def _draw_brush_stroke(canvas, points, radii):
    """A curved stroke whose half-width follows `radii` from start to end, as a pen's swash."""
    curve = _catmull_rom(points)
    for (x, y), r in zip(curve, np.interp(np.linspace(0, 1, len(curve)), np.linspace(0, 1, len(radii)), radii)):
        cv2.circle(canvas, (int(round(x)), int(round(y))), max(1, int(round(r))), 255, -1, cv2.LINE_AA)


def _draw_heavy_swash(canvas, o_ink, kind, reach, pad):
    """A tail as thick as the bowl's strokes: the loop of soft old-style faces (from inside the
    bowl down to the right, under it and back left to a ball), the same loop starting in a heavy
    ball inside the bowl and hanging far below it, or a sweep out to the right."""
    h, w = o_ink.shape
    r = max(2.0, 0.4 * _stroke_width(o_ink))
    if kind == "ball_loop":
        points = [(0.42 * w, 0.66 * h), (0.6 * w, 0.84 * h), (0.78 * w, 1.0 * h),
                  (0.7 * w, (1.0 + 0.75 * reach) * h), (0.4 * w, (1.0 + reach) * h),
                  (0.12 * w, (0.98 + 0.7 * reach) * h)]
        shifted = [(x + pad, y) for x, y in points]
        _draw_brush_stroke(canvas, shifted, [r, 0.9 * r, r, 0.9 * r, 0.7 * r, 0.6 * r])
        for (x, y), k in ((shifted[0], 1.3), (shifted[-1], 1.2)):
            cv2.circle(canvas, (int(round(x)), int(round(y))), int(round(k * r)), 255, -1, cv2.LINE_AA)
        return
    loop = kind == "loop"
    if loop:
        points = [(0.38 * w, 0.68 * h), (0.66 * w, 0.9 * h), (0.9 * w, (1.0 + 0.35 * reach) * h),
                  (0.68 * w, (1.0 + reach) * h), (0.34 * w, (1.0 + reach) * h),
                  (0.1 * w, (0.97 + 0.75 * reach) * h)]
        radii = [0.5 * r, 0.9 * r, r, r, 0.8 * r, 0.7 * r]
    else:
        points = [(0.45 * w, 0.82 * h), (0.6 * w, (1.0 + 0.35 * reach) * h),
                  (0.85 * w, (1.0 + reach) * h), ((1.05 + reach) * w, (0.95 + 0.6 * reach) * h)]
        radii = [r, 0.9 * r, 0.6 * r, 0.25 * r]
    shifted = [(x + pad, y) for x, y in points]
    _draw_brush_stroke(canvas, shifted, radii)
    if loop:
        cv2.circle(canvas, tuple(int(round(v)) for v in shifted[-1]), int(round(1.1 * r)), 255, -1, cv2.LINE_AA)


def _with_q_tail(o_ink, variant):
    """A "Q" made from the face's "O" and a drawn tail: a diagonal through the lower right, a
    swash curling under the bowl to the right, a short drop from the bottom, a tail that leaves
    the inside of the bowl and sweeps out under it to the left, ending in a ball, and two heavy
    swashes as thick as the face's strokes: one that runs from inside the bowl down to the right,
    turns under it and comes back left to a ball (the loop of soft old-style faces), and one that
    leaves the bottom and sweeps out to the right, tapering; and the loop again, starting in a heavy
    ball inside the bowl and hanging a third of the bowl below it, as the broad old-style faces draw
    it. Faces differ most in the Q's tail, and a bowl with a swash below looks like a 9 to a model
    that never saw one (the last loop most of all: a closed bowl over a ball and a hook); the tails
    go both ways so that the model learns the bowl, not one tail direction."""
    h, w = o_ink.shape
    shape, longer = divmod(variant, 2)
    reach = (0.3 if shape == 6 else 0.16) + 0.12 * longer
    pad = int(h * (reach + 0.25)) + 4
    canvas = cv2.copyMakeBorder(o_ink, 0, pad, pad, pad, cv2.BORDER_CONSTANT, value=0)
    if shape >= 4:
        _draw_heavy_swash(canvas, o_ink, ("loop", "sweep", "ball_loop")[shape - 4], reach, pad)
        return _crop_to_ink(canvas)
    thickness = max(3, int(round(h * 0.1)))
    ball = 0
    if shape == 0:
        points = [(0.58 * w, 0.68 * h), ((0.92 + reach) * w, (0.98 + reach) * h)]
    elif shape == 1:
        points = [(0.3 * w, 0.88 * h), (0.45 * w, (1.0 + reach * 0.6) * h), (0.75 * w, (1.0 + reach) * h),
                  ((0.95 + reach) * w, (0.95 + reach * 0.5) * h)]
    elif shape == 2:
        points = [(0.5 * w, 0.9 * h), (0.58 * w, (1.0 + reach) * h)]
    else:
        points = [(0.62 * w, 0.72 * h), (0.5 * w, 0.95 * h), (0.3 * w, (1.0 + reach * 0.7) * h),
                  ((0.08 - reach * 0.3) * w, (0.92 + reach * 0.8) * h)]
        ball = thickness
    shifted = np.int32([(x + pad, y) for x, y in points])
    cv2.polylines(canvas, [shifted], False, 255, thickness, cv2.LINE_AA)
    if ball:
        cv2.circle(canvas, tuple(int(v) for v in shifted[-1]), ball, 255, -1, cv2.LINE_AA)
    return _crop_to_ink(canvas)


@functools.lru_cache(maxsize=4096)
def _rendered(font_spec, text, weight=0, shear=0.0, q_tail=-1):
    font = load_font(font_spec[0], font_spec[1], RENDER_SIZE)
    drawn = "O" if text == "Q" and q_tail >= 0 else text
    left, top, right, bottom = font.getbbox(drawn)
    canvas = Image.new("L", (right - left + 4, bottom - top + 4), 0)
    ImageDraw.Draw(canvas).text((2 - left, 2 - top), drawn, font=font, fill=255)
    ink = _crop_to_ink(np.asarray(canvas))
    if ink is not None and drawn != text:
        ink = _with_q_tail(ink, q_tail)
    if ink is None or (weight == 0 and shear == 0):
        return ink
    # Thinning can erase a light face's strokes; keep the face as drawn then.
    changed = _crop_to_ink(_sheared(_reweighted(ink, weight), shear))
    return changed if changed is not None else ink


@functools.lru_cache(maxsize=8192)
def text_mask(font_spec, size, text, squeeze_x=1.0, weight=0, shear=0.0, q_tail=-1):
    """Ink of `text` as drawn at font size `size`, cropped to its exact bounding box (8-bit alpha).

    `weight` (pixels at the render size) and `shear` vary the face's stroke and slant, so that
    training sees more rank shapes than its fonts draw; `q_tail` >= 0 draws a "Q" with one of the
    generated tails."""
    ink = _rendered(font_spec, text, weight, shear, q_tail)
    if ink is None:
        return np.zeros((1, 1), np.uint8)
    factor = max(1, size) / RENDER_SIZE
    w = max(1, int(round(ink.shape[1] * factor * squeeze_x)))
    h = max(1, int(round(ink.shape[0] * factor)))
    resized = cv2.resize(ink, (w, h), interpolation=cv2.INTER_AREA if factor < 1 else cv2.INTER_LINEAR)
    return resized


def _shape_polys(kind):
    """Suit outlines on a unit square: circles (cx, cy, r) and polygons."""
    if kind == "heart":
        return [(0.27, 0.3, 0.25), (0.73, 0.3, 0.25)], [[(0.03, 0.38), (0.5, 0.97), (0.97, 0.38)]]
    if kind == "diamond":
        return [], [[(0.5, 0.0), (0.88, 0.5), (0.5, 1.0), (0.12, 0.5)]]
    if kind == "spade":
        return ([(0.27, 0.6, 0.23), (0.73, 0.6, 0.23)],
                [[(0.05, 0.55), (0.5, 0.0), (0.95, 0.55)], [(0.5, 0.6), (0.3, 1.0), (0.7, 1.0)]])
    return ([(0.5, 0.25, 0.23), (0.26, 0.58, 0.22), (0.74, 0.58, 0.22)],
            [[(0.5, 0.45), (0.32, 1.0), (0.68, 1.0)], [(0.4, 0.4), (0.6, 0.4), (0.5, 0.7)]])


@functools.lru_cache(maxsize=4096)
def suit_mask(kind, size, from_font=False):
    size = max(3, int(size))
    if from_font:
        return text_mask(SYMBOL_FONT, int(size * 1.25), SUIT_CHARS[kind])
    big = size * SUPERSAMPLE
    canvas = Image.new("L", (big, big), 0)
    draw = ImageDraw.Draw(canvas)
    circles, polys = _shape_polys(kind)
    for cx, cy, r in circles:
        draw.ellipse([(cx - r) * big, (cy - r) * big, (cx + r) * big, (cy + r) * big], fill=255)
    for poly in polys:
        draw.polygon([(x * big, y * big) for x, y in poly], fill=255)
    small = canvas.resize((size, size), Image.BILINEAR)
    ink = _crop_to_ink(np.asarray(small))
    return ink if ink is not None else np.zeros((1, 1), np.uint8)


def paste_mask(img, mask, x, y, colour):
    """Paint `colour` through `mask` with its top-left at (x, y); returns the painted box."""
    x, y = int(round(x)), int(round(y))
    img.paste(tuple(int(c) for c in colour), (x, y), Image.fromarray(mask))
    return (x, y, mask.shape[1], mask.shape[0])


# Regular (light) serif training faces whose thin strokes and hairline serifs real indexes show.
THIN_SERIF_FACES = ("Caladea-Regular", "CharisSIL-Regular", "EBGaramond08-Regular", "Vollkorn-Regular",
                    "RobotoSlab-Regular", "LibrisADFStd-Regular", "AccanthisADFStd-Regular",
                    "BerenisADFPro-Regular", "TribunADFStd-Regular")
INDEX_FILLS = ("solid", "outline", "gradient", "bevel")
INDEX_FILL_SHARES = (0.6, 0.14, 0.13, 0.13)
JOKER_MODES = ("upper", "mixed", "cjk")
JOKER_MODE_SHARES = (0.35, 0.4, 0.25)


class CardStyle:
    """How one client draws its cards; fixed within a frame."""

    def __init__(self, rng, fonts, aspect=None, vary_glyphs=False):
        self.font = fonts[rng.integers(len(fonts))]
        # Stroke weight and slant, drawn only for training (the held-out split keeps its faces).
        self.glyph_weight = 0
        self.glyph_shear = 0.0
        if vary_glyphs and rng.random() < 0.6:
            self.glyph_weight = int(rng.integers(-3, 8))
        if vary_glyphs and rng.random() < 0.3:
            self.glyph_shear = round(float(rng.uniform(-0.2, 0.2)) * 20) / 20
        self.q_tail = int(rng.choice(Q_TAILS, p=Q_TAIL_SHARES)) if vary_glyphs and rng.random() < 0.4 else -1
        self.aspect = aspect if aspect is not None else rng.uniform(1.3, 1.5)
        self.glyph_ratio = rng.uniform(0.15, 0.23)       # glyph height / card height
        self.margin_x = rng.uniform(0.05, 0.11)          # of card width
        self.margin_y = rng.uniform(0.035, 0.075)        # of card height
        self.suit_ratio = rng.uniform(0.55, 0.8)         # suit height / glyph height
        self.suit_gap = rng.uniform(0.08, 0.25)          # of glyph height
        self.suit_from_font = rng.random() < 0.3
        self.squeeze_ten = rng.uniform(0.62, 1.0)
        self.squeeze_all = rng.uniform(0.85, 1.05)
        tint = rng.integers(0, 14, 3)
        self.face = tuple(int(v) for v in (255 - tint))
        self.border = tuple(int(v) for v in rng.integers(120, 210, 3))
        self.radius = rng.uniform(0.04, 0.1)
        self.red = (int(rng.integers(170, 235)), int(rng.integers(0, 45)), int(rng.integers(0, 55)))
        self.black = tuple(int(v) for v in rng.integers(0, 45, 3))
        self.shadow = rng.random() < 0.6
        self.joker_cjk = rng.random() < 0.25
        self.joker_letter_ratio = rng.uniform(0.3, 0.42)  # letter height / glyph height
        grey = int(rng.integers(70, 125))
        self.small_joker_colour = (grey, grey, grey) if rng.random() < 0.4 else self.black
        self.picture_colour = tuple(int(v) for v in rng.integers(60, 220, 3))
        # Full card art and index styles, drawn only for training, after every draw above, so
        # that the held-out splits keep drawing exactly the frames they always drew.
        self.body = None
        self.narrow_j = 1.0
        if vary_glyphs:
            self._vary_faces(rng, fonts)

    def _vary_faces(self, rng, fonts):
        self.body = card_body.BodyStyle(rng)
        if rng.random() < 0.3:
            self.glyph_ratio = rng.uniform(0.10, 0.13)    # small indexes
        thin = [f for f in fonts if any(k in f[0] for k in THIN_SERIF_FACES)]
        if thin and rng.random() < 0.15:
            self.font = thin[rng.integers(len(thin))]
            self.glyph_weight = int(rng.integers(-1, 2))
        elif rng.random() < 0.15:
            self.glyph_weight = int(rng.integers(-5, -2))  # thin strokes
        self.index_fill = INDEX_FILLS[int(rng.choice(len(INDEX_FILLS), p=INDEX_FILL_SHARES))]
        self.tall_j = rng.uniform(1.15, 1.3) if rng.random() < 0.3 else 1.0
        self.narrow_ten = rng.random() < 0.25
        if rng.random() < 0.3:
            self.suit_ratio = rng.uniform(0.8, 1.2)       # large suit marks under the glyph
        self.joker_mode = JOKER_MODES[int(rng.choice(len(JOKER_MODES), p=JOKER_MODE_SHARES))]
        self.joker_picture = rng.random() < 0.7
        self.joker_word = rng.random() < 0.5              # a word under the joker's picture
        # Condensed index faces, narrower than any training font draws them; some faces' J is a
        # bare stem with a small hook, a quarter as wide as it is tall. Without these the model
        # gives such a J the width of an ordinary J and its box misses the figure.
        if rng.random() < 0.2:
            self.squeeze_all = rng.uniform(0.65, 0.85)
        if rng.random() < 0.25:
            self.narrow_j = rng.uniform(0.4, 0.7)


def card_colour(label, style):
    if label == "D":
        return style.red
    if label == "X":
        return style.small_joker_colour
    return style.red if label[0] == "R" else style.black


def draw_card_body(img, draw, x, y, cw, ch, style):
    r = int(max(2, style.radius * cw))
    if style.shadow:
        draw.rounded_rectangle([x + 2, y + 2, x + cw + 2, y + ch + 2], r, fill=(40, 40, 40))
    draw.rounded_rectangle([x, y, x + cw, y + ch], r, fill=style.face, outline=style.border,
                           width=1 if cw < 90 else 2)


def _fit_height(mask, height):
    """The mask scaled to `height` when the font's ink is off from it by more than 12%."""
    factor = height / max(1, mask.shape[0])
    if abs(factor - 1) <= 0.12:
        return mask
    w = max(1, int(round(mask.shape[1] * factor)))
    return np.asarray(Image.fromarray(mask).resize((w, max(1, int(height))), Image.BILINEAR))


def _union(boxes):
    x1 = min(b[0] for b in boxes)
    y1 = min(b[1] for b in boxes)
    return (x1, y1, max(b[0] + b[2] for b in boxes) - x1, max(b[1] + b[3] for b in boxes) - y1)


def draw_joker_figure(img, x, y, glyph_h, label, style, rng):
    """Vertical figure in the joker's corner; returns its box."""
    colour = card_colour(label, style)
    if style.joker_cjk:
        letters = ["大", "王"] if label == "D" else ["小", "王"]
        letter_h = glyph_h * 0.8
        font = (style.font if style.font[0].endswith(".ttc") else
                ("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2))
    else:
        letters = list("JOKER")
        letter_h = glyph_h * style.joker_letter_ratio * 1.4
        font = style.font
    masks = [text_mask(font, int(letter_h), ch, 1.0, style.glyph_weight, style.glyph_shear) for ch in letters]
    col_w = max(m.shape[1] for m in masks)
    gap = max(1, int(letter_h * 0.12))
    cy = y
    boxes = []
    for m in masks:
        boxes.append(paste_mask(img, m, x + (col_w - m.shape[1]) / 2, cy, colour))
        cy += m.shape[0] + gap
    return _union(boxes)


def draw_centre_art(img, draw, x, y, cw, ch, card, style):
    label, suit = card
    colour = card_colour(label, style)
    if label in ("D", "X"):
        fill = style.picture_colour if label == "D" else (130, 130, 130)
        draw.ellipse([x + cw * 0.3, y + ch * 0.3, x + cw * 0.7, y + ch * 0.58], outline=colour, width=2)
        draw.polygon([(x + cw * 0.25, y + ch * 0.85), (x + cw * 0.5, y + ch * 0.55),
                      (x + cw * 0.75, y + ch * 0.85)], fill=fill)
        return
    rank = label[1:]
    if rank in ("J", "Q", "K"):
        draw.rectangle([x + cw * 0.28, y + ch * 0.28, x + cw * 0.88, y + ch * 0.9],
                       outline=colour, width=2, fill=style.picture_colour)
        draw.ellipse([x + cw * 0.45, y + ch * 0.35, x + cw * 0.72, y + ch * 0.55], fill=style.face)
    size = int(ch * 0.3)
    if size >= 6 and rank not in ("J", "Q", "K"):
        m = suit_mask(suit, size, style.suit_from_font)
        paste_mask(img, m, x + cw * 0.62 - m.shape[1] / 2, y + ch * 0.66 - m.shape[0] / 2, colour)


def draw_card(img, draw, x, y, cw, ch, card, style, rng, suit_right=False, full_face=False):
    """Draws one face-up card; returns the (x, y, w, h) box of its corner figure."""
    if style.body is not None:
        return draw_training_card(img, draw, x, y, cw, ch, card, style, suit_right, full_face)
    draw_card_body(img, draw, x, y, cw, ch, style)
    label, suit = card
    glyph_h = ch * style.glyph_ratio
    gx = x + cw * style.margin_x
    gy = y + ch * style.margin_y
    if full_face:
        draw_centre_art(img, draw, x, y, cw, ch, card, style)
    if label in ("D", "X"):
        return draw_joker_figure(img, gx, gy, glyph_h, label, style, rng)
    rank = label[1:]
    squeeze = style.squeeze_all * (style.squeeze_ten if rank == "10" else 1.0)
    q_tail = style.q_tail if rank == "Q" else -1    # other ranks share one cache entry
    mask = text_mask(style.font, int(glyph_h * 1.35), rank, round(squeeze, 3), style.glyph_weight,
                     style.glyph_shear, q_tail)
    mask = _fit_height(mask, glyph_h)
    colour = card_colour(label, style)
    box = paste_mask(img, mask, gx, gy, colour)
    suit_size = glyph_h * style.suit_ratio
    sm = suit_mask(suit, int(suit_size), style.suit_from_font)
    if suit_right:
        sx = box[0] + box[2] + box[2] * style.suit_gap * 0.5 + 1
        sy = box[1] + box[3] / 2 - sm.shape[0] / 2
    else:
        sx = box[0] + box[2] / 2 - sm.shape[1] / 2
        sy = box[1] + box[3] + box[3] * style.suit_gap + 1
    paste_mask(img, sm, sx, sy, colour)
    return box


def draw_card_back(img, draw, x, y, cw, ch, rng, colour):
    draw.rounded_rectangle([x, y, x + cw, y + ch], int(max(2, cw * 0.07)), fill=(245, 245, 245),
                           outline=(120, 120, 120))
    inset = max(2, int(cw * 0.08))
    draw.rounded_rectangle([x + inset, y + inset, x + cw - inset, y + ch - inset], int(max(1, cw * 0.05)),
                           fill=colour)
    step = max(4, int(cw * 0.15))
    light = tuple(min(255, c + 50) for c in colour)
    for k in range(int(x + inset), int(x + cw - inset), step):
        draw.line([(k, y + inset), (min(x + cw - inset, k + step), y + ch - inset)], fill=light, width=1)


# Training cards: full body art, the rotated index and varied index styles. The held-out splits
# never come here (their style has no `body`), so they keep the exact frames of the code above.

MIN_THIN_STROKE = 0.05   # of the glyph's height: thinner strokes fade to nothing once drawn small


def _pieces(ink):
    return cv2.connectedComponents((ink > 127).astype(np.uint8))[0]


def _keeps_shape(ink, plain):
    """Thinning kept the glyph: its ink still spans the face's height and width, its strokes stay
    visible at index sizes and no hairline broke (no more separate pieces than drawn)."""
    return (ink.shape[0] >= 0.9 * plain.shape[0] and ink.shape[1] >= 0.5 * plain.shape[1]
            and _stroke_width(ink) >= MIN_THIN_STROKE * ink.shape[0] and _pieces(ink) <= _pieces(plain))


@functools.lru_cache(maxsize=4096)
def _glyph(font_spec, size, text, squeeze, weight, shear, q_tail=-1):
    """text_mask, thinned only as far as the glyph keeps its shape."""
    if weight >= 0:
        return text_mask(font_spec, size, text, squeeze, weight, shear, q_tail)
    plain = _rendered(font_spec, text, 0, shear, q_tail)
    for w in range(weight, 0):
        ink = _rendered(font_spec, text, w, shear, q_tail)
        if plain is not None and ink is not None and _keeps_shape(ink, plain):
            return text_mask(font_spec, size, text, squeeze, w, shear, q_tail)
    return text_mask(font_spec, size, text, squeeze, max(0, weight), shear, q_tail)


@functools.lru_cache(maxsize=1024)
def _narrow_ten(font_spec, size, squeeze, weight, shear):
    """A narrow "10" with a thin "1", as condensed index faces draw it."""
    one = _glyph(font_spec, size, "1", round(squeeze * 0.6, 3), min(weight, 0) - 3, shear)
    zero = _glyph(font_spec, size, "0", round(squeeze * 0.85, 3), weight, shear)
    h = max(one.shape[0], zero.shape[0])
    gap = max(1, int(h * 0.05))
    out = np.zeros((h, one.shape[1] + gap + zero.shape[1]), np.uint8)
    out[h - one.shape[0]:, :one.shape[1]] = one
    out[h - zero.shape[0]:, one.shape[1] + gap:] = zero
    return out


def _shifted(mask, d):
    out = np.zeros_like(mask)
    out[d:, d:] = mask[:-d, :-d]
    return out


def _toned(colour, k):
    """`colour` lightened towards white (k > 0) or darkened (k < 0) by the share |k|."""
    return tuple(int(c + (255 - c) * k) if k > 0 else int(c * (1 + k)) for c in colour)


def paste_filled(img, mask, x, y, colour, fill):
    """Paints the mask solid, as an outline, with a vertical gradient or bevelled; returns the
    box of the mask itself (a bevel's shadow is not part of the figure)."""
    if fill == "outline" and min(mask.shape) >= 5:
        k = max(1, int(round(mask.shape[0] * 0.07)))
        ring = cv2.subtract(mask, cv2.erode(mask, np.ones((2 * k + 1, 2 * k + 1), np.uint8)))
        return paste_mask(img, ring, x, y, colour)
    if fill == "gradient":
        t = np.linspace(0, 1, mask.shape[0], dtype=np.float32)[:, None, None]
        top, bottom = np.float32(_toned(colour, 0.45)), np.float32(_toned(colour, -0.35))
        arr = np.broadcast_to(top * (1 - t) + bottom * t, mask.shape + (3,)).astype(np.uint8)
        x, y = int(round(x)), int(round(y))
        img.paste(Image.fromarray(np.ascontiguousarray(arr)), (x, y), Image.fromarray(mask))
        return (x, y, mask.shape[1], mask.shape[0])
    if fill == "bevel" and min(mask.shape) >= 4:
        d = max(1, int(round(mask.shape[0] * 0.05)))
        paste_mask(img, mask, x + d, y + d, _toned(colour, -0.5))
        box = paste_mask(img, mask, x, y, colour)
        paste_mask(img, cv2.subtract(mask, _shifted(mask, d)), x, y, _toned(colour, 0.5))
        return box
    return paste_mask(img, mask, x, y, colour)


def _index_pieces(rank, suit, glyph_h, style, suit_right):
    """The rank glyph and its suit mark as (mask, dx, dy) from the corner's top left."""
    squeeze = round(style.squeeze_all * (style.squeeze_ten if rank == "10" else 1.0) *
                    (style.narrow_j if rank == "J" else 1.0), 3)
    size = int(glyph_h * 1.35)
    if rank == "10" and style.narrow_ten:
        mask = _narrow_ten(style.font, size, squeeze, style.glyph_weight, style.glyph_shear)
    else:
        q_tail = style.q_tail if rank == "Q" else -1
        mask = _glyph(style.font, size, rank, squeeze, style.glyph_weight, style.glyph_shear, q_tail)
    mask = _fit_height(mask, glyph_h)
    if rank == "J" and style.tall_j > 1:   # some faces' J is taller and drops below the line
        h = max(1, int(glyph_h * style.tall_j))
        mask = np.asarray(Image.fromarray(mask).resize((max(1, int(mask.shape[1] * 1.05)), h), Image.BILINEAR))
    sm = suit_mask(suit, int(glyph_h * style.suit_ratio), style.suit_from_font)
    h, w = mask.shape
    if suit_right:
        at = (w + w * style.suit_gap * 0.5 + 1, h / 2 - sm.shape[0] / 2)
    else:
        at = (w / 2 - sm.shape[1] / 2, h + h * style.suit_gap + 1)
    return [(mask, 0, 0), (sm, int(round(at[0])), int(round(at[1])))], 1


def _joker_pieces(glyph_h, label, style):
    """The joker's vertical word: upper case, "Joker" with a rank-tall first letter, or 大王/小王."""
    weight, shear = style.glyph_weight, style.glyph_shear
    if style.joker_mode == "cjk":
        font = (style.font if style.font[0].endswith(".ttc") else
                ("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2))
        letter_h = glyph_h * 0.8
        masks = [_glyph(font, int(letter_h), c, 1.0, weight, shear) for c in ("大王" if label == "D" else "小王")]
    elif style.joker_mode == "mixed":
        letter_h = glyph_h * style.joker_letter_ratio * 1.4
        first = _fit_height(_glyph(style.font, int(glyph_h * 1.35), "J", 1.0, weight, shear), glyph_h)
        masks = [first] + [_glyph(style.font, int(letter_h * 1.3), c, 1.0, weight, shear) for c in "oker"]
    else:
        letter_h = glyph_h * style.joker_letter_ratio * 1.4
        masks = [_glyph(style.font, int(letter_h), c, 1.0, weight, shear) for c in "JOKER"]
    col_w = max(m.shape[1] for m in masks)
    gap = max(1, int(letter_h * 0.12))
    pieces, dy = [], 0
    for m in masks:
        pieces.append((m, int(round((col_w - m.shape[1]) / 2)), dy))
        dy += m.shape[0] + gap
    return pieces, len(pieces)


def _corner_composite(pieces):
    """All corner pieces in one mask, to be turned 180 degrees for the bottom-right index."""
    x1, y1, w, h = _union([(dx, dy, m.shape[1], m.shape[0]) for m, dx, dy in pieces])
    out = np.zeros((h, w), np.uint8)
    for m, dx, dy in pieces:
        part = out[dy - y1:dy - y1 + m.shape[0], dx - x1:dx - x1 + m.shape[1]]
        np.maximum(part, m, out=part)
    return out, x1, y1


def _court_mark(rank, suit, ch, style):
    """The small letter and suit mark some court pictures carry inside."""
    size = max(4, int(ch * 0.07))
    letter = text_mask(style.font, int(size * 1.35), rank, 1.0, style.glyph_weight)
    sm = suit_mask(suit, size, style.suit_from_font)
    h = max(letter.shape[0], sm.shape[0])
    out = np.zeros((h, letter.shape[1] + 1 + sm.shape[1]), np.uint8)
    out[:letter.shape[0], :letter.shape[1]] = letter
    out[:sm.shape[0], letter.shape[1] + 1:] = sm
    return out


def _draw_body_art(img, x, y, cw, ch, card, style, corner_right):
    label, suit = card
    body = style.body
    colour = card_colour(label, style)
    if label in ("D", "X"):
        if style.joker_picture:
            card_body.draw_picture(img, x, y, cw, ch, corner_right, body, 100 + (label == "X"))
            if style.joker_word and ch >= 40:
                word = text_mask(style.font, max(4, int(ch * 0.1)), "JOKER", 1.0, style.glyph_weight)
                paste_mask(img, word, x + (cw - word.shape[1]) / 2, y + ch * 0.78, colour)
        return
    rank = label[1:]
    if rank in ("J", "Q", "K"):
        mark = _court_mark(rank, suit, ch, style) if body.court_mark else None
        card_body.draw_picture(img, x, y, cw, ch, corner_right, body, "JQK".index(rank) + 4 * (suit in RED_SUITS),
                               mark, colour)
        return
    card_body.draw_pips(img, x, y, cw, ch, rank, lambda s: suit_mask(suit, s, style.suit_from_font), colour,
                        corner_right, body, paste_mask)


def draw_training_card(img, draw, x, y, cw, ch, card, style, suit_right, full_face):
    """A training card: shaded face, body art, styled index and the index turned 180 degrees in the
    bottom-right corner; returns the box of the top-left corner figure (the only labelled part)."""
    body = style.body
    draw_card_body(img, draw, x, y, cw, ch, style)
    if body.gradient >= 0:
        card_body.draw_shaded_face(img, x, y, cw, ch, int(max(2, style.radius * cw)), style.face, body)
    label, suit = card
    glyph_h = ch * style.glyph_ratio
    gx, gy = int(round(x + cw * style.margin_x)), int(round(y + ch * style.margin_y))
    if label in ("D", "X"):
        pieces, labelled = _joker_pieces(glyph_h, label, style)
    else:
        pieces, labelled = _index_pieces(label[1:], suit, glyph_h, style, suit_right)
    corner_right = gx + max(dx + m.shape[1] for m, dx, _ in pieces)
    if full_face:
        _draw_body_art(img, x, y, cw, ch, card, style, corner_right)
    colour = card_colour(label, style)
    boxes = [paste_filled(img, m, gx + dx, gy + dy, colour, style.index_fill) for m, dx, dy in pieces]
    if body.rotated_index:
        composite, ox, oy = _corner_composite(pieces)
        rx = x + cw - (gx + ox - x) - composite.shape[1]
        ry = y + ch - (gy + oy - y) - composite.shape[0]
        paste_filled(img, np.ascontiguousarray(composite[::-1, ::-1]), rx, ry, colour, style.index_fill)
    return _union(boxes[:labelled])
