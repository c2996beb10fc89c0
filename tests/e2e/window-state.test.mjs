// Window geometry survives quitting and starting again; a broken state file is ignored.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchHost } from './lib/host.mjs';
import { freshDir } from './lib/paths.mjs';
import { runChecked } from './lib/process.mjs';
import { clickMenuLabel, startTrayWatcher, trayMenu } from './lib/tray.mjs';
import { waitFor } from './lib/wait.mjs';
import { readWindowState, writeWindowStateFile } from './lib/window-state.mjs';
import { geometry, mainWindowOf, moveAndResize } from './lib/x11.mjs';

const DEFAULT_SIZE = { width: 1200, height: 800 };

let watcher;
const hosts = [];
before(async () => {
  watcher = await startTrayWatcher();
});
after(async () => {
  for (const host of hosts) await host.stop();
  await watcher?.stop();
});

async function start(name, dataDir) {
  const host = await launchHost({ name, dataDir });
  hosts.push(host);
  return { host, window: await mainWindowOf(host.pid) };
}

test('the window reopens at the position and size it had when the program quit', async () => {
  const dataDir = freshDir();
  const first = await start('window-state-first', dataDir);
  const firstGeometry = await geometry(first.window);
  assert.deepEqual({ width: firstGeometry.width, height: firstGeometry.height }, DEFAULT_SIZE, 'size on first start');

  const moved = { x: 64, y: 48, width: 1010, height: 640 };
  await moveAndResize(first.window, moved);
  await waitFor(async () => JSON.stringify(await geometry(first.window)) === JSON.stringify(moved), {
    what: 'the window to take the new geometry',
  });
  await clickMenuLabel(await trayMenu(await watcher.waitForItem()), 'Quit');
  assert.deepEqual(await first.host.waitForExit(15_000), { code: 0, signal: null });

  const saved = readWindowState(dataDir).main;
  for (const key of ['width', 'height', 'x', 'y', 'prev_x', 'prev_y', 'maximized', 'visible', 'decorated', 'fullscreen']) {
    assert.ok(key in saved, `saved state lacks "${key}": ${JSON.stringify(saved)}`);
  }
  assert.deepEqual({ x: saved.x, y: saved.y, width: saved.width, height: saved.height }, moved);
  assert.deepEqual(
    { maximized: saved.maximized, visible: saved.visible, fullscreen: saved.fullscreen },
    { maximized: false, visible: true, fullscreen: false },
  );

  const second = await start('window-state-second', dataDir);
  assert.deepEqual(await geometry(second.window), moved);
  await second.host.stop();
});

test('an unreadable state file opens the window at the default size', async () => {
  for (const contents of ['{"main": {"width": 900, "height"', '', '\u0000\u0001garbage']) {
    const dataDir = freshDir();
    writeWindowStateFile(dataDir, contents);
    const { host, window } = await start('window-state-broken', dataDir);
    const { width, height } = await geometry(window);
    assert.deepEqual({ width, height }, DEFAULT_SIZE, `state file ${JSON.stringify(contents)}`);
    assert.ok(host.running, 'the host keeps running');
    await host.stop();
  }
});

test('the window is never made smaller than 800 x 600', async () => {
  const { host, window } = await start('window-minimum', freshDir());
  await runChecked('xdotool', ['windowsize', '--sync', window, '400', '300']).catch(() => {
    // --sync waits for the asked-for size, which the window refuses; the geometry below decides
  });
  await waitFor(
    async () => {
      const { width, height } = await geometry(window);
      return width === 800 && height === 600;
    },
    { timeout: 5000, what: 'the window to settle at its minimum size' },
  );
  await host.stop();
});
