// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { PHONE, logIn, postJson, startService } from './service_fixture.js';

let handle;
beforeEach(async () => {
  handle = await startService();
});
afterEach(() => handle.close());

describe('local service', () => {
  it('logs in through the slider captcha and the SMS code', async () => {
    const login = await logIn(handle);
    expect(login.puzzle.data.originalImageBase64.startsWith('iVBORw0KGgo')).toBe(true);
    expect(login.checked.data.result).toBe(true);
    expect(login.verified.code).toBe(0);
    expect(login.body).toMatchObject({ code: 0, data: { userId: 10001, phoneNo: PHONE } });
    expect(login.authorization).toMatch(/^[A-Za-z0-9_-]{20,}$/);
  });

  it('refuses a wrong slide, an unverified phone and a wrong SMS code', async () => {
    const { body: puzzle } = await postJson(handle.api('/captcha/get'), {});
    const { body: checked } = await postJson(handle.api('/captcha/check'), { pointJson: 'bad', token: puzzle.data.token });
    expect(checked.code).not.toBe(0);
    const res = await fetch(handle.api('/auth/login'), {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ phone: PHONE, plat: 'pc', smsCode: '123456' }),
    });
    expect((await res.json()).code).toBe(1001);
  });

  it('answers the signed-in endpoints only with a live token, with code 401 otherwise', async () => {
    const { authorization, body } = await logIn(handle);
    const userInfo = (auth) => fetch(handle.api(`/users/getUserInfo?userId=${body.data.userId}`), { headers: auth ? { authorization: auth } : {} });
    expect((await (await userInfo()).json()).code).toBe(401);
    expect((await (await userInfo(authorization)).json()).data.phoneNo).toBe(PHONE);
    await handle.control({ unauthorized: 'status' });
    const refused = await userInfo(authorization);
    expect([refused.status, (await refused.json()).code]).toEqual([401, 401]);
  });

  it('renews the token on request and keeps the older one valid', async () => {
    const { authorization } = await logIn(handle);
    await handle.control({ renewToken: true });
    const res = await fetch(handle.api('/game/queryGamePlatform'), { headers: { authorization } });
    const renewed = res.headers.get('authorization');
    expect(renewed).toBeTruthy();
    expect(renewed).not.toBe(authorization);
    const again = await fetch(handle.api('/game/queryGamePlatform'), { headers: { authorization } });
    expect((await again.json()).data.length).toBe(3);
  });

  it('serves game configurations for three games from the fixtures', async () => {
    const { authorization } = await logIn(handle);
    const cfg = await (await fetch(handle.api('/pcGame/queryGameCfg?platformId=1'), { headers: { authorization } })).json();
    expect(cfg.data.gameList.map((g) => g.gameName)).toEqual(['斗地主', '掼蛋', '跑得快']);
    const guandan = cfg.data.gameList[1].variantList[0].playerCounts[0];
    expect([guandan.playerCount, guandan.deckCounts[0].deckCount]).toEqual([4, 2]);
    const layouts = JSON.parse(cfg.data.allTemplateCfg.gd4.layoutConfig);
    expect(Object.keys(layouts)).toContain('1.7_1.8');
    expect(layouts['1.7_1.8'].areas.areas.opposite).toBeDefined();
    const missing = await (await fetch(handle.api('/pcGame/queryGameCfg?platformId=../x'), { headers: { authorization } })).json();
    expect(missing.code).toBe(404);
  });

  it('answers CORS for the program\'s page origin and loopback pages only', async () => {
    const preflight = (origin) =>
      fetch(handle.api('/auth/login'), { method: 'OPTIONS', headers: { origin, 'access-control-request-method': 'POST' } });
    const page = await preflight('saucer://embedded');
    expect(page.status).toBe(204);
    expect(page.headers.get('access-control-allow-origin')).toBe('saucer://embedded');
    expect(page.headers.get('access-control-expose-headers')).toBe('authorization');
    expect((await preflight('https://example.com')).headers.get('access-control-allow-origin')).toBeNull();
  });

  it('gives advice as an object or as JSON text, and errors and delays on request', async () => {
    const { authorization, body } = await logIn(handle);
    const advice = (scene, params) =>
      fetch(handle.api(`/pcGame/doudizhuJaoLianApi?scene=${scene}&userId=${body.data.userId}&params=${encodeURIComponent(JSON.stringify(params))}`), {
        method: 'POST',
        headers: { authorization },
      }).then((r) => r.json());
    expect((await advice(2, { position: 'landlord', hand_cards: ['5', '3', 'B'], history: [] })).data.suggestions[0].action).toEqual(['3']);
    expect((await advice(2, { hand_cards: ['5', '3'], history: [['4']] })).data.suggestions[0].action).toEqual(['5']);
    await handle.control({ adviceAsText: true });
    expect(typeof (await advice(1, { hand_cards: ['B', 'L', '2', '2'] })).data).toBe('string');
    await handle.control({ errors: { '/pcGame/doudizhuJaoLianApi': { code: 500, message: '<b>忙</b>' } } });
    expect(await advice(1, {})).toMatchObject({ code: 500, message: '<b>忙</b>' });
    await handle.control({ errors: {}, delays: { '*': 150 } });
    const started = Date.now();
    await advice(1, {});
    expect(Date.now() - started).toBeGreaterThanOrEqual(140);
  });

  it('holds a stale advice reply until a newer request was answered', async () => {
    const { authorization, body } = await logIn(handle);
    await handle.control({ stale: true });
    const order = [];
    const ask = (n) =>
      fetch(handle.api(`/pcGame/doudizhuJaoLianApi?scene=1&userId=${body.data.userId}&params=${encodeURIComponent(JSON.stringify({ hand_cards: [] }))}`), {
        method: 'POST',
        headers: { authorization },
      }).then(() => order.push(n));
    const first = ask(1);
    await new Promise((r) => setTimeout(r, 50));
    await Promise.all([first, ask(2)]);
    expect(order).toEqual([2, 1]);
  });

  it('logs every request with its credentials and refuses unknown switches', async () => {
    await logIn(handle);
    const log = await (await fetch(`${handle.origin}/__log`)).json();
    expect(log.map((e) => e.path)).toEqual(['/captcha/get', '/captcha/check', '/captcha/verify', '/auth/login']);
    expect(log[3].body).toEqual({ phone: PHONE, plat: 'pc', smsCode: '123456' });
    const res = await fetch(`${handle.origin}/__control`, { method: 'POST', body: '{"nope":1}' });
    expect(res.status).toBe(400);
  });
});
