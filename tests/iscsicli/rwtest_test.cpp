// The read/write buffer test against the simulated targets of one port:
// what each pass sends, how failures are counted and named, the counters'
// change, the target choice and the dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/porttest/rwtest.h"
#include "scripted_console.h"
#include "sim_port.h"
#include "tcix/tcix_frame.h"
#include "zvsim/iscsi_sessions.h"

namespace rwtest_cases {

using zvsim::IscsiDriver;
using zvsim::IscsiSessions;

// Runs the read/write buffer test against simulated targets and checks its report, its return code
// and the SCSI commands that arrived. Each case builds a fresh port with port(), which resets the
// simulated sessions; then it sets faults, runs doRWTest or the dialog, and reads the recorded
// commands or the echo buffer. The target option lives in the global paramTable, so the fixture
// clears it around each test. The step of 7 is what the simulated counters gain from one reading
// to the next.
constexpr std::uint64_t kStep = 7;

// Owns the memory the port points into: TgtTbl points at table_, whose slots point at devs_.
// Neither vector may be resized between port() and the end of the run under test.
class RwTest : public simport::SimPort {
 protected:
  void SetUp() override {
    SimPort::SetUp();
    clear_target_option();
  }
  void TearDown() override {
    clear_target_option();
    SimPort::TearDown();
  }
  // A port with targets at these indexes; `active` ones have a session.
  hbaEntry_t& port(const std::vector<std::pair<int, bool>>& targets) {
    hbaEntry_t& h = use(0x8242, 0x8242);
    IscsiSessions::reset();
    IscsiSessions::set_gen_stats_step(fn(), kStep);
    // Both vectors get all 512 slots before an address is taken from them. Adding devices one by
    // one could move devs_ and leave the dev pointers dangling.
    table_.assign(512, HBATgtEntry_t{});
    devs_.assign(512, DEVICEENTRYISCSI{});
    for (const auto& [index, active] : targets) {
      DEVICEENTRYISCSI& d = devs_[static_cast<std::size_t>(index)];
      d.TargetID = static_cast<std::uint32_t>(index);
      // The same 4 or 1 goes into the simulated firmware entry below, so the port's own table and
      // the adapter agree on whether there is a session.
      d.DeviceState = active ? 4 : 1;
      std::snprintf(reinterpret_cast<char*>(d.EntryInfo.iSCSIName), sizeof d.EntryInfo.iSCSIName,
                    "iqn.2026-01.test:disk%d", index);
      // Slots not listed keep a null dev, which is how the option 511 case gets a valid index
      // without a target.
      table_[static_cast<std::size_t>(index)].dev = &d;
      // The firmware's own entry: a session gives the target its SCSI address.
      IscsiSessions::set_entry(fn(), static_cast<std::uint32_t>(index), std::vector<std::uint8_t>(512, 0),
                               active ? 4 : 1);
    }
    h.TgtTbl = table_.data();
    return h;
  }
  std::string fn() const { return "ZVSIM" + std::to_string(hosts_) + "/0"; }
  std::vector<std::vector<std::uint8_t>> cdbs() const {
    std::vector<std::vector<std::uint8_t>> out;
    // The command block is the ten bytes at offsets 18 to 27 of each recorded request head.
    for (const auto& r : IscsiSessions::scsi_requests(fn())) out.emplace_back(r.head.begin() + 18, r.head.begin() + 28);
    return out;
  }
  static void target_option(const char* value) {
    char v[16];
    std::snprintf(v, sizeof v, "%s", value);
    ASSERT_EQ(setTGT(v), 0);
  }
  // Frees the value with the allocator family that made it and empties the row. Without the null a
  // second call, as in SetUp after TearDown, would free the same memory again.
  static void clear_target_option() {
    paramEntry_t& row = paramTable[kOptTarget];
    if (row.value != nullptr) tcix_CoreFree(row.value);
    row.value = nullptr;
  }
  static std::string run(int count, int stop, int pattern, int* rc) {
    return simport::output_of([&] { *rc = doRWTest(0, count, stop, pattern); });
  }
  // The newline closes the number, so a search for a count of 3 cannot be met by a line that says
  // 30.
  static std::string line(const std::string& label, long value) { return label + ": " + std::to_string(value) + "\n"; }

