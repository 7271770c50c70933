import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApp, defineComponent, h, nextTick } from 'vue';
import { createPinia } from 'pinia';
import piniaPluginPersistedstate from 'pinia-plugin-persistedstate';
import { useCountdown } from '../../../web/src/main/components/countdown.js';
import { useAppStore } from '../../../web/src/main/stores/app_store.js';
import { createOverlay } from '../../../web/src/overlay/overlayV2.js';
import OverlayApp from '../../../web/src/overlay/OverlayApp.vue';
import { OVERLAY_PIN_KEY } from '../../../web/src/shared/storage_keys.js';

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe('countdown', () => {
  it('counts from its end time when the timer fires late', async () => {
    vi.useFakeTimers();
    let countdown;
    const app = createApp(defineComponent({ setup: () => ((countdown = useCountdown()), () => h('div')) }));
    app.mount(document.createElement('div'));
    countdown.start(60000);
    expect(countdown.secondsLeft.value).toBe(60);
    // The page was busy for 40 s: no tick ran in between.
    vi.setSystemTime(Date.now() + 40000);
    vi.advanceTimersToNextTimer();
    expect(countdown.secondsLeft.value).toBe(20);
    vi.setSystemTime(Date.now() + 30000);
    vi.advanceTimersToNextTimer();
    expect(countdown.secondsLeft.value).toBe(0);
    app.unmount();
  });
});

describe('overlay pin state', () => {
  it('survives the next save of the main page\'s store', async () => {
    document.body.innerHTML = '<div id="app"></div>';
    createApp(OverlayApp).mount('#app');
    window.saucer = { exposed: { setOverlayAlwaysOnTop: async () => '{"ok":true}', setOverlaySize: async () => '{"ok":true}' } };
    const overlay = createOverlay(window);
    await overlay.init();
    await overlay.togglePin();
    expect(JSON.parse(localStorage.getItem(OVERLAY_PIN_KEY))).toEqual({ isTop: true });

    const pinia = createPinia();
    pinia.use(piniaPluginPersistedstate);
    createApp({}).use(pinia);
    const store = useAppStore(pinia);
    store.aiCar = true;
    await nextTick();
    expect(JSON.parse(localStorage.getItem(OVERLAY_PIN_KEY))).toEqual({ isTop: true });
    const reopened = createOverlay(window);
    await reopened.init();
    expect(document.getElementById('pin-btn').textContent).toBe('取消置顶');
    delete window.saucer;
  });
});
