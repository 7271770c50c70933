import { describe, expect, it } from 'vitest';
import { emptyPlays, historyWithPasses, mergePlays, orderPlays } from '../../../web/src/overlay/plays.js';
import { remainingByRank, seatCardsLeft } from '../../../web/src/overlay/tally.js';
import { readDeckConfig } from '../../../web/src/overlay/deck_config.js';

const display = (played) => ({ played_cards: played });

describe('mergePlays', () => {
  it('follows the display each frame, so a withdrawn provisional play disappears', () => {
    const seats = emptyPlays();
    mergePlays(seats, display({ next: [['3'], ['5', '5']] }), { next: { played_history: [['3']] } }, 10);
    expect(seats[1].plays).toEqual([['3'], ['5', '5']]);
    // The provisional pair was not confirmed: the display shows only the confirmed play.
    const changed = mergePlays(seats, display({ next: [['3']] }), { next: { played_history: [['3']] } }, 11);
    expect(changed).toBe(true);
    expect(seats[1].plays).toEqual([['3']]);
    expect(seats[1].firstSeenFrame).toEqual([10]);
  });

  it('never drops below the confirmed history when the display lags behind it', () => {
    const seats = emptyPlays();
    mergePlays(seats, display({ previous: [] }), { previous: { played_history: [['K'], ['A']] } }, 5);
    expect(seats[2].plays).toEqual([['K'], ['A']]);
  });

  it('keeps a seat unchanged when the result carries no play lists at all', () => {
    const seats = emptyPlays();
    mergePlays(seats, display({ dealer: [['3']] }), {}, 1);
    mergePlays(seats, {}, {}, 2);
    expect(seats[0].plays).toEqual([['3']]);
  });

  it('a seat missing from the listed seats shows no plays', () => {
    const seats = emptyPlays();
    mergePlays(seats, display({ dealer: [['3']] }), {}, 1);
    mergePlays(seats, display({ next: [] }), {}, 2);
    expect(seats[0].plays).toEqual([]);
  });

  it('takes the timestamp of a confirmed play and the first-seen frame of a changed one', () => {
    const seats = emptyPlays();
    const players = { dealer: { played_history: [['大王', '小王']], played_history_timestamps: [42] } };
    mergePlays(seats, display({ dealer: [['D', 'X'], ['3']] }), players, 50);
    expect(seats[0].plays).toEqual([['大', '小'], ['3']]);
    expect(seats[0].playTimestamp).toEqual([42, undefined]);
    expect(seats[0].firstSeenFrame).toEqual([50, 50]);
    mergePlays(seats, display({ dealer: [['D', 'X'], ['4']] }), players, 51);
    expect(seats[0].firstSeenFrame).toEqual([50, 51]);
  });
});

function seatsWith(plays) {
  // plays: [actor, cards, frame]
  const seats = emptyPlays();
  for (const [actor, cards, frame] of plays) {
    seats[actor].plays.push(cards);
    seats[actor].firstSeenFrame.push(frame);
  }
  return seats;
}

describe('orderPlays', () => {
  const cases = [
    {
      name: 'by frame',
      plays: [[0, ['3'], 5], [1, ['4'], 7], [2, ['5'], 9]],
      actors: [0, 1, 2],
    },
    {
      name: 'plays seen in one frame follow the turn order after the play before them',
      plays: [[1, ['4'], 3], [0, ['6'], 8], [2, ['5'], 8]],
      actors: [1, 2, 0],
    },
    {
      name: 'a run at the start follows the user first (after actor 2)',
      plays: [[2, ['5'], 1], [1, ['4'], 1], [0, ['3'], 1]],
      actors: [0, 1, 2],
    },
    {
      name: 'same actor twice in one run: by index',
      plays: [[1, ['4'], 2], [1, ['7'], 2]],
      actors: [1, 1],
    },
  ];
  it.each(cases)('$name', ({ plays, actors }) => {
    expect(orderPlays(seatsWith(plays), 0).map((p) => p.actor)).toEqual(actors);
  });

  it('places a timestamp before the first-seen frame', () => {
    const seats = seatsWith([[0, ['3'], 100], [1, ['4'], 50]]);
    seats[0].playTimestamp[0] = 10;
    expect(orderPlays(seats, 0).map((p) => p.actor)).toEqual([0, 1]);
  });
});

describe('historyWithPasses', () => {
  const ordered = (actors) => actors.map((actor, i) => ({ actor, cards: [String(i + 3)] }));
  it.each([
    { actors: [0, 1, 2], pending: false, history: [['3'], ['4'], ['5']] },
    { actors: [0, 2], pending: false, history: [['3'], [], ['4']] },
    { actors: [1, 1], pending: false, history: [['3'], [], [], ['4']] },
    { actors: [0, 1], pending: true, history: [['3'], ['4'], []] },
    { actors: [2], pending: true, history: [['3']] },
    { actors: [], pending: true, history: [] },
  ])('$actors pending=$pending', ({ actors, pending, history }) => {
    expect(historyWithPasses(ordered(actors), pending)).toEqual(history);
  });
});

describe('counts', () => {
  it('subtracts the hand and every play, for one and two decks', () => {
    for (const [store, fullTwos] of [[{}, 4], [{ deckCount: 2 }, 8]]) {
      const deck = readDeckConfig(store);
      const seats = seatsWith([[0, ['2', '2'], 1], [1, ['大'], 2], [2, ['3'], 3]]);
      const hand = ['2', '2', '2', 'A'];
      const cells = Object.fromEntries(remainingByRank(deck, hand, seats).map((c) => [c.rank, c]));
      // The user played two of the three 2s held: one is still held, two are out.
      expect(cells['2'].remaining).toBe(fullTwos - 3);
      expect(cells['大'].remaining).toBe(deck.deckCount - 1);
      expect(cells.A.remaining).toBe(4 * deck.deckCount - 1);
      expect(cells.K).toMatchObject({ remaining: 4 * deck.deckCount, isFull: true });
      expect(cells['小'].isFull).toBe(false);
    }
  });

  it('marks a zero count and never goes below zero', () => {
    const deck = readDeckConfig({});
    const seats = seatsWith([[1, ['大', '大'], 1]]);
    const big = remainingByRank(deck, [], seats).find((c) => c.rank === '大');
    expect(big).toMatchObject({ remaining: 0, isZero: true });
  });

  it('starts the user at the hand, the landlord at landlord and the third seat at initial', () => {
    const deck = readDeckConfig({});
    const seats = seatsWith([[1, ['3', '3'], 1]]);
    const hand = new Array(17).fill('4');
    expect(seatCardsLeft(deck, hand, seats, 0, 1)).toBe(17);
    expect(seatCardsLeft(deck, hand, seats, 1, 1)).toBe(18);
    expect(seatCardsLeft(deck, hand, seats, 2, 1)).toBe(17);
  });
});
