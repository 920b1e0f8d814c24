// The extended-ioctl request layer: the header every driver request carries,
// its repacking for 2.4 kernels, the send loop that waits out a busy driver
// and the translation of driver statuses into API statuses.
#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "osd.h"
#include "zv/clock.h"
#include "zv/devnode.h"
#include "zv/export.h"
#include "zv/host.h"

// Carries one management request to the iSCSI driver and turns the outcome into an SDMGT status.
// OSD_ioctl, ioctl_stated and ioctl_detailed are thin fronts over send_ioctl, which fills a fresh
// header for each attempt, sends it through OSD_SDSendIoctlCmd and repeats while isDriverBusy says
// so. OSD_SDSendIoctlCmd picks one of three wire layouts from the kernel release and machine type,
// both probed once and cached in the two globals below. Device numbers index globalDevice, whose
// entry must hold an open handle before a request is sent.
ZV_EXPORT std::int32_t OSD_Kernel2_4 = -1;
// For both caches -1 means not yet determined. Once another value is stored it is returned without
// probing the host again.
ZV_EXPORT std::int32_t OSD_Kernel64bit = -1;

namespace {

// Pairs the offset of a request code from kExtIoctlBase with the text translateIoctlCmds prints
// for it.
struct Name {
  std::uint32_t number;
  const char* text;
};

// The longest text here is 38 characters, which with its terminator exactly fills the 39 bytes
// translateIoctlCmds writes. A longer entry would be cut short.
constexpr Name kRequestNames[] = {
    {0x00, "Query"},         {0x01, "Reg AEN"},           {0x02, "Get AEN"},
    {0x03, "Get Data"},      {0x04, "Set Data"},          {0x05, "Send SCSI Passthru"},
    {0x06, "Send iSCSI Passthru"}, {0x10, "INT Get Data"}, {0x11, "INT Set Data"},
    {0x12, "Diag Ping"},     {0x13, "Diag Loopback"},     {0x14, "HBA Reset"},
    {0x15, "Copy FW FLASH"}, {0x16, "Logout iSCSI"},      {0x17, "FW Passthru"},
    {0x2a, "HBA Command Driver Create FW Mini-Dump"},
};

// A sub code has meaning only together with its request number: sub 3 is a discovered node under
// 0x00 but a DDB under 0x03, so lookups must match both fields.
struct SubName {
  std::uint32_t number;
  std::uint16_t sub;
  const char* text;
};

// The longest text is 19 characters, just fitting the 20 bytes translateIoctlCmds writes,
// terminator included.
constexpr SubName kSubNames[] = {
    {0x00, 1, "HBA iSCSI Node"},     {0x00, 2, "iSCSI Portal"},      {0x00, 3, "Disc iSCSI Node"},
    {0x00, 4, "Disc iSCSI Portal"},  {0x00, 5, "Disc iSCSI Lun"},    {0x00, 6, "Driver"},
    {0x00, 7, "FW"},                 {0x00, 8, "Chip"},              {0x03, 1, "General Statistics"},
    {0x03, 2, "iSCSI Statistics"},   {0x03, 3, "DDB"},               {0x03, 4, "InitFW"},
    {0x03, 5, "InitFW Defaults"},    {0x03, 6, "DDB Defaults"},      {0x04, 1, "Reset General Stats"},
    {0x04, 2, "Reset iSCSI Stats"},  {0x04, 3, "Set DDB"},           {0x04, 4, "Set InitFW"},
    {0x10, 1, "Get FLASH"},          {0x11, 1, "Set FLASH"},
};

// Statuses 7 and 8, data overrun and underrun in the translation table, count as success here, so
// send_ioctl goes on to judge the call by its return code. A caller learns of a short or long
// reply from the lengths, not from the returned status.
bool acceptable_status(std::uint32_t s) { return s == 0 || s == 7 || s == 8; }

// Maps a SCSI status byte, reached only for driver status 15. Byte 0x00 gives SDMGT_NONE, so a
// status 15 request whose SCSI status is good is reported as success.
SDMGT_STATUS scsi_status(std::uint8_t b) {
  switch (b) {
    case 0x00: return SDMGT_NONE;
    case 0x02: return SDMGT_SCSISTAT_CHECK_CONDITION;
    case 0x04: return SDMGT_SCSISTAT_CONDITION_MET;
    case 0x08: return SDMGT_SCSISTAT_BUSY;
    case 0x10: return SDMGT_SCSISTAT_INTERMEDIATE;
    case 0x14: return SDMGT_SCSISTAT_INTERMEDIATE_COND_MET;
    case 0x18: return SDMGT_SCSISTAT_RESERVATION_CONFLICT;
    case 0x22: return SDMGT_SCSISTAT_COMMAND_TERMINATED;
    case 0x28: return SDMGT_SCSISTAT_QUEUE_FULL;
    default: return SDMGT_UNKNOWN;
  }
}

// The fields every form shares, copied one by one.
template <typename From, typename To>
void copy_fields(const From* f, To* t) {
  std::memcpy(t->Signature, f->Signature, sizeof t->Signature);
  t->AddrMode = f->AddrMode;
  t->Version = f->Version;
  t->SubCode = f->SubCode;
  t->Instance = f->Instance;
  t->Status = f->Status;
  t->DetailStatus = f->DetailStatus;
  t->Reserved1 = f->Reserved1;
  t->RequestLen = f->RequestLen;
  t->ResponseLen = f->ResponseLen;
  t->RequestAdr = f->RequestAdr;
  t->ResponseAdr = f->ResponseAdr;
  t->HbaSelect = f->HbaSelect;
  std::memcpy(t->VendorSpecificStatus, f->VendorSpecificStatus, sizeof t->VendorSpecificStatus);
  t->VendorSpecificData = f->VendorSpecificData;
}

// Returns 1 for releases newer than 2.4, 0 for 2.0 to 2.4, and -1 when there is no dot or the
// major number is below 2. For example "2.6.32" gives major 2 and minor 6, hence 1, while "2.4.21"
// gives 0 and "3.10.0" gives 1 on the major number alone.
std::int32_t classify_release(const char* release) {
  const char* dot = std::strchr(release, '.');
  if (dot == nullptr) return -1;
  long major = std::strtol(release, nullptr, 10);
  if (major > 2) return 1;
  if (major < 2) return -1;
  long minor = std::strtol(dot + 1, nullptr, 10);
  return minor > 4 ? 1 : 0;
}

}  // namespace

