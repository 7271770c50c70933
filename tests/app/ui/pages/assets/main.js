// Test driver of the main page: the native side sends commands through dispatch, the page
// answers through the registered function "report".
const exposed = window.saucer.exposed;
const report = (data) => exposed.report(JSON.stringify(data));

const marker = document.createElement("div");
marker.id = "marker";
document.body.appendChild(marker);

window.addEventListener("message", (event) => report(JSON.parse(event.data)));
window.addEventListener("contextmenu", () => report({ kind: "contextmenu" }));

const commands = {
  async call(command) {
    const fn = exposed[command.name];
    const reply = fn === undefined ? "missing" : await fn(command.payload);
    report({ kind: "reply", id: command.id, reply });
  },
  navigate(command) {
    const before = location.href;
    location.href = command.url;
    setTimeout(() => report({ kind: "navigated", id: command.id, before, after: location.href }), 500);
  },
  reload(command) {
    location.reload();
    setTimeout(() => report({ kind: "navigated", id: command.id, after: location.href }), 500);
  },
  open(command) {
    const opened = window.open(command.url);
    report({ kind: "opened", id: command.id, opened: opened !== null });
  },
  history(command) {
    history.pushState({}, "", "#/route");
    location.hash = "#/second";
    setTimeout(() => report({ kind: "history", id: command.id, after: location.href }), 300);
  },
  async permission(command) {
    const notification = await Notification.requestPermission();
    const position = await new Promise((resolve) =>
      navigator.geolocation.getCurrentPosition(() => resolve("granted"), (error) => resolve("error " + error.code)));
    report({ kind: "permission", id: command.id, notification, position });
  },
  names(command) {
    report({ kind: "names", id: command.id, names: Object.keys(exposed) });
  },
};

window.tallyrig = {
  dispatch(text) {
    let command = null;
    try { command = JSON.parse(text); } catch (error) { command = null; }
    const handler = command && command.type === "test" ? commands[command.command] : undefined;
    if (handler) handler(command);
    else report({ kind: "event", text });
  },
};

report({ kind: "ready", href: location.href });
