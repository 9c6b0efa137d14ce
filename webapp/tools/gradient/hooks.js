// Shows the gradient and its CSS text as the inputs change.
import { parseHex } from './lib/color.js';
import { mix } from './lib/math/interp.js';

export function mount(root) {
  const form = root.querySelector('form');
  const swatch = root.querySelector('.swatch');
  const code = root.querySelector('.css');
  const update = () => {
    const middle = mix(parseHex(form.from.value), parseHex(form.to.value), 0.5);
    const css = `linear-gradient(${form.angle.value}deg, ${form.from.value}, rgb(${middle.join(' ')}), ${form.to.value})`;
    swatch.style.background = css;
    code.textContent = `background: ${css};`;
  };
  form.addEventListener('input', update);
  update();
}
