// The overlay's behaviour: follows every engine result, keeps the game's hand and
// plays, draws the counts and asks the advice service when the user's turn comes.
import { adviceCode, normalizeCards } from './cards.js';
import { readDeckConfig } from './deck_config.js';
import {
  USER,
  emptyPlays,
  historyWithPasses,
  mergePlays,
  orderPlays,
  playSignature,
} from './plays.js';
import { handLeft, landlordActor, remainingByRank, seatCardsLeft, userPosition } from './tally.js';
import { fitSeatRecords, renderAdvicePanel, renderGrid, renderSeats } from './overlay_view.js';

export const EXPANDED_SIZE = { width: 1160, height: 174 };
export const COLLAPSED_SIZE = { width: 396, height: 56 };
const SEAT_ROWS = [
  { actor: 2, seat: 'previous', label: '上' },
  { actor: USER, seat: 'dealer', label: '我' },
  { actor: 1, seat: 'next', label: '下' },
];
const NEW_GAME_EVENT = 'Game_NewGame_Detected';
const MY_TURN_EVENT = 'Game_MyTurn_Detected';
const FULL_ADVICE_SUGGESTIONS = 3;

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// A frame the engine answered without running the card-tracking rules (one that came
// sooner than the frame rate allows, say) carries an empty state and a display without the
// hand: it says nothing about the hand or the plays, and taking its empty play lists would
// blank every seat until the next frame.
function carriesNoTracking(message) {
  return isObject(message.state) && !isObject(message.state.players) && !Array.isArray(message.display?.player_init_hands);
}

function suggestionsOf(data) {
  const listed = Array.isArray(data?.suggestions) ? data.suggestions.filter((s) => Array.isArray(s?.action)) : [];
  const chosen = listed.length > 0 ? listed : Array.isArray(data?.best_action) ? [{ action: data.best_action }] : [];
  return chosen.map((s) => ({ action: normalizeCards(s.action), score: s.score }));
}

export class OverlayController {
  // deps: doc, readStore() -> the main page's stored object, readPin() / writePin(bool),
  // callNative(name, payload) -> reply, requestAdvice(scene, params, signal) -> data,
  // log (console-like), schedule(fn) (next animation frame).
  constructor(deps) {
    this.deps = deps;
    this.doc = deps.doc;
    this.log = deps.log ?? console;
    this.currentFrame = -1;
    this.gameGeneration = 0;
    this.bidGeneration = 0;
    this.playGeneration = 0;
    this.fitScheduled = false;
    this.deck = readDeckConfig(this.deps.readStore());
    this.clearGame();
  }

  byId(id) {
    return this.doc.getElementById(id);
  }

  clearGame() {
    this.myHand = [];
    this.seats = emptyPlays();
    this.playHistory = [];
    this.signature = null;
    this.bidRequested = false;
    this.playRequested = false;
    this.pendingPlay = null;
    this.lastRequestKey = null;
    this.previousMyTurn = false;
    this.myTurnPending = false;
    this.advice = { mode: '' };
  }

  // ---- buttons -----------------------------------------------------------------

  async init() {
    const pin = this.byId('pin-btn');
    this.isTop = this.deps.readPin() === true;
    this.showPinState();
    pin.addEventListener('click', () => this.togglePin());
    this.byId('collapse-btn').addEventListener('click', () => this.setCollapsed(true));
    this.byId('expand-btn').addEventListener('click', () => this.setCollapsed(false));
    this.doc.defaultView?.addEventListener('resize', () => this.scheduleFit());
    await this.deps.callNative('setOverlaySize', EXPANDED_SIZE);
  }

  showPinState() {
    const pin = this.byId('pin-btn');
    pin.textContent = this.isTop ? '取消置顶' : '置顶';
    pin.setAttribute('aria-pressed', String(this.isTop));
  }

  async togglePin() {
    const pin = this.byId('pin-btn');
    pin.disabled = true;
    try {
      const wanted = !this.isTop;
      const reply = await this.deps.callNative('setOverlayAlwaysOnTop', { alwaysOnTop: wanted });
      if (reply?.ok === true) {
        this.isTop = wanted;
        this.showPinState();
        this.deps.writePin(wanted);
      } else {
        this.log.error('[overlayV2] 设置置顶失败', reply?.error ?? '');
      }
    } finally {
      pin.disabled = false;
    }
  }

