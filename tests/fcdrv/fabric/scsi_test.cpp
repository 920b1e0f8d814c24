// SCSI commands to the simulated targets: the demo host's LUNs and their
// capacities, REPORT LUNS and the probe that builds the list when a target
// refuses it, the pass-through's refusals and the target's own statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ports/open_ports.h"
#include "sdmapi.h"
#include "zv/bytes.h"
#include "fabric/zv_api_scsi.h"
#include "zvsim/faults.h"

namespace {

using namespace zvsim::fixtures;
using zvtest::by_port_name;
using zvtest::kDemoArray;
using zvtest::kDemoFabricPort;
using zvtest::kDemoOldArray;
using zvtest::OpenPorts;
using zvtest::Wwn;

// Buffers are filled with this before a call, so a byte that still holds it afterwards shows that
// nothing wrote there.
constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::int32_t kPort = 1;
const Wwn kTarget = {0x21, 0, 0x02, 0x5a, 0x1e, 0x00, 0x02, 0x00};

// The value starts at 0 and the span is exactly four bytes, so the caller must pass a pointer to
// at least four readable bytes.
std::uint32_t be32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  zv::read_u32_be(std::span(p, 4), 0, v);
  return v;
}

std::uint64_t be64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  zv::read_be(std::span(p, 8), 0, v);
  return v;
}

// The first four bytes give the length of the entries in bytes, without the 8-byte header: a
// length of 24 means entries at offsets 8, 16 and 24. The second loop condition stops at the end
// of the buffer when the length promises more than was stored.
std::vector<std::uint16_t> luns_listed(const std::vector<std::uint8_t>& list) {
  std::vector<std::uint16_t> out;
  const std::uint32_t length = be32(list.data());
  for (std::size_t at = 8; at < 8 + length && at + 8 <= list.size(); at += 8)
    out.push_back(static_cast<std::uint16_t>((list[at] & 0x3F) << 8 | list[at + 1]));
  // The mask drops the two addressing-method bits of the first byte, so an entry that begins 01 2C
  // would come out as LUN 300.
  return out;
}

// A described port with one target of these LUNs (at most 100 blocks each)
// and these SCSI knobs.
HostDescription target_with(const std::vector<std::uint16_t>& luns, const Json& scsi = Json::object()) {
  RemotePort t("20:00:02:5a:1e:00:02:00", "21:00:02:5a:1e:00:02:00");
  // The capacity depends on the LUN number, so an answer from the wrong LUN shows: LUN 1 has 101
  // blocks and therefore a last block address of 100.
  for (std::uint16_t n : luns) t.add(Lun(n).names("TESSARA", "TS-10", "1.0").blocks(100 + n));
  // An empty object sets no knob and leaves the target answering as usual. Keys are passed on as
  // they stand, so they must be names the simulator knows.
  for (const auto& [k, v] : scsi.items()) t.scsi(k, v);
  HostDescription d = zvtest::one_port();
  d.remote_port(0, t);
  return d;
}

class Scsi : public OpenPorts {
 protected:
  // Sends REPORT LUNS to a target by port name and hands back what the call left in the address
  // and the sense buffer. The list is sized by the caller, since its size is the length passed on;
  // the sense vector is replaced with 32 bytes whatever size it had.
  SDMGT_STATUS report_luns_fc(const Wwn& target, std::vector<std::uint8_t>& list, std::uint16_t* lun_after = nullptr,
                              std::vector<std::uint8_t>* sense = nullptr, std::int32_t handle = kPort) {
    // The probe for a refused list leaves its last LUN in the address. Starting from 77, which no
    // test here expects afterwards, shows that the call stored the number.
    DESTINATIONADDRESS d = by_port_name(target, 77);
    std::vector<std::uint8_t> s(32, 0);
    const SDMGT_STATUS rc = SDSendScsiReportLunsCmdFC(handle, &d, list.data(), static_cast<std::uint32_t>(list.size()),
                                                      s.data(), static_cast<std::uint32_t>(s.size()));
    if (lun_after != nullptr) *lun_after = d.LunNumber;
    if (sense != nullptr) *sense = s;
    return rc;
  }
};

