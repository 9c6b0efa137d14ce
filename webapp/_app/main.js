// The stand-in application: lists the tools of the catalog and opens one by its hash route
// ("#/tool/<id>"). Each concern lives in its own module so later features plug in beside them.
import { loadToolIndex } from './modules/catalog.js';
import { currentRoute, onRouteChange } from './modules/router.js';
import { renderToolList, renderTool, renderMessage } from './modules/views.js';
import { setStatus } from './modules/status.js';
import { startDesktopEvents } from './modules/desktop_events.js';

const view = document.getElementById('view');

async function show(route) {
  try {
    const tools = await loadToolIndex();
    if (route.name === 'tool') {
      const tool = tools.find((t) => t.id === route.id);
      if (!tool) {
        renderMessage(view, `Unknown tool "${route.id}".`);
        return;
      }
      await renderTool(view, tool);
    } else {
      renderToolList(view, tools);
    }
  } catch (error) {
    renderMessage(view, `The tools could not be loaded: ${error.message}`);
  }
}

onRouteChange(show);
show(currentRoute());
setStatus('Ready');
startDesktopEvents();
// The window's content size at start, for whoever watches the console (the tests).
console.info('zarvi-page ready ' + JSON.stringify({ width: window.innerWidth, height: window.innerHeight }));
