// The data passthrough: one firmware data block named by a type/offset code,
// read or written through the driver's internal Get Data and Set Data
// requests, or through the low-level library for a port in library mode.
// Also the IOCB passthrough and the judgement of a mailbox command's status.
#include <cstddef>
#include <cstring>
#include <memory>

#include "zv/export.h"
#include "zvutil.h"

namespace {

// One row of the type table. The names are trace text, and a null one also forbids that direction.
// An empty name still allows it: type 0x03000000 can be written, only without its name being
// traced. A "%d" in a name is never expanded, since names are printed as arguments.
struct TypeRow {
  std::uint32_t type;
  const char* get_name;  // nullptr: no read
  const char* set_name;  // nullptr: no write
  // When this is false the caller's offset is ignored on a read and the location is 0; the next
  // field does the same for writes.
  bool offset_on_read;
  bool offset_on_write;
  std::uint32_t unit;  // bytes an offset step stands for (1: a byte offset)
  // When this is not 0 it replaces unit: the offset is shifted, and 9 stands for steps of 512
  // bytes.
  std::uint32_t shift;
};

// Per type byte: whether it reads and writes, and how the offset becomes the
// location value.
constexpr TypeRow kTypes[] = {
    {0x00000000, "ROM", "FW ROM", true, false, 1, 0},
    {0x01000000, "FW Image2", "FW IMAGE", true, false, 1, 0},
    {0x02000000, "Sys Info", "SYSINFO", false, false, 1, 0},
    {0x03000000, "Sys Info", "", false, false, 1, 0},
    {0x04000000, "initFW FLASH", "InitFW", false, false, 1, 0},
    {0x06000000, "CHAP Table", "CHAP Table", true, true, 364, 0},
    {0x07000000, "FW Image1", "FW IMAGE", true, false, 1, 0},
    {0x08000000, "Crash Record", nullptr, false, false, 1, 0},
    {0x0D000000, "Bootcode Image", nullptr, true, false, 1, 0},
    {0x14000000, "initFW RAM", "InitFW RAM", false, false, 1, 0},
    {0x81000000, "FW detail info", nullptr, false, false, 1, 0},
    {0x83000000, "MB PASSTRU", "MB PASSTRU", false, false, 1, 0},
    {0x88000000, "Conn Error Table", nullptr, false, false, 1, 0},
    {0x89000000, "ARP Table", nullptr, false, false, 1, 0},
    {0x8A000000, "DDB[%d] FLASH", "FLASH DDB[%d]", true, true, 1, 9},
    {0x8C000000, "All FLASH", nullptr, true, false, 1, 0},
    {0x8D000000, "MB PASSTRU", "MB PASSTRU", false, false, 1, 0},
    {0x8E000000, "RAW FLASH", "RAW FLash", true, true, 1, 0},
    {0x9A000000, "DDB[%d] RAM", "DDB[%d] RAM", true, true, 1, 9},
};

constexpr std::uint32_t kChap = 0x06000000;
constexpr std::uint32_t kDdbFlash = 0x8A000000;
constexpr std::uint32_t kRawFlash = 0x8E000000;
// This and the next are values of options that say the offset is already a location and must not
// be scaled. Only SDGetDataPassthru2 looks for them, and it clears options before the request goes
// out.
constexpr std::uint32_t kChapAbsolute = 0x50000000;
constexpr std::uint32_t kDdbAbsolute = 0x20000000;

// Compares the top byte alone, so a type with an address in its lower 24 bits still finds its row.
// An unknown type gives null.
const TypeRow* row_of(std::uint32_t type) {
  for (const TypeRow& r : kTypes)
    if (r.type == (type & 0xFF000000u)) return &r;
  return nullptr;
}

// A request carries what it reads or writes, CHAP secrets among it: wiped
// before it is freed.
using Request = isdm::Wiped<INTFLASHISCSI>;

Request new_request() { return Request(static_cast<INTFLASHISCSI*>(izvutil_ZMalloc(sizeof(INTFLASHISCSI)))); }

// The index is checked before the table is read, since zvutil_passthru2DRVAPI calls this with a
// handle nobody has checked yet.
bool library_mode(SDMGT_HANDLE device) { return isdm::device_index_ok(device) && globalDevice[device].isDRVAPIMode != 0; }

// DDB entry 3 becomes 3 << 9 = 0x600, CHAP entry 2 becomes 2 * 364 = 0x2D8, and a raw flash offset
// stays as it is.
std::uint32_t location(const TypeRow& r, std::uint32_t offset) { return r.shift != 0 ? offset << r.shift : offset * r.unit; }

// The data bytes a read brought: the library counts data alone, the driver
// the whole request record it answered.
std::uint32_t delivered(bool library, std::uint32_t returned) {
  if (library) return returned;
  constexpr std::uint32_t kHead = offsetof(INTFLASHISCSI, data);
  // An answer no longer than the header brought no data; the test keeps the subtraction from
  // wrapping to a huge count.
  return returned > kHead ? returned - kHead : 0;
}

}  // namespace

