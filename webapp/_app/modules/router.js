// Hash routes: "#/" lists the tools, "#/tool/<id>?<params>" opens one tool with its parameters.
export function parseRoute(hash) {
  const path = hash.replace(/^#/, '') || '/';
  const match = /^\/tool\/([^/?]+)(?:\?(.*))?$/.exec(path);
  if (match) {
    return { name: 'tool', id: decodeURIComponent(match[1]), params: new URLSearchParams(match[2] || '') };
  }
  return { name: 'home' };
}

export function currentRoute() {
  return parseRoute(window.location.hash);
}

export function onRouteChange(listener) {
  window.addEventListener('hashchange', () => listener(currentRoute()));
}
