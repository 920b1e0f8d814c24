// The option table of the command line: its shape, what each row's set and
// check take or refuse as the parser runs them, the destination lists and
// what survives the menus' clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/options.h"
#include "peers.h"

namespace {

// The option table is global to the process, so the rows are emptied both before and after each
// test. Otherwise a value given in one test would count as given in the next.
class Options : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    clear_all();
  }
  void TearDown() override { clear_all(); }

  // Empties every row, the sticky ones too.
  static void clear_all() {
    // The walk ends at the first id of -1, which is row 66, so the two rows named "-y" and "-z"
    // are not visited.
    for (int i = 0; paramTable[i].id != -1; ++i) {
      paramEntry_t& r = paramTable[i];
      // The value of the HBA parameters row is the address of the HBAParam table, which is no
      // allocation to free. Rows without a value need no work.
      if (i == kOptHbaParams || i == kOptInteractive || r.value == nullptr) continue;
      tcix_CoreFree(r.value);
      // Without this the row would still look set, and the next clearing would free the same
      // memory twice.
      r.value = nullptr;
    }
  }

  // The option as the parser meets it on a line: 0 or 100.
  static int option(const char* name, const std::string& value) {
    // The parser takes writable argument strings, so both texts are copied into locals that live
    // until the call has returned.
    std::string n = name;
    std::string v = value;
    char* argv[] = {n.data(), v.data(), nullptr};
    int i = 0;
    return searchParamTable(paramTable, name, 2, argv, &i);
  }
  static const char* text(int row) { return static_cast<const char*>(paramTable[row].value); }
  // Reads the stored value as a 32-bit number and does not test for null, so use it only after the
  // option has been accepted.
  static int number(int row) { return *static_cast<const std::int32_t*>(paramTable[row].value); }
};

// The ids of rows 0 to 65 equal their index, which is what lets code use a constant such as
// kOptTarget as a subscript. Rows 66 and 67 have names but the id -1, and row 68 has no name
// either. A row inserted in the middle would shift every index after it.
TEST_F(Options, TableShapeRowsAreHiddenFromSettingByName) {
  for (int i = 0; i <= 65; ++i) {
    EXPECT_EQ(paramTable[i].id, i);
    EXPECT_EQ(paramTable[i].mask, kParamHidden) << i;
    EXPECT_EQ(paramTable[i].convert, nullptr) << i;
  }
  EXPECT_EQ(paramTable[66].id, -1);
  EXPECT_STREQ(paramTable[66].name, "-y");
  EXPECT_EQ(paramTable[67].id, -1);
  EXPECT_STREQ(paramTable[67].name, "-z");
  EXPECT_EQ(paramTable[68].name, nullptr);
  EXPECT_EQ(paramTable[kOptHbaParams].value, static_cast<void*>(HBAParam));
  // The alias is the four-letter text "NULL", not a null pointer.
  for (int row : {60, 61, 62}) EXPECT_STREQ(paramTable[row].alias, "NULL");
  EXPECT_STREQ(paramTable[51].prompt, "IPLL Atuo");
  int index = 0;
  // Hidden rows cannot be found by name, whether the name is given with its dash, without it or as
  // an alias. The two setters below refuse them with the same 100.
  for (const char* name : {"-TGT", "-I", "ISNSPORT", "HBAALIAS", "HBA_Delayed_ACK"})
    EXPECT_EQ(FW_findParam(paramTable, name, &index), 100) << name;
  char one[] = "1";
  for (const char* name : {"-TGT", "HBA_Alias"}) {
    std::string n = name;
    EXPECT_EQ(cl_setHbaParam(n.data(), one), 100) << name;
    EXPECT_EQ(cl_setApplHbaParam(n.data(), one), 100) << name;
  }
}

