// The SNIA SCSI handlers and the FCP target mapping against a scripted
// driver: the command blocks they send, the LUN they address, what the
// caller gets back of sense and status, and how REPORT LUNS data and the
// driver's target list become mapping entries.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_driver.h"
#include "zv/bytes.h"
#include "debug/zv_dbg.h"
#include "fabric/zv_api_scsi.h"
#include "snia/zv_sniaapi.h"

namespace {

// Handle 1 is the port the handlers are given here, while the pass-through test uses 9 as a handle
// that must be refused.
constexpr HBA_HANDLE kPort = 1;
constexpr HBA_WWN kTarget = {{0x21, 0, 0, 0, 0, 0, 0, 0x01}};
// A non-zero fill for caller buffers: a byte still holding 0xEE was not written, which a zero fill
// could not tell from a cleared one.
constexpr std::uint8_t kUntouched = 0xEE;

// The bytes are copied rather than shifted into place, so b0 is first in memory whatever the
// host's byte order. fc_lun(0x40, 5) is the eight bytes 40 05 00 00 00 00 00 00.
HBA_UINT64 fc_lun(std::uint8_t b0, std::uint8_t b1) {
  const std::uint8_t b[8] = {b0, b1};
  HBA_UINT64 v;
  std::memcpy(&v, b, 8);
  return v;
}

// What the scripted driver saw and answers.
struct Driver {
  // Zero lets the port name lookup succeed; the SCSI handlers must stop at other values.
  std::uint32_t address_status = 0;
  std::uint32_t scsi_status = 0;        // driver status of a pass-through
  std::uint32_t scsi_detail = 0;        // the SCSI status byte with it
  std::vector<std::uint8_t> sense;      // sent with a check condition
  // Serves each command except a REPORT LUNS whose target has its own entry in luns_of_target.
  std::vector<std::uint8_t> data;       // data in, for every command
  std::vector<std::uint8_t> target_list;  // callback 46's answer
  // Counts down by one per failing call, so 1 fails only the first pass of a mapping and 2 fails
  // both.
  std::uint32_t target_list_failures = 0;  // calls of callback 46 that fail first
  std::map<std::uint8_t, std::vector<std::uint8_t>> luns_of_target;  // REPORT LUNS by target id

  std::vector<std::vector<std::uint8_t>> cdbs;
  std::vector<EXT_SCSI_ADDR> addresses;
  std::uint64_t lookups = 0;

