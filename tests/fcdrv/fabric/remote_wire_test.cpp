// What the library puts into the records of discovered devices, SCSI, CT and
// ELS, and how it reads answers the simulated targets never give: lengths
// beyond what was asked, counts beyond the response, residues with data. The
// scripted driver of the fuzz targets answers in place of the simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "fake_driver.h"
#include "sdmapi.h"
#include "fabric/zv_api_ct.h"
#include "fabric/zv_api_disc.h"
#include "ports/zv_api_records.h"
#include "fabric/zv_api_scsi.h"
#include "debug/zv_err.h"

namespace {

// What each callback last received, and how the driver answers.
std::map<std::uint64_t, std::vector<std::uint8_t>> g_requests;
// When this is empty, a request is recorded and its record goes back as it came.
std::function<void(std::uint64_t id, void* record)> g_answer;

// The copy is taken before the answer runs, because the answer overwrites the same record in
// place. Otherwise sent() would show the driver's lengths and status instead of what the library
// asked for.
void record_and_answer(std::uint64_t id, std::span<std::uint8_t> record) {
  g_requests[id].assign(record.begin(), record.end());
  if (g_answer) g_answer(id, record.data());
}

constexpr std::uint8_t kUntouched = 0xEE;
const std::uint8_t kWwpn[8] = {0x21, 0, 0x02, 0x5a, 0x1e, 0x44, 0x55, 0x66};

template <typename Record>
const Record& sent(std::uint64_t id) {
  // at() throws if the callback was never reached. The reference points into the stored copy,
  // which the next call of the same callback replaces, so read it before sending again. The cast
  // is unchecked: Record must be the type that belongs to id.
  return *reinterpret_cast<const Record*>(g_requests.at(id).data());
}

template <typename Record>
void answer_with(std::function<void(Record&)> f) {
  // The callback's id is ignored, so the function is applied to whatever record arrives next. A
  // test must therefore trigger only callbacks that use this Record type until it sets another
  // answer.
  g_answer = [f](std::uint64_t, void* record) { f(*static_cast<Record*>(record)); };
}

DESTINATIONADDRESS dest(std::uint16_t lun) {
  DESTINATIONADDRESS d{};
  d.AddressType = SDMGT_ADDRESSTYPE_PORT;
  std::memcpy(d.AddressUsing.PortWWN, kWwpn, 8);
  d.LunNumber = lun;
  return d;
}

class Wire : public testing::Test {
 protected:
  void SetUp() override {
    pdb_ = zvfcapi_alloc_pdb();
    ASSERT_NE(pdb_, nullptr);
    // A recognisable host number, which the SCSI test later looks for in the record that was sent.
    pdb_->host_no = 42;
    pdb_->topology = 8;
    // The handle is not kept. The tests pass 1 to the SD calls and pdb_ to the zvfcapi calls, and
    // both mean this one adapter.
    std::uint32_t handle = 0;
    ASSERT_EQ(zvfcapi_open_adapter(pdb_, 0, &handle), 0u);
    // Recording starts after the adapter is open, so a test finds only its own requests here.
    g_requests.clear();
    g_answer = nullptr;
    fake::answer = record_and_answer;
  }
  void TearDown() override {
    zvfcapi_free_all_pdb();
    // The answer outlives the test body that set it, so it is dropped here before its captures
    // could be used by a later test.
    g_answer = nullptr;
  }
  zv_priv_db* pdb_ = nullptr;
};

TEST_F(Wire, ScsiCommandsCarryTheirAddressCdbAndLengths) {
  DESTINATIONADDRESS d = dest(9);
  std::vector<std::uint8_t> big(0x12345);
  ASSERT_EQ(SDSendScsiInquiryCmdFC(1, &d, big.data(), 512, nullptr, 0), SDMGT_NONE);
  {
    const auto& r = sent<zv_scsi_passthru_cb>(ZV_SCSI_PASSTHRU);
    EXPECT_EQ(+r.host_no, 42u);
    EXPECT_EQ(+r.sub_code, ZV_SCSI_BY_WWPN);
    // The 512 bytes asked for do not fit the single length byte at index 4, so the command carries
    // the largest value, 255.
    const std::uint8_t cdb[16] = {0x12, 0, 0, 0, 0xFF, 0};
    EXPECT_EQ(+r.pt.CdbLength, 6);
    EXPECT_EQ(std::memcmp(r.pt.Cdb, cdb, 16), 0) << "allocation length 255, the rest zero";
    EXPECT_EQ(+r.pt.Direction, ZV_SCSI_DIR_IN);
    EXPECT_EQ(+r.pt.length, 512u) << "the buffer's size still goes to the driver";
    EXPECT_EQ(std::memcmp(r.pt.FCScsiAddr.WWPN, kWwpn, 8), 0);
    EXPECT_EQ(+r.pt.FCScsiAddr.Lun, 9);
    // The command is addressed by port name, so the other ways of naming a target in the same
    // record have to stay zero.
    const std::uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(r.pt.FCScsiAddr.WWNN, zero, 8), 0);
    EXPECT_EQ(std::memcmp(r.pt.FCScsiAddr.Id, zero, 4), 0);
    EXPECT_EQ(+r.pt.TargetAddr.Target, 0);
    EXPECT_EQ(+r.pt.Timeout, 0u);
  }