TEST_F(Options, RowsTakeAndRefuseTheirValues) {
  // Nine characters, not the number: one more than the eight that the vendor id accepts.
  const std::string ninety_nine(9, 'V');
  struct Case {
    const char* name;
    std::string value;
    int rc;
  };
  // Limits are tried on both sides where possible: 511 and 512 for the target, 64000 and 64001 for
  // the packet size. 2147483648 is one above the largest 32-bit signed number, and 70000 cut to 16
  // bits would be 4464 and seem valid. The restore letters may be in either case but not repeated,
  // and A stands alone. The import letters must be capitals, and B needs another letter with it.
  const Case cases[] = {
      {"-TGT", "511", 0},
      {"-TGT", "512", 100},
      {"-TGT", "-1", 100},
      {"-TGT", "2147483648", 100},
      {"-PSIZE", "64000", 0},
      {"-PSIZE", "65537", 100},  // never narrowed to 16 bits (1)
      {"-PSIZE", "70000", 100},
      {"-PSIZE", "0", 100},
      {"-PSIZE", "64001", 100},
      {"-RESTOREDEFAULTS", "fnt", 0},
      {"-RESTOREDEFAULTS", "A", 0},
      {"-RESTOREDEFAULTS", "FF", 100},
      {"-RESTOREDEFAULTS", "AF", 100},
      {"-RESTOREDEFAULTS", "X", 100},
      {"-IMPORTPARAMS", "B", 100},
      {"-IMPORTPARAMS", "TB", 0},
      {"-IMPORTPARAMS", "HFNITCB", 0},
      {"-IMPORTPARAMS", "tb", 100},
      {"-LISTOFDESTINATIONHBA", "0,2;5", 0},
      {"-LISTOFDESTINATIONHBA", "aLl", 0},
      {"-LISTOFDESTINATIONHBA", "x", 100},
      {"-LISTOFDESTINATIONHBA", "-1", 100},
      {"-RESNORES", "NoReset", 0},
      {"-RESNORES", "RESET", 0},
      {"-RESNORES", "no", 100},
      {"-VENDORID", std::string(8, 'V'), 0},
      {"-VENDORID", ninety_nine, 100},
      {"-CLIENTID", std::string(7, 'C'), 0},
      {"-CLIENTID", std::string(8, 'C'), 100},
      {"-RWPAT", "4", 0},
      {"-RWPAT", "5", 100},
      {"-SRCADD", "3", 0},
      {"-SRCADD", "4", 100},
      {"-ISNSPORT", "65535", 0},
      {"-ISNSPORT", "65536", 100},
      {"-V6ADDRFLAG", "4", 100},
      {"-CEINHEX", "1", 0},
      {"-CEINHEX", "2", 100},
      {"-STINST", "511", 0},
      {"-STINST", "512", 100},
      {"-AUTONEG", "on", 0},
      {"-AUTONEG", "ON", 100},
      {"-FLOW", "maybe", 100},
      {"-CNT", "4x", 100},
      {"-SOURCEHBA", "9", 0},
      {"-NVRAMFILE", "dump.bin", 0},
      {"-CRASHFILE", "crash.bin", 0},
      {"-FWFILE", "/nonexistent/fw.bin", 100},
      {"-AL", "anything", 0},
      {"-IPDNS", "10.0.0.1", 0},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty table, so a value accepted earlier cannot influence the
    // result.
    clear_all();
    EXPECT_EQ(option(c.name, c.value), c.rc) << c.name << " " << c.value;
  }
}

TEST_F(Options, StoredFormsOfAcceptedValues) {
  ASSERT_EQ(option("-RESTOREDEFAULTS", "fnt"), 0);
  // The letters were given in lower case and are stored as capitals, so later readers need to
  // compare with one form only.
  EXPECT_STREQ(text(kOptRestoreDefaults), "FNT");
  ASSERT_EQ(option("-PSIZE", "64000"), 0);
  EXPECT_EQ(number(kOptPacketSize), 64000);
  // Consumed and ignored: nothing is stored.
  ASSERT_EQ(option("-AL", "alias"), 0);
  ASSERT_EQ(option("-IPDNS", "10.0.0.1"), 0);
  EXPECT_EQ(paramTable[4].value, nullptr);
  EXPECT_EQ(paramTable[24].value, nullptr);
  // A refused number leaves the row empty rather than 0.
  EXPECT_EQ(option("-TGT", "x"), 100);
  EXPECT_EQ(paramTable[kOptTarget].value, nullptr);
  // The core dump and the NVRAM dump write one file: the last name given.
  ASSERT_EQ(option("-COREDUMP", "core.bin"), 0);
  ASSERT_EQ(option("-NVRAMFILE", "nvram.bin"), 0);
  EXPECT_STREQ(text(kOptNvramFile), "nvram.bin");
  EXPECT_EQ(paramTable[kOptCoreDump].value, nullptr);
  EXPECT_EQ(checkCoreFile(), 0);
}

