// Compares our tokenizer with the JavaScript reference tokenizer (@huggingface/tokenizers) on one
// tokenizer.json: a few thousand varied texts (ASCII, accents, decomposed letters, CJK, emoji,
// whitespace runs, numbers, the chat markers, lone surrogates) are encoded by both, and the ids,
// the decoded text and the decoding of random id lists must be equal.
//
//   node tokenizer_reference.js --driver PATH --reference DIR --tokenizer FILE [--count N] [--seed S]
// Exits 77 (skipped) when the reference package or the tokenizer file is absent.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

const driver = option('--driver');
const referenceDir = option('--reference');
const tokenizerFile = option('--tokenizer');
const count = Number(option('--count', '3000'));
let seed = Number(option('--seed', '20261217')) >>> 0;

const referenceMain = path.join(referenceDir || '', 'dist', 'tokenizers.cjs');
for (const [what, file] of [['reference tokenizer', referenceMain], ['tokenizer file', tokenizerFile || '']]) {
  if (!file || !fs.existsSync(file)) {
    console.log(`SKIPPED: ${what} not found at ${file} (run scripts/setup)`);
    process.exit(77);
  }
}
const { Tokenizer } = require(referenceMain);
const json = JSON.parse(fs.readFileSync(tokenizerFile, 'utf8'));
const reference = new Tokenizer(json, {});

// mulberry32: small, seedable, good enough to spread inputs.
function random() {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];

const markers = (json.added_tokens || []).map((t) => t.content);
const PIECES = [
  'Hello', ' world', 'the', ' The', "'s", "'T", "'re", "'LL", ' don\'t', 'I\'m', 'a', 'Z', 'xyz',
  ' ', '  ', '   ', '\t', '\n', '\n\n', '\r\n', ' \n ', '\u00a0', '\u3000', '\u2028',
  '0', '7', '42', '2026', '3.14159', '1,000,000', '٣', '①',
  'é', 'e\u0301', 'ñ', 'Ångström', 'A\u030a', 'naïve', 'straße', 'İstanbul', 'ﬁ', 'Ｆｕｌｌ',
  '日本語', '中文', '한국어', 'ひらがな', 'Привет', 'مرحبا', 'שלום', 'ελληνικά', 'हिन्दी', 'ไทย',
  '😀', '👍🏽', '👨‍👩‍👧', '🇫🇷', '\u200d', '\ufeff', '\ufffd', '\u0000', '\u007f', '\ud800', '\udfff',
  '.', ',', '!', '?', '...', '—', '–', '"', '«»', '(', ')', '[x]', '{}', '<', '>', '<|', '|>', '<<', '_', '#', '@',
  'http://example.org/a?b=c', 'foo_bar', 'CamelCase', 'x=1;', '\\', '/*', '*/',
  ...markers.slice(0, 40),
];
function randomText() {
  let text = '';
  const length = Math.floor(random() * 12);
  for (let i = 0; i < length; ++i) text += pick(PIECES);
  return text;
}
function chatPrompt() {
  return `<|im_start|>system\n${randomText()}<|im_end|>\n<|im_start|>user\n${randomText()}<|im_end|>\n<|im_start|>assistant\n`;
}

// NOTE: the reference runs ByteLevel's built-in word split as a JavaScript RegExp and strips around
// added tokens with JavaScript's whitespace, and both count U+FEFF as white space; the format's own
// rules (Unicode White_Space, as PCRE2 with Unicode properties has it) do not. Texts with U+FEFF are
// compared only where neither applies (a pattern spelled out in a Split is translated faithfully).
const builtInSplit = JSON.stringify(json.pre_tokenizer || {}).match(/"type":"ByteLevel"[^}]*"use_regex":true/) !== null;
const strips = (json.added_tokens || []).some((t) => t.lstrip || t.rstrip);
const comparable = (text) => !((builtInSplit || strips) && text.includes('\ufeff'));
const texts = ['', ' ', 'Hello world', chatPrompt(), ' '.repeat(40), '\n'.repeat(9), 'a'.repeat(300)];
while (texts.length < count) {
  const text = random() < 0.2 ? chatPrompt() : randomText();
  if (comparable(text)) texts.push(text);
}
const vocabSize = Object.keys(json.model.vocab).length + markers.length;
const idLists = texts.map(() => Array.from({ length: Math.floor(random() * 8) }, () => Math.floor(random() * vocabSize)));

// Lone surrogates become U+FFFD on the way to our side (UTF-8 cannot carry them); the reference gets
// the same text.
const wellFormed = (text) => text.replace(/\p{Surrogate}/gu, '\ufffd');
const input = texts.map((text, i) => JSON.stringify({ text: wellFormed(text), ids: idLists[i] })).join('\n') + '\n';
const run = spawnSync(driver, [tokenizerFile], { input, maxBuffer: 1 << 30, encoding: 'utf8' });
if (run.status !== 0) {
  console.error(`driver failed (${run.status}): ${run.stderr}`);
  process.exit(1);
}
const lines = run.stdout.trimEnd().split('\n');
let failures = 0;
for (let i = 0; i < texts.length; ++i) {
  const ours = JSON.parse(lines[i]);
  const text = wellFormed(texts[i]);
  const ids = reference.encode(text, { add_special_tokens: false }).ids;
  const decode = (list) =>
    list.length === 0 ? '' : reference.decode(list, { skip_special_tokens: true, clean_up_tokenization_spaces: false });
  const expected = { ids, decoded: decode(ids), decoded_ids: decode(idLists[i]) };
  const same = ['ids', 'decoded', 'decoded_ids'].every((key) => JSON.stringify(ours[key]) === JSON.stringify(expected[key]));
  if (!same) {
    if (++failures <= 10) {
      console.error(`mismatch for ${JSON.stringify(text)} ids ${JSON.stringify(idLists[i])}\n  ours:      ${lines[i]}\n  reference: ${JSON.stringify(expected)}`);
    }
  }
}
console.log(`${texts.length - failures} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
