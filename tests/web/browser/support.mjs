// What the page tests in a real browser share: the built pages served over loopback
// HTTP, the local service started through its script, and Debian's chromium.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, mkdirSync, readFileSync, existsSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';

const here = dirname(fileURLToPath(import.meta.url));
export const REPO = join(here, '../../..');
export const WEB = join(REPO, 'web');
export const DATA = join(REPO, 'tests/data/web');

export function artifactsDir() {
  const dir = process.env.TALLYRIG_WEB_ARTIFACTS || join(tmpdir(), 'tallyrig-web-artifacts');
  mkdirSync(dir, { recursive: true });
  return dir;
}

const webRequire = createRequire(join(WEB, 'package.json'));

// Builds the pages the way the program's build does: `npm run build -- --outDir DIR`.
export async function buildPages() {
  const outDir = mkdtempSync(join(tmpdir(), 'tallyrig-pages-'));
  const code = await new Promise((resolve) => {
    const child = spawn('npm', ['run', 'build', '--silent', '--', '--outDir', outDir, '--logLevel', 'warn'], {
      cwd: WEB,
      stdio: ['ignore', 'inherit', 'inherit'],
    });
    child.on('exit', resolve);
  });
  if (code !== 0) throw new Error(`page build failed with ${code}`);
  return outDir;
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.png': 'image/png', '.woff2': 'font/woff2' };

// Serves a folder of built pages; closing the server removes the folder.
export async function servePages(dir) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = join(dir, path);
    if (!file.startsWith(dir) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: async () => {
      await new Promise((r) => server.close(r));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Starts tools/local-service/server.mjs on a free port and reads its address line.
export async function startLocalService() {
  const child = spawn(process.execPath, [join(REPO, 'tools/local-service/server.mjs'), '--port', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout });
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('local service did not start')), 10000);
    lines.on('line', (line) => {
      const match = /^TallyRig local service: (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`local service exited with ${code}`)));
  });
  return {
    origin,
    control: (patch) => fetch(`${origin}/__control`, { method: 'POST', body: JSON.stringify(patch) }).then((r) => r.json()),
    log: () => fetch(`${origin}/__log`).then((r) => r.json()),
    stop: () =>
      new Promise((resolve) => {
        child.once('exit', resolve);
        child.kill('SIGTERM');
      }),
  };
}

export async function launchBrowser() {
  const { chromium } = webRequire('playwright-core');
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
}

export function readData(name) {
  return JSON.parse(readFileSync(join(DATA, name), 'utf8'));
}

// Builds and serves the pages, starts the local service and the browser before the
// file's tests, and stops them after; the returned object's fields are set once its
// tests run.
export function browserSuite() {
  const suite = { pages: null, service: null, browser: null };
  before(async () => {
    suite.pages = await servePages(await buildPages());
    suite.service = await startLocalService();
    suite.browser = await launchBrowser();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.service?.stop();
    await suite.pages?.close();
  });
  return suite;
}
