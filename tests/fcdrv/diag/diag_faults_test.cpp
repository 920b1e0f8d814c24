// What each counter, diagnostics and board call makes of a driver that
// fails it: a busy answer, a status that is no success here, a call the
// platform refuses for record layouts that disagree. The caller's records
// stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diag/diag_host.h"
#include "sdmapi.h"
#include "channel/zv_api_channel.h"
#include "zvsim/faults.h"

namespace {

using namespace diagtest;
using zvsim::CallbackFault;
using zvsim::Channel;
using zvsim::Faults;
using Bytes = std::vector<std::uint8_t>;

// The integer outputs below are preset with this same byte repeated, 0xEEEE and 0xEEEEEEEE, so
// storing any other value in even a part of them shows.
constexpr std::uint8_t E = 0xEE;
// These are the bytes of the wwpn "50:06:01:60:3b:20:19:42" that the test describes as a remote
// port of p27. Change both together, or SDGetStatisticsFC asks for a port the host does not
// describe.
constexpr std::uint8_t kRemote[8] = {0x50, 0x06, 0x01, 0x60, 0x3b, 0x20, 0x19, 0x42};

// Looks at the raw bytes of the whole object rather than at named fields, so a record that gains a
// field needs no change here.
template <typename T>
bool all_e(const T& v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  return std::all_of(p, p + sizeof v, [](std::uint8_t b) { return b == E; });
}

// Works on raw memory, so T has to be a plain record without constructors or owned memory.
template <typename T>
T filled() {
  T v;
  std::memset(&v, E, sizeof v);
  return v;
}

// A vector needs its own form because its object bytes are pointers, not the data. Overload
// resolution prefers this plain function to the template for Bytes.
bool all_e(const Bytes& b) {
  return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == E; });
}

// One call on a port that serves it; it sets untouched to whether every
// output it was given still holds what the caller put there.
struct Call {
  const char* name;
  Channel channel;
  // Together with channel this is the key under which the test plants the fault and counts the
  // calls, so it has to be the callback that run really reaches.
  std::uint64_t callback;
  // Makes the call with its own fresh buffers and returns its status, so no run sees what an
  // earlier one left.
  std::function<SDMGT_STATUS(bool& untouched)> run;
};

