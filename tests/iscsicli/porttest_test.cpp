// The port connectivity checks over a scripted console on one simulated
// port: the ping count and size checks, the ping dialog up to the echo
// requests, and the loopback test in both forms with the family gates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/porttest/porttest.h"
#include "pause_clock.h"
#include "scripted_console.h"
#include "sim_port.h"
#include "tcix/tcix_frame.h"
#include "zv/clock.h"
#include "zv/maker.h"
#include "zvsim/iscsi_sessions.h"

namespace porttest_cases {

using simport::count;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;

// An option row given for the length of a scope.
class Given {
 public:
  // The row only has to point at something non-null to count as given, so it borrows the address
  // of marker_ (holding 1). The old pointer is saved first, so a row that was already set comes
  // back unchanged.
  explicit Given(int row) : row_(row), saved_(paramTable[row].value) { paramTable[row].value = &marker_; }
  // Must run before marker_ goes away, or the table would be left pointing into a dead object.
  // Nested objects on the same row restore correctly because scopes unwind in reverse order.
  ~Given() { paramTable[row_].value = saved_; }
  // A copy would restore the row a second time on destruction, possibly while the original still
  // expects its marker to be in place.
  Given(const Given&) = delete;
  Given& operator=(const Given&) = delete;

 private:
  int row_;
  void* saved_;
  int marker_ = 1;
};

constexpr const char* kPause = "Press the Enter key to continue.";

// Fixture for the tests that need a simulated port. A case calls port() first, then adjusts the
// returned entry or the suppression settings, runs a handler against scripted input, and lastly
// reads the requests recorded under fn(). The settings, driver mask and clock are reached through
// globals, so SetUp and TearDown bring them to a known state around each test.
class PortTest : public simport::SimPort {
 protected:
  void SetUp() override {
    SimPort::SetUp();
    // The handlers sleep through this clock, so waits of several seconds are added up in slept_ms
    // instead of being spent.
    zv::set_clock(&clock_);
    cfg().config_num[0].value = 0;
    for (auto& t : cfg().config_text) t = tcix_cfg_text_t{};
  }
  void TearDown() override {
    cfg().config_num[0].value = 0;
    for (auto& t : cfg().config_text) t = tcix_cfg_text_t{};
    tcix::g_DriverMaskActive = 0;
    tcix::g_DRVAPIFeatures = {};
    // The global clock pointer refers to a member of this fixture, so it has to be dropped before
    // the fixture is destroyed.
    zv::set_clock(nullptr);
    SimPort::TearDown();
  }
  // A port of this PCI device answering as model; acb and IPv6 as asked.
  hbaEntry_t& port(std::uint16_t device, std::uint32_t model, bool acb = true, bool ipv6 = true) {
    hbaEntry_t& h = use(device, model);
    // Comes before the handler runs, because the tests read the simulator's request records
    // afterwards. The loops call port() once per case, so each case starts from its own port.
    IscsiSessions::reset();
    ifw_ = hbaIFW_t{};
    ifw_.acbSupported = acb ? 1 : 0;
    // The entry borrows ifw_ and does not own it. A later port() call clears and refills the same
    // object, so an entry from an earlier call sees the new values.
    h.IFW = &ifw_;
    h.IPv6Supported = ipv6 ? 1 : 0;
    h.ChipInfo.SubVendorID = zv::kMakerPciVendorId;
    return h;
  }
  // The name is built from the current hosts_ value, so ask for it after port() has set up the
  // host; with hosts_ at 2 it gives "ZVSIM2/0".
  std::string fn() const { return "ZVSIM" + std::to_string(hosts_) + "/0"; }
  std::size_t pings() const { return IscsiSessions::diag_requests(fn(), "ping").size(); }
  // Loopback requests that reached the port, by road.
  std::size_t loopbacks() const {
    // A loopback can be recorded in either of two logs depending on the chip, so the sum counts
    // runs without the caller knowing which one applies.
    return IscsiSessions::diag_requests(fn(), "diag").size() + IscsiSessions::loopback_log(fn()).size();
  }
  static tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }
  // An itcli.cfg text code that applies to this platform.
  static void suppress(int code) {
    // Text codes start at 5, so code 9 lands in slot 4 and code 22 in slot 17. A code below 5
    // would index before the array.
    tcix_cfg_text_t& t = cfg().config_text[code - 5];
    std::snprintf(t.value, sizeof t.value, "l");
    t.is_set = 1;
  }
  int run(int (*fn)(void), const std::string& typed, std::string* out) {
    // The console has to exist before the handler reads its first answer and live until the output
    // is copied out. When the typed text runs out, the handler sees end of input.
    zvtest::ScriptedConsole console(typed);
    const int rc = fn();
    *out = console.output();
    return rc;
  }

