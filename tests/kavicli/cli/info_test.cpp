// The identifier parsers and list builders, the information commands of the
// second pass and the dispatch of the information, NVRAM and flash-image
// requests, with recorders in place of the lists and report routines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/clparser.h"
#include "cli/clprocessor.h"
#include "cli/identifiers.h"
#include "cli/request.h"
#include "cli_fixture.h"
#include "core/prefs.h"
#include "fcmodel/devicedb.h"
#include "xml_check.h"

using ::testing::HasSubstr;

namespace clitest {
namespace {

// What the recording list and report routines saw, as "name(args)".
std::vector<std::string> g_seen;
int g_answer = 0;         // what every recorded routine answers
int g_image_answer = 0;   // what the one-port image update answers
bool g_in_beacon = false; // whether find_beacon_target finds the target

// Renders n bytes as two upper-case digits each, joined by dashes, so eight bytes give 23
// characters. The expected strings in the tests rely on this form: a name typed in lower case,
// with colons or without separators shows up here in one spelling.
std::string hex(const unsigned char* b, int n) {
  std::string s;
  char t[4];
  for (int i = 0; i < n; ++i) {
    // The dash goes before each byte but the first. With it the text is three characters, which
    // with the terminator just fills t.
    std::snprintf(t, sizeof t, i ? "-%02X" : "%02X", b[i]);
    s += t;
  }
  return s;
}
// Records the call first and answers afterwards, so a routine made to fail through g_answer still
// leaves its entry in g_seen.
int rec(const std::string& call) {
  g_seen.push_back(call);
  return g_answer;
}
// Names the pointer a routine was handed: "port" for the fixture's own port, "null" for no port,
// "other" for a different device. The null test on the first branch matters when g_found is itself
// null, as a null device must not then read as "port".
std::string dev(SDMDevice* d) { return d == g_found && d != nullptr ? "port" : d == nullptr ? "null" : "other"; }

// Fixture for the parse and dispatch tests. It fills one port, makes it the found device, and
// replaces the engine's routines with recorders, so a test sees which routine was chosen and with
// which arguments. A parse test reads the global flags after pass(); a dispatch test goes on to
// ProcessArg() and compares g_seen.
class InfoTest : public CommandLineTest {
 protected:
  // The base's set-up runs first and its tear-down last, so what this fixture changes lies inside
  // what the base prepares.
  void SetUp() override {
    CommandLineTest::SetUp();
    g_seen.clear();
    g_answer = 0;
    g_image_answer = 0;
    g_in_beacon = false;
    bHostInfo = 0;  // kept across command lines
    std::memset(&port_, 0, sizeof port_);
    // The same name as the 21-00-00-00-00-00-00-01 typed in the dispatch rows and expected in the
    // refused flash save's message.
    const unsigned char w[8] = {0x21, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(port_.DevicePortProperty.WWN, w, 8);
    // Copies six characters and no terminator; the string ends properly because the whole port was
    // zeroed just before.
    std::memcpy(port_.DeviceNodeProperty.Model, "ZV8152", 6);
    // A Sun-branded board: its model carries "-S" in messages.
    port_.DeviceChipProperty.SubVendorID = 0x1E5A;
    port_.DeviceChipProperty.SubSystemID = 0x0170;
    g_found = &port_;
    // Starts from the routines now in force, so those not replaced below stay as they are. The
    // lambdas capture nothing: what they record and answer goes through the globals at the top.
    zvcli::EngineRoutines r = zvcli::engine_routines();
    r.add_target_item = [](const unsigned char* n, const unsigned char* p, const unsigned char* id, int t, int k) {
      return rec("target(" + hex(n, 8) + "," + hex(p, 8) + "," + hex(id, 3) + "," + std::to_string(t) + "," +
                 std::to_string(k) + ")");
    };
    // Leaves the node name and the last argument out of the record, so a test that must check
    // either has to extend the text here.
    r.add_lun_item = [](const unsigned char*, const unsigned char* p, int l, int s, int) {
      return rec("lun(" + hex(p, 8) + "," + std::to_string(l) + "," + std::to_string(s) + ")");
    };
    // Records the port name, target, LUN and the two numbers after them, but neither the node name
    // nor the last argument.
    r.add_boot_device = [](const unsigned char*, const unsigned char* p, short t, short l, int k, int o, int) {
      return rec("boot(" + hex(p, 8) + "," + std::to_string(t) + "," + std::to_string(l) + "," + std::to_string(k) +
                 "," + std::to_string(o) + ")");
    };
    r.add_beacon_target = [](SDMDevice*, const unsigned char* p, const char* w, int i, int) {
      return rec("beacon(" + hex(p, 8) + "," + w + "," + std::to_string(i) + ")");
    };
    r.find_beacon_target = [](SDMDevice*, const unsigned char*) -> const void* {
      // The address serves merely as a non-null pointer meaning "already listed"; g_answer's value
      // plays no part in it.
      return g_in_beacon ? &g_answer : nullptr;
    };
    r.create_udev_item = [](short t, short l, const char* n) {
      return rec("udev(" + std::to_string(t) + "," + std::to_string(l) + "," + n + ")");
    };
    r.display_all_params = [] { return rec("all_params()"); };
    r.display_params_by_wwpn = [](const unsigned char* w) { return rec("params_wwpn(" + hex(w, 8) + ")"); };
    r.display_params_by_number = [](int n) { return rec("params_num(" + std::to_string(n) + ")"); };
    r.display_all_general = [] { return rec("all_general()"); };
    r.display_general_by_wwpn = [](const unsigned char* w) { return rec("general_wwpn(" + hex(w, 8) + ")"); };
    r.display_general_by_number = [](int n) { return rec("general_num(" + std::to_string(n) + ")"); };
    r.xml_all_vpd = [] { return rec("xml_all_vpd()"); };
    r.text_all_vpd = [] { return rec("text_all_vpd()"); };
    r.xml_port_vpd = [](SDMDevice* d, int h, int f) {
      return rec("xml_vpd(" + dev(d) + "," + std::to_string(h) + "," + std::to_string(f) + ")");
    };
    r.text_port_vpd = [](SDMDevice* d) { return rec("text_vpd(" + dev(d) + ")"); };
    r.text_all_pci_function = [] { return rec("text_all_pci()"); };
    r.display_all_targets = [](int i) { return rec("all_targets(" + std::to_string(i) + ")"); };
    // The letters in the recorded name tell how the adapter and target were given: "ww" is WWPN
    // and WWPN, "np" is instance number and port ID. Picking the wrong lookup therefore fails the
    // comparison even where the values agree.
    r.target_by_wwpn_and_target_wwpn = [](const unsigned char* w, const unsigned char* t) {
      return rec("target_ww(" + hex(w, 8) + "," + hex(t, 8) + ")");
    };
    r.target_by_number_and_port_id = [](int n, const unsigned char* t) {
      return rec("target_np(" + std::to_string(n) + "," + hex(t, 3) + ")");
    };
    r.targets_by_number = [](int n, int i) { return rec("targets_n(" + std::to_string(n) + "," + std::to_string(i) + ")"); };
    r.luns_by_number = [](int n) { return rec("luns_n(" + std::to_string(n) + ")"); };
    r.luns_by_wwpn = [](const unsigned char* w) { return rec("luns_w(" + hex(w, 8) + ")"); };
    r.target_luns_by_number_and_target_wwpn = [](int n, const unsigned char* t) {
      return rec("tluns_nw(" + std::to_string(n) + "," + hex(t, 8) + ")");
    };
    r.lun_by_wwpn_and_port_id = [](const unsigned char* w, const unsigned char* t, short l) {
      return rec("lun_wp(" + hex(w, 8) + "," + hex(t, 3) + "," + std::to_string(l) + ")");
    };
    r.load_nvram_template = [](SDMDevice* d, int oem) { return rec("template(" + dev(d) + "," + std::to_string(oem) + ")"); };
    // Answers a fixed 7 in place of g_answer, so that the number can be followed into the template
    // call, which must then read "template(port,7)".
    r.oem_type = [] {
      g_seen.push_back("oem()");
      return 7;
    };
    r.program_novram = [](SDMDevice* d, int o) { return rec("novram(" + dev(d) + "," + std::to_string(o) + ")"); };
    // Answers from g_image_answer, while the NVRAM update answers from g_answer. The two results
    // can thus be set apart when a test checks which of them ProcessArg returns.
    r.flash_update = [](SDMDevice* d, const char* f, int m, int fam, int ap, int a, int b) {
      g_seen.push_back("flash(" + dev(d) + "," + f + "," + std::to_string(m) + "," + std::to_string(fam) + "," +
                       std::to_string(ap) + "," + std::to_string(a) + "," + std::to_string(b) + ")");
      return g_image_answer;
    };
    r.global_nvram_update = [](SDMDevice* d, const char*) { return rec("global(" + dev(d) + ")"); };
    // Makes every port count as converged, which is what the refused flash save at the end depends
    // on. It records nothing, so the check does not appear among the expected calls.
    r.is_fcoe_cna = [](const SDMDevice*) { return 1; };
    r.save_flash = [](SDMDevice* d, const char* f) { return rec(std::string("save_flash(") + dev(d) + "," + f + ")"); };
    zvcli::set_engine_routines(&r);
    // The link-speed and information commands enabled in the menu file.
    saved_[0] = ParserConfig[1];
    // The menu entries are global and outlive the test, so the two overwritten here are kept for
    // TearDown to put back.
    saved_[1] = ParserConfig[2];
    enable(1, "ENABLE_TARGET_LINK_SPEED");
    enable(2, "ENABLE_HBA_INFORMATION");
  }
  void TearDown() override {
    ParserConfig[1] = saved_[0];
    ParserConfig[2] = saved_[1];
    CommandLineTest::TearDown();
  }
  // Overwrites entry i entirely: nothing of the former entry survives the memset, and the name is
  // cut to the field's size if too long. An index used here must also be saved in SetUp and
  // restored in TearDown, or the change reaches later tests.
  static void enable(int i, const char* name) {
    std::memset(&ParserConfig[i], 0, sizeof ParserConfig[i]);
    std::snprintf(ParserConfig[i].CL_Name, sizeof ParserConfig[i].CL_Name, "%s", name);
    ParserConfig[i].CL_UserValue = 1;
  }

  // The second pass over the words (the command word first).
  int pass(std::vector<std::string> words) {
    // Resets the parser's globals first, so that flags and status text from the previous command
    // line are not taken for this one's. Call it before setting globals by hand, not after.
    InitializeParameters();
    return second_pass_over(std::move(words));
  }

  CLParserConfig saved_[2];
  SDMDevice port_{};
};

// Checks the second pass alone, without dispatch. Return value, bParseErr and status text are
// compared separately because they do not move together: "-t 0 0102030" returns 0 with bParseErr
// 1, while "-q 0 -t" returns 137 with bParseErr 0. A caller cannot judge a command line by the
// return value alone.
TEST_F(InfoTest, InformationCommands) {
  struct Case {
    std::vector<std::string> words;
    int result;
    int parse_error;
    const char* status;  // the status text ("" none)
    // Pointers to the global flags, so the table can be built once and the values read after each
    // pass. A flag named in neither list is not checked.
    std::vector<int*> set;
    std::vector<int*> clear;
    int operation;
  } cases[] = {
      {{"-g"}, 0, 0, "", {&bHostInfo}, {&bAllHBA}, -1},
      {{"-g", "0"}, 135, 1, "Unrecognized command line option!", {&bHostInfo}, {}, -1},
      {{"-c"}, 0, 0, "", {&bHBAParams, &bAllHBA}, {}, -1},
      {{"-c", "all"}, 0, 0, "", {&bHBAParams, &bAllHBA}, {}, -1},
      {{"-c", "0", "1"}, 135, 1, "Unrecognized command line option!", {&bHBAParams, &bSearchByDevNumber}, {}, -1},
      {{"-c", "zz"}, 135, 1, "Unrecognized command line option 'zz'!", {&bHBAParams}, {}, -1},
      {{"-i", "0", "vpd"}, 0, 0, "", {&bHBAGenInfo, &bSearchByDevNumber}, {&bAllHBA}, 111},
      {{"-i", "vpd"}, 0, 0, "", {&bHBAGenInfo, &bAllHBA}, {}, 111},
      {{"-i", "--pci"}, 0, 0, "", {&bAllHBA}, {}, 112},
      {{"-i", "0", "x"}, 135, 1, "Unrecognized command line option 'x'!", {&bHBAGenInfo}, {}, -1},
      {{"-t", "all", "5"}, 135, 1, "Unrecognized command line option 'all'!", {&bHBATargetInfo}, {}, -1},
      {{"-t", "0"}, 0, 0, "", {&bHBATargetInfo, &bSearchByDevNumber}, {&bAllTarget, &bSearchByTargetWWPN}, -1},
      {{"-t", "0", "010203"}, 0, 0, "", {&bSearchByTargetPortID}, {&bAllTarget}, -1},
      {{"-t", "0", "0102030"}, 0, 1, "Invalid Port ID!", {&bHBATargetInfo}, {}, -1},
      {{"-l"}, 134, 1, "Option requires additional input(s)!", {&bHBALunInfo}, {}, -1},
      {{"-l", "all"}, 130, 1, "Please specify the HBA instance or WWPN number!", {&bHBALunInfo}, {}, -1},
      {{"-l", "0"}, 0, 0, "", {&bAllTarget}, {&bAllLun}, -1},
      {{"-l", "0", "21-00-00-24-ff-12-34-56"}, 0, 0, "", {&bAllLun, &bSearchByTargetWWPN}, {&bAllTarget}, -1},
      {{"-l", "0", "010203", "70000"}, 0, 1, "Invalid LUN ID!", {}, {&bAllLun}, -1},
      {{"-z"}, 0, 0, "", {&bAllInformation, &bAllHBA, &bOptionEnable}, {}, -1},
      {{"-v", "x", "y"}, 0, 0, "", {&bGetAppVersion}, {}, -1},
      {{"-ei", "x"}, 0, 0, "", {&bGetExitCode}, {}, -1},
      {{"-ei", "x", "y"}, 137, 1, "Unrecognized command line option!", {&bGetExitCode}, {}, -1},
      {{"-dm", "0", "det"}, 0, 0, "", {&bGetDMIDetailsInfo}, {&bGetDMIGenInfo}, -1},
      {{"-dm", "0", "x"}, 137, 1, "Unrecognized command line option 'x'!", {}, {}, -1},
      {{"-ha", "0", "view"}, 0, 0, "", {&bSetHBAAlias, &bGetHBAAlias}, {}, -1},
      {{"-pa", "all", "x"}, 130, 1, "Please specify the HBA instance or WWPN number!", {&bSetHBAPortAlias}, {}, -1},
      {{"-q", "0"}, 0, 0, "", {&bGetTargetLinkSpeed, &bAllTarget}, {}, -1},
      {{"-q", "0", "-t"}, 137, 0, "", {&bGetTargetLinkSpeed, &bAllTarget}, {}, -1},
      {{"-q", "0", "21-00-00-24-ff-12-34-56", "4", "x"}, 134, 1, "Option requires additional input(s)!", {}, {}, -1},
      {{"-q", "all", "21-00-00-24-ff-12-34-56", "4"}, 130, 1, "Please specify the HBA instance or WWPN number!", {},
       {&bSetTargetLinkSpeed}, -1},
  };
  for (const Case& c : cases) {
    // The label holds at most two words, so rows such as the "-q 0" ones share it; the expected
    // values in the failure tell them apart.
    const std::string name = c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : "");
    g_seen.clear();
    EXPECT_EQ(pass(c.words), c.result) << name;
    EXPECT_EQ(bParseErr, c.parse_error) << name;
    EXPECT_STREQ(g_statusMsg, c.status) << name;
    for (int* f : c.set) EXPECT_EQ(*f, 1) << name;
    for (int* f : c.clear) EXPECT_EQ(*f, 0) << name;
    // An operation of -1 in a row means that g_CmdOperation is not compared.
    if (c.operation != -1) EXPECT_EQ(g_CmdOperation, c.operation) << name;
  }
}

TEST_F(InfoTest, AliasTextsAndLimit) {
  EXPECT_EQ(pass({"-ha", "0", "delete"}), 0);
  // "delete" is not kept as a word: the alias text becomes a single space.
  EXPECT_STREQ(FileName, " ");
  const std::string a100(100, 'a');
  EXPECT_EQ(pass({"-pa", "0", a100}), 0);
  EXPECT_EQ(FileName, a100);
  // The limit is inclusive: 100 characters pass above, and one more is refused with 135.
  EXPECT_EQ(pass({"-pa", "0", a100 + "b"}), 135);
  EXPECT_STREQ(g_statusMsg, "HBA/Port alias name exceeds max length (100 characters)!");
  // The command's flag stays set although the alias was refused, so the flag by itself does not
  // show that the alias is usable.
  EXPECT_EQ(bSetHBAPortAlias, 1);
}

TEST_F(InfoTest, LinkSpeedLists) {
  // The all-targets form: nothing printed, the direct 137.
  EXPECT_EQ(pass({"-q", "0", "-t"}), 137);
  EXPECT_EQ(out_->text(), "");
  EXPECT_EQ(pass({"-q", "0", "-t", "4"}), 0);
  EXPECT_EQ(bSetTargetLinkSpeed, 1);
  EXPECT_EQ(bAllTarget, 1);
  EXPECT_EQ(g_seen, std::vector<std::string>{"beacon(00-00-00-00-00-00-00-00,4,1)"});
  // Emptied so that the next comparison covers just the calls of the two-pair line, including
  // their order and number.
  g_seen.clear();
  // Two pairs of target and speed on one line give two list entries in the order typed. The last
  // number recorded is 0 for the first pair and 1 for the second, and the second name, typed
  // without separators, arrives in the same form as the first.
  EXPECT_EQ(pass({"-q", "0", "21-00-00-24-ff-12-34-56", "8", "2100002f00000001", "32"}), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"beacon(21-00-00-24-FF-12-34-56,8,0)",
                                              "beacon(21-00-00-2F-00-00-00-01,32,1)"}));
  // A speed not in the list names itself.
  EXPECT_EQ(pass({"-q", "0", "21-00-00-24-ff-12-34-56", "5"}), 135);
  EXPECT_STREQ(g_statusMsg, "Unrecognized command line option '5'!");
  EXPECT_EQ(bParseErr, 1);
}

