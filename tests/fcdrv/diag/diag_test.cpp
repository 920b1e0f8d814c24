// The loopback and D-Port tests through the device-management calls: the
// firmware resets a loopback may need with their pauses, how the firmware's
// verdict reaches the caller, and the D-Port run with its wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "diag/diag_host.h"
#include "sdmapi.h"
#include "channel/zv_api_channel.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"

namespace {

using namespace diagtest;
using zvsim::CallbackFault;
using zvsim::Channel;
using zvsim::DriverLog;
using zvsim::Faults;
using zvsim::ResetCall;

// The host number that four_chips gives p25; the driver log records resets under it, not under the
// handle.
constexpr std::uint64_t kHost2532 = 20;
constexpr std::uint32_t kResetFcFirmware = 1;

// The values wrap at 256: index 36 gives 253 and index 37 gives 4. As 7 is odd, any 256 bytes in a
// row are all different, so data that comes back shifted within a 256 byte run does not match.
std::vector<std::uint8_t> ramp(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return v;
}

// A field the call leaves alone still reads 0xEE in each byte, which sets it apart from one that
// was cleared to zero.
LOOPBACKSTATUS patterned() {
  LOOPBACKSTATUS s;
  std::memset(&s, 0xEE, sizeof s);
  return s;
}

// One loopback run of 256 bytes on a port; what came back.
struct LoopbackRun {
  SDMGT_STATUS rc;
  LOOPBACKSTATUS status;
  std::vector<std::uint8_t> rx;
};

// rx starts as 0xCC, so a test can tell apart data that came back, a buffer that was zeroed and
// one that was never written.
LoopbackRun loopback(int handle, std::uint32_t size = 256) {
  std::vector<std::uint8_t> tx = ramp(size);
  LoopbackRun r{0, patterned(), std::vector<std::uint8_t>(size, 0xCC)};
  r.rc = SDRunDiagLoopbackEx(handle, 0, SDMGT_LB_OPTION_INT_1BIT_SER, tx.data(), size, r.rx.data(), size, 10,
                             &r.status);
  return r;
}

// Only "p24" selects that function; any other name, like the default, describes p25.
Extras loopback_answer(const Json& lb, const char* port = "p25") {
  Extras e;
  Json& target = std::string(port) == "p24" ? e.p24 : e.p25;
  target["diag"] = {{"loopback", lb}};
  return e;
}

using Loopback = DiagHost;

// With need_reset 2 the call sends, resets, waits 20 s, sends, resets, waits 20 s and sends a
// third time, which succeeds. With 3 that third send still asks for a reset, and the call gives up
// with an error result. Both rows thus end with 3 sends, 2 resets and 40000 ms. The status stays
// SDMGT_NONE even then, as the test itself did run.
TEST_F(Loopback, AFirmwareThatAsksForResetsGetsTwoWithTwentySecondsAfterEach) {
  struct Case {
    const char* what;
    std::uint32_t need_reset;
    std::uint16_t result;
    std::uint16_t crc;
  } cases[] = {
      {"two resets bring it up", 2, SDMGT_LB_RESULT_COMPLETE, 0xEEEE},
      {"it asks for a third", 3, SDMGT_LB_RESULT_ERROR, 0x17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh host for each row also restarts the call counts, the reset log and the sleep mark
    // that are compared below.
    use(four_chips(loopback_answer({{"need_reset", c.need_reset}})));
    const LoopbackRun r = loopback(kPort2532);
    EXPECT_EQ(r.rc, SDMGT_NONE);
    EXPECT_EQ(r.status.TestResult, c.result);
    // On success the count is expected to be 0, so the crc column matters only in the error row.
    EXPECT_EQ(r.status.CRCErrorCount, c.result == SDMGT_LB_RESULT_COMPLETE ? 0 : c.crc);
    EXPECT_EQ(Faults::calls(Channel::fc, ZV_SEND_LOOPBACK), 3u);
    EXPECT_EQ(DriverLog::resets(), (std::vector<ResetCall>(2, ResetCall{kHost2532, kResetFcFirmware})));
    EXPECT_EQ(slept_ms(), 40000u);
    if (c.result == SDMGT_LB_RESULT_COMPLETE) {
      EXPECT_EQ(r.rx, ramp(256)) << "the loop brings the data back";
    }
  }
}

// The firmware asks for a reset here too, but on the 0x2432 the request is not followed: one send,
// no reset and no wait, and the answer is reported as an error at once.
TEST_F(Loopback, AChipWithoutResetsSendsOnceAndReportsTheFirmwaresErrorCount) {
  use(four_chips(loopback_answer({{"need_reset", 1}}, "p24")));
  const LoopbackRun r = loopback(kPort2432);
  EXPECT_EQ(r.rc, SDMGT_NONE);
  EXPECT_EQ(r.status.TestResult, SDMGT_LB_RESULT_ERROR);
  EXPECT_EQ(r.status.CRCErrorCount, 0x17);
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_SEND_LOOPBACK), 1u);
  EXPECT_TRUE(DriverLog::resets().empty());
  EXPECT_EQ(slept_ms(), 0u);
}

