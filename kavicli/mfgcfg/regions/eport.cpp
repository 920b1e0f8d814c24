// The E-port configuration regions: the section merges of an E-port data
// file, the update of one region and the Birch and Cedar wrappers.
#include "mfgcfg/regions/eport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/templatetext.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/board/boardbytes.h"
#include "mfgcfg/mpi/table.h"
#include "mfgcfg/mpi/template.h"
#include "mfgcfg/zmfg.h"
#include "optrom/flowsupport.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "zv/safefile.h"

namespace zveport {

// Updates the four E-port flash regions of a port from one text data file. A port wrapper
// allocates one combined buffer and passes it through update_regions, which runs a rehearsal pass
// and then a writing pass over the regions. For each region the current flash bytes go into that
// region's section, merge lays the file's fields over them and reseals the checksum, and the
// section goes back to flash. merge keeps its copying state in the global g_bFoundSignature, so
// two merges must not overlap. report_result finally turns the numeric result into the message and
// the code handed to the caller.
int section_index(int region) {
  for (int i = 0; i < 4; ++i)
    if (static_cast<std::uint32_t>(region) == kRegions[i]) return i + 1;
  return 1;
}

// Known codes come back unchanged after their message. Codes without a case, such as 8, 121 or
// 286, share the general failure text and come back as kFailure. A null path is printed as an
// empty name, so the file messages can be formatted for it.
int report_result(int rc, const char* path, int instance, const char* model, bool partly) {
  const auto ul = static_cast<unsigned long>(instance);
  const char* file = path != nullptr ? path : "";
  switch (rc) {
    case 0:
      // XML output gets a status element in place of the plain text, so the two forms never mix on
      // success.
      if (bXmlOutPut != 0)
        zvcli::xml_emitters().status_message(0, nullptr, 1, 1, 1);
      else
        tcfxPrint("Success");
      return 0;
    case 1: zvmpi::say("Unable to open file '%s' for reading!", file); break;
    case 2: zvmpi::say("Unable to read file %s (Read error) !", file); break;
    case 5: zvmpi::say("Incorrect data file (HBA Instance %lu - %s)!", ul, model); break;
    case 6: zvmpi::say("Input file (%s) has incorrect size!", file); break;
    case 7: zvmpi::say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model); break;
    case 11: zvmpi::say("Incorrect file for HBA instance %lu - %s (ssvid or ssvid)!", ul, model); break;
    case 13: zvmpi::say("Selected file (%s) appears to be corrupted!", file); break;
    case 14: zvmpi::say("Selected file has incorrect checksum (%s)!", file); break;
    // The refusal note adds what the merge recorded about the rejected line; merge clears it at
    // the start of its walk, so the note does not come from an earlier file.
    case 15: zvmpi::say("Selected file has invalid data (%s)!%s", file, zvtemplate::refusal_note().c_str()); break;
    case 35:
    case 354: zvmpi::say("Incorrect input data file for HBA instance %lu - %s !", ul, model); break;
    case 80: zvmpi::say("Specified HBA serial number is invalid (HBA instance %lu)!", ul); break;
    case 115: zvmpi::say("Unable to allocate memory!"); break;
    case 194: zvmpi::say("Unable to find template file for HBA instance %lu - %s!", ul, model); break;
    default:
      if (partly)
        zvmpi::say("Unable to update EPort config data of HBA instance %d.%s", instance, zv::optrom::kPartImage);
      else
        zvmpi::say("Unable to update EPort config data of HBA instance %d", instance);
      return kFailure;
  }
  return rc;
}

// Runs the same pass twice, first as a rehearsal and then for real. If the real pass gives 0, 35,
// 0, 2 for the four regions, the answer is 35 and *partly is true, because the first and third
// regions succeeded beside the failures. The buffer must hold kBuffer bytes, since each pass
// clears that much.
int update_regions(std::uint8_t* buffer, const std::uint32_t* regions, int count,
                   int (*one)(std::uint32_t region, std::uint8_t* buffer, void* context), void* context,
                   bool* partly) {
  // Every region is tried; the first failure is the one reported, so a
  // region that was not written never hides behind a later success.
  auto each = [&](bool* written) {
    // Clearing at the start of each pass keeps what the rehearsal merged out of the real pass. It
    // is not repeated between regions, so later regions see what earlier ones left in the buffer.
    std::memset(buffer, 0, kBuffer);
    int rc = 0;
    for (int i = 0; i < count; ++i) {
      const int r = one(regions[i], buffer, context);
      if (r != 0 && rc == 0) rc = r;
      if (r == 0 && written != nullptr) *written = true;
    }
    return rc;
  };
  *partly = false;
  // The rehearsal passes no written flag, so a failure here returns with *partly still false.
  if (const int rc = zvzmfg::rehearse([&] { return each(nullptr); }); rc != 0) return rc;
  bool written = false;
  const int rc = each(&written);
  *partly = rc != 0 && written;
  return rc;
}

