import { describe, expect, it, vi } from 'vitest';
import { makeCountingSession, pngDataUrl, startButtonText } from '../../../../web/src/main/working/counting_session.js';
import { resolvePlatformSearch, searchPlatforms, pcPlatforms, highlightPieces } from '../../../../web/src/main/working/platform_choice.js';

const layoutConfig = { '1.7_1.8': { areas: { areas: {} } } };
const game = { gameId: 101, gameName: '斗地主' };
const variant = { variantId: 1001, variantName: '经典玩法' };
const player = { playerCount: 3 };
const deck = { deckCount: 1, templateKey: 'k' };

// A native side that records its calls and fails the ones named in `failing`.
function fakeNative(failing = {}) {
  const calls = [];
  const callNative = vi.fn(async (name, payload) => {
    calls.push([name, payload]);
    if (name in failing) return { ok: false, error: failing[name] };
    return name === 'selectWindow' ? { ok: true, screenshot: 'AAAA' } : { ok: true };
  });
  return { calls, callNative, names: () => calls.map(([name]) => name) };
}

function setUp({ failing, customName = '', state: extra = {} } = {}) {
  const native = fakeNative(failing);
  const store = {
    hasLogin: true, userId: 7, selectedPlatform: { platformId: 1 }, customPlatformName: customName,
    gameCfg: { allTemplateCfg: { k: { layoutConfig } } }, gameJson: null,
  };
  const state = { windowChosen: true, capturedSize: { width: 1920, height: 1080 }, running: false, platformEpoch: 0, ...extra };
  const told = [];
  const endpoints = { recordGameOption: vi.fn(async () => {}) };
  const showStartFailure = vi.fn();
  const session = makeCountingSession({
    callNative: native.callNative, store, endpoints, state, showStartFailure,
    choice: () => ({ game, variant, player, deck }),
    tell: (message, kind) => told.push([message, kind]),
    decodeSize: async () => ({ width: 1100, height: 1000 }),
  });
  return { native, store, state, told, endpoints, session, showStartFailure };
}

describe('starting the counting', () => {
  it('sizes and shows the overlay, hands over the configuration, starts and pins', async () => {
    const t = setUp();
    await t.session.start();
    expect(t.native.names()).toEqual(['setOverlaySize', 'setGame', 'showOverlay', 'start', 'setOverlayAlwaysOnTop']);
    expect(t.native.calls[0][1]).toEqual({ width: 1160, height: 174 });
    expect(t.native.calls[1][1].config.game).toEqual({ name: '斗地主', mode: '经典玩法', playerCount: 3, deckCount: 1 });
    expect(t.store.gameJson).toBe(t.native.calls[1][1].config);
    expect(t.state.running).toBe(true);
    expect(t.told).toEqual([['已开始记牌', 'success']]);
    expect(t.endpoints.recordGameOption).not.toHaveBeenCalled();
  });

  it('records the option under a typed platform name with the integer ratio', async () => {
    const t = setUp({ customName: '我的棋牌', state: { capturedSize: { width: 1100, height: 1000 } } });
    t.store.gameCfg.allTemplateCfg.k.layoutConfig = { '1.1_1.1': { areas: {} } };
    await t.session.start();
    expect(t.endpoints.recordGameOption).toHaveBeenCalledWith({
      deckCount: 1, gameId: 101, keywords: '我的棋牌', model: 'pc', platformId: 1, playerCount: 3,
      screenRatio: 1.1, userId: 7, variantId: 1001,
    });
  });

  it.each([
    ['setOverlaySize', '设置悬浮窗尺寸失败', ['setOverlaySize']],
    ['setGame', '引擎拒绝', ['setOverlaySize', 'setGame']],
    ['showOverlay', '显示悬浮窗失败', ['setOverlaySize', 'setGame', 'showOverlay']],
    ['start', '开始记牌失败', ['setOverlaySize', 'setGame', 'showOverlay', 'start']],
  ])('stops at a failing %s with its message', async (name, message, called) => {
    const t = setUp({ failing: { [name]: '引擎拒绝' } });
    await t.session.start();
    expect(t.native.names()).toEqual(called);
    expect(t.told).toEqual([[message, 'error']]);
    expect(t.state.running).toBe(false);
  });

  it('says when pinning failed but counting runs', async () => {
    const t = setUp({ failing: { setOverlayAlwaysOnTop: 'x' } });
    await t.session.start();
    expect(t.state.running).toBe(true);
    expect(t.told).toEqual([['记牌已开始，但设置悬浮窗置顶失败', 'error']]);
  });

  it.each([
    ['no window', { windowChosen: false }, null],
    ['no captured size', { capturedSize: null }, '无法获取游戏窗口尺寸，请重新选择游戏窗口'],
  ])('refuses with %s before any native call', async (_, extra, message) => {
    const t = setUp({ state: extra });
    await t.session.start();
    expect(t.native.calls).toEqual([]);
    if (message) expect(t.told).toEqual([[message, 'error']]);
    else expect(t.showStartFailure).toHaveBeenCalled();
  });

  it('reports a layout that does not fit the window instead of starting', async () => {
    const t = setUp({ state: { capturedSize: { width: 1000, height: 1000 } } });
    await t.session.start();
    expect(t.native.names()).toEqual(['setOverlaySize']);
    expect(t.told).toEqual([['当前屏幕比例（1.00）没有对应比例配置项', 'error']]);
  });
});

