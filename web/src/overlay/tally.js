// What the overlay counts: the unseen cards of each rank, each seat's cards left and
// the user's position against the landlord.
import { RANKS, countByRank, withoutCards } from './cards.js';
import { USER, allPlayedCards, cardsPlayedBy } from './plays.js';

export function handLeft(myHand, seats) {
  return withoutCards(myHand, cardsPlayedBy(seats, USER));
}

export function remainingByRank(deck, myHand, seats) {
  const held = countByRank(handLeft(myHand, seats));
  const played = countByRank(allPlayedCards(seats));
  return RANKS.map((rank) => {
    const remaining = Math.max(0, deck.counts[rank] - (held.get(rank) ?? 0) - (played.get(rank) ?? 0));
    const isJoker = rank === '大' || rank === '小';
    return { rank, remaining, isZero: remaining === 0, isFull: !isJoker && remaining === 4 * deck.deckCount };
  });
}

export function landlordActor(deck, myHand, ordered) {
  if (myHand.length > deck.initial) return USER;
  return ordered.length > 0 ? ordered[0].actor : null;
}

const POSITIONS = ['landlord', 'landlord_up', 'landlord_down'];

export function userPosition(landlord) {
  return landlord === null ? null : POSITIONS[landlord];
}

export function seatCardsLeft(deck, myHand, seats, actor, landlord) {
  let start = deck.initial;
  if (actor === USER) start = myHand.length;
  else if (actor === landlord) start = deck.landlord;
  return Math.max(0, start - cardsPlayedBy(seats, actor).length);
}
