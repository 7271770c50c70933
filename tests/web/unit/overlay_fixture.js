// A mounted overlay over fakes of the native side, the store and the advice service,
// with the advice answers held until a test settles them.
import { createApp } from 'vue';
import OverlayApp from '../../../web/src/overlay/OverlayApp.vue';
import { OverlayController } from '../../../web/src/overlay/overlay_controller.js';

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

export function mountOverlay({ store = {}, nativeReplies = {} } = {}) {
  document.body.innerHTML = '<div id="app"></div>';
  document.documentElement.className = '';
  const app = createApp(OverlayApp);
  app.mount('#app');
  const fixture = {
    store,
    pin: undefined,
    nativeCalls: [],
    adviceCalls: [],
    logs: [],
    unmount: () => app.unmount(),
  };
  const log = {
    error: (...args) => fixture.logs.push(args.join(' ')),
    warn: (...args) => fixture.logs.push(args.join(' ')),
  };
  fixture.controller = new OverlayController({
    doc: document,
    readStore: () => fixture.store,
    readPin: () => fixture.pin,
    writePin: (value) => {
      fixture.pin = value;
    },
    callNative: async (name, payload) => {
      fixture.nativeCalls.push({ name, payload });
      return nativeReplies[name] ?? { ok: true };
    },
    requestAdvice: (scene, params, signal) => {
      const call = { scene, params, signal, ...deferred() };
      fixture.adviceCalls.push(call);
      return call.promise;
    },
    log,
  });
  fixture.send = (message) => fixture.controller.dispatch(JSON.stringify({ type: 'engineResult', ...message }));
  fixture.text = (id) => document.getElementById(id).textContent;
  fixture.visible = (id) => !document.getElementById(id).hidden;
  fixture.gridCounts = () =>
    Object.fromEntries(
      [...document.querySelectorAll('#card-grid .count-cell')].map((td) => [td.dataset.rank, Number(td.textContent)]),
    );
  fixture.seatRow = (seat) => document.querySelector(`#seat-list .seat-row[data-seat="${seat}"]`);
  return fixture;
}

// The landlord's hand of 20 cards in a standard deck.
export const LANDLORD_HAND = ['大王', '2', '2', 'A', 'A', 'K', 'K', 'Q', 'J', '10', '9', '8', '7', '6', '5', '4', '3', '3', '3', '3'];
export const PLAIN_HAND = LANDLORD_HAND.slice(3);
