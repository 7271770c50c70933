"""Body art of training cards: pips, court and joker pictures, picture backs, shaded faces.

None of it is labelled: the detector must learn that only the top-left corner figure is a card,
not an upside-down pip, a pip cut by the next card's edge, a strip of court picture between
overlapped cards or the ornament of a card back. Pictures are drawn once per style and size
(cached) from a seed, so that a frame's many cards of one size cost one drawing.
"""
import functools

import numpy as np
from PIL import Image, ImageDraw

# Pip centres on the pip area (0..1 across and down); pips below the middle are drawn upside down.
PIP_LAYOUTS = {
    "2": [(0.5, 0.0), (0.5, 1.0)],
    "3": [(0.5, 0.0), (0.5, 0.5), (0.5, 1.0)],
    "4": [(0, 0), (1, 0), (0, 1), (1, 1)],
    "5": [(0, 0), (1, 0), (0.5, 0.5), (0, 1), (1, 1)],
    "6": [(0, 0), (1, 0), (0, 0.5), (1, 0.5), (0, 1), (1, 1)],
    "7": [(0, 0), (1, 0), (0.5, 0.25), (0, 0.5), (1, 0.5), (0, 1), (1, 1)],
    "8": [(0, 0), (1, 0), (0.5, 0.25), (0, 0.5), (1, 0.5), (0.5, 0.75), (0, 1), (1, 1)],
    "9": [(0, 0), (1, 0), (0, 1 / 3), (1, 1 / 3), (0.5, 0.5), (0, 2 / 3), (1, 2 / 3), (0, 1), (1, 1)],
    "10": [(0, 0), (1, 0), (0.5, 1 / 6), (0, 1 / 3), (1, 1 / 3), (0, 2 / 3), (1, 2 / 3), (0.5, 5 / 6),
           (0, 1), (1, 1)],
}

COURT_COLOURS = [(200, 30, 40), (30, 60, 170), (230, 180, 40), (20, 20, 20), (240, 200, 160),
                 (40, 130, 60), (120, 40, 140), (250, 250, 250)]


class BodyStyle:
    """How one client draws card bodies; drawn from the rng only for training frames."""

    def __init__(self, rng):
        self.every_card = rng.random() < 0.9            # body art under overlapped cards too
        self.rotated_index = rng.random() < 0.85
        self.pip_ratio = rng.uniform(0.09, 0.17)        # pip height / card height
        self.pip_top = rng.uniform(0.1, 0.2)            # top pip row / card height
        self.ace_ratio = rng.uniform(0.25, 0.45)
        self.art_seed = int(rng.integers(1 << 30))
        self.court_frame = rng.random() < 0.7
        self.court_mark = rng.random() < 0.5            # small suit mark and letter inside pictures
        self.gradient = int(rng.integers(0, 3)) if rng.random() < 0.4 else -1   # vertical, diagonal, grain
        self.gradient_depth = int(rng.integers(10, 45))
        self.back_pattern = int(rng.integers(0, 5))
        self.back_seed = int(rng.integers(1 << 30))


# How far from the corner figure to the card's middle a pip layout needs, in pip sizes: the
# centre pips of 7..10 sit between the two columns, 4..6 only need the columns apart, and 2 and 3
# stand in the middle.
PIP_ROOM = {"7": 1.35, "8": 1.35, "9": 1.35, "10": 1.35, "4": 1.1, "5": 1.1, "6": 1.1, "2": 0.55, "3": 0.55}


def draw_pips(img, x, y, cw, ch, rank, suit_mask_of, colour, corner_right, body, paste):
    """The standard pip layout of 2..10 (the lower half upside down), or the ace's one big centre
    pip; pips shrink so that they never touch the corner figure nor each other."""
    room = x + cw / 2 - corner_right
    if rank == "A":
        size = int(min(ch * body.ace_ratio, cw * 0.6, 2 * room - 2))
        if size >= 4:
            m = suit_mask_of(size)
            paste(img, m, x + (cw - m.shape[1]) / 2, y + (ch - m.shape[0]) / 2, colour)
        return
    top = y + ch * body.pip_top
    bottom = y + ch - (top - y)
    rows = 0.3 if rank in ("9", "10") else 0.45
    size = min(ch * body.pip_ratio, room / PIP_ROOM[rank], rows * (bottom - top))
    if size < 3:
        return
    left = max(x + cw * 0.3, corner_right + size * 0.55)
    right = x + cw - (left - x)
    upright = suit_mask_of(int(size))
    h, w = upright.shape
    masks = (Image.fromarray(upright), Image.fromarray(np.ascontiguousarray(upright[::-1, ::-1])))
    fill = tuple(int(c) for c in colour)
    for fx, fy in PIP_LAYOUTS[rank]:
        cx = left + fx * (right - left)
        cy = top + fy * (bottom - top)
        img.paste(fill, (int(round(cx - w / 2)), int(round(cy - h / 2))), masks[fy > 0.5])


