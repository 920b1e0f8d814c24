// Every exported call of the iSCSI device library that takes a port handle
// (its own, the low-level library's or the update library's), a
// device-database, CHAP, flash-slot, region, portal or driver-instance
// number, on the test hosts' ports: -1, one past the end, 256 and the
// largest value of the argument's type are each refused and change nothing
// the host keeps (its flash and the driver's store). None reads or writes
// another entry. Lengths beside a caller's buffer never reach past what the
// call can answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dcbx.h"
#include "fu_glue.h"
#include "fwblocks.h"
#include "fwupdate.h"
#include "ddb.h"
#include "bootcode.h"
#include "ildapi.h"
#include "ildif.h"
#include "osd.h"
#include "roads.h"
#include "sdadapter.h"
#include "sdaen.h"
#include "sddiag.h"
#include "sddiscovery.h"
#include "sddump.h"
#include "sdprops.h"
#include "sdsettings.h"
#include "sdstats.h"
#include "sdupdate.h"
#include "state_signature.h"
#include "targets.h"
#include "zv/devnode.h"
#include "zv/paths.h"
#include "zvfu_entry.h"
#include "zvutil.h"

namespace {

using namespace iscsitest;

// One numeric argument under test. The call closure receives the number as 64 bits and narrows it
// to the argument's own width, so one loop can drive int, 16-bit and 32-bit arguments. Its result
// is a refusal when it differs from SDMGT_NONE, so a helper that answers in another way has to be
// translated into a status inside its closure.
struct Row {
  const char* name;
  // run() also tries 256 on the row, so 256 must be invalid too. A row where 256 is a legal value
  // has to map it to something else in its closure, as the offset rows in FlashRegions do. A row
  // may also start at a number further out when that number is more telling, such as 0x16A for a
  // region code.
  std::uint64_t end;  // one past the last valid number
  // This also tells run() how to spell -1: INT32_MAX marks a signed int, whose -1 needs a bit
  // pattern of its own, while for an unsigned type the largest value already is -1.
  std::uint64_t max;  // the largest value of the argument's type
  // The closures capture the test's locals by reference. That holds because run() finishes before
  // the test body returns, so a Row must not be kept beyond its test.
  std::function<SDMGT_STATUS(std::uint64_t)> call;
};

// Fixture for the number tests. A test first calls road() for the port it uses, then gives run() a
// table of rows. run() supplies the bad numbers and compares the stored state around each call, so
// a row needs just the call and its bounds. Tests whose calls are expected to succeed, or whose
// values do not fit the usual four, write their own loop around the same state comparison.
class IscsiNumbers : public Roads {
 protected:
  // Directory whose files make up the host's stored state. ZV_SIM_STATE wins when it is set and
  // not empty; an empty value counts as unset and falls back to the default path. The signatures
  // are taken here, so it has to be the directory the simulated host really writes to, or a change
  // would go unseen.
  static std::string state_dir() {
    const char* set = std::getenv("ZV_SIM_STATE");
    return set != nullptr && *set != '\0' ? set : zv::sys_path("/var/tmp/zvsim");
  }
  // Tries four bad numbers on each row and expects two things of each call: a status other than
  // SDMGT_NONE, and a state directory with the same signature as before. The checks are EXPECTs,
  // so one failing number does not hide the results of the numbers and rows after it.
  void run(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      // For a signed row this is 0xFFFFFFFF, which becomes -1 once the closure casts it to
      // int32_t, while r.max stays 2147483647. For an unsigned row it equals r.max, so UINT32_MAX
      // gives 4294967295 and UINT16_MAX gives 65535.
      const std::uint64_t minus_one = r.max == INT32_MAX ? std::uint64_t{0xFFFFFFFF} : r.max;
      // A handle row with 34 as its end tries 4294967295, 34, 256 and 4294967295. A signed row
      // tries 4294967295 (cast to -1), its end, 256 and 2147483647. Repeats are harmless: an
      // unsigned row sees its largest value twice, and a row that ends at 256 sees 256 twice.
      for (std::uint64_t v : {minus_one, r.end, std::uint64_t{256}, r.max}) {
        SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
        // The signature is taken afresh for each number, directly before the call. A change is
        // then charged to the number that made it, and one stray write does not make the later
        // numbers fail as well.
        const zvtest::StateSignature before = zvtest::state_signature(state_dir());
        EXPECT_NE(r.call(v), SDMGT_NONE);
        const zvtest::StateSignature after = zvtest::state_signature(state_dir());
        // A refusal status is not enough by itself, since a call could write first and fail
        // afterwards. On a mismatch changed_files() names the files that differ.
        EXPECT_EQ(after, before) << "the host's state changed: " << zvtest::changed_files(before, after);
      }
    }
  }
};

// Handle rows come first, with valid other arguments (index 0 or 1), so the handle is the one
// number out of range. The index rows then turn this round: the handle is a real port and the
// index is bad. The ends differ by table, so 64 is refused as a flash slot although it is a valid
// RAM entry number.
TEST_F(IscsiNumbers, PortHandlesAndTableIndexes) {
  // The older port: 256 device-database entries in RAM, 64 flash slots, 128
  // CHAP entries.
  const SDMGT_HANDLE d = kOlder;
  // The road has to be set up before the first row, because the rows call the library on this port
  // straight away.
  road(d, Road::mailbox);
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  // Turns run()'s 0xFFFFFFFF into -1 for the calls that take an int; 256 and 2147483647 pass
  // through unchanged.
  const auto i32 = [](std::uint64_t v) { return static_cast<std::int32_t>(v); };
  // A filled-in entry for the CHAP rows, so a refused write is about the handle or index and not
  // about an empty record. The zero initialiser supplies the terminators that the two memcpy calls
  // leave out, and the secret's 14 characters agree with ChapSecretLength.
  CHAPENTRYISCSI chap{};
  std::memcpy(chap.ChapName, "someone", 7);
  std::memcpy(chap.ChapSecret, "a-secret-of-12", 14);
  chap.ChapSecretLength = 14;
  DEVICEENTRYISCSI ddb{};
  // Output space shared by the portal and current-IP rows. It is left uninitialised because the
  // test does not read it back: those calls are expected to be refused.
  std::uint8_t record[4096];

  // The region-index rows at the end go through i32 and have INT32_MAX as their maximum, so they
  // meet a true negative index as well as one past isdm::kFltRows. A bounds check that tests just
  // the upper end would let -1 through to the element before the table.
  run({
      // The handle is the port's place in the device table (34 entries).
      {"SDGetCHAPTableEntry (handle)", isdm::kDeviceCount, UINT32_MAX,
       [&](std::uint64_t v) { return SDGetCHAPTableEntry(u32(v), &chap, 0); }},
      {"SDGetHbaDevicePortalPropertyiSCSI (handle)", isdm::kDeviceCount, UINT32_MAX,
       [&](std::uint64_t v) { return SDGetHbaDevicePortalPropertyiSCSI(u32(v), 0, record); }},
      {"SDSetDDBEntry (handle)", isdm::kDeviceCount, UINT32_MAX,
       [&](std::uint64_t v) { return SDSetDDBEntry(u32(v), &ddb, 1); }},
      {"SDGetiDeviceLimits (handle)", isdm::kDeviceCount, UINT32_MAX,
       [&](std::uint64_t v) {
         DEVICELIMITSISCSI limits{};
         return SDGetiDeviceLimits(u32(v), &limits);
       }},
      {"SDGetCHAPTableEntry", 128, UINT32_MAX, [&](std::uint64_t v) { return SDGetCHAPTableEntry(d, &chap, u32(v)); }},
      {"SDSetCHAPTableEntry", 128, UINT32_MAX, [&](std::uint64_t v) { return SDSetCHAPTableEntry(d, &chap, u32(v)); }},
      {"SDGetDDBEntry", 256, UINT32_MAX, [&](std::uint64_t v) { return SDGetDDBEntry(d, &ddb, u32(v)); }},
      {"SDGetInitialDDBEntry", 256, UINT32_MAX,
       [&](std::uint64_t v) { return SDGetInitialDDBEntry(d, &ddb, u32(v)); }},
      {"SDSetDDBEntry", 256, UINT32_MAX, [&](std::uint64_t v) { return SDSetDDBEntry(d, &ddb, u32(v)); }},
      {"SDSetDDBEntryFlashOnly", 64, UINT32_MAX,
       [&](std::uint64_t v) { return SDSetDDBEntryFlashOnly(d, &ddb, u32(v)); }},
      {"SDSetRsvTIDDDBEntry", 256, UINT32_MAX, [&](std::uint64_t v) { return SDSetRsvTIDDDBEntry(d, &ddb, u32(v)); }},
      {"SDGetDiscPortalPropertyiSCSI", 256, UINT32_MAX,
       [&](std::uint64_t v) {
         DISCPORTALISCSI p{};
         return SDGetDiscPortalPropertyiSCSI(d, 0, u32(v), 0, &p);
       }},
      {"SDGetDiscNodePropertyiSCSI", 256, UINT32_MAX,
       [&](std::uint64_t v) {
         DISCNODEISCSI n{};
         return SDGetDiscNodePropertyiSCSI(d, 0, u32(v), 0, &n);
       }},
      {"SDQueryDeviceCurrentIP", 256, UINT32_MAX,
       [&](std::uint64_t v) { return SDQueryDeviceCurrentIP(d, u32(v), record); }},
      {"zvutil_GetSpecifiedFLASHDDBs", 64, UINT32_MAX,
       [&](std::uint64_t v) {
         // Room for four 512-byte entries while the call asks for one. With a count of 1 the
         // starting slot is the sole thing out of range: slot 64 is the first past the 64 that the
         // port keeps.
         std::vector<std::uint8_t> buffer(4 * 512);
         return zvutil_GetSpecifiedFLASHDDBs(d, buffer.data(), u32(v), 1);
       }},
      {"getGen2FLTRegionNumberFromIndex", isdm::kFltRows, INT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t code = 0;
         return getGen2FLTRegionNumberFromIndex(i32(v), &code);
       }},
      {"getGen2BirchFLTRegionNumberFromIndex", isdm::kFltRows, INT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t code = 0;
         return getGen2BirchFLTRegionNumberFromIndex(i32(v), &code);
       }},
      {"GetGen2FlashLayoutEntryByIndex", isdm::kFltRows, INT32_MAX,
       [&](std::uint64_t v) {
         FlashLayoutTableEntry e{};
         return GetGen2FlashLayoutEntryByIndex(kGen2, i32(v), &e, 0);
       }},
      {"zvutil_GetFLT_RegionCodeFromRegionIndex", isdm::kFltRows, INT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t code = 0;
         FlashLayoutTableEntry e{};
         return zvutil_GetFLT_RegionCodeFromRegionIndex(kGen2, i32(v), &code, &e);
       }},
  });
}

// Counts beside a table and the driver's port instance.
TEST_F(IscsiNumbers, CountsAndDriverInstances) {
  // For a count the first bad value is 129, because 128 is a legal count for a table of 128
  // entries; for an index into the same table it is 128. Keep the two apart when a row is added
  // here.
  const SDMGT_HANDLE d = kOlder;
  road(d, Road::mailbox);
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  // 300 entries are more than the bad counts 129 and 256, so for those two the caller's array
  // really is as long as the count says. The refusal then has to come from the size of the port's
  // table. The largest count is longer than the array and must be refused before the array is
  // walked.
  std::vector<CHAPENTRYISCSI> chaps(300);
  std::memcpy(chaps[0].ChapName, "someone", 7);
  run({
      // 128 CHAP entries on the older port.
      {"SDGetCHAPTable (count)", 129, UINT32_MAX,
       [&](std::uint64_t v) {
         // The count is passed by address, so the call may write to it. A fresh copy for each
         // number keeps what one call wrote from becoming the input of the next.
         std::uint32_t count = u32(v);
         return SDGetCHAPTable(d, chaps.data(), &count);
       }},
      {"SDSetCHAPTable (count)", 129, UINT32_MAX,
       [&](std::uint64_t v) {
         // The same copy as in the read row. Here the array is the source, so a count taken at its
         // word would put entries into the port's table, which the state comparison in run() would
         // show.
         std::uint32_t count = u32(v);
         return SDSetCHAPTable(d, chaps.data(), &count);
       }},
      {"SDOpenDeviceiSCSI (instance)", 256, UINT32_MAX,
       [&](std::uint64_t v) {
         // Receives the opened handle. It is not checked, because the status alone decides the
         // row: instances 256 and 4294967295 must not open.
         SDMGT_HANDLE h = 0;
         return SDOpenDeviceiSCSI(u32(v), &h);
       }},
  });
}

