// The second pass's frame (command words, enable checks, argument helpers)
// and the dispatcher's frame (flag order, the shared steps, the parse-error
// path), with recorders in place of the families.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/clparser.h"
#include "cli/clprocessor.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "cli_fixture.h"
#include "core/prefs.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "xml/xml.h"
#include "xml_check.h"

using ::testing::HasSubstr;

namespace clitest {
namespace {

// Points at the matched row of kCommands itself, so a test can compare addresses and tell apart
// rows that share a flag. Null means that no family parser was reached.
const zvcli::CommandWord* g_chosen = nullptr;
int record_command(const zvcli::CommandWord& command, bool* direct) {
  // Keeping this address is sound only because the tests read it while the table row it refers to
  // still exists.
  g_chosen = &command;
  *direct = true;
  return 0;
}

int g_order = -1;
// The offset of 1000 keeps the answer clear of the frame's own codes, such as 134, so a test can
// see that ProcessArg passes a family's result back unchanged.
int record_order(int order) {
  g_order = order;
  return 1000 + order;
}

// A family that looks the named port up and wants a physical one.
int physical_port_family(int) {
  SDMDevice* device = nullptr;
  // The first nonzero code ends the request, and the lookup has to come first because it fills in
  // the device that the second check examines.
  if (const int rc = zvcli::lookup_adapter(&device)) return rc;
  if (const int rc = zvcli::refuse_virtual_port(device)) return rc;
  return 0;
}

int second_pass(const std::string& command) {
  InitializeParameters();
  // argumentList takes writable char pointers, so the word is copied. The copy dies on return,
  // which is why the slot and the count are cleared before leaving.
  std::string copy = command;
  char* words[] = {copy.data()};
  argumentList[0] = words[0];
  argumentCount = 1;
  const int rc = SecondPassParseArg();
  argumentList[0] = nullptr;
  argumentCount = 0;
  return rc;
}

// Fixture for the whole frame: it lets a test put one recorder in every family slot, so that
// whatever reaches a family is known to have passed through the frame.
class FrameTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    // These globals outlive a test, so they are set back here; otherwise a check that nothing was
    // called could see the previous test's value.
    g_chosen = nullptr;
    g_order = -1;
  }
  // Starts from the current table, so a null argument leaves that half as it is. The one routine
  // fills every slot, whichever family a command belongs to.
  void install(zvcli::ParseBranch parse, zvcli::DispatchBranch dispatch) {
    zvcli::FamilyRoutines f = zvcli::family_routines();
    if (parse != nullptr)
      for (auto& p : f.parse) p = parse;
    if (dispatch != nullptr)
      for (auto& d : f.dispatch) d = dispatch;
    zvcli::set_family_routines(&f);
  }
};

TEST_F(FrameTest, EveryCommandWordWithEitherLeadAndInAnyCase) {
  install(record_command, nullptr);
  for (const zvcli::CommandWord& c : zvcli::kCommands) {
    // Skipping the first character drops the dash, so "-tm" is also tried as "/tm". Only the dash
    // form of the main word is tried in upper case.
    std::vector<std::string> forms{c.word, std::string("/") + (c.word + 1)};
    std::string upper = c.word;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    forms.push_back(upper);
    if (c.alias != nullptr) {
      forms.push_back(c.alias);
      if (c.alias_slash) forms.push_back(std::string("/") + (c.alias + 1));
    }
    for (const std::string& form : forms) {
      g_chosen = nullptr;
      EXPECT_EQ(second_pass(form), 0) << form;
      // Comparing addresses makes the test fail if an earlier row answers to this form, even when
      // both rows would set the same flag.
      EXPECT_EQ(g_chosen, &c) << form;
    }
  }
  // The first of the rows that share a flag is the one chosen.
  EXPECT_EQ(second_pass("-tm"), 0);
  EXPECT_STREQ(g_chosen->word, "-tm");
  // Near misses: "i" has no lead, "--i" has two and "-" has no word after it. Each must be refused
  // with 137 before any family parser runs.
  for (const char* word : {"-ii", "/topology", "i", "--i", "-"}) {
    // The captured output grows through the loop, so only the part added by this word is compared.
    const std::string before = out_->text();
    g_chosen = nullptr;
    EXPECT_EQ(second_pass(word), 137) << word;
    EXPECT_EQ(g_chosen, nullptr) << word;
    EXPECT_EQ(out_->text().substr(before.size()), "Unrecognized command line option!\n") << word;
  }
}

