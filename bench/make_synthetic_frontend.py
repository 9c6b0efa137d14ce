#!/usr/bin/env python3
"""Writes a synthetic frontend folder shaped like the real web application's output: 5,779 files
in the same top-level folders and counts, ~770 MB of content that compresses to ~220 MB, the largest
file ~38 MB (a JSON pack). For the catalog benchmarks only; its output belongs under build/.

usage: make_synthetic_frontend.py OUT_DIR [--seed N]
"""
import argparse
import json
import os
import random
import shutil

TOTAL_BYTES = 770_000_000
LARGEST_BYTES = 38_000_000
# Share of the content that is already compressed (images, audio, fonts, WebAssembly); together
# with the text's ratio it sets the stored size near 220 MB.
BINARY_SHARE = 0.09
DISTINCT_LINES = 10_000

LANGUAGES = ("ar bg bn cs de es fr hi id it ja ko ms nl no pl pt ro sv tl tr uk ur vi zh zh-hant").split()
TOOL_COUNT = 67

# (folder, entries, extensions with weights, binary extensions)
FOLDERS = [
    ("_app", 1366, [(".js", 70), (".css", 15), (".wasm", 5), (".mjs", 2), (".json", 8)]),
    ("info", 1171, [(".html", 30), (".md", 30), (".png", 20), (".mp3", 5), (".vtt", 5), (".json", 5), (".svg", 5)]),
    ("viz-presets", 453, [(".json", 100)]),
    ("ort", 26, [(".mjs", 40), (".wasm", 40), (".js", 20)]),
    ("ort-hf/1.20.0", 8, [(".mjs", 50), (".wasm", 50)]),
    ("fonts", 16, [(".woff2", 60), (".ttf", 25), (".txt", 15)]),
    ("icons", 5, [(".png", 100)]),
    ("voice", 4, [(".mp3", 100)]),
    ("examples", 1, [(".json", 100)]),
    ("samples", 1, [(".json", 100)]),
]
BINARY = {".png", ".mp3", ".woff2", ".ttf", ".wasm", ".glb", ".webp"}


def make_text_pool(rng, size, distinct_lines=DISTINCT_LINES):
    """Lines of word salad with code-like punctuation, drawn with a skew so that lines repeat the way
    identifiers and idioms repeat in minified code and JSON; fewer distinct lines compress better."""
    syllables = ["ka", "lo", "mi", "nu", "pe", "ra", "si", "to", "va", "ze", "qu", "ix", "or", "en", "al"]
    vocab = ["".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(6000)]
    weights = [1.0 / (i + 1) for i in range(len(vocab))]
    seps = [" ", " ", " ", ", ", "(", ")", "{", "}", ":", ";", "\"", "=", "."]
    lines = []
    for _ in range(distinct_lines):
        words = rng.choices(vocab, weights=weights, k=rng.randint(4, 16))
        lines.append("".join(w + rng.choice(seps) for w in words) + "\n")
    line_weights = [1.0 / (i + 1) for i in range(distinct_lines)]
    chunks, total = [], 0
    while total < size:
        chunk = "".join(rng.choices(lines, weights=line_weights, k=10000))
        chunks.append(chunk)
        total += len(chunk)
    return "".join(chunks).encode()[:size]


class Writer:
    def __init__(self, root, rng, pool):
        self.root, self.rng, self.pool = root, rng, pool
        self.files = 0
        self.bytes = 0

    def put(self, relative, content):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        self.files += 1
        self.bytes += len(content)

    def text(self, size):
        start = self.rng.randrange(0, len(self.pool) - size) if size < len(self.pool) else 0
        return self.pool[start:start + size]

    def body(self, ext, size):
        return os.urandom(size) if ext in BINARY else self.text(size)