// The plain form of SDGetDataPassthru2, whose last argument is ignored.
ZV_API SDMGT_STATUS SDGetDataPassthru(SDMGT_HANDLE device, std::uint32_t type, std::uint32_t length,
                                     std::uint32_t options, std::uint32_t offset, void* buffer) {
  return SDGetDataPassthru2(device, type, length, options, offset, buffer, 0);
}

// Builds one request from the table row, sends it through the library or the driver, and copies
// the data out only when all of it arrived. On any error the caller's buffer is left untouched.
ZV_API SDMGT_STATUS SDGetDataPassthru2(SDMGT_HANDLE device, std::uint32_t type, std::uint32_t length,
                                      std::uint32_t options, std::uint32_t offset, void* buffer, std::int32_t) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  ISDM_TRACE(dev, 4, "SDGetDataPassthru2() - Enter\n");
  ISDM_TRACE(dev, 1024, "SDGetDataPassthru2(): isDRVAPI=%d, ChipModel=%x, Options=0x%x, DataType/Offset=0x%x\n",
             static_cast<int>(e.isDRVAPIMode), static_cast<unsigned>(e.hbaModel), options, type);
  // Bounded before anything is allocated or copied, because the same length later drives the copy
  // out of the request.
  if (length > isdm::kPassthruMax) {
    ISDM_TRACE(dev, 0x50, "SDM: DataLen %x too large for Passthru! (Max size=0x%x)\n", length, isdm::kPassthruMax);
    return SDMGT_INVALID_PARAMETER;
  }
  // A null buffer is allowed only with length 0; the final copy is skipped in that case.
  if (buffer == nullptr && length > 0) return SDMGT_INVALID_PARAMETER;
  Request req = new_request();
  if (!req) return SDMGT_OUT_OF_MEMORY;
  const TypeRow* r = row_of(type);
  // A type that is unknown and one that can only be written get the same answer.
  if (r == nullptr || r->get_name == nullptr) {
    ISDM_TRACE(dev, 0x50, "SDM: Invalid SDGetDataPassthru data type! %x\n", type);
    ISDM_TRACE(dev, 0x50, "GetDataPassthru: invalid type %x\n", type);
    return SDMGT_INVALID_PARAMETER;
  }
  // Scaled as an entry number or byte offset first; the absolute options below may replace it with
  // the offset as given.
  std::uint32_t where = r->offset_on_read ? location(*r, offset) : 0;
  if (r->type == kDdbFlash) {
    ISDM_TRACE(dev, 1024, "GetDataPassthru: DDB[%d] FLASH\n", static_cast<int>(offset));
    // With this option an offset of 0x600 reaches the same place as entry 3 without it. The option
    // is meant for this function alone, so it is not passed on.
    if (options == kDdbAbsolute) {
      where = offset;
      options = 0;
    }
  } else if (r->type == kChap) {
    ISDM_TRACE(dev, 1024, "GetDataPassthru: CHAP Table [%d]\n", static_cast<int>(offset));
    // The same rule for CHAP: offset 728 with this option names the location that entry 2 names
    // without it.
    if (options == kChapAbsolute) {
      where = offset;
      options = 0;
    }
  } else if (r->type == kRawFlash) {
    ISDM_TRACE(dev, 1024, "*** GetDataPassthru Direct RAW FLASH Read, Addr=0x%x, Len=0x%x\n", offset, length);
    // Raw flash reads go out with options 0 whatever the caller gave; SDSetDataPassthru2 passes
    // them on for writes.
    options = 0;
  } else {
    ISDM_TRACE(dev, 1024, "GetDataPassthru: %s\n", r->get_name);
  }
  // This refuses every CHAP read in library mode, by entry number as well as by location. It
  // stands before the request is filled, so nothing is sent.
  if (r->type == kChap && e.isDRVAPIMode != 0) {
    // The library has no road to the CHAP table by raw address; a success
    // here would hand the caller a buffer it never got.
    ISDM_TRACE(dev, 4, "SDGetDataPassthru2 Exit: DRVAPI TBD Get CHAP w/Raw Address() **TBD** rc=0x%x\n",
               SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
    return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  }
  req->dataLen = length;
  // Type byte and location share one word: entry 3 of DDB flash gives 0x8A000000 | 0x600 =
  // 0x8A000600. Low bits already in type are kept, so a caller may pass the address there with
  // offset 0.
  req->TypeOffset = where | type;
  req->options = options;
  ISDM_TRACE(dev, 1024, "SDGetDataPassthru2-call dataPassthruCmd Legacy dataLen=0x%x, TypeOffset=0x%x, options=0x%x\n",
             req->dataLen, req->TypeOffset, req->options);
  // Starts at 0, so a path that succeeds without reporting a count is taken for a short read
  // unless length is 0.
  std::uint32_t returned = 0;
  SDMGT_STATUS rc = e.isDRVAPIMode != 0 ? zvutil_passthru2DRVAPI(device, req.get(), isdm::kIntGetData, &returned)
                                        : dataPassthruCmd(device, req.get(), isdm::kIntGetData, &returned);
  // An underrun passes the driver's status check: the caller would take the
  // bytes never delivered for data and write them back on its next update.
  if (rc == SDMGT_NONE && delivered(e.isDRVAPIMode != 0, returned) < length) {
    ISDM_TRACE(dev, 0x50, "SDGetDataPassthru2: short read, 0x%x of 0x%x bytes\n",
               delivered(e.isDRVAPIMode != 0, returned), length);
    rc = SDMGT_DATA_UNDERRUN;
  }
  if (rc == SDMGT_NONE && length > 0) std::memcpy(buffer, req->data, length);
  ISDM_TRACE(dev, 1024, "SDGetDataPassthru2 Exit statusRet=0x%x\n", rc);
  return rc;
}

