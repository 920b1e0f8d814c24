#pragma once
// The console of the main library into memory while the object lives, so a
// fuzz target sees what a command would have printed; the silent switch and
// the system log are off meanwhile, and put back after.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/print.h"

namespace zvfuzz {

class Printed {
 public:
  Printed() : silent_(bSilent), syslog_(bSysLog) {
    g_fp = open_memstream(&text_, &length_);
    bSilent = 0;
    bSysLog = 0;
  }
  ~Printed() {
    if (g_fp != nullptr) std::fclose(g_fp);
    g_fp = nullptr;
    std::free(text_);
    bSilent = silent_;
    bSysLog = syslog_;
  }
  Printed(const Printed&) = delete;
  Printed& operator=(const Printed&) = delete;

  bool open() const { return g_fp != nullptr; }
  // What was printed so far.
  std::string text() {
    if (g_fp != nullptr) std::fflush(g_fp);
    return text_ != nullptr ? std::string(text_, length_) : std::string();
  }

 private:
  int silent_;
  int syslog_;
  char* text_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace zvfuzz