  zvtest::PauseClock clock_;
  hbaIFW_t ifw_{};
};

// Checks both validators on the same texts, since their upper bounds differ: 1000000 for the
// count, 64000 for the size. The entries 65537 and 70000 would become 1 and 4464 if narrowed to 16
// bits, so they show that the size is compared at full width.
TEST(PingChecks, CountAndSizeBounds) {
  tcixtest::reset_trace();
  struct Case {
    const char* text;
    int count_rc, size_rc;
  } cases[] = {
      {"1", 0, 0},         {"64000", 0, 0},       {"64001", 0, 100}, {"65537", 0, 100}, {"70000", 0, 100},
      {"1000000", 0, 100}, {"1000001", 100, 100}, {"0", 100, 100},   {"", 100, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HBADIAG_validate_pingCountNumber(c.text), c.count_rc) << c.text;
    EXPECT_EQ(HBADIAG_valideat_pingPacketSize(c.text), c.size_rc) << c.text;
  }
  EXPECT_EQ(HBADIAG_validate_pingCountNumber(nullptr), 100);
  EXPECT_EQ(HBADIAG_valideat_pingPacketSize(nullptr), 100);
  // The numeric forms take the number directly and return the same code 100 as the text forms;
  // 65536 would be 0 in 16 bits.
  EXPECT_EQ(HBADIAG_validate_pingCountNumber_Numeric(-1), 100);
  EXPECT_EQ(HBADIAG_valideat_pingPacketSize_Numeric(65536), 100);
  const std::string out = simport::output_of([] { HBADIAG_validate_pingCountNumber("1000001"); });
  EXPECT_NE(out.find("Ping Count allowed range: 1 ... 1000000\n"), std::string::npos);
  const std::string size = simport::output_of([] { HBADIAG_valideat_pingPacketSize("65537"); });
  EXPECT_NE(size.find("Packet Size allowed range: 1 ... 64000\n"), std::string::npos);
  // Each flag is its index times four, so source choices 0 to 3 map to 0, 4, 8 and 12.
  EXPECT_EQ(V6_ADDRESS_FLAG[0], 0u);
  EXPECT_EQ(V6_ADDRESS_FLAG[1], 4u);
  EXPECT_EQ(V6_ADDRESS_FLAG[2], 8u);
  EXPECT_EQ(V6_ADDRESS_FLAG[3], 12u);
}

