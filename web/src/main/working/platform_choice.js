// Which platforms the working page offers and how the search popup's text picks one.

export function pcPlatforms(list) {
  return list.filter((platform) => String(platform?.keywords ?? '').toLowerCase().includes('pc'));
}

export function defaultPlatform(list) {
  return list.find((platform) => String(platform?.isDefault) === '1') ?? null;
}

function needle(text) {
  return String(text ?? '').trim().toLowerCase();
}

// Platforms whose name or keywords hold the typed text; an empty text matches none.
export function searchPlatforms(list, text) {
  const wanted = needle(text);
  if (wanted === '') return [];
  return list.filter(
    (platform) =>
      String(platform?.platformName ?? '').toLowerCase().includes(wanted) ||
      String(platform?.keywords ?? '').toLowerCase().includes(wanted),
  );
}

// The confirmed search: {platform, customName} or {error}.
export function resolvePlatformSearch(list, fallback, text) {
  const wanted = needle(text);
  const exact = list.find((platform) => String(platform?.platformName ?? '').trim().toLowerCase() === wanted);
  if (exact) return { platform: exact, customName: '' };
  if (searchPlatforms(list, text).length > 0) return { error: '请从搜索结果中选择游戏平台' };
  if (!fallback) return { error: '暂无默认游戏平台，请联系客服' };
  return { platform: fallback, customName: String(text).trim() };
}

// The text split into pieces marking where the typed text matches, for highlighting.
export function highlightPieces(name, text) {
  const source = String(name ?? '');
  const wanted = needle(text);
  if (wanted === '') return [{ text: source, hit: false }];
  const pieces = [];
  const lower = source.toLowerCase();
  let from = 0;
  for (let at = lower.indexOf(wanted); at >= 0; at = lower.indexOf(wanted, from)) {
    if (at > from) pieces.push({ text: source.slice(from, at), hit: false });
    pieces.push({ text: source.slice(at, at + wanted.length), hit: true });
    from = at + wanted.length;
  }
  if (from < source.length) pieces.push({ text: source.slice(from), hit: false });
  return pieces;
}