// Works on 32-bit words and relies on unsigned wraparound. If the other words add up to 0x10, the
// stored word is 0xFFFFFFF0 and the total wraps to 0. A length that is not a multiple of 4 leaves
// its last bytes out of the sum.
void seal_section(std::uint8_t* section, int length) {
  // The old checksum must be zeroed first, or it would be counted into the new sum.
  zvmfg::put32(section + 4, 0);
  std::uint32_t sum = 0;
  for (int i = 0; i + 4 <= length; i += 4) sum += zvmfg::get32(section + i);
  zvmfg::put32(section + 4, 0u - sum);
}

}  // namespace zveport

namespace {

using zveport::kBuffer;
using zveport::kFailure;
using zveport::kSection;

// Longest character field accepted, equal to the size of the text buffer it is decoded into.
constexpr int kScratch = 512;
// fgets takes at most 99 characters at a time, so a longer line arrives in several pieces.
constexpr int kLine = 100;

void seal_section(std::uint8_t* buffer, int at) { zveport::seal_section(buffer + at, kSection); }

// The merge walk over the combined buffer. Counting: signatures are
// counted and copying starts at the region's own section (Birch, Cedar);
// otherwise at the first signature (K7X).
int merge(const char* who, SDMDevice* device, const char* path, std::uint8_t* buffer, int size, int region,
          bool counting) {
  TCLILogMessage(100, "%s: region 0x%X, %d bytes", who, region, size);
  if (device == nullptr) return 8;
  if (path == nullptr || buffer == nullptr) return 1;
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(device);
  int fileSize = 0;
  const int fileRc = zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &fileSize);
  // Results 1 and 13 end the merge before the file is opened; for other results the size found is
  // handed on to measure_file.
  if (fileRc == 1 || fileRc == 13) return fileRc;
  FILE* f = zvcore::open_text(path, zvcore::kLargestDataFile);
  if (f == nullptr) return 1;
  // A nonzero result from measure_file keeps the loop below from starting, yet the file is still
  // closed on the common way out.
  int rc = zvmpi::measure_file(f, fileSize);
  const int index = zveport::section_index(region);
  // Region 0xA7 has index 3, so its section starts at byte 2048. This offset is used for the
  // checksum only; the data is placed by the cursor.
  const int target = (index - 1) * kSection;
  int cursor = 0;
  int signatures = 0;
  // Bit fields can end in the middle of a byte. The unfinished byte and its count of used bits are
  // carried to the next numeric field, which continues filling it.
  std::uint8_t pending = 0;
  int pendingBits = 0;
  std::uint8_t packed[512];
  char line[kLine];
  // The flag is global, so a value left by an earlier merge would start copying before this file's
  // signature is seen.
  g_bFoundSignature = 0;
  zvtemplate::LineCounter lines;
  zvtemplate::forget_refusal();
  while (rc == 0 && std::fgets(line, sizeof line, f) != nullptr) {
    // Counted before any line is skipped, so the number in a refusal also covers lines that carry
    // no data.
    const int line_no = lines.next(line);
    const int position = parseMpiDataType(line);
    const std::uint32_t type = getMpiDataType();
    if ((type & MPI_TYPE_UNKNOWN) != 0) continue;
    if ((type & MPI_TYPE_CHAR) != 0) {
      const int count = std::max(getMpiDataCharSize(line, position), 0);
      if (count > kScratch) {
        rc = 15;
        break;
      }
      // The buffer holds four sections: nothing past them is read.
      if (count > kBuffer - cursor) {
        TCLILogMessage(100, "%s: the file runs past the %d-byte buffer at %d", who, kBuffer, cursor);
        // Leaving the loop here keeps rc at 0: the fields merged so far stand and the excess is
        // ignored.
        break;
      }
      if (!zvtemplate::char_field_taken(line, MPI_DATA_FLAG_CHAR, count, line_no)) {
        rc = 15;
        break;
      }
      std::uint8_t text[kScratch] = {};
      getMpiDataChar(line, count, text);
      if (g_bFoundSignature != 0) std::memcpy(buffer + cursor, text, static_cast<std::size_t>(count));
      // The cursor advances for skipped fields too. It follows the position within the file's
      // layout, so the wanted section lands at its own offset once copying starts.
      cursor += count;
      continue;
    }
    if ((type & MPI_TYPE_NUM) == 0) continue;
    const int width = getMpiAreaDataNumSize(line, position);
    const int n = getMpiDataNumBufSize(line, width, pending, pendingBits);
    // The field's bits are joined to those pending from the previous field; a value that cannot be
    // parsed or does not fit the width refuses the whole file.
    if (n == MPI_ERROR_CODE) {
      TCLILogMessage(100, "%s: invalid data value in line: %s", who, line);
      zvtemplate::refuse_line(line_no, "no hexadecimal number that fits the field's %d bits", width);
      rc = 15;
      break;
    }
    getMpiDataNum(packed);
    const int used = getMpiDataNumBufUsed();
    // Only finished bytes are stored now. With n = 3 and 4 bits used in the last byte, two bytes
    // are copied, the cursor moves by 2 and the third byte stays pending.
    const int whole = used > 0 ? n - 1 : n;
    if ((type & (MPI_TYPE_VENDOR_ID | MPI_TYPE_DEVICE_ID)) != 0) {
      const bool vendor = (type & MPI_TYPE_VENDOR_ID) != 0;
      const std::uint16_t own = vendor ? ids.vendor : ids.device;
      const std::uint32_t given = zvmpi::packed_le(packed, n, 2);
      TCLILogMessage(100, "%s: subsystem %s ID in file 0x%04X, adapter 0x%04X", who, vendor ? "vendor" : "device",
                     given, own);
      // A vendor ID of 0xFFFF in the file stands for any vendor and is replaced by the adapter's
      // own, low byte first: 0x1234 is stored as 0x34, 0x12. A device ID of 0 is also accepted,
      // but it is stored as 0. Any other mismatch ends the merge with 11.
      if (vendor && given == 0xFFFF && given != own) {
        for (int i = 0; i < n && i < 2; ++i) packed[i] = static_cast<std::uint8_t>(i == 0 ? own & 0xFF : own >> 8);
      } else if (given != own && !(!vendor && given == 0)) {
        rc = 11;
        break;
      }
    } else if ((type & MPI_TYPE_SIGNATURE_ID) != 0) {
      // Signatures are checked even in sections that are being skipped, so a wrong one anywhere
      // before the walk ends rejects the file.
      if (isBirchEPortImage(zvmpi::packed_le(packed, n, 4)) == 0) {
        rc = 35;
        break;
      }
      // Once copying is on, later signatures are no longer counted and copying runs on into the
      // following sections. For region 0x85 with counting, the second signature switches it on.
      if (g_bFoundSignature == 0) {
        ++signatures;
        if (!counting || signatures == index) g_bFoundSignature = 1;
      }
    }
    if (whole > kBuffer - cursor) {
      TCLILogMessage(100, "%s: the file runs past the %d-byte buffer at %d", who, kBuffer, cursor);
      break;
    }
    // The flag was set above before this copy, so the signature that starts the section is itself
    // copied.
    if (g_bFoundSignature != 0) std::memcpy(buffer + cursor, packed, static_cast<std::size_t>(whole));
    cursor += whole;
    pending = used > 0 ? packed[n - 1] : 0;
    pendingBits = used;
  }
  // fgets returns null both at the end of the file and on a read error; only ferror tells them
  // apart.
  if (rc == 0 && std::ferror(f) != 0) rc = 2;
  std::fclose(f);
  if (rc != 0) {
    g_bFoundSignature = 0;
    return rc;
  }
  // Only this region's section is resealed, after the last field is in place. The checksum carried
  // in the file is thereby replaced, which is needed because kept flash bytes or a substituted
  // vendor ID change the sum.
  seal_section(buffer, target);
  if (g_bFoundSignature == 0) {
    TCLILogMessage(100, "%s: the file holds no section %d", who, index);
    return 35;
  }
  g_bFoundSignature = 0;
  return 0;
}

