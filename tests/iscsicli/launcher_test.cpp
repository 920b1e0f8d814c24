// End to end through the outside program of the iSCSI engine on the demo
// host: it loads the main library by name, starts the engine and exits with
// the result of the line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built.h"
#include "program.h"

using ::testing::HasSubstr;

namespace {

int itcli(const std::vector<std::string>& words, std::string* out) { return zvtest::run_program(ZVITCLI, words, out); }

TEST(ItcliLauncher, CommandLines) {
  struct Case {
    std::vector<std::string> words;
    int result;
    const char* output;  // a line the output holds
  } cases[] = {
      {{"-c", "9"}, 100, "Specified Port index: \"9\" is invalid. Expected values: 0..3"},
      {{"-pr", "iscsi", "-c", "9"}, 100, "Expected values: 0..3"},
      {{"-iscsi", "-c", "9"}, 100, "Expected values: 0..3"},
      {{"-foo"}, 100, "error searching for cmd -foo"},
      {{"-TGT", "1"}, 0, "Error on cmdline"},
      // Operations still to come answer "not supported"; so does the main
      // menu, with no words at all.
      {{"-c", "0"}, 131, ""},
      {{}, 131, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    EXPECT_EQ(itcli(c.words, &out), c.result) << name << "\n" << out;
    EXPECT_THAT(out, HasSubstr(c.output)) << name;
  }
}

}  // namespace
