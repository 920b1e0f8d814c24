// The help and usage texts: the general usage's blocks as the menu file
// enables them, the per-command text a flag selects, the preference-gated
// FCoE engine blocks, and silent mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/clparser.h"
#include "cli/clprocessor.h"
#include "cli/request.h"
#include "cli/usage.h"
#include "cli_fixture.h"
#include "core/prefs.h"
#include "program.h"
#include "tempdir.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace clitest {
namespace {

// Fixture for the help texts. They depend on process-wide state (the ParserConfig menu table and
// the request flags), so each test starts from a blank table, fills the slots it needs through
// entry() and reads back what was printed through take().
class UsageTest : public CommandLineTest {
 protected:
  // The table is copied before it is blanked, so TearDown can put back exactly what was there.
  // Blanking makes the printed blocks depend on nothing but the entries a test adds itself.
  void SetUp() override {
    CommandLineTest::SetUp();
    InitializeParameters();
    bHostInfo = 0;
    for (int i = 0; i < ZV_PARSER_CONFIG_ENTRIES; ++i) saved_[i] = ParserConfig[i];
    for (CLParserConfig& c : ParserConfig) c = CLParserConfig{};
  }
  // ParserConfig and bSilent are globals that outlive the fixture object. Without this, the silent
  // mode test would mute whichever tests follow it in the same process, and the menu entries of
  // one test would show up in the next.
  void TearDown() override {
    for (int i = 0; i < ZV_PARSER_CONFIG_ENTRIES; ++i) ParserConfig[i] = saved_[i];
    bSilent = 0;
    CommandLineTest::TearDown();
  }
  // Fills slot i of the menu table. A name longer than CL_Name is cut and still terminated; the
  // index is used as given, so it has to stay below ZV_PARSER_CONFIG_ENTRIES.
  static void entry(int i, const char* name, int value) {
    std::snprintf(ParserConfig[i].CL_Name, sizeof ParserConfig[i].CL_Name, "%s", name);
    ParserConfig[i].CL_UserValue = value;
  }
  // Returns what was printed since the previous call, by remembering how much of the captured text
  // was already handed out. If 300 characters were seen and the capture now holds 500, the last
  // 200 come back. This lets one test check several outputs separately.
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  // Counts occurrences, overlapping ones included, because the search resumes one character after
  // each hit: "aa" is found twice in "aaa".
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  CLParserConfig saved_[ZV_PARSER_CONFIG_ENTRIES];
  // Length of the captured text already returned by take(). It starts at 0 for every test, since
  // googletest builds a new fixture object for each.
  std::size_t seen_ = 0;
};

TEST_F(UsageTest, GeneralUsageFollowsTheMenuFile) {
  // Entries at 0 (and entry 0, which the help never reads): fixed blocks only.
  entry(0, "ENABLE_GENERAL_INFO", 1);
  // Three ways of not being enabled: slot 0 holds 1 but is not read, slot 1 holds 0, and slot 2
  // holds 2, which shows that a nonzero value other than 1 does not switch a block on either.
  entry(1, "ENABLE_HBA_PARAMETERS", 0);
  entry(2, "ENABLE_TARGET_LIST", 2);
  EXPECT_EQ(HelpOpionParser(), 0);
  std::string out = take();
  EXPECT_THAT(out, testing::StartsWith("Usage: tcli [options]\n\nOptions:\n"));
  for (const char* fixed : {"   -ei ", "   -dm ", "   -tp|-topology", "   -ha ", "   -pa ", "   -tm ", "   -z ",
                            "Legend:\n", "FCoE Engine Supported Commands (", "   -u ", "   -sp ", "   -fwdump ",
                            "CNA Supported Commands:\n", "   -pl "})
    EXPECT_THAT(out, HasSubstr(fixed)) << fixed;
  // The trailing blank in each option matters. "   -t " must be absent while "   -tp|-topology"
  // and "   -tm " are among the fixed blocks, and without the blank the search would hit those.
  for (const char* gated : {"   -g ", "   -c ", "   -t ", "Table 1", "iiDMA legend"})
    EXPECT_THAT(out, Not(HasSubstr(gated))) << gated;

  // Enabled entries print their blocks in file order, twice when listed
  // twice, with their tables after the fixed blocks.
  entry(1, "enable_target_link_speed", 1);
  // Slots 1 and 2 replace the entries of the first half. Slot 1 is now written in lower case and
  // its legend is expected below, so the names are matched regardless of case.
  entry(2, "ENABLE_GENERAL_INFO", 1);
  entry(3, "ENABLE_HBA_PARAMETERS", 1);
  entry(4, "ENABLE_GENERAL_INFO", 1);
  entry(5, "QUIT", 1);
  HelpOpionParser();
  out = take();
  // Slots 2 and 4 both name the general information block, hence two. The padding after the option
  // ties the match to the option's own description line.
  EXPECT_EQ(count(out, "   -g                  "), 2);
  EXPECT_LT(out.find("   -q "), out.find("   -g "));
  // The -g block comes from slot 2 and the -c block from slot 3, so slot order decides.
  EXPECT_LT(out.find("   -g "), out.find("   -c "));
  // The tables keep slot order among themselves too: the iiDMA legend belongs to slot 1 and Table
  // 1 to slot 3, and both come after the fixed Legend.
  EXPECT_LT(out.find("Legend:"), out.find("iiDMA legend:"));
  EXPECT_LT(out.find("iiDMA legend:"), out.find("Table 1: HBA Parameters Settings (NVRAM)"));
  EXPECT_THAT(out, Not(HasSubstr("Table 2")));
}

TEST_F(UsageTest, CommandTextChosenByFlag) {
  struct Case {
    // A lambda without captures converts to a plain function pointer, so a row can carry the flags
    // it sets and apply them later, after the loop has reset the request.
    void (*set)();
    const char* title;
  } cases[] = {
      {[] { bHBAGenInfo = 1; }, "HBA Information.\nUSAGE:\n"},
      {[] { bHBALunInfo = 1; }, "LUNs Information.\n"},
      {[] { bSetHBAAlias = 1; }, "Viewing/Setting HBA Alias\n"},
      {[] { bTargetLinkSpeed = 1; }, "iiDMA (Intelligent Interleave Factor) Settings\n"},
      {[] {
         // This row and the next set the same flag. With g_CmdOperation at 114 the status text is
         // chosen, and with the value left by InitializeParameters the monitor text.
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
    // Drops the flag of the previous row, which would otherwise still be set and could select that
    // row's text again.
    InitializeParameters();
    // Help is printed just for a help request or a parse error, as the end of this test shows, so
    // the parse error is what makes ProcessHelpArg print here.
    bParseErr = 1;
    c.set();
    // Zeroed for each row, so that the count of 1 below means one banner for this call and not a
    // sum over the rows.
    g_calls.display_version = 0;
    EXPECT_EQ(ProcessHelpArg(), 0);
    const std::string out = take();
    EXPECT_THAT(out, HasSubstr(c.title));
    EXPECT_EQ(g_calls.display_version, 1) << c.title;  // the banner first
  }
  // Without help or a parse error nothing is printed.
  InitializeParameters();
  // A selected command with neither bHelp nor bParseErr set.
  bHBAGenInfo = 1;
  ProcessHelpArg();
  EXPECT_EQ(take(), "");
}

TEST_F(UsageTest, ParseErrorPrintsTheCommandsHelp) {
  // Starts from the routines currently in place and switches process_help alone to the built-in
  // one, so the real help text is printed while the other routines stay as they were.
  zvcli::EngineRoutines r = zvcli::engine_routines();
  r.process_help = zvcli::builtin_engine_routines().process_help;
  zvcli::set_engine_routines(&r);
  install_file("menu.properties", "ENABLE_TARGET_LIST=1\n");
  // The option is given without its operand, which answers 134. The status line has to come first
  // and the command's own help after it, which is why the first check is StartsWith and the others
  // are not.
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
  // A row holds the command line, its exit code (0 when help is asked for, 134 when the line is
  // refused), the title that must appear and the title of the other command, which must not.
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
    // Checking that the sibling's title is absent is what catches a mix-up, since printing both
    // texts would satisfy the check above.
    EXPECT_THAT(out, Not(HasSubstr(c.other)));
  }
}

TEST_F(UsageTest, FcoeEngineBlocksByPreference) {
  // Three states of a preference are covered: Ethernet statistics set to 1 are shown, the panic
  // log set to 0 is hidden, and the CPU statistics, which the file does not mention, are hidden as
  // well.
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
  // The reset just before clears bAlderDevice, so the QoS flag is now the one that selects the
  // text.
  bHelp = 1;
  bQoS = 1;
  ProcessHelpArg();
  EXPECT_THAT(take(), HasSubstr("Quality of Service (QoS)\nUSAGE:\n      This feature is not available on current OS "
                                "platform.\n"));
}

// The usage functions are called directly and not through ProcessHelpArg, so the silence has to
// come from them or from what they print with. TearDown clears bSilent again.
TEST_F(UsageTest, SilentModePrintsNothing) {
  bSilent = 1;
  DisplayUsage();
  DisplayTargetInfoUsage();
  EXPECT_EQ(take(), "");
}


// ---- each usage line's first form, through the parser

// The words of one usage form, its first form: the first of each choice
// ("a|b"), none of each optional part ("[...]"), one of each repeated group
// ("{...}"), and a value the parser takes for each placeholder.
class FirstForm {
 public:
  // The keys of values keep their angle brackets, as in "<lun id>". The keys of pairs are command
  // words such as "-n", each with the parameter name and value that command accepts.
  FirstForm(std::map<std::string, std::string> values, std::map<std::string, std::vector<std::string>> pairs)
      : values_(std::move(values)), pairs_(std::move(pairs)) {}

  // Walks the form once from left to right with a single cursor shared by the helpers. For "-l
  // <hba instance>|<hba wwpn> [<target wwpn>]" with "0" as the instance, the result is "-l" and
  // "0": the second choice and the optional part are read past but add nothing.
  std::vector<std::string> of(const std::string& form) {
    std::vector<std::string> words;
    std::size_t at = 0;
    command_.clear();
    sequence(form, at, '\0', words);
    return words;
  }
  // It is set for a placeholder whose word would have been used, not for one in a dropped part,
  // and it is not cleared between calls, so the caller has to look at it after each form.
  std::string missing;  // a placeholder without a value

 private:
  // Elements up to the closing character (or the end).
  void sequence(const std::string& t, std::size_t& at, char close, std::vector<std::string>& out) {
    // At the top level close is '\0', so the loop runs to the end of the text. Inside brackets it
    // stops at the matching closer, because nested parts are consumed by the recursive calls
    // below.
    while (at < t.size() && t[at] != close) {
      if (t[at] == ' ') {
        ++at;
        continue;
      }
      alternatives(t, at, close, out);
    }
    // Stepping over the closer lets the caller carry on directly behind the bracketed part.
    if (at < t.size()) ++at;  // the closing character
  }
  // One word and its choices: "a|b|c" without blanks between them.
  void alternatives(const std::string& t, std::size_t& at, char close, std::vector<std::string>& out) {
    bool first = true;
    for (;;) {
      std::vector<std::string> taken;
      // Later choices still have to be parsed so that the cursor gets past them, but their words
      // are discarded, and a placeholder without a value among them must not count as missing.
      if (!first) ++dropping_;
      element(t, at, taken);
      if (!first) --dropping_;
      if (first) out.insert(out.end(), taken.begin(), taken.end());
      first = false;
      // The bar must follow the element immediately; a blank before it ends the choice.
      if (at < t.size() && t[at] == '|') {
        ++at;
        continue;
      }
      (void)close;
      return;
    }
  }
  // Reads one element at the cursor and moves past it: an optional part, a repeated group, a
  // placeholder or a literal word. The first character decides which.
  void element(const std::string& t, std::size_t& at, std::vector<std::string>& out) {
    const char c = t[at];
    if (c == '[') {
      // The contents go into a throwaway vector. They are parsed properly instead of searching for
      // the next ']' because optional parts nest, as in "[<target wwpn> [<lun id>]]".
      std::vector<std::string> dropped;
      ++at;
      ++dropping_;
      sequence(t, at, ']', dropped);
      --dropping_;
      return;
    }
    if (c == '{') {
      ++at;
      std::vector<std::string> group;
      sequence(t, at, '}', group);
      // A parameter pair is the command's own.
      if (group.size() == 1 && group[0] == "\x01name") {
        // For "-n" followed by "{<param name>|<param alias> <param value>}" the group has shrunk
        // to the marker alone, and the lookup replaces it with "DataRate" and "2". A command
        // without a pair is reported just when the group is really used.
        const auto p = pairs_.find(command_);
        if (p == pairs_.end() && dropping_ == 0)
          missing = "parameter pair of " + command_;
        else if (p == pairs_.end())
          return;
        else
          out.insert(out.end(), p->second.begin(), p->second.end());
        return;
      }
      // An ordinary group contributes its words once, which is the shortest repetition.
      out.insert(out.end(), group.begin(), group.end());
      return;
    }
    if (c == '<') {
      // Placeholder names contain blanks, so the name runs to the closing '>' and not to the next
      // blank.
      const std::size_t end = t.find('>', at);
      const std::string name = t.substr(at, end + 1 - at);
      at = end + 1;
      if (name == "<param name>" || name == "<param alias>") {
        // A marker that starts with a control character cannot be confused with a printed word.
        // The enclosing group swaps it for the real pair, which depends on the command and not on
        // the placeholder.
        out.push_back("\x01name");
        return;
      }
      // Adds no word, because the pair put in for the name already brings its value.
      if (name == "<param value>") return;
      const auto v = values_.find(name);
      if (v == values_.end()) {
        if (dropping_ == 0) missing = name;
        return;
      }
      out.push_back(v->second);
      return;
    }
    // A literal word also ends at a bar or an opening bracket, so "-tp|-topology" gives "-tp" and
    // leaves the bar for alternatives() to handle.
    std::size_t end = at;
    while (end < t.size() && std::strchr(" |[]{}<", t[end]) == nullptr) ++end;
    const std::string word = t.substr(at, end - at);
    at = end;
    // The first literal word of a form is its command. Later words and further spellings behind a
    // bar leave it alone, so the pair lookup uses the first spelling.
    if (command_.empty()) command_ = word;
    out.push_back(word);
  }

  std::map<std::string, std::string> values_;
  std::map<std::string, std::vector<std::string>> pairs_;
  std::string command_;
  // A counter and not a flag, because optional parts nest and the inner one must not end the
  // outer. It is also raised while a second or later choice is skipped.
  int dropping_ = 0;  // inside an optional part: nothing of it is used
};

// The forms a usage text offers: the lines "kavicli ..." of the per-command
// texts and the command lines of the general usage, without their
// descriptions.
std::vector<std::string> usage_forms(const std::string& text) {
  std::vector<std::string> forms;
  std::size_t at = 0;
  bool legend = false;  // under a legend or a table: no command lines
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline is taken up to the end of the text; the cursor then lands
    // beyond the size and ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t lead = line.find_first_not_of(' ');
    if (lead == std::string::npos) continue;
    // Just the lines that start in the first column change this state. Searching for "egend"
    // matches both "Legend:" and "iiDMA legend:", and the next flush-left heading of another kind
    // switches command lines on again.
    if (lead == 0) legend = line.find("egend") != std::string::npos || line.rfind("Table", 0) == 0;
    line = line.substr(lead);
    if (line.rfind("kavicli ", 0) == 0) {
      // Drops "kavicli ", which is 8 characters long. These lines are taken at any indentation.
      forms.push_back(line.substr(8));
    } else if (lead == 3 && line[0] == '-' && !legend) {
      // The description starts at "- " after a blank or a closing '>'.
      std::size_t cut = std::string::npos;
      // Starts at 1 to pass the option's own dash and to keep line[i - 1] valid, and stops at the
      // first match. In "-z <logid> - text" the cut falls at the lone dash and leaves "-z <logid>"
      // once trimmed, while the dashes of "--info" are not followed by a blank and do not cut.
      for (std::size_t i = 1; i + 1 < line.size() && cut == std::string::npos; ++i)
        if (line[i] == '-' && line[i + 1] == ' ' && (line[i - 1] == ' ' || line[i - 1] == '>')) cut = i;
      // When no description is found, cut is still npos and the whole line is the form.
      std::string form = line.substr(0, cut);
      while (!form.empty() && form.back() == ' ') form.pop_back();
      forms.push_back(form);
    }
  }
  return forms;
}

TEST_F(UsageTest, TheParserTakesEachUsageLinesFirstForm) {
  static const char* const kGates[] = {
      "ENABLE_GENERAL_INFO", "ENABLE_HBA_INFORMATION", "ENABLE_HBA_PARAMETERS", "ENABLE_TARGET_LIST",
      "ENABLE_TARGET_LINK_SPEED", "ENABLE_TARGET_PERSISTENT_BINDING", "ENABLE_SELECTIVE_LUNS",
      "ENABLE_BOOT_DEVICE_SELECTION", "ENABLE_DRIVER_SETTINGS", "ENABLE_UTILITIES", "ENABLE_BEACON",
      "ENABLE_DIAGNOSTICS", "ENABLE_STATISTICS", "ENABLE_SWITCH", "ENABLE_VIRTUAL"};
  // Counting starts at 1 because the help does not read slot 0.
  int i = 1;
  for (const char* gate : kGates) entry(i++, gate, 1);
  // The preferences gate further blocks, so all of these are switched on to bring as many forms as
  // possible into the text.
  std::string prefs;
  for (const char* key :
       {"node.hba.utility.bootupdate.enable", "node.hba.utility.fwupdate.enable", "node.hba.nvram.program.enable",
        "node.host.monitor.temperature.enable", "node.agent.fabric.scanning.enable", "node.hba.utility.fwtable.enable",
        "node.hba.utility.edc.enable", "node.hba.virtual.qos.enable", "node.hba.virtual.vf.enable",
        "node.hba.diagnostics.fcping.enable", "node.alder.params.retrycount.enable",
        "node.alder.params.updatefwtimeout.enable", "node.alder.params.timeout.enable",
        "node.alder.params.fcmap.enable", "node.alder.mon.asic.enable", "node.alder.mon.cpu.enable",
        "node.alder.mon.fc.enable", "node.alder.mon.ethernet.enable", "node.alder.reset.fcoe.enable",
        "node.alder.diag.memory.enable", "node.alder.logs.panic.enable"})
    prefs += std::string(key) + "=1\n";
  install_file("tfcli.properties", prefs);
  SetTCLIPath();

  // Every text a user can be shown.
  for (void (*show)() :
       {DisplaySysInfoUsage, DisplayHBAParameterSettingsInfoUsage, DisplayHBAGeneralInfoUsage, DisplayTargetInfoUsage,
        DisplayLunListInfoUsage, DisplaySetHBAParametersUsage, DisplayFirmwareUpdateUsage, DisplayNVRAMUpdateUsage,
        DisplayTargetPersistentBindingUsage, DisplaySelectiveLunUsage, DisplayBootDeviceSelectionUsage,
        DisplayAllInformationUsage, DisplayFlashAdapterLEDUsage, DisplayDiagnosticsTestUsage,
        DisplayFeaturesSettingsUsage, DisplayHBAStatisticsUsage, DisplayLinkStatusUsage, DisplayTargetBeaconUsage,
        DisplayProgramNVRAMUsage, DisplayTopologyUsage, DisplayDMIUsage, DisplaySwitchUsage, DisplaySwitchInfoUsage,
        DisplaySetSwitchIPUsage, DisplaySetSwitchAdminPasswdUsage, DisplaySetHBAAliasUsage, DisplaySetHBAPortAliasUsage,
        DisplayTargetLinkSpeedUsage, DisplayGetExitCodeUsage, DisplayVirtualPortUsage, DisplayAlderUsage,
        DisplayAlderExtendedUsage, DisplayQoSUsage, DisplayFirmwareTableUsage, DisplayPersistentLunUDevUsage,
        DisplayHBAReadThermalTempUsage, DisplayHBAThermalTemperatureMonitoringUsage,
        DisplayFirmwareSerdesTableCmdUsage, DisplaySFPFirmwareUpdateUsage, DisplayCNAUsage, DisplayCmdFileUsage,
        DisplayPersonalityChangeUsage, DisplayGetFirmwareDumpUsage, DisplayGetFCTraceUsage, DisplayZMFGOEMModeUsage,
        DisplayDiagnosticsFCPingUsage, DisplayDiagnosticsCTPingUsage, DisplayDiagnosticsCTFabricTracerouteUsage,
        DisplayGetAdapterFlashRegionVersionUsage, DisplayAdapterHostFECSupportsUsage, DisplayAdapterBBCreditsUsage,
        DisplaySmartSANCmdLineUsage, DisplayAdapterPEPBrdCfgUsage, DisplayAdapterDPortUsage,
        DisplayDiagnosticElsEchoPingUsage})
    show();
  // The general usage is appended to the per-command texts, so the single take() below covers
  // both.
  HelpOpionParser();
  const std::vector<std::string> forms = usage_forms(take());
  // Guards against passing for nothing: if the texts or their layout changed so that no lines were
  // recognised, the loop below would have nothing to check.
  ASSERT_GT(forms.size(), 100u);

  zvtest::TempDir dir("forms");
  const std::string file = dir.file("file.bin");
  zvtest::write_file(file, std::string(1024, '\x55'));
  // An EDC firmware file: one data record of the application image.
  const std::string edc = dir.file("edc.hex");
  // An Intel HEX record: 0x20 data bytes at address 0x4000, record type 00, then 32 zero bytes
  // written as 64 digits. The bytes add up to 0x20 + 0x40 = 0x60, so the checksum is 0x100 - 0x60
  // = 0xA0.
  zvtest::write_file(edc, ":20400000" + std::string(64, '0') + "A0\n");
  const std::string commands = dir.file("command.txt");
  zvtest::write_file(commands, "-v\n");
  const std::string wwpn = "21-00-00-00-00-00-00-02";
  FirstForm first(
      {
          {"<hba instance>", "0"}, {"<hba wwpn>", "21-00-00-00-00-00-00-01"}, {"<all>", "all"},
          {"<target wwnn>", wwpn}, {"<target wwpn>", wwpn}, {"<target portid>", "010203"}, {"<target id>", "1"},
          {"<lun id>", "0"}, {"<device wwpn>", wwpn}, {"<disk device wwpn>", wwpn}, {"<vport wwpn>", wwpn},
          {"<wwpn>", wwpn}, {"<bin file>", file}, {"<file name>", file}, {"<nvram file>", file}, {"<fw file>", edc},
          {"<mpi file>", file}, {"<firmware file>", file}, {"<template file>", file}, {"<cmdfile>", commands},
          {"<update mode>", "0"}, {"<address>", "127.0.0.1"}, {"<username>", "admin"}, {"<passwd>", "secret"},
          {"<alias name>", "alias"}, {"<iidma speed>", "4"}, {"<op_type>", "1"}, {"<beacon mode>", "on"},
          {"<logid>", "1"}, {"<value>", "1"}, {"<mode>", "1"}, {"<targetid>", "1"}, {"<lunid>", "0"},
          {"<lunname>", "lun0"}, {"<bbcr_val>", "1"}, {"<region>", "0xA5"}, {"<sub-option>", "--nvl"},
          {"<vf number>", "1"}, {"<priority>", "3"}, {"<fc map>", "0EFC00"}, {"<percent>", "50"}, {"<hex value>", "1000"},
          {"<int value>", "4"},
      },
      {
          {"-n", {"DataRate", "2"}}, {"-kl", {"TestCount", "1"}}, {"-kr", {"TestCount", "1"}},
          {"-fs", {"PersistentOnly", "1"}}, {"-gs", {"AutoPoll", "1"}}, {"-ls", {"AutoPoll", "1"}},
          {"-tm", {"AutoPoll", "1"}}, {"-pn", {"MultiPort", "1"}}, {"-fcoe", {"PortType", "1"}},
          {"-cna", {"AutoPoll", "1"}},
      });
  int checked = 0;
  for (const std::string& form : forms) {
    // The global options alone name no command; their forms go with one.
    if (form.find("<command>") != std::string::npos) continue;
    std::vector<std::string> words = first.of(form);
    // A placeholder newly used in a usage text stops the test here until it is given a value in
    // the map above.
    ASSERT_EQ(first.missing, "") << form;
    // Forms of these four commands are expanded, and so checked for placeholders, but not parsed
    // or counted.
    if (words.empty() || words[0] == "-o" || words[0] == "-x" || words[0] == "-x2" || words[0] == "-s") continue;
    std::vector<std::string> copies{"zvfccli"};
    copies.insert(copies.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // ParseArg takes writable strings, so argv points into copies. That vector must not grow after
    // this loop, or the pointers would dangle.
    for (std::string& w : copies) argv.push_back(w.data());
    // The closing null pointer follows the convention of main and is not part of the count, which
    // is taken from copies.
    argv.push_back(nullptr);
    InitializeParameters();
    ParseArg(static_cast<int>(copies.size()), argv.data());
    std::string line;
    for (const std::string& w : words) line += w + " ";
    EXPECT_EQ(bParseErr, 0) << form << "\n  as: " << line << "\n  " << g_statusMsg;
    ++checked;
    // What the parser listed for the dispatcher, which does not run here.
    const zvcli::EngineRoutines& lists = zvcli::builtin_engine_routines();
    // Each form may leave items on these lists. They are released and their heads cleared after
    // every round, so that no form starts from the items of the one before.
    lists.free_target_items();
    lists.free_lun_items();
    lists.free_boot_devices();
    lists.free_beacon_targets();
    lists.free_udev_items();
    g_headtargetitemlist = nullptr;
    g_headlunitemlist = nullptr;
    g_SDMBootDeviceList = nullptr;
    g_BeaconTargetList = nullptr;
  }
  EXPECT_GT(checked, 100);
  InitializeParameters();
  // Cleared separately after the reset, so that a value left by a parsed form does not reach later
  // tests.
  bUpdateGlobalNVRAM = 0;
}

// Run outside the harness with an installed system's root in ZV_SYSROOT, the
// command-line tests leave its installation files as they were: what they
// install goes into a root of their own.
TEST(CommandLineRoots, AnInstalledRootIsNeverWrittenInto) {
  zvtest::TempDir installed("installed");
  const std::string dir = installed.path() + ZV_DEFAULT_INSTALLATION_DIR;
  zvtest::make_dirs(dir);
  zvtest::write_file(dir + "/tfcli.properties", "node.host.monitor.temperature.enable=1\n");
  char self[4096] = {};
  // readlink does not terminate the string. The zeroed buffer and the limit of one byte less than
  // its size provide the terminator.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const char* build = std::getenv("ZV_TEST_BUILD_ROOT");
  // Copied into a string because the setenv below replaces the value.
  const std::string saved_root = std::getenv("ZV_SYSROOT") != nullptr ? std::getenv("ZV_SYSROOT") : "";
  // As a user would run the program: the installed root, no harness.
  setenv("ZV_SYSROOT", installed.path().c_str(), 1);
  unsetenv("ZV_TEST_BUILD_ROOT");
  std::string out;
  // Runs this same test binary as a child process, which inherits the changed environment. The
  // filter picks the UsageTest tests except the long parser test; this test belongs to another
  // suite, so the child does not start itself again.
  const int rc = zvtest::run_program(self, {"--gtest_filter=UsageTest.*-UsageTest.TheParser*"}, &out);
  setenv("ZV_SYSROOT", saved_root.c_str(), 1);
  if (build != nullptr) setenv("ZV_TEST_BUILD_ROOT", build, 1);
  EXPECT_EQ(rc, 0) << out;
  // Several of the tests run by the child install a tfcli.properties with other contents, so a
  // write into the installed root would show up as a difference here.
  EXPECT_EQ(zvtest::read_file(dir + "/tfcli.properties"), "node.host.monitor.temperature.enable=1\n");
  // Nor is anything else written into its installation directory.
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) entries.push_back(e.path().string());
  // The listing is recursive and includes directories, so a single entry means that neither a file
  // nor a subdirectory was added.
  EXPECT_EQ(entries, std::vector<std::string>{dir + "/tfcli.properties"});
}
}  // namespace
}  // namespace clitest
