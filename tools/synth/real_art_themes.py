"""The real card themes the generator may draw, and which of them only the held-out split uses.

No other theme of these packages is ever rendered or looked at: they stay an independent check.
"""
GNOME = "/usr/share/aisleriot/cards/"
KDE = "/usr/share/carddecks/"


def _gnome(name):
    return {"package": "gnome-cards-data", "file": GNOME + name + ".svgz", "naming": "suit_rank",
            "jokers": {"D": "joker_red", "X": "joker_black"}, "back": "back"}


def _kde(folder, file, jokers):
    return {"package": "kdegames-card-data-kf5", "file": KDE + folder + "/" + file, "naming": "rank_suit",
            "jokers": jokers, "back": "back"}


THEMES = {
    "atlasnye": _gnome("atlasnye"),
    "bellot": _gnome("bellot"),
    "dondorf": _gnome("dondorf"),
    "neoclassical": _gnome("neoclassical"),
    "orell": _gnome("orell"),
    "paris": _gnome("paris"),
    "plastic": _gnome("plastic"),
    "simplistic": _gnome("simplistic"),
    "tigullio": _gnome("tigullio"),
    "ancient-egyptians": _kde("svg-ancient-egyptians", "Ancient_Egyptians.svgz", {}),
    "kde-dondorf": _kde("svg-dondorf", "dondorf.svgz", {"D": "joker"}),
    "gm-paris": _kde("svg-gm-paris", "paris.svgz", {}),
    "penguins": _kde("svg-penguins", "penguins.svgz", {}),
    "tigullio-international": _kde("svg-tigullio-international", "tigullio-international.svgz",
                                   {"D": "red_jocker", "X": "black_jocker"}),
}
