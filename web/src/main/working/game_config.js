// The game configuration document the native "setGame" call hands to the engine: the
// layout of the screen areas is chosen by the picked window's aspect ratio.
//
// The ratio is kept in hundredths and compared with the layout keys in integers, so
// that an exact size such as 1100 x 1000 gives 1.10 and not 1.11 (in floating point
// 1100 / 1000 x 100 is a hair above 110 and rounds up).

export const INCOMPLETE = '数据不完整';
export const NOT_POSITIVE = '必须是正整数';

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function positiveInteger(value, label) {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  if (!Number.isInteger(number) || number <= 0) throw new Error(label + NOT_POSITIVE);
  return number;
}

// ceil(width / height x 100), exactly.
export function ratioHundredths(width, height) {
  const w = positiveInteger(width, '截图宽度');
  const h = positiveInteger(height, '截图高度');
  return Math.floor((w * 100 + h - 1) / h);
}

export function ratioText(hundredths) {
  return `${Math.floor(hundredths / 100)}.${String(hundredths % 100).padStart(2, '0')}`;
}

export function ratioValue(hundredths) {
  return Number(ratioText(hundredths));
}

const DECIMAL = /^(\d+)(?:\.(\d+))?$/;

// A decimal text as an exact fraction {units, scale}: "1.75" is 175 / 100.
function parseDecimal(text) {
  const match = DECIMAL.exec(text.trim());
  if (!match) return null;
  const decimals = match[2] ?? '';
  return { units: Number(match[1] + decimals), scale: 10 ** decimals.length };
}

// -1, 0 or 1 as hundredths / 100 is below, equal to or above the decimal.
function compareHundredths(hundredths, decimal) {
  const left = hundredths * decimal.scale;
  const right = decimal.units * 100;
  return left === right ? 0 : left < right ? -1 : 1;
}

function parseRatioKey(key) {
  const parts = key.split('_');
  if (parts.length !== 2) return null;
  const min = parseDecimal(parts[0]);
  const max = parseDecimal(parts[1]);
  return min && max ? { min, max } : null;
}

// The first key, in the object's order, whose range holds the ratio.
export function findLayoutKey(layoutConfig, hundredths) {
  for (const key of Object.keys(layoutConfig)) {
    const range = parseRatioKey(key);
    if (!range) continue;
    if (compareHundredths(hundredths, range.min) >= 0 && compareHundredths(hundredths, range.max) <= 0) return key;
  }
  return null;
}

function readLayoutConfig(gameCfg, deckEntry) {
  const key = deckEntry.templateKey ?? '';
  const template = isObject(gameCfg?.allTemplateCfg) ? gameCfg.allTemplateCfg[key] : undefined;
  let layoutConfig = template?.layoutConfig;
  if (layoutConfig === undefined || layoutConfig === null) throw new Error('当前牌副数对应的布局配置不存在');
  if (typeof layoutConfig === 'string') {
    try {
      layoutConfig = JSON.parse(layoutConfig);
    } catch {
      throw new Error('布局配置格式不正确');
    }
  }
  if (!isObject(layoutConfig)) throw new Error('布局配置' + INCOMPLETE);
  return layoutConfig;
}

function optionalObject(value, label) {
  if (value === undefined) return undefined;
  if (!isObject(value)) throw new Error(label + INCOMPLETE);
  return value;
}

function confirmationOf(layout, voteOverride) {
  const runtimeConfig = optionalObject(layout.runtimeConfig, '运行配置');
  const confirmation = optionalObject(runtimeConfig?.confirmation, '确认配置') ?? {};
  const votes = voteOverride > 0 ? voteOverride : (confirmation.min_confirm_votes ?? 4);
  return {
    reason: confirmation.reason ?? 'default_no_complete_window',
    min_confirm_votes: positiveInteger(votes, '最少确认票数'),
  };
}

// choice: {game, variant} the chosen entries; the game's name and mode follow them so
// that the tracking script's variant rules see what the user picked.
export function buildGameConfig(gameCfg, playerEntry, deckEntry, capturedSize, choice = {}, voteOverride = 0) {
  if (!playerEntry || !deckEntry) throw new Error('请选择完整的玩家人数和牌副数');
  const layoutConfig = readLayoutConfig(gameCfg, deckEntry);
  const width = positiveInteger(capturedSize?.width, '截图宽度');
  const height = positiveInteger(capturedSize?.height, '截图高度');
  const hundredths = ratioHundredths(width, height);
  const key = findLayoutKey(layoutConfig, hundredths);
  if (key === null) throw new Error('当前屏幕比例（' + ratioText(hundredths) + '）没有对应比例配置项');
  const layout = layoutConfig[key];
  if (!isObject(layout)) throw new Error('布局配置 ' + key + INCOMPLETE);
  if (!isObject(layout.areas)) throw new Error('识别区域配置' + INCOMPLETE);
  const turnPrompt = optionalObject(layout.turnPrompt, '回合提示配置');
  const confirmation = confirmationOf(layout, voteOverride);
  const gameName = choice.game?.gameName ?? '';
  const config = {
    id: 'tx',
    name: gameName,
    gameProfile: 'tx',
    schemaVersion: 1,
    capturedSize: { width, height },
    game: {
      name: gameName,
      mode: choice.variant?.variantName ?? '',
      playerCount: positiveInteger(playerEntry.playerCount, '玩家人数'),
      deckCount: positiveInteger(deckEntry.deckCount, '牌副数'),
    },
    areas: layout.areas,
  };
  if (turnPrompt !== undefined) config.turnPrompt = turnPrompt;
  config.runtimeConfig = { confirmation };
  return config;
}

// The chosen index of a list: its first default entry, else the first, else none.
export function defaultIndex(list) {
  if (!Array.isArray(list) || list.length === 0) return -1;
  const index = list.findIndex((entry) => String(entry?.isDefault) === '1');
  return index >= 0 ? index : 0;
}
