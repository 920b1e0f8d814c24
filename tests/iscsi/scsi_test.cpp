// SCSI commands to the LUNs of a target: REPORT LUNS and the INQUIRY scan
// that stands in for it, and the LUN's size in megabytes, on both roads.
#include <cstring>

#include "roads.h"
#include "sddiag.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;

// Sends REPORT LUNS, INQUIRY and READ CAPACITY to one simulated target and checks the caller's
// buffers, the status and how many SCSI requests the target saw. A test picks the way in with
// road(), then describes the target's LUNs and answers through IscsiSessions before making the
// call. IscsiSessions::reset() drops both that description and the recorded requests, so it has to
// come before the settings, and the request counts hold for one call only.
constexpr std::uint16_t kTarget = 3;
constexpr SCSIADDRISCSI kLun0{0, kTarget, 0};

std::uint32_t be32(const std::uint8_t* p) {
  // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
  // shifted into the sign bit.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

class Scsi : public Roads {};

TEST_F(Scsi, ReportLunsAndTheInquiryScan) {
  struct Case {
    const char* what;
    // The sense key with which the target refuses REPORT LUNS, 0 meaning that it answers. Only key
    // 5, illegal request, leads to the scan.
    std::uint8_t refuse_key;
    std::uint32_t buffer;
    SDMGT_STATUS want;
    // The length covers the whole list, not the part that fitted: three LUNs of 8 bytes give 24
    // even when a 24-byte buffer has room for the 8-byte header and two entries.
    std::uint32_t list_length;
    std::vector<std::uint8_t> entries;  // byte 1 of each entry written
  } cases[] = {
      {"the target's own list", 0, 64, 0, 24, {0, 3, 7}},
      {"illegal request: built by a scan", 5, 64, SDMGT_API_BUILT_DATA, 24, {0, 3, 7}},
      {"a buffer for two", 5, 24, SDMGT_BUFFER_TOO_SMALL, 24, {0, 3}},
      {"another sense key is the target's answer", 6, 64, SDMGT_SCSISTAT_CHECK_CONDITION, 0, {}},
  };
  for (Road r : {Road::mailbox, Road::library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name_of(r)) + ": " + c.what);
      road(kGen2, r);
      IscsiSessions::reset();
      IscsiSessions::set_target_luns(kGen2Fn, kTarget, {0, 3, 7}, c.refuse_key);
      std::vector<std::uint8_t> list(c.buffer, 0xCC);
      std::vector<std::uint8_t> sense(32, 0xCC);
      EXPECT_EQ(SDSendScsiReportLunsCmdiSCSI(kGen2, &kLun0, list.data(), c.buffer, sense.data(), 32), c.want);
      if (c.want == SDMGT_SCSISTAT_CHECK_CONDITION) {
        EXPECT_EQ(sense[2] & 0x0F, 6);
        EXPECT_EQ(IscsiSessions::scsi_requests(kGen2Fn).size(), 1u);  // no scan
        // The target's own refusal is passed on, so there is no list to check.
        continue;
      }
      EXPECT_EQ(be32(list.data()), c.list_length);
      for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const std::uint8_t* e = list.data() + 8 + 8 * i;
        EXPECT_EQ(e[1], c.entries[i]) << i;
        EXPECT_EQ(e[0] | e[2] | e[3] | e[4] | e[5] | e[6] | e[7], 0) << i;
      }
      // The case with the short buffer belongs here too: the scan still goes through all 150 LUNs
      // after the buffer is full, as it needs the total for the list length.
      if (c.refuse_key != 0) {
        EXPECT_EQ(sense, std::vector<std::uint8_t>(32, 0));  // cleared after a built list
        EXPECT_EQ(IscsiSessions::scsi_requests(kGen2Fn).size(), 151u);  // REPORT LUNS and LUNs 0 to 149
      }
    }
  }
}

TEST_F(Scsi, WhichInquiryAnswersTheScanCounts) {
  road(kGen2, Road::mailbox);
  IscsiSessions::set_target_luns(kGen2Fn, kTarget, {}, 5);
  // The top three bits of the first INQUIRY byte say whether a device is connected. A connected
  // one counts whatever its type, and a LUN that is not connected counts only if it names a
  // device, so 2 and 9 remain.
  IscsiSessions::set_inquiry(kGen2Fn, kTarget, 2, 0x20, 1);   // not connected, but names a device
  IscsiSessions::set_inquiry(kGen2Fn, kTarget, 4, 0x20, 0);   // not connected
  IscsiSessions::set_inquiry(kGen2Fn, kTarget, 5, 0x7F, 0);   // no device
  IscsiSessions::set_inquiry(kGen2Fn, kTarget, 9, 0x0C, 0);   // a connected device of another type
  std::uint8_t list[64] = {};
  std::uint8_t sense[32] = {};  // where the refusal's sense key is read
  EXPECT_EQ(SDSendScsiReportLunsCmdiSCSI(kGen2, &kLun0, list, sizeof list, sense, sizeof sense), SDMGT_API_BUILT_DATA);
  // Two entries of 8 bytes. They start at bytes 8 and 16, and the LUN is in the second byte of
  // each, hence 9 and 17 below.
  EXPECT_EQ(be32(list), 16u);
  EXPECT_EQ(list[9], 2);
  EXPECT_EQ(list[17], 9);

  // Nothing counted: REPORT LUNS's own failure and sense stay.
  IscsiSessions::reset();
  IscsiSessions::set_target_luns(kGen2Fn, kTarget, {}, 5);
  EXPECT_EQ(SDSendScsiReportLunsCmdiSCSI(kGen2, &kLun0, list, sizeof list, sense, sizeof sense),
            SDMGT_SCSISTAT_CHECK_CONDITION);
  EXPECT_EQ(sense[2], 5);
}

