"""Doudizhu for 3 players: the deck, the kinds of play, and a simple rule-following player.

Ranks are values 0..14 (3 .. K, A, 2, small joker, big joker). A play is a `Play`: its kind, the
value that ranks it, its length (for sequences) and the cards. The player leads the longest
combination it can make of a kind drawn at random, follows with the smallest play of the same
kind that beats the table, bombs an opponent now and then, and never beats its partner.
"""
from dataclasses import dataclass, field

RANK_TEXTS = ["3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A", "2", "X", "D"]
SMALL_JOKER, BIG_JOKER = 13, 14
TOP_SEQUENCE = 11          # sequences end at the ace
SUITS = {"R": ("heart", "diamond"), "B": ("spade", "club")}


def value_of(card):
    label = card[0]
    if label == "X":
        return SMALL_JOKER
    if label == "D":
        return BIG_JOKER
    return RANK_TEXTS.index(label[1:])


def rank_text(card):
    """The card's rank as the card-tracking script names it ("3".."10", "J".."2", "X", "D")."""
    return RANK_TEXTS[value_of(card)]


def full_deck():
    deck = []
    for text in RANK_TEXTS[:13]:
        for colour, suits in SUITS.items():
            deck += [(colour + text, suit) for suit in suits]
    return deck + [("X", None), ("D", None)]


def sort_for_display(cards):
    """Highest first, as clients fan a hand (big joker on the left)."""
    return sorted(cards, key=lambda c: (value_of(c), c[0][0], c[1] or ""), reverse=True)


@dataclass
class Play:
    kind: str
    key: int
    length: int
    cards: list = field(default_factory=list)

    def beats(self, other):
        if self.kind == "rocket":
            return True
        if other.kind == "rocket":
            return False
        if self.kind == "bomb" and other.kind != "bomb":
            return True
        return self.kind == other.kind and self.length == other.length and self.key > other.key


def _by_value(hand):
    groups = {}
    for card in hand:
        groups.setdefault(value_of(card), []).append(card)
    return groups


def _attachments(groups, used, count, size):
    """The `count` lowest values outside `used` holding at least `size` cards (no jokers),
    preferring values that would not break a larger set."""
    free = [v for v in sorted(groups) if v not in used and v < SMALL_JOKER and len(groups[v]) >= size]
    free.sort(key=lambda v: (len(groups[v]) > size, v))
    if len(free) < count:
        return None
    chosen = sorted(free[:count])
    return [card for v in chosen for card in groups[v][:size]]


def _runs(groups, size, min_length):
    """(start, length) of every run of consecutive values up to the ace holding `size` cards."""
    out = []
    for start in range(TOP_SEQUENCE + 1):
        length = 0
        while start + length <= TOP_SEQUENCE and len(groups.get(start + length, [])) >= size:
            length += 1
            if length >= min_length:
                out.append((start, length))
    return out


def candidates(hand):
    """Every play the hand can make, one per kind, key and length."""
    groups = _by_value(hand)
    plays = []
    for v, cards in sorted(groups.items()):
        plays.append(Play("single", v, 1, cards[:1]))
        if len(cards) >= 2 and v < SMALL_JOKER:
            plays.append(Play("pair", v, 1, cards[:2]))
        if len(cards) >= 3:
            triple = cards[:3]
            plays.append(Play("triple", v, 1, triple))
            for kind, size in (("triple_single", 1), ("triple_pair", 2)):
                extra = _attachments(groups, {v}, 1, size)
                if extra:
                    plays.append(Play(kind, v, 1, triple + extra))
        if len(cards) == 4:
            plays.append(Play("bomb", v, 1, list(cards)))
            for kind, size in (("four_two_singles", 1), ("four_two_pairs", 2)):
                extra = _attachments(groups, {v}, 2, size)
                if extra:
                    plays.append(Play(kind, v, 1, list(cards) + extra))
    if SMALL_JOKER in groups and BIG_JOKER in groups:
        plays.append(Play("rocket", BIG_JOKER, 1, groups[SMALL_JOKER] + groups[BIG_JOKER]))
    for kind, size, min_length in (("straight", 1, 5), ("pair_straight", 2, 3), ("plane", 3, 2)):
        for start, length in _runs(groups, size, min_length):
            main = [card for v in range(start, start + length) for card in groups[v][:size]]
            plays.append(Play(kind, start, length, main))
            if kind == "plane":
                used = set(range(start, start + length))
                for wing, wing_size in (("plane_singles", 1), ("plane_pairs", 2)):
                    extra = _attachments(groups, used, length, wing_size)
                    if extra:
                        plays.append(Play(wing, start, length, main + extra))
    return plays


LEAD_KINDS = ["plane_pairs", "plane_singles", "plane", "pair_straight", "straight", "triple_pair",
              "triple_single", "four_two_pairs", "four_two_singles", "triple", "pair", "single"]