// The diagnostics are off in the menu control list the library starts with.
TEST_F(FrameTest, CommandSwitchedOffIsAnsweredAsDisabled) {
  // A switched-off command still sets its own flag, but this is not a parse error and this pass
  // prints nothing. The message appears only in the full run below, which answers before
  // oss_initialize is called.
  EXPECT_EQ(second_pass("-kl"), 136);
  EXPECT_EQ(bLoopBackTest, 1);
  EXPECT_EQ(bOptionEnable, 0);
  EXPECT_EQ(bParseErr, 0);
  EXPECT_EQ(out_->text(), "");
  EXPECT_EQ(run({"-kl", "0"}), 136);
  EXPECT_EQ(out_->text(), "Option is currently disabled!\n");
  EXPECT_EQ(g_calls.oss_initialize, 0);
}

TEST_F(FrameTest, DatFileNames) {
  // Only the last extension is replaced, so "a.b.c" gives "a.b.dat". The limit of 255 applies to
  // the finished name: 251 characters plus ".dat" just fit, while 252 plus ".b" is refused
  // although the given word has only 254, because the result would need 256.
  struct Case {
    std::string given;
    int result;
    std::string saved;
  } cases[] = {
      {"nv.bin", 0, "nv.dat"},
      {"nv", 0, "nv.dat"},
      // The folder's '.' starts no extension: the file stays in it.
      {"dir.x/nv", 0, "dir.x/nv.dat"},
      {"w/my.dir/nvram.bin", 0, "w/my.dir/nvram.dat"},
      {"a.b.c", 0, "a.b.dat"},
      {std::string(251, 'n'), 0, std::string(251, 'n') + ".dat"},
      {std::string(251, 'n') + ".bin", 0, std::string(251, 'n') + ".dat"},
      // No room for the extension: refused, never cut to another name.
      {std::string(255, 'n'), 15, ""},
      {std::string(252, 'n') + ".b", 15, ""},
  };
  for (const Case& c : cases) {
    // Each row starts from reset parameters, so a saved name or an error flag from the row before
    // cannot satisfy the checks.
    InitializeParameters();
    EXPECT_EQ(zvcli::dat_file_name(c.given.c_str()), c.result) << c.given;
    EXPECT_EQ(FileName, c.saved) << c.given;
    EXPECT_EQ(bParseErr, c.result != 0 ? 1 : 0) << c.given;
  }
  // Any other file word: 255 characters are taken, a longer name is refused
  // rather than cut to another file's name.
  for (const std::size_t length : {255u, 256u, 300u}) {
    InitializeParameters();
    const std::string name(length, 'f');
    EXPECT_EQ(zvcli::copy_file_name(name.c_str()), length > 255 ? 15 : 0) << length;
    EXPECT_EQ(FileName, length > 255 ? "" : name) << length;
    EXPECT_EQ(bParseErr, length > 255 ? 1 : 0) << length;
  }
}

TEST_F(FrameTest, MenuEnableCheck) {
  using zvcli::Unset;
  struct Case {
    int v;  // -1: the entry is missing
    // Matters only when the entry is missing or holds something other than 0 or 1, as the value 2
    // does. Open then counts as enabled; the other two refuse, with 136 or 137.
    Unset unset;
    int flag;
    int enabled;
    // -1 means the check raised no refusal, even when the entry is 0 and the option ends up off.
    // In the refusing rows the command's flag is still set to 1 while bOptionEnable is 0.
    int result;
  } cases[] = {
      {1, Unset::Open, 1, 1, -1},        {0, Unset::Open, 0, 0, -1},
      {-1, Unset::Open, 1, 1, -1},       {2, Unset::Open, 1, 1, -1},
      {1, Unset::Closed, 1, 1, -1},      {0, Unset::Closed, 0, 0, -1},
      {-1, Unset::Closed, 1, 0, 136},    {2, Unset::Closed, 1, 0, 136},
      {1, Unset::Closed137, 1, 1, -1},   {0, Unset::Closed137, 0, 0, -1},
      {-1, Unset::Closed137, 1, 0, 137}, {2, Unset::Closed137, 1, 0, 137},
  };
  // The parser table is global, so the borrowed entry is saved here and put back at the end. The
  // checks are EXPECT, not ASSERT, so a failure still reaches that restore.
  const CLParserConfig saved = ParserConfig[1];
  for (const Case& c : cases) {
    std::memset(&ParserConfig[1], 0, sizeof ParserConfig[1]);
    std::snprintf(ParserConfig[1].CL_Name, sizeof ParserConfig[1].CL_Name, "%s",
                  c.v == -1 ? "ENABLE_OTHER" : "ENABLE_SWITCH");
    ParserConfig[1].CL_UserValue = c.v;
    // 7 is a value that no row expects, so a check that forgot to write the flag or bOptionEnable
    // would show up.
    int flag = 7;
    bOptionEnable = 7;
    EXPECT_EQ(zvcli::menu_enable_check("ENABLE_SWITCH", &flag, c.unset), c.result) << c.v;
    EXPECT_EQ(flag, c.flag) << c.v;
    EXPECT_EQ(bOptionEnable, c.enabled) << c.v;
  }
  // Entry 0 is never consulted.
  std::snprintf(ParserConfig[0].CL_Name, sizeof ParserConfig[0].CL_Name, "%s", "ENABLE_ZERO");
  ParserConfig[0].CL_UserValue = 1;
  int flag = 0;
  EXPECT_EQ(zvcli::menu_enable_check("ENABLE_ZERO", &flag, zvcli::Unset::Closed), 136);
  ParserConfig[0] = CLParserConfig{};
  ParserConfig[1] = saved;
}

