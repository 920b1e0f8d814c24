/*
 * Declares the path from a device's statistics record to the screen, and the baseline that makes a
 * reset visible without clearing the device. A reset reads the current record and stores it behind
 * a STATS_BASELINE_HEADER; a later display reads the record again, subtracts the stored one if its
 * header matches, and prints the result. Undoing a reset just removes the file. Records must be in
 * host order before they are compared, subtracted or printed, which the get_current functions see
 * to.
 */
#pragma once
// Port statistics: the four chip generations' records read in host order,
// the reset baselines kept under /tmp, and their display.
#include <cstddef>
#include <cstdint>

#include "sdstats.h"

extern "C" {

// The header in front of the record in a baseline file; host-order words.
#pragma pack(push, 1)
struct STATS_BASELINE_HEADER {
  std::uint32_t signature;
  // Model and instance tie the file to one port, so a baseline taken on other hardware is
  // rejected.
  std::uint32_t hbaModel;
  std::uint32_t tableInst;
  std::uint32_t version;
  // Written as zero and not compared on reading.
  std::uint32_t reserved[2];
};
#pragma pack(pop)
// The header is written and read as raw bytes, so a change of size or order would misread existing
// files.
static_assert(sizeof(STATS_BASELINE_HEADER) == 24);
static_assert(offsetof(STATS_BASELINE_HEADER, version) == 12);

int hbaDiag_chg_endian(std::uint8_t* buffer, unsigned length);

int stats_4010_get_current(int instance, STATISTICSISCSI* record);
int stats_4022_get_current(int instance, STATISTICSISCSIEXT* record);
int stats_4032_get_current(int instance, STATISTICSISCSI4032* record);
int stats_8242_get_current(int instance, STATISTICSISCSI8242* record);

void fixEndianStats(STATISTICSISCSI* record);
void fixEndianStats4022(STATISTICSISCSIEXT* record);
void fixEndianStats4032(STATISTICSISCSI4032* record);
void fixEndianStats8242(STATISTICSISCSI8242* record);

// Returns a shared static buffer that the next call overwrites.
const char* stats_get_reset_file_name(int tableInst, int level);
void mksign(STATS_BASELINE_HEADER* header, std::uint32_t hbaModel, std::uint32_t tableInst);
int stats_set_stats(const char* path, const STATS_BASELINE_HEADER* header, const void* record, std::uint32_t length);
int stats_get_stats(const char* path, const STATS_BASELINE_HEADER* expected, void* record, std::uint32_t length);

// Both subtractions stop at 0 instead of wrapping.
std::uint64_t stats_A_minus_B(std::uint64_t a, std::uint64_t b);
std::uint32_t stats_A_minus_B_v2(std::uint32_t a, std::uint32_t b);
int stats_4010_neg_cnt(const STATISTICSISCSI* current, const STATISTICSISCSI* baseline);
int stats_4022_neg_cnt(const STATISTICSISCSIEXT* current, const STATISTICSISCSIEXT* baseline);
int stats_4032_neg_cnt(const STATISTICSISCSI4032* current, const STATISTICSISCSI4032* baseline);
int stats_8242_neg_cnt(const STATISTICSISCSI8242* current, const STATISTICSISCSI8242* baseline, int level);
int stats_4010_diff(STATISTICSISCSI* out, const STATISTICSISCSI* current, const STATISTICSISCSI* baseline);
int stats_4022_diff(STATISTICSISCSIEXT* out, const STATISTICSISCSIEXT* current, const STATISTICSISCSIEXT* baseline);
int stats_4032_diff(STATISTICSISCSI4032* out, const STATISTICSISCSI4032* current,
                    const STATISTICSISCSI4032* baseline);
int stats_8242_diff(STATISTICSISCSI8242* out, const STATISTICSISCSI8242* current,
                    const STATISTICSISCSI8242* baseline, int level);

int stats_reset_statistics_implementation(int instance, int level);
int stats_UNreset_statistics_implementation(int instance, int level);
int stats_reset(void);
int stats_4032_set_reset_values(void);

// Subtracts the baseline only when baselineFlag is exactly 1.
int stats_displayStatsByInst(int instance, int baselineFlag, int level);
int stats_display_statistics_implementation(int instance, int level);
void displayStatsForUsers(const STATISTICSISCSI* record);
void displayStatsByField(const STATISTICSISCSI* record);
void displayStatsForUsers4022(const STATISTICSISCSIEXT* record, int level);
void displayStatsForUsers4032(const STATISTICSISCSI4032* record, int level);
void displayStatsForUsers8242(const STATISTICSISCSI8242* record, int level);

}  // extern "C"
