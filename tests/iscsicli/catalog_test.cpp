// The result catalog and its printer, the input checks, the formatters and
// the pause.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "peers.h"
#include "tempdir.h"
#include "tcix/tcix_core.h"
#include "zv/clock.h"

namespace {

using tcixtest::capture;

// Checks the core library's result printer, input checks, formatters, allocator wrappers and pause
// by what they leave behind: return codes, out parameters and captured text. Most tests walk a
// table of cases and run the call inside capture, which hands back standard output and standard
// error separately. The code under test reads process-wide state, namely the interactive flag, the
// pending error text, the installed clock and standard input. Tests therefore set that state
// before the call and put back what they replaced, or a later test would see it.
class Catalog : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    tcixtest::interactive = 0;
    // Text left pending by an earlier test would be printed as a warning in place of the
    // catalogued error, so it is dropped before the test starts.
    CORE_setExtErrStr(nullptr);
  }
  // The flag outlives the test, and an interactive value would strip the usage hint and the line
  // feed that other tests expect.
  void TearDown() override { tcixtest::interactive = 0; }
};

// The expected output is the catalogue text followed by the code in decimal and in hexadecimal.
// The hexadecimal form shows the 32 bits of the int, so -1 reads 0xffffffff and the smallest int
// reads 0x80000000.
TEST_F(Catalog, PrintsTheTextAndTheCodeOnStandardError) {
  const std::string uncatalogued = "Error: The error that occurred does not have a message in the catalog.\n";
  struct Case {
    int code;
    int interactive;
    std::string err;
  } cases[] = {
      {100, 0, "Error: A parameter was invalid. Please use itcli -h switch to display proper usage.\nError: rc=100 (0x64)\n"},
      // Interactive: no line feed, so the code lands on the same line.
      {100, 1, "Error: A parameter was invalid.Error: rc=100 (0x64)\n"},
      {146, 0, "Error: Invalid BIOS/UEFI Mode. BIOS/UEFI Mode not allowed for 4010.\n"
               "For other HBAs: with HBA DHCP off, allowed modes are 1 and 2,\n"
               "with HBA DHCP on mode 3 is also allowed.\nError: rc=146 (0x92)\n"},
      {147, 0, "Error: No HBAs detected.\nError: rc=147 (0x93)\n"},
      {172, 0, "Error: No HBAs detected.\nError: rc=172 (0xac)\n"},
      {179, 0, uncatalogued + "Error: rc=179 (0xb3)\n"},
      {180, 0, uncatalogued + "Error: rc=180 (0xb4)\n"},
      {201, 0, uncatalogued + "Error: rc=201 (0xc9)\n"},
      {99, 0, uncatalogued + "Error: rc=99 (0x63)\n"},
      {-1, 0, uncatalogued + "Error: rc=-1 (0xffffffff)\n"},
      // Codes far outside the catalogue read no message of another code.
      {256, 0, uncatalogued + "Error: rc=256 (0x100)\n"},
      {2147483647, 0, uncatalogued + "Error: rc=2147483647 (0x7fffffff)\n"},
      {-2147483647 - 1, 0, uncatalogued + "Error: rc=-2147483648 (0x80000000)\n"},
  };
  for (const Case& c : cases) {
    // The printer consults the flag at the time of the call, so it is set per row: code 100 with 0
    // prints the usage hint, with 1 it stops after "invalid.".
    tcixtest::interactive = c.interactive;
    auto o = capture([&] { CORE_printErr(c.code); });
    EXPECT_EQ(o.err, c.err) << c.code;
    // Nothing may reach standard output here; that stream carries the pending text, as the next
    // test shows.
    EXPECT_EQ(o.out, "") << c.code;
  }
}

TEST_F(Catalog, PendingTextIsPrintedOnceAndLiterally) {
  // The caller keeps the text; a format directive in it is never interpreted.
  static const char pending[] = "device said %s%n";
  CORE_setExtErrStr(pending);
  // A pending text replaces the whole report: it goes to standard output as a warning, and neither
  // the catalogue text nor the rc line appears on standard error.
  auto first = capture([] { CORE_printErr(99); });
  EXPECT_EQ(first.out, "Warning: device said %s%n\n");
  EXPECT_EQ(first.err, "");
  // The same code again now gives the ordinary fallback message, which shows that the first call
  // used the pending text up.
  auto second = capture([] { CORE_printErr(99); });
  EXPECT_EQ(second.err,
            "Error: The error that occurred does not have a message in the catalog.\nError: rc=99 (0x63)\n");
}

TEST_F(Catalog, ACopiedPendingTextOutlivesTheCallersBuffer) {
  char reused[32] = "first status";
  CORE_setExtErrStrCopy(reused);
  // Overwritten before printing: had just the pointer been kept, the warning would read
  // "overwritten".
  std::strcpy(reused, "overwritten");
  auto o = capture([] { CORE_printErr(99); });
  EXPECT_EQ(o.out, "Warning: first status\n");
}

