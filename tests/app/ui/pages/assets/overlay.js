// Test overlay page: what arrives through dispatch is sent back out through openExternal,
// whose launcher the test replaces, as the query of an https address.
const exposed = window.saucer.exposed;
const marker = document.createElement("div");
marker.id = "marker";
document.body.appendChild(marker);

const send = (what, text) =>
  exposed.openExternal(JSON.stringify({ url: "https://" + what + ".test/?m=" + encodeURIComponent(text) }));

window.tallyrig = { dispatch: (text) => send("dispatch", text) };
send("ready", Object.keys(exposed).join(","));
