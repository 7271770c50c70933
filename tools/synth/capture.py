"""Capture artefacts (colour shift, blur, JPEG, noise) and the engine's letterbox."""
import cv2
import numpy as np


def degrade(rgb, rng):
    img = rgb.astype(np.float32)
    if rng.random() < 0.7:
        gain = rng.uniform(0.85, 1.15, 3).astype(np.float32)
        bias = rng.uniform(-18, 18, 3).astype(np.float32)
        img = img * gain + bias
    if rng.random() < 0.25:
        img = img + rng.normal(0, rng.uniform(1, 5), img.shape).astype(np.float32)
    img = np.clip(img, 0, 255).astype(np.uint8)
    if rng.random() < 0.35:
        img = cv2.GaussianBlur(img, (0, 0), rng.uniform(0.3, 1.1))
    if rng.random() < 0.6:
        ok, enc = cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, int(rng.integers(35, 96))])
        img = cv2.imdecode(enc, cv2.IMREAD_UNCHANGED)
    return img


def letterbox_geometry(src_w, src_h, dst_w, dst_h):
    scale = float(np.float32(min(np.float32(dst_w) / np.float32(src_w), np.float32(dst_h) / np.float32(src_h))))
    sw, sh = int(scale * src_w), int(scale * src_h)
    pad_left, pad_top = (dst_w - sw) // 2, (dst_h - sh) // 2
    return scale, sw, sh, pad_left, pad_top


def letterbox(rgb, dst_w, dst_h):
    """Centred, black-padded fit of the picture into the model input, sampled as the engine
    samples it: bilinear when it shrinks, nearest otherwise."""
    h, w = rgb.shape[:2]
    scale, sw, sh, pl, pt = letterbox_geometry(w, h, dst_w, dst_h)
    out = np.zeros((dst_h, dst_w, 3), np.uint8)
    resize = bilinear_resize if scale < 1 else nearest_resize
    out[pt:pt + sh, pl:pl + sw] = resize(rgb, sw, sh, scale)
    return out, (scale, pl, pt)


def bilinear_axis(count, inv, size):
    """First source index, second index and weight of each output position along one axis."""
    centre = (np.arange(count, dtype=np.float32) + np.float32(0.5)) * inv - np.float32(0.5)
    centre = np.clip(centre, np.float32(0), np.float32(size - 1))
    first = centre.astype(np.int64)
    return first, np.minimum(first + 1, size - 1), (centre - first).astype(np.float32)


def bilinear_resize(rgb, sw, sh, scale):
    """The picture shrunk to sw x sh the way the engine shrinks it: each output pixel's centre
    mapped back by 1 / scale (float32) and the two pixels around it blended on each axis."""
    h, w = rgb.shape[:2]
    inv = np.float32(1.0) / np.float32(scale)
    return blend_axes(rgb, bilinear_axis(sw, inv, w), bilinear_axis(sh, inv, h))


def blend_axes(rgb, columns, rows):
    """Each output pixel blended from the source pixels its (first, second, weight) column and
    row samples name: columns first, then rows, in float32, rounded to bytes (half to even)."""
    x0, x1, fx = columns
    y0, y1, fy = rows
    img = rgb.astype(np.float32)
    fx = fx[None, :, None]

    def blended_columns(rows_of):
        left = rows_of[:, x0]
        return left + (rows_of[:, x1] - left) * fx

    top = blended_columns(img[y0])
    bottom = blended_columns(img[y1])
    out = top + (bottom - top) * fy[:, None, None]
    return np.clip(np.rint(out), 0, 255).astype(np.uint8)


def nearest_resize(rgb, sw, sh, scale):
    """The picture sampled to sw x sh the way the engine samples: for each output position the
    source pixel nearest to position / scale, in float32."""
    h, w = rgb.shape[:2]
    inv = np.float32(1.0) / np.float32(scale)
    xs = np.clip(np.floor(np.arange(sw, dtype=np.float32) * inv + np.float32(0.5)).astype(np.int64), 0, w - 1)
    ys = np.clip(np.floor(np.arange(sh, dtype=np.float32) * inv + np.float32(0.5)).astype(np.int64), 0, h - 1)
    return rgb[ys[:, None], xs[None, :]]