void virtual_port_message(const SDMDevice* port) {
  const std::uint8_t* w = port->DevicePortProperty.WWN;
  zvmpi::say("Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1],
             w[2], w[3], w[4], w[5], w[6], w[7]);
}

bool birch(int chip) { return chip == 21 || chip == 24; }
bool cedar(int chip) { return chip == 26; }

// Shared by both families, which differ here only in the admits test. The file is checked before
// the device, so a file result of 1 or 13 is answered even when the device is null. A null path
// passes this point and is answered with 1 by merge.
int family_region(SDMDevice* device, const char* path, std::uint8_t* buffer, int region, bool (*admits)(int)) {
  if (path != nullptr) {
    int fileSize = 0;
    const int rc = zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &fileSize);
    if (rc == 1 || rc == 13) return rc;
  }
  if (device == nullptr) {
    zvmpi::say("Unable to locate the specified HBA!");
    return 8;
  }
  if (isVirtualPortHBA(device) != 0) {
    virtual_port_message(device);
    return 286;
  }
  if (!admits(CoreGetKXCType(device))) {
    zvmpi::say("This feature is not supported on this HBA (Instance %d - %s)!", static_cast<int>(device->DeviceNumber),
               zvmfg::held_model(device).c_str());
    return 121;
  }
  std::uint32_t size = 0;
  // The size is handed on as an int, so a value above 0x7FFFFFFF would turn negative; an empty
  // region has nothing to update.
  if (GetOptionROMRegionSize(device, static_cast<std::uint32_t>(region), &size) != 0 || size == 0 ||
      size > 0x7FFFFFFFu)
    return kFailure;
  return UpdateBirchAdapterEportConfigFromFile(device, path, buffer, region, static_cast<int>(size));
}

