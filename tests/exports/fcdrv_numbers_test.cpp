// Every exported call of the Fibre Channel driver library that takes an
// instance, handle, port, discovered-port or target index, a region code, an
// entry count or a length, on the demo host loaded through the library's own
// entry points: -1, one past the end, 256 and the largest value of the
// argument's type are each refused, write nothing to the caller's record and
// change nothing the host keeps. None answers for another port, none wraps.
// A length for which 256 is right takes the wrong ones it has instead:
// shorter than the record the call fills, or past what the call can carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "load/load_hosts.h"
#include "events/zv_api_db.h"
#include "fabric/zv_api_disc.h"
#include "oem/zv_cpqapi.h"
#include "ports/zv_api_records.h"
#include "sdmapi.h"
#include "snia/zv_sniaapi.h"
#include "snia/zv_sniaapi_stats.h"
#include "state_signature.h"

namespace {

// The mark differs from 0x00 and 0xFF, so a call that clears a record or fills it with ones is
// noticed. A byte that a call happens to write as 0xEE cannot be told from an untouched one.
constexpr std::uint8_t kUntouched = 0xEE;
// The demo host's first port: up on a fabric, with ports and targets behind it.
constexpr std::int32_t kFabricHandle = 1;

// One line of a test table. The run method asks end for its number, builds the list of values to
// try, and calls refused once for each. The end function must be callable even when the row brings
// its own numbers, because run calls it before it looks at them.
struct Row {
  const char* name;
  // One past the last valid number, from what the loaded host holds.
  std::function<std::uint64_t()> end;
  // The largest value of the argument's type.
  std::uint64_t max;
  // Calls with the number; true when it was refused and left the caller's
  // record as it was.
  std::function<bool(std::uint64_t)> refused;
  // Where 256 or one past the end would be a right number, the numbers that
  // are wrong for it instead of the four.
  std::vector<std::uint64_t> numbers = {};
};

// A caller's buffer, every byte marked, larger than any record the calls
// here fill.
struct Scratch {
  // The alignment lets a record with 8-byte members be laid over the start of the array. Several
  // tests treat the buffer as two halves of 4096 bytes: the lower takes what a call may write, the
  // upper holds what it reads.
  alignas(8) std::uint8_t bytes[8192];
  Scratch() { std::memset(bytes, kUntouched, sizeof bytes); }
  template <typename T>
  T* as() {
    // The record lies at byte 0 and keeps its marks, since nothing is constructed here. Bytes past
    // its end stay marked too, so a write that overruns the record is seen by the same check as a
    // write inside it.
    return reinterpret_cast<T*>(bytes);
  }
  // This looks at all 8192 bytes. A test that puts input records in the buffer must either mark
  // them again before calling it or check the lower half alone.
  bool clean() const {
    for (std::uint8_t b : bytes)
      if (b != kUntouched) return false;
    return true;
  }
};

// The comparison is by byte, so padding between members counts as well. It belongs with marked(),
// which fills the same bytes; on a value set up in another way it would report a change that no
// call made.
template <typename T>
bool untouched(const T& v) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
  for (std::size_t i = 0; i < sizeof v; ++i)
    if (b[i] != kUntouched) return false;
  return true;
}

// Filling by memset suits plain C records only: a type with a constructor or owned memory would be
// overwritten. The marked values are not meaningful member values, so a call that reads its output
// record before filling it sees 0xEEEE and the like.
template <typename T>
T marked() {
  T v;
  std::memset(&v, kUntouched, sizeof v);
  return v;
}

// The base class supplies the loaded host: open_all for the handles, dir_ for the directory whose
// state is compared, and database_path for the event database. This class adds the loop that the
// tests share.
class FcdrvNumbers : public loadtest::LoadedHost {
 protected:
  // A row passes for a number when two things hold: its refused function returns true, and the
  // signature of the state directory is the same after the call as before. Rows run in order on
  // one host, so a change one row made would be the starting point of the next.
  void run(const std::vector<Row>& rows) {
    const std::string state = dir_.file("state");
    for (const Row& r : rows) {
      const std::uint64_t end = r.end();
      // -1 of every type is its all-ones pattern, cut to the argument.
      const std::vector<std::uint64_t> numbers =
          r.numbers.empty() ? std::vector<std::uint64_t>{UINT64_MAX, end, 256, r.max} : r.numbers;
      // With two ports and a 32-bit unsigned index the values are UINT64_MAX, 2, 256 and
      // 0xFFFFFFFF. The row's own cast turns the first into 0xFFFFFFFF, the same as the last. For
      // a signed handle the maximum is INT32_MAX, so -1 and the largest value are two different
      // cases.
      for (std::uint64_t v : numbers) {
        SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
        // The signature is taken anew for each number, so a change is reported under the call and
        // value that caused it. Taking it once for the whole table would blame every later row
        // too.
        const zvtest::StateSignature before = zvtest::state_signature(state);
        // EXPECT rather than ASSERT lets the remaining numbers and rows run after a failure, so
        // one run shows the full list of calls that accept a wrong number.
        EXPECT_TRUE(r.refused(v));
        const zvtest::StateSignature after = zvtest::state_signature(state);
        EXPECT_EQ(after, before) << "the host's state changed: " << zvtest::changed_files(before, after);
      }
    }
  }
};

TEST_F(FcdrvNumbers, DeviceEntryPointsRefuseNumbersTheHostLacks) {
  const std::vector<std::int32_t> handles = open_all();
  // With a single port, a call that answered for another port could not be told from one that
  // answered for the port named, so the host needs at least two.
  ASSERT_GT(handles.size(), 1u);
  // Instances count from 0 and handles from 1, hence two ends. With three ports the instances are
  // 0 to 2 and the first wrong one is 3, while the handles are 1 to 3 and the first wrong one is
  // 4. Using the wrong end for a row would test a valid number.
  const auto ports = [n = handles.size()] { return std::uint64_t{n}; };
  const auto past_handle = [n = handles.size()] { return std::uint64_t{n} + 1; };
  // The counts come from asking for index 0, 1, 2 and so on until the first refusal, which makes
  // the count itself the first wrong index. The limit of 64 stops the loop if a call never
  // refuses; a port with more entries than that would give an end that is still valid.
  std::uint32_t discovered = 0, targets = 0;
  {
    DISCPORTPROPERTY p{};
    DISCTARGETPROPERTY t{};
    while (discovered < 64 && SDGetDiscPortProperty(kFabricHandle, 0, discovered, 0, &p) == SDMGT_NONE) ++discovered;
    while (targets < 64 && SDGetDiscTargetProperty(kFabricHandle, 0, targets, 0, &t) == SDMGT_NONE) ++targets;
  }
  // An empty list would make index 0 the end, and a call that refuses everything would pass.
  // Requiring one entry shows that the same call does answer for a right index.
  ASSERT_GT(discovered, 0u);
  ASSERT_GT(targets, 0u);
  const auto i32 = [](std::uint64_t v) { return static_cast<std::int32_t>(v); };

  run({
      {"SDOpenDevice", ports, UINT32_MAX,
       [](std::uint64_t v) {
         // The value -7 is no handle and none of the numbers tried, so any store to the argument
         // shows, even one that writes 0 or -1 to say that the open failed.
         std::int32_t h = -7;
         return SDOpenDevice(static_cast<std::uint32_t>(v), &h) != SDMGT_NONE && h == -7;
       }},
      {"check_handle", past_handle, UINT32_MAX,
       [](std::uint64_t v) { return check_handle(static_cast<std::uint32_t>(v)) == nullptr; }},
      {"zvapi_get_api_inst_by_handle", past_handle, INT32_MAX,
       [i32](std::uint64_t v) {
         // This call reports success as 0 and gives a 16-bit index, so the test needs its own
         // marked variable instead of a record. A non-zero answer with the index overwritten still
         // counts as a failure.
         std::uint16_t index = 0xEEEE;
         return zvapi_get_api_inst_by_handle(i32(v), &index) != 0 && index == 0xEEEE;
       }},
      {"SDGetHbaDeviceNodeProperty", past_handle, INT32_MAX,
       [i32](std::uint64_t v) {
         auto p = marked<DEVICENODEPROPERTY>();
         return SDGetHbaDeviceNodeProperty(i32(v), &p) != SDMGT_NONE && untouched(p);
       }},
      {"SDGetHbaDevicePortProperty", past_handle, INT32_MAX,
       [i32](std::uint64_t v) {
         auto p = marked<DEVICEPORTPROPERTY>();
         return SDGetHbaDevicePortProperty(i32(v), 0, &p) != SDMGT_NONE && untouched(p);
       }},
      {"SDUpdateNVRam", past_handle, INT32_MAX,
       [i32](std::uint64_t v) {
         // The image is input and needs no marks. What matters is that nothing is written to the
         // port's memory, and run sees that by comparing the state directory around the call.
         std::uint8_t image[512] = {};
         return SDUpdateNVRam(i32(v), 1, 0, image, sizeof image) != SDMGT_NONE;
       }},
      {"SDUpdateBeaconControl", past_handle, INT32_MAX,
       [i32](std::uint64_t v) { return SDUpdateBeaconControl(i32(v), 1) != SDMGT_NONE; }},
      {"SDGetDiscPortProperty", [discovered] { return std::uint64_t{discovered}; }, UINT32_MAX,
       [](std::uint64_t v) {
         // Handle and port are right here and only the index is wrong, so the refusal must come
         // from the index. This is the same call that counted the entries above, and the number it
         // stopped at is tried again with a marked record.
         auto p = marked<DISCPORTPROPERTY>();
         return SDGetDiscPortProperty(kFabricHandle, 0, static_cast<std::uint32_t>(v), 0, &p) != SDMGT_NONE &&
                untouched(p);
       }},
      {"SDGetDiscTargetProperty", [targets] { return std::uint64_t{targets}; }, UINT32_MAX,
       [](std::uint64_t v) {
         auto t = marked<DISCTARGETPROPERTY>();
         return SDGetDiscTargetProperty(kFabricHandle, 0, static_cast<std::uint32_t>(v), 0, &t) != SDMGT_NONE &&
                untouched(t);
       }},
      {"SDVsanGetinfo", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [](std::uint64_t v) {
         // The end of 1 leaves 0 as the only number below it, and 0 is not tried. Unlike the
         // discovered lists, nothing here counts the entries first, so a host given more of them
         // needs another end in this row.
         auto info = marked<VSAN_INFO>();
         return SDVsanGetinfo(kFabricHandle, static_cast<std::uint32_t>(v), &info) != SDMGT_NONE && untouched(info);
       }},
      {"SDVportGetinfo", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [](std::uint64_t v) {
         auto info = marked<VPORT_INFO>();
         return SDVportGetinfo(kFabricHandle, static_cast<std::uint32_t>(v), &info) != SDMGT_NONE && untouched(info);
       }},
      {"SDDeleteVport", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [](std::uint64_t v) { return SDDeleteVport(kFabricHandle, static_cast<std::uint32_t>(v)) != SDMGT_NONE; }},
  });
}