// The plain form of SDSetDataPassthru2, whose last argument is ignored.
ZV_API SDMGT_STATUS SDSetDataPassthru(SDMGT_HANDLE device, std::uint32_t type, std::uint32_t length,
                                     std::uint32_t options, std::uint32_t offset, const void* buffer) {
  return SDSetDataPassthru2(device, type, length, options, offset, buffer, 0);
}

// The write side works like the read side, with two differences: options go out unchanged, with no
// absolute form of the offset, and the returned count is not judged.
ZV_API SDMGT_STATUS SDSetDataPassthru2(SDMGT_HANDLE device, std::uint32_t type, std::uint32_t length,
                                      std::uint32_t options, std::uint32_t offset, const void* buffer, std::int32_t) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  if (length > isdm::kPassthruMax) {
    ISDM_TRACE(dev, 0x50, "SDM: DataLen %x too large for Passthru! (Max size=0x%x)\n", length, isdm::kPassthruMax);
    return SDMGT_INVALID_PARAMETER;
  }
  if (buffer == nullptr && length > 0) return SDMGT_INVALID_PARAMETER;
  Request req = new_request();
  if (!req) return SDMGT_OUT_OF_MEMORY;
  const TypeRow* r = row_of(type);
  // Only a null name refuses the write; an empty one passes here and merely skips the trace
  // further down.
  if (r == nullptr || r->set_name == nullptr) {
    ISDM_TRACE(dev, 0x50, "SDM: Invalid SDSetDataPassthru data type! %x\n", type);
    return SDMGT_INVALID_PARAMETER;
  }
  const std::uint32_t where = r->offset_on_write ? location(*r, offset) : 0;
  if (r->type == kDdbFlash)
    ISDM_TRACE(dev, 1024, "SetDataPassthru: FLASH DDB[%d]\n", static_cast<int>(offset));
  else if (r->type == kChap)
    ISDM_TRACE(dev, 1024, "SetDataPassthru: CHAP Table[%d]\n", static_cast<int>(offset));
  else if (r->set_name[0] != '\0')
    ISDM_TRACE(dev, 1024, "SetDataPassthru: %s\n", r->set_name);
  req->dataLen = length;
  // The data travels inside the request record, so the caller's buffer is only read. The length
  // was bounded above, before this copy.
  if (length > 0) std::memcpy(req->data, buffer, length);
  req->options = options;
  req->TypeOffset = where | type;
  std::uint32_t returned = 0;
  SDMGT_STATUS rc;
  if (globalDevice[device].isDRVAPIMode != 0) {
    rc = zvutil_passthru2DRVAPI(device, req.get(), isdm::kIntSetData, &returned);
  } else {
    // The end address traced is that of the last byte written: address 0x1000 with length 0x100
    // ends at 0x10FF.
    if (r->type == kRawFlash)
      ISDM_TRACE(dev, 0x50, "***Raw Flash Write: Type+Addr=0x%x, Length=0x%x, EndAddr=0x%x, Options=%d\n",
                 req->TypeOffset, length, (req->TypeOffset & 0xFFFFFFu) + length - 1, static_cast<int>(options));
    rc = dataPassthruCmd(device, req.get(), isdm::kIntSetData, &returned);
  }
  return rc;
}

