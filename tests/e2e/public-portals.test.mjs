// Public portals in the real window, signed out: the project portal shows what its settings make public,
// a settings change made by the project's administrator shows on the portal after a reload, the contact
// form sends its message (delivered to the project's contact address through the outbox), and the
// organisation portal lists the project; the portal's data call keeps the contact address private.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { clickText, keepScreenshot, pageText, typeInto, waitForText } from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { startService } from './lib/service.mjs';
import { serviceRequest } from './lib/service-http.mjs';
import { waitFor } from './lib/wait.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const SARAH = 'sarah.mitchell@harbourside.example';
const HARBOURSIDE = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';
const TOWER = '5e2a9d7c-1f43-4b86-a0d9-8c3e6f2b1a11';
const CONTACT = 'site.office@harbourside.example';

let service;
let host;
let cookie;

async function asSarah(path, options = {}) {
  const answer = await serviceRequest(service, path, { ...options, headers: { Cookie: cookie } });
  return { status: answer.status, body: answer.text ? JSON.parse(answer.text) : null };
}

const settingsPath = `/api/organisation/${HARBOURSIDE}/projects/${TOWER}/tools/public-site/settings`;

before(async () => {
  service = await startService({
    name: 'public-portals-service',
    args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing', '--dev-endpoints'],
  });
  const login = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email: SARAH, password: DEMO_PASSWORD } });
  assert.equal(login.status, 200, login.text);
  cookie = String(login.headers['set-cookie']).split(';')[0];
  host = await startAutomatedHost({
    name: 'public-portals',
    dataDir: freshDir(),
    args: ['--service-url', service.url, '--extra-ca', service.caFile],
  });
  await waitForMounted(host.session);
});

after(async () => {
  await host?.close();
  await service?.stop();
});

async function openPage(path) {
  await host.session.navigate(`${APP_ORIGIN}${path}`);
  await waitForMounted(host.session);
}

test('the project portal opens signed out and shows a settings change after a reload', async () => {
  await openPage(`/${HARBOURSIDE}-p/${TOWER}`);
  await waitForText(host.session, 'Site Induction');
  await waitForText(host.session, '0 documents available');
  assert.ok(!(await pageText(host.session)).includes('Send Message'), 'no contact form before it is set up');

  const settings = await asSarah(settingsPath);
  assert.equal(settings.status, 200, JSON.stringify(settings.body));
  const documentId = settings.body.projectDocuments[0]?.id;
  assert.ok(documentId, 'the demonstration project has registered documents');
  const saved = await asSarah(settingsPath, {
    method: 'POST',
    json: { contactEmail: CONTACT, contactPhone: '+61 2 9000 0000', publicDocumentIds: [documentId], minimumPpeIds: ['hard-hat'] },
  });
  assert.equal(saved.status, 200, JSON.stringify(saved.body));

  await openPage(`/${HARBOURSIDE}-p/${TOWER}`);
  await waitForText(host.session, '1 document available');
  await waitForText(host.session, '+61 2 9000 0000');
  await waitForText(host.session, 'Hard Hat');
  await keepScreenshot(host.session, 'public-project-portal');
});

test('the contact form sends the message to the project contact', async () => {
  await openPage(`/${HARBOURSIDE}-p/${TOWER}/contact`);
  await waitForText(host.session, 'Send a Message');
  await typeInto(host.session, '#contact-name', 'Pat Visitor');
  await typeInto(host.session, '#contact-email', 'pat@example.com');
  await typeInto(host.session, '#contact-message', 'When is the site open for deliveries?');
  await clickText(host.session, 'Send Message', { selector: 'button' });
  await waitForText(host.session, 'Message Sent');
  await waitFor(async () => {
    const outbox = await serviceRequest(service, `/dev/outbox.json?to=${encodeURIComponent(CONTACT)}`);
    return outbox.status === 200 && outbox.text.includes('When is the site open for deliveries?');
  }, { what: 'the enquiry in the outbox' });
});

test('the organisation portal lists the project and leads to it', async () => {
  await openPage(`/${HARBOURSIDE}-p`);
  await waitForText(host.session, 'Active projects within');
  await clickText(host.session, 'View Project', { selector: 'a' });
  await waitFor(async () => (await host.session.execute('return location.pathname')).includes('-p/'), { what: 'a project portal' });
  await waitForText(host.session, 'Site Induction');
});

test('the portal data call answers signed out and never gives the contact address away', async () => {
  const data = await serviceRequest(service, `/api/public/project-portal/${HARBOURSIDE}/${TOWER}`);
  assert.equal(data.status, 200, data.text);
  assert.equal(JSON.parse(data.text).project.id, TOWER);
  assert.ok(!data.text.includes(CONTACT), 'the contact address is never public');
});
