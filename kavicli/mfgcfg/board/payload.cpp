// The chip-25 boards' payload files and the version-gated PEP and FC board
// configuration updates.
#include "mfgcfg/board/payload.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "cnaflash/fwarea/boardcfg.h"
#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/versions.h"
#include "core/templatetext.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/board/enode.h"
#include "mfgcfg/mpi/table.h"
#include "mfgcfg/zmfg.h"
#include "optrom/ilt.h"
#include "sdmapi.h"
#include "zv/safefile.h"

namespace {

// The PEP image is handled as one fixed block of 0x20000 (131072) bytes, which the checksum test
// sums as 0x20000 / 4 = 32768 dwords.
constexpr int kPepImage = 0x20000;
constexpr std::uint32_t kPepRegion = 0xCF;
constexpr int kPathSize = 260;
// A walk over the ports answers a shortfall with 211 for PEP or 360 for FC. 213, 214 and 215 mean
// that nothing was written, and the walk weighs them apart from real failures.
constexpr int kAllPepFailure = 211;
constexpr int kAdapterNewer = 213;
constexpr int kSameVersion = 214;
constexpr int kSkipped = 215;
constexpr int kFcFailure = 360;

// A port takes part when it is physical, its chip type is 25 and the selector is one of the two
// chip-25 ones. The walk passes other ports over silently, while a single-port update hands them
// to refuse_port.
bool admitted(SDMDevice* port, int selector) {
  return isVirtualPortHBA(port) == 0 && (selector == zvzmfg::kChip25 || selector == zvzmfg::kChip25Tables) &&
         CoreGetKXCType(port) == 25;
}

void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so a notice of 640 characters or more is cut rather than overrun;
// long paths are what could get there.
void print(const char* format, ...) {
  char text[640];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  tcfxPrint(text);
}

// The top byte is widened to unsigned before the shift: as a plain int, a byte of 0x80 or more
// shifted by 24 would land in the sign bit.
std::uint32_t le32(const std::uint8_t* b) {
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Both halves take the image's bytes 7 to 4, major first.
int image_version(const char* who, const std::uint8_t* image, std::uint8_t* half) {
  // No image is not an error here: the answer is 0 and the half keeps what it held, so a caller
  // that needs a version must pass an image.
  if (image == nullptr) return 0;
  const std::uint32_t signature = le32(image);
  TCLILogMessage(100, "%s: signature 0x%08X", who, signature);
  // The sum reads the full 128 KB whatever the file's own size was, so the caller's buffer must be
  // that large. A valid image has a known signature and dwords that add up to zero.
  if (isPEPBoardConfigImage(signature) == 0 || HLPR_Sum32(image, kPepImage / 4) != 0) {
    TCLILogMessage(100, "%s: validation failed", who);
    return 22;
  }
  // Bytes 4 to 7 holding 04 03 02 01 give half[0..3] = 1, 2, 3, 4, which is logged as version
  // 1.2.3.4.
  for (int i = 0; i < 4; ++i) half[i] = image[7 - i];
  TCLILogMessage(100, "%s: version %d.%d.%d.%d", who, half[0], half[1], half[2], half[3]);
  return 0;
}

// The per-port notices; 0 prints nothing (the writer has reported).
void notify(SDMDevice* port, const char* path, int rc) {
  if (rc == 0) return;
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  const auto instance = static_cast<unsigned long>(port->DeviceNumber);
  switch (rc) {
    case 1: print("Unable to open file '%s' for reading!", path); break;
    case 2: print("Unable to read file %s (Read error) !", path); break;
    case 8: print("No compatible HBA(s) found in current system !"); break;
    case 11: print("Incorrect file for HBA instance %lu - %s (ssvid or ssvid)!", instance, model); break;
    case 13: print("Selected file (%s) appears to be corrupted!", path); break;
    case 15: print("Selected file has invalid data (%s)!%s", path, zvtemplate::refusal_note().c_str()); break;
    case 35: print("Incorrect PEP board config file for HBA instance %lu - %s!", instance, model); break;
    case 115: print("Unable to allocate memory!"); break;
    case kAdapterNewer:
      print("Update not needed. The PEP board config version of HBA %d (%s) is newer than the version of this file.",
            static_cast<int>(instance), model);
      break;
    case kSameVersion:
      print("Update not needed. The PEP board config version of HBA %d (%s) is the same as version of this file.",
            static_cast<int>(instance), model);
      break;
    default: print("Unable to continue. File validation failed (%s)!", path); break;
  }
}

// These are the codes that notify has its own words for. The list must stay in step with that
// switch: the FC update turns a failure that is not listed here into 360.
bool has_entry(int rc) {
  for (int known : {1, 2, 8, 11, 13, 15, 35, 115, kAdapterNewer, kSameVersion})
    if (rc == known) return true;
  return false;
}

// Both versions read first: a side that cannot be read is that failure, so
// an unreadable adapter is never told "newer" and left alone silently.
// Each answers the version order, or a failure in *rc; *said when the
// failure's words were given already.
int compare_pep(SDMDevice* port, const char* path, int* rc, bool* said) {
  PEPBrdCfgVersion v{};
  *rc = getPEPBrdCfgVersionFromAdapter(port, &v);
  if (*rc == 0) {
    *rc = ReadPEPBoardConfigBufferFromFile(port, path, &v, 7);
    // The file's reader says why it cannot open or use the file, and a port
    // of another chip.
    *said = *rc == 1 || *rc == 13 || *rc == 121;
  }
  // The 0 returned here is no version order. The caller has to look at *rc first, and gated_update
  // does.
  if (*rc != 0) return 0;
  return zv::optrom::compare_pep_versions(v);
}

// The two reads come first only to tell which side failed, since CompareFCBoardConfigVersion folds
// a failed read into "not newer". That function then reads both sides again for the comparison
// itself.
int compare_fc(SDMDevice* port, const char* path, int* rc, bool*) {
  *rc = GetSerdesVersionFromAdapter(port);
  if (*rc == 0) *rc = GetSerdesVersionFromFile(port, path);
  if (*rc != 0) return 0;
  return CompareFCBoardConfigVersion(port, path);
}

using Compare = int (*)(SDMDevice*, const char*, int*, bool*);
using Writer = int (*)(SDMDevice*, const char*, int);

// The checks run from cheapest to costliest: port and selector, path, flash status, the force
// option, then the versions. The compare and writer functions carry the PEP or FC part, and fc
// selects how the FC side maps and reports its failures.
int gated_update(const char* who, SDMDevice* port, const char* path, int allPorts, int selector, Compare compare,
                 Writer writer, bool fc) {
  if (port == nullptr || !admitted(port, selector)) return zvzmfg::refuse_port(port, selector, 8);
  if (path == nullptr) return 8;
  // Statuses 1 and 3 let the update go on. Any other leaves the adapter alone with 215, even when
  // the force option is on, because this test comes before it.
  const int status = CheckAdapterFlashUpdateStatus(port, allPorts);
  if (status != 1 && status != 3) {
    TCLILogMessage(100, "%s: HBA instance %d skipped (flash update status %d)", who, static_cast<int>(port->DeviceNumber),
                   status);
    return kSkipped;
  }
  // Only the low byte of the option counts. A forced update skips the version comparison and
  // returns the writer's result as it is, with neither a notice nor the mapping to 360.
  if ((GetForceUpdateOption() & 0xFF) != 0) {
    TCLILogMessage(100, "%s: forced update", who);
    return writer(port, path, selector);
  }
  int rc = 0;
  bool said = false;
  const int order = compare(port, path, &rc, &said);
  if (rc != 0) {
    TCLILogMessage(100, "%s: version not read (%d)", who, rc);
  } else if (order == PEP_VERSION_NEWER) {
    TCLILogMessage(100, "%s: file is newer, updating", who);
    rc = writer(port, path, selector);
    // The FC board configuration's writer has said why it failed.
    if (fc) return rc != 0 && !has_entry(rc) ? kFcFailure : rc;
  } else {
    // Every order other than "newer" and "same" ends as 213, so an order code added later would be
    // reported as a newer adapter.
    rc = order == PEP_VERSION_SAME ? kSameVersion : kAdapterNewer;
    TCLILogMessage(100, "%s: not updated (0x%X)", who, static_cast<unsigned>(order));
  }
  // A PEP writer's result also arrives here, where 0 prints nothing. The FC writer's result has
  // returned above, so its failure is not reported twice.
  if (!said) notify(port, path, rc);
  // This is reached for FC when a version could not be read or the file is not newer. 213 and 214
  // are listed in has_entry and pass unchanged; an unlisted read failure becomes 360.
  if (fc && rc != 0 && !has_entry(rc)) rc = kFcFailure;
  return rc;
}

// With payload, the file argument is a bare name looked up in each board's own directory; with
// given, it is the path itself, used for every port.
enum class Source { payload, given };
using Update = int (*)(SDMDevice*, const char*, int, int);

// Works in two passes over the device list: the first finds, sizes and rehearses, and builds the
// plan; the second writes the plan. Returns from inside the first pass therefore leave every
// adapter as it was.
int all_ports(const char* who, const char* file, int selector, Source source, Update update, int failure) {
  TCLILogMessage(100, "%s: Enter...", who);
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    tcfxPrint("No compatible HBA(s) found in current system !");
    return kSkipped;
  }
  int eligible = 0;
  int done = 0;
  int failed = 0;
  // Every port is judged before the first is written: its file found and
  // sized, its update rehearsed. A port without a file of its own counts
  // against the walk and is passed over; a port whose update would fail
  // writes no port at all.
  struct Planned {
    SDMDevice* port;
    std::string path;
  };
  std::vector<Planned> plan;
  // The files the rehearsal judged are the ones written.
  const zvcore::FileReadScope once;
  zvzmfg::Walk w;
  int refusal = 0;
  for (SDMDevice* port = list->firstDevice; port != nullptr; port = port->next) {
    if (!admitted(port, selector)) continue;
    // Counted before the file is looked up, so a port dropped further down keeps done below
    // eligible and the walk ends in the failure code, though the other ports are still written.
    ++eligible;
    const int handle = static_cast<int>(port->DeviceHandle);
    const auto ssvid =
        static_cast<std::uint16_t>(SDGetVariableValue(handle, port->DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1));
    const auto ssdid =
        static_cast<std::uint16_t>(SDGetVariableValue(handle, port->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1));
    // The buffer lives for one turn of the loop and path may point into it, which is why the plan
    // keeps its own copy of the string.
    char found[kPathSize] = "";
    const char* path = file;
    if (source == Source::payload) {
      if (FindMatchingPayloadFile(file, found, kPathSize, ssdid, ssvid) == 0) {
        TCLILogMessage(100, "%s: no matching payload file for 0x%04X/0x%04X", who, ssvid, ssdid);
        // The port counts against the walk's result: the user is told why.
        char model[64];
        zvmpi::model_text(port, model, sizeof model);
        print("Unable to find the data file %s for HBA instance %lu - %s!", found,
              static_cast<unsigned long>(port->DeviceNumber), model);
        continue;
      }
      path = found;
    }
    TCLILogMessage(100, "%s: ssvid 0x%04X ssdid 0x%04X, file %s", who, ssvid, ssdid, path != nullptr ? path : "");
    int size = 0;
    // A null path is treated like a file that cannot be opened (1). The size itself is not used
    // further; the call serves to refuse a file that is missing or too large.
    const int fileRc = path == nullptr ? 1 : zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &size);
    if (fileRc == 1) {
      print("Unable to open file '%s' for reading!", path != nullptr ? path : "");
      return 1;
    }
    if (fileRc == 13) {
      print("Selected file (%s) appears to be corrupted!", path);
      return 13;
    }
    const std::string kept = path;
    const int rc = zvzmfg::rehearse([&] { return update(port, kept.c_str(), 0, selector); });
    ++w.ports;
    // The four codes passed here do not block the walk: 0 would write, 213 and 214 need no update,
    // and 215 is an adapter not to be written now.
    if (rc != 0 && rc != kSameVersion && rc != kSkipped && rc != kAdapterNewer) {
      ++w.refused;
      refusal = rc;
    }
    plan.push_back({port, kept});
  }
  // One refused port is enough to stop all of them, so the boards are not left half on the new
  // file and half on the old.
  if (w.refused != 0) {
    zvzmfg::shortfall_line(w);
    TCLILogMessage(100, "%s: refused (%d) before any port was written", who, refusal);
    return failure;
  }
  for (const Planned& p : plan) {
    const int rc = update(p.port, p.path.c_str(), 0, selector);
    // A newer adapter (213) is neither done nor failed. With three eligible ports, two written and
    // one newer, done is 2 and the walk answers its failure code.
    if (rc == 0 || rc == kSameVersion || rc == kSkipped)
      ++done;
    else if (rc != kAdapterNewer)
      ++failed;
  }
  if (eligible == 0) return zvzmfg::nothing_done();
  const int result = done == eligible && failed == 0 ? 0 : failure;
  TCLILogMessage(100, "%s: returns %d", who, result);
  return result;
}

}  // namespace

