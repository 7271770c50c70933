// The overlay logic's entry: builds the controller over the page's markup and takes
// the native side's messages through window.tallyrig.dispatch.
import { OverlayController } from './overlay_controller.js';
import { makeOverlayNative } from './overlay_native.js';
import { requestAdvice } from './advice_client.js';
import { APP_STORE_KEY, OVERLAY_PIN_KEY } from '../shared/storage_keys.js';
import { readStoredObject, writeStoredObject } from '../shared/stored_json.js';
import { serviceBaseUrl } from '../shared/service_host.js';

// The login token is not in page storage: the native side keeps it (in the user's
// keyring) and hands it over on request.
async function loadAuthorization(callNative) {
  const reply = await callNative('loadSession', {});
  return reply?.ok === true && typeof reply.authorization === 'string' ? reply.authorization : '';
}

export function createOverlay(win = window) {
  const storage = win.localStorage;
  const callNative = makeOverlayNative(win);
  const readStore = () => readStoredObject(storage, APP_STORE_KEY);
  return new OverlayController({
    doc: win.document,
    readStore,
    readPin: () => readStoredObject(storage, OVERLAY_PIN_KEY).isTop === true,
    writePin: (isTop) => writeStoredObject(storage, OVERLAY_PIN_KEY, { isTop }),
    callNative,
    requestAdvice: async (scene, params, signal) =>
      requestAdvice({
        axios: win.axios,
        baseUrl: serviceBaseUrl(storage),
        store: readStore(),
        authorization: await loadAuthorization(callNative),
        scene,
        params,
        signal,
      }),
    log: win.console,
    schedule: (fn) => win.requestAnimationFrame(fn),
  });
}

// Messages that arrive before the overlay is built are kept and replayed, so that a
// result pushed while the page loads is not lost.
export function installOverlay(win = window) {
  const early = [];
  let controller = null;
  win.tallyrig = win.tallyrig ?? {};
  win.tallyrig.dispatch = (text) => {
    if (controller) controller.dispatch(text);
    else early.push(text);
  };
  win.initOverlayV2 = async () => {
    if (controller) return controller;
    controller = createOverlay(win);
    const ready = controller.init();
    for (const text of early.splice(0)) controller.dispatch(text);
    await ready;
    return controller;
  };
  return win.initOverlayV2;
}
