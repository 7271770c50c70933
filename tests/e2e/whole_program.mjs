// The whole program end to end on a private desktop (run by tests/support/desktop-session.sh):
// the local service, a test game window showing a Doudizhu hand and the program. Logs
// in, picks the game window with a synthetic click, starts counting, checks on the
// overlay that each seat's play appears and the unseen count drops, stops, closes the
// game window and sees it reported; then a program without the service and one without
// a display fail with a clear message.
//   node --experimental-websocket whole_program.mjs --program P --game-window G --artifacts DIR
//        [--measure-seconds N] [--soak-minutes M]
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { PageInspector, listPages } from './page_inspector.mjs';
import { run, startGameWindow, startProgram, startService, usage } from './program_processes.mjs';
import { logInThroughService } from '../web/browser/service_login.mjs';

const { values: options } = parseArgs({
  options: {
    program: { type: 'string' },
    'game-window': { type: 'string' },
    artifacts: { type: 'string', default: 'e2e-artifacts' },
    'measure-seconds': { type: 'string', default: '0' },
    'soak-minutes': { type: 'string', default: '0' },
  },
});
const FRAME_MS = 1000 / 15;
// The pages' built-in service address.
const SERVICE_PORT = 38080;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const step = (text) => writeSync(2, `-- ${text}\n`);
mkdirSync(options.artifacts, { recursive: true });

const pageStore = `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('app')`;
const pageRouter = `document.querySelector('#app').__vue_app__.config.globalProperties.$router`;

async function waitForPages(address) {
  for (let i = 0; i < 200; i += 1) {
    try {
      const pages = await listPages(address);
      if (pages.some((p) => p.url.includes('index.html')) && pages.some((p) => p.url.includes('overlayV2'))) return;
    } catch {
      // the inspector server is not up yet
    }
    await sleep(100);
  }
  throw new Error('the program showed no pages');
}

// The main page with its toasts recorded. The page talks to the service at its built-in
// address (the program lets its pages load nothing else, so no other address can be
// given to a page that has started).
async function openMainPage(address) {
  const main = await PageInspector.open(address, 'index.html');
  await main.waitFor(`!!document.querySelector('#app')?.__vue_app__`);
  await main.evaluate(`(() => {
    window.__e2eToasts = [];
    new MutationObserver(() => {
      const toast = document.querySelector('.app-toast');
      if (toast && window.__e2eToasts.at(-1) !== toast.textContent) window.__e2eToasts.push(toast.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    return true;
  })()`);
  return main;
}

// Clicked after the answer went back: a native call the click makes may hold the
// page's thread (the window picker does, until the pick ends).
const click = (selector) => `(() => { const b = document.querySelector(${JSON.stringify(selector)}); if (!b || b.disabled) return false;
  setTimeout(() => b.click(), 50); return true; })()`;

async function logIn(main, serviceAddress) {
  const user = await logInThroughService(serviceAddress);
  await main.evaluate(`(() => { const s = ${pageStore}; s.setLoginUser({ userId: ${JSON.stringify(user.userId)}, phoneNo: '13900002222' });
    s.setAuthorization(${JSON.stringify(user.authorization)}); ${pageRouter}.push('/start'); return true; })()`);
  await main.waitFor(`location.hash === '#/start'`);
}

async function choosePlatform(main) {
  await main.waitFor(click('[data-test=add-platform]'), { what: 'the platform button' });
  await main.waitFor(`(() => { const i = document.querySelector('[data-test=platform-search]'); if (!i) return false;
    i.value = '本地棋牌'; i.dispatchEvent(new Event('input')); return true; })()`);
  await main.waitFor(click('[data-test=platform-confirm]'));
  await main.waitFor(`document.querySelector('[data-test=platform]')?.textContent.trim() === '本地棋牌'`);
  const games = await main.waitFor(`[...document.querySelectorAll('[data-test=game].chosen')].map((b) => b.textContent.trim())`);
  assert.deepEqual(games, ['斗地主']);
  // Plays, not advice, in the user's row.
  if (await main.evaluate(`document.querySelector('[data-test=ai-switch]')?.classList.contains('chosen') ?? false`)) {
    await main.evaluate(click('[data-test=ai-switch]'));
  }
}

async function windowCentre(windowId) {
  const { out } = await run('xdotool', ['getwindowgeometry', '--shell', windowId]);
  const geometry = Object.fromEntries(out.filter((l) => l.includes('=')).map((l) => l.split('=')));
  return { x: Number(geometry.X) + Math.floor(Number(geometry.WIDTH) / 2), y: Number(geometry.Y) + Math.floor(Number(geometry.HEIGHT) / 2) };
}

const endedWith = (child) => child.exitCode ?? child.signalCode;