  async setCollapsed(collapsed) {
    const reply = await this.deps.callNative('setOverlaySize', collapsed ? COLLAPSED_SIZE : EXPANDED_SIZE);
    if (reply?.ok !== true) return;
    this.doc.documentElement.classList.toggle('is-collapsed', collapsed);
    this.byId('overlay-shell').classList.toggle('is-collapsed', collapsed);
  }

  // ---- native messages ---------------------------------------------------------

  dispatch(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      this.log.error('[overlayV2] 无法解析事件', text);
      return;
    }
    const type = message?.type;
    if (type === 'engineResult') this.handleEngineResult(message);
    else if (type !== 'targetWindowState') this.log.warn('[overlayV2] 未知事件类型', type);
  }

  handleEngineResult(message) {
    const frameIndex = Number.isFinite(message.frameIndex) ? message.frameIndex : undefined;
    const names = Array.isArray(message.events) ? message.events.map((e) => e?.name) : [];
    if (frameIndex === 0 || names.includes(NEW_GAME_EVENT)) {
      this.resetGame();
      this.currentFrame = frameIndex ?? -1;
      return;
    }
    if (frameIndex !== undefined) this.currentFrame = frameIndex;
    if (carriesNoTracking(message)) return;
    const display = isObject(message.display) ? message.display : {};
    const players = isObject(message.state) && isObject(message.state.players) ? message.state.players : {};
    this.updateGame(display, players, frameIndex ?? this.currentFrame, names.includes(MY_TURN_EVENT));
  }

  updateGame(display, players, frame, myTurn) {
    const { initial, landlord } = this.deck;
    const hand = display.player_init_hands;
    if (Array.isArray(hand) && hand.length >= initial && hand.length <= landlord && hand.length >= this.myHand.length) {
      this.myHand = normalizeCards(hand);
    }
    if (this.myHand.length === 0 || this.myHand.length < initial) return;

    mergePlays(this.seats, display, players, frame);
    const ordered = orderPlays(this.seats, this.currentFrame);
    const signature = playSignature(ordered);
    const playsChanged = signature !== this.signature;
    if (playsChanged) {
      this.signature = signature;
      this.cancelPlayAdvice();
      if (ordered.length > 0) {
        this.bidGeneration += 1;
        if (this.advice.mode === 'bid') this.advice = { mode: '' };
      }
      this.myTurnPending = false;
    }
    const lastActor = ordered.length > 0 ? ordered[ordered.length - 1].actor : null;
    const turnBegins =
      myTurn &&
      ((!this.previousMyTurn && !(playsChanged && lastActor === USER)) || (playsChanged && lastActor !== USER));
    if (turnBegins) this.myTurnPending = true;

    this.playHistory = historyWithPasses(ordered, this.myTurnPending);
    this.landlord = landlordActor(this.deck, this.myHand, ordered);
    this.render();
    this.byId('waiting-message').hidden = true;
    this.byId('game-content').hidden = false;

    if (!this.bidRequested) {
      this.bidRequested = true;
      this.requestBid();
    }

    const position = userPosition(this.landlord);
    const leading = position === 'landlord' && this.myHand.length > initial && ordered.length === 0;
    this.previousMyTurn = myTurn;
    const handCards = handLeft(this.myHand, this.seats).map(adviceCode);
    if (position && handCards.length > 0 && (leading || turnBegins)) {
      const history = this.playHistory.map((play) => play.map(adviceCode));
      const key = JSON.stringify({ position, handCards, history });
      if (key !== this.lastRequestKey) {
        this.lastRequestKey = key;
        this.requestPlay({ position, hand_cards: handCards, history }, key);
      }
    }
  }

  resetGame() {
    this.deck = readDeckConfig(this.deps.readStore());
    this.gameGeneration += 1;
    this.bidGeneration += 1;
    this.cancelPlayAdvice();
    this.clearGame();
    this.landlord = null;
    renderGrid(this.doc, this.byId('card-grid'), []);
    this.byId('seat-list').replaceChildren();
    this.byId('advice-panel').replaceChildren();
    this.byId('advice-panel').hidden = true;
    this.byId('seat-list').hidden = false;
    this.byId('game-content').hidden = true;
    this.byId('waiting-message').hidden = false;
  }

  // ---- advice ------------------------------------------------------------------

  requestBid() {
    const game = this.gameGeneration;
    const bid = this.bidGeneration;
    const stale = () => game !== this.gameGeneration || bid !== this.bidGeneration || this.playRequested;
    const params = { hand_cards: this.myHand.map(adviceCode) };
    this.deps
      .requestAdvice(1, params)
      .then((data) => {
        if (stale()) return;
        if (typeof data?.action !== 'number') throw new Error('叫牌响应缺少 action');
        const text = data.action <= 0 ? '不推荐' : `推荐${data.action}分`;
        this.showAdvice({ mode: 'bid', text });
      })
      .catch((error) => {
        if (stale()) return;
        this.log.error('[overlayV2] 叫牌请求失败', error?.message);
        this.showAdvice({ mode: 'error', text: error?.message || '建议接口请求失败' });
      });
  }

  cancelPlayAdvice() {
    this.pendingPlay?.abort();
    this.pendingPlay = null;
    this.playGeneration += 1;
    if (['play', 'thinking', 'error'].includes(this.advice.mode)) this.advice = { mode: '' };
  }

  requestPlay(params, key) {
    this.cancelPlayAdvice();
    this.playRequested = true;
    const controller = new AbortController();
    this.pendingPlay = controller;
    const game = this.gameGeneration;
    const generation = this.playGeneration;
    const stale = () => game !== this.gameGeneration || generation !== this.playGeneration || key !== this.lastRequestKey;
    this.showAdvice({ mode: 'thinking', text: 'AI思考中...' });
    this.deps
      .requestAdvice(2, params, controller.signal)
      .then((data) => {
        if (stale()) return;
        this.pendingPlay = null;
        const suggestions = suggestionsOf(data);
        this.showAdvice(suggestions.length > 0 ? { mode: 'play', suggestions } : { mode: '' });
      })
      .catch((error) => {
        if (stale() || error?.aborted || controller.signal.aborted) return;
        this.pendingPlay = null;
        this.log.error('[overlayV2] 出牌请求失败', error?.message);
        this.showAdvice({ mode: 'error', text: error?.message || '建议接口请求失败' });
      });
  }

  showAdvice(advice) {
    this.advice = advice;
    this.renderSeatsAndAdvice();
  }

  // ---- drawing -----------------------------------------------------------------

  render() {
    renderGrid(this.doc, this.byId('card-grid'), remainingByRank(this.deck, this.myHand, this.seats));
    this.renderSeatsAndAdvice();
  }

  renderSeatsAndAdvice() {
    if (this.myHand.length === 0) return;
    const fullLayout = this.deps.readStore().aiCar === true;
    const { mode } = this.advice;
    const inUserRow = mode === 'play' && !fullLayout;
    const inPanel = mode !== '' && !inUserRow;
    const rows = SEAT_ROWS.map(({ actor, seat, label }) => ({
      seat,
      label,
      count: seatCardsLeft(this.deck, this.myHand, this.seats, actor, this.landlord ?? null),
      plays: this.seats[actor].plays.filter((p) => p.length > 0),
      replacement: inUserRow && actor === USER ? this.advice.suggestions[0] : undefined,
    }));
    const list = this.byId('seat-list');
    const panel = this.byId('advice-panel');
    renderSeats(this.doc, list, rows);
    list.hidden = inPanel;
    panel.hidden = !inPanel;
    if (inPanel) renderAdvicePanel(this.doc, panel, this.advice, fullLayout ? FULL_ADVICE_SUGGESTIONS : 1);
    else panel.replaceChildren();
    this.scheduleFit();
  }

  scheduleFit() {
    if (this.fitScheduled || !this.deps.schedule) return;
    this.fitScheduled = true;
    this.deps.schedule(() => {
      this.fitScheduled = false;
      fitSeatRecords(this.byId('seat-list'));
    });
  }
}