// Every device-management call that takes the open handle, called with a
// handle no open port has: refused before it reaches a port, every byte of
// the caller's buffers as they were. Buffers and sizes are right for the
// call, so only the handle is wrong.
TEST_F(FcdrvNumbers, EveryCallOfAHandleRefusesHandlesNoPortHas) {
  const std::vector<std::int32_t> handles = open_all();
  // The second port matters here as well: a wrong handle cut or wrapped to a valid one could reach
  // it, and the comparison of the host's state covers all ports, not just the first.
  ASSERT_GT(handles.size(), 1u);
  const auto past_handle = [n = handles.size()] { return std::uint64_t{n} + 1; };
  using Call = std::function<SDMGT_STATUS(std::int32_t, Scratch&)>;
  // The address helper and the virtual port calls below hold this array by reference. It must
  // outlive the run call at the end of the test, so it may not move into a narrower scope.
  const std::uint8_t wwn[8] = {0x21, 0, 0, 0x24, 0xff, 0x11, 0x22, 0x33};
  // The address record is input and is placed at byte 5120, in the half that clean_below ignores.
  // It is cleared and then filled on each call, because each number gets a new marked Scratch and
  // stray marks in the address would make the argument wrong in a second way.
  const auto by_name = [&wwn](Scratch& s) {
    auto* d = reinterpret_cast<DESTINATIONADDRESS*>(s.bytes + 5120);
    std::memset(d, 0, sizeof *d);
    d->AddressType = SDMGT_ADDRESSTYPE_PORT;
    std::memcpy(d->AddressUsing.PortWWN, wwn, sizeof wwn);
    return d;
  };
  // The cleared record names target 0 and sits at byte 4096, the first byte outside the checked
  // half. Moving it lower would make each call that uses it fail the check, whatever the library
  // did.
  const auto target = [](Scratch& s) {
    auto* t = reinterpret_cast<TARGETINFORMATION*>(s.bytes + 4096);
    std::memset(t, 0, sizeof *t);
    return t;
  };
  // The bytes a call may read from: the upper half, set aside from the
  // marks the check reads.
  const auto clean_below = [](const Scratch& s) {
    // The limit of 4096 is shared by all rows of this test: outputs start at byte 0 and must end
    // below it to be checked, inputs start at it or above. A new row that puts an input lower
    // fails even when the call refuses.
    for (std::size_t i = 0; i < 4096; ++i)
      if (s.bytes[i] != kUntouched) return false;
    return true;
  };
  // The entries return the library's own status, and one rule covers what the buffer check cannot
  // see: if a count, size or other local value was changed, the entry returns SDMGT_NONE. The row
  // reads that as acceptance, so the change fails the test even though the call reported an error.
  const std::vector<std::pair<const char*, Call>> calls = {
      {"SDCloseDevice", [](std::int32_t h, Scratch&) { return SDCloseDevice(h); }},
      {"SDGetHbaDeviceDriverProperty",
       [](std::int32_t h, Scratch& s) { return SDGetHbaDeviceDriverProperty(h, s.as<DRIVERPROPERTY>()); }},
      {"SDGetHbaDeviceFirmwareProperty",
       [](std::int32_t h, Scratch& s) { return SDGetHbaDeviceFirmwareProperty(h, s.as<FIRMWAREPROPERTY>()); }},
      {"SDGetHbaDeviceChipProperty",
       [](std::int32_t h, Scratch& s) { return SDGetHbaDeviceChipProperty(h, s.as<CHIPPROPERTY>()); }},
      {"SDEnableAen", [](std::int32_t h, Scratch&) { return SDEnableAen(h); }},
      {"SDDisableAen", [](std::int32_t h, Scratch&) { return SDDisableAen(h); }},
      {"SDGetAen",
       [](std::int32_t h, Scratch& s) {
         // The count lives outside the scratch buffer, so it is compared here. A call that
         // returned an error but set the count to 0 would come back as SDMGT_NONE and fail the
         // row.
         std::uint32_t count = 0xEEEEEEEE;
         const SDMGT_STATUS rc = SDGetAen(h, s.as<ASYNCEVENT>(), 4 * sizeof(ASYNCEVENT), &count);
         return count == 0xEEEEEEEE ? rc : SDMGT_NONE;
       }},
      {"SDGetStatistics", [](std::int32_t h, Scratch& s) { return SDGetStatistics(h, 0, s.as<STATISTICS>()); }},
      {"SDGetStatisticsFC",
       [by_name](std::int32_t h, Scratch& s) { return SDGetStatisticsFC(h, 0, by_name(s), s.as<STATISTICS>()); }},
      {"SDGetPortStatisticsFC",
       [by_name](std::int32_t h, Scratch& s) {
         return SDGetPortStatisticsFC(h, 0, by_name(s), s.as<STATISTICS>());
       }},
      {"SDResetStatistics", [](std::int32_t h, Scratch&) { return SDResetStatistics(h, 0); }},
      {"SDGetPrivStats",
       [](std::int32_t h, Scratch& s) { return SDGetPrivStats(h, 0, s.bytes, SDMGT_PRIV_STATS_BUFSIZE); }},
      {"SDGetPrivStatsEx",
       [](std::int32_t h, Scratch& s) { return SDGetPrivStatsEx(h, 0, s.bytes, SDMGT_PRIV_STATS_BUFSIZE, 0); }},
      {"SDGetBBCRData", [](std::int32_t h, Scratch& s) { return SDGetBBCRData(h, 0, s.as<BBCRDATA>()); }},
      {"SDRunDiagLoopback",
       [](std::int32_t h, Scratch& s) {
         // The send buffer is a local with real data and the received bytes go to the start of the
         // scratch buffer. The 64 added to the status pointer counts records, not bytes, so the
         // status begins at byte 64 or later and does not overlap the 64 received bytes.
         std::uint8_t tx[64] = {1, 2, 3};
         return SDRunDiagLoopback(h, 0, 0, tx, sizeof tx, s.bytes, sizeof tx, 1, s.as<LOOPBACKSTATUS>() + 64);
       }},
      {"SDRunDiagLoopbackEx",
       [](std::int32_t h, Scratch& s) {
         std::uint8_t tx[64] = {1, 2, 3};
         return SDRunDiagLoopbackEx(h, 0, 0, tx, sizeof tx, s.bytes, sizeof tx, 1, s.as<LOOPBACKSTATUS>() + 64);
       }},
      {"SDRunDportDiag",
       [](std::int32_t h, Scratch& s) {
         // The size goes in as the room and may come back as the length used. It starts at the
         // right value, so the call has no reason to refuse it, and it must still hold that value
         // afterwards.
         std::uint32_t size = SDMGT_DPORT_DIAG_BUFSIZE;
         const SDMGT_STATUS rc = SDRunDportDiag(h, 0, s.bytes, &size);
         return size == SDMGT_DPORT_DIAG_BUFSIZE ? rc : SDMGT_NONE;
       }},
      {"SDGetBoardTemp",
       [](std::int32_t h, Scratch& s) { return SDGetBoardTemp(h, 0, s.as<BOARD_TEMP>(), sizeof(BOARD_TEMP)); }},
      {"SDGetBeaconControl", [](std::int32_t h, Scratch& s) { return SDGetBeaconControl(h, s.as<std::uint32_t>()); }},
      {"SDReadSerdesParams", [](std::int32_t h, Scratch& s) { return SDReadSerdesParams(h, s.bytes, 64); }},
      {"SDGetFCSerDesRegister",
       [](std::int32_t h, Scratch& s) { return SDGetFCSerDesRegister(h, 0, 0, s.as<std::uint16_t>()); }},
      {"SDSetFCSerDesRegister", [](std::int32_t h, Scratch&) { return SDSetFCSerDesRegister(h, 0, 0, 0x1234); }},
      {"SDGetFCSerDesRegisterEx",
       [](std::int32_t h, Scratch& s) { return SDGetFCSerDesRegisterEx(h, 0, 0, s.as<std::uint32_t>()); }},
      {"SDSetFCSerDesRegisterEx", [](std::int32_t h, Scratch&) { return SDSetFCSerDesRegisterEx(h, 0, 0, 0x1234); }},
      {"SDGetTraceBuffer",
       [](std::int32_t h, Scratch&) {
         // The trace gets a buffer of its own, sized by the library's constant, instead of the
         // scratch buffer. Only its first and last bytes are looked at, which catches a fill from
         // the start or one of the full length without walking the whole buffer for each number.
         std::vector<std::uint8_t> trace(SDMGT_FCE_TRACE_BUFSIZE, kUntouched);
         std::uint32_t size = SDMGT_FCE_TRACE_BUFSIZE;
         const SDMGT_STATUS rc = SDGetTraceBuffer(h, trace.data(), &size);
         const bool kept = size == SDMGT_FCE_TRACE_BUFSIZE && trace[0] == kUntouched && trace.back() == kUntouched;
         return kept ? rc : SDMGT_NONE;
       }},
      {"SDGetFwDump",
       [](std::int32_t h, Scratch& s) {
         // The room offered is 4096 bytes, exactly the half that clean_below reads, so a dump
         // written within the offered size would be seen wherever it began.
         std::uint32_t size = 4096;
         const SDMGT_STATUS rc = SDGetFwDump(h, 0, s.bytes, &size);
         return size == 4096 ? rc : SDMGT_NONE;
       }},
      {"SDGetHbaDevicePortLunMask",
       [target](std::int32_t h, Scratch& s) {
         return SDGetHbaDevicePortLunMask(h, 0, target(s), 64, s.bytes, 64);
       }},
      {"SDUpdateHbaDevicePortLunMask",
       [target](std::int32_t h, Scratch& s) {
         // The mask is input for this call, so it is taken from the upper half, at byte 4200. The
         // read call above uses the same target helper but lets its 64 bytes go to byte 0, where a
         // write is noticed.
         return SDUpdateHbaDevicePortLunMask(h, 0, target(s), 64, s.bytes + 4200, 64);
       }},
      {"SDGetPositionalMap", [](std::int32_t h, Scratch& s) { return SDGetPositionalMap(h, 0, s.bytes, 256); }},
      {"SDSetMgmtAddress", [](std::int32_t h, Scratch& s) { return SDSetMgmtAddress(h, s.bytes + 4200); }},
      {"SDGetMgmtAddress", [](std::int32_t h, Scratch& s) { return SDGetMgmtAddress(h, s.bytes, 256); }},
      {"SDGetDriverParameters", [](std::int32_t h, Scratch& s) { return SDGetDriverParameters(h, 0, s.bytes); }},
      {"SDGetFirmWare", [](std::int32_t h, Scratch& s) { return SDGetFirmWare(h, 0, 256, s.bytes); }},
      {"SDGetFirmWareParameter",
       [](std::int32_t h, Scratch& s) { return SDGetFirmWareParameter(h, 0, 256, s.bytes); }},
      {"SDGetFlash", [](std::int32_t h, Scratch& s) { return SDGetFlash(h, 0, 256, s.bytes); }},
      {"SDGetFirmwareCode", [](std::int32_t h, Scratch& s) { return SDGetFirmwareCode(h, 0, s.bytes, 256); }},
      {"SDGetFirmwareParameters", [](std::int32_t h, Scratch& s) { return SDGetFirmwareParameters(h, 0, s.bytes); }},
      {"SDSendElsRnid",
       [by_name](std::int32_t h, Scratch& s) { return SDSendElsRnid(h, by_name(s), 0xDF, s.bytes, 256); }},
      {"SDSwapTargetDevice",
       [](std::int32_t h, Scratch& s) {
         // Both entries are input, 2048 bytes apart in the upper half. They still hold the marks,
         // so their content is not that of real devices, and the refusal has to come before the
         // call gives that content any meaning.
         return SDSwapTargetDevice(h, reinterpret_cast<DEVICEINFOENTRY*>(s.bytes + 4096),
                                   reinterpret_cast<DEVICEINFOENTRY*>(s.bytes + 6144));
       }},
      {"SDGetOptionRomOffset",
       [](std::int32_t h, Scratch& s) { return SDGetOptionRomOffset(h, 0, s.bytes, 256, 0); }},
      {"SDUpdateOptionRomOffset",
       [](std::int32_t h, Scratch& s) { return SDUpdateOptionRomOffset(h, 0, s.bytes + 4096, 256, 0); }},
      {"SDSetLunUdevName",
       [](std::int32_t h, Scratch& s) { return SDSetLunUdevName(h, 0, 0, 0, reinterpret_cast<char*>(s.bytes + 4096)); }},
      {"SDDeleteLunUdevName",
       [](std::int32_t h, Scratch& s) {
         return SDDeleteLunUdevName(h, 0, 0, 0, reinterpret_cast<char*>(s.bytes + 4096));
       }},
      {"SDGetLunUdevName",
       [](std::int32_t h, Scratch& s) { return SDGetLunUdevName(h, 0, 0, 0, reinterpret_cast<char*>(s.bytes)); }},
      {"zva_get_os_device_name_by_handle",
       [](std::int32_t h, Scratch& s) {
         return zva_get_os_device_name_by_handle(h, 0, 0, reinterpret_cast<char*>(s.bytes));
       }},
      {"SDGetOptionRom", [](std::int32_t h, Scratch& s) { return SDGetOptionRom(h, 0, s.bytes, 256); }},
      {"SDUpdateOptionRom", [](std::int32_t h, Scratch& s) { return SDUpdateOptionRom(h, 0, s.bytes + 4096, 256); }},
      {"SDDiagIO",
       [](std::int32_t h, Scratch& s) { return SDDiagIO(h, s.bytes + 4096, 64, s.bytes, 64, 1, 1, 0); }},
      {"SDEnableSmartSANFC", [](std::int32_t h, Scratch&) { return SDEnableSmartSANFC(h, 0); }},
      {"SDDisableSmartSANFC", [](std::int32_t h, Scratch&) { return SDDisableSmartSANFC(h, 0); }},
      {"SDGetSmartSANStatusFC", [](std::int32_t h, Scratch& s) { return SDGetSmartSANStatusFC(h, 0, s.bytes); }},
      {"SDCreateVport",
       [&wwn](std::int32_t h, Scratch& s) { return SDCreateVport(h, wwn, wwn, 0, s.as<std::int32_t>()); }},
      {"SDVportCreate",
       [&wwn](std::int32_t h, Scratch& s) { return SDVportCreate(h, wwn, wwn, 0, s.as<std::uint32_t>()); }},
      {"SDVportDelete", [](std::int32_t h, Scratch&) { return SDVportDelete(h, 0); }},
      {"SDVportModify", [](std::int32_t h, Scratch&) { return SDVportModify(h, 0, 0); }},
      {"SDVsanCreate", [](std::int32_t h, Scratch& s) { return SDVsanCreate(h, s.as<std::uint32_t>()); }},
      {"SDVsanDelete", [](std::int32_t h, Scratch&) { return SDVsanDelete(h, 0); }},
      {"SDVsanBind", [](std::int32_t h, Scratch&) { return SDVsanBind(h, 0, 0); }},
      {"SDVsanUnbind", [](std::int32_t h, Scratch&) { return SDVsanUnbind(h, 0, 0); }},
      {"SDGetPortDatabase",
       [](std::int32_t h, Scratch& s) { return SDGetPortDatabase(h, 0xFF, s.as<DEVICEINFO>(), 4096); }},
      {"SDSendScsiPassThru",
       [target](std::int32_t h, Scratch& s) {
         // The command is a SCSI INQUIRY, operation code 0x12, whose allocation length of 36
         // matches the 36-byte response buffer. Response and sense go to bytes 0 and 64, so a
         // device that did answer would leave its data in the checked half.
         std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
         return SDSendScsiPassThru(h, target(s), cdb, sizeof cdb, nullptr, 0, s.bytes, 36, s.bytes + 64, 32);
       }},
      {"SDSendScsiPassThruFC",
       [by_name](std::int32_t h, Scratch& s) {
         std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
         return SDSendScsiPassThruFC(h, by_name(s), cdb, sizeof cdb, nullptr, 0, s.bytes, 36, s.bytes + 64, 32);
       }},
      {"SDSendScsiInquiryCmd",
       [target](std::int32_t h, Scratch& s) { return SDSendScsiInquiryCmd(h, target(s), s.bytes, 36, s.bytes + 64, 32); }},
      {"SDSendScsiInquiryCmdFC",
       [by_name](std::int32_t h, Scratch& s) {
         return SDSendScsiInquiryCmdFC(h, by_name(s), s.bytes, 36, s.bytes + 64, 32);
       }},
      {"SDSendScsiReadCapacityCmd",
       [target](std::int32_t h, Scratch& s) {
         return SDSendScsiReadCapacityCmd(h, target(s), s.bytes, 8, s.bytes + 64, 32);
       }},
      {"SDSendScsiReadCapacityCmdFC",
       [by_name](std::int32_t h, Scratch& s) {
         return SDSendScsiReadCapacityCmdFC(h, by_name(s), s.bytes, 8, s.bytes + 64, 32);
       }},
      {"SDSendScsiReportLunsCmd",
       [target](std::int32_t h, Scratch& s) {
         return SDSendScsiReportLunsCmd(h, target(s), s.bytes, 256, s.bytes + 512, 32);
       }},
      {"SDSendScsiReportLunsCmdFC",
       [by_name](std::int32_t h, Scratch& s) {
         return SDSendScsiReportLunsCmdFC(h, by_name(s), s.bytes, 256, s.bytes + 512, 32);
       }},
      {"SDSendCTPassThru",
       [](std::int32_t h, Scratch& s) {
         // The 16 request bytes are cleared so that marks are not sent as a request. Only this
         // part of the upper half is touched, and the response still has the marked lower half to
         // itself.
         std::memset(s.bytes + 4096, 0, 16);
         return SDSendCTPassThru(h, s.bytes + 4096, 16, s.bytes, 256);
       }},
      {"SDSendElsEcho",
       [by_name](std::int32_t h, Scratch& s) {
         // The size of the echo answer starts equal to the 16 bytes sent and is checked after the
         // call, in the same way as the other sizes that go both in and out.
         std::uint32_t size = 16;
         const SDMGT_STATUS rc = SDSendElsEcho(h, 0, by_name(s), s.bytes + 4200, 16, s.bytes, &size);
         return size == 16 ? rc : SDMGT_NONE;
       }},
      {"SDGetNVRam", [](std::int32_t h, Scratch& s) { return SDGetNVRam(h, 0, 0, s.bytes, 512); }},
      {"SDGetVariableValue",
       [](std::int32_t h, Scratch& s) {
         // Only SDMGT_DEV_NOT_FOUND counts as a refusal in this entry. The image passed in is all
         // zeros, and an error about its content would say nothing about the handle, so such an
         // error is turned into SDMGT_NONE and fails the row.
         std::memset(s.bytes + 4096, 0, 4096);
         return SDGetVariableValue(h, s.bytes + 4096, static_cast<EnumNVRAMVar>(0)) == SDMGT_DEV_NOT_FOUND
                    ? SDMGT_DEV_NOT_FOUND
                    : SDMGT_NONE;
       }},
      {"SDSetVariableValue",
       [](std::int32_t h, Scratch& s) -> SDMGT_STATUS {
         // Here the image is both input and output, so it is a local array that starts at zero and
         // must still be zero afterwards. A call that changed a setting in the image before it
         // looked at the handle would be caught by the loop.
         std::uint8_t image[4096] = {};
         const SDMGT_STATUS rc = SDSetVariableValue(h, image, static_cast<EnumNVRAMVar>(0), 1);
         for (std::uint8_t b : image)
           if (b != 0) return SDMGT_NONE;
         (void)s;
         return rc;
       }},
      {"SDGetVpd",
       [](std::int32_t h, Scratch& s) {
         std::uint32_t size = 1024;
         return SDGetVpd(h, 0, s.bytes, &size);
       }},
      {"SDUpdateVpd",
       [](std::int32_t h, Scratch& s) {
         std::uint32_t size = 256;
         return SDUpdateVpd(h, 0, s.bytes + 4096, &size);
       }},
      {"SDReadSFPData",
       [](std::int32_t h, Scratch& s) { return SDReadSFPData(h, 0, 0xA0, s.bytes, 64, 0, 0, nullptr); }},
      {"SDWriteSFPData",
       [](std::int32_t h, Scratch& s) { return SDWriteSFPData(h, 0, 0xA2, s.bytes + 4096, 16, 0x80, 0, nullptr); }},
      {"SDGetSFPData",
       [](std::int32_t h, Scratch& s) { return SDGetSFPData(h, 0, s.as<SD_SFP_DATA>(), sizeof(SD_SFP_DATA)); }},
      {"SDGetOptionRomLayout",
       [](std::int32_t h, Scratch& s) {
         // The record is left marked, so its region count goes in as 0xEEEEEEEE. The same field is
         // read back after the call, since it is the first thing a successful answer would
         // replace.
         auto* layout = s.as<SDM_OPT_ROM_LAYOUT>();
         const SDMGT_STATUS rc = SDGetOptionRomLayout(h, 0, layout);
         return layout->NoOfRegions == 0xEEEEEEEE ? rc : SDMGT_NONE;
       }},
      {"SDGetOptionRomEx", [](std::int32_t h, Scratch& s) { return SDGetOptionRomEx(h, 0, s.bytes, 4096, 0x07); }},
      {"SDUpdateOptionRomEx",
       [](std::int32_t h, Scratch& s) { return SDUpdateOptionRomEx(h, 1, s.bytes + 4096, 256, 0x07); }},
      {"SDUpdateOptionRomEx2",
       [](std::int32_t h, Scratch& s) { return SDUpdateOptionRomEx2(h, 1, s.bytes + 4096, 256, 0x07); }},
      {"SDGetFlashUpdateCapabilities",
       [](std::int32_t h, Scratch& s) { return SDGetFlashUpdateCapabilities(h, 0, s.as<std::uint64_t>()); }},
      {"SDSendFlashUpdateFWAttributes",
       [](std::int32_t h, Scratch&) { return SDSendFlashUpdateFWAttributes(h, 0, 1, 1); }},
      {"SDStartFlashUpdate", [](std::int32_t h, Scratch& s) { return SDStartFlashUpdate(h, 0, s.as<std::int32_t>()); }},
      {"SDEndFlashUpdate", [](std::int32_t h, Scratch&) { return SDEndFlashUpdate(h, 0, 1); }},
      {"SDOnlineActivateFlashUpdate", [](std::int32_t h, Scratch&) { return SDOnlineActivateFlashUpdate(h, 0); }},
      {"SDGetCnaPortData",
       [](std::int32_t h, Scratch& s) {
         std::uint32_t size = sizeof(CNAPORTPROPERTY);
         const SDMGT_STATUS rc = SDGetCnaPortData(h, 0, READ_CNA_GET_ID_DATA, s.bytes, &size);
         return size == sizeof(CNAPORTPROPERTY) ? rc : SDMGT_NONE;
       }},
      {"SDAlderMgt",
       [](std::int32_t h, Scratch& s) {
         // The request record is a local, but its data pointer leads to the marked buffer. Data
         // delivered through that pointer would therefore still be found by the check of the lower
         // half, although the record itself is not compared.
         SD_ALDER_MGT mgt{};
         mgt.AlderManageInfo.pDataBytes = s.bytes;
         mgt.AlderManageInfo.TotalByteCount = 4096;
         return SDAlderMgt(h, INT_SC_ALDER_MANAGE_INFO, &mgt);
       }},
      {"SDGetQoS",
       [](std::int32_t h, Scratch& s) {
         auto* q = s.as<SDM_QOS_CONFIG>();
         // The call needs a believable entry count, so the mark in this field is replaced by 4 and
         // put back as 0xEEEE before the check. Without the second store clean_below would report
         // the test's own write. The remaining fields and the entries keep their marks throughout.
         q->NumEntries = 4;
         const SDMGT_STATUS rc = SDGetQoS(h, q);
         q->NumEntries = 0xEEEE;
         return rc;
       }},
      {"SDSetQoS",
       [](std::int32_t h, Scratch& s) {
         auto* q = reinterpret_cast<SDM_QOS_CONFIG*>(s.bytes + 4096);
         // The configuration is input here, so it is built in the upper half and cleared before
         // its count is set to 1. If the port did take it, the change would appear in the host's
         // state, not in the scratch buffer.
         std::memset(q, 0, sizeof *q);
         q->NumEntries = 1;
         return SDSetQoS(h, q);
       }},
      {"SDGetTargetIDMALinkSpeed",
       [by_name](std::int32_t h, Scratch& s) {
         return SDGetTargetIDMALinkSpeed(h, 0, by_name(s), s.as<std::uint32_t>());
       }},
      {"SDSetTargetIDMALinkSpeed",
       [by_name](std::int32_t h, Scratch& s) {
         return SDSetTargetIDMALinkSpeed(h, 0, 1, by_name(s), SDMGT_PORTSPEED_4GBIT);
       }},
      {"zvapi_get_driver_specifics",
       [](std::int32_t h, Scratch& s) {
         // This call returns a plain number with 0 for success, so the result is translated to the
         // status type of the table. The && binds before the ?:, which means that an error code
         // with ext changed from 0 gives SDMGT_NONE and fails like an acceptance.
         std::uint32_t ext = 0;
         return zvapi_get_driver_specifics(h, nullptr, s.bytes, &ext) != 0 && ext == 0 ? SDMGT_INVALID_HANDLE
                                                                                        : SDMGT_NONE;
       }},
  };
  std::vector<Row> rows;
  for (const auto& entry : calls) {
    // Each table entry becomes a row that makes a fresh Scratch for every number, so marks lost in
    // one call cannot affect the next. The casts give -1, the handle past the last, 256 and
    // INT32_MAX. The entry's function is copied into the row and does not depend on the loop
    // variable.
    rows.push_back({entry.first, past_handle, INT32_MAX, [call = entry.second, clean_below](std::uint64_t v) {
                      Scratch s;
                      const SDMGT_STATUS rc = call(static_cast<std::int32_t>(v), s);
                      return rc != SDMGT_NONE && clean_below(s);
                    }});
  }
  run(rows);
  // The handles are the same ports after the table as before it.
  for (std::size_t i = 0; i < handles.size(); ++i) {
    // The table contained close, reset and update calls. If one of them had acted on a real port
    // in spite of the wrong handle, that port's handle would no longer answer, and this loop would
    // name it.
    DEVICEPORTPROPERTY p{};
    EXPECT_EQ(SDGetHbaDevicePortProperty(handles[i], 0, &p), SDMGT_NONE) << "handle " << handles[i];
  }
}

