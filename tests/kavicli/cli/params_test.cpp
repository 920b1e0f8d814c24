// The HBA parameter, driver setting and NOVRAM pair parsers, and the second
// pass of -n -r -gnvl -pn -fg -fs, with recorders in place of the driver
// setting table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/clparser.h"
#include "cli/nvramparams.h"
#include "cli/request.h"
#include "cli/usage.h"
#include "cli_fixture.h"
#include "core/prefs.h"
#include "fcmodel/engine/drivertests.h"
#include "settings/driverparameters.h"
#include "targets/beacon.h"
#include "targets/udevnames.h"

namespace clitest {
namespace {

// The recorders append to this log in the order they are called, so a test can check the sequence
// as well as the values. pass() empties it before each command.
std::vector<std::string> g_seen;
int g_check = 0;  // what the driver settings judgement answers

// The five driver settings: PO PN BW BP NO, in that order.
int feature_name(const char* w) {
  // A setting is found by its short or long name in either case, and its index is what
  // feature_value is given. An unknown name gives -1.
  const char* const names[5][2] = {{"PO", "PersistentOnly"}, {"PN", "PersistentPlusNew"}, {"BW", "BindWWPN"},
                                   {"BP", "BindPortID"},     {"NO", "NewOnly"}};
  for (int i = 0; i < 5; ++i)
    if (strcasecmp(w, names[i][0]) == 0 || strcasecmp(w, names[i][1]) == 0) return i;
  return -1;
}
// Index 4, which is NO, takes 0 or 2 and the other settings take 0 or 1. The parser must still
// accept "NewOnly 1", so this answer is not the whole judgement of a NO value.
int feature_value(int index, int value) { return index == 4 ? (value == 0 || value == 2 ? 0 : -1) : (value == 0 || value == 1 ? 0 : -1); }

// Reads the value stored for an HBA parameter by its exact alias. A mistyped alias gives -99,
// which can't be confused with the -1 of a row that no pair has set.
int row(const char* alias) {
  for (int i = 0; i < ZV_USER_NVRAM_ENTRIES; ++i)
    if (std::strcmp(User_NVRam_Entry[i].Alias, alias) == 0) return User_NVRam_Entry[i].Value;
  return -99;
}

class ParamsTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    g_seen.clear();
    g_check = 0;
    // Starts from the routines already installed and replaces only the driver setting entries, so
    // the rest of the fixture's set stays in force.
    zvcli::EngineRoutines r = zvcli::engine_routines();
    r.init_feature_table = [] { g_seen.push_back("init"); };
    r.validate_feature_name = feature_name;
    r.validate_feature_value = feature_value;
    r.add_user_feature_config = [](const char* n, int v) {
      g_seen.push_back(std::string(n) + "=" + std::to_string(v));
      return 0;
    };
    // g_check is read when the judgement is asked for, so a test sets it just before the pass that
    // should see it.
    r.check_user_feature_config = [] {
      g_seen.push_back("check");
      return g_check;
    };
    r.set_driver_setting_state = [](int s) { g_seen.push_back("state" + std::to_string(s)); };
    zvcli::set_engine_routines(&r);
    // -pn and a forced load depend on this setting. ForcedLoadAndDisabledProgramming writes 0 in
    // its place to see both turned away.
    install_file("tfcli.properties", "node.hba.nvram.program.enable=1\n");
    SetTCLIPath();
  }

  // Runs the second pass alone over the words, after resetting the parser state, the HBA parameter
  // table and the log, and returns the parser's own code. g_check is left as the test set it, and
  // so is any flag that InitializeParameters keeps across command lines. run() takes a whole
  // command line instead, and reports refusals with a different code.
  int pass(std::vector<std::string> words) {
    InitializeParameters();
    InitializeParamTable();
    g_seen.clear();
    return second_pass_over(std::move(words));
  }

};