TEST_F(FrameTest, PreferenceEnableCheck) {
  install_file("tfcli.properties", "node.hba.utility.edc.enable=1\nnode.hba.virtual.qos.enable=0\n");
  SetTCLIPath();
  EXPECT_EQ(zvcli::preference_enable_check("node.hba.utility.edc.enable"), 1);
  EXPECT_EQ(bOptionEnable, 1);
  EXPECT_EQ(zvcli::preference_enable_check("node.hba.virtual.qos.enable"), 0);
  // This key is not in the installed file: a missing preference counts as off.
  EXPECT_EQ(zvcli::preference_enable_check("node.hba.nvram.program.enable"), 0);
  EXPECT_EQ(bOptionEnable, 0);
}

int g_groups = 0;
// Returning 0 tells read_groups to go on to the next group.
int count_group(const char* const*) { return ++g_groups, 0; }
// Each group arrives as a pointer to its first word, so this refuses the pair "b 2" and lets "a 1"
// pass.
int refuse_second(const char* const* words) { return std::strcmp(words[0], "b") == 0 ? 3 : 0; }

TEST_F(FrameTest, ParameterGroupsAndMissingWords) {
  InitializeParameters();
  char w[5][2] = {"x", "a", "1", "b", "2"};
  for (int i = 0; i < 5; ++i) argumentList[i] = w[i];
  argumentCount = 5;
  // Counting starts at word 1, after the command: four words remain and make two pairs.
  EXPECT_EQ(zvcli::read_groups(1, 2, count_group), 0);
  EXPECT_EQ(g_groups, 2);
  // The callback's own code comes back unchanged, unlike the 134 given for a wrong number of
  // words.
  EXPECT_EQ(zvcli::read_groups(1, 2, refuse_second), 3);
  // An odd count is refused before any pair is read.
  g_groups = 0;
  EXPECT_EQ(zvcli::read_groups(2, 2, count_group), 134);
  EXPECT_EQ(g_groups, 0);
  EXPECT_STREQ(g_statusMsg, "Option requires additional input(s)!");
  // Four words are left for groups of three, so this is refused in the same way.
  EXPECT_EQ(zvcli::read_groups(1, 3, count_group), 134);
  // Cleared so that the next checks see only what require_word does to it. With five words the
  // last valid index is 4.
  bParseErr = 0;
  EXPECT_EQ(zvcli::require_word(4), 0);
  EXPECT_EQ(bParseErr, 0);
  EXPECT_EQ(zvcli::require_word(5), 134);
  EXPECT_EQ(bParseErr, 1);
  EXPECT_EQ(zvcli::word(5), nullptr);
  // The slots point into the local array w and must not outlive it.
  for (char*& slot : argumentList) slot = nullptr;
  argumentCount = 0;
}

