// Node's built-in URL on the workloads url_bench writes (a JSON list of {name, kind, items}),
// timed the same way as our parser: url_bench sends a workload's index on a line, this runs one
// batch of at least 10 ms and answers nanoseconds per item (url_bench keeps the best batch).
// Kinds: "parsed_base" is URL.canParse(input, base) (Node has no parsed base to hand over, so its
// figure includes reading the base again); "two_strings" is canParse, then new URL(input, base)
// when it can (an exception per failing input would cost more than the parse); "single" is
// new URL(input).
//
//   node url_node_reference.js workloads.json
'use strict';
const fs = require('node:fs');
const readline = require('node:readline');

const workloads = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
let sink = 0;

function runner(work) {
  const items = work.items.map((item) => ({ input: item.input, base: item.base ?? undefined }));
  switch (work.kind) {
    case 'parsed_base':
      return () => {
        let parsed = 0;
        for (const item of items) parsed += URL.canParse(item.input, item.base) ? 1 : 0;
        return parsed;
      };
    case 'two_strings':
      return () => {
        let parsed = 0;
        for (const item of items) {
          if (URL.canParse(item.input, item.base)) parsed += new URL(item.input, item.base).href.length > 0 ? 1 : 0;
        }
        return parsed;
      };
    default:
      return () => {
        let parsed = 0;
        for (const item of items) parsed += new URL(item.input).href.length > 0 ? 1 : 0;
        return parsed;
      };
  }
}

const runners = new Map();

// One batch of at least 10 ms, in nanoseconds per item; a workload is warmed up on first use.
function batch(index) {
  const work = workloads[index];
  let run = runners.get(index);
  if (!run) {
    run = runner(work);
    for (let i = 0; i < 3; ++i) sink += run();
    runners.set(index, run);
  }
  const start = process.hrtime.bigint();
  let reps = 0;
  let elapsed = 0n;
  do {
    sink += run();
    ++reps;
    elapsed = process.hrtime.bigint() - start;
  } while (elapsed < 10_000_000n);
  return Number(elapsed) / (reps * work.items.length);
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  const index = Number(line);
  process.stdout.write(`${batch(index).toFixed(1)}\n`);
});
lines.on('close', () => {
  if (sink < 0) console.error(sink);
});
