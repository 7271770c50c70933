#!/usr/bin/python3
"""Draws the game-like test picture of the text reader's end-to-end test:
tests/data/ocr/game_buttons.png, 1280 x 720, a felt table with a few cards and the
four action buttons "叫地主", "不出", "出牌" and "要不起".

Needs Debian's fonts-noto-cjk and python3-pil. The button rectangles below are the
ones tests/recognition/text/ocr_service_end_to_end_test.cpp queries; keep the two in step.
Run: /usr/bin/python3 tools/ocr/make_ocr_test_picture.py
"""

import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "data", "ocr", "game_buttons.png"))
FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"  # face 0: Noto Sans CJK JP

WIDTH, HEIGHT = 1280, 720
# (text, left, top, right, bottom, fill, text colour)
BUTTONS = [
    ("叫地主", 120, 560, 300, 624, (246, 186, 52), (96, 44, 8)),
    ("不出", 420, 560, 560, 624, (70, 140, 220), (255, 255, 255)),
    ("出牌", 700, 560, 840, 624, (246, 186, 52), (96, 44, 8)),
    ("要不起", 960, 560, 1140, 624, (70, 140, 220), (255, 255, 255)),
]


def felt():
    image = Image.new("RGB", (WIDTH, HEIGHT))
    draw = ImageDraw.Draw(image)
    for y in range(HEIGHT):
        shade = int(40 * (1 - abs(y - HEIGHT / 2) / (HEIGHT / 2)))
        draw.line([(0, y), (WIDTH, y)], fill=(18 + shade // 3, 92 + shade, 60 + shade // 2))
    draw.ellipse((140, 60, 1140, 520), outline=(30, 120, 80), width=6)
    return image


def cards(image):
    draw = ImageDraw.Draw(image)
    for i in range(7):
        left = 420 + i * 46
        draw.rounded_rectangle((left, 240, left + 90, 370), 8, fill=(250, 250, 246),
                               outline=(120, 120, 120), width=2)
        colour = (200, 30, 30) if i % 2 == 0 else (20, 20, 20)
        draw.ellipse((left + 12, 262, left + 30, 280), fill=colour)


def buttons(image):
    shadow = Image.new("RGBA", image.size, (0, 0, 0, 0))
    shadow_draw = ImageDraw.Draw(shadow)
    for _, left, top, right, bottom, _, _ in BUTTONS:
        shadow_draw.rounded_rectangle((left + 4, top + 6, right + 4, bottom + 6), 24,
                                      fill=(0, 0, 0, 110))
    image.paste(shadow.filter(ImageFilter.GaussianBlur(4)), (0, 0), shadow)
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(FONT, 34, index=0)
    for text, left, top, right, bottom, fill, ink in BUTTONS:
        draw.rounded_rectangle((left, top, right, bottom), 24, fill=fill,
                               outline=(255, 255, 255), width=2)
        box = draw.textbbox((0, 0), text, font=font)
        x = (left + right - (box[2] - box[0])) / 2 - box[0]
        y = (top + bottom - (box[3] - box[1])) / 2 - box[1]
        draw.text((x, y), text, font=font, fill=ink)


def main():
    image = felt()
    cards(image)
    buttons(image)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    image.save(OUT, optimize=True)
    print(f"{OUT}: {os.path.getsize(OUT)} bytes")


if __name__ == "__main__":
    main()