// Each row gives just enough answers to reach one decision. The dialog asks for address, count,
// size (only with ACB support) and, for an IPv6 address, the source; a refusal at any step must
// leave later questions unasked and send no ping.
TEST_F(PortTest, PingDialogStopsAtTheFirstBadAnswer) {
  struct Case {
    const char* what;
    bool acb, ipv6;
    const char* typed;
    int rc;  // -1: the answers reached the echo requests
    const char* line;  // expected in the output
    // These tell how far the dialog got. The pause is not tied to failure alone: an all-zero
    // address returns 100 without pausing, while a malformed one returns 136 and does pause.
    bool size_asked, source_asked, paused;
  } cases[] = {
      {"all zeros", true, true, "0.0.0.0\n", 100, "Invalid IP address\n", false, false, false},
      {"all ones", true, true, "255.255.255.255\n", 100, "Invalid IP address\n", false, false, false},
      {"not an address", true, true, "10.1.1\n", 136, "", false, false, true},
      {"count too big", true, true, "10.0.0.1\n1000001\n", 100, "Ping Count allowed range: 1 ... 1000000\n", false,
       false, true},
      {"count zero", true, true, "10.0.0.1\n0\n", 100, "Ping Count allowed range", false, false, true},
      {"count with a letter", true, true, "10.0.0.1\n12a\n", 100, "Only digits are allowed\n", false, false, true},
      {"empty size", true, true, "10.0.0.1\n3\n\n", -1, "[32]:", true, false, true},
      {"size too big", true, true, "10.0.0.1\n3\n64001\n", 100, "Packet Size allowed range: 1 ... 64000\n", true,
       false, true},
      {"size with a letter", true, true, "10.0.0.1\n3\n6x\n", 100, "Only digits are allowed\n", true, false, true},
      {"no ACB: size never asked", false, true, "10.0.0.1\n3\n", -1, "", false, false, true},
      {"IPv6 on a port without it", true, false, "fe80::1\n2\n\n", 136,
       "Unexpected IPv6 address for selected adapter\n", true, false, true},
      {"source choice 2", true, true, "fe80::1\n2\n\n2\n", -1, "Enter Choice:", true, true, true},
      {"source choice empty", true, true, "fe80::1\n2\n\n\n", -1, "Enter Choice:", true, true, true},
      {"source choice 4", true, true, "fe80::1\n2\n\n4\n", 100, "Invalid selection\n", true, true, true},
      {"source choice letter", true, true, "fe80::1\n2\n\nx\n", 100, "Only digits are allowed\n", true, true, true},
      {"end of input", true, true, "10.0.0.1\n", 100, "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port(0x8242, 0x8242, c.acb, c.ipv6);
    // Set anew for each case and released at the end of the iteration, so the pause row is never
    // left pointing at a dead marker.
    Given pause(kOptPause);
    std::string out;
    const int rc = run(HBADIAG_Ping, c.typed, &out);
    if (c.rc == -1) {
      // The echo requests are the port maintenance's; whatever they answer,
      // the dialog let them go.
      EXPECT_NE(rc, 100);
      EXPECT_NE(rc, 136);
    } else {
      EXPECT_EQ(rc, c.rc);
      EXPECT_EQ(pings(), 0u);
    }
    // Rows with an empty line pass here on any output, because an empty string is found at
    // position 0; they rely on the return code and the question checks.
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(out.find("Enter the packet size in bytes for the PING [32]:") != std::string::npos, c.size_asked)
        << out;
    EXPECT_EQ(out.find("Which IPv6 address should be used as the source:") != std::string::npos, c.source_asked)
        << out;
    EXPECT_EQ(out.find(kPause) != std::string::npos, c.paused) << out;
  }
}

TEST_F(PortTest, PingSuppressedByTheDriverLibrary) {
  port(0x8242, 0x8242);
  // An active mask with every feature cleared is what makes the handler decline. It returns 0, not
  // an error, before the first question, even though the script holds a complete set of valid
  // answers.
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures = {};
  Given pause(kOptPause);
  std::string out;
  EXPECT_EQ(run(HBADIAG_Ping, "10.0.0.1\n3\n\n", &out), 0);
  EXPECT_NE(out.find("Feature not supported for this operating system version.\n"), std::string::npos);
  EXPECT_EQ(out.find("Enter an IP Address:"), std::string::npos);
  EXPECT_EQ(out.find(kPause), std::string::npos);
  EXPECT_EQ(pings(), 0u);
}

// A fault with after = 3 lets three runs pass and fails the following ones. Five runs with stop
// off therefore give 3 successes and 2 failures, while stop on ends at the fourth run with 3 and
// 1. An empty answer to the stop question behaves like y.
TEST_F(PortTest, LoopbackRunsTallyEveryResult) {
  struct Case {
    const char* what;
    const char* typed;
    std::uint32_t fail_after;  // 0: no failure
    int rc;
    int failures, successes;
    std::size_t sent;
  } cases[] = {
      {"five runs, stop off", "y\n5\n1\nn\n", 3, 133, 2, 3, 5},
      {"stop on ends at the first failure", "y\n5\n1\ny\n", 3, 133, 1, 3, 4},
      {"stop by default", "y\n5\n1\n\n", 3, 133, 1, 3, 4},
      {"all pass", "y\n3\n1\nn\n", 0, 0, 0, 3, 3},
      {"count 0 runs nothing", "y\n0\n1\nn\n", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port(0x8242, 0x8242);
    // The clock belongs to the fixture and keeps adding across cases, so the exact comparison
    // below needs it back at zero.
    clock_.slept_ms = 0;
    if (c.fail_after != 0)
      IscsiDriver::set_fault(0x1b, 0, {.after = c.fail_after, .status = 9, .with_answer = true});
    std::string out;
    EXPECT_EQ(run(hbaDiag_loopbackTest, c.typed, &out), c.rc);
    EXPECT_NE(out.find("LoopBack Failures: " + std::to_string(c.failures) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LoopBack Success : " + std::to_string(c.successes) + "\n"), std::string::npos) << out;
    EXPECT_EQ(loopbacks(), c.sent);
    // Each internal run on this chip waits for the port, on the virtual clock.
    EXPECT_EQ(clock_.slept_ms, 10100u * c.sent);
    // A fault left armed would reach the next case, including those that set none and expect all
    // runs to pass.
    IscsiDriver::reset_faults();
  }
}

// Follows the answers through to the test number the port receives: type 1 becomes 7 and type 2
// becomes 8. On copper, type 2 leads to a further question, where the wrap plug adds 0x10000 to
// give 0x10008 and media convert keeps plain 8.
TEST_F(PortTest, LoopbackDialogAnswers) {
  struct Case {
    const char* what;
    std::uint16_t device;
    std::uint32_t model;
    std::uint16_t media;  // portal Type
    const char* typed;
    int rc;
    const char* line;
    std::uint32_t test;  // the test the port saw; 0: none
  } cases[] = {
      {"not proceeding", 0x8242, 0x8242, 0, "n\n", 0, "Do you wish to proceed? ", 0},
      {"end of input", 0x8242, 0x8242, 0, "y\n", 100, "Number of LoopBack Tests", 0},
      {"count with a letter", 0x8242, 0x8242, 0, "y\n1x\n", 100, "", 0},
      {"type 3", 0x8242, 0x8242, 0, "y\n1\n3\n", 100, "", 0},
      {"external", 0x8242, 0x8242, 0, "y\n1\n2\nn\n", 0, "LoopBack Success : 1\n", 8},
      {"copper wrap plug", 0x4032, 0x4032, 1, "y\n1\n2\n1\nn\n", 0, "Copper External Loopback Type:", 0x10008},
      {"copper media convert", 0x4032, 0x4032, 1, "y\n1\n2\n2\nn\n", 0, "(2) Media Convert\n", 8},
      {"copper answer with a letter", 0x4032, 0x4032, 1, "y\n1\n2\nw\n", 100, "", 0},
      {"copper-only chip", 0x4010, 0x4010, 1, "y\n1\nn\n", 0,
       "Only internal loopback is supported for copper media\non this HBA type and firmware version.\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hbaEntry_t& h = port(c.device, c.model);
    h.PortalInfo.Type = c.media;
    std::string out;
    EXPECT_EQ(run(hbaDiag_loopbackTest, c.typed, &out), c.rc);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    // Bad answers end the dialog before anything runs.
    EXPECT_EQ(out.find("Stop on error[Y]?") != std::string::npos, c.rc == 0 && c.test != 0) << out;
    const auto gen2 = IscsiSessions::diag_requests(fn(), "diag");
    const auto mailbox = IscsiSessions::loopback_log(fn());
    // Zero marks the rows where no test may reach the port by either route, which includes
    // declining to proceed even though that returns 0.
    if (c.test == 0) {
      EXPECT_TRUE(gen2.empty() && mailbox.empty());
    } else if (!mailbox.empty()) {
      ASSERT_EQ(mailbox.size(), 1u);
      EXPECT_EQ(mailbox[0][0], c.test);
    } else {
      ASSERT_EQ(gen2.size(), 1u);
      std::uint32_t word1 = 0;
      // The test number is the second 32-bit word of the request. It is copied out because the
      // byte buffer has no guaranteed alignment for a direct 32-bit read.
      std::memcpy(&word1, gen2[0].data() + 4, 4);
      EXPECT_EQ(word1, c.test);
    }
  }
  // The copper-only chip never asks the type.
  port(0x4010, 0x4010).PortalInfo.Type = 1;
  std::string out;
  // The third answer, n, goes to the stop question. If the type were asked here, n would be
  // consumed by it instead.
  run(hbaDiag_loopbackTest, "y\n1\nn\n", &out);
  EXPECT_EQ(out.find("LoopBack Test Type:"), std::string::npos);
}

// Suppression is chosen per chip family. K7X reads the bit set, where 3 means both tests; the
// others read pairs of text codes, internal then external: 9 and 10 for Birch, 16 and 17 for
// Cedar, 21 and 22 for Tovrin. With both suppressed the refusal comes before the I/O question,
// with one suppressed only after the type is chosen.
TEST_F(PortTest, LoopbackFamilyGates) {
  struct Case {
    const char* what;
    std::uint16_t device, subsystem;
    int code0;                   // K7X bit set: 1 internal, 2 external
    std::vector<int> codes;      // text codes given
    const char* typed;
    int rc;
    const char* line;
    bool asked;  // the I/O question came
    bool sent;
  } cases[] = {
      {"K7X internal only, type 1", 0x8021, 0, 1, {}, "y\n1\n1\n", 100,
       "Internal loopback test not available for this adapter ZVTEST8242\n", true, false},
      {"K7X internal only, type 2 runs", 0x8021, 0, 1, {}, "y\n1\n2\nn\n", 0, "LoopBack Success : 1\n", true, true},
      {"K7X both", 0x8021, 0, 3, {}, "y\n1\n1\n", 100,
       "External/Internal Loopback Tests are not available for this adapter ZVTEST8242\n", false, false},
      {"K7X codes on another family", 0x8031, 0, 3, {}, "y\n1\n1\nn\n", 0, "LoopBack Success : 1\n", true, true},
      {"Birch external", 0x8031, 0, 0, {10}, "y\n1\n2\n", 100,
       "External loopback test not available for this adapter ZVTEST8242\n", true, false},
      {"Birch both", 0x8031, 0, 0, {9, 10}, "y\n", 100, "External/Internal Loopback Tests", false, false},
      {"Cedar internal", 0x8042, 0, 0, {16}, "y\n1\n1\n", 100, "Internal loopback test not available", true, false},
      {"Cedar both", 0x8042, 0, 0, {16, 17}, "y\n", 100, "External/Internal Loopback Tests", false, false},
      {"Tovrin internal", 0x8020, 0x229, 0, {21}, "y\n1\n1\n", 100, "Internal loopback test not available", true,
       false},
      {"Tovrin codes on a plain K7X", 0x8020, 0, 0, {21, 22}, "y\n1\n1\nn\n", 0, "LoopBack Success : 1\n", true, true},
      {"Tovrin both", 0x8020, 0x229, 0, {21, 22}, "y\n", 100, "External/Internal Loopback Tests", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hbaEntry_t& h = port(c.device, 0x8242);
    // Device 0x8020 counts as Tovrin only with a matching subsystem such as 0x229. With subsystem
    // 0 codes 21 and 22 have no effect and the test runs.
    h.ChipInfo.SubSystemID = c.subsystem;
    cfg().config_num[0].value = c.code0;
    // Codes from the previous row would otherwise stay set and suppress tests this row expects to
    // run.
    for (auto& t : cfg().config_text) t = tcix_cfg_text_t{};
    for (int code : c.codes) suppress(code);
    std::string out;
    EXPECT_EQ(run(hbaDiag_loopbackTest, c.typed, &out), c.rc);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(out.find("Do you wish to proceed?") != std::string::npos, c.asked) << out;
    EXPECT_EQ(loopbacks() != 0, c.sent);
  }
}

// The command-line form takes its port, test number, stop flag and count as arguments, so 7 and 8
// are passed directly and nothing is asked. It applies the same family gates, but whether a
// refusal pauses depends on the family.
TEST_F(PortTest, CommandLineLoopback) {
  // No port at all.
  EXPECT_EQ(hbaDiag_loopbackTestWithAll(7, 7, 1, 1), 103);

  struct Case {
    const char* what;
    std::uint16_t device, subsystem;
    int code0;
    std::vector<int> codes;
    int type, stop, count;
    int rc;
    bool paused;
    std::size_t sent;
  } cases[] = {
      {"internal, two runs", 0x8242, 0, 0, {}, 7, 1, 2, 0, false, 2},
      {"count 0", 0x8242, 0, 0, {}, 8, 1, 0, 0, false, 0},
      {"K7X refusal does not pause", 0x8021, 0, 1, {}, 7, 1, 1, 100, false, 0},
      {"Tovrin refusal pauses", 0x8020, 0x228, 0, {22}, 8, 1, 1, 100, true, 0},
      {"no both-suppressed check: external still runs", 0x8042, 0, 0, {16}, 8, 0, 1, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hbaEntry_t& h = port(c.device, 0x8242);
    h.ChipInfo.SubSystemID = c.subsystem;
    cfg().config_num[0].value = c.code0;
    for (auto& t : cfg().config_text) t = tcix_cfg_text_t{};
    for (int code : c.codes) suppress(code);
    Given pause(kOptPause);
    // One Enter is enough, as the pause is the only input this form may wait for.
    zvtest::ScriptedConsole console("\n");
    EXPECT_EQ(hbaDiag_loopbackTestWithAll(0, c.type, c.stop, c.count), c.rc);
    const std::string out = console.output();
    EXPECT_EQ(out.find(kPause) != std::string::npos, c.paused) << out;
    EXPECT_EQ(loopbacks(), c.sent);
    if (c.rc == 0) {
      EXPECT_NE(out.find("Performing LoopBack Test...\n"), std::string::npos);
    }
  }
}

// Counts of zero and below run nothing and return 0, so no port needs to exist. The tally is
// optional, and starting it at 9 and 9 shows that it is cleared even when no run takes place.
TEST(LoopbackRuns, NullTallyAndNegativeCount) {
  EXPECT_EQ(do_loopbackTest(0, 7, 1, -3, nullptr), 0);
  loopbackTally_t t{9, 9};
  EXPECT_EQ(do_loopbackTest(0, 7, 1, 0, &t), 0);
  EXPECT_EQ(t.success, 0);
  EXPECT_EQ(t.failure, 0);
}

}  // namespace porttest_cases
