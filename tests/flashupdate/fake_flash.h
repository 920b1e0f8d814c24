#pragma once
// A card's flash in memory behind the callbacks a user of the library
// registers. portID points at the FakeCard, so one row per device ID serves
// every test; each call is recorded and the layout callback fails on demand.
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "zvfu_lib.h"

namespace zvfutest {

struct FakeCard {
  enum class Layout { Good, Status, NullTable, SizeZero, ShortTable };
  std::map<std::uint32_t, std::vector<std::uint8_t>> regions;  // code -> contents, in layout order
  Layout layout = Layout::Good;
  ZVFU_STATUS layout_status = ZVFU_STATUS_ERROR_READ_FLT_IMAGE;
  std::vector<std::string> calls;
  std::set<std::uint32_t> failing_reads;   // region codes whose read fails
  std::set<std::uint32_t> failing_writes;  // region codes whose write fails
  // Rows the layout lists after those of regions: code and size, no contents.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> extra_rows;
  std::uint32_t running[3] = {5, 4, 3};  // the running firmware's version
  bool running_fails = false;
};

// A card with the regions of a converged adapter's usual layout.
FakeCard card_with_usual_layout();

// Registers deviceID with the fake callbacks and a log callback that tags
// every line with log_tag.
ZVFU_STATUS register_device(std::uint32_t deviceID, int log_tag);

// The tag every test gives the device IDs of the library's families. The
// first registration of an ID wins for the whole process, so tests that
// run together in one program must agree on it; tests of the registration
// itself use IDs of their own.
inline constexpr int kCardLog = 2;

struct LogLine {
  int tag;
  int level;
  std::string text;
};
std::vector<LogLine>& log_lines();
// True when some line of the tag contains part.
bool logged(int tag, const std::string& part);

}  // namespace zvfutest