  TARGETINFORMATION t{};
  // Bus, target and LUN get three different values, so a mix-up between the fields would show.
  t.BusNumber = 3;
  t.TargetID = 5;
  t.LUN = 6;
  std::uint8_t cap[8];
  ASSERT_EQ(SDSendScsiReadCapacityCmd(1, &t, cap, 8, nullptr, 0), SDMGT_NONE);
  {
    const auto& r = sent<zv_scsi_passthru_cb>(ZV_SCSI_PASSTHRU);
    EXPECT_EQ(+r.sub_code, ZV_SCSI_BY_ADDR);
    EXPECT_EQ(+r.pt.TargetAddr.Bus, 0) << "the bus sent is always 0";
    EXPECT_EQ(+r.pt.TargetAddr.Target, 5);
    EXPECT_EQ(+r.pt.TargetAddr.Lun, 6);
    const std::uint8_t cdb[16] = {0x25};
    EXPECT_EQ(+r.pt.CdbLength, 10);
    EXPECT_EQ(std::memcmp(r.pt.Cdb, cdb, 16), 0);
    EXPECT_EQ(+r.pt.SenseLength, 256) << "its own sense buffer";
  }

  ASSERT_EQ(SDSendScsiReportLunsCmdFC(1, &d, big.data(), 0x12345, nullptr, 0), SDMGT_NONE);
  {
    const auto& r = sent<zv_scsi_passthru_cb>(ZV_SCSI_PASSTHRU);
    // Bytes 6 to 9 carry the length high byte first: 0x12345 becomes 00 01 23 45.
    const std::uint8_t cdb[16] = {0xA0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x23, 0x45, 0, 0};
    EXPECT_EQ(+r.pt.CdbLength, 12);
    EXPECT_EQ(std::memcmp(r.pt.Cdb, cdb, 16), 0);
    EXPECT_EQ(+r.pt.length, 0x12345u);
  }