// Builds a request header from nothing; the only failure is a null ext, reported as 1. The
// direction decides which buffer is described, and the arguments for the other one are ignored.
// Only addresses are stored, so the buffers must stay alive until the ioctl has returned.
ZV_API std::int32_t OSD_InitExtIoctl(std::uint16_t sub_code, void* request, std::uint32_t request_len, void* response,
                                    std::uint32_t response_len, ISCSI_EXT_IOCTL* ext, std::uint16_t instance,
                                    std::uint32_t reserved, std::uint16_t device, std::uint16_t direction) {
  if (ext == nullptr) return 1;
  // Clears what an earlier attempt left behind, such as Status and DetailStatus, and leaves both
  // addresses and lengths zero for directions that set only one side or neither.
  std::memset(ext, 0, sizeof *ext);
  std::memcpy(ext->Signature, isdm::kExtSignature, sizeof isdm::kExtSignature);
  ext->AddrMode = 1;
  ext->Version = isdm::kExtVersion;
  ext->SubCode = sub_code;
  switch (direction) {
    case isdm::kDirRequest:
      ext->RequestAdr = PTR_TO_64BIT(request);
      ext->RequestLen = request_len;
      break;
    case isdm::kDirResponse:
      ext->ResponseAdr = PTR_TO_64BIT(response);
      ext->ResponseLen = response_len;
      break;
    case isdm::kDirBoth:
      ext->RequestAdr = PTR_TO_64BIT(request);
      ext->RequestLen = request_len;
      ext->ResponseAdr = PTR_TO_64BIT(response);
      ext->ResponseLen = response_len;
      break;
    default:
      ext->ResponseAdr = 0;
      ext->ResponseLen = 0;
      break;
  }
  ext->Instance = instance;
  ext->Reserved1 = reserved;
  // Callers that address a driver instance directly pass numbers past the
  // table; their HbaSelect is set by them.
  ext->HbaSelect = isdm::device_index_ok(device) ? globalDevice[device].drvr_inst : 0;
  return 0;
}