extern "C" {

// The subsystem device ID comes before the vendor ID in the arguments, but the vendor comes first
// in the directory name: vendor 0x12AB with device 0x0034 gives "x12ABx0034".
int FindMatchingPayloadFile(const char* file, char* path, int size, std::uint16_t ssdid, std::uint16_t ssvid) {
  if (file == nullptr || path == nullptr || size <= 0) return 0;
  char board[16];
  std::snprintf(board, sizeof board, "x%04Xx%04X", ssvid, ssdid);
  const char* install = TCLIGetInstallationDir();
  const int n = std::snprintf(path, static_cast<std::size_t>(size), "%s/%s/%s", install != nullptr ? install : "",
                              board, file);
  TCLILogMessage(100, "FindMatchingPayloadFile: %s", path);
  // A cut path names another file: it is not the board's.
  if (n < 0 || n >= size) {
    TCLILogMessage(100, "FindMatchingPayloadFile: path longer than %d bytes", size);
    return 0;
  }
  // Opened just to prove that a regular file can be read there, then closed again. On failure path
  // still holds the name that was tried, and all_ports prints it.
  std::FILE* f = zv::fopen_regular_read(path);
  if (f == nullptr) {
    TCLILogMessage(100, "FindMatchingPayloadFile: data file not found");
    return 0;
  }
  std::fclose(f);
  return 1;
}

// Without a record the image cannot be judged: 22 when there is an image, 0 when there is none.
// The last argument is not used.
int GetAdapterPEPBrdCfgVersion(const std::uint8_t* image, PEPBrdCfgVersion* version, int) {
  if (version == nullptr) return image == nullptr ? 0 : 22;
  return image_version("GetAdapterPEPBrdCfgVersion", image, version->adapter);
}

// Same checks as the adapter's variant, but the result goes to the file half, so one record can
// hold both sides for the comparison.
int GetPEPBrdCfgVersionFromFile(const std::uint8_t* image, PEPBrdCfgVersion* version, int) {
  if (version == nullptr) return image == nullptr ? 0 : 22;
  return image_version("GetPEPBrdCfgVersionFromFile", image, version->file);
}

// The version record may already hold the adapter half; only the file half is filled here.
// Failures 121, 1 and 13 print their message on the spot, which is why compare_pep marks them as
// said.
int ReadPEPBoardConfigBufferFromFile(SDMDevice* port, const char* path, PEPBrdCfgVersion* version, int) {
  if (port == nullptr) return 8;
  if (CoreGetKXCType(port) != 25) {
    char model[64];
    zvmpi::model_text(port, model, sizeof model);
    char text[320];
    std::snprintf(text, sizeof text, "This feature is not supported on this HBA (Instance %d - %s)!",
                  static_cast<int>(port->DeviceNumber), model);
    zvmpi::report(text);
    return 121;
  }
  if (path == nullptr) return 135;
  int size = 0;
  const int fileRc = zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &size);
  if (fileRc == 1) {
    print("Unable to open file '%s' for reading!", path);
    return 1;
  }
  if (fileRc == 13) {
    print("Selected file (%s) appears to be corrupted!", path);
    return 13;
  }
  auto* buffer = static_cast<std::uint8_t*>(CoreZMalloc(kPepImage));
  if (buffer == nullptr) return 115;
  // The builder turns the file into a full 128 KB image, and the version reader then validates
  // that image. The buffer is freed on either outcome, as the version has been copied out by then.
  int rc = GetPEPBoardConfigBufferFromFile(port, path, buffer, kPepImage, static_cast<int>(kPepRegion));
  if (rc == 0) rc = GetPEPBrdCfgVersionFromFile(buffer, version, 0);
  CoreFree(buffer);
  TCLILogMessage(100, "ReadPEPBoardConfigBufferFromFile: returns %d", rc);
  return rc;
}

