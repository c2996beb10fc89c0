// Making releases the way a release manager does: a minisign key pair, Debian packages built by
// scripts/build-deb.sh and published into a service's releases folder by scripts/publish-release.sh.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { artifactPath, BUILD_DIR, REPO_ROOT } from './paths.mjs';
import { ChildProcess, runChecked } from './process.mjs';

// A key pair without a password (-W), so nothing prompts. `publicKey` is base64 of the .pub file,
// the form the program's build setting takes.
export async function generateSigningKey(dir) {
  const publicFile = join(dir, 'release.pub');
  const secretFile = join(dir, 'release.key');
  await runChecked('minisign', ['-G', '-W', '-p', publicFile, '-s', secretFile], { timeout: 30_000 });
  return { publicFile, secretFile, publicKey: readFileSync(publicFile).toString('base64') };
}

// The interface build the suite's own build folder embeds, so packages carry the same interface.
export function configuredWebBuild(buildDir = BUILD_DIR) {
  const cache = join(buildDir, 'CMakeCache.txt');
  if (!existsSync(cache)) return null;
  return readFileSync(cache, 'utf8').match(/^MAVOLI_CLIENT_BUILD_DIR:PATH=(.*)$/m)?.[1] ?? null;
}

// Runs scripts/build-deb.sh; returns { path, log } where log is everything the build printed.
export async function buildDeb({ buildDir, outDir, version, publicKey, webBuild, logName, timeout = 30 * 60_000 }) {
  const args = ['--version', version, '--public-key', publicKey];
  if (webBuild) args.push('--web-build', webBuild);
  const build = new ChildProcess(join(REPO_ROOT, 'scripts/build-deb.sh'), [...args, buildDir, outDir], {
    logFile: artifactPath(logName),
  });
  const { code, signal } = await build.waitForExit(timeout);
  await build.closed;
  if (code !== 0) {
    throw new Error(`build-deb.sh ${version} exited ${code ?? signal}; see ${artifactPath(logName)}:\n${build.stderr.slice(-3000)}`);
  }
  const path = build.stdout.trim().split('\n').pop();
  if (!path || !existsSync(path)) throw new Error(`build-deb.sh ${version} printed no package path: ${build.stdout}`);
  return { path, log: build.stdout + build.stderr };
}

// Object files a build log says were compiled, e.g. "host/CMakeFiles/mavoli_host_support.dir/src/support/version.cpp.o".
export function compiledObjects(log) {
  return [...log.matchAll(/Building CXX object (\S+)/g)].map((match) => match[1]);
}

// Signs `packageFile` and makes it the service's latest release.
export function publishRelease({ version, packageFile, secretKeyFile, releasesDir, serviceUrl, notes }) {
  const args = [...(notes ? ['--notes', notes] : []), version, packageFile, secretKeyFile, releasesDir, serviceUrl];
  return runChecked(join(REPO_ROOT, 'scripts/publish-release.sh'), args, { timeout: 60_000 });
}
