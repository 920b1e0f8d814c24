// Work on a target session: logging it out (forcing it out with mailbox
// commands when the firmware holds on) and SCSI commands to a LUN behind it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ddb.h"
#include "ildapi.h"
#include "targets.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Ends a target session and sends SCSI commands to a LUN behind it. In both jobs isDRVAPIMode
// picks the path, through the IFILD library calls or through a driver request. A logout runs under
// the access mutex: it sends the request and, unless told not to wait, reads the session's entry
// until its state is 0 or the tries run out; on the driver path this follows a refused request,
// with mailbox commands between the reads. A SCSI command is one record, a header with the data
// behind it, traced before and after the call, from which data or sense reaches the caller.
constexpr std::uint32_t kLogoutRequest = 0xc06a7a16;
constexpr std::uint32_t kScsiRequest = 0xc06a7a05;
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kSessionLogout = 0x56;
constexpr std::uint32_t kFreeDdbEntry = 0x31;
constexpr std::size_t kHead = sizeof(SCSI_PASSTHRU_ISCSI);

// One firmware mailbox command of four words; the reply's status word.
SDMGT_STATUS mailbox(SDMGT_HANDLE device, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3,
                     std::uint32_t* status) {
  // Sending the command and fetching its reply are two separate calls. If the first fails, status
  // keeps the caller's value. The return value tells whether the calls went through; the
  // firmware's own answer is in status.
  MBOXREGSISCSI block{};
  block.mbCmd[0] = w0;
  block.mbCmd[1] = w1;
  block.mbCmd[2] = w2;
  block.mbCmd[3] = w3;
  SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, sizeof block, 0, 0, &block);
  if (rc != SDMGT_NONE) return rc;
  MBOXREGSISCSI reply{};
  rc = SDGetDataPassthru(device, kMailbox, sizeof reply, 0, 0, &reply);
  *status = reply.mbSts[0];
  return rc;
}

// The entry's session state; false when the entry cannot be read.
bool session_state(SDMGT_HANDLE device, std::uint16_t tid, std::uint32_t* state, SDMGT_STATUS* rc) {
  // Starts zeroed, so an entry that could not be read may show state 0, which the callers take as
  // logged out. They therefore test the returned bool together with the state.
  DEVICEENTRYISCSI e{};
  *rc = SDGetDDBEntry(device, &e, tid);
  *state = e.DeviceState;
  return *rc == SDMGT_NONE;
}

// Asks the library for the logout, then polls the entry. A negative retryCount returns the
// request's status at once, and 0 stands for 5 waits. With 5 waits the entry is read after 200 ms
// and then up to six times more, 2 seconds apart, so giving up takes about 10 seconds.
SDMGT_STATUS library_logout(SDMGT_HANDLE device, const ISCSI_LOGOUT_REQUEST& req) {
  const auto dev = static_cast<std::int32_t>(device);
  DRVR_LOGOUT_ISCSI rec{};
  rec.TargetID = req.targetId;
  rec.ConnectionID = req.connectionId;
  rec.Options = req.options == 0x8000 ? 2 : 4;
  rec.LogoutParam = req.logoutParam;
  const SDMGT_STATUS sent = IFILDLogOutDDB(static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle), &rec);
  if (req.retryCount < 0) return sent;
  const int waits = req.retryCount > 0 ? req.retryCount : 5;
  OSD_SleepMillis(200);
  std::uint32_t state = 0;
  SDMGT_STATUS got = SDMGT_NONE;
  bool ended = session_state(device, req.targetId, &state, &got) && state == 0;
  // A refused request goes on to the loop even if the session has ended; the loop leaves at its
  // first read that still finds state 0, and the refusal is returned.
  if (sent == SDMGT_NONE && ended) return SDMGT_NONE;
  for (int made = 0;; ++made) {
    ended = session_state(device, req.targetId, &state, &got) && state == 0;
    if (ended) break;
    // Tested after the read, so the last wait is still followed by a look at the entry.
    if (made == waits) return SDMGT_DDB_LOGOUT_FAIL;
    ISDM_TRACE(dev, 80, "SDM: %d Logout DDB[%d] not yet successful! %x State: %d \n", made, req.targetId, sent, state);
    ISDM_TRACE(dev, 80, "***OSD_SendiSCSILogout: DRVAPI Mode Logout not yet successful, just wait ***, rc = %x\n",
               sent);
    OSD_SleepMillis(2000);
  }
  // A refused request is a failure even when the session went anyway.
  return sent;
}