TEST_F(ParamsTest, ParameterPairs) {
  // Each case gives one name and value, the expected result and text, and what the parser leaves
  // in the value word. Names are accepted in short or long form and in either case. 4294967297 is
  // 2 to the power 32 plus 1, so in 32 bits it would wrap to 1, a valid throttle, and must be
  // refused before it is narrowed.
  struct Case {
    const char* name;
    const char* value;
    int result;
    const char* status;    // "" for any text
    const char* rewritten; // the value word afterwards
  } cases[] = {
      {"DataRate", "6", 0, "", "6"},
      {"DataRate", "7", -1, "Data Rate value must be from 0-5!", "7"},
      {"co", "3", 0, "", "3"},
      {"ML", "24", -1, "Maximum LUNs Per Target value must be 0,8,16,32,64,128 or 256!", "24"},
      {"ML", "256", 0, "", "256"},
      {"FR", "2048", 0, "", "2048"},
      {"HD", "126", -1, "HardLoop ID value must be 0-125!", "126"},
      // A throttle of 0 admits no command.
      {"ExecutionThrottle", "0", -1, "Execution Throttle value must be 1-65535!", "0"},
      {"ET", "1", 0, "", "1"},
      {"ET", "65535", 0, "", "65535"},
      {"ET", "65536", -1, "Execution Throttle value must be 1-65535!", "65536"},
      // Wider than 32 bits: refused, not wrapped into range.
      {"ET", "4294967297", -1, "Execution Throttle value must be 1-65535!", "4294967297"},
      {"OM", "5", 0, "", "5"},
      {"OM", "4", -1, "Operation Mode value must be 0,5 or 6!", "4"},
      {"EnableBIOS", "Enable", 0, "", "1"},
      {"eb", "DISABLE", 0, "", "0"},
      // The last three rows take no words for their values: a word is
      // refused with the row's own reason, as any value that is no number.
      {"EnableDPort", "Enable", -1, "EnableDPort value must be 0 or 1!", "Enable"},
      {"DR", "abc", -1, "Data Rate value must be from 0-5!", "abc"},
      {"ET", "x1", -1, "Execution Throttle value must be 1-65535!", "x1"},
      {"MS", "2", -1, "EnableMinSpeed value must be 0 or 1!", "2"},
      {"FE", "1", -1, "Parameter 'Fast Error Reporting' is not supported (Driver/OS limitation)!", "1"},
      {"LinkDownError", "0", -1, "Parameter 'Link Down Error' is not supported (Driver/OS limitation)!", "0"},
      {"foo", "1", -1, "Invalid option 'foo'!", "1"},
      {"LT", "-1", -1, "Link Down Time Out value must be 0-240!", "-1"},
      {"LT", "", -1, "", ""},
  };
  for (const Case& c : cases) {
    // Clears the error flag and the message, so a refusal in one case can't satisfy the checks of
    // the next.
    InitializeParameters();
    // The parser writes into the value word, turning "Enable" into "1", so it needs a writable
    // copy and not the literal from the table.
    char value[32];
    std::snprintf(value, sizeof value, "%s", c.value);
    EXPECT_EQ(ParseNVRAMParameter(c.name, value), c.result) << c.name << " " << c.value;
    EXPECT_EQ(bParseErr, c.result != 0) << c.name;
    if (c.status[0] != '\0') EXPECT_STREQ(g_statusMsg, c.status) << c.name << " " << c.value;
    EXPECT_STREQ(value, c.rewritten) << c.name;
  }
  // Index 30 comes right after MS, which is 29, and is refused with a general text and not with a
  // reason of one row's own.
  EXPECT_EQ(ValidateParamValue(30, 0), -1);
  EXPECT_STREQ(g_statusMsg, "Invalid HBA parameter name/value!");
  EXPECT_EQ(ValidateParamName("MS"), 29);
  EXPECT_EQ(ValidateParamName("dr"), 0);

  InitializeParamTable();
  // Stored under the long name in lower case and read back by alias, so both spellings must lead
  // to the same row.
  AddUserNVRAMConfig("hardloopid", 12);
  EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("HD"), 12);
  // A known parameter that was not given and a name that does not exist both answer -1, so the
  // caller can't tell them apart by the value.
  EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("DR"), -1);
  EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("nothing"), -1);
}

