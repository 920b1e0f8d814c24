// The Fibre Channel command line's commands, each once, as a user runs them.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built.h"
#include "launcher_smoke.h"
#include "xml_check.h"

TEST(FcCommandLineSmoke, EveryListedCommandLine) { zvtest::run_command_lines("zvfccli", ZVFCCLI); }

// The D-Port test on the demo host, whose switch leaves it pending, run with
// standard input from /dev/null as a script runs it: the terminal step at
// its end touches no terminal (nothing complains on standard error), and in
// XML the pending test is no success.
TEST(FcPipedRuns, ThePendingDPortTestLeavesTheTerminalAlone) {
  zvtest::install_preferences("node.app.core.messages.disable=1\n");
  const zvtest::LauncherRun enable = zvtest::run_launcher(ZVFCCLI, {"-dport", "3", "--enable"});
  ASSERT_TRUE(WIFEXITED(enable.status) && WEXITSTATUS(enable.status) == 0) << enable.out << enable.err;
  const struct {
    std::vector<std::string> words;
    int code;
    const char* shows;
  } runs[] = {
      {{"-dport", "3", "--show"}, 0, "Result   Pending"},
      {{"-x", "-dport", "3", "--show"}, 73, "<Status> 1 </Status>"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.words[0] + " " + r.words[1]);
    const zvtest::LauncherRun o = zvtest::run_launcher(ZVFCCLI, r.words);
    ASSERT_TRUE(o.status != -1 && WIFEXITED(o.status)) << o.err;
    EXPECT_EQ(WEXITSTATUS(o.status), r.code) << o.out << o.err;
    EXPECT_NE(o.out.find(r.shows), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
    if (r.words[0] == "-x") EXPECT_EQ(zvtest::xml_error(o.out), "") << o.out;
  }
}

// With the engine's messages left on (the installation's quiet preference
// off), an XML run still prints one well-formed document on standard
// output and nothing else; the messages go to standard error.
TEST(FcXmlOutput, EngineMessagesStayOffTheDocument) {
  zvtest::install_preferences("node.app.core.messages.disable=0\n");
  const std::vector<std::vector<std::string>> runs = {{"-x", "-g"}, {"-x2", "-i", "all"}, {"-x", "-t", "all"}};
  for (const std::vector<std::string>& words : runs) {
    SCOPED_TRACE(words[0] + " " + words[1]);
    const zvtest::LauncherRun o = zvtest::run_launcher(ZVFCCLI, words);
    ASSERT_TRUE(o.status != -1 && WIFEXITED(o.status)) << o.err;
    EXPECT_EQ(zvtest::xml_error(o.out), "") << o.out.substr(0, 2000);
    EXPECT_NE(o.err.find("Info: "), std::string::npos) << "the messages are still shown";
  }
}
