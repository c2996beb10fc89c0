// Using the interface the way a person does: find a control by what it says, click it with the
// driver's real pointer events, type with real key events, and keep a picture of what was seen.
import { writeFileSync } from 'node:fs';

import { artifactPath } from './paths.mjs';
import { waitFor } from './wait.mjs';
import { Element } from './webdriver.mjs';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const CLICKABLE = 'button, a, [role="menuitem"], [role="radio"], [role="option"], label';

// Runs in the page: the first visible element matching `selector` whose own text (spaces folded)
// is `text` — or contains it when `partial` — and that is not disabled.
const FIND_BY_TEXT = `
  const [selector, text, partial] = arguments;
  const fold = (s) => s.replace(/\\s+/g, ' ').trim();
  const visible = (el) => {
    const box = el.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && getComputedStyle(el).visibility !== 'hidden';
  };
  for (const el of document.querySelectorAll(selector)) {
    const own = fold(el.textContent || '');
    if (!(partial ? own.includes(text) : own === text)) continue;
    if (!visible(el) || el.disabled || el.getAttribute('aria-disabled') === 'true' || el.hasAttribute('data-disabled')) continue;
    return el;
  }
  return null;`;

function asElement(session, value) {
  return value && value[ELEMENT_KEY] ? new Element(session, value[ELEMENT_KEY]) : null;
}

// Waits for an enabled, visible control that reads `text` and returns it.
export function findByText(session, text, { selector = CLICKABLE, partial = false, timeout = 15_000 } = {}) {
  return waitFor(async () => asElement(session, await session.execute(FIND_BY_TEXT, [selector, text, partial])), {
    timeout,
    what: `a control reading "${text}" (${selector})`,
  });
}

// Clicks what `locate` finds. A control still covered by a closing dialog or a moving panel is
// "not interactable" for a moment, so the click is tried again until `timeout`.
async function clickWhenReady(locate, { timeout = 15_000, what }) {
  return waitFor(
    async () => {
      const element = await locate();
      if (!element) return null;
      await element.click();
      return element;
    },
    { timeout, what },
  );
}

export function clickText(session, text, { selector = CLICKABLE, partial = false, timeout = 15_000 } = {}) {
  return clickWhenReady(async () => asElement(session, await session.execute(FIND_BY_TEXT, [selector, text, partial])), {
    timeout,
    what: `a click on "${text}" (${selector})`,
  });
}

export function clickCss(session, css, { timeout = 15_000 } = {}) {
  return clickWhenReady(
    async () =>
      asElement(
        session,
        await session.execute(
          `const el = document.querySelector(arguments[0]);
           return el && !el.disabled && el.getBoundingClientRect().width > 0 ? el : null;`,
          [css],
        ),
      ),
    { timeout, what: `a click on ${css}` },
  );
}

const KEY_CODES = { Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004' };

// Presses and releases one named key (Escape, Enter, Tab) as the keyboard would.
export async function pressKey(session, name) {
  const value = KEY_CODES[name];
  if (!value) throw new Error(`unknown key ${name}`);
  await session.command('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }],
  });
  await session.command('DELETE', '/actions');
}

// Replaces the content of the field `css` by typing `text` key by key.
export async function typeInto(session, css, text, { timeout = 15_000 } = {}) {
  const element = await waitFor(
    async () => asElement(session, await session.execute('return document.querySelector(arguments[0])', [css])),
    { timeout, what: `the field ${css}` },
  );
  await session.command('POST', `/element/${element.id}/clear`, {});
  await session.command('POST', `/element/${element.id}/value`, { text });
  return element;
}

// Starts keeping the page's uncaught errors and rejected promises, until the document is replaced;
// pageErrors() reads them (null when nothing is being kept).
export function watchPageErrors(session) {
  return session.execute(`
    if (window.__pageErrors) return;
    const kept = (window.__pageErrors = []);
    addEventListener('error', (event) => kept.push(String(event.message)));
    addEventListener('unhandledrejection', (event) => kept.push(String(event.reason?.message ?? event.reason)));`);
}
export const pageErrors = (session) => session.execute('return window.__pageErrors ?? null');

export const currentPath = (session) => session.execute('return location.pathname');
export const currentAddress = (session) => session.execute('return location.pathname + location.search');
export const pageText = (session) => session.execute('return document.body.innerText');

export function waitForPath(session, expected, { timeout = 20_000 } = {}) {
  const matches = typeof expected === 'string' ? (path) => path === expected : (path) => expected.test(path);
  return waitFor(async () => matches(await currentPath(session)), { timeout, what: `the window at ${expected}` });
}

export function waitForText(session, text, { timeout = 20_000 } = {}) {
  return waitFor(async () => (await pageText(session)).includes(text), { timeout, what: `"${text}" on the page` });
}

// Saves what the window shows as <artifacts>/<name>.png, for a person to look at afterwards.
export async function keepScreenshot(session, name) {
  try {
    writeFileSync(artifactPath(`${name}.png`), await session.screenshot());
  } catch (error) {
    console.warn(`screenshot ${name} failed: ${error.message}`);
  }
}