TEST_F(ParamsTest, FeatureAndNovramPairs) {
  // A refusal does not always bring a text: the number 3 for NO is refused silently, while a word
  // that is no number and an unknown name get a message that quotes the pair. An accepted "Enable"
  // is rewritten to "1", and a refused word stays as typed.
  struct Feature {
    const char* name;
    const char* value;
    int result;
    const char* stored;  // the value word afterwards
    const char* status;
  } features[] = {
      {"NewOnly", "1", 0, "1", ""},
      {"NO", "2", 0, "2", ""},
      {"NO", "3", -1, "3", ""},
      {"BindWWPN", "Enable", 0, "1", ""},
      {"PO", "x", -1, "x", "Invalid command option (PO=x)!"},
      {"XX", "1", -1, "1", "Invalid command option (XX=1)!"},
  };
  for (const Feature& f : features) {
    InitializeParameters();
    char value[16];
    std::snprintf(value, sizeof value, "%s", f.value);
    EXPECT_EQ(ParseFeatureParameter(f.name, value), f.result) << f.name << f.value;
    EXPECT_STREQ(value, f.stored) << f.name << f.value;
    EXPECT_STREQ(g_statusMsg, f.status) << f.name << f.value;
    EXPECT_EQ(bParseErr, f.result != 0);
  }

  // The result tells the kinds of refusal apart: 80 for a malformed serial number, 85 for a value
  // that is not acceptable and 136 for an unknown name. A serial number has 13 characters, the
  // last six running from a00000 to u97151, so u97152 is one too high and v00000 fails on its
  // letter. The value of 33 characters gets 85 and not 80, so it is turned away before the serial
  // number rules look at it.
  struct Novram {
    const char* name;
    std::string value;
    int result;
    const char* status;
  } novram[] = {
      {"SN", "RFC0823a0000", 80, "Error: Missing digits Serial Number!"},
      {"SerialNo", "RFC0823a00000", 0, ""},
      {"SN", "RFC0823a000000", 80, "Error: Serial Number must be a 13 characters!"},
      {"SN", "RFC0823u97151", 0, ""},
      {"SN", "RFC0823u97152", 80, "Error: Serial Number must be less then u97152"},
      {"SN", "RFC0823v00000", 80, "Error: Serial Number must be between a00000 - u97151!"},
      {"SN", "RFC0823a0000x", 80, "Error: The last 5 characters of serial number must be numberic values!"},
      {"MP", "1", 0, ""},
      {"MultiPort", "2", 85, "Invalid command option (MultiPort=2)!"},
      {"SN", std::string(33, '1'), 85, "Invalid command option (SN=111111111111111111111111111111111)!"},
      {"XX", "1", 136, "Unrecognized command line option!"},
  };
  for (const Novram& c : novram) {
    InitializeParameters();
    EXPECT_EQ(parseNOVRAMProgramOption(c.name, c.value.c_str()), c.result) << c.name << " " << c.value;
    EXPECT_STREQ(g_statusMsg, c.status) << c.value;
    EXPECT_EQ(bParseErr, c.result != 0) << c.value;
  }
  EXPECT_EQ(validateNOVRAMProgramParam("mp"), 1);
  EXPECT_EQ(validateNOVRAMProgramParam("DC"), 2);
}