// Same header as OSD_InitExtIoctl with Reserved1 zero, except that HbaSelect becomes the device
// number itself instead of the drvr_inst looked up in globalDevice.
ZV_API std::int32_t SD_init_ext_ioctl(std::uint16_t sub_code, void* request, std::uint32_t request_len, void* response,
                                     std::uint32_t response_len, ISCSI_EXT_IOCTL* ext, std::uint16_t instance,
                                     std::uint16_t device, std::uint16_t direction) {
  std::int32_t rc = OSD_InitExtIoctl(sub_code, request, request_len, response, response_len, ext, instance, 0, device,
                                     direction);
  // ext is touched only on success, because the failing case is the one where it is null.
  if (rc == 0) ext->HbaSelect = device;
  return rc;
}

// Going through uintptr_t zero-extends a 32-bit pointer: 0x80000000 becomes 0x0000000080000000 and
// is not sign-extended.
ZV_API std::uint64_t PTR_TO_64BIT(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Returns 0 for a kernel up to 2.4, 1 for a newer one and -1 when the release can't be read or
// parsed. Note that 0 is the answer that selects the repacked layouts.
ZV_API std::int32_t OSD_Is2_4(void) {
  // Relaxed order is enough: no other data depends on this value, and threads that race here
  // compute and store the same result.
  std::int32_t cached = __atomic_load_n(&OSD_Kernel2_4, __ATOMIC_RELAXED);
  if (cached != -1) return cached;
  struct utsname u{};
  if (zv::host_uname(&u) != 0) return -1;
  std::int32_t v = classify_release(u.release);
  // An undetermined result is not cached, so the next call probes again.
  if (v != -1) __atomic_store_n(&OSD_Kernel2_4, v, __ATOMIC_RELAXED);
  return v;
}

// Returns 0 when the machine string is exactly "x86_64", 1 for any other string and -1 if uname
// fails. Callers test for 1 to choose the 32-bit handling, so the sense is the reverse of what the
// name suggests.
ZV_API std::int32_t OSD_Is64bit(void) {
  std::int32_t cached = __atomic_load_n(&OSD_Kernel64bit, __ATOMIC_RELAXED);
  if (cached != -1) return cached;
  struct utsname u{};
  if (zv::host_uname(&u) != 0) return -1;
  std::int32_t v = std::strcmp(u.machine, "x86_64") == 0 ? 0 : 1;
  __atomic_store_n(&OSD_Kernel64bit, v, __ATOMIC_RELAXED);
  return v;
}

// Brings the driver's reply back into the common header. The target is not cleared first, so
// anything copy_fields does not name keeps its earlier value.
ZV_API void OSD_pack_pExt(const ISCSI_EXT_IOCTL_24_32* from, ISCSI_EXT_IOCTL* to) { copy_fields(from, to); }
ZV_API void OSD_UNpack_pExt(const ISCSI_EXT_IOCTL* from, ISCSI_EXT_IOCTL_24_32* to) {
  // The form comes from a plain new with indeterminate contents; clearing it gives padding and any
  // field not copied a defined value before the driver sees it.
  std::memset(to, 0, sizeof *to);
  copy_fields(from, to);
}
ZV_API void OSD_64align_pExt(const ISCSI_EXT_IOCTL* from, ISCSI_EXT_IOCTL_24_64* to) {
  std::memset(to, 0, sizeof *to);
  copy_fields(from, to);
}
ZV_API void OSD_64unalign_pExt(const ISCSI_EXT_IOCTL_24_64* from, ISCSI_EXT_IOCTL* to) { copy_fields(from, to); }

// Rebuilds a request code for a 2.4 kernel from its low byte alone. Numbers 0x10 to 0x19 form
// their own range whatever the word size: 0x14 becomes 0xf0002005. Others are added to a base
// chosen by is32bit: 0x03 becomes 0xc0047903 for 1 and 0xc0087903 otherwise.
ZV_API std::uint32_t OSD_convert_code(std::uint32_t code, std::int32_t is32bit) {
  std::uint32_t n = code & 0xff;
  if (n >= 0x10 && n <= 0x19) return 0xf0002001u + (n - 0x10);
  return (is32bit == 1 ? 0xc0047900u : 0xc0087900u) + n;
}

// Makes a single attempt with no retry. The driver's answer ends up in ext whichever layout was
// used, while the return value is that of the ioctl call, or SDMGT_OUT_OF_MEMORY if no form could
// be allocated. ext must not be null, since the first trace already reads it.
ZV_API std::int32_t OSD_SDSendIoctlCmd(std::uint32_t device, std::int32_t handle, std::uint32_t code,
                                      ISCSI_EXT_IOCTL* ext) {
  ISDM_TRACE(static_cast<std::int32_t>(device), 1024,
             "Enter: OSD_SDSendIoctlCmd, Device=%d, Handle=%d, ioCmdCode=0x%x, SubCode=0x%x \n",
             static_cast<int>(device), static_cast<int>(handle), code, ext->SubCode);
  std::int32_t rc;
  // An undetermined release (-1) also takes this branch, so the header goes out unconverted unless
  // the kernel is positively known to be 2.4 or older.
  if (OSD_Is2_4() != 0) {
    // Overrides the 1 set by OSD_InitExtIoctl. It applies to x86_64 and also when the machine type
    // could not be read.
    if (OSD_Is64bit() != 1) ext->AddrMode = 2;
    rc = zv::dev_ioctl(handle, code, ext);
  } else if (OSD_Is64bit() == 1) {
    std::unique_ptr<ISCSI_EXT_IOCTL_24_32> form(new (std::nothrow) ISCSI_EXT_IOCTL_24_32);
    if (!form) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 80, "Exit: OSD_SDSendIoctlCmd-32bit, Out of Memory rc = %x\n",
                 SDMGT_OUT_OF_MEMORY);
      return static_cast<std::int32_t>(SDMGT_OUT_OF_MEMORY);
    }
    OSD_UNpack_pExt(ext, form.get());
    rc = zv::dev_ioctl(handle, OSD_convert_code(code, 1), form.get());
    // Copied back even if the ioctl failed, because send_ioctl reads Status, DetailStatus and
    // ResponseLen before it looks at rc.
    OSD_pack_pExt(form.get(), ext);
  } else {
    std::unique_ptr<ISCSI_EXT_IOCTL_24_64> form(new (std::nothrow) ISCSI_EXT_IOCTL_24_64);
    if (!form) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 80, "Exit: OSD_SDSendIoctlCmd-64bit, Out of Memory rc = %x\n",
                 SDMGT_OUT_OF_MEMORY);
      return static_cast<std::int32_t>(SDMGT_OUT_OF_MEMORY);
    }
    OSD_64align_pExt(ext, form.get());
    rc = zv::dev_ioctl(handle, OSD_convert_code(code, 0), form.get());
    OSD_64unalign_pExt(form.get(), ext);
  }
  ISDM_TRACE(static_cast<std::int32_t>(device), 1024, "Exit: OSD_SDSendIoctlCmd, Status=0x%x, rc = %d\n", ext->Status,
             static_cast<int>(rc));
  return rc;
}

