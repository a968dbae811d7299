#include "bridge/bridge_script.hpp"

namespace vemra::bridge {

namespace {

constexpr std::string_view kSource = R"JS((() => {
  'use strict';
  if (window.__VEMRA_HOST__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.vemra;
  if (!port) return;
  const post = port.postMessage.bind(port);
  const token = '@TOKEN@';
  const callbacks = new Map();
  let nextCallback = 1;

  // Answers the command's value, or rejects with the host's error text.
  async function invoke(command, args) {
    if (typeof command !== 'string') throw 'el nombre del comando debe ser un texto';
    let message;
    try {
      message = JSON.stringify({ token, cmd: command, args: args == null ? {} : args });
    } catch (e) {
      throw 'argumentos no serializables para ' + command + ': ' + e;
    }
    const answer = JSON.parse(await post(message));
    if (answer.ok) return answer.value;
    throw answer.error;
  }

  // A callback the host can reach by number (progress channels, event handlers).
  function channel(onmessage) {
    const id = nextCallback++;
    callbacks.set(id, onmessage);
    return id;
  }
  function closeChannel(id) {
    callbacks.delete(id);
  }

  // Resolves to a function that stops listening.
  async function listen(event, handler) {
    const id = channel(handler);
    let eventId;
    try {
      eventId = await invoke('plugin:event|listen', { event, handler: id });
    } catch (e) {
      closeChannel(id);
      throw e;
    }
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      closeChannel(id);
      invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
    };
  }

  function deliver(id, message) {
    const cb = callbacks.get(id);
    if (!cb) return;
    try {
      cb(message);
    } catch (e) {
      console.error(e);
    }
  }

  Object.defineProperty(window, '__VEMRA_HOST__', {
    value: Object.freeze({ invoke, listen, channel, closeChannel, __deliver: deliver }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

}  // namespace

std::string bridge_script(std::string_view token) {
  std::string s(kSource);
  const auto at = s.find("@TOKEN@");
  s.replace(at, 7, token);
  return s;
}

}  // namespace vemra::bridge
