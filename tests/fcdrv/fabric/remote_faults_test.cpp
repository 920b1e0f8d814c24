// How each entry point and wrapper of discovered devices, SCSI, CT, ELS and
// RNID fails when the driver does: the simulator's fault knobs, one row per
// failure that changes the result, and records that cannot be allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ports/open_ports.h"
#include "sdmapi.h"
#include "fabric/zv_api_ct.h"
#include "fabric/zv_api_disc.h"
#include "fabric/zv_api_scsi.h"

namespace {

using zvsim::CallbackFault;
using zvsim::Channel;
using zvsim::Faults;
using zvtest::by_port_name;
using zvtest::kDemoArray;
using zvtest::OpenPorts;

constexpr std::int32_t kPort = zvtest::kDemoFabricPort;
// No row expects this value back: a caller must get a result from the call's own set of codes and
// not the raw value.
constexpr std::uint32_t kMismatch = 0x0BAD0013;

// The fault sets a status and leaves the other fields at their defaults, while mismatch() below
// sets the invoke result. The rows use the two to tell a driver that reports an error from an
// invocation that fails as a whole.
CallbackFault status(std::uint32_t s) {
  CallbackFault f;
  f.status = s;
  return f;
}
CallbackFault mismatch() {
  CallbackFault f;
  f.invoke_result = kMismatch;
  return f;
}

class RemoteFaults : public OpenPorts {
 protected:
  // The order matters: the base fixture is set up first, and the handle can be looked up once
  // bring_up has opened the ports.
  void SetUp() override {
    OpenPorts::SetUp();
    bring_up();
    pdb_ = port(kPort);
  }

 public:
  // Every call the rows make, each returning its entry point's or wrapper's
  // result.
  std::uint32_t disc_port() { return SDGetDiscPortProperty(kPort, 0, 0, 0, &disc_); }
  std::uint32_t disc_target() { return SDGetDiscTargetProperty(kPort, 0, 0, 0, &disc_); }
  std::uint32_t database() {
    // The buffer is raw bytes because entries follow the DEVICEINFO header directly. With 8 bytes
    // of header and 292 per entry, 4000 bytes have room for 13 entries.
    std::vector<std::uint8_t> buf(4000);
    return SDGetPortDatabase(kPort, 0, reinterpret_cast<DEVICEINFO*>(buf.data()), 4000);
  }
  std::uint32_t inquiry_fc() {
    DESTINATIONADDRESS d = by_port_name(kDemoArray);
    return SDSendScsiInquiryCmdFC(kPort, &d, data_, 36, nullptr, 0);
  }
  std::uint32_t pass_thru() {
    TARGETINFORMATION t{};
    // An INQUIRY whose allocation length, 36 in byte 4, equals the response size passed below. The
    // zeroed address means target 0, LUN 0.
    std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    return SDSendScsiPassThru(kPort, &t, cdb, 6, nullptr, 0, data_, 36, nullptr, 0);
  }
  std::uint32_t read_capacity() {
    TARGETINFORMATION t{};
    return SDSendScsiReadCapacityCmd(kPort, &t, data_, 8, nullptr, 0);
  }
  std::uint32_t report_luns_fc() {
    // Uses the old array and not kDemoArray, for the row that expects an error to end the call
    // without a further probe.
    DESTINATIONADDRESS d = by_port_name(zvtest::kDemoOldArray);
    return SDSendScsiReportLunsCmdFC(kPort, &d, data_, sizeof data_, nullptr, 0);
  }
  std::uint32_t ct() {
    // The same request as fcs(0x0101) in the fabric test, written out by hand. The 512 bytes
    // offered are well above the 44 that the demo fabric's answer takes, so an overrun or underrun
    // here comes from the fault alone.
    std::uint8_t req[16] = {1, 0, 0, 0, 0xFA, 0x01, 0, 0, 0x01, 0x01};
    return SDSendCTPassThru(kPort, req, sizeof req, data_, sizeof data_);
  }
  std::uint32_t echo() {
    DESTINATIONADDRESS d = by_port_name(kDemoArray);
    // Both lengths have to be 4: an echo whose sizes differ is refused before the driver is
    // called, and the row's fault would never be met.
    std::uint32_t size = 4;
    std::uint8_t req[4] = {1, 2, 3, 4};
    return SDSendElsEcho(kPort, 0, &d, req, 4, data_, &size);
  }
  std::uint32_t wwpn_to_addr() { return zvfcapi_wwpn_to_scsiaddr(pdb_, kDemoArray.data(), 8, &addr_); }
  std::uint32_t lun_list() { return zvfcapi_get_tgt_lun_data_list(pdb_, data_, sizeof data_); }
  std::uint32_t send_rnid() {
    EXT_RNID_REQ req{};
    std::memcpy(req.Addr.FcAddr.WWPN, kDemoArray.data(), 8);
    req.Addr.Type = EXT_DEF_TYPE_WWPN;
    // The smallest size accepted, since 71 is refused as too small without reaching the driver. It
    // can be const because the call takes it as input and does not report a length through it.
    const std::uint32_t size = 72;
    return zvfcapi_send_rnid(pdb_, &req, data_, &size);
  }
  std::uint32_t set_rnid() {
    // A zeroed record is enough here, because the row is about the driver's refusal and not about
    // the settings.
    EXT_SET_RNID_REQ set{};
    return zvfcapi_set_rnid_info(pdb_, &set, sizeof set);
  }
  std::uint32_t get_rnid() { return zvfcapi_get_rnid_info(pdb_, data_, 52); }