async function pickGameWindow(main, game, program) {
  const centre = await windowCentre(game.windowId);
  assert.equal(await main.evaluate(click('[data-test=pick-window]')), true);
  // The picker shows a frozen desktop; the click on the game window chooses it.
  for (let attempt = 0; attempt < 10; attempt += 1) {
    await sleep(700);
    const clicked = await run('xdotool', ['mousemove', String(centre.x), String(centre.y), 'click', '1']);
    step(`clicked the game window at ${centre.x},${centre.y} (xdotool ${clicked.code})`);
    // Clicking on would only wait out the attempts.
    if (endedWith(program) !== null) throw new Error(`the program ended during the window pick (${endedWith(program)})`);
    try {
      await main.waitFor(`document.querySelector('.start-content')?.dataset.windowChosen === 'true'`, { timeoutMs: 4000 });
      break;
    } catch {
      if (attempt === 9) throw new Error('the window pick never ended');
    }
  }
  const size = await main.waitFor(`document.querySelector('.start-content').dataset.capturedSize`);
  assert.equal(size, '1280x720', 'the screenshot is the game window\'s client area');
}

async function startCounting(main) {
  await main.waitFor(click('[data-test=start]'), { what: 'the start button' });
  await main.waitFor(`document.querySelector('.start-content').dataset.running === 'true'`, { what: 'counting' });
  const game = await main.evaluate(`${pageStore}.gameJson`);
  assert.deepEqual(game.game, { name: '斗地主', mode: '经典玩法', playerCount: 3, deckCount: 1 });
  assert.deepEqual(game.capturedSize, { width: 1280, height: 720 });
  for (const area of ['dealer', 'dealer_hand', 'next', 'previous']) assert.ok(game.areas.areas[area], area);
}

// Records on the overlay when each seat's play list grows, with the seat's cards left.
const seatCounts = `Object.fromEntries([...document.querySelectorAll('.seat-row')].map((r) => [r.dataset.seat, r.querySelector('.seat-count').textContent]))`;
const overlayRecorder = `(() => {
  window.__e2ePlays = [];
  const counts = {};
  const look = () => {
    for (const row of document.querySelectorAll('.seat-row')) {
      const n = row.querySelectorAll('.play').length;
      const seat = row.dataset.seat;
      if (n > (counts[seat] ?? 0)) window.__e2ePlays.push({ seat, plays: n, t: Date.now(),
        left: row.querySelector('.seat-count').textContent });
      counts[seat] = Math.max(n, counts[seat] ?? 0);
    }
  };
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  look();
  return true;
})()`;

async function pageSnapshot(overlay, file) {
  const size = await overlay.evaluate(`[document.documentElement.clientWidth, document.documentElement.clientHeight]`);
  const { dataURL } = await overlay.send('Page.snapshotRect', { x: 0, y: 0, width: size[0], height: size[1], coordinateSystem: 'Viewport' });
  writeFileSync(file, Buffer.from(dataURL.split(',')[1], 'base64'));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
}

async function countAHand(overlay, game) {
  await overlay.evaluate(overlayRecorder);
  const shown = [];
  const onLine = (line) => {
    const m = /^play (\d+) (\d+)/.exec(line);
    if (m) shown.push({ play: Number(m[1]), t: Number(m[2]) });
  };
  game.out.waiters.push(onLine);
  game.stdin.write('play\n');
  await overlay.waitFor(`window.__e2ePlays.length >= 3`, { timeoutMs: 30000, what: 'three plays on the overlay' });
  game.out.waiters.splice(game.out.waiters.indexOf(onLine), 1);
  const plays = await overlay.evaluate('window.__e2ePlays');
  return { plays, shown };
}

