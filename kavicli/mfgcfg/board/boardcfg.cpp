// The board configuration region: save through a template, the updates from
// data files, the MAC slots they keep and the checksums they restamp.
#include "mfgcfg/board/boardcfg.h"
#include "mfgcfg/board/boardbytes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cnaflash/fwarea/boardcfg.h"
#include "cnaflash/fwarea/template.h"
#include "core/templatetext.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/board/enode.h"
#include "mfgcfg/board/feature.h"
#include "mfgcfg/mpi/table.h"
#include "mfgcfg/mpi/template.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "zv/safefile.h"

namespace zvboard {

// A slot holds the address with its last byte first, so the copy runs backwards: slot bytes 66 55
// 44 33 22 11 come out as 11:22:33:44:55:66. The slot is not checked against the table's length,
// so the caller must keep it within the image.
void mac_of_slot(const std::uint8_t* image, std::uint32_t table, std::uint32_t slot, std::uint8_t out[6]) {
  const std::uint8_t* s = image + table + slot * kMacSlot;
  for (int i = 0; i < 6; ++i) out[i] = s[5 - i];
}

// Port indexes count from 1, so port 1 gives 0, port 2 gives 1 and port 3 gives 0 again.
std::uint8_t port_parity(SDMDevice* port) { return static_cast<std::uint8_t>((GetPortIndex(port) - 1) & 1); }

}  // namespace zvboard

namespace {

using namespace zvboard;

// The three chip lists do not overlap, and a chip in none of them is refused by every update flow.
bool k7x(int chip) { return chip == 16 || chip == 17 || chip == 18; }
bool birch(int chip) { return chip == 21 || chip == 24; }
bool cedar(int chip) { return chip == 26; }

using zvmfg::get32;

using zvmfg::put32;

// Adds the image up as little-endian dwords, wrapping at 32 bits. When the length is no multiple
// of 4, the bytes left over count as the low bytes of a last dword: 01 00 00 00 02 01 gives 1 +
// 0x102 = 0x103.
std::uint32_t dword_sum(const std::uint8_t* image, std::uint32_t length) {
  std::uint32_t sum = 0;
  for (std::uint32_t at = 0; at < length; at += 4)
    for (std::uint32_t i = 0; i < 4 && at + i < length; ++i) sum += std::uint32_t{image[at + i]} << (8 * i);
  return sum;
}

using zvmpi::say;

// Silent in XML mode, where loose text would break up the structured output. The attribute lets
// the compiler check the arguments against the format; text beyond the 640-byte buffer is cut off.
void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void progress(const char* format, ...) {
  if (bXmlOutPut != 0) return;
  char text[640];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  tcfxPrint(text);
}

// The reboot flag reaches only the XML status. A console user learns of a needed reboot from the
// text itself, so the two have to agree.
void success(const char* text, int reboot) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(0, nullptr, reboot, 1, 1);
  else
    tcfxPrint(text);
}

void virtual_port_message(const SDMDevice* port) {
  const std::uint8_t* w = port->DevicePortProperty.WWN;
  say("Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1], w[2],
      w[3], w[4], w[5], w[6], w[7]);
}

using zvmfg::held_model;

// Gives the console text for a result of the build and check steps. It expects a failure: a code
// without its own case, 0 included, is reported as a read error. The path is printed as it is,
// which holds because run_update has already turned a null path away.
void update_message(int rc, const char* path, unsigned long instance, const char* model) {
  switch (rc) {
    case 1: say("Cannot open default/template file!"); break;
    case 5: say("Incorrect Board Config file for HBA instance %lu - %s!", instance, model); break;
    case 13: say("Selected file (%s) appears to be corrupted!", path); break;
    case 14: say("Selected file has incorrect checksum (%s)!", path); break;
    case 15: say("Selected file has invalid data (%s)!%s", path, zvtemplate::refusal_note().c_str()); break;
    case 115: say("Unable to allocate memory!"); break;
    default: say("Unable to read file %s (Read error) !", path);
  }
}

// What sets the update flows apart.
enum class Kind { k7x_identity, k7x_magic, birch, feature };