TEST_F(Catalog, EveryCodeHasItsLineFeedAndEveryCodeInRangeIsCatalogued) {
  for (int code = 100; code <= 179; ++code) {
    // The table starts at code 100, so code 100 is entry 0 and code 179 is entry 79.
    const char* text = Core_err[code - 100];
    ASSERT_NE(text, nullptr);
    // An empty text has to stop the test here, because the next line subtracts one from the length
    // to reach the last character.
    ASSERT_GT(std::strlen(text), 0u) << code;
    EXPECT_EQ(text[std::strlen(text) - 1], '\n') << code;
  }
}

// Accepts 0x or 0X followed by one to eight hexadecimal digits. The hint about the prefix is
// printed for a wrong prefix, while a wrong length, a bad digit, an empty text and null are
// refused silently.
TEST(CoreChecks, RestrictedHex) {
  struct Case {
    const char* text;
    int rc;
    uint32_t value;
    bool message;
  } cases[] = {
      {"0X1f", 0, 0x1F, false},
      {"0x12345678", 0, 0x12345678, false},
      {"0x0", 0, 0, false},
      {"0z1f", 100, 0, true},
      {"01234", 100, 0, true},
      {"0x", 100, 0, false},           // too short
      {"0x123456789", 100, 0, false},  // nine digits
      {"0x12g4", 100, 0, false},
      {"", 100, 0, false},
      {nullptr, 100, 0, false},
  };
  tcixtest::reset_trace();
  for (const Case& c : cases) {
    // Seeded with a non-zero pattern so that the zero expected after a refusal proves the function
    // wrote the result itself.
    uint32_t v = 0xdeadbeef;
    int rc = 0;
    auto o = capture([&] { rc = CORE_verifyRestrictedHexStr(c.text, &v); });
    EXPECT_EQ(rc, c.rc) << (c.text ? c.text : "null");
    EXPECT_EQ(v, c.value) << (c.text ? c.text : "null");
    EXPECT_EQ(o.out, c.message ? "Restricted hex string must start with 0x\n" : "") << (c.text ? c.text : "null");
  }
}

// Flow labels fill three bytes from the right, high byte first: 0x12345 becomes 01 23 45 and 0x1
// becomes 00 00 01. Five digits are the limit and the prefix is required.
TEST(CoreChecks, FlowLabelAndGeneralHex) {
  struct Case {
    const char* text;
    int rc;
    uint8_t bytes[3];
  } flow[] = {
      {"0x12345", 0, {0x01, 0x23, 0x45}},
      {"0x1", 0, {0x00, 0x00, 0x01}},
      {"0xfffff", 0, {0x0f, 0xff, 0xff}},
      {"0x123456", 100, {}},
      {"12345", 100, {}},
  };
  tcixtest::reset_trace();
  for (const Case& c : flow) {
    // The 0xaa filling exposes leading bytes that a short label fails to set to zero.
    uint8_t out[3] = {0xaa, 0xaa, 0xaa};
    int rc = 0;
    capture([&] { rc = CORE_verifyFlowLabelHexStr(c.text, out); });
    EXPECT_EQ(rc, c.rc) << c.text;
    // The bytes are compared on success alone; the table makes no promise about them after a
    // refusal.
    if (c.rc == 0) EXPECT_EQ(std::memcmp(out, c.bytes, 3), 0) << c.text;
  }

  // The template sets the greatest length: 0x and twelve digits, enough for six bytes. A shorter
  // text is padded with zeros on the left, and the last call below is refused for having thirteen
  // digits.
  const char* mac_template = "0x123456123456";
  uint8_t mac[6] = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};
  ASSERT_EQ(CORE_verifyHexStr("0x1", mac, 6, mac_template), 0);
  const uint8_t one[6] = {0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(mac, one, 6), 0);
  ASSERT_EQ(CORE_verifyHexStr("0x021A2B010203", mac, 6, mac_template), 0);
  const uint8_t full[6] = {0x02, 0x1a, 0x2b, 0x01, 0x02, 0x03};
  EXPECT_EQ(std::memcmp(mac, full, 6), 0);
  EXPECT_EQ(CORE_verifyHexStr("0x021A2B0102030", mac, 6, mac_template), 100);  // longer than the template
}

