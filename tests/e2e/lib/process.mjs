// Child processes for the suites. Each one is started in its own process group so that stopping
// it also ends whatever it spawned (WebKitWebDriver -> host -> WebKit helper processes). Every
// process started here is remembered and killed when the test process ends, whatever the outcome.
import { spawn } from 'node:child_process';
import { createWriteStream, readdirSync, readFileSync } from 'node:fs';

import { withTimeout } from './wait.mjs';

const running = new Set();

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // already gone
  }
}

function killEverything() {
  for (const proc of running) killGroup(proc.pid, 'SIGKILL');
}
process.on('exit', killEverything);
// The test runner stops a file that overruns its time with a signal; exit handlers do not run then.
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.once(signal, () => {
    killEverything();
    process.exit(128 + (signal === 'SIGTERM' ? 15 : 2));
  });
}

export class ChildProcess {
  constructor(command, args, { env = process.env, cwd, logFile } = {}) {
    this.command = command;
    this.args = args;
    this.stdout = '';
    this.stderr = '';
    this.lineWaiters = [];
    this.log = logFile ? createWriteStream(logFile, { flags: 'a' }) : null;
    this.child = spawn(command, args, { env, cwd, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    this.pid = this.child.pid;
    running.add(this);
    this.exited = new Promise((resolve) => {
      this.child.on('error', (error) => {
        this.spawnError = error;
        running.delete(this);
        resolve({ code: null, signal: null, error });
      });
      // 'exit', not 'close': helpers the program spawned may hold its output pipes open a little
      // longer, and the status must not wait for them.
      this.child.on('exit', (code, signal) => {
        running.delete(this);
        this.exitStatus = { code, signal };
        resolve(this.exitStatus);
      });
    });
    this.closed = new Promise((resolve) => {
      this.child.on('error', resolve);
      this.child.on('close', () => {
        this.outputClosed = true;
        this.log?.end();
        resolve();
      });
    });
    this.child.stdout.setEncoding('utf8').on('data', (chunk) => this.#collect('stdout', chunk));
    this.child.stderr.setEncoding('utf8').on('data', (chunk) => this.#collect('stderr', chunk));
  }

  #collect(stream, chunk) {
    this[stream] += chunk;
    this.log?.write(chunk);
    for (const waiter of [...this.lineWaiters]) waiter();
  }

  get running() {
    return this.exitStatus === undefined && !this.spawnError;
  }

  // Resolves with the regex match once stdout (or stderr) contains a line matching `pattern`.
  waitForOutput(pattern, { timeout = 10_000, stream = 'stdout' } = {}) {
    return withTimeout(
      new Promise((resolve, reject) => {
        const check = () => {
          const match = this[stream].match(pattern);
          if (match) {
            this.lineWaiters = this.lineWaiters.filter((w) => w !== check);
            resolve(match);
          } else if (this.outputClosed || this.spawnError) {
            reject(new Error(`${this.command} ended (${JSON.stringify(this.exitStatus ?? this.spawnError?.message)}) ` +
              `before printing ${pattern}; ${stream}:\n${this[stream].slice(-2000)}`));
          }
        };
        this.lineWaiters.push(check);
        this.closed.then(check);
        check();
      }),
      timeout,
      `${this.command} printing ${pattern}`,
    );
  }

  // Waits for the exit status; kills the group and rejects when it takes longer than `timeout`.
  async waitForExit(timeout = 10_000) {
    try {
      return await withTimeout(this.exited, timeout, `${this.command} ${this.args.join(' ')} exiting`);
    } catch (error) {
      await this.stop();
      throw error;
    }
  }

  // SIGTERM to the whole group, then SIGKILL after `grace` ms. Always ends with the group gone.
  async stop(grace = 3000) {
    if (!this.running) {
      killGroup(this.pid, 'SIGKILL'); // helpers left behind by a leader that already ended
      return this.exitStatus;
    }
    killGroup(this.pid, 'SIGTERM');
    try {
      await withTimeout(this.exited, grace, 'graceful stop');
    } catch {
      killGroup(this.pid, 'SIGKILL');
      await withTimeout(this.exited, 5000, `${this.command} after SIGKILL`);
    }
    killGroup(this.pid, 'SIGKILL');
    return this.exitStatus;
  }
}

// Runs a command to completion (bounded) and returns { code, signal, stdout, stderr }.
export async function run(command, args, { timeout = 10_000, env, cwd } = {}) {
  const proc = new ChildProcess(command, args, { env, cwd });
  const status = await proc.waitForExit(timeout);
  if (status.error) throw status.error;
  await withTimeout(proc.closed, 2000, `${command} closing its output`);
  return { ...status, stdout: proc.stdout, stderr: proc.stderr };
}

// Like run(), but throws with the command's stderr when it does not exit with status 0.
export async function runChecked(command, args, options) {
  const result = await run(command, args, options);
  if (result.code !== 0) {
    throw new Error(`${command} ${args.join(' ')} exited ${result.code ?? result.signal}: ${result.stderr.trim()}`);
  }
  return result.stdout;
}

// Process ids of the direct children of `pid`, read from /proc.
export function childPids(pid) {
  const children = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name may contain spaces; the parent id is the second field after ")".
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) children.push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  return children;
}

// Alive and not a zombie waiting for its parent.
export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}
