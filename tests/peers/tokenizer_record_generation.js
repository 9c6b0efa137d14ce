// Records what the rewording tests expect of one generation on a tokenizer.json, computed by the
// JavaScript reference tokenizer and never by ours: the ids of the chat prompt, the ids a test
// model is to answer (given as token texts), and the text those ids decode to with special tokens
// skipped. tokenizer_reference.js --generation checks the record against the reference again.
//
//   node tokenizer_record_generation.js --reference DIR --tokenizer FILE --output FILE
//        --system TEXT --sentence TEXT TOKEN...
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const args = process.argv.slice(2);
const option = (name) => {
  const at = args.indexOf(name);
  if (at < 0) throw new Error(`missing ${name}`);
  return args.splice(at, 2)[1];
};
const referenceDir = option('--reference');
const tokenizerFile = option('--tokenizer');
const output = option('--output');
const system = option('--system');
const sentence = option('--sentence');
const { Tokenizer } = require(path.join(referenceDir, 'dist', 'tokenizers.cjs'));
const json = JSON.parse(fs.readFileSync(tokenizerFile, 'utf8'));
const reference = new Tokenizer(json, {});

const prompt = `<|im_start|>system\n${system}<|im_end|>\n<|im_start|>user\n${sentence}<|im_end|>\n<|im_start|>assistant\n`;
const answerIds = args.map((token) => {
  const id = json.model.vocab[token];
  if (id === undefined) throw new Error(`no token ${token}`);
  return id;
});
const record = {
  system,
  sentence,
  prompt_ids: reference.encode(prompt, { add_special_tokens: false }).ids,
  answer_ids: answerIds,
  text: reference.decode(answerIds, { skip_special_tokens: true, clean_up_tokenization_spaces: false }),
};
fs.writeFileSync(output, `${JSON.stringify(record, null, 1)}\n`);
