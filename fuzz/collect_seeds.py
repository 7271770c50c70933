#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/seeds/<target>/) from the tests' own
documents: the JSON objects and Lua chunks written out in the test sources, and the
frame geometries the feed tests use. Run it again after the tests change."""
import hashlib
import json
import re
import struct
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SEEDS = ROOT / "fuzz" / "seeds"
RAW_STRING = re.compile(r'R"([a-z]*)\((.*?)\)\1"', re.S)


def raw_strings(folders):
    for folder in folders:
        for source in sorted((ROOT / "tests" / folder).glob("*.cpp")):
            for match in RAW_STRING.finditer(source.read_text(encoding="utf-8")):
                yield match.group(1), match.group(2)


def json_objects(folders):
    for _, text in raw_strings(folders):
        try:
            value = json.loads(text)
        except ValueError:
            continue
        if isinstance(value, dict):
            yield text


def lua_chunks(folders):
    for delimiter, text in raw_strings(folders):
        if delimiter == "lua" or "function main" in text:
            yield text


def write(target, seeds):
    folder = SEEDS / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for seed in seeds:
        data = seed if isinstance(seed, bytes) else seed.encode("utf-8")
        (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def frame(width, height, stride, timestamp, raw=True, paint=b"\x80\x40\x20\xff"):
    if raw:
        return b"\x00" + struct.pack("<iiiq", width, height, stride, timestamp) + paint
    return (b"\x01" + struct.pack("<HHB", width - 1, height - 1, stride - 4 * width + 4)
            + struct.pack("<q", timestamp) + paint)


def main():
    engine_documents = set(json_objects(["config", "api"]))
    scripts = sorted(set(lua_chunks(["api", "tracking", "prepro", "scripting"])))
    game_documents = set(engine_documents)
    for script in scripts:
        game_documents.add(json.dumps({"game": {"name": "掼蛋"}, "lua": {"business": script}}, ensure_ascii=False))
        game_documents.add(json.dumps({"lua": {"preprocess": script}}, ensure_ascii=False))
    write("fuzz_engine_config", sorted(engine_documents))
    write("fuzz_game_config", sorted(game_documents))

    expressions = set()
    for script in scripts:
        for line in script.splitlines():
            found = re.match(r"\s*return (\{.*\})\s*$", line)
            if found:
                expressions.add("L" + found.group(1))
    write("fuzz_script_values", sorted(expressions) + [b"\x06\x02\x01k\x02\x07\x00\x05\x01\x04\x01x"])

    largest = 2**63 - 1
    write("fuzz_feed", [
        frame(8, 4, 32, 0), frame(8, 4, 32, 1030), frame(80, 36, 320, 1020, raw=False),
        frame(65536, 1, 262144, 0), frame(65537, 1, 262148, 0), frame(8, 4, 1048577, 0),
        frame(8, 4, 31, 0), frame(8, 4, -32, 0), frame(0, 4, 32, 0), frame(8, -1, 32, 0),
        frame(8, 4, 32, largest), frame(8, 4, 32, -5000), frame(320, 180, 1284, 66, raw=False),
    ])


if __name__ == "__main__":
    main()