  // A request that fills the data area goes whole; a larger one is refused
  // before the driver sees it: its first part alone would be written and
  // reported as the whole.
  std::vector<std::uint8_t> out(300000);
  // A period of 251 does not line up with powers of two: byte 256 holds 5 and not 0. A block
  // copied twice or to the wrong offset would then fail the comparison.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i % 251);
  std::uint8_t wb[10] = {0x3B, 0x02};
  ASSERT_EQ(SDSendScsiPassThruFC(1, &d, wb, 10, out.data(), 262144, nullptr, 0, nullptr, 0), SDMGT_NONE);
  {
    const auto& r = sent<zv_scsi_passthru_cb>(ZV_SCSI_PASSTHRU);
    EXPECT_EQ(+r.pt.Direction, ZV_SCSI_DIR_OUT);
    EXPECT_EQ(+r.pt.length, 262144u);
    EXPECT_EQ(std::memcmp(r.pt.data_buffer, out.data(), 262144), 0);
  }
  const EXT_SCSI_ADDR addr{0, 5, 6};
  // 262145 is one byte beyond the largest request accepted above. Both sizes go through all three
  // entry points, since each has to refuse them.
  for (std::uint32_t size : {262145u, 300000u}) {
    SCOPED_TRACE(size);
    // The accepted request from above would otherwise still be in the map and spoil the count at
    // the end of the loop.
    g_requests.erase(ZV_SCSI_PASSTHRU);
    EXPECT_EQ(SDSendScsiPassThruFC(1, &d, wb, 10, out.data(), size, nullptr, 0, nullptr, 0), SDMGT_INVALID_PARAMETER);
    TARGETINFORMATION target{};
    EXPECT_EQ(SDSendScsiPassThru(1, &target, wb, 10, out.data(), size, nullptr, 0, nullptr, 0), SDMGT_INVALID_PARAMETER);
    std::uint32_t no_resp = 0;
    EXPECT_EQ(zvfcapi_send_scsipt_n(pdb_, &addr, wb, 10, out.data(), size, nullptr, &no_resp, nullptr, nullptr, nullptr),
              static_cast<std::uint32_t>(EXT_STATUS_INVALID_PARAM));
    EXPECT_EQ(g_requests.count(ZV_SCSI_PASSTHRU), 0u) << "nothing reached the driver";
  }
}

TEST_F(Wire, DataAndSenseAreCopiedNoFurtherThanAsked) {
  // The driver claims more data and sense than anyone asked for.
  answer_with<zv_scsi_passthru_cb>([](zv_scsi_passthru_cb& r) {
    // The caller asks for 100 bytes and at most 300 of sense, so both lengths reported here are
    // too large and must be cut by the library.
    r.pt.length = 5000;
    std::memset(r.pt.data_buffer, 0xAB, 5000);
    r.pt.SenseLength = 1000;
    std::memset(r.pt.SenseData, 0x70, sizeof r.pt.SenseData);
    r.status = EXT_STATUS_SCSI_STATUS;
    r.detailStatus = EXT_DSTATUS_CHECK_CONDITION;
  });
  const EXT_SCSI_ADDR addr{0, 1, 2};
  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 100, 0};
  struct Case {
    std::uint32_t sense_size;
    // The smaller of the caller's size and 256, the sense area of the record: an offer of 300
    // yields 256.
    std::uint32_t copied;
  } cases[] = {{18, 18}, {256, 256}, {300, 256}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sense_size);
    // Both vectors are longer than the sizes passed to the call, which leaves marked bytes behind
    // each to show a write too far.
    std::vector<std::uint8_t> data(200, kUntouched), sense(400, kUntouched);
    std::uint32_t resp_size = 100, sense_size = c.sense_size;
    std::uint8_t scsi_stat = 0xFF;
    EXPECT_EQ(zvfcapi_send_scsipt_n(pdb_, &addr, cdb, 6, nullptr, 0, data.data(), &resp_size, sense.data(),
                                    &sense_size, &scsi_stat),
              EXT_STATUS_SCSI_STATUS);
    EXPECT_EQ(scsi_stat, EXT_DSTATUS_CHECK_CONDITION);
    EXPECT_EQ(sense_size, c.copied) << "the sense bytes actually copied";
    EXPECT_EQ(+sent<zv_scsi_passthru_cb>(ZV_SCSI_PASSTHRU).pt.SenseLength, std::min(c.sense_size, 256u));
    // With 300 offered, 256 bytes are copied, bytes 256 to 299 are cleared and byte 300 is
    // untouched. With 18 offered, byte 18 already lies outside.
    EXPECT_EQ(sense[c.copied], c.copied < c.sense_size ? 0 : kUntouched) << "cleared to the size given, no further";
    EXPECT_EQ(sense[std::max(c.sense_size, c.copied)], kUntouched);
    EXPECT_EQ(resp_size, 100u);
    EXPECT_EQ(data[99], 0xAB);
    EXPECT_EQ(data[100], kUntouched);
  }

  // By port name, with the sense size handed back the same way.
  DESTINATIONADDRESS d = dest(0);
  EXT_FC_SCSI_ADDR fc{};
  std::memcpy(fc.WWPN, kWwpn, 8);
  std::vector<std::uint8_t> data(200, kUntouched), sense(64, kUntouched);
  std::uint32_t sense_size = 20, scsi_stat = 0;
  EXPECT_EQ(zvfcapi_send_fc_scsipt_n(pdb_, &fc, cdb, 6, nullptr, 0, data.data(), 100, sense.data(), &sense_size,
                                     &scsi_stat),
            EXT_STATUS_SCSI_STATUS);
  EXPECT_EQ(sense_size, 20u);
  EXPECT_EQ(sense[20], kUntouched);
  EXPECT_EQ(data[100], kUntouched);
  EXPECT_EQ(scsi_stat, EXT_DSTATUS_CHECK_CONDITION);
  // Eight bytes against the 1000 the driver claims. This entry point turns the check condition
  // into a result of its own instead of returning the raw status.
  std::uint8_t caller_sense[8];
  EXPECT_EQ(SDSendScsiInquiryCmdFC(1, &d, data.data(), 100, caller_sense, sizeof caller_sense),
            SDMGT_SCSISTAT_CHECK_CONDITION);
}