// The driver road for both directions. The handle is not checked here but handed to OSD_ioctl as
// it is; the two public functions check it before they call.
ZV_API SDMGT_STATUS dataPassthruCmd(SDMGT_HANDLE device, INTFLASHISCSI* request, std::uint32_t code,
                                   std::uint32_t* returned) {
  if (request == nullptr) return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  request->AreaType = 1;
  // Only the two data codes may pass, so this exported function cannot be used to send other
  // driver requests.
  if (code != isdm::kIntGetData && code != isdm::kIntSetData) return SDMGT_INVALID_PARAMETER;
  ISDM_TRACE(dev, 1024, "Entered dataPassthruCmd() %s DataPassthru Offset: 0x%08x Options: %x DataLen: %x \n",
             code == isdm::kIntGetData ? "GET" : "SET", request->TypeOffset, request->options, request->dataLen);
  std::uint32_t got = 0;
  // The one record is both input and output, and goes over at full size whatever dataLen says. The
  // count that comes back therefore includes the header, which delivered() takes off.
  SDMGT_STATUS rc = OSD_ioctl(device, code, 1, request, sizeof *request, request, sizeof *request, &got, 0, 0,
                              isdm::kDirBoth, nullptr);
  // Stored on failure too, so a caller must look at the status before using the count.
  if (returned != nullptr) *returned = got;
  ISDM_TRACE(dev, 1024, "Exit dataPassthruCmd() DataPassthru returned bytesReturned: %x statusRet %x\n", got, rc);
  return rc;
}

