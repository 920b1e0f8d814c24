// The MPI configuration table's versions, template lookup, save and updates.
#include "mfgcfg/mpi/table.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/templatetext.h"
#include "core/corestruc.h"
#include "core/frontend.h"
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
#include "mfgcfg/mpi/template.h"
#include "optrom/components.h"
#include "mfgcfg/zmfg.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "xml/xml.h"
#include "zv/safefile.h"

extern "C" {
// One record serves both the adapter and the file side, so a new read of one side replaces that
// side's values and leaves the other's. It stays null until version_record() first allocates it,
// and the print and compare functions below must cope with that.
MpiCfgVersion* g_ptrMpiCfgVersion = nullptr;
}

namespace zvmpi {

void model_text(const SDMDevice* device, char* out, std::size_t size) { zvxml::display_model(device, out, size); }

void report(const char* message, int header, int footer) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, message, 0, header, footer);
  else
    tcfxPrint(message);
}

// Goes through report() with its default header and footer flags, so in XML mode each call asks
// for both. That is why the update-all command, which opens its own document, writes its messages
// through the emitters instead.
void say(const char* format, ...) {
  char text[640];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  report(text);
}

}  // namespace zvmpi

namespace {

constexpr int kMpiChip = 15;
// Stands for a region that could not be looked at because the adapter lock was not held. It lets
// that case share the error path and message of a failed size query or read.
constexpr int kRegionUnread = 36;

// Allocates the shared record on first use and returns the same one until FreeMpiCfgVersion()
// drops it. A null result means the allocation failed; callers turn it into code 115.
MpiCfgVersion* version_record() {
  if (g_ptrMpiCfgVersion == nullptr)
    g_ptrMpiCfgVersion = static_cast<MpiCfgVersion*>(CoreZMalloc(sizeof(MpiCfgVersion)));
  return g_ptrMpiCfgVersion;
}

// Chip types other than 15 and 17 fall through to the last name, so an unknown type is not refused
// here. A caller has to check the chip type first.
std::string_view template_file(int chipType) {
  if (chipType == 15) return "mpicfg1.dat";
  if (chipType == 17) return "k7xcfg1.dat";
  return "birchcfg1.dat";
}

// A region image at least kMinImage bytes, zero past the region.
std::uint8_t* region_image(std::uint32_t size) {
  // With kMinImage at 0x1100, a region of 0x800 bytes gets a 4352-byte buffer and one of 0x2000
  // bytes gets 8192. The caller owns the buffer, must test it for null and releases it with
  // CoreFree.
  return static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(std::max(size, zvmpi::kMinImage))));
}

using zvmpi::say;

// Eight hex pairs and seven dashes make 23 characters, so out needs 24 bytes for the full name;
// the callers pass 32.
void wwn_args(const SDMDevice* d, char* out, std::size_t size) {
  const std::uint8_t* w = d->DevicePortProperty.WWN;
  std::snprintf(out, size, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                w[7]);
}

// The message a save or update result gives.
void result_message(int rc, bool save, const SDMDevice* device, const char* path, char* out, std::size_t size) {
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  const unsigned long instance = device != nullptr ? device->DeviceNumber : 0;
  // The save flag changes the wording for code 5 and for the default. A code without its own case,
  // such as 121 from the chip check in SaveMpiDataToFile, gets the default text, so the caller
  // should still return the number itself.
  switch (rc) {
    case 1: std::snprintf(out, size, "Cannot open default/template file!"); break;
    case 2: std::snprintf(out, size, "Unable to read file %s (Read error) !", path); break;
    case 5:
      if (save)
        std::snprintf(out, size, "Incorrect data file (HBA Instance %lu - %s)!", instance, model);
      else
        std::snprintf(out, size, "Incorrect MPI config file for HBA instance %lu - %s!", instance, model);
      break;
    case 6: std::snprintf(out, size, "Input file (%s) has incorrect size!", path); break;
    case 7:
      std::snprintf(out, size, "This feature is not supported on this HBA (Instance %d - %s)!",
                    static_cast<int>(instance), model);
      break;
    case 11:
      std::snprintf(out, size, "Incorrect file for HBA instance %lu - %s (ssvid or ssvid)!", instance, model);
      break;
    case 13: std::snprintf(out, size, "Selected file (%s) appears to be corrupted!", path); break;
    case 14: std::snprintf(out, size, "Selected file has incorrect checksum (%s)!", path); break;
    case 15:
      std::snprintf(out, size, "Selected file has invalid data (%s)!%s", path, zvtemplate::refusal_note().c_str());
      break;
    case 35: std::snprintf(out, size, "Incorrect MPI config file for HBA instance %lu - %s!", instance, model); break;
    case 80: std::snprintf(out, size, "Specified HBA serial number is invalid (HBA instance %lu)!", instance); break;
    case 115: std::snprintf(out, size, "Unable to allocate memory!"); break;
    case 194:
      std::snprintf(out, size, "Unable to find Mpi config template file for HBA instance %lu - %s!", instance, model);
      break;
    default:
      if (save)
        std::snprintf(out, size, "Unable to save MPI config settings of HBA instance %lu to %s!", instance, path);
      else
        std::snprintf(out, size, "Unable to read file %s (Read error) !", path);
  }
}

