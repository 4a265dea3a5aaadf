// Runs in a frame of the page's own origin, which has no bridge of its own:
// a call made straight to the bridge's address, without its token, must be
// refused.
fetch("/_bridge/version", { method: "POST" })
  .then((response) => response.text().then((text) => (response.ok ? { ok: true, value: text } : { ok: false, error: text })))
  .catch((error) => ({ ok: false, error: String(error) }))
  .then((result) => {
    window.parent.framedDirectCall = result;
  });
