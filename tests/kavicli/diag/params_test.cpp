// The diagnostics option tables: their reset per test, the lookups by name
// in the ping and ELS echo modes, the count and value checks with their
// texts, and the request record built from the table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "diag/fabric/elsecho.h"
#include "diag_support.h"
#include "fc_hosts.h"
#include "zv/clock.h"

namespace {

using namespace diagtest;

// Reads the general option table only. The ELS echo table is separate, so tests of that mode look
// into it directly.
std::string row(int i) { return UserDiagnosticsParam[i].value; }

// Googletest builds a new fixture object for each test, so both members are set up before the body
// and destroyed after it, even when an assertion ends the test early.
class DiagOptions : public testing::Test {
 protected:
  DiagSeams seams_;
  Preferences prefs_;
};

TEST_F(DiagOptions, InitialisationRewritesTheColumnOfItsCode) {
  // The code selects the set of defaults: the size is 512 for code 0 and 8 for the others here,
  // and the loopback type differs for each. Code 9 gives type 2, not the 5 left by the case
  // before, so the row really is rewritten.
  struct Case {
    unsigned code;
    const char* size;
    const char* type;
  } const cases[] = {{0, "512", "0"}, {1, "8", "1"}, {5, "8", "5"}, {9, "8", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Size and count are changed first, so that a reset which skips these rows cannot pass.
    AddUserDiagnosticsData("DS", "2048");
    AddUserDiagnosticsData("TestCount", "77");
    InitializeUserDiagnosticsTable(c.code);
    EXPECT_EQ(row(kRowPattern), "Random");
    EXPECT_EQ(row(kRowSize), c.size);
    EXPECT_EQ(row(kRowCount), "10");
    EXPECT_EQ(row(kRowIncrement), "1");
    EXPECT_EQ(row(kRowOnError), "0");
    EXPECT_EQ(row(kRowLoopbackType), c.type);
  }
}

TEST_F(DiagOptions, CodeSixResetsOnlyTheElsEchoTableAndTheFlagStays) {
  AddUserDiagnosticsData("DS", "64");
  InitializeUserDiagnosticsTable(6);
  EXPECT_EQ(bEchoPingTest, 1);
  // The general table keeps what it had.
  EXPECT_EQ(row(kRowSize), "64");
  EXPECT_STREQ(UserDiagnosticsElsEchoParam[0].value, "RPAT");
  EXPECT_STREQ(UserDiagnosticsElsEchoParam[5].value, "6");
  // Stores and checks now work on the ELS echo table.
  AddUserDiagnosticsData("--payloadsize", "1024");
  EXPECT_STREQ(UserDiagnosticsElsEchoParam[1].value, "1024");
  // The index is now a row of the ELS echo table, and "DS" is unknown because its name belongs to
  // the general table only.
  EXPECT_EQ(ValidateDiagnosticsParamName("-c"), 2);
  EXPECT_EQ(ValidateDiagnosticsParamName("DS"), -1);
  // Code 2 does not switch back. While the flag is set a reset goes to the ELS echo table,
  // whatever the code: the 1024 returns to 256 and the general table keeps its 64.
  InitializeUserDiagnosticsTable(2);
  EXPECT_EQ(bEchoPingTest, 1);
  EXPECT_STREQ(UserDiagnosticsElsEchoParam[1].value, "256");
  EXPECT_EQ(row(kRowSize), "64");
}

TEST_F(DiagOptions, StoringByNameFitsTheValueField) {
  AddUserDiagnosticsData("dp", "55");
  EXPECT_EQ(row(kRowPattern), "55");
  // An unknown name is ignored without touching any row.
  AddUserDiagnosticsData("Nonsense", "1");
  // A 23-character pattern text keeps the field terminated.
  AddUserDiagnosticsData("DataPattern", "01-02-03-04-05-06-07-08");
  // The field holds 19 characters and a terminator, so the 23 typed are cut in the middle of the
  // seventh byte. The monitors' settings table refuses such a value instead.
  EXPECT_EQ(row(kRowPattern), "01-02-03-04-05-06-0");
  // The loopback type still has its start value, so neither the unknown name nor the overlong text
  // reached this row.
  EXPECT_EQ(row(kRowLoopbackType), "2");
}

TEST_F(DiagOptions, LookupsFollowTheSelectedTest) {
  AddUserDiagnosticsData("TC", "25");
  EXPECT_EQ(ValidateDiagnosticsParamName("testincrement"), kRowIncrement);
  EXPECT_EQ(ValidateDiagnosticsParamName(nullptr), -1);
  // The numeric lookup takes the full name as well as the alias, unlike the text lookup below.
  EXPECT_EQ(GetUserDiagParamValue("TestCount"), 25);
  char text[20];
  // Returns the length of the copied text, 2 for "25", and not its value.
  EXPECT_EQ(GetUserDiagParamValueStr("TC", text), 2);
  EXPECT_STREQ(text, "25");
  // The text form takes the alias only.
  EXPECT_EQ(GetUserDiagParamValueStr("TestCount", text), -1);

  // With a ping flag set the row numbers count from the test count: TC is 0 and OnError is 2. The
  // values still come from the same general table, so the 25 stored before is found, while the
  // pattern is no option of this mode and gives -1.
  bFCPingTest = 1;
  EXPECT_EQ(ValidateDiagnosticsParamName("TC"), 0);
  EXPECT_EQ(ValidateDiagnosticsParamName("OnError"), 2);
  EXPECT_EQ(GetUserDiagParamValue("TC"), 25);
  EXPECT_EQ(GetUserDiagParamValue("OE"), 0);
  EXPECT_EQ(GetUserDiagParamValue("DP"), -1);
  EXPECT_EQ(GetUserDiagParamValueStr("DP", text), -1);
}

TEST_F(DiagOptions, CountAgainstIncrement) {
  // The result is 0 for a usable pair, 1 for an unusable count or increment, 2 for a count below
  // the increment and -1 for a wrong second name. The order of the checks matters: 0 with 0 passes
  // because a continuous run is settled first, while 10 with 0 gives 1.
  struct Case {
    const char* count;
    const char* increment;
    const char* countName;
    const char* incrementName;
    int expected;
  } const cases[] = {
      {"0", "0", "tc", "ti", 0},    // continuous: the increment is not looked at
      {"5", "10", "tc", "ti", 2},   // fewer than one increment
      {"10", "0", "tc", "ti", 1},   // no increment
      {"10", "5", "tc", "ti", 0},
      {"10", "5", "ti", "ti", 1},   // the first name is not the count
      {"10", "5", "tc", "DP", -1},  // the second is not the increment
      {"10", "5", "xx", "ti", 1},   // unknown counts as row 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.count) + "/" + c.increment + " " + c.countName + "," + c.incrementName);
    AddUserDiagnosticsData("TC", c.count);
    AddUserDiagnosticsData("TI", c.increment);
    EXPECT_EQ(CompareUserDiagParamValue(c.countName, c.incrementName), c.expected);
  }
  // The ping tests' names reach the same rows.
  bCTPingTest = 1;
  AddUserDiagnosticsData("TC", "5");
  AddUserDiagnosticsData("TI", "10");
  // In this mode the count is row 0 and the increment row 1, and 5 against 10 must still be found
  // too small.
  EXPECT_EQ(CompareUserDiagParamValue("tc", "ti"), 2);
}

TEST_F(DiagOptions, ValueChecksPerTestCodeAndRow) {
  // The kind is the option row, but for the ping codes 2 to 4 it counts from the test count: 0 is
  // the count, 1 the increment, 2 the error policy, and 3 is already unknown and gives 60. A
  // pattern is checked as one character code, so 'g' fails as no hex digit. The menu flag changes
  // the count's wording to a lower limit of 1.
  struct Case {
    int kind;
    int value;
    unsigned test;
    int menu;
    int rc;
    const char* text;
  } const cases[] = {
      {0, 'A', 0, 0, 0, ""},
      {0, 'g', 1, 0, 48, "Data Pattern value must be in hex!"},
      {1, 65535, 0, 0, 0, ""},
      {1, 65536, 0, 0, 0, ""},
      {1, 2097512, 0, 0, 48, "Data Size value must be 8,16,32,64,128,256,512,1024,2048,4096,8192,16384,32768 or 65535 bytes!"},
      {1, 2097152, 0, 0, 48, "Data Size value must be 8,16,32,64,128,256,512,1024,2048,4096,8192,16384,32768 or 65535 bytes!"},
      {1, 256, 6, 0, 0, ""},
      {1, 128, 6, 0, 48, "Data Size value must be 256,512,1024 or 2048 bytes!"},
      {1, 256, 1, 0, 48, "Data Size value must be 8,16,32,64 or 128 bytes!"},
      {2, 65535, 0, 0, 0, ""},
      {2, 65536, 0, 0, 48, "Test Count value must be 0-65535!"},
      {2, 65536, 0, 1, 48, "Test count value must be from 1 to 65535!"},
      {2, 1001, 6, 0, 48, "Count value must be from 0 to 10000!"},
      {2, 1001, 6, 1, 48, "Test count value must be from 1 to 10000!"},
      {2, 10001, 1, 0, 48, "Test count value must be from 0 to 10000!"},
      {3, 61, 6, 0, 48, "Wait Interval value must be from 1 to 60!"},
      {3, 65536, 0, 0, 48, "Test Increment value must be 1-65535!"},
      {3, 10001, 1, 0, 48, "Test increment value must be from 1 to 10000!"},
      {4, 3, 0, 0, 48, "Error value must be 0 (Ignore), 1 (Stop) or 2 (Loop)!"},
      {5, 4, 0, 0, 0, ""},
      {5, 5, 0, 0, 48, "Invalid diagnostics loopback type (5)!"},
      {5, 6, 0, 0, 48, "Invalid diagnostics loopback type (6)!"},
      {6, -7, 0, 0, 0, ""},
      {7, 0, 0, 0, 60, "Invalid diagnostics option (value)!"},
      // The ping tests count their kinds from the test count.
      {0, 10001, 2, 1, 48, "Test count value must be from 1 to 10000!"},
      {0, 10001, 3, 0, 48, "Test count value must be from 0 to 10000!"},
      {1, 10001, 4, 0, 48, "Test increment value must be from 1 to 10000!"},
      {2, 3, 2, 0, 48, "Error value must be 0 (Ignore), 1 (Stop) or 2 (Loop)!"},
      {3, 1, 2, 0, 60, "Invalid diagnostics option (value)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "=" + std::to_string(c.value) + " test " + std::to_string(c.test));
    bMenu = c.menu;
    char message[256];
    // The check takes the room for its text from the length of the string already in the buffer,
    // as the next test shows. 255 characters are therefore filled in; an empty buffer would
    // receive no text at all.
    std::memset(message, 'x', sizeof message - 1);
    message[sizeof message - 1] = '\0';
    EXPECT_EQ(ValidateDiagnosticsParamValue(c.kind, c.value, message, c.test), c.rc);
    // The text is compared only for refusals; what an accepted value leaves in the buffer is not
    // fixed here.
    if (c.rc != 0) EXPECT_STREQ(message, c.text);
  }
}

TEST_F(DiagOptions, ValueCheckTextsStayWithinTheBuffer) {
  // Seven characters are in the buffer, so the refusal is cut to seven, "Error v", and the
  // terminator stays inside the array.
  char message[8] = "1234567";
  EXPECT_EQ(ValidateDiagnosticsParamValue(4, 9, message, 0), 48);
  EXPECT_STREQ(message, "Error v");
  // The array has four bytes, but its string is empty, so nothing is written. The result code
  // still reports the refusal.
  char empty[4] = "";
  EXPECT_EQ(ValidateDiagnosticsParamValue(4, 9, empty, 0), 48);
  EXPECT_STREQ(empty, "");
  // Value 1 is a valid error policy, so the 48 here comes from the missing buffer alone.
  EXPECT_EQ(ValidateDiagnosticsParamValue(4, 1, nullptr, 0), 48);
}

TEST_F(DiagOptions, ExtendedSizesAndMaxIoNeedTheirPreference) {
  char message[128] = "x";
  EXPECT_EQ(ValidateDiagnosticsParamValue(kRowLoopbackType, 5, message, 0), 48);
  EXPECT_EQ(ValidateDiagnosticsParamValue(kRowSize, 2097512, message, 0), 48);
  // The same two values refused above pass once the preference is on, so it is looked up when the
  // value is checked.
  prefs_.set("node.hba.diagnostics.extended.enable=1\n");
  EXPECT_EQ(ValidateDiagnosticsParamValue(kRowLoopbackType, 5, message, 0), 0);
  EXPECT_EQ(ValidateDiagnosticsParamValue(kRowSize, 2097512, message, 0), 0);
  // The preference admits the exact size 2097512; the nearby power of two, 2097152, stays refused.
  EXPECT_EQ(ValidateDiagnosticsParamValue(kRowSize, 2097152, message, 0), 48);
}

// Everything but the chip ID and the number is zero, so a test depends on no other device field.
SDMDevice port_of_chip(std::uint16_t deviceId, std::uint32_t instance) {
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = deviceId;
  d.DeviceNumber = instance;
  return d;
}

TEST_F(DiagOptions, RequestRecordSizes) {
  SDMDevice chip12 = port_of_chip(0x2532, 3);
  SDMDevice chip17 = port_of_chip(0x8021, 4);
  // The stored size is adapted to the test and the chip. Tests 1 and 2 are held to 128. The two
  // sizes around 64K are swapped for the one the chip takes: 65535 becomes 65536 on chip 17, and
  // 65536 becomes 65535 on chip 12 or without a device. Anything larger than 2097512 is cut to
  // that.
  struct Case {
    const char* what;
    SDMDevice* device;
    unsigned test;
    const char* size;
    int expected;
  } const cases[] = {
      {"read/write buffer caps at 128", &chip12, 1, "2048", 128},
      {"the pings too", nullptr, 2, "256", 128},
      {"65535 grows on chip 17", &chip17, 0, "65535", 65536},
      {"65536 shrinks on chip 12", &chip12, 0, "65536", 65535},
      {"no device counts as chip 12", nullptr, 0, "65536", 65535},
      {"the largest size", &chip12, 0, "3000000", 2097512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddUserDiagnosticsData("DS", c.size);
    DiagTestParams p{};
    CopyUserDiagnosticsDataToDiagTable(c.device, &p, c.test);
    EXPECT_EQ(p.DataSize, c.expected);
  }
  DiagTestParams p{};
  CopyUserDiagnosticsDataToDiagTable(&chip17, &p, 0);
  // The record takes its instance from the port's DeviceNumber, 4 for this one.
  EXPECT_EQ(p.Instance, 4u);
}

TEST_F(DiagOptions, RequestRecordPatternsAndModes) {
  // The pattern text decides the kind: 0 random, 1 to 3 the named patterns in any case, 4 the
  // customized bytes and 5 a hex byte repeated over all eight places. A single digit is enough, so
  // "7" gives 0x07.
  struct Case {
    const char* pattern;
    int custom;
    int kind;
    std::uint8_t first;
    int random;
  } const cases[] = {
      {"random", 0, 0, 0, 1}, {"CRPAT", 0, 1, 0, 0},  {"cjtpat", 0, 2, 0, 0},    {"CSPAT", 0, 3, 0, 0},
      {"A5", 0, 5, 0xA5, 0},  {"Custom", 1, 4, 0x11, 0}, {"7", 0, 5, 0x07, 0},
  };
  const std::uint8_t mine[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The random flag is a global that the copy sets, so it is cleared for each case; otherwise
    // the 1 of the first case would carry over to the next.
    g_bGenerateRandom = 0;
    bCustomPattern = c.custom;
    std::memcpy(CustomizedDataPattern, mine, sizeof mine);
    AddUserDiagnosticsData("DP", c.pattern);
    DiagTestParams p{};
    CopyUserDiagnosticsDataToDiagTable(nullptr, &p, 0);
    EXPECT_EQ(p.PatternKind, c.kind);
    EXPECT_EQ(g_bGenerateRandom, c.random);
    // Only kinds 4 and 5 have their bytes compared. For the random and named patterns the kind is
    // all that is checked here.
    if (c.kind == 5) {
      for (std::uint8_t b : p.DataPattern) EXPECT_EQ(b, c.first);
    } else if (c.kind == 4) {
      EXPECT_EQ(0, std::memcmp(p.DataPattern, mine, 8));
    }
  }
  AddUserDiagnosticsData("TC", "0");
  AddUserDiagnosticsData("TI", "7");
  AddUserDiagnosticsData("OE", "2");
  AddUserDiagnosticsData("LT", "5");
  DiagTestParams p{};
  CopyUserDiagnosticsDataToDiagTable(nullptr, &p, 0);
  EXPECT_EQ(p.TestCount, 0);
  // A stored count of 0 is what turns on continuous mode; it has no option row of its own.
  EXPECT_EQ(p.ContinuousMode, 1u);
  EXPECT_EQ(p.TestIncrement, 7);
  EXPECT_EQ(p.OnErrorPolicy, 2u);
  EXPECT_EQ(p.LoopbackType, 5u);
  EXPECT_EQ(p.DataIntegrityCheck, 1u);
}

TEST_F(DiagOptions, SettingsBannerOfTheLoopbackTest) {
  // The record is filled by hand rather than from the option table, so that it can hold a policy
  // such as 7, which has no wording.
  DiagTestParams p{};
  p.PatternKind = 5;
  std::memset(p.DataPattern, 0x5A, 8);
  p.DataSize = 512;
  // Continuous mode is why the number of tests is printed as N/A in the text below.
  p.ContinuousMode = 1;
  p.TestIncrement = 3;
  p.OnErrorPolicy = 7;  // no words: the line before is printed again
  p.LoopbackType = 3;
  SDMDevice converged = port_of_chip(0x8001, 2);
  fcmodeltest::Capture out;
  PrintDiagnosticsDataParams(nullptr, &p, 0);
  const std::string printed = out.take();
  EXPECT_EQ(printed,
            "--------------------\nDiagnostics Settings\n--------------------\n"
            "Diagnostic Mode          : Loopback\n"
            "Data Pattern             : 5A-5A-5A-5A-5A-5A-5A-5A\n"
            "Data Size (Bytes)        : 512\n"
            "Number of tests (1-65535): N/A\n"
            "Test Increment(1-65535)  : 3\n"
            "Test Increment(1-65535)  : 3\n"
            "Test Continuous          : ON\n"
            "Loopback Type            : External Loopback\n"
            "--------------------------------------------------------------------------------\n");
  // Chip family 15 and above call type 3 the ELS echo loopback.
  fcmodeltest::Capture again;
  PrintDiagnosticsDataParams(&converged, &p, 0);
  EXPECT_THAT(again.take(), testing::HasSubstr("Loopback Type            : ELS Echo Loopback\n"));
}

// The ELS echo settings are those the test runs with: the ELS echo table
// and the first destination named, with or without a port.
TEST_F(DiagOptions, TheElsEchoSettingsNameTheFirstDestination) {
  // Selecting code 6 first sends the two stores below to the ELS echo table, whose names are "-P"
  // and "-L".
  InitializeUserDiagnosticsTable(6);
  AddUserDiagnosticsData("-P", "A5");
  AddUserDiagnosticsData("-L", "512");
  // The two names differ only in their last byte, so the printed line shows which list entry was
  // taken.
  const std::uint8_t first[8] = {0x21, 0, 0, 0x02, 0x5A, 0x1E, 0x30, 0x01};
  const std::uint8_t second[8] = {0x21, 0, 0, 0x02, 0x5A, 0x1E, 0x30, 0x02};
  const std::uint8_t id[3] = {1, 2, 3};
  ASSERT_EQ(AddDiagnosticsElsEchoPingDestList(first, id, 1, 256, 1), 0);
  ASSERT_EQ(AddDiagnosticsElsEchoPingDestList(second, id, 1, 256, 1), 0);
  fcmodeltest::Capture out;
  EXPECT_EQ(DisplayDiagnosticSettings(nullptr, 6), 0);
  // The destination list is global, so it is emptied here before a later test can find these
  // entries.
  FreeDiagnosticsElsEchoPingList();
  const std::string shown = out.take();
  EXPECT_THAT(shown, testing::HasSubstr("Destination WWN          : 21-00-00-02-5A-1E-30-01\n"));
  EXPECT_THAT(shown, testing::HasSubstr("Data Pattern             : A5-A5-A5-A5-A5-A5-A5-A5\n"));
  EXPECT_THAT(shown, testing::HasSubstr("Data Size (Bytes)        : 512\n"));
  fcmodeltest::Capture again;
  // The mode line follows the code passed in: 1 prints the buffer test although the ELS echo flag
  // is still set from above.
  EXPECT_EQ(DisplayDiagnosticSettings(nullptr, 1), 0);
  EXPECT_THAT(again.take(), testing::HasSubstr("Diagnostic Mode          : R/W Buffer\n"));
}

TEST_F(DiagOptions, RandomPatternBytesAndIndex) {
  // The generator seeds itself from the clock's second. A virtual clock keeps both calls in the
  // same second, which the real clock could not promise.
  zv::VirtualClock clock;
  zv::set_clock(&clock);
  std::uint32_t a[8], b[8];
  GenerateRandomPattern(a);
  GenerateRandomPattern(b);
  // Put back before the checks, because the clock is a local object and the global must not point
  // to it after the test ends.
  zv::set_clock(nullptr);
  for (int i = 0; i < 8; ++i) {
    // Each 32-bit element carries a single byte value, so anything from 256 up would be lost when
    // used as a pattern byte.
    EXPECT_LT(a[i], 256u);
    // Reseeded from the same second: the same pattern.
    EXPECT_EQ(a[i], b[i]);
  }
  const int index = GenerateIndex();
  // Only the range is checked, since the value is random; 8 itself is allowed, so there are nine
  // possible results.
  EXPECT_GE(index, 0);
  EXPECT_LE(index, 8);
}

}  // namespace
