#pragma once

#include <functional>
#include <utility>

namespace zvtest {

// A step a test puts between two moments of the code under test (a write's
// read of the port and its write), run once at the first of them that comes:
// the step may start the very code that reaches that moment again.
class OnceStep {
 public:
  OnceStep& operator=(std::function<void()> step) {
    step_ = std::move(step);
    return *this;
  }
  explicit operator bool() const { return static_cast<bool>(step_); }
  void run() {
    if (!step_) return;
    const std::function<void()> step = std::move(step_);
    step_ = nullptr;
    step();
  }

 private:
  std::function<void()> step_;
};

}  // namespace zvtest