// One row of settings per update flow, read by run_update. The image length must cover every
// offset the flow's kind compares, preserves or restamps, since the snapshot of the current flash
// is just that long. write_failure is also what the caller gets when the adapter lock is not
// obtained.
struct Flow {
  const char* who;
  Kind kind;
  bool (*admits)(int chip);
  int region;
  std::uint32_t image;  // the bytes the flow reads, checks and restamps
  int write_failure;
};

// The whole region in a zero-filled buffer of its size, released on every
// path out of the flow.
struct RegionBuffer {
  // Owned by the struct and released with CoreFree, the partner of the CoreZMalloc that fills it.
  // A copy would free the same block twice, so keep it a local of the function that reads the
  // region.
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  ~RegionBuffer() {
    if (data != nullptr) CoreFree(data);
  }
};

// Runs one update from start to end: refuse unsuitable ports and files, read the region under the
// lock, let the builder lay the file over it, check the result against the flash, restore the MAC
// addresses, restamp the checksum, and write. The write is the last step that can fail, so an
// earlier error leaves the flash as it was. Messages are printed here, and callers just pass the
// code on.
int run_update(const Flow& f, SDMDevice* port, const char* path) {
  if (port == nullptr) {
    say("Unable to locate the specified HBA!");
    return 8;
  }
  if (isVirtualPortHBA(port) != 0) {
    virtual_port_message(port);
    return 286;
  }
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  const int instance = static_cast<int>(port->DeviceNumber);
  const auto ulinstance = static_cast<unsigned long>(instance);
  if (!f.admits(CoreGetKXCType(port))) {
    say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model);
    return 121;
  }
  std::uint16_t revision = 0;
  if (isAdapterSupported(port, &revision) == 0) {
    say("Option is unsupported with selected HBA (Instance %d - %s)!", instance, held_model(port).c_str());
    return 7;
  }
  int fileSize = 0;
  // A null path is treated like a file that cannot be opened. The size serves only as a gate; the
  // builder is given the path and reads the file itself.
  const int fileRc = path == nullptr ? 1 : zvcore::bounded_file_size(path, zvcore::kLargestDataFile, &fileSize);
  if (fileRc == 1) {
    say("Unable to open file '%s' for reading!", path != nullptr ? path : "");
    return 1;
  }
  if (fileRc == 13) {
    say("Selected file (%s) appears to be corrupted!", path);
    return 13;
  }
  RegionBuffer buf;
  int rc = GetOptionROMRegionSize(port, static_cast<std::uint32_t>(f.region), &buf.size);
  if (rc != 0) {
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", ulinstance, model);
    return rc;
  }
  // The flow copies, checks and restamps a whole image: a shorter region
  // would be read and written past its end.
  if (buf.size < f.image || buf.size > 0x7FFFFFFFu) {
    TCLILogMessage(100, "%s: region 0x%X of %u bytes is shorter than its %u-byte image", f.who, f.region, buf.size,
                   f.image);
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", ulinstance, model);
    return 13;
  }
  // The upper bound tested above makes this narrowing to int lossless.
  buf.data = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(buf.size)));
  if (buf.data == nullptr) {
    say("Unable to allocate memory!");
    return 115;
  }
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(port);
  // No message is printed on this path; the caller sees the flow's write failure code although
  // nothing was read or written. Once taken, the lock lasts until the function returns.
  if (!lock.held()) return f.write_failure;
  rc = zv::optrom::read_region(port, buf.data, buf.size, static_cast<std::uint32_t>(f.region));
  if (rc != 0) {
    // A region the driver would not read is no shortage of memory.
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", ulinstance, model);
    return rc;
  }
  // A copy of the flash before the builder changes the buffer in place. The identity checks and
  // the MAC restore below both need the old bytes, which would otherwise be lost.
  const std::vector<std::uint8_t> current(buf.data, buf.data + f.image);
  // The builder works on the region as just read, so bytes it leaves alone go back to the flash
  // unchanged, those beyond the image included. Cedar takes this branch as well, since its flow
  // has the birch kind.
  if (f.kind == Kind::birch)
    rc = updateBirchBoardConfigBuffer(port, path, buf.data, static_cast<int>(buf.size), f.region);
  else
    rc = updateBufferFromHex32File(port, path, buf.data, static_cast<int>(buf.size), f.region);
  std::uint8_t* image = buf.data;
  if (rc == 0 && (f.kind == Kind::k7x_identity || f.kind == Kind::k7x_magic)) {
    const std::uint32_t memory = get32(image + kK7xMemoryTypeAt);
    // The file must be for the memory type the board already has, in both K7x flows. The log line
    // names the type the file asks for: nonzero is DDR3, zero is DDR2.
    if (memory != get32(current.data() + kK7xMemoryTypeAt)) {
      TCLILogMessage(100, "[Debug] BrdCfg file for %s adapter.", memory != 0 ? "DDR3 (27x27)" : "DDR2 (31x31)");
      rc = 5;
    } else if (f.kind == Kind::k7x_magic && get32(image + kK7xMagicAt) != kK7xMagic) {
      TCLILogMessage(100, "UpdateK7XAdapterBrdCfgFromDatFile: Magic Number error.");
      rc = 13;
    } else if (f.kind == Kind::k7x_identity) {
      // The identity flow compares each listed dword with the flash and stops at the first
      // difference with code 5. The magic flow makes no such comparison; it tests the magic number
      // instead and fails with 13.
      for (std::uint32_t at : kK7xIdentity)
        if (get32(image + at) != get32(current.data() + at)) {
          TCLILogMessage(100, "SSID mismatch");
          rc = 5;
          break;
        }
    }
    if (rc == 0) {
      // The addresses go back before the sum is taken. In the other order the checksum would cover
      // the file's MAC bytes and no longer match the image that is written. The validation after
      // it proves the stamped image sums to zero.
      PreserveBrdConfigData(image, current.data());
      put32(image + kK7xChecksumAt, ComputeBrdConfigChecksum(image, kK7xImage));
      if (ValidateBrdConfigChecksum(image, kK7xImage) != 0) rc = 14;
    }
  } else if (rc == 0 && f.kind == Kind::birch) {
    // Eight identity dwords, 32 bytes, compared in one go with the snapshot. One differing byte
    // rejects the file with code 5 before anything is preserved or restamped.
    if (std::memcmp(image + kBirchIdentityAt, current.data() + kBirchIdentityAt, 8 * 4) != 0) {
      TCLILogMessage(100, "SSID mismatch");
      rc = 5;
    } else {
      PreserveBrdConfigData_birch(image, current.data());
      // The addresses this port keeps, logged for the manufacturing record.
      const std::uint8_t parity = port_parity(port);
      // Reads from the new image, after the restore, so the log shows the addresses about to be
      // written and not those from the file.
      PrintMacAddresses_birch(image, parity);
      std::uint8_t mac[6];
      GetENodeMacAddress_birch(mac, image, parity);
      PrintENodeMacAddress(mac);
      // Must follow the MAC restore, for the same reason as in the K7x flows.
      ComputeFeatureConfigAreaChecksum(image, kBirchImage, kBirchChecksumAt);
      if (ValidateBirchBrdConfigChecksum(image, kBirchImage, kBirchChecksumAt) != 0) rc = 14;
    }
  } else if (rc == 0 && f.kind == Kind::feature) {
    // The feature image is 256 bytes with its checksum in the last dword, at 252. Nothing is
    // compared with or carried over from the flash here, so the builder's result stands apart from
    // the new checksum.
    ComputeFeatureConfigAreaChecksum(image, 256, 252);
    if (ValidateBirchBrdConfigChecksum(image, 256, 252) != 0) rc = 14;
  }
  // Failures of the builder and of the checks meet here, before the write.
  if (rc != 0) {
    update_message(rc, path, ulinstance, model);
    return rc;
  }
  // Picks the wording of the success text and nothing else. The feature flow shares the K7x
  // wording although it admits Birch chips; XML output carries the reboot flag in all flows.
  const bool k7xFlow = f.kind == Kind::k7x_identity || f.kind == Kind::k7x_magic || f.kind == Kind::feature;
  progress("Updating Board Config parameters of HBA instance %d - %s...", instance, model);
  // Writes the whole region, buf.size bytes, and not just the image the flow checked.
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(port, buf.data, static_cast<std::uint32_t>(f.region), buf.size, 0);
  if (st != SDMGT_NONE) {
    say("Unable to update %s of HBA %d. Error 0x%x (%s)!", "Board Config Parameters", instance,
        static_cast<unsigned>(st), SDGetErrorString(st));
    // The driver's status appears only in the message; the caller gets the flow's own code, 470 or
    // 1801.
    return f.write_failure;
  }
  success(k7xFlow ? "Successful, please reboot for the change to take effect." : "Success", 1);
  return 0;
}

