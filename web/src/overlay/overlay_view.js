// Drawing the overlay's grid, seat rows and advice into the static markup. Every
// text goes in as text: card names and the service's messages are never markup.
import { jokerDisplayText } from './cards.js';

function element(doc, tag, className, text) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function renderGrid(doc, table, cells) {
  table.replaceChildren();
  if (cells.length === 0) return;
  const body = element(doc, 'tbody');
  const ranks = element(doc, 'tr', 'rank-row');
  const counts = element(doc, 'tr', 'count-row');
  for (const cell of cells) {
    ranks.append(element(doc, 'th', 'rank-cell', cell.rank));
    const count = element(doc, 'td', 'count-cell', String(cell.remaining));
    count.dataset.rank = cell.rank;
    if (cell.isZero) count.classList.add('is-zero');
    if (cell.isFull) count.classList.add('is-full');
    counts.append(count);
  }
  body.append(ranks, counts);
  table.append(body);
}

export function playText(cards) {
  return cards.join('');
}

function adviceRow(doc, suggestion) {
  const row = element(doc, 'div', 'advice-row');
  if (typeof suggestion.score === 'number' && Number.isFinite(suggestion.score)) {
    row.append(element(doc, 'span', 'advice-rate', `${Math.round(suggestion.score * 100)}%胜率`));
  }
  const cards = suggestion.action.length === 0 ? '不出' : suggestion.action.map(jokerDisplayText).join('');
  row.append(element(doc, 'span', 'advice-cards', cards));
  return row;
}

// rows: [{seat, label, count, plays, replacement}] where replacement, when given,
// is a suggestion shown in place of the seat's plays.
export function renderSeats(doc, list, rows) {
  list.replaceChildren();
  for (const row of rows) {
    const line = element(doc, 'div', 'seat-row');
    line.dataset.seat = row.seat;
    line.append(element(doc, 'span', 'seat-label', row.label), element(doc, 'span', 'seat-count', String(row.count)));
    const plays = element(doc, 'div', 'seat-plays');
    if (row.replacement) {
      plays.append(adviceRow(doc, row.replacement));
    } else {
      row.plays.forEach((cards, i) => {
        if (i > 0) plays.append(element(doc, 'span', 'play-separator', '·'));
        plays.append(element(doc, 'span', 'play', playText(cards)));
      });
    }
    line.append(plays);
    list.append(line);
  }
}

// advice: {mode, text, suggestions}; shown in the panel in place of the seat rows.
export function renderAdvicePanel(doc, panel, advice, maxSuggestions) {
  panel.replaceChildren();
  if (advice.mode === 'play') {
    for (const suggestion of advice.suggestions.slice(0, maxSuggestions)) panel.append(adviceRow(doc, suggestion));
  } else {
    panel.append(element(doc, 'div', `advice-message is-${advice.mode}`, advice.text));
  }
}

// A row whose plays overflow their box gets the smaller font.
export function fitSeatRecords(list) {
  for (const line of list.querySelectorAll('.seat-row')) {
    const plays = line.querySelector('.seat-plays');
    line.classList.remove('is-small-record');
    if (plays && plays.scrollWidth > plays.clientWidth) line.classList.add('is-small-record');
  }
}