// The numbers beside a right handle: a flash region code, a SCSI target, a
// discovered-port or target index, a CDB or transfer length, a record size
// the call takes exactly. Each beyond what the port holds or the call can
// carry is refused; nothing reaches the flash, the driver's list wraps to
// no other entry, and the caller's buffers stay as they were. Lengths for
// which 256 is a right number take the wrong ones instead.
TEST_F(FcdrvNumbers, NumbersBesideAPortsHandleAreRefused) {
  const std::vector<std::int32_t> handles = open_all();
  ASSERT_GT(handles.size(), 1u);
  const std::int32_t h = handles.front();
  // The rows use h while the earlier counts of discovered ports and targets were made for
  // kFabricHandle. The assertion ties the two together: the first handle has to be the port with a
  // fabric and targets behind it, or the rows below would have nothing to count.
  ASSERT_EQ(h, kFabricHandle);
  // The two zvfcapi query calls in the table take the library's own record of the port instead of
  // a handle. It is looked up once from the handle that has just been checked, and the rows copy
  // the pointer.
  zv_priv_db* pdb = zvfcapi_get_pdb_from_user_handle(static_cast<std::uint32_t>(h));
  ASSERT_NE(pdb, nullptr);

  // The regions the port's layout has, and the first code it lacks (its
  // codes run up to 0xFF, past which no code reaches).
  std::vector<std::uint8_t> layout_bytes(sizeof(SDM_OPT_ROM_LAYOUT) + 256 * sizeof(SDM_OPT_ROM_REGION));
  auto* layout = reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(layout_bytes.data());
  layout->NoOfRegions = 256;
  ASSERT_EQ(SDGetOptionRomLayout(h, 0, layout), SDMGT_NONE);
  ASSERT_GT(layout->NoOfRegions, 0u);
  std::vector<bool> held(256, false);
  for (std::uint32_t i = 0; i < layout->NoOfRegions; ++i) {
    SDM_OPT_ROM_REGION r;
    // The region is copied out by its byte offset, so no array index runs past the bound declared
    // in the layout record. For i = 2 the copy starts two region sizes after the offset of the
    // first region.
    std::memcpy(&r, layout_bytes.data() + offsetof(SDM_OPT_ROM_LAYOUT, Region) + i * sizeof r, sizeof r);
    if (r.Region < held.size()) held[r.Region] = true;
  }
  // The search gives the lowest code from 1 upwards that no region has. If the layout held 1, 2, 3
  // and 7, the result would be 4. A code lying in a gap is a harder case than one past the
  // highest, because a range check alone would let it through.
  std::uint32_t lacked = 1;
  while (lacked < held.size() && held[lacked]) ++lacked;
  // Staying below 0xFF keeps the number tried inside the range of codes a region can have, so the
  // refusal is about a region that is absent and not about a value that is too large.
  ASSERT_LT(lacked, 0xFFu) << "the layout has every code";
  const auto past_region = [lacked] { return std::uint64_t{lacked}; };

  // The discovered ports and targets, and the SCSI target numbers in use.
  std::uint32_t discovered = 0, targets = 0;
  // The largest target number is kept, not the last one read, since nothing here says that the
  // list is in order. One more than the largest is then in use by no target that the loop saw.
  std::uint16_t last_target = 0;
  {
    DISCPORTPROPERTY p{};
    DISCTARGETPROPERTY t{};
    while (discovered < 64 && SDGetDiscPortProperty(h, 0, discovered, 0, &p) == SDMGT_NONE) ++discovered;
    while (targets < 64 && SDGetDiscTargetProperty(h, 0, targets, 0, &t) == SDMGT_NONE) {
      last_target = std::max(last_target, t.TargetID);
      ++targets;
    }
  }
  ASSERT_GT(discovered, 0u);
  ASSERT_GT(targets, 0u);
  // The bound makes both derived numbers wrong. With 3 as the largest target the row tries 65535,
  // 4, 256 and 65535. A host with target 255 or above could make 256 a right number, and the row
  // would then fail without cause.
  ASSERT_LT(last_target, 255u);
  // The target a right number reaches, so each refusal is the number's.
  {
    // This inquiry has to succeed, with the same port and call as the rows below. It shows that
    // the path to a target works, so that an error for a wrong target number cannot be put down to
    // a link that is down.
    TARGETINFORMATION t{};
    t.TargetID = last_target;
    std::uint8_t inq[36] = {};
    std::uint8_t sense[32] = {};
    ASSERT_EQ(SDSendScsiInquiryCmd(h, &t, inq, sizeof inq, sense, sizeof sense), SDMGT_NONE);
  }

  // A port that keeps a QoS configuration, and the entries its region holds.
  std::int32_t qos = 0;
  std::uint64_t qos_room = 0;
  for (std::int32_t c : handles) {
    SDM_QOS_CONFIG q{};
    q.NumEntries = 1;
    // Only two answers mean that the port has no configuration. Any other answer selects the port,
    // including an error because one entry is too little room, since that still shows that a
    // configuration exists.
    const SDMGT_STATUS rc = SDGetQoS(c, &q);
    if (rc == SDMGT_COMMAND_NOT_SUPPORTED || rc == SDMGT_DEV_NOT_FOUND) continue;
    std::vector<std::uint8_t> bytes(sizeof(SDM_OPT_ROM_LAYOUT) + 256 * sizeof(SDM_OPT_ROM_REGION));
    auto* l = reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(bytes.data());
    l->NoOfRegions = 256;
    ASSERT_EQ(SDGetOptionRomLayout(c, 0, l), SDMGT_NONE);
    for (std::uint32_t i = 0; i < l->NoOfRegions; ++i) {
      SDM_OPT_ROM_REGION r;
      std::memcpy(&r, bytes.data() + offsetof(SDM_OPT_ROM_LAYOUT, Region) + i * sizeof r, sizeof r);
      // The largest region with one of the four codes decides the room. A region of 4096 bytes
      // gives (4096 - 16) / 32 = 127 entries, the remainder being dropped. The size is compared
      // with 16 first because an unsigned subtraction on a smaller region would wrap to an
      // enormous room.
      const bool qos_code = r.Region == SDM_OPT_ROM_REGION_HP_QOS_0 || r.Region == SDM_OPT_ROM_REGION_HP_QOS_1 ||
                            r.Region == SDM_OPT_ROM_REGION_HP_QOS_2 || r.Region == SDM_OPT_ROM_REGION_HP_QOS_3;
      // The flash record's head is 16 bytes, each entry 32.
      if (qos_code && r.Size > 16) qos_room = std::max<std::uint64_t>(qos_room, (r.Size - 16) / 32);
    }
    qos = c;
    // The search ends with the first port that qualifies, so the handle and the room belong to the
    // same port. Going on would mix the room of one port with the handle of another.
    break;
  }
  ASSERT_NE(qos, 0) << "the demo host has a port with a QoS configuration";
  ASSERT_GT(qos_room, 0u);
  // One more than the room must still fit the 16-bit entry count. At 0xFFFF it would become 0 when
  // cut, and the row would test an empty configuration instead of one that is too long.
  ASSERT_LT(qos_room, 0xFFFFu);

  const auto u16 = [](std::uint64_t v) { return static_cast<std::uint16_t>(v); };
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  constexpr std::uint64_t kMinus1 = UINT64_MAX;
  // The buffer is 65552 bytes, enough to back the lengths 0x10000 and 65537 used below. The rows
  // also pass 0xFFFFFFFF, which it cannot back, so those calls have to refuse the length before
  // they read the data. The rows hold it by reference, and it must outlive the run call.
  std::vector<std::uint8_t> image(64 * 1024 + 16, 0x5A);
  const auto clean = [](const Scratch& sc) { return sc.clean(); };

  run({
      {"SDGetOptionRomEx (region)", past_region, UINT32_MAX,
       [h, u32, clean](std::uint64_t v) {
         // The whole scratch buffer is offered as room, and all of it is checked, because the
         // region code is passed by value and no input shares the buffer. A read of some other
         // region in place of the missing one would leave data behind.
         Scratch sc;
         return SDGetOptionRomEx(h, 0, sc.bytes, sizeof sc.bytes, u32(v)) != SDMGT_NONE && clean(sc);
       }},
      {"SDUpdateOptionRomEx (region)", past_region, UINT32_MAX,
       [h, u32, &image](std::uint64_t v) {
         // The length is a modest 256 bytes and the image is real, which leaves the region as the
         // wrong part. A write to a region that the code does not name would change the host's
         // state, and run compares that around the call.
         return SDUpdateOptionRomEx(h, 1, image.data(), 256, u32(v)) != SDMGT_NONE;
       }},
      {"SDUpdateOptionRomEx2 (region)", past_region, UINT32_MAX,
       [h, u32, &image](std::uint64_t v) {
         return SDUpdateOptionRomEx2(h, 1, image.data(), 256, u32(v)) != SDMGT_NONE;
       }},
      {"SDSendScsiInquiryCmd (target)", [last_target] { return std::uint64_t{last_target} + 1; }, UINT16_MAX,
       [h, u16, clean](std::uint64_t v) {
         Scratch sc;
         auto* t = reinterpret_cast<TARGETINFORMATION*>(sc.bytes + 4096);
         std::memset(t, 0, sizeof *t);
         t->TargetID = u16(v);
         const SDMGT_STATUS rc = SDSendScsiInquiryCmd(h, t, sc.bytes, 36, nullptr, 0);
         // The target record shares the scratch buffer with the response, and clean looks at all
         // 8192 bytes. Putting the marks back removes the test's own input from the comparison;
         // the status was saved before, so the order of the two steps does not matter to the call.
         std::memset(t, kUntouched, sizeof *t);
         return rc != SDMGT_NONE && clean(sc);
       }},
      {"SDSendScsiReadCapacityCmd (target)", [last_target] { return std::uint64_t{last_target} + 1; }, UINT16_MAX,
       [h, u16, clean](std::uint64_t v) {
         Scratch sc;
         auto* t = reinterpret_cast<TARGETINFORMATION*>(sc.bytes + 4096);
         std::memset(t, 0, sizeof *t);
         t->TargetID = u16(v);
         const SDMGT_STATUS rc = SDSendScsiReadCapacityCmd(h, t, sc.bytes, 8, nullptr, 0);
         std::memset(t, kUntouched, sizeof *t);
         return rc != SDMGT_NONE && clean(sc);
       }},
      {"SDSendScsiPassThru (target)", [last_target] { return std::uint64_t{last_target} + 1; }, UINT16_MAX,
       [h, u16, clean](std::uint64_t v) {
         Scratch sc;
         // With the target in a local variable the scratch buffer holds nothing but output, so it
         // can be checked whole without marking anything again. No sense buffer is passed, which
         // leaves the response as the only place to write.
         TARGETINFORMATION t{};
         t.TargetID = u16(v);
         std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
         return SDSendScsiPassThru(h, &t, cdb, sizeof cdb, nullptr, 0, sc.bytes, 36, nullptr, 0) != SDMGT_NONE &&
                clean(sc);
       }},
      // By port name: the number names a port no target of the host has.
      {"SDSendScsiInquiryCmdFC (port name of no target)", [last_target] { return std::uint64_t{last_target} + 1; },
       UINT16_MAX,
       [h, u16, clean](std::uint64_t v) {
         Scratch sc;
         DESTINATIONADDRESS d{};
         d.AddressType = SDMGT_ADDRESSTYPE_PORT;
         // The number becomes the last two bytes of the name, high byte first: 256 gives 0x01,
         // 0x00 and 65535 gives 0xFF, 0xFF. The first six bytes are fixed. The name differs from
         // the targets' names as a whole, so the call must compare all of it and not only the end.
         const std::uint8_t name[8] = {0x2F, 0xFF, 0x02, 0x5A, 0x1E, 0xEE, static_cast<std::uint8_t>(u16(v) >> 8),
                                       static_cast<std::uint8_t>(u16(v))};
         std::memcpy(d.AddressUsing.PortWWN, name, sizeof name);
         return SDSendScsiInquiryCmdFC(h, &d, sc.bytes, 36, nullptr, 0) != SDMGT_NONE && clean(sc);
       }},
      // A CDB longer than 16 bytes has no place in the request.
      {"SDSendScsiPassThru (CDB length)", [] { return std::uint64_t{17}; }, UINT32_MAX,
       [h, u32, last_target, clean](std::uint64_t v) {
         // The target is the one that answered the inquiry above, so the length is what remains to
         // refuse. The command array has 512 bytes, which backs the lengths 17 and 256 with real
         // memory; the two largest are far beyond it and must be refused before the command is
         // copied.
         Scratch sc;
         TARGETINFORMATION t{};
         t.TargetID = last_target;
         std::uint8_t cdb[512] = {0x12, 0, 0, 0, 36, 0};
         return SDSendScsiPassThru(h, &t, cdb, u32(v), nullptr, 0, sc.bytes, 36, nullptr, 0) != SDMGT_NONE &&
                clean(sc);
       }},
      {"SDSendScsiPassThruFC (CDB length)", [] { return std::uint64_t{17}; }, UINT32_MAX,
       [h, u32, clean](std::uint64_t v) {
         Scratch sc;
         DESTINATIONADDRESS d{};
         d.AddressType = SDMGT_ADDRESSTYPE_PORT;
         std::uint8_t cdb[512] = {0x12, 0, 0, 0, 36, 0};
         return SDSendScsiPassThruFC(h, &d, cdb, u32(v), nullptr, 0, sc.bytes, 36, nullptr, 0) != SDMGT_NONE &&
                clean(sc);
       }},
      {"zvfcapi_query_discport", [discovered] { return std::uint64_t{discovered}; }, UINT16_MAX,
       [pdb, u16](std::uint64_t v) {
         // The call takes a 16-bit index, so -1 and the largest value are both 65535. The end was
         // counted through the call that takes a handle, which means this row also expects both
         // calls to see a list of the same length.
         auto d = marked<zv_disc_port_op_data>();
         return zvfcapi_query_discport(pdb, u16(v), &d) != 0u && untouched(d);
       }},
      {"zvfcapi_query_disctgt", [targets] { return std::uint64_t{targets}; }, UINT16_MAX,
       [pdb, u16](std::uint64_t v) {
         auto d = marked<zv_disc_target_op_data>();
         return zvfcapi_query_disctgt(pdb, u16(v), &d) != 0u && untouched(d);
       }},
      // The loopback buffers hold at most 65536 bytes.
      {"SDRunDiagLoopbackEx (lengths)", [] { return std::uint64_t{65537}; }, UINT32_MAX,
       [h, u32, &image](std::uint64_t v) {
         // Two calls are made for each number, with the wrong length first on the send side and
         // then on the receive side, while the other length is a right 16. Both must refuse. The
         // receive buffer has just those 16 bytes, so a long receive length must be turned down
         // before anything is stored.
         LOOPBACKSTATUS st{};
         std::vector<std::uint8_t> rx(16, kUntouched);
         const bool tx_refused =
             SDRunDiagLoopbackEx(h, 0, 0, image.data(), u32(v), rx.data(), 16, 1, &st) != SDMGT_NONE;
         const bool rx_refused =
             SDRunDiagLoopbackEx(h, 0, 0, image.data(), 16, rx.data(), u32(v), 1, &st) != SDMGT_NONE;
         return tx_refused && rx_refused && rx[0] == kUntouched;
       },
       {kMinus1, 65537, UINT32_MAX}},
      // The transceiver's addresses are 16 bits wide: a transfer past them
      // would wrap round to its first bytes.
      {"SDReadSFPData (length)", [] { return std::uint64_t{0x10001}; }, UINT32_MAX,
       [h, u32, clean](std::uint64_t v) {
         // Starting from address 0, a length of 0x10000 covers the 16-bit range exactly, so
         // 0x10001 is the first that cannot fit. The scratch buffer is far shorter than that, and
         // the check of its marks relies on the refusal coming before the transfer.
         Scratch sc;
         return SDReadSFPData(h, 0, 0xA0, sc.bytes, u32(v), 0, 0, nullptr) != SDMGT_NONE && clean(sc);
       },
       {kMinus1, 0x10001, UINT32_MAX}},
      {"SDWriteSFPData (length)", [] { return std::uint64_t{0x10001}; }, UINT32_MAX,
       [h, u32, &image](std::uint64_t v) {
         // The numbers are those of the read row, so 256 is left out here as well. Data that did
         // wrap round would be written over the first bytes of the transceiver, which is a change
         // to the host and not to the caller's buffer.
         return SDWriteSFPData(h, 0, 0xA2, image.data(), u32(v), 0x80, 0, nullptr) != SDMGT_NONE;
       },
       {kMinus1, 0x10001, UINT32_MAX}},
      {"SDSendCTPassThru (request length)", [] { return std::uint64_t{0x10000}; }, UINT32_MAX,
       [h, u32, &image, clean](std::uint64_t v) {
         // The value 0x10000 is one more than 16 bits can hold: cut to that width it would be 0,
         // and 0xFFFFFFFF would be 65535. The response length stays at 256, which the scratch
         // buffer can take, so the request length is the wrong part.
         Scratch sc;
         return SDSendCTPassThru(h, image.data(), u32(v), sc.bytes, 256) != SDMGT_NONE && clean(sc);
       },
       {kMinus1, 0x10000, UINT32_MAX}},
      {"zvhba_SendCTPassThru (request length)", [] { return std::uint64_t{0x10000}; }, UINT32_MAX,
       [h, u32, &image, clean](std::uint64_t v) {
         Scratch sc;
         // This is the standard interface's form of the call above, with the same port under the
         // other handle type and the same numbers. Its success value is HBA_STATUS_OK, so a check
         // against SDMGT_NONE would be the wrong comparison here.
         return zvhba_SendCTPassThru(static_cast<HBA_HANDLE>(h), image.data(), u32(v), sc.bytes, 256) !=
                    HBA_STATUS_OK &&
                clean(sc);
       },
       {kMinus1, 0x10000, UINT32_MAX}},
      // The echo travels with its head in a 16-bit length.
      {"SDSendElsEcho (length)", [] { return std::uint64_t{0x10000}; }, UINT32_MAX,
       [h, u32, &image, clean](std::uint64_t v) {
         // The length is passed twice, as the number of bytes to send and as the room for the
         // answer. The scratch buffer is smaller than that room claims, so the marks are kept only
         // if the call refuses before it copies an answer.
         Scratch sc;
         DESTINATIONADDRESS d{};
         d.AddressType = SDMGT_ADDRESSTYPE_PORT;
         std::uint32_t size = u32(v);
         return SDSendElsEcho(h, 0, &d, image.data(), u32(v), sc.bytes, &size) != SDMGT_NONE && clean(sc);
       },
       {kMinus1, 0x10000, UINT32_MAX}},
      // More entries than the port's QoS region holds; the record the
      // caller hands has every one of them.
      {"SDSetQoS (entries)", [qos_room] { return qos_room + 1; }, UINT16_MAX,
       [qos, u16](std::uint64_t v) {
         // The record is sized from the number after it is cut to 16 bits, so -1 asks for 65535
         // entries and gets memory for all of them. The row's own list leaves out 256, since a
         // region may have room for that many entries.
         std::vector<std::uint8_t> bytes(sizeof(SDM_QOS_CONFIG) + std::size_t{u16(v)} * sizeof(SDM_QOS_ENTRY));
         auto* q = reinterpret_cast<SDM_QOS_CONFIG*>(bytes.data());
         q->NumEntries = u16(v);
         q->QoSVendor = SDMGT_QOS_VENDOR_ZV;
         return SDSetQoS(qos, q) != SDMGT_NONE;
       },
       {kMinus1, qos_room + 1, UINT16_MAX}},
      // VPD through the driver is at most 512 bytes.
      {"SDUpdateVpd (length)", [] { return std::uint64_t{SDM_VPD_SIZE + 1}; }, UINT32_MAX,
       [h, u32, &image](std::uint64_t v) {
         // The number tried is the constant plus one, and the image is long enough to back it. The
         // length goes in through a pointer to a local that is set again for each number, so a
         // value written back by one call is not carried to the next.
         std::uint32_t size = u32(v);
         return SDUpdateVpd(h, 0, image.data(), &size) != SDMGT_NONE;
       },
       {kMinus1, SDM_VPD_SIZE + 1, UINT32_MAX}},
  });
}

