// The configuration, flash-update and CHAP commands through the front door:
// the outside program on the demo host, one process per line, with what the
// line answers and prints. The behaviour of each command is shown in process
// (cl_config_test, cl_targets_test); these show the program reaches it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvitcli_run.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace config_cli {

TEST(ConfigCommandLines, CommandLinesReachTheirHandlers) {
  zvitcli::expect_cases({
      {{"-acb", "0"}, 0, "ACB is NOT supported for port instance 0\n"},
      {{"-rdf", "0"}, 168, "This option is supported for 4010 HBAs only, Use -rdh instead.\n"},
      {{"-f", "0", "/no/such/image.bin"}, 110, ""},
      // The second-generation chip refuses the erase: a failure, not 0.
      {{"-rmbootcode", "2"}, 102, ""},
  });
}

// "-" takes the secret from standard input; it never appears in what the
// program prints, and nothing typed adds nothing.
TEST(ConfigCommandLines, ChapSecretFromStandardInput) {
  std::string out;
  int result = -1;
  result = zvitcli::run_typed({"-addchap", "0", "front-door", "-"}, "front-door-secret-77\n", &out);
  EXPECT_NE(result, 100) << out;
  EXPECT_THAT(out, Not(HasSubstr("front-door-secret-77")));
  EXPECT_THAT(out, Not(HasSubstr("error searching for cmd")));
  result = zvitcli::run_typed({"-addchap", "0", "front-door", "-"}, "", &out);
  EXPECT_EQ(result, 100) << out;
}

}  // namespace config_cli
