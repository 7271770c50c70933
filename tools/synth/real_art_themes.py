"""The real card themes the generator may draw, and which of them only the held-out split uses.

No other theme of these packages is ever rendered or looked at: they stay an independent check.
"""
GNOME = "/usr/share/aisleriot/cards/"
KDE = "/usr/share/carddecks/"


def _gnome(name, jokers=True):
    """`jokers`: whether the theme's jokers carry a corner figure (those without one are not used)."""
    return {"package": "gnome-cards-data", "file": GNOME + name + ".svgz", "naming": "suit_rank",
            "jokers": {"D": "joker_red", "X": "joker_black"} if jokers else {}, "back": "back"}


def _kde(folder, file, jokers):
    return {"package": "kdegames-card-data-kf5", "file": KDE + folder + "/" + file, "naming": "rank_suit",
            "jokers": jokers, "back": "back"}


THEMES = {
    "atlasnye": _gnome("atlasnye"),
    "bellot": _gnome("bellot", jokers=False),
    "dondorf": _gnome("dondorf", jokers=False),
    "neoclassical": _gnome("neoclassical", jokers=False),
    "orell": _gnome("orell", jokers=False),
    "paris": _gnome("paris", jokers=False),
    "plastic": _gnome("plastic", jokers=False),
    "simplistic": _gnome("simplistic", jokers=False),
    "tigullio": _gnome("tigullio", jokers=False),
    "ancient-egyptians": _kde("svg-ancient-egyptians", "Ancient_Egyptians.svgz", {}),
    "kde-dondorf": _kde("svg-dondorf", "dondorf.svgz", {}),
    "gm-paris": _kde("svg-gm-paris", "paris.svgz", {}),
    "penguins": _kde("svg-penguins", "penguins.svgz", {}),
    "tigullio-international": _kde("svg-tigullio-international", "tigullio-international.svgz",
                                   {}),
}

# Drawn only by the "realart" split, never in training (chosen in tools/README.md).
HELDOUT_THEMES = ("ancient-egyptians", "neoclassical", "penguins")
