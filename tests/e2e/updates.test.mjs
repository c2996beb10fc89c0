// The desktop program as people get it: a Debian package built from this tree, installed with apt,
// updating itself from the local service to a newer package signed with the release key, and
// restarting into it. A package changed after signing is refused and leaves the installed version
// alone. Installing needs root; without it only the package checks run.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startAttachableHost } from './lib/attached-host.mjs';
import {
  aptInstall,
  aptRemove,
  automaticallyInstalled,
  controlFields,
  dpkgKnows,
  installedVersion,
  ownedPaths,
  packagedFiles,
  relationNames,
  runningAsRoot,
  waitForNoProcessMentioning,
} from './lib/debian.mjs';
import { waitForMounted } from './lib/host.mjs';
import { clickText, findByText, keepScreenshot } from './lib/page-actions.mjs';
import { BUILD_DIR, freshDir, REPO_ROOT } from './lib/paths.mjs';
import { runChecked } from './lib/process.mjs';
import { buildDeb, compiledObjects, configuredWebBuild, generateSigningKey, publishRelease } from './lib/releases.mjs';
import { startService } from './lib/service.mjs';
import { waitFor } from './lib/wait.mjs';

const OLD = '0.2.12';
const NEW = '0.2.13';
const NOTES = 'Faster registers and a fixed permit print-out.';
const INSTALLED_BINARY = '/usr/bin/mavoli';
// Kept between runs so a second run only rebuilds what changed; the package folders are fresh.
const SCRATCH_BUILD = process.env.MAVOLI_E2E_DEB_BUILD_DIR ?? join(BUILD_DIR, 'e2e-updates');
const MAX_PACKAGE_BYTES = 40 * 1024 * 1024;

