// A small W3C WebDriver client on Node's built-in fetch. Every command carries a timeout, and
// protocol errors surface as WebDriverError with the driver's error code and message.

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const DEFAULT_COMMAND_TIMEOUT = 15_000;

export class WebDriverError extends Error {
  constructor(command, status, value) {
    super(`${command}: ${value?.error ?? `HTTP ${status}`}: ${value?.message ?? ''}`.trim());
    this.name = 'WebDriverError';
    this.code = value?.error;
  }
}

async function request(serverUrl, method, path, body, timeout = DEFAULT_COMMAND_TIMEOUT) {
  const command = `${method} ${path}`;
  let response;
  try {
    response = await fetch(`${serverUrl}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    });
  } catch (error) {
    const reason = error.name === 'TimeoutError' ? `no answer within ${timeout} ms` : error.message;
    throw new Error(`WebDriver ${command}: ${reason}`);
  }
  const text = await response.text();
  let payload;
  try {
    payload = text ? JSON.parse(text) : {};
  } catch {
    throw new Error(`WebDriver ${command}: answer is not JSON: ${text.slice(0, 200)}`);
  }
  if (!response.ok) throw new WebDriverError(command, response.status, payload.value);
  return payload.value;
}

export async function driverStatus(serverUrl, timeout = 2000) {
  return request(serverUrl, 'GET', '/status', undefined, timeout);
}

export class Session {
  constructor(serverUrl, id, capabilities) {
    this.serverUrl = serverUrl;
    this.id = id;
    this.capabilities = capabilities;
  }

  // Opens a session; `browserOptions` = { binary, args } for the webkitgtk:browserOptions capability.
  static async create(serverUrl, { browserName, browserOptions }, { timeout = 30_000 } = {}) {
    const value = await request(
      serverUrl,
      'POST',
      '/session',
      { capabilities: { alwaysMatch: { browserName, 'webkitgtk:browserOptions': browserOptions } } },
      timeout,
    );
    return new Session(serverUrl, value.sessionId, value.capabilities);
  }

  command(method, path, body, timeout) {
    return request(this.serverUrl, method, `/session/${this.id}${path}`, body, timeout);
  }

  url() {
    return this.command('GET', '/url');
  }
  navigate(url) {
    return this.command('POST', '/url', { url });
  }
  refresh() {
    return this.command('POST', '/refresh', {});
  }
  title() {
    return this.command('GET', '/title');
  }

  // Runs `script` (a function body; `arguments` holds `args`) and returns its result.
  execute(script, args = [], timeout) {
    return this.command('POST', '/execute/sync', { script, args }, timeout);
  }
  // The script calls `arguments[arguments.length - 1](result)` when done.
  executeAsync(script, args = [], timeout) {
    return this.command('POST', '/execute/async', { script, args }, timeout);
  }

  async findElement(css) {
    return new Element(this, (await this.command('POST', '/element', { using: 'css selector', value: css }))[ELEMENT_KEY]);
  }
  async findElements(css) {
    const values = await this.command('POST', '/elements', { using: 'css selector', value: css });
    return values.map((value) => new Element(this, value[ELEMENT_KEY]));
  }

  // PNG bytes of the current viewport.
  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  windowRect() {
    return this.command('GET', '/window/rect');
  }
  setWindowRect(rect) {
    return this.command('POST', '/window/rect', rect);
  }

  delete(timeout = 10_000) {
    return request(this.serverUrl, 'DELETE', `/session/${this.id}`, undefined, timeout);
  }
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }
  click() {
    return this.session.command('POST', `/element/${this.id}/click`, {});
  }
  text() {
    return this.session.command('GET', `/element/${this.id}/text`);
  }
  attribute(name) {
    return this.session.command('GET', `/element/${this.id}/attribute/${encodeURIComponent(name)}`);
  }
}