TEST_F(Scsi, TheDemoArraysLunsReportTheirNamesAndCapacities) {
  bring_up();
  std::vector<std::uint8_t> list(256, 0);
  ASSERT_EQ(report_luns_fc(kDemoArray, list, nullptr, nullptr, kDemoFabricPort), SDMGT_NONE);
  EXPECT_EQ(luns_listed(list), (std::vector<std::uint16_t>{0, 1, 2}));

  // READ CAPACITY answers with the address of the last block and not with a count. LUN 0 has
  // 2097152 blocks of 512 bytes, which is 1 GiB, and LUN 2 has 262144 blocks of 4096 bytes, also 1
  // GiB.
  struct Lun {
    std::uint16_t n;
    std::uint32_t last_lba;
    std::uint32_t block_size;
  } luns[] = {{0, 2097151, 512}, {1, 20971519, 512}, {2, 262143, 4096}};
  for (const Lun& l : luns) {
    SCOPED_TRACE(l.n);
    DESTINATIONADDRESS d = by_port_name(kDemoArray, l.n);
    std::uint8_t inq[96];
    std::memset(inq, kUntouched, sizeof inq);
    ASSERT_EQ(SDSendScsiInquiryCmdFC(kDemoFabricPort, &d, inq, sizeof inq, nullptr, 0), SDMGT_NONE);
    EXPECT_EQ(inq[0], 0) << "a disk";
    // Standard INQUIRY data holds the vendor in 8 bytes from byte 8, the product in 16 and the
    // revision in 4, each padded with spaces, which makes the 28 characters compared here.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inq + 8), 28), "ORVEX   VAULT 4000      2.10");
    EXPECT_EQ(inq[36], kUntouched) << "36 bytes of standard data";
    std::uint8_t cap[8] = {};
    ASSERT_EQ(SDSendScsiReadCapacityCmdFC(kDemoFabricPort, &d, cap, sizeof cap, nullptr, 0), SDMGT_NONE);
    EXPECT_EQ(be32(cap), l.last_lba);
    EXPECT_EQ(be32(cap + 4), l.block_size);

    // The same LUN by SCSI numbers, found from the port name.
    EXT_SCSI_ADDR addr{0xFF, 0xFF, 0xFF};
    ASSERT_EQ(zvfcapi_wwpn_to_scsiaddr(port(kDemoFabricPort), kDemoArray.data(), 8, &addr), 0u);
    TARGETINFORMATION t{};
    // The lookup supplies just the target number. The LUN comes from the table, because a port
    // name says nothing about which LUN is meant.
    t.TargetID = addr.Target;
    t.LUN = l.n;
    std::uint8_t cap2[8] = {};
    ASSERT_EQ(SDSendScsiReadCapacityCmd(kDemoFabricPort, &t, cap2, sizeof cap2, nullptr, 0), SDMGT_NONE);
    // Both routes must give the same eight bytes, which shows that the port name and the SCSI
    // numbers lead to the same LUN.
    EXPECT_EQ(std::memcmp(cap, cap2, 8), 0);
  }

  // The driver's list of targets marks each one's LUNs.
  std::vector<std::uint8_t> raw(32 + 3 * sizeof(TGT_LUN_DATA_ENTRY), 0);
  ASSERT_EQ(zvfcapi_get_tgt_lun_data_list(port(kDemoFabricPort), raw.data(), static_cast<std::uint32_t>(raw.size())),
            0u);
  const auto* tl = reinterpret_cast<const TGT_LUN_DATA_LIST*>(raw.data());
  // The buffer has room for three entries, so a count of 2 comes from the number of targets and
  // not from the space.
  ASSERT_EQ(tl->EntryCount, 2);
  for (int i = 0; i < 2; ++i) {
    const TGT_LUN_DATA_ENTRY& e = tl->DataEntry[i];
    EXPECT_EQ(+e.LunCount, 3);
    EXPECT_EQ(e.TargetId, i);
    // Data is indexed by LUN. The AND of the three bytes keeps the flag just when LUNs 0, 1 and 2
    // all carry it, and the byte for LUN 3 must stay 0.
    EXPECT_EQ(e.Data[0] & e.Data[1] & e.Data[2] & ZV_LUN_ENABLED, ZV_LUN_ENABLED);
    EXPECT_EQ(e.Data[3], 0);
  }
  EXPECT_EQ(std::memcmp(tl->DataEntry[1].PortName, kDemoOldArray.data(), 8), 0);
}

