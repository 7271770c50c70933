import { afterEach, describe, expect, it } from 'vitest';
import { LANDLORD_HAND, PLAIN_HAND, flush, mountOverlay } from './overlay_fixture.js';

let overlay;
afterEach(() => overlay?.unmount());

const hand = (cards) => ({ player_init_hands: cards });
const turn = [{ name: 'Game_MyTurn_Detected' }];

describe('overlay markup and buttons', () => {
  it('starts waiting with its exact texts and asks for the expanded size', async () => {
    overlay = mountOverlay();
    await overlay.controller.init();
    expect(overlay.text('waiting-message')).toBe('等待游戏开始');
    expect(overlay.visible('game-content')).toBe(false);
    expect(['pin-btn', 'collapse-btn', 'expand-btn'].map(overlay.text)).toEqual(['置顶', '收起', '展开']);
    expect(document.getElementById('card-grid').getAttribute('aria-label')).toBe('剩余牌数');
    expect(overlay.nativeCalls).toEqual([{ name: 'setOverlaySize', payload: { width: 1160, height: 174 } }]);
  });

  it('pins through the native side and keeps the state under its own key', async () => {
    overlay = mountOverlay();
    await overlay.controller.init();
    const pin = document.getElementById('pin-btn');
    await overlay.controller.togglePin();
    expect(overlay.nativeCalls.at(-1)).toEqual({ name: 'setOverlayAlwaysOnTop', payload: { alwaysOnTop: true } });
    expect([pin.textContent, pin.getAttribute('aria-pressed'), overlay.pin, pin.disabled]).toEqual(['取消置顶', 'true', true, false]);
    expect(overlay.store.isTop).toBeUndefined();
  });

  it('a refused pin changes nothing and logs', async () => {
    overlay = mountOverlay({ nativeReplies: { setOverlayAlwaysOnTop: { ok: false, error: 'invalid alwaysOnTop' } } });
    await overlay.controller.init();
    await overlay.controller.togglePin();
    expect([overlay.text('pin-btn'), overlay.pin, document.getElementById('pin-btn').disabled]).toEqual(['置顶', undefined, false]);
    expect(overlay.logs.some((l) => l.includes('[overlayV2] 设置置顶失败'))).toBe(true);
  });

  it('collapses and expands on success only', async () => {
    overlay = mountOverlay();
    await overlay.controller.init();
    await overlay.controller.setCollapsed(true);
    expect(overlay.nativeCalls.at(-1).payload).toEqual({ width: 396, height: 56 });
    expect(document.getElementById('overlay-shell').classList.contains('is-collapsed')).toBe(true);
    expect(document.documentElement.classList.contains('is-collapsed')).toBe(true);
    await overlay.controller.setCollapsed(false);
    expect(document.getElementById('overlay-shell').classList.contains('is-collapsed')).toBe(false);
  });

  it('logs unparsable and unknown messages and ignores window states', () => {
    overlay = mountOverlay();
    overlay.controller.dispatch('{nope');
    overlay.controller.dispatch(JSON.stringify({ type: 'targetWindowState', state: 'minimized' }));
    overlay.controller.dispatch(JSON.stringify({ type: 'other' }));
    expect(overlay.logs.map((l) => l.split(' ')[0] + ' ' + l.split(' ')[1])).toEqual([
      '[overlayV2] 无法解析事件',
      '[overlayV2] 未知事件类型',
    ]);
  });
});

