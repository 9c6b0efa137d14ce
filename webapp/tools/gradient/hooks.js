// Shows the gradient and its CSS text as the inputs change. Job mode: exports the gradient of the
// "from", "to" and "angle" parameters as SVG (1200×630) or as its CSS text.
import { parseHex } from './lib/color.js';
import { mix } from './lib/math/interp.js';
import { exportFormat, isJob, routeParams, runJob, utf8Bytes } from '/_app/modules/job.js';

const FORMATS = ['svg', 'css'];

function gradientCss(from, to, angle) {
  const middle = mix(parseHex(from), parseHex(to), 0.5);
  return `linear-gradient(${angle}deg, ${from}, rgb(${middle.join(' ')}), ${to})`;
}

function gradientSvg(from, to, angle) {
  // SVG's default gradient runs left to right, which is CSS's 90deg.
  return '<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="630" viewBox="0 0 1200 630">' +
    `<defs><linearGradient id="g" gradientTransform="rotate(${angle - 90} 0.5 0.5)">` +
    `<stop offset="0" stop-color="${from}"/><stop offset="1" stop-color="${to}"/></linearGradient></defs>` +
    '<rect width="1200" height="630" fill="url(#g)"/></svg>\n';
}

export function mount(root) {
  const form = root.querySelector('form');
  const swatch = root.querySelector('.swatch');
  const code = root.querySelector('.css');
  const update = () => {
    const css = gradientCss(form.from.value, form.to.value, form.angle.value);
    swatch.style.background = css;
    code.textContent = `background: ${css};`;
  };
  form.addEventListener('input', update);

  const params = routeParams();
  for (const key of ['from', 'to', 'angle']) {
    if (params.has(key)) form[key].value = params.get(key);
  }
  update();
  if (!isJob(params)) return;
  runJob(() => {
    const format = exportFormat(params, FORMATS);
    // The form has already turned malformed input into valid colours and a number in range.
    const [from, to, angle] = [form.from.value, form.to.value, Number(form.angle.value)];
    const text = format === 'svg' ? gradientSvg(from, to, angle) : `background: ${gradientCss(from, to, angle)};\n`;
    return [{ bytes: utf8Bytes(text), filename: `gradient.${format}` }];
  });
}