// These converters are laxer than the checks above: in "1g" the g counts as zero, giving 1 * 16 +
// 0 = 0x10 with no error. Text too long for the type, nine digits for 32 bits or three for 8,
// yields 0 and sets the error flag.
TEST(CoreChecks, ConvertersTakeStrayCharactersAsZeroAndRefuseLongText) {
  int err = 0;
  EXPECT_EQ(CORE_hex_to_bin_uint32("1g", &err), 0x10u);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(CORE_hex_to_bin_uint32("123456789", &err), 0u);
  EXPECT_EQ(err, 1);
  // Cleared so that the 1 from the nine-digit case cannot pass for an error of the next calls.
  err = 0;
  EXPECT_EQ(bit8_hex_to_bin("f", &err), 0x0f);
  EXPECT_EQ(bit8_hex_to_bin("123", &err), 0);
  EXPECT_EQ(err, 1);
}

TEST(CoreChecks, NumbersAndAnswers) {
  EXPECT_EQ(CORE_verifyNumStr("0123"), 0);
  // Digits alone count as a number: a sign, a leading blank, a trailing letter and the empty text
  // are all refused.
  for (const char* bad : {"", "-1", "+1", " 1", "1a"}) EXPECT_EQ(CORE_verifyNumStr(bad), 100) << bad;
  EXPECT_EQ(CORE_verifyNumStr(nullptr), 100);

  struct Case {
    const char* text;
    int yes, no, empty;
  } answers[] = {
      {" \tYeS\n", 1, 0, 0}, {"y", 1, 0, 0}, {"yess", 0, 0, 0}, {"ja", 0, 0, 0},
      {"No ", 0, 1, 0},      {"N", 0, 1, 0}, {" \t\n", 0, 0, 1}, {"", 0, 0, 1},
  };
  for (const Case& c : answers) {
    // The answer helpers trim their argument in place, so each one gets its own writable copy; a
    // shared buffer would reach the second helper already trimmed.
    char a[16], b[16], e[16];
    std::strcpy(a, c.text);
    std::strcpy(b, c.text);
    std::strcpy(e, c.text);
    EXPECT_EQ(utils_theAnswerIsYES(a), c.yes) << c.text;
    EXPECT_EQ(utils_theAnswerIsNO(b), c.no) << c.text;
    EXPECT_EQ(utils_theAnswerIsEMPTY(e), c.empty) << c.text;
  }
  char trimmed[] = "  yes \n";
  utils_theAnswerIsYES(trimmed);
  // The caller's buffer itself has lost its blanks and line feed.
  EXPECT_STREQ(trimmed, "yes");
  EXPECT_EQ(utils_theAnswerIsTRUE("TRUE"), 1);
  // Unlike the yes and no helpers, this one does not trim: a leading blank makes the answer false.
  EXPECT_EQ(utils_theAnswerIsTRUE(" true"), 0);
  EXPECT_EQ(utils_theAnswerIsFALSE("False"), 1);
}

// Units that are zero are left out and the plural follows the count. The last row adds 125 seconds
// to two days and two hours, which comes out as 2 minutes 5 seconds.
TEST(CoreFormat, ElapsedTime) {
  struct Case {
    uint64_t secs;
    const char* text;
  } cases[] = {
      {45, "untouched"},
      {120, "2 minutes"},
      {3661, "1 hour 1 minute 1 second"},
      {86400, "1 day"},
      {90061, "1 day 1 hour 1 minute 1 second"},
      {2 * 86400 + 2 * 3600 + 125, "2 days 2 hours 2 minutes 5 seconds"},
  };
  for (const Case& c : cases) {
    // Refilled for each case because 45 seconds is expected to leave the buffer as it was.
    char out[64] = "untouched";
    CORE_format_secs(c.secs, out);
    EXPECT_STREQ(out, c.text) << c.secs;
  }
}

