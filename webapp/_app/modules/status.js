// The footer's status line, for notes such as the native side's answers.
export function setStatus(text) {
  const line = document.getElementById('status');
  if (line) line.textContent = text;
}
