// Job mode: waits "ms" milliseconds, then exports {"tag","start","end"} (wall-clock times in ms)
// and finishes. Afterwards it tries to change its export and to fail the finished job, which
// must change nothing: a finished job keeps its first outcome.
import { invoke, isJob, routeParams, runJob, utf8Bytes } from '/_app/modules/job.js';

export function mount() {
  const params = routeParams();
  if (!isJob(params)) return;
  const start = Date.now();
  setTimeout(async () => {
    const report = JSON.stringify({ tag: params.get('tag') ?? '', start, end: Date.now() });
    await runJob(() => [{ bytes: utf8Bytes(report), filename: 'slow.json' }]);
    invoke('cli_write', { bytes: utf8Bytes('late'), filename: 'late.txt' }).catch(() => {});
    invoke('cli_fail', { message: 'a late failure' }).catch(() => {});
  }, Number(params.get('ms') ?? '300'));
}
