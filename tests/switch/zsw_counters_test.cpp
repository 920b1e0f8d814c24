// Switch and port counters, counter clearing and the rate interval against
// simulated switches of both protocols, and the 64-bit helpers and counter
// text reader on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_counters.h"
#include "zsw_portapi.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"
#include "connected.h"

namespace {

// Value expected in a 64-bit counter for which nothing was received: top bit set, all others
// clear. The tests compare it through u64, and a read that fails midway is expected not to leave
// it behind.
constexpr std::uint64_t kMarker = 0x8000000000000000ull;

// Copies the bytes instead of combining words[0] and words[1], so the tests need not know which
// word is the high one. The copy takes eight bytes, so ZSW_INT64 must be at least that large.
std::uint64_t u64(const ZSW_INT64& v) {
  std::uint64_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

// Inverse of u64. The length copied is the size of ZSW_INT64, which therefore must not exceed the
// eight bytes of v.
ZSW_INT64 i64(std::uint64_t v) {
  ZSW_INT64 out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

// Adds to the shared fixture a view of the requests logged after a given point. Take the mark from
// peer.log().size() after connecting and just before the call under test, so that earlier entries
// are left out.
struct Connected : zswtest::Connected {
  using zswtest::Connected::Connected;
  std::vector<std::string> since(std::size_t mark) const {
    return zvswtest::requests_since(peer.log(), mark);
  }
};

// Returns a copy, so a test can change resets, ports or um_port_counters before connecting without
// affecting other tests. The lookup result is dereferenced unchecked, so the simulator must know
// the name.
zvsim::SwitchProfile torvik() { return *zvsim::SwitchProfile::named("torvik"); }

// The counter text the switch sends: field k holds value(k).
template <typename F>
std::string counterText(int fields, F value) {
  std::string text;
  // 16 hexadecimal digits, one space and the terminating zero make 18 bytes. Each field thus adds
  // 17 characters to the text, and field k starts at offset 17 * k.
  char field[18];
  for (int k = 0; k < fields; ++k) {
    std::snprintf(field, sizeof field, "%016llX ", static_cast<unsigned long long>(value(k)));
    text += field;
  }
  return text;
}

// ---- 64-bit helpers and the counter text --------------------------------------

TEST(CounterArithmetic, AddCarriesAndWraps) {
  // The third row exercises both effects at once: the low halves carry into the high half, and the
  // two top bits add up to a bit that falls off the end, leaving 0x1FFFFFFFE.
  const struct {
    std::uint64_t a, b, sum;
  } rows[] = {
      {0xFFFFFFFFull, 1, 0x100000000ull},
      {0xFFFFFFFFFFFFFFFFull, 1, 0},
      {0x80000000FFFFFFFFull, 0x80000000FFFFFFFFull, 0x1FFFFFFFEull},
      {5, 0, 5},
  };
  for (const auto& r : rows) {
    const ZSW_INT64 a = i64(r.a), b = i64(r.b);
    ZSW_INT64 sum{};
    zsw_add64(&sum, &a, &b);
    EXPECT_EQ(u64(sum), r.sum) << std::hex << r.a << " + " << r.b;
    // Both addends point to the same object here. The expected value wraps modulo 2^64 as unsigned
    // arithmetic does, so the all-ones row gives 0xFFFFFFFFFFFFFFFE.
    zsw_add64(&sum, &a, &a);
    EXPECT_EQ(u64(sum), r.a + r.a) << "one counter as both addends";
  }
  // The sum is 0x100000000. Adding its two words gives 1 whichever of them is the high one, so the
  // check holds for either word order.
  ZSW_INT64 low = i64(0xFFFFFFFFull), one = i64(1), out{};
  zsw_add64(&out, &low, &one);
  EXPECT_EQ(out.words[0] + out.words[1], 1u) << "one word 1, the other 0";
}

TEST(CounterArithmetic, WireCounterTakesHostLayout) {
  // Most significant byte first: the high word is 1 and the low word 2, so the result must be 1 *
  // 2^32 + 2 on any host.
  const std::uint8_t wire[8] = {0, 0, 0, 1, 0, 0, 0, 2};
  COUNTER_64BIT c;
  std::memcpy(&c, wire, sizeof c);
  ZSW_INT64 out{};
  zsw_convert64(&out, c);
  EXPECT_EQ(u64(out), 0x100000002ull);
}

TEST(CounterArithmetic, DecimalAndHexadecimalTexts) {
  // Reading stops at the first character that is not a digit, so "42 frames" gives 42, while "-5"
  // and plain words give 0. A number beyond 64 bits is held at the maximum and does not wrap.
  const struct {
    const char* text;
    std::uint64_t value;
  } decimals[] = {
      {"0", 0},
      {"2147483648", 0x80000000ull},  // past the signed 32-bit range
      {"4294967296", 0x100000000ull},
      {"18446744073709551615", 0xFFFFFFFFFFFFFFFFull},
      {"99999999999999999999", 0xFFFFFFFFFFFFFFFFull},
      {"42 frames", 42},
      {"", 0},
      {"NotApplicable", 0},
      {"-5", 0},
  };
  for (const auto& r : decimals) {
    // Starting from 77 proves that the texts expected to give 0 really store a 0.
    ZSW_INT64 out = i64(77);
    zsw_DecToUINT64(&out, r.text);
    EXPECT_EQ(u64(out), r.value) << '"' << r.text << '"';
  }
  const struct {
    const char* text;
    std::uint64_t value;
  } hexes[] = {
      {"0000000000000010", 0x10},
      {"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull},
      {"1a2B", 0x1A2B},
      {"", 0},
      {"123456789ABCDEF01", 0x23456789ABCDEF01ull},  // the last 16 digits count
      {"00000000000000G1", 0},                       // a pair stops at its first non-digit
      {"000000000000001G", 1},
  };
  for (const auto& r : hexes) {
    ZSW_INT64 out = i64(77);
    zsw_HexToUINT64(&out, r.text);
    EXPECT_EQ(u64(out), r.value) << '"' << r.text << '"';
  }
}

TEST(CounterText, FieldsGoToTheirCountersAndByteTotalsCountWords) {
  ZSW_PORT_COUNTERS_T c{};
  // Nearly every field carries its own index, so a value stored in the wrong counter shows up.
  // Field 36 holds 16 words, which become 64 bytes; field 35 holds 0x123, or 291 words, which
  // become 1164 bytes.
  const std::string text = counterText(39, [](int k) { return k == 36 ? 0x10 : 0x100 + k; });
  zsw_smlReadCounterText(text.c_str(), &c);
  EXPECT_EQ(u64(c.TotalRxBytes), 64u);
  EXPECT_EQ(u64(c.TotalTxBytes), 4u * (0x100 + 35));
  EXPECT_EQ(u64(c.TotalRxFrames), 0x100u + 34);
  EXPECT_EQ(u64(c.TotalTxFrames), 0x100u + 33);
  EXPECT_EQ(u64(c.AlInitAttempts), 0x100u + 2);
  EXPECT_EQ(u64(c.DecodeErrors), 0x100u + 19);
  EXPECT_EQ(u64(c.NumberOfflineSequences), 0x100u + 38);
  EXPECT_EQ(u64(c.RxFrameRate), 0u) << "not from the text";
}

TEST(CounterText, ShortTextMarksWhatIsMissingWithoutReadingPastIt) {
  // Exactly the text's bytes on the heap, so a read past it is caught.
  const std::string text = counterText(20, [](int k) { return k + 1; });
  std::unique_ptr<char[]> exact(new char[text.size() + 1]);
  std::memcpy(exact.get(), text.c_str(), text.size() + 1);
  ZSW_PORT_COUNTERS_T c{};
  zsw_smlReadCounterText(exact.get(), &c);
  EXPECT_EQ(u64(c.LIPCountALPDALPS), 10u) << "field 9";
  EXPECT_EQ(u64(c.DecodeErrors), 20u) << "field 19, the last one sent";
  EXPECT_EQ(u64(c.LossOfSynchronization), kMarker) << "field 20";
  // Multiplying the marker by 4 would push its only set bit out of the 64 bits and give 0, so a
  // missing byte total has to skip the conversion from words.
  EXPECT_EQ(u64(c.TotalRxBytes), kMarker) << "no multiplication of a missing total";
  EXPECT_EQ(u64(c.NumberOfflineSequences), kMarker);

  // A field cut inside its digits is missing too.
  ZSW_PORT_COUNTERS_T d{};
  // 19 whole fields of 17 characters, then 8 of the 16 digits of field 19. The cut field must
  // become the marker and not a number made of half its digits, while field 10 still reads as 11.
  zsw_smlReadCounterText(text.substr(0, 19 * 17 + 8).c_str(), &d);
  EXPECT_EQ(u64(d.DecodeErrors), kMarker);
  EXPECT_EQ(u64(d.AlInitErrors), 11u);
  ZSW_PORT_COUNTERS_T e{};
  zsw_smlReadCounterText("", &e);
  EXPECT_EQ(u64(e.AlInitAttempts), kMarker);
}

// ---- Front ends --------------------------------------------------------------------

TEST(CounterFrontEnds, ArgumentsAreCheckedBeforeAnyExchange) {
  ZSW_SWITCH_COUNTERS sw;
  ZSW_PORT_COUNTERS_T port;
  // A recognisable fill, so that a write to the record by the refused call can be noticed. The 9
  // in interval serves the same purpose.
  std::memset(&port, 0x5A, sizeof port);
  std::uint32_t interval = 9;
  EXPECT_EQ(zsw_swSwitchGetCounters(nullptr, &sw), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swPortGetCounters(nullptr, 0, &port), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&port)[0], 0x5A) << "argument errors leave the record alone";
  EXPECT_EQ(zsw_swPortClearCounters(nullptr, 0), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swSetRateInterval(nullptr, 1), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swGetRateInterval(nullptr, &interval), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(interval, 9u);

  Connected s(zvsim::SwitchProfile{});
  const std::size_t mark = s.peer.log().size();
  EXPECT_EQ(zsw_swSwitchGetCounters(s.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swPortGetCounters(s.h, 0, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swGetRateInterval(s.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_TRUE(s.since(mark).empty());
}

// ---- Switch counters ----------------------------------------------------------------

TEST(SwitchCounters, ResetsOnBothProtocols) {
  for (bool um : {false, true}) {
    SCOPED_TRACE(um ? "utility messages" : "SML");
    zvsim::SwitchProfile p = um ? torvik() : zvsim::SwitchProfile{};
    // The profile is handed over when the connection is made, so the reset count has to be set
    // before that.
    p.resets = 17;
    Connected s(p);
    ZSW_SWITCH_COUNTERS c{};
    ASSERT_EQ(zsw_swSwitchGetCounters(s.h, &c), ZSW_SUCCESS);
    EXPECT_EQ(c.Resets, 17u);
  }
  Connected s(zvsim::SwitchProfile{});
  s.peer.set_attribute_error("Oper.Switch.Resets", 4);
  ZSW_SWITCH_COUNTERS c{};
  EXPECT_EQ(zsw_swSwitchGetCounters(s.h, &c), ZSW_ERR_BAD_SML_CMD);
}

// ---- Port counters -------------------------------------------------------------------

TEST(PortCounters, SmlReadsRatesAndTextOfThePort) {
  Connected s(zvsim::SwitchProfile{});
  const std::size_t mark = s.peer.log().size();
  ZSW_PORT_COUNTERS_T c{};
  ASSERT_EQ(zsw_swPortGetCounters(s.h, 3, &c), ZSW_SUCCESS);
  const std::vector<std::string> want = {
      "get Oper.UserPort.0.3.RxFramePerf",        "get Oper.UserPort.0.3.TxFramePerf",
      "get Oper.UserPort.0.3.RxBytePerf",         "get Oper.UserPort.0.3.TxBytePerf",
      "get Oper.UserPort.0.3.BBCR_FrameFailures", "get Oper.UserPort.0.3.BBCR_RRDYFailures",
      "get Oper.UserPort.0.3.C64.Counters"};
  // Comparing whole vectors checks the order too: the six single attributes come first and the
  // counter text last. The partial result after a failed read depends on this order.
  EXPECT_EQ(s.since(mark), want);
  // The simulated rates are 100 times the attribute's place in the sequence plus the port: 103 is
  // the first attribute of port 3, 403 the fourth. The text fields of this port are 0x3000 plus
  // the field index.
  EXPECT_EQ(u64(c.RxFrameRate), 103u);
  EXPECT_EQ(u64(c.TxByteRate), 403u);
  EXPECT_EQ(u64(c.BBCreditRRDYFailures), 6u);
  EXPECT_EQ(u64(c.TotalRxFrames), 0x3000u + 34);
  EXPECT_EQ(u64(c.TotalRxBytes), 4u * (0x3000 + 36));
  EXPECT_EQ(u64(c.RxLinkResets), 0x3000u + 28);
  for (const ZSW_INT64* n : {&c.RxPeakFrameRate, &c.TxPeakByteRate, &c.DelimiterErrors, &c.FramesTooLong,
                             &c.BBCredit0, &c.LossOfSignal, &c.InvalidTxWords, &c.SmoothingOverflowErrors}) {
    // Joining the words with OR works for either word order; the comparison through u64 then shows
    // that the bit sits in the high half.
    EXPECT_EQ(n->words[0] | n->words[1], 0x80000000u) << "top bit only";
    EXPECT_EQ(u64(*n), kMarker);
  }
}

TEST(PortCounters, SmlFailedResponseEndsTheReadWithItsCode) {
  Connected s(zvsim::SwitchProfile{});
  // TxBytePerf is the fourth attribute read, so the three rates before it are already stored when
  // the error arrives. The markers are left out on this path, and untouched counters keep the zero
  // from the initialiser.
  s.peer.set_attribute_error("Oper.UserPort.0.2.TxBytePerf", 4);
  ZSW_PORT_COUNTERS_T c{};
  EXPECT_EQ(zsw_swPortGetCounters(s.h, 2, &c), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(u64(c.RxByteRate), 302u) << "what was read stays";
  EXPECT_EQ(u64(c.RxPeakFrameRate), 0u) << "no markers after a failure";
}

TEST(PortCounters, UtilityMessagesMapRepliesAndSums) {
  zvsim::SwitchProfile p = torvik();
  // Two results are sums of a pair of these entries: 12 and 13 give 3 + 4 = 7 link resets, and 14
  // and 15 give 0xFFFFFFFF + 1 = 0x100000000, which needs the carry into the high word.
  p.um_port_counters = {{12, 3}, {13, 4}, {14, 0xFFFFFFFFull}, {15, 1}};
  Connected s(p);
  const std::size_t mark = s.peer.log().size();
  ZSW_PORT_COUNTERS_T c;
  // A non-zero fill shows that the call itself writes the zeros and markers checked below, and
  // that they are not left over from initialisation.
  std::memset(&c, 0x77, sizeof c);
  ASSERT_EQ(zsw_swPortGetCounters(s.h, 5, &c), ZSW_SUCCESS);
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"utility 48/515", "utility 48/1537", "utility 48/1540"}))
      << "the port count, then the port's counters and rates";
  EXPECT_EQ(u64(c.NumberLinkResets), 7u);
  EXPECT_EQ(u64(c.NumberOfflineSequences), 0x100000000ull) << "sum with carry";
  // The simulator puts the port number in the high word and an identifier in the low one, so an
  // answer for another port or a swapped counter would be seen.
  EXPECT_EQ(u64(c.TotalRxFrames), 5ull << 32 | 1);
  EXPECT_EQ(u64(c.FramesTooLong), 5ull << 32 | 27);
  EXPECT_EQ(u64(c.LossOfSynchronization), 5ull << 32 | 31);
  EXPECT_EQ(u64(c.LIPCountALPDALPS), 5ull << 32 | 22);
  EXPECT_EQ(u64(c.RxFrameRate), 5ull << 32 | 101);
  EXPECT_EQ(u64(c.TxPeakFrameRate), 5ull << 32 | 104);
  EXPECT_EQ(u64(c.BBCreditFrameFailures), 0u);
  for (const ZSW_INT64* n : {&c.RxByteRate, &c.DecodeErrors, &c.TotalRxBytes, &c.TxWaits, &c.Class3RxFrames})
    EXPECT_EQ(u64(*n), kMarker);
}

// The counters request holds the port in one byte: port 300 would read
// port 44's counters beside port 300's rates, and the switch answers for a
// port it does not have. A number no table of the platform holds is refused
// before anything is sent; one past the switch's ports after its count.
TEST(PortCounters, UtilityMessagePortNumberMustFitTheCountersByte) {
  Connected s(torvik());
  // 16 is the first number refused and 15, read below, the last accepted. 255 would fit in one
  // byte but is still refused without traffic, so the byte's range is not the only limit.
  for (const int port : {300, 256, 255, 16, -1}) {
    SCOPED_TRACE(port);
    const std::size_t mark = s.peer.log().size();
    ZSW_PORT_COUNTERS_T c{};
    EXPECT_EQ(zsw_swPortGetCounters(s.h, port, &c), ZSW_ERR_INVALID_VALUE);
    EXPECT_TRUE(s.since(mark).empty());
  }
  ZSW_PORT_COUNTERS_T c{};
  ASSERT_EQ(zsw_swPortGetCounters(s.h, 15, &c), ZSW_SUCCESS);
  EXPECT_EQ(u64(c.RxFrameRate), 15ull << 32 | 101) << "the same port's rates";

  zvsim::SwitchProfile eight = torvik();
  // With eight ports the valid numbers are 0 to 7. Port 8 passes the first check, so the port
  // count is requested, and the call ends there without asking for counters.
  eight.ports = 8;
  Connected e(eight);
  const std::size_t mark = e.peer.log().size();
  EXPECT_EQ(zsw_swPortGetCounters(e.h, 8, &c), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(e.since(mark), std::vector<std::string>{"utility 48/515"});
}

TEST(PortCounters, UtilityMessageExchangeFailureIsReturned) {
  Connected s(torvik());
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.error_flag_count = 1;
    k.error_flag = 0x0100;
    k.error_flag_command = 48;
    // The same subcommand appears in the peer's log in decimal, as "utility 48/1537".
    k.error_flag_sub = 0x601;  // the port's counters
  });
  ZSW_PORT_COUNTERS_T c{};
  EXPECT_NE(zsw_swPortGetCounters(s.h, 1, &c), ZSW_SUCCESS);
  // A successful read puts the marker in this counter. Zero shows that the failed exchange ended
  // the call before the markers were written.
  EXPECT_EQ(u64(c.RxByteRate), 0u);
}

// ---- Clearing -------------------------------------------------------------------------

TEST(PortCounters, ClearRunsInsideTheAdministrativeSession) {
  Connected s(zvsim::SwitchProfile{});
  const std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_swPortClearCounters(s.h, 4), ZSW_SUCCESS);
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"set Cmd.Switch.ReqAdmin", "set Cmd.UserPort.0.4.ClearCounters",
                                                      "set Cmd.Switch.RelAdmin"}));
  ZSW_PORT_COUNTERS_T c{};
  ASSERT_EQ(zsw_swPortGetCounters(s.h, 4, &c), ZSW_SUCCESS);
  EXPECT_EQ(u64(c.TotalRxFrames), 0u);

  // A refused clear still gives the rights back and reports the refusal.
  const std::size_t again = s.peer.log().size();
  // The error of the clear command has to survive the release that follows it; returning the
  // result of the release would hide the refusal.
  EXPECT_EQ(zsw_swPortClearCounters(s.h, 99), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(s.since(again).back(), "set Cmd.Switch.RelAdmin");

  // Rights held elsewhere: nothing else is sent.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.admin_held = 100; });
  const std::size_t held = s.peer.log().size();
  EXPECT_EQ(zsw_swPortClearCounters(s.h, 4), ZSW_ERR_ADMIN_LOCKED);
  // The request for the rights may be repeated while they are held elsewhere, so the loop accepts
  // any number of them but neither a clear nor a release.
  for (const auto& e : s.since(held)) EXPECT_EQ(e, "set Cmd.Switch.ReqAdmin");

  Connected um(torvik());
  const std::size_t none = um.peer.log().size();
  EXPECT_EQ(zsw_swPortClearCounters(um.h, 4), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_TRUE(um.since(none).empty());
}

// ---- Rate interval ----------------------------------------------------------------------

TEST(RateInterval, SmlIsFixedAtOneSecondWithoutTraffic) {
  Connected s(zvsim::SwitchProfile{});
  const std::size_t mark = s.peer.log().size();
  EXPECT_EQ(zsw_swSetRateInterval(s.h, 1), ZSW_SUCCESS);
  EXPECT_EQ(zsw_swSetRateInterval(s.h, 5), ZSW_ERR_INVALID_VALUE);
  std::uint32_t interval = 0;
  EXPECT_EQ(zsw_swGetRateInterval(s.h, &interval), ZSW_SUCCESS);
  EXPECT_EQ(interval, 1u);
  EXPECT_TRUE(s.since(mark).empty());
}

TEST(RateInterval, UtilityMessagesSetAndReadTheSwitchsInterval) {
  Connected s(torvik());
  std::uint32_t interval = 0;
  ASSERT_EQ(zsw_swGetRateInterval(s.h, &interval), ZSW_SUCCESS);
  EXPECT_EQ(interval, 5u) << "the profile's";
  ASSERT_EQ(zsw_swSetRateInterval(s.h, 30), ZSW_SUCCESS);
  ASSERT_EQ(zsw_swGetRateInterval(s.h, &interval), ZSW_SUCCESS);
  EXPECT_EQ(interval, 30u);

  s.peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.error_flag_count = 1;
    k.error_flag = 0x0100;
    k.error_flag_command = 48;
    k.error_flag_sub = 0x602;  // the interval's read
  });
  // A value other than 0 shows that the failed read overwrites the output. This differs from an
  // argument error, which leaves the caller's interval unchanged.
  interval = 77;
  EXPECT_NE(zsw_swGetRateInterval(s.h, &interval), ZSW_SUCCESS);
  EXPECT_EQ(interval, 0u) << "a failed read leaves 0";
}

}  // namespace
