/*
 * Fetches a port's firmware dump from the driver and appends it to a file the caller names.
 * GetAdapterFirmwareDump does the retrieval: it first asks for the size, and the answer decides
 * whether the bytes come through memory or from a file the driver wrote; both ways end in the same
 * append step. The per-port and per-adapter entry points around it refuse unsuitable ports, turn
 * the retrieval status into a message and code, and send the message to the screen or into XML.
 * The driver calls go through one replaceable pair shared by all of them.
 */
#include "diag/monitor/fwdump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/coreutil_flash.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/monitor/hbastats.h"
#include "diag/monitor/settings.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "zv/clock.h"
#include "zv/paths.h"
#include "zv/safefile.h"

namespace {

constexpr int kOldestDumpChip = 15;  // this chip and older keep no dump
// Retrieval status when the dump could not be saved to the file.
constexpr int kNotSaved = 1;

// The size and data calls are reached only through this pair, which set_dump_calls can swap. It is
// a plain global without a lock, so it must not be swapped while a dump is running.
zvmonitor::DumpCalls g_calls{CoreGetDumpDataSize, CoreGetFirmwareDumpData};

void log_time(const char* when) {
  char text[32];
  zvmonitor::time_text(zv::wall_seconds(), text, sizeof text);
  TCLILogMessage(100, "GetAdapterFirmwareDump: %s at %s", when, text);
}

// Appends the bytes; false when the file cannot be opened or takes fewer.
// A link or a device at the name is refused, and a dump cut short is taken
// back out: the file keeps what it held before.
bool append(const char* fileName, const std::uint8_t* bytes, std::size_t length) {
  zvcli::begin_change();
  zv::FileStatus why = zv::FileStatus::ok;
  const int fd = zv::open_append(fileName, 0644, &why);
  if (fd < 0) {
    TCLILogMessage(3, "GetAdapterFirmwareDump: Unable to open file %s for appending (%s).", fileName,
                   zv::file_status_text(why));
    return false;
  }
  struct stat st{};
  // The length before the first write is the point to go back to. It is -1 when it cannot be read,
  // and then nothing is cut, since truncating to a guessed length could destroy earlier dumps.
  const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  bool written = true;
  // write may take fewer bytes than asked. If 400 of 1000 bytes go out first, the next turn starts
  // at bytes + 400 with 600 left.
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::write(fd, bytes + done, length - done);
    // A signal that arrives before anything was written is no failure; the same piece is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as failure too; otherwise the loop could turn forever without progress.
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Must come before close, as it works on the open descriptor. A file that held 300 bytes before
  // a failed append is cut back to 300.
  if (!written && before >= 0 && ::ftruncate(fd, before) != 0)
    TCLILogMessage(3, "GetAdapterFirmwareDump: Unable to take the partial dump back out of %s.", fileName);
  // Closed in a statement of its own so that it also happens after a failed write. Its result
  // counts because some file systems report a write error only at close.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) TCLILogMessage(3, "GetAdapterFirmwareDump: Unable to write the dump to file %s.", fileName);
  return written && closed;
}

// The caller passes a positive size. sizeStatus is what the size call answered, 0 or
// SDMGT_BUFFER_TOO_SMALL, and is used only when no buffer can be had.
int from_memory(SDMDevice* device, const char* fileName, int size, int sizeStatus) {
  // The size is the driver's word; no dump file may be larger either.
  auto* dump = size <= ZV_CORE_FILE_LIMIT ? static_cast<std::uint8_t*>(CoreZMalloc(size)) : nullptr;
  if (dump == nullptr) {
    // The size call's success would claim a dump that was never saved.
    TCLILogMessage(3, "GetAdapterFirmwareDump: Unable to allocate %d bytes for the dump.", size);
    return sizeStatus == 0 ? static_cast<int>(SDMGT_OUT_OF_MEMORY) : sizeStatus;
  }
  // When the driver refuses the data, its status is returned as it is and the output file is not
  // touched. A successful read appends the full size announced by the size call.
  int result = g_calls.data(device, dump, static_cast<std::uint32_t>(size));
  if (result == 0 && !append(fileName, dump, static_cast<std::size_t>(size))) result = kNotSaved;
  CoreFree(dump);
  return result;
}

int from_file(const char* fileName, const char* driverFile) {
  std::uint8_t* dump = nullptr;
  int length = 0;
  // The file has to be read before the unlink below. After that the buffer is the only source for
  // the append.
  int result = CoreReadFileToBuffer(&dump, driverFile, &length);
  // Only the private copy goes; when the copy failed the name is still
  // the driver's own file, which stays in place.
  const std::string copies = zv::sys_path(ZV_DUMP_COPY_DIR) + "/dumpFile";
  // Both tests are needed: the name must start with the copy directory and "dumpFile", and no
  // further slash may follow. There "dumpFile7" is deleted, while "dumpFile7/x" or a file in
  // another directory stays. The deletion does not depend on whether the read succeeded.
  if (std::strncmp(driverFile, copies.c_str(), copies.size()) == 0 &&
      std::strchr(driverFile + copies.size(), '/') == nullptr) {
    if (::unlink(driverFile) != 0) TCLILogMessage(3, "GetAdapterFirmwareDump: Unable to delete %s.", driverFile);
  }
  if (result == 0 && dump != nullptr && !append(fileName, dump, static_cast<std::size_t>(length)))
    result = kNotSaved;
  // The buffer CoreReadFileToBuffer handed out is owned here and is freed on failure as well.
  if (dump != nullptr) CoreFree(dump);
  return result;
}

void model_of(SDMDevice* device, char* out, std::size_t size) { zvmonitor::model_text(device, out, size); }

// Out through the screen, or as a status element with its own header and
// footer when header is set.
void say(int status, const char* message, bool header) {
  // On the screen only the text appears; status and header matter in XML alone.
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(status, message, 0, header ? 1 : 0, header ? 1 : 0);
  else
    tcfxPrint(message);
}

// The message and code of a retrieval status; mini picks the wording.
int outcome(SDMDevice* device, int status, bool mini, const char* fileName, char* message, std::size_t size) {
  // Expects a non-null device. A long file name may be cut to fit, but snprintf still ends the
  // message with a terminator.
  char model[64];
  model_of(device, model, sizeof model);
  const int port = static_cast<int>(device->DeviceFlashSequenceNumber);
  const int instance = static_cast<int>(device->DeviceNumber);
  const char* kind = mini ? "mini dump" : "FC dump";
  // The status travels as an int while the SDMGT codes are compared as 32-bit unsigned values, so
  // it is converted first, as in GetAdapterFirmwareDump.
  switch (static_cast<std::uint32_t>(status)) {
    case 0:
      std::snprintf(message, size, "%s of adapter port %d instance %d - %s is saved to file %s",
                    mini ? "Mini dump" : "FC dump", port, instance, model, fileName);
      return 0;
    case kNotSaved:
      std::snprintf(message, size, "Unable to save firmware dump to file %s!", fileName);
      return 1003;
    case SDMGT_BUFFER_TOO_SMALL:
      std::snprintf(message, size, "Failed to retrieve %s on adapter port %d (instance %d - %s). Buffer too small!",
                    kind, port, instance, model);
      return 1001;
    case SDMGT_OUT_OF_MEMORY:
      std::snprintf(message, size, "Out of memory");
      return 1002;
    case SDMGT_HBA_NOT_READY:
      std::snprintf(message, size, "Adapter port %d has no %s (instance %d - %s).", port, kind, instance, model);
      return 1004;
    case SDMGT_COMMAND_NOT_SUPPORTED:
      std::snprintf(message, size, "FC dump is not supported with specified adapter (instance %d - %s).", instance,
                    model);
      return 1005;
    // Takes every status without a case above, so a new driver code still yields a message and a
    // nonzero result.
    default:
      std::snprintf(message, size, "Unable to issue a %s command on adapter port %d (instance %d - %s)!", kind, port,
                    instance, model);
      return 1000;
  }
}

// Only builds the text; the callers print it and return 121 themselves.
void unsupported(SDMDevice* device, char* message, std::size_t size) {
  char model[64];
  model_of(device, model, sizeof model);
  std::snprintf(message, size, "Option is unsupported with selected HBA (Instance %d - %s)!",
                static_cast<int>(device->DeviceNumber), model);
}

}  // namespace

