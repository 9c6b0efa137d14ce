// Job mode: makes the remote request given as JSON in the "request" parameter through
// remote_fetch and exports the answer as text: "ok " and the response as JSON, or "error " and
// the message. A request that is not JSON is passed on as the text itself, so the native side
// judges it.
import { invoke, isJob, routeParams, runJob, utf8Bytes } from '/_app/modules/job.js';

function parsedOrText(text) {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export function mount() {
  const params = routeParams();
  if (!isJob(params)) return;
  const args = params.has('request') ? { request: parsedOrText(params.get('request')) } : {};
  runJob(async () => {
    const answer = await invoke('remote_fetch', args).then(
      (response) => 'ok ' + JSON.stringify(response),
      (message) => 'error ' + message,
    );
    return [{ bytes: utf8Bytes(answer), filename: 'fetch.txt' }];
  });
}
