// Job mode: two cli_write calls, then done. To standard output the parts follow each other; to
// a file the second replaces the first.
import { isJob, routeParams, runJob, utf8Bytes } from '/_app/modules/job.js';

export function mount() {
  if (!isJob(routeParams())) return;
  runJob(() => [
    { bytes: utf8Bytes('part one\n'), filename: 'parts.txt' },
    { bytes: utf8Bytes('part two\n'), filename: 'parts.txt' },
  ]);
}
