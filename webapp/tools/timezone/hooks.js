// Lists the current time in the tool's zones (the "zones" parameter, comma-separated, else the
// tool's list). Job mode: exports the table as a PNG (800×480) or as JSON.
import { formatIn } from './lib/format.js';
import { exportFormat, isJob, routeParams, runJob, utf8Bytes } from '/_app/modules/job.js';

const FORMATS = ['png', 'json'];

function tablePng(rows) {
  const canvas = Object.assign(document.createElement('canvas'), { width: 800, height: 480 });
  const context = canvas.getContext('2d');
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.fillStyle = '#1d2330';
  context.font = '28px sans-serif';
  rows.forEach(({ zone, time }, i) => {
    context.fillText(zone, 40, 70 + i * 48);
    context.fillText(time, 560, 70 + i * 48);
  });
  return new Promise((resolve, reject) => canvas.toBlob((blob) => {
    if (!blob) reject(new Error('the PNG could not be encoded'));
    else blob.arrayBuffer().then((buffer) => resolve(Array.from(new Uint8Array(buffer))), reject);
  }, 'image/png'));
}

export async function mount(root) {
  const params = routeParams();
  const job = isJob(params);
  try {
    const body = root.querySelector('tbody');
    const zones = params.has('zones')
      ? params.get('zones').split(',').map((zone) => zone.trim()).filter(Boolean)
      : await fetch('/tools/timezone/data/zones.json').then((r) => r.json());
    const now = new Date();
    const rows = zones.map((zone) => ({ zone, time: formatIn(now, zone) }));
    body.replaceChildren(...rows.map(({ zone, time }) => {
      const row = document.createElement('tr');
      row.append(Object.assign(document.createElement('td'), { textContent: zone }),
                 Object.assign(document.createElement('td'), { textContent: time }));
      return row;
    }));
    if (!job) return;
    await runJob(async () => {
      const format = exportFormat(params, FORMATS);
      const bytes = format === 'png'
        ? await tablePng(rows)
        : utf8Bytes(JSON.stringify({ at: now.toISOString(), zones: rows }, null, 2) + '\n');
      return [{ bytes, filename: `timezone.${format}` }];
    });
  } catch (error) {
    // Before the job could run (the zone list did not load): still end it at once.
    if (job) await runJob(() => { throw error; });
    else throw error;
  }
}
