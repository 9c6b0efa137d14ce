// Calls into the native program. The shell installs its bridge before the page runs; until a
// feature needs it, nothing here is called, and without a bridge every call fails plainly.
export function nativeAvailable() {
  return typeof window.__ZARVI__?.invoke === 'function';
}

export function invoke(command, args = {}) {
  if (!nativeAvailable()) return Promise.reject(new Error('the native bridge is not available'));
  return window.__ZARVI__.invoke(command, args);
}

// Calls `command` every `intervalMs` and hands each answer to `onAnswer`; returns a stop function.
export function poll(command, intervalMs, onAnswer) {
  let stopped = false;
  let timer = null;
  const tick = async () => {
    try {
      onAnswer(await invoke(command));
    } catch {
      // A missed poll is retried on the next tick.
    }
    if (!stopped) timer = setTimeout(tick, intervalMs);
  };
  timer = setTimeout(tick, intervalMs);
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}
