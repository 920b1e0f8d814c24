// What one event fetch hands over, and the API code of each driver code.
#include <gtest/gtest.h>

#include <vector>

#include "sdmapi.h"
#include "events/zv_event.h"
#include "events/zv_aen.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kRecord = 262158;

std::uint32_t u32_at(const Bytes& b, std::size_t off) {
  // Lowest byte first: 11 80 00 00 reads as 0x8011. The checked at() throws on an offset past the
  // end.
  return static_cast<std::uint32_t>(b.at(off) | b.at(off + 1) << 8 | b.at(off + 2) << 16 | b.at(off + 3) << 24);
}

// A fetch record whose driver claims `filled` bytes of n events.
Bytes answer(std::uint16_t filled, std::uint32_t n) {
  Bytes r(kRecord, 0);
  // The byte count sits at offsets 8 and 9, low byte first. It is set apart from n, so a case can
  // claim more or less than is there.
  r[8] = static_cast<std::uint8_t>(filled);
  r[9] = static_cast<std::uint8_t>(filled >> 8);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Events start at offset 10 and take 16 bytes each, so event 3 begins at 58.
    std::size_t at = 10 + 16 * i;
    r[at] = 0x11;
    r[at + 1] = 0x80;
    r[at + 4] = static_cast<std::uint8_t>(i);  // told apart by the first payload byte
    r[at + 8] = 0xEE;                          // whatever the driver left in the host number
  }
  return r;
}

TEST(AenAnswer, OnlyWholeEventsTheDriverFilledComeAndAtMostSixtyFour) {
  struct Case {
    const char* what;
    std::uint16_t filled;
    std::uint32_t events_present;
    std::uint32_t bytes;
  } cases[] = {
      {"none", 0, 3, 0},
      {"three", 48, 3, 48},
      {"half an event more", 56, 4, 48},
      {"more than the 1024 offered", 0xFFFF, 200, 1024},
      {"exactly the offer", 1024, 64, 1024},
  };
  for (const Case& c : cases) {
    Bytes out(ZV_AEN_BUF_SIZE + 16, 0xA5);
    // The host number has a bit above the low 32, so each event must carry 7, written over the
    // driver's 0xEE. A claim of 56 bytes is cut to 48, three whole events, and 0xFFFF to 1024.
    std::uint32_t n = zv::fcdrv::take_aen_answer(answer(c.filled, c.events_present), 0x100000007ULL,
                                                 std::span<std::uint8_t, ZV_AEN_BUF_SIZE>(out.data(), ZV_AEN_BUF_SIZE));
    ASSERT_EQ(n, c.bytes) << c.what;
    for (std::uint32_t i = 0; i < n / 16; ++i) {
      EXPECT_EQ(u32_at(out, 16 * i), 0x8011u) << c.what;
      EXPECT_EQ(out[16 * i + 4], i) << c.what << ": in the driver's order";
      EXPECT_EQ(u32_at(out, 16 * i + 8), 7u) << c.what << ": the low 32 bits of the port's host number";
    }
    EXPECT_EQ(out[n], 0xA5) << c.what << ": nothing past what was taken";
    EXPECT_EQ(out[ZV_AEN_BUF_SIZE], 0xA5) << c.what;
  }
  Bytes out(ZV_AEN_BUF_SIZE);
  // One byte too short to hold the count at offsets 8 and 9, so nothing may be read from it and
  // the answer is 0.
  Bytes short_record(9, 0);
  EXPECT_EQ(zv::fcdrv::take_aen_answer(short_record, 1, std::span<std::uint8_t, ZV_AEN_BUF_SIZE>(out.data(), ZV_AEN_BUF_SIZE)),
            0u);
}

TEST(AenAnswer, DriverCodesMapToTheirApiCodes) {
  // The last rows have no API code and give 0. 0x18011 equals 0x8011 in its low 16 bits, so the
  // lookup must compare the full value.
  struct {
    std::uint32_t driver, api;
  } cases[] = {
      {0x8010, AEVENT_CODE_LIP_OCCURRED},   {0x8011, AEVENT_CODE_LINK_UP},
      {0x8012, AEVENT_CODE_LINK_DOWN},      {0x8013, AEVENT_CODE_LIP_RESET_OCCURRED},
      {0x8014, AEVENT_CODE_DEVICE_UPDATE},  {0x8015, AEVENT_CODE_SCR_UPDATE},
      {0x8060, AEVENT_CODE_FIRMWARE_RESTART_DONE}, {0x8080, AEVENT_CODE_DPORT_DIAGNOSIS},
      {0x8200, 0}, {0x8016, 0}, {0, 0}, {0x18011, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(zv::fcdrv::aen_api_code(c.driver), c.api) << std::hex << c.driver;
}

}  // namespace
