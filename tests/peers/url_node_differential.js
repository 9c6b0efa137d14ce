// Differential test of our URL parser against Node's built-in URL: the web-platform-tests inputs,
// mutations of them and random strings rich in URL syntax (fixed seed) go through both; any
// difference in href or in failure fails the test.
//
//   node url_node_differential.js --driver PATH [--vectors urltestdata.json] [--count N] [--seed S]
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const punycode = require('node:punycode');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

const driver = option('--driver');
const vectors = option('--vectors');
const count = Number(option('--count', '20000'));
let seed = Number(option('--seed', '20261217')) >>> 0;

// mulberry32: small, seedable, good enough to spread inputs.
function random() {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];

const SYNTAX = [...':/?#[]@%\\.', ':', '/', '/', '.', '%'];
const ALPHABET = [
  ...SYNTAX, ...'0123456789', ...'abcdefABCDEFxX', ...'gHzZ-_~+!$&\'()*,;=<>^`{|}"',
  '\t', '\n', '\r', ' ', '\u0000', '\u001f', '\u007f',
  'é', 'ß', 'ü', 'İ', '\u00ad', '\u200d', '\u3002', '\uff0e', '\u2603', '日本', '\ufffd', '💩', 'Ａ',
  '%2e', '%2E', '%41', '%zz', '%00', 'xn--', 'abcdefghij'.repeat(7), 'ü'.repeat(25), '0x', '::', '127.0.0.1', '[::1]', '[', ']', 'C:', 'c|',
];
const PREFIXES = ['', 'http://', 'https://', 'HTTP://', 'ws:', 'wss://', 'ftp://', 'file:', 'file:///',
  'file://', 'sc:', 'sc://', 'non-spec:/', 'about:', 'data:', 'blob:', 'javascript:', 'mailto:', '//', '/', '\\\\', '?', '#'];
const BASES = [null, 'http://example.org/foo/bar', 'https://user:pass@host:8443/a/b/c?q#f', 'file:///C:/a/b',
  'file://server/share/x', 'about:blank', 'sc://h/p', 'non-spec:/a/b', 'data:text/plain,x', 'http://[::1]/'];

function randomString(length) {
  let out = '';
  for (let i = 0; i < length; ++i) out += pick(ALPHABET);
  return out;
}

function mutate(text) {
  const chars = [...text];
  const at = Math.floor(random() * (chars.length + 1));
  switch (Math.floor(random() * 5)) {
    case 0: chars.splice(at, 0, pick(ALPHABET)); break;
    case 1: chars.splice(at, 1); break;
    case 2: chars.splice(at, 1, pick(ALPHABET)); break;
    case 3: chars.splice(at, 0, ...chars.slice(at, at + 1 + Math.floor(random() * 4))); break;
    default: chars.splice(at, 0, randomString(1 + Math.floor(random() * 4))); break;
  }
  return chars.join('');
}

const cases = [];
let wpt = [];
if (vectors) {
  if (!fs.existsSync(vectors)) {
    console.error(`no URL test data at ${vectors}`);
    process.exit(1);
  }
  wpt = JSON.parse(fs.readFileSync(vectors, 'utf8')).filter((item) => typeof item === 'object');
}
for (const item of wpt) cases.push({ input: item.input, base: item.base });
const seeds = wpt.length > 0 ? wpt : PREFIXES.map((p) => ({ input: p + 'host/path', base: null }));
while (cases.length < count) {
  const kind = random();
  if (kind < 0.5) {
    const from = pick(seeds);
    let input = from.input;
    const rounds = 1 + Math.floor(random() * 3);
    for (let i = 0; i < rounds; ++i) input = mutate(input);
    cases.push({ input, base: random() < 0.7 ? from.base : pick(BASES) });
  } else {
    const input = pick(PREFIXES) + randomString(1 + Math.floor(random() * 12));
    cases.push({ input, base: pick(BASES) });
  }
}
for (const c of cases) {
  c.input = c.input.toWellFormed();
  if (c.base !== null) c.base = c.base.toWellFormed();
}

