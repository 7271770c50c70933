"""The engine's packed canvas: regions grown, hand regions split, shelf-packed onto 320 or 640 black.

This mirrors the engine's detector input planning so that the packed routes train on the same
kind of canvas they will see: same padding, split rules, scale search and sampling (an exact
copy at scale 1, bilinear where a tile is shrunk).
"""
import math
from dataclasses import dataclass

import numpy as np

from .capture import bilinear_axis, blend_axes

CANVAS_MARGIN = 8
TILE_GAP = 8
REGION_PADDING = 20
SPLIT_ASPECT, SPLIT_MIN_WIDTH, SPLIT_OVERLAP = 4.0, 0.45, 48
HAND_SPLIT_ASPECT, HAND_SPLIT_MIN_WIDTH, HAND_PART_WIDTH, HAND_MAX_PARTS = 2.0, 0.2, 0.34, 6


@dataclass
class Tile:
    src: tuple      # x1, y1, x2, y2 in frame pixels
    packed: tuple   # x1, y1, x2, y2 in canvas pixels


def full_frame_clamped_scale(w, h):
    long_side, short_side = max(w, h, 2), max(min(w, h), 2)
    canvas_h = 1280 if long_side / short_side <= 1.35 else 640
    scale = min(min(1.0, canvas_h / short_side), 1280 / long_side)
    return max(0.25, scale)


def _is_hand(region):
    return region.source_probe == "hand_active_region_1fps" or region.area_type == "dealer_hand"