// This flow and the next cover the same chips, region and image, and differ in the check: identity
// dwords here, the magic number there.
const Flow kIdentityFlow = {"UpdateAdapterBrdCfgFromDatFile", Kind::k7x_identity, k7x, kRegion, kK7xImage, 470};
const Flow kMagicFlow = {"UpdateK7XAdapterBrdCfgFromDatFile", Kind::k7x_magic, k7x, kRegion, kK7xImage, 470};
const Flow kBirchFlow = {"UpdateBirchAdapterBrdCfgFromDatFile", Kind::birch, birch, kRegion, kBirchImage, 1801};
// Cedar reuses the birch kind, and with it the builder, the offsets and the checks. A change to
// that branch of run_update affects both families.
const Flow kCedarFlow = {"UpdateCedarAdapterBrdCfgFromDatFile", Kind::birch, cedar, kRegion, kBirchImage, 1801};
// The 256 here and the 256 and 252 in run_update's feature branch describe one layout and have to
// change together.
const Flow kFeatureFlow = {"UpdateAdapterFeatureConfigFromDatFile", Kind::feature, birch, 0xA6, 256, 470};

}  // namespace

extern "C" {

// Fills path with the template's location and returns 0; -1 means no usable output buffer, 19 a
// chip outside the K7x family, 194 a template that cannot be opened. The two unnamed IDs have no
// part in the choice, so all K7x boards share one template.
int FindBrdCfgTemplateDir(char* path, std::uint16_t, std::uint16_t, int chipType, int size) {
  if (path == nullptr || size <= 0) return -1;
  if (!k7x(chipType)) {
    TCLILogMessage(100, "FindBrdCfgTemplateDir: Template not available for this card ");
    return 19;
  }
  const char* install = TCLIGetInstallationDir();
  char named[256];
  std::snprintf(named, sizeof named, "%s/%s/%s", install != nullptr ? install : "", "nvramdefs", "brdcfg.dat");
  // The installation's files are found where its other files are: the path
  // the template is opened by from here on is the mapped one.
  FILE* f = zvcore::map_path(named, path, static_cast<std::size_t>(size)) != nullptr ? zv::fopen_regular_read(path)
                                                                                     : nullptr;
  if (f == nullptr) {
    TCLILogMessage(100, "FindBrdCfgTemplateDir: Missing template file (%s)", path);
    return 194;
  }
  // Opened just to prove the template is there. The caller gets the path and the writer opens it
  // again.
  std::fclose(f);
  return 0;
}

// Reads the region and writes it out through the template. Apart from the progress line it tells
// the user nothing: SaveAdapterBrdCfgToDatFile turns the returned code into a message.
int SaveBrdCfgDataToFile(SDMDevice* port, const char* outputPath) {
  if (port == nullptr) return 8;
  std::uint16_t revision = 0;
  if (isAdapterSupported(port, &revision) == 0) return 7;
  if (!k7x(CoreGetKXCType(port))) {
    TCLILogMessage(100, "ERROR_OPTION_UNSUPPORTED_HBA");
    return 121;
  }
  const int instance = static_cast<int>(port->DeviceNumber);
  RegionBuffer buf;
  int rc = GetOptionROMRegionSize(port, kRegion, &buf.size);
  if (rc != 0) {
    TCLILogMessage(100, "SaveBrdCfgDataToFile: Unable to get current firmware area of HBA instance %d!", instance);
    return rc;
  }
  if (buf.size > 0x7FFFFFFFu) return 13;
  buf.data = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(buf.size)));
  if (buf.data == nullptr) return 115;
  rc = zv::optrom::read_region(port, buf.data, buf.size, kRegion);
  if (rc != 0) return rc;
  char tmpl[256];
  const std::uint16_t ssdid = port->DeviceChipProperty.SubSystemID;
  const std::uint16_t ssvid = port->DeviceChipProperty.SubVendorID;
  rc = FindBrdCfgTemplateDir(tmpl, ssdid, ssvid, CoreGetKXCType(port), sizeof tmpl);
  if (rc != 0) {
    TCLILogMessage(100, "SaveBrdCfgDataToFile: Unable to find Brd config template file!");
    return rc;
  }
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  progress("Saving current Board Config parameters of HBA instance %d - %s to %s...", instance, model,
           outputPath != nullptr ? outputPath : "");
  // Tested late, after the region and the template, so a missing template's 194 wins over this 1.
  // The writer is not reached without an output path.
  if (outputPath == nullptr) return 1;
  return WriteMpiBufferToFile(buf.data, tmpl, outputPath, ssdid, ssvid, buf.size);
}