// Calls the word parsers directly. An adapter word is taken as a WWPN at 16 hex digits, with or
// without separators; 15 or 17 digits are refused as an invalid number. An instance number may be
// 0 to 128 inclusive, and one too large for 64 bits gets the same range message as 129 instead of
// wrapping to a small value. In the word ending "5g" the last pair is unreadable and shows as 00
// in the message.
TEST_F(InfoTest, AdapterAndTargetWords) {
  struct Case {
    const char* word;
    // ParseHBAId, ParseTargetId and ParseLunId share this signature, so one table and one loop
    // serve all three.
    int (*parse)(const char*);
    int result;
    const char* status;
  } cases[] = {
      {"21-00-00-24-ff-12-34-56", ParseHBAId, 0, ""},
      {"21:00:00:24:ff:12:34:56", ParseHBAId, 0, ""},
      {"21000024ff123456", ParseHBAId, 0, ""},
      {"21000024ff12345", ParseHBAId, 130, "Invalid HBA number!"},
      {"21000024ff1234567", ParseHBAId, 130, "Invalid HBA number!"},
      {"21000024ff12345g", ParseHBAId, 130, "Unable to find the specified HBA (WWPN 21-00-00-24-FF-12-34-00)!"},
      {"0", ParseHBAId, 0, ""},
      {"128", ParseHBAId, 0, ""},
      {"129", ParseHBAId, 130, "HBA instance number must be from 0 to 128!"},
      {"99999999999999999999", ParseHBAId, 130, "HBA instance number must be from 0 to 128!"},
      {"-1", ParseHBAId, 130, "Invalid HBA number!"},
      {"1a", ParseHBAId, 130, "Invalid HBA number!"},
      {"010203", ParseTargetId, 0, ""},
      {"01-02-03", ParseTargetId, 0, ""},
      {"01-02-0", ParseTargetId, 131, "Invalid Port ID!"},
      {"0102zz", ParseTargetId, 131, "Invalid Port ID!"},
      {"32767", ParseLunId, 0, ""},
      {"65535", ParseLunId, 133, "Invalid LUN ID!"},
  };
  for (const Case& c : cases) {
    // Without the reset a refusal's text and error flag would still be there when the next
    // accepted word is checked.
    InitializeParameters();
    EXPECT_EQ(c.parse(c.word), c.result) << c.word;
    EXPECT_STREQ(g_statusMsg, c.status) << c.word;
    // For these direct calls the error flag follows the result: exactly 1 on a refusal, 0
    // otherwise. This does not hold for all parsers; some list builders refuse with bParseErr left
    // at 0.
    EXPECT_EQ(bParseErr, c.result != 0) << c.word;
  }
  // One name in three spellings selects one port.
  for (const char* w : {"21-00-00-24-ff-12-34-56", "21:00:00:24:FF:12:34:56", "21000024ff123456"}) {
    InitializeParameters();
    // Stops the test on failure, since the name compared next would not come from this word.
    ASSERT_EQ(ParseHBAId(w), 0);
    EXPECT_EQ(hex(deviceWWPortName, 8), "21-00-00-24-FF-12-34-56") << w;
    EXPECT_EQ(bSearchByDevWWPN, 1);
  }
  InitializeParameters();
  // The word "all" is recognised in any mix of cases.
  EXPECT_EQ(ParseHBAId("aLl"), 0);
  EXPECT_EQ(bAllHBA, 1);
  InitializeParameters();
  EXPECT_NE(ParseHBAId(""), 0);
  EXPECT_EQ(bParseErr, 1);
  EXPECT_STREQ(g_statusMsg, "");
  // A target WWPN prints its own refusal and leaves the status text alone.
  InitializeParameters();
  EXPECT_NE(RetrieveTargetWWPN("2100"), 0);
  EXPECT_STREQ(g_statusMsg, "");
  EXPECT_EQ(out_->text(), "Invalid World Wide Port Name!\n");
}

