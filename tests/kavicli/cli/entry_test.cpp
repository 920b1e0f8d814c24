// One command line in process: what the entry prints and returns for the
// shapes of line that matter, the first pass's global options, the argument
// file's bounds and what a second command line in the same process sees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/clparser.h"
#include "cli/diagoptions.h"
#include "cli/request.h"
#include "cli/switchinputs.h"
#include "cli/secondpass.h"
#include "cli_fixture.h"
#include "core/coreutil.h"
#include "core/prefs.h"
#include "fcmodel/engine/enginecalls.h"
#include "tempdir.h"
#include "xml_check.h"

using ::testing::HasSubstr;

namespace clitest {
namespace {

// Runs whole command lines in process and compares the exit code, the printed text and the
// parser's globals with fixed expectations. run() takes a line through the entry, while parse()
// sets the defaults and calls ParseArg alone, so that the parser's own result code can be seen
// where the entry answers with another. Output adds up over a test, so many checks note the text
// before a line and compare only what came after it. record_second_pass() swaps the parse branches
// for a recorder that puts the words left over by the first pass into g_words. The later tests run
// several lines in a row and check that requests, option lists and queued items are gone at the
// next one.
constexpr const char* kDisabled = "Option is currently disabled!\n";

// The words the second pass saw, recorded by a branch that answers 0.
std::vector<std::string> g_words;
// Walks the word list up to its null end and copies each word into a std::string, so g_words stays
// valid after parse() has destroyed its argv strings. Clearing first means that only the words of
// the latest call are kept.
int record_words(const zvcli::CommandWord& command, bool* direct) {
  g_words.clear();
  for (int i = 0; zvcli::word(i) != nullptr; ++i) g_words.push_back(zvcli::word(i));
  g_calls.commands.push_back(command.word);
  *direct = true;
  return 0;
}

class EntryTest : public CommandLineTest {
 protected:
  // Starts from the current table and replaces only its parse entries, so the other routines stay
  // as they were. It has to come before parse(); a test that wants the usual branches back passes
  // nullptr to set_family_routines.
  void record_second_pass() {
    zvcli::FamilyRoutines f = zvcli::family_routines();
    for (auto& p : f.parse) p = record_words;
    zvcli::set_family_routines(&f);
  }
  // The parse alone, as the entry runs it: its own result code.
  int parse(const std::vector<std::string>& words) {
    // ParseArg is called without the entry here, so the defaults must be set first, or options of
    // an earlier parse() in the same test would still be in force.
    InitializeParameters();
    // The program name fills slot 0 and is counted, so a line of 255 words reaches ParseArg with
    // an argc of 256.
    std::vector<std::string> copies{"zvfccli"};
    copies.insert(copies.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of copies, so they are taken only once that vector is
    // complete; a later insert could move the strings away.
    for (std::string& w : copies) argv.push_back(w.data());
    // argv ends in a null pointer as main's does, and it is left out of the count because argc
    // comes from copies.
    argv.push_back(nullptr);
    return ParseArg(static_cast<int>(copies.size()), argv.data());
  }
};

// An empty line and the word "int" in either case get the same answer: exit code 0 with the
// disabled message as the whole output. The start counter is read once after the loop, where a
// start by any of the three lines would show.
TEST_F(EntryTest, NoCommandNeverEntersTheShellNorBuildsDevices) {
  for (const std::vector<std::string>& line : {std::vector<std::string>{}, {"int"}, {"INT"}}) {
    const std::string before = out_->text();
    EXPECT_EQ(run(line), 0);
    EXPECT_EQ(out_->text().substr(before.size()), kDisabled);
    EXPECT_EQ(bMenu, 1);
  }
  EXPECT_EQ(g_calls.oss_initialize, 0);
}

TEST_F(EntryTest, ParseErrorUnderXmlIsOneDocumentAndExits134) {
  EXPECT_EQ(run({"-x", "-foo"}), 134);
  const std::string text = out_->text();
  EXPECT_EQ(zvtest::xml_error(text), "") << text;
  // The first and the last match share one position only if the XML declaration is not repeated; a
  // message and a status printed as two documents would fail here.
  EXPECT_EQ(text.find("<?xml"), text.rfind("<?xml"));
  EXPECT_THAT(text, HasSubstr("    <Status> 1 </Status>\n"));
  EXPECT_THAT(text, HasSubstr("    <ErrorMsg> Unrecognized command line option! </ErrorMsg>\n"));
  EXPECT_EQ(g_calls.oss_initialize, 0);
  EXPECT_EQ(g_calls.process_help, 0);
}

TEST_F(EntryTest, HelpWithXmlInEitherOrderShowsTheHelpAsText) {
  for (const std::vector<std::string>& line : {std::vector<std::string>{"-h", "-x"}, {"-x", "-h"}}) {
    const std::string before = out_->text();
    // The counter runs on through both orders, so each line is measured against the value just
    // before it.
    const int helps = g_calls.process_help;
    EXPECT_EQ(run(line), 0);
    EXPECT_EQ(out_->text().substr(before.size()), "Online help is not available with XML output!\n");
    // -x is taken back once help is asked for, which is why the message comes out as plain text
    // whichever option stands first.
    EXPECT_EQ(bXmlOutPut, 0);
    EXPECT_EQ(g_calls.process_help, helps + 1);
  }
}

TEST_F(EntryTest, SilentModeSilencesTheOutputFileButNotTheSystemLog) {
  zvtest::TempDir dir("cli");
  const std::string file = dir.file("f");
  // The refusal of -foo would be written to the file named by -o, but -s holds it back; the exit
  // code is then the only sign of the failure.
  EXPECT_EQ(run({"-o", file, "-s", "-foo"}), 134);
  EXPECT_EQ(zvtest::read_file(file), "");

  // The log's directory is created first, so that the second line has a place to write the
  // messages file.
  zvtest::make_dirs(system_file("/var/adm"));
  EXPECT_EQ(run({"-o", "system", "-s", "-foo"}), 134);
  EXPECT_THAT(zvtest::read_file(system_file("/var/adm/messages")), HasSubstr(": Unrecognized command line option!\n"));
  EXPECT_EQ(out_->text(), "");
}

TEST_F(EntryTest, FirstPassRefusals) {
  // The "-o", "-h" row shows that an option is not swallowed as the output file's name: the line
  // is refused for lacking a command to go with -o.
  struct Case {
    std::vector<std::string> line;
    const char* message;
  } cases[] = {
      {{"-o"}, "Option requires additional input(s)!\n"},
      {{"-f"}, "Option requires additional input(s)!\n"},
      {{"-o", "-h"}, "Error: This option must be combined with other command!\n"},
      {{"-o", "/nonexistent/dir/f", "-g"}, "Unable to open file '/nonexistent/dir/f' for writing!\n"},
  };
  for (const Case& c : cases) {
    const std::string before = out_->text();
    EXPECT_EQ(run(c.line), 134) << c.line[0];
    // The whole added text is compared, not a part of it, so a second message printed along with
    // the expected one fails the row.
    EXPECT_EQ(out_->text().substr(before.size()), c.message) << c.line[0];
  }
  // Under XML output the system log is refused as a complete document.
  EXPECT_EQ(run({"-x", "-o", "system"}), 134);
  EXPECT_THAT(out_->text(), HasSubstr("<ErrorMsg> Error: Cannot generate xml output format to the system log file"));
}

// With "fc" as its value, in either case and with '/' in place of '-', -pr is passed over and the
// scan goes on, so "/PR FC -foo" is refused because of -foo. A bare -pr ends like "-pr fc", since
// neither line names a command.
TEST_F(EntryTest, ProductOptionIsSkipped) {
  struct Case {
    std::vector<std::string> line;
    int result;
    const char* output;
  } cases[] = {
      // The product option alone names no command: nothing runs, a refusal.
      {{"-pr", "fc"}, 134, "Please specify a command (-h lists them)!\n"},
      {{"-pr", "x"}, 134, "Unrecognized command line option!\n"},
      {{"-pr"}, 134, "Please specify a command (-h lists them)!\n"},
      {{"/PR", "FC", "-foo"}, 134, "Unrecognized command line option!\n"},
  };
  for (const Case& c : cases) {
    const std::string before = out_->text();
    EXPECT_EQ(run(c.line), c.result) << c.line.size();
    EXPECT_EQ(out_->text().substr(before.size()), c.output) << c.line.size();
  }
}

TEST_F(EntryTest, GlobalOptionsSetTheirState) {
  record_second_pass();
  EXPECT_EQ(parse({"--25xx", "-g", "--81xx", "-bch", "/k7x", "-ibm", "--ports", "/force", "-x2", "a"}), 0);
  // The line holds two family options, --25xx and --81xx, so this also pins down which of them
  // g_AdapterFamilyType ends up with.
  EXPECT_EQ(g_AdapterFamilyType, 1);
  EXPECT_EQ(bEnableBirch, 1);
  EXPECT_EQ(bEnableK7X, 1);
  EXPECT_EQ(uOEMType, 3);
  EXPECT_EQ(bAllPorts, 1);
  EXPECT_EQ(g_ForceUpdate, 1);
  // -x2 by itself turns on both XML flags; no -x is on the line.
  EXPECT_EQ(bXmlOutPut, 1);
  EXPECT_EQ(bXmlOutPut2, 1);
  // Global options are taken out wherever they stand, so of the ten words only -g and its argument
  // are left, in their old order.
  EXPECT_EQ(g_words, (std::vector<std::string>{"-g", "a"}));
  EXPECT_EQ(argumentCount, 0);
  // The device list's family switches read the selections.
  EXPECT_EQ(zvengine::engine_calls().birch_enabled(), 1);
  EXPECT_EQ(zvengine::engine_calls().k7x_enabled(), 1);
  InitializeParameters();
  // The engine's switches follow the globals at the time of the call: resetting the parameters is
  // enough to turn them off, with no new set-up of the engine calls.
  EXPECT_EQ(zvengine::engine_calls().birch_enabled(), 0);
}

TEST_F(EntryTest, ArgumentListHolds255Words) {
  std::vector<std::string> line{"-g"};
  // Fills up behind "-g" to 255 words in all, the longest line that is accepted.
  line.resize(255, "w");
  record_second_pass();
  EXPECT_EQ(parse(line), 0);
  EXPECT_EQ(g_words.size(), 255u);

  line.push_back("w");
  // parse() shows the parser's own 135 for the 256th word, whereas run() on the same line below
  // returns 134, the code of the entry.
  EXPECT_EQ(parse(line), 135);
  EXPECT_STREQ(g_statusMsg, "Maximum number of command line options exceeded!");
  // Takes the recorder out again, so the entry is tested with the usual parse branches.
  zvcli::set_family_routines(nullptr);
  EXPECT_EQ(run(line), 134);
}

TEST_F(EntryTest, ArgumentFileBounds) {
  zvtest::TempDir dir("cli");
  const std::string w255(255, 'w');
  std::string words254 = "-g";
  // Starts at 1 because "-g" is already the first word: 253 more make 254, one fewer than a typed
  // line may hold.
  for (int i = 1; i < 254; ++i) words254 += " w";
  // The rows come in pairs around each limit: 2 + 4092 = 4094 bytes pass and 4095 are refused, a
  // word of 255 characters passes and one of 256 is refused. In the 0xFF row the literal is split
  // after \xff because the letter a is a hex digit and would otherwise become part of the escape.
  struct Case {
    const char* name;
    std::string content;
    int result;
    const char* message;
    std::vector<std::string> words;  // what the second pass sees when it runs
  } cases[] = {
      {"4094 bytes", "-g" + std::string(4092, ' '), 0, "", {"-g"}},
      {"4095 bytes", "-g" + std::string(4093, ' '), 15, "Maximum file size exceeded!", {}},
      {"255-character word", "-g " + w255, 0, "", {"-g", w255}},
      {"256-character word", "-g " + w255 + "w", 15, "Command line options exceeded maximum length limit!", {}},
      {"tab inside a word", "-g a\tb\n", 0, "", {"-g", "a\tb"}},
      {"0xFF and CR separate", "-g\xff" "a\rb\r\n", 0, "", {"-g", "a", "b"}},
      {"254 words", words254, 0, "", {}},
      {"255 words", words254 + " w", 135, "Maximum number of command line options exceeded!", {}},
      {"-f inside the file", "-f x -g", 134, "Unrecognized command line option!", {}},
      {"global options in the file", "-x -g --27xx", 0, "", {"-g"}},
  };
  record_second_pass();
  for (const Case& c : cases) {
    const std::string path = dir.file("args");
    zvtest::write_file(path, c.content);
    // Emptied for each row, so a row cannot pass on words that the one before it recorded.
    g_words.clear();
    const std::string before = out_->text();
    // The word after the file name shows that the file replaces the rest of the line: "-ignored"
    // never turns up in g_words and causes no refusal.
    EXPECT_EQ(parse({"-f", path, "-ignored"}), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(bParseErr, 0) << c.name;
      // An empty list means the words are not looked at, as in the row of 254 words, where the
      // result code alone tells that they fitted.
      if (!c.words.empty()) EXPECT_EQ(g_words, c.words) << c.name;
    } else {
      EXPECT_EQ(bParseErr, 1) << c.name;
      EXPECT_THAT(out_->text().substr(before.size()), HasSubstr(c.message)) << c.name;
    }
  }
  // These belong to the last row, whose file holds -x and --27xx. parse() resets at its start and
  // not at its end, so the state can still be read after the loop.
  EXPECT_EQ(g_AdapterFamilyType, 7);
  EXPECT_EQ(bXmlOutPut, 1);
}

TEST_F(EntryTest, UnreadableArgumentFileIsAParseError) {
  EXPECT_EQ(run({"-f", "/nonexistent/args"}), 134);
  EXPECT_EQ(out_->text(), "Unable to open file '/nonexistent/args' for reading!\n");
  // A plain text parse error also calls the help routine once, which the same kind of error under
  // -x does not.
  EXPECT_EQ(g_calls.process_help, 1);
}

TEST_F(EntryTest, EnabledCommandStartsTheDevicesAndDispatches) {
  // -fc enables whatever the command's own check says; -g then shows the
  // host and its adapters.
  run({"-fc", "-g"});
  EXPECT_EQ(g_calls.oss_initialize, 1);
  EXPECT_EQ(g_calls.build_devices, 1);
  EXPECT_EQ(g_calls.show_host_info, 1);
}

TEST_F(EntryTest, SecondCallInOneProcessStartsFromTheDefaults) {
  run({"-x2", "--25xx", "-ibm", "--force", "-s", "-gnvl"});
  // Makes sure the first line really set the flag; otherwise the check for 0 after the second line
  // would prove nothing.
  ASSERT_EQ(bUpdateGlobalNVRAM, 1);
  // Written by hand with values that differ from the defaults, so that a reset which misses one of
  // them shows up.
  targetWWPortName[0] = 0x21;
  g_CmdOperation = 7;
  deviceNumber = 3;
  FileName[0] = 'x';

  EXPECT_EQ(run({"-foo"}), 134);
  EXPECT_EQ(bXmlOutPut, 0);
  EXPECT_EQ(bXmlOutPut2, 0);
  EXPECT_EQ(bSilent, 0);
  EXPECT_EQ(g_AdapterFamilyType, 0);
  EXPECT_EQ(g_ForceUpdate, 0);
  // Not every default is 0: the operation and the device number go back to -1, g_OEMType to 3 and
  // g_QoSViewType to 1.
  EXPECT_EQ(g_CmdOperation, -1);
  EXPECT_EQ(deviceNumber, -1);
  EXPECT_EQ(g_OEMType, 3);
  EXPECT_EQ(FileName[0], '\0');
  EXPECT_EQ(g_QoSViewType, 1);
  EXPECT_EQ(g_QoSUserOptionsType, -1);
  // Nothing is kept from the earlier line.
  EXPECT_EQ(uOEMType, 0);
  EXPECT_EQ(bUpdateGlobalNVRAM, 0);
  EXPECT_EQ(targetWWPortName[0], 0);
  EXPECT_THAT(out_->text(), HasSubstr("Unrecognized command line option!\n"));
}

// What the engine was asked to do, in order.
std::vector<std::string> g_asked;
// Answers 0, so a request that is reached lets run() end with 0 and the order in g_asked remains
// the thing to compare.
int asked(const char* what) {
  g_asked.push_back(what);
  return 0;
}

// Two command lines in one process each run only their own request: the
// first one's request flags, option lists and values are gone at the second.
TEST_F(EntryTest, TwoCommandLinesInOneProcessRunOnlyTheirOwnRequests) {
  // Static because g_found is a global and still holds this address after the test body has ended.
  static SDMDevice port{};
  g_found = &port;
  zvcli::EngineRoutines r = zvcli::engine_routines();
  r.global_nvram_update = [](SDMDevice*, const char*) { return asked("global nvram"); };
  r.all_information_by_number = [](int) { return asked("all information"); };
  r.display_params_by_number = [](int) { return asked("parameters"); };
  r.display_devices = [] { return asked("devices"); };
  zvcli::set_engine_routines(&r);
  // The asked column joins the calls of both lines in order, one call each. A request flag left
  // over from the first line would add a further entry at the second.
  struct Case {
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::vector<std::string> asked;
  } cases[] = {
      {{"-gnvl", "1", "g.txt"}, {"-z", "1"}, {"global nvram", "all information"}},
      {{"-g"}, {"-c", "1"}, {"devices", "parameters"}},
  };
  for (const Case& c : cases) {
    g_asked.clear();
    g_calls.show_host_info = 0;
    EXPECT_EQ(run(c.first), 0) << c.first[0];
    EXPECT_EQ(run(c.second), 0) << c.second[0];
    EXPECT_EQ(g_asked, c.asked) << c.first[0];
    // Only "-g" shows the host, and only once: the "-c" line that follows it must not add a second
    // call.
    EXPECT_EQ(g_calls.show_host_info, c.first[0] == "-g" ? 1 : 0) << c.first[0];
  }

  // Option lists and values of requests parsed but never run: there is no
  // adapter 0.
  install_file("tfcli.properties", "node.hba.virtual.qos.enable=1\n");
  // The result 8 tells that the request was parsed but found no adapter; the asserts after it make
  // sure the settings are really filled before the next line has to clear them.
  ASSERT_EQ(run({"-bbcr", "0", "--enable", "5"}), 8);
  ASSERT_EQ(GetBBCRSCNSetting(), 5);
  ASSERT_EQ(run({"-qos", "0", "--vp", "21-00-00-00-00-00-00-09", "--bwper", "20", "--lock", "0"}), 8);
  ASSERT_NE(GetUserQoSvPortList(), nullptr);
  // Even a line that is refused must start from cleared lists, so no valid command is needed to
  // drop the old ones.
  EXPECT_EQ(run({"-foo"}), 134);
  EXPECT_EQ(GetBBCRSCNSetting(), 0);
  EXPECT_EQ(GetUserQoSvPortList(), nullptr);
}

TEST_F(EntryTest, DefaultsFreeWhatAnEarlierLineLeftQueued) {
  // Settles whatever is queued already, so the counts copied into before are not disturbed by
  // leftovers.
  InitializeParameters();
  const Calls before = g_calls;
  // Any address other than null will do: the heads are only tested and handed to free routines
  // that count their calls here, and nothing reads g_calls as a list item.
  g_headtargetitemlist = reinterpret_cast<TargetItem*>(&g_calls);
  g_headlunitemlist = reinterpret_cast<LunItem*>(&g_calls);
  g_SDMBootDeviceList = reinterpret_cast<SDMBootDevice*>(&g_calls);
  InitializeParameters();
  EXPECT_EQ(g_calls.free_target_items, before.free_target_items + 1);
  EXPECT_EQ(g_calls.free_lun_items, before.free_lun_items + 1);
  EXPECT_EQ(g_calls.free_boot_devices, before.free_boot_devices + 1);
  EXPECT_EQ(g_headtargetitemlist, nullptr);
  EXPECT_EQ(g_headlunitemlist, nullptr);
  EXPECT_EQ(g_SDMBootDeviceList, nullptr);
  // Empty heads free nothing.
  InitializeParameters();
  EXPECT_EQ(g_calls.free_target_items, before.free_target_items + 1);
}

TEST_F(EntryTest, PreferencesOfTheInstallationDirectoryAHostSet) {
  zvtest::TempDir dir("install");
  // The marker is left empty because its presence alone is meant to identify the directory.
  zvtest::write_file(dir.file(ZV_INSTALLATION_MARKER), "");
  zvtest::write_file(dir.file("tfcli.properties"), "node.app.core.messages.disable=1\n");
  InitPath();
  // The length goes along separately and does not count the closing null.
  TCLISetInstallationDir(dir.path().c_str(), static_cast<int>(dir.path().size()));
  EXPECT_EQ(run({"-foo"}), 134);
  // A refused line is enough for the preferences to be read: the 1 comes from the properties file
  // in the directory set above.
  EXPECT_EQ(CoreGetQuietMode(), 1);
  EXPECT_EQ(std::string(g_InstallationDir), dir.path());
  // Quiet mode and the path belong to the process, so both are put back for the tests that follow.
  CoreSetQuietMode(0);
  InitPath();
}

TEST_F(EntryTest, DisplayModeAndGetters) {
  // Only 1 turns the mode on; 0, 2 and -1 all read back as 0. With 1 first, the 0 after it is a
  // real change.
  for (int mode : {1, 0, 2, -1}) {
    SetDisplayMode(mode);
    EXPECT_EQ(GetDisplayMode(), mode == 1 ? 1 : 0) << mode;
  }
  SetDisplayMode(0);
  // The two OEM values differ, so getters that read each other's variable would be caught.
  g_OEMType = 4;
  uOEMType = 3;
  g_ForceUpdate = 1;
  EXPECT_EQ(GetOEMType(), 4);
  EXPECT_EQ(GetOEMTypeFromCmdLine(), 3);
  EXPECT_EQ(GetForceUpdateOption(), 1);
  InitializeParameters();
  // Put back by hand so that the 3 does not stay behind for a later test.
  uOEMType = 0;
}

}  // namespace
}  // namespace clitest
