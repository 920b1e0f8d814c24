// The Fibre Channel command line's commands, each once, as a user runs them.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built.h"
#include "launcher_smoke.h"
#include "xml_check.h"

TEST(FcCommandLineSmoke, EveryListedCommandLine) { zvtest::run_command_lines("zvfccli", ZVFCCLI); }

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
