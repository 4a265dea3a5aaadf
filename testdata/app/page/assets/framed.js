// Runs in a frame of the page's own origin, which has no bridge of its own:
// a message posted straight to the host's channel must be refused.
window.webkit.messageHandlers.orbelin
  .postMessage({ kind: "version" })
  .then(
    (reply) => ({ ok: true, value: reply }),
    (error) => ({ ok: false, error: typeof error === "string" ? error : error && error.message }),
  )
  .then((result) => {
    window.parent.framedDirectCall = result;
  });
