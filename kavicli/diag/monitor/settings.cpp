/*
 * Keeps the monitor options as text in one shared table and turns them into numbers only when a
 * caller asks. The name and range checks stand apart from the store: AddUserDataForHBAStatistics
 * runs neither, so a caller that wants them must call them first. Readers find a row by name or
 * alias, while the printed settings and the name check stop at the first three rows.
 */
#include "diag/monitor/settings.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/print.h"
#include "core/utils.h"

namespace {

// The start values differ from the defaults the settings menus restore.
constexpr UserStatParamEntry kStart[5] = {
    {"AutoPoll", "AP", "10"}, {"SetRate", "SR", "20"}, {"LogToFile", "LF", "N/A"},
    {"LowAlarm", "LO", "3"},  {"HiAlarm", "HI", "80"},
};

}  // namespace

extern "C" {
UserStatParamEntry UserHBAStatTable[5] = {
    {"AutoPoll", "AP", "10"}, {"SetRate", "SR", "20"}, {"LogToFile", "LF", "N/A"},
    {"LowAlarm", "LO", "3"},  {"HiAlarm", "HI", "80"},
};
}

namespace {

bool names(const UserStatParamEntry& row, const char* name) {
  return striscmp(row.alias, name) == 0 || striscmp(row.name, name) == 0;
}

}  // namespace

namespace zvmonitor {

int leading_number(const char* text) {
  long long n = 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Digits are no longer added once n reaches 0x7FFFFFFF, so a text of any length cannot overflow
  // the long long. "4294967296" ends as 2147483647, and "12abc" as 12.
  for (; *p >= '0' && *p <= '9'; ++p)
    if (n < 0x7FFFFFFF) n = n * 10 + (*p - '0');
  if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  return static_cast<int>(negative ? -n : n);
}

void reset_user_stat_table() { std::memcpy(UserHBAStatTable, kStart, sizeof kStart); }

void time_text(std::int64_t seconds, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return;
  // Hour 12 is afternoon and hour 0 is twelve in the morning.
  const char* suffix = tm.tm_hour >= 12 ? "PM" : "AM";
  // The suffix was taken from the 24-hour value, so the hour may change only now: 13 becomes 1, 0
  // becomes 12, and 12 stays.
  if (tm.tm_hour > 12) tm.tm_hour -= 12;
  if (tm.tm_hour == 0) tm.tm_hour = 12;
  char date[64];
  if (asctime_r(&tm, date) == nullptr) return;
  // asctime_r puts the time of day at character 11, eight characters long, after the weekday,
  // month and day.
  std::snprintf(out, size, "%.8s %s", date + 11, suffix);
}

}  // namespace zvmonitor

extern "C" {

int ValidateHBAStatisticsParamName(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < 3; ++i)
    if (names(UserHBAStatTable[i], name)) return i;
  return -1;
}

// The parameter is unsigned, so a negative number converted to it becomes huge and fails the upper
// bound.
int ValidateHBAStatisticsParamValue(int index, std::uint32_t value, char* message) {
  const auto refuse = [message](const char* text) {
    if (message != nullptr) std::strcpy(message, text);
    return 52;
  };
  switch (index) {
    case 0: return value <= 256 ? 0 : refuse("Auto Poll value must be 0-256 (0=Auto)!");
    case 1: return value >= 5 && value <= 30 ? 0 : refuse("Polling Rate interval must be 5-30 (Seconds)!");
    case 2: return 0;
    default: return 52;
  }
}

int AddUserDataForHBAStatistics(const char* name, const char* value, int rows) {
  if (name == nullptr || value == nullptr) return rows;
  // A longer text would run past the field; the caller's value is refused whole.
  if (std::strlen(value) >= sizeof UserHBAStatTable[0].value) return rows;
  for (int i = 0; i < rows && i < 5; ++i)
    if (names(UserHBAStatTable[i], name)) std::strcpy(UserHBAStatTable[i].value, value);
  return rows;
}

// The buffer must hold a whole value field, 320 bytes, since the row is copied without a length. A
// value without digits, such as "N/A", gives 0 and not -1.
int GetStatisticsUserConfig(const char* name, char* buffer) {
  if (name == nullptr || buffer == nullptr) return -1;
  int result = -1;
  for (const UserStatParamEntry& row : UserHBAStatTable) {
    if (!names(row, name)) continue;
    std::strcpy(buffer, row.value);
    result = zvmonitor::leading_number(buffer);
  }
  return result;
}

void PrintUserDataForHBAStatistics(void) {
  tcfxPrint("---------------------------------------");
  tcfxPrint("Monitoring Settings");
  tcfxPrint("---------------------------------------");
  char line[400];
  for (int i = 0; i < 3; ++i) {
    const UserStatParamEntry& row = UserHBAStatTable[i];
    std::snprintf(line, sizeof line, "%.19s (%.2s): %.319s", row.name, row.alias, row.value);
    tcfxPrint(line);
  }
}

void ResetDefaultUserStatSettings(void) {
  AddUserDataForHBAStatistics("AP", "10", 5);
  AddUserDataForHBAStatistics("SR", "5", 5);
  AddUserDataForHBAStatistics("LF", "N/A", 5);
  AddUserDataForHBAStatistics("LO", "30", 5);
  AddUserDataForHBAStatistics("HI", "120", 5);
}

}  // extern "C"
