/*
 * Stands in for a flash card held in memory, so update code can run without hardware. Each flash
 * callback gets its FakeCard through portID, notes the call, then returns the failure the test has
 * set up or copies bytes to or from the card's regions. register_device() puts these callbacks in
 * a device row together with a logger for the chosen tag. The loggers append to one process-wide
 * list, which logged() searches.
 */
#include "fake_flash.h"

#include <cstdlib>
#include <cstring>

namespace zvfutest {
namespace {

// The cast is unchecked: portID must point to a live FakeCard.
FakeCard& card_of(void* portID) { return *static_cast<FakeCard*>(portID); }

ZVFU_STATUS read_region(void* portID, std::uint32_t region, std::uint32_t bufLen, std::uint8_t* buf) {
  FakeCard& c = card_of(portID);
  // Noted before any failure check, so refused reads show up in calls too.
  c.calls.push_back("read " + std::to_string(region));
  if (c.failing_reads.count(region)) return ZVFU_STATUS_ERROR_READ_FLASH;
  auto it = c.regions.find(region);
  // The length must match the region exactly; partial reads fail and leave buf untouched.
  if (it == c.regions.end() || it->second.size() != bufLen) return ZVFU_STATUS_ERROR_READ_FLASH;
  std::memcpy(buf, it->second.data(), bufLen);
  return ZVFU_STATUS_SUCCESS;
}

ZVFU_STATUS write_region(void* portID, std::uint32_t region, std::uint32_t bufLen, std::uint8_t* buf) {
  FakeCard& c = card_of(portID);
  c.calls.push_back("write " + std::to_string(region));
  // A failure the test asked for and a wrong region or length return different statuses, so a test
  // can tell them apart.
  if (c.failing_writes.count(region)) return ZVFU_STATUS_ERROR_UPDATE_VPD_REGION;
  auto it = c.regions.find(region);
  if (it == c.regions.end() || it->second.size() != bufLen) return ZVFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION;
  std::memcpy(it->second.data(), buf, bufLen);
  return ZVFU_STATUS_SUCCESS;
}

ZVFU_STATUS layout_table(void* portID, ZVFU_FLASH_LAYOUT_TABLE** ppFLT, std::uint32_t* pFltSize) {
  FakeCard& c = card_of(portID);
  c.calls.push_back("layout");
  if (c.layout == FakeCard::Layout::Status) return c.layout_status;
  // Reports success and a size but leaves *ppFLT as the caller set it.
  if (c.layout == FakeCard::Layout::NullTable) {
    *pFltSize = 64;
    return ZVFU_STATUS_SUCCESS;
  }
  const std::uint32_t rows = static_cast<std::uint32_t>(c.regions.size() + c.extra_rows.size());
  // An 8-byte header, then 8 bytes per row: three rows make 32 bytes, and ShortTable reports 24.
  const std::uint32_t size = 8 + 8 * rows;
  // Heap memory that the fake never frees; it passes to the caller.
  auto* t = static_cast<std::uint8_t*>(std::calloc(size < 16 ? 16 : size, 1));
  std::memcpy(t, &size, 4);
  std::memcpy(t + 4, &rows, 4);
  std::size_t at = 8;
  for (const auto& [code, bytes] : c.regions) {
    const std::uint32_t len = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(t + at, &code, 4);
    std::memcpy(t + at + 4, &len, 4);
    at += 8;
  }
  // These rows are listed in the table without adding any region contents to the card.
  for (const auto& [code, len] : c.extra_rows) {
    std::memcpy(t + at, &code, 4);
    std::memcpy(t + at + 4, &len, 4);
    at += 8;
  }
  *ppFLT = reinterpret_cast<ZVFU_FLASH_LAYOUT_TABLE*>(t);
  // The table says it has every row; the reported size may hold fewer.
  *pFltSize = c.layout == FakeCard::Layout::SizeZero ? 0 : c.layout == FakeCard::Layout::ShortTable ? size - 8 : size;
  return ZVFU_STATUS_SUCCESS;
}

ZVFU_STATUS firmware_version(void* portID, std::uint32_t* pMajor, std::uint32_t* pMinor, std::uint32_t* pSub) {
  FakeCard& c = card_of(portID);
  c.calls.push_back("version");
  // Fails before the outputs are written.
  if (c.running_fails) return ZVFU_STATUS_FAIL;
  *pMajor = c.running[0], *pMinor = c.running[1], *pSub = c.running[2];
  return ZVFU_STATUS_SUCCESS;
}

// The callback receives no context argument, so the tag is compiled into a separate function for
// each log.
template <int Tag>
void log_to(std::int32_t level, const char* text) {
  log_lines().push_back({Tag, level, text});
}

zvfuLogMsg_t log_callback(int tag) {
  switch (tag) {
    case 1: return log_to<1>;
    case 2: return log_to<2>;
    case 3: return log_to<3>;
    default: return log_to<0>;
  }
}

}  // namespace

// Regions start as 0xFF, the way erased flash reads.
FakeCard card_with_usual_layout() {
  FakeCard c;
  c.regions[0x2E] = std::vector<std::uint8_t>(0x2000, 0xFF);  // NIC boot code
  c.regions[0x71] = std::vector<std::uint8_t>(0x400, 0xFF);   // board configuration
  c.regions[0x74] = std::vector<std::uint8_t>(0x8000, 0xFF);  // firmware
  return c;
}

ZVFU_STATUS register_device(std::uint32_t deviceID, int log_tag) {
  DEVICE_UPDATE_FUNCTIONS row{deviceID, read_region, write_region, layout_table, log_callback(log_tag),
                              firmware_version};
  return zv::fu::zvfuRegisterDevice(row);
}

std::vector<LogLine>& log_lines() {
  // Lives for the whole process, so tests must clear it themselves.
  static std::vector<LogLine> lines;
  return lines;
}

// Matches any part of a line and ignores its level.
bool logged(int tag, const std::string& part) {
  for (const LogLine& l : log_lines())
    if (l.tag == tag && l.text.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace zvfutest