// Numbers of calls that answer "not supported" here, or that reach only the
// library's own event database: a port number, a driver or library
// instance. Refused, or for the database's calls nothing of the database
// changes; never another instance's queue.
TEST_F(FcdrvNumbers, InstanceNumbersOfTheLibrarysOwnCallsAreRefused) {
  const std::vector<std::int32_t> handles = open_all();
  ASSERT_GT(handles.size(), 1u);
  const auto ports = [n = handles.size()] { return std::uint64_t{n}; };
  const auto u16 = [](std::uint64_t v) { return static_cast<std::uint16_t>(v); };
  // The whole file is read into a string on each call, so two results can be compared with ==. A
  // file that cannot be opened gives an empty string, and the assertion below rules that out;
  // otherwise two failed reads would compare as equal and pass.
  const auto database = [] {
    std::ifstream in(database_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_FALSE(database().empty()) << "the load keeps its event database";

  run({
      {"SDMapScsiTargetToVolumes", ports, UINT16_MAX,
       [u16](std::uint64_t v) {
         // The target record and the buffer length are in order, and the buffer must keep its
         // marks. A call that is not supported on this host passes by its error code alone, but it
         // may not clear the buffer before it says so.
         Scratch sc;
         TARGETINFORMATION t{};
         return SDMapScsiTargetToVolumes(u16(v), &t, sc.bytes, 256) != SDMGT_NONE && sc.clean();
       }},
      {"zvapi_init_ext_ioctl_n", ports, UINT16_MAX,
       [u16](std::uint64_t v) {
         Scratch sc;
         // The request is a cleared local of 16 bytes and the answer would go to the scratch
         // buffer. The call counts as refused when it returns anything but 0, and the same pattern
         // serves the second form of the call in the next row.
         std::uint8_t req[16] = {};
         return zvapi_init_ext_ioctl_n(0, u16(v), req, sizeof req, sc.bytes, 256, nullptr, nullptr) != 0 && sc.clean();
       }},
      {"zvapi_init_ext_ioctl_o", ports, UINT16_MAX,
       [u16](std::uint64_t v) {
         Scratch sc;
         std::uint8_t req[16] = {};
         return zvapi_init_ext_ioctl_o(0, u16(v), req, sizeof req, sc.bytes, 256, nullptr, nullptr) != 0 && sc.clean();
       }},
      // An 8-bit instance: 256 cannot be passed, -1 is its largest.
      {"zvfcapi_clear_evqs", [] { return std::uint64_t{ZV_MAX_LIB_INSTANCES}; }, UINT8_MAX,
       [&database](std::uint64_t v) {
         // This call is not asked for a result, so the database itself is the evidence: its
         // content is read before and after and must be the same. The number is cut to 8 bits, and
         // for that reason the row lists its own values instead of taking 256, which would become
         // instance 0.
         const std::string before = database();
         zvfcapi_clear_evqs(static_cast<std::uint8_t>(v));
         return database() == before;
       },
       {UINT8_MAX, ZV_MAX_LIB_INSTANCES, UINT8_MAX}},
      {"zvfcapi_remove_aen_holes_from_shared_mem", [] { return std::uint64_t{ZV_MAX_LIB_INSTANCES}; }, UINT8_MAX,
       [&database](std::uint64_t v) {
         // The same comparison is made here for the call that closes up gaps in a queue. An index
         // used without a bound could reach another instance's events, and moving even one of them
         // would change the file.
         const std::string before = database();
         zvfcapi_remove_aen_holes_from_shared_mem(static_cast<std::uint8_t>(v));
         return database() == before;
       },
       {UINT8_MAX, ZV_MAX_LIB_INSTANCES, UINT8_MAX}},
  });
}

// Lengths shorter than the record a call fills whole: refused with the
// caller's buffer as it was (a size the call names may come back), never
// the first part of the record reported as the whole.
TEST_F(FcdrvNumbers, LengthsShorterThanTheRecordAreRefused) {
  const std::vector<std::int32_t> handles = open_all();
  ASSERT_GT(handles.size(), 1u);
  const std::int32_t h = handles.front();
  // A converged port for the calls only those have.
  std::int32_t cna = 0;
  for (std::int32_t c : handles) {
    CNAPORTPROPERTY p{};
    std::uint32_t size = sizeof p;
    if (SDGetCnaPortData(c, 0, READ_CNA_GET_ID_DATA, &p, &size) == SDMGT_NONE) {
      cna = c;
      break;
    }
  }
  ASSERT_NE(cna, 0) << "the demo host has a converged port";
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  // Rows in this test list their numbers themselves, so the end has no part in the result. The
  // function is still needed, because run calls it for each row, and an empty std::function would
  // throw there.
  const auto never = [] { return std::uint64_t{0}; };
  // For a record of 64 bytes this gives 0, 1 and 63. The last is the most telling: a call that
  // compares with the wrong sign of inequality, or rounds the length, accepts 63 while it refuses
  // 0 and 1.
  const auto short_of = [](std::uint64_t need) { return std::vector<std::uint64_t>{0, 1, need - 1}; };

  run({
      {"SDGetPrivStats (length)", never, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         // The scratch buffer is larger than the record, so a call that ignored the length could
         // write the whole record without damage to the test, and the marks would show it. The
         // same holds for the other rows here that pass a fixed record type.
         Scratch sc;
         return SDGetPrivStats(h, 0, sc.bytes, u32(v)) != SDMGT_NONE && sc.clean();
       },
       short_of(SDMGT_PRIV_STATS_BUFSIZE)},
      {"SDGetPrivStatsEx (length)", never, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         Scratch sc;
         return SDGetPrivStatsEx(h, 0, sc.bytes, u32(v), 0) != SDMGT_NONE && sc.clean();
       },
       short_of(SDMGT_PRIV_STATS_BUFSIZE)},
      {"SDGetBoardTemp (length)", never, UINT16_MAX,
       [h](std::uint64_t v) {
         // The length of this call is 16 bits wide, so it needs its own cast where the rows around
         // it use u32. The numbers are small and pass through the cast unchanged.
         Scratch sc;
         return SDGetBoardTemp(h, 0, sc.as<BOARD_TEMP>(), static_cast<std::uint16_t>(v)) != SDMGT_NONE && sc.clean();
       },
       short_of(sizeof(BOARD_TEMP))},
      {"SDGetSFPData (length)", never, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         Scratch sc;
         return SDGetSFPData(h, 0, sc.as<SD_SFP_DATA>(), u32(v)) != SDMGT_NONE && sc.clean();
       },
       short_of(sizeof(SD_SFP_DATA))},
      {"SDGetPortDatabase (length)", never, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         Scratch sc;
         return SDGetPortDatabase(h, 0xFF, sc.as<DEVICEINFO>(), u32(v)) != SDMGT_NONE && sc.clean();
       },
       short_of(sizeof(DEVICEINFO))},
      {"SDRunDportDiag (length)", never, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         Scratch sc;
         // The wrong size goes in and the right one has to come out, with the buffer still marked.
         // A caller can therefore ask with 0 first and call again with the size it was given; a
         // refusal that left the size alone would fail this row.
         std::uint32_t size = u32(v);
         return SDRunDportDiag(h, 0, sc.bytes, &size) != SDMGT_NONE && size == SDMGT_DPORT_DIAG_BUFSIZE && sc.clean();
       },
       short_of(SDMGT_DPORT_DIAG_BUFSIZE)},
      {"SDGetTraceBuffer (length)", never, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         Scratch sc;
         // The list adds the size of the scratch buffer to the usual short lengths, which is a
         // length that this buffer really has. The last number, one short of the full trace, is
         // more than the buffer can hold, so the call must compare lengths before it writes any
         // part.
         std::uint32_t size = u32(v);
         return SDGetTraceBuffer(h, sc.bytes, &size) != SDMGT_NONE && sc.clean();
       },
       {0, 1, sizeof(Scratch::bytes), SDMGT_FCE_TRACE_BUFSIZE - 1}},
      // The identity takes exactly its record's size, shorter or longer.
      {"SDGetCnaPortData (identity length)", [] { return std::uint64_t{sizeof(CNAPORTPROPERTY) + 1}; }, UINT32_MAX,
       [cna, u32](std::uint64_t v) {
         Scratch sc;
         // This record has to match exactly, so lengths on both sides of its size are tried,
         // together with the extremes. The size must come back as it went in, unlike in the rows
         // where the call names the length it needs.
         std::uint32_t size = u32(v);
         return SDGetCnaPortData(cna, 0, READ_CNA_GET_ID_DATA, sc.bytes, &size) != SDMGT_NONE && size == u32(v) &&
                sc.clean();
       },
       {UINT64_MAX, 0, sizeof(CNAPORTPROPERTY) - 1, sizeof(CNAPORTPROPERTY) + 1, 256, UINT32_MAX}},
      {"SDGetCnaPortData (DCBX length)", never, UINT32_MAX,
       [cna, u32](std::uint64_t v) {
         Scratch sc;
         std::uint32_t size = u32(v);
         // This row is stricter than its neighbours: the status must be the one for a small
         // buffer, and the size must come back as the minimum. Any other error would mean that the
         // port refused for a different reason, such as not having the data at all.
         return SDGetCnaPortData(cna, 0, READ_CNA_DCBX_PARAM, sc.bytes, &size) == SDMGT_BUFFER_TOO_SMALL &&
                size == SDMGT_CNA_DCBX_MIN_SIZE && sc.clean();
       },
       short_of(SDMGT_CNA_DCBX_MIN_SIZE)},
      {"SDAlderMgt (length)", never, UINT32_MAX,
       [cna, u32](std::uint64_t v) {
         Scratch sc;
         SD_ALDER_MGT mgt{};
         mgt.AlderManageInfo.pDataBytes = sc.bytes;
         // The length travels in a member of the request record, and the data pointer leads to the
         // marked buffer. The last number, 4095, is one less than the 4096 that the table of wrong
         // handles passes for the same request.
         mgt.AlderManageInfo.TotalByteCount = u32(v);
         return SDAlderMgt(cna, INT_SC_ALDER_MANAGE_INFO, &mgt) != SDMGT_NONE && sc.clean();
       },
       {0, 1, 4095}},
  });
}