// Starts from "not newer" so that each early return, for a null port or path or an unreadable
// side, leads to no write.
int CompareFCBoardConfigVersion(SDMDevice* port, const char* path) {
  int result = PEP_VERSION_NOT_NEWER;
  if (port == nullptr || GetSerdesVersionFromAdapter(port) != 0 || path == nullptr) return result;
  const SerdesVersion* v = GetSerdesVersion();
  if (v != nullptr)
    TCLILogMessage(100, "CompareFCBoardConfigVersion: Adapter verion==%d.%d.%d", v->hbaMajor, v->hbaMinor,
                   v->hbaSubminor);
  // The record is fetched again after the file is read, since the file half is what that call
  // supplies.
  if (GetSerdesVersionFromFile(port, path) != 0 || (v = GetSerdesVersion()) == nullptr) return result;
  // The first part that differs decides: file 2.1.9 against adapter 2.3.0 stops at 1 < 3 and is
  // not newer, whatever the third part says.
  const std::uint8_t adapter[3] = {v->hbaMajor, v->hbaMinor, v->hbaSubminor};
  const std::uint8_t file[3] = {v->fileMajor, v->fileMinor, v->fileSubminor};
  result = PEP_VERSION_SAME;
  for (int i = 0; i < 3; ++i) {
    if (file[i] == adapter[i]) continue;
    result = file[i] > adapter[i] ? PEP_VERSION_NEWER : PEP_VERSION_NOT_NEWER;
    break;
  }
  TCLILogMessage(100, "CompareFCBoardConfigVersion: file %d.%d.%d: 0x%X", file[0], file[1], file[2],
                 static_cast<unsigned>(result));
  return result;
}

