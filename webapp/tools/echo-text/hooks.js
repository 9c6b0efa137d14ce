// Job mode: exports the "text" parameter as UTF-8 bytes under the file name "name" (default
// echo.txt). In the window it only shows the text.
import { isJob, routeParams, runJob, utf8Bytes } from '/_app/modules/job.js';

export function mount(root) {
  const params = routeParams();
  const text = params.get('text') ?? '';
  root.querySelector('.echo').textContent = text;
  if (!isJob(params)) return;
  runJob(() => [{ bytes: utf8Bytes(text), filename: params.get('name') ?? 'echo.txt' }]);
}
