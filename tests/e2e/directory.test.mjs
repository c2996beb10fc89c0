// The directory end to end in the real window against the local service, as the tower's project manager:
// the e-mail lookup finds someone already on the project and blocks adding them; an account is created for
// a new person (who gets an invitation in the outbox, never a password); an existing person of a taking-part
// organisation is added from the add page with a template; a distribution group is created and that person
// placed in it; and the new person is removed from the project again. Each step is checked with the service.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { clickCss, clickText, keepScreenshot, typeInto, waitForText, watchPageErrors, pageErrors } from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { startService } from './lib/service.mjs';
import { outboxFor, serviceRequest } from './lib/service-http.mjs';
import { signInWithPassword } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const DANIEL = 'daniel.nguyen@harbourside.example';
const JAKE = 'jake.thompson@southerncross-electrical.example';
const HARBOURSIDE = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';
const TOWER = '5e2a9d7c-1f43-4b86-a0d9-8c3e6f2b1a11';
const PEOPLE = `/${HARBOURSIDE}/${TOWER}/directory/people`;
const NEW_PERSON = { email: `nina.park.${process.pid}@example.test`, firstName: 'Nina', lastName: `Park${process.pid}` };
const EXISTING = { name: 'Hannah Reid', email: 'hannah.reid@southerncross-electrical.example' };
const GROUP = `Level 12 Pour ${process.pid}`;

let service;
let host;
let cookie;

before(async () => {
  service = await startService({
    name: 'directory-service',
    args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'],
  });
  host = await startAutomatedHost({
    name: 'directory',
    dataDir: freshDir(),
    args: ['--service-url', service.url, '--extra-ca', service.caFile],
  });
  await waitForMounted(host.session);
  await signInWithPassword(host.session, DANIEL, DEMO_PASSWORD);
  await waitFor(async () => (await host.session.execute('return location.pathname')) !== '/auth', { what: 'signing in' });
  const login = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email: DANIEL, password: DEMO_PASSWORD } });
  assert.equal(login.status, 200, login.text);
  cookie = String(login.headers['set-cookie']).split(';')[0];
});
afterEach(async (t) => {
  if (host) await keepScreenshot(host.session, `directory-end-${t.name.split(' ').slice(0, 4).join('-')}`);
});
after(async () => {
  await host?.close();
  await service?.stop();
});

async function openPage(path) {
  await host.session.navigate(`${APP_ORIGIN}${path}`);
  await waitForMounted(host.session);
  await watchPageErrors(host.session);
}

async function asDaniel(path, options = {}) {
  const answer = await serviceRequest(service, path, { ...options, headers: { Cookie: cookie } });
  return { status: answer.status, body: JSON.parse(answer.text) };
}

const towerPeople = async () => (await asDaniel(`/api/project/${HARBOURSIDE}/${TOWER}/directory/people`)).body.directory;

// Chooses `label` in the kit's select whose trigger is `#id`.
async function choose(id, label) {
  await clickCss(host.session, `#${id}`);
  await clickText(host.session, label, { selector: '[role="option"]', partial: true });
  await waitFor(async () => (await host.session.execute(`return document.querySelector('#${id}')?.innerText ?? ''`)).includes(label), {
    what: `${label} chosen in #${id}`,
  });
}

const lookupLine = () =>
  host.session.execute(`return document.querySelector('[data-testid="create-account-lookup"]')?.innerText ?? null`);

test('the e-mail lookup blocks someone already on the project, and a new person gets an account and an invitation', async () => {
  const session = host.session;
  await openPage(PEOPLE);
  await waitForText(session, 'Project Directory');
  await clickText(session, 'Create Account');
  await waitForText(session, 'Create Account & Add to Project');
  assert.equal(await lookupLine(), "Enter user's email to lookup existing users");

  await typeInto(session, '#create-account-email', JAKE);
  await waitFor(async () => (await lookupLine()) === 'User is already in this project', { what: 'the lookup finding Jake on the project' });
  const blocked = await session.execute(
    `return [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.innerText.includes('Create & Add'))?.disabled`,
  );
  assert.equal(blocked, true);

  await typeInto(session, '#create-account-email', NEW_PERSON.email);
  await waitFor(async () => (await lookupLine()) === 'New person - please provide details', { what: 'the lookup of a new address' });
  await choose('create-account-organisation', 'Harbourside');
  await typeInto(session, '#create-account-first-name', NEW_PERSON.firstName);
  await typeInto(session, '#create-account-last-name', NEW_PERSON.lastName);
  await choose('create-account-template', 'Subcontractor');
  await keepScreenshot(session, 'directory-create-account');
  await clickText(session, 'Create & Add', { selector: '[role="dialog"] button' });

  await waitFor(async () => (await session.execute(`return document.querySelector('[data-testid="success-notice"]')?.innerText ?? ''`)).length > 0, {
    what: 'the success notice',
  });
  const person = (await towerPeople()).find((row) => row.email === NEW_PERSON.email);
  assert.ok(person, 'the new person is on the tower');
  assert.equal(person.permissionTemplateName, 'Subcontractor');
  const mail = await outboxFor(service, NEW_PERSON.email);
  assert.equal(mail.length, 1);
  assert.match(mail[0].body, /\/auth\/reset-password\?token=/);
  assert.deepEqual(await pageErrors(session), []);
});

