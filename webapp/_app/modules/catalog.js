// The tool catalog, read once from "/catalog/tools/index.json".
let cached = null;

export async function loadToolIndex() {
  if (!cached) {
    cached = fetch('/catalog/tools/index.json')
      .then((response) => {
        if (!response.ok) throw new Error(`catalog answered ${response.status}`);
        return response.json();
      })
      .then((index) => index.tools);
    cached.catch(() => { cached = null; });
  }
  return cached;
}

export function toolUrl(id, file) {
  return `/tools/${encodeURIComponent(id)}/${file}`;
}
