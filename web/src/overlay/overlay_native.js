// Calls from the overlay into the native window host. Never throws: a missing
// function or a failed call comes back as {ok: false}.
export function makeOverlayNative(win = globalThis.window, log = console) {
  return async function callOverlayNative(name, payload = {}) {
    const fn = win?.saucer?.exposed?.[name];
    if (typeof fn !== 'function') return { ok: false };
    try {
      const reply = await fn(JSON.stringify(payload));
      const parsed = typeof reply === 'string' ? JSON.parse(reply) : reply;
      return parsed && typeof parsed === 'object' ? parsed : { ok: false };
    } catch (error) {
      log.error('[overlayV2] 原生调用失败', name, error);
      return { ok: false };
    }
  };
}
