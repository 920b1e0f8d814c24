// The Dorrit boards' fixed region orders and twins, the layout fetch, the
// capability check, the activation's retry rule and the image-status
// decisions of both updates, against drivers that answer what each case
// needs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cnaflash/multiboot/activeset.h"
#include "core/corestruc.h"
#include "cnaflash/multiboot/dorrit.h"
#include "fcmodel/devicedb.h"
#include "optrom/dorrit.h"
#include "optrom/regionio.h"
#include "zv/clock.h"

namespace {

using Codes = std::vector<std::uint32_t>;
// Marks entries a fill never wrote; it differs from every code in the expected orders and from the
// 0 used as padding.
constexpr std::uint32_t kSentinel = 0xABCD;

// Runs one fill over a buffer two entries longer than the capacity it is told, so a write just
// past the end replaces a sentinel and fails the compare instead of going unnoticed.
Codes filled(void (*fill)(std::uint32_t*, int, std::uint32_t, std::uint32_t), int count, std::uint32_t set) {
  Codes out(static_cast<std::size_t>(count) + 2, kSentinel);
  fill(out.data(), count, 0, set);
  return out;
}

TEST(DorritSequences, EachFillWritesItsOrderAndNothingPastItsCapacity) {
  struct Case {
    const char* what;
    Codes got;
    Codes want;
  };
  // The fills treat spare capacity differently. The secured order has 13 codes and pads the 14th
  // entry with 0, while the VPD order writes its four codes and leaves the rest alone. A secured
  // fill for set 3 has no order and gives 14 zeros. A capacity below the order's length keeps the
  // leading codes, as in the cut to 3.
  const Case cases[] = {
      {"status set 1", filled(InitImageStatusFlashUpdateSequence, 2, 1), {0x95, 0x96, kSentinel, kSentinel}},
      {"status set 2", filled(InitImageStatusFlashUpdateSequence, 2, 2), {0x96, 0x95, kSentinel, kSentinel}},
      {"status set 3", filled(InitImageStatusFlashUpdateSequence, 2, 3), {0x96, 0x95, kSentinel, kSentinel}},
      // The set is compared as a byte: 0x101 names the primary set.
      {"status set 0x101", filled(InitImageStatusFlashUpdateSequence, 2, 0x101), {0x95, 0x96, kSentinel, kSentinel}},
      {"status cut to 1", filled(InitImageStatusFlashUpdateSequence, 1, 1), {0x95, kSentinel, kSentinel}},
      {"vpd set 1", filled(InitDorritVpdUpdateSequence, 4, 1), {0x14, 0x16, 0xD4, 0xD6, kSentinel, kSentinel}},
      {"vpd set 2", filled(InitDorritVpdUpdateSequence, 4, 2), {0x14, 0x16, 0xD4, 0xD6, kSentinel, kSentinel}},
      {"vpd set 3", filled(InitDorritVpdUpdateSequence, 4, 3), {0x50, 0x52, 0xD8, 0xDA, kSentinel, kSentinel}},
      // Entries past the fourth keep what the caller had.
      {"vpd of 6", filled(InitDorritVpdUpdateSequence, 6, 1), {0x14, 0x16, 0xD4, 0xD6, kSentinel, kSentinel,
                                                               kSentinel, kSentinel}},
      {"secured set 1", filled(InitDorritSecuredOnlineFlashUpdateSequence, 14, 1),
       {0x9E, 0x07, 0xD3, 0xE1, 0xD1, 0x67, 0x01, 0x95, 0x96, 0x14, 0x16, 0xD4, 0xD6, 0, kSentinel, kSentinel}},
      {"secured set 2", filled(InitDorritSecuredOnlineFlashUpdateSequence, 14, 2),
       {0x9F, 0x09, 0xD3, 0xE5, 0xD1, 0x68, 0x02, 0x95, 0x96, 0x50, 0x52, 0xD8, 0xDA, 0, kSentinel, kSentinel}},
      {"secured set 3", filled(InitDorritSecuredOnlineFlashUpdateSequence, 14, 3),
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kSentinel, kSentinel}},
      {"secured cut to 3", filled(InitDorritSecuredOnlineFlashUpdateSequence, 3, 2),
       {0x9F, 0x09, 0xD3, kSentinel, kSentinel}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  // This fill takes no set, so it cannot go through the helper above. Its order has 0xE1 before
  // 0xD3, the reverse of the secured order, and leaves out 0x95 and 0x96: 11 codes, then three
  // zeros up to the capacity of 14.
  Codes offline(16, kSentinel);
  InitDorritFlashUpdateSequence(offline.data(), 14, 0);
  EXPECT_EQ(offline, (Codes{0x9E, 0x07, 0xE1, 0xD3, 0xD1, 0x67, 0x01, 0x14, 0x16, 0xD4, 0xD6, 0, 0, 0, kSentinel,
                            kSentinel}));
}

TEST(DorritSequences, TwinsOfEachSet) {
  struct Case {
    std::uint32_t in, set, region, file;
  };
  // The region written on the board and the region looked up in the file are separate answers. For
  // set 2, 0xE1 is written to 0xE5 but read from the file's 0xE1, while 0xD3 stays 0xD3 on the
  // board and is read from the file's 0xF0. Codes without a twin, such as 0x14, come back
  // unchanged.
  const Case cases[] = {
      {0x01, 1, 0x01, 0x01}, {0x01, 2, 0x02, 0x02}, {0x01, 3, 0x02, 0x02}, {0x07, 2, 0x09, 0x09},
      {0x66, 2, 0x67, 0x67}, {0x9E, 2, 0x9F, 0x9F}, {0xE1, 2, 0xE5, 0xE1}, {0xE1, 1, 0xE1, 0xE1},
      {0xD3, 2, 0xD3, 0xF0}, {0xD1, 2, 0xD1, 0xF1}, {0xD3, 1, 0xD3, 0xD3}, {0x50, 2, 0x50, 0x50},
      {0x14, 2, 0x14, 0x14}, {0x95, 2, 0x95, 0x95},
  };
  for (const Case& c : cases) {
    std::uint32_t out = 0;
    EXPECT_EQ(GetActualRegionToUpdate(c.in, &out, c.set), c.region) << std::hex << c.in << " set " << c.set;
    EXPECT_EQ(out, c.region);
    EXPECT_EQ(GetDorritFlashImageILTRegion(c.in, c.set), c.file) << std::hex << c.in << " set " << c.set;
  }
}

// A driver whose layout answer each case sets.
struct LayoutDriver {
  // Kept apart from the number of rows, so a case can announce a count that its rows do not bear
  // out.
  std::uint32_t header_count = 2;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows{{0x07, 0x40000}, {0x01, 0x80000}};
  SDMGT_STATUS second = SDMGT_NONE;
};
LayoutDriver g_layout;

// Answers a two-step query. A block with a count of 0 is asking how many rows there are, and gets
// only the count; a block with a count set is filled with rows. The failure in second therefore
// strikes after the caller has allocated its block.
SDMGT_STATUS layout_answer(int, std::uint16_t, SDM_OPT_ROM_LAYOUT* l) {
  if (l->NoOfRegions == 0) {
    l->NoOfRegions = g_layout.header_count;
    return SDMGT_NONE;
  }
  if (g_layout.second != SDMGT_NONE) return g_layout.second;
  // Never fills more rows than the caller's block has room for, nor more than the case provides.
  const std::uint32_t n = std::min<std::uint32_t>(l->NoOfRegions, static_cast<std::uint32_t>(g_layout.rows.size()));
  for (std::uint32_t i = 0; i < n; ++i) l->Region[i] = {g_layout.rows[i].first, g_layout.rows[i].second};
  l->NoOfRegions = n;
  return SDMGT_NONE;
}
SDMGT_STATUS no_region(int, std::uint16_t, std::uint8_t*, std::uint32_t, std::uint32_t) { return SDMGT_UNKNOWN; }
SDMGT_STATUS no_write(int, std::uint16_t, std::uint8_t*, std::uint32_t, std::uint32_t) { return SDMGT_UNKNOWN; }
// Only the layout query can succeed. A test that came to depend on one of the other flash calls
// would get SDMGT_UNKNOWN.
constexpr zv::optrom::SdFlashCalls kLayoutCalls{layout_answer, no_region, no_write, no_write};

class DorritDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    g_layout = {};
    zv::optrom::set_sd_flash_calls(&kLayoutCalls);
    zv::set_clock(&clock_);
    std::memset(&device_, 0, sizeof device_);
  }
  // The call tables and the clock are process-wide, and clock_ dies with the fixture, so leaving
  // it installed would hand the next test a dangling pointer. The online calls are cleared here
  // too, because some tests install them themselves.
  void TearDown() override {
    zv::optrom::set_sd_flash_calls(nullptr);
    zv::optrom::set_sd_online_calls(nullptr);
    zv::set_clock(nullptr);
  }
  zv::VirtualClock clock_;
  SDMDevice device_{};
};

