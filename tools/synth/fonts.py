"""Font pools: training fonts and held-out fonts never seen in training.

Files come from Debian packages fonts-dejavu-core, fonts-liberation2, fonts-noto-cjk,
fonts-noto-core, fonts-freefont-ttf, fonts-urw-base35 and fonts-croscore.
"""
import functools
import os

from PIL import ImageFont

# (path, face index inside a collection)
TRAIN_FONTS = [
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf", 0),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", 0),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", 0),
    ("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", 0),
    ("/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf", 0),
    ("/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf", 0),
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2),
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2),
    ("/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf", 0),
    ("/usr/share/fonts/truetype/noto/NotoSerif-Bold.ttf", 0),
    ("/usr/share/fonts/truetype/freefont/FreeSansBold.ttf", 0),
    ("/usr/share/fonts/truetype/freefont/FreeSerifBold.ttf", 0),
    ("/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Bold.otf", 0),
    ("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf", 0),
    ("/usr/share/fonts/truetype/croscore/Cousine-Bold.ttf", 0),
]

HELDOUT_FONTS = [
    ("/usr/share/fonts/opentype/urw-base35/P052-Bold.otf", 0),
    ("/usr/share/fonts/opentype/urw-base35/URWBookman-Demi.otf", 0),
    ("/usr/share/fonts/opentype/urw-base35/C059-Bold.otf", 0),
    ("/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf", 0),
    ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 2),
]

# Fonts for interface text (names, buttons, counters): they need the CJK glyphs.
CJK_UI_FONTS = [
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2),
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2),
    ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2),
]


def font_pool(split):
    pool = HELDOUT_FONTS if split == "heldout" else TRAIN_FONTS
    missing = [p for p, _ in pool + CJK_UI_FONTS if not os.path.exists(p)]
    if missing:
        raise FileNotFoundError(
            "fonts missing (see tools/README.md for the Debian packages): " + ", ".join(missing))
    return pool


@functools.lru_cache(maxsize=64)
def load_font(path, index, size):
    return ImageFont.truetype(path, max(4, int(size)), index=index)
