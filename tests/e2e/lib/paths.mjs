// Where the suites find the programs they drive and put what they leave for people to look at.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const BUILD_DIR = process.env.MAVOLI_BUILD_DIR ?? join(REPO_ROOT, 'build');
export const HOST_BINARY = process.env.MAVOLI_HOST_BINARY ?? join(BUILD_DIR, 'host/mavoli');
export const SERVICE_BINARY = process.env.MAVOLI_SERVICE_BINARY ?? join(BUILD_DIR, 'service/mavoli-service');
export const FAKE_SNI_WATCHER = join(BUILD_DIR, 'tests/e2e/support/fake-sni-watcher');
export const ARTIFACTS_DIR = join(BUILD_DIR, 'e2e-artifacts');

export function artifactPath(name) {
  mkdirSync(ARTIFACTS_DIR, { recursive: true });
  return join(ARTIFACTS_DIR, name);
}

// A new empty folder removed when the test process ends (kept when MAVOLI_E2E_KEEP=1).
const madeDirs = [];
export function freshDir(prefix = 'mavoli-e2e-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  madeDirs.push(dir);
  return dir;
}
process.on('exit', () => {
  if (process.env.MAVOLI_E2E_KEEP === '1') return;
  for (const dir of madeDirs) rmSync(dir, { recursive: true, force: true });
});
