// Firmware of a switch: images checked on the host where the switch cannot
// check them, moved by FTP or by code load in utility messages, unpacked by
// the switch, which reports the outcome in a notification; fall-back to the
// previous firmware; install from a TFTP server the switch reaches itself.
#include "zsw_swfirmware.h"

#include <arpa/inet.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_events.h"
#include "zsw_ftp.h"
#include "zsw_ipconn.h"
#include "zsw_lib.h"
#include "zsw_secret.h"
#include "zsw_smlmsg.h"
#include "zsw_swops.h"
#include "zsw_switch.h"
#include "zsw_threads.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// In milliseconds: five seconds for the exchange that carries the TFTP setup commands, three
// minutes for the switch to report how an unpack ended.
constexpr std::uint32_t kExchangeMs = 5000;
constexpr std::uint32_t kUnpackWaitMs = 180000;
// Bytes before the payload. The four-byte CRC follows the payload, so the smallest image that
// passes the size test has 232 or 608 bytes.
constexpr std::size_t kWendalHeader = 228, kParvisHeader = 604;

// Sums an older-platform image must give; the image builder makes them.
constexpr std::array<std::uint16_t, 2> kT71Sums8Ports{0x5A71, 0x71A5};
constexpr std::array<std::uint16_t, 2> kT71SumsOther{0x7116, 0x1671};

// Entry i is the remainder left by byte i after eight shifts, highest bit first. For i = 1 the bit
// reaches the top after seven shifts and the eighth pushes it out, so the entry is the polynomial
// itself, 0x04C11DB7.
constexpr std::array<std::uint32_t, 256> crcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i << 24;
    for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = crcTable();

// Built byte by byte, so the pointer needs no alignment and the host's own byte order does not
// matter: 78 56 34 12 gives 0x12345678. The casts come before the shifts to keep the top byte out
// of a sign bit.
std::uint32_t readLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t readBe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}
// Bits above the low 16 are dropped: 0x12345 is stored as 23 45.
void putBe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
void putBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// One check for both families; the stored numbers differ only in byte order.
ZSW_RESULT_T validateImage(const char* fn, int imageSize, const std::uint8_t* image, std::size_t header,
                           std::uint32_t magic, bool littleEndian) {
  // A negative size becomes 0 and fails the next test; cast directly it would turn into a huge
  // length.
  const std::size_t size = imageSize > 0 ? static_cast<std::size_t>(imageSize) : 0;
  // This minimum is what lets the reads at offsets 0 and 16 go ahead unchecked and keeps size -
  // header - 4 below from wrapping under zero.
  if (image == nullptr || size < header + 4) {
    zsw__trace(ZSW_TRACE_ERRS, fn, zsw_sprintf("Invalid buffer size %i", imageSize));
    return ZSW_ERR_INVALID_FIRMWARE_IMAGE;
  }
  auto read32 = littleEndian ? readLe32 : readBe32;
  const std::uint32_t found = read32(image);
  if (found != magic) {
    zsw__trace(ZSW_TRACE_ERRS, fn, zsw_sprintf("Invalid Magic Num %x", found));
    return ZSW_ERR_INVALID_FIRMWARE_IMAGE;
  }
  // In 64 bits: a length near 4 GiB must not wrap back into the image.
  const std::uint64_t length = read32(image + 16);
  // With a 228-byte header and a 1000-byte buffer the payload may be at most 768 bytes, which puts
  // the CRC at 996 to 999. A shorter payload is accepted too, and bytes after its CRC are ignored.
  if (length > static_cast<std::uint64_t>(size - header - 4)) {
    zsw__trace(ZSW_TRACE_INFO, fn, zsw_sprintf("Invalid Image Size again %i", imageSize));
    return ZSW_ERR_INVALID_FIRMWARE_IMAGE;
  }
  const std::size_t end = header + static_cast<std::size_t>(length);
  // The CRC covers the payload alone; of the header, only the magic number and the length are
  // looked at.
  const std::uint32_t computed = zsw_fwCrc32(image + header, static_cast<std::size_t>(length));
  // The host's byte order decides only whether the trace line appears. read32 has the image's
  // order built in, so the value needs no further swap.
  constexpr bool hostLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  if (littleEndian != hostLittle) zsw__trace(ZSW_TRACE_INFO, fn, "Retrieve CRC");
  const std::uint32_t stored = read32(image + end);
  if (computed != stored) {
    zsw__trace(ZSW_TRACE_ERRS, fn, zsw_sprintf("Invalid CRC %x s/b %x", computed, stored));
    return ZSW_ERR_INVALID_FIRMWARE_IMAGE;
  }
  return ZSW_SUCCESS;
}

