// The real window against the local service: every request goes through the host's HTTP bridge,
// a signed-out window is sent to sign-in, a demo user signs in through the form, and the session
// cookie kept by the host survives a restart. URLs outside the service's scope are refused. The
// interface's requests take the one-round-trip path through the host's scheme, and a file picked
// in the host's chooser is uploaded to the object store by handle, from disk.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { startService } from './lib/service.mjs';
import { freshDir } from './lib/paths.mjs';
import { run, runChecked } from './lib/process.mjs';
import { waitFor } from './lib/wait.mjs';

const DEMO_EMAIL = 'sarah.mitchell@harbourside.example';
const DEMO_PASSWORD = 'Mavoli-Demo-1';
const DEMO_ORGANISATION = 'Harbourside Constructions Pty Ltd';

let service;
const dataDir = freshDir();
let host;

before(async () => {
  service = await startService({ name: 'service-session-service', args: ['--demo-password', DEMO_PASSWORD] });
});
after(async () => {
  await host?.close();
  await service?.stop();
});

const hostArgs = () => ['--service-url', service.url, '--extra-ca', service.caFile];
const currentPath = () => host.session.execute('return location.pathname');
const pageText = () => host.session.execute('return document.body.textContent');

function invoke(cmd, args) {
  return host.session.executeAsync(
    `const [cmd, args, done] = arguments;
     window.__MAVOLI__.invoke(cmd, args).then((v) => done({ ok: v }), (e) => done({ error: String(e.message) }));`,
    [cmd, args],
  );
}

test('a signed-out window is sent to sign-in by the service answer', async () => {
  host = await startAutomatedHost({ name: 'service-session-1', dataDir, args: hostArgs() });
  await waitForMounted(host.session);
  await waitFor(async () => (await currentPath()) === '/auth', { timeout: 20_000, what: 'the redirect to /auth' });
});

test('URLs outside the service scope are refused before anything is sent', async () => {
  const port = new URL(service.url).port;
  for (const url of [`http://localhost:${port}/api/layout`, 'https://example.invalid/api/layout', `https://localhost@evil.invalid:${port}/`]) {
    const answer = await invoke('http.fetch', { method: 'GET', url, headers: [], body: null });
    assert.ok(answer.error && /not allowed/.test(answer.error), `${url} → ${JSON.stringify(answer)}`);
  }
  const allowed = await invoke('http.fetch', { method: 'GET', url: `${service.url}/api/layout`, headers: [], body: null });
  assert.ok(allowed.ok && allowed.ok.rid !== undefined, JSON.stringify(allowed));
});

test('a demo user signs in through the form and sees their organisation', async () => {
  await host.session.execute(
    `const set = (el, value) => {
       el.value = value;
       el.dispatchEvent(new Event('input', { bubbles: true }));
     };
     set(document.querySelector('#email'), arguments[0]);
     set(document.querySelector('#password'), arguments[1]);
     document.querySelector('form button[type="submit"]').click();`,
    [DEMO_EMAIL, DEMO_PASSWORD],
  );
  await waitFor(async () => (await currentPath()) === '/dashboard', { timeout: 20_000, what: 'the dashboard after sign-in' });
  await waitFor(async () => (await pageText()).includes(DEMO_ORGANISATION), {
    timeout: 20_000,
    what: 'the demo organisation on the dashboard',
  });
});

test('a service request takes one round trip through the host scheme, one ticket per request', async () => {
  const answer = await host.session.executeAsync(
    `const [url, done] = arguments;
     (async () => {
       const [ticket] = await window.__MAVOLI__.invoke('http.stream_tickets', { count: 1 });
       const description = { method: 'GET', url, headers: [['Accept', 'application/json']] };
       const ask = () => fetch(window.__MAVOLI__.streamPath + ticket, {
         method: 'POST',
         headers: { 'Mavoli-Request': encodeURIComponent(JSON.stringify(description)) },
       });
       const first = await ask();
       const body = await first.json();
       const again = await ask();
       return { status: first.status, success: body.success, again: again.status, refusal: again.headers.get('Mavoli-Bridge-Error') };
     })().then(done, (e) => done({ error: String(e.message) }));`,
    [`${service.url}/api/layout`],
  );
  assert.deepEqual(answer, { status: 200, success: true, again: 502, refusal: 'unknown or used ticket' });
});

