// Every command of the second pass given more words than its form takes:
// the refusal each one answers (its result code and status text), with
// every command enabled so that the word count is what is judged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/clparser.h"
#include "cli/request.h"
#include "cli_fixture.h"
#include "core/prefs.h"

namespace clitest {
namespace {

// The two status texts shared by most rows. Rows whose refusal quotes a word spell out their text
// in full.
constexpr const char* kUnrecognized = "Unrecognized command line option!";
constexpr const char* kMissing = "Option requires additional input(s)!";

// Switches on the menu entries and preferences before each test, so that a command is not turned
// away for being disabled before its words are counted. The menu table is global and is therefore
// saved and restored around each test.
class WordCountTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    // Has to happen before the loop below overwrites the slots, since TearDown restores the table
    // from this copy.
    std::memcpy(saved_, ParserConfig, sizeof saved_);
    // The installation's preference file, where the switches below go.
    SetTCLIPath();
    static const char* const kEntries[] = {
        "ENABLE_GENERAL_INFO", "ENABLE_HBA_PARAMETERS", "ENABLE_HBA_INFORMATION", "ENABLE_TARGET_LIST",
        "ENABLE_TARGET_PERSISTENT_BINDING", "ENABLE_UTILITIES", "ENABLE_SELECTIVE_LUNS",
        "ENABLE_BOOT_DEVICE_SELECTION", "ENABLE_BEACON", "ENABLE_DIAGNOSTICS", "ENABLE_STATISTICS",
        "ENABLE_SWITCH", "ENABLE_TARGET_LINK_SPEED", "ENABLE_VIRTUAL"};
    // Slot 0 is left alone; the fourteen names go into slots 1 to 14 and the slots behind them
    // keep what they held.
    int i = 1;
    for (const char* name : kEntries) {
      // Clears the whole slot first, so that neither the tail of a longer old name nor another
      // field of the old entry stays behind the new one.
      std::memset(&ParserConfig[i], 0, sizeof ParserConfig[i]);
      std::snprintf(ParserConfig[i].CL_Name, sizeof ParserConfig[i].CL_Name, "%s", name);
      ParserConfig[i++].CL_UserValue = 1;
    }
    std::string on;
    for (const char* key :
         {"node.hba.utility.bootupdate.enable", "node.hba.utility.fwupdate.enable", "node.hba.nvram.program.enable",
          "node.host.monitor.temperature.enable", "node.agent.fabric.scanning.enable",
          "node.hba.utility.fwtable.enable", "node.hba.utility.edc.enable", "node.hba.virtual.qos.enable",
          "node.hba.diagnostics.fcping.enable"})
      on += std::string(key) + "=1\n";
    // The keys are collected into one text because the file is installed in a single step, one
    // "key=1" line for each.
    install_file("tfcli.properties", on);
  }
  // Puts the table back before the base class cleans up, so that other suites in this process do
  // not see every command enabled.
  void TearDown() override {
    std::memcpy(ParserConfig, saved_, sizeof saved_);
    CommandLineTest::TearDown();
  }

  // The second pass over the words (the command word first).
  int pass(std::vector<std::string> words) {
    // Without the reset, the parse error and status left by the previous row could make a wrongly
    // accepted line look refused.
    InitializeParameters();
    return second_pass_over(std::move(words));
  }

  CLParserConfig saved_[ZV_PARSER_CONFIG_ENTRIES];
};