  std::vector<HBATgtEntry_t> table_;
  std::vector<DEVICEENTRYISCSI> devs_;
};

// A failed pass decides the last state even when later passes succeed: with the third read
// differing and stop off, passes 1, 2, 4 and 5 succeed, yet the report ends with a miscompare.
// With stop on, the run ends at pass 3 and counts two successes.
TEST_F(RwTest, PassesCountedAndNamed) {
  struct Case {
    const char* what;
    int count, stop, pattern;
    std::vector<std::uint32_t> corrupt, fail;
    int successes, reads, writes, compares;
    const char* last;
  } cases[] = {
      {"healthy, pattern 3", 3, 1, 3, {}, {}, 3, 0, 0, 0, "Last test state was a R/W success.\n"},
      {"third read differs, stop off", 5, 0, 1, {3}, {}, 4, 0, 0, 1, "Last test state was a data miscompare.\n"},
      {"third read differs, stop on", 5, 1, 1, {3}, {}, 2, 0, 0, 1, "Last test state was a data miscompare.\n"},
      {"first write lost, then clean", 5, 0, 2, {}, {1}, 4, 0, 1, 0, "Last test state was a R/W failure.\n"},
      {"count 0", 0, 1, 4, {}, {}, 0, 0, 0, 0, "Last test state was a R/W success.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port({{0, true}});
    // The fault lists count from 1: {3} spoils the third read, {1} loses the first write.
    IscsiSessions::set_rw_faults(fn(), 0, c.corrupt, c.fail);
    int rc = -1;
    const std::string out = run(c.count, c.stop, c.pattern, &rc);
    // A miscompare or a lost write is a test result and not an error of the run, so the code is 0
    // in each of these cases.
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("\nTest results for target: iqn.2026-01.test:disk0\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.last), std::string::npos) << out;
    EXPECT_NE(out.find(line("Test Success         ", c.successes)), std::string::npos) << out;
    EXPECT_NE(out.find(line("Test read failures   ", c.reads)), std::string::npos) << out;
    EXPECT_NE(out.find(line("Test write failures  ", c.writes)), std::string::npos) << out;
    EXPECT_NE(out.find(line("Test compare failures", c.compares)), std::string::npos) << out;
    // Two readings of the counters, one step apart.
    EXPECT_NE(out.find(line("HBA Interupt count during test    ", kStep)), std::string::npos) << out;
    EXPECT_NE(out.find(line("HBA Invalid CRCs during test      ", kStep)), std::string::npos) << out;
  }
}

// One pass is a WRITE BUFFER (0x3B) followed by a READ BUFFER (0x3C), both in data mode 2. The
// transfer length fills bytes 6 to 8 with the high byte first, so 16 shows up in byte 8. Pattern 3
// is sixteen bytes of 0xAA, pattern 2 eight bytes of 0x5A.
TEST_F(RwTest, CommandBlocksAndData) {
  port({{0, true}});
  int rc = -1;
  run(1, 1, 3, &rc);
  ASSERT_EQ(rc, 0);
  const auto sent = cdbs();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (std::vector<std::uint8_t>{0x3B, 0x02, 0, 0, 0, 0, 0, 0, 16, 0}));
  EXPECT_EQ(sent[1], (std::vector<std::uint8_t>{0x3C, 0x02, 0, 0, 0, 0, 0, 0, 16, 0}));
  std::vector<std::uint8_t> echo = IscsiSessions::echo_buffer(fn(), 0);
  // Cut to the pattern's length, as only those bytes were sent by the pass.
  echo.resize(16);
  EXPECT_EQ(echo, std::vector<std::uint8_t>(16, 0xAA));

  // The fresh port drops the commands of the first run; otherwise at(0) would still be the 16-byte
  // write.
  port({{0, true}});
  run(1, 1, 2, &rc);
  EXPECT_EQ(cdbs().at(0)[8], 8);
  echo = IscsiSessions::echo_buffer(fn(), 0);
  echo.resize(8);
  EXPECT_EQ(echo, std::vector<std::uint8_t>(8, 0x5A));
}

TEST_F(RwTest, ATargetRefusingTheCommandsEndsAtOnce) {
  for (int stop : {0, 1}) {
    port({{0, true}});
    // Sense key 5 with additional code 0x20 is the standard answer for an operation code the
    // target does not know. The run then ends after its first write, whatever the stop flag and
    // the count of 5 say, and prints no counters.
    IscsiSessions::set_sense(fn(), {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0});
    int rc = -1;
    const std::string out = run(5, stop, 1, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("Test Not supported by this target.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Test Success"), std::string::npos);
    EXPECT_EQ(cdbs().size(), 1u);
  }
}

TEST_F(RwTest, TargetChoice) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, bool>> targets;
    const char* option;  // -TGT, or none
    int rc;
    const char* line;
    std::size_t sent;
  } cases[] = {
      {"no option: index 0", {{0, true}, {3, true}}, nullptr, 0, "disk0\n", 2},
      {"option 3", {{0, true}, {3, true}}, "3", 0, "disk3\n", 2},
      {"option 511 without an entry", {{0, true}}, "511", 100, "Invalid Target.\n", 0},
      {"option 512", {{0, true}}, "512", 100, "Invalid Target.\n", 0},
      {"no session", {{0, false}}, nullptr, 0,
       "\nTest results for target: ID = 0, iscsiName = iqn.2026-01.test:disk0\nTest not performed - No session.\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port(c.targets);
    clear_target_option();
    if (c.option != nullptr) {
      char v[16];
      std::snprintf(v, sizeof v, "%s", c.option);
      // The result is not asserted, because the 512 case may be refused here and must still reach
      // doRWTest.
      setTGT(v);
      // A refused value leaves the row empty; put it as the parser would.
      if (paramTable[kOptTarget].value == nullptr) {
        // Allocated with the tcix allocator because clear_target_option releases the row with
        // tcix_CoreFree.
        auto* n = static_cast<std::int32_t*>(tcix_CoreZMalloc(sizeof(std::int32_t)));
        *n = std::atoi(c.option);
        paramTable[kOptTarget].value = n;
      }
    }
    int rc = -1;
    const std::string out = run(1, 1, 1, &rc);
    EXPECT_EQ(rc, c.rc);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    // A pass that runs sends two commands, a refused or sessionless target none. A missing session
    // is reported with code 0, an invalid index with 100.
    EXPECT_EQ(cdbs().size(), c.sent);
  }
}

TEST_F(RwTest, QueryFaults) {
  struct Case {
    std::uint32_t request, sub_code, after;
    std::optional<std::uint32_t> address;
    int rc;
  } cases[] = {
      {0x10, 1, 0, 0x83000000u, 123},  // the target's entry behind the discovered node
      {0x03, 1, 0, {}, 124},           // the first counter reading
      {0x03, 1, 1, {}, 124},           // the closing one
  };
  for (const Case& c : cases) {
    // The number tells the cases apart in a failure message: request 0x10 gives 1600, the two
    // counter readings give 300 and 301.
    SCOPED_TRACE(c.request * 100 + c.after);
    port({{0, true}});
    // The after field is the number of matching requests let through first: 1 spares the opening
    // counter reading and fails the closing one.
    IscsiDriver::set_fault(c.request, c.sub_code, {.after = c.after, .status = 9, .address = c.address});
    int rc = -1;
    const std::string out = run(2, 1, 1, &rc);
    EXPECT_EQ(rc, c.rc);
    EXPECT_NE(out.find("Last test state was a R/W failure.\n"), std::string::npos) << out;
    // The fault belongs to the driver, so it is lifted here before the next case builds its port.
    IscsiDriver::reset_faults();
  }
}

TEST_F(RwTest, Dialog) {
  struct Case {
    const char* typed;
    int rc;
    std::size_t sent;
    const char* line;
  } cases[] = {
      {"n\n", 0, 0, "Do you wish to proceed? "},
      {"y\n2\n1\nn\n", 0, 4, "Last test state was a R/W success.\n"},
      {"y\n2\n5\n", 100, 0, "Data Pattern to use: "},
      {"y\nx\n", 100, 0, "Number of Read/Write tests to perform: "},
      {"y\n2\n", 100, 0, "(4) 16 byte pattern of 0xFF (1111 1111)\n"},
  };
  // Two passes give four commands. Pattern 5 lies past the last choice, x is no number, and in the
  // last case the input ends at the pattern question; these three return 100 before anything is
  // sent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    port({{0, true}});
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(HBADIAG_RWbufferTest(), c.rc);
    const std::string out = console.output();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(cdbs().size(), c.sent);
  }
  // A port without any target says so.
  port({});
  zvtest::ScriptedConsole console("y\n1\n1\n\n");
  EXPECT_EQ(HBADIAG_RWbufferTest(), 100);
  EXPECT_NE(console.output().find("\nThere are no targets to test for this HBA.\n"), std::string::npos);
}

TEST(RwRecords, CompareAndZero) {
  // The record starts with status 13, three compare failures and four successes, so one match
  // gives 5 and one mismatch gives 4.
  rwTestResult_t r{13, 1, 2, 3, 4};
  const std::uint8_t a[16] = {1, 2, 3}, b[16] = {1, 2, 4};
  EXPECT_EQ(compareRW(a, a, 16, &r), 0);
  EXPECT_EQ(r.successes, 5);
  EXPECT_EQ(compareRW(a, b, 16, &r), 11);
  EXPECT_EQ(r.compareFailures, 4);
  EXPECT_EQ(r.status, 11);
  // Only the bytes of the pattern count.
  EXPECT_EQ(compareRW(a, b, 2, &r), 0);
  // Zeroing clears the four counters but keeps the status. The 11 has also outlived the match just
  // before, which is why a report can name an earlier failure.
  zeroOutStats(&r);
  EXPECT_EQ(r.status, 11);
  EXPECT_EQ(r.successes + r.readFailures + r.writeFailures + r.compareFailures, 0);
}

}  // namespace rwtest_cases