TEST_F(DorritDriver, LayoutFetchFindsTheRowOrLeavesTheSize) {
  SDM_OPT_ROM_LAYOUT* layout = nullptr;
  std::uint32_t size = 77;
  ASSERT_EQ(GetOptionRomRegionLayout(&device_, &layout, 0x01, &size), 0);
  EXPECT_EQ(size, 0x80000u);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->NoOfRegions, 2u);
  CoreFree(layout);

  layout = nullptr;
  // 77 is no row's size, so finding it afterwards proves that a missing region leaves the caller's
  // size alone while the call still returns 0.
  size = 77;
  EXPECT_EQ(GetOptionRomRegionLayout(&device_, &layout, 0x95, &size), 0) << "a layout without the region";
  EXPECT_EQ(size, 77u);
  CoreFree(layout);

  EXPECT_EQ(GetOptionRomRegionLayout(nullptr, &layout, 0x95, &size), -1);
  // A failed second query hands the block back for the caller to free.
  g_layout.second = SDMGT_UNKNOWN;
  layout = nullptr;
  EXPECT_EQ(GetOptionRomRegionLayout(&device_, &layout, 0x01, &size), 36);
  EXPECT_NE(layout, nullptr);
  CoreFree(layout);
  // No rows, or more rows than any flash table holds: refused before a block
  // is sized from it.
  for (std::uint32_t count : {0u, 0x100000u}) {
    // Also clears the second-query failure set above; otherwise that failure could produce the 36
    // and the count check would go untested.
    g_layout = {};
    g_layout.header_count = count;
    layout = nullptr;
    EXPECT_EQ(GetOptionRomRegionLayout(&device_, &layout, 0x01, &size), 36) << count;
    EXPECT_EQ(layout, nullptr);
  }
}

