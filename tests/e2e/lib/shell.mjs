// Working the application shell the way a person does: signing in and out, the keyboard, the
// sidebar of the current page, the desktop tabs, and asking the host about its window.
import { clickCss, clickText, typeInto, waitForPath, waitForText } from './page-actions.mjs';
import { waitFor } from './wait.mjs';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
// WebDriver's code for the Control key.
export const CONTROL = '\uE009';
export const TABS_STORAGE_KEY = 'mavoli-desktop-tabs';

export async function signInWithPassword(session, email, password) {
  await waitForPath(session, '/auth');
  await typeInto(session, '#email', email);
  await typeInto(session, '#password', password);
  await clickCss(session, 'form button[type="submit"]');
}

// Signs out from the user menu at the foot of the sidebar and waits for the sign-in form.
export async function signOutFromUserMenu(session) {
  await clickCss(session, 'button[aria-label^="User menu"]');
  await clickText(session, 'Log out', { selector: '[role="menuitem"]' });
  await waitForPath(session, '/auth');
  await waitForText(session, 'Log in to your account');
}

// Presses the keys together (held in order, released in reverse), as a person does for Ctrl+K.
export async function pressKeys(session, keys) {
  const down = keys.map((value) => ({ type: 'keyDown', value }));
  const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }));
  await session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] });
  await session.command('DELETE', '/actions');
}

// A click with the real pointer on `element`: `button` 1 is the middle button; `withControl`
// holds Ctrl during the click.
export async function pointerClick(session, element, { button = 0, withControl = false } = {}) {
  const origin = { [ELEMENT_KEY]: element.id };
  const pointer = [
    { type: 'pause', duration: 0 },
    { type: 'pointerMove', origin, x: 0, y: 0 },
    { type: 'pointerDown', button },
    { type: 'pointerUp', button },
    { type: 'pause', duration: 0 },
  ];
  const actions = [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: pointer }];
  if (withControl) {
    const pause = { type: 'pause', duration: 0 };
    actions.push({
      type: 'key',
      id: 'keyboard',
      actions: [{ type: 'keyDown', value: CONTROL }, pause, pause, pause, { type: 'keyUp', value: CONTROL }],
    });
  }
  await session.command('POST', '/actions', { actions });
  await session.command('DELETE', '/actions');
}

// The top-level sidebar entries of the page, by title, once the sidebar has drawn.
export function sidebarEntries(session) {
  return waitFor(
    async () => {
      const titles = await session.execute(
        `return [...document.querySelectorAll('nav[aria-label="Sections"] [data-sidebar-entry]')]
           .map((li) => li.getAttribute('data-sidebar-entry'));`,
      );
      return titles.length > 0 ? titles : null;
    },
    { what: 'the sidebar entries' },
  );
}

// Opens the sidebar group `title` (if closed) and returns its sub-entries as
// [{ title, action }], `action` being the accessible name of the entry's "+" link or null.
export async function sidebarSubEntries(session, title) {
  const group = `nav[aria-label="Sections"] [data-sidebar-entry="${title}"]`;
  const expanded = await session.execute(
    `return document.querySelector(arguments[0] + ' > button')?.getAttribute('aria-expanded') ?? null;`,
    [group],
  );
  if (expanded === null) throw new Error(`the sidebar entry "${title}" has no sub-entries`);
  if (expanded !== 'true') await clickCss(session, `${group} > button`);
  return waitFor(
    () =>
      session.execute(
        `const rows = [...document.querySelectorAll(arguments[0] + ' ul li')];
         if (rows.length === 0) return null;
         return rows.map((row) => {
           const links = row.querySelectorAll('a');
           return {
             title: links[0]?.querySelector('span')?.textContent.trim() ?? '',
             action: links[1]?.getAttribute('aria-label') ?? null,
           };
         });`,
        [group],
      ),
    { what: `the sub-entries of "${title}"` },
  );
}

// Goes to `path` inside the running interface, as a link on the page would (no new page load:
// a load of the start page would bring back the stored active tab instead).
export async function followLink(session, path) {
  await session.execute(
    `const link = document.createElement('a');
     link.href = arguments[0];
     document.body.append(link);
     link.click();
     link.remove();`,
    [path],
  );
  await waitForPath(session, path);
}

// The tab strip as drawn: [{ title, active }].
export function drawnTabs(session) {
  return session.execute(
    `return [...document.querySelectorAll('[role="tablist"][aria-label="Tabs"] [role="tab"]')]
       .map((tab) => ({ title: tab.textContent.trim(), active: tab.getAttribute('aria-selected') === 'true' }));`,
  );
}

// The tabs as kept for the next start: { tabs: [{ id, url, title }], activeTabId }.
export async function storedTabs(session) {
  return JSON.parse((await session.execute('return localStorage.getItem(arguments[0])', [TABS_STORAGE_KEY])) ?? 'null');
}

// Runs a host command from the page through the interface's bridge and returns its answer.
export async function invokeHost(session, command, args = {}) {
  const answer = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__MAVOLI__.invoke(arguments[0], arguments[1])
       .then((value) => done({ value }), (error) => done({ error: String(error && error.message) }));`,
    [command, args],
  );
  if (answer.error) throw new Error(`${command}: ${answer.error}`);
  return answer.value;
}
