// Looking at the host's X11 windows under Xvfb with xdotool and xwininfo.
import { run, runChecked } from './process.mjs';

// Top-level windows of `pid` that are mapped (viewable).
export async function visibleWindowsOf(pid) {
  const { code, stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]);
  return code === 0 ? stdout.trim().split('\n').filter(Boolean) : [];
}

// The single mapped main window of `pid`, waited for up to `timeout` ms.
export async function mainWindowOf(pid, { timeout = 30_000 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const windows = await visibleWindowsOf(pid);
    if (windows.length === 1) return windows[0];
    if (windows.length > 1) throw new Error(`expected one visible window of pid ${pid}, found ${windows.length}`);
    if (Date.now() > deadline) throw new Error(`no visible window of pid ${pid} after ${timeout} ms`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export async function geometry(windowId) {
  const out = await runChecked('xdotool', ['getwindowgeometry', '--shell', windowId]);
  const field = (key) => Number(out.match(new RegExp(`^${key}=(-?\\d+)$`, 'm'))?.[1]);
  return { x: field('X'), y: field('Y'), width: field('WIDTH'), height: field('HEIGHT') };
}

export async function moveAndResize(windowId, { x, y, width, height }) {
  await runChecked('xdotool', ['windowmove', '--sync', windowId, String(x), String(y)]);
  await runChecked('xdotool', ['windowsize', '--sync', windowId, String(width), String(height)]);
}

export async function isViewable(windowId) {
  const out = await runChecked('xwininfo', ['-id', windowId]);
  return /Map State: IsViewable/.test(out);
}

export async function focusedWindow() {
  return (await runChecked('xdotool', ['getwindowfocus'])).trim();
}
