// Job mode: does nothing at all, so only the time limit ends the job. With "announce=1" it first
// says on the job log that it is waiting, for tests that act on a page known to be running.
import { invoke, isJob, routeParams } from '/_app/modules/job.js';

export function mount() {
  const params = routeParams();
  if (!isJob(params) || params.get('announce') !== '1') return;
  invoke('cli_log', { level: 'info', msg: 'job-hang is waiting' }).catch(() => {});
}