// Checks the name rules first on their own, then through ParseUDevParameters. The checker tells
// the causes apart: 80 characters give -2, a leading "/dev/" path -4, and a space, inner slash or
// semicolon -6. The parser turns the length and character failures into the one code 344, with
// different texts.
TEST_F(InfoTest, DeviceNames) {
  struct Case {
    std::string name;
    int result;
  } cases[] = {
      {"lun_0@a#b%c", 0}, {"", -1}, {std::string(79, 'n'), 0}, {std::string(80, 'n'), -2},
      {"/dev/sda", -4},   {"a b", -6}, {"a/b", -6},             {"a;rm", -6},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidateUdevLUNNames(c.name.c_str(), zvcli::kUdevNameMax), c.result) << c.name;
  EXPECT_EQ(ValidateUdevLUNNames(nullptr, 79), -1);

  InitializeParameters();
  EXPECT_EQ(ParseUDevParameters("255", "3", std::string(79, 'n').c_str(), 2), 0);
  // A name of the greatest length is stored whole, without losing its last character to the
  // terminator.
  EXPECT_EQ(std::strlen(UdevName), 79u);
  EXPECT_EQ(g_seen.back(), "udev(255,3," + std::string(79, 'n') + ")");
  EXPECT_EQ(ParseUDevParameters("255", "3", std::string(80, 'n').c_str(), 2), 344);
  EXPECT_STREQ(g_statusMsg, "The LUN name can not exceed 79 characters!\n");
  EXPECT_EQ(bParseErr, 1);
  // The over-long name above left bParseErr at 1. It has to be cleared here, because the next two
  // refusals are expected to leave it at 0.
  InitializeParameters();
  EXPECT_EQ(ParseUDevParameters("256", "3", "x", 2), 111);
  EXPECT_STREQ(g_statusMsg, "Target ID value must be 0-254!");
  EXPECT_EQ(ParseUDevParameters("1", "", "x", 2), 134);
  EXPECT_EQ(bParseErr, 0);
  EXPECT_EQ(ParseUDevParameters("1", "2", "/x", 2), 344);
  EXPECT_THAT(g_statusMsg, HasSubstr("The LUN name must consist of"));
  // Kind 1 keeps the name unchecked.
  EXPECT_EQ(ParseUDevParameters("1", "2", "/x", 1), 0);
}

