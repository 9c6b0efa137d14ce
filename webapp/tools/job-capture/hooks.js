// Job mode: captures the page given as JSON in the "spec" parameter through the command named by
// "command" (capture_page, the default, or capture_page_pdf) and exports the answer as text: "ok "
// and the answer as JSON, or "error " and the message. A spec that is not JSON is passed on as the
// text itself, so the native side judges it.
import { invoke, isJob, routeParams, runJob, utf8Bytes } from '/_app/modules/job.js';

const COMMANDS = ['capture_page', 'capture_page_pdf'];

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
  runJob(async () => {
    const command = params.get('command') ?? COMMANDS[0];
    // Only the capture commands: this tool is no way to reach any other.
    if (!COMMANDS.includes(command)) {
      throw new Error(`unknown command "${command}" (this tool calls ${COMMANDS.join(', ')})`);
    }
    const args = params.has('spec') ? { spec: parsedOrText(params.get('spec')) } : {};
    const answer = await invoke(command, args).then(
      (result) => 'ok ' + JSON.stringify(result),
      (message) => 'error ' + message,
    );
    return [{ bytes: utf8Bytes(answer), filename: 'capture.txt' }];
  });
}
