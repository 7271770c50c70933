"""Font pools: training fonts and held-out fonts never seen in training.

The core fonts come from Debian packages fonts-dejavu-core, fonts-liberation2, fonts-noto-cjk,
fonts-noto-core, fonts-freefont-ttf, fonts-urw-base35 and fonts-croscore; train_fonts.txt lists
more training faces with their packages (`font_packages()` gives the install list).

Two held-out face sets: "heldout", the split the detector's goals are measured on, and
"heldout2", five more faces chosen later and never looked at while changing the generator or the
training, so that it shows how far a gain on the first set carries to faces nobody tuned for.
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
MORE_FONT_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "train_fonts_more.txt")


def _font_rows(path):
    with open(path, encoding="utf-8") as f:
        return [line.split() for line in f if line.strip() and not line.startswith("#")]


def _extra_font_rows():
    return _font_rows(EXTRA_FONT_LIST) + _font_rows(MORE_FONT_LIST)


def font_packages():
    """Every Debian font package the generator needs, core and extra."""
    core = ["fonts-dejavu-core", "fonts-liberation2", "fonts-noto-cjk", "fonts-noto-core",
            "fonts-freefont-ttf", "fonts-urw-base35", "fonts-croscore", "fonts-inter",
            "fonts-oldstandard", "fonts-league-spartan", "fonts-cardo", "fonts-karla"]
    return core + sorted({row[0] for row in _extra_font_rows()})


@functools.lru_cache(maxsize=2)
def train_fonts(more=False):
    """The training faces; `more` adds those of train_fonts_more.txt (the "train_more" split).
    Read once: every generated frame asks for its pool. Collections (.ttc) among the extras hold
    their Latin face first."""
    rows = _font_rows(EXTRA_FONT_LIST) + (_font_rows(MORE_FONT_LIST) if more else [])
    return TRAIN_FONTS + [(row[1], 0) for row in rows]


HELDOUT_FONTS = [
    ("/usr/share/fonts/opentype/urw-base35/P052-Bold.otf", 0),
    ("/usr/share/fonts/opentype/urw-base35/URWBookman-Demi.otf", 0),
    ("/usr/share/fonts/opentype/urw-base35/C059-Bold.otf", 0),
    ("/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf", 0),
    ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 2),
]

# No training face is one of these or derived from them (so no fonts-karmilla, a Karla fork).
SECOND_HELDOUT_FONTS = [
    ("/usr/share/fonts/opentype/inter/Inter-Bold.otf", 0),
    ("/usr/share/fonts/truetype/fonts-oldstandard/OldStandard-Bold.ttf", 0),
    ("/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf", 0),
    ("/usr/share/fonts/truetype/cardo/Cardob101.ttf", 0),
    ("/usr/share/fonts/truetype/karla/Karla-Bold.otf", 0),
]

# "realart" draws the held-out real card themes (real_art.py) on the held-out backgrounds; the
# cards it still generates (none but backs) take the first held-out faces.
HELDOUT_POOLS = {"heldout": HELDOUT_FONTS, "heldout2": SECOND_HELDOUT_FONTS, "realart": HELDOUT_FONTS}
HELDOUT_SPLITS = tuple(HELDOUT_POOLS)


def is_heldout(split):
    """Held-out splits draw their faces as they are, on the held-out backgrounds."""
    return split in HELDOUT_SPLITS


# Fonts for interface text (names, buttons, counters): they need the CJK glyphs.
CJK_UI_FONTS = [
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2),
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2),
    ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2),
]


def font_pool(split):
    pool = HELDOUT_POOLS[split] if is_heldout(split) else train_fonts(more=split == "train_more")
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