// Runs the builders that turn words into list entries, checking both the code returned and the
// values handed to the recorders.
TEST_F(InfoTest, ListBuilders) {
  // The node name starts with 20 and the port name with 21, so a builder that swapped them would
  // show in the record.
  const char* n = "20-00-00-24-ff-12-34-56";
  const char* p = "21-00-00-24-ff-12-34-56";
  InitializeParameters();
  EXPECT_EQ(ParsePBParameters(n, p, "010203", "255"), 0);
  EXPECT_EQ(g_seen.back(), "target(20-00-00-24-FF-12-34-56,21-00-00-24-FF-12-34-56,01-02-03,255,0)");
  EXPECT_EQ(ParsePBParameters(n, p, "010203", "256"), 111);
  EXPECT_EQ(bParseErr, 0);
  EXPECT_EQ(ParsePBParameters(n, p, "0102", "1"), 131);
  // Lets the recorder answer as a list that already holds the target. The builder must hand the
  // 110 on unchanged and set the status text for it.
  g_answer = 110;
  EXPECT_EQ(ParsePBParameters(n, p, "010203", "1"), 110);
  EXPECT_STREQ(g_statusMsg, "Error: Dupplicate target ID!");
  // The builders below use recorders that answer from the same variable and would fail with 110 if
  // it were kept.
  g_answer = 0;

  InitializeParameters();
  // The words are matched without regard to case: "Select" is recorded as 1 and "DISABLE" as 0.
  EXPECT_EQ(ParseSelectiveLUNParameters(n, p, "4", "Select"), 0);
  EXPECT_EQ(ParseSelectiveLUNParameters(n, p, "4", "DISABLE"), 0);
  EXPECT_EQ(ParseSelectiveLUNParameters(n, p, "4", "maybe"), 135);
  // The refused "maybe" must not reach the list, so the last two entries are still those of
  // "Select" and "DISABLE".
  EXPECT_EQ(g_seen[g_seen.size() - 2], "lun(21-00-00-24-FF-12-34-56,4,1)");
  EXPECT_EQ(g_seen.back(), "lun(21-00-00-24-FF-12-34-56,4,0)");

  InitializeParameters();
  // "alt2" becomes position 2 in the record, and the final 1 is passed through to the end of it.
  EXPECT_EQ(ParseBootDeviceParameters(n, p, "3", "5", "alt2", 1), 0);
  EXPECT_EQ(g_seen.back(), "boot(21-00-00-24-FF-12-34-56,3,5,2,1)");
  EXPECT_EQ(ParseBootDeviceParameters(n, p, "3", "5", "", 0), 0);
  EXPECT_EQ(g_seen.back(), "boot(21-00-00-24-FF-12-34-56,3,5,0,0)");
  // Positions count from 0, so the four devices allowed are 0 to 3 and "alt4" lies past the end.
  EXPECT_EQ(ParseBootDeviceParameters(n, p, "3", "5", "alt4", 0), 95);
  EXPECT_STREQ(g_statusMsg, "Maximum number of boot devices can be configured is 4!");

  // Small on purpose: 16 bytes leave room for 15 characters and the terminator, which shows that
  // the size passed along is respected.
  char message[16] = "";
  g_seen.clear();
  EXPECT_EQ(ParseTargetBeaconParameters(p, "on", 3, 1, message, sizeof message), 0);
  // Differs from the accepted call above in its fourth argument alone: 1 is accepted, 2 refused
  // with 132.
  EXPECT_EQ(ParseTargetBeaconParameters(p, "on", 3, 2, message, sizeof message), 132);
  EXPECT_EQ(ParseTargetBeaconParameters("", "on", 3, 0, message, sizeof message), 132);
  EXPECT_STREQ(message, "Invalid World W");  // bounded by the buffer
  // A target already in the list is accepted with 0 but not added again. That is why the three
  // later calls add nothing and the final comparison expects the first call's entry alone.
  g_in_beacon = true;
  EXPECT_EQ(ParseTargetBeaconParameters(p, "on", 3, 0, message, sizeof message), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"beacon(21-00-00-24-FF-12-34-56,on,1)"});
}