// Sends one IOCB with optional data and returns the response. *data_len is the room in response on
// entry and the response length on return. If the request itself fails, *data_len and response
// stay as they were.
ZV_API SDMGT_STATUS SDSendIOCB(SDMGT_HANDLE device, const std::uint8_t* iocb, std::uint32_t control0,
                              std::uint32_t control1, std::uint32_t cmd_len, const std::uint8_t* cmd,
                              std::uint32_t* data_len, std::uint8_t* response) {
  const auto dev = static_cast<std::int32_t>(device);
  if (iocb == nullptr || data_len == nullptr || (cmd_len > 0 && cmd == nullptr)) return SDMGT_INVALID_PARAMETER;
  // Kept aside because *data_len is overwritten at the end, while the copy must still be held to
  // the caller's room.
  const std::uint32_t room = *data_len;
  if (room > 0 && response == nullptr) return SDMGT_INVALID_PARAMETER;
  // Neither length may pass its 1500-byte field of the request record.
  if (cmd_len > isdm::kIocbDataMax || room > isdm::kIocbDataMax) {
    ISDM_TRACE(dev, 0x50, "SDM: SDSendIOCB() bad length cmdLen: 0x%x  dataLen: 0x%x\n", cmd_len, room);
    return SDMGT_INVALID_PARAMETER;
  }
  isdm::Wiped<IOCBPASSTHRUISCSI> rec(
      static_cast<IOCBPASSTHRUISCSI*>(izvutil_ZMalloc(sizeof(IOCBPASSTHRUISCSI))));
  if (!rec) return SDMGT_OUT_OF_MEMORY;
  rec->SendDataLen = cmd_len;
  rec->ControlWord[0] = control0;
  rec->ControlWord[1] = control1;
  if (cmd_len > 0) std::memcpy(rec->SendData, cmd, cmd_len);
  rec->RspDataLen = room;
  // Copies the full size of the field, so iocb must point to at least that many bytes whatever the
  // command is.
  std::memcpy(rec->IOCBCmd, iocb, sizeof rec->IOCBCmd);
  std::uint32_t got = 0;
  SDMGT_STATUS rc = OSD_ioctl(device, isdm::kSendIocb, 0, rec.get(), sizeof *rec, rec.get(), sizeof *rec, &got, 0, 0,
                              isdm::kDirBoth, nullptr);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDM: IOCB IOCTL Failed.... statusRet: 0x%x \n", rc);
    return rc;
  }
  // The status block is read by byte position: type at 0, entry status at 1, completion at 12.
  const std::uint8_t type = rec->IOCBStatus[0];
  const std::uint8_t entry_status = rec->IOCBStatus[1];
  const std::uint8_t completion = rec->IOCBStatus[12];
  // Faults are gathered instead of returned at once, so each of them is traced and the response
  // still reaches the caller.
  bool bad = false;
  // Two status types are accepted. The completion byte is judged only for 0x3C, where 1 means
  // success.
  if (type != 0x3C && type != 0x39) {
    ISDM_TRACE(dev, 0x50, "SDM: Bad iocbStatus Type: 0x%x \n", type);
    bad = true;
  }
  if (entry_status != 0) {
    ISDM_TRACE(dev, 0x50, "SDM: Bad IOCB EntryStatus: 0x%x \n", entry_status);
    bad = true;
  }
  if (type == 0x3C && completion != 1) {
    ISDM_TRACE(dev, 0x50, "SDM: Bad IOCB Status: 0x%x \n", completion);
    bad = true;
  }
  std::uint32_t rsp_len = rec->RspDataLen;
  if (rsp_len > isdm::kIocbDataMax) {
    ISDM_TRACE(dev, 0x50, "SDM: Bad RspDataLen: 0x%x \n", rsp_len);
    // The length comes from the answer and is held to the size of the field before it bounds a
    // copy.
    rsp_len = isdm::kIocbDataMax;
  }
  // The copy starts two bytes into RspData, so at most 1498 of its 1500 bytes can follow. A
  // reported 1500 with room for 1500 copies 1498.
  std::uint32_t copy = rsp_len < isdm::kIocbDataMax - 2 ? rsp_len : isdm::kIocbDataMax - 2;
  if (copy > room) copy = room;
  if (copy > 0) std::memcpy(response, rec->RspData + 2, copy);
  // For command type 0x3A the length given back leaves out the two skipped bytes: 100 becomes 98,
  // and anything below 2 becomes 0. For other commands the reported length is returned, which can
  // be more than was copied, so a caller should not read past its own room.
  if (iocb[0] == 0x3A)
    *data_len = rsp_len >= 2 ? rsp_len - 2 : 0;
  else
    *data_len = rsp_len;
  // The caller has the data, but the firmware said the command failed.
  return bad ? SDMGT_UNKNOWN : SDMGT_NONE;
}

