/*
 * Builds the JavaScript the shell runs in a page: the bridge object, and the one-line call that
 * hands it a channel message. In the script, invoke numbers each call, keeps its promise in a map
 * and dispatches an event; the answer event finds the promise by that number and removes it, so a
 * repeated or unknown answer is ignored. Channel callbacks stay in their own map, so one channel
 * can take many messages.
 */
#include "core/bridge_script.h"

namespace zaqpop {

// An answer's value is JSON text inside JSON and is therefore parsed twice. Arguments that cannot
// be turned into JSON reject the promise before anything is dispatched.
std::string bridge_script() {
  return R"JS((() => {
  'use strict';
  if (window.__ZAQPOP__) return;
  // Taken now, before the page's own scripts could replace them.
  const doc = document;
  const listen = EventTarget.prototype.addEventListener.bind(doc);
  const dispatch = EventTarget.prototype.dispatchEvent.bind(doc);
  const Event = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const calls = new Map();
  const channels = new Map();
  let nextCall = 1;
  let nextChannel = 1;
  const reason = (error) => (error && typeof error.message === 'string' ? error.message : String(error));
  listen('zaqpop:answer', (event) => {
    let answer;
    try {
      answer = parse(event.detail);
    } catch {
      return;
    }
    const call = answer && calls.get(answer.id);
    if (!call) return;
    calls.delete(answer.id);
    if (answer.ok !== true) return call.reject(String(answer.error));
    try {
      call.resolve(typeof answer.value === 'string' ? parse(answer.value) : null);
    } catch (error) {
      call.reject(reason(error));
    }
  });
  const invoke = (command, args) => {
    let text;
    const id = nextCall++;
    try {
      text = stringify({ id, cmd: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(reason(error));
    }
    return new Promise((resolve, reject) => {
      calls.set(id, { resolve, reject });
      dispatch(new Event('zaqpop:call', { detail: text }));
    });
  };
  const channel = (callback) => {
    const id = nextChannel++;
    channels.set(id, callback);
    return Object.freeze({ toJSON: () => ({ __channel__: id }) });
  };
  const deliver = (id, message) => {
    const callback = channels.get(id);
    if (typeof callback === 'function') callback(message);
  };
  Object.defineProperty(window, '__ZAQPOP__', {
    value: Object.freeze({ invoke, channel, _deliver: deliver }),
    writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
}

// Does nothing in a document without the bridge. Invalid UTF-8 in the message is replaced instead
// of making dump throw.
std::string channel_delivery_script(std::uint64_t channel, const Json& message) {
  return "window.__ZAQPOP__ && window.__ZAQPOP__._deliver(" + std::to_string(channel) + ", " +
         message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

}  // namespace zaqpop
