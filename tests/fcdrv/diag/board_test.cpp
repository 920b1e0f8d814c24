// The board-level calls against the simulated host: temperature, beacon,
// SerDes parameters and registers, the event trace and the firmware dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "diag/diag_host.h"
#include "sdmapi.h"
#include "channel/zv_api_channel.h"
#include "zvsim/board.h"
#include "zvsim/faults.h"

namespace {

using namespace diagtest;
using zvsim::Channel;
using zvsim::Faults;
using Bytes = std::vector<std::uint8_t>;

// The fill byte for output buffers. Bytes that still hold it after a call are taken as not
// written, so the tests count them to find where a copy ended.
constexpr std::uint8_t E = 0xEE;

using Board = DiagHost;

TEST_F(Board, TheTemperatureIsAskedOfSupportedChipsWithARecordLargeEnough) {
  Extras e;
  e.p25["board"] = {{"int_temp", 41}, {"frac_temp", 25}};
  use(four_chips(e));
  BOARD_TEMP t;
  // Patterned before the call so that the check on the reserved part can tell untouched bytes from
  // written ones.
  std::memset(&t, E, sizeof t);
  ASSERT_EQ(SDGetBoardTemp(kPort2532, 0, &t, sizeof t), SDMGT_NONE);
  EXPECT_EQ(t.IntTemp, 41);
  EXPECT_EQ(t.FracTemp, 25);
  // The reserved part is 15 items of 4 bytes, or 60 of the record's 64 bytes. The call fills in
  // the two temperatures and leaves the rest as the caller had it.
  EXPECT_EQ(std::count(reinterpret_cast<std::uint8_t*>(t.Reserved), reinterpret_cast<std::uint8_t*>(t.Reserved + 15), E),
            60);

  // The third row fixes the order of the checks: with both the chip and the size wrong, the chip
  // decides the answer.
  struct Case {
    const char* what;
    int handle;
    std::uint16_t size;
    SDMGT_STATUS want;
  } cases[] = {
      {"a short record", kPort2532, 63, SDMGT_BUFFER_TOO_SMALL},
      {"an unsupported chip", kPort2432, 64, SDMGT_COMMAND_NOT_SUPPORTED},
      {"an unsupported chip and a short record", kPort2432, 63, SDMGT_COMMAND_NOT_SUPPORTED},
      {"a port that is not open", 9, 64, SDMGT_DEV_NOT_FOUND},
  };
  // Clears the count of the successful call above, so the zero checked after the loop shows that
  // all four refusals happen before the driver is asked.
  Faults::reset();
  for (const Case& c : cases) EXPECT_EQ(SDGetBoardTemp(c.handle, 0, &t, c.size), c.want) << c.what;
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_GET_BOARD_TEMP), 0u);
  EXPECT_EQ(SDGetBoardTemp(kVport2071, 0, &t, sizeof t), SDMGT_NONE) << "a virtual port reads its board's";
}

TEST_F(Board, TheBeaconKeepsWhatItIsSetToAndOnlyAPhysicalPortSetsIt) {
  use(four_chips());
  // Neither on nor off, so reading off afterwards shows that the call really wrote the mode.
  std::uint32_t mode = 0xDEADBEEF;
  ASSERT_EQ(SDGetBeaconControl(kPort2071, &mode), SDMGT_NONE);
  EXPECT_EQ(mode, static_cast<std::uint32_t>(SDMGT_BEACON_OFF));

  ASSERT_EQ(SDUpdateBeaconControl(kPort2071, SDMGT_BEACON_ON), SDMGT_NONE);
  // The mode is read back only after a reload and through the virtual port, so it has to come from
  // the board's state and not from the port that set it.
  reload();
  mode = SDMGT_BEACON_QUERY;
  ASSERT_EQ(SDGetBeaconControl(kVport2071, &mode), SDMGT_NONE);
  EXPECT_EQ(mode, static_cast<std::uint32_t>(SDMGT_BEACON_ON)) << "the board's LED, seen from its virtual port";

  Faults::reset();
  EXPECT_EQ(SDUpdateBeaconControl(kVport2071, SDMGT_BEACON_OFF), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_BEACON), 0u);
  EXPECT_EQ(SDUpdateBeaconControl(kPort2071, 0x12345), SDMGT_INVALID_PARAMETER) << "passed on; the driver refuses";
  // Driver status 2 is translated to device busy. The mode is set to 7 first to show that a failed
  // read leaves the caller's value alone.
  Faults::set(Channel::fc, ZV_BEACON, status_fault(2));
  mode = 7;
  EXPECT_EQ(SDGetBeaconControl(kPort2071, &mode), SDMGT_DEVICE_BUSY);
  EXPECT_EQ(mode, 7u);
}

