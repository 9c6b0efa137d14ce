// Wires the form to the sample and the ratio.
import { contrastRatio, parseHex } from './lib/color.js';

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
  update();
}