// The port named by number 1 or by WWPN 21-00-00-00-00-00-00-01.
TEST_F(InfoTest, DispatchRows) {
  // Each row goes through the second pass and then ProcessArg, and lists the exact routine calls
  // expected. An empty list means that no recorded routine may run.
  struct Case {
    std::vector<std::string> words;
    bool xml;
    std::vector<std::string> calls;
  } cases[] = {
      {{"-c"}, false, {"all_params()"}},
      {{"-c", "1"}, false, {"params_num(1)"}},
      {{"-c", "21-00-00-00-00-00-00-01"}, false, {"params_wwpn(21-00-00-00-00-00-00-01)"}},
      {{"-i", "5", "vpd"}, false, {}},  // lookup fails: 8
      {{"-i", "1", "vpd"}, true, {"xml_vpd(port,1,1)"}},
      {{"-i", "1", "vpd"}, false, {"text_vpd(port)"}},
      {{"-i", "vpd"}, true, {"xml_all_vpd()"}},
      {{"-i", "--pci"}, false, {"text_all_pci()"}},
      {{"-t"}, false, {"all_targets(1)"}},
      {{"-t", "1"}, false, {"targets_n(1,1)"}},
      {{"-t", "1", "0a0b0c"}, false, {"target_np(1,0A-0B-0C)"}},
      {{"-t", "21-00-00-00-00-00-00-01", "2100000000000009"},
       false,
       {"target_ww(21-00-00-00-00-00-00-01,21-00-00-00-00-00-00-09)"}},
      {{"-l", "1"}, false, {"luns_n(1)"}},
      {{"-l", "21000000000000 01"}, false, {}},
      {{"-l", "21-00-00-00-00-00-00-01"}, false, {"luns_w(21-00-00-00-00-00-00-01)"}},
      {{"-l", "1", "2100000000000009"}, false, {"tluns_nw(1,21-00-00-00-00-00-00-09)"}},
      {{"-l", "2100000000000001", "0a0b0c", "7"}, false, {"lun_wp(21-00-00-00-00-00-00-01,0A-0B-0C,7)"}},
  };
  for (const Case& c : cases) {
    const std::string name = c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : "");
    g_seen.clear();
    // The result is not looked at here: a command line that was refused shows itself by the calls
    // that ProcessArg does or does not make.
    pass(c.words);
    // Set between parsing and dispatch, so it chooses the output routine for the same parsed
    // words, as in the two "-i 1 vpd" rows. It is cleared again after ProcessArg so that it cannot
    // affect the next row.
    bXmlOutPut = c.xml ? 1 : 0;
    ProcessArg();
    bXmlOutPut = 0;
    EXPECT_EQ(g_seen, c.calls) << name;
  }
}