// Runs one command for its result code; the value buffer is local and dropped on return.
ZSW_RESULT_T smlSet(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_STRING_T value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// Holds the connection's data lock for a scope. Taking it can fail, so the user must test held
// before going on; the destructor opens the lock only if it was really taken. Copying is barred
// because a copy would open it a second time.
struct DataLock {
  ZSW_DATALOCK_T* lock;
  bool held;
  explicit DataLock(ZSW_CONNECTION_T* c) : lock(c->dataLock), held(zsw_mtCloseLock(c->dataLock) != 0) {}
  ~DataLock() {
    if (held) zsw_mtOpenLock(lock);
  }
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;
};

// The loading thread alone goes quiet; another thread's trace keeps its level.
struct QuietTrace {
  // Tied to a scope so that each way out, early returns included, ends the quiet.
  QuietTrace() { zsw_traceQuietThisThread(1); }
  ~QuietTrace() { zsw_traceQuietThisThread(0); }
  QuietTrace(const QuietTrace&) = delete;
  QuietTrace& operator=(const QuietTrace&) = delete;
};

// The same tag goes into the registration command and into the comparison of incoming events, so
// both must come from here. The prefix has 17 characters and the name up to 16, which with the
// terminator makes 34 bytes and fits the callers' 40.
void registrationTag(ZSW_CONNECTION_T* connection, char* tag, std::size_t size) {
  std::uint8_t wwn[8] = {};
  zsw_connGetWWN(connection, wwn);
  char name[17];
  zsw_ByteToStr(name, wwn, 8);
  std::snprintf(tag, size, "DOWNLOADCOMPLETE_%s", name);
}

// Event filter for the wait: 1 takes the event, 0 passes it over. data is the tag from
// registrationTag and must stay alive as long as the filter is in use.
int compareUnpackComplete(const ZSW_EVENTOBJ_T* event, void* data) {
  if (event == nullptr || data == nullptr) return 0;
  char tag[sizeof event->Tag + 1];
  // The tag may fill its field with no terminator, so it is copied into a buffer one byte longer
  // and ended there before strcmp reads it.
  std::memcpy(tag, event->Tag, sizeof event->Tag);
  tag[sizeof event->Tag] = '\0';
  zsw__trace(ZSW_TRACE_INFO, "zsw_compareUnpackCompleteEvent",
             zsw_sprintf("comparing [%s] with [%s]", static_cast<const char*>(data), tag));
  return std::strcmp(tag, static_cast<const char*>(data)) == 0 ? 1 : 0;
}

// The unpack outcome: 0 for "Passed", 1 otherwise; a failed wait as it came.
ZSW_RESULT_T awaitUnpack(ZSW_CONNECTION_T* connection, char* tag, bool traced, bool* failedUnpack) {
  static constexpr char kFn[] = "zsw_smlFirmwareLoadImage";
  *failedUnpack = false;
  // failedUnpack becomes true only when the switch reported something other than "Passed". A
  // failed wait or an empty event leaves it false, since the outcome is then unknown, and the
  // callers clean up only on a reported failure.
  ZSW_EVENTOBJ_T* event = nullptr;
  const ZSW_RESULT_T rc = zsw_swWaitForEvent(connection, compareUnpackComplete, tag, kUnpackWaitMs, &event);
  if (rc != ZSW_SUCCESS) {
    if (traced) zsw__trace(ZSW_TRACE_WARNINGS, kFn, "connListenForEvent failed");
    return rc;
  }
  if (event == nullptr) {
    if (traced) zsw__trace(ZSW_TRACE_ERRS, kFn, "UNPACK event object is empty");
    return ZSW_ERR_FAILED;
  }
  if (traced) zsw__trace(ZSW_TRACE_INFO, kFn, zsw_sprintf("unpack returned [%.200s]", event->Event.Text));
  // Compared before the event is released: the text lies inside it, and this function owns the
  // event once the wait has succeeded.
  const bool passed = std::strcmp(event->Event.Text, "Passed") == 0;
  std::free(event);
  *failedUnpack = !passed;
  return passed ? ZSW_SUCCESS : ZSW_ERR_FAILED;
}

// Sends the image in numbered blocks, one message at a time, each answered before the next goes
// out. One buffer serves them all: the header is set up once and the loop rewrites sizes, block
// number, data and checksum.
ZSW_RESULT_T umCodeLoad(ZSW_CONNECTION_T* connection, int imageSize, const std::uint8_t* image,
                        ZSW_FIRMWARELOAD_CALLBACK_T callback) {
  const bool sml = (zsw_connGetPlatform(connection) & ZSW_PFM_SMAPI_MASK) != 0;
  const int messageSize = sml ? 1472 : 516;
  // Data starts at byte 24, so a full block ends at 1466 of 1472 or at 512 of 516.
  const int capacity = sml ? 1442 : 488;
  auto* message = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(messageSize), 1));
  if (message == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_FCADDR_T address{};
  zsw_connGetFCAddr(connection, &address);
  ZSW_RESULT_T rc = zsw_umInitMsgHdr(message, messageSize, &address, ZSW_UM_CMD_CODE_LOAD);
  int offset = 0;
  std::uint32_t block = 0;
  int lastPercent = -1;
  ZSW_BOOLEAN_T cancel = ZSW_FALSE;
  // A failed header setup skips the loop and still reaches the free below. A cancel takes effect
  // before the next block; one raised after the last block changes nothing, as the whole image has
  // been sent.
  while (rc == ZSW_SUCCESS && offset < imageSize && cancel == ZSW_FALSE) {
    const int count = imageSize - offset < capacity ? imageSize - offset : capacity;
    // Each block repeats the total size at byte 20, beside its own data length at 18 and its
    // number at 16.
    putBe32(message + 20, static_cast<std::uint32_t>(imageSize));
    putBe16(message + 18, static_cast<std::uint32_t>(count));
    putBe16(message + 16, block);
    // Only a short last block gets here; without the clearing it would carry the tail of the block
    // before. 1000 bytes at 488 a block go as 488, 488 and 24.
    if (count < capacity) std::memset(message + 24, 0, static_cast<std::size_t>(capacity));
    std::memcpy(message + 24, image + offset, static_cast<std::size_t>(count));
    // Must follow every change to the message, as the sum is taken over its contents.
    zsw_umSetChksum(message, messageSize);
    std::uint8_t reply[28];
    rc = zsw_connExchangeMsgs(connection, message, messageSize, reply, sizeof reply, block == 0 ? 5000 : 500,
                              block == 0 ? 1 : 3);
    if (rc != ZSW_SUCCESS) break;
    // Moves on only after a successful exchange, so offset counts the bytes the switch has
    // answered for.
    offset += count;
    ++block;
    if (callback != nullptr) {
      // Widened to 64 bits because offset * 100 would overflow an int beyond about 21 MB.
      const int percent = static_cast<int>(static_cast<std::int64_t>(offset) * 100 / imageSize);
      // The callback runs once per new percentage, not per block. Starting from -1 lets a first
      // value of 0 be reported.
      if (percent != lastPercent) {
        lastPercent = percent;
        callback(percent, &cancel);
      }
    }
  }
  std::free(message);
  // A cancelled load must not look like a complete one.
  if (rc == ZSW_SUCCESS && offset < imageSize) rc = ZSW_ERR_FTP_FAILED;
  return rc;
}