// Judges a finished mailbox command by its first status register: 0x4000 and 0x1000 are success,
// any other value a failure. A failure returns register 1, or SDMGT_FW_MAILBOX when that is 0.
ZV_API SDMGT_STATUS zvutil_checkPassthruStatus(const MBOXREGSISCSI* block) {
  if (block == nullptr) {
    SDfprintfND(__FILE__, __LINE__, 0x50, "Enter: zvutil_checkPassthruStatus, Null input \n");
    return SDMGT_INVALID_PARAMETER;
  }
  if (block->mbSts[0] == 0x4000 || block->mbSts[0] == 0x1000) return SDMGT_NONE;
  SDfprintfND(__FILE__, __LINE__, 0x50,
              "Enter: zvutil_checkPassthruStatus, DataPassthru failed, fwReturnCode, retValue = %#x\n",
              block->mbSts[0]);
  // A rejection must never read as success, whatever register 1 holds.
  return block->mbSts[1] != 0 ? block->mbSts[1] : SDMGT_FW_MAILBOX;
}

// The library road, taking the same request record and codes as dataPassthruCmd. The count is
// filled only by a read; a write leaves *returned alone.
ZV_API SDMGT_STATUS zvutil_passthru2DRVAPI(SDMGT_HANDLE device, INTFLASHISCSI* request, std::uint32_t code,
                                          std::uint32_t* returned) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 1024, "Enter zvutil_passthru2DRVAPI() ILD%sRawFlashData()\n",
             code == isdm::kIntSetData ? "Set" : "Get");
  if (request == nullptr) return SDMGT_INVALID_PARAMETER;
  // A handle out of range gets this same answer, because library_mode is false for it. Past this
  // point the table may be indexed with device.
  if (!library_mode(device)) {
    ISDM_TRACE(dev, 1024, "Exit zvutil_passthru2DRVAPI() Require DRVAPI Device/Driver for this function rc=0x%x\n",
               SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
    return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  }
  request->AreaType = 1;
  const auto handle = static_cast<std::uint32_t>(globalDevice[device].ILDHandle);
  SDMGT_STATUS rc;
  if (code == isdm::kIntGetData) {
    ISDM_TRACE(dev, 1024, "IFILDGetRawFlashData Offset: 0x%08x Options: %x DataLen: %x \n", request->TypeOffset,
               request->options, request->dataLen);
    // Only the data area is handed over, not the whole record, which is why delivered() takes the
    // library's count as it stands.
    rc = IFILDGetRawFlashData(handle, request->options, request->TypeOffset, request->dataLen, returned,
                              request->data);
  } else if (code == isdm::kIntSetData) {
    ISDM_TRACE(dev, 1024, "SET dataPassthruCmd Offset: 0x%08x Options: %x DataLen: %x \n", request->TypeOffset,
               request->options, request->dataLen);
    rc = IFILDSetRawFlashData(handle, request->options, request->TypeOffset, request->dataLen, request->data);
  } else {
    // Any other code ends here with nothing sent to the library.
    return SDMGT_INVALID_PARAMETER;
  }
  ISDM_TRACE(dev, 1024, "Exit zvutil_passthru2DRVAPI ILD%sRawFlashData returned bytesReturned: %x statusRet %x\n",
             code == isdm::kIntSetData ? "Set" : "Get", returned != nullptr ? *returned : 0u, rc);
  return rc;
}
