#include "core/main_dispatcher.h"

namespace zaqpop {

MainDispatcher::MainDispatcher(Post post) : state_(std::make_shared<State>()) {
  state_->post = std::move(post);
}

void MainDispatcher::post(Task task) {
  std::lock_guard lock(state_->mutex);
  if (!state_->open) return;
  // The queued task checks again when it runs: close() may come between.
  state_->post([state = state_, task = std::move(task)] {
    {
      std::lock_guard inner(state->mutex);
      if (!state->open) return;
    }
    task();
  });
}

void MainDispatcher::close() {
  std::lock_guard lock(state_->mutex);
  state_->open = false;
}

bool MainDispatcher::closed() const {
  std::lock_guard lock(state_->mutex);
  return !state_->open;
}

}  // namespace zaqpop
