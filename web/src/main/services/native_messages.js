// Messages the native side sends the main page through window.tallyrig.dispatch (the
// game window's state); the working page listens while it is shown.
export function installNativeMessages(win = globalThis.window) {
  const listeners = new Set();
  win.tallyrig = win.tallyrig ?? {};
  win.tallyrig.dispatch = (text) => {
    let message;
    try {
      message = typeof text === 'string' ? JSON.parse(text) : text;
    } catch {
      console.error('无法解析客户端消息', text);
      return;
    }
    for (const listener of [...listeners]) listener(message);
  };
  return {
    listen(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
