// Not in the catalog: a job naming it fails before this could run. Were it ever mounted as a
// job, it would succeed, which a test would notice.
export function mount() {
  if (!window.__ZARVI_CLI__) return;
  window.__ZARVI__.invoke('cli_done');
}
