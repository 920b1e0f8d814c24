#pragma once
// Lines run through the outside program zvitcli of the build, one process
// each, with what the program prints and the exit code it ends with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built.h"
#include "program.h"
#include "scripted_console.h"

namespace zvitcli {

inline int run(const std::vector<std::string>& words, std::string* out) {
  return zvtest::run_program(ZVITCLI, words, out);
}

// A run with `typed` on the program's standard input.
inline int run_typed(const std::vector<std::string>& words, const std::string& typed, std::string* out) {
  zvtest::ScriptedConsole console(typed);
  return run(words, out);
}

// A line, the exit code it must end with and a text its output holds ("" for
// any).
struct Case {
  std::vector<std::string> words;
  int result;
  const char* output;
};

inline void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string out;
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    EXPECT_EQ(run(c.words, &out), c.result) << name << "\n" << out;
    EXPECT_THAT(out, ::testing::HasSubstr(c.output)) << name;
  }
}

}  // namespace zvitcli
