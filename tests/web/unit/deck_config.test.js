import { describe, expect, it } from 'vitest';
import { readDeckConfig } from '../../../web/src/overlay/deck_config.js';
import { normalizeCard, adviceCode } from '../../../web/src/overlay/cards.js';

describe('readDeckConfig', () => {
  const cases = [
    { name: 'empty store: one standard deck', store: {}, total: 54, initial: 17, landlord: 20, deckCount: 1 },
    { name: 'unreadable store', store: null, total: 54, initial: 17, landlord: 20, deckCount: 1 },
    {
      name: 'two decks from the chosen entry',
      store: { allCard: '3FFFFFFFFFFFFF', selectedDeckCount: { deckCount: 2 } },
      total: 108, initial: 34, landlord: 40, deckCount: 2,
    },
    {
      name: 'two decks with initCount 25',
      store: { allCard: '3fffffffffffff', selectedDeckCount: JSON.stringify({ deckCount: 2, playerConfig: { initCount: 25 } }) },
      total: 108, initial: 25, landlord: 58, deckCount: 2,
    },
    {
      name: 'stored deckCount wins over the entry',
      store: { deckCount: 1, selectedDeckCount: { deckCount: 2 } },
      total: 54, initial: 17, landlord: 20, deckCount: 1,
    },
    {
      name: 'playerConfig deckCount used last',
      store: { selectedDeckCount: { playerConfig: { deckCount: '2' } } },
      total: 108, initial: 34, landlord: 40, deckCount: 2,
    },
    {
      name: 'an initial hand too large for the deck is ignored',
      store: { selectedDeckCount: { initialHandSize: 19 } },
      total: 54, initial: 17, landlord: 20, deckCount: 1,
    },
    { name: 'bad mask gives the default', store: { allCard: 'XYZ' }, total: 54, initial: 17, landlord: 20, deckCount: 1 },
    { name: 'not a positive integer deck count', store: { deckCount: 1.5 }, total: 54, initial: 17, landlord: 20, deckCount: 1 },
    // No jokers and no 2: 48 - 4 = 44 cards.
    { name: 'mask without jokers and twos', store: { allCard: '0FFFFFFFFFFF0F' }, total: 48, initial: 15, landlord: 18, deckCount: 1 },
  ];
  it.each(cases)('$name', ({ store, total, initial, landlord, deckCount }) => {
    const deck = readDeckConfig(store);
    expect({ total: deck.total, initial: deck.initial, landlord: deck.landlord, deckCount: deck.deckCount }).toEqual({
      total, initial, landlord, deckCount,
    });
  });

  it('reads the joker bits and the rank digits in mask order', () => {
    // Digit 0 = 1: big joker only; K digit 1 (one bit), A digit 7 (three bits).
    const deck = readDeckConfig({ allCard: '11FFFFFFFFFFF7', deckCount: 2 });
    expect(deck.counts['大']).toBe(2);
    expect(deck.counts['小']).toBe(0);
    expect(deck.counts.K).toBe(2);
    expect(deck.counts.A).toBe(6);
    expect(deck.counts['2']).toBe(8);
  });
});

describe('card texts', () => {
  it.each([
    ['大王', '大'], ['D', '大'], ['B', '大'], ['小王', '小'], ['X', '小'], ['L', '小'],
    ['10', '10'], ['j', 'J'], ['q_1', 'Q'], ['a_hearts_2', 'A'],
  ])('normalizeCard(%s) = %s', (input, expected) => expect(normalizeCard(input)).toBe(expected));

  it('sends the jokers as B and L', () => {
    expect(['大', '小', 'A', '10'].map(adviceCode)).toEqual(['B', 'L', 'A', '10']);
  });
});