def sizes_for(rng, count, mean):
    raw = [rng.lognormvariate(0, 1.4) for _ in range(count)]
    scale = mean * count / sum(raw)
    return [max(1, int(r * scale)) for r in raw]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    if os.path.exists(args.out):
        shutil.rmtree(args.out)
    os.makedirs(args.out)
    pool = make_text_pool(rng, 96 * 1024 * 1024)
    w = Writer(args.out, rng, pool)

    tools = [f"tool-{i:02d}" for i in range(TOOL_COUNT)]
    # Root files, the fixed entries the native side relies on, and the catalog.
    w.put("index.html", b"<!doctype html><title>Zarvi</title>" + w.text(6000))
    for name in ["oauth-return.html", "sw.js", "precache.json", "manifest.webmanifest", "icon.svg",
                 "icon-primary.svg", "icon-reverse.svg", "robots.txt", "NOTICES.txt"]:
        w.put(name, w.text(rng.randint(200, 40_000)))
    for name in ["favicon.ico", "og.png"]:
        w.put(name, os.urandom(rng.randint(2_000, 60_000)))
    w.put(".well-known/security.txt", b"Contact: mailto:security@zarvi.example\n")
    w.put("penpot-plugin/manifest.json", b"{}")
    w.put("penpot-plugin/index.html", w.text(2_000))
    w.put("penpot-plugin/plugin.js", w.text(8_000))
    index = {"version": "1", "tools": [{"id": t, "name": t} for t in tools]}
    w.put("catalog/tools/index.json", json.dumps(index).encode() + w.text(755_000))
    w.put("catalog/tools/index.slim.json", json.dumps(index).encode())
    w.put("catalog/tools/index.sig.json", w.text(20_000))
    w.put("catalog/fonts/.gitkeep", b"")
    w.put("catalog/packs/emoji-packs/largest.json", w.text(LARGEST_BYTES))
    for i in range(7):
        w.put(f"catalog/packs/emoji-packs/pack-{i}.json", w.text(rng.randint(1_000_000, 9_000_000)))
    for i in range(94):
        w.put(f"catalog/og/og-{i}.png", os.urandom(rng.randint(20_000, 120_000)))
    for i in range(222):
        w.put(f"catalog/previews/preview-{i}.png", os.urandom(rng.randint(10_000, 80_000)))
    for i in range(54):
        ext = rng.choice([".json", ".png", ".glb", ".mp3", ".cube"])
        w.put(f"catalog/assets/zarvi/asset-{i}{ext}", w.body(ext, rng.randint(5_000, 2_000_000)))

    # Tools: 67 folders, 2,330 entries (five fixed files, 26 languages, the rest in lib/assets/data).
    per_tool_fixed = ["tool.json", "template.html", "icon.svg", "hooks.js", "styles.css"]
    tool_entries = 0
    for t in tools:
        for name in per_tool_fixed:
            w.put(f"tools/{t}/{name}", json.dumps({"id": t}).encode() if name == "tool.json" else w.text(rng.randint(300, 30_000)))
            tool_entries += 1
        for lang in LANGUAGES:
            w.put(f"tools/{t}/i18n/{lang}.json", w.text(rng.randint(500, 12_000)))
            tool_entries += 1
    extra = 2330 - tool_entries
    for i in range(extra):
        t = tools[i % TOOL_COUNT]
        sub = rng.choice(["lib", "assets", "data", "templates", "lib/vendor"])
        ext = rng.choice([".js", ".json", ".png", ".svg", ".js"])
        w.put(f"tools/{t}/{sub}/file-{i}{ext}", w.body(ext, rng.randint(200, 400_000)))

    # The bulk: the remaining folders, with sizes scaled so that the total lands near TOTAL_BYTES
    # and the binary share near BINARY_SHARE.
    remaining = TOTAL_BYTES - w.bytes
    count = sum(c for _, c, _ in FOLDERS)
    sizes = sizes_for(rng, count, remaining / count)
    sizes = [min(s, 30_000_000) for s in sizes]
    k = 0
    binary_budget = BINARY_SHARE * TOTAL_BYTES
    for folder, entries, exts in FOLDERS:
        choices, weights = zip(*exts)
        for i in range(entries):
            ext = rng.choices(choices, weights=weights)[0]
            size = sizes[k]
            k += 1
            if ext in BINARY:
                if binary_budget <= 0:
                    ext = ".json"
                else:
                    binary_budget -= size
            w.put(f"{folder}/f-{i:04d}{ext}", w.body(ext, size))

    print(f"{w.files} files, {w.bytes / 1e6:.1f} MB in {args.out}")


if __name__ == "__main__":
    main()
