"""Font pools: training fonts and held-out fonts never seen in training.

The core fonts come from Debian packages fonts-dejavu-core, fonts-liberation2, fonts-noto-cjk,
fonts-noto-core, fonts-freefont-ttf, fonts-urw-base35 and fonts-croscore; train_fonts.txt lists
more training faces with their packages (`font_packages()` gives the install list).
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

EXTRA_FONT_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "train_fonts.txt")


def _extra_font_rows():
    with open(EXTRA_FONT_LIST, encoding="utf-8") as f:
        return [line.split() for line in f if line.strip() and not line.startswith("#")]


def font_packages():
    """Every Debian font package the generator needs, core and extra."""
    core = ["fonts-dejavu-core", "fonts-liberation2", "fonts-noto-cjk", "fonts-noto-core",
            "fonts-freefont-ttf", "fonts-urw-base35", "fonts-croscore"]
    return core + sorted({row[0] for row in _extra_font_rows()})


def train_fonts():
    # Collections (.ttc) among the extras hold their Latin face first.
    return TRAIN_FONTS + [(row[1], 0) for row in _extra_font_rows()]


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
    pool = HELDOUT_FONTS if split == "heldout" else train_fonts()
    missing = [p for p, _ in pool + CJK_UI_FONTS if not os.path.exists(p)]
    if missing:
        raise FileNotFoundError(
            "fonts missing; install them with: apt-get install -y --no-install-recommends "
            + " ".join(font_packages()) + "\nmissing: " + ", ".join(missing))
    return pool


@functools.lru_cache(maxsize=256)
def load_font(path, index, size):
    return ImageFont.truetype(path, max(4, int(size)), index=index)


if __name__ == "__main__":
    # The install list, for: apt-get install -y --no-install-recommends $(python3 tools/synth/fonts.py)
    print(" ".join(font_packages()))
