// Wires the form to the sample and the ratio. Job mode: exports the check of the "fg" and "bg"
// parameters as an SVG sample card (640×360) or as JSON with the ratio and the WCAG levels met.
import { contrastRatio, parseHex } from './lib/color.js';
import { exportFormat, isJob, routeParams, runJob, utf8Bytes } from '/_app/modules/job.js';

const FORMATS = ['svg', 'json'];

function sampleSvg(fg, bg, ratio) {
  return '<svg xmlns="http://www.w3.org/2000/svg" width="640" height="360" viewBox="0 0 640 360">' +
    `<rect width="640" height="360" fill="${bg}"/>` +
    `<text x="40" y="160" font-size="48" fill="${fg}">Aa — The quick brown fox</text>` +
    `<text x="40" y="260" font-size="32" fill="${fg}">${ratio.toFixed(2)} : 1</text></svg>\n`;
}

export function mount(root) {
  const form = root.querySelector('form');
  const sample = root.querySelector('.sample');
  const output = root.querySelector('output');
  const update = () => {
    const fg = form.fg.value;
    const bg = form.bg.value;
    sample.style.color = fg;
    sample.style.background = bg;
    output.textContent = `${contrastRatio(parseHex(fg), parseHex(bg)).toFixed(2)} : 1`;
  };
  form.addEventListener('input', update);

  const params = routeParams();
  for (const key of ['fg', 'bg']) {
    if (params.has(key)) form[key].value = params.get(key);
  }
  update();
  if (!isJob(params)) return;
  runJob(async () => {
    const format = exportFormat(params, FORMATS);
    const [fg, bg] = [form.fg.value, form.bg.value];
    const ratio = contrastRatio(parseHex(fg), parseHex(bg));
    if (format === 'svg') return [{ bytes: utf8Bytes(sampleSvg(fg, bg, ratio)), filename: 'contrast-check.svg' }];
    const levels = await fetch('/tools/contrast-check/data/levels.json').then((r) => r.json());
    const passes = Object.fromEntries(Object.entries(levels).map(([level, min]) => [level, ratio >= min]));
    const report = JSON.stringify({ fg, bg, ratio: Math.round(ratio * 100) / 100, passes }, null, 2) + '\n';
    return [{ bytes: utf8Bytes(report), filename: 'contrast-check.json' }];
  });
}