// After a refused request, a retryCount of 0 stands for 3 passes. A pass reads the entry and, if
// the session is still there, sends the session logout, waits 3 seconds and frees the entry. A
// fourth read then decides, so giving up takes at least 9 seconds.
SDMGT_STATUS driver_logout(SDMGT_HANDLE device, const ISCSI_LOGOUT_REQUEST& req) {
  const auto dev = static_cast<std::int32_t>(device);
  DRVR_LOGOUT_ISCSI rec{};
  rec.TargetID = req.targetId;
  rec.ConnectionID = req.connectionId;
  rec.Options = req.options == 0x8000 ? 2 : req.options == 1 ? 1 : 4;
  rec.LogoutParam = req.logoutParam;
  std::uint32_t got = 0;
  const SDMGT_STATUS sent =
      OSD_ioctl(device, kLogoutRequest, 0, &rec, sizeof rec, nullptr, 0, &got, 0, 0, isdm::kDirRequest, nullptr);
  // A logout the driver took is left to the firmware; only a refused one is
  // forced, with mailbox commands, until the entry is seen free.
  if (req.retryCount < 0 || sent == SDMGT_NONE) return sent;
  const int passes = req.retryCount > 0 ? req.retryCount : 3;
  // Starts as the refusal: if the first read finds the session gone, no mailbox command is sent
  // and the refusal is what the caller gets.
  SDMGT_STATUS last = sent;
  for (int pass = 0;; ++pass) {
    std::uint32_t state = 0;
    SDMGT_STATUS read = SDMGT_NONE;
    const bool ended = session_state(device, req.targetId, &state, &read) && state == 0;
    ISDM_TRACE(dev, 1024,
               "OSD_SendiSCSILogout()-SDGetDDBEntry TID=%d, DDBState=%d start retry wait loop, getddbstatus=0x%x\n",
               req.targetId, state, read);
    if (ended) break;
    if (pass == passes) {
      ISDM_TRACE(dev, 80, "OSD_SendiSCSILogout: Forced Logout[%d] failed! %d State: %d \n", req.targetId, pass, state);
      return SDMGT_DDB_LOGOUT_FAIL;
    }
    std::uint32_t status = 0;
    last = mailbox(device, kSessionLogout, req.targetId, req.connectionId & 0xFFu, 4, &status);
    // A status word other than these two is logged and nothing more; the next read of the entry
    // decides whether the logout worked.
    if (last != SDMGT_NONE || (status != 0x1000 && status != 0x4000))
      ISDM_TRACE(dev, 80, "OSD_SendiSCSILogout: Logout mbx failed! Target ID: %x, statusRet: %x mbx: %x\n",
                 req.targetId, last, status);
    OSD_SleepMillis(3000);
    last = mailbox(device, kFreeDdbEntry, req.targetId, 0, 0, &status);
    if (last != SDMGT_NONE || status != 0x4000)
      ISDM_TRACE(dev, 80, "OSD_SendiSCSILogout: Free DDB mbx failed! Target ID: %x, statusRet: %x mbx: %x\n",
                 req.targetId, last, status);
  }
  // The session ended: the outcome is that of the last request made, so a
  // forced logout that went through is a success.
  return last;
}

void dump_line(std::int32_t dev, const char* head, const std::uint8_t* b) {
  ISDM_TRACE(dev, 1024, "%s %.2x %.2x %.2x %.2x %.2x %.2x %.2x %.2x\n", head, b[0], b[1], b[2], b[3], b[4], b[5], b[6],
             b[7]);
}

}  // namespace

