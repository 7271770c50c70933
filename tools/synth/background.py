"""Table backgrounds and interface clutter (buttons, avatars, text, ring timers, card backs).

Training and held-out frames use disjoint background styles and hue ranges.
"""
import colorsys

import cv2
import numpy as np
from PIL import Image, ImageDraw

from .fonts import CJK_UI_FONTS, is_heldout, load_font

TRAIN_STYLES = ("vertical_gradient", "felt_noise", "stripes")
HELDOUT_STYLES = ("radial", "diamond_pattern", "dots")
TRAIN_HUES = ((0.22, 0.45), (0.52, 0.68), (0.05, 0.12))     # greens, blues, browns
HELDOUT_HUES = ((0.75, 0.95), (0.95, 1.0), (0.45, 0.52))   # purples, reds, teals

UI_WORDS = ["出牌", "不出", "提示", "要不起", "准备", "叫地主", "抢地主", "加倍", "托管", "剩余",
            "张", "玩家", "积分", "第 3 局", "明牌", "底牌", "倍数", "金币", "掼蛋", "升级", "A", "K",
            "10", "2", "Q", "J", "x2", "x3", "88", "VIP", "设置"]


def _hsv(h, s, v):
    r, g, b = colorsys.hsv_to_rgb(h % 1.0, s, v)
    return np.array([r * 255, g * 255, b * 255], np.float32)


def draw_background(w, h, rng, split):
    """Computed at half resolution and enlarged: the patterns are smooth and this is 4x cheaper."""
    full_w, full_h = w, h
    w, h = max(2, w // 2), max(2, h // 2)
    styles = HELDOUT_STYLES if is_heldout(split) else TRAIN_STYLES
    hues = HELDOUT_HUES if is_heldout(split) else TRAIN_HUES
    lo, hi = hues[rng.integers(len(hues))]
    hue = rng.uniform(lo, hi)
    c1 = _hsv(hue, rng.uniform(0.35, 0.9), rng.uniform(0.25, 0.7))
    c2 = _hsv(hue + rng.uniform(-0.04, 0.04), rng.uniform(0.3, 0.9), rng.uniform(0.1, 0.55))
    style = styles[rng.integers(len(styles))]
    ys = np.linspace(0, 1, h, dtype=np.float32)[:, None]
    xs = np.linspace(0, 1, w, dtype=np.float32)[None, :]
    if style in ("vertical_gradient", "felt_noise"):
        t = np.broadcast_to(ys, (h, w))
    elif style == "stripes":
        period = rng.uniform(0.01, 0.05)
        t = 0.5 + 0.5 * np.sin((xs * np.cos(0.3) + ys * np.sin(0.3)) / period)
        t = 0.5 * t + 0.5 * ys
    elif style == "radial":
        t = np.sqrt((xs - 0.5) ** 2 + (ys - 0.45) ** 2) * 1.4
    elif style == "diamond_pattern":
        period = rng.uniform(0.02, 0.06)
        t = (np.abs(((xs / period) % 1) - 0.5) + np.abs(((ys * h / w / period) % 1) - 0.5)) > 0.5
        t = t.astype(np.float32) * 0.4 + 0.6 * ys
    else:
        period = rng.uniform(0.015, 0.04)
        dx = ((xs / period) % 1) - 0.5
        dy = ((ys * h / w / period) % 1) - 0.5
        t = ((dx * dx + dy * dy) < 0.06).astype(np.float32) * 0.5 + 0.5 * ys
    t = np.clip(t, 0, 1)[..., None]
    img = c1 * (1 - t) + c2 * t
    if style == "felt_noise" or rng.random() < 0.3:
        small = rng.normal(0, rng.uniform(3, 12), (h // 8 + 1, w // 8 + 1, 1)).astype(np.float32)
        noise = np.asarray(Image.fromarray(small[..., 0]).resize((w, h), Image.BILINEAR))[..., None]
        img = img + noise
    small = np.clip(img, 0, 255).astype(np.uint8)
    return Image.fromarray(cv2.resize(small, (full_w, full_h), interpolation=cv2.INTER_LINEAR))


UI_FONT_SIZES = (12, 16, 20, 26, 34, 44, 56)   # few sizes: every face opened costs memory


def ui_font(rng, size):
    spec = CJK_UI_FONTS[rng.integers(len(CJK_UI_FONTS))]
    nearest = min(UI_FONT_SIZES, key=lambda s: abs(s - size))
    return load_font(spec[0], spec[1], nearest)


def _colour(rng, lo=0, hi=256):
    return tuple(int(v) for v in rng.integers(lo, hi, 3))


def draw_button(draw, rng, x, y, w, h):
    fill = _colour(rng, 60, 255)
    draw.rounded_rectangle([x, y, x + w, y + h], int(h * 0.4), fill=fill, outline=_colour(rng, 0, 255), width=2)
    word = UI_WORDS[rng.integers(len(UI_WORDS))]
    font = ui_font(rng, h * 0.55)
    draw.text((x + w / 2, y + h / 2), word, font=font, anchor="mm", fill=_colour(rng, 0, 256))


def draw_avatar(draw, rng, x, y, r):
    draw.ellipse([x - r, y - r, x + r, y + r], fill=_colour(rng, 40, 230), outline=_colour(rng, 150, 256), width=2)
    draw.ellipse([x - r * 0.4, y - r * 0.55, x + r * 0.4, y + r * 0.2], fill=_colour(rng, 150, 256))
    draw.pieslice([x - r * 0.8, y, x + r * 0.8, y + r * 1.4], 180, 360, fill=_colour(rng, 30, 200))


def draw_text(draw, rng, x, y, size):
    words = [UI_WORDS[rng.integers(len(UI_WORDS))] for _ in range(rng.integers(1, 4))]
    draw.text((x, y), " ".join(words), font=ui_font(rng, size), fill=_colour(rng, 150, 256))


def draw_timer(draw, rng, x, y, r):
    draw.ellipse([x - r, y - r, x + r, y + r], outline=(60, 60, 60), width=max(2, int(r * 0.2)))
    draw.arc([x - r, y - r, x + r, y + r], -90, -90 + int(rng.integers(30, 360)),
             fill=_colour(rng, 120, 256), width=max(2, int(r * 0.2)))
    draw.text((x, y), str(int(rng.integers(1, 30))), font=ui_font(rng, r), anchor="mm", fill=(255, 255, 255))


def draw_clutter(img, rng, free_boxes_only=None):
    """Buttons, avatars, labels and timers scattered over the table."""
    draw = ImageDraw.Draw(img)
    w, h = img.size
    unit = h / 100.0
    for _ in range(rng.integers(2, 7)):
        bw, bh = rng.uniform(8, 18) * unit, rng.uniform(4, 7) * unit
        draw_button(draw, rng, rng.uniform(0, w - bw), rng.uniform(0, h - bh), bw, bh)
    for _ in range(rng.integers(1, 6)):
        r = rng.uniform(3, 7) * unit
        draw_avatar(draw, rng, rng.uniform(r, w - r), rng.uniform(r, h - r), r)
    for _ in range(rng.integers(2, 9)):
        draw_text(draw, rng, rng.uniform(0, w * 0.9), rng.uniform(0, h * 0.95), rng.uniform(1.8, 4.5) * unit)
    for _ in range(rng.integers(0, 3)):
        r = rng.uniform(2.5, 5) * unit
        draw_timer(draw, rng, rng.uniform(r, w - r), rng.uniform(r, h - r), r)