namespace {

// Runs a request to its final status. A bad device index returns at once and leaves the output
// parameters untouched. returned_len, stated_len and detail_status are rewritten on each attempt,
// so they describe the last one even on failure; vendor_status is written only when the request
// fails after being sent.
SDMGT_STATUS send_ioctl(std::uint32_t device, std::uint32_t code, std::uint16_t sub_code, void* request,
                        std::uint32_t request_len, void* response, std::uint32_t response_len,
                        std::uint32_t* returned_len, std::uint32_t* stated_len, std::uint16_t instance,
                        std::uint32_t reserved, std::uint16_t direction, std::uint32_t* vendor_status,
                        std::uint32_t* detail_status = nullptr) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const std::int32_t dev = static_cast<std::int32_t>(device);
  std::uint64_t start = 0;
  startCmdMilliTimer(&start);
  ISCSI_EXT_IOCTL ext{};
  std::int32_t rc = 0;
  char when[64];
  // What the caller's buffer holds, whatever length the driver claims.
  const std::uint32_t room = direction == isdm::kDirResponse || direction == isdm::kDirBoth ? response_len : 0;
  for (int iter = 0; iter < isdm::kBusyAttempts; ++iter) {
    // The header is rebuilt on each pass because the driver's reply overwrote it: the previous
    // ResponseLen, for instance, would otherwise be sent as the size of the buffer.
    if (OSD_InitExtIoctl(sub_code, request, request_len, response, response_len, &ext, instance, reserved,
                         static_cast<std::uint16_t>(device), direction) != 0) {
      ISDM_TRACE(dev, 80, "OSD_ioctl: could not init extioctl, rc = %x\n", 1);
      return SDMGT_UNKNOWN;
    }
    rc = OSD_SDSendIoctlCmd(device, globalDevice[device].handle, code, &ext);
    // Capped so that a caller can use the result as a count of bytes within its buffer. With room
    // for 512 and a driver claim of 600, returned_len is 512 and stated_len is 600, which shows
    // that the reply did not fit.
    if (returned_len != nullptr) *returned_len = ext.ResponseLen < room ? ext.ResponseLen : room;
    if (stated_len != nullptr) *stated_len = ext.ResponseLen;
    if (detail_status != nullptr) *detail_status = ext.DetailStatus;
    getTimePidString(when, sizeof when);
    if (ext.Status != 0) {
      ISDM_TRACE(dev, 1024,
                 "\n%s-OSD_ioctl(obj) CalledIoctlIter=%d; Device=%d; DevHandle=%d; Status=0x%x; pext->Instance=%d; "
                 "pext->DetailStatus=0x%x\n",
                 when, iter, dev, static_cast<int>(globalDevice[device].handle), ext.Status, ext.Instance,
                 ext.DetailStatus);
    }
    std::uint32_t delta = static_cast<std::uint32_t>(zv::monotonic_ms() - start);
    // Anything but a busy status ends the loop, errors included; they are sorted out below. A
    // failed allocation also lands here, since Status is still 0, and is then reported through rc.
    if (!isDriverBusy(ext.Status)) {
      if (ext.Status != 0) ISDM_TRACE(dev, 1024, "%s-OSD_ioctl(obj); EXIT LOOP Loop#=%d; DeltaTime=%u\n", when, iter, delta);
      break;
    }
    ISDM_TRACE(dev, 1024, "%s-OSD_ioctl(obj); RETRY LOOP Loop#=%d; DeltaTime=%u\n", when, iter, delta);
    // A second bound beside the attempt count: time spent inside slow ioctl calls counts too, so
    // the loop may stop before all attempts are used.
    if (checkCmdTimeExceeded(start, isdm::kBusyAttempts, isdm::kBusyIntervalMs) != 0) {
      ISDM_TRACE(dev, 1024, "%s-OSD_ioctl(obj); EXCEEDED TIME LIMIT FOR RETRY LOOP Loop#=%d; DeltaTime=%u\n", when,
                 iter, delta);
      break;
    }
    // No sleep follows the last attempt, as nothing would be sent after it. The busy status then
    // stays in ext and is translated below, 2 becoming SDMGT_DEVICE_BUSY.
    if (iter + 1 < isdm::kBusyAttempts) OSD_SleepMillis(isdm::kBusyIntervalMs);
  }
  // The driver's status is judged before rc because it is the more specific answer; rc counts only
  // when the status is 0, 7 or 8.
  if (!acceptable_status(ext.Status)) {
    // Status 15 carries a SCSI status and is traced at the level of ordinary traffic instead of
    // the one used for failures.
    ISDM_TRACE(dev, ext.Status == 15 ? 1024 : 80, "OSD_ioctl(code = %#x, Subcode = %#x) status = %#x\n", code,
               sub_code, ext.Status);
    if (vendor_status != nullptr) *vendor_status = zvutil_CheckVendorSpecificStat(&ext);
    return zvutil_SDXlateSDMErr(&ext);
  }
  if (rc != 0) {
    ISDM_TRACE(dev, 80, "ioctl failed(code = %#x, Subcode = %#x): statusRet = %#x, errno = %d\n", code, sub_code,
               static_cast<unsigned>(rc), errno);
    if (vendor_status != nullptr) *vendor_status = zvutil_CheckVendorSpecificStat(&ext);
    // The raw return code is passed on unmapped, which is how SDMGT_OUT_OF_MEMORY from
    // OSD_SDSendIoctlCmd reaches the caller.
    return static_cast<SDMGT_STATUS>(rc);
  }
  ISDM_TRACE(dev, 1024, "OSD_ioctl: Exit, rc = %x\n", 0);
  return SDMGT_NONE;
}

}  // namespace

