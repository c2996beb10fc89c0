// The tray seen from the desktop's side: a fake StatusNotifierWatcher accepts the host's item,
// and the item's exported menu (com.canonical.dbusmenu) is read and clicked with `gdbus`.
import { FAKE_SNI_WATCHER } from './paths.mjs';
import { ChildProcess, runChecked } from './process.mjs';
import { waitFor } from './wait.mjs';

export async function startTrayWatcher() {
  const watcher = new ChildProcess(FAKE_SNI_WATCHER, []);
  await watcher.waitForOutput(/^ready$/m, { timeout: 5000 });
  let consumed = 0;
  return {
    process: watcher,
    // The next item that registered and was not returned before: { busName, path }. Each host
    // started while the watcher runs registers one item.
    async waitForItem({ timeout = 15_000 } = {}) {
      const items = await waitFor(
        () => {
          const all = [...watcher.stdout.matchAll(/^item (\S+) (\S+)$/gm)];
          return all.length > consumed && all;
        },
        { timeout, what: 'a tray item to register with the watcher' },
      );
      const [, busName, path] = items[consumed++];
      return { busName, path };
    },
    stop: () => watcher.stop(),
  };
}

function gdbusCall(busName, path, method, ...args) {
  return runChecked('gdbus', ['call', '--session', '--dest', busName, '--object-path', path, '--method', method, '--', ...args]);
}

export async function itemProperty(item, property) {
  return gdbusCall(item.busName, item.path, 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', property);
}

// What a desktop does on the item's secondary click (the middle button on most desktops).
export function secondaryActivate(item) {
  return gdbusCall(item.busName, item.path, 'org.kde.StatusNotifierItem.SecondaryActivate', '0', '0');
}

// The item's menu object: { busName, path }.
export async function trayMenu(item) {
  const out = await itemProperty(item, 'Menu');
  const path = out.match(/objectpath '([^']+)'/)?.[1];
  if (!path) throw new Error(`the tray item has no menu path: ${out}`);
  return { busName: item.busName, path };
}

// Top-level menu entries in order: [{ id, label, type, visible, enabled }].
export async function menuLayout(menu) {
  const out = await gdbusCall(menu.busName, menu.path, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
  const prop = (props, key) => props.match(new RegExp(`'${key}': <'?((?:[^'\\\\]|\\\\.)*?)'?>`))?.[1];
  const entries = [];
  for (const [, id, props] of out.matchAll(/<\((\d+), \{(.*?)\}, (?:@av )?\[/g)) {
    entries.push({
      id: Number(id),
      label: prop(props, 'label') ?? null,
      type: prop(props, 'type') ?? 'standard',
      visible: prop(props, 'visible') !== 'false',
      enabled: prop(props, 'enabled') !== 'false',
    });
  }
  if (entries.length === 0) throw new Error(`no menu entries in layout: ${out}`);
  return entries;
}

export function clickMenuItem(menu, id) {
  return gdbusCall(menu.busName, menu.path, 'com.canonical.dbusmenu.Event', String(id), 'clicked', '<int32 0>', '0');
}

// Clicks the visible entry labelled `label`.
export async function clickMenuLabel(menu, label) {
  const entry = (await menuLayout(menu)).find((e) => e.visible && e.label === label);
  if (!entry) throw new Error(`no visible tray menu entry "${label}"`);
  return clickMenuItem(menu, entry.id);
}
