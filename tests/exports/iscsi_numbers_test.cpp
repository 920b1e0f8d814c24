// Every exported call of the iSCSI device library that takes a port handle,
// a device-database or CHAP index, a portal, IP-state or flash-region index,
// on the test hosts' ports: -1, one past the end, 256 and the largest value
// of the argument's type are each refused and change nothing the host keeps
// (its flash and the driver's store). None reads or writes another entry.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "roads.h"
#include "sddump.h"
#include "sdprops.h"
#include "state_signature.h"
#include "zv/paths.h"
#include "zvutil.h"

namespace {

using namespace iscsitest;

struct Row {
  const char* name;
  std::uint64_t end;  // one past the last valid number
  std::uint64_t max;  // the largest value of the argument's type
  std::function<SDMGT_STATUS(std::uint64_t)> call;
};

class IscsiNumbers : public Roads {
 protected:
  static std::string state_dir() {
    const char* set = std::getenv("ZV_SIM_STATE");
    return set != nullptr && *set != '\0' ? set : zv::sys_path("/var/tmp/zvsim");
  }
  void run(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      const std::uint64_t minus_one = r.max == INT32_MAX ? std::uint64_t{0xFFFFFFFF} : r.max;
      for (std::uint64_t v : {minus_one, r.end, std::uint64_t{256}, r.max}) {
        SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
        const zvtest::StateSignature before = zvtest::state_signature(state_dir());
        EXPECT_NE(r.call(v), SDMGT_NONE);
        const zvtest::StateSignature after = zvtest::state_signature(state_dir());
        EXPECT_EQ(after, before) << "the host's state changed: " << zvtest::changed_files(before, after);
      }
    }
  }
};

TEST_F(IscsiNumbers, PortHandlesAndTableIndexes) {
  // The older port: 256 device-database entries in RAM, 64 flash slots, 128
  // CHAP entries.
  const SDMGT_HANDLE d = kOlder;
  road(d, Road::mailbox);
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  const auto i32 = [](std::uint64_t v) { return static_cast<std::int32_t>(v); };
  CHAPENTRYISCSI chap{};
  std::memcpy(chap.ChapName, "someone", 7);
  std::memcpy(chap.ChapSecret, "a-secret-of-12", 14);
  chap.ChapSecretLength = 14;
  DEVICEENTRYISCSI ddb{};
  std::uint8_t record[4096];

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
  const SDMGT_HANDLE d = kOlder;
  road(d, Road::mailbox);
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  std::vector<CHAPENTRYISCSI> chaps(300);
  std::memcpy(chaps[0].ChapName, "someone", 7);
  run({
      // 128 CHAP entries on the older port.
      {"SDGetCHAPTable (count)", 129, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t count = u32(v);
         return SDGetCHAPTable(d, chaps.data(), &count);
       }},
      {"SDSetCHAPTable (count)", 129, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t count = u32(v);
         return SDSetCHAPTable(d, chaps.data(), &count);
       }},
      {"SDOpenDeviceiSCSI (instance)", 256, UINT32_MAX,
       [&](std::uint64_t v) {
         SDMGT_HANDLE h = 0;
         return SDOpenDeviceiSCSI(u32(v), &h);
       }},
  });
}

}  // namespace