// Every other call that takes a port handle: the handle is the port's place in
// the device table (34 entries), so -1, 34, 256 and the largest are refused
// before any table, flash or driver is touched. Records and paths are the
// caller's; a path names a file that must not appear.
TEST_F(IscsiNumbers, PortHandlesOfEveryCall) {
  // The handles under test are made up, but the road is still set up on a real port, so that a
  // host with real ports and real stored state stands behind the calls. Without it an unchanged
  // state directory would prove little.
  road(kOlder, Road::mailbox);
  const auto h = [](std::uint64_t v) { return static_cast<SDMGT_HANDLE>(v); };
  // One 256 KiB area serves as record, table and data buffer for the rows below. It is static to
  // keep it off the stack, and aligned to 16 so that it can be viewed as the record types used
  // here. Being static it outlives one run of the test, so it is cleared again on the next line.
  alignas(16) static std::uint8_t buffer[1 << 18];
  std::memset(buffer, 0, sizeof buffer);
  // Views the shared buffer as whichever record type a call wants. The argument carries just the
  // type: p((ACBISCSI*)0) gives buffer as an ACBISCSI*, and the null pointer itself is not used.
  // Two results of p() are the same address, so a call that needs two separate records takes one
  // of them from elsewhere.
  const auto p = [&]<typename T>(T*) { return reinterpret_cast<T*>(buffer); };
  // Outputs shared by many rows. count is also an input for the list calls, so those rows set it
  // again before each call; otherwise they would depend on what an earlier call left in it.
  std::uint32_t count = 4, a = 0, b = 0, c = 0, d = 0;
  std::int32_t n = 0;
  std::uint16_t word = 0;
  const std::string out = ::testing::TempDir() + "izv_numbers_out";
  // Clears away a file left by an earlier run. Without this the check at the end of the test could
  // blame this run for an old file.
  std::remove(out.c_str());
  const SCSIADDRISCSI lun{};
  // A SCSI INQUIRY command of six bytes whose allocation length, 36, agrees with the data length
  // given to the pass-through row.
  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
  // Builds a row for a call whose one number is the handle: it fixes the end at isdm::kDeviceCount
  // and the maximum at UINT32_MAX, so the table below holds little more than names and calls.
  auto R = [&](const char* name, std::function<SDMGT_STATUS(SDMGT_HANDLE)> call) {
    // call is a parameter of R and is gone when R returns, so the row has to hold its own copy.
    // Capturing it by reference would leave the row with a dangling function.
    return Row{name, isdm::kDeviceCount, UINT32_MAX, [call, h](std::uint64_t v) { return call(h(v)); }};
  };
  // The table mixes reads with calls that would erase, write, reset or update a port. For those
  // the status is the smaller half of the test: the signatures around each call show whether
  // something was stored before the handle was refused. A new call that takes a port handle
  // belongs here, with usable buffers for its other arguments.
  run({
      R("SDChecksumBootCode", [&](SDMGT_HANDLE x) { return SDChecksumBootCode(x); }),
      R("SDCloseDeviceiSCSI", [&](SDMGT_HANDLE x) { return SDCloseDeviceiSCSI(x); }),
      R("SDDiagPing", [&](SDMGT_HANDLE x) { return SDDiagPing(x, p((PINGTARGETISCSI*)0), 0); }),
      R("SDDisableACB", [&](SDMGT_HANDLE x) { return SDDisableACB(x); }),
      R("SDDisableAeniSCSI", [&](SDMGT_HANDLE x) { return SDDisableAeniSCSI(x, 1); }),
      R("SDDumpNVRAMFlash", [&](SDMGT_HANDLE x) { return SDDumpNVRAMFlash(x, out.c_str()); }),
      R("SDEnableAeniSCSI", [&](SDMGT_HANDLE x) { return SDEnableAeniSCSI(x, 0); }),
      R("SDEraseBootCode", [&](SDMGT_HANDLE x) { return SDEraseBootCode(x); }),
      R("SDGetACB", [&](SDMGT_HANDLE x) { return SDGetACB(x, p((ACBISCSI*)0)); }),
      R("SDGetACBNotSupported", [&](SDMGT_HANDLE x) { return SDGetACBNotSupported(x, &n); }),
      R("SDGetAeniSCSI", [&](SDMGT_HANDLE x) { return SDGetAeniSCSI(x, p((SDMGT_AEN_RECORD*)0), 4, &count, &n); }),
      R("SDGetAlliSNSDiscoveredTargets",
        [&](SDMGT_HANDLE x) { return SDGetAlliSNSDiscoveredTargets(x, &count, p((ISNSTARGETISCSI*)0), 4096); }),
      R("SDGetAlliSNSDiscoveredTargets_V2",
        [&](SDMGT_HANDLE x) { return SDGetAlliSNSDiscoveredTargets_V2(x, &count, p((ISNSTARGETISCSI*)0), 4096); }),
      R("SDGetAutoNegFlowCntlLinkSpd", [&](SDMGT_HANDLE x) { return SDGetAutoNegFlowCntlLinkSpd(x, &word); }),
      R("SDGetBIOSInfo", [&](SDMGT_HANDLE x) { return SDGetBIOSInfo(x, buffer); }),
      R("SDGetBootcodeDhcp", [&](SDMGT_HANDLE x) { return SDGetBootcodeDhcp(x, p((BOOTCODEDHCPISCSI*)0)); }),
      R("SDGetBootcodeInfo", [&](SDMGT_HANDLE x) { return SDGetBootcodeInfo(x, p((BOOTCODEINFOISCSI*)0)); }),
      R("SDGetCHAPEntryNum", [&](SDMGT_HANDLE x) { return SDGetCHAPEntryNum(x, &count); }),
      R("SDGetCHAPTableMod", [&](SDMGT_HANDLE x) {
        // Set for each call because the count goes in and out: it says how many entries the caller
        // has room for, and the call may overwrite it.
        count = 4;
        return SDGetCHAPTableMod(x, p((CHAPENTRYISCSI*)0), &count);
      }),
      R("SDGetCNACardVersions", [&](SDMGT_HANDLE x) { return SDGetCNACardVersions(x, p((ISDM_FW_IMAGE_VERSIONS*)0)); }),
      R("SDGetChipType", [&](SDMGT_HANDLE x) { return SDGetChipType(x, p((char*)0)); }),
      R("SDGetCoreDump", [&](SDMGT_HANDLE x) { return SDGetCoreDump(x, 0, out.c_str()); }),
      R("SDGetCrashRecord", [&](SDMGT_HANDLE x) { return SDGetCrashRecord(x, out.c_str()); }),
      R("SDGetDDBEntryNum", [&](SDMGT_HANDLE x) { return SDGetDDBEntryNum(x, &count); }),
      R("SDGetDataPassthru", [&](SDMGT_HANDLE x) { return SDGetDataPassthru(x, 0, 64, 0, 0, buffer); }),
      R("SDGetDataPassthru2", [&](SDMGT_HANDLE x) { return SDGetDataPassthru2(x, 0, 64, 0, 0, buffer, 0); }),
      R("SDGetDefaultDDBEntry", [&](SDMGT_HANDLE x) { return SDGetDefaultDDBEntry(x, p((DEVICEENTRYISCSI*)0), 0); }),
      R("SDGetDefaultRouterList", [&](SDMGT_HANDLE x) {
        count = 4;
        return SDGetDefaultRouterList(x, buffer, &count);
      }),
      R("SDGetDefaultiSCSIName", [&](SDMGT_HANDLE x) { return SDGetDefaultiSCSIName(x, p((char*)0)); }),
      R("SDGetDestinationCache", [&](SDMGT_HANDLE x) {
        count = 4;
        return SDGetDestinationCache(x, 0, buffer, &count);
      }),
      R("SDGetDestinationCacheSize", [&](SDMGT_HANDLE x) { return SDGetDestinationCacheSize(x, &count); }),
      R("SDGetFWBootTime", [&](SDMGT_HANDLE x) { return SDGetFWBootTime(x, p((SDMGT_TIMESTAMP*)0)); }),
      R("SDGetFWDefaults", [&](SDMGT_HANDLE x) { return SDGetFWDefaults(x, p((INITFWISCSI*)0)); }),
      R("SDGetFlashDDBs", [&](SDMGT_HANDLE x) {
        count = 4;
        return SDGetFlashDDBs(x, &count, sizeof buffer, p((DEVICEENTRYISCSI*)0));
      }),
      R("SDGetFlashImageVerV2", [&](SDMGT_HANDLE x) { return SDGetFlashImageVerV2(x, p((char*)0)); }),
      R("SDGetFlashSerialNum_V2", [&](SDMGT_HANDLE x) { return SDGetFlashSerialNum_V2(x, 64, p((char*)0)); }),
      R("SDGetHBACount", [&](SDMGT_HANDLE x) { return SDGetHBACount(x, &n); }),
      R("SDGetHBAModel", [&](SDMGT_HANDLE x) { return SDGetHBAModel(x, &n); }),
      R("SDGetHbaDeviceChipPropertyiSCSI", [&](SDMGT_HANDLE x) { return SDGetHbaDeviceChipPropertyiSCSI(x, p((CHIPINFO*)0)); }),
      R("SDGetHbaDeviceDriverPropertyiSCSI",
        [&](SDMGT_HANDLE x) { return SDGetHbaDeviceDriverPropertyiSCSI(x, p((DRIVERINFO*)0)); }),
      R("SDGetHbaDeviceFirmwarePropertyiSCSI",
        [&](SDMGT_HANDLE x) { return SDGetHbaDeviceFirmwarePropertyiSCSI(x, p((FWPROPERTYISCSI*)0)); }),
      R("SDGetHbaFWStateProps", [&](SDMGT_HANDLE x) { return SDGetHbaFWStateProps(x, p((FWSTATEPROPS*)0)); }),
      R("SDGetIPState", [&](SDMGT_HANDLE x) { return SDGetIPState(x, 0, buffer); }),
      R("SDGetInitFW", [&](SDMGT_HANDLE x) { return SDGetInitFW(x, p((INITFWISCSI*)0)); }),
      R("SDGetInitFWFlash", [&](SDMGT_HANDLE x) { return SDGetInitFWFlash(x, p((INITFWISCSI*)0)); }),
      R("SDGetInitialDDBEntryV2", [&](SDMGT_HANDLE x) {
        // Two separate records, since p() would give the same address for both and the call takes
        // a RAM entry and a merged entry side by side.
        DEVICEENTRYISCSI ram{}, merged{};
        return SDGetInitialDDBEntryV2(x, &ram, &merged, &a, 0, 0, nullptr, nullptr);
      }),
      R("SDGetLocalPrefixList", [&](SDMGT_HANDLE x) {
        count = 4;
        return SDGetLocalPrefixList(x, buffer, &count);
      }),
      R("SDGetLogs", [&](SDMGT_HANDLE x) {
        count = 4;
        return SDGetLogs(x, 0, &count, buffer);
      }),
      R("SDGetMaxDDBsCHAP", [&](SDMGT_HANDLE x) { return SDGetMaxDDBsCHAP(x, &a, &b, &c, &d); }),
      R("SDGetNeighborCache", [&](SDMGT_HANDLE x) {
        count = 4;
        return SDGetNeighborCache(x, 0, buffer, &count);
      }),
      R("SDGetNeighborCacheSize", [&](SDMGT_HANDLE x) { return SDGetNeighborCacheSize(x, &count); }),
      R("SDGetNetworkMac", [&](SDMGT_HANDLE x) { return SDGetNetworkMac(x, 0, buffer); }),
      R("SDGetRamDDBs", [&](SDMGT_HANDLE x) {
        count = 4;
        return SDGetRamDDBs(x, &count, sizeof buffer, p((DEVICEENTRYISCSI*)0));
      }),
      R("SDGetStatisticsGen", [&](SDMGT_HANDLE x) { return SDGetStatisticsGen(x, p((STATISTICSISCSI*)0)); }),
      R("SDGetStatisticsiSCSI", [&](SDMGT_HANDLE x) { return SDGetStatisticsiSCSI(x, p((STATISTICSISCSI*)0)); }),
      R("SDGetStatisticsiSCSI4032", [&](SDMGT_HANDLE x) { return SDGetStatisticsiSCSI4032(x, p((STATISTICSISCSI4032*)0)); }),
      R("SDGetStatisticsiSCSI8242", [&](SDMGT_HANDLE x) { return SDGetStatisticsiSCSI8242(x, p((STATISTICSISCSI8242*)0)); }),
      R("SDGetStatisticsiSCSIExtend",
        [&](SDMGT_HANDLE x) { return SDGetStatisticsiSCSIExtend(x, p((STATISTICSISCSIEXT*)0)); }),
      R("SDGetTargetIDList", [&](SDMGT_HANDLE x) { return SDGetTargetIDList(x, p((TARGETIDMAPISCSI*)0)); }),
      R("SDGetVMWareOSDevName", [&](SDMGT_HANDLE x) { return SDGetVMWareOSDevName(x, p((char*)0)); }),
      R("SDGetVPDInfo", [&](SDMGT_HANDLE x) { return SDGetVPDInfo(x, p((SD_VPD_INFO*)0)); }),
      R("SDGetVPDInfoV2", [&](SDMGT_HANDLE x) { return SDGetVPDInfoV2(x, p((VPD_V2*)0)); }),
      R("SDGetVPDInfoV2Raw", [&](SDMGT_HANDLE x) { return SDGetVPDInfoV2Raw(x, buffer); }),
      R("SDGet_iSNSDiscoveryConfig", [&](SDMGT_HANDLE x) { return SDGet_iSNSDiscoveryConfig(x, p((SDM_ISNS_CONFIG*)0)); }),
      R("SDGetiDCBXConfig", [&](SDMGT_HANDLE x) { return SDGetiDCBXConfig(x, p((ISCSI_DCBX_PORT_CONFIG*)0)); }),
      R("SDGetiDCBXData", [&](SDMGT_HANDLE x) {
        // The control record is a local because the shared buffer already serves as the TLV data
        // in the same call.
        ISCSI_DCBX_CNTRL_PARAM ctrl{};
        return SDGetiDCBXData(x, &ctrl, p((ISCSI_DCBX_TLV_DATA*)0));
      }),
      R("SDGetiSCSIBootVersions", [&](SDMGT_HANDLE x) { return SDGetiSCSIBootVersions(x, p((ISDM_BOOT_VERSIONS*)0)); }),
      R("SDGetiSCSIMac", [&](SDMGT_HANDLE x) { return SDGetiSCSIMac(x, buffer); }),
      R("SDIGetMiniDumpConfig", [&](SDMGT_HANDLE x) { return SDIGetMiniDumpConfig(x, p((ISCSI_MINIDUMP_CONFIG*)0)); }),
      R("SDISetMiniDumpConfig", [&](SDMGT_HANDLE x) { return SDISetMiniDumpConfig(x, p((ISCSI_MINIDUMP_CONFIG*)0)); }),
      R("SDInternalCmdHbaMiniDump", [&](SDMGT_HANDLE x) { return SDInternalCmdHbaMiniDump(x); }),
      R("SDPerformLoopBackTest", [&](SDMGT_HANDLE x) { return SDPerformLoopBackTest(x, 0); }),
      R("SDResetHBA", [&](SDMGT_HANDLE x) { return SDResetHBA(x, nullptr); }),
      R("SDResetStatisticsGen", [&](SDMGT_HANDLE x) { return SDResetStatisticsGen(x, 0); }),
      R("SDResetStatisticsiSCSI", [&](SDMGT_HANDLE x) { return SDResetStatisticsiSCSI(x, 0); }),
      R("SDRestoreDefaults", [&](SDMGT_HANDLE x) { return SDRestoreDefaults(x, 0xFFFFFFFF, 0xFFFFFFFF); }),
      R("SDRestoreDefaultsV2", [&](SDMGT_HANDLE x) { return SDRestoreDefaultsV2(x, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF); }),
      R("SDSendIOCB", [&](SDMGT_HANDLE x) {
        // The length is passed by address, so it is set anew for each handle. The last argument
        // lies 4096 bytes into the buffer, clear of the area at its start.
        std::uint32_t len = 64;
        return SDSendIOCB(x, buffer, 0, 0, 6, cdb, &len, buffer + 4096);
      }),
      R("SDSendIPv6RouterSolic", [&](SDMGT_HANDLE x) { return SDSendIPv6RouterSolic(x, ROUTERSOLICISCSI{}); }),
      R("SDSendReadMBCapacity", [&](SDMGT_HANDLE x) { return SDSendReadMBCapacity(x, &lun, p((CAPACITYISCSI*)0)); }),
      R("SDSendScsiInquiryCmdiSCSI",
        [&](SDMGT_HANDLE x) { return SDSendScsiInquiryCmdiSCSI(x, &lun, buffer, 36, buffer + 4096, 32); }),
      R("SDSendScsiPassThruiSCSI", [&](SDMGT_HANDLE x) {
        // No data goes out, so that pair is null and 0. The 36 bytes of data in lie at the start
        // of the buffer and the 32 bytes of sense 4096 bytes further on, so the two areas do not
        // overlap.
        return SDSendScsiPassThruiSCSI(x, &lun, cdb, 6, nullptr, 0, buffer, 36, buffer + 4096, 32);
      }),
      R("SDSendScsiReadCapacityCmdiSCSI",
        [&](SDMGT_HANDLE x) { return SDSendScsiReadCapacityCmdiSCSI(x, &lun, buffer, 8, buffer + 4096, 32); }),
      R("SDSendScsiReportLunsCmdiSCSI",
        [&](SDMGT_HANDLE x) { return SDSendScsiReportLunsCmdiSCSI(x, &lun, buffer, 64, buffer + 4096, 32); }),
      R("SDSendiSCSILogout", [&](SDMGT_HANDLE x) { return SDSendiSCSILogout(x, p((ISCSI_LOGOUT_REQUEST*)0)); }),
      R("SDSetACB", [&](SDMGT_HANDLE x) { return SDSetACB(x, p((ACBISCSI*)0), 0); }),
      R("SDSetAENValidTime", [&](SDMGT_HANDLE x) { return SDSetAENValidTime(x, p((SDMGT_TIMESTAMP*)0)); }),
      R("SDSetAutoNegFlowCntlLinkSpd", [&](SDMGT_HANDLE x) { return SDSetAutoNegFlowCntlLinkSpd(x, 0); }),
      R("SDSetBIOSInfo", [&](SDMGT_HANDLE x) { return SDSetBIOSInfo(x, p((BOOTCODEINFOISCSI*)0)); }),
      R("SDSetBeaconing", [&](SDMGT_HANDLE x) { return SDSetBeaconing(x, 1); }),
      R("SDSetBootcodeDhcp", [&](SDMGT_HANDLE x) { return SDSetBootcodeDhcp(x, p((BOOTCODEDHCPISCSI*)0)); }),
      R("SDSetBootcodeInfo", [&](SDMGT_HANDLE x) { return SDSetBootcodeInfo(x, p((BOOTCODEINFOISCSI*)0)); }),
      R("SDSetCHAPTableMod", [&](SDMGT_HANDLE x) {
        // One entry, taken from the zeroed buffer. The count is reset here because the rows share
        // the variable and other calls may have changed it.
        count = 1;
        return SDSetCHAPTableMod(x, p((CHAPENTRYISCSI*)0), &count);
      }),
      R("SDSetDataPassthru", [&](SDMGT_HANDLE x) { return SDSetDataPassthru(x, 0, 64, 0, 0, buffer); }),
      R("SDSetDataPassthru2", [&](SDMGT_HANDLE x) { return SDSetDataPassthru2(x, 0, 64, 0, 0, buffer, 0); }),
      R("SDSetFWDefaults", [&](SDMGT_HANDLE x) { return SDSetFWDefaults(x, p((INITFWISCSI*)0)); }),
      R("SDSetHBAAlias", [&](SDMGT_HANDLE x) { return SDSetHBAAlias(x, "alias"); }),
      R("SDSetHBALevelParams", [&](SDMGT_HANDLE x) { return SDSetHBALevelParams(x, p((HBALEVELPARAMSISCSI*)0)); }),
      R("SDSetInitFW", [&](SDMGT_HANDLE x) { return SDSetInitFW(x, p((INITFWISCSI*)0)); }),
      R("SDSetSendTarget", [&](SDMGT_HANDLE x) {
        count = 4;
        return SDSetSendTarget(x, ISCSIIPADDR{}, 0, 0, p((DISCTARGETISCSI*)0), &count);
      }),
      R("SDSetTCPMaxWindowSize", [&](SDMGT_HANDLE x) { return SDSetTCPMaxWindowSize(x, 8192); }),
      R("SDSet_iSNSDiscoveryConfig", [&](SDMGT_HANDLE x) { return SDSet_iSNSDiscoveryConfig(x, SDM_ISNS_CONFIG{}); }),
      R("SDSetiDCBXConfig", [&](SDMGT_HANDLE x) { return SDSetiDCBXConfig(x, p((ISCSI_DCBX_PORT_CONFIG*)0)); }),
      R("SDStartAENPoll", [&](SDMGT_HANDLE x) {
        // A callback with an empty body, so the call is given a usable function and the handle is
        // left as the reason to refuse. Nothing in this test waits for it to be called.
        return SDStartAENPoll(x, 1000, [](std::uint32_t, SDMGT_AEN_RECORD*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {});
      }),
      R("SDStopAENPoll", [&](SDMGT_HANDLE x) { return SDStopAENPoll(x); }),
      R("SDTestNVRAMFlashWrite", [&](SDMGT_HANDLE x) { return SDTestNVRAMFlashWrite(x, 0); }),
      R("SDUpdateiSCSIFW", [&](SDMGT_HANDLE x) { return SDUpdateiSCSIFW(x, out.c_str(), 0); }),
      R("SDUpdateiSCSIFWv2", [&](SDMGT_HANDLE x) { return SDUpdateiSCSIFWv2(x, out.c_str(), 0, nullptr); }),
      R("SDValidateCardFlashiSCSI", [&](SDMGT_HANDLE x) { return SDValidateCardFlashiSCSI(x, out.c_str()); }),
      R("SDValidateCardFlashiSCSIBuffer",
        [&](SDMGT_HANDLE x) { return SDValidateCardFlashiSCSIBuffer(x, 4096, buffer); }),
      R("SDdumpBootcode", [&](SDMGT_HANDLE x) { return SDdumpBootcode(x); }),
      R("GetGen2FlashLayoutTable", [&](SDMGT_HANDLE x) { return GetGen2FlashLayoutTable(x, 4096, buffer, &count, 1); }),
  });
  // run() compares the state directory, but this path lies in the temporary directory of
  // GoogleTest, so it needs a check of its own. The stream is good just when the file can be
  // opened. The check comes once after the whole table, so a failure names the path and not the
  // call that made the file.
  EXPECT_FALSE(std::ifstream(out).good()) << out << " was written for a port that does not exist";
}

// Lengths of a caller's text buffer beyond the text each call answers: the
// buffer holds the longest answer and a guard after it. Each length (-1, one
// past the buffer, 256, the largest of its type) leaves the guard as it was
// and the text ended inside the buffer; the call never clears or pads as far
// as the length claims.
TEST_F(IscsiNumbers, TextLengthsPastTheBuffer) {
  // These calls cannot go through run(), because a length that is too large is not refused here.
  // The rows that check a status expect SDMGT_NONE, and what is tested is how far the call writes.
  // Each row therefore gets a buffer of the answer's size with a guard behind it.
  road(kGen2, Road::mailbox);
  // A text call under test. The closure takes the length first and the buffer second and puts them
  // into the order its own call wants. It also holds the status check where the call has one.
  struct LengthRow {
    const char* name;
    // This splits the buffer: bytes before it may be written, bytes from it on are the guard. It
    // must be at least the longest answer with its terminator, or a correct answer would be
    // reported as an overrun.
    std::size_t size;  // the longest answer with its terminator
    // It decides two things in the loop: which value is the type's largest, and whether a length
    // of -1 is excused from ending the text.
    bool is_signed;    // an int length: -1 is its own number
    std::function<void(std::uint64_t, char*)> call;
  };
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  const auto i32 = [](std::uint64_t v) { return static_cast<std::int32_t>(v); };
  const std::vector<LengthRow> rows = {
      {"SDGetVersioniSCSI", 40, true, [&](std::uint64_t v, char* b) { SDGetVersioniSCSI(b, i32(v)); }},
      {"SDGetFlashSerialNum_V2", 48, false,
       [&](std::uint64_t v, char* b) { EXPECT_EQ(SDGetFlashSerialNum_V2(kGen2, u32(v), b), SDMGT_NONE); }},
      {"SDGetFlashUpdateMessage", 40, false,
       [&](std::uint64_t v, char* b) { EXPECT_EQ(SDGetFlashUpdateMessage(1, u32(v), b), SDMGT_NONE); }},
      {"zvutil_PortIPAddrString", 21, false,
       [&](std::uint64_t v, char* b) { EXPECT_EQ(zvutil_PortIPAddrString(0, u32(v), b), SDMGT_NONE); }},
      {"zvutil_ExtractHostDevice", 64, false,
       [&](std::uint64_t v, char* b) {
         // The source text is fixed and much shorter than the 64 bytes allowed for the answer, so
         // the large lengths say nothing true about how much there is to copy.
         EXPECT_EQ(zvutil_ExtractHostDevice("/vmfs/devices/vmhba33", u32(v), b), SDMGT_NONE);
       }},
      {"getTimePidString", 64, true, [&](std::uint64_t v, char* b) { getTimePidString(b, i32(v)); }},
      {"GetLocalTimeStrAndAbsTime", 25, true,
       [&](std::uint64_t v, char* b) {
         // The call also hands back a time through a pointer, which needs somewhere to go. Unlike
         // the other signed rows, this one expects SDMGT_NONE even for a length of -1.
         std::int64_t now = 0;
         EXPECT_EQ(GetLocalTimeStrAndAbsTime(b, i32(v), &now), SDMGT_NONE);
       }},
      {"GetLastErrorStr", 26, true, [&](std::uint64_t v, char* b) { GetLastErrorStr(i32(v), b); }},
  };
  // Long enough to catch the two middle lengths whole. With an answer of 40 bytes the buffer has
  // 552: a call that pads to a length of 41 spoils one guard byte, and one that pads to 256 spoils
  // 216. Padding to the two largest lengths would spoil the whole guard on its way out of the
  // buffer.
  constexpr std::size_t kGuard = 512;
  for (const LengthRow& r : rows) {
    const std::uint64_t max = r.is_signed ? INT32_MAX : UINT32_MAX;
    // For a signed row i32 turns this into -1. For an unsigned row it equals max, so that length
    // is tried twice.
    const std::uint64_t minus_one = 0xFFFFFFFF;
    // size + 1 is the closest miss and shows an off-by-one clear. For the row of 40 bytes the
    // lengths are 4294967295, 41, 256 and 2147483647.
    for (std::uint64_t v : {minus_one, std::uint64_t{r.size + 1}, std::uint64_t{256}, max}) {
      SCOPED_TRACE(std::string(r.name) + " length " + std::to_string(v));
      // A new buffer for each length, filled with a byte that is not zero. A terminator found
      // later must then have been written by this call, and a guard byte that was cleared to zero
      // stands out.
      std::vector<char> buffer(r.size + kGuard, '\x5a');
      const zvtest::StateSignature before = zvtest::state_signature(state_dir());
      r.call(v, buffer.data());
      // Compares all 512 guard bytes at once. Both strings are built with explicit lengths, so a
      // zero written into the guard counts as a difference and does not cut the comparison short.
      EXPECT_EQ(std::string(buffer.begin() + r.size, buffer.end()), std::string(kGuard, '\x5a'))
          << "written past the answer's " << r.size << " bytes";
      // A negative length gives the call no room at all, so it may leave the text unwritten and no
      // terminator is asked for. The guard and the stored state are still checked for it. An
      // unsigned row gets no such exception, because 0xFFFFFFFF is simply a very large length
      // there.
      if (!(r.is_signed && v == minus_one)) {
        // The search stops at r.size, so a terminator that lands in the guard does not count as
        // ending the text.
        EXPECT_NE(std::find(buffer.begin(), buffer.begin() + r.size, '\0'), buffer.begin() + r.size)
            << "the text does not end inside the buffer";
      }
      EXPECT_EQ(zvtest::state_signature(state_dir()), before);
    }
  }
}

// Table indexes beside a text: an address state past its table is refused.
// A flash-update step past its table is the one kept answer: its progress
// callers take every step, so an unknown one is an empty text and 0.
TEST_F(IscsiNumbers, MessageTableIndexes) {
  // Starts as zeros, so the empty text expected after run() means that the refused state calls
  // left the first byte as it was.
  char text[64] = {};
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  // States 0 to 6 have a text, so 7 is the first to be refused. The buffer's true size is passed,
  // which leaves the state as the one bad number.
  run({
      {"zvutil_PortIPAddrString (state)", 7, UINT32_MAX,
       [&](std::uint64_t v) { return zvutil_PortIPAddrString(u32(v), sizeof text, text); }},
  });
  EXPECT_STREQ(text, "");
  // 18 is the first step past the message table, and the other two are the usual far values. These
  // need a loop of their own because the expected status is SDMGT_NONE, which run() would count as
  // a failure.
  for (std::uint32_t step : {0xFFFFFFFFu, 18u, 256u}) {
    SCOPED_TRACE(step);
    // Overwrites the empty text from the rows above. Without it the check for a terminator would
    // pass even if the call wrote nothing.
    std::memset(text, 0x5a, sizeof text);
    EXPECT_EQ(SDGetFlashUpdateMessage(step, sizeof text, text), SDMGT_NONE);
    EXPECT_EQ(text[0], '\0');
    // The second byte keeps its fill, so the call wrote its terminator and did not clear the rest
    // of the 64 bytes. Callers that hand in a larger claimed size depend on that.
    EXPECT_EQ(text[1], 0x5a);
  }
}

// The low-level library's port handles, through the library's wrappers and
// the lookups that map a handle back to a port: the simulated host's
// library holds four iSCSI functions; a handle past them is refused by the
// library (its arguments pass on unchanged) or answered as no port here.
TEST_F(IscsiNumbers, LibraryHandles) {
  // With events and dumps on, so those calls ask the library too rather than
  // answering as switched off.
  road(kOlder, Road::library, RARADAD_FEATURE_M1_DRVAPI_EVENTS_AND_DUMPS);
  // Stands in for the record, table and data arguments of the wrappers below. It is 64 KiB, static
  // so as not to load the stack, and cleared at the start because it outlives one run of the test.
  alignas(16) static std::uint8_t buffer[1 << 16];
  std::memset(buffer, 0, sizeof buffer);
  // Shared output for the wrappers that report a handle, a length or a count. Its value is not
  // looked at, so rows may overwrite each other's.
  ILD_UINT32 n = 0;
  std::int32_t model = 0;
  // The counterpart of R for the low-level library: valid handles are 0 to 3, so each row tries
  // 4294967295, 4 and 256. The end is 4 and not the size of the device table because the two
  // libraries number their ports separately. Using a device-table place here would test the wrong
  // limit.
  auto I = [&](const char* name, std::function<SDMGT_STATUS(std::uint32_t)> call) {
    return Row{name, 4, UINT32_MAX, [call](std::uint64_t v) { return call(static_cast<std::uint32_t>(v)); }};
  };
  // The rows pass the same small lengths and zero indexes throughout, so the handle is the odd one
  // out. The three lookups at the end have no wrapper's status, so their answers are cast to
  // SDMGT_STATUS and judged in the same way.
  run({
      I("IFILDOpenDeviceiSCSI", [&](std::uint32_t x) { return IFILDOpenDeviceiSCSI(x, &n, reinterpret_cast<ILD_DEVICE_INFO*>(buffer)); }),
      I("IFILDCloseDeviceiSCSI", [&](std::uint32_t x) { return IFILDCloseDeviceiSCSI(x); }),
      I("IFILDGetRawFlashData", [&](std::uint32_t x) { return IFILDGetRawFlashData(x, 0, 0, 64, &n, buffer); }),
      I("IFILDSetRawFlashData", [&](std::uint32_t x) { return IFILDSetRawFlashData(x, 0, 0, 64, buffer); }),
      I("IFILDGet4xxxNVRamData", [&](std::uint32_t x) { return IFILDGet4xxxNVRamData(x, 0, 0, 64, &n, buffer); }),
      I("IFILDSet4xxxNVRamData", [&](std::uint32_t x) { return IFILDSet4xxxNVRamData(x, 0, 0, 64, buffer); }),
      I("IFILDHBAReset", [&](std::uint32_t x) { return IFILDHBAReset(x, buffer); }),
      I("IFILDGetISCSIHBANode", [&](std::uint32_t x) { return IFILDGetISCSIHBANode(x, buffer); }),
      I("IFILDHBAGetSysInfo", [&](std::uint32_t x) { return IFILDHBAGetSysInfo(x, buffer); }),
      I("IFILDGetFWSysInfo", [&](std::uint32_t x) { return IFILDGetFWSysInfo(x, buffer); }),
      I("IFILDGetFWState", [&](std::uint32_t x) { return IFILDGetFWState(x, reinterpret_cast<ILD_FW_STATE_PROPS*>(buffer)); }),
      I("IFILDGetFWDetailInfo", [&](std::uint32_t x) { return IFILDGetFWDetailInfo(x, buffer); }),
      I("IFILDGetISCSIHBAPortal", [&](std::uint32_t x) { return IFILDGetISCSIHBAPortal(x, buffer); }),
      I("IFILDGetDriverInfo", [&](std::uint32_t x) { return IFILDGetDriverInfo(x, buffer); }),
      I("IFILDGetChipInfo", [&](std::uint32_t x) { return IFILDGetChipInfo(x, buffer); }),
      I("IFILDGetIPState", [&](std::uint32_t x) { return IFILDGetIPState(x, 0, buffer); }),
      I("IFILDGetDCBXInfo", [&](std::uint32_t x) { return IFILDGetDCBXInfo(x, 0); }),
      I("IFILDGetStatistics", [&](std::uint32_t x) { return IFILDGetStatistics(x, buffer); }),
      I("IFILDGetRamInitFW", [&](std::uint32_t x) { return IFILDGetRamInitFW(x, buffer); }),
      I("IFILDDisableACB", [&](std::uint32_t x) { return IFILDDisableACB(x, 0); }),
      I("IFILDSetACB", [&](std::uint32_t x) { return IFILDSetACB(x, 0, buffer); }),
      I("IFILDGetACB", [&](std::uint32_t x) { return IFILDGetACB(x, 0, buffer); }),
      I("IFILDGetRamDDB", [&](std::uint32_t x) { return IFILDGetRamDDB(x, 0, buffer); }),
      I("IFILDSetRamDDB", [&](std::uint32_t x) { return IFILDSetRamDDB(x, 0, buffer); }),
      I("IFILDGetPersistDDB", [&](std::uint32_t x) { return IFILDGetPersistDDB(x, 0, 0, buffer); }),
      I("IFILDSetPersistDDB", [&](std::uint32_t x) { return IFILDSetPersistDDB(x, 0, 0, buffer); }),
      I("IFILDSetDDBBootTgt", [&](std::uint32_t x) { return IFILDSetDDBBootTgt(x, 0); }),
      I("IFILDDeleteDDB", [&](std::uint32_t x) { return IFILDDeleteDDB(x, buffer); }),
      I("IFILDGetTargetList", [&](std::uint32_t x) { return IFILDGetTargetList(x, buffer); }),
      I("IFILDGetDefaultDDB", [&](std::uint32_t x) { return IFILDGetDefaultDDB(x, buffer); }),
      I("IFILDSetInteractiveSendTarget", [&](std::uint32_t x) { return IFILDSetInteractiveSendTarget(x, buffer, 64, &n, &n, buffer); }),
      I("IFILDLogOutDDB", [&](std::uint32_t x) { return IFILDLogOutDDB(x, buffer); }),
      I("IFILDGetCurrentDDBIP", [&](std::uint32_t x) { return IFILDGetCurrentDDBIP(x, 0, buffer); }),
      I("IFILDGetISCSIHBADiscPortal", [&](std::uint32_t x) { return IFILDGetISCSIHBADiscPortal(x, 0, buffer); }),
      I("IFILDGetISCSIDiscNode", [&](std::uint32_t x) { return IFILDGetISCSIDiscNode(x, 0, buffer); }),
      I("IFILDSendSCSIPassThru", [&](std::uint32_t x) { return IFILDSendSCSIPassThru(x, buffer, 64, buffer, 64, &n); }),
      I("IFILDRefreshCHAP", [&](std::uint32_t x) { return IFILDRefreshCHAP(x); }),
      I("IFILDDiagPing", [&](std::uint32_t x) { return IFILDDiagPing(x, buffer); }),
      I("IFILDDiagTest", [&](std::uint32_t x) { return IFILDDiagTest(x, buffer); }),
      I("IFILDGetCoreDump", [&](std::uint32_t x) { return IFILDGetCoreDump(x, buffer); }),
      I("IFILDGetMiniDumpConfig", [&](std::uint32_t x) { return IFILDGetMiniDumpConfig(x, buffer); }),
      I("IFILDSetMiniDumpConfig", [&](std::uint32_t x) { return IFILDSetMiniDumpConfig(x, buffer); }),
      I("IFILDCmdMiniDump", [&](std::uint32_t x) { return IFILDCmdMiniDump(x, buffer); }),
      I("IFILDRestoreFactorDefaults", [&](std::uint32_t x) { return IFILDRestoreFactorDefaults(x, buffer); }),
      I("IFILDGetNeighborCache", [&](std::uint32_t x) { return IFILDGetNeighborCache(x, 0, 64, buffer); }),
      I("IFILDGetDestinationCache", [&](std::uint32_t x) { return IFILDGetDestinationCache(x, 0, 64, buffer); }),
      I("IFILDGetDefaultRouter", [&](std::uint32_t x) { return IFILDGetDefaultRouter(x, 0, 64, buffer); }),
      I("IFILDGetLocalPrefixList", [&](std::uint32_t x) { return IFILDGetLocalPrefixList(x, 0, 64, buffer); }),
      I("IFILDGetConnErrorTable", [&](std::uint32_t x) { return IFILDGetConnErrorTable(x, 64, &n, buffer); }),
      I("IFILDGetARPTable", [&](std::uint32_t x) { return IFILDGetARPTable(x, 0, 64, buffer); }),
      I("IFILDRegisterAEN", [&](std::uint32_t x) { return IFILDRegisterAEN(x, buffer); }),
      I("IFILDGetAEN", [&](std::uint32_t x) { return IFILDGetAEN(x, 64, buffer, &n); }),
      I("IFILDSetISNSServer", [&](std::uint32_t x) { return IFILDSetISNSServer(x, buffer); }),
      I("IFILDGetISNSServer", [&](std::uint32_t x) { return IFILDGetISNSServer(x, buffer); }),
      I("IFILDGetISNSTargetBuffer", [&](std::uint32_t x) { return IFILDGetISNSTargetBuffer(x, 64, &n, buffer); }),
      I("IFILDGetISNSDiscoveredTargetsV1", [&](std::uint32_t x) { return IFILDGetISNSDiscoveredTargetsV1(x, 64, &n, buffer); }),
      I("UtilGetISDMDeviceFromILDDevice",
        [&](std::uint32_t x) { return static_cast<SDMGT_STATUS>(UtilGetISDMDeviceFromILDDevice(&n, x)); }),
      I("UtilGetModelFromILDDevice",
        [&](std::uint32_t x) { return static_cast<SDMGT_STATUS>(UtilGetModelFromILDDevice(&model, x)); }),
      I("UtilIsiSCSIGen2ILDChipSupported", [&](std::uint32_t x) {
        // The answer comes out through the pointer, so found takes the place of a return value.
        // The row passes when found is something other than SDMGT_NONE after the call.
        std::uint32_t found = 0;
        UtilIsiSCSIGen2ILDChipSupported(x, &found);
        return static_cast<SDMGT_STATUS>(found);
      }),
  });
}

// The library's own exported helpers that take a port handle, the same way:
// -1, 34, 256 and the largest are refused (or, for a helper that answers no
// status, leave the caller's record and the host as they were).
TEST_F(IscsiNumbers, PortHandlesOfTheHelpers) {
  road(kOlder, Road::mailbox);
  // Like the buffers of the other tests, but here its contents are evidence as well: the helpers
  // without a status are judged by whether these bytes are still zero.
  alignas(16) static std::uint8_t buffer[1 << 18];
  std::memset(buffer, 0, sizeof buffer);
  // Gives the same address for each type, with the argument used just for its type. Rows that need
  // a second area add an offset, such as buffer + 4096 or buffer + 8192, to keep it clear of the
  // record at the start.
  const auto p = [&]<typename T>(T*) { return reinterpret_cast<T*>(buffer); };
  std::uint32_t count = 4, a = 0, b = 0, c = 0;
  std::int32_t n = 0;
  std::uint8_t k = 0, major = 0, minor = 0;
  const std::string out = ::testing::TempDir() + "izv_numbers_helper_out";
  const std::string in = ::testing::TempDir() + "izv_numbers_helper_in";
  std::remove(out.c_str());
  // A real input file of 4096 zero bytes, the same length that several rows pass beside its name.
  // The helpers that read a file can then open it, so a missing file is not what makes them fail.
  std::ofstream(in, std::ios::binary) << std::string(4096, '\0');
  const SCSIADDRISCSI lun{};
  // Row builder for helpers, with the same limits as for the library's other handle calls. It
  // differs by clearing the shared buffer before each number.
  auto R = [&](const char* name, std::function<SDMGT_STATUS(SDMGT_HANDLE)> call) {
    return Row{name, isdm::kDeviceCount, UINT32_MAX, [call](std::uint64_t v) {
                 // untouched() takes a nonzero byte as proof that the current helper wrote
                 // something. Without this clear, bytes left by an earlier row would be blamed on
                 // a later one.
                 std::memset(buffer, 0, sizeof buffer);
                 return call(static_cast<SDMGT_HANDLE>(v));
               }};
  };
  // The first unused device-database index is below 128; anything else is
  // the refusal's status.
  const auto index_or_status = [](std::int32_t r) { return r >= 0 && r < 128 ? SDMGT_NONE : SDMGT_INVALID_HANDLE; };
  // A helper that answers no status: refused when the caller's record is as it was.
  const auto untouched = [&](std::size_t size) {
    return std::all_of(buffer, buffer + size, [](std::uint8_t x) { return x == 0; }) ? SDMGT_INVALID_HANDLE : SDMGT_NONE;
  };
  // The source entry for the merge row has nonzero fields on purpose. If the helper merged it into
  // the zeroed record, those values would show there; an empty source would leave zeros and look
  // like a refusal.
  DEVICEENTRYISCSI flash{};
  flash.Options = 0x100;
  flash.DeviceInfo.exeThrottle = 7;
  // Results are brought to one form inside the closures: -1 or another negative number, a
  // not-found index and a nonzero return code each become SDMGT_INVALID_HANDLE. When a helper is
  // added, check which of these it uses, because a raw value that happens to differ from
  // SDMGT_NONE would pass without proving a refusal.
  run({
      R("LocalGetCoreDump", [&](SDMGT_HANDLE x) { return LocalGetCoreDump(x, 0, out.c_str()); }),
      R("OSD_GetHBACount", [&](SDMGT_HANDLE x) { return OSD_GetHBACount(x, &n); }),
      R("OSD_GetPhysicalDeviceIndex",
        [&](SDMGT_HANDLE x) { return index_or_status(OSD_GetPhysicalDeviceIndex(x)); }),
      R("zvutil_GetPhysicalDeviceIndex",
        [&](SDMGT_HANDLE x) { return index_or_status(zvutil_GetPhysicalDeviceIndex(x)); }),
      R("OSD_GetVMWareOSDevName", [&](SDMGT_HANDLE x) { return OSD_GetVMWareOSDevName(x, p((char*)0)); }),
      R("OSD_OpenDevice", [&](SDMGT_HANDLE x) {
        // Place for the handle that a successful open would give back. The row is decided by the
        // status alone.
        SDMGT_HANDLE opened = 0;
        return OSD_OpenDevice(x, &opened);
      }),
      R("OSD_SDSendScsiPassThruiSCSI", [&](SDMGT_HANDLE x) {
        // Built inside the closure, since this test has no command shared between rows. Its
        // allocation length of 36 agrees with the data length in the call below.
        const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
        return OSD_SDSendScsiPassThruiSCSI(x, &lun, cdb, 6, nullptr, 0, buffer, 36, buffer + 4096, 32);
      }),
      R("OSD_SendiSCSILogout", [&](SDMGT_HANDLE x) { return OSD_SendiSCSILogout(x, p((ISCSI_LOGOUT_REQUEST*)0)); }),
      R("dataPassthruCmd", [&](SDMGT_HANDLE x) { return dataPassthruCmd(x, p((INTFLASHISCSI*)0), 0, &a); }),
      R("zvutil_passthru2DRVAPI", [&](SDMGT_HANDLE x) { return zvutil_passthru2DRVAPI(x, p((INTFLASHISCSI*)0), 0, &a); }),
      R("getRegionIndex",
        [&](SDMGT_HANDLE x) { return getRegionIndex(x, 0x6A) == isdm::kFltNotFound ? SDMGT_INVALID_HANDLE : SDMGT_NONE; }),
      R("mergeFlashAndRAMDDB", [&](SDMGT_HANDLE x) {
        // The destination is the zeroed start of the shared buffer. The helper gives no status, so
        // the next line checks that the record's bytes are still zero.
        mergeFlashAndRAMDDB(x, p((DEVICEENTRYISCSI*)0), &flash, 0);
        return untouched(sizeof(DEVICEENTRYISCSI));
      }),
      R("translatePassthruACB", [&](SDMGT_HANDLE x) { return translatePassthruACB(x, 1, p((ACBISCSI*)0), buffer + 8192); }),
      R("translatePassthruDDB",
        [&](SDMGT_HANDLE x) { return translatePassthruDDB(x, 1, p((DEVICEENTRYISCSI*)0), buffer + 8192, 0); }),
      R("translatePassthruInitFW",
        [&](SDMGT_HANDLE x) { return translatePassthruInitFW(x, 1, p((INITFWISCSI*)0), buffer + 8192); }),
      R("updateGen2FlashLayoutTable", [&](SDMGT_HANDLE x) { return updateGen2FlashLayoutTable(x); }),
      R("zvutil_CheckACB", [&](SDMGT_HANDLE x) { return zvutil_CheckACB(x, p((ACBISCSI*)0)); }),
      R("zvutil_CheckInitFw", [&](SDMGT_HANDLE x) { return zvutil_CheckInitFw(x, p((INITFWISCSI*)0)); }),
      R("zvutil_CleanUpQueue", [&](SDMGT_HANDLE x) { return zvutil_CleanUpQueue(x, 0); }),
      R("zvutil_CopyFLASHFWImage", [&](SDMGT_HANDLE x) { return zvutil_CopyFLASHFWImage(x, &a); }),
      R("zvutil_FlashiSCSIFW", [&](SDMGT_HANDLE x) { return zvutil_FlashiSCSIFW(x, in.c_str(), 0, 4096, nullptr); }),
      R("zvutil_flashZelvorFW", [&](SDMGT_HANDLE x) { return zvutil_flashZelvorFW(x, in.c_str(), 0, 4096, nullptr); }),
      R("zvutil_UpdateFlash",
        [&](SDMGT_HANDLE x) { return zvutil_UpdateFlash(x, in.c_str(), 0, 0, 0, 4096, nullptr); }),
      R("zvutil_UpdateiSCSIROM", [&](SDMGT_HANDLE x) { return zvutil_UpdateiSCSIROM(x, in.c_str()); }),
      R("zvutil_GetBandwidthConfig", [&](SDMGT_HANDLE x) { return zvutil_GetBandwidthConfig(x, p((DCBX_BANDWIDTH_CONFIG*)0)); }),
      R("zvutil_GetBootCodeImage", [&](SDMGT_HANDLE x) {
        // Starts as null so that the pointer has a known value if the helper refuses without
        // setting it. It is handed to izvutil_Free after the call whatever the status was, so an
        // image returned by mistake is not leaked.
        std::uint8_t* image = nullptr;
        const SDMGT_STATUS rc = zvutil_GetBootCodeImage(x, &image, 0, 0, 0);
        izvutil_Free(image);
        return rc;
      }),
      R("zvutil_GetBootcodeHeaderByTypeOrPosition", [&](SDMGT_HANDLE x) {
        return zvutil_GetBootcodeHeaderByTypeOrPosition(x, p((BOOTCODEHEADERVALS*)0), 0, 0, 0, &a);
      }),
      R("zvutil_GetBootcodeInfo", [&](SDMGT_HANDLE x) { return zvutil_GetBootcodeInfo(x, p((BOOTCODEINFOISCSI*)0)); }),
      R("zvutil_GetBootcodeVersion",
        [&](SDMGT_HANDLE x) { return zvutil_GetBootcodeVersion(x, &k, &major, &minor, p((char*)0)); }),
      R("zvutil_GetDCBXFlashConfig",
        [&](SDMGT_HANDLE x) { return zvutil_GetDCBXFlashConfig(x, p((ISCSI_DCBX_PORT_CONFIG*)0)); }),
      R("zvutil_SetDCBXFlashConfig",
        [&](SDMGT_HANDLE x) { return zvutil_SetDCBXFlashConfig(x, p((ISCSI_DCBX_PORT_CONFIG*)0)); }),
      R("zvutil_GetDCBXPortRegion", [&](SDMGT_HANDLE x) { return zvutil_GetDCBXPortRegion(x, &a, &b, &c); }),
      R("zvutil_GetDDBEntryIOCTL",
        [&](SDMGT_HANDLE x) { return zvutil_GetDDBEntryIOCTL(x, p((DEVICEENTRYISCSI*)0), 0, &a, 0); }),
      R("zvutil_GetDDBEntryPassthru",
        [&](SDMGT_HANDLE x) { return zvutil_GetDDBEntryPassthru(x, p((DEVICEENTRYISCSI*)0), 0, &a, 0); }),
      R("zvutil_GetDcbxTlvData", [&](SDMGT_HANDLE x) { return zvutil_GetDcbxTlvData(x, 1024, 0, 0, &a, buffer); }),
      R("zvutil_GetIndividualRawTLVs",
        [&](SDMGT_HANDLE x) { return zvutil_GetIndividualRawTLVs(x, 1024, buffer, 0, p((ISCSI_DCBX_RAW_TLVS*)0)); }),
      R("zvutil_GetDevRawFlashOffset", [&](SDMGT_HANDLE x) { return zvutil_GetDevRawFlashOffset(x, 0, 0, &a); }),
      R("zvutil_GetFLASH", [&](SDMGT_HANDLE x) { return zvutil_GetFLASH(x, p((FLASHIMAGEISCSI*)0)); }),
      R("zvutil_GetFLASHDDB", [&](SDMGT_HANDLE x) { return zvutil_GetFLASHDDB(x, buffer); }),
      R("zvutil_SetFLASHDDB", [&](SDMGT_HANDLE x) {
        // The header lies at the start of the buffer and the entry data 4096 bytes in, so both are
        // zero and do not overlap.
        return zvutil_SetFLASHDDB(x, p((FLASHDDBHEADERISCSI*)0), buffer + 4096);
      }),
      R("zvutil_SetOneFLASHDDB", [&](SDMGT_HANDLE x) {
        return zvutil_SetOneFLASHDDB(x, p((FLASHDDBHEADERISCSI*)0), buffer + 4096, 0);
      }),
      R("zvutil_SetFLASHDDBConversion",
        [&](SDMGT_HANDLE x) { return zvutil_SetFLASHDDBConversion(x, p((DEVICEENTRYISCSI*)0), buffer + 8192); }),
      R("zvutil_GetFlashInRegion", [&](SDMGT_HANDLE x) { return zvutil_GetFlashInRegion(x, 0x6A, 512, 0, buffer); }),
      R("zvutil_GetFlashInRegionV2",
        [&](SDMGT_HANDLE x) { return zvutil_GetFlashInRegionV2(x, 0x6A, 512, 0, 0, buffer); }),
      R("zvutil_GetFlashRegion", [&](SDMGT_HANDLE x) { return zvutil_GetFlashRegion(x, 0x6A, 512, buffer); }),
      R("zvutil_setFlashInRegion", [&](SDMGT_HANDLE x) { return zvutil_setFlashInRegion(x, 0x6A, 512, 0, buffer); }),
      R("zvutil_setFlashInRegionV2",
        [&](SDMGT_HANDLE x) { return zvutil_setFlashInRegionV2(x, 0x6A, 512, 0, 0, buffer); }),
      R("zvutil_setFlashRegion", [&](SDMGT_HANDLE x) { return zvutil_setFlashRegion(x, 0x6A, 512, buffer); }),
      R("zvutil_setFlashImage",
        [&](SDMGT_HANDLE x) { return zvutil_setFlashImage(x, p((INTFLASHISCSI*)0), p((FLASHIMAGEISCSI*)0)); }),
      R("zvutil_GetHbaModel", [&](SDMGT_HANDLE x) { return zvutil_GetHbaModel(x, &n); }),
      R("zvutil_GetHbaType", [&](SDMGT_HANDLE x) { return zvutil_GetHbaType(x, &n); }),
      R("zvutil_GetInitFWFlashForDRVAPI", [&](SDMGT_HANDLE x) { return zvutil_GetInitFWFlashForDRVAPI(x, buffer); }),
      R("zvutil_GetInitFWRawAddress", [&](SDMGT_HANDLE x) { return zvutil_GetInitFWRawAddress(x, &a); }),
      R("zvutil_GetOtherPortDevice", [&](SDMGT_HANDLE x) {
        // The other port's handle has nowhere else to go, and its value is not checked after a
        // refusal.
        SDMGT_HANDLE other = 0;
        return zvutil_GetOtherPortDevice(x, &other, &n);
      }),
      R("zvutil_GetQueueList", [&](SDMGT_HANDLE x) {
        // Reset for each number because the variable is shared and is passed by address. The map
        // lies at the start of the buffer and the records begin one record further on.
        count = 0;
        return zvutil_GetQueueList(x, p((SDMGT_AEN_MAP*)0), 0, p((SDMGT_AEN_RECORD*)0) + 1, &count, 4, nullptr, 0);
      }),
      R("zvutil_GetStatisticsPassthru", [&](SDMGT_HANDLE x) { return zvutil_GetStatisticsPassthru(x, 0, buffer); }),
      R("zvutil_IsZV4xxxCard", [&](SDMGT_HANDLE x) { return zvutil_IsZV4xxxCard(&x, &n); }),
      R("zvutil_ParseTextCommandPDU", [&](SDMGT_HANDLE x) {
        count = 4;
        // Two key=value pairs, each ended by a zero byte inside the literal. The call is given
        // sizeof text, which counts those zeros and the literal's own terminator; a length from
        // strlen would end after the first pair and drop the second.
        const std::uint8_t text[] = "TargetName=iqn.2001-04.com.example:t\0TargetAddress=10.0.0.1:3260,1\0";
        return zvutil_ParseTextCommandPDU(x, p((SENDTARGETENTRYISCSI*)0), text, sizeof text, &count, 3260,
                                          ISCSIIPADDR{}, &a);
      }),
      R("zvutil_SendScsiReadCapacity16",
        [&](SDMGT_HANDLE x) { return zvutil_SendScsiReadCapacity16(x, &lun, buffer, 32, buffer + 4096, 32); }),
      R("zvutil_ValidateBootcodeHeader",
        [&](SDMGT_HANDLE x) { return zvutil_ValidateBootcodeHeader(x, in.c_str(), 0); }),
      R("zvutil_ValidateDownloadHeader", [&](SDMGT_HANDLE x) {
        char version[64] = {};
        return zvutil_ValidateDownloadHeader(x, buffer + 8192, 0, &a, version);
      }),
      R("zvutil_WaitForAEN", [&](SDMGT_HANDLE x) {
        // This helper returns an integer whose negative values mean failure, so the sign is turned
        // into a status for run().
        return zvutil_WaitForAEN(x, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, p((std::uint32_t*)0)) < 0 ? SDMGT_INVALID_HANDLE : SDMGT_NONE;
      }),
      R("zvutil_bootCodeCheckSum", [&](SDMGT_HANDLE x) { return zvutil_bootCodeCheckSum(x, buffer + 8192); }),
      R("zvutil_bootCodeCheckSumFile", [&](SDMGT_HANDLE x) { return zvutil_bootCodeCheckSumFile(x, in.c_str(), 4096); }),
      R("zvutil_checkBootcodeHeaderVals",
        [&](SDMGT_HANDLE x) { return zvutil_checkBootcodeHeaderVals(x, p((BOOTCODEHEADERVALS*)0), 1); }),
      R("zvutil_getBootcodeHeaderVals",
        [&](SDMGT_HANDLE x) { return zvutil_getBootcodeHeaderVals(x, buffer + 8192, p((BOOTCODEHEADERVALS*)0)); }),
      R("OSD_SetupSleep", [&](SDMGT_HANDLE x) { return OSD_SetupSleep(x) < 0 ? SDMGT_INVALID_HANDLE : SDMGT_NONE; }),
      R("OSD_SleepWithSignal",
        [&](SDMGT_HANDLE x) { return OSD_SleepWithSignal(x, 0) < 0 ? SDMGT_INVALID_HANDLE : SDMGT_NONE; }),
      R("OSD_BreakSleep", [&](SDMGT_HANDLE x) { return OSD_BreakSleep(x) < 0 ? SDMGT_INVALID_HANDLE : SDMGT_NONE; }),
      R("OSD_StartThread", [&](SDMGT_HANDLE x) {
        // The thread function returns at once, so even if a thread were started it would do no
        // work. The handle is the last argument here, not the first as in the neighbouring rows.
        return OSD_StartThread([](void*) -> void* { return nullptr; }, nullptr, x);
      }),
      R("OSD_ioctl", [&](SDMGT_HANDLE x) {
        // The output area is 64 bytes at the start of the buffer and nothing is sent in, so that
        // pair is null and 0. got takes the count of bytes returned and is not checked.
        std::uint32_t got = 0;
        return OSD_ioctl(x, 0, 0, nullptr, 0, buffer, 64, &got, 0, 0, 1, nullptr);
      }),
      R("zvutil_modifyBoardModel", [&](SDMGT_HANDLE x) {
        // Returns 0 for success, so a nonzero result is turned into a refusal. Input and output
        // are different paths: the input exists and the output must not appear, which is checked
        // after the table.
        return zvutil_modifyBoardModel(x, in.c_str(), out.c_str(), "model") == 0 ? SDMGT_NONE : SDMGT_INVALID_HANDLE;
      }),
      R("zvutil_modifyForNewBootcode", [&](SDMGT_HANDLE x) {
        return zvutil_modifyForNewBootcode(x, in.c_str(), out.c_str(), "type") == 0 ? SDMGT_NONE : SDMGT_INVALID_HANDLE;
      }),
      R("zvutil_modifyVendorID", [&](SDMGT_HANDLE x) {
        return zvutil_modifyVendorID(x, in.c_str(), out.c_str(), 0x1077) == 0 ? SDMGT_NONE : SDMGT_INVALID_HANDLE;
      }),
  });
  // The core dump row and the three modify rows name this path as their output. It was removed at
  // the start, so its presence now means that one of them wrote a file before it refused the
  // handle.
  EXPECT_FALSE(std::ifstream(out).good()) << out << " was written for a port that does not exist";
  std::remove(in.c_str());
}

// Flash regions of the Gen2 port by code, offset and length: a code wider
// than a byte (-1, the DDB region's code with a high bit, 256, the largest)
// names no region; an offset or a span past the region is refused before a
// byte moves. A read's length is the caller's buffer, cleared whole past what
// the region holds (the update and dump callers compare whole buffers), so it
// has no row of its own.
TEST_F(IscsiNumbers, FlashRegions) {
  // The rows attack a region in three ways: by its code, by where the access starts and by how
  // long it is. The real DDB region of the port supplies the limits, so the test follows the
  // layout table and does not carry sizes of its own.
  road(kGen2, Road::mailbox);
  constexpr std::uint32_t kDdbRegion = 0x6A;
  FlashLayoutTableEntry e{};
  // Goes from region code to row index to layout entry. It is an ASSERT because the offsets below
  // are computed from e.size, and on failure e would still be all zeros and the rows would test
  // nothing useful.
  ASSERT_EQ(GetGen2FlashLayoutEntryByIndex(kGen2, getRegionIndex(kGen2, kDdbRegion), &e, 0), SDMGT_NONE);
  // Guards the subtraction that follows. The sizes are unsigned, so a region of fewer than 16
  // bytes would wrap near_end to a huge number.
  ASSERT_GT(e.size, 16u);
  // The last offset at which 16 bytes still fit. For a region of 4096 bytes it would be 4080, and
  // 4080 + 16 is exactly the end, so a length of 17 crosses by one byte. For a length of
  // 0xFFFFFFFF the sum wraps to 4079 in 32 bits, so a check that adds without widening would
  // accept it.
  const std::uint32_t near_end = e.size - 16;
  std::vector<std::uint8_t> data(64 * 1024, 0);
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  // The update library takes a port as a pointer to this number, so the variable has to live until
  // run() is done.
  int gen2_port = static_cast<int>(kGen2);  // the update library's port: the port's place in the table
  // Gives the address of gen2_port whatever handle it is passed, so a call that names another port
  // would still reach the Gen2 port.
  const auto port_id = [&](SDMGT_HANDLE) { return static_cast<void*>(&gen2_port); };
  // The first bad code is 0x100 | 0x6A, which is 0x16A. Cut down to a byte it becomes 0x6A again,
  // the real DDB region, so a library that narrows the code before checking it would read or
  // overwrite live entries. A plain 256 would become 0 and might miss that mistake.
  run({
      {"zvutil_GetFlashRegion (code)", 0x100 | kDdbRegion, UINT32_MAX,
       [&](std::uint64_t v) { return zvutil_GetFlashRegion(kGen2, u32(v), 16, data.data()); }},
      {"zvutil_GetFlashInRegion (code)", 0x100 | kDdbRegion, UINT32_MAX,
       [&](std::uint64_t v) { return zvutil_GetFlashInRegion(kGen2, u32(v), 16, near_end, data.data()); }},
      {"zvutil_setFlashRegion (code)", 0x100 | kDdbRegion, UINT32_MAX,
       [&](std::uint64_t v) { return zvutil_setFlashRegion(kGen2, u32(v), 16, data.data()); }},
      {"zvutil_setFlashInRegion (code)", 0x100 | kDdbRegion, UINT32_MAX,
       [&](std::uint64_t v) { return zvutil_setFlashInRegion(kGen2, u32(v), 16, near_end, data.data()); }},
      {"zvfuISCSIReadFlashRegion (region)", 0x100 | kDdbRegion, UINT32_MAX,
       [&](std::uint64_t v) {
         // The update library has its own status type. Success is mapped to SDMGT_NONE and
         // everything else to a refusal, because run() compares with SDMGT_NONE.
         return zvfuISCSIReadFlashRegion(port_id(kGen2), u32(v), 16, data.data()) == ZVFU_STATUS_SUCCESS ? SDMGT_NONE
                                                                                                        : SDMGT_INVALID_PARAMETER;
       }},
      {"zvfuISCSIWriteFlashRegion (region)", 0x100 | kDdbRegion, UINT32_MAX,
       [&](std::uint64_t v) {
         // The same mapping for the write. Here the zeros in data would also change the stored
         // region if a narrowed code were accepted, and the signatures would differ.
         return zvfuISCSIWriteFlashRegion(port_id(kGen2), u32(v), 16, data.data()) == ZVFU_STATUS_SUCCESS ? SDMGT_NONE
                                                                                                         : SDMGT_INVALID_PARAMETER;
       }},
      // Offsets count from the region's start: 256 stands for 256 past its end.
      {"zvutil_GetFlashInRegionV2 (offset)", e.size + 1, UINT32_MAX,
       [&](std::uint64_t v) {
         // A plain 256 can be a valid offset inside the region, so it is replaced by 256 past the
         // end. The largest value tests the arithmetic: 0xFFFFFFFF + 16 is 15 in 32 bits, which
         // looks like the inside of the region to a check that does not widen the sum.
         return zvutil_GetFlashInRegionV2(kGen2, kDdbRegion, 16, v == 256 ? e.size + 256 : u32(v), 0, data.data());
       }},
      {"zvutil_setFlashInRegionV2 (offset)", e.size + 1, UINT32_MAX,
       [&](std::uint64_t v) {
         // The same three offsets for the write. An offset whose sum wrapped would store the zeros
         // of data somewhere in flash, and the state comparison catches that even if the call then
         // returns an error.
         return zvutil_setFlashInRegionV2(kGen2, kDdbRegion, 16, v == 256 ? e.size + 256 : u32(v), 0, data.data());
       }},
      // 16 bytes are left after near_end: 17 is one past them.
      {"zvutil_setFlashInRegionV2 (length)", 17, UINT32_MAX,
       [&](std::uint64_t v) { return zvutil_setFlashInRegionV2(kGen2, kDdbRegion, u32(v), near_end, 0, data.data()); }},
  });
}

// Port, slot, region, CHAP and portal numbers beside the handle, on the older
// port (128 CHAP entries, 64 flash slots, 256 RAM entries) and the Gen2 port.
TEST_F(IscsiNumbers, NumbersBesideTheHandle) {
  // The road is set up for the older port although the flash-write test row names kGen2. The
  // limits in a row therefore belong to the port in its call, not to this line.
  road(kOlder, Road::mailbox);
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  const auto i32 = [](std::uint64_t v) { return static_cast<std::int32_t>(v); };
  alignas(16) static std::uint8_t buffer[1 << 16];
  std::memset(buffer, 0, sizeof buffer);
  std::uint32_t a = 0;
  // The second field is the entry's length, here a full 512 bytes. It is valid, so the slot number
  // is what has to be refused; the length gets its own check further down with the slot valid
  // instead.
  FLASHDDBHEADERISCSI header{0, 512};
  std::vector<DISCTARGETISCSI> targets(4);
  run({
      {"zvutil_SetOneFLASHDDB", 64, UINT32_MAX,
       [&](std::uint64_t v) { return zvutil_SetOneFLASHDDB(kOlder, &header, buffer, u32(v)); }},
      {"zvutil_GetDDBEntryIOCTL", 256, UINT32_MAX,
       [&](std::uint64_t v) {
         // A fresh entry for each number, so nothing carries over. The handle is a real port and
         // 256 is the first number past its RAM entries.
         DEVICEENTRYISCSI ddb{};
         return zvutil_GetDDBEntryIOCTL(kOlder, &ddb, u32(v), &a, 0);
       }},
      {"zvutil_GetDDBEntryPassthru", 256, UINT32_MAX,
       [&](std::uint64_t v) {
         // The same limits as for the driver request above: both ways of fetching an entry have to
         // refuse the number on their own, since a caller can reach either one directly.
         DEVICEENTRYISCSI ddb{};
         return zvutil_GetDDBEntryPassthru(kOlder, &ddb, u32(v), &a, 0);
       }},
      // CHAP index 0 is "no CHAP"; the others name an entry of the table.
      {"SDSetSendTarget (CHAP index)", 128, UINT16_MAX,
       [&](std::uint64_t v) {
         // Room for four targets, set anew because the count is passed by address. The index is 16
         // bits wide and its maximum is not INT32_MAX, so run() uses 65535 for -1 and the cast
         // below keeps it whole.
         std::uint32_t n = static_cast<std::uint32_t>(targets.size());
         // The IPv4 loopback address: the initialiser leaves the two middle bytes zero. It gives
         // the call a filled-in portal, so the CHAP index remains the bad argument.
         ISCSIIPADDR portal{};
         portal.IPAddress[0] = 127;
         portal.IPAddress[3] = 1;
         return SDSetSendTarget(kOlder, portal, static_cast<std::uint16_t>(v), 0, targets.data(), &n);
       }},
      // -1 is refused as not supported; the code is a byte.
      {"SDTestNVRAMFlashWrite (region)", 0x16A, INT32_MAX,
       [&](std::uint64_t v) { return SDTestNVRAMFlashWrite(kGen2, i32(v)); }},
      {"zvutil_iSNSTargetOnePortal (portal)", 4, UINT32_MAX,
       [&](std::uint64_t v) {
         ISNSTARGETISCSI target{};
         DRVR_ISNS_TARGET_ISCSI record{};
         // The source record is filled with nonzero bytes, so its portals do not look empty. The
         // helper then has no reason to skip one except its number.
         std::memset(&record, 0x11, sizeof record);
         zvutil_iSNSTargetOnePortal(&target, &record, u32(v));
         // The row takes no status from the helper, so refusal is read from the target.
         // PortalCount starts at 0, and a portal that was taken over would be counted there.
         return target.PortalCount == 0 ? SDMGT_INVALID_PARAMETER : SDMGT_NONE;
       }},
      {"FindDrvInst (instance)", 256, UINT32_MAX,
       [&](std::uint64_t v) {
         std::int32_t at = -1;
         // Both halves are needed. A return of 0 says that nothing was found, and a position still
         // at its starting -1 says that nothing was written to the caller's variable on the way.
         return FindDrvInst(globalDevice, u32(v), &at) == 0 && at == -1 ? SDMGT_INVALID_PARAMETER : SDMGT_NONE;
       }},
  });
  // The driver node's instances: the older board's node serves two ports.
  const char* node = "/dev//zva4022";
  // Here valid instances are 0 and 1, so 2 is the first to be refused. This limit belongs to one
  // driver node and is separate from the 256 that bounds the instance numbers above.
  run({
      {"OSD_OpenPhysDevice (instance)", 2, UINT32_MAX,
       [&](std::uint64_t v) {
         // Zero marks that nothing was opened; the closure takes just a positive number for an
         // open descriptor.
         std::int32_t fd = 0;
         std::uint8_t ports = 0;
         const std::int32_t rc = OSD_OpenPhysDevice(u32(v), &fd, node, &ports);
         // Closed before the verdict is returned, so an instance that was opened by mistake does
         // not leave a descriptor behind for the numbers after it.
         if (fd > 0) zv::dev_close(fd);
         // Counts as accepted just when the call reports 0 and also hands back a descriptor. A
         // return of 0 with no descriptor is treated as a refusal.
         return rc == 0 && fd > 0 ? SDMGT_NONE : SDMGT_INVALID_PARAMETER;
       }},
      {"OSD_SDGetHbaDevicePortalMAC (instance)", 2, UINT32_MAX,
       [&](std::uint64_t v) {
         std::int32_t fd = 0;
         std::uint8_t ports = 0;
         // Instance 0 is a real port of the node, so the descriptor is good and the instance given
         // to the MAC call is the sole bad number. The open and close happen between run()'s two
         // signatures, so they must not change the stored state either.
         EXPECT_EQ(OSD_OpenPhysDevice(0, &fd, node, &ports), 0);
         std::uint8_t mac[6] = {};
         const SDMGT_STATUS rc = OSD_SDGetHbaDevicePortalMAC(fd, u32(v), mac, sizeof mac);
         if (fd > 0) zv::dev_close(fd);
         // Six zero bytes mean that the refused call left the caller's array alone. This is
         // checked apart from the status, because a call could fill in another port's address and
         // still return an error.
         EXPECT_EQ(std::count(mac, mac + 6, 0), 6);
         return rc;
       }},
  });
  // Numbers whose -1 means something of its own, each with the numbers
  // past its end.
  struct Numbers {
    const char* name;
    // Given by hand, since run() would add -1 to the list and here -1 can be a legal request. They
    // are 64 bits wide so that 0xFFFFFFFF stays a positive number until the closure casts it.
    std::vector<std::int64_t> values;
    std::function<SDMGT_STATUS(std::int64_t)> call;
  };
  // To add an entry here, list just values that must be refused, because the loop below tries
  // exactly these and nothing of its own.
  const std::vector<Numbers> more = {
      // -1 is the handle's own port; an adapter has ports 0 and 1.
      {"SDGetNetworkMac (port)", {2, 256, INT32_MAX},
       [&](std::int64_t v) {
         std::uint8_t mac[6] = {};
         const SDMGT_STATUS rc = SDGetNetworkMac(kOlder, static_cast<std::int32_t>(v), mac);
         // The caller's six bytes must still be zero after a refusal: port 2 must not be answered
         // with the address of some other port.
         EXPECT_EQ(std::count(mac, mac + 6, 0), 6);
         return rc;
       }},
      // The header's length is one entry's bytes at most.
      {"zvutil_SetOneFLASHDDB (length)", {513, 1024, 0xFFFFFFFF},
       [&](std::int64_t v) {
         // The length is the number under test and slot 1 is valid, the reverse of the earlier row
         // for this call. 513 is one byte more than an entry holds, so accepting it would run into
         // the next slot.
         FLASHDDBHEADERISCSI h{0, static_cast<std::uint32_t>(v)};
         return zvutil_SetOneFLASHDDB(kOlder, &h, buffer, 1);
       }},
  };
  // The same checks as run() makes: a refusal for each value and an unchanged state directory
  // around it. Keep the two loops in step when the rule for a refusal changes.
  for (const Numbers& n : more) {
    for (std::int64_t v : n.values) {
      SCOPED_TRACE(std::string(n.name) + "(" + std::to_string(v) + ")");
      const zvtest::StateSignature before = zvtest::state_signature(state_dir());
      EXPECT_NE(n.call(v), SDMGT_NONE);
      EXPECT_EQ(zvtest::state_signature(state_dir()), before);
    }
  }
}

// The update library's entry points on the Gen2 port: the port is the
// address of its place in the device table, so -1, 34, 256 and the largest
// are refused before a region is read or written; a physical port past the
// card's four and a region code wider than a byte, the same.
TEST_F(IscsiNumbers, UpdatePorts) {
  road(kGen2, Road::mailbox);
  // Called before the update library's other entry points are used, and after the road is set up
  // so that it meets the prepared host.
  zvfuISCSIInit();
  // The true device number of the Gen2 port is used in each row, so a mismatch between port and
  // device number is not what the good part of the arguments adds. The table is indexed by handle,
  // the same number that the port pointer refers to.
  const std::uint32_t device_id = globalDevice[kGen2].DeviceID;
  const std::uint32_t chip = 0;
  // Zeroed input of 4096 bytes for the update calls. The size passed is the vector's own, so the
  // length beside the buffer is true and the port is what has to be refused.
  std::vector<std::uint8_t> image(4096, 0);
  std::vector<char> dat(4096, 0);
  ZVFU_FW_IMAGE_VERSIONS versions{};
  ZVFU_BOOTINFO_T boot{};
  // The ports are passed by address, so the number needs a variable that lives as long as the
  // rows. It is shared by the rows built with P and is overwritten for each number.
  int port = 0;
  // Builds a row for an update-library call. The port is an int there, so the maximum is INT32_MAX
  // and run() also tries 0xFFFFFFFF, which the cast turns into -1.
  auto P = [&](const char* name, std::function<ZVFU_STATUS(void*)> call) {
    // port is captured by reference so that its address can be handed out, while call is copied
    // because it is a parameter that ends when P returns. Swapping the two would break the row.
    return Row{name, isdm::kDeviceCount, INT32_MAX, [&, call](std::uint64_t v) {
                 port = static_cast<int>(v);
                 return call(&port) == ZVFU_STATUS_SUCCESS ? SDMGT_NONE : SDMGT_INVALID_HANDLE;
               }};
  };
  // Kept apart from port, which the P rows leave at their last bad number. The two rows at the end
  // need a port that is valid.
  int gen2_port = static_cast<int>(kGen2);
  // Translates the update library's status for the rows that bring a number of their own. It
  // answers with a different refusal than P does, but run() asks just whether the result is
  // SDMGT_NONE.
  const auto ok = [](ZVFU_STATUS s) { return s == ZVFU_STATUS_SUCCESS ? SDMGT_NONE : SDMGT_INVALID_PARAMETER; };
  run({
      P("zvfuGetFlashVersions", [&](void* id) { return zvfuGetFlashVersions(id, device_id, chip, &versions); }),
      P("zvfuGetPortBootInfo", [&](void* id) { return zvfuGetPortBootInfo(id, device_id, 0, &boot); }),
      P("zvfuMakeFlashRegionBuffer", [&](void* id) {
        std::uint32_t length = 0;
        // Null until the call allocates something. std::free accepts null, so the free below
        // serves both a refusal and a port accepted by mistake.
        std::uint8_t* buffer = nullptr;
        const ZVFU_STATUS rc = zvfuMakeFlashRegionBuffer(id, device_id, 0x6A, &length, &buffer);
        std::free(buffer);
        return rc;
      }),
      P("zvfuPostValidateFirmwareImage", [&](void* id) {
        return zvfuPostValidateFirmwareImage(id, device_id, 0, 0, chip, "model", image.size(), image.data());
      }),
      P("zvfuReplaceBoardConfigData",
        [&](void* id) { return zvfuReplaceBoardConfigData(id, device_id, dat.size(), dat.data()); }),
      P("zvfuUpdateBoardConfigData",
        [&](void* id) { return zvfuUpdateBoardConfigData(id, device_id, 0, 0, dat.size(), dat.data()); }),
      P("zvfuUpdateFirmwareImage", [&](void* id) {
        return zvfuUpdateFirmwareImage(id, device_id, chip, 0, 0, "model", image.size(), image.data());
      }),
      P("zvfuUpdateFirmwareImage2", [&](void* id) {
        return zvfuUpdateFirmwareImage2(id, device_id, chip, 0, 0, "model", image.size(), image.data(), nullptr);
      }),
      P("zvfuISCSIGetFlashLayoutTable", [&](void* id) {
        // The caller frees this table, in the same way as the region buffer above: null is
        // harmless to std::free, and a table handed back by mistake is not leaked.
        ZVFU_FLASH_LAYOUT_TABLE* table = nullptr;
        std::uint32_t size = 0;
        const ZVFU_STATUS rc = zvfuISCSIGetFlashLayoutTable(id, &table, &size);
        std::free(table);
        return rc;
      }),
      P("zvfuISCSIGetRunningFirmwareVersion", [&](void* id) {
        std::uint32_t major = 0, minor = 0, sub = 0;
        return zvfuISCSIGetRunningFirmwareVersion(id, &major, &minor, &sub);
      }),
      {"zvfuGetPortBootInfo (physical port)", 4, UINT32_MAX,
       [&](std::uint64_t v) {
         // The fill makes a write visible. Zeroing the record would not do, since a call that
         // clears its output before it checks the port would then go unnoticed.
         std::memset(&boot, 0x5a, sizeof boot);
         const SDMGT_STATUS rc = ok(zvfuGetPortBootInfo(&gen2_port, device_id, static_cast<std::uint32_t>(v), &boot));
         // The flags must still hold the fill bytes, so a physical port of 4 or more is refused
         // before this field is written. The number is past the card while gen2_port itself is
         // valid.
         EXPECT_EQ(boot.ISCSIFlags, 0x5a5a5a5au);
         return rc;
       }},
      {"zvfuMakeFlashRegionBuffer (region)", 0x16A, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t length = 0;
         std::uint8_t* buffer = nullptr;
         // The region starts at 0x16A, whose low byte is the code 0x6A of a real region. A
         // narrowed code would make the call allocate and return that region's data.
         const ZVFU_STATUS rc =
             zvfuMakeFlashRegionBuffer(&gen2_port, device_id, static_cast<std::uint32_t>(v), &length, &buffer);
         std::free(buffer);
         return ok(rc);
       }},
  });
}