// The Parvis, Sorrel and Halder images share one layout and differ in the magic number, so an
// image for one of them is refused by the others. A platform without a known check is refused
// rather than loaded unchecked.
ZSW_RESULT_T hostCheck(ZSW_CONNECTION_T* connection, int imageSize, const std::uint8_t* image) {
  switch (zsw_connGetPlatform(connection)) {
    case ZSW_PFM_WENDAL:
    case ZSW_PFM_CORVEL: return zsw_ValidateWendalChecksum(imageSize, image);
    case ZSW_PFM_PARVIS: return zsw_ValidateParvisChecksum(imageSize, image, ZSW_FW_MAGIC);
    case ZSW_PFM_SORREL: return zsw_ValidateParvisChecksum(imageSize, image, ZSW_FW_MAGIC_VESK);
    case ZSW_PFM_HALDER: return zsw_ValidateParvisChecksum(imageSize, image, ZSW_FW_MAGIC_HACP);
    default: return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  }
}

// Where the image lies on the switch depends on how it got there and on the running revision. By
// code load, 0x04010006 still uses the oldest path, 0x04010007 the one under images, and
// 0x06000000 a bare name. The lower limit must be tested first, as the second test would match
// those revisions too.
const char* unpackCommand(bool byFtp, std::uint32_t revision) {
  if (byFtp) {
    return revision <= 0x05FFFFFF ? "Cmd.Switch.UnpackImage.//wendal//conf//images//firmware"
                                  : "Cmd.Switch.UnpackImage.firmware";
  }
  if (revision <= 0x04010006) return "Cmd.Switch.UnpackImage.//wendal//conf//firmware";
  if (revision <= 0x05FFFFFF) return "Cmd.Switch.UnpackImage.//wendal//conf//images//zlvr_inband_fw_img";
  return "Cmd.Switch.UnpackImage.zlvr_inband_fw_img";
}

