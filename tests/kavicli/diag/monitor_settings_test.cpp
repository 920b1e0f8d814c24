// The monitors' settings table, the time text of a sample, the throughput
// rate and the log file a LogToFile value names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "diag/monitor/hbastats.h"
#include "diag/monitor/linkstatus.h"
#include "diag/monitor/monitorloop.h"
#include "diag/monitor/settings.h"

namespace {

// The statistics settings are one global table, so each test starts from its start values and
// leaves them behind. The link status table is not covered; the test that uses it resets it
// itself.
class MonitorSettings : public testing::Test {
 protected:
  void SetUp() override { zvmonitor::reset_user_stat_table(); }
  void TearDown() override { zvmonitor::reset_user_stat_table(); }
};

TEST_F(MonitorSettings, ValuesAreCheckedPerRow) {
  // The index is the table row: 0 the poll count, 1 the rate, 2 the log file, which takes any
  // number. Row 3, the first alarm, is refused with 52 but without a text, so a caller cannot rely
  // on a message being there.
  struct Case {
    int index;
    std::uint32_t value;
    int result;
    const char* message;
  };
  const Case cases[] = {
      {0, 256, 0, ""},
      {0, 0, 0, ""},
      {0, 257, 52, "Auto Poll value must be 0-256 (0=Auto)!"},
      {1, 5, 0, ""},
      {1, 30, 0, ""},
      {1, 4, 52, "Polling Rate interval must be 5-30 (Seconds)!"},
      {1, 31, 52, "Polling Rate interval must be 5-30 (Seconds)!"},
      {2, 0xFFFFFFFFu, 0, ""},
      {3, 10, 52, ""},
  };
  for (const Case& c : cases) {
    // Emptied for every case, so an expected "" means that the check wrote nothing.
    char message[128] = "";
    EXPECT_EQ(ValidateHBAStatisticsParamValue(c.index, c.value, message), c.result) << c.index << " " << c.value;
    EXPECT_STREQ(message, c.message) << c.index << " " << c.value;
  }
}

TEST_F(MonitorSettings, NamesAndAliasesFindTheirRows) {
  // Full names and aliases match in any case, and the result is the row's index rather than a
  // success code.
  for (const char* name : {"autopoll", "AutoPoll", "AP", "ap"}) EXPECT_EQ(ValidateHBAStatisticsParamName(name), 0);
  EXPECT_EQ(ValidateHBAStatisticsParamName("sr"), 1);
  EXPECT_EQ(ValidateHBAStatisticsParamName("LogToFile"), 2);
  // The alarms are the temperature monitor's, yet the lookup finds them.
  EXPECT_EQ(ValidateHBAStatisticsParamName("LowAlarm"), -1);
  char value[320] = "untouched";
  // The return value is the stored text read as a number, and the text itself is copied out. "N/A"
  // reads as 0, so 0 alone does not tell a text from a real zero.
  EXPECT_EQ(GetStatisticsUserConfig("LowAlarm", value), 3);
  EXPECT_STREQ(value, "3");
  EXPECT_EQ(GetStatisticsUserConfig("LF", value), 0);
  EXPECT_STREQ(value, "N/A");
  std::strcpy(value, "untouched");
  EXPECT_EQ(GetStatisticsUserConfig("nothing", value), -1);
  EXPECT_STREQ(value, "untouched");
  // AP exists, so this -1 comes from the null buffer and not from the name.
  EXPECT_EQ(GetStatisticsUserConfig("AP", nullptr), -1);
}

TEST_F(MonitorSettings, StoresReachOnlyTheRowsAsked) {
  // The last argument limits how many rows are searched. HI is row 4, so a limit of 3 leaves it at
  // 80 and a limit of 5 reaches it. Both calls return the limit itself, so the result does not
  // tell whether anything was stored.
  EXPECT_EQ(AddUserDataForHBAStatistics("HI", "99", 3), 3);
  EXPECT_STREQ(UserHBAStatTable[4].value, "80");
  EXPECT_EQ(AddUserDataForHBAStatistics("hi", "99", 5), 5);
  EXPECT_STREQ(UserHBAStatTable[4].value, "99");
  // A value longer than the field holds is refused whole.
  const std::string longest(319, 'a');
  AddUserDataForHBAStatistics("LF", longest.c_str(), 3);
  EXPECT_EQ(std::string(UserHBAStatTable[2].value), longest);
  AddUserDataForHBAStatistics("LF", (longest + "b").c_str(), 3);
  EXPECT_EQ(std::string(UserHBAStatTable[2].value), longest);
}

TEST_F(MonitorSettings, LinkStatusSettingsHaveTheirOwnTable) {
  zvmonitor::reset_link_stat_table();
  char value[320] = "untouched";
  EXPECT_EQ(GetLinkStatusUserConfig("sr", value), 5);
  // This table has no alarm rows. The failed lookup leaves the buffer alone, so the "5" of the
  // lookup before is still there.
  EXPECT_EQ(GetLinkStatusUserConfig("HiAlarm", value), -1);
  EXPECT_STREQ(value, "5");
  AddUserDataForLinkStatus("autopoll", "0");
  EXPECT_EQ(GetLinkStatusUserConfig("AP", value), 0);
  EXPECT_STREQ(UserHBAStatTable[0].value, "10") << "the statistics table is another";
  AddUserDataForLinkStatus("LF", std::string(320, 'a').c_str());
  EXPECT_STREQ(UserLinkStatTable[2].value, "N/A");
  zvmonitor::reset_link_stat_table();
}

TEST_F(MonitorSettings, ResetDefaultsAreNotTheStartValues) {
  EXPECT_STREQ(UserHBAStatTable[1].value, "20");
  ResetDefaultUserStatSettings();
  const char* expected[] = {"10", "5", "N/A", "30", "120"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(UserHBAStatTable[i].value, expected[i]) << i;
}

TEST(MonitorTimeText, TwelveHourClock) {
  // The text is copied at once because setenv may invalidate the pointer getenv returned. The
  // pointer is used later only to tell whether TZ was set at all.
  const char* saved = std::getenv("TZ");
  const std::string before = saved != nullptr ? saved : "";
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the changed TZ; without UTC the expected hours would depend on the
  // machine's zone.
  tzset();
  constexpr std::int64_t kMidnight = 1699920000;  // 2023-11-14 00:00:00 UTC
  struct Case {
    std::int64_t at;
    const char* text;
  };
  // Covers the turns of the clock: hour 0 and hour 12 both print as 12, with AM and PM, and hour
  // 13 becomes 01.
  const Case cases[] = {
      {kMidnight + 5 * 60, "12:05:00 AM"},
      {kMidnight + 9 * 3600 + 7, "09:00:07 AM"},
      {kMidnight + 12 * 3600 + 30 * 60, "12:30:00 PM"},
      {kMidnight + 13 * 3600, "01:00:00 PM"},
      {kMidnight + 23 * 3600 + 59 * 60 + 59, "11:59:59 PM"},
  };
  for (const Case& c : cases) {
    char text[32];
    zvmonitor::time_text(c.at, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  // A TZ that was not set is removed again, since an empty TZ is not the same as none.
  if (saved != nullptr)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(MonitorRates, BytesPerSecondHoldsBelowTwoToThe32) {
  // The first argument counts units of 1048576 bytes: 200 * 1048576 / 10 = 20971520. 4095 over one
  // second still fits in 32 bits, 5000 would be 5242880000 and is held at 4294967295, and zero
  // seconds gives 0 instead of a division.
  EXPECT_EQ(zvmonitor::bytes_per_second(200, 10), 20971520u);
  EXPECT_EQ(zvmonitor::bytes_per_second(4095, 1), 4293918720u);
  EXPECT_EQ(zvmonitor::bytes_per_second(5000, 1), 4294967295u);
  EXPECT_EQ(zvmonitor::bytes_per_second(5000, 0), 0u);
}

TEST(MonitorLogName, EndsInCsv) {
  // Only a csv extension in any case is kept as it is. Another extension gets "csv" put straight
  // behind it, a name without one gets ".csv", and "stat." already has its dot. An empty value or
  // "n/a" in any case gives no name, which means no log file.
  struct Case {
    const char* value;
    const char* name;
  };
  const Case cases[] = {
      {"stats.txt", "stats.txtcsv"}, {"stats", "stats.csv"}, {"Stats.CSV", "Stats.CSV"},
      {"stat.", "stat.csv"},         {"n/a", ""},            {"N/A", ""},
      {"", ""},
      // The whole name but for the blanks around it: cut at a blank, the
      // run would empty another file.
      {"  links more", "links more.csv"}, {"s p.csv", "s p.csv"}, {"s p.log \t\n", "s p.logcsv"},
      // The extension is the file's own, never a folder's.
      {"w/my.dir/stat", "w/my.dir/stat.csv"}, {"w/my.dir/stat.CSV", "w/my.dir/stat.CSV"},
  };
  for (const Case& c : cases) EXPECT_EQ(zvmonitor::log_file_name(c.value), c.name) << c.value;
  // A long name stays whole: cut, it would name another file.
  EXPECT_EQ(zvmonitor::log_file_name(std::string(300, 'x').c_str()), std::string(300, 'x') + ".csv");
}

}  // namespace
