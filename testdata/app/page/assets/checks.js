// Drives the shell's bridge from the page side and reports what it saw to
// the host test through the "report" command. Every wait is bounded, so a
// broken bridge ends in a report, never in a hung test.

const bridge = window.__ORBELIN__;
const results = {};

const bounded = (promise, label, ms = 10000) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(`${label} timed out`), ms))]);
const settle = (promise) =>
  bounded(promise, "call").then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));

function waitFor(predicate, label) {
  return bounded(
    new Promise((resolve) => {
      const poll = () => (predicate() ? resolve() : requestAnimationFrame(poll));
      poll();
    }),
    label,
  );
}

function show(name, value) {
  const item = document.createElement("li");
  item.textContent = `${name}: ${JSON.stringify(value)}`;
  document.getElementById("checks").append(item);
}

async function checkEvents() {
  const seenA = [];
  const seenB = [];
  const unlistenA = await bridge.listen("tick", (payload) => seenA.push(payload));
  await bridge.listen("tick", (payload) => seenB.push(payload));
  await bridge.listen("tick", () => {
    throw new Error("a failing listener must not stop the others");
  });
  await bridge.invoke("emit_from_worker", { n: "1" });
  await waitFor(() => seenA.length === 1 && seenB.length === 1, "first tick");
  unlistenA();
  await bridge.invoke("emit_from_worker", { n: "2" });
  await waitFor(() => seenB.length === 2, "second tick");
  const bare = [];
  await bridge.listen("missions:updated", (payload) => bare.push(payload));
  await bridge.invoke("emit_null");
  await waitFor(() => bare.length === 1, "event without data");
  // Texts that would end a string literal or a script, in the name and the
  // payload: they arrive as they were sent, and nothing of them runs.
  const hostile = 'a "quote", a \\ backslash, </script>, ${template}, \u2028 and \u2029, `tick`\'); window.pwned = true; (\'';
  const odd = [];
  await bridge.listen('odd "event"', (payload) => odd.push(payload));
  await bridge.invoke("emit_text", { text: hostile });
  await waitFor(() => odd.length === 1, "event with odd texts");
  return { a: seenA, b: seenB, bare: bare[0], hostileIntact: odd[0] === hostile, pwned: window.pwned === true };
}

// Calls made to the bridge's address by the page's own scripts, around the
// bridge: without its token, or with another one.
async function directCall(headers) {
  const response = await fetch("/_bridge/invoke/echo", { method: "POST", headers, body: "{}" });
  return { status: response.status, text: await response.text() };
}

async function checkFrame() {
  const frame = document.createElement("iframe");
  frame.src = "/frame.html";
  document.body.append(frame);
  await waitFor(() => window.framedDirectCall !== undefined, "framed call");
  return window.framedDirectCall;
}

async function run() {
  results.bridgePresent = typeof bridge === "object" && bridge !== null;
  results.bridgeFrozen = Object.isFrozen(bridge);
  results.noncedInlineRan = window.noncedInlineRan === true;
  results.unnoncedInlineRan = window.unnoncedInlineRan === true;
  results.violations = window.violations;
  results.innerSize = [window.innerWidth, window.innerHeight];
  results.stylesheetApplied = getComputedStyle(document.body).backgroundColor === "rgb(10, 20, 30)";
  results.inlineStyleApplied = getComputedStyle(document.getElementById("title")).color === "rgb(1, 2, 3)";
  results.testStack = getComputedStyle(document.documentElement).getPropertyValue("--font-test").trim();

  results.echo = await settle(bridge.invoke("echo", { text: "héllo \"world\"", n: 1.5 }));
  results.unknown = await settle(bridge.invoke("no_such_command"));
  results.unknownOddName = await settle(bridge.invoke("no such/command?#%"));
  results.failing = await settle(bridge.invoke("fail"));
  results.missingKey = await settle(bridge.invoke("needs_id", {}));
  results.wrongType = await settle(bridge.invoke("needs_id", { id: 42 }));
  results.withId = await settle(bridge.invoke("needs_id", { id: "voyager-1" }));
  results.dropped = await settle(bridge.invoke("drop"));
  results.state = await settle(bridge.invoke("state"));
  results.version = await settle(bridge.app.getVersion());

  results.events = await checkEvents().catch((error) => ({ error: String(error) }));

  const missing = await fetch("/no-such-file.js");
  results.missingStatus = missing.status;
  const data = await fetch("/assets/data.json");
  results.dataType = data.headers.get("content-type");
  results.dataBody = await data.json();
  const documentResponse = await fetch("/index.html");
  results.documentPolicy = documentResponse.headers.get("content-security-policy");
  results.documentText = await documentResponse.text();

  results.framedDirectCall = await checkFrame().catch((error) => String(error));
  results.untokenedCall = await directCall({}).catch((error) => String(error));
  results.wronglyTokenedCall = await directCall({ "X-Orbelin-Token": "guessed" }).catch((error) => String(error));

  // A real click on the external link, which goes to the browser; then a
  // link that would leave the page, which is refused. The page stays.
  const link = document.getElementById("external").getBoundingClientRect();
  await bridge.invoke("click", { x: String(link.x + link.width / 2), y: String(link.y + link.height / 2) });
  results.opened = await bounded(
    new Promise((resolve) => {
      const poll = () =>
        bridge.invoke("opened").then((opened) => (opened.length > 0 ? resolve(opened) : requestAnimationFrame(poll)));
      poll();
    }),
    "external link",
  ).catch((error) => String(error));
  document.getElementById("away").click();
  results.stillHere = window.location.href;

  for (const [name, value] of Object.entries(results)) {
    if (name !== "documentText") show(name, value);
  }
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  await bridge.invoke("screenshot");

  // The host asks the window to shrink far below its minimum.
  await bridge.invoke("shrink");
  await waitFor(() => window.innerWidth !== 1400 || window.innerHeight !== 900, "shrink").catch(() => {});
  results.shrunkSize = [window.innerWidth, window.innerHeight];

  await bridge.invoke("report", results);
  await bridge.window.close();
}

run().catch((error) => bridge.invoke("report", { crashed: String(error) }).then(() => bridge.window.close()));
