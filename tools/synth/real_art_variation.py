"""One frame's variation of a real card theme: its ink colours, stroke weight, card shape and
the width of its rank figures.

Nineteen training themes are few next to the card faces of real game clients, and on themes
training never saw the detector misreads thin serif indexes, narrow figures and reds of another
shade. Varying the art frame by frame lets each theme stand for several. The figure boxes are
shares of the card, so they stay right under every change.
"""
import cv2
import numpy as np

# OpenCV hue runs 0-180; red ink lies near both ends.
RED_HUE_SPAN = 14
INK_SATURATION = 90
DARK_VALUE = 100


def _recolour(rgb, variation):
    hsv = cv2.cvtColor(rgb, cv2.COLOR_RGB2HSV).astype(np.float32)
    h, s, v = hsv[..., 0], hsv[..., 1], hsv[..., 2]
    red = ((h < RED_HUE_SPAN) | (h > 180 - RED_HUE_SPAN)) & (s > INK_SATURATION)
    h[red] = np.mod(h[red] + variation["red_hue"], 180)
    s[red] = np.clip(s[red] * variation["red_saturation"], 0, 255)
    v[red] = np.clip(v[red] * variation["red_value"], 0, 255)
    dark = (v < DARK_VALUE) & ~red
    v[dark] = np.clip(v[dark] * variation["dark_value"] + variation["dark_lift"], 0, 255)
    if variation["dark_tint"] > 0:
        h[dark] = variation["dark_hue"]
        s[dark] = np.maximum(s[dark], variation["dark_tint"])
    return cv2.cvtColor(hsv.astype(np.uint8), cv2.COLOR_HSV2RGB)


def _restroke(rgb, radius):
    """Negative radius thins the ink (the light face grows over it), positive makes it bolder."""
    if radius == 0:
        return rgb
    size = 2 * abs(radius) + 1
    kernel = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (size, size))
    return cv2.erode(rgb, kernel) if radius > 0 else cv2.dilate(rgb, kernel)


def _squeeze_index(rgba, box, factor):
    """The rank figure narrowed to `factor` of its width about its left edge, the freed strip
    painted with the card face just right of the figure: a condensed index face."""
    ph, pw = rgba.shape[:2]
    x, y, w, h = box
    x0, x1 = max(0, int(np.floor(x * pw)) - 1), min(pw, int(np.ceil((x + w) * pw)) + 1)
    y0, y1 = max(0, int(np.floor(y * ph)) - 1), min(ph, int(np.ceil((y + h) * ph)) + 1)
    if x1 - x0 < 3 or y1 - y0 < 1 or x1 + 2 > pw:
        return rgba
    region = rgba[y0:y1, x0:x1]
    narrow = cv2.resize(region, (max(1, int(round((x1 - x0) * factor))), y1 - y0), interpolation=cv2.INTER_AREA)
    face = np.median(rgba[y0:y1, x1:x1 + 2].reshape(-1, 4), axis=0).astype(np.uint8)
    out = rgba.copy()
    out[y0:y1, x0:x1] = face
    out[y0:y1, x0:x0 + narrow.shape[1]] = narrow
    return out


def index_squeeze(variation, name):
    """How much narrower the variation draws the rank figure of card `name` (a J may be narrower
    still: some faces draw it as a bare stem with a small hook)."""
    factor = variation.get("index_squeeze", 1.0)
    return factor * variation.get("j_squeeze", 1.0) if name.endswith("_J") else factor


def squeezed_box(box, factor):
    x, y, w, h = box
    return (x, y, w * factor, h)


def random_variation(rng):
    """About a quarter of the frames keep the theme as it is."""
    if rng.random() < 0.25:
        return None
    tint = rng.random() < 0.3
    return {
        "aspect": float(rng.uniform(0.88, 1.12)),
        "stroke": int(rng.choice([-1, 0, 0, 1, 2])),
        "red_hue": float(rng.uniform(-8, 8)),
        "red_saturation": float(rng.uniform(0.7, 1.2)),
        "red_value": float(rng.uniform(0.6, 1.1)),
        "dark_value": float(rng.uniform(0.8, 1.3)),
        "dark_lift": float(rng.uniform(0, 40)),
        "dark_tint": float(rng.uniform(40, 110)) if tint else 0.0,
        "dark_hue": float(rng.uniform(100, 125)),
        "index_squeeze": float(rng.uniform(0.65, 0.9)) if rng.random() < 0.3 else 1.0,
        "j_squeeze": float(rng.uniform(0.45, 0.75)) if rng.random() < 0.3 else 1.0,
    }


def vary_picture(rgba, variation, box=None, squeeze=1.0):
    """The card picture (RGBA, full size) with the variation's stroke and ink colours, and its
    rank figure at `box` (shares of the card) narrowed to `squeeze` of its width."""
    out = rgba.copy()
    if box is not None and squeeze != 1.0:
        rgba = _squeeze_index(rgba, box, squeeze)
    rgb = _restroke(np.ascontiguousarray(rgba[..., :3]), variation["stroke"])
    out[..., :3] = _recolour(rgb, variation)
    return out
