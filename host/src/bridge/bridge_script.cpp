/*
 * Produces the page-side half of the bridge: a fixed script into which the call token, the
 * endpoint and the call header name are spliced. The script defines a frozen
 * window.__VEMRA_HOST__. Its invoke posts each call to the endpoint, and its listen registers a
 * numbered callback that the host later reaches through __deliver.
 */
#include "bridge/bridge_script.hpp"

namespace vemra::bridge {

namespace {

// A call goes out as URL-encoded JSON in the @HEADER@ request header, holding the token, command,
// arguments and the length of each byte payload; the payloads, concatenated, form the body. For
// args {data: a 3-byte Uint8Array}, the JSON carries "args":{"data":{"$bytes":0}},"blobs":[3], and
// the body is those 3 bytes. In the answer, an object whose only key is a numeric $bytes becomes
// that blob, and ok decides between resolving with value and rejecting with error.
constexpr std::string_view kSource = R"JS((() => {
  'use strict';
  if (window.__VEMRA_HOST__) return;
  const token = '@TOKEN@';
  const endpoint = '@ENDPOINT@';
  // Captured before any page script runs, so nothing the page does later changes them.
  const send = window.fetch.bind(window);
  const decoder = new TextDecoder();
  const callbacks = new Map();
  let nextCallback = 1;

  // A call: its JSON in a request header, its byte payloads (the Uint8Array
  // values of the arguments, {"$bytes": index} in the JSON) as the body. A single
  // payload is sent as it is, without a copy.
  function body(blobs) {
    if (blobs.length === 0) return undefined;
    if (blobs.length === 1) return blobs[0];
    const out = new Uint8Array(blobs.reduce((n, b) => n + b.length, 0));
    let at = 0;
    for (const b of blobs) {
      out.set(b, at);
      at += b.length;
    }
    return out;
  }

  // An answer: u32 header length, JSON header, u32 blob count, then each blob
  // as u32 length and bytes (little endian).
  function unpack(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let at = 0;
    const length = view.getUint32(at, true);
    const header = decoder.decode(bytes.subarray((at += 4), (at += length)));
    const count = view.getUint32(at, true);
    at += 4;
    const blobs = [];
    for (let i = 0; i < count; i++) {
      const n = view.getUint32(at, true);
      blobs.push(bytes.subarray((at += 4), (at += n)));
    }
    return { header, blobs };
  }

  // Answers the command's value, or rejects with the host's error text.
  async function invoke(command, args) {
    if (typeof command !== 'string') throw 'el nombre del comando debe ser un texto';
    const blobs = [];
    let call;
    try {
      const json = JSON.stringify(args == null ? {} : args, (key, value) =>
        value instanceof Uint8Array ? { $bytes: blobs.push(value) - 1 } : value);
      call = '{"token":' + JSON.stringify(token) + ',"cmd":' + JSON.stringify(command) + ',"args":' + json +
        ',"blobs":' + JSON.stringify(blobs.map((b) => b.length)) + '}';
    } catch (e) {
      throw 'argumentos no serializables para ' + command + ': ' + e;
    }
    let answer;
    try {
      const response = await send(endpoint, {
        method: 'POST',
        headers: { '@HEADER@': encodeURIComponent(call) },
        body: body(blobs),
        cache: 'no-store',
      });
      answer = unpack(new Uint8Array(await response.arrayBuffer()));
    } catch (e) {
      throw 'el anfitrión no respondió a ' + command + ': ' + e;
    }
    const parsed = JSON.parse(answer.header, (key, value) =>
      value !== null && typeof value === 'object' && typeof value.$bytes === 'number' && Object.keys(value).length === 1
        ? answer.blobs[value.$bytes]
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

// Replaces only the first occurrence, and the placeholder must be present: a missing one makes
// find return npos, and std::string::replace throws std::out_of_range for that position.
void replace(std::string& s, std::string_view from, std::string_view to) {
  s.replace(s.find(from), from.size(), to);
}

}  // namespace

// Each placeholder appears once in kSource. The token and endpoint land inside single-quoted
// script strings, and kCallHeader becomes the header name that invoke sends.
std::string bridge_script(std::string_view token, std::string_view endpoint) {
  std::string s(kSource);
  replace(s, "@TOKEN@", token);
  replace(s, "@ENDPOINT@", endpoint);
  replace(s, "@HEADER@", kCallHeader);
  return s;
}

}  // namespace vemra::bridge
