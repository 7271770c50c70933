"""The real card themes the generator may draw, and which of them only the held-out split uses.

The packages' other themes are left out: their indexes are not the J, Q, K and A of the game
clients, their court cards or their whole faces carry none in the corner, they draw four suit
colours, they are skat or tarot decks, they repeat a theme listed here, or they draw the index of
a held-out theme (tools/README.md).
"""
GNOME = "/usr/share/aisleriot/cards/"
KDE = "/usr/share/carddecks/"


def _gnome(file, jokers=True):
    """`jokers`: whether the theme's jokers are drawn: only those whose corner figure is boxed whole,
    by the labeller's search or by hand (label_card_art.py)."""
    return {"package": "gnome-cards-data", "file": GNOME + file + ".svgz", "naming": "suit_rank",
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
    "anglo": _gnome("anglo"),
    "anglo-poker": _gnome("anglo_poker", jokers=False),
    "ornamental": _gnome("ornamental"),
    "tango": _gnome("tango"),
    "tango-nuevo": _gnome("tango_nuevo", jokers=False),
    "ancient-egyptians": _kde("svg-ancient-egyptians", "Ancient_Egyptians.svgz", {}),
    "kde-dondorf": _kde("svg-dondorf", "dondorf.svgz", {}),
    "gm-paris": _kde("svg-gm-paris", "paris.svgz", {}),
    "penguins": _kde("svg-penguins", "penguins.svgz", {}),
    "tigullio-international": _kde("svg-tigullio-international", "tigullio-international.svgz",
                                   {}),
    "jolly-royal": _kde("svg-jolly-royal", "jolly-royal.svgz", {}),
    "nicu-white": _kde("svg-nicu-white", "white.svgz", {"D": "red_joker", "X": "black_joker"}),
    "kde-standard": _kde("svg-standard", "standard.svgz", {}),
}

# Drawn only by the "realart" split, never in training (chosen in tools/README.md).
HELDOUT_THEMES = ("ancient-egyptians", "neoclassical", "penguins")