// Types `file` into the host's file chooser once it shows, and accepts it.
async function pickInChooser(file) {
  const found = await run('xdotool', ['search', '--sync', '--onlyvisible', '--name', 'Choose files'], { timeout: 30_000 });
  const dialog = found.stdout.trim().split('\n')[0];
  assert.ok(dialog, 'the file chooser did not show');
  await new Promise((resolve) => setTimeout(resolve, 500));
  await runChecked('xdotool', ['windowfocus', '--sync', dialog]);
  await runChecked('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
  await runChecked('xdotool', ['type', '--delay', '20', file]);
  await new Promise((resolve) => setTimeout(resolve, 500));
  await runChecked('xdotool', ['key', 'Return']);
}

test('a file picked in the host chooser uploads by handle and reads back intact', async () => {
  const file = join(dataDir, 'site-survey.bin');
  const bytes = randomBytes(3_000_007);
  writeFileSync(file, bytes);
  const name = `chosen-${Date.now()}.bin`;

  const uploading = host.session.executeAsync(
    `const [base, name, done] = arguments;
     (async () => {
       const bridge = window.__MAVOLI__;
       const streamed = async (description) => {
         const [ticket] = await bridge.invoke('http.stream_tickets', { count: 1 });
         return fetch(bridge.streamPath + ticket, {
           method: 'POST',
           headers: { 'Mavoli-Request': encodeURIComponent(JSON.stringify(description)) },
         });
       };
       // A file of no organisation is kept in the signed-in person's own area.
       const layout = await (await streamed({ method: 'GET', url: base + '/api/layout', headers: [] })).json();
       const key = 'users/' + layout.user.id + '/' + name;
       const [file] = await bridge.invoke('files.choose', {});
       const put = await streamed({ method: 'PUT', url: base + '/storage/' + key, headers: [], bodyFile: file.handle });
       const stored = await put.json();
       const back = await streamed({ method: 'GET', url: base + '/storage/' + key, headers: [] });
       const digest = await crypto.subtle.digest('SHA-256', await back.arrayBuffer());
       const hex = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
       const preview = await bridge.invoke('files.slice', { handle: file.handle, offset: 0, length: 16 });
       return { key, name: file.name, size: file.size, stored, status: back.status, hex, preview };
     })().then(done, (e) => done({ error: String(e.message) }));`,
    [service.url, name],
  );
  await pickInChooser(file);
  const answer = await uploading;
  assert.equal(answer.error, undefined, answer.error);
  assert.equal(answer.name, 'site-survey.bin');
  assert.equal(answer.size, bytes.length);
  assert.ok(answer.key.endsWith('/' + name), answer.key);
  assert.deepEqual(answer.stored, { success: true, key: answer.key, size: bytes.length });
  assert.equal(answer.status, 200);
  assert.equal(answer.hex, createHash('sha256').update(bytes).digest('hex'));
  assert.equal(answer.preview, bytes.subarray(0, 16).toString('base64'));
});

test('the session survives quitting and starting again', async () => {
  await host.close();
  host = await startAutomatedHost({ name: 'service-session-2', dataDir, args: hostArgs() });
  await waitForMounted(host.session);
  // The first request of the new copy already carries the stored session cookie.
  const started = await invoke('http.fetch', {
    method: 'GET',
    url: `${service.url}/api/layout`,
    headers: [['Accept', 'application/json']],
    body: null,
  });
  assert.ok(started.ok, JSON.stringify(started));
  const answer = await invoke('http.fetch_send', { rid: started.ok.rid });
  assert.equal(answer.ok?.status, 200, JSON.stringify(answer));
  await invoke('http.fetch_cancel_body', { bodyId: answer.ok.bodyId });
});
