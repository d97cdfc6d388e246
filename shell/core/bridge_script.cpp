#include "core/bridge_script.h"

namespace zaqpop {

std::string bridge_script() {
  return R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.zaqpop;
  if (!port || window.__ZAQPOP__) return;
  const post = port.postMessage.bind(port);
  const channels = new Map();
  let nextChannel = 1;
  const reason = (error) => (error && typeof error.message === 'string' ? error.message : String(error));
  const invoke = (command, args) => {
    let text;
    try {
      text = JSON.stringify({ cmd: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(reason(error));
    }
    return post(text).then(
      (answer) => (typeof answer === 'string' ? JSON.parse(answer) : null),
      (error) => { throw reason(error); });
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

std::string channel_delivery_script(std::uint64_t channel, const Json& message) {
  return "window.__ZAQPOP__ && window.__ZAQPOP__._deliver(" + std::to_string(channel) + ", " +
         message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

}  // namespace zaqpop