TEST_F(ParamsTest, ParameterCommand) {
  // Three pairs in one command show that the loop goes on to the last one. ET is not named and
  // must keep the -1 of an unset row.
  EXPECT_EQ(pass({"-n", "0", "DR", "6", "EB", "1", "HD", "125"}), 0);
  EXPECT_EQ(bParseErr, 0);
  EXPECT_EQ(bUpdateHBAParam, 1);
  // The BIOS row is kept in its disable sense.
  EXPECT_EQ(row("DR"), 6);
  EXPECT_EQ(row("EB"), 0);
  EXPECT_EQ(row("HD"), 125);
  EXPECT_EQ(row("ET"), -1);
  EXPECT_EQ(pass({"-n", "0", "EnableBIOS", "Disable"}), 0);
  EXPECT_EQ(row("EB"), 1);
  // The first refused pair stops the loop: nothing after it is stored.
  EXPECT_EQ(pass({"-n", "0", "HD", "5", "DR", "7", "ET", "9"}), -1);
  // A refusal does not undo what came before it: HD was accepted first and stays stored, although
  // the command as a whole fails.
  EXPECT_EQ(row("HD"), 5);
  EXPECT_EQ(row("ET"), -1);
  EXPECT_STREQ(g_statusMsg, "Data Rate value must be from 0-5!");

  // One command line with its result, its message and the flags it should leave at 1 or 0. The
  // flags are pointers to the parser's globals, so they are read after the pass and not when the
  // table is built.
  struct Case {
    std::vector<std::string> words;
    int result;
    const char* status;
    std::vector<int*> set;
    std::vector<int*> clear;
  } cases[] = {
      {{"-n", "0"}, 134, "Option requires additional input(s)!", {&bUpdateHBAParam}, {}},
      {{"-n", "0", "EB"}, 134, "Option requires additional input(s)!", {}, {}},
      {{"-n", "0", "foo"}, 134, "Option requires additional input(s)!", {}, {}},
      {{"-n", "0", "DR", "1", "CO"}, 134, "Option requires additional input(s)!", {}, {}},
      {{"-n", "zz", "DR", "1"}, 135, "Unrecognized command line option 'zz'!", {}, {}},
      {{"-n", "0", "default"}, 0, "", {&bLoadHBAParamDefault, &bSearchByDevNumber}, {&bUpdateHBAParam}},
      {{"-n", "all", "default"}, 0, "", {&bLoadHBAParamDefault, &bAllHBA}, {&bUpdateHBAParam}},
      {{"-n", "129", "default"}, 130, "Please specify the HBA instance or WWPN number!", {}, {&bLoadHBAParamDefault}},
      {{"-n", "0", "hp"}, 0, "", {&bLoadNVRAMTemplate}, {&bUpdateHBAParam}},
      {{"-n", "x", "IBM"}, 130, "Please specify the HBA instance or WWPN number!", {&bLoadNVRAMTemplate}, {}},
      {{"-r", "0"}, 134, "Option requires additional input(s)!", {&bUpdateRawNVRAM}, {}},
      {{"-r", "0", "nv.bin"}, 0, "", {&bUpdateRawNVRAM}, {&bLoadHBANVRAMForce}},
      {{"-r", "0", "save"}, 0, "", {&bUpdateRawNVRAM}, {&bSaveNVRAMToFile}},
      {{"-r", "0", "save", "out.txt"}, 0, "", {&bSaveNVRAMToFile}, {&bUpdateRawNVRAM}},
      // Every refusal keeps the command's flag, so its own usage follows.
      {{"-r", "all", "save", "x"}, 130, "Please specify the HBA instance or WWPN number!", {&bUpdateRawNVRAM},
       {&bSaveNVRAMToFile}},
      {{"-r", "0", "load", "x"}, 137, "Unrecognized command line option 'load'!", {&bUpdateRawNVRAM}, {}},
      {{"-r", "0", "a", "b", "c"}, 135, "Unrecognized command line option!", {&bUpdateRawNVRAM}, {}},
      {{"-gnvl", "all", "g.txt"}, 0, "", {&bUpdateGlobalNVRAM, &bAllHBA}, {}},
      {{"-gnvl", "zz", "g.txt"}, 130, "Please specify the HBA instance or WWPN number!", {}, {}},
      {{"-gnvl", "0", "a", "b"}, 135, "Unrecognized command line option!", {}, {}},
      {{"-fg", "0", "view"}, 0, "", {&bGetFeatures}, {}},
      {{"-fg", "0", "set"}, 137, "Unrecognized command line option 'set'!", {&bGetFeatures}, {}},
      {{"-fg", "all", "view"}, 130, "Please specify the HBA instance or WWPN number!", {}, {}},
      {{"-pn", "0", "SN", "RFC0823a00000", "MP", "1"}, 0, "", {&bProgramNVRAM}, {}},
      // A refused pair's own text is what the user sees.
      {{"-pn", "0", "SN", "RFC0823a0000"}, 80, "Error: Missing digits Serial Number!", {&bProgramNVRAM}, {}},
      {{"-pn", "0", "SN", "RFC0823v00000", "MP", "1"}, 80, "Error: Serial Number must be between a00000 - u97151!",
       {&bProgramNVRAM}, {}},
      {{"-pn", "0", "MP", "2"}, 85, "Invalid command option (MP=2)!", {&bProgramNVRAM}, {}},
      {{"-pn", "0", "SN"}, 134, "Option requires additional input(s)!", {}, {}},
  };
  // 134 means that input is missing, 130 a bad HBA choice, 135 a word that does not fit and 137 an
  // unknown subcommand. The same mistake can give different codes: "-n zz DR 1" gives 135, but "-n
  // x IBM" gives 130. For -r the number of words decides the meaning: "save" alone is taken as the
  // name of a file to load, and it becomes the subcommand only when another word follows.
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    EXPECT_EQ(pass(c.words), c.result) << name;
    // An empty status marks an accepted command, so the flag and the text must agree: bParseErr is
    // set exactly when a message is expected.
    EXPECT_EQ(bParseErr, c.status[0] != '\0') << name;
    EXPECT_STREQ(g_statusMsg, c.status) << name;
    for (int* f : c.set) EXPECT_EQ(*f, 1) << name;
    for (int* f : c.clear) EXPECT_EQ(*f, 0) << name;
  }
  bUpdateGlobalNVRAM = 0;  // kept across command lines

  pass({"-n", "0", "hp"});
  EXPECT_EQ(g_OEMType, 1);
  // The folder's '.' is no extension: the file stays in the folder named.
  pass({"-r", "0", "save", "dir.x/nv"});
  EXPECT_STREQ(FileName, "dir.x/nv.dat");
  pass({"-r", "0", "save", "out.txt"});
  // A save replaces the extension typed with .dat, or adds .dat where there is none. A load keeps
  // the name as given, as nv.bin shows below.
  EXPECT_STREQ(FileName, "out.dat");
  pass({"-r", "0", "nv.bin"});
  EXPECT_STREQ(FileName, "nv.bin");
}

