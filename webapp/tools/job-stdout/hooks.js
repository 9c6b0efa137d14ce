// Job mode: two cli_write calls, then done. To standard output the parts follow each other; to
// a file the second replaces the first.
export async function mount() {
  const params = new URLSearchParams((/\?(.*)$/.exec(location.hash) || [])[1] || '');
  if (!window.__ZARVI_CLI__ || params.get('export') !== '1') return;
  const invoke = (command, args) => window.__ZARVI__.invoke(command, args);
  const bytes = (text) => Array.from(new TextEncoder().encode(text));
  await invoke('cli_write', { bytes: bytes('part one\n'), filename: 'parts.txt' });
  await invoke('cli_write', { bytes: bytes('part two\n'), filename: 'parts.txt' });
  await invoke('cli_done');
}