def _random_colours(rng, n):
    picks = rng.choice(len(COURT_COLOURS), size=n, replace=False)
    return [COURT_COLOURS[i] for i in picks]


def _scribble(draw, rng, w, h, colours):
    """Random figure parts: filled blobs, ellipses, polylines, in several colours."""
    for _ in range(int(rng.integers(6, 14))):
        colour = colours[int(rng.integers(len(colours)))]
        kind = rng.integers(3)
        if kind == 0:
            pts = [(float(rng.uniform(0, w)), float(rng.uniform(0, h))) for _ in range(int(rng.integers(3, 7)))]
            draw.polygon(pts, fill=colour)
        elif kind == 1:
            cx, cy = rng.uniform(0, w), rng.uniform(0, h)
            rx, ry = rng.uniform(0.05, 0.35) * w, rng.uniform(0.05, 0.3) * h
            draw.ellipse([cx - rx, cy - ry, cx + rx, cy + ry], fill=colour if rng.random() < 0.6 else None,
                         outline=colours[0], width=max(1, int(w * 0.02)))
        else:
            pts = [(float(rng.uniform(0, w)), float(rng.uniform(0, h))) for _ in range(int(rng.integers(2, 6)))]
            draw.line(pts, fill=colour, width=max(1, int(rng.uniform(0.01, 0.05) * w)))