TEST_F(Board, SerdesParametersCopyAtMostTheirBlock) {
  use(four_chips());
  const Bytes params = zvsim::serdes_param_bytes(zvsim::fc_function("p25"));
  ASSERT_EQ(params.size(), 4096u);
  // One size is above the 4096 bytes of the block and one below. For 10000 the first 4096 bytes
  // are copied and 5904 keep the fill; for 100 only the first 100 bytes arrive and nothing is
  // written past them.
  for (std::uint32_t size : {10000u, 100u}) {
    Bytes buf(size, E);
    ASSERT_EQ(SDReadSerdesParams(kPort2532, buf.data(), size), SDMGT_NONE);
    const std::size_t n = std::min<std::size_t>(size, 4096);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, params.begin())) << size;
    EXPECT_EQ(std::count(buf.begin() + n, buf.end(), E), size - n) << size;
  }
  // The three refusals follow the order of the checks: the size first, then whether the port is
  // open, then the chip. A size of 0 therefore wins over a handle that is not open.
  Bytes buf(4096, E);
  EXPECT_EQ(SDReadSerdesParams(9, buf.data(), 0), SDMGT_INVALID_PARAMETER) << "the size is looked at first";
  EXPECT_EQ(SDReadSerdesParams(9, buf.data(), 4096), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(SDReadSerdesParams(kPort2071, buf.data(), 4096), SDMGT_COMMAND_NOT_SUPPORTED);
}

TEST_F(Board, SerdesRegistersAreWrittenAndReadOnTheirOwnChipsAndWidths) {
  Extras e;
  e.p27["board"] = {{"serdes_regs", {{"0x20", 0x1357}}}};
  use(four_chips(e));
  std::uint16_t v16 = 0;
  // Register 0x20 is preset in the host description, so this read does not depend on the write
  // path; 0x10 below is then written and read back.
  ASSERT_EQ(SDGetFCSerDesRegister(kPort2071, 0, 0x20, &v16), SDMGT_NONE);
  EXPECT_EQ(v16, 0x1357);
  ASSERT_EQ(SDSetFCSerDesRegister(kPort2071, 0, 0x10, 0xABCD), SDMGT_NONE);
  ASSERT_EQ(SDGetFCSerDesRegister(kPort2071, 0, 0x10, &v16), SDMGT_NONE);
  EXPECT_EQ(v16, 0xABCD);

  // The extended form takes a 32-bit address and a 32-bit value. Both numbers need more than 16
  // bits, so a path that cut either of them would show.
  std::uint32_t v32 = 0;
  ASSERT_EQ(SDSetFCSerDesRegisterEx(kPort8044, 0, 0x12345678, 0xCAFEF00D), SDMGT_NONE);
  ASSERT_EQ(SDGetFCSerDesRegisterEx(kPort8044, 0, 0x12345678, &v32), SDMGT_NONE);
  EXPECT_EQ(v32, 0xCAFEF00Du);

  // The 2071 port takes only the 16-bit form, the 8044 port only the 32-bit one and the 2532 port
  // neither. The two callbacks are on different channels, so their counts are added to show that
  // no refused call reached either.
  Faults::reset();
  EXPECT_EQ(SDGetFCSerDesRegister(kPort2532, 0, 0x10, &v16), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDSetFCSerDesRegister(kPort8044, 0, 0x10, 1), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDGetFCSerDesRegisterEx(kPort2071, 0, 0x10, &v32), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDSetFCSerDesRegisterEx(kPort2532, 0, 0x10, 1), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDGetFCSerDesRegister(9, 0, 0x10, &v16), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_SERDES_REG_OP) + Faults::calls(Channel::cna, ZV_SERDES_REG_OP_EX), 0u);

  // Without the converged channel the 32-bit forms have no way to the driver.
  Faults::fail_open(Channel::cna, 0x0BAD00AA);
  // Opening happens while loading, so the fault takes effect only after a reload. The 16-bit form
  // below still works because it uses the fibre channel.
  reload();
  EXPECT_EQ(SDGetFCSerDesRegisterEx(kPort8044, 0, 0x12345678, &v32), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDGetFCSerDesRegister(kPort2071, 0, 0x10, &v16), SDMGT_NONE);
}