TEST(CoreFormat, SmallFormatters) {
  EXPECT_STREQ(getMACStr(0x02, 0x1a, 0x2b, 1, 2, 3), "02-1A-2B-01-02-03");
  // The result is in units of 0x100000 bytes: 2048 blocks of 512 bytes make exactly one. A block
  // size of 0 gives 0.
  EXPECT_EQ(CoreCalcLunSize(2048, 512), 1u);
  EXPECT_EQ(CoreCalcLunSize(10, 0x100000), 10u);
  EXPECT_EQ(CoreCalcLunSize(10, 0), 0u);
  // 900 + 300 is 1200 milliseconds, so one second is carried: 1 + 2 + 1 = 4 seconds and 200
  // milliseconds.
  tcix_secs_mills_t* sum = add_up_mills(1, 900, 2, 300);
  EXPECT_EQ(sum->secs, 4u);
  EXPECT_EQ(sum->mills, 200u);
  // 90061 is 86400 + 3600 + 60 + 1, one of each unit; the milliseconds pass through unchanged.
  tcix_mhd_t* mhd = secs_to_MHD(90061, 5);
  EXPECT_EQ(mhd->days, 1u);
  EXPECT_EQ(mhd->hours, 1u);
  EXPECT_EQ(mhd->minutes, 1u);
  EXPECT_EQ(mhd->secs, 1u);
  EXPECT_EQ(mhd->mills, 5u);
  EXPECT_STREQ(utils_get_file_strip_path("../x/y.c"), "y.c");
  EXPECT_STREQ(utils_get_file_strip_path("a\\b.c"), "b.c");
  // A separator at the very start is not stripped.
  EXPECT_STREQ(utils_get_file_strip_path("/abc"), "/abc");
  EXPECT_STREQ(utils_get_file_strip_path(nullptr), "");
  for (uint32_t id : {0x8242u, 0x8342u, 0x8442u}) EXPECT_EQ(CORE_IsiSCSIGen2ChipSupported(id), 1);
  // 0x8243 lies one above an accepted id, so the match has to be exact.
  for (uint32_t id : {0x4010u, 0x4022u, 0x4032u, 0x8243u}) EXPECT_EQ(CORE_IsiSCSIGen2ChipSupported(id), 0);

  // 400 days after the epoch is early February 1971, far enough from New Year that the time zone
  // cannot change the year checked below.
  zv::VirtualClock clock(86400 * 400);
  zv::set_clock(&clock);
  char now[64];
  int len = CORE_getCurrentTime(now, sizeof now);
  // The clock is a local object, so it is uninstalled before it goes out of scope.
  zv::set_clock(nullptr);
  EXPECT_EQ(len, static_cast<int>(std::strlen(now)));
  EXPECT_NE(std::string(now).find(", 1971 "), std::string::npos) << now;
}

// Both misuses print a warning without a line feed and carry on: a zero-size request returns null,
// and freeing null is tolerated. The zeroing variant hands out memory already cleared.
TEST(CoreAllocator, ZeroSizesAndNullFreesAreReportedNotFatal) {
  tcixtest::reset_trace();
  void* p = nullptr;
  auto o = capture([&] { p = tcix_CoreMalloc(0); });
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(o.out, "Warning: tcix_CoreMalloc: Attempted to allocate ZERO bytes - returning NULL...");
  auto* z = static_cast<unsigned char*>(tcix_CoreZMalloc(16));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(z[i], 0);
  tcix_CoreFree(z);
  o = capture([] { tcix_CoreFree(nullptr); });
  EXPECT_EQ(o.out, "Warning: tcix_CoreFree: Attempted to free NULL pointer...");
}

// Standard input scripted from a file.
class Pause : public testing::Test {
 protected:
  // Redirects the process's standard input to a file holding the given text, so CORE_pause reads
  // it as if it had been typed.
  void feed(const std::string& text) {
    zvtest::write_file(dir_.file("input"), text);
    ASSERT_NE(std::freopen(dir_.file("input").c_str(), "r", stdin), nullptr);
  }
  // The clock lives on the test's stack and the input file in the temporary directory, so both are
  // let go here. Later reads of standard input then meet end of file instead of leftover text.
  void TearDown() override {
    zv::set_clock(nullptr);
    std::freopen("/dev/null", "r", stdin);
  }
  zvtest::TempDir dir_;
};

TEST_F(Pause, AnOverlongLineIsConsumedWholeThenWaitsThreeSeconds) {
  tcixtest::reset_trace();
  feed(std::string(40, 'x') + "\nnext\n");
  zv::VirtualClock clock;
  zv::set_clock(&clock);
  int len = 0;
  auto o = capture([&] { len = CORE_pause(nullptr); });
  EXPECT_EQ(o.out, "Press the Enter key to continue.\n");
  // The length covers the first 31 of the 40 characters; the other nine and the line feed are read
  // and thrown away.
  EXPECT_EQ(len, 31);
  // The wait runs on the virtual clock, so the test sees the three seconds without spending them.
  EXPECT_EQ(clock.monotonic_ms(), 3000u);
  char rest[16] = "";
  // Reading on from the same stream shows that the discarding stopped at the end of the overlong
  // line.
  ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
  EXPECT_STREQ(rest, "next\n");
}

TEST_F(Pause, AShortLineNeitherFlushesNorWaits) {
  tcixtest::reset_trace();
  feed("ok\nnext\n");
  zv::VirtualClock clock;
  zv::set_clock(&clock);
  int len = 0;
  auto o = capture([&] { len = CORE_pause("Hit it"); });
  EXPECT_EQ(o.out, "Hit it\n");
  // The line feed is not counted.
  EXPECT_EQ(len, 2);
  EXPECT_EQ(clock.monotonic_ms(), 0u);
  char rest[16] = "";
  // Had the short line triggered the discarding too, "next" would be gone.
  ASSERT_NE(std::fgets(rest, sizeof rest, stdin), nullptr);
  EXPECT_STREQ(rest, "next\n");
}

}  // namespace
