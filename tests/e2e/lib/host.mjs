// Starting the host the ways the suites need: under WebDriver (automation mode), as a plain
// user launch (to see its own exit status), and as a short-lived second launch.
import { readlinkSync, realpathSync } from 'node:fs';

import { startWebDriver } from './driver-server.mjs';
import { artifactPath, freshDir, HOST_BINARY } from './paths.mjs';
import { ChildProcess, childPids, isRunning, run } from './process.mjs';
import { waitFor } from './wait.mjs';
import { Session } from './webdriver.mjs';

export const APP_ID = 'com.mavoli.desktop';
export const APP_ORIGIN = 'app://localhost';
// Names a running copy may hold on the session bus; a plain launch waits until both are free so it
// cannot turn into a second launch of a copy that is still shutting down.
const INSTANCE_BUS_NAMES = [`${APP_ID}.SingleInstance`, APP_ID];

// Selector of the desktop start-up overlay that the page shell draws until the interface mounts.
export const STARTUP_OVERLAY = '#desktop-startup-overlay';

// Waits until the main view has loaded a document of the embedded interface.
export async function waitForPage(session, { timeout = 30_000 } = {}) {
  await waitFor(
    async () =>
      (await session.url()).startsWith(`${APP_ORIGIN}/`) &&
      (await session.execute('return document.readyState')) === 'complete',
    { timeout, what: 'the page shell to load' },
  );
}

// Waits until the interface has mounted: the start-up overlay has been taken away.
export async function waitForMounted(session, { timeout = 30_000 } = {}) {
  await waitForPage(session, { timeout });
  await waitFor(
    async () => (await session.execute('return document.querySelector(arguments[0]) === null', [STARTUP_OVERLAY])),
    { timeout, what: 'the interface to mount (start-up overlay removed)' },
  );
}

function descendantPids(pid) {
  return childPids(pid).flatMap((child) => [child, ...descendantPids(child)]);
}

function isHostProcess(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`) === realpathSync(HOST_BINARY);
  } catch {
    return false;
  }
}

export class AutomatedHost {
  constructor(driver, session, dataDir) {
    this.driver = driver;
    this.session = session;
    this.dataDir = dataDir;
  }

  // The host process WebKitWebDriver launched for this session.
  get pid() {
    const pid = childPids(this.driver.process.pid).find(isHostProcess);
    if (!pid) throw new Error('the host launched by WebKitWebDriver is not running');
    return pid;
  }

  // Quits the way the interface's own "Quit" does, then waits until the host and WebKit's web and
  // network processes have all ended (the network process writes the page's local storage out as it
  // goes), so the next copy on the same data folder finds everything this one stored.
  async quit({ timeout = 15_000 } = {}) {
    const tree = descendantPids(this.pid).concat(this.pid);
    await this.session
      .executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__MAVOLI__.invoke('process.exit', { code: 0 });
         setTimeout(done, 200);`,
      )
      .catch(() => {});
    await waitFor(() => tree.every((pid) => !isRunning(pid)), {
      timeout,
      what: 'the host and its WebKit processes to end',
    }).catch((error) => console.warn(error.message));
    await this.close();
  }

  // Ends the session and the driver; the host goes with the driver's process group.
  async close() {
    try {
      await this.session.delete(5000);
    } catch {
      // the host may already be gone (quit by the test); the driver is stopped regardless
    }
    await this.driver.stop();
  }
}

// Starts WebKitWebDriver and a session that launches the host with --automation on `dataDir`.
// `singleInstance` makes the copy claim the single-instance name, so second launches reach it.
export async function startAutomatedHost({ name, dataDir = freshDir(), singleInstance = false, args = [] }) {
  const driver = await startWebDriver({ logFile: artifactPath(`${name}.log`) });
  try {
    const hostArgs = ['--automation', ...(singleInstance ? ['--single-instance'] : []), '--data-dir', dataDir, ...args];
    const session = await Session.create(
      driver.url,
      { browserName: 'mavoli', browserOptions: { binary: HOST_BINARY, args: hostArgs } },
      { timeout: 30_000 },
    );
    await waitForPage(session);
    return new AutomatedHost(driver, session, dataDir);
  } catch (error) {
    await driver.stop();
    throw error;
  }
}

async function busNameHasOwner(name) {
  const { stdout } = await run('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.NameHasOwner', name,
  ]);
  return stdout.includes('true');
}

// A plain launch, as from the desktop: `mavoli --data-dir DIR ARGS...`. Returns the ChildProcess.
export async function launchHost({ name, dataDir, args = [] }) {
  await waitFor(async () => !(await Promise.all(INSTANCE_BUS_NAMES.map(busNameHasOwner))).some(Boolean), {
    timeout: 10_000,
    what: 'the previous copy to release its single-instance name',
  });
  return new ChildProcess(HOST_BINARY, ['--data-dir', dataDir, ...args], { logFile: artifactPath(`${name}.log`) });
}

// A second launch handing `args` to the running copy; returns { code, signal, stdout, stderr }.
export function secondLaunch(dataDir, args, { timeout = 15_000 } = {}) {
  return run(HOST_BINARY, ['--data-dir', dataDir, ...args], { timeout });
}
