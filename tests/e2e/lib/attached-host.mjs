// A host the suite starts itself (any binary, e.g. the installed /usr/bin/mavoli) with WebKit's
// remote inspector on a fixed local port, and WebDriver sessions attached to it there. Unlike a
// host launched by WebKitWebDriver, this one may restart itself: the new copy inherits the
// inspector address, so a fresh session can attach to whatever copy is running now.
import { freePort, startWebDriver } from './driver-server.mjs';
import { artifactPath } from './paths.mjs';
import { ChildProcess } from './process.mjs';
import { waitFor } from './wait.mjs';
import { Session } from './webdriver.mjs';

export class AttachableHost {
  constructor(process, inspectorAddress, name) {
    this.process = process;
    this.inspectorAddress = inspectorAddress;
    this.name = name;
    this.driver = null;
    this.session = null;
  }

  // Opens a session on the copy listening at the inspector address, waiting for one to listen.
  async attach({ timeout = 30_000 } = {}) {
    await this.detach();
    this.driver = await startWebDriver({ logFile: artifactPath(`${this.name}-driver.log`) });
    this.session = await waitFor(
      () =>
        Session.create(
          this.driver.url,
          { browserName: 'mavoli', browserOptions: { targetAddress: this.inspectorAddress } },
          { timeout: 10_000 },
        ),
      { timeout, interval: 500, what: `a WebDriver session on the host at ${this.inspectorAddress}` },
    );
    return this.session;
  }

  // Ends the session (if the copy is still there to answer) and the driver; the host keeps running.
  async detach() {
    try {
      await this.session?.delete(3000);
    } catch {
      // the copy behind the session is gone
    }
    this.session = null;
    await this.driver?.stop();
    this.driver = null;
  }

  // Stops the driver and the host with everything in its process group, restarted copies included.
  async stop() {
    await this.detach();
    await this.process.stop();
  }
}

// Starts `binary ARGS` with the remote inspector on a free local port (automation needs
// --automation among ARGS) and attaches a first session once the page is there.
export async function startAttachableHost({ name, binary, args = [] }) {
  const inspectorAddress = `127.0.0.1:${await freePort()}`;
  const process_ = new ChildProcess(binary, args, {
    env: { ...process.env, WEBKIT_INSPECTOR_SERVER: inspectorAddress },
    logFile: artifactPath(`${name}.log`),
  });
  const host = new AttachableHost(process_, inspectorAddress, name);
  try {
    await host.attach();
    return host;
  } catch (error) {
    await host.stop();
    throw error;
  }
}