// Lengths beside a caller's buffer past what the call can answer. The
// older port holds 256 RAM entries: a list of exactly that many and a guard
// after it; -1, one past, four times and the largest leave the guard as it
// was. Data lengths the request's 32-bit length cannot state are refused.
// (A sense buffer is cleared to the length its caller gives, as the target
// tests hold: that length has no row.)
TEST_F(IscsiNumbers, CallerBufferLengths) {
  // Three kinds of length are covered: lengths past a request's data area, lengths that do not fit
  // the request's own 32-bit field, and the size of a list that the library fills. The first two
  // are refused and go through run(); the last is a loop of its own, because there the call may
  // well succeed.
  road(kOlder, Road::mailbox);
  const SCSIADDRISCSI lun{};
  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
  std::uint8_t data[64] = {};
  // Pass-through and IOCB lengths past their request's data area; 256 fits
  // it, so it stands for 256 past the area.
  std::vector<std::uint8_t> big(isdm::kPassthruMax + 512, 0);
  // Replaces 256 with max + 256 and passes the other numbers through. The pass-through rows then
  // use max + 1, max + 256 and 0xFFFFFFFF. The first two lie within the max + 512 bytes of big, so
  // for them the caller's buffer is as long as claimed.
  const auto past = [](std::uint64_t v, std::uint32_t max) {
    return static_cast<std::uint32_t>(v == 256 ? max + 256 : v);
  };
  run({
      {"SDGetDataPassthru (length)", isdm::kPassthruMax + 1, UINT32_MAX,
       [&](std::uint64_t v) { return SDGetDataPassthru(kOlder, 0, past(v, isdm::kPassthruMax), 0, 0, big.data()); }},
      {"SDGetDataPassthru2 (length)", isdm::kPassthruMax + 1, UINT32_MAX,
       [&](std::uint64_t v) {
         return SDGetDataPassthru2(kOlder, 0, past(v, isdm::kPassthruMax), 0, 0, big.data(), 0);
       }},
      {"SDSetDataPassthru (length)", isdm::kPassthruMax + 1, UINT32_MAX,
       [&](std::uint64_t v) { return SDSetDataPassthru(kOlder, 0, past(v, isdm::kPassthruMax), 0, 0, big.data()); }},
      {"SDSetDataPassthru2 (length)", isdm::kPassthruMax + 1, UINT32_MAX,
       [&](std::uint64_t v) {
         return SDSetDataPassthru2(kOlder, 0, past(v, isdm::kPassthruMax), 0, 0, big.data(), 0);
       }},
      {"SDSendIOCB (command length)", isdm::kIocbDataMax + 1, UINT32_MAX,
       [&](std::uint64_t v) {
         // The space for the answer, kept at a modest 64 and set for each call because it is
         // passed by address. The command length is the bad number here.
         std::uint32_t room = 64;
         return SDSendIOCB(kOlder, big.data(), 0, 0, past(v, isdm::kIocbDataMax), big.data(), &room, big.data() + 4096);
       }},
      {"SDSendIOCB (data length)", isdm::kIocbDataMax + 1, UINT32_MAX,
       [&](std::uint64_t v) {
         // Now the data length is under test and the command is a proper one of six bytes. The
         // number goes in through the address of a local, so what the call writes back is dropped.
         std::uint32_t room = past(v, isdm::kIocbDataMax);
         return SDSendIOCB(kOlder, big.data(), 0, 0, 6, cdb, &room, big.data() + 4096);
       }},
  });
  // Data lengths the request cannot state.
  run({
      {"SDSendScsiPassThruiSCSI (data-in length)", 0xFFFFFFFFu - 255, UINT32_MAX,
       [&](std::uint64_t v) -> SDMGT_STATUS {
         // run() tries 256 on each row, but that is an ordinary length here. The closure answers
         // with a refusal without making the call, so the row passes on the numbers that matter.
         if (v == 256) return SDMGT_INVALID_PARAMETER;  // a length the request can state
         // The first bad length is 0xFFFFFF00. Adding 256 to it gives exactly 2^32, which 32 bits
         // hold as 0, so a request size that adds a header of that much or more wraps to something
         // small. data has just 64 bytes, so the refusal has to come before the buffer is used.
         return SDSendScsiPassThruiSCSI(kOlder, &lun, cdb, 6, nullptr, 0, data, static_cast<std::uint32_t>(v), nullptr, 0);
       }},
      {"SDSendScsiPassThruiSCSI (data-out length)", 0xFFFFFFFFu - 255, UINT32_MAX,
       [&](std::uint64_t v) -> SDMGT_STATUS {
         if (v == 256) return SDMGT_INVALID_PARAMETER;
         // The same lengths in the other direction. Here data is the source, so a length that
         // slipped through would make the call read far past its 64 bytes.
         return SDSendScsiPassThruiSCSI(kOlder, &lun, cdb, 6, data, static_cast<std::uint32_t>(v), nullptr, 0, nullptr, 0);
       }},
  });
  // The RAM entry list of the older port's 256 entries.
  constexpr std::size_t kEntries = 256, kGuardEntries = 4;
  // The second size claims room for 257 entries, one more than exists: a call that clears or fills
  // by the claimed size would touch the first guard entry. The third claims 1024 entries and the
  // first almost 4 GiB, which would run through the whole guard.
  for (std::uint64_t bytes : {std::uint64_t{0xFFFFFFFF}, std::uint64_t{(kEntries + 1) * sizeof(DEVICEENTRYISCSI)},
                              std::uint64_t{4 * kEntries * sizeof(DEVICEENTRYISCSI)}}) {
    SCOPED_TRACE("SDGetRamDDBs (buffer bytes) " + std::to_string(bytes));
    std::vector<DEVICEENTRYISCSI> list(kEntries + kGuardEntries);
    // Fills just the last four entries with a byte that is not zero, so that clearing them shows
    // as clearly as writing an entry there. The first 256 are left as constructed, since the call
    // may write them.
    std::memset(static_cast<void*>(list.data() + kEntries), 0x5a, kGuardEntries * sizeof(DEVICEENTRYISCSI));
    std::uint32_t count = 0;
    // The status is not looked at: whether the call accepts such a size is left open, and the
    // guard and the count decide the test.
    SDGetRamDDBs(kOlder, &count, static_cast<std::uint32_t>(bytes), list.data());
    const auto* guard = reinterpret_cast<const std::uint8_t*>(list.data() + kEntries);
    // Counts the guard bytes that still hold the fill and expects the full number, so one changed
    // byte is enough to fail.
    EXPECT_EQ(std::count(guard, guard + kGuardEntries * sizeof(DEVICEENTRYISCSI), 0x5a),
              static_cast<std::ptrdiff_t>(kGuardEntries * sizeof(DEVICEENTRYISCSI)));
    // The count must not claim more entries than the list holds, because a caller would walk the
    // list by it and read past the end.
    EXPECT_LE(count, kEntries);
  }
}

}  // namespace
