"""Writes whole Doudizhu games (3 players) as the frames a client shows at 15 frames a second.

    /usr/bin/python3 tools/make_replay.py --out build/replays/g1 --seed 1 --size 1920x1080

Each replay folder holds:
  game.json      the game configuration document (game, player count, areas)
  expected.json  {"landlord", "plays": {seat: [[rank, ...], ...]}, "frames": [{"image", "hand", "shown"}]}:
                 every seat's plays in order and, per frame, its picture, the user's hand and
                 the cards each seat's play area shows
                 (ranks as the detector labels them, without colour: "3".."10", "J", "Q", "K", "A",
                 "2", "X" small joker, "D" big joker; the display names jokers "小王" and "大王")
  frames/*.png   one picture per distinct moment; frames that show the same moment share it

Faces and backgrounds are the generator's (tools/synth), by default those of its held-out split;
--theme draws the cards with a real card theme instead.
"""
import argparse
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from replay.doudizhu import SEATS, play_game, rank_text, sort_for_display  # noqa: E402
from replay.table_render import AREAS, TableRenderer  # noqa: E402
from synth.real_art_themes import THEMES  # noqa: E402

FPS = 15
BID_WORDS = {0: "不叫", 1: "1分", 2: "2分", 3: "3分"}


def game_config(name):
    areas = {key: {"x": x, "y": y, "width": w, "height": h} for key, (x, y, w, h) in AREAS.items()}
    return {"game": {"name": name, "mode": "经典斗地主", "playerCount": 3}, "areas": {"areas": areas}}


class Timeline:
    """The moments of a game, one per frame, as dictionaries the renderer draws."""

    def __init__(self, rng, think):
        self.rng, self.think = rng, think
        self.moments = []

    def hold(self, state, frames, timer_seat=None):
        for k in range(frames):
            moment = dict(state, shown=dict(state["shown"]), counts=dict(state["counts"]))
            moment["timer"] = (timer_seat, 15 - k // FPS) if timer_seat else None
            self.moments.append(moment)

    def think_frames(self):
        return int(self.rng.integers(self.think[0], self.think[1] + 1))


def build_timeline(game, rng, think):
    hands = {seat: list(cards) for seat, cards in game.hands.items()}
    landlord = game.landlord
    for card in game.bottom:          # bidding happens before the landlord takes them
        hands[landlord].remove(card)
    state = {"hand": sort_for_display(hands["dealer"]), "shown": {}, "bottom": game.bottom,
             "bottom_face_up": False, "counts": {s: len(hands[s]) for s in ("next", "previous")}}
    line = Timeline(rng, think)
    line.hold(state, FPS)
    for turn in game.bids:
        state["shown"].pop(turn.seat, None)
        line.hold(state, line.think_frames(), turn.seat)
        state["shown"][turn.seat] = BID_WORDS[turn.bid]
        line.hold(state, 4)
    hands[landlord] += game.bottom
    state.update(shown={}, bottom_face_up=True, hand=sort_for_display(hands["dealer"]),
                 counts={s: len(hands[s]) for s in ("next", "previous")})
    line.hold(state, 2 * FPS)
    state["bottom_face_up"] = False
    plays = {seat: [] for seat in SEATS}
    for turn in game.turns:
        state["shown"].pop(turn.seat, None)       # a seat's last play is cleared when its turn comes
        line.hold(state, line.think_frames(), turn.seat)
        if turn.action == "pass":
            state["shown"][turn.seat] = "不出"
        else:
            cards = sort_for_display(turn.play.cards)
            for card in cards:
                hands[turn.seat].remove(card)
            state["shown"][turn.seat] = cards
            plays[turn.seat].append(sorted(rank_text(c) for c in cards))
            state["hand"] = sort_for_display(hands["dealer"])
            state["counts"] = {s: len(hands[s]) for s in ("next", "previous")}
        line.hold(state, 3)
    line.hold(state, FPS)
    state["shown"] = {}
    line.hold(state, FPS)
    return line.moments, plays


def moment_key(m):
    shown = tuple(sorted((s, v if isinstance(v, str) else tuple(c[0] + (c[1] or "") for c in v))
                         for s, v in m["shown"].items()))
    return (tuple(c[0] + (c[1] or "") for c in m["hand"]), shown, m["bottom_face_up"],
            tuple(sorted(m["counts"].items())), m["timer"])


def write_replay(out, seed, size, split, think, name, theme=None):
    rng = np.random.default_rng(seed)
    game = play_game(rng)
    moments, plays = build_timeline(game, rng, think)
    renderer = TableRenderer(size[0], size[1], rng, split, theme)
    os.makedirs(os.path.join(out, "frames"), exist_ok=True)
    images, frames = {}, []
    for moment in moments:
        key = moment_key(moment)
        if key not in images:
            images[key] = "frames/%05d.png" % len(images)
            renderer.render(moment).save(os.path.join(out, images[key]), compress_level=1)
        shown = {seat: sorted(rank_text(c) for c in cards) for seat, cards in moment["shown"].items()
                 if not isinstance(cards, str)}
        frames.append({"image": images[key], "hand": sorted(rank_text(c) for c in moment["hand"]), "shown": shown})
    with open(os.path.join(out, "game.json"), "w", encoding="utf-8") as f:
        json.dump(game_config(name), f, ensure_ascii=False, indent=1)
    with open(os.path.join(out, "expected.json"), "w", encoding="utf-8") as f:
        json.dump({"seed": seed, "width": size[0], "height": size[1], "landlord": game.landlord,
                   "plays": plays, "frames": frames}, f, ensure_ascii=False)
    return len(frames), len(images), sum(len(p) for p in plays.values())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--size", default="1920x1080", help="WxH, e.g. 1280x720")
    parser.add_argument("--split", default="heldout", help="the generator's face set (heldout, heldout2, train)")
    parser.add_argument("--think", default="8,20", help="frames a seat thinks before it acts: min,max")
    parser.add_argument("--name", default="斗地主", help="the game name of the configuration")
    parser.add_argument("--theme", choices=sorted(THEMES),
                        help="draw the cards with this real card theme (needs build/card-art); jokers the "
                             "theme lacks keep the generator's faces")
    args = parser.parse_args()
    w, h = (int(v) for v in args.size.lower().split("x"))
    think = tuple(int(v) for v in args.think.split(","))
    frames, pictures, plays = write_replay(args.out, args.seed, (w, h), args.split, think, args.name, args.theme)
    print(f"{args.out}: {frames} frames ({pictures} pictures), {plays} plays")


if __name__ == "__main__":
    main()