TEST_F(FrameTest, DispatcherTakesTheEarliestFlag) {
  install(nullptr, record_order);
  struct Case {
    std::vector<int*> flags;
    // Written to every flag of the row. At 1 bSaveNVRAMToFile is dispatched as 18, but at 2 it is
    // skipped and bGetFeatures answers with 20.
    int value;
    int order;
  } cases[] = {
      {{&bZMFGUpdate, &bHBAParams}, 1, 0},
      {{&bZMFGUpdate, &bPepCfg}, 1, 63},
      {{&bZMFGUpdate}, 1, 64},
      {{&bGetFCETrace, &bAlderDevice}, 1, 46},
      // A flag taken only at exactly 1 is passed over at 2.
      {{&bSaveNVRAMToFile, &bGetFeatures}, 2, 20},
      {{&bSelectiveLUN, &bZMFGUpdate}, 2, 64},
      {{&bSaveNVRAMToFile}, 1, 18},
  };
  for (const Case& c : cases) {
    InitializeParameters();
    for (int* f : c.flags) *f = c.value;
    EXPECT_EQ(ProcessArg(), 1000 + c.order);
    EXPECT_EQ(g_order, c.order);
  }
  InitializeParameters();
  g_order = -1;
  // With no flag set there is nothing to dispatch: the answer is 134, and nothing is printed.
  EXPECT_EQ(ProcessArg(), 134);
  EXPECT_EQ(g_order, -1);
  EXPECT_EQ(out_->text(), "");
}

TEST_F(FrameTest, ParseErrorFreesTheParsersListsAndAnswers134) {
  install(nullptr, record_order);
  for (int xml : {0, 1}) {
    InitializeParameters();
    const Calls before = g_calls;
    bParseErr = 1;
    bXmlOutPut = xml;
    // A flag that would normally be dispatched as order 0 is set on purpose, to show that the
    // parse error wins.
    bHBAParams = 1;
    // Only a non-null address is needed, since the test counts calls in g_calls. It is not a real
    // list, so nothing may walk it.
    g_headtargetitemlist = reinterpret_cast<TargetItem*>(&g_calls);
    g_headlunitemlist = reinterpret_cast<LunItem*>(&g_calls);
    EXPECT_EQ(ProcessArg(), 134);
    EXPECT_EQ(g_order, -1);
    EXPECT_EQ(g_calls.free_target_items, before.free_target_items + 1);
    EXPECT_EQ(g_calls.free_lun_items, before.free_lun_items + 1);
    // Unlike the other lists, the boot devices are not freed on this path.
    EXPECT_EQ(g_calls.free_boot_devices, before.free_boot_devices);
    EXPECT_EQ(g_calls.free_beacon_targets, before.free_beacon_targets + 1);
    EXPECT_EQ(g_calls.free_udev_items, before.free_udev_items + 1);
    // The help step runs only for plain output; in XML mode it is skipped.
    EXPECT_EQ(g_calls.process_help, before.process_help + (xml ? 0 : 1));
    EXPECT_EQ(g_headtargetitemlist, nullptr);
  }
  EXPECT_EQ(out_->text(), "");
}

TEST_F(FrameTest, AdapterLookupAndVirtualPort) {
  install(nullptr, physical_port_family);
  // Static because g_found still points at one of these when the test body ends.
  static SDMDevice physical{};
  static SDMDevice virtual_port{};
  virtual_port.DeviceNodeProperty.InterfaceType = 3;
  const std::uint8_t wwpn[8] = {0x21, 0x00, 0x00, 0x1b, 0x32, 0xa0, 0x0f, 0xfe};
  std::memcpy(virtual_port.DevicePortProperty.WWN, wwpn, 8);
  const std::uint8_t known[8] = {0x21, 0, 0, 0, 0, 0, 0, 1};
  const std::uint8_t unknown[8] = {0x21, 0, 0, 0, 0, 0, 0, 2};

  for (int xml : {0, 1}) {
    InitializeParameters();
    bXmlOutPut = xml;
    bHBAGenInfo = 1;
    bSearchByDevWWPN = 1;
    std::memcpy(deviceWWPortName, unknown, 8);
    const std::string before = out_->text();
    EXPECT_EQ(ProcessArg(), 8);
    const std::string text = out_->text().substr(before.size());
    if (xml) {
      EXPECT_EQ(zvtest::xml_error(text), "") << text;
      EXPECT_THAT(text, HasSubstr("<ErrorMsg> Unable to locate the specified HBA! </ErrorMsg>"));
    } else {
      EXPECT_EQ(text, "Unable to locate the specified HBA!\n");
    }
  }

  InitializeParameters();
  bHBAGenInfo = 1;
  bSearchByDevWWPN = 1;
  std::memcpy(deviceWWPortName, known, 8);
  g_found = &physical;
  EXPECT_EQ(ProcessArg(), 0);
  g_found = &virtual_port;
  const std::string before = out_->text();
  // The request is the same as the one that just succeeded; only the device found has changed. The
  // message spells out the port name copied above, in upper-case hex.
  EXPECT_EQ(ProcessArg(), 286);
  EXPECT_EQ(out_->text().substr(before.size()),
            "Option is not available with virtual port HBA (21-00-00-1B-32-A0-0F-FE)!\n");

  // A request that names no port: no lookup, unless one is required.
  InitializeParameters();
  // Starts non-null to prove that the lookup writes null when the request names no port, while
  // still answering 0.
  SDMDevice* device = &physical;
  EXPECT_EQ(zvcli::lookup_adapter(&device), 0);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(zvcli::require_adapter(&device), 8);
  bSearchByDevNumber = 1;
  deviceNumber = 1;
  // g_found is still the virtual port: requiring an adapter does not by itself refuse one.
  EXPECT_EQ(zvcli::require_adapter(&device), 0);
  EXPECT_EQ(device, &virtual_port);
}