const phases = [];
async function timed(what, work) {
  const started = Date.now();
  try {
    return await work();
  } finally {
    phases.push(`${what}: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }
}

// --- the update dialog, read and used as a person would ---------------------------------------

const DIALOG = '[role="dialog"]';
const dialogText = (session) =>
  session.execute(`const d = document.querySelector(arguments[0]);
                   return d ? d.textContent.replace(/\\s+/g, ' ').trim() : null;`, [DIALOG]);

function waitForDialog(session, title, { timeout = 30_000 } = {}) {
  return waitFor(async () => {
    const text = await dialogText(session);
    return text?.startsWith(title) ? text : null;
  }, { timeout, what: `the update dialog showing "${title}"` });
}

const clickInDialog = (session, label, options) => clickText(session, label, { selector: `${DIALOG} button`, ...options });

// Keeps every text the dialog shows, in order, so brief states (the download's progress) can be
// checked after they have passed.
function recordDialog(session) {
  return session.execute(`
    const trail = (window.__updateDialogTrail = []);
    const note = () => {
      const d = document.querySelector(arguments[0]);
      const text = d ? d.textContent.replace(/\\s+/g, ' ').trim() : '';
      if (trail[trail.length - 1] !== text) trail.push(text);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    note();`, [DIALOG]);
}
const dialogTrail = (session) => session.execute('return window.__updateDialogTrail.splice(0)');

function invoke(session, cmd, args) {
  return session.executeAsync(
    `const [cmd, args, done] = arguments;
     window.__MAVOLI__.invoke(cmd, args).then((v) => done({ ok: v }), (e) => done({ error: String(e.message) }));`,
    [cmd, args],
  );
}

async function checkForUpdatesFromHelpMenu(session) {
  await clickText(session, 'Help', { selector: 'button' });
  await clickText(session, 'Check for Updates...', { selector: '[role="menuitem"]' });
}

// ------------------------------------------------------------------------------------------------

describe('desktop updates through the Debian package', () => {
  const packagesDir = freshDir('mavoli-packages-');
  let key;
  let oldPackage;
  let newPackage;
  let secondBuildObjects;

  before(async () => {
    const keyDir = freshDir('mavoli-release-key-');
    key = await generateSigningKey(keyDir);
    const common = { buildDir: SCRATCH_BUILD, outDir: packagesDir, publicKey: key.publicKey, webBuild: configuredWebBuild() };
    oldPackage = (await timed(`build ${OLD}`, () => buildDeb({ ...common, version: OLD, logName: 'updates-build-old.log' }))).path;
    const second = await timed(`build ${NEW}`, () => buildDeb({ ...common, version: NEW, logName: 'updates-build-new.log' }));
    newPackage = second.path;
    secondBuildObjects = compiledObjects(second.log);
  }, { timeout: 45 * 60_000 });

  after(() => {
    if (phases.length) console.log(`updates suite timings: ${phases.join('; ')}`);
  });

  test('another version rebuilds only the source holding it', () => {
    assert.deepEqual(secondBuildObjects, ['host/CMakeFiles/mavoli_host_support.dir/src/support/version.cpp.o']);
  });

  test('each package holds the stripped program, the launcher and the icons, with its dependencies', async (t) => {
    const shippedIcons = iconFiles(join(REPO_ROOT, 'packaging/icons/hicolor')).map((f) => `/usr/share/icons/hicolor/${f}`);
    for (const [file, version] of [[oldPackage, OLD], [newPackage, NEW]]) {
      const size = statSync(file).size;
      t.diagnostic(`${file}: ${(size / 1024 / 1024).toFixed(2)} MB`);
      assert.ok(size < MAX_PACKAGE_BYTES, `${file} is ${size} bytes`);

      const fields = await controlFields(file, 'Package', 'Version', 'Architecture', 'Depends', 'Recommends');
      assert.equal(fields.Package, 'mavoli');
      assert.equal(fields.Version, version);
      assert.equal(fields.Architecture, (await runChecked('dpkg', ['--print-architecture'])).trim());
      const depends = relationNames(fields.Depends);
      for (const library of ['libwebkit2gtk-4.1-0', 'libsoup-3.0-0', 'libsodium23', 'libgtk-3-0', 'ca-certificates']) {
        assert.ok(depends.includes(library), `Depends lacks ${library}: ${fields.Depends}`);
      }
      assert.ok(relationNames(fields.Recommends).includes('pkexec'), `Recommends: ${fields.Recommends}`);

      assert.deepEqual(
        (await packagedFiles(file)).sort(),
        ['/usr/bin/mavoli', '/usr/share/applications/mavoli.desktop', ...shippedIcons].sort(),
      );
    }

    // Unpacked: the program carries no symbol table or debug sections, the launcher is valid
    // and hands mavoli:// links to the program.
    const unpacked = freshDir('mavoli-unpacked-');
    await runChecked('dpkg-deb', ['-x', oldPackage, unpacked], { timeout: 60_000 });
    const sections = await runChecked('readelf', ['-S', '-W', join(unpacked, 'usr/bin/mavoli')]);
    assert.doesNotMatch(sections, /\.debug_info|\.symtab/);
    const launcher = join(unpacked, 'usr/share/applications/mavoli.desktop');
    await runChecked('desktop-file-validate', [launcher]);
    const entry = readFileSync(launcher, 'utf8');
    assert.match(entry, /^Exec=mavoli %u$/m);
    assert.match(entry, /^MimeType=.*x-scheme-handler\/mavoli;/m);

    const control = freshDir('mavoli-control-');
    await runChecked('dpkg-deb', ['-e', oldPackage, control]);
    assert.ok((statSync(join(control, 'postinst')).mode & 0o111) !== 0, 'postinst is executable');
  });

  describe('installed with apt', { skip: !runningAsRoot() && 'installing a package needs root (run the suite as root)' }, () => {
    let service;
    let host;
    let installedByUs = false;
    let recommendsBefore;
    let updatesDir; // where the program downloads packages and runs apt-get on them

    before(async () => {
      if (await dpkgKnows('mavoli')) {
        throw new Error('a mavoli package is already on this machine; remove it (apt-get purge mavoli) and run again');
      }
      recommendsBefore = new Set();
      for (const name of relationNames((await controlFields(oldPackage, 'Recommends')).Recommends)) {
        if (await installedVersion(name)) recommendsBefore.add(name);
      }
      service = await startService({ name: 'updates-service', seed: 'empty' });
    });

    after(async () => {
      // Never stop the program while its apt-get runs: that could leave dpkg half-way.
      if (updatesDir) await waitForNoProcessMentioning(updatesDir, { timeout: 240_000 }).catch(() => {});
      await host?.stop();
      await service?.stop();
      if (!recommendsBefore) return; // nothing was installed
      if (installedByUs && (await dpkgKnows('mavoli'))) await aptRemove('--purge', 'mavoli');
      // The program's own update installs with apt's defaults, Recommends included; take back what
      // that added so the machine is left as it was found.
      const automatic = await automaticallyInstalled();
      const added = [];
      for (const name of relationNames((await controlFields(oldPackage, 'Recommends')).Recommends)) {
        if (!recommendsBefore.has(name) && automatic.has(name) && (await installedVersion(name))) added.push(name);
      }
      if (added.length) await aptRemove(...added);
    });

    test(`${OLD} refuses a tampered ${NEW}, then installs the genuine one and restarts into it`, async () => {
      await timed(`apt-get install ${OLD}`, () => aptInstall(oldPackage));
      installedByUs = true;
      assert.equal(await installedVersion('mavoli'), OLD);
      const mime = readFileSync('/usr/share/applications/mimeinfo.cache', 'utf8');
      assert.match(mime, /^x-scheme-handler\/mavoli=(.*;)?mavoli\.desktop;/m);

      // Publish the release, then change one byte of the served package: its signature in the
      // manifest is still the one made for the original.
      const releasesDir = join(service.dataDir, 'releases');
      await publishRelease({
        version: NEW,
        packageFile: newPackage,
        secretKeyFile: key.secretFile,
        releasesDir,
        serviceUrl: service.url,
        notes: NOTES,
      });
      const served = join(releasesDir, 'packages', newPackage.split('/').pop());
      const genuine = readFileSync(served);
      const tampered = Buffer.from(genuine);
      tampered[tampered.length >> 1] ^= 0x01;
      replaceFile(served, tampered);

      const dataDir = freshDir();
      updatesDir = join(dataDir, 'cache', 'updates');
      host = await timed('start the installed program', () =>
        startAttachableHost({
          name: 'updates-host',
          binary: INSTALLED_BINARY,
          args: ['--automation', '--data-dir', dataDir, '--service-url', service.url, '--extra-ca', service.caFile],
        }),
      );
      let session = host.session;
      await waitForMounted(session);
      // The installed copy knows it came from the Debian package, so updates take the .deb.
      assert.deepEqual(await invoke(session, 'app.package_kind'), { ok: 'deb' });
      await recordDialog(session);

      await checkForUpdatesFromHelpMenu(session);
      const offer = await waitForDialog(session, 'Update Available');
      assert.ok(offer.includes(`v${NEW}`) && offer.includes(`(current: v${OLD})`) && offer.includes(NOTES), offer);

      await clickInDialog(session, 'Update & Restart');
      const refusal = await waitForDialog(session, 'Update Error', { timeout: 60_000 });
      assert.match(refusal, /failed verification/);
      await keepScreenshot(session, 'updates-tampered');
      assert.equal(await installedVersion('mavoli'), OLD);
      await waitForNoProcessMentioning(updatesDir, { timeout: 5000, what: 'no installer started for the tampered package' });
      assert.equal(await installedVersion('mavoli'), OLD);

      // The genuine file is served again; "Retry" downloads, verifies and installs it.
      replaceFile(served, genuine);
      await dialogTrail(session); // only what follows the retry counts
      await clickInDialog(session, 'Retry');
      await waitForDialog(session, 'Update Ready', { timeout: 120_000 });
      // "Update Ready" follows the download's "Finished" event, which comes once the package is
      // verified and before apt-get has installed it; the restart waits for the installer.
      await timed('update installed by the program', () =>
        waitForNoProcessMentioning(updatesDir, { timeout: 240_000, what: 'the program\'s apt-get run to end' }),
      );
      assert.equal(await installedVersion('mavoli'), NEW);

      const trail = await dialogTrail(session);
      const percents = trail.map((text) => text.match(/Downloading update\.\.\. (\d+)%/)?.[1]).filter(Boolean).map(Number);
      assert.ok(trail.some((text) => text.startsWith('Downloading Update...')), trail.join('\n'));
      assert.ok(percents.length > 0 && percents.at(-1) > 0, `progress seen: ${percents}`);
      assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'progress only grows');
      assert.ok(percents.every((p) => p <= 100), `progress seen: ${percents}`);
      assert.ok(trail.at(-1).startsWith('Update Ready') && trail.at(-1).includes('Mavoli will restart'), trail.at(-1));
      await keepScreenshot(session, 'updates-ready');

      // "Restart Now": the old copy ends and the new program, started in its place, is the update.
      // The click is sent once: the copy may end before the driver has answered it, and a
      // repeated click would only meet a closed session. The old copy ending is the proof.
      const oldCopy = host.process;
      const restartNow = await findByText(session, 'Restart Now', { selector: `${DIALOG} button` });
      const clickError = await restartNow.click().then(() => null, (error) => error);
      await oldCopy.waitForExit(30_000).catch((error) => {
        throw clickError ?? error;
      });
      session = await timed('restart into the update', () => host.attach({ timeout: 60_000 }));
      await waitForMounted(session);
      assert.deepEqual(await invoke(session, 'app.version'), { ok: NEW });
    });

    test('removing the package leaves none of its files and no record in dpkg', async () => {
      assert.ok(await installedVersion('mavoli'), 'the package is installed');
      const owned = await ownedPaths('mavoli');
      await host?.stop();
      host = null;
      await timed('apt-get remove', () => aptRemove('mavoli'));
      installedByUs = false;
      // Folders such as /usr/share/icons/hicolor/64x64/apps belong to other packages as well.
      assert.deepEqual(owned.filter(isFile), []);
      assert.equal(await dpkgKnows('mavoli'), false);
      assert.doesNotMatch(readFileSync('/usr/share/applications/mimeinfo.cache', 'utf8'), /mavoli/);
    });
  });
});

// Icon files under `dir`, as paths relative to it ("64x64/apps/mavoli.png").
function iconFiles(dir) {
  return readdirSync(dir, { recursive: true }).map(String).filter((path) => /\.(png|svg)$/.test(path));
}

function isFile(path) {
  try {
    return !statSync(path).isDirectory();
  } catch {
    return false;
  }
}

// Replaces `path` in one step, as a publisher would, so the service never serves a half-written
// file. The hidden staging name is one the service never serves.
function replaceFile(path, contents) {
  const staging = join(dirname(path), `.${basename(path)}.swap`);
  writeFileSync(staging, contents);
  renameSync(staging, path);
}