TEST_F(Scsi, ARefusedReportLunsIsBuiltFromInquiriesUntilTheTargetSaysNoMoreLuns) {
  bring_up();
  // The checks below use differences from counts taken here, so commands sent while the host was
  // brought up do not matter.
  const std::uint64_t before = calls(ZV_SCSI_PASSTHRU);
  // The simulator counts each target's commands by operation code.
  auto received = [](const Wwn& target, std::uint8_t op) {
    return zvsim::Faults::calls(zvsim::Request::scsi(target.data(), op));
  };
  const std::uint64_t inquiries = received(kDemoOldArray, 0x12);
  const std::uint64_t capacities = received(kDemoOldArray, 0x25);
  const std::uint64_t elsewhere = received(kDemoArray, 0x12);
  std::vector<std::uint8_t> list(256, kUntouched), sense;
  std::uint16_t lun_after = 0;
  EXPECT_EQ(report_luns_fc(kDemoOldArray, list, &lun_after, &sense, kDemoFabricPort), SDMGT_API_BUILT_DATA);
  // 0x70 is current sense data in fixed format, where the low four bits of byte 2 hold the sense
  // key. Key 5 is ILLEGAL REQUEST, the target's refusal of REPORT LUNS, and it must survive the
  // probe's later commands.
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[2] & 0x0F, 0x05) << "the caller sees why the list was built";
  // LUNs 0 to 2 answer; INQUIRY at LUN 3 says 0x7F and the probe ends there.
  EXPECT_EQ(lun_after, 3);
  // Three entries of 8 bytes make 24; the 8-byte header is not counted. The entries therefore end
  // at byte 31, and byte 32 must keep its fill.
  EXPECT_EQ(be32(list.data()), 24u);
  EXPECT_EQ(luns_listed(list), (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_EQ(list[4], kUntouched) << "bytes 4 to 7 are not written";
  EXPECT_EQ(list[32], kUntouched);
  // REPORT LUNS, an INQUIRY and a READ CAPACITY for each of LUNs 0 to 2, and
  // the last INQUIRY.
  EXPECT_EQ(calls(ZV_SCSI_PASSTHRU) - before, 1 + 3 * 2 + 1u);
  // LUNs 0 to 3 were asked for INQUIRY data, but LUN 3 was not asked for its capacity, hence four
  // against three.
  EXPECT_EQ(received(kDemoOldArray, 0x12) - inquiries, 4u);
  EXPECT_EQ(received(kDemoOldArray, 0x25) - capacities, 3u);
  EXPECT_EQ(zvsim::Request::scsi(kDemoOldArray.data(), 0x12).request.size(), 16u + 5u);
  EXPECT_EQ(received(kDemoArray, 0x12), elsewhere) << "another target's count stays";
}

TEST_F(Scsi, TheProbeSkipsLunsWithNothingConnectedAndStopsAtUnsupportedOnes) {
  // The absent value is the first INQUIRY byte a missing LUN answers with. With 0x20 the probe
  // passes over LUNs 1, 3 and 4 and runs on to 255; with 0x7F it ends at LUN 1 and never finds
  // LUNs 2 and 5.
  struct Case {
    const char* absent;
    std::vector<std::uint16_t> listed;
    std::uint16_t lun_after;
  } cases[] = {
      {"0x20", {0, 2, 5}, 255},
      {"0x7F", {0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.absent);
    // 0xA0 is the operation code of REPORT LUNS, so the target refuses the command and the list
    // has to be probed. LUN 300 exists but lies beyond the probe's range.
    bring_up(target_with({0, 2, 5, 300}, {{"unsupported", {0xA0}}, {"absent_lun", c.absent}}));
    std::vector<std::uint8_t> list(256, 0);
    std::uint16_t lun_after = 0;
    EXPECT_EQ(report_luns_fc(kTarget, list, &lun_after), SDMGT_API_BUILT_DATA);
    EXPECT_EQ(luns_listed(list), c.listed) << "only LUNs below 256 are probed";
    EXPECT_EQ(lun_after, c.lun_after);
  }
}

TEST_F(Scsi, TheProbeBySCSINumbersAsksEveryLunForItsCapacity) {
  bring_up(target_with({0, 5}, {{"unsupported", {0xA0}}}));
  TARGETINFORMATION t{};
  // A start value that differs from the expected 255, so the check below shows that the probe
  // stored its own LUN here.
  t.LUN = 77;
  std::vector<std::uint8_t> list(64, kUntouched);
  // Four bytes are enough to reach the sense key in byte 2, and they show that a short sense
  // buffer still receives the start of the data.
  std::uint8_t sense[4] = {};
  EXPECT_EQ(SDSendScsiReportLunsCmd(kPort, &t, list.data(), 64, sense, sizeof sense), SDMGT_API_BUILT_DATA);
  EXPECT_EQ(t.LUN, 255) << "the probe went through every LUN";
  EXPECT_EQ(be32(list.data()), 16u);
  const std::uint8_t lun5[8] = {0x00, 0x05, 0, 0, 0, 0, 0, 0};
  // The second entry starts at byte 16, after the 8-byte header and the entry for LUN 0. The list
  // is packed: LUN 5 follows LUN 0 directly, with no gap for the missing numbers.
  EXPECT_EQ(std::memcmp(list.data() + 16, lun5, 8), 0);
  EXPECT_EQ(luns_listed(list), (std::vector<std::uint16_t>{0, 5}));
  EXPECT_EQ(list[24], kUntouched);
  EXPECT_EQ(sense[2], 0x05);
}

TEST_F(Scsi, ABuiltListWritesOnlyWholeEntriesThatFitTheBuffer) {
  bring_up();
  // The length is written once four bytes fit, and it names the full 24 bytes even when fewer
  // entries fit, so a caller can work out that 32 bytes are needed. A size of 23 holds one entry,
  // in bytes 8 to 15, because the second would end at byte 24.
  struct Case {
    std::uint32_t size;
    std::optional<std::uint32_t> length;  // the list length written, if any
    std::size_t entries;
  } cases[] = {
      {0, std::nullopt, 0}, {3, std::nullopt, 0}, {4, 24, 0},  {15, 24, 0},
      {16, 24, 1},          {23, 24, 1},          {24, 24, 2}, {32, 24, 3}, {100, 24, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The buffer is larger than the largest size passed, so a write past the given size lands in
    // filled bytes and is seen instead of damaging memory.
    std::vector<std::uint8_t> buf(128, kUntouched);
    DESTINATIONADDRESS d = by_port_name(kDemoOldArray);
    ASSERT_EQ(SDSendScsiReportLunsCmdFC(kDemoFabricPort, &d, buf.data(), c.size, nullptr, 0), SDMGT_API_BUILT_DATA);
    std::size_t written = 0;
    if (c.length) {
      EXPECT_EQ(be32(buf.data()), *c.length);
      // Everything from this offset on must keep its fill. With no entries it is 8, so the loop
      // below skips just the four length bytes.
      written = 8 + 8 * c.entries;
      for (std::size_t i = 0; i < c.entries; ++i) EXPECT_EQ(buf[8 + 8 * i + 1], i);
    }
    for (std::size_t i = 0; i < buf.size(); ++i) {
      // Bytes 4 to 7 are never written.
      if ((i < 4 && c.length) || (i >= 8 && i < written)) continue;
      ASSERT_EQ(buf[i], kUntouched) << "byte " << i;
    }
  }
}

TEST_F(Scsi, AnotherSenseKeyIsTheCallersCheckConditionWithoutAList) {
  // Sense key 6 is UNIT ATTENTION, which does not mean that the command is unsupported. Building a
  // list here would hide the condition from the caller.
  bring_up(target_with({0}, {{"check_condition", {{"sense_key", 6}, {"asc", "0x29"}}}}));
  const std::uint64_t before = calls(ZV_SCSI_PASSTHRU);
  std::vector<std::uint8_t> list(64, kUntouched), sense;
  EXPECT_EQ(report_luns_fc(kTarget, list, nullptr, &sense), SDMGT_SCSISTAT_CHECK_CONDITION);
  EXPECT_EQ(sense[2], 0x06);
  EXPECT_EQ(sense[12], 0x29);
  EXPECT_EQ(list[0], kUntouched);
  EXPECT_EQ(calls(ZV_SCSI_PASSTHRU) - before, 1u) << "no probe";
}

TEST_F(Scsi, PassThroughRefusesWhatItCannotSendBeforeTheDriverSeesIt) {
  bring_up(target_with({0}));
  // An INQUIRY asking for 36 bytes, padded with zeros to 17 so that the 16-byte and 17-byte cases
  // can name their lengths without reading past the array.
  std::uint8_t cdb[17] = {0x12, 0, 0, 0, 36};
  std::uint8_t data[64] = {};
  TARGETINFORMATION t{};
  DESTINATIONADDRESS d = by_port_name(kTarget);
  // A copy that differs from the accepted address in its type alone, so the refusal must come from
  // the type.
  DESTINATIONADDRESS by_node = d;
  by_node.AddressType = 1 /* node name */;
  // A refused call must leave the driver's counter where it was, while an accepted one raises it
  // by one. The two routes differ for a command without data: by port name it is sent, by SCSI
  // numbers it is refused.
  struct Case {
    const char* what;
    std::function<SDMGT_STATUS()> call;
    SDMGT_STATUS rc;
    std::uint64_t driver_calls;
  } cases[] = {
      {"16-byte CDB", [&] { return SDSendScsiPassThruFC(kPort, &d, cdb, 16, nullptr, 0, data, 36, nullptr, 0); },
       SDMGT_NONE, 1},
      {"17-byte CDB", [&] { return SDSendScsiPassThruFC(kPort, &d, cdb, 17, nullptr, 0, data, 36, nullptr, 0); },
       SDMGT_INVALID_PARAMETER, 0},
      {"17-byte CDB by numbers",
       [&] { return SDSendScsiPassThru(kPort, &t, cdb, 17, nullptr, 0, data, 36, nullptr, 0); },
       SDMGT_INVALID_PARAMETER, 0},
      {"no data by numbers", [&] { return SDSendScsiPassThru(kPort, &t, cdb, 6, nullptr, 0, nullptr, 0, nullptr, 0); },
       SDMGT_INVALID_PARAMETER, 0},
      {"no data by name",  // TEST UNIT READY
       [&] {
         // Operation code 0 is TEST UNIT READY, so a CDB of six zero bytes is a complete command
         // that moves no data.
         std::uint8_t tur[6] = {};
         return SDSendScsiPassThruFC(kPort, &d, tur, 6, nullptr, 0, nullptr, 0, nullptr, 0);
       },
       SDMGT_NONE, 1},
      {"both buffers", [&] { return SDSendScsiPassThruFC(kPort, &d, cdb, 6, data, 8, data, 36, nullptr, 0); },
       SDMGT_INVALID_PARAMETER, 0},
      {"both buffers by numbers", [&] { return SDSendScsiPassThru(kPort, &t, cdb, 6, data, 8, data, 36, nullptr, 0); },
       SDMGT_INVALID_PARAMETER, 0},
      {"node name", [&] { return SDSendScsiInquiryCmdFC(kPort, &by_node, data, 36, nullptr, 0); },
       SDMGT_INVALID_PARAMETER, 0},
      {"no address", [&] { return SDSendScsiReportLunsCmdFC(kPort, nullptr, data, 36, nullptr, 0); },
       SDMGT_INVALID_PARAMETER, 0},
      {"unknown handle", [&] { return SDSendScsiInquiryCmdFC(9, &d, data, 36, nullptr, 0); }, SDMGT_INVALID_HANDLE, 0},
      {"unknown handle by numbers", [&] { return SDSendScsiReportLunsCmd(0, &t, data, 36, nullptr, 0); },
       SDMGT_INVALID_HANDLE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken afresh for each case, since the accepted cases raise the counter.
    const std::uint64_t before = calls(ZV_SCSI_PASSTHRU);
    EXPECT_EQ(c.call(), c.rc);
    EXPECT_EQ(calls(ZV_SCSI_PASSTHRU) - before, c.driver_calls);
  }
}

TEST_F(Scsi, TheTargetsStatusReachesTheCaller) {
  // The status values are the SCSI ones: 8 is BUSY and 0x18 is RESERVATION CONFLICT. A sense key
  // of 0 in this table means that the sense buffer is not checked for that case.
  struct Case {
    const char* what;
    Json scsi;
    std::uint16_t lun;
    SDMGT_STATUS rc;
    std::uint8_t sense_key;
  } cases[] = {
      {"underrun counts as success", {{"underrun", true}}, 0, SDMGT_NONE, 0},
      {"busy", {{"status", 8}}, 0, SDMGT_SCSISTAT_BUSY, 0},
      {"reservation conflict", {{"status", "0x18"}}, 0, SDMGT_SCSISTAT_RESERVATION_CONFLICT, 0},
      {"no such LUN", Json::object(), 4, SDMGT_SCSISTAT_CHECK_CONDITION, 0x05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The target has LUN 0 alone, so the last case reaches a missing LUN by addressing LUN 4 and
    // needs no knob.
    bring_up(target_with({0}, c.scsi));
    DESTINATIONADDRESS d = by_port_name(kTarget, c.lun);
    std::uint8_t sense[32];
    std::memset(sense, kUntouched, sizeof sense);
    // Eight bytes of capacity into a larger buffer: the target sends less.
    std::uint8_t big[16] = {};
    EXPECT_EQ(SDSendScsiReadCapacityCmdFC(kPort, &d, big, sizeof big, sense, sizeof sense), c.rc);
    if (c.rc == SDMGT_NONE) {
      EXPECT_EQ(be32(big + 4), 512u) << "data arrives with an underrun";
    }
    if (c.sense_key != 0) {
      EXPECT_EQ(sense[2], c.sense_key);
      EXPECT_EQ(sense[12], 0x25) << "logical unit not supported";
      // The target sends 18 bytes of sense data, bytes 0 to 17, so byte 18 of the 32-byte buffer
      // must keep its fill.
      EXPECT_EQ(sense[18], kUntouched) << "no more than the target sent";
    }
  }
}

TEST_F(Scsi, BufferCommandsAndLongCapacityGoThroughThePassThrough) {
  bring_up(target_with({0, 1}));
  DESTINATIONADDRESS d = by_port_name(kTarget, 1);
  std::uint8_t pattern[64];
  // The product is cut to a byte, so 37 * 7 = 259 becomes 3. As 7 is odd, the 64 values all
  // differ, and a shifted or partly copied buffer cannot match.
  for (int i = 0; i < 64; ++i) pattern[i] = static_cast<std::uint8_t>(i * 7);
  // WRITE BUFFER in data mode: bytes 3 to 5 hold the offset 0x10 and bytes 6 to 8 the length 64.
  // The READ BUFFER below must name the same offset and length to get the pattern back.
  std::uint8_t write_cdb[10] = {0x3B, 0x02, 0, 0, 0, 0x10, 0, 0, 64, 0};
  ASSERT_EQ(SDSendScsiPassThruFC(kPort, &d, write_cdb, 10, pattern, 64, nullptr, 0, nullptr, 0), SDMGT_NONE);
  std::uint8_t read_cdb[10] = {0x3C, 0x02, 0, 0, 0, 0x10, 0, 0, 64, 0};
  std::uint8_t back[64] = {};
  ASSERT_EQ(SDSendScsiPassThruFC(kPort, &d, read_cdb, 10, nullptr, 0, back, 64, nullptr, 0), SDMGT_NONE);
  EXPECT_EQ(std::memcmp(back, pattern, 64), 0);
  // LUN 0 keeps a buffer of its own.
  d.LunNumber = 0;
  ASSERT_EQ(SDSendScsiPassThruFC(kPort, &d, read_cdb, 10, nullptr, 0, back, 64, nullptr, 0), SDMGT_NONE);
  // The array still holds LUN 1's pattern, where byte 1 is 7, so a 0 shows that LUN 0's own data
  // arrived. Byte 0 would prove nothing, as the pattern has 0 there too.
  EXPECT_EQ(back[1], 0);

  // Operation code 0x9E with service action 0x10 is READ CAPACITY(16). Its allocation length fills
  // bytes 10 to 13, most significant first, so 32 goes into byte 13.
  std::uint8_t rc16[16] = {0x9E, 0x10};
  rc16[13] = 32;
  std::uint8_t cap[32] = {};
  d.LunNumber = 1;
  ASSERT_EQ(SDSendScsiPassThruFC(kPort, &d, rc16, 16, nullptr, 0, cap, 32, nullptr, 0), SDMGT_NONE);
  EXPECT_EQ(be64(cap), 100u) << "101 blocks";
  EXPECT_EQ(be32(cap + 8), 512u);
}

TEST_F(Scsi, TargetQueriesAnswerOnlyForKnownTargetsAndWholeEntries) {
  bring_up();
  // All three fields start at 7, which tells a failed lookup that leaves them alone from one that
  // writes zeros. The successful lookup below must replace all three.
  EXT_SCSI_ADDR addr{7, 7, 7};
  const Wwn stranger = {0x21, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(zvfcapi_wwpn_to_scsiaddr(port(kDemoFabricPort), stranger.data(), 8, &addr), EXT_STATUS_DEV_NOT_FOUND);
  EXPECT_EQ(+addr.Target, 7) << "untouched";
  EXPECT_EQ(zvfcapi_wwpn_to_scsiaddr(port(kDemoFabricPort), zvtest::kDemoInitiator.data(), 8, &addr),
            EXT_STATUS_DEV_NOT_FOUND)
      << "an initiator has no SCSI address";
  ASSERT_EQ(zvfcapi_wwpn_to_scsiaddr(port(kDemoFabricPort), kDemoOldArray.data(), 8, &addr), 0u);
  EXPECT_EQ(+addr.Bus, 0);
  EXPECT_EQ(+addr.Target, 1);
  EXPECT_EQ(+addr.Lun, 0);

  // Room for the header and one entry, less one byte: no entry.
  std::vector<std::uint8_t> raw(32 + 2 * sizeof(TGT_LUN_DATA_ENTRY), kUntouched);
  const std::uint32_t one = 32 + sizeof(TGT_LUN_DATA_ENTRY);
  // A buffer too short for one entry is no error: the call succeeds with a count of 0 and writes
  // no part of the entry.
  ASSERT_EQ(zvfcapi_get_tgt_lun_data_list(port(kDemoFabricPort), raw.data(), one - 1), 0u);
  EXPECT_EQ(+reinterpret_cast<const TGT_LUN_DATA_LIST*>(raw.data())->EntryCount, 0);
  EXPECT_EQ(raw[32], kUntouched);
  ASSERT_EQ(zvfcapi_get_tgt_lun_data_list(port(kDemoFabricPort), raw.data(), one), 0u);
  EXPECT_EQ(+reinterpret_cast<const TGT_LUN_DATA_LIST*>(raw.data())->EntryCount, 1);
  EXPECT_EQ(raw[one], kUntouched) << "nothing past the size given";
}

}  // namespace
