import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildGameConfig, defaultIndex, findLayoutKey, ratioHundredths } from '../../../../web/src/main/working/game_config.js';

const layout = (extra = {}) => ({ areas: { areas: { dealer: { x: 0.3, y: 0.5, w: 0.4, h: 0.18 } } }, ...extra });
const player = { playerCount: 3 };
const deck = { deckCount: 1, templateKey: 'ddz3' };
const choice = { game: { gameName: '斗地主' }, variant: { variantName: '经典玩法' } };
const cfgWith = (layoutConfig, key = 'ddz3') => ({ allTemplateCfg: { [key]: { layoutConfig } } });

describe('the aspect ratio', () => {
  it.each([
    [1920, 1080, 178],
    [1280, 1024, 125],
    [1100, 1000, 110], // floating point would give 1.11
    [1000, 1000, 100],
    [1001, 1000, 101],
    [700, 1000, 70], // 0.7 x 100 is 70.00000000000001 in floating point
  ])('%i x %i is %i hundredths', (w, h, expected) => {
    expect(ratioHundredths(w, h)).toBe(expected);
  });

  it('is matched against the keys exactly and the first key in order wins', () => {
    expect(findLayoutKey({ '1.7_1.8': {} }, 178)).toBe('1.7_1.8');
    expect(findLayoutKey({ '1.1_1.2': {}, '1.0_1.1': {} }, 110)).toBe('1.1_1.2');
    expect(findLayoutKey({ '1.0_1.1': {}, '1.1_1.2': {} }, 110)).toBe('1.0_1.1');
    expect(findLayoutKey({ '1.0_2.0': {}, '1.7_1.8': {} }, 178)).toBe('1.0_2.0');
    expect(findLayoutKey({ wide: {}, '1.2_1.3': {} }, 125)).toBe('1.2_1.3');
    expect(findLayoutKey({ '1.2_1.3': {} }, 131)).toBeNull();
  });
});

