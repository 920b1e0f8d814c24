// Statistics baselines: arbitrary file bytes through the baseline reader for
// each model, and arbitrary records through the comparison and subtraction.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "diag/stats/stats.h"
#include "fuzz_support.h"

namespace {

template <typename R>
R record_from(const std::uint8_t* data, std::size_t size, std::size_t skip) {
  R r{};
  // Input shorter than the record leaves the tail zero: 100 bytes for a 360-byte record fill the
  // first 100. R must be trivially copyable.
  if (size > skip) std::memcpy(&r, data + skip, std::min(sizeof r, size - skip));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  if (size < 1) return 0;
  static const std::uint32_t models[] = {0x4010, 0x4022, 0x4032, 0x8242, 0x8342, 0x8442, 0x4000};
  const std::uint32_t model = models[data[0] % 7];
  const std::uint32_t lengths[] = {360, 936, 1048, 1040, 1040, 1040, 64};
  // Runs parallel to models, so both tables need the same order and count. A first byte of 9 gives
  // index 2: model 0x4032 with length 1048.
  const std::uint32_t length = lengths[data[0] % 7];
  const std::string path =
      tcixfuzz::write_file(tcixfuzz::scratch_dir() + "/baseline.bin", data + 1, size - 1);
  STATS_BASELINE_HEADER expected;
  // The upper five bits of the same byte give a value from 0 to 31.
  mksign(&expected, model, data[0] >> 3);
  // Sized to exactly length, so that a write past the end leaves the heap block and can be
  // noticed.
  std::vector<std::uint8_t> record(length, 0);
  stats_get_stats(path.c_str(), &expected, record.data(), length);

  // Two records from the input, compared and subtracted at both levels.
  const std::size_t half = (size - 1) / 2;
  auto a4010 = record_from<STATISTICSISCSI>(data + 1, half, 0);
  auto b4010 = record_from<STATISTICSISCSI>(data + 1 + half, size - 1 - half, 0);
  STATISTICSISCSI o4010{};
  stats_4010_neg_cnt(&a4010, &b4010);
  stats_4010_diff(&o4010, &a4010, &b4010);
  fixEndianStats(&o4010);
  auto a4022 = record_from<STATISTICSISCSIEXT>(data + 1, half, 0);
  auto b4022 = record_from<STATISTICSISCSIEXT>(data + 1 + half, size - 1 - half, 0);
  STATISTICSISCSIEXT o4022{};
  stats_4022_neg_cnt(&a4022, &b4022);
  stats_4022_diff(&o4022, &a4022, &b4022);
  fixEndianStats4022(&o4022);
  auto a4032 = record_from<STATISTICSISCSI4032>(data + 1, half, 0);
  auto b4032 = record_from<STATISTICSISCSI4032>(data + 1 + half, size - 1 - half, 0);
  STATISTICSISCSI4032 o4032{};
  stats_4032_neg_cnt(&a4032, &b4032);
  stats_4032_diff(&o4032, &a4032, &b4032);
  fixEndianStats4032(&o4032);
  auto a8242 = record_from<STATISTICSISCSI8242>(data + 1, half, 0);
  auto b8242 = record_from<STATISTICSISCSI8242>(data + 1 + half, size - 1 - half, 0);
  for (int level : {0, 1}) {
    // Fresh for each level, so that values left by level 0 cannot show up in the level 1 result.
    STATISTICSISCSI8242 o8242{};
    stats_8242_neg_cnt(&a8242, &b8242, level);
    stats_8242_diff(&o8242, &a8242, &b8242, level);
    displayStatsForUsers8242(&o8242, level);
  }
  // Shows the 4010 difference after fixEndianStats has worked on it in place.
  displayStatsByField(&o4010);
  return 0;
}