// Sets the request flags by hand in place of parsing words, so each block begins with
// InitializeParameters and, where the calls are compared, needs an empty g_seen.
TEST_F(InfoTest, DispatchNvramAndFlashRows) {
  // The OEM type is read just before the template call.
  InitializeParameters();
  bLoadNVRAMTemplate = 1;
  bSearchByDevNumber = 1;
  deviceNumber = 1;
  EXPECT_EQ(ProcessArg(), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"oem()", "template(port,7)"}));

  // One-port-only rows with every adapter named get no port.
  InitializeParameters();
  bProgramNVRAM = 1;
  bAllHBA = 1;
  g_seen.clear();
  EXPECT_EQ(ProcessArg(), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"novram(null,0)"});

  // A 201 from the image update gives way to the NVRAM update's failure, and
  // stays after its success (the image still needs the reboot); a failure
  // skips it.
  for (const int nvram : {42, 0}) {
    // Runs all six pairs of results: 0 is success, 201 an image written but awaiting a reboot, and
    // 5 stands for an ordinary failure.
    for (int image : {0, 201, 5}) {
      InitializeParameters();
      bUpdateOptionROM = 1;
      bUpdateGlobalNVRAM = 1;
      bSearchByDevNumber = 1;
      deviceNumber = 1;
      g_FlashVersionCfgFileName[0] = '\0';
      std::strcpy(FileName, "img.bin");
      g_image_answer = image;
      g_answer = nvram;
      g_seen.clear();
      // An image failure of 5 wins over everything. Otherwise a failed NVRAM update decides, so
      // 201 with 42 gives 42, and 201 with 0 stays 201.
      const int expected = image == 5 ? 5 : nvram != 0 ? nvram : image;
      EXPECT_EQ(ProcessArg(), expected) << image << " " << nvram;
      // One call after the image failure, as the NVRAM update is skipped; otherwise two, with the
      // image update first.
      EXPECT_EQ(g_seen.size(), image == 5 ? 1u : 2u) << image;
      EXPECT_EQ(g_seen[0], "flash(port,img.bin,0,0,0,1,1)") << image;
    }
  }
  bUpdateGlobalNVRAM = 0;

  // A flash save on a converged port names its WWPN and model.
  InitializeParameters();
  bSaveFlashToFile = 1;
  bSearchByDevNumber = 1;
  deviceNumber = 1;
  g_seen.clear();
  out_->text();
  EXPECT_EQ(ProcessArg(), 121);
  // The refusal comes before the save routine is called, so no file is written for a port that
  // cannot be saved this way.
  EXPECT_TRUE(g_seen.empty());
  EXPECT_THAT(out_->text(),
              HasSubstr("Option is unsupported with selected HBA (21-00-00-00-00-00-00-01 - ZV8152-S)!"));

  // -i without its menu entry is enabled but served by no code.
  InitializeParameters();
  bHBAGenInfo = 1;
  bAllHBA = 1;
  EXPECT_EQ(ProcessArg(), 136);
  EXPECT_THAT(out_->text(), HasSubstr("Option is unsupported with selected HBA!\n"));
}

}  // namespace
}  // namespace clitest