using zvzmfg::kBirch;
using zvzmfg::kCedar;

// The selector and the chip must both match. The same test filters ports for the all-adapter walk
// and guards the single-port wrapper.
bool only_birch(int selector, int chip) { return selector == kBirch && birch(chip); }
bool only_cedar(int selector, int chip) { return selector == kCedar && cedar(chip); }

// Common body of both port wrappers. Refusals and a failed allocation return directly; after that,
// the result of the region updates goes through report_result, which may change the code.
int port_wrapper(SDMDevice* port, const char* path, int selector, bool cedarFamily) {
  TCLILogMessage(100, "%s: Enter...",
                 cedarFamily ? "ZMFGUpdateEportParamsFromFileToCedarHBAPort" : "ZMFGUpdateEportParamsFromFileToBirchHBAPort");
  if (port == nullptr) {
    tcfxPrint("Unable to locate the specified HBA!");
    return kFailure;
  }
  const int chip = CoreGetKXCType(port);
  if (isVirtualPortHBA(port) != 0 || !(cedarFamily ? only_cedar(selector, chip) : only_birch(selector, chip)))
    return zvzmfg::refuse_port(port, selector, kFailure);
  auto* buffer = static_cast<std::uint8_t*>(CoreZMalloc(kBuffer));
  if (buffer == nullptr) {
    zvmpi::say("Unable to allocate memory!");
    return 115;
  }
  const int instance = static_cast<int>(port->DeviceNumber);
  const std::string model = zvmfg::held_model(port);
  if (bXmlOutPut == 0) {
    char text[320];
    std::snprintf(text, sizeof text, "Updating Eport Parameters of HBA instance %d - %s...", instance, model.c_str());
    tcfxPrint(text);
  }
  // update_regions takes a plain function pointer, so the lambda below cannot capture; the port,
  // path and family travel through this struct instead. It lives on the stack, which is enough
  // because the pointer is used only during the call.
  struct Context {
    SDMDevice* port;
    const char* path;
    bool cedar;
  } context{port, path, cedarFamily};
  bool partly = false;
  int rc = zveport::update_regions(
      buffer, zveport::kRegions, 4,
      [](std::uint32_t region, std::uint8_t* b, void* c) {
        const Context& x = *static_cast<const Context*>(c);
        return x.cedar ? UpdateCedarAdapterEPortsConfig(x.port, x.path, b, static_cast<int>(region))
                       : UpdateBirchAdapterEPortsConfig(x.port, x.path, b, static_cast<int>(region));
      },
      &context, &partly);
  // Freed before reporting, as neither the message nor the returned code needs the buffer.
  CoreFree(buffer);
  rc = zveport::report_result(rc, path, instance, model.c_str(), partly);
  TCLILogMessage(100, "%s: result %d",
                 cedarFamily ? "ZMFGUpdateEportParamsFromFileToCedarHBAPort" : "ZMFGUpdateEportParamsFromFileToBirchHBAPort", rc);
  return rc;
}

// Ties a selector to its one-port and all-port functions. The row count 2 is passed separately at
// both dispatch calls, so a new row needs those changed as well.
const zvzmfg::Route kRoutes[] = {
    {{kBirch, 0, 0}, ZMFGUpdateEportParamsFromFileToBirchHBAPort, ZMFGUpdateEportParamsFromFileToAllBirchHBAs},
    {{kCedar, 0, 0}, ZMFGUpdateEportParamsFromFileToCedarHBAPort, ZMFGUpdateEportParamsFromFileToAllCedarHBAs},
};

}  // namespace