// The arguments of an entry must be good enough to succeed, because the test also runs each entry
// without a fault. The handle and the channel belong together: the two Ex register calls go to the
// 0x8044 port over Channel::cna, the rest over Channel::fc.
std::vector<Call> calls() {
  return {
      {"SDGetStatistics", Channel::fc, ZV_GET_STATS,
       [](bool& u) {
         auto s = filled<STATISTICS>();
         SDMGT_STATUS rc = SDGetStatistics(kPort2071, 0, &s);
         u = all_e(s);
         return rc;
       }},
      {"SDGetStatisticsFC", Channel::fc, ZV_GET_STATS,
       [](bool& u) {
         auto s = filled<STATISTICS>();
         DESTINATIONADDRESS a{};
         a.AddressType = SDMGT_ADDRESSTYPE_PORT;
         std::memcpy(a.AddressUsing.PortWWN, kRemote, sizeof kRemote);
         SDMGT_STATUS rc = SDGetStatisticsFC(kPort2071, 0, &a, &s);
         u = all_e(s);
         return rc;
       }},
      {"SDResetStatistics", Channel::fc, ZV_RESET_STATS,
       [](bool& u) {
         // This call has no output record, so there is nothing to compare and only its status and
         // call count are tested.
         u = true;
         return SDResetStatistics(kPort2071, 0);
       }},
      {"SDGetPrivStats", Channel::fc, ZV_GET_PRIV_STATS,
       [](bool& u) {
         Bytes b(512, E);
         SDMGT_STATUS rc = SDGetPrivStats(kPort2071, 0, b.data(), 512);
         u = all_e(b);
         return rc;
       }},
      {"SDGetPrivStatsEx", Channel::fc, ZV_GET_PRIV_STATS_EX,
       [](bool& u) {
         Bytes b(512, E);
         SDMGT_STATUS rc = SDGetPrivStatsEx(kPort2071, 0, b.data(), 512, 3);
         u = all_e(b);
         return rc;
       }},
      {"SDGetBBCRData", Channel::fc, ZV_GET_BBCR_DATA,
       [](bool& u) {
         auto b = filled<BBCRDATA>();
         SDMGT_STATUS rc = SDGetBBCRData(kPort2071, 0, &b);
         u = all_e(b);
         return rc;
       }},
      {"SDRunDiagLoopbackEx", Channel::fc, ZV_SEND_LOOPBACK,
       [](bool& u) {
         // rx starts as 0xEE so that the zeros expected below can only come from the call. For
         // this entry u means that the known failure state was written, not that the caller's
         // memory was left alone.
         Bytes tx(64, 1), rx(64, E);
         LOOPBACKSTATUS s{};
         SDMGT_STATUS rc = SDRunDiagLoopbackEx(kPort2071, 0, 0, tx.data(), 64, rx.data(), 64, 1, &s);
         // The verdict is written whatever happened; the data is not.
         u = std::all_of(rx.begin(), rx.end(), [](std::uint8_t x) { return x == 0; }) &&
             s.TestResult == SDMGT_LB_RESULT_ERROR;
         return rc;
       }},
      {"SDRunDportDiag", Channel::fc, ZV_DPORT_DIAGNOSTICS,
       [](bool& u) {
         Bytes b(64, E);
         // The size is passed by address and can be rewritten, so it counts as an output and is
         // checked along with the bytes.
         std::uint32_t size = 64;
         SDMGT_STATUS rc = SDRunDportDiag(kPort2071, 0, b.data(), &size);
         u = all_e(b) && size == 64;
         return rc;
       }},
      {"SDGetBoardTemp", Channel::fc, ZV_GET_BOARD_TEMP,
       [](bool& u) {
         auto t = filled<BOARD_TEMP>();
         SDMGT_STATUS rc = SDGetBoardTemp(kPort2071, 0, &t, sizeof t);
         u = all_e(t);
         return rc;
       }},
      {"SDGetBeaconControl", Channel::fc, ZV_BEACON,
       [](bool& u) {
         std::uint32_t m = 0xEEEEEEEE;
         SDMGT_STATUS rc = SDGetBeaconControl(kPort2071, &m);
         u = m == 0xEEEEEEEE;
         return rc;
       }},
      {"SDUpdateBeaconControl", Channel::fc, ZV_BEACON,
       [](bool& u) {
         u = true;
         return SDUpdateBeaconControl(kPort2071, SDMGT_BEACON_ON);
       }},
      {"SDReadSerdesParams", Channel::fc, ZV_GET_SERDES_PARAMS,
       [](bool& u) {
         Bytes b(4096, E);
         SDMGT_STATUS rc = SDReadSerdesParams(kPort2532, b.data(), 4096);
         u = all_e(b);
         return rc;
       }},
      {"SDGetFCSerDesRegister", Channel::fc, ZV_SERDES_REG_OP,
       [](bool& u) {
         std::uint16_t v = 0xEEEE;
         SDMGT_STATUS rc = SDGetFCSerDesRegister(kPort2071, 0, 0x10, &v);
         u = v == 0xEEEE;
         return rc;
       }},
      {"SDSetFCSerDesRegister", Channel::fc, ZV_SERDES_REG_OP,
       [](bool& u) {
         u = true;
         return SDSetFCSerDesRegister(kPort2071, 0, 0x10, 1);
       }},
      {"SDGetFCSerDesRegisterEx", Channel::cna, ZV_SERDES_REG_OP_EX,
       [](bool& u) {
         std::uint32_t v = 0xEEEEEEEE;
         SDMGT_STATUS rc = SDGetFCSerDesRegisterEx(kPort8044, 0, 0x10, &v);
         u = v == 0xEEEEEEEE;
         return rc;
       }},
      {"SDSetFCSerDesRegisterEx", Channel::cna, ZV_SERDES_REG_OP_EX,
       [](bool& u) {
         u = true;
         return SDSetFCSerDesRegisterEx(kPort8044, 0, 0x10, 1);
       }},
      {"SDGetTraceBuffer", Channel::fc, ZV_GET_FCET_DUMP,
       [](bool& u) {
         Bytes b(0x30000, E);
         std::uint32_t size = 0x30000;
         SDMGT_STATUS rc = SDGetTraceBuffer(kPort2071, b.data(), &size);
         u = all_e(b) && size == 0x30000;
         return rc;
       }},
      {"SDGetFwDump", Channel::fc, ZV_FW_DUMP_OP,
       [](bool& u) {
         Bytes b(0x90000, E);
         std::uint32_t size = 0x90000;
         SDMGT_STATUS rc = SDGetFwDump(kPort2071, 0, b.data(), &size);
         u = all_e(b) && size == 0x90000;
         return rc;
       }},
  };
}

