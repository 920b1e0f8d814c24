#pragma once
// The settings every port monitor reads (samples per run, seconds between
// samples, log file, temperature alarms) and the time text of a sample.
#include <cstddef>
#include <cstdint>

// One monitor option: name, two-letter alias and its value as text.
typedef struct UserStatParamEntry {
  char name[20];
  char alias[3];
  char value[320];
} UserStatParamEntry;
static_assert(sizeof(UserStatParamEntry) == 343, "UserStatParamEntry");

extern "C" {

// AutoPoll, SetRate, LogToFile, LowAlarm, HiAlarm.
extern UserStatParamEntry UserHBAStatTable[5];

// The row 0-2 of a statistics option by name or alias (any case), or -1.
int ValidateHBAStatisticsParamName(const char* name);
// 0 when value fits row index; else 52 with the reason in message (when
// given) for AutoPoll and SetRate.
int ValidateHBAStatisticsParamValue(int index, std::uint32_t value, char* message);
// Stores value in every matching row among the first rows; returns rows. A
// value that does not fit the field is refused: nothing is stored.
int AddUserDataForHBAStatistics(const char* name, const char* value, int rows);
// The number in the last matching row's value, copied into buffer; -1 when
// no row matches or buffer is null.
int GetStatisticsUserConfig(const char* name, char* buffer);
void PrintUserDataForHBAStatistics(void);
void ResetDefaultUserStatSettings(void);

}  // extern "C"

namespace zvmonitor {

// The 12-hour time of day of a sample, "hh:mm:ss AM" or "... PM", in local
// time; empty when the local time cannot be had.
void time_text(std::int64_t seconds, char* out, std::size_t size);

// The decimal number at the start of a value text, 0 when none; held
// within the int range.
int leading_number(const char* text);

// Puts the table back to its start values (tests).
void reset_user_stat_table();

}  // namespace zvmonitor
