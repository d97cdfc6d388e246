// Carries work from background threads to the main thread. It is closed on the main thread when
// the event loop has ended; from then on whatever is posted, or was posted and has not run yet,
// is dropped, so a late answer never reaches a window or web view that is gone.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace zaqpop {

class MainDispatcher {
 public:
  using Task = std::function<void()>;
  // Hands a task to the main thread's loop; called under the dispatcher's lock, never after
  // close() has returned.
  using Post = std::function<void(Task)>;

  explicit MainDispatcher(Post post);

  // Any thread.
  void post(Task task);
  // Main thread.
  void close();
  bool closed() const;

 private:
  struct State {
    mutable std::mutex mutex;
    bool open = true;
    Post post;
  };
  std::shared_ptr<State> state_;
};

}  // namespace zaqpop
