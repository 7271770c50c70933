// Deck settings of the chosen game: how many cards of each rank exist, and the hand
// sizes of the landlord and the two others, from the main page's stored choice.
import { RANKS } from './cards.js';

const DEFAULT_MASK = '3FFFFFFFFFFFFF';
// Digits 1 to 13 of the card mask, in order.
const MASK_RANKS = ['K', 'Q', 'J', '10', '9', '8', '7', '6', '5', '4', '3', '2', 'A'];

function parseObject(value) {
  if (value && typeof value === 'object' && !Array.isArray(value)) return value;
  if (typeof value === 'string') {
    try {
      const parsed = JSON.parse(value);
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed;
    } catch {
      // an unreadable choice counts as none
    }
  }
  return null;
}

function isPresent(value) {
  return value !== undefined && value !== null && value !== '';
}

function positiveInteger(value) {
  const n = Number(value);
  return Number.isInteger(n) && n > 0 ? n : null;
}

function bitCount(digit) {
  let n = 0;
  for (let v = digit; v; v >>= 1) n += v & 1;
  return n;
}

export function readDeckConfig(stored) {
  const store = stored && typeof stored === 'object' ? stored : {};
  const selected = parseObject(store.selectedDeckCount) ?? {};
  const playerConfig = parseObject(selected.playerConfig) ?? {};

  const deckSource = [store.deckCount, selected.deckCount, playerConfig.deckCount].find(isPresent);
  const deckCount = positiveInteger(deckSource) ?? 1;

  const mask =
    typeof store.allCard === 'string' && /^[0-9a-fA-F]{14}$/.test(store.allCard) ? store.allCard : DEFAULT_MASK;
  const digits = [...mask].map((c) => parseInt(c, 16));
  const counts = Object.fromEntries(RANKS.map((rank) => [rank, 0]));
  counts['大'] = digits[0] & 1 ? deckCount : 0;
  counts['小'] = digits[0] & 2 ? deckCount : 0;
  MASK_RANKS.forEach((rank, i) => {
    counts[rank] = bitCount(digits[i + 1]) * deckCount;
  });
  const total = Object.values(counts).reduce((a, b) => a + b, 0);

  const asked = [playerConfig.initCount, selected.initialHandSize]
    .map(positiveInteger)
    .find((n) => n !== null && 3 * n <= total);
  const initial = asked ?? Math.max(0, Math.floor((total - 3 * deckCount) / 3));
  const landlord = total - 2 * initial;
  return { deckCount, counts, total, initial, landlord };
}
