// Job mode: calls each command named in the comma-separated "names" parameter with an argument
// none of them takes, then exports one line per call: "{name} resolved {JSON}" or
// "{name} rejected {message}". The job ends through cli_write and cli_done as every job does.
import { invoke, isJob, routeParams, runJob, utf8Bytes } from '/_app/modules/job.js';

export function mount() {
  const params = routeParams();
  if (!isJob(params)) return;
  const names = (params.get('names') || '').split(',').filter(Boolean);
  runJob(async () => {
    const lines = [];
    for (const name of names) {
      const answer = await invoke(name, { unexpected: true }).then(
        (value) => 'resolved ' + JSON.stringify(value),
        (message) => 'rejected ' + message,
      );
      lines.push(name + ' ' + answer);
    }
    return [{ bytes: utf8Bytes(lines.join('\n') + '\n'), filename: 'names.txt' }];
  });
}