describe('following a game', () => {
  it('waits for a full hand, then shows the counts and seats', () => {
    overlay = mountOverlay();
    overlay.send({ frameIndex: 0, display: hand(LANDLORD_HAND) });
    expect(overlay.visible('game-content')).toBe(false);
    overlay.send({ frameIndex: 1, display: hand(LANDLORD_HAND.slice(0, 10)) });
    expect(overlay.visible('game-content')).toBe(false);
    overlay.send({ frameIndex: 2, display: { ...hand(LANDLORD_HAND), played_cards: {} } });
    expect(overlay.visible('game-content')).toBe(true);
    expect(overlay.visible('waiting-message')).toBe(false);
    const counts = overlay.gridCounts();
    expect(counts).toMatchObject({ 大: 0, 小: 1, 2: 2, A: 2, K: 2, 3: 0, 4: 3 });
    expect(document.querySelector('[data-rank="3"]').classList.contains('is-zero')).toBe(true);
    expect([...document.querySelectorAll('.seat-row')].map((r) => r.textContent)).toEqual(['上17', '我20', '下17']);
  });

  it('counts the plays and removes a withdrawn provisional play again', () => {
    overlay = mountOverlay();
    overlay.send({ frameIndex: 1, display: { ...hand(PLAIN_HAND), played_cards: { next: [['K', 'K']] } } });
    expect(overlay.gridCounts().K).toBe(0);
    expect(overlay.seatRow('next').textContent).toBe('下18KK');
    overlay.send({ frameIndex: 2, display: { ...hand(PLAIN_HAND), played_cards: { next: [] } } });
    expect(overlay.gridCounts().K).toBe(2);
    // With no play left nobody is known to be the landlord.
    expect(overlay.seatRow('next').textContent).toBe('下17');
  });

  it('keeps the seats through a frame the engine skipped without running the rules', () => {
    overlay = mountOverlay();
    const players = { dealer: { played_history: [['A']] }, next: { played_history: [['A']] }, previous: {} };
    const shown = { ...hand(PLAIN_HAND), played_cards: { dealer: [['A']], next: [['A']] } };
    overlay.send({ frameIndex: 5, display: shown, state: { players } });
    const rows = () => [...document.querySelectorAll('.seat-row')].map((r) => r.textContent);
    const before = [rows(), overlay.gridCounts()];
    expect(before[0]).toEqual(['上17', '我16A', '下16A']);
    // The engine's answer to a frame that came too soon after the last one.
    overlay.send({ frameIndex: 6, display: { da_da_a_cards_to_restore: [], dealer_eaten_danzi_cards: [], played_cards: {} }, events: [], state: {} });
    expect([rows(), overlay.gridCounts()]).toEqual(before);
    overlay.send({ frameIndex: 6, display: { ...hand(PLAIN_HAND), played_cards: { dealer: [['A']] } }, state: { players } });
    expect(rows()).toEqual(['上17', '我16A', '下16A']);
  });

  it('resets on a new-game event and ignores that result\'s cards', () => {
    overlay = mountOverlay();
    overlay.send({ frameIndex: 3, display: { ...hand(LANDLORD_HAND), played_cards: { dealer: [['3']] } } });
    overlay.send({ frameIndex: 4, display: hand(LANDLORD_HAND), events: [{ name: 'Game_NewGame_Detected' }] });
    expect(overlay.visible('waiting-message')).toBe(true);
    expect(overlay.visible('game-content')).toBe(false);
    expect(document.querySelectorAll('#card-grid td').length).toBe(0);
    expect(document.querySelectorAll('.seat-row').length).toBe(0);
  });
});

