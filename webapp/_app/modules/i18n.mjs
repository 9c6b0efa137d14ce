// The tools' texts: English is in the template itself; other languages come from "i18n/<lang>.json".
const AVAILABLE = ['de', 'fr', 'ja'];

export function pickLanguage(preferred) {
  for (const tag of preferred || []) {
    const base = String(tag).toLowerCase().split('-')[0];
    if (AVAILABLE.includes(base)) return base;
  }
  return null;
}

export async function loadMessages(toolId, language) {
  if (!language) return {};
  try {
    const response = await fetch(`/tools/${encodeURIComponent(toolId)}/i18n/${language}.json`);
    return response.ok ? await response.json() : {};
  } catch {
    return {};
  }
}