// One adapter's merge and write; the messages go through emit. The region
// image is read by the caller.
struct UpdateOutcome {
  // 0 on success, the code from updateMpiBuffer when the merge is refused, or 470 when the flash
  // write fails.
  int rc;
  // Filled on success as well as on failure, so the console can print it whatever rc says.
  char message[512];
};

// The file is merged into image in memory first, and a merge error returns before the flash write
// is attempted. The caller must hold the adapter lock from reading image until this returns, since
// the region is written back from that copy, and it still has to free image afterwards.
UpdateOutcome merge_and_write(SDMDevice* device, const char* path, std::uint8_t* image, std::uint32_t size,
                              int region) {
  UpdateOutcome o{};
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  o.rc = updateMpiBuffer(device, path, image, static_cast<int>(size), region);
  if (o.rc != 0) {
    result_message(o.rc, false, device, path, o.message, sizeof o.message);
    return o;
  }
  // This progress line is for the console alone; in XML mode the caller reports the outcome as a
  // status element.
  if (bXmlOutPut == 0) {
    char line[256];
    std::snprintf(line, sizeof line, "Updating MPI config table of HBA instance %d - %s...",
                  static_cast<int>(device->DeviceNumber), model);
    tcfxPrint(line);
  }
  // size is the length of the region data, not of the allocation, so padding added by
  // region_image() stays out of the write. A 0x800-byte region held in a 0x1100-byte buffer is
  // written as 0x800 bytes.
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(device, image, static_cast<std::uint32_t>(region), size, 0);
  if (st == SDMGT_NONE) {
    std::snprintf(o.message, sizeof o.message, "Successful, please reboot for the change to take effect.");
    return o;
  }
  std::snprintf(o.message, sizeof o.message, "Unable to update %s of HBA %d. Error 0x%x (%s)!", "Mpi Config Table",
                static_cast<int>(device->DeviceNumber), static_cast<unsigned>(st), SDGetErrorString(st));
  // The various write errors all become 470 for the caller; the original status survives in the
  // message text.
  o.rc = 470;
  return o;
}

}  // namespace

