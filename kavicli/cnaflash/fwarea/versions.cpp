// Firmware preload and serdes table versions.
#include "cnaflash/fwarea/versions.h"

#include <cstdio>

#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/validate.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "mfgcfg/mpi/table.h"
#include "optrom/regionio.h"

namespace {

// Reads preload and serdes table versions from an adapter or a data file, then compares and prints
// them. Each table kind has one record shared by the whole program, with separate fields for the
// adapter and file versions. A query loads an image into a region or file buffer, copies the
// version bytes from chip-specific offsets into the record, and releases the buffer. The compare
// and print functions read just the record, so the queries must run first. The two display
// functions query, print and free the record in one call.
FwPreloadVersion* g_pFwPreloadVersion = nullptr;
SerdesVersion* g_pSerdesVersion = nullptr;

// Creates the record on first use and afterwards returns the same one, so an adapter query
// followed by a file query fills both halves of one record. Returns null when the allocation
// fails, which the callers turn into 115.
template <typename T>
T* record(T*& slot) {
  if (slot == nullptr) slot = static_cast<T*>(CoreZMalloc(sizeof(T)));
  return slot;
}

// Chip types without a firmware area.
bool no_firmware_area(int chip) { return chip < 12 || chip == 13 || chip == 17; }

// Byte offsets into a preload image, not version values. In each row the major byte has the
// highest offset of the three version bytes, and the bounds check in RetrieveFwPreloadVersion
// depends on that order. A new row must keep it.
struct PreloadRow {
  int major, minor, subminor;
  int ssvid, ssdid;  // -1: not carried
};
bool preload_row(int chip, PreloadRow& row) {
  switch (chip) {
    case 12: row = {0x1A, 0x19, 0x18, -1, -1}; return true;
    case 15: row = {0x32, 0x31, 0x30, -1, -1}; return true;
    case 21:
    case 24: row = {0x07, 0x06, 0x05, 0x29F8, 0x29FA}; return true;
    case 25: row = {0x07, 0x06, 0x05, 0x10, 0x12}; return true;
    default: return false;
  }
}

// The first four members are offsets from the start of the image, with count locating a 16-bit
// little-endian number. The region says which area holds the serdes data, and fileSize is the
// image size used when validating a data file. The count offset must stay the highest of the four,
// because RetrieveSerdesVersion checks the image size against it alone.
struct SerdesRow {
  int major, minor, third, count;
  int region;
  std::uint32_t fileSize;
};
bool serdes_row(int chip, SerdesRow& row) {
  switch (chip) {
    case 12:
    // These chips have a two-part version, so the third offset repeats the minor one and the
    // printing code leaves the third part out.
    case 15: row = {0x05, 0x04, 0x04, 0x08, kFwAreaRegionSerdes, 0x8000}; return true;
    case 21:
    case 24: row = {0x07, 0x06, 0x05, 0x80A, kFwAreaRegionFcBoardCfg, 0x3000}; return true;
    case 25: row = {0x07, 0x06, 0x05, 0x1216, kFwAreaRegionFcBoardCfg, 0x20000}; return true;
    default: return false;
  }
}

bool two_part_serdes(int chip) { return chip == 12 || chip == 15; }

// Builds the value from single bytes, so neither alignment nor the host's byte order matters:
// bytes 0x34, 0x12 give 0x1234.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A trial open lets the file queries report 1 for an unreadable path before they look at the chip
// type or allocate an image.
bool openable(const char* path) {
  FILE* f = zvcore::open_file(path, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// Reads a region into the region buffer; 0 with *size, or the read's status.
int read_region(SDMDevice* device, int region, std::uint32_t* size) {
  // The size must be known first, because the shared region buffer is allocated to match it. The
  // read then receives that size as its limit and may update it through the pointer.
  int rc = GetOptionROMRegionSize(device, static_cast<std::uint32_t>(region), size);
  if (rc != 0) return rc;
  std::uint8_t* image = zvfwarea::allocate_region_buffer(*size);
  if (image == nullptr) return 115;
  rc = zv::optrom::region_data(device, image, *size, static_cast<std::uint32_t>(region), size);
  // On failure the buffer is already released, so callers free it only after a successful read.
  if (rc != 0) FreeOptionRomRegionBuffer();
  return rc;
}

// The first differing part decides, from major down: 1.2.9 against 1.3.0 gives -1 at the second
// part, and the 9 is never looked at.
int compare3(int a0, int a1, int a2, int b0, int b1, int b2) {
  const int a[] = {a0, a1, a2};
  const int b[] = {b0, b1, b2};
  for (int i = 0; i < 3; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// Takes three numbers even for a two-part format; the printf family evaluates and ignores surplus
// arguments.
void print_line(const char* format, int a, int b, int c) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b, c);
  tcfxPrint(line);
}

}  // namespace

extern "C" {

// The record stays owned by this code. The pointer is null before the first query and must not be
// used after FreeFwPreloadVersion.
FwPreloadVersion* GetFwPreloadVersion(void) { return g_pFwPreloadVersion; }
void FreeFwPreloadVersion(void) {
  if (g_pFwPreloadVersion != nullptr) CoreFree(g_pFwPreloadVersion);
  // Clearing the pointer makes a second call harmless and lets the next query start with a new
  // record.
  g_pFwPreloadVersion = nullptr;
}
SerdesVersion* GetSerdesVersion(void) { return g_pSerdesVersion; }
void FreeSerdesVersion(void) {
  if (g_pSerdesVersion != nullptr) CoreFree(g_pSerdesVersion);
  g_pSerdesVersion = nullptr;
}

// Side 0 fills the adapter fields and any other value the file fields. A null image or a chip
// without a row returns 0 with the version fields untouched, though the record now exists, so a
// result of 0 alone does not prove that a version was read.
int RetrieveFwPreloadVersion(SDMDevice* device, const std::uint8_t* image, int side, std::uint32_t size) {
  if (device == nullptr) return 8;
  FwPreloadVersion* v = record(g_pFwPreloadVersion);
  if (v == nullptr) return 115;
  PreloadRow row{};
  if (image == nullptr || !preload_row(CoreGetKXCType(device), row)) return 0;
  // Finds the last byte that will be read. For chip 25 the adapter side ends with the two-byte ID
  // at 0x12, so last is 0x13 and the image needs at least 0x14 bytes. The file side stops at the
  // major byte, 0x07, and needs 8.
  const int last = side == 0 && row.ssdid >= 0 ? row.ssdid + 1 : row.major;
  if (static_cast<std::uint32_t>(last) >= size) return 15;
  if (side == 0) {
    v->hbaMajor = image[row.major];
    v->hbaMinor = image[row.minor];
    v->hbaSubminor = image[row.subminor];
    // A negative offset marks chips whose table carries no subsystem IDs; using it as an index
    // would read before the image.
    if (row.ssvid >= 0) {
      v->ssvid = le16(image + row.ssvid);
      v->ssdid = le16(image + row.ssdid);
    }
  } else {
    v->fileMajor = image[row.major];
    v->fileMinor = image[row.minor];
    v->fileSubminor = image[row.subminor];
  }
  return 0;
}

// Both sides write the same signature field, so the latest call wins. An image that is null or
// shorter than four bytes returns 0 and keeps the earlier signature.
int RetrieveFwPreloadSignature(SDMDevice* device, const std::uint8_t* image, int side, std::uint32_t size) {
  if (device == nullptr) return 8;
  FwPreloadVersion* v = record(g_pFwPreloadVersion);
  if (v == nullptr) return 115;
  if (image == nullptr || size < 4 || (side != 0 && side != 1)) return 0;
  v->signature = zvfwarea::get32le(image);
  return 0;
}

int RetrieveSerdesVersion(SDMDevice* device, const std::uint8_t* image, int side, std::uint32_t size) {
  if (device == nullptr) return 8;
  SerdesVersion* v = record(g_pSerdesVersion);
  if (v == nullptr) return 115;
  SerdesRow row{};
  if (!serdes_row(CoreGetKXCType(device), row)) return 7;
  // The count is two bytes wide, so count + 1 is the last byte read. For chip 12 that is 9, so the
  // image needs at least 10 bytes, which also covers the four signature bytes at the start.
  if (image == nullptr || static_cast<std::uint32_t>(row.count) + 1 >= size) return 15;
  const std::uint32_t signature = zvfwarea::get32le(image);
  if (side == 0) {
    v->hbaSignature = signature;
    v->hbaMajor = image[row.major];
    v->hbaMinor = image[row.minor];
    v->hbaSubminor = image[row.third];
  } else {
    v->fileSignature = signature;
    v->fileMajor = image[row.major];
    v->fileMinor = image[row.minor];
    v->fileSubminor = image[row.third];
  }
  // The entry count is not kept per side: after an adapter query and a file query it belongs to
  // whichever ran last.
  v->entryCount = le16(image + row.count);
  return 0;
}

int GetFwPreloadVersionFromAdapter(SDMDevice* device) {
  if (device == nullptr) return 8;
  // Returns before any region is read, so chips without a firmware area cause no adapter access
  // for the table.
  if (no_firmware_area(CoreGetKXCType(device))) return 121;
  std::uint32_t size = 0;
  int rc = read_region(device, kFwAreaRegionPreload, &size);
  if (rc != 0) return rc;
  rc = RetrieveFwPreloadVersion(device, GetOptionRomRegionBuffer(), 0, size);
  if (rc == 0 && g_pFwPreloadVersion == nullptr) rc = 352;
  // The version bytes are already copied into the record, so the region buffer can go whether or
  // not the retrieval succeeded.
  FreeOptionRomRegionBuffer();
  return rc;
}

int GetFwPreloadVersionFromFile(SDMDevice* device, const char* dataFilePath) {
  if (device == nullptr) return 8;
  if (dataFilePath != nullptr && !openable(dataFilePath)) return 1;
  const int chip = CoreGetKXCType(device);
  std::uint32_t size = 0;
  // The image size comes from the chip type, without asking the adapter: 0x10000 bytes for chip 12
  // and 0x40000 for the other four. It is also the limit for the file's contents during
  // validation.
  if (chip == 12)
    size = 0x10000;
  else if (chip == 15 || chip == 21 || chip == 24 || chip == 25)
    size = 0x40000;
  else
    return 121;
  int rc = PopulateFwPreloadTableBufferReadFromFile(device, kFwAreaRegionPreload, size, dataFilePath);
  if (rc != 0) return rc;
  const std::uint8_t* image = GetOptionRomBufferReadFromFile();
  if (image == nullptr) return 353;
  rc = RetrieveFwPreloadVersion(device, image, 1, zvfwarea::file_buffer_size());
  // The signature is taken from the same image, so it must be read before the buffer is freed
  // below. GetFwPreloadSignatureFromFile later answers from the record.
  if (rc == 0) rc = RetrieveFwPreloadSignature(device, image, 1, zvfwarea::file_buffer_size());
  if (rc == 0 && g_pFwPreloadVersion == nullptr) rc = 353;
  FreeOptionRomBufferReadFromFile();
  return rc;
}

// Returns 0 when there is no record, so call it after GetFwPreloadVersionFromFile and before
// FreeFwPreloadVersion.
std::uint32_t GetFwPreloadSignatureFromFile(void) {
  return g_pFwPreloadVersion != nullptr ? g_pFwPreloadVersion->signature : 0;
}

int GetSerdesVersionFromAdapter(SDMDevice* device) {
  if (device == nullptr) return 8;
  const int chip = CoreGetKXCType(device);
  if (no_firmware_area(chip)) return 121;
  SerdesRow row{};
  // The two refusals differ: chip 13 has no firmware area and gives 121 above, while chip 14
  // passes that test but has no serdes row and gives 7.
  if (!serdes_row(chip, row)) return 7;
  std::uint32_t size = 0;
  int rc = read_region(device, row.region, &size);
  if (rc != 0) return rc;
  rc = RetrieveSerdesVersion(device, GetOptionRomRegionBuffer(), 0, size);
  if (rc == 0 && g_pSerdesVersion == nullptr) rc = 363;
  FreeOptionRomRegionBuffer();
  return rc;
}

int GetSerdesVersionFromFile(SDMDevice* device, const char* dataFilePath) {
  if (device == nullptr) return 8;
  if (dataFilePath != nullptr && !openable(dataFilePath)) return 1;
  const int chip = CoreGetKXCType(device);
  if (no_firmware_area(chip)) return 121;
  SerdesRow row{};
  if (!serdes_row(chip, row)) return 7;
  // The row's region also selects the validation rules. Chips 12 and 15 are checked as a serdes
  // file with exact IDs, the others as a board-configuration file, where wildcard IDs are
  // accepted.
  int rc = PopulateFwPreloadTableBufferReadFromFile(device, row.region, row.fileSize, dataFilePath);
  if (rc != 0) return rc;
  const std::uint8_t* image = GetOptionRomBufferReadFromFile();
  if (image == nullptr) return 362;
  rc = RetrieveSerdesVersion(device, image, 1, zvfwarea::file_buffer_size());
  if (rc == 0 && g_pSerdesVersion == nullptr) rc = 362;
  FreeOptionRomBufferReadFromFile();
  return rc;
}

// Negative when the adapter's table is older than the file's, positive when it is newer. A missing
// record also gives 0, so callers can't tell it from equal versions.
int CompareFwPreloadVersion(void) {
  const FwPreloadVersion* v = g_pFwPreloadVersion;
  if (v == nullptr) return 0;
  return compare3(v->hbaMajor, v->hbaMinor, v->hbaSubminor, v->fileMajor, v->fileMinor, v->fileSubminor);
}

int CompareSerdesTableVersion(void) {
  const SerdesVersion* v = g_pSerdesVersion;
  if (v == nullptr) return 0;
  return compare3(v->fileMajor, v->fileMinor, 0, v->hbaMajor, v->hbaMinor, 0);
}

// Does not query the adapter; it shows what the last query left in the record, or N/A when there
// is none.
void PrintFwPreloadVersionFromAdapter(SDMDevice* device) {
  if (device == nullptr) return;
  tcfxPrint("\n    Adapter Firmware Preload Table: ");
  if (no_firmware_area(CoreGetKXCType(device))) {
    tcfxPrint("\tCurrent Version: N/A\n");
    return;
  }
  const FwPreloadVersion* v = g_pFwPreloadVersion;
  if (v == nullptr)
    tcfxPrint("N/A\n");
  else
    print_line("\tCurrent Version: v%d.%d.%d\n", v->hbaMajor, v->hbaMinor, v->hbaSubminor);
}

void PrintFwPreloadVersionFromFile(SDMDevice* device) {
  tcfxPrint("\n    Firmware Preload Table (File): ");
  // A null device skips the chip test instead of ending the call, so the file version is still
  // printed from the record.
  if (device != nullptr && no_firmware_area(CoreGetKXCType(device))) {
    tcfxPrint("\tCurrent Version: N/A\n");
    return;
  }
  const FwPreloadVersion* v = g_pFwPreloadVersion;
  if (v == nullptr)
    tcfxPrint("N/A\n");
  else
    print_line("\tCurrent Version: v%d.%d.%d\n", v->fileMajor, v->fileMinor, v->fileSubminor);
}

namespace {
// Common body of the two serdes printers; file selects which half of the record is shown. The chip
// type is needed to choose between the two-part and three-part format.
void print_serdes(SDMDevice* device, const char* heading, bool file) {
  if (device == nullptr) return;
  tcfxPrint(heading);
  const int chip = CoreGetKXCType(device);
  if (no_firmware_area(chip)) {
    tcfxPrint("\tCurrent Version: N/A\n");
    return;
  }
  const SerdesVersion* v = g_pSerdesVersion;
  if (v == nullptr) {
    tcfxPrint("N/A\n");
    return;
  }
  const int major = file ? v->fileMajor : v->hbaMajor;
  const int minor = file ? v->fileMinor : v->hbaMinor;
  const int third = file ? v->fileSubminor : v->hbaSubminor;
  print_line(two_part_serdes(chip) ? "\tCurrent Version: v%d.%d\n" : "\tCurrent Version: v%d.%d.%d\n", major, minor,
             third);
}
}  // namespace

void PrintSerdesPreloadVersionFromAdapter(SDMDevice* device) {
  print_serdes(device, "\n    Adapter Firmware Serdes Table: ", false);
}

void PrintSerdesPreloadVersionFromFile(SDMDevice* device) {
  print_serdes(device, "\n    Firmware Serdes Table (File): ", true);
}

// Returns the query's status, so callers can act on a failure that has already been reported.
int DisplayAdapterFwPreloadTablesVersion(SDMDevice* device) {
  if (device == nullptr) {
    zvmpi::report("Unable to locate the specified HBA!");
    return 8;
  }
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  const int instance = static_cast<int>(device->DeviceNumber);
  char line[256];
  const int rc = GetFwPreloadVersionFromAdapter(device);
  if (rc != 0) {
    // In XML mode too: a failed query is never an empty answer.
    std::snprintf(line, sizeof line, "Unable to retrieve preload table version of HBA instance %d (%s)", instance,
                  model);
    zvmpi::report(line);
    return rc;
  }
  const FwPreloadVersion* v = g_pFwPreloadVersion;
  // XML mode suppresses the text line, but the query still runs and its status is returned. The
  // parts are printed in hexadecimal here and in decimal by the Print functions, so a byte of 0x10
  // appears as 10 here and as 16 there.
  if (bXmlOutPut == 0 && v != nullptr) {
    std::snprintf(line, sizeof line, "Current firmware preload table version of HBA instance %d (%s) is  v%x.%x.%x",
                  instance, model, v->hbaMajor, v->hbaMinor, v->hbaSubminor);
    tcfxPrint(line);
  }
  // Drops the record so that a later comparison does not pick up this adapter's version. It also
  // discards any file version held in it.
  FreeFwPreloadVersion();
  return rc;
}

int DisplayAdapterSerdesTablesVersion(SDMDevice* device) {
  if (device == nullptr) {
    zvmpi::report("Unable to locate the specified HBA!");
    return 8;
  }
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  const int instance = static_cast<int>(device->DeviceNumber);
  char line[256];
  const int rc = GetSerdesVersionFromAdapter(device);
  if (rc != 0) {
    std::snprintf(line, sizeof line, "Unable to retrieve serdes table version of HBA instance %d (%s)", instance,
                  model);
    zvmpi::report(line);
    // A query can fail after the record was created, for example with 15 for an image that is too
    // short, so the record is released on this path too.
    FreeSerdesVersion();
    return rc;
  }
  const SerdesVersion* v = g_pSerdesVersion;
  if (bXmlOutPut == 0 && v != nullptr) {
    // Chips with a two-part version hold a copy of the minor byte in the subminor field, which
    // would otherwise be printed as a third part.
    if (two_part_serdes(CoreGetKXCType(device)))
      std::snprintf(line, sizeof line, "Current serdes table version of HBA instance %d (%s) is  v%x.%x", instance,
                    model, v->hbaMajor, v->hbaMinor);
    else
      std::snprintf(line, sizeof line, "Current serdes table version of HBA instance %d (%s) is  v%x.%x.%x", instance,
                    model, v->hbaMajor, v->hbaMinor, v->hbaSubminor);
    tcfxPrint(line);
  }
  FreeSerdesVersion();
  return rc;
}

}  // extern "C"
