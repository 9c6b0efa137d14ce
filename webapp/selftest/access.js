// The access self-test: calls framework commands ("plugin:<name>|<command>") the way the web
// application does and reports every answer, so a test (or a person) can see what the access
// check and the file-system scope let through.
//
// Wire shapes used here:
//   plugin:path|resolve_directory {directory: "appData" | "download", path?} -> folder text
//   plugin:fs|write_text_file {path, contents, append?} -> null
//   plugin:fs|read_text_file {path} -> text
//   plugin:fs|write_file  raw body, header "x-path" = encodeURIComponent(path) -> null
//   plugin:fs|read_file {path} -> raw bytes (ArrayBuffer)
//   plugin:fs|exists / mkdir / read_dir / remove {path, recursive?}
//   plugin:event|listen {event} -> id; emit {event, payload}; the shell calls window.__zarviEvent
(function () {
  'use strict';

  function invoke(command, args, options) {
    if (!window.__ZARVI__) return Promise.reject('the native bridge is not available');
    return window.__ZARVI__.invoke(command, args, options);
  }

  // Every answer as {ok, value} or {ok, error}: a refusal is a result here, not a failure.
  function settle(promise) {
    return promise.then(
      (value) => ({ ok: true, value: value === undefined ? null : value }),
      (error) => ({ ok: false, error: typeof error === 'string' ? error : String(error && error.message || error) }));
  }

  const eventHandlers = new Map();
  window.__zarviEvent = function (message) {
    const handler = eventHandlers.get(message.id);
    if (handler) handler(message);
  };

  async function eventRoundTrip() {
    const id = await invoke('plugin:event|listen', { event: 'selftest:ping' });
    const received = new Promise((resolve) => eventHandlers.set(id, resolve));
    await invoke('plugin:event|emit', { event: 'selftest:ping', payload: { n: 1 } });
    const message = await received;
    await invoke('plugin:event|unlisten', { event: 'selftest:ping', eventId: id });
    eventHandlers.delete(id);
    return message.payload;
  }

  async function writeRaw(path, bytes) {
    return invoke('plugin:fs|write_file', bytes, { headers: { 'x-path': encodeURIComponent(path) } });
  }

  async function readRaw(path) {
    const buffer = await invoke('plugin:fs|read_file', { path });
    return Array.from(new Uint8Array(buffer));
  }

  // Runs every check; `label` only tells the report apart when several windows run it.
  async function run() {
    const appData = await invoke('plugin:path|resolve_directory', { directory: 'appData' });
    const download = await invoke('plugin:path|resolve_directory', { directory: 'download' });
    const state = appData + '/saved-state/selftest.json';
    const pack = appData + '/pack-store/pack.bin';
    const exportsFolder = download + '/Zarvi';
    const report = { appData, download, statePath: state, packPath: pack };

    report.writeText = await settle(invoke('plugin:fs|write_text_file', { path: state, contents: '{"saved":true}' }));
    report.readText = await settle(invoke('plugin:fs|read_text_file', { path: state }));
    report.writeRaw = await settle(writeRaw(pack, new Uint8Array([0, 1, 2, 254, 255])));
    report.readRaw = await settle(readRaw(pack));
    report.exportsExists = await settle(invoke('plugin:fs|exists', { path: exportsFolder }));
    report.exportsMkdir = await settle(invoke('plugin:fs|mkdir', { path: exportsFolder }));
    report.readDir = await settle(invoke('plugin:fs|read_dir', { path: appData + '/saved-state' }));
    report.outsideScope = await settle(invoke('plugin:fs|write_text_file', { path: appData + '/outside.txt', contents: 'x' }));
    report.downloadsOutside = await settle(writeRaw(download + '/stray.bin', new Uint8Array([1])));
    report.traversal = await settle(invoke('plugin:fs|write_text_file', { path: appData + '/saved-state/../outside.txt', contents: 'x' }));
    report.stat = await settle(invoke('plugin:fs|stat', { path: state }));
    report.rename = await settle(invoke('plugin:fs|rename', { oldPath: state, newPath: state + '.old' }));
    report.copyFile = await settle(invoke('plugin:fs|copy_file', { fromPath: state, toPath: state + '.copy' }));
    report.dialogOpen = await settle(invoke('plugin:dialog|open', {}));
    report.processExit = await settle(invoke('plugin:process|exit', { code: 3 }));
    report.windowTitle = await settle(invoke('plugin:window|title', {}));
    report.windowSetTitle = await settle(invoke('plugin:window|set_title', { value: 'changed' }));
    report.zoom = await settle(invoke('plugin:webview|set_webview_zoom', { value: 1.25 }));
    report.zoomBack = await settle(invoke('plugin:webview|set_webview_zoom', { value: 1 }));
    report.appName = await settle(invoke('plugin:app|name', {}));
    report.appVersion = await settle(invoke('plugin:app|version', {}));
    report.appDefaultIcon = await settle(invoke('plugin:app|default_window_icon', {}));
    report.updaterCheck = await settle(invoke('plugin:updater|check', {}));
    report.updaterInstall = await settle(invoke('plugin:updater|download_and_install', {}));
    report.notify = await settle(invoke('plugin:notification|notify', { title: 'Zarvi self-test', body: 'hello' }));
    report.deepLink = await settle(invoke('plugin:deep-link|get_current', {}));
    report.wrongCase = await settle(invoke('plugin:fs|Read_File', { path: state }));
    report.event = await settle(eventRoundTrip());

    document.getElementById('report').textContent = JSON.stringify(report, null, 2);
    return report;
  }

  // One refused call from a window that is not "main".
  async function probe() {
    return {
      fsExists: await settle(invoke('plugin:fs|exists', { path: '/' })),
      windowTitle: await settle(invoke('plugin:window|title', {})),
    };
  }

  window.accessSelftest = { run, probe };
  document.getElementById('run').addEventListener('click', () => { run(); });
})();