int SaveAdapterBrdCfgToDatFile(SDMDevice* port, const char* outputPath) {
  if (port == nullptr) {
    zvmpi::report("No compatible HBA(s) found in current system !");
    return 8;
  }
  if (isVirtualPortHBA(port) != 0) {
    const std::uint8_t* w = port->DevicePortProperty.WWN;
    say("Ignored virtual HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
        w[7]);
    return 286;
  }
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  const int instance = static_cast<int>(port->DeviceNumber);
  const auto ulinstance = static_cast<unsigned long>(instance);
  const int rc = SaveBrdCfgDataToFile(port, outputPath);
  switch (rc) {
    // Printing outputPath is sound here, because a null one has already come back as 1.
    case 0:
      if (bXmlOutPut != 0)
        zvcli::xml_emitters().status_message(0, nullptr, 0, 1, 1);
      else
        progress("Current board config of HBA instance %d (%s) has been saved as %s!", instance, model, outputPath);
      break;
    case 1: say("Cannot open default/template file!"); break;
    case 7: say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model); break;
    case 11: say("Incorrect file for HBA instance %lu - %s (ssvid or ssvid)!", ulinstance, model); break;
    case 115: say("Unable to allocate memory!"); break;
    case 194: say("Unable to find Board Config template file for HBA instance %lu - %s!", ulinstance, model); break;
    // Codes without a case of their own land here, such as 121 for another chip family, 13 for an
    // oversized region or a failed read's status. The code itself is returned unchanged.
    default:
      say("Unable to save current board config of HBA instance %d (%s) to the specific file!", instance, model);
  }
  return rc;
}