TEST_F(ParamsTest, ForcedLoadAndDisabledProgramming) {
  // "--force" with programming enabled loads the same file as a forced load.
  run({"--force", "-r", "0", "nv.bin"});
  // The forced load has a flag of its own and takes the place of the ordinary one. The two are not
  // set together, so a later step sees one kind of load.
  EXPECT_EQ(bLoadHBANVRAMForce, 1);
  EXPECT_EQ(bUpdateRawNVRAM, 0);
  EXPECT_STREQ(FileName, "nv.bin");

  install_file("tfcli.properties", "node.hba.nvram.program.enable=0\n");
  run({"--force", "-r", "0", "nv.bin"});
  // With programming disabled "--force" loses its effect, but the command is not refused: it goes
  // on as an ordinary load of the same file.
  EXPECT_EQ(bLoadHBANVRAMForce, 0);
  EXPECT_EQ(bUpdateRawNVRAM, 1);

  out_->text();
  // With programming disabled -pn is treated as an option that does not exist: its flag stays 0
  // and the user gets the message for an unknown option.
  EXPECT_EQ(run({"-pn", "0", "SN", "RFC0823a00000"}), 134);
  EXPECT_EQ(bProgramNVRAM, 0);
  EXPECT_THAT(out_->text(), ::testing::HasSubstr("Unrecognized command line option!"));
}