def candidates(regions, W, H, split_enabled=True):
    out = []
    for r in regions:
        x1 = 0 if r.x1 < 0 else min(r.x1, W)
        y1 = 0 if r.y1 < 0 else min(r.y1, H)
        x2 = x1 if r.x2 < x1 else min(r.x2, W)
        y2 = y1 if r.y2 < y1 else min(r.y2, H)
        p = REGION_PADDING
        x1, y1 = min(max(x1 - p, 0), W), min(max(y1 - p, 0), H)
        x2, y2 = min(max(x2 + p, 0), W), min(max(y2 + p, 0), H)
        w, h = max(0, x2 - x1), max(0, y2 - y1)
        aspect = w / h if h else 0.0
        wf = W if W >= 2 else 1
        hand = _is_hand(r)
        split = split_enabled and (
            (aspect >= HAND_SPLIT_ASPECT and w / wf >= HAND_SPLIT_MIN_WIDTH) if hand
            else (aspect >= SPLIT_ASPECT and w / wf >= SPLIT_MIN_WIDTH))
        if not split:
            out.append((x1, y1, x2, y2))
            continue
        ov = SPLIT_OVERLAP
        if hand:
            part_w = max(h, int(math.floor(W * HAND_PART_WIDTH + 0.5)))
            step = part_w - ov if part_w - ov >= 2 else 1
            span = w - ov if w - ov >= 2 else 1
            count = math.ceil(span / step)
            n = min(count, HAND_MAX_PARTS if HAND_MAX_PARTS >= 3 else 2)
            n = max(n, 2)
        else:
            part_w = max(1, (w + 1) // 2)
            step = part_w - ov if part_w - ov >= 2 else 1
            n = 2
        for k in range(n):
            left = x1 if k == 0 else max(x1, x1 - ov + k * step)
            right = x2 if k == n - 1 else min(x2, x1 + part_w + k * step)
            out.append((left, y1, right, y2))
    return out


def _shelf(cands, max_scales, min_scale, blend, canvas):
    t = min(max(blend, 0.0), 1.0)
    items = []
    for (x1, y1, x2, y2), m in zip(cands, max_scales):
        w, h = max(1, x2 - x1), max(1, y2 - y1)
        s = min_scale + t * (m - min_scale)
        items.append(((x1, y1, x2, y2), s, max(1, math.ceil(s * w)), max(1, math.ceil(s * h))))
    keys = [lambda it: it[2] * it[3], lambda it: max(it[2], it[3]), lambda it: it[2], lambda it: it[3]]
    orders = []
    for key in keys:
        order = sorted(items, key=key, reverse=True)
        if order not in orders:
            orders.append(order)
    inner = canvas - 2 * CANVAS_MARGIN
    limit = canvas - CANVAS_MARGIN
    best = None
    for order in orders:
        x = y = CANVAS_MARGIN
        row_h = 0
        tiles = []
        ok = True
        for src, s, pw, ph in order:
            if pw > inner or ph > inner:
                ok = False
                break
            if x + pw > limit and x > CANVAS_MARGIN:
                y, x, row_h = y + row_h + TILE_GAP, CANVAS_MARGIN, 0
            if y + ph > limit:
                ok = False
                break
            tiles.append(Tile(src, (x, y, x + pw, y + ph)))
            x += pw + TILE_GAP
            row_h = max(row_h, ph)
        if not ok:
            continue
        bx2 = max(t.packed[2] for t in tiles)
        by2 = max(t.packed[3] for t in tiles)
        bw, bh = bx2 - CANVAS_MARGIN, by2 - CANVAS_MARGIN
        score = (bh * canvas + bw, bw * bh)
        if best is None or score < best[0]:
            best = (score, tiles)
    return None if best is None else best[1]


def pack(cands, canvas, min_scale, allow_downscale, max_roi_upscale=1.0):
    inner = canvas - 2 * CANVAS_MARGIN
    cap = max(1e-6, min(max_roi_upscale, 1.0))
    max_scales = [max(1e-6, min(inner / max(1, x2 - x1), inner / max(1, y2 - y1), cap))
                  for x1, y1, x2, y2 in cands]
    lower = 0.25 if allow_downscale else min_scale
    if any(lower > m + 1e-6 for m in max_scales):
        return None
    best = _shelf(cands, max_scales, lower, 0.0, canvas)
    if best is None:
        return None
    lo, hi = 0.0, 1.0
    for _ in range(12):
        mid = 0.5 * (lo + hi)
        layout = _shelf(cands, max_scales, lower, mid, canvas)
        if layout is not None:
            best, lo = layout, mid
        else:
            hi = mid
    layout = _shelf(cands, max_scales, lower, 1.0, canvas)
    return layout if layout is not None else best


def plan(regions, W, H, split_enabled=True):
    """Returns (canvas size, tiles), or None when the frame goes to the full-frame route."""
    if not regions:
        return None
    u = min(1.0, full_frame_clamped_scale(W, H))
    cands = candidates(regions, W, H, split_enabled)
    for canvas, downscale in ((320, False), (640, False), (640, True)):
        tiles = pack(cands, canvas, u, downscale)
        if tiles is not None:
            return canvas, tiles
    return None


def _tile_axis(length, packed):
    """The (first, second, weight) samples of a tile's packed positions along one axis of its
    source, as the engine draws them: bilinear where the tile is shrunk on that axis, else the
    nearest pixel (a tile at scale 1 is an exact copy)."""
    if packed < length:
        return bilinear_axis(packed, np.float32(length) / np.float32(packed), length)
    nearest = np.clip((length * np.arange(packed) / packed).astype(np.int64), 0, length - 1)
    return nearest, nearest, np.zeros(packed, np.float32)


def compose(frame_rgb, canvas, tiles):
    out = np.zeros((canvas, canvas, 3), np.uint8)
    for t in tiles:
        sx1, sy1, sx2, sy2 = t.src
        px1, py1, px2, py2 = t.packed
        sw, sh, pw, ph = sx2 - sx1, sy2 - sy1, px2 - px1, py2 - py1
        if min(sw, sh, pw, ph) <= 0:
            continue
        source = frame_rgb[sy1:sy2, sx1:sx2]
        columns, rows = _tile_axis(sw, pw), _tile_axis(sh, ph)
        if pw < sw or ph < sh:
            out[py1:py2, px1:px2] = blend_axes(source, columns, rows)
        else:
            out[py1:py2, px1:px2] = source[rows[0][:, None], columns[0][None, :]]
    return out


def map_labels(labels, tiles):
    """Corner figures as they land on the canvas; a figure cut by a tile edge is kept as ignored
    when partly inside (the model should neither learn nor be scored on half a glyph)."""
    from .scene import FULL_VISIBLE, HIDDEN, Label
    out = []
    for t in tiles:
        sx1, sy1, sx2, sy2 = t.src
        px1, py1, px2, py2 = t.packed
        fx = (px2 - px1) / max(1, sx2 - sx1)
        fy = (py2 - py1) / max(1, sy2 - sy1)
        for lab in labels:
            ix1, iy1 = max(lab.x, sx1), max(lab.y, sy1)
            ix2, iy2 = min(lab.x + lab.w, sx2), min(lab.y + lab.h, sy2)
            if ix2 <= ix1 or iy2 <= iy1:
                continue
            inside = (ix2 - ix1) * (iy2 - iy1) / max(1e-6, lab.w * lab.h)
            if inside <= HIDDEN:
                continue
            ignore = lab.ignore or inside < FULL_VISIBLE
            x1, y1 = (ix1 - sx1) * fx + px1, (iy1 - sy1) * fy + py1
            x2, y2 = (ix2 - sx1) * fx + px1, (iy2 - sy1) * fy + py1
            if ignore or inside < 0.999:
                out.append(Label(lab.label, x1, y1, x2 - x1, y2 - y1, ignore=True))
            else:
                out.append(Label(lab.label, (lab.x - sx1) * fx + px1, (lab.y - sy1) * fy + py1,
                                 lab.w * fx, lab.h * fy, ignore=False, suit=lab.suit,
                                 dealer_hand=lab.dealer_hand))
    return out
