#pragma once
// Whole command lines of the statistics, dump, host configuration and DCBX
// commands, run in process through the real command and option tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline_fixture.h"

namespace clcmd {

// Empties every option row a line may have filled, as a new process would
// find them.
inline void clear_options() { cltest::clear_option_rows(); }

// One command line; `out` gets its console lines and `err` its error
// lines. Options of an earlier line are gone first.
inline int line(const std::vector<std::string>& words, std::string* out = nullptr, std::string* err = nullptr) {
  clear_options();
  const cltest::Result r = cltest::run(words);
  if (out != nullptr) *out = r.out;
  if (err != nullptr) *err = r.err;
  return r.rc;
}

using cltest::count;
using cltest::joined;

// The port table loaded from a simulated host through the device library.
class Lines : public cltest::Fixture {
 protected:
  // The free line above, with output and error apart.
  static int line(const std::vector<std::string>& words, std::string* out = nullptr, std::string* err = nullptr) {
    return clcmd::line(words, out, err);
  }
  void TearDown() override {
    HBA_setCurrentInstance(-1);
    Fixture::TearDown();
  }
};

}  // namespace clcmd
