"""Model-input pictures with labels in input pixels, for training and for the held-out split."""
import numpy as np

from . import packing
from .capture import bilinear_resize, degrade, letterbox
from .labels import CLASS_INDEX
from .scene import Label, render_frame

FULL_INPUT = (1280, 640)
# Figures this small in the model input are not asked of the detector (the held-out split skips
# those under 7 pixels), so a shrunk training view does not teach it to find them.
MIN_SHRUNK_HEIGHT = 6.0


def frame_with_degradation(rng, split):
    frame = render_frame(rng, split)
    rgb = degrade(np.asarray(frame.image), rng)
    return frame, rgb


def full_route_input(frame, rgb):
    img, (scale, pl, pt) = letterbox(rgb, *FULL_INPUT)
    labels = [Label(l.label, l.x * scale + pl, l.y * scale + pt, l.w * scale, l.h * scale, l.ignore, l.suit,
                    l.dealer_hand) for l in frame.labels]
    return img, labels


def packed_route_input(frame, rgb, rng):
    """(canvas, labels) as the engine would pack this frame's card groups, or None (fallback)."""
    h, w = rgb.shape[:2]
    regions = list(frame.regions)
    if len(regions) > 2 and rng.random() < 0.5:
        keep = rng.random(len(regions)) < 0.6
        regions = [r for r, k in zip(regions, keep) if k] or regions[:1]
    result = packing.plan(regions, w, h, split_enabled=rng.random() < 0.85)
    if result is None:
        return None
    canvas, tiles = result
    return packing.compose(rgb, canvas, tiles), packing.map_labels(frame.labels, tiles)


def crop(img, labels, size, rng):
    """A size x size window, usually centred near a label; figures cut by the window are ignored."""
    h, w = img.shape[:2]
    if w <= size and h <= size:
        out = np.zeros((size, size, 3), np.uint8)
        out[:h, :w] = img
        return out, labels
    real = [l for l in labels if not l.ignore]
    if real and rng.random() < 0.85:
        l = real[rng.integers(len(real))]
        cx = l.x + l.w / 2 + rng.uniform(-0.4, 0.4) * size
        cy = l.y + l.h / 2 + rng.uniform(-0.4, 0.4) * size
        x0 = int(np.clip(cx - size / 2, 0, max(0, w - size)))
        y0 = int(np.clip(cy - size / 2, 0, max(0, h - size)))
    else:
        x0 = int(rng.integers(0, max(1, w - size + 1)))
        y0 = int(rng.integers(0, max(1, h - size + 1)))
    out = np.zeros((size, size, 3), np.uint8)
    part = img[y0:y0 + size, x0:x0 + size]
    out[:part.shape[0], :part.shape[1]] = part
    kept = []
    for l in labels:
        x1, y1 = max(l.x - x0, 0), max(l.y - y0, 0)
        x2, y2 = min(l.x + l.w - x0, part.shape[1]), min(l.y + l.h - y0, part.shape[0])
        if x2 <= x1 or y2 <= y1:
            continue
        whole = (x2 - x1) * (y2 - y1) >= 0.999 * l.w * l.h
        kept.append(Label(l.label, x1, y1, x2 - x1, y2 - y1, l.ignore or not whole))
    return out, kept


def shrunk(img, labels, rng):
    """The picture sampled down by 0.5-0.85 the way the engine shrinks a tile or a window
    (bilinear), so that training sees many figures of 8-13 pixels."""
    scale = float(np.float32(rng.uniform(0.5, 0.85)))
    h, w = img.shape[:2]
    sw, sh = max(1, int(w * scale)), max(1, int(h * scale))
    kept = [Label(l.label, l.x * scale, l.y * scale, l.w * scale, l.h * scale,
                  l.ignore or l.h * scale < MIN_SHRUNK_HEIGHT) for l in labels]
    return bilinear_resize(img, sw, sh, scale), kept


def label_array(labels):
    """[n, 5]: class (-1 = ignored), x1, y1, x2, y2."""
    arr = np.zeros((len(labels), 5), np.float32)
    for i, l in enumerate(labels):
        arr[i] = (-1 if l.ignore else CLASS_INDEX[l.label], l.x, l.y, l.x + l.w, l.y + l.h)
    return arr


# Windows taken from the full-frame input of one frame when training sees that route alone, as
# many as the full-frame and packed views give together, so that the generator keeps pace.
FULL_ONLY_WINDOWS = 4
# Windows taken from a 640 canvas when training sees the packed routes alone (a 320 canvas is one
# window); frames that do not pack give none.
PACKED_ONLY_WINDOWS = 3


def training_crops(rng, size=320, split="train", shrunk_share=0.0, views="all"):
    """A handful of training windows from one generated frame (full-frame and packed views; with
    views="full" the full-frame input alone, with views="packed" the packed canvas alone; and with
    probability shrunk_share one of them sampled down)."""
    frame, rgb = frame_with_degradation(rng, split)
    out = []
    full = full_route_input(frame, rgb) if views != "packed" else None
    if full is not None:
        for _ in range(2 if views == "all" else FULL_ONLY_WINDOWS):
            out.append(crop(*full, size, rng))
    packed = packed_route_input(frame, rgb, rng) if views != "full" else None
    if packed is not None:
        canvas, packed_labels = packed
        windows = 1 if canvas.shape[0] == size else (2 if views == "all" else PACKED_ONLY_WINDOWS)
        for _ in range(windows):
            out.append(crop(canvas, packed_labels, size, rng))
    if not out:
        return out
    if shrunk_share > 0 and rng.random() < shrunk_share:   # no draw at 0: older runs replay
        source = packed if packed is not None and (full is None or rng.random() < 0.5) else full
        out.append(crop(*shrunk(*source, rng), size, rng))
    return out
