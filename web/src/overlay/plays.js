// Each seat's plays as the engine shows them, their order across seats, and the
// play history with passes that the advice service reads.
import { normalizeCards, samePlay } from './cards.js';

// Actor numbers follow the turn order: the user, then the next seat, then the previous.
export const SEATS = ['dealer', 'next', 'previous'];
export const USER = 0;
const SEAT_COUNT = SEATS.length;

export function emptyPlays() {
  return SEATS.map(() => ({ plays: [], firstSeenFrame: [], playTimestamp: [] }));
}

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// The list a seat shows this frame: the display's list, which holds the confirmed
// plays and the provisional ones, unless it lags behind the confirmed history.
// Following it every frame lets a withdrawn provisional play disappear again.
function chosenList(display, players, seat) {
  const history = players?.[seat]?.played_history;
  const historyLength = Array.isArray(history) ? history.length : 0;
  const shown = isObject(display?.played_cards) ? display.played_cards[seat] : undefined;
  if (Array.isArray(shown) && shown.length >= historyLength) return shown;
  if (Array.isArray(history)) return history;
  // A display without any play lists says nothing about the seat; one that lists
  // other seats but not this one shows it without plays.
  return isObject(display?.played_cards) ? [] : null;
}

export function mergePlays(seats, display, players, frame) {
  let changed = false;
  SEATS.forEach((seat, actor) => {
    const list = chosenList(display, players, seat);
    if (list === null) return;
    const entry = seats[actor];
    const history = players?.[seat]?.played_history;
    const stamps = players?.[seat]?.played_history_timestamps;
    if (entry.plays.length > list.length) {
      entry.plays.length = list.length;
      entry.firstSeenFrame.length = list.length;
      entry.playTimestamp.length = list.length;
      changed = true;
    }
    list.forEach((raw, i) => {
      const cards = normalizeCards(raw);
      if (!samePlay(entry.plays[i], cards)) {
        entry.firstSeenFrame[i] = cards.length > 0 ? frame : undefined;
        entry.playTimestamp[i] = undefined;
        changed = true;
      }
      entry.plays[i] = cards;
      if (cards.length > 0 && Array.isArray(history) && samePlay(history[i], cards)) {
        const stamp = Array.isArray(stamps) ? stamps[i] : undefined;
        if (typeof stamp === 'number' && Number.isFinite(stamp)) entry.playTimestamp[i] = stamp;
      }
    });
  });
  return changed;
}

function turnDistance(from, to) {
  return (to - from + SEAT_COUNT) % SEAT_COUNT || SEAT_COUNT;
}

export function orderPlays(seats, currentFrame) {
  const entries = [];
  seats.forEach((entry, actor) => {
    entry.plays.forEach((cards, index) => {
      if (cards.length === 0) return;
      const frame = entry.playTimestamp[index] ?? entry.firstSeenFrame[index] ?? currentFrame;
      entries.push({ actor, cards, frame, index });
    });
  });
  entries.sort((a, b) => a.frame - b.frame || a.index - b.index || a.actor - b.actor);

  // Plays first seen together (one frame caught several) follow the turn order from
  // the seat that played before them.
  const ordered = [];
  for (let start = 0; start < entries.length; ) {
    let end = start;
    while (end < entries.length && entries[end].frame === entries[start].frame) end += 1;
    const previousActor = ordered.length > 0 ? ordered[ordered.length - 1].actor : 2;
    const run = entries.slice(start, end);
    run.sort(
      (a, b) => turnDistance(previousActor, a.actor) - turnDistance(previousActor, b.actor) || a.index - b.index,
    );
    ordered.push(...run);
    start = end;
  }
  return ordered;
}

export function playSignature(ordered) {
  return JSON.stringify(ordered.map((p) => [p.actor, p.cards]));
}

// The ordered plays with an empty list for every seat that passed in between, and,
// while the user's turn is pending, for the seats that passed up to the user.
export function historyWithPasses(ordered, myTurnPending) {
  const history = [];
  let lastActor = null;
  for (const play of ordered) {
    if (lastActor !== null) {
      for (let i = 1; i < turnDistance(lastActor, play.actor); i += 1) history.push([]);
    }
    history.push(play.cards);
    lastActor = play.actor;
  }
  if (myTurnPending && lastActor !== null) {
    for (let i = 1; i < turnDistance(lastActor, USER); i += 1) history.push([]);
  }
  return history;
}

export function cardsPlayedBy(seats, actor) {
  return seats[actor].plays.flat();
}

export function allPlayedCards(seats) {
  return seats.flatMap((entry) => entry.plays.flat());
}