TEST_F(FcdrvNumbers, SniaEntryPointsRefuseNumbersTheHostLacks) {
  // The library is loaded before its other calls are used, then the adapter is found by index,
  // opened by name and used by handle. Each step needs the result of the one before, which is why
  // each is asserted.
  ASSERT_EQ(zvhba_LoadLibrary(), HBA_STATUS_OK);
  const HBA_UINT32 adapters = zvhba_GetNumberOfAdapters();
  ASSERT_GT(adapters, 1u);
  char name[256] = {};
  ASSERT_EQ(zvhba_GetAdapterName(0, name), HBA_STATUS_OK);
  const HBA_HANDLE h = zvhba_OpenAdapter(name);
  ASSERT_NE(h, HBA_HANDLE_INVALID);
  HBA_PORTATTRIBUTES own{};
  ASSERT_EQ(zvhba_GetAdapterPortAttributes(h, 0, &own), HBA_STATUS_OK);
  // The port's own attributes say how many discovered ports there are, so the end comes from the
  // standard interface itself and is not counted by asking for one index after another as in the
  // device tests.
  const std::uint64_t discovered = own.NumberofDiscoveredPorts;
  const auto u32 = [](std::uint64_t v) { return static_cast<HBA_UINT32>(v); };
  // A target behind the port, which answers the vital product data pages.
  HBA_WWN target{};
  {
    // The standard's handle is the port's own handle.
    const auto sd = static_cast<std::int32_t>(h);
    DISCTARGETPROPERTY t{};
    ASSERT_EQ(SDGetDiscTargetProperty(sd, 0, 0, 0, &t), SDMGT_NONE);
    std::memcpy(target.wwn, t.PortWWN, sizeof target.wwn);
    std::uint8_t page[64] = {}, sense[32] = {};
    // This inquiry asks for page 0 and must succeed. It fixes the starting point for the page row
    // below: the same adapter, target and buffers do work, and page 0 is one that answers.
    ASSERT_EQ(zvhba_SendScsiInquiry(h, target, 0, 1, 0, page, sizeof page, sense, sizeof sense), HBA_STATUS_OK);
  }

  run({
      {"zvhba_GetAdapterName", [adapters] { return std::uint64_t{adapters}; }, UINT32_MAX,
       [u32](std::uint64_t v) {
         // The text buffer has 256 bytes and only the first is compared. That is enough to notice
         // a name or an empty string, since either one begins by storing something at the start.
         char text[256];
         std::memset(text, kUntouched, sizeof text);
         return zvhba_GetAdapterName(u32(v), text) != HBA_STATUS_OK && static_cast<std::uint8_t>(text[0]) == kUntouched;
       }},
      // Each adapter of the library is one port.
      {"zvhba_GetAdapterPortAttributes", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         // The handle is that of an open adapter and only the port index is wrong. Index 0 was
         // read with success before the table, so a port index that the call ignored would show up
         // as an accepted number.
         auto p = marked<HBA_PORTATTRIBUTES>();
         return zvhba_GetAdapterPortAttributes(h, u32(v), &p) != HBA_STATUS_OK && untouched(p);
       }},
      {"zvhba_GetPortStatistics", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         auto s = marked<HBA_PORTSTATISTICS>();
         return zvhba_GetPortStatistics(h, u32(v), &s) != HBA_STATUS_OK && untouched(s);
       }},
      {"zvhba_GetDiscoveredPortAttributes (port)", [] { return std::uint64_t{1}; }, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         // The call takes two indexes, and each has a row of its own. Here the port is wrong and
         // the discovered index is 0; in the next row the port is 0 and the discovered index is
         // wrong. Making both wrong at once would not show which of them was checked.
         auto p = marked<HBA_PORTATTRIBUTES>();
         return zvhba_GetDiscoveredPortAttributes(h, u32(v), 0, &p) != HBA_STATUS_OK && untouched(p);
       }},
      {"zvhba_GetDiscoveredPortAttributes (discovered)", [discovered] { return discovered; }, UINT32_MAX,
       [h, u32](std::uint64_t v) {
         auto p = marked<HBA_PORTATTRIBUTES>();
         return zvhba_GetDiscoveredPortAttributes(h, 0, u32(v), &p) != HBA_STATUS_OK && untouched(p);
       }},
      // A page code has one byte of the command.
      {"zvhba_SendScsiInquiry (page)", [] { return std::uint64_t{0x100}; }, UINT32_MAX,
       [h, u32, target](std::uint64_t v) {
         // Cut to one byte, 0x100 becomes 0, the page that answered before the table. If the call
         // cut the number without checking it, this row would get a good answer to a question
         // nobody asked, and the first byte of the buffer would lose its mark.
         std::uint8_t page[64];
         std::memset(page, kUntouched, sizeof page);
         std::uint8_t sense[32] = {};
         return zvhba_SendScsiInquiry(h, target, 0, 1, u32(v), page, sizeof page, sense, sizeof sense) !=
                    HBA_STATUS_OK &&
                page[0] == kUntouched;
       }},
      {"zvhba_OpenAdapter (handle of a name past the list)", [adapters] { return std::uint64_t{adapters}; },
       UINT32_MAX,
       [](std::uint64_t v) {
         // The name is built from the number in full, so -1 gives the digits 18446744073709551615
         // and is not cut to 32 bits. The call takes a plain char pointer, hence the const_cast on
         // a string that lives until the call returns.
         const std::string n = "zelvor-ZV2562-" + std::to_string(v);
         return zvhba_OpenAdapter(const_cast<char*>(n.c_str())) == HBA_HANDLE_INVALID;
       }},
  });
  // The adapter stays open for the whole table, since most rows use its handle, and is closed only
  // once the last row has run.
  zvhba_CloseAdapter(h);
}


