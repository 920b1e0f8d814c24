// End to end through the outside program of the iSCSI engine on the demo
// host: it loads the main library by name, starts the engine and exits with
// the result of the line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tempdir.h"
#include "zvitcli_run.h"

using ::testing::HasSubstr;

namespace {

TEST(ItcliLauncher, CommandLines) {
  zvitcli::expect_cases({
      {{"-c", "9"}, 100, "Specified Port index: \"9\" is invalid. Expected values: 0..5"},
      {{"-pr", "iscsi", "-c", "9"}, 100, "Expected values: 0..5"},
      {{"-iscsi", "-c", "9"}, 100, "Expected values: 0..5"},
      {{"-foo"}, 100, "error searching for cmd -foo"},
      // Options without a command run nothing: the line fails.
      {{"-TGT", "1"}, 100, "Error on cmdline"},
      {{"-c", "0"}, 0, "*** Displaying Port inst=0 ***"},
      {{"-ver"}, 0, "Program Version : 1.5.03.34"},
      {{"-ic"}, 0, "Current IC: 2\nIC: 1 -> CORE_WIN\n"},
      {{"-h"}, 0, "Usage:\n\nInteractive multi-protocol syntax:\n    kavicli\n"},
      {{"-ho"}, 0, "Interactive mode syntax:\n    itcli\n"},
      {{"-iscsi", "-ei"}, 0, "  179 CORE_UNKNOWN_ERR_MSG     The error that occurred"},
  });
}

// With no words, or only the words that pick the engine (the help's
// interactive syntax), the program runs the menus on what the user types;
// the output goes to the pipe the program's output is read from.
TEST(ItcliLauncher, MenusWithoutWords) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{}, {"-pr", "iscsi"}, {"-iscsi"}}) {
    std::string out;
    EXPECT_EQ(zvitcli::run_typed(words, "E\n", &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Program Version: 1.5.03.34"));
    EXPECT_THAT(out, HasSubstr("HBA: 0 Port: 0 HBA Port Index: 1 HBA Model: ZVA4032\n"));
    EXPECT_THAT(out, HasSubstr(" 9. Exit\n"));
  }
}

// An answer longer than its prompt holds is refused as invalid input, never
// cut and used: a menu choice whose cut reads 9 (Exit), a firmware file
// whose cut names a file that is there, a reset question whose cut reads
// "y" once its blanks are trimmed.
TEST(ItcliLauncher, AnswersLongerThanThePromptHoldsAreRefused) {
  const zvtest::TempDir dir("long-answers");
  std::string cut = dir.file("");
  cut += std::string(127 - cut.size(), 'f');
  zvtest::write_file(cut, "not an image");
  const std::string path = cut + std::string(306 - cut.size(), 'f');
  struct Case {
    const char* what;
    std::string typed;
    const char* refusal;
    const char* never;  // what taking the cut answer prints
  } cases[] = {
      {"menu choice", std::string(126, '0') + "9" + std::string(200, '5') + "\n\n9\n", "Invalid input.\n", nullptr},
      {"firmware file", "2\n3\n" + path + "\n\n6\n9\n", "Invalid input: longer than 255 characters.\n", nullptr},
      {"reset question", "3\n3\ny" + std::string(126, ' ') + std::string(33, 'x') + "\n", "Invalid input.\n",
       "Resetting HBA."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(zvitcli::run_typed({}, c.typed, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr(c.refusal));
    if (c.never != nullptr) EXPECT_THAT(out, ::testing::Not(HasSubstr(c.never)));
  }
}

}  // namespace
