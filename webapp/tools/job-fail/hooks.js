// Job mode: fails the job with the "message" parameter.
export function mount() {
  const params = new URLSearchParams((/\?(.*)$/.exec(location.hash) || [])[1] || '');
  if (!window.__ZARVI_CLI__ || params.get('export') !== '1') return;
  window.__ZARVI__.invoke('cli_fail', { message: params.get('message') ?? 'the job-fail tool fails on purpose' });
}
