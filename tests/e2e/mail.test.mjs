// Project mail in the real window against the local service's demonstration mail: a mail composed
// to a person and a distribution group with a document reference and an uploaded file, sent, with
// one outbox entry per recipient; its status changed and the change in its history; a draft with
// an attachment saved, left and found again; and a message carrying script, handler, link and SVG
// payloads shown as harmless text and markup.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { clickCss, clickText, keepScreenshot, pressKey, typeInto, waitForText } from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { startService } from './lib/service.mjs';
import { outboxFor, serviceRequest } from './lib/service-http.mjs';
import { signInWithPassword } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const SARAH = 'sarah.mitchell@harbourside.example';
const HARBOURSIDE = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';

let service;
let host;
let cookie;
let projectId;
let compose;

async function asSarah(path, options = {}) {
  const answer = await serviceRequest(service, path, { ...options, headers: { Cookie: cookie, ...(options.headers ?? {}) } });
  return { status: answer.status, body: answer.text ? JSON.parse(answer.text) : null };
}

const mailAddress = (tail = '') => `/${HARBOURSIDE}/${projectId}/mail${tail}`;
const composePath = () => `/api/project/${HARBOURSIDE}/${projectId}/mail/create`;

before(async () => {
  service = await startService({ name: 'mail-service', args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'] });
  const login = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email: SARAH, password: DEMO_PASSWORD } });
  assert.equal(login.status, 200, login.text);
  cookie = String(login.headers['set-cookie']).split(';')[0];

  // The project with the most demonstration mail is the one the suite works in.
  const layout = await asSarah(`/api/organisation/${HARBOURSIDE}/layout`);
  let most = -1;
  for (const project of layout.body.projects ?? []) {
    const id = project.id ?? project.projectId;
    const inbox = await asSarah(`/api/project/${HARBOURSIDE}/${id}/mail/inbox`);
    const count = inbox.body?.inboxData?.items?.length ?? 0;
    if (count > most) [most, projectId] = [count, id];
  }
  assert.ok(most > 0, 'the demonstration project has mail');
  compose = (await asSarah(composePath())).body;
  assert.ok(compose.mailTypes.length > 0 && compose.mailStatuses.length > 0, 'mail is configured on the project');

  host = await startAutomatedHost({ name: 'mail', dataDir: freshDir(), args: ['--service-url', service.url, '--extra-ca', service.caFile] });
  await waitForMounted(host.session);
  await signInWithPassword(host.session, SARAH, DEMO_PASSWORD);
  await waitFor(async () => (await host.session.execute('return location.pathname')) === '/dashboard', { what: 'the dashboard' });
});

after(async () => {
  await host?.close();
  await service?.stop();
});

async function openPage(path) {
  await host.session.navigate(`${APP_ORIGIN}${path}`);
  await waitForMounted(host.session);
}

// Writes a file to disk and hands its path to the picker's file field, as a person choosing it would.
async function chooseFile(name, bytes) {
  const path = join(freshDir('chosen'), name);
  writeFileSync(path, bytes);
  const field = await host.session.findElement('[data-testid="attachment-picker"] input[type="file"]');
  await host.session.command('POST', `/element/${field.id}/value`, { text: path });
}

async function typeMessage(text) {
  await clickCss(host.session, '.ProseMirror');
  const editor = await host.session.findElement('.ProseMirror');
  await host.session.command('POST', `/element/${editor.id}/value`, { text });
}

async function chooseRecipient(field, label) {
  await clickCss(host.session, `#mail-${field}`);
  await clickText(host.session, label, { selector: '[role="option"]', partial: true });
  await pressKey(host.session, 'Escape');
}