function node(c) {
  try {
    return { href: new URL(c.input, c.base ?? undefined).href };
  } catch {
    return { failure: true };
  }
}

const run = spawnSync(driver, [], {
  input: cases.map((c) => JSON.stringify(c)).join('\n') + '\n',
  maxBuffer: 1 << 28,
});
if (run.status !== 0) {
  console.error(`driver exited with ${run.status} ${run.signal ?? ''}: ${run.stderr}`);
  process.exit(1);
}
const ours = run.stdout.toString('utf8').trimEnd().split('\n').map((line) => JSON.parse(line));
if (ours.length !== cases.length) {
  console.error(`driver answered ${ours.length} of ${cases.length} inputs`);
  process.exit(1);
}
// Node 20 resolves some scheme-less inputs that contain "#" against a base with an opaque path
// ("x#y" against "about:blank" gives "about:blank/x#y"); the URL Standard's no-scheme state
// refuses every such input that does not start with "#", and so do we.
function nodeOpaqueBaseDeviation(c, expected, ours) {
  if (!ours.failure || expected.failure || c.base === null) return false;
  const base = new URL(c.base);
  if (base.href.slice(base.protocol.length).startsWith('/')) return false;
  const input = c.input.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+/, '');
  return !/^[A-Za-z][A-Za-z0-9+.-]*:/.test(input) && !input.startsWith('#');
}

// Node 20 also leaves some dot segments in hierarchical paths ("http://h/a/.b/.." stays as it
// is), which the URL Standard's path state never appends; and it drops the empty segment a ".."
// at the root leaves in a non-special URL ("sc://ho/.." gives "sc://ho", the standard
// "sc://ho/", as Node itself gives for "sc://ho/a/..").
const DOT_SEGMENT = /^(\.|%2e){1,2}$/i;
function nodeDotSegmentDeviation(c, expected, ours) {
  if (expected.failure || ours.failure) return false;
  const theirs = new URL(expected.href);
  const mine = new URL(ours.href);
  if (!theirs.pathname.startsWith('/') && theirs.pathname !== '') return false;
  if (theirs.pathname.split('/').slice(1).some((segment) => DOT_SEGMENT.test(segment))) return true;
  const hasDoubleDot = /(^|[\/\\])(\.|%2e){2}([\/\\?#]|$)/i.test(c.input.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, ''));
  return theirs.pathname === '' && mine.pathname === '/' && hasDoubleDot &&
         theirs.search === mine.search && theirs.hash === mine.hash && theirs.host === mine.host;
}

// UTS #46 since Unicode 15.1 refuses an ACE label that decodes to ASCII only ("xn--abc-"), as
// libidn2 does; Node 20 still accepts it.
function nodeAsciiAceLabelDeviation(expected, ours) {
  if (expected.failure || !ours.failure) return false;
  return new URL(expected.href).hostname.split('.').some((label) => {
    if (!label.startsWith('xn--')) return false;
    try {
      return /^[\u0000-\u007f]*$/.test(punycode.decode(label.slice(4)));
    } catch {
      return false;
    }
  });
}

const differences = [];
const deviations = { 'opaque base': 0, 'dot segments': 0, 'ASCII ACE label': 0 };
cases.forEach((c, i) => {
  const expected = node(c);
  if (JSON.stringify(expected) === JSON.stringify(ours[i])) return;
  if (nodeOpaqueBaseDeviation(c, expected, ours[i])) {
    ++deviations['opaque base'];
  } else if (nodeDotSegmentDeviation(c, expected, ours[i])) {
    ++deviations['dot segments'];
  } else if (nodeAsciiAceLabelDeviation(expected, ours[i])) {
    ++deviations['ASCII ACE label'];
  } else {
    differences.push({ ...c, node: expected, ours: ours[i] });
  }
});
console.log(`${cases.length} inputs (${wpt.length} from the test data), ${differences.length} differences` +
            `; Node 20 departs from the standard as described above in ${JSON.stringify(deviations)}`);
for (const d of differences.slice(0, 40)) console.log(JSON.stringify(d));
process.exit(differences.length === 0 ? 0 : 1);