// Saves either of two regions of a Birch board, each through its own template. Cedar chips are
// refused with 121, although their updates share the Birch flow's steps.
int SaveBirchAdapterBrdCfgToDatFile(SDMDevice* port, const char* outputPath, int region) {
  if (port == nullptr) {
    say("Unable to locate the specified HBA!");
    return 8;
  }
  if (isVirtualPortHBA(port) != 0) {
    virtual_port_message(port);
    return 286;
  }
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  const int instance = static_cast<int>(port->DeviceNumber);
  const auto ulinstance = static_cast<unsigned long>(instance);
  if (!birch(CoreGetKXCType(port))) {
    say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model);
    return 121;
  }
  std::uint16_t revision = 0;
  if (isAdapterSupported(port, &revision) == 0) {
    say("Option is unsupported with selected HBA (Instance %d - %s)!", instance, held_model(port).c_str());
    return 7;
  }
  // Checked before the flash is touched; the template choice below relies on it, as it treats
  // whatever is not kFcBoardRegion as kRegion.
  if (region != kRegion && region != kFcBoardRegion) {
    say("Incorrect region number for HBA instance %d - %s!", instance, model);
    return 35;
  }
  RegionBuffer buf;
  int rc = GetOptionROMRegionSize(port, static_cast<std::uint32_t>(region), &buf.size);
  // Turns a size that would not fit an int into a failure, so it shares the message below and the
  // later cast loses nothing.
  if (rc == 0 && buf.size > 0x7FFFFFFFu) rc = 13;
  if (rc != 0) {
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", ulinstance, model);
    return rc;
  }
  buf.data = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(buf.size)));
  if (buf.data == nullptr) {
    say("Unable to allocate memory!");
    return 115;
  }
  rc = zv::optrom::read_region(port, buf.data, buf.size, static_cast<std::uint32_t>(region));
  if (rc != 0) {
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", ulinstance, model);
    return rc;
  }
  progress("Saving current Board Config parameters of HBA instance %d - %s to %s...", instance, model,
           outputPath != nullptr ? outputPath : "");
  const char* install = TCLIGetInstallationDir();
  char named[512];
  std::snprintf(named, sizeof named, "%s/%s/%s/%s", install != nullptr ? install : "", "nvramdefs", "default",
                region == kFcBoardRegion ? "serdes_table_birch.dat" : "bcf_cna_birch.dat");
  char tmpl[zvcore::kPathMax];
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(port);
  // Without an output path or a mapped template name the result is 1 and the writer is not called.
  // The IDs go in as device, then vendor, the order SaveBrdCfgDataToFile uses too.
  rc = outputPath == nullptr || zvcore::map_path(named, tmpl, sizeof tmpl) == nullptr
           ? 1
           : WriteMpiBufferToFile(buf.data, tmpl, outputPath, ids.device, ids.vendor, buf.size);
  if (rc == 0 && bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(0, nullptr, 1, 1, 1);
  else if (rc == 0)
    progress("Current board config of HBA instance %d (%s) has been saved as %s!", instance, model, outputPath);
  else if (rc == 1)
    say("Unable to find Board Config template file for HBA instance %lu - %s!", ulinstance, model);
  else
    say("Unable to save current board config of HBA instance %d (%s) to the specific file!", instance, model);
  return rc;
}

