// Calls into the native program from the main page. Never throws: every failure
// comes back as {ok: false, error}.
export function makeCallNative(win = globalThis.window) {
  return async function callNative(name, payload = {}) {
    const exposed = win?.saucer?.exposed;
    if (!exposed) return { ok: false, error: '请在 TallyRig 客户端中使用此功能' };
    if (typeof exposed[name] !== 'function') return { ok: false, error: `客户端未提供 ${name} 功能` };
    try {
      const reply = await exposed[name](JSON.stringify(payload ?? {}));
      const parsed = typeof reply === 'string' ? JSON.parse(reply) : reply;
      if (!parsed || typeof parsed !== 'object' || typeof parsed.ok !== 'boolean') {
        return { ok: false, error: '客户端返回格式不正确' };
      }
      return parsed;
    } catch (error) {
      return { ok: false, error: error?.message || String(error) };
    }
  };
}

export const callNative = makeCallNative();