describe('picking the window and stopping', () => {
  it('stops a running count, picks and keeps the screenshot size', async () => {
    const t = setUp({ state: { running: true, windowChosen: false, capturedSize: null } });
    await t.session.pickWindow();
    expect(t.native.names()).toEqual(['stop', 'showOverlay', 'selectWindow', 'showOverlay']);
    expect(t.state).toMatchObject({ running: false, windowChosen: true, capturedSize: { width: 1100, height: 1000 } });
    expect(t.state.screenshot).toBe('data:image/png;base64,AAAA');
    expect(t.told).toEqual([['游戏窗口已选择', 'success']]);
  });

  it('shows the picker error and discards a pick when the platform changed meanwhile', async () => {
    const failed = setUp({ failing: { selectWindow: '用户取消' }, state: { windowChosen: false } });
    await failed.session.pickWindow();
    expect(failed.told).toEqual([['用户取消', 'error']]);
    expect(failed.state.windowChosen).toBe(false);

    const changed = setUp({ state: { windowChosen: false } });
    changed.native.callNative.mockImplementation(async (name) => {
      if (name === 'selectWindow') changed.state.platformEpoch += 1;
      return name === 'selectWindow' ? { ok: true, screenshot: 'AAAA' } : { ok: true };
    });
    await changed.session.pickWindow();
    expect(changed.state.windowChosen).toBe(false);
    expect(changed.told).toEqual([]);
  });

  it('stops and hides the overlay', async () => {
    const t = setUp({ state: { running: true } });
    await t.session.stop();
    expect(t.native.calls).toEqual([['stop', {}], ['showOverlay', { show: false }]]);
    expect(t.state.running).toBe(false);
    expect(t.told).toEqual([['已停止记牌', 'success']]);
  });

  it('keeps a data URL as it is', () => {
    expect(pngDataUrl('data:image/png;base64,QQ')).toBe('data:image/png;base64,QQ');
  });

  it.each([
    [{ stopping: true, running: true }, '停止中…'],
    [{ running: true }, '停止记牌'],
    [{ refreshing: true }, '配置更新中…'],
    [{ starting: true }, '启动中…'],
    [{}, '开始记牌'],
  ])('labels the start button for %j as %s', (state, text) => expect(startButtonText(state)).toBe(text));
});

describe('the platform search', () => {
  const list = pcPlatforms([
    { platformId: 1, platformName: '本地棋牌', keywords: 'pc,斗地主', isDefault: '1' },
    { platformId: 2, platformName: '本地掼蛋', keywords: 'PC,掼蛋' },
    { platformId: 3, platformName: '手机棋牌', keywords: 'app' },
  ]);
  const fallback = list[0];

  it('offers pc platforms only and matches names and keywords', () => {
    expect(list.map((p) => p.platformId)).toEqual([1, 2]);
    expect(searchPlatforms(list, '  ')).toEqual([]);
    expect(searchPlatforms(list, '掼蛋').map((p) => p.platformId)).toEqual([2]);
    expect(searchPlatforms(list, '本地').length).toBe(2);
  });

  it.each([
    ['本地掼蛋', { platform: 2, customName: '' }],
    ['本地', { error: '请从搜索结果中选择游戏平台' }],
    [' 好友斗牛 ', { platform: 1, customName: '好友斗牛' }],
  ])('resolves %j', (text, expected) => {
    const result = resolvePlatformSearch(list, fallback, text);
    expect(result.error ? { error: result.error } : { platform: result.platform.platformId, customName: result.customName })
      .toEqual(expected);
  });

  it('needs a default platform for a typed name', () => {
    expect(resolvePlatformSearch(list, null, '好友斗牛')).toEqual({ error: '暂无默认游戏平台，请联系客服' });
  });

  it('marks the matching pieces', () => {
    expect(highlightPieces('本地掼蛋', '掼')).toEqual([{ text: '本地', hit: false }, { text: '掼', hit: true }, { text: '蛋', hit: false }]);
  });
});