// The wait comes after a reset that worked, so a failed one costs no time, and no second send
// follows it. Unlike a bad verdict, this failure is returned as the status of the call.
TEST_F(Loopback, AResetThatFailsEndsTheTestWithItsStatus) {
  use(four_chips(loopback_answer({{"need_reset", 1}})));
  Faults::set(Channel::fc, ZV_RESET_FW, status_fault(30));
  const LoopbackRun r = loopback(kPort2532);
  EXPECT_EQ(r.rc, SDMGT_FW_TIMEOUT);
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_SEND_LOOPBACK), 1u);
  EXPECT_EQ(slept_ms(), 0u);
}

// The completion status decides TestResult while the call itself returns SDMGT_NONE. All rows
// describe the same counters, so the rows without them show that they are held back, not that they
// were missing.
TEST_F(Loopback, TheCompletionStatusDecidesTheResultAndOnlyACommandErrorBringsTheCounters) {
  const Json counters = {{"crc_errors", 5}, {"disparity_errors", 6}, {"frame_length_errors", 7},
                         {"last_error_iteration", 0x00030002}};
  struct Case {
    std::uint16_t completion;
    std::uint16_t result;
    bool counters;
  } cases[] = {
      {0x4000, SDMGT_LB_RESULT_COMPLETE, false}, {0x4006, SDMGT_LB_RESULT_PARAM_ERROR, false},
      {0x400b, SDMGT_LB_RESULT_LOOP_DOWN, false}, {0x400c, SDMGT_LB_RESULT_ERROR, true},
      {0x4005, SDMGT_LB_RESULT_ERROR, false},     {0x1234, SDMGT_LB_RESULT_ERROR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.completion);
    Json lb = counters;
    lb["completion_status"] = c.completion;
    lb["command_sent"] = SDMGT_LB_CMD_ECHO;
    use(four_chips(loopback_answer(lb)));
    const LoopbackRun r = loopback(kPort2532);
    ASSERT_EQ(r.rc, SDMGT_NONE);
    // The expected record starts from the same pattern the caller used, so the memcmp also proves
    // that the fields not set below were left alone.
    LOOPBACKSTATUS want = patterned();
    want.TestResult = c.result;
    want.CommandSent = SDMGT_LB_CMD_ECHO;
    want.CRCErrorCount = c.counters ? 5 : 0;  // cleared before the test went out
    if (c.counters) {
      want.DisparityErrorCount = 6;
      want.FrameLengthErrorCount = 7;
      want.LastError1 = 2;
      want.LastError2 = 3;
    }
    EXPECT_EQ(std::memcmp(&r.status, &want, sizeof want), 0);
  }
}