describe('buildGameConfig', () => {
  it('builds the document in its field order with the chosen game, variant and counts', () => {
    const tp = { enabled: true };
    const cfg = cfgWith({ '1.7_1.8': layout({ turnPrompt: tp, runtimeConfig: { confirmation: { reason: 'r', min_confirm_votes: 6 } } }) });
    const doc = buildGameConfig(cfg, player, deck, { width: 1920, height: 1080 }, choice);
    expect(Object.keys(doc)).toEqual(['id', 'name', 'gameProfile', 'schemaVersion', 'capturedSize', 'game', 'areas', 'turnPrompt', 'runtimeConfig']);
    expect(doc.game).toEqual({ name: '斗地主', mode: '经典玩法', playerCount: 3, deckCount: 1 });
    expect(doc.capturedSize).toEqual({ width: 1920, height: 1080 });
    expect(doc.turnPrompt).toBe(tp);
    expect(doc.runtimeConfig).toEqual({ confirmation: { reason: 'r', min_confirm_votes: 6 } });
  });

  it('fills the confirmation defaults, takes a vote override and leaves out a missing turn prompt', () => {
    const cfg = cfgWith({ '1.7_1.8': layout() });
    const doc = buildGameConfig(cfg, player, deck, { width: 1920, height: 1080 }, choice);
    expect(doc.runtimeConfig.confirmation).toEqual({ reason: 'default_no_complete_window', min_confirm_votes: 4 });
    expect('turnPrompt' in doc).toBe(false);
    expect(buildGameConfig(cfg, player, deck, { width: 1920, height: 1080 }, choice, 2).runtimeConfig.confirmation.min_confirm_votes).toBe(2);
  });

  it('reads a layout given as JSON text and looks up the empty key without a template key', () => {
    const cfg = cfgWith(JSON.stringify({ '1.2_1.3': layout() }), '');
    expect(buildGameConfig(cfg, player, { deckCount: 1 }, { width: 1280, height: 1024 }, choice).areas).toEqual(layout().areas);
  });

  it.each([
    ['no deck entry', cfgWith({}), player, null, { width: 10, height: 10 }, '请选择完整的玩家人数和牌副数'],
    ['no template', cfgWith({}, 'other'), player, deck, { width: 10, height: 10 }, '当前牌副数对应的布局配置不存在'],
    ['bad JSON text', cfgWith('{'), player, deck, { width: 10, height: 10 }, '布局配置格式不正确'],
    ['a layout list', cfgWith([]), player, deck, { width: 10, height: 10 }, '布局配置数据不完整'],
    ['a zero width', cfgWith({}), player, deck, { width: 0, height: 10 }, '截图宽度必须是正整数'],
    ['a fractional height', cfgWith({}), player, deck, { width: 10, height: 1.5 }, '截图高度必须是正整数'],
    ['no matching ratio', cfgWith({ '1.7_1.8': layout() }), player, deck, { width: 1100, height: 1000 }, '当前屏幕比例（1.10）没有对应比例配置项'],
    ['a layout text', cfgWith({ '1.0_2.0': 'x' }), player, deck, { width: 1920, height: 1080 }, '布局配置 1.0_2.0数据不完整'],
    ['no areas', cfgWith({ '1.0_2.0': {} }), player, deck, { width: 1920, height: 1080 }, '识别区域配置数据不完整'],
    ['a turn prompt list', cfgWith({ '1.0_2.0': layout({ turnPrompt: [] }) }), player, deck, { width: 1920, height: 1080 }, '回合提示配置数据不完整'],
    ['a runtime text', cfgWith({ '1.0_2.0': layout({ runtimeConfig: 'x' }) }), player, deck, { width: 1920, height: 1080 }, '运行配置数据不完整'],
    ['a confirmation list', cfgWith({ '1.0_2.0': layout({ runtimeConfig: { confirmation: [] } }) }), player, deck, { width: 1920, height: 1080 }, '确认配置数据不完整'],
    ['zero votes', cfgWith({ '1.0_2.0': layout({ runtimeConfig: { confirmation: { min_confirm_votes: 0 } } }) }), player, deck, { width: 1920, height: 1080 }, '最少确认票数必须是正整数'],
    ['no player count', cfgWith({ '1.0_2.0': layout() }), {}, deck, { width: 1920, height: 1080 }, '玩家人数必须是正整数'],
    ['no deck count', cfgWith({ '1.0_2.0': layout() }), player, { templateKey: 'ddz3' }, { width: 1920, height: 1080 }, '牌副数必须是正整数'],
  ])('fails clearly on %s', (_, cfg, p, d, size, message) => {
    expect(() => buildGameConfig(cfg, p, d, size, choice)).toThrow(message);
  });

  it('gives every game of the local service a layout at 1920 x 1080', () => {
    const here = dirname(fileURLToPath(import.meta.url));
    const file = resolve(here, '../../../../tools/local-service/fixtures/game-configs/1.json');
    const cfg = JSON.parse(readFileSync(file, 'utf8'));
    for (const game of cfg.gameList) {
      const variant = game.variantList[defaultIndex(game.variantList)];
      const p = variant.playerCounts[defaultIndex(variant.playerCounts)];
      const d = p.deckCounts[defaultIndex(p.deckCounts)];
      const doc = buildGameConfig(cfg, p, d, { width: 1920, height: 1080 }, { game, variant });
      expect(doc.game.name).toBe(game.gameName);
      expect(doc.areas.areas).toBeTypeOf('object');
    }
  });
});

describe('defaultIndex', () => {
  it.each([
    [[], -1],
    [undefined, -1],
    [[{ isDefault: '0' }, { isDefault: '1' }], 1],
    [[{ isDefault: '0' }, { isDefault: '0' }], 0],
  ])('of %j is %i', (list, expected) => expect(defaultIndex(list)).toBe(expected));
});
