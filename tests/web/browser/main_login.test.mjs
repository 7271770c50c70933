// The built main page in chromium against the local service: the login steps, the
// token kept out of page storage, a restart and the log-out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { artifactsDir, browserSuite } from './support.mjs';

// The built pages, the local service and the browser, for the whole file.
const suite = browserSuite();

// The native side as the program gives it: window functions and the session calls,
// with the session kept by the test as the keyring would keep it.
function nativeStub({ host }) {
  const keyring = JSON.parse(sessionStorage.getItem('__test_keyring') ?? '{"authorization":""}');
  window.__native = [];
  localStorage.setItem('tallyrig-service-host', host);
  const replies = {
    saveSession: (p) => ((keyring.authorization = p.authorization), { ok: true, persistent: true }),
    loadSession: () => ({ ok: true, authorization: keyring.authorization }),
    clearSession: () => ((keyring.authorization = ''), { ok: true }),
  };
  const names = ['setMainWindowSize', 'minimizeMainWindow', 'quit', 'openExternal', 'saveSession', 'loadSession', 'clearSession'];
  window.saucer = {
    exposed: Object.fromEntries(
      names.map((name) => [
        name,
        async (text) => {
          const payload = JSON.parse(text);
          window.__native.push({ name, payload });
          const reply = replies[name] ? replies[name](payload) : { ok: true };
          // Kept across a reload as the keyring keeps it across a restart; the test
          // reads it back from here, never from the page's own storage.
          window.__keyring = keyring.authorization;
          return JSON.stringify(reply);
        },
      ]),
    ),
  };
  window.addEventListener('beforeunload', () => sessionStorage.setItem('__test_keyring', JSON.stringify(keyring)));
}

// The probe's text is shared with the desktop test of the real main window.
const HOLE_OFFSET = readFileSync(new URL('./captcha_hole_offset.js', import.meta.url), 'utf8');
const holeOffset = (page) => page.evaluate(`(${HOLE_OFFSET})()`);

async function storedPageData(page) {
  return page.evaluate(async () => {
    const parts = [];
    for (const area of [localStorage, sessionStorage]) {
      for (let i = 0; i < area.length; i += 1) {
        const key = area.key(i);
        if (key !== '__test_keyring') parts.push(`${key}=${area.getItem(key)}`);
      }
    }
    parts.push(document.cookie);
    const dbs = (await indexedDB.databases?.()) ?? [];
    parts.push(...dbs.map((d) => d.name));
    return parts.join('\n');
  });
}

test('a user logs in with the slider captcha and the SMS code, and the token stays out of page storage', async () => {
  const context = await suite.browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  const errors = [];
  const remote = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith(suite.pages.origin) && !url.startsWith(suite.service.origin) && !url.startsWith('data:')) remote.push(url);
  });
  await page.addInitScript(nativeStub, { host: suite.service.origin });
  await page.goto(`${suite.pages.origin}/index.html`);
  await page.waitForSelector('#login-phone');
  assert.match(page.url(), /#\/login$/);
  assert.equal(await page.textContent('#login-error'), '未注册的手机号验证后会自动创建账号');
  assert.equal(await page.textContent('.greeting'), '欢迎使用TallyRig');

  await page.fill('#login-phone', '2380000');
  await page.click('#login-get-code');
  assert.equal(await page.textContent('#login-error'), '请输入正确的11位手机号');

  await page.fill('#login-phone', '138a0000b5678c99');
  assert.equal(await page.inputValue('#login-phone'), '13800005678');
  await page.click('#login-get-code');
  await page.waitForSelector('.captcha-original');
  await page.waitForTimeout(250); // let the popup's opening animation end before the picture
  const sources = await page.$$eval('.slider-captcha img', (imgs) => imgs.map((i) => i.getAttribute('src').slice(0, 22)));
  assert.deepEqual(sources, ['data:image/png;base64,', 'data:image/png;base64,']);
  await page.screenshot({ path: join(artifactsDir(), 'main-captcha.png') });

  const hole = await holeOffset(page);
  assert.ok(hole > 0, 'the hole is visible in the picture');
  const handle = await page.$('.captcha-handle');
  const box = await handle.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + hole, box.y + box.height / 2, { steps: 12 });
  await page.mouse.up();
  await page.waitForFunction(() => document.querySelector('.app-toast')?.textContent === '短信验证码已发送');
  assert.match(await page.textContent('#login-get-code'), /^(60|59)s后重试$/);

  await page.fill('#login-code', '12345');
  await page.click('#login-submit');
  assert.equal(await page.textContent('#login-error'), '请输入6位短信验证码');
  await page.fill('#login-code', '123456');
  await page.click('#login-submit');
  await page.waitForFunction(() => location.hash === '#/start');
  await page.waitForFunction(() => document.querySelector('.greeting')?.textContent.startsWith('欢迎回来，'));
  const greeting = await page.textContent('.greeting');
  await page.screenshot({ path: join(artifactsDir(), 'main-start.png') });

  const token = await page.evaluate(() => window.__keyring);
  assert.ok(token && token.length >= 20, 'the native side was handed the token');
  const stored = await storedPageData(page);
  assert.ok(stored.includes('tallyrig-app-v1'), 'the store is saved');
  assert.ok(!stored.includes(token), 'no stored page data holds the token');

  // A restart: the token comes back from the native side and the user stays in.
  await page.reload();
  await page.waitForFunction(() => location.hash === '#/start');
  await page.waitForTimeout(300);
  assert.equal(await page.textContent('.greeting'), greeting);
  const infoCalls = (await suite.service.log()).filter((e) => e.path === '/users/getUserInfo');
  assert.ok(infoCalls.length >= 2 && infoCalls.every((e) => e.authorization === token && e.replyCode === 0));

  // Log-out through the user menu.
  await page.click('.user-button');
  await page.click('text=退出登录');
  await page.waitForSelector('text=确定要退出登录吗？');
  await page.click('text=确认退出');
  await page.waitForFunction(() => location.hash === '#/login');
  assert.equal(await page.evaluate(() => window.__keyring), '');
  assert.ok((await page.evaluate(() => window.__native.map((c) => c.name))).includes('clearSession'));

  assert.deepEqual(remote, []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a 401 from the service logs the user out to the login page', async () => {
  const context = await suite.browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  await page.addInitScript(nativeStub, { host: suite.service.origin });
  // A stored login whose token the native side no longer has.
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('__seeded')) {
      sessionStorage.setItem('__seeded', '1');
      localStorage.setItem('tallyrig-app-v1', JSON.stringify({ hasLogin: true, userId: 10001, userInfo: { userId: 10001 } }));
    }
  });
  await page.goto(`${suite.pages.origin}/index.html#/tutorials`);
  await page.waitForFunction(() => location.hash === '#/login');
  await page.waitForFunction(() => document.querySelector('.app-toast')?.textContent === '登录已过期，请重新登录');
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('tallyrig-app-v1')));
  assert.equal(stored.hasLogin, false);
  await context.close();
});
