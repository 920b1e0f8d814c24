// The help and usage texts: the general usage's blocks as the menu file
// enables them, the per-command text a flag selects, the preference-gated
// FCoE engine blocks, and silent mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/clprocessor.h"
#include "cli/request.h"
#include "cli/usage.h"
#include "cli_fixture.h"
#include "core/prefs.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace clitest {
namespace {

class UsageTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    InitializeParameters();
    bHostInfo = 0;
    for (int i = 0; i < ZV_PARSER_CONFIG_ENTRIES; ++i) saved_[i] = ParserConfig[i];
    for (CLParserConfig& c : ParserConfig) c = CLParserConfig{};
  }
  void TearDown() override {
    for (int i = 0; i < ZV_PARSER_CONFIG_ENTRIES; ++i) ParserConfig[i] = saved_[i];
    bSilent = 0;
    CommandLineTest::TearDown();
  }
  static void entry(int i, const char* name, int value) {
    std::snprintf(ParserConfig[i].CL_Name, sizeof ParserConfig[i].CL_Name, "%s", name);
    ParserConfig[i].CL_UserValue = value;
  }
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  CLParserConfig saved_[ZV_PARSER_CONFIG_ENTRIES];
  std::size_t seen_ = 0;
};

TEST_F(UsageTest, GeneralUsageFollowsTheMenuFile) {
  // Entries at 0 (and entry 0, which the help never reads): fixed blocks only.
  entry(0, "ENABLE_GENERAL_INFO", 1);
  entry(1, "ENABLE_HBA_PARAMETERS", 0);
  entry(2, "ENABLE_TARGET_LIST", 2);
  EXPECT_EQ(HelpOpionParser(), 0);
  std::string out = take();
  EXPECT_THAT(out, testing::StartsWith("Usage: tcli [options]\n\nOptions:\n"));
  for (const char* fixed : {"   -ei ", "   -dm ", "   -tp|-topology", "   -ha ", "   -pa ", "   -tm ", "   -z ",
                            "Legend:\n", "FCoE Engine Supported Commands (", "   -u ", "   -sp ", "   -fwdump ",
                            "CNA Supported Commands:\n", "   -pl "})
    EXPECT_THAT(out, HasSubstr(fixed)) << fixed;
  for (const char* gated : {"   -g ", "   -c ", "   -t ", "Table 1", "iiDMA legend"})
    EXPECT_THAT(out, Not(HasSubstr(gated))) << gated;

  // Enabled entries print their blocks in file order, twice when listed
  // twice, with their tables after the fixed blocks.
  entry(1, "enable_target_link_speed", 1);
  entry(2, "ENABLE_GENERAL_INFO", 1);
  entry(3, "ENABLE_HBA_PARAMETERS", 1);
  entry(4, "ENABLE_GENERAL_INFO", 1);
  entry(5, "QUIT", 1);
  HelpOpionParser();
  out = take();
  EXPECT_EQ(count(out, "   -g                  "), 2);
  EXPECT_LT(out.find("   -q "), out.find("   -g "));
  EXPECT_LT(out.find("   -g "), out.find("   -c "));
  EXPECT_LT(out.find("Legend:"), out.find("iiDMA legend:"));
  EXPECT_LT(out.find("iiDMA legend:"), out.find("Table 1: HBA Parameters Settings (NVRAM)"));
  EXPECT_THAT(out, Not(HasSubstr("Table 2")));
}

