// Card texts as the overlay counts them: one rank per column of the grid, jokers
// folded into 大 and 小 whatever spelling the engine or the service used.

export const RANKS = ['大', '小', '2', 'A', 'K', 'Q', 'J', '10', '9', '8', '7', '6', '5', '4', '3'];

const BIG_JOKER = new Set(['大王', '大', 'D', 'B']);
const SMALL_JOKER = new Set(['小王', '小', 'X', 'L']);

export function normalizeCard(value) {
  const text = String(value ?? '');
  if (BIG_JOKER.has(text)) return '大';
  if (SMALL_JOKER.has(text)) return '小';
  return text.split('_')[0].toUpperCase();
}

export function normalizeCards(list) {
  return Array.isArray(list) ? list.map(normalizeCard) : [];
}

// The advice service spells the jokers with Latin letters.
export function adviceCode(card) {
  if (card === '大') return 'B';
  if (card === '小') return 'L';
  return card;
}

export function jokerDisplayText(card) {
  if (card === '大') return '大王';
  if (card === '小') return '小王';
  return card;
}

export function countByRank(cards) {
  const counts = new Map();
  for (const card of cards) counts.set(card, (counts.get(card) ?? 0) + 1);
  return counts;
}

// Multiset difference: `cards` less one card for each card of `taken`.
export function withoutCards(cards, taken) {
  const left = countByRank(taken);
  const result = [];
  for (const card of cards) {
    const n = left.get(card) ?? 0;
    if (n > 0) left.set(card, n - 1);
    else result.push(card);
  }
  return result;
}

export function samePlay(a, b) {
  if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
  return a.every((card, i) => normalizeCard(card) === normalizeCard(b[i]));
}