// Even when the driver refuses, the call writes its outputs: rx goes from 0xCC to zeros and the
// result reads as an error, so a caller who ignores the status finds no stale data.
TEST_F(Loopback, ADriverThatRefusesTheTestStillHandsBackNoDataAndTheErrorResult) {
  use(four_chips(loopback_answer({{"command_sent", 1}})));
  Faults::set(Channel::fc, ZV_SEND_LOOPBACK, status_fault(6));
  const LoopbackRun r = loopback(kPort2532);
  EXPECT_EQ(r.rc, SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(r.status.TestResult, SDMGT_LB_RESULT_ERROR);
  EXPECT_EQ(r.status.CommandSent, SDMGT_LB_CMD_LOOPBACK);
  EXPECT_EQ(r.rx, std::vector<std::uint8_t>(256, 0));
}

// 0x1234 needs both bytes of a 16-bit size, so a length cut to one byte would bring back only 0x34
// bytes and fail the comparison with tx.
TEST_F(Loopback, TheSixteenBitFormIsTheSameTest) {
  use(four_chips());
  std::vector<std::uint8_t> tx = ramp(0x1234), rx16(0x1234, 0xCC), rx32(0x1234, 0xCC);
  LOOPBACKSTATUS s16 = patterned(), s32 = patterned();
  EXPECT_EQ(SDRunDiagLoopback(kPort2532, 0, 0x10, tx.data(), 0x1234, rx16.data(), 0x1234, 3, &s16), SDMGT_NONE);
  EXPECT_EQ(SDRunDiagLoopbackEx(kPort2532, 0, 0x10, tx.data(), 0x1234, rx32.data(), 0x1234, 3, &s32), SDMGT_NONE);
  EXPECT_EQ(std::memcmp(&s16, &s32, sizeof s16), 0);
  EXPECT_EQ(rx16, tx);
  EXPECT_EQ(rx32, tx);
}

// Each row spoils one argument and keeps the others valid, so the status can be traced to that
// argument. The limit is tested from both sides: 65537 bytes are refused and 65536 go through.
TEST_F(Loopback, ArgumentsItCannotCarryAreRefusedBeforeTheDriver) {
  use(four_chips());
  // Both buffers are one byte longer than the limit, which keeps the oversized rows within real
  // memory. out is zero and big is all ones, so a byte written too far shows at the end.
  std::vector<std::uint8_t> big(65537, 1), out(65537, 0);
  LOOPBACKSTATUS s = patterned();
  struct Case {
    const char* what;
    int handle;
    std::uint8_t* tx;
    std::uint32_t tx_size;
    std::uint8_t* rx;
    std::uint32_t rx_size;
    LOOPBACKSTATUS* status;
    SDMGT_STATUS want;
  } cases[] = {
      {"a port that is not open", 9, big.data(), 16, out.data(), 16, &s, SDMGT_INVALID_HANDLE},
      {"more to send than a request holds", kPort2532, big.data(), 65537, out.data(), 16, &s, SDMGT_INVALID_PARAMETER},
      {"more to take than a response holds", kPort2532, big.data(), 16, out.data(), 65537, &s, SDMGT_INVALID_PARAMETER},
      {"no data to send", kPort2532, nullptr, 16, out.data(), 16, &s, SDMGT_INVALID_PARAMETER},
      {"nowhere for the data", kPort2532, big.data(), 16, nullptr, 16, &s, SDMGT_INVALID_PARAMETER},
      {"nowhere for the verdict", kPort2532, big.data(), 16, out.data(), 16, nullptr, SDMGT_INVALID_PARAMETER},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SDRunDiagLoopbackEx(c.handle, 0, 0, c.tx, c.tx_size, c.rx, c.rx_size, 1, c.status), c.want) << c.what;
  // Has to come before the accepted call below, which does reach the driver and would raise the
  // count.
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_SEND_LOOPBACK), 0u);
  EXPECT_EQ(SDRunDiagLoopbackEx(kPort2532, 0, 0, big.data(), 65536, out.data(), 65536, 1, &s), SDMGT_NONE)
      << "65536 bytes fit";
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 65536, big.begin()));
  // The byte after the 65536 taken must still be the zero it started with.
  EXPECT_EQ(out[65536], 0);
}

using Dport = DiagHost;

// Sixteen distinct words of 4 bytes make up the 64 byte result block, so a word that is lost or
// out of place shows.
Extras dport_result() {
  Extras e;
  Json words = Json::array();
  for (std::uint32_t i = 0; i < 16; ++i) words.push_back(0xD0000000u + i);
  e.p27["diag"] = {{"dport_result", words}};
  return e;
}

