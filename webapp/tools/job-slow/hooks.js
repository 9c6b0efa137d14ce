// Job mode: waits "ms" milliseconds, then exports {"tag","start","end"} (wall-clock times in ms)
// and finishes. Afterwards it tries to change its export and to fail the finished job, which
// must change nothing: a finished job keeps its first outcome.
export function mount() {
  const params = new URLSearchParams((/\?(.*)$/.exec(location.hash) || [])[1] || '');
  if (!window.__ZARVI_CLI__ || params.get('export') !== '1') return;
  const invoke = (command, args) => window.__ZARVI__.invoke(command, args);
  const bytes = (text) => Array.from(new TextEncoder().encode(text));
  const start = Date.now();
  setTimeout(async () => {
    const report = JSON.stringify({ tag: params.get('tag') ?? '', start, end: Date.now() });
    await invoke('cli_write', { bytes: bytes(report), filename: 'slow.json' });
    await invoke('cli_done');
    invoke('cli_write', { bytes: bytes('late'), filename: 'late.txt' }).catch(() => {});
    invoke('cli_fail', { message: 'a late failure' }).catch(() => {});
  }, Number(params.get('ms') ?? '300'));
}