async function main() {
  const service = await startService(SERVICE_PORT);
  const game = await startGameWindow(options['game-window']);
  // The program sends its own standard streams to the null device: a sanitizer report
  // goes to a file instead.
  const sanitizerLog = join(options.artifacts, 'tallyrig-sanitizer');
  const program = await startProgram(options.program, { ASAN_OPTIONS: `detect_leaks=0:handle_abort=1:log_path=${sanitizerLog}` });
  const stopAll = () => [program, game, service].forEach((child) => endedWith(child) === null && child.kill('SIGTERM'));
  let mainPage = null;
  let overlay = null;
  try {
    step('the program shows its pages');
    await waitForPages(program.inspectorAddress);
    mainPage = await openMainPage(program.inspectorAddress);
    step('log in and choose the platform');
    await logIn(mainPage, service.address);
    await choosePlatform(mainPage);
    step('pick the game window');
    await pickGameWindow(mainPage, game, program);
    step('start counting');
    await startCounting(mainPage);
    overlay = await PageInspector.open(program.inspectorAddress, 'overlayV2');
    await overlay.waitFor(`!document.querySelector('#game-content').hidden`, { what: 'the dealt hand on the overlay' });
    const dealt = await overlay.evaluate(seatCounts);
    step('count the hand');
    const { plays, shown } = await countAHand(overlay, game);
    await pageSnapshot(overlay, join(options.artifacts, 'overlay.png'));
    await pageSnapshot(mainPage, join(options.artifacts, 'working_page.png'));
    assert.deepEqual(plays.map((p) => p.seat), ['dealer', 'next', 'previous'], JSON.stringify(plays));
    // Every seat starts the hand with 17 and has 16 left once it played.
    assert.deepEqual(dealt, { previous: '17', dealer: '17', next: '17' });
    assert.deepEqual(plays.map((p) => p.left), ['16', '16', '16'], JSON.stringify(plays));
    const rows = await overlay.evaluate(`[...document.querySelectorAll('.seat-row')].map((r) => [r.dataset.seat, r.querySelector('.seat-plays').textContent])`);
    assert.deepEqual(Object.fromEntries(rows), { previous: 'A', dealer: 'A', next: 'A' });
    const delays = plays.map((p, i) => (p.t - shown.find((s) => s.play === i).t) / FRAME_MS);
    const measures = { playToOverlayFrames: delays.map((d) => Math.round(d * 10) / 10), medianFrames: median(delays) };

    const measureSeconds = Number(options['measure-seconds']);
    const soakMinutes = Number(options['soak-minutes']);
    if (measureSeconds > 0 || soakMinutes > 0) {
      step('measure while counting');
      game.stdin.write('loop\n');
      await sleep(5000);
      const before = usage(program.pid);
      await sleep(measureSeconds * 1000);
      const after = usage(program.pid);
      measures.cpuShareOfOneCore = Math.round(((after.cpu - before.cpu) / measureSeconds) * 1000) / 1000;
      measures.rssMiB = [];
      const started = Date.now();
      for (let minute = 1; minute <= soakMinutes; minute += 1) {
        await sleep(started + minute * 60000 - Date.now());
        measures.rssMiB.push({ minute, rssMiB: Math.round(usage(program.pid).rssKiB / 1024) });
        writeFileSync(join(options.artifacts, 'measures.json'), JSON.stringify(measures, null, 1));
      }
      game.stdin.write('play\n');
    }
    writeFileSync(join(options.artifacts, 'measures.json'), JSON.stringify(measures, null, 1));
    writeSync(1, `measures ${JSON.stringify(measures)}\n`);

    step('stop counting');
    await mainPage.waitFor(click('[data-test=start]'), { what: 'the stop button' });
    await mainPage.waitFor(`document.querySelector('.start-content').dataset.running === 'false'`, { what: 'stopped' });
    await mainPage.waitFor(`window.__e2eToasts.includes('已停止记牌')`);

    step('close the game window');
    await run('xdotool', ['windowclose', game.windowId]);
    await mainPage.waitFor(`window.__e2eToasts.includes('游戏窗口已关闭，请重新选择游戏窗口')`, { what: 'the closed window reported' });
    assert.equal(await mainPage.evaluate(`document.querySelector('.start-content').dataset.windowChosen`), 'false');

    step('without the service');
    service.kill('SIGTERM');
    await service.exited;
    await mainPage.evaluate(`${pageRouter}.push('/tutorials').then(() => ${pageRouter}.push('/start')); true`);
    await mainPage.waitFor(`window.__e2eToasts.includes('网络连接失败，请检查网络')`, { what: 'the unreachable service reported' });
    mainPage.close();
    overlay.close();
  } catch (error) {
    if (mainPage) {
      const seen = await mainPage.evaluate(`JSON.stringify({ toasts: window.__e2eToasts, hash: location.hash, text: document.body.innerText })`).catch((e) => e.message);
      writeSync(2, `main page: ${seen}\n`);
    }
    const overlayText = await (overlay ? Promise.resolve(overlay) : PageInspector.open(program.inspectorAddress, 'overlayV2'))
      .then((o) => o.evaluate('document.body.innerText')).catch((e) => e.message);
    writeSync(2, `overlay: ${JSON.stringify(overlayText)}\n`);
    writeSync(2, `program ${endedWith(program) === null ? 'running' : `ended with ${endedWith(program)}`}\n`);
    const report = `${sanitizerLog}.${program.pid}`;
    if (existsSync(report)) writeSync(2, `${report}:\n${readFileSync(report, 'utf8').split('\n').slice(0, 60).join('\n')}\n`);
    throw error;
  } finally {
    stopAll();
  }
  const { code } = await program.exited;
  assert.equal(code, 0, 'the program ends cleanly on SIGTERM');

  step('without a display');
  const env = { ...process.env };
  delete env.DISPLAY;
  const { spawnSync } = await import('node:child_process');
  const headless = spawnSync(options.program, [], { env, encoding: 'utf8' });
  assert.equal(headless.status, 1);
  assert.match(headless.stderr, /no X display/);
  step('all passed');
}

main().then(
  () => process.exit(0),
  (error) => {
    writeSync(2, `FAILED: ${error.stack ?? error}\n`);
    process.exit(1);
  },
);
