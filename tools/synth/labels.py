"""The detector's 28 classes, in the order of its output rows 4..31."""

RANKS = ["A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"]
CARD_LABELS = ["R" + r for r in RANKS] + ["B" + r for r in RANKS] + ["D", "X"]
CLASS_INDEX = {label: i for i, label in enumerate(CARD_LABELS)}
NUM_CLASSES = len(CARD_LABELS)
BIG_JOKER = "D"
SMALL_JOKER = "X"
