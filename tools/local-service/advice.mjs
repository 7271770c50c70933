// Plain advice for local use: a bid from the number of high cards, and a play that
// leads the lowest single or beats the last single, else passes.
const ORDER = ['3', '4', '5', '6', '7', '8', '9', '10', 'J', 'Q', 'K', 'A', '2', 'L', 'B'];
const rank = (card) => ORDER.indexOf(String(card));

export function bidAdvice(params) {
  const hand = Array.isArray(params?.hand_cards) ? params.hand_cards : [];
  const high = hand.filter((c) => rank(c) >= rank('2')).length;
  return { action: Math.min(3, Math.floor(high / 2)) };
}

export function playAdvice(params) {
  const hand = (Array.isArray(params?.hand_cards) ? params.hand_cards : []).slice().sort((a, b) => rank(a) - rank(b));
  const history = Array.isArray(params?.history) ? params.history : [];
  if (hand.length === 0) return { suggestions: [] };
  const lastTwo = history.slice(-2);
  const leading = history.length === 0 || (lastTwo.length === 2 && lastTwo.every((p) => Array.isArray(p) && p.length === 0));
  if (leading) {
    return {
      suggestions: [
        { action: [hand[0]], score: 0.61 },
        { action: [hand[hand.length - 1]], score: 0.42 },
      ],
    };
  }
  const last = [...history].reverse().find((p) => Array.isArray(p) && p.length > 0) ?? [];
  const beat = last.length === 1 ? hand.find((c) => rank(c) > rank(last[0])) : undefined;
  return {
    suggestions: beat
      ? [{ action: [beat], score: 0.55 }, { action: [], score: 0.45 }]
      : [{ action: [], score: 0.5 }],
  };
}