// In these rows 134 goes with the missing-input text, while 135 and 137 go with the
// unrecognized-option texts; which code applies depends on the command and sometimes on its form.
// For example, "-e 0 info x" gives 137, but "-e" with seven words gives 134. A quoted word need
// not be the surplus one: "-t all 5" names 'all', and "-fwdump 0 f --type raw x" names 'f'.
TEST_F(WordCountTest, EveryCommandRefusesWordsBeyondItsForm) {
  struct Case {
    // The command word comes first and no program name is included, which is the shape pass()
    // expects.
    std::vector<std::string> words;
    int result;
    std::string status;
  } cases[] = {
      // Information, report and alias commands.
      {{"-g", "extra"}, 135, kUnrecognized},
      {{"-c", "0", "1"}, 135, kUnrecognized},
      {{"-t", "all", "5"}, 135, "Unrecognized command line option 'all'!"},
      {{"-ei", "x", "y"}, 137, kUnrecognized},
      {{"-dm", "0", "gen", "x"}, 137, kUnrecognized},
      {{"-ha", "0", "info", "x"}, 137, kUnrecognized},
      {{"-pa", "0", "info", "x"}, 137, kUnrecognized},
      {{"-q", "0", "-t", "5", "x"}, 134, kMissing},
      // Adapter parameter, NVRAM and driver setting commands.
      {{"-n", "0", "EB", "1", "x"}, 134, kMissing},
      {{"-r", "0", "a", "b", "c"}, 135, kUnrecognized},
      {{"-gnvl", "0", "a", "b"}, 135, kUnrecognized},
      {{"-pn", "0", "a", "b", "c"}, 134, kMissing},
      {{"-fs", "0", "NO", "1", "x"}, 134, kMissing},
      // Flash, option-ROM and firmware commands.
      {{"-b", "0", "save", "f", "x"}, 135, kUnrecognized},
      {{"-b", "0", "a", "b", "c", "d"}, 135, kUnrecognized},
      {{"-u", "0", "a", "b", "c"}, 135, kUnrecognized},
      {{"-sp", "0", "a", "b", "c"}, 135, kUnrecognized},
      {{"-pcl", "0", "a", "b", "c"}, 135, kUnrecognized},
      {{"-mbiv", "0", "a", "b"}, 135, kUnrecognized},
      {{"-fwdump", "0", "f", "--type", "raw", "x"}, 135, "Unrecognized command line option 'f'!"},
      {{"-trace", "0", "f", "x"}, 135, "Unrecognized command line option 'f'!"},
      {{"-sd", "0", "x"}, 135, kUnrecognized},
      {{"-zmfgoem", "0", "--rfd", "1", "f", "x"}, 135, "Unrecognized command line option '--rfd'!"},
      // Binding, selective LUN, boot device and device-name commands.
      {{"-p", "0", "a", "b", "c", "d", "e"}, 134, kMissing},
      {{"-m", "0", "a", "b", "c", "d", "e", "f"}, 134, kMissing},
      {{"-e", "0", "info", "x"}, 137, kUnrecognized},
      {{"-e", "0", "disable", "prim", "x"}, 137, kUnrecognized},
      {{"-e", "0", "a", "b", "c", "d", "e"}, 134, kMissing},
      {{"-pl", "0", "--info", "1", "2", "3"}, 137, kUnrecognized},
      {{"-pl", "0", "--set", "1", "2", "n", "4"}, 137, kUnrecognized},
      // Diagnostic, statistics, beacon and temperature commands.
      {{"-kl", "0", "a", "b", "c"}, 134, kMissing},
      {{"-kr", "0", "a", "b", "c"}, 134, kMissing},
      {{"-fcp", "0", "a", "b", "c"}, 134, kMissing},
      {{"-ctp", "0", "a", "b", "c"}, 134, kMissing},
      {{"-ftr", "0", "a", "b", "c"}, 134, kMissing},
      {{"-fcep", "0", "a", "b", "c"}, 134, kMissing},
      {{"-a", "0", "info", "x"}, 135, kUnrecognized},
      {{"-tr", "0", "--info", "x"}, 135, "Unrecognized command line option '--info'!"},
      {{"-tm", "a"}, 134, kMissing},
      // Port feature commands.
      {{"-fec", "0", "--info", "x"}, 134, kMissing},
      {{"-bbcr", "0", "--info", "x"}, 137, kUnrecognized},
      {{"-bbcr", "0", "--enable", "5", "x"}, 137, kUnrecognized},
      {{"-ss", "0", "--info", "x"}, 137, kUnrecognized},
      // FCoE engine and converged adapter commands.
      {{"-fcoe", "0", "--info", "x"}, 137, kUnrecognized},
      {{"-fcoe", "0", "--reset", "x"}, 137, "Unrecognized command line option '--reset'!"},
      {{"-fcoe", "0", "--loadfw", "f", "x"}, 137, kUnrecognized},
      {{"-fcoe", "0", "--getparam", "--port0", "x"}, 137, kUnrecognized},
      {{"-fcoe", "0", "--log", "--list", "x"}, 137, kUnrecognized},
      {{"-fcoe", "0", "--log", "--id", "1", "x"}, 137, kUnrecognized},
      {{"-fcoe", "0", "--mon", "--asic", "x"}, 137, kUnrecognized},
      {{"-cna", "0", "--geninfo", "a", "b"}, 137, kUnrecognized},
      {{"-cna", "0", "--savecfg", "f", "x"}, 137, kUnrecognized},
      {{"-cna", "0", "--dcb", "--info", "x"}, 137, kUnrecognized},
      {{"-cna", "0", "--fcf", "--info", "x"}, 137, kUnrecognized},
      {{"-pc", "0", "--info", "x"}, 135, "Unrecognized command line option '--info'!"},
      {{"-pc", "0", "--type", "fc", "x"}, 135, "Unrecognized command line option '--type'!"},
      // Virtual port, QoS, switch and fabric commands.
      {{"-vp", "0", "list", "a", "b", "c"}, 135, kUnrecognized},
      {{"-qos", "0", "info", "--vp", "all", "--spd", "x"}, 137, kUnrecognized},
      {{"-qos", "0", "--vf", "1", "--pri", "2", "x"}, 134, kMissing},
      {{"-sw", "10.0.0.1", "-u"}, 134, kMissing},
      {{"-tp", "x", "y"}, 137, kUnrecognized},
  };
  for (const Case& c : cases) {
    // Joins the words back into a command line, so that a failure names the row it came from.
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    // pass() takes its words by value, so moving them on inside it leaves the table row intact.
    EXPECT_EQ(pass(c.words), c.result) << line;
    // The code alone is not enough: the parse error flag must be raised too, since ProcessHelpArg
    // relies on it to print the help after a refusal.
    EXPECT_EQ(bParseErr, 1) << line;
    EXPECT_EQ(std::string(g_statusMsg), c.status) << line;
  }
}

}  // namespace
}  // namespace clitest
