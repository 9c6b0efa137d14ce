#!/usr/bin/python3
"""reword_decode_step against ONNX Runtime's own Node binding (`session.run`) on the same model, the
same ids and the same cache chain, and whole generations in tokens per second.

usage: reword_bench.py <build folder> [rounds]
Two models are written at run time into a temporary folder and removed afterwards: the tiny test
decoder (tests/fixtures/reword/make_decoder.py, 2 layers, vocabulary 32) with the tiny tokenizer,
and a random-weight decoder with the 360M model's shapes (bench/reword_bench_model.py) with a real
ChatML tokenizer from the dependency cache. Ours and Node's alternate, one batch of rounds each,
so that machine load falls on both alike; the medians and the ratio ours / Node are printed with
the load average. Target: ratio >= 0.95. Needs /usr/bin/python3 with python3-onnx and numpy, Node
and scripts/setup's ONNX Runtime Node binding.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PYTHON = "/usr/bin/python3"
DEPS = os.environ.get("ZARVI_DEPS_DIR") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.join(os.environ["HOME"], ".cache"), "zarvi-deps")
CHATML_TOKENIZER = os.path.join(DEPS, "tokenizer", "qwen3", "package", "models", "tokenizer.json")

# name, model writer, tokenizer, prompt length, steps per round, alternation batches, generation (count, max new)
MODELS = [
    ("tiny (2 layers, vocabulary 32)",
     [PYTHON, os.path.join(ROOT, "tests/fixtures/reword/make_decoder.py"), "{model}", "--layers", "2"],
     os.path.join(ROOT, "tests/unit/reword/tokenizer/tiny_tokenizer.json"), 24, 500, 6, (3, 96)),
    ("360M shapes (32 layers, hidden 960, 15/5 heads of 64, vocabulary 49152, 4-bit)",
     [PYTHON, os.path.join(ROOT, "bench/reword_bench_model.py"), "{model}"],
     CHATML_TOKENIZER, 48, 24, 4, (3, 16)),
]


def run_json(argv):
    done = subprocess.run(argv, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed: {done.stderr.strip()}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def load():
    return " ".join(f"{x:.1f}" for x in os.getloadavg())


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "default")
    rounds = sys.argv[2] if len(sys.argv) > 2 else "3"
    ours = os.path.join(build, "bench", "reword_bench")
    node = ["node", os.path.join(ROOT, "bench", "reword_node_reference.js")]
    print(f"  machine: {os.cpu_count()} cores, load average at start {load()}")
    with tempfile.TemporaryDirectory(prefix="reword-bench-") as scratch:
        for index, (name, writer, tokenizer, prompt, steps, batches, (count, max_new)) in enumerate(MODELS):
            folder = os.path.join(scratch, str(index))
            model = os.path.join(folder, "onnx", "model_q4.onnx")
            os.makedirs(os.path.dirname(model))
            if not os.path.exists(tokenizer):
                print(f"  {name}: not run ({tokenizer} is missing: run scripts/setup)")
                continue
            shutil.copyfile(tokenizer, os.path.join(folder, "tokenizer.json"))
            subprocess.run([part.replace("{model}", model) for part in writer], check=True)
            print(f"  {name}: model {os.path.getsize(model) / 1e6:.1f} MB")

            ours_rates, node_rates, sums = [], [], {}
            for batch in range(batches):
                sides = [("ours", ours_rates), ("node", node_rates)]
                for side, rates in sides if batch % 2 == 0 else reversed(sides):
                    if side == "ours":
                        figures = run_json([ours, "decode", folder, str(prompt), str(steps), rounds])
                    else:
                        figures = run_json(node + [model, str(prompt), str(steps), rounds])
                    rates.extend(figures["stepsPerSecond"])
                    sums[side] = figures["lastLogitsSum"]
            mine, theirs = statistics.median(ours_rates), statistics.median(node_rates)
            print(f"    decode step after a {prompt}-id prompt, {steps} steps a round, "
                  f"{len(ours_rates)} rounds each: ours {mine:.1f} steps/s, Node session.run {theirs:.1f} steps/s, "
                  f"ratio {mine / theirs:.3f} (load {load()})")
            same = abs(sums["ours"] - sums["node"]) <= 1e-3 * max(1.0, abs(sums["node"]))
            print(f"    last logits row summed: ours {sums['ours']:.6g}, Node {sums['node']:.6g}"
                  f" ({'the same' if same else 'DIFFERENT: the two sides did not compute the same'})")

            generated = run_json([ours, "generate", folder, str(count), str(max_new), rounds])
            print(f"    reword_generate_blocking, count {count}, maxNewTokens {max_new}, one prefill a call: "
                  f"{statistics.median(generated['tokensPerSecond']):.1f} tokens/s "
                  f"(tokens sampled a call: {generated['tokens']}, load {load()})")


if __name__ == "__main__":
    main()
