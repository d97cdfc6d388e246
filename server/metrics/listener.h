// The metrics listener: its own address, its own thread, GET /metrics and nothing else. Kept off
// the public listener so the figures are only reachable where the publisher puts them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/result.h"

namespace zaqora::metrics {

class Listener {
 public:
  using Render = std::function<std::string()>;
  Listener(std::string host, unsigned short port, Render render);
  ~Listener();  // stops and joins its thread
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds, listens and starts answering on its own thread; returns the port.
  Result<unsigned short> start();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zaqora::metrics