// The expected status belongs to the fault and not to the call, so a single want holds for the
// whole table of calls.
struct Fault {
  const char* what;
  CallbackFault fault;
  SDMGT_STATUS want;
};

// Each fault starts from a default CallbackFault and changes a single field, so a failing row
// points to one cause. The first sets busy, three set status, and the last sets invoke_result.
std::vector<Fault> faults() {
  CallbackFault busy;
  busy.busy = 1;
  CallbackFault underrun;
  underrun.status = 8;
  CallbackFault subcode;
  subcode.status = 12;
  CallbackFault scsi_good;
  // Only the status is set and the SCSI detail stays at its default. The answer then claims an
  // error its detail does not confirm, and the caller is to get SDMGT_UNKNOWN rather than success.
  scsi_good.status = 15;
  CallbackFault mismatch;
  mismatch.invoke_result = 0x0BAD0013;
  return {
      {"busy", busy, SDMGT_DEVICE_BUSY},
      {"data underrun, no success here", underrun, SDMGT_DATA_UNDERRUN},
      {"an unsupported sub-code", subcode, SDMGT_UNSUPPORTED_SUBCODE},
      {"a SCSI status whose detail reads good", scsi_good, SDMGT_UNKNOWN},
      {"record layouts that disagree", mismatch, SDMGT_UNKNOWN},
  };
}

using DriverFaults = DiagHost;

// Pairs each call with each fault on one simulated host that is set up once, then repeats the call
// without a fault. The entries therefore run in table order on shared state, and a new one must
// leave the host usable for those after it.
TEST_F(DriverFaults, EachCallReportsTheDriversFailureAndLeavesTheCallersRecords) {
  Extras e;
  // The remote port goes to p27 because SDGetStatisticsFC is run on kPort2071, the handle of that
  // function.
  e.p27["stats"] = {{"remote", Json::array({{{"wwpn", "50:06:01:60:3b:20:19:42"}}})}};
  use(four_chips(e));
  for (const Call& c : calls()) {
    for (const Fault& f : faults()) {
      SCOPED_TRACE(std::string(c.name) + ", " + f.what);
      // Clears the previous fault and its call count; otherwise the count below would add up over
      // the rows.
      Faults::reset();
      Faults::set(c.channel, c.callback, f.fault);
      // Starts as false, so a run that forgets to set it fails the test.
      bool untouched = false;
      EXPECT_EQ(c.run(untouched), f.want);
      EXPECT_TRUE(untouched);
      // This also shows that a call of several steps stops at its first failure: SDRunDportDiag
      // reaches its callback twice when it succeeds, but only once here.
      EXPECT_EQ(Faults::calls(c.channel, c.callback), 1u) << "no second try";
    }
    // The control run: with the fault gone the same arguments must succeed, which ties the
    // failures above to the planted fault. What untouched holds is ignored here, since a success
    // may fill the records.
    Faults::reset();
    bool untouched = false;
    EXPECT_EQ(c.run(untouched), SDMGT_NONE) << c.name << " without a fault";
  }
}

}  // namespace