describe('advice', () => {
  it('asks for the bid once per game, and the landlord\'s lead once', async () => {
    overlay = mountOverlay({ store: { aiCar: true } });
    overlay.send({ frameIndex: 1, display: hand(LANDLORD_HAND) });
    overlay.send({ frameIndex: 2, display: hand(LANDLORD_HAND) });
    expect(overlay.adviceCalls.map((c) => c.scene)).toEqual([1, 2]);
    expect(overlay.adviceCalls[0].params.hand_cards.slice(0, 2)).toEqual(['B', '2']);
    expect(overlay.adviceCalls[1].params).toMatchObject({ position: 'landlord', history: [] });
    // The bid answer arrives after the play request: dropped.
    overlay.adviceCalls[0].resolve({ action: 3 });
    await flush();
    expect(overlay.text('advice-panel')).toBe('AI思考中...');
    overlay.adviceCalls[1].resolve({
      suggestions: [{ action: ['3', '3', '3', '3'], score: 0.876 }, { action: [] }, { action: 'x' }, { action: ['B', 'L'] }, { action: ['4'] }],
    });
    await flush();
    expect([...document.querySelectorAll('#advice-panel .advice-row')].map((r) => r.textContent)).toEqual([
      '88%胜率3333',
      '不出',
      '大王小王',
    ]);
  });

  it('shows the bid answer when no play was asked', async () => {
    overlay = mountOverlay();
    overlay.send({ frameIndex: 1, display: hand(PLAIN_HAND) });
    expect(overlay.adviceCalls.map((c) => c.scene)).toEqual([1]);
    overlay.adviceCalls[0].resolve({ action: 2 });
    await flush();
    expect(overlay.visible('advice-panel')).toBe(true);
    expect(overlay.visible('seat-list')).toBe(false);
    expect(overlay.text('advice-panel')).toBe('推荐2分');
  });

  it('asks once for a turn seen on two results in a row, and again after a new play', async () => {
    overlay = mountOverlay();
    const plays = { played_cards: { previous: [['5']] } };
    overlay.send({ frameIndex: 1, display: { ...hand(PLAIN_HAND), ...plays } });
    overlay.send({ frameIndex: 2, display: { ...hand(PLAIN_HAND), ...plays }, events: turn });
    overlay.send({ frameIndex: 3, display: { ...hand(PLAIN_HAND), ...plays }, events: turn });
    const playCalls = () => overlay.adviceCalls.filter((c) => c.scene === 2);
    expect(playCalls().length).toBe(1);
    // Previous seat is the landlord (first to play); the user sits right after it.
    expect(playCalls()[0].params).toMatchObject({ position: 'landlord_down', history: [['5']] });
    // The next seat's play arrives while the answer is pending: the answer is dropped.
    const more = { played_cards: { previous: [['5']], dealer: [['6']], next: [['7']] } };
    overlay.send({ frameIndex: 4, display: { ...hand(PLAIN_HAND), ...more } });
    expect(playCalls()[0].signal.aborted).toBe(true);
    playCalls()[0].resolve({ best_action: ['9'] });
    await flush();
    expect(overlay.seatRow('dealer').textContent).toBe('我166');
    overlay.send({ frameIndex: 5, display: { ...hand(PLAIN_HAND), ...more }, events: turn });
    expect(playCalls().length).toBe(2);
    // The previous seat has not played since: its pass stands before the user's turn.
    expect(playCalls()[1].params.history).toEqual([['5'], ['6'], ['7'], []]);
    expect(playCalls()[1].params.hand_cards.length).toBe(16);
    playCalls()[1].resolve({ best_action: ['9'], suggestions: [] });
    await flush();
    // Compact layout: the suggestion replaces the user's plays in its own row.
    expect(overlay.visible('seat-list')).toBe(true);
    expect(overlay.seatRow('dealer').textContent).toBe('我169');
  });

  it('shows a service failure as text, never as markup', async () => {
    overlay = mountOverlay();
    overlay.send({ frameIndex: 1, display: hand(PLAIN_HAND) });
    overlay.adviceCalls[0].reject(new Error('<img src=x onerror="alert(1)">失败'));
    await flush();
    expect(overlay.text('advice-panel')).toBe('<img src=x onerror="alert(1)">失败');
    expect(document.querySelector('#advice-panel img')).toBeNull();
    expect(overlay.logs.some((l) => l.startsWith('[overlayV2] 叫牌请求失败'))).toBe(true);
  });

  it('rejects a bid answer without a numeric action', async () => {
    overlay = mountOverlay();
    overlay.send({ frameIndex: 1, display: hand(PLAIN_HAND) });
    overlay.adviceCalls[0].resolve({ action: '2' });
    await flush();
    expect(overlay.text('advice-panel')).toBe('叫牌响应缺少 action');
  });

  it('drops every answer of the game before a new game', async () => {
    overlay = mountOverlay({ store: { aiCar: true } });
    overlay.send({ frameIndex: 1, display: hand(LANDLORD_HAND) });
    overlay.send({ frameIndex: 2, events: [{ name: 'Game_NewGame_Detected' }] });
    overlay.adviceCalls[1].resolve({ best_action: ['3'] });
    overlay.adviceCalls[0].resolve({ action: 1 });
    await flush();
    expect(overlay.visible('waiting-message')).toBe(true);
    expect(document.getElementById('advice-panel').textContent).toBe('');
    // The next game asks for its bid again.
    overlay.send({ frameIndex: 3, display: hand(PLAIN_HAND) });
    expect(overlay.adviceCalls.filter((c) => c.scene === 1).length).toBe(2);
  });
});