extern "C" {

// Hands out the shared record itself, which may be null. The pointer goes stale once
// FreeMpiCfgVersion() runs, and the caller must not free it.
MpiCfgVersion* GetMpiCfgVersion(void) { return g_ptrMpiCfgVersion; }

// Clearing the pointer makes a second call do nothing and lets version_record() allocate a new
// record later.
void FreeMpiCfgVersion(void) {
  if (g_ptrMpiCfgVersion != nullptr) CoreFree(g_ptrMpiCfgVersion);
  g_ptrMpiCfgVersion = nullptr;
}

// Despite its name this stores just the byte at offset 32 for the chosen side; the version numbers
// come from GetMpiCfgVersionFromBuffer(). image must hold at least 33 bytes. A null image returns
// 0 and leaves the fields as they were, and so does a side other than 0 or 1.
int RetrieveMpiCfgFileVersion(SDMDevice* device, const std::uint8_t* image, int side) {
  if (device == nullptr) return 8;
  MpiCfgVersion* v = version_record();
  if (v == nullptr) return 115;
  if (image == nullptr) return 0;
  if (side == 0) {
    v->AdapterDataByte = image[32];
    v->AdapterZero = 0;
  } else if (side == 1) {
    v->FileDataByte = image[32];
    v->FileZero = 0;
  }
  return 0;
}

// Copies the header out of image and splits its revision into major, minor and sub-minor, taken
// from bytes 2, 1 and 0 as the HLPR helpers number them. Side 1 is the file; any other value is
// stored as the adapter side, unlike RetrieveMpiCfgFileVersion(), which ignores unknown sides. A
// null image returns 0 with the record unchanged.
int GetMpiCfgVersionFromBuffer(const std::uint8_t* image, int side) {
  MpiCfgVersion* v = version_record();
  if (v == nullptr) return 115;
  if (image == nullptr) return 0;
  MpiCfg_Header_t header{};
  GetMpiCfgParamsHeader(image, sizeof header, &header);
  TCLILogMessage(100, "GetMpiCfgVersionFromBuffer: header of %u bytes", static_cast<unsigned>(sizeof header));
  PrintMpiCfgParamsHeaderInfo(&header);
  const std::uint8_t major = HLPR_GetByte2(header.revision);
  const std::uint8_t minor = HLPR_GetByte1(header.revision);
  const std::uint8_t sub = HLPR_GetByte0(header.revision);
  if (side == 1) {
    v->FileMajor = major, v->FileMinor = minor, v->FileSubMinor = sub;
  } else {
    v->AdapterMajor = major, v->AdapterMinor = minor, v->AdapterSubMinor = sub;
  }
  return 0;
}

// Reads the region and fills the adapter side in two steps, version numbers first and then the
// data byte. Fails with 8 for no device, 121 for another chip type and 115 for no memory; other
// codes come from the size query or the read.
int GetMpiCfgVersionFromAdapter(SDMDevice* device) {
  if (device == nullptr) return 8;
  if (CoreGetKXCType(device) != kMpiChip) return 121;
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(device, MPI_CFG_REGION, &size);
  if (rc != 0) return rc;
  std::uint8_t* image = region_image(size);
  if (image == nullptr) return 115;
  // The length asked for must stay equal to what region_image() allocated, which is why the same
  // maximum is worked out again here.
  rc = zv::optrom::read_region(device, image, std::max(size, zvmpi::kMinImage), MPI_CFG_REGION);
  if (rc == 0) {
    GetMpiCfgVersionFromBuffer(image, 0);
    rc = RetrieveMpiCfgFileVersion(device, image, 0);
  }
  CoreFree(image);
  return rc;
}

// The path is tried before the chip type is checked, so a missing file gives 1 even on an
// unsupported adapter. The device is needed because the size of its region decides how much is
// asked of the file.
int GetMpiCfgVersionFromFile(SDMDevice* device, const char* path) {
  if (device == nullptr) return 8;
  FILE* f = path != nullptr ? zv::fopen_regular_read(path) : nullptr;
  if (f == nullptr) return 1;
  std::fclose(f);
  if (CoreGetKXCType(device) != kMpiChip) return 121;
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(device, MPI_CFG_REGION, &size);
  if (rc != 0) return rc;
  // The data lands in a buffer shared through GetMpiBufferReadFromFile(), not in one owned by this
  // function. It has to be released with FreeMpiBufferReadFromFile() after the last use below.
  rc = PopulateMpiBufferReadFromFile(device, MPI_CFG_REGION, static_cast<int>(std::max(size, zvmpi::kMinImage)),
                                     path);
  if (rc != 0) return rc;
  GetMpiCfgVersionFromBuffer(GetMpiBufferReadFromFile(), 1);
  rc = RetrieveMpiCfgFileVersion(device, GetMpiBufferReadFromFile(), 1);
  FreeMpiBufferReadFromFile();
  return rc;
}

// Prints the cached numbers and does not read the adapter; device is just tested for null.
// GetMpiCfgVersionFromAdapter() has to run first, otherwise the line shows N/A, or v0.0.0 if the
// record was created for the file side alone.
void PrintMpiCfgVersionFromAdapter(SDMDevice* device) {
  if (device == nullptr) return;
  tcfxPrint("\n    MPI Config Table (CNA ): ");
  const MpiCfgVersion* v = g_ptrMpiCfgVersion;
  char line[64];
  if (v != nullptr)
    std::snprintf(line, sizeof line, "\t    Current Version: v%d.%d.%d\n", v->AdapterMajor, v->AdapterMinor,
                  v->AdapterSubMinor);
  else
    std::snprintf(line, sizeof line, "\t    Current Version: N/A\n");
  tcfxPrint(line);
}

void PrintMpiCfgFileVersionFromFile(int flag) {
  if (flag == 0) return;
  tcfxPrint("\n    MPI Config Table (File): ");
  const MpiCfgVersion* v = g_ptrMpiCfgVersion;
  char line[64];
  if (v != nullptr)
    std::snprintf(line, sizeof line, "\t    Current Version: v%d.%d.%d\n", v->FileMajor, v->FileMinor, v->FileSubMinor);
  else
    std::snprintf(line, sizeof line, "\t    Current Version: N/A\n");
  tcfxPrint(line);
}

// Compares the two cached versions as text. 0 means that they match, but also that there is no
// record yet, so both sides must have been read before the result tells anything.
int CompareMpiCfgVersion(void) {
  const MpiCfgVersion* v = g_ptrMpiCfgVersion;
  if (v == nullptr) return 0;
  // Three one-byte numbers print as at most 255.255.255, which is 11 characters and a terminator,
  // so 16 bytes are enough.
  char adapter[16];
  char file[16];
  std::snprintf(adapter, sizeof adapter, "%d.%d.%d", v->AdapterMajor, v->AdapterMinor, v->AdapterSubMinor);
  std::snprintf(file, sizeof file, "%d.%d.%d", v->FileMajor, v->FileMinor, v->FileSubMinor);
  return std::strcmp(file, adapter);
}

// The two subsystem ids are accepted but not used; the chip type alone picks the template. path
// receives the full name of the file rather than a directory, and may already have been written
// when 194 is returned for a file that cannot be opened.
int FindMpiTemplateDir(char* path, std::uint16_t, std::uint16_t, int chipType) {
  if (path == nullptr) return 194;
  const char* dir = TCLIGetInstallationDir();
  const std::string_view name = template_file(chipType);
  char named[zvmpi::kTemplatePathSize];
  // The name is printed with an explicit length because a string_view does not promise a
  // terminator.
  std::snprintf(named, sizeof named, "%s/%s/%.*s", dir != nullptr ? dir : "", "nvramdefs",
                static_cast<int>(name.size()), name.data());
  // The installation's files are found where its other files are: the path
  // the template is opened by from here on is the mapped one.
  if (zvcore::map_path(named, path, zvmpi::kTemplatePathSize) == nullptr) return 194;
  // Opened and closed again just to learn now whether the template can be read, before a caller
  // starts work that depends on it.
  FILE* f = zv::fopen_regular_read(path);
  if (f == nullptr) return 194;
  std::fclose(f);
  return 0;
}

// Does the save without printing errors; SaveAdapterMpiCfgToDatFile() turns the code into a
// message. The support, chip and path checks come before the flash is touched, and give 7, 121 and
// 1 in that order.
int SaveMpiDataToFile(SDMDevice* device, const char* path) {
  if (device == nullptr) return 8;
  std::uint16_t supported = 0;
  if (isAdapterSupported(device, &supported) == 0) return 7;
  if (CoreGetKXCType(device) != kMpiChip) return 121;
  if (path == nullptr) return 1;
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(device);
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(device, MPI_CFG_REGION, &size);
  if (rc != 0) return rc;
  std::uint8_t* image = region_image(size);
  if (image == nullptr) return 115;
  char tmpl[zvmpi::kTemplatePathSize];
  // From here each step runs only while rc is still 0, so the first failure is the one returned
  // and every path reaches the single CoreFree below.
  rc = zv::optrom::read_region(device, image, std::max(size, zvmpi::kMinImage), MPI_CFG_REGION);
  if (rc == 0) rc = FindMpiTemplateDir(tmpl, ids.device, ids.vendor, kMpiChip);
  if (rc == 0) rc = RetrieveMpiCfgFileVersion(device, image, 0);
  // Validation comes before WriteMpiBufferToFile(), so a table that is refused here is not passed
  // on to be written.
  if (rc == 0) rc = ValidateMpiBufferForSaveToFileOperation(device, tmpl, image, static_cast<int>(size), MPI_CFG_REGION);
  if (rc == 0) {
    if (bXmlOutPut == 0) {
      char model[64];
      zvmpi::model_text(device, model, sizeof model);
      char line[512];
      std::snprintf(line, sizeof line, "Saving current MPI config table of HBA instance %d - %s to %s...",
                    static_cast<int>(device->DeviceNumber), model, path);
      tcfxPrint(line);
    }
    rc = WriteMpiBufferToFile(image, tmpl, path, ids.device, ids.vendor, size);
  }
  CoreFree(image);
  return rc;
}

int SaveAdapterMpiCfgToDatFile(SDMDevice* device, const char* path) {
  if (device == nullptr) {
    zvmpi::report("No compatible HBA(s) found in current system !");
    return 8;
  }
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  if (isVirtualPortHBA(device) != 0) {
    char wwn[32];
    wwn_args(device, wwn, sizeof wwn);
    say("Ignored virtual HBA (%s)!", wwn);
    return 286;
  }
  if (isEbbardHBA(device) == 0) {
    say("Option is unsupported with this HBA (instance %lu - %s)!", static_cast<unsigned long>(device->DeviceNumber),
        model);
    return 7;
  }
  const int rc = SaveMpiDataToFile(device, path);
  if (rc != 0) {
    char message[512];
    result_message(rc, true, device, path, message, sizeof message);
    zvmpi::report(message);
    return rc;
  }
  if (bXmlOutPut != 0) {
    zvcli::xml_emitters().status_message(0, nullptr, 0, 1, 1);
  } else {
    // These numbers come from the cached record, not from the file just saved; with no record the
    // line shows v0.0.0.
    const MpiCfgVersion* v = g_ptrMpiCfgVersion;
    char line[256];
    std::snprintf(line, sizeof line, "Mpi Configuration v%d.%d.%d of HBA instance %lu saved successfully.",
                  v != nullptr ? v->AdapterMajor : 0, v != nullptr ? v->AdapterMinor : 0,
                  v != nullptr ? v->AdapterSubMinor : 0, static_cast<unsigned long>(device->DeviceNumber));
    tcfxPrint(line);
  }
  return 0;
}

// Refusals that need no flash access come first, then the file check, and only then the lock, the
// region read, the merge and the write. Errors are reported here as well as returned, so a caller
// should not print them again.
int UpdateAdapterMpiCfgFromDatFile(SDMDevice* device, const char* path) {
  if (device == nullptr) {
    zvmpi::report("Unable to locate the specified HBA!");
    return 8;
  }
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  if (isVirtualPortHBA(device) != 0) {
    char wwn[32];
    wwn_args(device, wwn, sizeof wwn);
    say("Option is not available with virtual port HBA (%s)!", wwn);
    return 286;
  }
  if (CoreGetKXCType(device) != kMpiChip) {
    say("This feature is not supported on this HBA (Instance %d - %s)!", static_cast<int>(device->DeviceNumber),
        model);
    return 121;
  }
  std::uint16_t supported = 0;
  if (isAdapterSupported(device, &supported) == 0) {
    // The Model field is copied whole into an array one byte longer, so a model that fills its
    // field still has room for a terminator when printed.
    char stored[sizeof device->DeviceNodeProperty.Model + 1] = "";
    std::memcpy(stored, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
    say("Option is unsupported with selected HBA (Instance %d - %s)!", static_cast<int>(device->DeviceNumber),
        stored);
    return 7;
  }
  const char* file = path != nullptr ? path : "";
  int fileSize = 0;
  const int fs = zvcore::bounded_file_size(file, zvcore::kLargestDataFile, &fileSize);
  if (fs == 1) {
    say("Unable to open file '%s' for reading!", file);
    return 1;
  }
  if (fs == 13) {
    say("Selected file (%s) appears to be corrupted!", file);
    return 13;
  }
  // The file's settings are merged into the region as it stands and the
  // whole region written back: held from the first look at the region to
  // the write, so another process's change (a DCB setting) in between is
  // not written over.
  const zvsettings::AdapterLock lock(device);
  std::uint32_t size = 0;
  // Without the lock the size query is skipped, and kRegionUnread leads to the same message as a
  // failed read.
  int rc = lock.held() ? GetOptionROMRegionSize(device, MPI_CFG_REGION, &size) : kRegionUnread;
  std::uint8_t* image = nullptr;
  if (rc == 0) {
    image = region_image(size);
    if (image == nullptr) {
      zvmpi::report("Unable to allocate memory!");
      return 115;
    }
    rc = zv::optrom::read_region(device, image, std::max(size, zvmpi::kMinImage), MPI_CFG_REGION);
  }
  if (rc != 0) {
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
        static_cast<unsigned long>(device->DeviceNumber), model);
    if (image != nullptr) CoreFree(image);
    return rc;
  }
  const UpdateOutcome o = merge_and_write(device, file, image, size, MPI_CFG_REGION);
  CoreFree(image);
  // XML success is a status of 0 with no text. In the other cases o.message is shown, which on the
  // console includes the request to reboot.
  if (o.rc == 0 && bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(0, nullptr, 1, 1, 1);
  else
    zvmpi::report(o.message);
  return o.rc;
}

// Works in two passes over the device list: a rehearsal of each eligible adapter, then the writes
// if none was refused. The XML document is opened once at the top, so each return path after that
// has to close it with main_footer().
int UpdateAllAdaptersWithMpiCfgFile(int region, const char* path) {
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  const bool as_xml = bXmlOutPut != 0;
  if (as_xml) xml.main_header();
  const char* file = path != nullptr ? path : "";
  int fileSize = 0;
  const int fs = zvcore::bounded_file_size(file, zvcore::kLargestDataFile, &fileSize);
  if (fs == 1 || fs == 13) {
    char message[512];
    if (fs == 1)
      std::snprintf(message, sizeof message, "Unable to open file '%s' for reading!", file);
    else
      std::snprintf(message, sizeof message, "Selected file (%s) appears to be corrupted!", file);
    if (as_xml) {
      // The file problem belongs to no adapter, so it is wrapped in an HBA element opened with a
      // null device to keep the document's shape.
      xml.hba_header_footer(nullptr, 1, 0);
      xml.status_message(1, message, 0, 0, 0);
      xml.hba_header_footer(nullptr, 0, 1);
      xml.main_footer();
    } else {
      tcfxPrint(message);
    }
    return fs;
  }
  // Each adapter's outcome: one HBA element in XML, one line on the console.
  auto outcome = [&](SDMDevice* device, int status, const char* message) {
    if (!as_xml) {
      tcfxPrint(message);
      return;
    }
    xml.hba_header_footer(device, 1, 0);
    if (status == 0)
      xml.status_message(0, nullptr, 1, 0, 0);
    else
      xml.status_message(1, message, 0, 0, 0);
    xml.hba_header_footer(nullptr, 0, 1);
  };
  // One adapter's update: 0, or its failure with the message for it.
  auto update = [&](SDMDevice* device, const char* model, std::string& message) {
    // The lock lasts for one call, so it is released between the rehearsal and the write pass. The
    // region is therefore read again in the second pass, and the merge starts from what the
    // adapter holds at that moment.
    const zvsettings::AdapterLock lock(device);
    std::uint32_t size = 0;
    int rc = lock.held() ? GetOptionROMRegionSize(device, static_cast<std::uint32_t>(region), &size) : kRegionUnread;
    std::uint8_t* image = nullptr;
    if (rc == 0) {
      image = region_image(size);
      // size is also passed by address, so the read can set the length that the merge and write
      // use afterwards.
      rc = image != nullptr ? zv::optrom::region_data(device, image, std::max(size, zvmpi::kMinImage),
                                                      static_cast<std::uint32_t>(region), &size)
                            : 115;
    }
    // A lock that is not held, a failed size query, lack of memory and a failed read share this
    // message; the returned code, such as 36 or 115, tells them apart.
    if (rc != 0) {
      char text[256];
      std::snprintf(text, sizeof text, "Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
                    static_cast<unsigned long>(device->DeviceNumber), model);
      message = text;
      if (image != nullptr) CoreFree(image);
      return rc;
    }
    const UpdateOutcome o = merge_and_write(device, file, image, size, region);
    CoreFree(image);
    message = o.message;
    return o.rc;
  };
  // Both passes use this filter, so the ports rehearsed are chosen by the same rule as the ports
  // written. Besides the port and chip type, the flash update status must be 1 or 3.
  auto walked = [](SDMDevice* device) {
    // The FCoE engine's entry is a function of a port listed already.
    if (isVirtualPortHBA(device) != 0 || isFCOeHBA(device) > 0 || CoreGetKXCType(device) != kMpiChip) return false;
    const int status = CheckAdapterFlashUpdateStatus(device, 0);
    return status == 1 || status == 3;
  };
  // The data file is read once for the walk: what the rehearsal judged is
  // what is written.
  const zvcore::FileReadScope once;
  const SDMDeviceList* list = GetMyDeviceList();
  // Every adapter is judged before the first is written: one that cannot
  // take the table writes none of them, and each refusal is told.
  zvzmfg::Walk w;
  int failure = 0;
  for (SDMDevice* device = list != nullptr ? list->firstDevice : nullptr; device != nullptr; device = device->next) {
    if (!walked(device)) continue;
    ++w.ports;
    char model[64];
    zvmpi::model_text(device, model, sizeof model);
    std::string message;
    // The rehearsal runs the same closure as the write pass, so an adapter is judged by the steps
    // that will later write it. Adapters that pass are not mentioned at this point.
    const int rc = zvzmfg::rehearse([&] { return update(device, model, message); }, false);
    if (rc == 0) continue;
    ++w.refused;
    if (failure == 0) failure = rc;
    outcome(device, 1, message.c_str());
  }
  // With three eligible ports and one refused with code 5, the other two stay unwritten and 5 is
  // returned. If several are refused, the first code is returned.
  if (w.refused != 0) {
    if (!as_xml) zvzmfg::shortfall_line(w);
    if (as_xml) xml.main_footer();
    return failure;
  }
  // The first adapter that failed decides: a later success does not hide it.
  int result = 8;
  // The counts start afresh so that the rehearsal's ports are not added to those of the write
  // pass. failure is still 0 here, because a refusal would have returned above.
  w = zvzmfg::Walk{};
  for (SDMDevice* device = list != nullptr ? list->firstDevice : nullptr; device != nullptr; device = device->next) {
    // The FCoE engine's entry is a function of a port listed already.
    if (isVirtualPortHBA(device) != 0 || isFCOeHBA(device) > 0) continue;
    char model[64];
    zvmpi::model_text(device, model, sizeof model);
    // Ports with another chip type are told about but not counted, and they set neither result nor
    // failure. A system with nothing else therefore still ends with 8.
    if (CoreGetKXCType(device) != kMpiChip) {
      char message[256];
      std::snprintf(message, sizeof message, "This feature is not supported on this HBA (Instance %d - %s)!",
                    static_cast<int>(device->DeviceNumber), model);
      outcome(device, 1, message);
      continue;
    }
    // The port and chip tests have passed by now, so a port dropped here is one whose flash update
    // status is not 1 or 3; it is skipped without a message.
    if (!walked(device)) continue;
    ++w.ports;
    std::string message;
    const int rc = update(device, model, message);
    outcome(device, rc, message.c_str());
    result = rc;
    if (rc == 0)
      w.done.push_back(static_cast<int>(device->DeviceNumber));
    else
      ++w.failed;
    // A failed write does not stop the walk. If one port fails with 470 and the next succeeds,
    // result ends as 0 but failure keeps 470, and 470 is returned.
    if (failure == 0) failure = rc;
  }
  if (!zvzmfg::whole(w) && !as_xml) zvzmfg::shortfall_line(w);
  // No port took the table: nothing was done, and the document says so.
  if (result == 8 && failure == 0) {
    constexpr const char* kNoHba = "No compatible HBA(s) found in current system !";
    if (as_xml)
      xml.status_message(1, kNoHba, 0, 0, 0);
    else
      tcfxPrint(kNoHba);
  }
  if (as_xml) xml.main_footer();
  return failure != 0 ? failure : result;
}

}  // extern "C"
