// Tries, from inside the page, what the locked-down view must not allow, and
// reports what happened to the host test through the "report" command.
// Every wait is bounded, so a hang ends in a report.

const bridge = window.__ORBELIN__;
const results = {};

const bounded = (promise, label, ms = 10000) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(`${label} timed out`), ms))]);

// Asks the host until `done` holds for its answer.
function pollHost(command, done, label) {
  return bounded(
    new Promise((resolve) => {
      const poll = () =>
        bridge.invoke(command).then((answer) => (done(answer) ? resolve(answer) : requestAnimationFrame(poll)));
      poll();
    }),
    label,
  );
}

function centre(id) {
  const box = document.getElementById(id).getBoundingClientRect();
  return { x: String(box.x + box.width / 2), y: String(box.y + box.height / 2) };
}

function features() {
  const canvas = document.createElement("canvas");
  return {
    webgl: canvas.getContext("webgl") !== null || canvas.getContext("webgl2") !== null,
    webAudio: typeof window.AudioContext !== "undefined" || typeof window.webkitAudioContext !== "undefined",
    mediaStream: typeof navigator.mediaDevices?.getUserMedia === "function",
    webRtc: typeof window.RTCPeerConnection !== "undefined",
    encryptedMedia: typeof navigator.requestMediaKeySystemAccess === "function",
    managedMediaSource: typeof window.ManagedMediaSource !== "undefined",
  };
}

function geolocation() {
  return new Promise((resolve) =>
    navigator.geolocation.getCurrentPosition(
      () => resolve("granted"),
      (error) => resolve(error.code === error.PERMISSION_DENIED ? "denied" : `error ${error.code}`),
    ),
  );
}

async function run() {
  results.features = features();
  results.scriptOpenedWindow = window.open("/index.html", "_blank") !== null;
  results.pasted = document.execCommand("paste");
  results.geolocation = await bounded(geolocation(), "geolocation").catch(String);
  results.notification =
    typeof Notification === "undefined" ? "absent" : await bounded(Notification.requestPermission(), "notification").catch(String);

  // Downloads of an embedded file, by a real click on a download link and as
  // the context menu's "Download Linked File" starts them; then of a file a
  // server offers as an attachment, as a catalogue link could.
  await bridge.invoke("click", centre("download"));
  await bridge.invoke("download_from_host", { uri: new URL("/frame.html", location.href).href });
  await bridge.invoke("download_from_host", { uri: await bridge.invoke("served_file") });
  results.downloads = await pollHost("downloads", (d) => d.ended >= 3, "downloads").catch(String);

  // A right click on a link: the host records the menu that would show.
  await bridge.invoke("right_click", centre("link"));
  results.contextMenu = await pollHost("context_menu", (menu) => menu !== null, "context menu").catch(String);

  for (const [name, value] of Object.entries(results)) {
    const item = document.createElement("li");
    item.textContent = `${name}: ${JSON.stringify(value)}`;
    document.getElementById("checks").append(item);
  }
  results.stillHere = window.location.href;
  await bridge.invoke("report", results);
  await bridge.window.close();
}

run().catch((error) => bridge.invoke("report", { crashed: String(error) }).then(() => bridge.window.close()));
