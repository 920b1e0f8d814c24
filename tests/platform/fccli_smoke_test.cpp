// The Fibre Channel command line's commands, each once, as a user runs them.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "built.h"
#include "launcher_smoke.h"
#include "tempdir.h"
#include "xml_check.h"
#include "zv/paths.h"

TEST(FcCommandLineSmoke, EveryListedCommandLine) { zvtest::run_command_lines("zvfccli", ZVFCCLI); }

// Every command the usage names has its lines in both XML formats, so each
// report a command gives in XML is parsed as a document. The usage's words
// that are no command of their own: -h, whose help is never XML; -o, -x, -x2
// and -s, which go with any command; and -targets of the iiDMA legend.
TEST(FcXmlOutput, EveryCommandOfTheUsageIsListedInBothFormats) {
  // The installed menu file opens every block of the usage.
  zvtest::install_installation_files();
  const zvtest::LauncherRun usage = zvtest::run_launcher(ZVFCCLI, {"-h"});
  ASSERT_TRUE(WIFEXITED(usage.status) && WEXITSTATUS(usage.status) == 0) << usage.err;
  const std::set<std::string> modifiers = {"-h", "-o", "-x", "-x2", "-s", "-targets"};
  std::set<std::string> commands;
  const std::regex named("^   (-[a-z0-9]+)[ |]|^      kavicli (-[a-z0-9]+) ");
  std::istringstream lines(usage.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, named)) continue;
    const std::string command = m[1].matched ? m[1].str() : m[2].str();
    if (modifiers.count(command) == 0) commands.insert(command);
  }
  EXPECT_GT(commands.size(), 30u) << usage.out;
  const std::vector<std::vector<std::string>> listed = zvtest::listed_xml_lines("zvfccli");
  for (const std::string& command : commands) {
    for (const char* format : {"-x", "-x2"}) {
      const bool found = std::any_of(listed.begin(), listed.end(), [&](const std::vector<std::string>& words) {
        return words.size() > 1 && words[0] == format && words[1] == command;
      });
      EXPECT_TRUE(found) << "no line \"" << format << " " << command << "\" in the list";
    }
  }
}

// The D-Port test on the demo host, whose switch leaves it pending, run with
// standard input from /dev/null as a script runs it: the terminal step at
// its end touches no terminal (nothing complains on standard error), and in
// either form the pending test is no success.
TEST(FcPipedRuns, ThePendingDPortTestLeavesTheTerminalAlone) {
  zvtest::install_preferences("node.app.core.messages.disable=1\n");
  const zvtest::LauncherRun enable = zvtest::run_launcher(ZVFCCLI, {"-dport", "3", "--enable"});
  ASSERT_TRUE(WIFEXITED(enable.status) && WEXITSTATUS(enable.status) == 0) << enable.out << enable.err;
  const struct {
    std::vector<std::string> words;
    int code;
    const char* shows;
  } runs[] = {
      {{"-dport", "3", "--show"}, 73, "Result   Pending"},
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

// The interactive QoS menu on the installed files: enabling a virtual
// port's QoS settings is stored in the installation's agent file, and the
// menu then offers what an enabled port has.
TEST(FcShellSmoke, QosEnableIsStored) {
  zvtest::install_installation_files();
  // QoS, the first virtual port, Priority, Enable QoS Settings, Enable; back.
  const zvtest::LauncherRun o = zvtest::run_launcher(ZVFCCLI, {"--shell"}, "12\n1\n1\n1\n1\n1\n0\n");
  ASSERT_TRUE(o.status != -1 && WIFEXITED(o.status)) << o.err;
  EXPECT_EQ(WEXITSTATUS(o.status), 0) << o.out.substr(0, 4000);
  EXPECT_EQ(o.out.find("Failed to update QoS enable state"), std::string::npos) << o.out.substr(0, 4000);
  EXPECT_NE(o.out.find("1:\tDisable QoS Settings"), std::string::npos) << o.out.substr(0, 4000);
  const std::string agent = zvtest::read_file(zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI/agent.properties"));
  EXPECT_NE(agent.find(".wwpn.21-00-02-5A-1E-A1-00-00.vp2.qos.enable=true\n"), std::string::npos) << agent;
}

// The K7X board's configuration saved through the installation's template
// and loaded back: the second save writes the same file, every byte of the
// region's image a field of it.
TEST(FcBoardConfigSmoke, K7xSavedAndLoadedBack) {
  zvtest::install_installation_files();
  if (::testing::Test::HasFatalFailure()) return;
  const std::string first = zv::sys_path("/var/tmp/smoke-brdcfg-1.dat");
  const std::string second = zv::sys_path("/var/tmp/smoke-brdcfg-2.dat");
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"-cna", "5", "--savebrdcfg", first}, {"-cna", "5", "--updatebrdcfg", first},
           {"-cna", "5", "--savebrdcfg", second}}) {
    const zvtest::LauncherRun o = zvtest::run_launcher(ZVFCCLI, words);
    ASSERT_TRUE(o.status != -1 && WIFEXITED(o.status)) << o.err;
    ASSERT_EQ(WEXITSTATUS(o.status), 0) << words[2] << "\n" << o.out << o.err;
  }
  EXPECT_EQ(zvtest::read_file(second), zvtest::read_file(first));
}
