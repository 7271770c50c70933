// Talks to the program's pages through WebKitGTK's remote inspector, which the web
// engine itself serves when WEBKIT_INSPECTOR_HTTP_SERVER is set: lists the pages and
// evaluates script in one of them. Nothing in the program is changed for it.

export async function listPages(inspectorAddress) {
  const html = await (await fetch(`http://${inspectorAddress}/`)).text();
  const pages = [];
  const row = /<div class="targeturl">([^<]*)<\/div>.*?ws=' \+ window\.location\.host \+ '([^']+)'/gs;
  for (const match of html.matchAll(row)) pages.push({ url: match[1], socket: match[2] });
  return pages;
}

export class PageInspector {
  static async open(inspectorAddress, urlPart) {
    const pages = await listPages(inspectorAddress);
    const page = pages.find((p) => p.url.includes(urlPart));
    if (!page) throw new Error(`no page ${urlPart} among ${JSON.stringify(pages)}`);
    const inspector = new PageInspector(`ws://${inspectorAddress}${page.socket}`);
    // One inspector at a time per page: a second connection is never answered.
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the inspector of ${urlPart} did not answer`)), 10000);
    });
    try {
      await Promise.race([inspector.ready, late]);
    } finally {
      clearTimeout(timer);
    }
    return inspector;
  }

  constructor(address) {
    this.nextId = 1;
    this.waiting = new Map();
    this.targetId = null;
    this.socket = new WebSocket(address);
    this.ready = new Promise((resolve, reject) => {
      this.socket.onerror = (event) => reject(new Error(`inspector socket: ${event.message ?? 'error'}`));
      this.resolveTarget = resolve;
    });
    this.socket.onmessage = (event) => this.receive(JSON.parse(event.data));
  }

  receive(message) {
    if (message.method === 'Target.targetCreated') {
      const info = message.params.targetInfo;
      // A reload may bring a new page target: the latest one is the page.
      if (info.type === 'page') {
        this.targetId = info.targetId;
        this.resolveTarget();
      }
      return;
    }
    if (message.method === 'Target.dispatchMessageFromTarget') {
      this.receive(JSON.parse(message.params.message));
      return;
    }
    const waiter = this.waiting.get(message.id);
    if (!waiter) return;
    this.waiting.delete(message.id);
    if (message.error) waiter.reject(new Error(message.error.message));
    else waiter.resolve(message.result);
  }

  // One inspector command sent to the page target.
  send(method, params = {}, timeoutMs = 10000) {
    const id = this.nextId++;
    const inner = JSON.stringify({ id, method, params });
    this.socket.send(JSON.stringify({ id: this.nextId++, method: 'Target.sendMessageToTarget',
      params: { targetId: this.targetId, message: inner } }));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`no answer to ${method} within ${timeoutMs} ms`));
      }, timeoutMs);
      this.waiting.set(id, {
        resolve: (value) => (clearTimeout(timer), resolve(value)),
        reject: (error) => (clearTimeout(timer), reject(error)),
      });
    });
  }

  // The value of a script expression (JSON-serialisable); a thrown error is thrown here.
  async evaluate(expression, timeoutMs = 10000) {
    const result = await this.send('Runtime.evaluate', { expression, returnByValue: true }, timeoutMs);
    if (result.wasThrown) throw new Error(`page script failed: ${result.result?.description ?? expression}`);
    return result.result?.value;
  }

  // Waits until the expression is truthy; returns its value.
  async waitFor(expression, { timeoutMs = 20000, what = expression } = {}) {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      try {
        last = await this.evaluate(expression);
        if (last) return last;
      } catch (error) {
        last = error.message;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
  }

  close() {
    this.socket.close();
  }
}
