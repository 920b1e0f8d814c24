// The diagnostic, information and state commands through the outside
// program on the demo host: the front door gives the handlers' results as
// exit codes and their lines on its output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvitcli_run.h"

using ::testing::HasSubstr;

namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(InfoCommandsProgram, CommandLines) {
  zvitcli::expect_cases({
      {{"-ping", "0", "nonsense", "1"}, 136, "Invalid IP address\n"},
      {{"-ping", "0", "fe80::1", "1"}, 136, "Unexpected IPv6 address for selected adapter instance\n"},
      {{"-ping", "0", "10.0.0.1", "0"}, 100, "Ping Count allowed range: 1 ... 1000000\n"},
      {{"-model", "0", "1"}, 100, "Invalid input. Too many parameters specified.\n"},
      {{"-isready", "0"}, 0, "=== inst 0 Port ready\n"},
      {{"-btime", "0"}, 0, "inst 0 Unable to tetermine BOOT time for this HBA (no ACB support)\n"},
      {{"-dv"}, 0, "5.03.07\n"},
      {{"-gcr", "0"}, 100, ""},
  });
}

TEST(InfoCommandsProgram, StatusCodesAndTheDetailedReport) {
  std::string out;
  EXPECT_EQ(zvitcli::run({"-sdmrc", "0x20000080"}, &out), 0) << out;
  EXPECT_EQ(count(out, "0x20000080 -> "), 2u) << out;
  EXPECT_EQ(zvitcli::run({"-z"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("*** Displaying System Info  ***\n"));
  for (int i = 0; i < 4; ++i)
    EXPECT_THAT(out, HasSubstr("*** Displaying VPD for port inst=" + std::to_string(i) + " ***\n"));
}

}  // namespace