extern "C" {

int UpdateBirchEPortParametersBuffer(SDMDevice* device, const char* path, std::uint8_t* buffer, int size, int region) {
  return merge("UpdateBirchEPortParametersBuffer", device, path, buffer, size, region, true);
}

// Here the region does not choose where copying starts, only which section is resealed: 0xA8
// reseals the one at byte 3072.
int UpdateK7XEPortParametersBuffer(SDMDevice* device, const char* path, std::uint8_t* buffer, int size, int region) {
  return merge("UpdateK7XEPortParametersBuffer", device, path, buffer, size, region, false);
}

// Takes the lock, reads the whole region into a private image, merges through the shared buffer
// and writes the whole image back. The image is freed on every path after its allocation, and the
// lock is released when the function returns.
int UpdateBirchAdapterEportConfigFromFile(SDMDevice* device, const char* path, std::uint8_t* buffer, int region,
                                          int size) {
  if (device == nullptr) return 8;
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) return zveport::kFailure;
  if (buffer == nullptr || size <= 0) return 115;
  auto* image = static_cast<std::uint8_t*>(CoreZMalloc(size));
  if (image == nullptr) return 115;
  int rc = static_cast<int>(SDGetOptionRomEx(static_cast<int>(device->DeviceHandle), 0, image,
                                             static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(region)));
  bool known = false;
  // section_index answers 1 for an unlisted region, so without this test such a region would
  // exchange bytes with the section of 0x76.
  for (std::uint32_t r : zveport::kRegions) known = known || r == static_cast<std::uint32_t>(region);
  // A region and its section exchange at most one section's bytes.
  const std::size_t span = static_cast<std::size_t>(std::min(size, kSection));
  // For a region of 4096 bytes the span is 1024, and the rest of the image goes back as it was
  // read; for one of 512 bytes only 512 are exchanged.
  const int at = (zveport::section_index(region) - 1) * kSection;
  if (rc == 0) {
    // The flash content is loaded before the merge, so bytes of the section that the file does not
    // supply keep their current values.
    if (known) std::memcpy(buffer + at, image, span);
    rc = UpdateBirchEPortParametersBuffer(device, path, buffer, size, region);
  }
  if (rc == 0) {
    // Reached only after a successful merge, so a rejected file never gets as far as the write.
    if (known) std::memcpy(image, buffer + at, span);
    rc = static_cast<int>(AppUpdateOptionRomEx2(device, image, static_cast<std::uint32_t>(region),
                                                static_cast<std::uint32_t>(size), 1));
  }
  CoreFree(image);
  return rc;
}

int UpdateBirchAdapterEPortsConfig(SDMDevice* device, const char* path, std::uint8_t* buffer, int region) {
  return family_region(device, path, buffer, region, birch);
}

int UpdateCedarAdapterEPortsConfig(SDMDevice* device, const char* path, std::uint8_t* buffer, int region) {
  return family_region(device, path, buffer, region, cedar);
}

int ZMFGUpdateEportParamsFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector) {
  return port_wrapper(port, path, selector, false);
}

int ZMFGUpdateEportParamsFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector) {
  return port_wrapper(port, path, selector, true);
}

// Logs around the dispatch, which picks the family function from kRoutes; the chip and selector
// are tested again in that function.
int ZMFGUpdateEportParamsFromFileToHBAPort(SDMDevice* port, const char* path, int selector) {
  TCLILogMessage(100, "ZMFGUpdateEportParamsFromFileToHBAPort: Enter...");
  const int rc = zvzmfg::port_dispatch(port, path, selector, kFailure, kRoutes, 2);
  TCLILogMessage(100, "ZMFGUpdateEportParamsFromFileToHBAPort: result %d", rc);
  return rc;
}

// The filter only_birch is the test the port function repeats, so a port it admits is not refused
// there for its chip or selector.
int ZMFGUpdateEportParamsFromFileToAllBirchHBAs(const char* path, int selector) {
  return zvzmfg::family_all(path, selector,
                            {8, kFailure, true, only_birch, ZMFGUpdateEportParamsFromFileToBirchHBAPort, nullptr});
}

int ZMFGUpdateEportParamsFromFileToAllCedarHBAs(const char* path, int selector) {
  return zvzmfg::family_all(path, selector,
                            {8, kFailure, true, only_cedar, ZMFGUpdateEportParamsFromFileToCedarHBAPort, nullptr});
}

int ZMFGUpdateEportParamsFromFileToAllHBAs(const char* path, int selector) {
  return zvzmfg::all_dispatch(path, selector, kRoutes, 2);
}

}  // extern "C"
