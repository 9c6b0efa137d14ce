// Compares our tokenizer with the JavaScript reference tokenizer (@huggingface/tokenizers) on one
// tokenizer.json: a few thousand varied texts (ASCII, accents, decomposed letters, CJK, emoji,
// whitespace runs, numbers of every kind, the chat markers, lone surrogates) are encoded by both,
// and the ids, the decoded text and the decoding of random id lists must be equal.
//
//   node tokenizer_reference.js --driver PATH --reference DIR --tokenizer FILE [--count N] [--seed S]
//                               [--generation FILE]
// --generation checks a recorded generation of the rewording tests (prompt, prompt ids, answered
// ids, text) against the reference. A missing driver, reference or file is a failure.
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
const generationFile = option('--generation');
for (const [what, file] of [['reference tokenizer', referenceMain], ['tokenizer file', tokenizerFile || ''],
  ['driver', driver || ''], ...(generationFile ? [['generation', generationFile]] : [])]) {
  if (!file || !fs.existsSync(file)) {
    console.error(`FAILED: ${what} not found at ${file} (run scripts/setup)`);
    process.exit(1);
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
  // Digits in every company: years, prices, phone numbers, long runs, other scripts, beside letters
  // and punctuation.
  ' 1999', 'in 2026,', '(1984)', '$19.99', '€5', '£1,299.00', '-0.5', '+44 20 7946 0958', '555-0142', '(555) 010-9999',
  '12345678901234567890', '000', '0x1F', '3rd', 'A4', 'v2.0.1', 'COVID-19', '10:30', '25°C', '50%', '1/2', '½', '²', '1e10',
  '٠١٢٣٤٥٦٧٨٩', '۱۴۰۲', '०१२३', '১২৩', '๑๒๓', '１２３', '一二三', 'Ⅻ', '⑩', '𝟙𝟚', '7١', 'x٣y',
  'é', 'e\u0301', 'ñ', 'Ångström', 'A\u030a', 'naïve', 'straße', 'İstanbul', 'ﬁ', 'Ｆｕｌｌ', 'ΣΟΦΟΣ', 'Ὀδυσσεύς',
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

// Where the reference departs from the format's own rules, the format holds and those texts are
// handled as follows (each check looks at the text after the reference's normalizer).
// NOTE: the reference runs ByteLevel's built-in word split as a JavaScript RegExp, strips around
// added tokens and in the Strip normalizer with JavaScript's trim, and splits WhitespaceSplit and
// Whitespace with JavaScript's \s: all count U+FEFF as white space; the format's own rules (Unicode
// White_Space, as PCRE2 with Unicode properties has it) do not. Its ByteFallback decoder also drops
// a byte-order mark at the start of a run of byte tokens, which the format keeps. Texts with U+FEFF
// are compared only where none of these applies (a pattern spelled out in a Split is translated
// faithfully).
const parts = JSON.stringify([json.normalizer, json.pre_tokenizer, json.decoder]);
const has = (type) => parts.includes(`"type":"${type}"`);
const builtInSplit = JSON.stringify(json.pre_tokenizer || {}).match(/"type":"ByteLevel"[^}]*"use_regex":true/) !== null;
const strips = (json.added_tokens || []).some((t) => t.lstrip || t.rstrip);
const feffDiffers = builtInSplit || strips || has('Strip') || has('WhitespaceSplit') || has('Whitespace') ||
  has('ByteFallback');
// NOTE: the format's Digits takes every numeric character (general categories Nd, Nl, No); the
// reference only ASCII 0-9. When Digits is the first pre-tokenizer and there is no normalizer, the
// reference is given the pieces of the format's digit split one by one (every later part works word
// by word, so the ids are the same); otherwise such texts are left out.
const digits = (() => {
  const first = json.pre_tokenizer?.type === 'Sequence' ? json.pre_tokenizer.pretokenizers[0] : json.pre_tokenizer;
  if (!has('Digits')) return null;
  if (first?.type !== 'Digits' || json.normalizer !== null) return { exclude: true };
  return { cut: first.individual_digits ? /\p{N}|\P{N}+/gu : /\p{N}+|\P{N}+/gu };
})();
const otherNumerics = /[^\P{N}0-9]/u;
// NOTE: the format lower-cases character by character, so a final capital sigma becomes σ; the
// reference lower-cases the whole text and gives ς. Texts with Σ are left out under Lowercase.
// NOTE: the format's Whitespace takes Unicode word characters (\w: Alphabetic, marks, decimal
// digits, connector punctuation, joiners); the reference's \w is ASCII only. Texts with other word
// characters are left out under Whitespace.
const otherWordCharacters = /[\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\u200c\u200d]/u;
// NOTE: the format's Prepend leaves an empty text empty; the reference prepends to it too. Under a
// Strip before a Prepend, a stretch between added tokens that is all white space strips to empty, so
// such texts are left out.
const markerPattern = markers.length === 0 ? null
  : new RegExp(markers.map((m) => m.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|'), 'g');
const blankStretch = (text) => (markerPattern ? text.split(markerPattern) : [text]).some((s) => s.length > 0 && s.trim() === '');
const normalize = (text) => (reference.normalizer ? reference.normalizer(text) : text);
const comparable = (text) => {
  if (feffDiffers && text.includes('\ufeff')) return false;
  if (digits?.exclude && otherNumerics.test(text)) return false;
  const normalized = normalize(text);
  if (has('Lowercase') && text.normalize('NFKD').includes('\u03a3')) return false;
  if (has('Strip') && has('Prepend') && blankStretch(text)) return false;
  if (has('Whitespace') && [...normalized].some((c) => c > '\x7f' && otherWordCharacters.test(c))) return false;
  return true;
};
const referenceEncode = (text) => {
  const whole = (piece) => reference.encode(piece, { add_special_tokens: false }).ids;
  if (!digits?.cut || !otherNumerics.test(text)) return whole(text);
  return (text.match(digits.cut) || []).flatMap(whole);
};
const texts = ['', ' ', 'Hello world', chatPrompt(), ' '.repeat(40), '\n'.repeat(9), 'a'.repeat(300),
  'Call 555-0142 before 9:30 on 2026-12-17, or pay $1,299.99 (٣ times ①).', '9'.repeat(500)].filter(comparable);
while (texts.length < count) {
  const text = random() < 0.2 ? chatPrompt() : randomText();
  if (comparable(text)) texts.push(text);
}
const vocabSize = [...Object.values(json.model.vocab), ...(json.added_tokens || []).map((t) => t.id)]
  .reduce((a, b) => Math.max(a, b), 0) + 1;
const idLists = texts.map(() => Array.from({ length: Math.floor(random() * 8) }, () => Math.floor(random() * vocabSize)));
// NOTE: the format's ByteFallback decoder gives one U+FFFD per byte of a run of byte tokens that is
// not UTF-8; the reference's TextDecoder one per maximal ill-formed subpart. The decoding of such
// id lists is not compared.
const idToToken = new Map([...Object.entries(json.model.vocab).map(([t, id]) => [id, t]),
  ...(json.added_tokens || []).map((t) => [t.id, t.content])]);
const fallbackRunsValid = (ids) => {
  if (!has('ByteFallback')) return true;
  const runs = [[]];
  for (const id of ids) {
    const match = /^<0x([0-9A-Fa-f]{2})>$/.exec(idToToken.get(id) || '');
    if (match) runs[runs.length - 1].push(parseInt(match[1], 16)); else runs.push([]);
  }
  return runs.every((run) => {
    if (run[0] === 0xef && run[1] === 0xbb && run[2] === 0xbf) return false;
    try { new TextDecoder('utf-8', { fatal: true }).decode(Uint8Array.from(run)); return true; } catch { return false; }
  });
};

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
  const ids = referenceEncode(text);
  const decode = (list) =>
    list.length === 0 ? '' : reference.decode(list, { skip_special_tokens: true, clean_up_tokenization_spaces: false });
  const expected = { ids, decoded: decode(ids), decoded_ids: fallbackRunsValid(idLists[i]) ? decode(idLists[i]) : ours.decoded_ids };
  const same = ['ids', 'decoded', 'decoded_ids'].every((key) => JSON.stringify(ours[key]) === JSON.stringify(expected[key]));
  if (!same) {
    if (++failures <= 10) {
      console.error(`mismatch for ${JSON.stringify(text)} ids ${JSON.stringify(idLists[i])}\n  ours:      ${lines[i]}\n  reference: ${JSON.stringify(expected)}`);
    }
  }
}
if (generationFile) {
  // {"system", "sentence", "prompt", "prompt_ids", "answer_ids", "text"}: the prompt must encode to
  // the recorded ids and the answer decode to the recorded text, both by the reference.
  const generation = JSON.parse(fs.readFileSync(generationFile, 'utf8'));
  const prompt = `<|im_start|>system\n${generation.system}<|im_end|>\n<|im_start|>user\n${generation.sentence}<|im_end|>\n<|im_start|>assistant\n`;
  const got = { prompt_ids: referenceEncode(prompt),
    text: reference.decode(generation.answer_ids, { skip_special_tokens: true, clean_up_tokenization_spaces: false }) };
  if (JSON.stringify(got.prompt_ids) !== JSON.stringify(generation.prompt_ids) || got.text !== generation.text) {
    console.error(`recorded generation differs from the reference: ${JSON.stringify(got)}`);
    ++failures;
  }
}
console.log(`${texts.length - failures} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