// Holds the access mutex for the whole logout, waits included, so others who need the lock may be
// held up for 10 seconds or more.
ZV_API SDMGT_STATUS OSD_SendiSCSILogout(SDMGT_HANDLE device, const ISCSI_LOGOUT_REQUEST* req) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (req == nullptr) return SDMGT_INVALID_PARAMETER;
  if (LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) != SDMGT_NONE) return SDMGT_CANNOT_RESERVE_MUTEX;
  SDMGT_STATUS rc;
  // An exception must not get past the unlock below, or the mutex would stay held.
  try {
    rc = globalDevice[device].isDRVAPIMode != 0 ? library_logout(device, *req) : driver_logout(device, *req);
  } catch (...) {
    rc = SDMGT_UNKNOWN;
  }
  UnlockiSDMAccessMutex(g_AccessMutexHandle);
  // Other failures of the logout itself are folded into SDMGT_DDB_LOGOUT_FAIL. The refusals
  // returned before the work starts keep their own codes.
  return rc == SDMGT_NONE || rc == SDMGT_OUT_OF_MEMORY ? rc : SDMGT_DDB_LOGOUT_FAIL;
}

// rec must hold the header and, behind it, the data to be shown: response_len bytes when after is
// nonzero, request_len bytes otherwise, of which at most 512 are read.
ZV_API std::int32_t zvutil_SCSI_PassThroughToLogging(const std::uint8_t* rec, const char* message,
                                                     std::uint32_t request_len, std::uint32_t response_len,
                                                     std::int32_t after) {
  if (rec == nullptr) return 0;
  const std::int32_t dev = SDGetTraceDevice();
  // Copied out because a byte pointer need not be aligned for the struct.
  SCSI_PASSTHRU_ISCSI h;
  std::memcpy(&h, rec, sizeof h);
  const char* msg = message != nullptr ? message : "";
  ISDM_TRACE(dev, 1024, "\nSCSI PassThru Data - %s \n", msg);
  ISDM_TRACE(dev, 1024, "%s Bus=%d, Target=%d, LUN=%d, Direction=%d (in=1,out=2), CDBLength=%d\n", msg, h.Addr.Bus,
             h.Addr.Target, h.Addr.Lun, h.Direction, h.CdbLength);
  dump_line(dev, "Byte 0:", h.Cdb);
  dump_line(dev, "Byte 8:", h.Cdb + 8);
  ISDM_TRACE(dev, 1024, "%s  Sense Data:\n", msg);
  for (int i = 0; i < 64; i += 8) {
    char label[8];
    std::snprintf(label, sizeof label, "%.2d-", i);
    dump_line(dev, label, h.SenseData + i);
  }
  const std::uint32_t len = after != 0 ? response_len : request_len;
  if (after != 0) {
    ISDM_TRACE(dev, 1024, "This is the SCSI Response Buffer After SCSI PassThru Call (size=%d:%d):\n", request_len,
               response_len);
  } else {
    ISDM_TRACE(dev, 1024, "This is the SCSI Request Buffer Before SCSI PassThru Call (size=%d:%d):\n", request_len,
               response_len);
  }
  if (len == 0) {
    ISDM_TRACE(dev, 1024, "The Request and Response Buffer Sizes are Both Zero\n");
    return 0;
  }
  const std::uint32_t shown = len < 512 ? len : 512;
  const std::uint8_t* data = rec + kHead;
  for (std::uint32_t at = 0; at < shown; at += 8) {
    // The row is padded with zeros, so a 12-byte buffer is read up to its twelfth byte and its
    // second row ends in four zeros.
    std::uint8_t b[8] = {};
    std::memcpy(b, data + at, shown - at < 8 ? shown - at : 8);
    ISDM_TRACE(dev, 1024, "%.2d- %.2x %.2x %.2x %.2x %.2x %.2x %.2x %.2x\n", at, b[0], b[1], b[2], b[3], b[4], b[5],
               b[6], b[7]);
  }
  return 0;
}