ZV_API SDMGT_STATUS OSD_ioctl(std::uint32_t device, std::uint32_t code, std::uint16_t sub_code, void* request,
                             std::uint32_t request_len, void* response, std::uint32_t response_len,
                             std::uint32_t* returned_len, std::uint16_t instance, std::uint32_t reserved,
                             std::uint16_t direction, std::uint32_t* vendor_status) {
  return send_ioctl(device, code, sub_code, request, request_len, response, response_len, returned_len, nullptr,
                    instance, reserved, direction, vendor_status);
}

namespace isdm {

// For callers that need the length the driver claimed as well as the capped one; comparing the two
// reveals a truncated reply. Instance and the reserved word are sent as 0.
SDMGT_STATUS ioctl_stated(std::uint32_t device, std::uint32_t code, std::uint16_t sub_code, void* request,
                          std::uint32_t request_len, void* response, std::uint32_t response_len,
                          std::uint32_t* returned_len, std::uint32_t* stated_len, std::uint16_t direction) {
  return send_ioctl(device, code, sub_code, request, request_len, response, response_len, returned_len, stated_len, 0,
                    0, direction, nullptr);
}

// Hands back the driver's DetailStatus beside the translated status. detail_status must not be
// null: it is cleared first, so it reads 0 even if the device index is refused and nothing is
// sent.
SDMGT_STATUS ioctl_detailed(std::uint32_t device, std::uint32_t code, void* request, std::uint32_t request_len,
                            void* response, std::uint32_t response_len, std::uint32_t* returned_len,
                            std::uint32_t* detail_status, std::uint16_t direction) {
  *detail_status = 0;
  return send_ioctl(device, code, 0, request, request_len, response, response_len, returned_len, nullptr, 0, 0,
                    direction, nullptr, detail_status);
}

}  // namespace isdm

