// Time of day in a named zone, in the page's locale.
export function formatIn(date, zone) {
  try {
    return new Intl.DateTimeFormat(undefined, { timeZone: zone, hour: '2-digit', minute: '2-digit' }).format(date);
  } catch {
    return '–';
  }
}