ZV_API SDMGT_STATUS OSD_SDSendScsiPassThruiSCSI(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, const std::uint8_t* cdb,
                                                std::uint32_t cdb_len, const void* data_out, std::uint32_t out_len,
                                                void* data_in, std::uint32_t in_len, std::uint8_t* sense,
                                                std::uint32_t sense_len) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (cdb_len > 16 || lun == nullptr || (cdb == nullptr && cdb_len != 0)) return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  // One area serves both directions, so it takes the longer length: 512 bytes out and 36 in give
  // 512.
  const std::uint32_t area = out_len > in_len ? out_len : in_len;
  // The request's length is 32 bits wide: data it cannot state is refused.
  if (area > UINT32_MAX - kHead) return SDMGT_INVALID_PARAMETER;
  std::vector<std::uint8_t> rec;
  try {
    rec.assign(kHead + area, 0);
  } catch (const std::bad_alloc&) {
    ISDM_TRACE(dev, 80, "OSD_SDSendScsiPassThruiSCSI-OutOfMemory: PassThru3 B: %d T: %d L: %d\n", lun->Bus,
               lun->Target, lun->Lun);
    return SDMGT_OUT_OF_MEMORY;
  }
  // Cleared before the command is sent, so the caller does not take old sense for this command's
  // answer.
  if (sense != nullptr) std::memset(sense, 0, sense_len);
  SCSI_PASSTHRU_ISCSI h{};
  h.Addr = *lun;
  h.CdbLength = static_cast<std::uint8_t>(cdb_len);
  if (cdb_len != 0) std::memcpy(h.Cdb, cdb, cdb_len);
  // With both buffers given, data out decides the direction.
  if (data_out != nullptr && out_len != 0) {
    h.Direction = 2;
    std::memcpy(rec.data() + kHead, data_out, out_len);
  } else if (data_in != nullptr && in_len != 0) {
    h.Direction = 1;
  } else {
    // A command that moves no data ends here without being sent.
    ISDM_TRACE(dev, 80, "OSD_SDSendScsiPassThruiSCSI(): Null parameter\n");
    return 6;
  }
  std::memcpy(rec.data(), &h, sizeof h);
  const std::uint32_t rec_len = static_cast<std::uint32_t>(rec.size());
  zvutil_SCSI_PassThroughToLogging(rec.data(), "OSD_SDSendScsiPassThruiSCSI-Linux Before SCSI Call:", out_len, in_len,
                                   0);
  // Points into rec, so after the call it shows the sense found in the record at that time.
  const std::uint8_t* sense_area = rec.data() + offsetof(SCSI_PASSTHRU_ISCSI, SenseData);
  const std::uint32_t sense_copy = sense_len < 256 ? sense_len : 256;
  SDMGT_STATUS rc;
  if (globalDevice[device].isDRVAPIMode != 0) {
    // Without data in the library gets no response buffer at all.
    std::vector<std::uint8_t> response(in_len, 0);
    std::uint32_t returned = 0;
    rc = IFILDSendSCSIPassThru(static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle), rec.data(), rec_len,
                               in_len != 0 ? response.data() : nullptr, in_len, &returned);
    // Puts the response into the record so that the trace after the call can show it. The area is
    // at least in_len bytes long, so it fits.
    if (in_len != 0) std::memcpy(rec.data() + kHead, response.data(), in_len);
    if (rc == SDMGT_NONE && data_in != nullptr) std::memcpy(data_in, response.data(), in_len);
    if (rc == SDMGT_SCSISTAT_CHECK_CONDITION && sense != nullptr) std::memcpy(sense, sense_area, sense_copy);
    if (rc != SDMGT_NONE)
      ISDM_TRACE(dev, 80, "OSD_ioctl() failed with status 0x%x (%s)\n", rc, SDGetErrorStringiSCSI(rc));
  } else {
    std::uint32_t got = 0;
    std::uint32_t detail = 0;
    // The same record is input and output, so sense and data are read back from where the request
    // stood.
    rc = isdm::ioctl_detailed(device, kScsiRequest, rec.data(), rec_len, rec.data(), rec_len, &got, &detail,
                              isdm::kDirBoth);
    // A good answer whose detail status marks a check condition carries
    // sense, not data.
    if (rc == SDMGT_NONE && (detail & 0x02) != 0) rc = SDMGT_SCSISTAT_CHECK_CONDITION;
    if (rc == SDMGT_SCSISTAT_CHECK_CONDITION) {
      if (sense != nullptr && sense_len != 0) {
        ISDM_TRACE(dev, 80,
                   "OSD_SDSendScsiPassThruiSCSI: Check Condition. DStatus = %x, Sense Data = %x %x %x %x %x %x %x %x",
                   detail, sense_area[0], sense_area[1], sense_area[2], sense_area[3], sense_area[4], sense_area[5],
                   sense_area[6], sense_area[7]);
        std::memcpy(sense, sense_area, sense_copy);
      }
    } else if (rc == SDMGT_NONE && data_in != nullptr && in_len != 0) {
      // Reached on a good status alone; after a failure or a check condition data_in keeps its
      // earlier content.
      std::memcpy(data_in, rec.data() + kHead, in_len);
    }
  }
  zvutil_SCSI_PassThroughToLogging(rec.data(), "OSD_SDSendScsiPassThruiSCSI-Linux After SCSI Call:", out_len, in_len,
                                   1);
  return rc;
}