 protected:

  zv_priv_db* pdb_ = nullptr;
  DISCPORTPROPERTY disc_{};
  // Starts zeroed and is handed to wwpn_to_addr alone, so the zeros checked after the rows show
  // that the failed lookup wrote nothing.
  EXT_SCSI_ADDR addr_{};
  // Shared by the calls as their response area. Its contents are not checked, since the rows
  // compare results and call counts.
  std::uint8_t data_[512] = {};
};

// The same driver status may mean different things to different calls. Status 7 is a success for
// an inquiry but SDMGT_DATA_OVERRUN for an echo, and status 8 is a success for CT but a failure
// for the port database. A change to one mapping should therefore not be carried over to the
// others.
TEST_F(RemoteFaults, DriverFailuresBecomeEachCallsOwnResult) {
  using Call = std::uint32_t (RemoteFaults::*)();
  struct Row {
    const char* what;
    Call call;
    // Names both the callback that gets the fault and the one whose calls are counted, so it must
    // be the callback the row's call really uses.
    std::uint64_t callback;
    CallbackFault fault;
    // Held as a plain number because two sets of codes meet here: a busy driver gives
    // SDMGT_DEVICE_BUSY through an SD call, but the raw status 2 through a zvfcapi call.
    std::uint32_t result;
  } rows[] = {
      {"disc port busy", &RemoteFaults::disc_port, ZV_GET_DISC_PORT, status(2), SDMGT_DEVICE_BUSY},
      {"disc port layouts disagree", &RemoteFaults::disc_port, ZV_GET_DISC_PORT, mismatch(), SDMGT_UNKNOWN},
      {"disc target invalid", &RemoteFaults::disc_target, ZV_GET_DISC_TARGET, status(6), SDMGT_INVALID_PARAMETER},
      {"database underrun fails", &RemoteFaults::database, ZV_GET_PORT_SUMMARY, status(8), SDMGT_DATA_UNDERRUN},
      {"database layouts disagree", &RemoteFaults::database, ZV_GET_PORT_SUMMARY, mismatch(), SDMGT_UNKNOWN},
      {"inquiry busy", &RemoteFaults::inquiry_fc, ZV_SCSI_PASSTHRU, status(2), SDMGT_DEVICE_BUSY},
      {"inquiry overrun succeeds", &RemoteFaults::inquiry_fc, ZV_SCSI_PASSTHRU, status(7), SDMGT_NONE},
      {"inquiry layouts disagree", &RemoteFaults::inquiry_fc, ZV_SCSI_PASSTHRU, mismatch(), SDMGT_UNKNOWN},
      {"pass-through no device", &RemoteFaults::pass_thru, ZV_SCSI_PASSTHRU, status(9), SDMGT_DEV_NOT_FOUND},
      {"read capacity layouts disagree", &RemoteFaults::read_capacity, ZV_SCSI_PASSTHRU, mismatch(), SDMGT_UNKNOWN},
      {"report luns error, no probe", &RemoteFaults::report_luns_fc, ZV_SCSI_PASSTHRU, status(1), SDMGT_UNKNOWN},
      {"ct no response", &RemoteFaults::ct, ZV_MSIOCB_PASSTHRU, status(14), SDMGT_MS_NO_RESPONSE},
      {"ct underrun succeeds", &RemoteFaults::ct, ZV_MSIOCB_PASSTHRU, status(8), SDMGT_NONE},
      {"ct layouts disagree", &RemoteFaults::ct, ZV_MSIOCB_PASSTHRU, mismatch(), SDMGT_UNKNOWN},
      {"echo overrun fails", &RemoteFaults::echo, ZV_MSIOCB_PASSTHRU, status(7), SDMGT_DATA_OVERRUN},
      {"scsi address layouts disagree", &RemoteFaults::wwpn_to_addr, ZV_WWPN_TO_SCSIADDR, mismatch(), 1},
      {"lun list busy", &RemoteFaults::lun_list, ZV_GET_LUN_BY_Q, status(2), 2},
      {"rnid layouts disagree", &RemoteFaults::send_rnid, ZV_SEND_ELS_RNID, mismatch(), 1},
      {"rnid settings busy", &RemoteFaults::set_rnid, ZV_SET_RNID_PARAMS, status(2), 2},
      {"rnid data invalid", &RemoteFaults::get_rnid, ZV_GET_RNID_PARAMS, status(6), 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Faults::set(Channel::fc, r.callback, r.fault);
    const std::uint64_t before = calls(r.callback);
    EXPECT_EQ((this->*r.call)(), r.result);
    EXPECT_EQ(calls(r.callback) - before, 1u) << "one driver call, no retry and no probe";
    // The fault is removed before the next row, which may use the same callback. The checks above
    // are EXPECT and not ASSERT, so this line is reached even when a row fails.
    Faults::clear(Channel::fc, r.callback);
  }
  // A failed query leaves the caller's records as they were.
  EXPECT_EQ(+addr_.Bus, 0);
  EXPECT_EQ(+addr_.Target, 0);
}

TEST_F(RemoteFaults, ARecordThatCannotBeAllocatedStopsBeforeTheDriver) {
  // The hook returns false for callback records, which makes their allocation fail, and true for
  // other kinds. It is installed after SetUp, so the ports were already opened with allocation
  // working.
  zv::fcdrv::set_record_alloc_hook([](zv::fcdrv::RecordKind kind, std::size_t) {
    return kind != zv::fcdrv::RecordKind::callback;
  });
  using Call = std::uint32_t (RemoteFaults::*)();
  struct Row {
    const char* what;
    Call call;
    std::uint64_t callback;
    // The SD calls have no code of their own for this and give SDMGT_UNKNOWN, while the zvfcapi
    // calls return EXT_STATUS_NO_MEMORY.
    std::uint32_t result;
  } rows[] = {
      {"disc port", &RemoteFaults::disc_port, ZV_GET_DISC_PORT, SDMGT_UNKNOWN},
      {"database", &RemoteFaults::database, ZV_GET_PORT_SUMMARY, SDMGT_UNKNOWN},
      {"inquiry", &RemoteFaults::inquiry_fc, ZV_SCSI_PASSTHRU, SDMGT_UNKNOWN},
      {"ct", &RemoteFaults::ct, ZV_MSIOCB_PASSTHRU, SDMGT_UNKNOWN},
      {"echo", &RemoteFaults::echo, ZV_MSIOCB_PASSTHRU, SDMGT_UNKNOWN},
      {"lun list", &RemoteFaults::lun_list, ZV_GET_LUN_BY_Q, EXT_STATUS_NO_MEMORY},
      {"rnid", &RemoteFaults::send_rnid, ZV_SEND_ELS_RNID, EXT_STATUS_NO_MEMORY},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::uint64_t before = calls(r.callback);
    EXPECT_EQ((this->*r.call)(), r.result);
    // An unchanged count shows that the call gave up before the driver and did not merely fail
    // afterwards.
    EXPECT_EQ(calls(r.callback), before);
  }
}

}  // namespace