  // The callback holds a pointer to this object and reads the fields at call time. A test can
  // therefore change the script between calls without installing again, but the object must
  // outlive the installed callback.
  void install() {
    fake::answer = [this](std::uint64_t id, std::span<std::uint8_t> record) {
      if (id == ZV_WWPN_TO_SCSIADDR) {
        auto& r = *reinterpret_cast<zv_wwpn_to_scsiaddr_cb*>(record.data());
        ++lookups;
        r.status = address_status;
        // The target number is the last byte of the port name, so kTarget resolves to target 1.
        // The LUN 0x55 matches no expected LUN: a handler that forgot to put its own LUN into the
        // address would be caught.
        r.scsi_addr = {0, r.wwpn[7], 0x55};
      } else if (id == ZV_SCSI_PASSTHRU) {
        auto& r = *reinterpret_cast<zv_scsi_passthru_cb*>(record.data());
        // Copies exactly CdbLength bytes, so comparing the vectors later checks the length of the
        // block as well as its contents.
        cdbs.emplace_back(r.pt.Cdb, r.pt.Cdb + r.pt.CdbLength);
        addresses.push_back(r.pt.TargetAddr);
        r.status = scsi_status;
        r.detailStatus = scsi_detail;
        // Status 15 with detail 2 is the check condition. It delivers sense only: the data length
        // becomes 0 and the scripted data is skipped.
        if (scsi_status == 15 && scsi_detail == 2) {
          std::memcpy(r.pt.SenseData, sense.data(), sense.size());
          r.pt.SenseLength = static_cast<std::uint16_t>(sense.size());
          r.pt.length = 0;
          return;
        }
        std::vector<std::uint8_t> in = data;
        if (r.pt.Cdb[0] == 0xA0 && luns_of_target.count(static_cast<std::uint8_t>(r.pt.TargetAddr.Target)))
          in = luns_of_target[static_cast<std::uint8_t>(r.pt.TargetAddr.Target)];
        // The length is the buffer's capacity on the way in and the bytes delivered on the way
        // out. With a capacity of 64 and 10 scripted bytes, 10 are copied and 10 is reported.
        const std::uint32_t n = std::min<std::uint32_t>(r.pt.length, static_cast<std::uint32_t>(in.size()));
        // With no data scripted the vector may have a null pointer, which memcpy must not be given
        // even for zero bytes.
        if (n != 0) std::memcpy(r.pt.data_buffer, in.data(), n);
        r.pt.length = n;
      } else if (id == ZV_GET_LUN_BY_Q) {
        auto& r = *reinterpret_cast<zv_get_lun_by_q_cb*>(record.data());
        // A scripted failure leaves the response buffer and its length as they came.
        if (target_list_failures != 0) {
          --target_list_failures;
          r.status = 9;
          return;
        }
        // A list longer than the caller's buffer is cut to fit, and the length tells how much was
        // delivered.
        const std::uint32_t n = std::min<std::uint32_t>(r.response_length, static_cast<std::uint32_t>(target_list.size()));
        std::memcpy(r.response_buffer, target_list.data(), n);
        r.response_length = n;
        r.status = 0;
      }
    };
  }
};

class SniaScsiWire : public testing::Test {
 protected:
  void SetUp() override {
    fake::open_port();
    d_.install();
  }
  // The callback points into d_, which is destroyed with the fixture, so it has to be removed
  // first.
  void TearDown() override { fake::answer = nullptr; }
  Driver d_;
};

TEST_F(SniaScsiWire, TheCommandBlocksAndTheLunTheyAddress) {
  std::uint8_t buf[1024];
  // Worked values: a 1024-byte buffer gives 255, the most the one-byte length can hold; LUN 9
  // keeps its low three bits, 1, which shifted left by five make 0x20; 100 bytes appear as 0x64 at
  // the end of a four-byte big-endian length. The first LUN byte 1 does not reach the driver's
  // LUN, which stays 5, while 0x40 does and makes 0x4005.
  struct Case {
    const char* what;
    std::function<HBA_STATUS()> call;
    std::vector<std::uint8_t> cdb;
    std::uint16_t lun;
  } cases[] = {
      {"INQUIRY without EVPD drops the page",
       [&] { return zvhba_SendScsiInquiry(kPort, kTarget, fc_lun(0, 5), 0, 0x83, buf, 36, nullptr, 0); },
       {0x12, 0, 0, 0, 36, 0}, 5},
      {"INQUIRY with EVPD 3 sends bit 0 and the page",
       [&] { return zvhba_SendScsiInquiry(kPort, kTarget, fc_lun(1, 5), 3, 0x83, buf, 1024, nullptr, 0); },
       {0x12, 1, 0x83, 0, 255, 0}, 5},
      {"INQUIRY V2 sends bytes 1 and 2 as given",
       [&] {
         HBA_UINT32 size = 96;
         return zvhba_ScsiInquiryV2(kPort, kTarget, kTarget, fc_lun(0x40, 5), 0x03, 0x80, buf, &size, nullptr,
                                    nullptr, nullptr);
       },
       {0x12, 0x03, 0x80, 0, 96, 0}, 0x4005},
      {"READ CAPACITY keeps three bits of the LUN in byte 1",
       [&] { return zvhba_SendReadCapacity(kPort, kTarget, fc_lun(0, 9), buf, 8, nullptr, 0); },
       {0x25, 0x20, 0, 0, 0, 0, 0, 0, 0, 0}, 9},
      {"REPORT LUNS carries the buffer size, to LUN 0",
       [&] { return zvhba_SendReportLUNs(kPort, kTarget, buf, 100, nullptr, 0); },
       {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case so that the count of one below covers this call alone.
    d_.cdbs.clear();
    d_.addresses.clear();
    ASSERT_EQ(c.call(), HBA_STATUS_OK);
    // Must stop the test on a mismatch, since the next lines index the first element.
    ASSERT_EQ(d_.cdbs.size(), 1u);
    EXPECT_EQ(d_.cdbs[0], c.cdb);
    EXPECT_EQ(d_.addresses[0].Lun, c.lun);
    EXPECT_EQ(d_.addresses[0].Target, 0x01) << "the target the port name resolved to";
  }
}

// Every SCSI handler answers a failed lookup with the driver status's
// meaning; a status that means success (pending, overrun) still fails.
TEST_F(SniaScsiWire, AnAddressLookupThatFailsSendsNothing) {
  std::uint8_t buf[64];
  // Pairs of the driver's lookup status and the result all six handlers must return for it.
  const std::pair<std::uint32_t, HBA_STATUS> cases[] = {
      {1, HBA_STATUS_ERROR},       {2, HBA_STATUS_ERROR_BUSY}, {3, HBA_STATUS_ERROR}, {5, HBA_STATUS_ERROR},
      {7, HBA_STATUS_ERROR},       {8, HBA_STATUS_ERROR},      {9, HBA_STATUS_ERROR_ILLEGAL_INDEX},
      {22, HBA_STATUS_ERROR_UNAVAILABLE}};
  for (const auto& [status, expected] : cases) {
    SCOPED_TRACE(status);
    d_.address_status = status;
    d_.cdbs.clear();
    HBA_UINT32 size = sizeof buf;
    HBA_UINT32 sense_size = 0;
    HBA_UINT8 scsi = 0;
    EXPECT_EQ(zvhba_SendScsiInquiry(kPort, kTarget, 0, 0, 0, buf, 36, nullptr, 0), expected);
    EXPECT_EQ(zvhba_SendReadCapacity(kPort, kTarget, 0, buf, 8, nullptr, 0), expected);
    EXPECT_EQ(zvhba_SendReportLUNs(kPort, kTarget, buf, 64, nullptr, 0), expected);
    EXPECT_EQ(zvhba_ScsiInquiryV2(kPort, kTarget, kTarget, 0, 0, 0, buf, &size, nullptr, nullptr, nullptr), expected);
    // The V2 forms take the size by pointer and may change it, so the next call starts from the
    // full buffer again.
    size = sizeof buf;
    EXPECT_EQ(zvhba_ScsiReadCapacityV2(kPort, kTarget, kTarget, 0, buf, &size, &scsi, nullptr, &sense_size), expected);
    EXPECT_EQ(zvhba_ScsiReportLUNsV2(kPort, kTarget, kTarget, buf, &size, &scsi, nullptr, &sense_size), expected);
    EXPECT_TRUE(d_.cdbs.empty());
  }
}

// The same check condition is reported differently: the INQUIRY handlers return the check
// condition status, while REPORT LUNS and READ CAPACITY V2 return a plain error.
TEST_F(SniaScsiWire, CheckConditionsAndTheSenseTheCallerGets) {
  d_.scsi_status = 15;
  d_.scsi_detail = 2;
  // Thirteen bytes, shorter than the caller's 32. The non-zero values at positions 2 and 12 are
  // the ones checked, and the length itself must come back through ssize.
  d_.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x25};
  std::uint8_t buf[64];
  std::uint8_t sense[32];

  // Refilled before the call so that sense left by an earlier one cannot satisfy the checks.
  std::memset(sense, kUntouched, sizeof sense);
  EXPECT_EQ(zvhba_SendScsiInquiry(kPort, kTarget, 0, 0, 0, buf, 36, sense, sizeof sense),
            HBA_STATUS_SCSI_CHECK_CONDITION);
  EXPECT_EQ(sense[2], 0x05);
  EXPECT_EQ(sense[12], 0x25);

  std::memset(sense, kUntouched, sizeof sense);
  EXPECT_EQ(zvhba_SendReportLUNs(kPort, kTarget, buf, 64, sense, sizeof sense), HBA_STATUS_ERROR);
  EXPECT_EQ(sense[2], 0x05) << "the sense reaches the caller";
  EXPECT_EQ(sense[31], 0) << "the rest of the caller's sense is cleared";

  HBA_UINT32 rsize = 64, ssize = sizeof sense;
  // 0x77 is neither the initial zero nor the expected 2, so both a write and its absence can be
  // seen.
  HBA_UINT8 status = 0x77;
  std::memset(sense, kUntouched, sizeof sense);
  EXPECT_EQ(zvhba_ScsiInquiryV2(kPort, kTarget, kTarget, 0, 0, 0, buf, &rsize, &status, sense, &ssize),
            HBA_STATUS_SCSI_CHECK_CONDITION);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(ssize, 13u) << "the sense length comes back";

  status = 0x77;
  rsize = 8;
  EXPECT_EQ(zvhba_ScsiReadCapacityV2(kPort, kTarget, kTarget, 0, buf, &rsize, &status, sense, &ssize),
            HBA_STATUS_ERROR);
  EXPECT_EQ(status, 0x77) << "this form never writes the SCSI status";
  // The driver answered with length 0, yet the caller's size keeps its 8 on this failure.
  EXPECT_EQ(rsize, 8u);

  // A success clears the caller's sense of REPORT LUNS.
  d_.scsi_status = 8;  // data underrun counts as success
  d_.scsi_detail = 0;
  // Ten bytes: the eight-byte header and the first two bytes of one entry. The 1 at position 9
  // shows that the data reached the caller although the driver reported an underrun.
  d_.data = {0, 0, 0, 8, 0, 0, 0, 0, 0, 1};
  std::memset(sense, kUntouched, sizeof sense);
  rsize = 64;
  ssize = sizeof sense;
  status = 0x77;
  EXPECT_EQ(zvhba_ScsiReportLUNsV2(kPort, kTarget, kTarget, buf, &rsize, &status, sense, &ssize), HBA_STATUS_OK);
  EXPECT_EQ(sense[0], 0);
  EXPECT_EQ(status, 0x77);
  EXPECT_EQ(buf[9], 1);
}

TEST_F(SniaScsiWire, ThePassThroughRefusesBeforeTheDriverSeesIt) {
  // One byte longer than the longest block accepted, so the refused length still lies within the
  // array.
  const std::uint8_t cdb[17] = {0x12};
  std::uint8_t buf[36];
  const std::uint32_t size = sizeof buf;
  const EXT_SCSI_ADDR addr{0, 1, 0};
  EXPECT_EQ(zv::fcdrv::zvhba_SendScsiPassThru(kPort, addr, cdb, 17, nullptr, 0, buf, &size, nullptr, 0),
            HBA_STATUS_ERROR);
  // A null buffer with a size of 36 is refused even though the CDB length is valid.
  EXPECT_EQ(zv::fcdrv::zvhba_SendScsiPassThru(kPort, addr, cdb, 6, nullptr, 0, nullptr, &size, nullptr, 0),
            HBA_STATUS_ERROR);
  EXPECT_EQ(zv::fcdrv::zvhba_SendScsiPassThru(9, addr, cdb, 6, nullptr, 0, buf, &size, nullptr, 0),
            HBA_STATUS_ERROR_INVALID_HANDLE);
  EXPECT_TRUE(d_.cdbs.empty());
  // The limit is inclusive: 16 bytes pass. This call also shows that the recorder works, so the
  // empty list above means that nothing was sent.
  EXPECT_EQ(zv::fcdrv::zvhba_SendScsiPassThru(kPort, addr, cdb, 16, nullptr, 0, buf, &size, nullptr, 0),
            HBA_STATUS_OK);
  EXPECT_EQ(d_.cdbs.size(), 1u);
}

// ---- Target mapping ---------------------------------------------------------------

struct Target {
  // Ends up in the target number, the last byte of the port name and the last byte of the port ID,
  // so an entry can be traced to its target.
  std::uint8_t id;
  // The limit the driver's list states for this target; a longer REPORT LUNS answer is cut to it.
  std::uint16_t lun_count;
  std::uint8_t dev_type;
  std::uint8_t loop_id;
  // Positions not named here stay zero, and a LUN found there gets no mapping entry.
  std::vector<std::uint16_t> enabled;  // positions in Data
};

// Builds a 32-byte header followed by one record per target. A claimed count of 0 means the true
// number; another value lets the header promise more records than follow.
std::vector<std::uint8_t> target_list(const std::vector<Target>& ts, std::uint16_t claimed = 0) {
  std::vector<std::uint8_t> out(32 + ts.size() * sizeof(TGT_LUN_DATA_ENTRY), 0);
  zv::write_le<std::uint16_t>(out, 2, claimed != 0 ? claimed : static_cast<std::uint16_t>(ts.size()));
  for (std::size_t i = 0; i < ts.size(); ++i) {
    TGT_LUN_DATA_ENTRY e{};
    std::memset(e.NodeName, 0x20, 8);
    // All targets share kTarget's name except for the last byte, which the next line replaces with
    // the ID.
    std::memcpy(e.PortName, kTarget.wwn, 8);
    e.PortName[7] = ts[i].id;
    e.LunCount = ts[i].lun_count;
    e.BusNumber = 0;
    e.TargetId = ts[i].id;
    e.DevType = ts[i].dev_type;
    e.LoopId = ts[i].loop_id;
    const std::uint8_t pid[4] = {0, 0x01, 0x05, ts[i].id};
    std::memcpy(e.PortId, pid, 4);
    for (std::uint16_t p : ts[i].enabled) e.Data[p] = 0x80;
    std::memcpy(out.data() + 32 + i * sizeof e, &e, sizeof e);
  }
  return out;
}

// REPORT LUNS data claiming `claimed` LUNs, with these entries.
std::vector<std::uint8_t> lun_report(const std::vector<std::array<std::uint8_t, 2>>& luns, std::uint32_t claimed = 0) {
  std::vector<std::uint8_t> out(8 + 8 * luns.size(), 0);
  // The header holds a length in bytes, not a count: ten LUNs give 80, and a claim of 10000 gives
  // 80000 however few entries follow.
  zv::write_be<std::uint32_t>(out, 0, 8 * (claimed != 0 ? claimed : static_cast<std::uint32_t>(luns.size())));
  for (std::size_t i = 0; i < luns.size(); ++i) {
    out[8 + 8 * i] = luns[i][0];
    out[9 + 8 * i] = luns[i][1];
  }
  return out;
}

// Runs one mapping call in a buffer of the given capacity. The count field carries the capacity in
// and the total out, so total may exceed the size of the returned vector. Entries the handler did
// not write still hold 0xEE.
std::vector<HBA_FCPSCSIENTRY> mapping(HBA_UINT32 capacity, HBA_STATUS& rc, HBA_UINT32& total) {
  std::vector<std::uint8_t> raw(sizeof(HBA_FCPTARGETMAPPING) + capacity * sizeof(HBA_FCPSCSIENTRY), kUntouched);
  auto* m = reinterpret_cast<HBA_FCPTARGETMAPPING*>(raw.data());
  m->NumberOfEntries = capacity;
  rc = zvhba_GetFcpTargetMapping(kPort, m);
  total = m->NumberOfEntries;
  return {m->entry, m->entry + capacity};
}

TEST_F(SniaScsiWire, MappingEntriesComeFromEnabledLunsOnly) {
  d_.target_list = target_list({
      {1, 4, 0x0A, 0x81, {0, 1, 2, 3, 7}},  // a fabric target that lists only 4 of the LUNs it reports
      {2, 5, 0x02, 0, {0x105, 3}},          // a loop target, flat and logical-unit addressing
  });
  // Ten LUNs are reported but the target lists 4, so 0 to 3 remain and the enabled position 7 is
  // never reached.
  d_.luns_of_target[1] = lun_report({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}});
  // 0x4105 is found at position 0x105 and 0x8023 at position 3; 0x4106 has no enabled position and
  // is dropped. With the four LUNs of target 1 that makes six entries.
  d_.luns_of_target[2] = lun_report({{0x41, 0x05}, {0x41, 0x06}, {0x80, 0x23}});
  HBA_STATUS rc;
  HBA_UINT32 total;
  const auto e = mapping(8, rc, total);
  ASSERT_EQ(rc, HBA_STATUS_OK);
  ASSERT_EQ(total, 6u);
  // The OS LUN is the first two LUN bytes with the addressing bits kept, not the position used to
  // look it up in Data.
  const std::uint32_t luns[] = {0, 1, 2, 3, 0x4105, 0x8023};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i].ScsiId.ScsiOSLun, luns[i]) << i;
  EXPECT_EQ(e[0].ScsiId.ScsiTargetNumber, 1u);
  EXPECT_EQ(e[0].ScsiId.OSDeviceName[0], 0);
  // Only the terminator of the empty device name is written; the rest of the field is left alone.
  EXPECT_EQ(e[0].ScsiId.OSDeviceName[1], static_cast<char>(kUntouched));
  // The fabric target's address is its port ID from the list. The loop target's is derived from
  // its loop ID, although the list also carries a port ID for it.
  const std::uint8_t fabric[4] = {0, 0x01, 0x05, 1}, loop[4] = {0, 0, 0, 0xEF};
  EXPECT_EQ(std::memcmp(&e[0].FcpId.FcId, fabric, 4), 0);
  EXPECT_EQ(std::memcmp(&e[4].FcpId.FcId, loop, 4), 0) << "loop ID 0 is AL_PA 0xEF";
  const std::uint8_t lun4105[8] = {0x41, 0x05};
  EXPECT_EQ(std::memcmp(&e[4].FcpId.FcpLun, lun4105, 8), 0) << "the entry's bytes in SCSI order";
  EXPECT_EQ(e[4].FcpId.PortWWN.wwn[7], 2);
  EXPECT_EQ(e[6].ScsiId.ScsiOSLun, 0xEEEEEEEEu) << "nothing past the entries found";
}

