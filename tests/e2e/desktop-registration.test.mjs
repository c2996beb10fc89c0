// Registering the launcher and the mavoli:// handler for a user, as packaging/register-desktop.sh
// does it, in a throw-away home folder.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { freshDir, REPO_ROOT } from './lib/paths.mjs';
import { run } from './lib/process.mjs';

const SCRIPT = join(REPO_ROOT, 'packaging/register-desktop.sh');

function inHome(home) {
  return { env: { PATH: process.env.PATH, HOME: home }, timeout: 30_000 };
}

test('the desktop entry is valid as shipped', async () => {
  const { code, stdout, stderr } = await run('desktop-file-validate', [join(REPO_ROOT, 'packaging/mavoli.desktop')]);
  assert.equal(code, 0, stdout + stderr);
});

test('registering twice leaves one launcher for the binary and mavoli:// handled by it', async () => {
  const home = freshDir('mavoli-home-');
  const binDir = join(freshDir(), 'Mavoli Apps');
  mkdirSync(binDir);
  const binary = join(binDir, 'mavoli');
  copyFileSync('/bin/true', binary);
  chmodSync(binary, 0o755);

  for (let round = 1; round <= 2; round++) {
    const result = await run(SCRIPT, ['--user', binary], inHome(home));
    assert.equal(result.code, 0, `round ${round}: ${result.stderr}`);
  }
  const applications = join(home, '.local/share/applications');
  assert.deepEqual(readdirSync(applications).filter((f) => f.endsWith('.desktop')), ['mavoli.desktop']);
  const entry = readFileSync(join(applications, 'mavoli.desktop'), 'utf8');
  assert.match(entry, new RegExp(`^Exec="${binary}" %u$`, 'm'));
  assert.match(entry, /^MimeType=x-scheme-handler\/mavoli;$/m);

  const query = await run('xdg-mime', ['query', 'default', 'x-scheme-handler/mavoli'], inHome(home));
  assert.equal(query.stdout.trim(), 'mavoli.desktop');
  const mimeapps = readFileSync(join(home, '.config/mimeapps.list'), 'utf8');
  assert.equal(mimeapps.match(/^x-scheme-handler\/mavoli=/gm)?.length, 1, mimeapps);

  // Every shipped icon lands in the hicolor folder of its size (one icon per size).
  const iconsDir = join(REPO_ROOT, 'packaging/icons');
  const iconFiles = (dir) =>
    existsSync(dir) ? readdirSync(dir, { recursive: true }).filter((f) => /\.(png|svg)$/.test(f) && !f.includes('@2x')) : [];
  const shipped = iconFiles(iconsDir);
  const installed = iconFiles(join(home, '.local/share/icons/hicolor'));
  assert.equal(installed.length, shipped.length, `installed ${installed} for shipped ${shipped}`);
  for (const path of installed) assert.match(path, /^(?:(\d+)x\1|scalable)\/apps\/mavoli\.(png|svg)$/);
});

test('a path that is not an executable is refused and nothing is installed', async () => {
  const home = freshDir('mavoli-home-');
  const result = await run(SCRIPT, ['--user', join(home, 'no-such-binary')], inHome(home));
  assert.equal(result.code, 2);
  assert.match(result.stderr, /not an executable file/);
  assert.equal(existsSync(join(home, '.local/share/applications')), false);
});