TEST_F(Board, TheTraceBufferTellsItsSizeAndNeverCopiesMoreThanTheDriversRecordHolds) {
  struct Case {
    const char* what;
    // The length the simulated driver reports. It may be larger than the 0x40000 bytes its record
    // can hold, and is then cut to that.
    std::uint32_t trace_length;
    std::uint32_t buffer;
    SDMGT_STATUS want;
    // What the size argument holds after the call. Too small a buffer gets the size to come back
    // with, which is at least 0x30000. On success the argument stays as given and does not tell
    // how much was copied: a trace of 0x10000 in a buffer of 0x30000 leaves it at 0x30000.
    std::uint32_t size_after;
    // For a reported length of 0x50000 and a buffer of the same size, 0x40000 bytes arrive and the
    // last 0x10000 bytes of the buffer keep their fill.
    std::size_t copied;
  } cases[] = {
      {"a trace that fits", 0x10000, 0x30000, SDMGT_NONE, 0x30000, 0x10000},
      {"a buffer below the least", 0x10000, 0x2FFFF, SDMGT_BUFFER_TOO_SMALL, 0x30000, 0},
      {"a trace larger than the buffer", 0x38000, 0x30000, SDMGT_BUFFER_TOO_SMALL, 0x38000, 0},
      {"a length past the record, small buffer", 0x50000, 0x30000, SDMGT_BUFFER_TOO_SMALL, 0x40000, 0},
      {"a length past the record, large buffer", 0x50000, 0x50000, SDMGT_NONE, 0x50000, 0x40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extras e;
    e.p27["board"] = {{"trace_length", c.trace_length}};
    use(four_chips(e));
    Bytes buf(c.buffer, E);
    std::uint32_t size = c.buffer;
    EXPECT_EQ(SDGetTraceBuffer(kPort2071, buf.data(), &size), c.want);
    EXPECT_EQ(size, c.size_after);
    const Bytes trace = zvsim::trace_bytes(zvsim::fc_function("p27"));
    // Fatal, because the comparison below reads this many bytes from the expected trace and would
    // run past its end.
    ASSERT_LE(c.copied, trace.size());
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + c.copied, trace.begin()));
    EXPECT_EQ(static_cast<std::size_t>(std::count(buf.begin() + c.copied, buf.end(), E)), buf.size() - c.copied);
  }
  Bytes buf(0x30000, E);
  std::uint32_t size = 0x30000;
  // The arguments are looked at one by one: first a missing buffer with a good size, then a good
  // buffer with size 0, which stays 0 and is not replaced by the least size.
  EXPECT_EQ(SDGetTraceBuffer(kPort2071, nullptr, &size), SDMGT_INVALID_PARAMETER);
  size = 0;
  EXPECT_EQ(SDGetTraceBuffer(kPort2071, buf.data(), &size), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(size, 0u);
  size = 0x30000;
  EXPECT_EQ(SDGetTraceBuffer(kPort2432, buf.data(), &size), SDMGT_COMMAND_NOT_SUPPORTED);
  // A port that is not open gives an invalid handle here, while the temperature and SerDes calls
  // answer device not found for the same handle.
  EXPECT_EQ(SDGetTraceBuffer(9, buf.data(), &size), SDMGT_INVALID_HANDLE);
}

TEST_F(Board, AFirmwareDumpIsAskedForItsSizeThenAssembledFromItsPieces) {
  use(four_chips());
  const Bytes dump = zvsim::fw_dump_bytes(zvsim::fc_function("p27"));
  ASSERT_EQ(dump.size(), 0x90000u);
  std::uint32_t size = 0;
  // A null buffer with size 0 is the question for the size. Buffer too small is the expected
  // answer to it, and the size argument then holds the length to allocate.
  ASSERT_EQ(SDGetFwDump(kPort2071, 0, nullptr, &size), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 0x90000u);

  Faults::reset();
  // The buffer is 0x100 bytes longer than the dump. The call has to lower the size to the real
  // length and leave the extra bytes alone.
  Bytes buf(size + 0x100, E);
  size = static_cast<std::uint32_t>(buf.size());
  ASSERT_EQ(SDGetFwDump(kPort2071, 0, buf.data(), &size), SDMGT_NONE);
  EXPECT_EQ(size, 0x90000u);
  EXPECT_TRUE(std::equal(dump.begin(), dump.end(), buf.begin()));
  EXPECT_EQ(std::count(buf.begin() + 0x90000, buf.end(), E), 0x100);
  // One call for each piece and none for the size alone, as the count in the next test also shows.
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_FW_DUMP_OP), 3u);
}