// Cancelled is kept apart from Failed because the caller answers Failed with a code load, which a
// user who cancelled must not get.
enum class FtpStore { Stored, Failed, Cancelled };

// Tries the FTP store; Failed when the image must go by code load instead.
FtpStore storeByFtp(ZSW_CONNECTION_T* connection, int imageSize, const std::uint8_t* image,
                    ZSW_FIRMWARELOAD_CALLBACK_T callback) {
  static constexpr char kFn[] = "zsw_smlFirmwareLoadImage";
  char user[80], password[80];
  zsw_ftpGetAccount(user, sizeof user, password, sizeof password);
  SOCKET control = -1;
  const ZSW_RESULT_T opened = zsw_ftpOpenCMDSocket(zsw_connGetIPAddr(connection), user, password, nullptr, &control);
  // Wiped before the result is looked at, so the failure path leaves no password in this buffer
  // either.
  zsw_swWipe(password, sizeof password);
  if (opened != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, kFn, "zsw_ftpOpenCMDSocket failed");
    return FtpStore::Failed;
  }
  zsw__trace(ZSW_TRACE_INFO, kFn, "calling ftpStoreBinary()");
  bool cancelled = false;
  // The remote name must stay in step with the FTP branch of unpackCommand, which unpacks
  // "firmware".
  if (zsw_ftpStore(control, image, imageSize, "firmware", callback, &cancelled) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, kFn, cancelled ? "ftpStoreBinary() cancelled" : "zsw_ftpStoreBinary failed");
    // Discards whatever part of the image arrived, before a code load may follow.
    smlSet(connection, "Cmd.Switch.CleanupImage");
    zsw_ftpCloseCMDSocket(control);
    return cancelled ? FtpStore::Cancelled : FtpStore::Failed;
  }
  zsw__trace(ZSW_TRACE_INFO, kFn, "ftpStoreBinary() passed");
  // Only traced: the image is already stored, and the unpack will show whether it is good.
  if (zsw_ftpCloseCMDSocket(control) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, kFn, "zsw_ftpCloseCMDSocket failed");
  }
  // Reports the finished transfer; a cancel set at this point is not read.
  if (callback != nullptr) {
    ZSW_BOOLEAN_T unread = ZSW_FALSE;
    callback(100, &unread);
  }
  return FtpStore::Stored;
}

