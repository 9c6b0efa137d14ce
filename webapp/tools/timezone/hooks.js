// Lists the current time in the tool's zones.
import { formatIn } from './lib/format.js';

export async function mount(root) {
  const body = root.querySelector('tbody');
  const zones = await fetch('/tools/timezone/data/zones.json').then((r) => r.json());
  const now = new Date();
  body.replaceChildren(...zones.map((zone) => {
    const row = document.createElement('tr');
    row.append(Object.assign(document.createElement('td'), { textContent: zone }),
               Object.assign(document.createElement('td'), { textContent: formatIn(now, zone) }));
    return row;
  }));
}
