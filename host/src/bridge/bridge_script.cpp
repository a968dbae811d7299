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

  // Byte payloads (Uint8Array) travel beside the JSON as base64 texts; in the
  // JSON they are {"$bytes": index}.
  const toBase64 = (bytes) => {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    const parts = [];
    for (let i = 0; i < bytes.length; i += 0x8000)
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    return btoa(parts.join(''));
  };
  const fromBase64 = (text) => {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };

  // Answers the command's value, or rejects with the host's error text.
  async function invoke(command, args) {
    if (typeof command !== 'string') throw 'el nombre del comando debe ser un texto';
    const blobs = [];
    let json;
    try {
      json = JSON.stringify(args == null ? {} : args, (key, value) =>
        value instanceof Uint8Array ? { $bytes: blobs.push(toBase64(value)) - 1 } : value);
    } catch (e) {
      throw 'argumentos no serializables para ' + command + ': ' + e;
    }
    const answer = await post({ token, cmd: command, args: json, blobs });
    const parsed = JSON.parse(answer.json, (key, value) =>
      value !== null && typeof value === 'object' && typeof value.$bytes === 'number' && Object.keys(value).length === 1
        ? fromBase64(answer.blobs[value.$bytes])
        : value);
    if (parsed.ok) return parsed.value;
    throw parsed.error;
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