TEST_F(DorritDriver, SecuredUpdateNeedsADualImageChipWithAStatusRegion) {
  struct Case {
    const char* what;
    std::uint16_t device_id;
    bool status_row;
    int result;
  };
  const Case cases[] = {
      {"Dorrit with status region", 0x2071, true, 1},
      {"Dorrit without", 0x2071, false, 0},
      {"older chip with the row", 0x2532, true, 0},
  };
  for (const Case& c : cases) {
    g_layout = {};
    if (c.status_row) {
      g_layout.rows.push_back({0x95, 0x1000});
      // The announced count has to grow with the rows. Left at 2, a caller sizing its block from
      // it would receive two rows and never see 0x95.
      g_layout.header_count = 3;
    }
    device_.DeviceChipProperty.DeviceID = c.device_id;
    EXPECT_EQ(isSecuredFlashUpdateSupported(&device_), c.result) << c.what;
  }
  EXPECT_EQ(isSecuredFlashUpdateSupported(nullptr), 0);
}

// An activation driver answering from a script, then 0.
std::vector<SDMGT_STATUS> g_answers;
// Counts the calls and also indexes the script, so it must return to 0 whenever a new script is
// loaded.
int g_asked = 0;
SDMGT_STATUS scripted_activate(int, std::uint16_t) {
  const std::size_t i = static_cast<std::size_t>(g_asked++);
  return i < g_answers.size() ? g_answers[i] : SDMGT_NONE;
}
std::uint64_t g_caps = 0;
SDMGT_STATUS g_caps_status = SDMGT_NONE;
// Stores the word even when it reports a failure, which lets the test check that a failed query is
// refused although its value, 4, would pass.
SDMGT_STATUS scripted_caps(int, std::uint16_t, std::uint64_t* caps) {
  *caps = g_caps;
  return g_caps_status;
}
constexpr zv::optrom::SdOnlineCalls kScripted{scripted_caps, SDStartFlashUpdate, SDSendFlashUpdateFWAttributes,
                                              SDEndFlashUpdate, scripted_activate};

