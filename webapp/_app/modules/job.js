// Job mode of the stand-in tools (a command-line job or a render job opened the page with the
// bridge window.__ZARVI_CLI__): the parameters of the tool route and one run of the export.
// Whatever fails, the export itself or a write the native side refused (a closed standard
// output, a broken pipe, a full disk), ends the job at once with cli_fail, so that no job waits
// out its time limit.

export function routeParams() {
  return new URLSearchParams((/\?(.*)$/.exec(location.hash) || [])[1] || '');
}

export function isJob(params) {
  return Boolean(window.__ZARVI_CLI__) && params.get('export') === '1';
}

export function invoke(command, args) {
  return window.__ZARVI__.invoke(command, args);
}

export function utf8Bytes(text) {
  return Array.from(new TextEncoder().encode(text));
}

// The requested format, or the tool's first one; any other is refused.
export function exportFormat(params, formats) {
  const format = params.get('format') ?? formats[0];
  if (!formats.includes(format)) {
    throw new Error(`unsupported format "${format}" (this tool exports ${formats.join(', ')})`);
  }
  return format;
}

// Runs `produce` (which gives a list of {bytes, filename} parts, written in order), then finishes
// the job; the first failure fails it with its message.
export async function runJob(produce) {
  try {
    const parts = await produce();
    for (const part of parts) await invoke('cli_write', part);
    await invoke('cli_done');
  } catch (error) {
    await invoke('cli_fail', { message: String((error && error.message) || error) }).catch(() => {});
  }
}