// The check functions answer 0 when the flag was given and 100 when it was not, so they must not
// be read as true or false.
TEST_F(Options, FlagsAnswerZeroWhenGiven) {
  EXPECT_EQ(checkPause(), 100);
  EXPECT_EQ(checkFieldOutput(), 100);
  char off[] = "off";
  // The call itself succeeds for "off"; only the check that follows shows that the pause was not
  // set.
  EXPECT_EQ(setPause(off), 0);  // only "on" sets the pause
  EXPECT_EQ(checkPause(), 100);
  char on[] = "on";
  EXPECT_EQ(setPause(on), 0);
  EXPECT_EQ(checkPause(), 0);
  int i = 0;
  char fld[] = "-FLD";
  char* argv[] = {fld, nullptr};
  // The flag takes no value: the line holds just the one argument, and the parser must not ask for
  // a second.
  EXPECT_EQ(searchParamTable(paramTable, "-FLD", 1, argv, &i), 0);
  EXPECT_EQ(checkFieldOutput(), 0);
  // Rows the outside program fills are refused on the line.
  for (const char* name : {"-C", "-U", "-CN", "-CS"}) EXPECT_EQ(option(name, "x"), 100) << name;
  char cmd[] = "-c";
  // The same kind of row can be filled by a direct call, which answers 201 here, not 0, and the
  // check then answers 1.
  EXPECT_EQ(setCmdParam(cmd), 201);
  EXPECT_EQ(checkCmdParam(), 1);
}

TEST_F(Options, DestinationLists) {
  struct Case {
    std::string list;
    std::uint32_t rc;
    std::vector<int> values;
  };
  std::string thirty_two;
  // The list ends in a comma, which does not count as another entry: 32 numbers fit. Adding "7"
  // makes it 33, one more than the limit passed below, and the whole list is refused.
  for (int i = 0; i < 32; ++i) thirty_two += std::to_string(i) + ",";
  const std::string thirty_three = thirty_two + "7";
  // Only the first 160 characters count: the rest of a long piece is cut.
  const std::string long_list = "3;" + std::string(158, '0') + std::string(40, '9');
  // A number may have other characters after it, so "7x" gives 7, but a piece that starts with a
  // letter spoils the list even after a good number. Cases with an empty value list check the
  // return code only.
  const Case cases[] = {
      {"0,2;5", 0, {0, 2, 5}},
      {"all", kAllPorts, {}},
      {"ALL", kAllPorts, {}},
      {"aLl", kAllPorts, {}},
      {"alll", kListError, {}},
      {"", kListError, {}},
      {",;", kListError, {}},
      {"x", kListError, {}},
      {"1,x", kListError, {}},
      {"-1", kListError, {}},
      {"7x", 0, {7}},
      {"99999999999", kListError, {}},
      {thirty_two, 0, {}},
      {thirty_three, kListError, {}},
      {long_list, 0, {3, 0}},
  };
  for (const Case& c : cases) {
    // One element more than the limit of 32 given to the call. The last one is a guard: it must
    // still be -1 afterwards, also for the list with 33 numbers.
    int values[33];
    for (int& v : values) v = -1;
    EXPECT_EQ(app_ALL_or_numberS(c.list.c_str(), values, 32), c.rc) << c.list;
    for (std::size_t k = 0; k < c.values.size(); ++k) EXPECT_EQ(values[k], c.values[k]) << c.list << " " << k;
    EXPECT_EQ(values[32], -1) << c.list;
  }
  EXPECT_EQ(app_ALL_or_numberS(nullptr, nullptr, 32), kListError);
  // No list was stored through the option table in this test, because the calls above parse their
  // text directly.
  EXPECT_EQ(app_checkListOfDestinationHba(), 100);
}

// After the clearing, the instance and pause rows still hold their values, the target is gone and
// the HBA parameters row still points at its table.
TEST_F(Options, ClearingKeepsThePortAndThePause) {
  ASSERT_EQ(option("-TGT", "5"), 0);
  char one[] = "1";
  ASSERT_EQ(FW_SetParam(one, 6, &paramTable[kOptInstance].value), 0);
  char on[] = "on";
  ASSERT_EQ(setPause(on), 0);
  FW_clearParamTbl(paramTable);
  EXPECT_NE(paramTable[kOptInstance].value, nullptr);
  EXPECT_NE(paramTable[kOptPause].value, nullptr);
  EXPECT_EQ(paramTable[kOptTarget].value, nullptr);
  EXPECT_EQ(paramTable[kOptHbaParams].value, static_cast<void*>(HBAParam));
}

// The two getters report a missing value differently. The first returns 100 and sets the output to
// 0, overwriting the 9; the second returns the port number itself, with -1 for none.
TEST_F(Options, GettersAnswerOnlyForAcceptedValues) {
  int v = 9;
  EXPECT_EQ(app_getSRCADDfromParamTable(&v), 100);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(option("-SRCADD", "2"), 0);
  EXPECT_EQ(app_getSRCADDfromParamTable(&v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(app_getISNSPORT(), -1);
  ASSERT_EQ(option("-ISNSPORT", "3205"), 0);
  EXPECT_EQ(app_getISNSPORT(), 3205);
}

}  // namespace
