// The main page's frame in chromium once logged in: the user menu and its popups,
// the version check and the update popup, the window buttons and their failures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserSuite } from './support.mjs';
import { logInThroughService } from './service_login.mjs';

// The built pages, the local service and the browser, for the whole file.
const suite = browserSuite();

// A signed-in user whose token the native side holds; window functions answer as
// `replies` says.
async function openSignedIn(replies = {}) {
  const login = await logInThroughService(suite.service.origin, '13700003333');
  const context = await suite.browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  await page.addInitScript(
    ({ host, token, userId, replies }) => {
      localStorage.setItem('tallyrig-service-host', host);
      localStorage.setItem('tallyrig-app-v1', JSON.stringify({ hasLogin: true, userId, userInfo: { userId }, lastPage: '/tutorials' }));
      window.__native = [];
      const names = ['setMainWindowSize', 'minimizeMainWindow', 'quit', 'openExternal', 'saveSession', 'loadSession', 'clearSession'];
      window.saucer = {
        exposed: Object.fromEntries(
          names.map((name) => [
            name,
            async (text) => {
              window.__native.push({ name, payload: JSON.parse(text) });
              if (name === 'loadSession') return JSON.stringify({ ok: true, authorization: token });
              return JSON.stringify(replies[name] ?? { ok: true });
            },
          ]),
        ),
      };
    },
    { host: suite.service.origin, token: login.authorization, userId: login.userId, replies },
  );
  await page.goto(`${suite.pages.origin}/index.html`);
  await page.waitForFunction(() => location.hash === '#/tutorials');
  return { page, context, login };
}

const toastText = (page, text) => page.waitForFunction((t) => document.querySelector('.app-toast')?.textContent === t, text);
const nativeCalls = (page, name) => page.evaluate((n) => window.__native.filter((c) => c.name === n).map((c) => c.payload), name);

test('the user menu opens its popups with their texts and closes them again', async () => {
  const { page, context, login } = await openSignedIn();
  assert.equal(await page.textContent('.greeting'), `欢迎回来，${login.userId}`);
  assert.deepEqual(await nativeCalls(page, 'setMainWindowSize'), [{ width: 1100, height: 720 }]);
  assert.equal(await page.textContent('.support-bar span'), '使用遇到问题？联系客服获取帮助');

  await page.click('.user-button');
  assert.deepEqual(await page.$$eval('.user-panel button', (b) => b.map((x) => x.textContent)), [
    '联系客服', '手机版记牌器下载', '关于我们v1.0.0', '退出登录',
  ]);
  await page.keyboard.press('Escape');
  await page.waitForSelector('.user-panel', { state: 'detached', timeout: 1000 });

  for (const [entry, text] of [['联系客服', '微信扫一扫，添加专属客服'], ['手机版记牌器下载', '扫一扫下载APP']]) {
    await page.click('.user-button');
    await page.click(`.user-panel >> text=${entry}`);
    await page.waitForSelector(`.popup >> text=${text}`);
    assert.equal(await page.evaluate(() => document.body.style.overflow), 'hidden');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.popup-backdrop', { state: 'detached' });
    assert.equal(await page.evaluate(() => document.body.style.overflow), '');
  }

  // About: the version, a check that finds nothing new, a link without an address.
  await page.click('.user-button');
  await page.click('.user-panel >> text=关于我们');
  await page.waitForSelector('.about-version');
  assert.equal(await page.textContent('.about-version'), 'V1.0.0');
  assert.equal(await page.textContent('.about-status'), '当前安装版本');
  await page.click('.about-popup >> text=检查更新');
  await toastText(page, '当前已是最新版本');
  await page.click('.about-popup >> text=用户协议');
  await toastText(page, '用户协议地址暂未配置');

  // A newer version: the about popup closes and the update popup opens.
  await suite.service.control({ newVersion: true });
  try {
    await page.click('.about-popup >> text=检查更新');
    await page.waitForSelector('.popup >> text=新版本已经准备好了');
    await page.waitForSelector('.about-popup', { state: 'detached' });
    await page.click('text=立即更新');
    const [opened] = await nativeCalls(page, 'openExternal');
    assert.match(opened.url, /\?t=\d{13}$/);
    await page.waitForSelector('.update-popup', { state: 'detached' });
  } finally {
    await suite.service.control({ newVersion: false });
  }
  await context.close();
});

test('the window buttons call the native side and show its failures', async () => {
  const { page, context } = await openSignedIn({ minimizeMainWindow: { ok: false, error: '' }, quit: { ok: false, error: '退出被拒绝' } });
  await page.click('[aria-label="最小化窗口"]');
  await toastText(page, '最小化窗口失败');
  await page.click('[aria-label="退出应用"]');
  await toastText(page, '退出被拒绝');
  assert.equal(await page.isDisabled('[aria-label="退出应用"]'), false);
  await context.close();
});

test('a newer version found at start opens the update popup', async () => {
  await suite.service.control({ newVersion: true });
  try {
    const { page, context } = await openSignedIn();
    await page.waitForSelector('.popup >> text=全新版本可供下载');
    await page.click('text=稍后');
    await page.waitForSelector('.update-popup', { state: 'detached' });
    await context.close();
  } finally {
    await suite.service.control({ newVersion: false });
  }
});