// A refused -r shows the -r usage after its message, not the general one.
TEST_F(ParamsTest, RawNvramRefusalsShowTheirOwnUsage) {
  // Puts the real help routine in place so that the usage text is really printed. The copy is
  // taken from the installed set, so the recorders from SetUp stay.
  zvcli::EngineRoutines r = zvcli::engine_routines();
  r.process_help = ProcessHelpArg;
  zvcli::set_engine_routines(&r);
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"-r", "zz", "nv.bin"}, {"-r", "all", "save", "x"}, {"-r", "0", "a", "b", "c"}}) {
    // The captured text grows from one command line to the next, so the length before the run
    // marks where this line's output begins.
    const std::size_t before = out_->text().size();
    // run() answers 134 for all three lines, although the second pass gives the last two 130 and
    // 135 in the table of ParameterCommand. Use pass() to see the exact code.
    EXPECT_EQ(run(line), 134) << line[1];
    const std::string shown = out_->text().substr(before);
    EXPECT_THAT(shown, ::testing::HasSubstr("Update/Save Adapter NVRAM\n")) << shown;
    // The general usage runs to some eighty lines.
    EXPECT_LT(std::count(shown.begin(), shown.end(), '\n'), 20) << shown;
  }
}

TEST_F(ParamsTest, DriverSettings) {
  EXPECT_EQ(pass({"-fs", "0", "NO", "1", "PO", "1"}), 0);
  // The table is initialised first, the pairs are added in the order typed and the combination is
  // judged last, once every pair is in. Only NO is followed by a state call.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"init", "NO=1", "state1", "PO=1", "check"}));

  // The combination is judged after a refused pair too, and its refusal wins.
  g_check = 100;
  // BW 7 is refused and so does not reach the log, yet "check" does. The 100 comes with the text
  // for a bad combination.
  EXPECT_EQ(pass({"-fs", "0", "PO", "1", "BW", "7"}), 100);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"init", "PO=1", "check"}));
  EXPECT_STREQ(g_statusMsg, "Invalid driver parameter settings!");
  g_check = 0;
  // Now the judgement answers 0, so the 100 can only come from the refused pair itself.
  EXPECT_EQ(pass({"-fs", "0", "BW", "7"}), 100);
  EXPECT_EQ(bParseErr, 1);
  // Any code from the judgement is handed back, but this one is not counted as a parse error: the
  // pass returns 5 and bParseErr stays 0.
  g_check = 5;
  EXPECT_EQ(pass({"-fs", "0", "PN", "1"}), 5);
  EXPECT_EQ(bParseErr, 0);

  EXPECT_EQ(pass({"-fs", "0", "PO"}), 134);
  EXPECT_EQ(pass({"-fs", "all", "PO", "1"}), 130);
  // The log belongs to the last pass, "-fs all". It was refused over its HBA choice after the
  // table was initialised but before any pair was added.
  EXPECT_EQ(g_seen, std::vector<std::string>{"init"});
}

}  // namespace
}  // namespace clitest