test('a mail to a person and a distribution group with a document reference and a file reaches each recipient once', async () => {
  const session = host.session;
  const me = compose.usersByOrg.flatMap((organisation) => organisation.users).find((user) => user.email === SARAH);
  const people = compose.usersByOrg.flatMap((organisation) => organisation.users).filter((user) => user.email !== SARAH);
  const group = compose.distributionGroups.find((entry) => entry.memberCount > 0);
  assert.ok(people.length > 0 && group, 'people and a distribution group to write to');
  const members = (await asSarah(`/api/directory/distribution-groups/${group.id}/members`)).body.members;
  // The person is also a member of the group when there is one, so the merge must count them once.
  const person = people.find((user) => members.some((member) => member.organisationUserId === user.organisationUserId)) ?? people[0];
  const expected = [...new Set([person.email, ...members.map((member) => member.user.email)])];
  const type = compose.mailTypes[0];
  const subject = `Slab edge detail level 3 ${Date.now()}`;

  await openPage(mailAddress(`/create?type=${encodeURIComponent(type.id)}`));
  await waitForText(session, 'New Mail');
  await chooseRecipient('to', `${person.firstName} ${person.lastName}`);
  await chooseRecipient('to', group.name);
  await typeInto(session, '#mail-subject', subject);
  await typeMessage('Please confirm the slab edge detail before the pour.');

  await clickText(session, 'Add Attachment');
  await clickText(session, 'Documents', { selector: '[data-testid="attachment-picker"] nav button', partial: true });
  // The picker's scrolling table confuses the driver's hit test, so the row gets its click from the page.
  await waitFor(
    async () =>
      session.execute(`const row = document.querySelector('[data-testid="attachment-picker"] [data-testid="picker-row"]');
        if (!row) return false;
        row.scrollIntoView({ block: 'center' });
        row.click();
        return true;`),
    { what: 'a document row in the picker' },
  );
  await clickText(session, 'Local Files', { selector: '[data-testid="attachment-picker"] nav button', partial: true });
  await chooseFile('pour-schedule.txt', Buffer.from('Pour 1: Level 3 slab, 06:00\n'));
  await clickText(session, 'Attach (2)', { partial: true });
  await waitForText(session, 'Uploaded pour-schedule.txt');
  await waitFor(async () => (await session.execute('return document.querySelectorAll(\'[data-testid="mail-attachments"] li\').length')) === 2, {
    what: 'two attachments on the form',
  });

  await clickText(session, 'Send Mail');
  await waitFor(async () => /\/mail\/[^/]+$/.test(await session.execute('return location.pathname')) && !(await session.execute('return location.pathname')).endsWith('/create'), {
    what: 'the sent mail page',
    timeout: 20_000,
  });
  await waitForText(session, subject);
  await keepScreenshot(session, 'mail-sent');

  const mailId = (await session.execute('return location.pathname')).split('/').pop();
  const item = (await asSarah(`/api/project/${HARBOURSIDE}/${projectId}/mail/${mailId}`)).body;
  assert.deepEqual(item.attachments.map((attachment) => attachment.attachmentType).sort(), ['document-reference', 'local']);
  const recipients = item.recipients.filter((recipient) => recipient.type === 'to').map((recipient) => recipient.user.email);
  assert.deepEqual(recipients, expected, 'the person first, then the group members, each once');

  for (const email of expected.filter((address) => address !== me?.email)) {
    const messages = await waitFor(async () => {
      const found = (await outboxFor(service, email)).filter((message) => String(message.subject ?? '').includes(subject) || String(message.body ?? '').includes(subject));
      return found.length > 0 ? found : null;
    }, { what: `the outbox entry for ${email}` });
    assert.equal(messages.length, 1, `one entry for ${email}`);
  }
});

test('changing the status of a mail shows the change in its history', async () => {
  const session = host.session;
  const inbox = (await asSarah(`/api/project/${HARBOURSIDE}/${projectId}/mail/inbox`)).body.inboxData.items;
  const mail = inbox.find((row) => !row.isDraft);
  const status = compose.mailStatuses.find((entry) => entry.id !== mail.status?.id);
  await openPage(mailAddress(`/${mail.id}`));
  await waitForText(session, mail.subject);
  await clickText(session, 'Change Status');
  await clickText(session, status.name, { selector: '[data-testid="mail-status-dialog"] [role="option"]' });
  await clickText(session, 'Save changes');
  await waitForText(session, 'Status updated successfully');
  await clickText(session, 'History');
  await waitFor(async () => {
    const text = await session.execute('return document.querySelector(\'[data-testid="mail-status-history"]\')?.innerText ?? ""');
    return text.includes(status.name) && text.includes('Sarah') ? text : null;
  }, { what: 'the change in the status history' });
  await keepScreenshot(session, 'mail-status-history');
  await pressKey(session, 'Escape');
});