TEST_F(Board, ADriverThatHandsOverShortPiecesIsAskedUntilTheDumpIsWhole) {
  Extras e;
  e.p25["board"] = {{"fw_dump_length", 0x12345}, {"fw_dump_piece", 0x1000}};
  use(four_chips(e));
  Bytes buf(0x12345);
  std::uint32_t size = 0x12345;
  ASSERT_EQ(SDGetFwDump(kPort2532, 0, buf.data(), &size), SDMGT_NONE);
  EXPECT_EQ(buf, zvsim::fw_dump_bytes(zvsim::fc_function("p25")));
  // 0x12345 bytes in pieces of 0x1000 make 0x12 full pieces and a last one of 0x345, so 0x13
  // calls. The loop has to go on by the length each answer delivers, not by the length it asked
  // for.
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_FW_DUMP_OP), 0x13u);
}

TEST_F(Board, AFirmwareDumpIsRefusedWhereItCannotBeWritten) {
  use(four_chips());
  Bytes buf(0x90000, E);
  std::uint32_t size = 0x90000;
  // Only size 0 turns a null buffer into a question for the size; with any room claimed it is an
  // invalid argument.
  EXPECT_EQ(SDGetFwDump(kPort2071, 0, nullptr, &size), SDMGT_INVALID_PARAMETER) << "room claimed, no buffer";
  EXPECT_EQ(SDGetFwDump(kVport2071, 0, buf.data(), &size), SDMGT_INVALID_REQUEST);
  EXPECT_EQ(SDGetFwDump(9, 0, buf.data(), &size), SDMGT_INVALID_HANDLE);
  EXPECT_EQ(SDGetFwDump(kPort2071, 0, buf.data(), nullptr), SDMGT_INVALID_PARAMETER);
  // None of the refusals may change the size or the buffer, so both are checked once after all of
  // them.
  EXPECT_EQ(size, 0x90000u);
  EXPECT_EQ(std::count(buf.begin(), buf.end(), E), 0x90000);
}

TEST_F(Board, APortWithoutAHardwareRecordIsRefusedWhereTheChipDecides) {
  HostDescription d = four_chips();
  Function scsi = fc("s0", 9);
  scsi.node("interface_type", 2);
  // The added port has device id 0x2071, which the other tests use successfully. The refusals
  // below therefore come from the missing hardware record and not from an unsupported id.
  d.add(one_port(0x2071, scsi, 0x45)).fc_port("s0", 25);
  use(d);
  constexpr int kScsiPort = 6;
  // The sizes are large enough for each call, 0x30000 being the least the trace accepts, so no
  // size check can be the cause of a refusal.
  Bytes buf(0x30000, E);
  std::uint32_t size = 0x30000;
  std::uint32_t dport_size = 64;
  std::uint16_t v16 = 0;
  std::uint32_t v32 = 0;
  BOARD_TEMP t{};
  BBCRDATA b{};
  LOOPBACKSTATUS lb{};
  EXPECT_EQ(SDGetBoardTemp(kScsiPort, 0, &t, sizeof t), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDReadSerdesParams(kScsiPort, buf.data(), 4096), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDGetFCSerDesRegister(kScsiPort, 0, 1, &v16), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDGetFCSerDesRegisterEx(kScsiPort, 0, 1, &v32), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDGetTraceBuffer(kScsiPort, buf.data(), &size), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDGetBBCRData(kScsiPort, 0, &b), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDRunDportDiag(kScsiPort, 0, buf.data(), &dport_size), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDRunDiagLoopbackEx(kScsiPort, 0, 0, buf.data(), 16, buf.data(), 16, 1, &lb), SDMGT_COMMAND_NOT_SUPPORTED);
  // The dump answers with the same status as for a virtual port, not with the unsupported command
  // of the calls above.
  EXPECT_EQ(SDGetFwDump(kScsiPort, 0, buf.data(), &size), SDMGT_INVALID_REQUEST) << "not a physical port";
  std::uint32_t mode = 0;
  EXPECT_EQ(SDGetBeaconControl(kScsiPort, &mode), SDMGT_NONE) << "the beacon asks no chip";
  // All the calls share this one buffer, so a single count at the end shows that none of them
  // wrote to it.
  EXPECT_EQ(std::count(buf.begin(), buf.end(), E), 0x30000);
}

}  // namespace