TEST_F(DorritDriver, ActivationRetriesBusyAndUnknownUpToThirtyTimes) {
  zv::optrom::set_sd_online_calls(&kScripted);
  struct Case {
    const char* what;
    std::vector<SDMGT_STATUS> answers;
    SDMGT_STATUS result;
    int asked;
    std::uint64_t seconds;
  };
  // With 29 busy answers the script runs out and the 30th call gets 0, the last attempt that can
  // succeed. With 30 the attempts are used up and the last status is returned.
  const std::vector<SDMGT_STATUS> busy29(29, SDMGT_DEVICE_BUSY), busy30(30, SDMGT_DEVICE_BUSY);
  std::vector<SDMGT_STATUS> mixed(29, SDMGT_UNKNOWN);
  mixed.push_back(SDMGT_UNKNOWN);
  // Each busy or unknown answer costs a 20 second wait, the last one included: 30 of them take 600
  // seconds, and 29 followed by success take 580. Any other status ends the loop at once without a
  // wait.
  const Case cases[] = {
      {"at once", {}, SDMGT_NONE, 1, 0},
      {"29 busy then 0", busy29, SDMGT_NONE, 30, 29 * 20},
      {"30 busy", busy30, SDMGT_DEVICE_BUSY, 30, 30 * 20},
      {"30 unknown", mixed, SDMGT_UNKNOWN, 30, 30 * 20},
      {"waiting for a reset", {SDMGT_DEVICE_BUSY, SDMGT_UPDATED_NOT_ACTIVATED}, SDMGT_UPDATED_NOT_ACTIVATED, 2, 20},
      {"another status", {SDMGT_STATUS_ERR}, SDMGT_STATUS_ERR, 1, 0},
  };
  for (const Case& c : cases) {
    g_answers = c.answers;
    g_asked = 0;
    // The virtual clock keeps running from case to case, so each case measures from its own start.
    const std::uint64_t start = clock_.monotonic_ms();
    EXPECT_EQ(AppActivateOnlineFlashUpdate(&device_), c.result) << c.what;
    EXPECT_EQ(g_asked, c.asked) << c.what;
    EXPECT_EQ((clock_.monotonic_ms() - start) / 1000, c.seconds) << c.what;
  }
}

TEST_F(DorritDriver, CapabilitiesOfExactlyOneKind) {
  zv::optrom::set_sd_online_calls(&kScripted);
  struct Case {
    std::uint64_t value;
    SDMGT_STATUS status;
    int result;
  };
  // Exactly one of 2, 4 and 8 must be set and nothing else. 6 holds two of them and 1 holds none.
  // 0x400000004 has a valid low word but is refused for the bit in its high word.
  const Case cases[] = {{2, SDMGT_NONE, 0},          {4, SDMGT_NONE, 0},    {8, SDMGT_NONE, 0},
                        {6, SDMGT_NONE, 1203},       {0, SDMGT_NONE, 1203}, {1, SDMGT_NONE, 1203},
                        {0x400000004ull, SDMGT_NONE, 1203}, {4, SDMGT_UNKNOWN, 1203}};
  for (const Case& c : cases) {
    g_caps = c.value;
    g_caps_status = c.status;
    std::uint32_t caps[2] = {9, 9};
    EXPECT_EQ(CheckFlashUpdateCapabilities(&device_, caps), c.result) << std::hex << c.value;
    // Both halves are handed back even on a refusal: 0x400000004 gives 4 and 4.
    EXPECT_EQ(caps[0], static_cast<std::uint32_t>(c.value));
    EXPECT_EQ(caps[1], static_cast<std::uint32_t>(c.value >> 32));
  }
  EXPECT_EQ(CheckFlashUpdateCapabilities(nullptr, nullptr), 8);
}

