// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { useAppStore } from '../../../web/src/main/stores/app_store.js';
import { API_TIMEOUT_MS, createApiClient } from '../../../web/src/main/services/api_client.js';
import { makeEndpoints } from '../../../web/src/main/services/endpoints.js';
import { logIn, startService } from './service_fixture.js';

let handle;
let store;
let expired;
let client;
let endpoints;

beforeEach(async () => {
  handle = await startService();
  setActivePinia(createPinia());
  store = useAppStore();
  expired = 0;
  client = createApiClient({ store, baseURL: handle.api(''), onExpired: () => (expired += 1) });
  endpoints = makeEndpoints(client, store);
});
afterEach(() => handle.close());

async function logInStore() {
  const login = await logIn(handle);
  // The page's own login call: the token arrives through renewal.
  handle.service.state.smsSent.add(login.body.data.phoneNo);
  const user = await endpoints.login(login.body.data.phoneNo, '123456');
  store.setLoginUser(user);
  return user;
}

const lastRequest = () => handle.service.state.log.at(-1);

describe('service client', () => {
  it('sends apiInfo without the user when logged out and no token', async () => {
    expect(await endpoints.checkVersion()).toBe(false);
    const sent = lastRequest();
    expect(JSON.parse(sent.apiInfo)).toMatchObject({ appId: '1', plat: 'pc', buildVersion: 1 });
    expect(JSON.parse(sent.apiInfo).userId).toBeUndefined();
    expect(sent.authorization).toBeNull();
    expect(sent.query).toEqual({ buildVersion: '1', userId: '0' });
  });

  it('takes the login token from the reply header and sends it with the user', async () => {
    const user = await logInStore();
    expect(store.authorization).toMatch(/.{20,}/);
    expect(await endpoints.getUserInfo(user.userId)).toMatchObject({ userId: user.userId });
    const sent = lastRequest();
    expect(sent.authorization).toBe(store.authorization);
    expect(JSON.parse(sent.apiInfo)).toMatchObject({ userId: user.userId, phone: user.phoneNo });
  });

  it('renews the token from any reply, unless the request was sent before a logout', async () => {
    const user = await logInStore();
    await handle.control({ renewToken: true });
    const first = store.authorization;
    await endpoints.getUserInfo(user.userId);
    expect(store.authorization).not.toBe(first);

    await handle.control({ delays: { '/users/getUserInfo': 200 } });
    const pending = endpoints.getUserInfo(user.userId);
    await new Promise((r) => setTimeout(r, 50));
    store.clearLoginUser();
    await pending;
    expect(store.authorization).toBe('');
  });

  it.each([
    ['code 401 in an HTTP 200 reply', 'body'],
    ['HTTP 401', 'status'],
  ])('logs out on %s', async (_, mode) => {
    const user = await logInStore();
    await handle.control({ unauthorized: mode });
    await expect(endpoints.getUserInfo(user.userId)).rejects.toMatchObject({ message: '登录已过期，请重新登录', status: 401 });
    expect([store.hasLogin, store.userId, store.authorization, expired]).toEqual([false, null, '', 1]);
  });

  it('times out after the set time with its own text', async () => {
    expect(client.defaults.timeout).toBe(API_TIMEOUT_MS);
    expect(API_TIMEOUT_MS).toBe(15000);
    const quick = makeEndpoints(createApiClient({ store, baseURL: handle.api(''), timeout: 100 }), store);
    await handle.control({ delays: { '/pcGame/checkVersion': 400 } });
    await expect(quick.checkVersion()).rejects.toThrow('请求超时，请稍后重试');
  });

  it.each([
    [{ code: 500, message: '服务维护中', status: 503 }, '服务维护中'],
    [{ code: 500, message: '', status: 502 }, '请求失败（502）'],
    [{ code: 7, message: '' }, '检查更新失败，请稍后重试'],
    [{ code: 7, message: '版本服务异常' }, '版本服务异常'],
  ])('fails with the service text or its own: %j', async (error, text) => {
    await handle.control({ errors: { '/pcGame/checkVersion': error } });
    await expect(endpoints.checkVersion()).rejects.toThrow(text);
  });

  it('reports a network failure', async () => {
    const dead = makeEndpoints(createApiClient({ store, baseURL: 'http://127.0.0.1:9/qvxapi/qvx' }), store);
    await expect(dead.checkVersion()).rejects.toThrow('网络连接失败，请检查网络');
  });

  it('reports a newer version', async () => {
    await handle.control({ newVersion: true });
    expect(await endpoints.checkVersion()).toBe(true);
  });
});
