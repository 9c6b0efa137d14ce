// Desktop events: what the desktop side queued for the page (files and zarvi:// links given at
// launch or by a second launch, tray actions, hot-folder files). The page polls for them every
// 1,200 ms, shows what arrived in a panel and reads back the files they announce: those, and no
// other path, the desktop lets it read. Each arrival is also written to the console
// ("desktop-events …", "desktop-file …") so that the tests see what the page saw.
import { invoke, nativeAvailable, poll } from './native.js';

export const POLL_INTERVAL_MS = 1200;
// A burst beyond this waits for the following polls' events; the rest of this one is dropped.
const MAX_EVENTS_PER_POLL = 16;
const MAX_FILE_BYTES = 512 * 1024 * 1024;
const FILE_KINDS = new Set(['openFile', 'openUtilityFile', 'hotfolderFile']);

function fileName(path) {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

function panel() {
  let section = document.getElementById('desktop-events');
  if (!section) {
    section = document.createElement('section');
    section.id = 'desktop-events';
    section.className = 'desktop-events';
    section.hidden = true;
    section.append(Object.assign(document.createElement('h2'), { textContent: 'From the desktop' }),
                   document.createElement('ul'));
    document.body.insertBefore(section, document.getElementById('status'));
  }
  return section;
}

function show(text) {
  const section = panel();
  section.hidden = false;
  section.querySelector('ul').append(Object.assign(document.createElement('li'), { textContent: text }));
}

// Reads a file the desktop announced. The answer is its bytes, one number each.
export async function readDeliveredFile(path) {
  const numbers = await invoke('desktop_read_file', { path });
  return Uint8Array.from(numbers);
}

async function openFile(event) {
  const name = fileName(event.value);
  try {
    const bytes = await readDeliveredFile(event.value);
    if (bytes.length === 0 || bytes.length > MAX_FILE_BYTES) {
      console.info('desktop-file ' + JSON.stringify({ path: event.value, skipped: bytes.length === 0 ? 'empty' : 'too large' }));
      return;
    }
    const head = new TextDecoder().decode(bytes.subarray(0, 64));
    console.info('desktop-file ' + JSON.stringify({ path: event.value, name, size: bytes.length, head, target: event.target }));
    show(`${name}: ${bytes.length} bytes` + (event.target ? ` for ${event.target}` : ''));
  } catch (error) {
    const message = typeof error === 'string' ? error : error?.message ?? String(error);
    console.info('desktop-file ' + JSON.stringify({ path: event.value, error: message }));
    show(`${name} could not be read: ${message}`);
  }
}

function handle(events) {
  if (!Array.isArray(events) || events.length === 0) return;
  console.info('desktop-events ' + JSON.stringify(events));
  for (const event of events.slice(0, MAX_EVENTS_PER_POLL)) {
    if (FILE_KINDS.has(event.kind)) {
      openFile(event);
    } else if (event.kind === 'navigate') {
      window.location.hash = event.value;
    } else {
      show(`${event.kind}: ${event.value}`);
    }
  }
}

// Starts polling; gives a function that stops it.
export function startDesktopEvents() {
  if (!nativeAvailable()) return () => {};
  return poll('desktop_poll_events', POLL_INTERVAL_MS, handle);
}