// The walk calls this with allPorts 0 for each port, both in its rehearsal and in the real pass.
int UpdateAdapterPEPBoardConfigFromFile(SDMDevice* port, const char* path, int allPorts, int selector) {
  return gated_update("UpdateAdapterPEPBoardConfigFromFile", port, path, allPorts, selector, compare_pep,
                      ZMFGUpdatePEPBoardConfigFromFileToHBAPort, false);
}

int UpdateAdapterFCBoardConfigFromFile(SDMDevice* port, const char* path, int allPorts, int selector) {
  return gated_update("UpdateAdapterFCBoardConfigFromFile", port, path, allPorts, selector, compare_fc,
                      ZMFGUpdateFCBoardConfigFromFileToHBAPort, true);
}

int UpdatePEPBoardConfigFromFileToAllHBAs(const char* file, int selector) {
  return all_ports("UpdatePEPBoardConfigFromFileToAllHBAs", file, selector, Source::payload,
                   UpdateAdapterPEPBoardConfigFromFile, kAllPepFailure);
}

int UpdateFCBoardConfigFromFileToAllHBAs(const char* file, int selector) {
  return all_ports("UpdateFCBoardConfigFromFileToAllHBAs", file, selector, Source::payload,
                   UpdateAdapterFCBoardConfigFromFile, kFcFailure);
}

// The command line names one file, so no directory is searched and every eligible port is judged
// and written with the same path.
int UpdatePEPBoardConfigFromFileCmdLineToAllHBAs(const char* path, int selector) {
  return all_ports("UpdatePEPBoardConfigFromFileCmdLineToAllHBAs", path, selector, Source::given,
                   UpdateAdapterPEPBoardConfigFromFile, kAllPepFailure);
}

}  // extern "C"