// The five update entry points differ only in the Flow they hand to run_update.
int UpdateAdapterBrdCfgFromDatFile(SDMDevice* port, const char* path) { return run_update(kIdentityFlow, port, path); }
int UpdateK7XAdapterBrdCfgFromDatFile(SDMDevice* port, const char* path) { return run_update(kMagicFlow, port, path); }
int UpdateBirchAdapterBrdCfgFromDatFile(SDMDevice* port, const char* path) { return run_update(kBirchFlow, port, path); }
int UpdateCedarAdapterBrdCfgFromDatFile(SDMDevice* port, const char* path) { return run_update(kCedarFlow, port, path); }
int UpdateAdapterFeatureConfigFromDatFile(SDMDevice* port, const char* path) {
  return run_update(kFeatureFlow, port, path);
}

// Copies whole MAC slots from the old image over the new one, then logs them. No lengths are
// passed, so both images must reach past the last kept slot. A null image makes it do nothing. The
// checksum is stale afterwards and must be computed again.
void PreserveBrdConfigData(std::uint8_t* newImage, const std::uint8_t* currentImage) {
  if (newImage == nullptr || currentImage == nullptr) return;
  std::memcpy(newImage + kK7xMacTable, currentImage + kK7xMacTable, kK7xKeptMacs * kMacSlot);
  std::uint8_t mac[6];
  for (std::uint32_t slot = 0; slot < kK7xKeptMacs; ++slot) {
    mac_of_slot(currentImage, kK7xMacTable, slot, mac);
    TCLILogMessage(100, "[INFO] MAC-%u : %02X:%02X:%02X:%02X:%02X:%02X", slot, mac[0], mac[1], mac[2], mac[3], mac[4],
                   mac[5]);
  }
}

// The Birch counterpart, with its own table offset and count. It logs nothing; run_update prints
// the addresses afterwards.
void PreserveBrdConfigData_birch(std::uint8_t* newImage, const std::uint8_t* currentImage) {
  if (newImage == nullptr || currentImage == nullptr) return;
  std::memcpy(newImage + kBirchMacTable, currentImage + kBirchMacTable, kBirchKeptMacs * kMacSlot);
}

// Returns the value that brings the image's dword sum to zero, and clears the checksum field on
// the way so that the old value does not count. The caller has to store the result. If the other
// dwords add up to 0x103, it returns 0xFFFFFEFD, and the two wrap to 0. An image too short to hold
// the field is summed as it is.
std::uint32_t ComputeBrdConfigChecksum(std::uint8_t* image, std::uint32_t length) {
  if (image == nullptr) return 0;
  if (length >= kK7xChecksumAt + 4) put32(image + kK7xChecksumAt, 0);
  return 0u - dword_sum(image, length);
}

// Returns what is left of the sum, so 0 means valid and any other value is the error. A checksum
// field of zero is accepted without summing, and a null image also gives 0.
std::uint32_t ValidateBrdConfigChecksum(const std::uint8_t* image, std::uint32_t length) {
  if (image == nullptr) return 0;
  if (length >= kK7xChecksumAt + 4 && get32(image + kK7xChecksumAt) == 0) return 0;
  return dword_sum(image, length);
}

}  // extern "C"
