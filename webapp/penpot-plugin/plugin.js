// The plugin's entry: opens its panel.
globalThis.penpot?.ui?.open?.('Zarvi', '/penpot-plugin/index.html', { width: 320, height: 420 });
