// The reference side of the rewording benchmark: ONNX Runtime's own Node binding runs the same
// decode chain as bench/reword_bench.cpp on the same model: a prefill of the same prompt ids from
// the one-position zero cache, then `steps` one-token steps, each fed the previous step's present
// outputs as its past. Session options are the binding's defaults (CPU).
//   node bench/reword_node_reference.js MODEL PROMPT_LENGTH STEPS ROUNDS
// Prints one JSON line: {"stepsPerSecond": [...], "ms": [...]} with one entry per round, and
// lastLogitsSum, the sum of the last step's logits row.
'use strict';

const path = require('path');
const depsDir = process.env.ZARVI_DEPS_DIR ||
    path.join(process.env.XDG_CACHE_HOME || path.join(process.env.HOME, '.cache'), 'zarvi-deps');
const ort = require(path.join(depsDir, 'node/node_modules/onnxruntime-node'));

// Must match bench/reword_bench.cpp: the ids fed and the cache shape rule of the engine (a symbolic
// dimension keeps 5 heads of 64).
const promptId = (i) => (i * 5 + 3) % 32;
const stepId = (s) => (s * 7 + 1) % 32;

function cacheShape(session) {
  let layers = 0;
  let heads = 5;
  let headSize = 64;
  for (const meta of session.inputMetadata) {
    if (!meta.name.startsWith('past_key_values.') || !meta.name.endsWith('.key')) continue;
    layers += 1;
    if (meta.shape.length === 4) {
      if (typeof meta.shape[1] === 'number' && meta.shape[1] > 0) heads = meta.shape[1];
      if (typeof meta.shape[3] === 'number' && meta.shape[3] > 0) headSize = meta.shape[3];
    }
  }
  return {layers, heads, headSize};
}

function feeds(ids, pastLength, past, shape) {
  const n = ids.length;
  const mask = new BigInt64Array(pastLength + n).fill(1n);
  mask[0] = 0n;
  const positions = BigInt64Array.from(ids, (_, k) => BigInt(pastLength - 1 + k));
  const out = {
    input_ids: new ort.Tensor('int64', BigInt64Array.from(ids, BigInt), [1, n]),
    attention_mask: new ort.Tensor('int64', mask, [1, pastLength + n]),
    position_ids: new ort.Tensor('int64', positions, [1, n]),
  };
  for (let i = 0; i < shape.layers; ++i) {
    out[`past_key_values.${i}.key`] = past[i].key;
    out[`past_key_values.${i}.value`] = past[i].value;
  }
  return out;
}

function presentOf(results, shape) {
  const past = [];
  for (let i = 0; i < shape.layers; ++i) {
    past.push({key: results[`present.${i}.key`], value: results[`present.${i}.value`]});
  }
  return past;
}

async function main() {
  const [model, promptLength, steps, rounds] = process.argv.slice(2);
  const session = await ort.InferenceSession.create(model);
  const shape = cacheShape(session);
  const zeros = () => new ort.Tensor('float32', new Float32Array(shape.heads * shape.headSize), [1, shape.heads, 1, shape.headSize]);
  const prompt = Array.from({length: Number(promptLength)}, (_, i) => promptId(i));
  const stepsPerSecond = [];
  const ms = [];
  let lastLogitsSum = 0;
  for (let round = 0; round < Number(rounds); ++round) {
    const empty = Array.from({length: shape.layers}, () => ({key: zeros(), value: zeros()}));
    const prefill = await session.run(feeds(prompt, 1, empty, shape));
    let past = presentOf(prefill, shape);
    let pastLength = prompt.length + 1;
    const start = process.hrtime.bigint();
    for (let s = 0; s < Number(steps); ++s) {
      const results = await session.run(feeds([stepId(s)], pastLength, past, shape));
      if (results.logits.data.length === 0) throw new Error('no logits');
      const vocabulary = results.logits.dims[results.logits.dims.length - 1];
      lastLogitsSum = 0;
      for (const logit of results.logits.data.subarray(results.logits.data.length - vocabulary)) lastLogitsSum += logit;
      past = presentOf(results, shape);
      pastLength += 1;
    }
    const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
    ms.push(elapsed);
    stepsPerSecond.push(Number(steps) / (elapsed / 1000));
  }
  process.stdout.write(JSON.stringify({stepsPerSecond, ms, lastLogitsSum}) + '\n');
}

main().catch((error) => {
  process.stderr.write(`reword_node_reference: ${error.stack || error}\n`);
  process.exit(1);
});