// Lays the words out as they stand in memory on this machine: word 5, 0xD0000005, begins at offset
// 20.
std::vector<std::uint8_t> result_bytes() {
  std::vector<std::uint8_t> b(SDMGT_DPORT_DIAG_BUFSIZE);
  for (std::uint32_t i = 0; i < 16; ++i) {
    const std::uint32_t w = 0xD0000000u + i;
    std::memcpy(b.data() + 4 * i, &w, 4);
  }
  return b;
}

// The buffer is larger than the 64 byte block on purpose. The other 192 bytes must keep their
// 0xCC, and size stays at the 256 passed in instead of shrinking to what was written.
TEST_F(Dport, ATestStartsWaitsNinetySecondsAndHandsBackItsResultBlock) {
  use(four_chips(dport_result()));
  std::vector<std::uint8_t> buf(256, 0xCC);
  std::uint32_t size = 256;
  ASSERT_EQ(SDRunDportDiag(kPort2071, 0, buf.data(), &size), SDMGT_NONE);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 64), result_bytes());
  EXPECT_EQ(std::count(buf.begin() + 64, buf.end(), 0xCC), 192);
  EXPECT_EQ(slept_ms(), 90000u);
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_DPORT_DIAGNOSTICS), 2u) << "a start, then the result";
}

// A start that fails costs no wait and leaves the buffer alone. Once the start is accepted, the 90
// s are spent and the buffer is zeroed even if the result is then refused, which status_fault(2,
// 1) brings about by letting the first call through. Size comes back as 64 in each row, so the
// callers who passed 63 or 256 learn the block's length. A handle that is not open gives
// SDMGT_DEV_NOT_FOUND here, not the SDMGT_INVALID_HANDLE of the loopback call.
TEST_F(Dport, ATestThatCannotRunFailsBeforeItsWaitAndAFailedResultAfterIt) {
  use(four_chips(dport_result()));
  struct Case {
    const char* what;
    int handle;
    std::uint32_t size;
    bool buffer;
    std::optional<CallbackFault> fault;
    SDMGT_STATUS want;
    std::uint32_t size_after;
    std::uint64_t slept;
    bool zeroed;
  } cases[] = {
      {"a size below the block", kPort2071, 63, true, {}, SDMGT_INVALID_PARAMETER, 64, 0, false},
      {"no buffer", kPort2071, 256, false, {}, SDMGT_INVALID_PARAMETER, 64, 0, false},
      {"a port that is not open", 9, 64, true, {}, SDMGT_DEV_NOT_FOUND, 64, 0, false},
      {"a chip without the mode", kPort2532, 64, true, {}, SDMGT_COMMAND_NOT_SUPPORTED, 64, 0, false},
      {"a start the driver refuses", kPort2071, 64, true, status_fault(2), SDMGT_DEVICE_BUSY, 64, 0, false},
      {"a result the driver refuses", kPort2071, 64, true, status_fault(2, 1), SDMGT_DEVICE_BUSY, 64, 90000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The host is shared by the rows, so a fault left from one row would spoil the next that
    // plants none.
    Faults::reset();
    if (c.fault) Faults::set(Channel::fc, ZV_DPORT_DIAGNOSTICS, *c.fault);
    std::vector<std::uint8_t> buf(64, 0xCC);
    // A copy, because the call writes to it and the table row is const.
    std::uint32_t size = c.size;
    EXPECT_EQ(SDRunDportDiag(c.handle, 0, c.buffer ? buf.data() : nullptr, &size), c.want);
    EXPECT_EQ(size, c.size_after);
    // Reading the slept time also restarts the mark, so each row sees only its own wait.
    EXPECT_EQ(slept_ms(), c.slept);
    EXPECT_EQ(buf, std::vector<std::uint8_t>(64, c.zeroed ? 0 : 0xCC));
  }
  // Without a size there is nowhere to report the block's length, and the call is refused instead
  // of writing through the null pointer.
  EXPECT_EQ(SDRunDportDiag(kPort2071, 0, nullptr, nullptr), SDMGT_INVALID_PARAMETER);
}

}  // namespace