TEST_F(UsageTest, CommandTextChosenByFlag) {
  struct Case {
    void (*set)();
    const char* title;
  } cases[] = {
      {[] { bHBAGenInfo = 1; }, "HBA Information.\nUSAGE:\n"},
      {[] { bHBALunInfo = 1; }, "LUNs Information.\n"},
      {[] { bSetHBAAlias = 1; }, "Viewing/Setting HBA Alias\n"},
      {[] { bTargetLinkSpeed = 1; }, "iiDMA (Intelligent Interleave Factor) Settings\n"},
      {[] {
         bReadOnChipThermalTemp = 1;
         g_CmdOperation = 114;
       },
       "HBA Temperature Status\n"},
      {[] { bReadOnChipThermalTemp = 1; }, "Monitor Temperature\n"},
      {[] { bSaveFlashToFile = 1; }, "Update Adapter Firmware\n"},
      // No text of its own: the general usage.
      {[] { bSerdesParams = 1; }, "Usage: tcli [options]\n"},
  };
  for (const Case& c : cases) {
    InitializeParameters();
    bParseErr = 1;
    c.set();
    g_calls.display_version = 0;
    EXPECT_EQ(ProcessHelpArg(), 0);
    const std::string out = take();
    EXPECT_THAT(out, HasSubstr(c.title));
    EXPECT_EQ(g_calls.display_version, 1) << c.title;  // the banner first
  }
  // Without help or a parse error nothing is printed.
  InitializeParameters();
  bHBAGenInfo = 1;
  ProcessHelpArg();
  EXPECT_EQ(take(), "");
}

TEST_F(UsageTest, ParseErrorPrintsTheCommandsHelp) {
  zvcli::EngineRoutines r = zvcli::engine_routines();
  r.process_help = zvcli::builtin_engine_routines().process_help;
  zvcli::set_engine_routines(&r);
  install_file("menu.properties", "ENABLE_TARGET_LIST=1\n");
  EXPECT_EQ(run({"-l"}), 134);
  const std::string out = take();
  EXPECT_THAT(out, testing::StartsWith("Option requires additional input(s)!\n"));
  EXPECT_THAT(out, HasSubstr("LUNs Information.\nUSAGE:\n"));
  EXPECT_THAT(out, HasSubstr("      kavicli -l <hba instance>|<hba wwpn> [<target wwpn>|<target portid> [<lun id>]]\n"));
}

// The temperature reading and the temperature monitor share their flag; each
// command's help, asked for or brought by a refused line, is its own.
TEST_F(UsageTest, TemperatureCommandsHaveTheirOwnHelp) {
  zvcli::EngineRoutines r = zvcli::engine_routines();
  r.process_help = zvcli::builtin_engine_routines().process_help;
  zvcli::set_engine_routines(&r);
  install_file("tfcli.properties", "node.host.monitor.temperature.enable=1\n");
  SetTCLIPath();
  const struct {
    std::vector<std::string> words;
    int code;
    const char* title;
    const char* other;
  } cases[] = {
      {{"-h", "-tr"}, 0, "HBA Temperature Status\nUSAGE:\n      kavicli -tr ", "Monitor Temperature"},
      {{"-tr", "0"}, 134, "HBA Temperature Status\nUSAGE:\n", "Monitor Temperature"},
      {{"-h", "-tm"}, 0, "Monitor Temperature\nUSAGE:\n      kavicli -tm ", "HBA Temperature Status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.front() + " " + c.words.back());
    EXPECT_EQ(run(c.words), c.code);
    const std::string out = take();
    EXPECT_THAT(out, HasSubstr(c.title));
    EXPECT_THAT(out, Not(HasSubstr(c.other)));
  }
}

TEST_F(UsageTest, FcoeEngineBlocksByPreference) {
  install_file("tfcli.properties", "node.alder.mon.ethernet.enable=1\nnode.alder.logs.panic.enable=0\n");
  SetTCLIPath();
  InitializeParameters();
  bHelp = 1;
  bAlderDevice = 1;
  ProcessHelpArg();
  const std::string out = take();
  EXPECT_THAT(out, HasSubstr("FCoE Engine Supported Commands ("));
  EXPECT_THAT(out, HasSubstr("   FCoE Ethernet Statistics\n"));
  EXPECT_THAT(out, Not(HasSubstr("FCoE CPU Statistics")));
  EXPECT_THAT(out, Not(HasSubstr("FCoE Panic Log")));
  // QoS off: the platform note.
  InitializeParameters();
  bHelp = 1;
  bQoS = 1;
  ProcessHelpArg();
  EXPECT_THAT(take(), HasSubstr("Quality of Service (QoS)\nUSAGE:\n      This feature is not available on current OS "
                                "platform.\n"));
}

TEST_F(UsageTest, SilentModePrintsNothing) {
  bSilent = 1;
  DisplayUsage();
  DisplayTargetInfoUsage();
  EXPECT_EQ(take(), "");
}

}  // namespace
}  // namespace clitest