@functools.lru_cache(maxsize=256)
def court_picture(seed, w, h, framed, mark_colour, letter_mask_key):
    """A double-headed picture w x h: random figure in the top half, turned 180 degrees below.
    `letter_mask_key` is an optional (mask bytes, shape) stamped near the top left inside."""
    rng = np.random.default_rng(seed)
    half_h = max(1, (h + 1) // 2)
    top = Image.new("RGB", (w, half_h), tuple(int(v) for v in rng.integers(200, 256, 3)))
    draw = ImageDraw.Draw(top)
    colours = _random_colours(rng, int(rng.integers(3, 6)))
    _scribble(draw, rng, w, half_h, colours)
    if letter_mask_key is not None:
        data, shape = letter_mask_key
        mask = Image.fromarray(np.frombuffer(data, np.uint8).reshape(shape))
        top.paste(mark_colour, (max(1, int(w * 0.08)), max(1, int(half_h * 0.08))), mask)
    arr = np.asarray(top)
    whole = np.concatenate([arr, arr[::-1, ::-1]], axis=0)[:h]
    picture = Image.fromarray(np.ascontiguousarray(whole))
    if framed:
        d = ImageDraw.Draw(picture)
        d.rectangle([0, 0, w - 1, h - 1], outline=colours[0], width=max(1, int(w * 0.03)))
        d.line([(0, h // 2), (w - 1, h // 2)], fill=colours[-1], width=max(1, int(h * 0.01)))
    return picture


def draw_picture(img, x, y, cw, ch, corner_right, body, key, mark=None, mark_colour=(0, 0, 0)):
    """A court or joker picture in a frame right of the corner figure."""
    # The size depends on the card's size only, so that a row's cards share one drawn picture.
    inset = int(round(max(cw * 0.2, corner_right - x + cw * 0.03)))
    w, h = int(round(cw)) - 2 * inset, int(round(ch * 0.8))
    if w < 4 or h < 6:
        return
    mark_key = (mark.tobytes(), mark.shape) if mark is not None and mark.shape[0] * 3 < h else None
    picture = court_picture(body.art_seed + key, w, h, body.court_frame, mark_colour, mark_key)
    img.paste(picture, (int(round(x)) + inset, int(round(y + ch * 0.1))))


def _back_pattern(pattern, rng, w, h, colour):
    base = np.array(colour, np.float32)
    light = np.minimum(255, base + 60)
    if pattern == 3:   # gradient from the middle out
        yy, xx = np.mgrid[0:h, 0:w]
        d = np.sqrt(((xx - w / 2) / max(1, w)) ** 2 + ((yy - h / 2) / max(1, h)) ** 2)
        t = np.clip(1 - d * 1.6, 0, 1)[..., None]
        arr = base * (1 - t) + light * t
        return Image.fromarray(arr.astype(np.uint8))
    picture = Image.new("RGB", (w, h), tuple(int(v) for v in base))
    draw = ImageDraw.Draw(picture)
    fill = tuple(int(v) for v in light)
    step = max(3, int(w * rng.uniform(0.08, 0.2)))
    if pattern == 0:   # lattice
        for k in range(-h, w + h, step):
            draw.line([(k, 0), (k + h, h)], fill=fill, width=1)
            draw.line([(k, h), (k + h, 0)], fill=fill, width=1)
    elif pattern == 1:   # ornament rings
        for k in range(int(rng.integers(3, 7))):
            r = (k + 1) * min(w, h) * 0.09
            draw.ellipse([w / 2 - r, h / 2 - r * 1.3, w / 2 + r, h / 2 + r * 1.3], outline=fill,
                         width=max(1, int(w * 0.02)))
    elif pattern == 2:   # dots
        for yy in range(step // 2, h, step):
            for xx in range(step // 2, w, step):
                draw.ellipse([xx - step * 0.25, yy - step * 0.25, xx + step * 0.25, yy + step * 0.25], fill=fill)
    else:   # random figure
        _scribble(draw, rng, w, h, _random_colours(rng, 3))
    if rng.random() < 0.6:   # centre figure
        r = min(w, h) * rng.uniform(0.15, 0.3)
        other = tuple(int(v) for v in rng.integers(0, 256, 3))
        draw.ellipse([w / 2 - r, h / 2 - r, w / 2 + r, h / 2 + r], fill=other, outline=fill, width=max(1, int(r * 0.1)))
        draw.polygon([(w / 2, h / 2 - r * 0.8), (w / 2 + r * 0.6, h / 2), (w / 2, h / 2 + r * 0.8),
                      (w / 2 - r * 0.6, h / 2)], fill=fill)
    return picture


@functools.lru_cache(maxsize=128)
def back_picture(pattern, seed, w, h, colour):
    return _back_pattern(pattern, np.random.default_rng(seed), w, h, colour)


def draw_picture_back(img, draw, x, y, cw, ch, colour, body):
    """A card back with a picture in its inner field instead of plain stripes."""
    draw.rounded_rectangle([x, y, x + cw, y + ch], int(max(2, cw * 0.07)), fill=(245, 245, 245),
                           outline=(120, 120, 120))
    inset = max(2, int(cw * 0.08))
    x1, y1 = int(round(x + inset)), int(round(y + inset))
    w, h = int(round(cw - 2 * inset)), int(round(ch - 2 * inset))
    if w < 2 or h < 2:
        return
    img.paste(back_picture(body.back_pattern, body.back_seed, w, h, colour), (x1, y1),
              _rounded_mask(w, h, int(max(1, w * 0.06))))


@functools.lru_cache(maxsize=256)
def _rounded_mask(w, h, radius):
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w - 1, h - 1], radius, fill=255)
    return mask


@functools.lru_cache(maxsize=128)
def shaded_face(w, h, face, kind, depth, seed):
    """A card face with a soft vertical or diagonal gradient, or a slight grain, instead of flat."""
    base = np.array(face, np.float32)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    if kind == 0:
        t = yy / max(1, h - 1)
    elif kind == 1:
        t = (xx / max(1, w - 1) + yy / max(1, h - 1)) / 2
    else:
        t = np.random.default_rng(seed).random((h, w)).astype(np.float32) * 0.5
    arr = base[None, None, :] - depth * t[..., None]
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))


def draw_shaded_face(img, x, y, cw, ch, radius, face, body):
    x1, y1 = int(round(x)) + 1, int(round(y)) + 1
    w, h = int(round(cw)) - 1, int(round(ch)) - 1
    if w < 4 or h < 4:
        return
    img.paste(shaded_face(w, h, face, body.gradient, body.gradient_depth, body.art_seed), (x1, y1),
              _rounded_mask(w, h, max(1, radius - 1)))
