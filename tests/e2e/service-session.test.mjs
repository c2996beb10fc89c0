// The real window against the local service: every request goes through the host's HTTP bridge,
// a signed-out window is sent to sign-in, a demo user signs in through the form, and the session
// cookie kept by the host survives a restart. URLs outside the service's scope are refused.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { startService } from './lib/service.mjs';
import { freshDir } from './lib/paths.mjs';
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
