// The local platform service for suites that need one: fresh data folder, a free port, demo data.
import { join } from 'node:path';

import { artifactPath, freshDir, SERVICE_BINARY } from './paths.mjs';
import { ChildProcess } from './process.mjs';

// Returns { url, caFile, dataDir, process, stop() }; `url` is https://localhost:PORT.
export async function startService({ name = 'service', seed = 'demo', args = [] } = {}) {
  const dataDir = freshDir('mavoli-service-');
  const service = new ChildProcess(SERVICE_BINARY, ['--data-dir', dataDir, '--port', '0', '--seed', seed, ...args], {
    logFile: artifactPath(`${name}.log`),
  });
  try {
    const [, url] = await service.waitForOutput(/^listening on (https:\/\/localhost:\d+)\s*$/m, { timeout: 20_000 });
    return { url, caFile: join(dataDir, 'tls/ca.pem'), dataDir, process: service, stop: () => service.stop() };
  } catch (error) {
    await service.stop();
    throw error;
  }
}
