// A port's mini-dump settings: the level/mask table both ways, what the
// show prints for the stored record, and what a change writes to the
// simulated firmware.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/options.h"
#include "diag/minidump/minidump.h"
#include "scripted_console.h"
#include "sddump.h"
#include "sim_port.h"
#include "zv/maker.h"
#include "zvsim/iscsi_sessions.h"

namespace minidump_cases {

using zvsim::IscsiSessions;

// Points one paramTable entry at its own marker for as long as the object lives, so code that
// checks the entry sees the option as given. The destructor puts the old pointer back. Copying is
// deleted because a second object would restore the entry too, possibly while the first still
// needs it.
class Given {
 public:
  // The old value is saved in the initializer list, before the body overwrites the entry; saving
  // it later would keep the marker's address instead.
  explicit Given(int row) : row_(row), saved_(paramTable[row].value) { paramTable[row].value = &marker_; }
  ~Given() { paramTable[row_].value = saved_; }
  Given(const Given&) = delete;
  Given& operator=(const Given&) = delete;

 private:
  int row_;
  void* saved_;
  int marker_ = 1;
};

TEST(MiniDumpTable, LevelsAndMasksBothWays) {
  // Indexed by level. Levels 1 to 7 set the low level + 1 bits, so level 4 gives five bits, 0x1f;
  // level 0 breaks the pattern with 0xffff.
  const int masks[] = {0xffff, 0x3, 0x7, 0xf, 0x1f, 0x3f, 0x7f, 0xff};
  for (int level = 0; level < 8; ++level) {
    // -5 is neither a level nor a mask in the table, so a conversion that returns 0 without
    // filling its output still fails the test.
    int mask = -5, back = -5, m = masks[level], l = level;
    // Direction 1 reads the level and fills the mask; direction 0 goes the other way.
    EXPECT_EQ(HBA_MiniDump_Level_to_MASK(&l, &mask, 1), 0);
    EXPECT_EQ(mask, masks[level]);
    EXPECT_EQ(HBA_MiniDump_Level_to_MASK(&back, &m, 0), 0);
    EXPECT_EQ(back, level);
    EXPECT_EQ(std::string(HBA_display_minidump_mask_level(masks[level])), std::to_string(level));
  }
  // Levels just outside 0 to 7, masks that belong to no level (0 and 1), and a direction that is
  // neither 0 nor 1.
  struct Bad {
    int level, mask, direction;
  } bad[] = {{8, 0, 1}, {-1, 0, 1}, {0, 0, 0}, {0, 0x1ff, 2}, {0, 1, 0}};
  for (const Bad& b : bad) {
    int level = b.level, mask = b.mask;
    EXPECT_EQ(HBA_MiniDump_Level_to_MASK(&level, &mask, b.direction), 100);
    // A refused conversion must leave both arguments as they were.
    EXPECT_EQ(level, b.level);
    EXPECT_EQ(mask, b.mask);
  }
  int v = 1;
  EXPECT_EQ(HBA_MiniDump_Level_to_MASK(nullptr, &v, 1), 100);
  EXPECT_EQ(HBA_MiniDump_Level_to_MASK(&v, nullptr, 0), 100);
  EXPECT_STREQ(HBA_display_minidump_mask_level(0x1ff), "NA");
  EXPECT_STREQ(HBA_display_minidump_state(0), "Disabled");
  // A state other than 1 also reads as enabled.
  EXPECT_STREQ(HBA_display_minidump_state(5), "Enabled");
}

class MiniDump : public simport::SimPort {
 protected:
  void gen2() {
    use(0x8242, 0x8242);
    IscsiSessions::reset();
  }
  std::string fn() const { return "ZVSIM" + std::to_string(hosts_) + "/0"; }
  // ASSERT_EQ needs a void function and returns only from this helper, so the calling test carries
  // on after a failure here.
  void store(std::uint32_t state, std::uint32_t mask) {
    ISCSI_MINIDUMP_CONFIG c{state, mask};
    ASSERT_EQ(SDISetMiniDumpConfig(simport::kDevice, &c), 0u);
  }
  // Hands back a zeroed record if the read fails, with the failure already recorded.
  ISCSI_MINIDUMP_CONFIG stored() {
    ISCSI_MINIDUMP_CONFIG c{};
    EXPECT_EQ(SDIGetMiniDumpConfig(simport::kDevice, &c), 0u);
    return c;
  }
  // Counts the set requests logged for this port. Tests compare it with a count taken after
  // store(), so that seeding the record doesn't count as a change.
  std::size_t writes() { return IscsiSessions::diag_requests(fn(), "minidump_set").size(); }
};

TEST_F(MiniDump, ShowsTheStoredRecord) {
  struct Case {
    std::uint32_t state, mask;
    const char* state_line;
    const char* level_line;
  } cases[] = {
      {1, 0x1f, "State              : Enabled\n", "Dump Level         : 4 (0x1f)\n"},
      {0, 0x1f, "State              : Disabled\n", "Dump Level         : 4 (0x1f)\n"},
      {1, 0x1ff, "State              : Enabled\n", "Dump Level         : NA (0x1ff)\n"},
      {1, 0xffff, "State              : Enabled\n", "Dump Level         : 0 (0xffff)\n"},
  };
  for (const Case& c : cases) {
    gen2();
    store(c.state, c.mask);
    int rc = -1;
    const std::string out = simport::output_of([&] { rc = HBA_disp_MiniDump_Info(); });
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("Mini Dump Capture Mask Info\n===========================\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.state_line), std::string::npos) << out;
    EXPECT_NE(out.find(c.level_line), std::string::npos) << out;
  }
  // The menus never show it.
  Given interactive(kOptInteractive);
  // The option is set only after the loop, since the cases above need the non-interactive output.
  EXPECT_EQ(simport::output_of([] { HBA_disp_MiniDump_Info(); }), "");
}

TEST_F(MiniDump, ChangesWhatIsAsked) {
  struct Case {
    const char* what;
    std::uint32_t state, mask;  // before
    // -1 keeps the stored field. Turning off with level -1 over {1, 0x3f} therefore writes {0,
    // 0x3f}, and a kept mask such as 0x1ff survives although it matches no level.
    int set_state, set_level;
    std::uint32_t want_state, want_mask;
  } cases[] = {
      {"level 0 is the full mask", 1, 0x1f, -1, 0, 1, 0xffff},
      {"off keeps the mask", 1, 0x3f, 0, -1, 0, 0x3f},
      {"both kept writes back as read", 1, 0x1ff, -1, -1, 1, 0x1ff},
      {"on at level 7", 0, 0x3, 1, 7, 1, 0xff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gen2();
    store(c.state, c.mask);
    const std::size_t before = writes();
    int rc = -1;
    const std::string out = simport::output_of([&] { rc = HBA_MiniDumpWithCaptureMask_Set(c.set_state, c.set_level); });
    EXPECT_EQ(rc, 0);
    // Exactly one write is expected, even when both fields are kept and nothing changes.
    EXPECT_EQ(writes(), before + 1);
    const ISCSI_MINIDUMP_CONFIG now = stored();
    EXPECT_EQ(now.state, c.want_state);
    EXPECT_EQ(now.capture_mask, c.want_mask);
    EXPECT_NE(out.find("About to save the Mini Dump Capture Mask values.\n"), std::string::npos);
    EXPECT_NE(out.find("Successfully saved the Mini Dump Capture Mask values.\n"), std::string::npos);
    // The stored values are shown again.
    EXPECT_NE(out.find("Dump Level         : "), std::string::npos);
  }
}

TEST_F(MiniDump, OlderChipsLackTheFeature) {
  use(0x4032, 0x4032);
  IscsiSessions::reset();
  int rc = -1;
  std::string out = simport::output_of([&] { rc = HBA_MiniDumpWithCaptureMask_Set(1, 3); });
  EXPECT_EQ(rc, 102);
  EXPECT_NE(out.find("State              : NA\nDump Level         : NA\n"), std::string::npos) << out;
  EXPECT_NE(out.find("The feature (MiniDump Capture Mask) is not supported for this OS/adapter/driver.\n"),
            std::string::npos);
  // The refusal has to come before the save is announced, and no set request may reach the port.
  EXPECT_EQ(out.find("About to save"), std::string::npos);
  EXPECT_EQ(writes(), 0u);
  out = simport::output_of([&] { rc = HBA_MiniDumpWithCaptureMask_Info(); });
  EXPECT_EQ(rc, 102);
  EXPECT_NE(out.find("The feature (MiniDump Capture Mask)"), std::string::npos);
}

TEST_F(MiniDump, ALevelWithoutAMaskWritesNothing) {
  gen2();
  store(1, 0x1f);
  const std::size_t before = writes();
  int rc = -1;
  // Level 9 is past the last level, 7, so the call fails with the converter's code, 100, and the
  // seeded mask stays.
  const std::string out = simport::output_of([&] { rc = HBA_MiniDumpWithCaptureMask_Set(1, 9); });
  EXPECT_EQ(rc, 100);
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(stored().capture_mask, 0x1fu);
}

TEST_F(MiniDump, InteractiveAnswersReplaceOrKeep) {
  // Each case calls the setter with state 1 and level 2 over a stored {1, 0x1f}. Two empty answers
  // thus give level 2's mask, 0x7, while "0" and "5" give state 0 and 0x3f. The failing cases must
  // still find 0x1f stored.
  struct Case {
    const char* typed;
    int rc;
    std::uint32_t want_state, want_mask;
  } cases[] = {
      {"\n\n", 0, 1, 0x7},        // empty keeps the arguments
      {"0\n5\n", 0, 0, 0x3f},     // answers replace them
      {"2\n", 100, 1, 0x1f},      // refused before any write
      {"1\n8\n", 100, 1, 0x1f},
      {"", 100, 1, 0x1f},         // end of input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gen2();
    store(1, 0x1f);
    // Scoped to one pass of the loop, so the entry is restored before the next case seeds its
    // record.
    Given interactive(kOptInteractive);
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(HBA_MiniDumpWithCaptureMask_Set(1, 2), c.rc);
    const std::string out = console.output();
    EXPECT_NE(out.find("State            (0=Disable, 1=Enable) [Enabled]: "), std::string::npos) << out;
    const ISCSI_MINIDUMP_CONFIG now = stored();
    EXPECT_EQ(now.state, c.want_state);
    EXPECT_EQ(now.capture_mask, c.want_mask);
  }
}

}  // namespace minidump_cases