TEST(DorritStatusPlans, OfflineMakesThePrimarySetActive) {
  using zv::multiboot::offline_status_plan;
  struct Case {
    const char* what;
    std::uint8_t pm, sm;
    std::uint16_t p, s;
    bool rewrite;
    std::uint16_t np, ns;
  };
  // Marks are 1 for active, 0 for inactive and 2 for invalid or unread. A 2 on either side, or a
  // primary that alone is active, leaves everything as it was. Each rewrite ends with the
  // primary's generation above the secondary's: 6 and 7 become 7 and 6, and equal 5s become 6 and
  // 5. Near the top of 16 bits the pair restarts at 1 and 0, so 0xFFFE is not raised to 0xFFFF.
  const Case cases[] = {
      {"primary active", 1, 0, 4, 3, false, 4, 3},
      {"secondary active", 0, 1, 6, 7, true, 7, 6},
      {"both active, equal", 1, 1, 5, 5, true, 6, 5},
      {"both active, primary newer", 1, 1, 8, 5, true, 8, 5},
      {"both inactive", 0, 0, 3, 9, true, 9, 8},
      {"secondary at the wrap", 0, 1, 2, 0xFFFF, true, 1, 0},
      {"equal below the wrap", 1, 1, 0xFFFE, 0xFFFE, true, 1, 0},
      {"secondary invalid", 1, 2, 4, 3, false, 4, 3},
      {"primary unread", 2, 1, 0, 3, false, 0, 3},
  };
  for (const Case& c : cases) {
    const auto plan = offline_status_plan(c.pm, c.sm, c.p, c.s);
    EXPECT_EQ(plan.rewrite, c.rewrite) << c.what;
    EXPECT_EQ(plan.primary, c.np) << c.what;
    EXPECT_EQ(plan.secondary, c.ns) << c.what;
  }
}

TEST(DorritStatusPlans, OnlineWritesTheSetNotRunning) {
  using zv::multiboot::online_status_plan;
  struct Case {
    const char* what;
    std::uint8_t pm, sm;
    std::uint16_t p, s;
    std::uint32_t set;
    std::uint16_t np, ns;
  };
  // The set to write gets a generation one above the other's: with the primary active at 4, set 2
  // gets 5. For equal inactive sets at 6, set 1 rises to 7 and the other drops to 5. A running set
  // at 0xFFFE goes back to 0 and the written one gets 1, so the written set still ranks higher.
  // With the secondary unread, set 1 is chosen.
  const Case cases[] = {
      {"primary active", 1, 0, 4, 3, 2, 4, 5},
      {"secondary active", 0, 1, 8, 9, 1, 10, 9},
      {"both inactive, equal", 0, 0, 6, 6, 1, 7, 5},
      {"both active, secondary older", 1, 1, 6, 2, 2, 6, 7},
      {"both active, secondary newer", 1, 1, 2, 6, 1, 7, 6},
      // A generation of 0 is not lowered past 0: the set written still gets
      // one above the other.
      {"secondary unread", 1, 2, 3, 0, 1, 4, 0},
      {"both inactive at 0", 0, 0, 0, 0, 1, 1, 0},
      {"primary at the wrap", 0, 1, 1, 0xFFFE, 1, 1, 0},
      {"secondary at the wrap", 1, 0, 0xFFFE, 3, 2, 0, 1},
  };
  for (const Case& c : cases) {
    const auto plan = online_status_plan(c.pm, c.sm, c.p, c.s);
    EXPECT_EQ(plan.set, c.set) << c.what;
    EXPECT_EQ(plan.primary, c.np) << c.what;
    EXPECT_EQ(plan.secondary, c.ns) << c.what;
  }
}

}  // namespace
