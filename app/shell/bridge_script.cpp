/*
 * Builds the JavaScript that puts window.__ORBELIN__ into the page, from a fixed template and two
 * values filled in per call. A call from the page goes through send, which adds the token and
 * parses the JSON reply. A host event enters through dispatch, which parses the payload, takes
 * over a new rendering word and then runs the callbacks that listen stored under that name. It
 * walks a copy of the set, so a callback that adds or removes registrations does not change the
 * round in progress. The script does nothing where the channel is absent or the object exists
 * already.
 */
#include "shell/bridge_script.hpp"

#include <string>

namespace zenvara_app::shell {

namespace {

// Stands once in the script, between double quotes, so the token that replaces it must need no
// escaping inside a JavaScript string.
constexpr std::string_view kTokenPlaceholder = "@TOKEN@";
// Its replacement becomes the first value of rendering without a check; dispatch later accepts
// only "gpu" and "software".
constexpr std::string_view kRenderingPlaceholder = "@RENDERING@";

// The page talks to the host with messages { token, kind, command, args } on
// the channel named by kBridgeChannel: kind "invoke" (with the command name
// and the arguments as JSON text), "version" or "close". The host answers
// JSON text, or fails the message with an error text.
constexpr std::string_view kScript = R"JS((() => {
  "use strict";
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orbelin;
  if (!channel || Object.prototype.hasOwnProperty.call(window, "__ORBELIN__")) return;

  const errorText = (error) => {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  };

  const token = "@TOKEN@";
  // Kept here, not by a listener of the page's: a switch announced before
  // the page listens is not lost.
  let rendering = "@RENDERING@";
  const send = (message) =>
    channel.postMessage({ token, ...message }).then(
      (reply) => (typeof reply === "string" ? JSON.parse(reply) : undefined),
      (error) => { throw errorText(error); });

  // Event name -> the set of registrations; one object per listen() call,
  // so the same callback may be registered twice and removed once.
  const listeners = new Map();

  const dispatch = (event, payloadText) => {
    let payload;
    try {
      payload = JSON.parse(payloadText);
    } catch (error) {
      console.error(`host event ${event}: payload is not JSON: ${errorText(error)}`);
      return;
    }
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
      return send({ kind: "invoke", command: String(command), args: argsText });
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
        return send({ kind: "version" });
      },
    }),
    window: Object.freeze({
      close() {
        return send({ kind: "close" }).then(() => undefined);
      },
    }),
  });

  Object.defineProperty(window, "__ORBELIN__", { value: bridge, enumerable: false, writable: false, configurable: false });
  Object.defineProperty(window, "__ORBELIN_DISPATCH__", { value: dispatch, enumerable: false, writable: false, configurable: false });
})();
)JS";

}  // namespace

// Fills in a fresh copy of the template on each call. The script spells out the channel name, the
// dispatcher name and "rendering:changed" itself, so a change to one of those constants in the
// header must be made in the script text too.
std::string bridge_script(std::string_view token, std::string_view rendering) {
  std::string script(kScript);
  // With the token "abc" the script line becomes const token = "abc". If the placeholder were gone
  // from the template, find would give npos and replace would throw std::out_of_range.
  script.replace(script.find(kTokenPlaceholder), kTokenPlaceholder.size(), token);
  // This search starts at the front again, past the token just put in, so a token must not contain
  // this placeholder.
  script.replace(script.find(kRenderingPlaceholder), kRenderingPlaceholder.size(), rendering);
  return script;
}

}  // namespace zenvara_app::shell