int g_sysfs = 0;
int g_ioctl = 0;
int g_vmware = 0;
int sysfs() { return g_sysfs; }
int ioctl_module() { return g_ioctl; }
int vmware() { return g_vmware; }

TEST_F(FrameTest, DriverRefusal) {
  // Begins with the current routines, so only the three driver probes are replaced.
  zvcli::EngineRoutines r = zvcli::engine_routines();
  r.detect_sysfs_driver = sysfs;
  r.detect_ioctl_module_driver = ioctl_module;
  r.detect_vmware_driver = vmware;
  zvcli::set_engine_routines(&r);
  struct Case {
    int sysfs, ioctl, vmware;
    // When true, only the ioctl module driver is refused: sysfs and vmware together then pass with
    // 0.
    bool ioctl_only;
    int result;
  } cases[] = {
      {0, 0, 0, false, 0}, {1, 0, 0, false, 120}, {0, 1, 0, false, 120}, {0, 0, 1, false, 120},
      {1, 0, 1, true, 0},  {0, 1, 0, true, 120},
  };
  int refusals = 0;
  for (const Case& c : cases) {
    g_sysfs = c.sysfs;
    g_ioctl = c.ioctl;
    g_vmware = c.vmware;
    EXPECT_EQ(zvcli::refuse_driver(c.ioctl_only), c.result);
    refusals += c.result != 0;
  }
  std::string expected;
  // Each refusal prints its line once and an accepted driver prints nothing, so four refused rows
  // give four lines.
  for (int i = 0; i < refusals; ++i) expected += "This feature is not supported with current driver!\n";
  EXPECT_EQ(out_->text(), expected);
}

TEST_F(FrameTest, ModelNameForMessages) {
  SDMDevice d{};
  // Copies nine bytes, the six of the name and three blanks, without a terminator; the zeroed
  // struct supplies it. The trailing blanks and tab must be trimmed.
  std::memcpy(d.DeviceNodeProperty.Model, "ZV2562 \t ", 9);
  char name[32];
  zvcli::model_name(&d, name);
  EXPECT_STREQ(name, "ZV2562");
  // A Sun-branded board: "-S" once.
  d.DeviceChipProperty.SubVendorID = 0x1E5A;
  d.DeviceChipProperty.SubSystemID = 0x0170;
  zvcli::model_name(&d, name);
  EXPECT_STREQ(name, "ZV2562-S");
  // Eight bytes overwrite the old text but leave its last blank at index 8, so trimming has to
  // happen before the "-S" ending is recognized.
  std::memcpy(d.DeviceNodeProperty.Model, "ZV2562-S", 8);
  zvcli::model_name(&d, name);
  EXPECT_STREQ(name, "ZV2562-S");
  // A model filling its whole field still fits the message's buffer.
  std::memset(d.DeviceNodeProperty.Model, 'M', sizeof d.DeviceNodeProperty.Model);
  zvcli::model_name(&d, name);
  // 31 characters and the terminator fill the 32-byte buffer exactly.
  EXPECT_EQ(std::strlen(name), 31u);
}

TEST_F(FrameTest, UnservedAndPlatformRefusals) {
  InitializeParameters();
  EXPECT_EQ(zvcli::unserved_operation(false), 136);
  EXPECT_EQ(out_->text(), "Option is currently disabled!\n");
  EXPECT_EQ(zvcli::refuse_platform(), 122);
  // The argument changes the message but not the code. The check below relies on this call
  // following refuse_platform, as it expects the two lines in that order.
  EXPECT_EQ(zvcli::unserved_operation(true), 136);
  EXPECT_THAT(out_->text(), HasSubstr("Option is unsupported with current OS platform!\n"
                                      "Option is unsupported with selected HBA!\n"));
}

