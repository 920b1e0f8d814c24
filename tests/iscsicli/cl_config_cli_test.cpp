// The configuration, flash-update and CHAP commands through the front door:
// the outside program on the demo host, one process per line, with what the
// line answers and prints. The behaviour of each command is shown in process
// (cl_config_test, cl_targets_test); these show the program reaches it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built.h"
#include "program.h"
#include "scripted_console.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace cl122a_cli {

int itcli(const std::vector<std::string>& words, std::string* out) { return zvtest::run_program(ZVITCLI, words, out); }

TEST(Cl122aCli, CommandLinesReachTheirHandlers) {
  struct Case {
    std::vector<std::string> words;
    int result;
    const char* output;
  } cases[] = {
      {{"-acb", "0"}, 0, "ACB is NOT supported for port instance 0\n"},
      {{"-rdf", "0"}, 168, "This option is supported for 4010 HBAs only, Use -rdh instead.\n"},
      {{"-f", "0", "/no/such/image.bin"}, 110, ""},
      // The second-generation chip refuses the erase: a failure, not 0.
      {{"-rmbootcode", "2"}, 102, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    EXPECT_EQ(itcli(c.words, &out), c.result) << name << "\n" << out;
    EXPECT_THAT(out, HasSubstr(c.output)) << name;
  }
}

// "-" takes the secret from standard input; it never appears in what the
// program prints, and nothing typed adds nothing.
TEST(Cl122aCli, ChapSecretFromStandardInput) {
  std::string out;
  int result = -1;
  {
    zvtest::ScriptedConsole console("front-door-secret-77\n");
    result = itcli({"-addchap", "0", "front-door", "-"}, &out);
  }
  EXPECT_NE(result, 100) << out;
  EXPECT_THAT(out, Not(HasSubstr("front-door-secret-77")));
  EXPECT_THAT(out, Not(HasSubstr("error searching for cmd")));
  {
    zvtest::ScriptedConsole console("");
    result = itcli({"-addchap", "0", "front-door", "-"}, &out);
  }
  EXPECT_EQ(result, 100) << out;
}

}  // namespace cl122a_cli
