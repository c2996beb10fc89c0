// The window-state file the host writes at exit, in the configuration folder under --data-dir.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const windowStatePath = (dataDir) => join(dataDir, 'config', '.window-state.json');

export function readWindowState(dataDir) {
  return JSON.parse(readFileSync(windowStatePath(dataDir), 'utf8'));
}

export function writeWindowStateFile(dataDir, contents) {
  mkdirSync(join(dataDir, 'config'), { recursive: true });
  writeFileSync(windowStatePath(dataDir), contents);
}