LEAD_WEIGHTS = [3, 3, 1, 3, 3, 3, 3, 1, 1, 1, 4, 5]
STRONG = ("bomb", "rocket")


class Player:
    def __init__(self, rng):
        self.rng = rng

    def bid(self, hand, highest):
        """0 (pass) or a bid above `highest`, from the hand's high cards."""
        groups = _by_value(hand)
        strength = (2 * len(groups.get(BIG_JOKER, [])) + len(groups.get(SMALL_JOKER, []))
                    + len(groups.get(12, [])) + 2 * sum(1 for c in groups.values() if len(c) == 4))
        wish = 3 if strength >= 6 else 2 if strength >= 4 else 1 if strength >= 2 else 0
        if self.rng.random() < 0.2:
            wish = int(self.rng.integers(0, 4))
        return wish if wish > highest else 0

    def lead(self, hand):
        plays = candidates(hand)
        if any(p.kind not in STRONG for p in plays):
            plays = [p for p in plays if p.kind not in STRONG] or plays
        whole = [p for p in plays if len(p.cards) == len(hand)]
        if whole:
            return whole[0]
        kinds = [k for k in LEAD_KINDS if any(p.kind == k for p in plays)]
        if not kinds:
            return min(plays, key=lambda p: p.key)
        weights = [LEAD_WEIGHTS[LEAD_KINDS.index(k)] for k in kinds]
        kind = kinds[self.rng.choice(len(kinds), p=[w / sum(weights) for w in weights])]
        of_kind = [p for p in plays if p.kind == kind]
        return min(of_kind, key=lambda p: (-p.length, p.key))

    def follow(self, hand, table, table_is_partner, opponent_cards_left):
        if table_is_partner and (table.key >= 7 or table.kind != "single" or self.rng.random() < 0.5):
            return None
        plays = [p for p in candidates(hand) if p.beats(table)]
        plain = [p for p in plays if p.kind not in STRONG]
        groups = _by_value(hand)
        whole = [p for p in plain if p.kind not in ("single", "pair") or len(groups[p.key]) == len(p.cards)]
        if whole:
            return min(whole, key=lambda p: p.key)
        if plain and (opponent_cards_left <= 4 or self.rng.random() < 0.4):   # breaks a pair or a set
            return min(plain, key=lambda p: p.key)
        strong = sorted((p for p in plays if p.kind in STRONG), key=lambda p: (p.kind == "rocket", p.key))
        if strong and (opponent_cards_left <= 6 or self.rng.random() < 0.6):
            return strong[0]
        return None


SEATS = ["dealer", "next", "previous"]      # turn order: the user, then the seat on the right


@dataclass
class Turn:
    seat: str
    action: str                  # "bid", "play" or "pass"
    bid: int = 0
    play: Play = None


@dataclass
class Game:
    hands: dict
    bottom: list
    landlord: str
    bids: list
    turns: list


def deal(rng):
    deck = full_deck()
    order = rng.permutation(len(deck))
    cards = [deck[i] for i in order]
    return {seat: cards[i * 17:(i + 1) * 17] for i, seat in enumerate(SEATS)}, cards[51:]


def play_game(rng):
    """A whole game: bidding (redealt until someone bids), the landlord takes the bottom cards,
    then turns until a seat has no cards left."""
    players = {seat: Player(rng) for seat in SEATS}
    while True:
        hands, bottom = deal(rng)
        start = int(rng.integers(3))
        bids, highest, landlord = [], 0, None
        for k in range(3):
            seat = SEATS[(start + k) % 3]
            bid = players[seat].bid(hands[seat], highest)
            bids.append(Turn(seat, "bid", bid=bid))
            if bid:
                highest, landlord = bid, seat
            if highest == 3:
                break
        if landlord is not None:
            break
    initial = {seat: list(cards) for seat, cards in hands.items()}
    hands[landlord] = hands[landlord] + bottom
    initial[landlord] = list(hands[landlord])
    turns = []
    index = SEATS.index(landlord)
    table, owner, passes = None, None, 0
    while all(hands[s] for s in SEATS):
        seat = SEATS[index]
        hand = hands[seat]
        if table is None:
            play = players[seat].lead(hand)
        else:
            partner = seat != landlord and owner != landlord
            left = min(len(hands[s]) for s in SEATS if (s == landlord) != (seat == landlord))
            play = players[seat].follow(hand, table, partner, left)
        if play is None:
            turns.append(Turn(seat, "pass"))
            passes += 1
            if passes == 2:
                table, owner, passes = None, None, 0
        else:
            for card in play.cards:
                hand.remove(card)
            turns.append(Turn(seat, "play", play=play))
            table, owner, passes = play, seat, 0
        index = (index + 1) % 3
    return Game(initial, bottom, landlord, bids, turns)