// Takes the lock, then admin rights, registers for the notification, moves the image, has it
// unpacked and waits for the outcome. Once admin rights are held no path returns early: errors
// travel in rc down to the release at the end.
ZSW_RESULT_T smlFirmwareLoadImage(ZSW_CONNECTION_T* connection, int imageSize, const std::uint8_t* image,
                                  ZSW_FIRMWARELOAD_CALLBACK_T callback) {
  static constexpr char kFn[] = "zsw_smlFirmwareLoadImage";
  const ZSW_CONN_METHOD_T method = zsw_connGetConnectMethod(connection);
  // Only this connection method has the image checked on the host; the others go on without that
  // check.
  if (method == ZSW_CM_OUTINBAND) {
    const ZSW_RESULT_T checked = hostCheck(connection, imageSize, image);
    if (checked != ZSW_SUCCESS) return checked;
  }
  zsw__trace(ZSW_TRACE_INFO, kFn, "Validation Complete");
  // Held until the function returns, so the final RelAdmin still runs under it.
  DataLock lock(connection);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  const std::uint32_t revision = zsw_connGetRevision(connection);
  // This limit is one above the 0x0103002A used below: revision 0x0103002B gets the unpack command
  // and FTP, but no cleanup commands.
  const bool cleanup = revision > 0x0103002B;
  if (cleanup) smlSet(connection, "Cmd.Switch.CleanupImage");
  char tag[40];
  registrationTag(connection, tag, sizeof tag);
  char command[sizeof(ZSW_SML_STR)];
  std::snprintf(command, sizeof command,
                revision > 0x0103002A ? "Notify.Switch.UnpackComplete.%s.Ack.False.Reg.True"
                                      : "Notify.Switch.DownloadComplete.%s.Ack.False.Reg.True",
                tag);
  rc = smlSet(connection, command);
  if (rc == ZSW_SUCCESS) {
    // Failed also stands for FTP not being tried, so other connection methods and older revisions
    // go straight to the code load.
    const FtpStore store = method == ZSW_CM_OUTBAND && revision > 0x0103002A
                               ? storeByFtp(connection, imageSize, image, callback)
                               : FtpStore::Failed;
    const bool byFtp = store == FtpStore::Stored;
    // A cancel ends the load: the image never goes another way instead.
    if (store == FtpStore::Cancelled) {
      rc = ZSW_ERR_FTP_FAILED;
    } else if (!byFtp) {
      // Transfer mode surrounds the code load alone and is stopped whether or not the load
      // succeeded.
      zsw_connStartDataTransferMode(connection);
      {
        QuietTrace quiet;
        rc = umCodeLoad(connection, imageSize, image, callback);
      }
      zsw_connStopDataTransferMode(connection);
      // A partial image is discarded, never unpacked.
      if (rc != ZSW_SUCCESS && cleanup) smlSet(connection, "Cmd.Switch.CleanupImage");
    }
    // Listening before the unpack starts: it may end before the reply is read.
    ZswArmedListener listening(connection, compareUnpackComplete, tag);
    // Older revisions get no unpack command; for them the wait below is for the DownloadComplete
    // notification registered above.
    if (rc == ZSW_SUCCESS && revision > 0x0103002A) rc = smlSet(connection, unpackCommand(byFtp, revision));
    if (rc == ZSW_SUCCESS) {
      bool failedUnpack = false;
      rc = awaitUnpack(connection, tag, true, &failedUnpack);
      if (failedUnpack && cleanup) smlSet(connection, "Cmd.Switch.CleanupImage");
    }
  }
  // The first error wins; a failed release shows only when all else went well.
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc != ZSW_SUCCESS ? rc : released;
}

// The image is checked before the lock is taken, so a bad one is refused without holding up other
// users of the connection. The load ends with the last block's reply: there is no admin request,
// unpack command or notification here.
ZSW_RESULT_T umFirmwareLoadImage(ZSW_CONNECTION_T* connection, int imageSize, const std::uint8_t* image,
                                 ZSW_FIRMWARELOAD_CALLBACK_T callback) {
  const ZSW_RESULT_T checked = zsw_ValidateT71Checksum(connection, imageSize, image);
  if (checked != ZSW_SUCCESS) return checked;
  DataLock lock(connection);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  QuietTrace quiet;
  return umCodeLoad(connection, imageSize, image, callback);
}

// A refused admin request ends it with nothing to release; after that the release runs even when
// the fall-back failed, and the fall-back's error takes precedence.
ZSW_RESULT_T smlFirmwareFallBack(ZSW_CONNECTION_T* connection) {
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = smlSet(connection, "Cmd.Switch.Fallback");
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc != ZSW_SUCCESS ? rc : released;
}