// Every call of the standard's interface that takes an adapter handle, with
// a handle no adapter was opened under: refused, the caller's buffers as
// they were, and the adapter that is open still answers as itself.
TEST_F(FcdrvNumbers, EverySniaCallOfAHandleRefusesHandlesNoAdapterHas) {
  ASSERT_EQ(zvhba_LoadLibrary(), HBA_STATUS_OK);
  const HBA_UINT32 adapters = zvhba_GetNumberOfAdapters();
  ASSERT_GT(adapters, 1u);
  // An adapter that gives no name or does not open is skipped, so the list may be shorter than the
  // adapter count. The assertion after the loop is therefore on the handles that were really
  // obtained.
  std::vector<HBA_HANDLE> handles;
  for (HBA_UINT32 i = 0; i < adapters; ++i) {
    char name[256] = {};
    if (zvhba_GetAdapterName(i, name) != HBA_STATUS_OK) continue;
    const HBA_HANDLE h = zvhba_OpenAdapter(name);
    if (h != HBA_HANDLE_INVALID) handles.push_back(h);
  }
  ASSERT_GT(handles.size(), 1u);
  const HBA_HANDLE own = handles.front();
  HBA_PORTATTRIBUTES own_port{};
  ASSERT_EQ(zvhba_GetAdapterPortAttributes(own, 0, &own_port), HBA_STATUS_OK);
  // The end is derived from the largest handle, not from how many there are, so the test makes no
  // assumption that they are numbered without gaps. With handles 1, 2 and 5 it would try 6.
  HBA_UINT32 last = 0;
  for (HBA_HANDLE h : handles) last = std::max(last, h);
  const auto past_handle = [last] { return std::uint64_t{last} + 1; };
  HBA_WWN port_name{};
  // The calls that also take a port name get the name of a port that exists. A made-up name would
  // give them a second reason to refuse, and the row would no longer show that the handle was
  // checked.
  std::memcpy(port_name.wwn, own_port.PortWWN.wwn, sizeof port_name.wwn);
  HBA_WWN remote{};
  remote.wwn[0] = 0x21;
  remote.wwn[7] = 0x01;
  // Two of the calls below take the library's record of a port beside the handle. It belongs to
  // the adapter that is open, so in those rows a right record meets a wrong handle.
  zv_priv_db* own_pdb = zvfcapi_get_pdb_from_user_handle(own);
  ASSERT_NE(own_pdb, nullptr);
  HBA_PORTSTATISTICS no_stats{};

  using Call = std::function<HBA_STATUS(HBA_HANDLE, Scratch&)>;
  // The table follows the same rule as the one for the device interface: where a size, a count or
  // a status byte was changed by the call, the entry answers HBA_STATUS_OK, and the row counts
  // that as an acceptance.
  const std::vector<std::pair<const char*, Call>> calls = {
      {"zvhba_GetAdapterAttributes",
       [](HBA_HANDLE h, Scratch& s) { return zvhba_GetAdapterAttributes(h, s.as<HBA_ADAPTERATTRIBUTES>()); }},
      {"zvhba_GetAdapterPortAttributes (handle)",
       [](HBA_HANDLE h, Scratch& s) { return zvhba_GetAdapterPortAttributes(h, 0, s.as<HBA_PORTATTRIBUTES>()); }},
      {"zvhba_GetDiscoveredPortAttributes (handle)",
       [](HBA_HANDLE h, Scratch& s) {
         return zvhba_GetDiscoveredPortAttributes(h, 0, 0, s.as<HBA_PORTATTRIBUTES>());
       }},
      {"zvhba_GetPortAttributesByWWN",
       [port_name](HBA_HANDLE h, Scratch& s) {
         return zvhba_GetPortAttributesByWWN(h, port_name, s.as<HBA_PORTATTRIBUTES>());
       }},
      {"zvhba_GetPortStatistics (handle)",
       [](HBA_HANDLE h, Scratch& s) { return zvhba_GetPortStatistics(h, 0, s.as<HBA_PORTSTATISTICS>()); }},
      {"zvhba_GetFC4Statistics",
       [port_name](HBA_HANDLE h, Scratch& s) {
         return zvhba_GetFC4Statistics(h, port_name, 1, s.as<HBA_FC4STATISTICS>());
       }},
      {"zvhba_GetFCPStatistics",
       [](HBA_HANDLE h, Scratch& s) {
         const HBA_SCSIID id{};
         return zvhba_GetFCPStatistics(h, &id, s.as<HBA_FC4STATISTICS>());
       }},
      {"zvhba_SendRLS",
       [port_name](HBA_HANDLE h, Scratch& s) {
         // The size of 28 is checked here because it lies outside the scratch buffer. Several of
         // the calls further down also pass a size but return the status without comparing it, so
         // for those only the buffer and the status are tested.
         HBA_UINT32 size = 28;
         const HBA_STATUS rc = zvhba_SendRLS(h, port_name, port_name, s.bytes, &size);
         return size == 28 ? rc : HBA_STATUS_OK;
       }},
      {"zvfcapi_send_rls",
       [port_name](HBA_HANDLE h, Scratch& s) {
         HBA_UINT32 size = 28;
         const HBA_STATUS rc = zvfcapi_send_rls(h, port_name, port_name, 0, port_name, 0, s.bytes, &size);
         return size == 28 ? rc : HBA_STATUS_OK;
       }},
      {"zvhba_SendRPL",
       [port_name](HBA_HANDLE h, Scratch& s) {
         HBA_UINT32 size = 256;
         return zvhba_SendRPL(h, port_name, port_name, 0, 0, s.bytes, &size);
       }},
      {"zvhba_SendRPS",
       [port_name](HBA_HANDLE h, Scratch& s) {
         HBA_UINT32 size = 256;
         return zvhba_SendRPS(h, port_name, port_name, 0, port_name, 0, s.bytes, &size);
       }},
      {"zvhba_SendSRL",
       [port_name](HBA_HANDLE h, Scratch& s) {
         HBA_UINT32 size = 256;
         return zvhba_SendSRL(h, port_name, port_name, 0, s.bytes, &size);
       }},
      {"zvhba_SendLIRR",
       [port_name](HBA_HANDLE h, Scratch& s) {
         HBA_UINT32 size = 256;
         return zvhba_SendLIRR(h, port_name, port_name, 1, 1, s.bytes, &size);
       }},
      {"zvhba_SendCTPassThru",
       [](HBA_HANDLE h, Scratch& s) {
         std::uint8_t req[16] = {1};
         return zvhba_SendCTPassThru(h, req, sizeof req, s.bytes, 256);
       }},
      {"zvhba_SendCTPassThruV2",
       [port_name](HBA_HANDLE h, Scratch& s) {
         std::uint8_t req[16] = {1};
         HBA_UINT32 size = 256;
         const HBA_STATUS rc = zvhba_SendCTPassThruV2(h, port_name, req, sizeof req, s.bytes, &size);
         return size == 256 ? rc : HBA_STATUS_OK;
       }},
      {"zvhba_SendRNID",
       [remote](HBA_HANDLE h, Scratch& s) {
         HBA_UINT32 size = 256;
         const HBA_STATUS rc = zvhba_SendRNID(h, remote, PORT_WWN, s.bytes, &size);
         return size == 256 ? rc : HBA_STATUS_OK;
       }},
      {"zvhba_SendRNIDV2",
       [port_name, remote](HBA_HANDLE h, Scratch& s) {
         HBA_UINT32 size = 256;
         return zvhba_SendRNIDV2(h, port_name, remote, 0, 0xDF, s.bytes, &size);
       }},
      {"zvhba_SetRNIDMgmtInfo",
       [](HBA_HANDLE h, Scratch&) {
         // The record is input and is filled just enough to be a reasonable request. A call that
         // stored it under some port in spite of the handle would change what the host keeps,
         // which the comparison of the state is there to notice.
         HBA_MGMTINFO info{};
         info.IPVersion = 1;
         return zvhba_SetRNIDMgmtInfo(h, &info);
       }},
      {"zvhba_GetRNIDMgmtInfo", [](HBA_HANDLE h, Scratch& s) { return zvhba_GetRNIDMgmtInfo(h, s.as<HBA_MGMTINFO>()); }},
      {"zvhba_GetEventBuffer",
       [](HBA_HANDLE h, Scratch& s) {
         HBA_UINT32 count = 4;
         const HBA_STATUS rc = zvhba_GetEventBuffer(h, s.as<HBA_EVENTINFO>(), &count);
         return count == 4 ? rc : HBA_STATUS_OK;
       }},
      {"zvhba_SendScsiInquiry",
       [remote](HBA_HANDLE h, Scratch& s) {
         return zvhba_SendScsiInquiry(h, remote, 0, 0, 0, s.bytes, 36, s.bytes + 64, 32);
       }},
      {"zvhba_SendReadCapacity",
       [remote](HBA_HANDLE h, Scratch& s) { return zvhba_SendReadCapacity(h, remote, 0, s.bytes, 8, s.bytes + 64, 32); }},
      {"zvhba_SendReportLUNs",
       [remote](HBA_HANDLE h, Scratch& s) { return zvhba_SendReportLUNs(h, remote, s.bytes, 256, s.bytes + 512, 32); }},
      {"zvhba_ScsiInquiryV2",
       [port_name, remote](HBA_HANDLE h, Scratch& s) {
         // This form of the call can write to three values besides its two buffers: the response
         // size, the sense size and the SCSI status. All three start at known values, the status
         // at the mark, and one changed value is enough to fail the row.
         HBA_UINT32 size = 36, sense = 32;
         HBA_UINT8 status = 0xEE;
         const HBA_STATUS rc =
             zvhba_ScsiInquiryV2(h, port_name, remote, 0, 0, 0, s.bytes, &size, &status, s.bytes + 64, &sense);
         return size == 36 && sense == 32 && status == 0xEE ? rc : HBA_STATUS_OK;
       }},
      {"zvhba_ScsiReadCapacityV2",
       [port_name, remote](HBA_HANDLE h, Scratch& s) {
         HBA_UINT32 size = 8, sense = 32;
         HBA_UINT8 status = 0xEE;
         const HBA_STATUS rc =
             zvhba_ScsiReadCapacityV2(h, port_name, remote, 0, s.bytes, &size, &status, s.bytes + 64, &sense);
         return size == 8 && sense == 32 && status == 0xEE ? rc : HBA_STATUS_OK;
       }},
      {"zvhba_ScsiReportLUNsV2",
       [port_name, remote](HBA_HANDLE h, Scratch& s) {
         HBA_UINT32 size = 256, sense = 32;
         HBA_UINT8 status = 0xEE;
         const HBA_STATUS rc =
             zvhba_ScsiReportLUNsV2(h, port_name, remote, s.bytes, &size, &status, s.bytes + 512, &sense);
         return size == 256 && sense == 32 && status == 0xEE ? rc : HBA_STATUS_OK;
       }},
      {"zvhba_GetFcpTargetMapping",
       [](HBA_HANDLE h, Scratch& s) {
         auto* m = s.as<HBA_FCPTARGETMAPPING>();
         // The count is input and output in the same marked record. It is set to 4 for the call,
         // compared with 4 afterwards, and only then overwritten with marks; with the last two
         // steps swapped the comparison would always fail, and without the marks the buffer check
         // would.
         m->NumberOfEntries = 4;
         const HBA_STATUS rc = zvhba_GetFcpTargetMapping(h, m);
         const bool kept = m->NumberOfEntries == 4;
         std::memset(m, kUntouched, sizeof m->NumberOfEntries);
         return kept ? rc : HBA_STATUS_OK;
       }},
      {"zvhba_FcpTargetMappingV2",
       [port_name](HBA_HANDLE h, Scratch& s) {
         auto* m = s.as<HBA_FCPTARGETMAPPINGV2>();
         m->NumberOfEntries = 4;
         const HBA_STATUS rc = zvhba_FcpTargetMappingV2(h, port_name, m);
         const bool kept = m->NumberOfEntries == 4;
         std::memset(m, kUntouched, sizeof m->NumberOfEntries);
         return kept ? rc : HBA_STATUS_OK;
       }},
      // The port's record names the port; a handle that names another one,
      // or none, is not the caller's.
      {"zvfcapi_fcp_target_mapping",
       [own_pdb, port_name](HBA_HANDLE h, Scratch& s) {
         // The record of the port is valid, so a call that used it without comparing it with the
         // handle could fill the mapping and succeed. The count is handled as in the two entries
         // above, with the marks put back before the row looks at the buffer.
         auto* m = s.as<HBA_FCPTARGETMAPPING>();
         m->NumberOfEntries = 4;
         const HBA_STATUS rc = zvfcapi_fcp_target_mapping(h, own_pdb, port_name, m);
         const bool kept = m->NumberOfEntries == 4;
         std::memset(m, kUntouched, sizeof m->NumberOfEntries);
         return kept ? rc : HBA_STATUS_OK;
       }},
      {"zvfcapi_check_all_entries",
       [own_pdb](HBA_HANDLE h, Scratch& s) {
         // The count is a local here and not a member of the mapping, so the scratch buffer keeps
         // its marks from start to end and nothing has to be restored.
         HBA_UINT32 count = 4;
         const HBA_STATUS rc = zvfcapi_check_all_entries(h, own_pdb, &count, 0, 0, s.as<HBA_FCPTARGETMAPPING>());
         return count == 4 ? rc : HBA_STATUS_OK;
       }},
      {"zvhba_GetFcpPersistentBinding",
       [](HBA_HANDLE h, Scratch& s) { return zvhba_GetFcpPersistentBinding(h, s.as<HBA_FCPBINDING>()); }},
      {"zvhba_GetBindingCapability",
       [port_name](HBA_HANDLE h, Scratch& s) {
         return zvhba_GetBindingCapability(h, port_name, s.as<HBA_BIND_CAPABILITY>());
       }},
      {"zvhba_GetBindingSupport",
       [port_name](HBA_HANDLE h, Scratch& s) {
         return zvhba_GetBindingSupport(h, port_name, s.as<HBA_BIND_CAPABILITY>());
       }},
      {"zvhba_SetBindingSupport",
       [port_name](HBA_HANDLE h, Scratch&) { return zvhba_SetBindingSupport(h, port_name, 1); }},
      {"zvhba_SetPersistentBindingV2",
       [port_name](HBA_HANDLE h, Scratch&) {
         // The binding has one cleared entry, which makes the count right for the record's size.
         // The removal entry further down is given the same kind of record.
         HBA_FCPBINDING2 b{};
         b.NumberOfEntries = 1;
         return zvhba_SetPersistentBindingV2(h, port_name, &b);
       }},
      {"zvhba_GetPersistentBindingV2",
       [port_name](HBA_HANDLE h, Scratch& s) {
         return zvhba_GetPersistentBindingV2(h, port_name, s.as<HBA_FCPBINDING2>());
       }},
      {"zvhba_RemovePersistentBinding",
       [port_name](HBA_HANDLE h, Scratch&) {
         HBA_FCPBINDING2 b{};
         b.NumberOfEntries = 1;
         return zvhba_RemovePersistentBinding(h, port_name, &b);
       }},
      {"zvhba_RemoveAllPersistentBindings",
       [port_name](HBA_HANDLE h, Scratch&) { return zvhba_RemoveAllPersistentBindings(h, port_name); }},
      {"zvhba_RegisterForAdapterEvents",
       [](HBA_HANDLE h, Scratch& s) {
         // The callback does nothing and captures nothing, so it converts to the plain function
         // pointer that the C interface takes. The place for the callback handle is in the marked
         // buffer: a registration that went ahead would have to store its handle there.
         return zvhba_RegisterForAdapterEvents([](void*, HBA_WWN, HBA_UINT32) {}, nullptr, h,
                                               s.as<HBA_CALLBACKHANDLE>());
       }},
      {"zvhba_RegisterForAdapterPortStatEvents",
       [port_name, no_stats](HBA_HANDLE h, Scratch& s) {
         return zvhba_RegisterForAdapterPortStatEvents([](void*, HBA_WWN, HBA_UINT32) {}, nullptr, h, port_name,
                                                       no_stats, 0, s.as<HBA_CALLBACKHANDLE>());
       }},
      {"zvhba_RegisterForTargetEvents",
       [port_name, remote](HBA_HANDLE h, Scratch& s) {
         return zvhba_RegisterForTargetEvents([](void*, HBA_WWN, HBA_WWN, HBA_UINT32) {}, nullptr, h, port_name,
                                              remote, s.as<HBA_CALLBACKHANDLE>(), 0);
       }},
      {"zvhba_RegisterForLinkEvents",
       [](HBA_HANDLE h, Scratch& s) {
         std::uint8_t rlir[64] = {};
         return zvhba_RegisterForLinkEvents([](void*, HBA_WWN, HBA_UINT32, void*, HBA_UINT32) {}, nullptr, rlir,
                                            sizeof rlir, h, s.as<HBA_CALLBACKHANDLE>());
       }},
      // These answer nothing: a wrong handle must still leave the open
      // adapter open and the host as it was.
      {"zvhba_CloseAdapter",
       [](HBA_HANDLE h, Scratch&) {
         // The call has no status to pass on, so the entry returns a fixed error and satisfies
         // that part of the row. What decides the result is the rest: the marks, the question put
         // to the open adapter and the host's state.
         zvhba_CloseAdapter(h);
         return HBA_STATUS_ERROR_INVALID_HANDLE;
       }},
      {"zvhba_RefreshInformation",
       [](HBA_HANDLE h, Scratch&) {
         zvhba_RefreshInformation(h);
         return HBA_STATUS_ERROR_INVALID_HANDLE;
       }},
      {"zvhba_ResetStatistics (handle)",
       [](HBA_HANDLE h, Scratch&) {
         zvhba_ResetStatistics(h, 0);
         return HBA_STATUS_ERROR_INVALID_HANDLE;
       }},
  };
  std::vector<Row> rows;
  for (const auto& entry : calls) {
    // The row asks three things after each call: an error status, a marked lower half and an open
    // adapter that still reports its own port name. The last one finds a close or reset that hit
    // the wrong adapter. The attributes are held by reference and must live until run returns.
    rows.push_back({entry.first, past_handle, UINT32_MAX, [call = entry.second, own, &own_port](std::uint64_t v) {
                      Scratch s;
                      const HBA_STATUS rc = call(static_cast<HBA_HANDLE>(v), s);
                      bool clean = true;
                      for (std::size_t i = 0; i < 4096; ++i) clean = clean && s.bytes[i] == kUntouched;
                      HBA_PORTATTRIBUTES p{};
                      const bool still_own = zvhba_GetAdapterPortAttributes(own, 0, &p) == HBA_STATUS_OK &&
                                             std::memcmp(p.PortWWN.wwn, own_port.PortWWN.wwn, 8) == 0;
                      return rc != HBA_STATUS_OK && clean && still_own;
                    }});
  }
  run(rows);
  // The handles are closed after the table, because each row uses the first of them to ask whether
  // it is still open.
  for (HBA_HANDLE h : handles) zvhba_CloseAdapter(h);
}