TEST_F(SniaScsiWire, TheTotalIsTheEntriesFoundWhenOnlyTheCountingPassFails) {
  d_.target_list = target_list({{1, 4, 0x0A, 0x81, {0, 1, 2}}, {2, 4, 0x0A, 0x82, {0, 1}}});
  d_.luns_of_target[1] = lun_report({{0, 0}, {0, 1}, {0, 2}});
  d_.luns_of_target[2] = lun_report({{0, 0}, {0, 1}});
  // The first request for the list fails and the second succeeds, so the total has to come from
  // the entries written: three for target 1 and two for target 2.
  d_.target_list_failures = 1;
  HBA_STATUS rc;
  HBA_UINT32 total;
  const auto e = mapping(8, rc, total);
  ASSERT_EQ(rc, HBA_STATUS_OK);
  EXPECT_EQ(total, 5u) << "the caller reads as many entries as were written";
  EXPECT_EQ(e[4].ScsiId.ScsiTargetNumber, 2u);

  // Both passes failing is a failure, whatever count stands.
  d_.target_list_failures = 2;
  // Two scripted failures use up both passes, so no list is obtained at all.
  mapping(8, rc, total);
  EXPECT_EQ(rc, HBA_STATUS_ERROR);
}

TEST_F(SniaScsiWire, CapacityAndClaimedCountsAreBounded) {
  d_.target_list = target_list({{1, 0xFFFF, 0x0A, 0x81, {}}});
  // The target claims 10000 LUNs: 4096 are read, all enabled.
  std::vector<std::array<std::uint8_t, 2>> many;
  // The shift binds tighter than the OR, so n = 2 gives 40 02 and n = 4095 gives 4F FF.
  for (std::uint16_t n = 0; n < 4096; ++n) many.push_back({static_cast<std::uint8_t>(0x40 | n >> 8), static_cast<std::uint8_t>(n)});
  d_.luns_of_target[1] = lun_report(many, 10000);
  // A target limit of 0xFFFF lies above the 4096 cap, so it is the cap alone that decides the
  // total.
  auto list = target_list({{1, 0xFFFF, 0x0A, 0x81, {}}});
  TGT_LUN_DATA_ENTRY* t = reinterpret_cast<TGT_LUN_DATA_ENTRY*>(list.data() + 32);
  // Enables every position, so no LUN is dropped for being disabled.
  std::memset(t->Data, 0x80, sizeof t->Data);
  d_.target_list = list;

  HBA_STATUS rc;
  HBA_UINT32 total;
  // With no room for entries the call still reports the full total, which tells a caller how much
  // to allocate.
  mapping(0, rc, total);
  EXPECT_EQ(rc, HBA_STATUS_ERROR_MORE_DATA);
  EXPECT_EQ(total, 4096u);
  const auto e = mapping(3, rc, total);
  EXPECT_EQ(rc, HBA_STATUS_ERROR_MORE_DATA);
  EXPECT_EQ(total, 4096u);
  // Entries are filled in report order up to the capacity, so the third is the LUN 40 02.
  EXPECT_EQ(e[2].ScsiId.ScsiOSLun, 0x4002u);

  // A list claiming more targets than it can hold is read as far as it goes.
  d_.target_list = target_list({{1, 2, 0x0A, 0x81, {0, 1}}}, 0xFFFF);
  d_.luns_of_target[1] = lun_report({{0, 0}, {0, 1}});
  mapping(4, rc, total);
  EXPECT_EQ(rc, HBA_STATUS_OK);
  EXPECT_EQ(total, 2u);

  // V2: the same total and entries, the LUIDs untouched.
  std::vector<std::uint8_t> raw(sizeof(HBA_FCPTARGETMAPPINGV2) * 2, kUntouched);
  auto* m2 = reinterpret_cast<HBA_FCPTARGETMAPPINGV2*>(raw.data());
  m2->NumberOfEntries = 1;
  EXPECT_EQ(zvhba_FcpTargetMappingV2(kPort, kTarget, m2), HBA_STATUS_ERROR_MORE_DATA);
  EXPECT_EQ(m2->NumberOfEntries, 2u);
  EXPECT_EQ(m2->entry[0].ScsiId.ScsiOSLun, 0u);
  EXPECT_EQ(static_cast<std::uint8_t>(m2->entry[0].LUID.buffer[0]), kUntouched);
  // A capacity whose entries no allocation can hold.
  m2->NumberOfEntries = 0xFFFFFFFF;
  EXPECT_EQ(zvhba_FcpTargetMappingV2(kPort, kTarget, m2), HBA_STATUS_ERROR);
  // On this failure the count is left as the caller set it, not replaced by the total of 2.
  EXPECT_EQ(m2->NumberOfEntries, 0xFFFFFFFFu);
}

