// Job mode: a console error with several arguments, one carrying terminal escape codes, an
// uncaught error and an unhandled rejection; then the job fails.
export function mount() {
  const params = new URLSearchParams((/\?(.*)$/.exec(location.hash) || [])[1] || '');
  if (!window.__ZARVI_CLI__ || params.get('export') !== '1') return;
  console.error('job-errors:', 'first', 42);
  console.error('\u001b[31mred\u001b[0m\rcarriage');
  Promise.reject(new Error('rejected on purpose'));
  setTimeout(() => { throw new Error('thrown on purpose'); }, 0);
  // The log calls travel on their own; give them a moment before the job ends.
  setTimeout(() => window.__ZARVI__.invoke('cli_fail', { message: 'errors were logged' }), 500);
}