TEST_F(Wire, TheScsiStatusByteIsReportedOnlyForStatusesThatCarryIt) {
  const EXT_SCSI_ADDR addr{};
  const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
  struct Case {
    std::uint32_t status;
    std::uint32_t detail;
    // 0x77 is the value preset before the call, so the rows with status 1 and 9 expect no write at
    // all. The rows with 0, 7 and 8 expect 0, and status 15 stores the low byte of the detail:
    // 0x118 becomes 0x18.
    std::uint8_t scsi_stat;
  } cases[] = {{0, 0, 0}, {8, 0, 0}, {7, 0, 0}, {15, 0x08, 0x08}, {15, 0x118, 0x18}, {1, 0x08, 0x77}, {9, 0, 0x77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Capturing c by reference works because the answer is used within the same pass of the loop.
    answer_with<zv_scsi_passthru_cb>([&](zv_scsi_passthru_cb& r) {
      r.status = c.status;
      r.detailStatus = c.detail;
    });
    std::uint8_t data[36];
    std::uint32_t size = 36;
    std::uint8_t scsi_stat = 0x77;
    EXPECT_EQ(zvfcapi_send_scsipt_n(pdb_, &addr, cdb, 6, nullptr, 0, data, &size, nullptr, nullptr, &scsi_stat),
              c.status);
    EXPECT_EQ(scsi_stat, c.scsi_stat);
  }
}

TEST_F(Wire, ResiduesThatCountAsSuccessComeWithTheAnswer) {
  answer_with<zv_disc_port_op_cb>([](zv_disc_port_op_cb& r) {
    std::memcpy(r.disc_port.wwpn, kWwpn, 8);
    r.disc_port.type = EXT_DEF_TARGET_DEV;
    // An underrun counts as success for this query, so the record has to be copied out just as for
    // status 0.
    r.status = EXT_STATUS_DATA_UNDERRUN;
  });
  DISCPORTPROPERTY p{};
  ASSERT_EQ(SDGetDiscPortProperty(1, 0, 0, 0, &p), SDMGT_NONE);
  EXPECT_EQ(std::memcmp(p.PortWWN, kWwpn, 8), 0) << "success never comes with a zeroed record";
  EXPECT_EQ(p.PortType, 2);

  answer_with<zv_disc_target_op_cb>([](zv_disc_target_op_cb& r) {
    std::memcpy(r.disc_target.wwpn, kWwpn, 8);
    r.status = EXT_STATUS_DATA_OVERRUN;
  });
  DISCTARGETPROPERTY t{};
  ASSERT_EQ(SDGetDiscTargetProperty(1, 0, 0, 0, &t), SDMGT_NONE);
  EXPECT_EQ(t.PortWWN[7], kWwpn[7]);

  answer_with<zv_msiocb_passthru_cb>([](zv_msiocb_passthru_cb& r) {
    // Bytes 8 and 9 form the code 0x8002, an accepted CT request.
    r.pt.data_buffer[8] = 0x80;
    r.pt.data_buffer[9] = 0x02;
    r.pt.response_length = 60000;  // more than asked
    r.status = EXT_STATUS_DATA_OVERRUN;
  });
  std::uint8_t req[16] = {1};
  std::vector<std::uint8_t> resp(64, kUntouched);
  // The claim of 60000 must be cut to these 20 bytes, both in what is copied and in the size
  // handed back. Unlike the SD queries above, this call still returns the overrun itself.
  std::uint32_t size = 20;
  EXPECT_EQ(zvfcapi_send_ct_passthru(pdb_, req, 16, resp.data(), &size), EXT_STATUS_DATA_OVERRUN);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(resp[9], 0x02);
  EXPECT_EQ(resp[20], kUntouched);
}

TEST_F(Wire, ThePortDatabaseReadsNoMoreEntriesThanTheResponseHolds) {
  // 1598 is the number of entries the response can hold. The larger claims must be cut down to it,
  // and the last is the highest value a 32-bit count can take.
  for (std::uint32_t claimed : {1598u, 5000u, 70000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(claimed);
    answer_with<zv_get_port_summary_cb>([claimed](zv_get_port_summary_cb& r) {
      r.get_port_summary.TotalDevices = claimed;
      r.get_port_summary.ReturnListEntryCount = claimed;
      // Byte 15 of each entry gets the low byte of its index, which comes out as the last byte of
      // PortWWN and tells which entry was read.
      for (std::size_t i = 0; i < ZV_PORT_SUMMARY_MAX_ENTRIES; ++i)
        r.get_port_summary.response_buffer[i * sizeof(EXT_DEVICEDATAENTRY) + 15] = static_cast<std::uint8_t>(i);
    });
    // The first 300 bytes are the header (8) and one entry (292). With 1597 more this gives 8 +
    // 1598 * 292 = 466624 bytes, so the caller's buffer is not what limits the count.
    const std::uint32_t size = 300 + 1597 * 292;
    // One more entry than the call is told about, to catch an entry written past the end.
    std::vector<std::uint8_t> buf(size + 292, kUntouched);
    auto* info = reinterpret_cast<DEVICEINFO*>(buf.data());
    EXPECT_EQ(SDGetPortDatabase(1, 0, info, size), SDMGT_NONE);
    EXPECT_EQ(info->TotalDevices, 1598u);
    EXPECT_EQ(info->ReturnListEntryCount, 1598u);
    const auto* last = reinterpret_cast<const DEVICEINFOENTRY*>(buf.data() + 8 + 1597 * 292);
    // 1597 modulo 256 is 61, so the last entry must really come from index 1597 of the response.
    EXPECT_EQ(last->PortWWN[7], static_cast<std::uint8_t>(1597));
    EXPECT_EQ(buf[size], kUntouched);
  }
}

TEST_F(Wire, AnEchoIsFramedForTheDriverAndItsReplyReadByCode) {
  answer_with<zv_msiocb_passthru_cb>([](zv_msiocb_passthru_cb& r) {
    r.pt.data_buffer[0] = ELS_LS_ACC;
    r.pt.response_length = 0;  // whatever the driver says, the reply is read whole
    std::memcpy(r.pt.data_buffer + 4, "xy", 2);
  });
  DESTINATIONADDRESS d = dest(0);
  std::uint32_t size = 0;
  ASSERT_EQ(SDSendElsEcho(1, 0, &d, nullptr, 0, nullptr, &size), SDMGT_NONE);
  {
    const auto& r = sent<zv_msiocb_passthru_cb>(ZV_MSIOCB_PASSTHRU);
    EXPECT_EQ(+r.sub_code, ZV_MSIOCB_ELS);
    // No data was given, so these 36 bytes are the fixed part that precedes an echo's data.
    EXPECT_EQ(+r.pt.request_length, 36);
    EXPECT_EQ(+r.pt.response_length, 8) << "at least an LS_RJT";
    EXPECT_EQ(std::memcmp(r.pt.els_pt_req.WWPN, kWwpn, 8), 0);
    EXPECT_EQ(+r.pt.els_pt_req.ValidMask, EXT_DEF_WWPN_VALID);
    EXPECT_EQ(+r.pt.els_pt_req.WWNN[0], 0);
    EXPECT_EQ(+r.pt.data_buffer[0], ELS_COMMAND_ECHO);
  }
  std::uint8_t two[2] = {'a', 'b'}, back[2] = {};
  size = 2;
  ASSERT_EQ(SDSendElsEcho(1, 0, &d, two, 2, back, &size), SDMGT_NONE);
  // The data starts at byte 4, so a reply with two bytes of data takes 6. The request still offers
  // 8, leaving room for a rejection.
  EXPECT_EQ(+sent<zv_msiocb_passthru_cb>(ZV_MSIOCB_PASSTHRU).pt.response_length, 8);
  EXPECT_EQ(sent<zv_msiocb_passthru_cb>(ZV_MSIOCB_PASSTHRU).pt.data_buffer[4], 'a');
  // The data is copied by the size the caller asked for, although the driver reported a response
  // length of 0.
  EXPECT_EQ(std::memcmp(back, "xy", 2), 0);

  // The first byte decides how a reply is read, and a code that is neither of the two known ones
  // fails even though the driver reported no error.
  answer_with<zv_msiocb_passthru_cb>([](zv_msiocb_passthru_cb& r) { r.pt.data_buffer[0] = 0x03; });
  EXPECT_EQ(SDSendElsEcho(1, 0, &d, two, 2, back, &size), SDMGT_UNKNOWN) << "neither accept nor reject";

  // CT requests go out whole and tell the driver how much can come back.
  g_answer = nullptr;
  std::vector<std::uint8_t> req(100, 0x11), resp(0x20000);
  // 0x20000 is 131072, more than the record's 16-bit response length can express, so 0xFFFF is
  // sent instead.
  std::uint32_t resp_size = 0x20000;
  ASSERT_EQ(zvfcapi_send_ct_passthru(pdb_, req.data(), 100, resp.data(), &resp_size), 0u);
  const auto& r = sent<zv_msiocb_passthru_cb>(ZV_MSIOCB_PASSTHRU);
  EXPECT_EQ(+r.sub_code, ZV_MSIOCB_CT);
  EXPECT_EQ(+r.pt.request_length, 100);
  EXPECT_EQ(+r.pt.response_length, 0xFFFF) << "no more than the length field carries";
  EXPECT_EQ(+r.pt.data_buffer[99], 0x11);
  EXPECT_EQ(+r.pt.els_pt_req.ValidMask, 0);
}

TEST_F(Wire, TheTargetListIsCopiedNoFurtherThanAsked) {
  answer_with<zv_get_lun_by_q_cb>([](zv_get_lun_by_q_cb& r) {
    // Checked before the line below overwrites it: the same field carries the size asked for on
    // the way in and the size returned on the way out.
    EXPECT_EQ(+r.response_length, 5000u);
    std::memset(r.response_buffer, 0x5C, 10000);
    // Far more than the 5000 bytes asked for. The 10000 bytes filled above also reach past that,
    // so copying too much would show at out[5000].
    r.response_length = 2000000;
  });
  std::vector<std::uint8_t> out(6000, kUntouched);
  ASSERT_EQ(zvfcapi_get_tgt_lun_data_list(pdb_, out.data(), 5000), 0u);
  EXPECT_EQ(out[4999], 0x5C);
  EXPECT_EQ(out[5000], kUntouched);
}

}  // namespace
