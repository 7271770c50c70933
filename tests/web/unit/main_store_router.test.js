import { beforeEach, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { createApp, defineComponent, nextTick } from 'vue';
import { createMemoryHistory } from 'vue-router';
import piniaPluginPersistedstate from 'pinia-plugin-persistedstate';
import { useAppStore } from '../../../web/src/main/stores/app_store.js';
import { createAppRouter, makeOpenWebPage } from '../../../web/src/main/router.js';
import { makeCallNative } from '../../../web/src/main/services/call_native.js';
import { bindSession, makeSessionBridge, restoreSession } from '../../../web/src/main/services/session_bridge.js';
import { APP_STORE_KEY } from '../../../web/src/shared/storage_keys.js';

const Empty = defineComponent({ render: () => null });
const views = { login: Empty, start: Empty, tutorials: Empty, web: Empty };

function freshStore() {
  const pinia = createPinia();
  pinia.use(piniaPluginPersistedstate);
  createApp({}).use(pinia);
  setActivePinia(pinia);
  return useAppStore();
}

beforeEach(() => localStorage.clear());

describe('store', () => {
  it('keeps the token out of local storage and restores the user fields of apiInfo', async () => {
    const store = freshStore();
    store.setAuthorization('secret-token');
    store.setLoginUser({ userId: 7, phoneNo: '13800001111' });
    await nextTick();
    const saved = localStorage.getItem(APP_STORE_KEY);
    expect(saved).not.toContain('secret-token');
    expect(JSON.parse(saved)).toMatchObject({ hasLogin: true, userId: 7, apiInfo: { userId: 7, phone: '13800001111' } });

    const again = freshStore();
    expect([again.hasLogin, again.userId, again.authorization, again.apiInfo.phone]).toEqual([true, 7, '', '13800001111']);
    again.clearLoginUser();
    await nextTick();
    expect(JSON.parse(localStorage.getItem(APP_STORE_KEY)).apiInfo.userId).toBeUndefined();
  });

  it('drops stale user fields of apiInfo when loaded logged out', () => {
    localStorage.setItem(APP_STORE_KEY, JSON.stringify({ hasLogin: false, apiInfo: { appId: '1', userId: 3, phone: 'x' } }));
    const store = freshStore();
    expect([store.apiInfo.appId, store.apiInfo.userId, store.apiInfo.phone]).toEqual(['1', undefined, undefined]);
  });

  it('hands the token to the native session calls and back on a restart', async () => {
    const calls = [];
    let kept = '';
    const callNative = makeCallNative({
      saucer: {
        exposed: {
          saveSession: async (p) => ((kept = JSON.parse(p).authorization), calls.push('save'), '{"ok":true,"persistent":true}'),
          loadSession: async () => (calls.push('load'), JSON.stringify({ ok: true, authorization: kept })),
          clearSession: async () => ((kept = ''), calls.push('clear'), '{"ok":true}'),
        },
      },
    });
    const store = freshStore();
    bindSession(store, makeSessionBridge(callNative));
    store.setAuthorization('t1');
    store.setLoginUser({ userId: 1, phoneNo: '' });
    await Promise.resolve();
    expect(kept).toBe('t1');
    const restarted = freshStore();
    await restoreSession(restarted, makeSessionBridge(callNative));
    expect(restarted.authorization).toBe('t1');
    store.clearLoginUser();
    await Promise.resolve();
    expect([kept, calls]).toEqual(['', ['save', 'load', 'clear']]);
  });
});

describe('callNative', () => {
  const cases = [
    { name: 'no bridge', win: {}, result: { ok: false, error: '请在 TallyRig 客户端中使用此功能' } },
    { name: 'missing function', win: { saucer: { exposed: {} } }, result: { ok: false, error: '客户端未提供 quit 功能' } },
    { name: 'bad reply', win: { saucer: { exposed: { quit: async () => '[1]' } } }, result: { ok: false, error: '客户端返回格式不正确' } },
    { name: 'thrown error', win: { saucer: { exposed: { quit: async () => { throw new Error('boom'); } } } }, result: { ok: false, error: 'boom' } },
    { name: 'reply text', win: { saucer: { exposed: { quit: async (p) => JSON.stringify({ ok: true, echo: JSON.parse(p) }) } } }, result: { ok: true, echo: { a: 1 } } },
  ];
  it.each(cases)('$name', async ({ win, result }) => {
    expect(await makeCallNative(win)('quit', { a: 1 })).toEqual(result);
  });
});

describe('routes', () => {
  async function routerAt(path, setup = () => {}) {
    const store = freshStore();
    setup(store);
    const router = createAppRouter({ store, history: createMemoryHistory(), views });
    await router.push(path);
    return { router, store, path: router.currentRoute.value.fullPath };
  }
  const logIn = (lastPage) => (store) => {
    store.setLoginUser({ userId: 5 });
    if (lastPage) store.lastPage = lastPage;
  };
  it.each([
    { to: '/start', setup: undefined, path: '/login' },
    { to: '/web?url=https://a.b', setup: undefined, path: '/web?url=https://a.b' },
    { to: '/', setup: logIn('/tutorials'), path: '/tutorials' },
    { to: '/', setup: logIn('/web'), path: '/start' },
    { to: '/login', setup: logIn('/tutorials'), path: '/tutorials' },
    { to: '/nowhere', setup: logIn(), path: '/start' },
  ])('$to goes to $path', async ({ to, setup, path }) => {
    expect((await routerAt(to, setup)).path).toBe(path);
  });

  it('remembers the last of the two remembered pages', async () => {
    const { router, store } = await routerAt('/tutorials', logIn());
    expect(store.lastPage).toBe('/tutorials');
    await router.push('/web?url=http://x.y');
    expect(store.lastPage).toBe('/tutorials');
  });

  it('opens only http and https addresses in the web page', async () => {
    const { router } = await routerAt('/start', logIn());
    const open = makeOpenWebPage(router);
    await expect(open('ftp://x')).rejects.toThrow('网页地址必须以 http:// 或 https:// 开头');
    await open('  HTTPS://help.example/a ');
    expect(router.currentRoute.value.query.url).toBe('HTTPS://help.example/a');
  });
});