test('a draft with an attachment keeps it after leaving and coming back', async () => {
  const session = host.session;
  const subject = `Draft crane lift plan ${Date.now()}`;
  await openPage(mailAddress('/create'));
  await waitForText(session, 'New Mail');
  await clickCss(session, '#mail-type');
  await clickText(session, compose.mailTypes[0].name, { selector: '[role="option"]', partial: true });
  await typeInto(session, '#mail-subject', subject);
  await clickText(session, 'Add Attachment');
  await clickText(session, 'Local Files', { selector: '[data-testid="attachment-picker"] nav button', partial: true });
  await chooseFile('lift-plan.txt', Buffer.from('Crane lift plan, tower crane 2\n'));
  await clickText(session, 'Attach (1)', { partial: true });
  await waitForText(session, 'Uploaded lift-plan.txt');
  await clickText(session, 'Save Draft');
  await waitForText(session, 'Draft saved successfully');

  await openPage(mailAddress('/inbox'));
  await waitForText(session, 'Mail Inbox');
  const drafts = (await asSarah(`/api/project/${HARBOURSIDE}/${projectId}/mail/drafts`)).body.inboxData.items;
  const draft = drafts.find((row) => row.subject === subject);
  assert.ok(draft, 'the draft is listed');
  assert.deepEqual(draft.attachments.map((attachment) => attachment.name), ['lift-plan.txt']);

  await openPage(mailAddress('/drafts'));
  await waitForText(session, subject);
  await clickText(session, subject, { selector: 'a' });
  await waitFor(async () => (await session.execute('return document.querySelector(\'[data-testid="mail-attachments"]\')?.innerText ?? ""')).includes('lift-plan.txt'), {
    what: 'the attachment on the reopened draft',
  });
  // Leaving the page did not delete the file the saved draft refers to.
  const stored = draft.attachments[0];
  const file = await serviceRequest(service, `/api/files/mail-attachments/${stored.key.replace('mail-attachments/', '')}`, { headers: { Cookie: cookie } });
  assert.equal(file.status, 200);
  assert.equal(file.text, 'Crane lift plan, tower crane 2\n');
});

test('a message with script, handler, link and SVG payloads shows text and runs nothing', async () => {
  const session = host.session;
  const person = compose.usersByOrg.flatMap((organisation) => organisation.users).find((user) => user.email !== SARAH);
  const body = [
    '<p>Corpus start</p>',
    '<script>window.__mailProbe = "script"</script>',
    '<img src="x" onerror="window.__mailProbe = \'img\'">',
    '<a href="javascript:window.__mailProbe = \'link\'" id="probe-link">javascript link</a>',
    '<a href="JaVaScRiPt:window.__mailProbe = \'link2\'">mixed case link</a>',
    '<a href="mavoli://run">native link</a>',
    '<svg><script>window.__mailProbe = "svg script"</script><circle r="4" onload="window.__mailProbe = \'svg\'"></circle></svg>',
    '<svg onload="window.__mailProbe = \'svg onload\'"><animate onbegin="window.__mailProbe = \'animate\'" attributeName="x" dur="1s"/></svg>',
    '<iframe src="javascript:window.__mailProbe = \'frame\'"></iframe>',
    '<form action="javascript:window.__mailProbe = \'form\'"><button>Send</button></form>',
    '<p onclick="window.__mailProbe = \'click\'" style="position:fixed;inset:0">Corpus end</p>',
  ].join('');
  const subject = `Payload corpus ${Date.now()}`;
  const form = {
    mailType: compose.mailTypes[0].id,
    to: [`${person.email}|${person.organisationUserId}`],
    cc: [],
    subject,
    body,
    customFields: {},
    attachments: [],
  };
  const sent = await asSarah(`/api/projects/${projectId}/mail?action=send`, { method: 'POST', json: form });
  assert.equal(sent.status, 200, JSON.stringify(sent.body));

  await openPage(mailAddress(`/${sent.body.mailId}`));
  await waitForText(session, 'Corpus end');
  const probe = await session.execute(`
    const article = document.querySelector('[data-testid="mail-item"] article');
    document.querySelector('#probe-link')?.click();
    for (const element of article.querySelectorAll('*')) element.dispatchEvent(new Event('load'));
    article.querySelector('p:last-of-type')?.click();
    const attributes = [...article.querySelectorAll('*')].flatMap((element) => [...element.attributes].map((attribute) => attribute.name));
    const links = [...article.querySelectorAll('[href], [src], [action]')].map((element) => element.getAttribute('href') ?? element.getAttribute('src') ?? element.getAttribute('action'));
    return {
      ran: window.__mailProbe ?? null,
      scripts: article.querySelectorAll('script, iframe, form, style, object, embed').length,
      handlers: attributes.filter((name) => name.startsWith('on') || name === 'style'),
      links,
      text: article.innerText,
    };`);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await session.execute('return window.__mailProbe ?? null'), null, 'nothing ran');
  assert.equal(probe.ran, null);
  assert.equal(probe.scripts, 0);
  assert.deepEqual(probe.handlers, []);
  assert.ok(probe.links.every((link) => /^(?:https?:|mailto:|tel:|\/|x$)/i.test(link)), `links: ${probe.links.join(', ')}`);
  assert.ok(probe.text.includes('javascript link') && probe.text.includes('Corpus start'), 'the words stay readable');
  await keepScreenshot(session, 'mail-payloads');
});