test('an existing person is added from the add page and placed in a new distribution group', async () => {
  const session = host.session;
  await openPage(`${PEOPLE}/add`);
  await waitForText(session, 'Add People to Project');
  await keepScreenshot(session, 'directory-add-people');
  await clickCss(session, `button[aria-label="Add ${EXISTING.name}"]`);
  await waitForText(session, 'Select Permission Template');
  await choose('add-people-template', 'Subcontractor');
  await clickText(session, 'Add to Project', { selector: '[role="dialog"] button' });
  await waitFor(
    async () => session.execute(`return !document.querySelector('button[aria-label="Add ${EXISTING.name}"]')`),
    { what: 'the row marked as added' },
  );
  assert.ok((await towerPeople()).some((row) => row.email === EXISTING.email));

  await openPage(`/${HARBOURSIDE}/${TOWER}/directory/distribution-groups`);
  await waitForText(session, 'Distribution Groups');
  await clickText(session, 'Create Group');
  await typeInto(session, '#create-group-name', GROUP);
  await clickText(session, 'Create Group', { selector: '[role="dialog"] button' });
  await waitFor(async () => session.execute(`return !!document.querySelector('button[aria-label="Add members to ${GROUP}"]')`), {
    what: 'the new group card',
  });
  await clickCss(session, `button[aria-label="Add members to ${GROUP}"]`);
  await typeInto(session, 'input[aria-label="Search users"]', 'Hannah');
  await clickText(session, EXISTING.name, { selector: '[data-testid="member-choices"] label', partial: true });
  await keepScreenshot(session, 'directory-add-members');
  await clickText(session, 'Add 1 Member', { selector: '[role="dialog"] button' });
  await waitFor(
    async () =>
      session.execute(
        `const card = document.querySelector('section[aria-label="${GROUP}"]');
         return !!card && card.innerText.includes(${JSON.stringify(EXISTING.name)});`,
      ),
    { what: 'the member on the group card' },
  );
  await keepScreenshot(session, 'directory-distribution-groups');

  const groups = (await asDaniel(`/api/project/${HARBOURSIDE}/${TOWER}/directory/distribution-groups`)).body.groups;
  const group = groups.find((entry) => entry.name === GROUP);
  assert.ok(group, 'the group is stored');
  assert.deepEqual(
    group.members.map((member) => member.email),
    [EXISTING.email],
  );
  assert.deepEqual(await pageErrors(session), []);
});

test('a subcontractor organisation is created with its administrator only at the confirmation', async () => {
  const session = host.session;
  const name = `Acme Scaffolding ${process.pid}`;
  const director = `dee.${process.pid}@acme.example`;
  await openPage(PEOPLE);
  await clickText(session, 'Create Account');
  await clickText(session, "Can't find their organisation? Create a new one");
  await waitForText(session, 'Step 1 of 2');
  await typeInto(session, '#new-organisation-name', name);
  await typeInto(session, '#new-organisation-director-email', director);
  await waitForText(session, 'New user - please provide details');
  await typeInto(session, '#new-organisation-director-first-name', 'Dee');
  await choose('new-organisation-director-template', 'Subcontractor');
  await clickText(session, 'Continue', { selector: '[role="dialog"] button' });
  await waitForText(session, 'Step 2 of 2');
  await clickText(session, 'Skip', { selector: '[role="dialog"] button' });
  await waitForText(session, 'What will happen');
  await keepScreenshot(session, 'directory-new-organisation-review');
  const before = await asDaniel(`/api/organisations/search?name=${encodeURIComponent(name)}`);
  assert.deepEqual(before.body.organisations, [], 'nothing is created before the confirmation');

  await clickText(session, 'Confirm & Create', { selector: '[role="dialog"] button' });
  await waitForText(session, 'Setup Complete');
  await clickText(session, 'Done', { selector: '[role="dialog"] button' });
  const after = await asDaniel(`/api/organisations/search?name=${encodeURIComponent(name)}`);
  assert.equal(after.body.organisations.length, 1);
  const dee = (await towerPeople()).find((row) => row.email === director);
  assert.ok(dee, 'the administrator is on the tower');
  assert.equal(dee.organisationName, name);
});

test('the new person is removed from the project', async () => {
  const session = host.session;
  await openPage(`${PEOPLE}?search=${encodeURIComponent(NEW_PERSON.lastName)}`);
  await waitForText(session, NEW_PERSON.email);
  await session.execute(
    `const row = [...document.querySelectorAll('[data-testid="register-row"]')].find((r) => r.innerText.includes(arguments[0]));
     row.querySelector('input[aria-label="Select row"]').click();`,
    [NEW_PERSON.email],
  );
  await clickText(session, 'Delete', { selector: 'button' });
  await clickText(session, 'Delete User', { selector: '[role="alertdialog"] button, [role="dialog"] button' });
  await waitFor(async () => !(await towerPeople()).some((row) => row.email === NEW_PERSON.email), {
    what: 'the person gone from the project',
  });
});
