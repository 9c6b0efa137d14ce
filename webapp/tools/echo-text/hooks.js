// Job mode: exports the "text" parameter as UTF-8 bytes under the file name "name" (default
// echo.txt). In the window it only shows the text.
export function mount(root) {
  const params = new URLSearchParams((/\?(.*)$/.exec(location.hash) || [])[1] || '');
  const text = params.get('text') ?? '';
  root.querySelector('.echo').textContent = text;
  const job = window.__ZARVI_CLI__;
  if (!job || params.get('export') !== '1') return;
  const invoke = (command, args) => window.__ZARVI__.invoke(command, args);
  const bytes = Array.from(new TextEncoder().encode(text));
  invoke('cli_write', { bytes, filename: params.get('name') ?? 'echo.txt' })
    .then(() => invoke('cli_done'))
    .catch((error) => invoke('cli_fail', { message: String(error && error.message || error) }));
}
