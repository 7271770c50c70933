"""Copies replay folders with a game configuration tuned to the real card themes' tables.

    /usr/bin/python3 tools/tune_replay_config.py --replays build/replays-realart \\
        --bundle build/release/engine/card_tracking_bundle.lua --out build/replays-realart-tuned
    build/release/bench/bench_replay build/replays-realart-tuned

A real client's configuration names its card colours and how far apart the cards of one play
sit; the replays' tables drawn in real themes are no client the built-in scripts know. Measuring
them again with the three settings such a client's configuration would carry separates what the
detector reads wrongly from what region analysis and play grouping never hand it:
  - an active colour for a face tinted towards its top (the muted warm yellow of
    scripts/preprocess.lua, given in "colorRules"."active"), so the whole face is found;
  - an evidence colour for a slate-grey ink (channels 20-80, 30-90, 40-100), as a replacement
    preprocessing script ("lua"."preprocess"), so a card printed in it counts as a card;
  - a play's horizontal reach of 4 figure widths instead of 2.5, as a replacement card-tracking
    bundle ("lua"."business"), for cards overlapped further apart than their figures are wide.
Frames and expected.json are linked, not copied; only game.json is written anew.
"""
import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PREPROCESS_SCRIPT = os.path.join(HERE, "..", "scripts", "preprocess.lua")

TINTED_FACE = {"id": "tinted_face", "rMin": 206, "rMax": 239, "gMin": 186, "gMax": 229, "bMin": 150,
                  "bMax": 216, "maxChannelDelta": 68, "rMinusGMin": 2, "rMinusGMax": 28, "rMinusBMin": 15,
                  "rMinusBMax": 64, "gMinusBMin": 5, "gMinusBMax": 44}
EVIDENCE_BEFORE = "      include_defaults = true,\n      rules = {},"
EVIDENCE_AFTER = ("      include_defaults = true,\n      rules = { { id = \"slate_ink\", r_min = 20, r_max = 80, "
                  "g_min = 30, g_max = 90, b_min = 40, b_max = 100, max_channel_delta = 35 } },")
REACH_BEFORE = "  local horizontal = player_count == 2 and 3.5 or 2.5"
REACH_AFTER = "  local horizontal = player_count == 2 and 3.5 or 4.0"


def replaced_once(text, before, after, what):
    if text.count(before) != 1:
        sys.exit(f"{what}: the text to replace is not there exactly once (was the script changed?)")
    return text.replace(before, after)


def tuned_config(config, bundle, preprocess):
    config = dict(config)
    config["colorRules"] = {"active": [TINTED_FACE]}
    config["lua"] = {"business": bundle, "preprocess": preprocess}
    return config


def replay_folders(root):
    if os.path.exists(os.path.join(root, "expected.json")):
        return [root]
    return sorted(os.path.join(root, name) for name in os.listdir(root)
                  if os.path.exists(os.path.join(root, name, "expected.json")))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--replays", required=True, help="a replay folder, or a folder of them")
    parser.add_argument("--bundle", required=True, help="the built card-tracking bundle (card_tracking_bundle.lua)")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    with open(args.bundle, encoding="utf-8") as f:
        bundle = replaced_once(f.read(), REACH_BEFORE, REACH_AFTER, args.bundle)
    with open(PREPROCESS_SCRIPT, encoding="utf-8") as f:
        preprocess = replaced_once(f.read(), EVIDENCE_BEFORE, EVIDENCE_AFTER, PREPROCESS_SCRIPT)
    folders = replay_folders(args.replays)
    if not folders:
        sys.exit(f"no replay folder in {args.replays}")
    for folder in folders:
        out = os.path.join(args.out, os.path.basename(os.path.normpath(folder)))
        os.makedirs(out, exist_ok=True)
        for name in ("frames", "expected.json"):
            link = os.path.join(out, name)
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(os.path.abspath(os.path.join(folder, name)), link)
        with open(os.path.join(folder, "game.json"), encoding="utf-8") as f:
            config = tuned_config(json.load(f), bundle, preprocess)
        with open(os.path.join(out, "game.json"), "w", encoding="utf-8") as f:
            json.dump(config, f, ensure_ascii=False)
        print(out)


if __name__ == "__main__":
    main()