// What the dispatched request of the XML frame tests prints and answers.
std::function<int()> g_request;
// Sets both the row's flag, which the dispatcher looks for, and bOptionEnable, without which the
// command would be answered as disabled.
int enable_command(const zvcli::CommandWord& command, bool*) {
  *command.flag = 1;
  bOptionEnable = 1;
  return 0;
}
// Family slots are plain function pointers and cannot hold a capturing lambda, so the request goes
// through a global.
int run_request(int) { return g_request(); }

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Whatever a request prints in XML mode, the command line prints one
// document: a request that printed none gets the status document of its
// result, naming its last report line when it failed.
TEST_F(FrameTest, XmlModePrintsOneDocumentWhateverTheRequestPrints) {
  install(enable_command, run_request);
  struct Case {
    const char* name;
    std::function<int()> request;
    // The document says 1 for any failure, not the result itself: the first row answers 136 and
    // still expects status 1.
    const char* status;      // the status line expected, or null for none
    // Two complete documents are merged into one, so both of their status elements remain and the
    // count is 2.
    int statuses;            // status elements in the document
    const char* error;       // the error message element, or null for none
  } cases[] = {
      {"nothing at all", [] { return 136; }, "<Status> 1 </Status>", 1, nullptr},
      {"report lines, then a failure",
       [] {
         tcfxPrint("Saving current adapter flash, please wait");
         tcfxPrint("Unable to open file 'a<b>&c'!");
         return 1;
       },
       "<Status> 1 </Status>", 1, "<ErrorMsg> Unable to open file &apos;a&lt;b&gt;&amp;c&apos;! </ErrorMsg>"},
      {"report lines, then success",
       [] {
         tcfxPrint("Command completed successfully.");
         return 0;
       },
       "<Status> 0 </Status>", 1, nullptr},
      {"two whole documents",
       [] {
         XML_EmitStatusMessage(0, nullptr, 0, 1, 1);
         XML_EmitStatusMessage(1, "second", 0, 1, 1);
         return 1;
       },
       nullptr, 2, "<ErrorMsg> second </ErrorMsg>"},
      {"a port block without the document around it",
       [] {
         XML_EmitHBAHeaderFooter(nullptr, 1, 0);
         XML_EmitStatusMessage(1, "port", 0, 0, 0);
         XML_EmitHBAHeaderFooter(nullptr, 0, 1);
         return 1;
       },
       "<Status> 1 </Status>", 1, "<ErrorMsg> port </ErrorMsg>"},
      {"a document left open",
       [] {
         // Nothing in this request closes the document, so the closing tag counted below has to be
         // supplied after it returns.
         XML_EmitMainHeader();
         XML_EmitStatusMessage(0, nullptr, 0, 0, 0);
         return 0;
       },
       "<Status> 0 </Status>", 1, nullptr},
  };
  for (const char* format : {"-x", "-x2"}) {
    for (const Case& c : cases) {
      g_request = c.request;
      const std::size_t before = out_->text().size();
      run({"-c", "0", format});
      const std::string out = out_->text().substr(before);
      EXPECT_EQ(zvtest::xml_error(out), "") << format << " " << c.name << "\n" << out;
      EXPECT_EQ(count(out, "<?xml"), 1) << format << " " << c.name << "\n" << out;
      EXPECT_EQ(count(out, "</Zelvor>"), 1) << format << " " << c.name << "\n" << out;
      EXPECT_EQ(count(out, "<Status>"), c.statuses) << format << " " << c.name << "\n" << out;
      if (c.status != nullptr) EXPECT_THAT(out, HasSubstr(c.status)) << format << " " << c.name;
      // A failure that printed no report line gets a status but no error message element.
      EXPECT_EQ(count(out, "<ErrorMsg>"), c.error != nullptr ? 1 : 0) << format << " " << c.name << "\n" << out;
      if (c.error != nullptr) EXPECT_THAT(out, HasSubstr(c.error)) << format << " " << c.name;
    }
  }
  // Without XML the report lines are printed as they come.
  g_request = cases[1].request;
  const std::size_t before = out_->text().size();
  // The same request as in the second row, now without a format word: both lines appear, the
  // special characters are not escaped, and the result 1 is returned.
  EXPECT_EQ(run({"-c", "0"}), 1);
  EXPECT_EQ(out_->text().substr(before),
            "Saving current adapter flash, please wait\nUnable to open file 'a<b>&c'!\n");
}

}  // namespace
}  // namespace clitest
