// The built overlay page in chromium, fed a recorded game through
// window.tallyrig.dispatch, asking the local service for advice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { logInThroughService } from './service_login.mjs';
import { artifactsDir, browserSuite, readData } from './support.mjs';

// The built pages, the local service and the browser, for the whole file.
const suite = browserSuite();

// Logs in at the local service as the main page would, and returns the token.
async function serviceLogin() {
  return logInThroughService(suite.service.origin);
}

async function openOverlay({ store, token }) {
  const page = await suite.browser.newPage({ viewport: { width: 1160, height: 174 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript(
    ({ store, token, host }) => {
      localStorage.setItem('tallyrig-app-v1', JSON.stringify(store));
      localStorage.setItem('tallyrig-service-host', host);
      window.__nativeCalls = [];
      const reply = (name, payload) => {
        window.__nativeCalls.push({ name, payload: JSON.parse(payload) });
        if (name === 'loadSession') return JSON.stringify({ ok: true, authorization: token });
        return '{"ok":true}';
      };
      window.saucer = {
        exposed: Object.fromEntries(
          ['setOverlaySize', 'setOverlayAlwaysOnTop', 'loadSession'].map((name) => [name, async (p) => reply(name, p)]),
        ),
      };
    },
    { store, token, host: suite.service.origin },
  );
  await page.goto(`${suite.pages.origin}/overlayV2.html`);
  await page.waitForFunction(() => typeof window.tallyrig?.dispatch === 'function');
  return { page, errors };
}

const gridCounts = (page) =>
  page.$$eval('#card-grid .count-cell', (cells) => Object.fromEntries(cells.map((c) => [c.dataset.rank, Number(c.textContent)])));

test('a recorded game shows the remaining cards, the seats and the advice', async () => {
  const login = await serviceLogin();
  const { page, errors } = await openOverlay({
    token: login.authorization,
    store: { userId: login.userId, apiInfo: { appId: '1', userId: login.userId }, allCard: '3FFFFFFFFFFFFF', aiCar: false },
  });
  const messages = readData('overlay_game.json');
  const send = (m) => page.evaluate((text) => window.tallyrig.dispatch(text), JSON.stringify(m));

  assert.equal(await page.textContent('#waiting-message'), '等待游戏开始');
  for (const m of messages.slice(0, 6)) await send(m);
  // The next seat's provisional pair of 2s counts while it shows...
  assert.equal((await gridCounts(page))['2'], 1);
  await send(messages[6]);
  // ...and no longer once it is withdrawn.
  assert.equal((await gridCounts(page))['2'], 3);
  for (const m of messages.slice(7)) await send(m);

  assert.deepEqual(await gridCounts(page), {
    大: 0, 小: 0, 2: 3, A: 2, K: 3, Q: 1, J: 3, 10: 3, 9: 3, 8: 2, 7: 3, 6: 3, 5: 3, 4: 2, 3: 3,
  });
  await page.waitForFunction(() => document.querySelector('[data-seat="dealer"]')?.textContent.includes('胜率'));
  const rows = await page.$$eval('#seat-list .seat-row', (list) => list.map((r) => r.textContent));
  assert.deepEqual(rows, ['上18QQ', '我1555%胜率大王', '下16小']);
  assert.equal(await page.getAttribute('[data-rank="大"]', 'class'), 'count-cell is-zero');

  const advice = (await suite.service.log()).filter((e) => e.path === '/pcGame/doudizhuJaoLianApi');
  assert.deepEqual(advice.map((e) => e.query.scene), ['1', '2', '2']);
  assert.ok(advice.every((e) => e.authorization === login.authorization && e.query.userId === String(login.userId)));
  assert.deepEqual(JSON.parse(advice[2].query.params), {
    position: 'landlord_down',
    hand_cards: ['B', '2', 'K', 'Q', 'J', '10', '9', '8', '8', '7', '6', '5', '4', '4', '3'],
    history: [['Q', 'Q'], ['A', 'A'], ['L'], []],
  });

  const shot = join(artifactsDir(), 'overlay-game.png');
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a service error shows as text, never as markup', async () => {
  const login = await serviceLogin();
  await suite.service.control({ errors: { '/pcGame/doudizhuJaoLianApi': { code: 500, message: '<img src=x onerror="window.__hacked=1">繁忙' } } });
  try {
    const { page } = await openOverlay({ token: login.authorization, store: { userId: login.userId, aiCar: true } });
    for (const m of readData('overlay_game.json').slice(0, 2)) await page.evaluate((t) => window.tallyrig.dispatch(t), JSON.stringify(m));
    await page.waitForFunction(() => document.querySelector('#advice-panel')?.textContent.includes('繁忙'));
    assert.equal(await page.textContent('#advice-panel'), '<img src=x onerror="window.__hacked=1">繁忙');
    assert.equal(await page.$('#advice-panel img'), null);
    assert.equal(await page.evaluate(() => window.__hacked), undefined);
    await page.close();
  } finally {
    await suite.service.control({ errors: {} });
  }
});

test('answers that arrive after newer requests never overwrite the newer advice', async () => {
  const login = await serviceLogin();
  // The service holds each answer back until a newer request was answered.
  await suite.service.control({ stale: true, adviceAsText: true });
  try {
    const { page, errors } = await openOverlay({ token: login.authorization, store: { userId: login.userId, aiCar: true } });
    const send = (m) => page.evaluate((t) => window.tallyrig.dispatch(t), JSON.stringify(m));
    const messages = readData('overlay_game.json');
    // The bid is held; the play request of the turn overtakes it, so the late bid is dropped.
    for (const m of messages.slice(0, 4)) await send(m);
    await page.waitForFunction(() => document.querySelector('#advice-panel .advice-row'));
    await page.waitForTimeout(300);
    assert.equal(await page.textContent('#advice-panel'), '50%胜率不出');
    for (const m of messages.slice(4)) await send(m);
    await page.waitForFunction(() => document.querySelector('#advice-panel')?.textContent.includes('大王'));
    await page.waitForTimeout(300);
    assert.deepEqual(await page.$$eval('#advice-panel .advice-row', (rows) => rows.map((r) => r.textContent)), [
      '55%胜率大王',
      '45%胜率不出',
    ]);
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await suite.service.control({ stale: false, adviceAsText: false });
  }
});

test('a seat whose plays overflow their row gets the smaller font', async () => {
  const { page } = await openOverlay({ token: '', store: {} });
  const messages = readData('overlay_game.json');
  const send = (m) => page.evaluate((t) => window.tallyrig.dispatch(t), JSON.stringify(m));
  await send(messages[0]);
  await send(messages[1]);
  const straight = ['3', '4', '5', '6', '7', '8', '9', '10', 'J', 'Q', 'K'];
  const many = { ...messages[1], frameIndex: 30, display: { ...messages[1].display, played_cards: { next: Array(6).fill(straight) } } };
  await send(many);
  await page.waitForFunction(() => document.querySelector('[data-seat="next"]')?.classList.contains('is-small-record'));
  assert.equal(await page.getAttribute('[data-seat="dealer"]', 'class'), 'seat-row');
  await page.close();
});
