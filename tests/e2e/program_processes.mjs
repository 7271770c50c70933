// Starts the processes of the whole-program run and reads what they print: the local
// service, the test game window and the program itself.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { mkdtempSync, mkdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const SOURCE_DIR = new URL('../../', import.meta.url).pathname;

// Lines a child prints, with a wait for the first that matches.
class Lines {
  constructor(stream, name, log) {
    this.lines = [];
    this.waiters = [];
    let pending = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      pending += chunk;
      for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        if (log) process.stderr.write(`[${name}] ${line}\n`);
        this.lines.push(line);
        for (const waiter of [...this.waiters]) waiter(line);
      }
    });
  }

  waitFor(pattern, timeoutMs = 20000) {
    const found = this.lines.find((line) => pattern.test(line));
    if (found) return Promise.resolve(found.match(pattern));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`timed out waiting for ${pattern}`)), timeoutMs);
      const waiter = (line) => {
        if (!pattern.test(line)) return;
        clearTimeout(timer);
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        resolve(line.match(pattern));
      };
      this.waiters.push(waiter);
    });
  }
}

function started(command, args, { env = {}, name, logStdout = false } = {}) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
  child.out = new Lines(child.stdout, name, logStdout);
  child.err = new Lines(child.stderr, name, false);
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function startService(port) {
  const child = started('node', [join(SOURCE_DIR, 'tools/local-service/server.mjs'), '--port', String(port)], { name: 'service' });
  const [, address] = await Promise.race([
    child.out.waitFor(/^TallyRig local service: (http:\/\/\S+)/),
    child.exited.then(() => {
      throw new Error(`the local service did not start on port ${port}: ${child.err.lines.join(' ')}`);
    }),
  ]);
  child.address = address;
  return child;
}

export async function startGameWindow(program) {
  const child = started(program, ['--x', '40', '--y', '60'], { name: 'game' });
  const [, id] = await child.out.waitFor(/^window (\d+)/);
  child.windowId = id;
  return child;
}

// The program with a home and runtime folder of its own, so that its stored pages,
// session and single-instance lock belong to this run only.
export async function startProgram(program, env = {}) {
  const home = mkdtempSync(join(tmpdir(), 'tallyrig-e2e-'));
  const runtime = join(home, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  const inspectorPort = await freePort();
  const child = started(program, [], {
    name: 'tallyrig',
    env: {
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      NO_AT_BRIDGE: '1',
      ASAN_OPTIONS: 'detect_leaks=0',
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}`,
      ...env,
    },
  });
  child.inspectorAddress = `127.0.0.1:${inspectorPort}`;
  return child;
}

export function run(command, args) {
  const child = started(command, args, { name: command });
  return child.exited.then(({ code }) => ({ code, out: child.out.lines, err: child.err.lines }));
}

// The program's processes: itself and the web engine's helpers it started.
export function processTree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i += 1) {
    try {
      const children = readFileSync(`/proc/${all[i]}/task/${all[i]}/children`, 'utf8').trim();
      if (children) all.push(...children.split(/\s+/).map(Number));
    } catch {
      // the process ended meanwhile
    }
  }
  return all;
}

// CPU seconds (user + system) and resident memory (KiB) of a process tree.
export function usage(pid) {
  const ticks = 100;
  let cpu = 0;
  let rssKiB = 0;
  for (const p of processTree(pid)) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      cpu += (Number(fields[11]) + Number(fields[12])) / ticks;
      const status = readFileSync(`/proc/${p}/status`, 'utf8');
      rssKiB += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {
      // the process ended meanwhile
    }
  }
  return { cpu, rssKiB };
}
