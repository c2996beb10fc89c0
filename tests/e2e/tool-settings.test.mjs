// Tool settings in the real window, on a demonstration project: the documents settings page switches
// the organisation's entries off and on for the project (each step agreed by the service); a project
// without document settings shows the settings-required panel on its register, and activating the
// organisation's settings from the panel brings the register back; a project's own discipline is added
// through the dialog.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { clickCss, clickText, keepScreenshot, typeInto, waitForText } from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { startService } from './lib/service.mjs';
import { serviceRequest } from './lib/service-http.mjs';
import { signInWithPassword } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const SARAH = 'sarah.mitchell@harbourside.example';
const HARBOURSIDE = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';

let service;
let host;
let serviceCookie;
let projectId;

async function asSarah(path, options = {}) {
  const answer = await serviceRequest(service, path, { ...options, headers: { Cookie: serviceCookie } });
  return { status: answer.status, body: answer.text ? JSON.parse(answer.text) : null };
}

const documentTemplates = async () => (await asSarah(`/api/project/${HARBOURSIDE}/${projectId}/tools/document-templates`)).body;
const activeStates = (entries) => (entries ?? []).map((entry) => Boolean(entry.isActive));

before(async () => {
  service = await startService({
    name: 'tool-settings-service',
    args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'],
  });
  const login = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email: SARAH, password: DEMO_PASSWORD } });
  assert.equal(login.status, 200, login.text);
  serviceCookie = String(login.headers['set-cookie']).split(';')[0];
  const layout = await asSarah(`/api/organisation/${HARBOURSIDE}/layout`);
  projectId = (layout.body.projects ?? []).find((project) => !project.isArchived)?.projectId;
  assert.ok(projectId, `a demonstration project: ${layout.status} ${JSON.stringify(layout.body).slice(0, 400)}`);

  host = await startAutomatedHost({
    name: 'tool-settings',
    dataDir: freshDir(),
    args: ['--service-url', service.url, '--extra-ca', service.caFile],
  });
  await waitForMounted(host.session);
  await signInWithPassword(host.session, SARAH, DEMO_PASSWORD);
  await waitFor(async () => (await host.session.execute('return location.pathname')) === '/dashboard', {
    what: 'the dashboard after signing in',
  });
});

after(async () => {
  await host?.close();
  await service?.stop();
});

async function openPage(path) {
  await host.session.navigate(`${APP_ORIGIN}${path}`);
  await waitForMounted(host.session);
}

test('the tools index lists every tool and leads to the documents settings', async () => {
  await openPage(`/${HARBOURSIDE}/${projectId}/tools`);
  await waitForText(host.session, 'Manage document types, statuses, and disciplines');
  await waitForText(host.session, 'Configure site diary sections and approval workflows');
  await clickText(host.session, 'Documents', { selector: 'a' });
  await waitForText(host.session, 'Configure project-wide document types, statuses and disciplines.');
  await waitForText(host.session, 'Organisation-level Document Types (available to all projects)');
});

test('Deactivate All and Activate All switch the organisation entries for the project', async () => {
  const before = await documentTemplates();
  assert.ok(before.orgDocumentTypes.length > 0, 'the organisation keeps document types');

  for (const list of ['documentTypes', 'documentStatuses']) {
    await clickCss(host.session, `[data-testid="deactivate-all-${list}"]`);
    await waitForText(host.session, `All document ${list === 'documentTypes' ? 'types' : 'statuses'} deactivated for this project`);
  }
  const off = await documentTemplates();
  assert.deepEqual([...new Set(activeStates(off.orgDocumentTypes))], [false]);
  assert.deepEqual([...new Set(activeStates(off.orgDocumentStatuses))], [false]);
  await keepScreenshot(host.session, 'tool-settings-documents-off');

  // Without types and statuses the register asks for settings first.
  await openPage(`/${HARBOURSIDE}/${projectId}/documents/register`);
  await waitForText(host.session, 'Documents Settings Required');
  await keepScreenshot(host.session, 'tool-settings-required-panel');
  await clickText(host.session, 'Activate for Project');
  await waitForText(host.session, 'This will activate your organisation\'s existing documents templates for this project:');
  await clickText(host.session, 'Activate');
  await waitForText(host.session, 'Document settings activated for this project');
  const on = await documentTemplates();
  assert.deepEqual([...new Set(activeStates(on.orgDocumentTypes))], [true]);
  assert.deepEqual([...new Set(activeStates(on.orgDocumentStatuses))], [true]);
  await waitFor(async () => !(await host.session.execute('return document.body.innerText')).includes('Settings Required'), {
    what: 'the register in place of the panel',
  });
});

test('a project discipline is added through the dialog', async () => {
  await openPage(`/${HARBOURSIDE}/${projectId}/tools/documents`);
  const before = await documentTemplates();
  if ((before.documentDisciplines ?? []).length === 0) {
    await clickCss(host.session, '[data-testid="add-custom-documentDisciplines"]');
  } else {
    await clickText(host.session, 'Add Discipline');
  }
  await typeInto(host.session, '#entry-documentDisciplines-name', 'Fire Services');
  await clickText(host.session, 'Add Document Discipline');
  await waitForText(host.session, 'Document discipline added successfully');
  const after = await documentTemplates();
  assert.ok(after.documentDisciplines.some((entry) => entry.name === 'Fire Services' && entry.projectId === projectId));
  await keepScreenshot(host.session, 'tool-settings-documents-project-entry');
});

test('organisation mail types show their prefix and take a custom field', async () => {
  await openPage(`/${HARBOURSIDE}/tools/mail`);
  await waitForText(host.session, 'Organisation Mail Prefix');
  await waitForText(host.session, 'Configure mail types available to all projects.');
  const tools = (await asSarah(`/api/organisation/${HARBOURSIDE}/tools`)).body;
  const rfi = tools.mailTypes.find((type) => type.mailTypePrefix === 'RFI');
  assert.ok(rfi, 'the organisation keeps an RFI mail type');

  await clickCss(host.session, `[aria-label="Actions for ${rfi.name}"]`);
  await clickText(host.session, 'Manage Custom Fields');
  await waitForText(host.session, 'Add, edit, or delete custom fields for this mail type.');
  await typeInto(host.session, '#custom-field-name', 'Cost Code');
  await clickText(host.session, 'Add Field');
  await waitForText(host.session, 'Custom field created');
  const fields = (await asSarah(`/api/mail/mail-types/${rfi.id}/custom-fields`)).body.customFields;
  assert.deepEqual(fields.map((field) => field.name), ['Cost Code']);
  await keepScreenshot(host.session, 'tool-settings-mail-custom-fields');
});