// The switch fetches the image itself, so no image data passes through the host. Here admin rights
// come first and the lock is confined to the inner block, so it is open again before RelAdmin; a
// failed lock still reaches that release.
ZSW_RESULT_T smlFetchAndInstallFirmware(ZSW_CONNECTION_T* connection, const ZSW_FIRMWARE_SERVER_INFO& info,
                                        std::uint32_t address) {
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  {
    DataLock lock(connection);
    if (!lock.held) {
      rc = ZSW_ERR_SYNCH_FAILURE;
    } else {
      ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
      if (group == nullptr) {
        rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
      } else {
        char command[sizeof(ZSW_SML_STR)];
        char ip[16];
        std::snprintf(ip, sizeof ip, "%8.8x", static_cast<unsigned>(ntohl(address)));
        // The four settings go out as one group. After a failed step the rest are skipped through
        // rc, while the group is still freed below.
        rc = zsw_smlMgAddCommand(group, "Cmd.Switch.TFTPSetup.LocalFileName.firmware");
        std::snprintf(command, sizeof command, "Cmd.Switch.TFTPSetup.RemoteFileName.%s", info.FWImageName);
        if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, command);
        std::snprintf(command, sizeof command, "Cmd.Switch.TFTPSetup.RemoteIPAddress.%s", ip);
        if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, command);
        std::snprintf(command, sizeof command, "Cmd.Switch.TFTPSetup.RemotePort.%d", info.Server.TFTP.Port);
        if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, command);
        if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
        // A completed exchange shows only that answers came back; whether the commands were
        // accepted is read from the response list.
        if (rc == ZSW_SUCCESS) rc = zsw_smlMgVerifyResponseList(group);
        zsw_smlMgFree(group);
      }
      if (rc == ZSW_SUCCESS) rc = smlSet(connection, "Cmd.Switch.TFTPGet");
      if (rc == ZSW_SUCCESS) {
        char tag[40];
        registrationTag(connection, tag, sizeof tag);
        char notify[sizeof(ZSW_SML_STR)];
        std::snprintf(notify, sizeof notify, "Notify.Switch.UnpackComplete.%s.Ack.False.Reg.True", tag);
        rc = smlSet(connection, notify);
        // Listening before the unpack starts: it may end before the reply is read.
        ZswArmedListener listening(connection, compareUnpackComplete, tag);
        if (rc == ZSW_SUCCESS) rc = smlSet(connection, "Cmd.Switch.UnpackImage.//wendal//conf//images//firmware");
        // The fetch has succeeded by now, so a failed registration or unpack command would leave
        // the image lying on the switch.
        if (rc != ZSW_SUCCESS) {
          smlSet(connection, "Cmd.Switch.CleanupImage");
        } else {
          bool failedUnpack = false;
          rc = awaitUnpack(connection, tag, false, &failedUnpack);
          if (failedUnpack) smlSet(connection, "Cmd.Switch.CleanupImage");
        }
      }
    }
  }
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc != ZSW_SUCCESS ? rc : released;
}

}  // namespace

// Starts from all ones, takes the highest bit first and does not invert the result, so the
// reflected CRC-32 of zlib cannot replace it. No data gives 0xFFFFFFFF; the single byte FF picks
// entry 0 and gives 0xFFFFFF00.
std::uint32_t zsw_fwCrc32(const std::uint8_t* data, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

// Adds little-endian 16-bit words, drops the carry and rotates right by one after each, which
// makes the order of the words count. Bytes 01 00 give 0x8000; a following 03 00 makes 0x8003,
// rotated to 0xC001. An odd last byte counts as a word with a zero high byte.
std::uint16_t zsw_fwT71Sum(const std::uint8_t* data, std::size_t length) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < length; i += 2) {
    const std::uint32_t w = data[i] | (i + 1 < length ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0);
    s = (s + w) & 0xFFFF;
    s = (s >> 1) | ((s & 1) << 15);
  }
  return static_cast<std::uint16_t>(s);
}

bool zsw_fwT71SumAccepted(std::uint16_t sum, bool eightPorts) {
  const auto& sums = eightPorts ? kT71Sums8Ports : kT71SumsOther;
  return sum == sums[0] || sum == sums[1];
}

ZSW_RESULT_T zsw_ValidateWendalChecksum(int imageSize, const std::uint8_t* imageBuf) {
  zsw__trace(ZSW_TRACE_INFO, "zsw_ValidateWendalChecksum", "called");
  return validateImage("zsw_ValidateWendalChecksum", imageSize, imageBuf, kWendalHeader, ZSW_FW_MAGIC, true);
}