// The OEM interface's handlers, reached through the table the library
// registers: an adapter index, an adapter handle, a port or discovered-port
// index, a record size or entry count past what the host and the record
// hold. Each is refused, the caller's record as it was, and the open
// adapter still answers as itself.
TEST_F(FcdrvNumbers, OemHandlersRefuseNumbersTheHostLacks) {
  CPQFC_EntryPoints oem{};
  // Registration fills the table of function pointers, and each later call goes through it. The
  // load handler has to run before the adapters are counted, in the same order as with the
  // standard interface.
  ASSERT_EQ(CPQFC_RegisterLibrary(&oem), HBA_STATUS_OK);
  ASSERT_EQ(oem.LoadLibraryHandler(), HBA_STATUS_OK);
  const HBA_UINT32 adapters = oem.GetNumberOfAdaptersHandler();
  ASSERT_GT(adapters, 1u);
  std::vector<HBA_HANDLE> handles;
  for (HBA_UINT32 i = 0; i < adapters; ++i) {
    char name[ZV_ADAPTER_NAME_MAX + 1] = {};
    if (oem.GetAdapterNameHandler(i, name) != HBA_STATUS_OK) continue;
    const HBA_HANDLE h = oem.OpenAdapterHandler(name);
    // A failed open is recognised by 0 in this interface, where the standard one is compared with
    // HBA_HANDLE_INVALID. A 0 kept in the list could become the handle under which the rows look
    // for the open adapter.
    if (h != 0) handles.push_back(h);
  }
  ASSERT_GT(handles.size(), 1u);
  const HBA_HANDLE own = handles.front();
  CPQFC_PORTATTRIBUTES own_port{};
  ASSERT_EQ(oem.GetAdapterPortAttributesHandler(own, 0, &own_port), HBA_STATUS_OK);
  const std::uint64_t discovered = own_port.NumberofDiscoveredPorts;
  // At least one discovered port is needed, so that index 0 is a right number and the first wrong
  // one lies past a list that has entries.
  ASSERT_GT(discovered, 0u);
  HBA_UINT32 last = 0;
  for (HBA_HANDLE h : handles) last = std::max(last, h);
  const auto past_handle = [last] { return std::uint64_t{last} + 1; };
  const auto u32 = [](std::uint64_t v) { return static_cast<HBA_UINT32>(v); };
  // Whether the open adapter still is the one it was.
  const auto still_own = [&oem, own, &own_port] {
    CPQFC_PORTATTRIBUTES p{};
    return oem.GetAdapterPortAttributesHandler(own, 0, &p) == HBA_STATUS_OK &&
           std::memcmp(p.PortWWN.wwn, own_port.PortWWN.wwn, 8) == 0;
  };
  // Only the signature and the version are written, at byte 4096; the other fields keep their
  // marks. The caller of this helper must allow for that: a check of the whole buffer would fail
  // unless the upper half is marked again.
  const auto qos_header = [](Scratch& sc) {
    auto* q = reinterpret_cast<HP_QOS_CONFIG*>(sc.bytes + 4096);
    std::memcpy(q->Signature, "HQOS", 4);
    q->Version = 1;
    return q;
  };
  // The parameter is generic because several record types begin their requests in the same way,
  // with a signature and a version. The record is cleared first, so the order of the steps
  // matters, and the pointer is returned to let a call take the prepared record in one expression.
  const auto npiv = [](auto* rec) {
    std::memset(rec, 0, sizeof *rec);
    std::memcpy(rec->Signature, "HQVP", 4);
    rec->Version = 1;
    return rec;
  };

  using Call = std::function<HBA_STATUS(HBA_HANDLE, Scratch&)>;
  const std::vector<std::pair<const char*, Call>> calls = {
      {"GetAdapterAttributes",
       [&oem](HBA_HANDLE h, Scratch& sc) { return oem.GetAdapterAttributesHandler(h, sc.as<CPQFC_ADAPTERATTRIBUTES>()); }},
      {"GetAdapterAttributes2",
       [&oem](HBA_HANDLE h, Scratch& sc) { return oem.GetAdapterAttributes2Handler(h, sc.as<CPQFC_ADAPTERATTRIBUTES>()); }},
      {"GetAdapterPortAttributes",
       [&oem](HBA_HANDLE h, Scratch& sc) {
         return oem.GetAdapterPortAttributesHandler(h, 0, sc.as<CPQFC_PORTATTRIBUTES>());
       }},
      {"GetDiscoveredPortAttributes",
       [&oem](HBA_HANDLE h, Scratch& sc) {
         return oem.GetDiscoveredPortAttributesHandler(h, 0, 0, sc.as<CPQFC_PORTATTRIBUTES>());
       }},
      {"SendScsiCommand",
       [&oem](HBA_HANDLE h, Scratch& sc) {
         HBA_WWN target{};
         FCP_CMD cmd{};
         // The command is an INQUIRY for 36 bytes. That length appears three times and has to
         // agree: in the fifth byte of the command, in fcpDl and in the size passed beside the
         // buffer. The 2 in the last control byte marks the command as one that reads data.
         cmd.FcpCdb[0] = 0x12;
         cmd.FcpCdb[4] = 36;
         cmd.FcpCntl[3] = 2;
         cmd.fcpDl = 36;
         HBA_UINT32 size = 36;
         const HBA_STATUS rc = oem.SendScsiCommandHandler(h, target, &cmd, sc.bytes, &size,
                                                          reinterpret_cast<FCP_RSP*>(sc.bytes + 512));
         return size == 36 ? rc : HBA_STATUS_OK;
       }},
      {"QosEnable", [&oem](HBA_HANDLE h, Scratch&) { return oem.QosEnableHandler(h); }},
      {"QosDisable", [&oem](HBA_HANDLE h, Scratch&) { return oem.QosDisableHandler(h); }},
      {"QosGetConfig",
       [&oem, qos_header](HBA_HANDLE h, Scratch& sc) {
         HP_QOS_CONFIG* q = qos_header(sc);
         const HBA_STATUS rc = oem.QosGetConfigHandler(h, 1024, q);
         // The signature is compared before the upper half is marked again, since the second step
         // erases it. Of the configuration only the signature is examined; the lower half is the
         // part that the row goes on to check.
         const bool kept = std::memcmp(q->Signature, "HQOS", 4) == 0;
         std::memset(sc.bytes + 4096, kUntouched, 4096);
         return kept ? rc : HBA_STATUS_OK;
       }},
      {"QosSetConfig",
       [&oem](HBA_HANDLE h, Scratch&) {
         HP_QOS_CONFIG q{};
         std::memcpy(q.Signature, "HQOS", 4);
         q.Version = 1;
         return oem.QosSetConfigHandler(h, sizeof q, &q);
       }},
      {"NpivQosCompRegister",
       [&oem](HBA_HANDLE h, Scratch& sc) { return oem.NpivQosCompRegisterHandler(h, sc.as<HP_NPIV_QOS_PROP>()); }},
      {"NpivQosGetCap",
       [&oem](HBA_HANDLE h, Scratch& sc) { return oem.NpivQosGetCapHandler(h, sc.as<HP_NPIV_QOS_CAP>()); }},
      {"NpivSetQos",
       [&oem, npiv](HBA_HANDLE h, Scratch&) {
         // The record has no values until npiv clears it, so the helper must run before the
         // handler reads anything. It does, because its result is the argument of the call.
         HP_NPIV_QOS_PARAM p;
         return oem.NpivSetQosHandler(h, npiv(&p));
       }},
      {"NpivGetQos",
       [&oem, npiv](HBA_HANDLE h, Scratch&) {
         HP_NPIV_QOS_PARAM p;
         npiv(&p);
         // The record was cleared by the helper, so a value other than 0 afterwards can only have
         // come from the handler. The performance entry below uses one of its own counters in the
         // same way.
         const HBA_STATUS rc = oem.NpivGetQosHandler(h, &p);
         return p.SloValue == 0 ? rc : HBA_STATUS_OK;
       }},
      {"NpivEnableQos", [&oem](HBA_HANDLE h, Scratch&) { return oem.NpivEnableQosHandler(h); }},
      {"NpivDisableQos", [&oem](HBA_HANDLE h, Scratch&) { return oem.NpivDisableQosHandler(h); }},
      {"NpivQosGetPerf",
       [&oem, npiv](HBA_HANDLE h, Scratch&) {
         HP_NPIV_QOS_PERF p;
         npiv(&p);
         const HBA_STATUS rc = oem.NpivQosGetPerfHandler(h, &p);
         return p.InputMegaBytes == 0 ? rc : HBA_STATUS_OK;
       }},
      {"NpivQosTuneSlo",
       [&oem, npiv](HBA_HANDLE h, Scratch&) {
         HP_NPIV_QOS_PARAM p;
         return oem.NpivQosTuneSloHandler(h, npiv(&p));
       }},
      {"NpivQosGetList",
       [&oem, npiv](HBA_HANDLE h, Scratch&) {
         std::vector<std::uint8_t> bytes(sizeof(HP_NPIV_QOS_LIST) + 3 * sizeof(HP_NPIV_QOS_VP));
         auto* l = npiv(reinterpret_cast<HP_NPIV_QOS_LIST*>(bytes.data()));
         // The entry count says how much room the list has and would be replaced by the number
         // found. It has to be 4 again after a refusal, or a caller would take the list for one
         // that was filled.
         l->NumOfEntries = 4;
         const HBA_STATUS rc = oem.NpivQosGetListHandler(h, l);
         return l->NumOfEntries == 4 ? rc : HBA_STATUS_OK;
       }},
      {"CloseAdapter",
       [&oem](HBA_HANDLE h, Scratch&) {
         oem.CloseAdapterHandler(h);
         return HBA_STATUS_ERROR_INVALID_HANDLE;
       }},
  };
  std::vector<Row> rows;
  for (const auto& entry : calls) {
    rows.push_back({entry.first, past_handle, UINT32_MAX, [call = entry.second, still_own](std::uint64_t v) {
                      Scratch sc;
                      // As with the standard interface, status, marks and the open adapter are all
                      // examined. The function still_own is copied into the row, and one call to
                      // it per number is enough to notice a close that reached the wrong adapter.
                      const HBA_STATUS rc = call(static_cast<HBA_HANDLE>(v), sc);
                      bool clean = true;
                      for (std::size_t i = 0; i < 4096; ++i) clean = clean && sc.bytes[i] == kUntouched;
                      return rc != HBA_STATUS_OK && clean && still_own();
                    }});
  }
  // From here on the rows stop using a wrong handle. They pass the index alone or the handle of
  // the open adapter, so the refusal has to come from the one number that varies. The whole
  // scratch buffer can be checked because none of the inputs lie in it.
  rows.push_back({"GetAdapterName (index)", [adapters] { return std::uint64_t{adapters}; }, UINT32_MAX,
                  [&oem, u32](std::uint64_t v) {
                    Scratch sc;
                    return oem.GetAdapterNameHandler(u32(v), reinterpret_cast<char*>(sc.bytes)) != HBA_STATUS_OK &&
                           sc.clean();
                  }});
  rows.push_back({"GetAdapterPortAttributes (port)", [] { return std::uint64_t{1}; }, UINT32_MAX,
                  [&oem, own, u32](std::uint64_t v) {
                    Scratch sc;
                    return oem.GetAdapterPortAttributesHandler(own, u32(v), sc.as<CPQFC_PORTATTRIBUTES>()) !=
                               HBA_STATUS_OK &&
                           sc.clean();
                  }});
  rows.push_back({"GetDiscoveredPortAttributes (port)", [] { return std::uint64_t{1}; }, UINT32_MAX,
                  [&oem, own, u32](std::uint64_t v) {
                    // The discovered index is 0, which exists, and the port is wrong. The row
                    // after this one turns that round, so the two bounds are tested apart.
                    Scratch sc;
                    return oem.GetDiscoveredPortAttributesHandler(own, u32(v), 0, sc.as<CPQFC_PORTATTRIBUTES>()) !=
                               HBA_STATUS_OK &&
                           sc.clean();
                  }});
  rows.push_back({"GetDiscoveredPortAttributes (discovered)", [discovered] { return discovered; }, UINT32_MAX,
                  [&oem, own, u32](std::uint64_t v) {
                    Scratch sc;
                    return oem.GetDiscoveredPortAttributesHandler(own, 0, u32(v), sc.as<CPQFC_PORTATTRIBUTES>()) !=
                               HBA_STATUS_OK &&
                           sc.clean();
                  }});
  // A record size past the largest configuration, or short of its head.
  rows.push_back({"QosGetConfig (size)", [] { return std::uint64_t{CPQFC_QOS_MAX_CONFIG_SIZE + 1}; }, UINT32_MAX,
                  [&oem, own, u32, qos_header](std::uint64_t v) {
                    // The sizes are wrong at both ends. Besides those past the maximum there are 0
                    // and one byte less than the offset of the first entry, which is a size that
                    // cuts the head short. The head must keep its signature and version in each
                    // case; the rest of the buffer is not compared.
                    Scratch sc;
                    HP_QOS_CONFIG* q = qos_header(sc);
                    const HBA_STATUS rc = oem.QosGetConfigHandler(own, u32(v), q);
                    return rc != HBA_STATUS_OK && std::memcmp(q->Signature, "HQOS", 4) == 0 && q->Version == 1;
                  },
                  {UINT64_MAX, CPQFC_QOS_MAX_CONFIG_SIZE + 1, UINT32_MAX, 0, offsetof(HP_QOS_CONFIG, Entry) - 1}});
  rows.push_back({"QosSetConfig (size)", [] { return std::uint64_t{CPQFC_QOS_MAX_CONFIG_SIZE + 1}; }, UINT32_MAX,
                  [&oem, own, u32](std::uint64_t v) {
                    // The buffer has two bytes more than the largest configuration, so the sizes
                    // one and two past the maximum are both backed by real memory. For that reason
                    // the list stops there and has no UINT32_MAX: the handler may read as many
                    // bytes as the size says.
                    std::vector<std::uint8_t> bytes(CPQFC_QOS_MAX_CONFIG_SIZE + 2, 0);
                    auto* q = reinterpret_cast<HP_QOS_CONFIG*>(bytes.data());
                    std::memcpy(q->Signature, "HQOS", 4);
                    q->Version = 1;
                    // The record holds every byte the size names.
                    return oem.QosSetConfigHandler(own, u32(v), q) != HBA_STATUS_OK;
                  },
                  {CPQFC_QOS_MAX_CONFIG_SIZE + 1, CPQFC_QOS_MAX_CONFIG_SIZE + 2, 0, offsetof(HP_QOS_CONFIG, Entry) - 1}});
  rows.push_back({"NpivQosGetList (entries)", [] { return std::uint64_t{CPQFC_NPIV_QOS_MAX_ENTRIES + 1}; }, UINT16_MAX,
                  [&oem, own, npiv](std::uint64_t v) {
                    // The number is cut to 16 bits before it sizes the buffer, so the list has
                    // memory for as many entries as it claims, up to 65535. An empty list with a
                    // count of 0 is expected to be refused as well, and in each case the count
                    // must come back unchanged.
                    const auto n = static_cast<HBA_UINT16>(v);
                    std::vector<std::uint8_t> bytes(sizeof(HP_NPIV_QOS_LIST) + std::size_t{n} * sizeof(HP_NPIV_QOS_VP));
                    auto* l = npiv(reinterpret_cast<HP_NPIV_QOS_LIST*>(bytes.data()));
                    l->NumOfEntries = n;
                    return oem.NpivQosGetListHandler(own, l) != HBA_STATUS_OK && l->NumOfEntries == n;
                  },
                  {UINT16_MAX, CPQFC_NPIV_QOS_MAX_ENTRIES + 1, 0}});
  run(rows);
  // The handles are closed through the same table of handlers that opened them, after the last row
  // that asks whether the first one is still open.
  for (HBA_HANDLE h : handles) oem.CloseAdapterHandler(h);
}

}  // namespace