namespace zvmonitor {

// Returns the pair in use before, so a caller can put it back by passing it in again. Null
// restores the Core functions.
DumpCalls set_dump_calls(const DumpCalls* calls) {
  const DumpCalls previous = g_calls;
  g_calls = calls != nullptr ? *calls : DumpCalls{CoreGetDumpDataSize, CoreGetFirmwareDumpData};
  return previous;
}

}  // namespace zvmonitor

extern "C" {

// The second argument is unnamed and has no effect. The answer is a raw status, 0 once the dump is
// in the file, which outcome translates for the user.
int GetAdapterFirmwareDump(SDMDevice* device, int, const char* fileName) {
  if (device == nullptr) {
    TCLILogMessage(3, "GetAdapterFirmwareDump: Unable to locate the specified HBA!");
    return 8;
  }
  if (CoreGetKXCType(device) <= kOldestDumpChip) {
    TCLILogMessage(3, "GetAdapterFirmwareDump: HBA instance %d keeps no firmware dump.",
                   static_cast<int>(device->DeviceNumber));
    return 121;
  }
  if (fileName == nullptr) return kNotSaved;
  log_time("Start");
  // One byte past the size call's room keeps a name the driver filled to
  // the brim terminated.
  auto* probe = static_cast<char*>(CoreZMalloc(zvmonitor::kDumpProbeSize + 1));
  if (probe == nullptr) return 115;
  // Passed in as the room in probe and changed by the call to the size of the dump.
  int size = zvmonitor::kDumpProbeSize;
  const int status = g_calls.size(device, probe, &size);
  int result = status;
  // Two answers lead to the memory route: success with a size of at least 1, and a probe too small
  // with the needed size reported. The probe's contents are not used in either case; from_memory
  // reads the whole dump anew.
  if ((status == 0 && size >= 1) || (static_cast<std::uint32_t>(status) == SDMGT_BUFFER_TOO_SMALL && size > 0)) {
    // Released before the larger buffer is allocated, and set to null so that the common release
    // further down does not free it twice.
    CoreFree(probe);
    probe = nullptr;
    result = from_memory(device, fileName, size, status);
  } else if (static_cast<std::uint32_t>(status) == SDMGT_FW_DUMP_GZIP_FILE) {
    // With this status the probe holds the name of the driver's file, not dump bytes, so it has to
    // stay allocated until from_file returns.
    result = from_file(fileName, probe);
  } else if (static_cast<std::uint32_t>(status) == SDMGT_HBA_NOT_READY) {
    TCLILogMessage(3, "GetAdapterFirmwareDump: HBA instance %d has no firmware dump.",
                   static_cast<int>(device->DeviceNumber));
  } else {
    TCLILogMessage(3, "GetAdapterFirmwareDump: Unable to retrieve firmware dump of HBA instance %d",
                   static_cast<int>(device->DeviceNumber));
    // A size call that answered 0 without a dump has nothing to save.
    if (result == 0) result = static_cast<int>(SDMGT_HBA_NOT_READY);
  }
  if (probe != nullptr) CoreFree(probe);
  log_time("End");
  TCLILogMessage(100, "GetAdapterFirmwareDump: result = 0x%x", static_cast<unsigned>(result));
  return result;
}

int GetAdapterPortFirmwareDump(SDMDevice* device, int form, const char* fileName) {
  char message[512];
  if (device == nullptr) {
    say(1, "No compatible HBA(s) found in current system !", true);
    return 1000;
  }
  // Tested before the chip, so a virtual port gets 286 and its WWN in the message whatever its
  // chip is.
  if (isVirtualPortHBA(device) != 0) {
    const std::uint8_t* w = device->DevicePortProperty.WWN;
    std::snprintf(message, sizeof message, "Ignored virtual HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1],
                  w[2], w[3], w[4], w[5], w[6], w[7]);
    say(1, message, true);
    return 286;
  }
  const int chip = CoreGetKXCType(device);
  if (chip <= kOldestDumpChip) {
    unsupported(device, message, sizeof message);
    say(1, message, true);
    return 121;
  }
  if (bXmlOutPut == 0) tcfxPrint("Retrieving adapter firmware dump, please wait...");
  const int status = GetAdapterFirmwareDump(device, form, fileName);
  const int code =
      outcome(device, status, chip == 17 || chip > 24, fileName != nullptr ? fileName : "", message, sizeof message);
  // A saved dump goes out as success: status 1 would tell a reader it failed.
  say(code == 0 ? 0 : 1, message, true);
  // The translated code, not the raw status: a file that could not be written gives 1003 here.
  return code;
}

// Passes form 1, which the retrieval does not look at, so the result equals that of any other
// form.
int GetAdapterPortFirmwareDumpRaw(SDMDevice* device, const char* fileName) {
  return GetAdapterPortFirmwareDump(device, 1, fileName);
}

// Covers each physical port with the same serial number as device. The dumps are appended one
// after another to the same file. Unlike the single-port call it returns the raw status, so a file
// that could not be written gives 1 rather than 1003.
int GetAdapterFirmwareDumpAll(SDMDevice* device, int form, const char* fileName) {
  char message[512];
  if (device == nullptr) {
    say(1, "No compatible HBA(s) found in current system !", true);
    return 8;
  }
  if (CoreGetKXCType(device) <= kOldestDumpChip) {
    unsupported(device, message, sizeof message);
    say(1, message, true);
    return 121;
  }
  // Opened only after the refusals above, which bring their own header and footer. The messages in
  // the loop are sent without them, so all ports share one document, closed by main_footer.
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().main_header();
  else
    tcfxPrint("Retrieving adapter firmware dump, please wait...");
  char serial[64] = {};
  GetAdapterSerialNo(device, serial);
  // The first port that failed decides: a later success does not hide it.
  int result = 0;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    // Skipped without a message, so a virtual port does not affect the result.
    if (isVirtualPortHBA(d) != 0) continue;
    char other[64] = {};
    GetAdapterSerialNo(d, other);
    if (striscmp(other, serial) != 0) continue;
    const int status = GetAdapterFirmwareDump(d, form, fileName);
    if (result == 0) result = status;
    const int chip = CoreGetKXCType(d);
    const int code =
        outcome(d, status, chip == 17 || chip == 26, fileName != nullptr ? fileName : "", message, sizeof message);
    say(code == 0 ? 0 : 1, message, false);
  }
  if (bXmlOutPut != 0) zvcli::xml_emitters().main_footer();
  TCLILogMessage(100, "GetAdapterFirmwareDumpAll: result = 0x%x", static_cast<unsigned>(result));
  return result;
}

// Does not touch the device: the message goes out with status 1 and the caller gets 0.
int ForceAdapterFirmwareDump(SDMDevice*) {
  say(1, "Option is not available with this version.", true);
  return 0;
}

}  // extern "C"