namespace clitest {
namespace {

// The built-in rows of the driver setting table, the udev name list and the
// target list of -q: the parser's words land in the real lists.
TEST_F(ParamsTest, BuiltInRowsFillTheRealTables) {
  // Passing nullptr hands back the recorders and brings the built-in routines into force, so the
  // next line can read them. The set installed below starts from the recorders and takes over just
  // the entries that fill the real tables.
  const zvcli::EngineRoutines recorders = zvcli::set_engine_routines(nullptr);
  const zvcli::EngineRoutines built = zvcli::engine_routines();
  zvcli::EngineRoutines r = recorders;
  r.init_feature_table = built.init_feature_table;
  r.validate_feature_name = built.validate_feature_name;
  r.validate_feature_value = built.validate_feature_value;
  r.add_user_feature_config = built.add_user_feature_config;
  r.check_user_feature_config = built.check_user_feature_config;
  r.set_driver_setting_state = built.set_driver_setting_state;
  r.create_udev_item = built.create_udev_item;
  r.add_beacon_target = built.add_beacon_target;
  r.find_beacon_target = built.find_beacon_target;
  zvcli::set_engine_routines(&r);

  // BP on turns BW off; a binding change marks the new binding option.
  EXPECT_EQ(pass({"-fs", "0", "BP", "1"}), 0);
  EXPECT_EQ(RetrieveSpecificUserFeatureConfigData("BP"), 1);
  EXPECT_EQ(RetrieveSpecificUserFeatureConfigData("BW"), 0);
  EXPECT_EQ(bNewDrvBindOpt, 1);
  // NewOnly is recorded as typed, its group rule turns the other two off,
  // and it marks the setting as the command line's.
  g_SetFromCmdLine = 0;
  EXPECT_EQ(pass({"-fs", "0", "NO", "1"}), 0);
  EXPECT_EQ(RetrieveSpecificUserFeatureConfigData("NO"), 1);
  EXPECT_EQ(RetrieveSpecificUserFeatureConfigData("PN"), 0);
  EXPECT_EQ(RetrieveSpecificUserFeatureConfigData("PO"), 0);
  EXPECT_EQ(g_SetFromCmdLine, 1);
  // The later of two presentation choices wins, as the rules take it.
  EXPECT_EQ(pass({"-fs", "0", "PN", "1", "NO", "1"}), 0);
  EXPECT_EQ(RetrieveSpecificUserFeatureConfigData("PN"), 0);
  EXPECT_EQ(RetrieveSpecificUserFeatureConfigData("NO"), 1);
  // All three presentation choices off is no choice.
  EXPECT_EQ(pass({"-fs", "0", "PO", "0", "PN", "0", "NO", "0"}), 100);
  EXPECT_STREQ(g_statusMsg, "Invalid driver parameter settings!");
  // An unknown name is refused by the real table with 100, the same code as a bad combination.
  EXPECT_EQ(pass({"-fs", "0", "XX", "1"}), 100);

  // pass() does not empty this global list, so entries left by an earlier test would appear in
  // front of the ones checked here.
  FreeUdevTargetLunItemList();
  // After "--set" the words are taken in threes: target, LUN and name. Two groups must give two
  // items in the order typed.
  EXPECT_EQ(pass({"-pl", "0", "--set", "1", "2", "disk_a", "3", "4", "disk_b"}), 0);
  std::vector<std::string> names;
  for (const UdevTargetLunItem* i = g_udevtargetlunlist; i != nullptr; i = i->next)
    names.push_back(std::to_string(i->TargetID) + "/" + std::to_string(i->LunID) + "/" + i->UdevName);
  EXPECT_EQ(names, (std::vector<std::string>{"1/2/disk_a", "3/4/disk_b"}));
  FreeUdevTargetLunItemList();

  // A target named twice keeps its first speed.
  FreeBeaconTargetList();
  // The -q pass needs a configuration in which ENABLE_TARGET_LINK_SPEED is on, so one row of the
  // global table is borrowed. The old row is kept and put back after the checks.
  const CLParserConfig saved = ParserConfig[1];
  // The whole row is zeroed first, so that nothing of the old one remains beside the name and
  // value set here.
  std::memset(&ParserConfig[1], 0, sizeof ParserConfig[1]);
  std::snprintf(ParserConfig[1].CL_Name, sizeof ParserConfig[1].CL_Name, "%s", "ENABLE_TARGET_LINK_SPEED");
  ParserConfig[1].CL_UserValue = 1;
  // The first and third targets are the same port name, and the second is written without dashes,
  // so both spellings are parsed.
  EXPECT_EQ(pass({"-q", "0", "21-00-00-24-ff-12-34-56", "8", "2100002f00000001", "32", "21-00-00-24-ff-12-34-56",
                  "4"}),
            0);
  std::vector<std::string> targets;
  for (const BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr; e = e->next)
    targets.push_back(std::to_string(e->TargetPortWWN[7]) + ":" + e->Request);
  // Each target is shown by the last byte of its port name in decimal: 0x56 is 86 and 0x01 is 1.
  // The repeated target adds no third entry, and its speed of 4 does not replace the 8.
  EXPECT_EQ(targets, (std::vector<std::string>{"86:8", "1:32"}));
  ParserConfig[1] = saved;
  FreeBeaconTargetList();
  // Clears the driver settings that the passes above left in the real table, so that they do not
  // reach a later test.
  InitializeFeatureTable();
}

}  // namespace
}  // namespace clitest