TEST_F(Scsi, InquiryAsksForAtMost36Bytes) {
  road(kGen2, Road::mailbox);
  IscsiSessions::set_target_luns(kGen2Fn, kTarget, {0});
  // Lengths below, at and above the limit: 8 and 36 are asked for as they are, 96 is cut to 36.
  for (std::uint32_t length : {8u, 36u, 96u}) {
    IscsiSessions::reset();
    IscsiSessions::set_target_luns(kGen2Fn, kTarget, {0});
    std::vector<std::uint8_t> answer(length, 0xCC);
    EXPECT_EQ(SDSendScsiInquiryCmdiSCSI(kGen2, &kLun0, answer.data(), length, nullptr, 0), 0u);
    EXPECT_EQ(answer[0], 0x00);
    const auto seen = IscsiSessions::scsi_requests(kGen2Fn);
    ASSERT_EQ(seen.size(), 1u);
    // The command block starts at byte 18 of the recorded request: 0x12 is INQUIRY, and its byte 4
    // is the allocation length.
    EXPECT_EQ(seen[0].head[18], 0x12);
    EXPECT_EQ(seen[0].head[18 + 4], std::min(length, 36u)) << length;
  }
}

TEST_F(Scsi, SizeInMegabytes) {
  struct Case {
    const char* what;
    // The target reports its last block address, so the size is one block more: 2^21 blocks of 512
    // bytes are 1024 MB, and 2^33 of them are 4194304 MB.
    std::uint32_t rc10_last;
    std::uint64_t rc16_last;
    std::uint32_t block;
    std::uint64_t want_last;
    // 2^40 blocks of 4096 bytes make 2^32 MB, one more than the field can hold, so the size stops
    // at 0xFFFFFFFF. With a last address of all ones, adding one would wrap to 0, and the size
    // must still be the maximum.
    std::uint32_t want_mb;
  } cases[] = {
      {"1 GiB counts its last block", (1u << 21) - 1, 0, 512, (1u << 21) - 1, 1024},
      {"past 32 bits of blocks: READ CAPACITY(16)", 0xFFFFFFFF, (1ull << 33) - 1, 512, (1ull << 33) - 1, 4194304},
      {"more megabytes than 32 bits", 0xFFFFFFFF, (1ull << 40) - 1, 4096, (1ull << 40) - 1, 0xFFFFFFFF},
      {"a last address of all ones", 0xFFFFFFFF, ~0ull, 512, ~0ull, 0xFFFFFFFF},
  };
  for (Road r : {Road::mailbox, Road::library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name_of(r)) + ": " + c.what);
      road(kGen2, r);
      IscsiSessions::reset();
      IscsiSessions::set_target_luns(kGen2Fn, kTarget, {0});
      IscsiSessions::set_capacity10(kGen2Fn, c.rc10_last, c.block);
      IscsiSessions::set_capacity(kGen2Fn, c.rc16_last, c.block);
      CAPACITYISCSI cap;
      std::memset(&cap, 0xCC, sizeof cap);
      EXPECT_EQ(SDSendReadMBCapacity(kGen2, &kLun0, &cap), 0u);
      EXPECT_EQ(cap.LastBlock, c.want_last);
      EXPECT_EQ(cap.BlockLength, c.block);
      EXPECT_EQ(cap.SizeMB, c.want_mb);
      // All ones from READ CAPACITY(10) means that the address does not fit in 32 bits, and only
      // then is a second command sent.
      EXPECT_EQ(IscsiSessions::scsi_requests(kGen2Fn).size(), c.rc10_last == 0xFFFFFFFF ? 2u : 1u);
    }
  }
}

TEST_F(Scsi, ReadCapacityFailingTwice) {
  road(kGen2, Road::mailbox);
  IscsiSessions::set_target_luns(kGen2Fn, kTarget, {0});
  // The fault stays set across requests, so the second attempt fails like the first and the call
  // gives up after two.
  IscsiDriver::set_fault(0x05, 0, {.status = 9});
  CAPACITYISCSI cap;
  std::memset(&cap, 0xCC, sizeof cap);
  const SDMGT_STATUS rc = SDSendReadMBCapacity(kGen2, &kLun0, &cap);
  IscsiDriver::reset_faults();
  EXPECT_NE(rc, 0u);
  EXPECT_EQ(requests(0x05).size(), 2u);
  EXPECT_EQ(cap.SizeMB, 0u);  // cleared, never filled
  EXPECT_EQ(cap.LastBlock, 0u);
}

}  // namespace