// The lines that say what was asked: the target and LUN of a command, the
// length of a CDB refused, the LUN counts a mapping cuts.
TEST_F(SniaScsiWire, TheDebugLinesNameTheNumbersTheyConcern) {
  // The level is a global, so it is put back to 0 below, before the checks, to keep later tests
  // quiet.
  zv_debug = ZV_DEBUG_LEVEL_2 | ZV_DEBUG_LEVEL_3;
  testing::internal::CaptureStderr();
  std::uint8_t cdb[17] = {0x12};
  std::uint8_t buf[36];
  std::uint32_t size = sizeof buf;
  const EXT_SCSI_ADDR addr{0, 1, 3};
  zv::fcdrv::zvhba_SendScsiPassThru(kPort, addr, cdb, 6, nullptr, 0, buf, &size, nullptr, 0);
  zvfcapi_send_scsipt_n(fake::open_port(), &addr, cdb, 17, nullptr, 0, buf, &size, nullptr, nullptr, nullptr);
  const EXT_FC_SCSI_ADDR fc_addr{};
  // The stated length of 20 exceeds the 17-byte array, so this call relies on the length being
  // refused before the block is read.
  zvfcapi_send_fc_scsipt_n(fake::open_port(), &fc_addr, cdb, 20, nullptr, 0, buf, size, nullptr, nullptr, nullptr);
  // One target reports more LUNs than any list holds, one more than it has.
  d_.target_list = target_list({{1, 0xFFFF, 0x0A, 0x81, {0}}, {2, 4, 0x0A, 0x81, {0}}});
  // The claim of 10000 is first cut to 4096. That is below this target's 0xFFFF, so no second cut
  // is logged, which the last check confirms.
  d_.luns_of_target[1] = lun_report({{0, 0}}, 10000);
  // Ten LUNs are under the 4096 cap but over this target's 4, so only the second kind of cut is
  // logged.
  d_.luns_of_target[2] = lun_report({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}});
  HBA_STATUS rc;
  HBA_UINT32 total;
  // The status and total are ignored here; the call is made for the lines it logs.
  mapping(1, rc, total);
  zv_debug = 0;
  const std::string out = testing::internal::GetCapturedStderr();
  for (const char* line : {"zvhba_SendScsiPassThru(1) entered. Tgt=1 LUN=3\n",
                           "zvfcapi_send_scsipt_n(1): Invalid cdb length=17\n",
                           "zvfcapi_send_fc_scsipt_n(1): Invalid cdb length=20\n",
                           "zvfcapi_check_all_entries(1): RLC returned lun_cnt=10000, reduced to 4096\n",
                           "zvfcapi_check_all_entries(1): current RLC lun_cnt=10, reduced to 4\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  EXPECT_EQ(out.find("current RLC lun_cnt=4096"), std::string::npos) << "a count within the target's is kept";
}

}  // namespace