// Lists the statuses worth another attempt. Adding one makes send_ioctl wait and resend the same
// request on it, so it must be a status after which repeating the request is harmless.
ZV_API std::int32_t isDriverBusy(std::uint32_t status) {
  return status == 2 || status == 10 || status == 21 || status == 23 || status == 24 ? 1 : 0;
}

ZV_API SDMGT_STATUS zvutil_SDXlateSDMErr(const ISCSI_EXT_IOCTL* ext) {
  if (ext == nullptr) return SDMGT_INVALID_PARAMETER;
  // Indexed by driver status, so position is meaning: 26 is the last entry, and inserting or
  // removing one shifts all that follow. Slot 15 is a placeholder that is never read, because that
  // status is handled before the lookup.
  static constexpr SDMGT_STATUS kByStatus[] = {
      SDMGT_NONE,                    SDMGT_UNKNOWN,           SDMGT_DEVICE_BUSY,          SDMGT_REQUEST_PENDING,
      SDMGT_REQUEST_SUSPENDED,       SDMGT_REQUEST_RETRY_PENDING, SDMGT_INVALID_PARAMETER, SDMGT_DATA_OVERRUN,
      SDMGT_DATA_UNDERRUN,           SDMGT_DEV_NOT_FOUND,     SDMGT_COPY_ERR,             SDMGT_FW_MAILBOX,
      SDMGT_UNSUPPORTED_SUBCODE,     SDMGT_UNSUPPORTED_VERSION, SDMGT_COMMAND_NOT_SUPPORTED, SDMGT_NONE /* 15 */,
      SDMGT_BUFFER_TOO_SMALL,        SDMGT_OUT_OF_MEMORY,     SDMGT_UNKNOWN,              SDMGT_UNKNOWN_DSTATUS,
      SDMGT_INVALID_REQUEST,         SDMGT_DEVICE_NOT_READY,  SDMGT_DEVICE_OFFLINE,       SDMGT_HBA_NOT_READY,
      SDMGT_HBA_QUEUE_FULL,          SDMGT_BUFFER_HEADER_TOO_SMALL, 0x20000105u,
  };
  // Only the low byte of DetailStatus is used: 0x0102 is read as 0x02 and gives
  // SDMGT_SCSISTAT_CHECK_CONDITION.
  if (ext->Status == 15) return scsi_status(static_cast<std::uint8_t>(ext->DetailStatus & 0xff));
  if (ext->Status < sizeof kByStatus / sizeof kByStatus[0]) return kByStatus[ext->Status];
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

// Looks at the low 16 bits of the second vendor word and passes on only 10 to 13. So 0x0003000b
// yields 11, while 14 yields SDMGT_UNKNOWN.
ZV_API SDMGT_STATUS zvutil_CheckVendorSpecificStat(const ISCSI_EXT_IOCTL* ext) {
  if (ext == nullptr) return SDMGT_UNKNOWN;
  std::uint32_t v = ext->VendorSpecificStatus[1] & 0xffff;
  return v >= 10 && v <= 13 ? v : SDMGT_UNKNOWN;
}

// Gives printable names for a request, and either output may be null. Otherwise name needs room
// for 39 bytes and sub_name for 20, since no sizes are passed in.
ZV_API void translateIoctlCmds(std::uint64_t code, std::uint16_t sub_code, char* name, char* sub_name) {
  const char* req = "Unknown";
  const char* sub = "Unknown SubCode";
  // The upper bound is the highest number in kRequestNames. Checking both ends first keeps the
  // subtraction from wrapping; a number inside the range but absent from the table, such as 0x07,
  // stays "Unknown".
  if (code >= isdm::kExtIoctlBase && code <= isdm::kExtIoctlBase + 0x2a) {
    std::uint32_t n = static_cast<std::uint32_t>(code - isdm::kExtIoctlBase);
    for (const Name& r : kRequestNames) {
      if (r.number == n) req = r.text;
    }
    for (const SubName& s : kSubNames) {
      if (s.number == n && s.sub == sub_code) sub = s.text;
    }
  }
  if (name != nullptr) std::snprintf(name, 39, "%s", req);
  if (sub_name != nullptr) std::snprintf(sub_name, 20, "%s", sub);
}

ZV_API std::int32_t check_iscsihandle(std::int32_t) { return 0; }