ZV_API SDMGT_STATUS SDSendScsiPassThruiSCSI(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, const std::uint8_t* cdb,
                                            std::uint32_t cdb_len, const void* data_out, std::uint32_t out_len,
                                            void* data_in, std::uint32_t in_len, std::uint8_t* sense,
                                            std::uint32_t sense_len) {
  // Passes the arguments on unchanged; OSD_SDSendScsiPassThruiSCSI checks them.
  return isdm::api_call("SDSendScsiPassThruiSCSI", device, [&] {
    return OSD_SDSendScsiPassThruiSCSI(device, lun, cdb, cdb_len, data_out, out_len, data_in, in_len, sense,
                                       sense_len);
  });
}

ZV_API SDMGT_STATUS zvutil_SendScsiReadCapacity16(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, void* buffer,
                                                  std::uint32_t length, std::uint8_t* sense,
                                                  std::uint32_t sense_len) {
  // Opcode 0x9E with service action 0x10 is READ CAPACITY (16).
  std::uint8_t cdb[16] = {0x9E, 0x10};
  // The allocation length stands big-endian in bytes 10 to 13, so 32 is stored as 00 00 00 20.
  // With a null buffer or a length of 0 the call ends in the no-data case and no command goes out.
  zv::write_be<std::uint32_t>(std::span<std::uint8_t>(cdb), 10, length);
  return SDSendScsiPassThruiSCSI(device, lun, cdb, sizeof cdb, nullptr, 0, buffer, length, sense, sense_len);
}

// The index is checked before the device is first used. Level 4 is the one at which line_locked
// makes the device current, so later traces that name kCurrentTraceDevice refer to it. A null req
// is refused in OSD_SendiSCSILogout.
ZV_API SDMGT_STATUS SDSendiSCSILogout(SDMGT_HANDLE device, ISCSI_LOGOUT_REQUEST* req) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  ISDM_TRACE(static_cast<std::int32_t>(device), 4, "Enter: SDSendiSCSILogout\n");
  const SDMGT_STATUS rc = OSD_SendiSCSILogout(device, req);
  ISDM_TRACE(static_cast<std::int32_t>(device), 1024, "Exit: SDSendiSCSILogout, rc = %#x\n", rc);
  return rc;
}
