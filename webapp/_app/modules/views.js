// Rendering of the two screens; tool pages are the tool's own template, styles and hooks.
import { toolUrl } from './catalog.js';
import { loadMessages, pickLanguage } from './i18n.mjs';

export function renderMessage(view, text) {
  view.replaceChildren(Object.assign(document.createElement('p'), { className: 'muted', textContent: text }));
}

export function renderToolList(view, tools) {
  const list = document.createElement('ul');
  list.className = 'grid';
  for (const tool of tools) {
    const item = document.createElement('li');
    item.className = 'card';
    const link = document.createElement('a');
    link.href = `#/tool/${encodeURIComponent(tool.id)}`;
    const icon = Object.assign(document.createElement('img'), { src: toolUrl(tool.id, 'icon.svg'), alt: '' });
    const text = document.createElement('div');
    text.append(Object.assign(document.createElement('h2'), { textContent: tool.name }),
                Object.assign(document.createElement('p'), { className: 'muted', textContent: tool.description }));
    link.append(icon, text);
    item.append(link);
    list.append(item);
  }
  view.replaceChildren(list);
}

export async function renderTool(view, tool) {
  const [template, messages] = await Promise.all([
    fetch(toolUrl(tool.id, 'template.html')).then((r) => r.text()),
    loadMessages(tool.id, pickLanguage(navigator.languages)),
  ]);
  const section = document.createElement('section');
  section.className = 'tool';
  section.dataset.tool = tool.id;
  section.innerHTML = template;
  const styles = Object.assign(document.createElement('link'), { rel: 'stylesheet', href: toolUrl(tool.id, 'styles.css') });
  view.replaceChildren(styles, section);
  for (const node of section.querySelectorAll('[data-i18n]')) {
    const text = messages[node.dataset.i18n];
    if (text) node.textContent = text;
  }
  const hooks = await import(toolUrl(tool.id, 'hooks.js'));
  hooks.mount?.(section);
}
