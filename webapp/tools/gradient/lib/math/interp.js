// Linear interpolation of colour channels.
export function mix(a, b, t) {
  return a.map((value, i) => Math.round(value + (b[i] - value) * t));
}