ZSW_RESULT_T zsw_ValidateParvisChecksum(int imageSize, const std::uint8_t* imageBuf, std::uint32_t reqMagic) {
  return validateImage("zsw_ValidateParvisChecksum", imageSize, imageBuf, kParvisHeader, reqMagic, false);
}

// Unlike the other two checks this one needs the switch to answer: its port count selects the pair
// of accepted sums, and a failed query is returned as it came. The sum runs over the whole image,
// with no header or stored number to compare.
ZSW_RESULT_T zsw_ValidateT71Checksum(ZSW_CONNECTION_T* connection, int imageSize, const std::uint8_t* imageBuf) {
  if (imageBuf == nullptr || imageSize <= 0) return ZSW_ERR_INVALID_FIRMWARE_IMAGE;
  const std::uint16_t sum = zsw_fwT71Sum(imageBuf, static_cast<std::size_t>(imageSize));
  ZSW_GET_CHASSIS_INFO_RET_T chassis{};
  const ZSW_RESULT_T rc = zsw_umLoadChassisInfo(connection, &chassis);
  if (rc != ZSW_SUCCESS) return rc;
  if (!zsw_fwT71SumAccepted(sum, chassis.num_of_ports == 8)) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_ValidateT71Checksum", zsw_sprintf("nTempSum = %x", sum));
    return ZSW_ERR_INVALID_FIRMWARE_IMAGE;
  }
  return ZSW_SUCCESS;
}

extern "C" {

ZSW_RESULT_T zsw_swFirmwareLoadImage(ZSW_SWITCH_HANDLE_T hSwitch, int imageSize, const std::uint8_t* imageBuf,
                                     ZSW_FIRMWARELOAD_CALLBACK_T callback) {
  if (hSwitch == nullptr || imageBuf == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (imageSize <= 0) return ZSW_ERR_INVALID_FIRMWARE_IMAGE;
  // The handle is itself the connection, and its route picks the protocol. Sizes of zero or less
  // are already refused, so the percentage is never divided by zero.
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return smlFirmwareLoadImage(hSwitch, imageSize, imageBuf, callback);
    case ZswRoute::Um: return umFirmwareLoadImage(hSwitch, imageSize, imageBuf, callback);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swFirmwareFallBack(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  // Asked only on the Sml route; the feature check's own error is passed on unchanged.
  const ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_FALLBACK);
  if (rc != ZSW_SUCCESS) return rc;
  return smlFirmwareFallBack(hSwitch);
}

// serverInfo is a copy, so the default port and the forced terminator below do not reach the
// caller's structure.
ZSW_RESULT_T zsw_swFetchAndInstallFirmware(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_FIRMWARE_SERVER_INFO serverInfo) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // strnlen stops at the end of the field even if the name has no terminator. With the 36
  // characters before it, a name of 215 makes a command of 251.
  if (strnlen(serverInfo.FWImageName, sizeof serverInfo.FWImageName) > 215) return ZSW_ERR_STRING_TOO_LARGE;
  // Must come before the fields under Server.TFTP are read, as they count only for this server
  // type.
  if (serverInfo.ServerType != ZSW_FST_TFTP) return ZSW_ERR_INVALID_VALUE;
  // The name ends a switch command: a separator in it would start another
  // command, and the syntax has no escape.
  if (zsw_smlCheckValue(serverInfo.FWImageName, -1) != ZSW_SUCCESS) return ZSW_ERR_INVALID_VALUE;
  // Both 0 and 0xFFFF ask for the default, the standard TFTP port.
  if (serverInfo.Server.TFTP.Port == 0 || serverInfo.Server.TFTP.Port == 0xFFFF) serverInfo.Server.TFTP.Port = 69;
  // Ends the text inside its field before the conversion reads it as a string.
  serverInfo.Server.TFTP.IPAddress[sizeof serverInfo.Server.TFTP.IPAddress - 1] = '\0';
  std::uint32_t address = 0;
  const ZSW_RESULT_T converted = zsw_ipConvIPAddrStrToUInt(&address, serverInfo.Server.TFTP.IPAddress);
  if (converted != ZSW_SUCCESS) return converted;
  // The fetch needs revision 0x06000000 or above.
  if (zsw_connGetRevision(hSwitch) <= 0x05FFFFFF) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return smlFetchAndInstallFirmware(hSwitch, serverInfo, address);
}

}  // extern "C"
