/*
 * Builds the JavaScript that gives the page its `window.__ORBELIN__` object, by filling four
 * marked places in a fixed script text. In the page, each call becomes a POST with the token in a
 * header, and its promise settles with the parsed answer or the error text. Events come the other
 * way, through an "events" request that the script sends again once a batch is dispatched, or a
 * second after a failure. The dispatcher updates `rendering` before it runs the listeners, so a
 * callback for "rendering:changed" already reads the new mode.
 */
#include "shell/bridge_script.hpp"

#include <string>

namespace zenvara_app::shell {

namespace {

// This mark and the next stand inside double-quoted JavaScript strings, and the values go in
// without escaping: a quote, backslash or line break in one would break the whole script.
constexpr std::string_view kTokenPlaceholder = "@TOKEN@";
constexpr std::string_view kRenderingPlaceholder = "@RENDERING@";
// Stands in a template literal directly before the call's name, so the path has to end with a
// slash: "/_bridge/" and "version" give "/_bridge/version". With no host in it, the request goes
// to the document's own origin.
constexpr std::string_view kPathPlaceholder = "@PATH@";
// Quoted in the script because a header name with hyphens is no JavaScript identifier and could
// not be a bare object key.
constexpr std::string_view kHeaderPlaceholder = "@HEADER@";

// The page calls the host with POST requests to its own origin, under
// kBridgePath: "invoke/NAME" (the arguments as JSON text in the body),
// "version" or "close", each with the token in kBridgeTokenHeader. The host
// answers 200 with JSON text, or another status with the error text. One
// "events" call is always waiting: the host answers it with the events
// emitted since the last answer, [[name, payload], ...], in order.
constexpr std::string_view kScript = R"JS((() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__ORBELIN__")) return;
  // Taken now: a script that replaces fetch later never sees the token.
  const post = window.fetch.bind(window);

  const errorText = (error) => {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  };

  const token = "@TOKEN@";
  // Kept here, not by a listener of the page's: a switch announced before
  // the page listens is not lost.
  let rendering = "@RENDERING@";
  const send = (call, body) =>
    post(`@PATH@${call}`, { method: "POST", headers: { "@HEADER@": token }, body, cache: "no-store" }).then(
      (response) =>
        response.text().then((text) => {
          if (!response.ok) throw text;
          return text === "" ? undefined : JSON.parse(text);
        }),
      (error) => {
        throw errorText(error);
      });

  // Event name -> the set of registrations; one object per listen() call,
  // so the same callback may be registered twice and removed once.
  const listeners = new Map();

  const dispatch = (event, payload) => {
    if (event === "rendering:changed" && (payload === "gpu" || payload === "software")) rendering = payload;
    const registered = listeners.get(event);
    if (!registered || registered.size === 0) return;
    for (const registration of [...registered]) {
      try {
        registration.callback(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };

  const bridge = Object.freeze({
    get rendering() {
      return rendering;
    },
    invoke(command, args = {}) {
      let argsText;
      try {
        argsText = JSON.stringify(args);
      } catch (error) {
        return Promise.reject(errorText(error));
      }
      if (typeof argsText !== "string") return Promise.reject("arguments must be a JSON object");
      return send(`invoke/${encodeURIComponent(String(command))}`, argsText);
    },
    listen(event, callback) {
      if (typeof callback !== "function") return Promise.reject("listen needs a callback function");
      const name = String(event);
      const registration = { callback };
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(registration);
      return Promise.resolve(() => {
        const registered = listeners.get(name);
        if (registered) registered.delete(registration);
      });
    },
    app: Object.freeze({
      getVersion() {
        return send("version", "");
      },
    }),
    window: Object.freeze({
      close() {
        return send("close", "").then(() => undefined);
      },
    }),
  });

  Object.defineProperty(window, "__ORBELIN__", { value: bridge, enumerable: false, writable: false, configurable: false });

  // A failed wait (the host refused it, or answered what is not a batch) is
  // tried again a second later; the document's end ends it.
  const waitForEvents = () =>
    send("events", "")
      .then((batch) => {
        if (!Array.isArray(batch)) throw "the host's events are not a list";
        for (const [event, payload] of batch) dispatch(event, payload);
        waitForEvents();
      })
      .catch((error) => {
        console.error(`host events: ${errorText(error)}`);
        setTimeout(waitForEvents, 1000);
      });
  waitForEvents();
})();
)JS";

}  // namespace

// Each mark must occur exactly once in the script. `replace` changes only the first one found, and
// for a missing mark `find` gives npos, on which `replace` throws std::out_of_range.
std::string bridge_script(std::string_view token, std::string_view rendering) {
  std::string script(kScript);
  // Each later search starts again at the top of the text, so a value must not contain a mark that
  // is filled after it.
  script.replace(script.find(kTokenPlaceholder), kTokenPlaceholder.size(), token);
  // Only the start value: the script checks the word on later changes but takes this one as it is.
  script.replace(script.find(kRenderingPlaceholder), kRenderingPlaceholder.size(), rendering);
  script.replace(script.find(kPathPlaceholder), kPathPlaceholder.size(), kBridgePath);
  script.replace(script.find(kHeaderPlaceholder), kHeaderPlaceholder.size(), kBridgeTokenHeader);
  return script;
}

}  // namespace zenvara_app::shell
