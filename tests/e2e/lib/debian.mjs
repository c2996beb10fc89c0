// The Debian package database as the update suite sees it: what is installed, installing and
// removing a package file with apt, and the files and control fields of a package file.
import { readdirSync, readFileSync } from 'node:fs';

import { run, runChecked } from './process.mjs';
import { waitFor } from './wait.mjs';

const APT_ENV = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
// Another apt run on the machine holds the lock for a while; wait for it instead of failing.
const APT_LOCK_WAIT = ['-o', 'DPkg::Lock::Timeout=120'];

export const runningAsRoot = () => process.getuid?.() === 0;

// The installed version of `name`, or null when it is not installed (removed, never installed).
export async function installedVersion(name) {
  const { code, stdout } = await run('dpkg-query', ['-W', '-f=${Status}\t${Version}', name]);
  if (code !== 0) return null;
  const [status, version] = stdout.split('\t');
  return status === 'install ok installed' ? version : null;
}

// Whether dpkg still keeps any record of `name` (a removed package with a postrm keeps one).
export async function dpkgKnows(name) {
  return (await run('dpkg-query', ['-W', name])).code === 0;
}

export function aptInstall(file, { recommends = false } = {}) {
  const args = ['install', '-y', ...APT_LOCK_WAIT, ...(recommends ? [] : ['--no-install-recommends']), file];
  return runChecked('apt-get', args, { env: APT_ENV, timeout: 300_000 });
}

export function aptRemove(...names) {
  return runChecked('apt-get', ['remove', '-y', ...APT_LOCK_WAIT, ...names], { env: APT_ENV, timeout: 300_000 });
}

// Packages marked as installed only to satisfy another one.
export async function automaticallyInstalled() {
  return new Set((await runChecked('apt-mark', ['showauto'], { timeout: 30_000 })).split('\n').filter(Boolean));
}

// Every path the installed package `name` owns, as dpkg lists them.
export async function ownedPaths(name) {
  return (await runChecked('dpkg', ['-L', name])).split('\n').filter((line) => line.startsWith('/'));
}

// Control fields of a package file, e.g. controlFields(deb, 'Version', 'Depends').
export async function controlFields(file, ...fields) {
  const out = await runChecked('dpkg-deb', ['--field', file, ...fields]);
  if (fields.length === 1) return { [fields[0]]: out.trim() };
  const values = {};
  for (const line of out.split('\n')) {
    const match = line.match(/^([\w-]+): (.*)$/);
    if (match) values[match[1]] = match[2];
  }
  return values;
}

// The package names a relation field lists ("a (>= 1), b | c" -> ["a", "b", "c"]).
export function relationNames(field = '') {
  return field
    .split(/[,|]/)
    .map((part) => part.trim().split(/[\s(]/)[0])
    .filter(Boolean);
}

// Regular files and symlinks in a package file, without the leading ".", e.g. "/usr/bin/mavoli".
export async function packagedFiles(file) {
  const listing = await runChecked('dpkg-deb', ['--contents', file]);
  return listing
    .split('\n')
    .filter((line) => /^[-l]/.test(line))
    .map((line) => line.slice(line.indexOf('./') + 1).replace(/ -> .*$/, ''));
}

// Waits until no process is running a command line that mentions `marker` (e.g. the apt-get the
// program started for its own update, whose argument lies under the program's data folder).
export function waitForNoProcessMentioning(marker, { timeout = 180_000, what } = {}) {
  const mentioning = () =>
    readdirSync('/proc')
      .filter((entry) => /^\d+$/.test(entry) && Number(entry) !== process.pid)
      .filter((entry) => {
        try {
          return readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(marker);
        } catch {
          return false; // ended while we looked
        }
      });
  return waitFor(() => mentioning().length === 0, { timeout, interval: 250, what: what ?? `no process mentioning ${marker}` });
}
