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

}  // namespace tcixframe
