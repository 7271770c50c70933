// Picking the game window and starting and stopping the counting, as the working
// page's buttons do them. Every native call answers {ok, error}; a step whose page was
// left, or whose platform changed meanwhile, ends without a word.
import { buildGameConfig, ratioHundredths, ratioValue } from './game_config.js';

export const OVERLAY_SIZE = { width: 1160, height: 174 };

export function pngDataUrl(screenshot) {
  const text = String(screenshot ?? '');
  return text.startsWith('data:') ? text : 'data:image/png;base64,' + text;
}

// A picture's natural size, or null when it cannot be decoded.
export function decodePictureSize(url, ImageType = globalThis.Image) {
  return new Promise((resolve) => {
    if (typeof ImageType !== 'function') return resolve(null);
    const picture = new ImageType();
    picture.onload = () =>
      resolve(picture.naturalWidth > 0 && picture.naturalHeight > 0
        ? { width: picture.naturalWidth, height: picture.naturalHeight }
        : null);
    picture.onerror = () => resolve(null);
    picture.src = url;
  });
}

class StepFailed extends Error {}

// state: the page's reactive state {windowChosen, screenshot, capturedSize, running,
// starting, stopping, picking, platformEpoch}; choice(): the chosen entries
// {game, variant, player, deck}; tell(message, kind); showStartFailure(): the dialog
// for a start without a picked window; alive(): false once the page was left.
export function makeCountingSession({ callNative, store, endpoints, state, choice, tell, showStartFailure,
  alive = () => true, decodeSize = decodePictureSize }) {
  async function call(name, payload, failureText, useReplyError = true) {
    const reply = await callNative(name, payload);
    if (!reply.ok) throw new StepFailed((useReplyError && reply.error) || failureText);
    return reply;
  }

  async function stopAndHide() {
    if (state.running) {
      await call('stop', {}, '停止记牌失败', false);
      state.running = false;
    }
    await call('showOverlay', { show: false }, '隐藏悬浮窗失败', false);
  }

  async function pickWindow() {
    if (state.picking || state.starting || state.stopping) return;
    const epoch = state.platformEpoch;
    const current = () => alive() && state.platformEpoch === epoch;
    state.picking = true;
    try {
      await stopAndHide();
      if (!current()) return;
      const reply = await call('selectWindow', {}, '选择游戏窗口失败');
      if (!current()) return;
      const url = pngDataUrl(reply.screenshot);
      const size = await decodeSize(url);
      if (!current()) return;
      state.windowChosen = true;
      state.screenshot = url;
      state.capturedSize = size;
      await call('showOverlay', { show: false }, '隐藏悬浮窗失败', false);
      if (!current()) return;
      tell('游戏窗口已选择', 'success');
    } catch (error) {
      if (current()) tell(error.message, 'error');
    } finally {
      state.picking = false;
    }
  }

  async function recordOption(chosen, hundredths) {
    const record = {
      deckCount: chosen.deck?.deckCount,
      gameId: chosen.game?.gameId,
      keywords: store.customPlatformName,
      model: 'pc',
      platformId: store.selectedPlatform?.platformId,
      playerCount: chosen.player?.playerCount,
      screenRatio: ratioValue(hundredths),
      userId: store.userId,
      variantId: chosen.variant?.variantId,
    };
    const missing = ['deckCount', 'gameId', 'platformId', 'playerCount', 'userId', 'variantId']
      .filter((key) => record[key] === undefined || record[key] === null);
    if (missing.length > 0) {
      console.warn('游戏选择未记录，缺少', missing.join(', '));
      return;
    }
    try {
      await endpoints.recordGameOption(record);
    } catch (error) {
      console.warn(error.message);
    }
  }

  async function start() {
    if (state.picking || state.starting || state.stopping || state.refreshing) return;
    if (!state.windowChosen) return showStartFailure();
    if (!store.selectedPlatform || !store.gameCfg) return tell('请先选择游戏平台', 'error');
    if (!state.capturedSize) return tell('无法获取游戏窗口尺寸，请重新选择游戏窗口', 'error');
    const userId = store.userId;
    const sameUser = () => alive() && store.hasLogin && store.userId === userId;
    state.starting = true;
    try {
      await call('setOverlaySize', OVERLAY_SIZE, '设置悬浮窗尺寸失败', false);
      const chosen = choice();
      const config = buildGameConfig(store.gameCfg, chosen.player, chosen.deck, state.capturedSize, chosen);
      await call('setGame', { config }, '设置游戏配置失败');
      store.gameJson = config;
      if (!sameUser()) return;
      await call('showOverlay', { show: true }, '显示悬浮窗失败', false);
      await call('start', {}, '开始记牌失败', false);
      state.running = true;
      const pinned = (await callNative('setOverlayAlwaysOnTop', { alwaysOnTop: true })).ok;
      if (!pinned) tell('记牌已开始，但设置悬浮窗置顶失败', 'error');
      if (store.customPlatformName) {
        await recordOption(chosen, ratioHundredths(state.capturedSize.width, state.capturedSize.height));
      }
      if (pinned) tell('已开始记牌', 'success');
    } catch (error) {
      tell(error?.message || '生成游戏配置失败', 'error');
    } finally {
      state.starting = false;
    }
  }

  async function stop() {
    if (state.stopping) return;
    state.stopping = true;
    try {
      await call('stop', {}, '停止记牌失败', false);
      state.running = false;
      await call('showOverlay', { show: false }, '隐藏悬浮窗失败', false);
      tell('已停止记牌', 'success');
    } catch (error) {
      tell(error.message, 'error');
    } finally {
      state.stopping = false;
    }
  }

  return { pickWindow, start, stop };
}

// The start button's text for the page's state.
export function startButtonText(state) {
  if (state.stopping) return '停止中…';
  if (state.running) return '停止记牌';
  if (state.refreshing) return '配置更新中…';
  if (state.starting) return '启动中…';
  return '开始记牌';
}
