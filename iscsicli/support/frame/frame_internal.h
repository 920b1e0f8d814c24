#pragma once
// What the framework's units share.
#include "tcix/tcix_core.h"

namespace tcixframe {

// Menu output: while it lives, writes follow the trace engine's menu console
// setting instead of the result settings.
class MenuMode {
 public:
  MenuMode();
  ~MenuMode();
  MenuMode(const MenuMode&) = delete;
  MenuMode& operator=(const MenuMode&) = delete;

 private:
  tcix_trace_cfg_t* cfg_;
  int saved_level_ = 0;
  int saved_flag_ = 0;
};

// True once, after a prompted value's check refused it and said why on the
// console: the menu then adds no catalog line of the code, which would name
// another cause ("invalid or does not exist" after "is a FIFO").
bool take_refusal_told();

}  // namespace tcixframe
