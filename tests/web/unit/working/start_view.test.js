import { afterEach, describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createApp, nextTick } from 'vue';
import { createPinia } from 'pinia';
import StartView from '../../../../web/src/main/views/StartView.vue';
import { useAppStore } from '../../../../web/src/main/stores/app_store.js';
import { SERVICES_KEY } from '../../../../web/src/main/services/app_services.js';
import { installNativeMessages } from '../../../../web/src/main/services/native_messages.js';
import { toast } from '../../../../web/src/main/components/toast.js';

const here = dirname(fileURLToPath(import.meta.url));
const fixtures = resolve(here, '../../../../tools/local-service/fixtures');
const platforms = JSON.parse(readFileSync(resolve(fixtures, 'platforms.json'), 'utf8'));
const gameCfg = JSON.parse(readFileSync(resolve(fixtures, 'game-configs/1.json'), 'utf8'));
const settle = async () => {
  for (let i = 0; i < 5; i += 1) await nextTick();
  await new Promise((r) => setTimeout(r, 0));
};

let mounted = null;
afterEach(() => {
  mounted?.app.unmount();
  mounted?.host.remove();
  mounted = null;
});

async function mountStartView({ selected = null } = {}) {
  const host = document.createElement('div');
  document.body.append(host);
  const app = createApp(StartView);
  app.use(createPinia());
  const store = useAppStore();
  store.setLoginUser({ userId: 7 });
  store.selectedPlatform = selected;
  const fakeWindow = {};
  const working = {
    queryGamePlatforms: vi.fn(async () => platforms),
    queryGameCfg: vi.fn(async () => gameCfg),
    recordGameOption: vi.fn(async () => {}),
  };
  const callNative = vi.fn(async () => ({ ok: true }));
  app.provide(SERVICES_KEY, { callNative, working, nativeMessages: installNativeMessages(fakeWindow), openWebPage() {} });
  app.mount(host);
  await settle();
  mounted = { app, host };
  return { store, host, working, callNative, dispatch: (m) => fakeWindow.tallyrig.dispatch(JSON.stringify(m)) };
}

const chosenTexts = (host, name) => [...host.querySelectorAll(`[data-test=${name}].chosen`)].map((b) => b.textContent.trim());

describe('the working page', () => {
  it('offers the pc platforms and reloads the platform chosen before', async () => {
    const { store, working, host } = await mountStartView({ selected: platforms[0] });
    expect(store.gamePlatforms.map((p) => p.platformId)).toEqual([1, 2]);
    expect(store.defaultGamePlatform.platformId).toBe(1);
    expect(working.queryGameCfg).toHaveBeenCalledWith(1);
    expect(chosenTexts(host, 'game')).toEqual(['斗地主']);
    expect(host.querySelector('[data-test=start]').textContent).toBe('开始记牌');
  });

  it('follows each list with its default entry and the deck choice into the store', async () => {
    const { store, host } = await mountStartView({ selected: platforms[0] });
    expect(store.selectedDeckCount.templateKey).toBe('ddz3');
    expect(store.aiCar).toBe(true);
    expect(host.querySelector('[data-test=ai-switch]').textContent.trim()).toBe('已开启');
    host.querySelectorAll('[data-test=game]')[2].click();
    await settle();
    expect(chosenTexts(host, 'variant')).toEqual(['16张']);
    expect(store.selectedDeckCount.templateKey).toBe('pdk3');
    expect(store.allCard).toBe('0FFFFFFFFFFF17');
    expect(store.aiCar).toBe(false);
    expect(host.querySelector('[data-test=ai-switch]')).toBeNull();
  });

  it('forgets the platform and its choices on removal', async () => {
    const { store, host } = await mountStartView({ selected: platforms[0] });
    host.querySelector('[data-test=remove-platform]').click();
    await settle();
    expect([store.selectedPlatform, store.gameCfg, store.selectedDeckCount, store.allCard]).toEqual([null, null, null, null]);
    expect(host.querySelector('[data-test=game]')).toBeNull();
  });

  it('reports a closed game window and nothing else of its state', async () => {
    const { callNative, dispatch } = await mountStartView({ selected: platforms[0] });
    toast.message = '';
    dispatch({ type: 'targetWindowState', state: 'minimized' });
    await settle();
    expect(toast.message).toBe('');
    dispatch({ type: 'targetWindowState', state: 'closed' });
    await settle();
    expect(toast.message).toBe('游戏窗口已关闭，请重新选择游戏窗口');
    // Not counting: nothing to stop.
    expect(callNative).not.toHaveBeenCalled();
  });
});
