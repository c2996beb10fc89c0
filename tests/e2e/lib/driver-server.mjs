// Starts /usr/bin/WebKitWebDriver on a free local port and waits until it answers /status.
import { createServer } from 'node:net';

import { ChildProcess } from './process.mjs';
import { driverStatus } from './webdriver.mjs';
import { waitFor } from './wait.mjs';

export const WEBDRIVER_BINARY = process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Returns { url, process, stop() }. The driver's output (and that of the host it launches,
// which inherits it) goes to `logFile` when given.
export async function startWebDriver({ logFile, timeout = 10_000 } = {}) {
  let lastError;
  // Another process may grab the port between our probe and the driver's bind: retry a little.
  for (let attempt = 0; attempt < 3; attempt++) {
    const port = await freePort();
    const driver = new ChildProcess(WEBDRIVER_BINARY, [`--port=${port}`, '--host=local'], { logFile });
    const url = `http://127.0.0.1:${port}`;
    try {
      await waitFor(async () => driver.running && (await driverStatus(url)).ready, {
        timeout,
        interval: 50,
        what: `WebKitWebDriver /status on port ${port}`,
      });
      return { url, process: driver, stop: () => driver.stop() };
    } catch (error) {
      lastError = error;
      await driver.stop();
    }
  }
  throw lastError;
}
