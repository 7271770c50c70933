// The login token across restarts: the native side keeps it in the user's keyring
// (or only in its memory when no keyring runs) and hands it to both pages.
export function makeSessionBridge(callNative) {
  return {
    async load() {
      const reply = await callNative('loadSession', {});
      return reply.ok === true && typeof reply.authorization === 'string' ? reply.authorization : '';
    },
    async save(authorization) {
      const reply = await callNative('saveSession', { authorization });
      if (reply.ok !== true) console.warn('[session] 登录状态仅保存在本页内存中:', reply.error);
      else if (reply.persistent === false) console.warn('[session] 未找到系统密钥环，登录状态在重启后失效');
      return reply;
    },
    async clear() {
      return callNative('clearSession', {});
    },
  };
}

// Keeps the native copy in step with the store's token.
export function bindSession(store, bridge) {
  let saved = store.authorization;
  store.$subscribe(
    () => {
      if (store.authorization === saved) return;
      saved = store.authorization;
      if (saved) bridge.save(saved);
      else bridge.clear();
    },
    { detached: true, flush: 'sync' },
  );
}

export async function restoreSession(store, bridge) {
  if (!store.hasLogin) return;
  const token = await bridge.load();
  if (token && !store.authorization) store.setAuthorization(token);
}
