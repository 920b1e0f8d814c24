// The library's converged update of a K7X port reached through the Fibre
// Channel library, and the steps it shares with the 0x8001 boards' form:
// the image in memory, the adapter's identity from its NVRAM, the flash
// layout, and the VPD version refresh. Messages go to the library's log.
#include "converged_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cna_lib.h"
#include "converged_shared.h"
#include "region_writers.h"
#include "zv/clock.h"
#include "zv/safefile.h"

namespace cna::upd {

namespace fu = zv::fu;

namespace {

// The converged boards' flash is 4 MiB: no region of it is larger, and no
// file larger than it is an image for them.
constexpr std::uint32_t kConvergedFlashBytes = 0x400000;

}  // namespace

// An image in memory wins over the path. A null pointer or a length of 0 counts as no image and
// falls through to the path.
int load_image(const char* path, const std::uint8_t* image, std::uint32_t length, std::vector<std::uint8_t>& out) {
  if (image != nullptr && length != 0) {
    out.assign(image, image + length);
    return CNA_UPD_OK;
  }
  // No message is logged here, unlike the failed open below.
  if (path == nullptr) return CNA_UPD_NO_FILE;
  // Only a regular file, looked at without a blocking open: a FIFO would hold
  // the host-wide flash lock for as long as nobody writes to it.
  const zv::FileStatus s = zv::read_file(path, kConvergedFlashBytes, out);
  if (s == zv::FileStatus::bad_path || s == zv::FileStatus::open_failed) {
    TCLILogMessage(1, "Unable to open boot/multi-boot image file (%s)!", path);
    return CNA_UPD_NO_FILE;
  }
  // A file of zero bytes can read without error, so emptiness is tested apart from the read
  // status. Later steps can then rely on at least one byte.
  if (s != zv::FileStatus::ok || out.empty()) {
    TCLILogMessage(1, "Selected file (%s) appears to be corrupted!", path);
    return 33;
  }
  return CNA_UPD_OK;
}

// Reads a 512-byte block of NVRAM and lets the library pick the two variables out of it. On false
// the outputs may still hold the library's not-found value, so a caller must look at the result
// before using them.
bool nvram_identity(const CnaSdDevice& d, std::uint32_t& ssvid, std::uint32_t& ssdid) {
  const SdCalls& s = sd();
  if (s.get_nvram == nullptr || s.get_variable_value == nullptr) return false;
  std::vector<std::uint8_t> nvram(512);
  if (s.get_nvram(d.Device, 0, 0, nvram.data(), static_cast<std::uint32_t>(nvram.size())) != 0) return false;
  ssvid = s.get_variable_value(d.Device, nvram.data(), NVRAMVarSubSystemVendorID1);
  ssdid = s.get_variable_value(d.Device, nvram.data(), NVRAMVarSubSystemDeviceID1);
  return ssvid != SDMGT_DEV_NOT_FOUND && ssdid != SDMGT_DEV_NOT_FOUND;
}

const char* error_text(std::uint32_t status) {
  // A missing library call and a null answer both become an empty string, so the result can go
  // straight to a %s in a log line.
  const char* t = sd().error_string != nullptr ? sd().error_string(status) : nullptr;
  return t != nullptr ? t : "";
}

// Asks the library twice: first with room for one row to learn the count, then with a buffer sized
// for that count. On success rows holds at least one row, and no row is larger than the flash.
int read_layout(const CnaSdDevice& d, std::vector<LayoutRow>& rows) {
  const SdCalls& s = sd();
  if (s.option_rom_layout == nullptr) return CNA_UPD_NO_LAYOUT;
  SDM_OPT_ROM_LAYOUT head{};
  head.NoOfRegions = 1;
  // The status is not looked at. If this call fails, the second one meets the same adapter and its
  // status decides.
  s.option_rom_layout(d.Device, 0, &head);  // only the count matters here
  // The driver's count is outside input: a layout has far fewer rows.
  const std::uint32_t n = std::min<std::uint32_t>(head.NoOfRegions, 1024);
  // Eight bytes of header and eight for each row, so 3 rows take 32 bytes. A count of 0 still gets
  // room for one row, which keeps the structure laid over the buffer inside it.
  std::vector<std::uint8_t> buf(8 + 8 * static_cast<std::size_t>(std::max<std::uint32_t>(n, 1)));
  auto* layout = reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(buf.data());
  layout->NoOfRegions = std::max<std::uint32_t>(n, 1);
  const std::uint32_t rc = s.option_rom_layout(d.Device, 0, layout);
  if (rc != 0) {
    TCLILogMessage(1, "Unable to get flash update layout of this HBA (Instance %lu). Error=(x%x) (%s)!",
                   static_cast<unsigned long>(d.DeviceNumber), rc, error_text(rc));
    return CNA_UPD_NO_LAYOUT;
  }
  rows.clear();
  // The second answer may name more rows than the first, but the buffer was sized for n. With n of
  // 3 and an answer of 5, three rows are read; with an answer of 2, two are.
  const std::uint32_t got = std::min<std::uint32_t>(layout->NoOfRegions, layout->NoOfRegions > 0 ? n : 0);
  for (std::uint32_t i = 0; i < got; ++i) {
    SDM_OPT_ROM_REGION r{};
    // Rows are copied out by byte offset because they lie in a byte buffer, past the one row the
    // structure was first asked for.
    std::memcpy(&r, buf.data() + 8 + 8 * static_cast<std::size_t>(i), sizeof r);
    // The sizes are the driver's answer and size every buffer and write of
    // the region: one larger than the flash is no layout to work from.
    if (r.Size > kConvergedFlashBytes) {
      // A row of exactly 0x400000 bytes still passes; 0x400001 is refused.
      TCLILogMessage(1, "Unable to get flash update layout of this HBA (Instance %lu). Region 0x%x of 0x%x bytes is "
                        "larger than the flash!",
                     static_cast<unsigned long>(d.DeviceNumber), r.Region, r.Size);
      // Rows pushed before the bad one are dropped too, so a caller never holds half a layout.
      rows.clear();
      return CNA_UPD_NO_LAYOUT;
    }
    rows.push_back({r.Region, r.Size});
  }
  if (rows.empty()) {
    TCLILogMessage(1, "Specified flash update region is invalid!");
    return CNA_UPD_NO_REGIONS;
  }
  return CNA_UPD_OK;
}

// Gives the first row with the code. The pointer goes into the caller's vector and is good until
// that vector changes. Where a code may be listed more than once and each row counts, the callers
// loop over the layout themselves.
const LayoutRow* find_row(const std::vector<LayoutRow>& rows, std::uint32_t code) {
  for (const LayoutRow& r : rows)
    if (r.code == code) return &r;
  return nullptr;
}

// Goes from the cheap test to the specific one: signature and header, then the table's length,
// then the card list. The later steps read fields whose place the earlier ones have checked, so
// the order matters.
int header_check(std::uint32_t device, std::uint32_t ssdid, std::uint32_t ssvid, fu::Bytes image) {
  if (!fu::zvfuILT_Header_CompareSignature(image) || fu::zvfuILT_ValidateILTHeader(image) != 1) {
    TCLILogMessage(100, "ValidateILTImageHeader: not a layout table this library reads");
    return CNA_UPD_NOT_ILT;
  }
  // The table length says what is copied to the update buffer, whose
  // entries the region walk reads: entries and time stamp, inside the file.
  const std::size_t length = fu::zvfuILT_Header_GetTableLength(image);
  // The extra slot is the time stamp: a count of 12 entries needs at least 13 slots. The length is
  // also the number of bytes copied behind each boot component later, so it must not pass the end
  // of the file.
  if (length < fu::kIltSlot * (std::size_t{fu::zvfuILT_Header_GetNumOfRegionEntries(image)} + 1) ||
      length > image.size()) {
    TCLILogMessage(100, "ValidateILTImageHeader: table length %zu does not cover the table inside the file", length);
    return CNA_UPD_NOT_ILT;
  }
  if (!fu::zvfuILT_CardTypeList_SearchSignatureInDefaultCardList(image, device, ssdid, ssvid)) return CNA_UPD_NO_CARD;
  return CNA_UPD_OK;
}

// Turns the component's span into numbers, so that an offset found in one buffer can be used on
// another of the same size. When it returns false, offset and size are left as they were.
bool component_of(fu::Bytes image, const ILT_Region_t& r, std::uint32_t& offset, std::uint32_t& size) {
  const std::optional<fu::Bytes> c = fu::zvfuComponentOf(image, r);
  if (!c) return false;
  offset = static_cast<std::uint32_t>(c->data() - image.data());
  size = static_cast<std::uint32_t>(c->size());
  return true;
}

void image_version(fu::Bytes image, fu::MultibootVersions& v) {
  // An image shorter than the header leaves the version fields untouched.
  if (image.size() < sizeof(ILT_Header_t)) return;
  ILT_Header_t h{};
  // Copied out instead of cast, since the image bytes carry no promise of alignment.
  std::memcpy(&h, image.data(), sizeof h);
  v.NewMultibootVersionMajor = h.imageVersion[0];
  v.NewMultibootVersionMinor = h.imageVersion[1];
  v.NewMultibootVersionSubMinor = h.imageVersion[2];
}

namespace {

// The data length of a keyword of the read-only section, when present.
std::optional<std::size_t> keyword_length(const std::vector<std::uint8_t>& vpd, const char* key) {
  // PCI VPD opens with the identifier string, tag 0x82, followed by a 16-bit length with the low
  // byte first.
  if (vpd.size() < 3 || vpd[0] != 0x82) return std::nullopt;
  // Position of the tag after the identifier string. With length bytes 0x20 and 0x00 it is 3 + 32
  // = 35.
  const std::size_t p = 3 + (vpd[1] | (std::size_t{vpd[2]} << 8));
  if (p + 3 > vpd.size()) return std::nullopt;
  // The section's own length is cut to the buffer, so a length that claims too much cannot lead
  // the loop past the end.
  const std::size_t end = std::min(vpd.size(), p + 3 + (vpd[p + 1] | (std::size_t{vpd[p + 2]} << 8)));
  // A keyword is two letters, one length byte and its data. One at 38 with length 5 is followed by
  // the next at 38 + 3 + 5 = 46. A length of 0 still moves the index by 3, so the loop ends.
  for (std::size_t i = p + 3; i + 3 <= end; i += 3 + std::size_t{vpd[i + 2]}) {
    if (vpd[i] == key[0] && vpd[i + 1] == key[1]) return std::size_t{vpd[i + 2]};
  }
  return std::nullopt;
}

}  // namespace

// Changes the copy in memory only; writing it to the adapter is the caller's job.
int vpd_keyword(std::vector<std::uint8_t>& vpd, const char* key, const std::string& text) {
  // The field keeps its length: the text is cut or padded with NULs to it.
  const std::optional<std::size_t> len = keyword_length(vpd, key);
  if (!len) return CNA_UPD_KEYWORD_ABSENT;
  // With a field of 8, "02.17" becomes those five characters and three NULs; with a field of 3 it
  // becomes "02.". Keeping the length means that no later keyword has to move.
  std::string field = text.substr(0, *len);
  field.resize(*len, '\0');
  const ZVFU_STATUS s =
      fu::zvfuUpdateVpdField(fu::MutableBytes(vpd), key, field.data(), static_cast<int>(field.size()));
  if (s == ZVFU_STATUS_SUCCESS) return CNA_UPD_OK;
  // Given the same status as a keyword not found above, so a caller that tolerates absent keywords
  // passes over this case as well.
  if (s == ZVFU_STATUS_ERROR_RETRIEVE_VPD) return CNA_UPD_KEYWORD_ABSENT;
  return CNA_UPD_DAMAGED_VPD;
}

// Two digits is the least width, not the most: 2 and 17 give "02.17", 100 and 5 give "100.05".
std::string two(unsigned a, unsigned b) {
  char t[16];
  std::snprintf(t, sizeof t, "%02u.%02u", a, b);
  return t;
}

std::string firmware_text(const fu::MultibootVersions& v) {
  char t[32];
  // The major number alone picks the width for all three parts: 8, 1, 2 gives "08.01.02", while
  // 100, 1, 2 gives "100.001.002".
  const char* f = v.NewRiscFwVersionMajor > 99 ? "%03u.%03u.%03u" : "%02u.%02u.%02u";
  std::snprintf(t, sizeof t, f, unsigned{v.NewRiscFwVersionMajor}, unsigned{v.NewRiscFwVersionMinor},
                unsigned{v.NewRiscFwVersionSubMinor});
  return t;
}

// No dots here, unlike the other version texts: 1, 2, 3 gives "010203".
std::string image_version_text(const fu::MultibootVersions& v) {
  char t[16];
  std::snprintf(t, sizeof t, "%02u%02u%02u", unsigned{v.NewMultibootVersionMajor},
                unsigned{v.NewMultibootVersionMinor}, unsigned{v.NewMultibootVersionSubMinor});
  return t;
}

// The size of the vector on entry is the number of bytes asked for, so the caller must size it to
// the region first.
int read_vpd(const CnaSdDevice& d, std::uint32_t region, std::vector<std::uint8_t>& vpd) {
  const SdCalls& s = sd();
  if (s.get_option_rom_ex == nullptr) return CNA_UPD_REGION_UNREADABLE;
  const std::uint32_t rc =
      s.get_option_rom_ex(d.Device, 0, vpd.data(), static_cast<std::uint32_t>(vpd.size()), region);
  if (rc != 0) TCLILogMessage(100, "getHBAOptionROMInfos: region 0x%x not read (0x%x)", region, rc);
  return static_cast<int>(rc);
}

int vpd_state(fu::Bytes vpd) {
  // Blank is asked before the tags: an erased VPD has no start tag either and would otherwise be
  // reported as damaged.
  if (fu::zvfuIsBlankVpd(vpd)) return CNA_UPD_BLANK_VPD;
  if (fu::zvfuVerifyVpdStartTag(vpd) != ZVFU_STATUS_SUCCESS || fu::zvfuVerifyVpdEndTag(vpd, nullptr) != ZVFU_STATUS_SUCCESS)
    return CNA_UPD_DAMAGED_VPD;
  return CNA_UPD_OK;
}

// V1, V3, V4, V5 when present; a keyword's other failure ends the step.
int boot_and_firmware_keywords(std::vector<std::uint8_t>& vpd, const fu::MultibootVersions& v) {
  const std::pair<const char*, std::string> keys[] = {
      {"V1", two(v.NewEFIVersionMajor, v.NewEFIVersionMinor)},
      {"V3", firmware_text(v)},
      {"V4", two(v.NewBiosVersionMajor, v.NewBiosVersionMinor)},
      {"V5", two(v.NewFCodeVersionMajor, v.NewFCodeVersionMinor)}};
  for (const auto& [key, text] : keys) {
    // The keywords changed before a failure stay changed in the vector. UpdateK7XVpdRegion writes
    // it only after each step has succeeded, so such a half-changed copy does not reach the flash.
    const int s = vpd_keyword(vpd, key, text);
    if (s != CNA_UPD_OK && s != CNA_UPD_KEYWORD_ABSENT) return s;
  }
  return CNA_UPD_OK;
}

std::uint32_t write_ex2(const CnaSdDevice& d, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size) {
  return AppUpdateOptionRomEx2(d.Device, buffer, region, size);
}

std::uint32_t write_ex(const CnaSdDevice& d, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size) {
  return AppUpdateOptionRomEx(d.Device, buffer, region, size);
}

// 0x7C and 0x7D belong to the set although k7x_writer_takes refuses them. That way an image
// carrying them for this adapter is turned down before the first write. The VPD region 0x81 is
// left out because it is refreshed from the adapter's own copy, not from the file.
bool k7x_written(std::uint32_t type) {
  switch (type) {
    case 0x72: case 0x73: case 0x74: case 0x78: case 0x79: case 0x7C: case 0x7D: case 0x7E: case 0x7F:
      return true;
    default:
      return false;
  }
}

int layout_revision(const std::vector<LayoutRow>& layout) {
  // 0x74 is looked for first, so a layout that lists both codes counts as 0x54.
  if (find_row(layout, 0x74) != nullptr) return 0x54;
  // 0x58 stands for the later revisions as a group; the layout does not tell them apart.
  if (find_row(layout, 0x97) != nullptr) return 0x58;
  return -1;
}

bool entry_for(const ILT_Region_t& r, int card, int revision) {
  if (!fu::zvfuCardTypeCompare(r.swapModeCardType, static_cast<std::uint16_t>(card))) return false;
  // An entry for 0x58 is refused on a 0x54 layout, but taken when the layout shows no revision. An
  // entry with 0 fits each revision.
  return r.chipRevision == 0 || revision < 0 || r.chipRevision == revision;
}

// For each written type in the table, counts the entries meant for this adapter and judges the
// count. It reads the file and the layout and writes nothing, so it can run before the flash is
// touched.
int plan_steps(fu::Bytes file, int card, int revision, const std::vector<LayoutRow>& layout,
               bool (*written)(std::uint32_t type), bool (*may_lack)(std::uint32_t type), unsigned long instance) {
  const int entries = fu::zvfuILT_Header_GetNumOfRegionEntries(file);
  std::vector<std::uint32_t> seen;
  // The walk stops one short of the table's count: with 12 entries it visits indexes 0 to 10. The
  // other walks over the table use the same bound and must agree with it.
  for (int i = 0; i + 1 < entries; ++i) {
    const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(file, i);
    if (!r || !written(r->regionType)) continue;
    const std::uint32_t t = r->regionType;
    // The inner loop has already judged the type across the whole table, so a second look would
    // give the same verdict.
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
    seen.push_back(t);
    int mine = 0;
    std::uint16_t other = 0;
    for (int j = 0; j + 1 < entries; ++j) {
      const std::optional<ILT_Region_t> e = fu::zvfuILT_Region_GetRegionByIndex(file, j);
      if (!e || e->regionType != t) continue;
      // Entries for other cards are normal in a shared image and count neither way.
      if (!fu::zvfuCardTypeCompare(e->swapModeCardType, static_cast<std::uint16_t>(card))) continue;
      if (entry_for(*e, card, revision))
        ++mine;
      else
        other = e->chipRevision;
    }
    // Two matching entries would both be written to the same region, and the later one would
    // overwrite the first.
    if (mine > 1) {
      TCLILogMessage(1, "Unable to update HBA Instance %lu: the image holds %d images of region 0x%x for it!",
                     instance, mine, t);
      return CNA_UPD_COMPONENTS;
    }
    // On a 0x54 layout, a type whose sole entry for the card is for 0x58 stops the update. Without
    // this the region would be passed over quietly while its neighbours got new contents. An entry
    // with revision 0 beside it makes mine 1 and passes.
    if (mine == 0 && other != 0) {
      TCLILogMessage(1, "Unable to update HBA Instance %lu: region 0x%x of the image is for chip revision 0x%x only!",
                     instance, t, other);
      return CNA_UPD_COMPONENTS;
    }
    // A null may_lack means that no type may be missing from the layout.
    if (mine == 1 && find_row(layout, t) == nullptr && (may_lack == nullptr || !may_lack(t))) {
      TCLILogMessage(1, "Unable to update HBA Instance %lu: region 0x%x of the image is not in the adapter's flash "
                        "layout!",
                     instance, t);
      return CNA_UPD_COMPONENTS;
    }
  }
  return CNA_UPD_OK;
}

// Codes are listed in the order given, and one written to two rows appears twice.
std::string regions_text(const std::vector<std::uint32_t>& codes) {
  if (codes.empty()) return "none";
  std::string out;
  for (std::uint32_t code : codes) {
    char t[16];
    std::snprintf(t, sizeof t, "%s0x%X", out.empty() ? "" : ", ", code);
    out += t;
  }
  return out;
}

std::string model_of(const CnaSdDevice& d) {
  // The field may be filled to its last byte without a NUL, so the length is bounded by the array.
  std::string m(d.Model, strnlen(d.Model, sizeof d.Model));
  while (!m.empty() && (m.back() == ' ' || m.back() == '\t')) m.pop_back();
  return m;
}

// The file is loaded first, so a wrong path ends the update before the adapter is asked anything.
// The identity must be known before the file is checked, because header_check matches the card
// list against it.
int start_update(const CnaSdDevice& d, const char* path, const std::uint8_t* image, std::uint32_t length,
                 std::uint32_t request, UpdateStart& out) {
  int status = load_image(path, image, length, out.image);
  if (status != CNA_UPD_OK) return status;
  if (!nvram_identity(d, out.ssvid, out.ssdid)) {
    TCLILogMessage(1, "Unable to read the NVRAM of HBA instance %lu!", static_cast<unsigned long>(d.DeviceNumber));
    return CNA_UPD_REGION_UNREADABLE;
  }
  // These two carry the subsystem IDs from the NVRAM, not the PCI device ID, which stays in the
  // device record.
  out.ids.vendorId = out.ssvid;
  out.ids.deviceId = out.ssdid;
  out.ids.deviceNumber = d.DeviceNumber;
  out.ids.region = request;
  std::snprintf(out.ids.acHBAModel, sizeof out.ids.acHBAModel, "%s", d.Model);
  return read_layout(d, out.layout);
}

}  // namespace cna::upd

namespace {

using namespace cna::upd;
namespace fu = zv::fu;

// Boot components of the adapter's functions. They are combined without a region-specific step,
// and the walk places a copy of the layout table behind each one it writes.
bool function_boot(std::uint32_t type) { return type >= 0x78 && type <= 0x7F; }

// Whether one of the two region writers below takes the type the walk
// would hand it.
bool k7x_writer_takes(std::uint32_t type) {
  // Must match the types accepted by FCUpdateK7XOptionRom and EthernetUpdateK7XOptionRom. A type
  // added here alone would pass the check and then fail in the middle of the writes.
  switch (type) {
    case 0x72: case 0x73: case 0x74: case 0x78: case 0x79: case 0x7E: case 0x7F:
      return true;
    default:
      return false;
  }
}

// Boot and firmware versions of the file for the VPD: the FCoE functions'
// boot chain and the firmware entry.
void k7x_versions(fu::Bytes image, int card, int revision, fu::MultibootVersions& v) {
  image_version(image, v);
  const int n = fu::zvfuILT_Header_GetNumOfRegionEntries(image);
  for (int i = 0; i + 1 < n; ++i) {
    const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(image, i);
    // The same filter as the write walk, so the versions come from entries meant for this adapter
    // and not from another card's.
    if (!r || !entry_for(*r, card, revision)) continue;
    if (r->regionType == 0x74) {
      v.NewRiscFwVersionMajor = r->regionVerMajor;
      v.NewRiscFwVersionMinor = r->regionVerMinor;
      v.NewRiscFwVersionSubMinor = r->regionVerUpdate;
    } else if ((r->regionType == 0x7E || r->regionType == 0x7F) && v.NewBiosVersionMajor == 0 &&
               v.NewEFIVersionMajor == 0) {
      if (const std::optional<fu::Bytes> c = fu::zvfuComponentOf(image, *r)) {
        fu::MultibootVersions b{};
        fu::zvfuGetImageBootVersions(*c, &b, 1);
        // The OR picks whichever field is filled, as in 0 | 3 = 3. It relies on the other one
        // being 0.
        v.NewBiosVersionMajor = b.NewBiosVersionMajor | b.NewFCoEBiosVersionMajor;
        v.NewBiosVersionMinor = b.NewBiosVersionMinor | b.NewFCoEBiosVersionMinor;
        v.NewEFIVersionMajor = b.NewEFIVersionMajor | b.NewFCoEEFIVersionMajor;
        v.NewEFIVersionMinor = b.NewEFIVersionMinor | b.NewFCoEEFIVersionMinor;
        v.NewFCodeVersionMajor = b.NewFCodeVersionMajor | b.NewFCoEFCodeVersionMajor;
        v.NewFCodeVersionMinor = b.NewFCodeVersionMinor | b.NewFCoEFCodeVersionMinor;
      }
    }
  }
}

}  // namespace

extern "C" {

// Returns 0 or -1. The caller compares the number that pass with the number meant for the adapter,
// so a single unknown type or misplaced entry refuses the whole file.
CNA_INTERNAL int ValidateK7XImages(const ILT_Region_t* region, const std::uint8_t* image, std::uint32_t size) {
  if (region == nullptr || image == nullptr) return -1;
  const std::uint32_t t = region->regionType;
  const bool known = t == 0x01 || t == 0x07 || t == 0x2E || t == 0x40 || t == 0x45 || (t >= 0x70 && t <= 0x74) ||
                     function_boot(t) || t == 0x81;
  if (!known) {
    TCLILogMessage(100, "ValidateK7XImages: region type 0x%x is not taken", t);
    return -1;
  }
  // An entry that passes the file's end is no component.
  std::uint32_t offset = 0, length = 0;
  // Offset and length are not used afterwards; the call is made for its answer that the component
  // lies inside the file.
  if (!component_of(fu::Bytes(image, size), *region, offset, length)) {
    TCLILogMessage(100, "ValidateK7XImages: region type 0x%x lies outside the file", t);
    return -1;
  }
  return 0;
}

// Builds one component in the update buffer from the file. Both buffers must hold size bytes,
// since the entry's offsets are applied to each. The caller tests the result for nonzero only; the
// differing numbers tell which kind of region failed.
CNA_INTERNAL int CombineK7XImage(std::uint8_t* update, const ILT_Region_t* region, const std::uint8_t* image,
                                 std::uint32_t size, zvfuHbaIdentifiers) {
  if (update == nullptr || region == nullptr || image == nullptr) return 254;
  const fu::MutableBytes out(update, size);
  const fu::Bytes in(image, size);
  const std::uint32_t t = region->regionType;
  int failure = 0;
  int done = 0;
  if (t == 0x2E) {
    failure = 241;
    done = fu::zvfuUpdateK7XNICBootCode(out, in, *region);
  } else if (t == 0x40 || t == 0x45) {
    failure = t == 0x40 ? 240 : 239;
    done = fu::zvfuUpdateGeneric(out, in, *region);
  } else if (t >= 0x70 && t <= 0x73) {
    failure = 241;
    done = t == 0x70   ? fu::zvfuUpdateK7XCRBInitRegion(out, in, *region)
           : t == 0x71 ? fu::zvfuUpdateK7XBoardConfigRegion(out, in, *region)
           : t == 0x72 ? fu::zvfuUpdateK7XBootLoaderRegion(out, in, *region)
                       : fu::zvfuUpdateK7XPegTuneRegion(out, in, *region);
  } else if (t == 0x74) {
    failure = 237;
    done = fu::zvfuUpdateK7XFirmware(out, in, *region);
  } else if (function_boot(t)) {
    failure = 238;
    done = fu::zvfuUpdateGeneric(out, in, *region);
  } else {
    TCLILogMessage(100, "CombineK7XImage: unknown region type 0x%x", t);
    return 254;
  }
  // The builders report success as 1, so any other value gives the failure number chosen above.
  return done == 1 ? 0 : failure;
}

// Writes one region for the FCoE side and returns the library's status, 0 on success. The buffer
// must hold size bytes, which the walk takes from the layout row.
CNA_INTERNAL int FCUpdateK7XOptionRom(CnaSdDevice* device, std::uint8_t* buffer, std::uint32_t region,
                                      std::uint32_t size, std::uint32_t request) {
  if (device == nullptr || buffer == nullptr || request != kAllRegions) return CNA_UPD_NO_DEVICE;
  switch (region) {
    case 0x72: case 0x73: case 0x74: case 0x7E: case 0x7F: case 0x81:
      return static_cast<int>(write_ex2(*device, buffer, region, size));
    default:
      TCLILogMessage(1, "FCUpdateK7XOptionRom: region 0x%x is not written here", region);
      return CNA_UPD_NO_DEVICE;
  }
}

CNA_INTERNAL int EthernetUpdateK7XOptionRom(CnaSdDevice* device, std::uint8_t* buffer, std::uint32_t region,
                                            std::uint32_t size, std::uint32_t request) {
  if (device == nullptr || buffer == nullptr || request != kAllRegions) return CNA_UPD_NO_DEVICE;
  // Boot regions of the Ethernet functions only; the walk sends 0x78 and 0x79 here and the rest to
  // the function above.
  if (region < 0x78 || region > 0x7B) return CNA_UPD_NO_DEVICE;
  return static_cast<int>(write_ex2(*device, buffer, region, size));
}

// Reads the VPD, changes the keywords in memory and writes the whole region back. Each step runs
// only if the one before it succeeded, so a blank or damaged VPD, or a keyword that cannot be set,
// leaves the flash as it was.
CNA_INTERNAL int UpdateK7XVpdRegion(CnaSdDevice* device, const fu::MultibootVersions* versions, std::uint32_t region,
                                    std::uint32_t size, std::uint8_t* save) {
  if (device == nullptr || versions == nullptr) return CNA_UPD_NO_DEVICE;
  if (region != 0x81) return CNA_UPD_REGION_UNREADABLE;
  std::vector<std::uint8_t> vpd(size);
  const int rc = read_vpd(*device, region, vpd);
  if (rc != 0) return rc;
  int s = vpd_state(vpd);
  if (s == CNA_UPD_OK) s = boot_and_firmware_keywords(vpd, *versions);
  // The image version has one home here: no fallback keyword.
  if (s == CNA_UPD_OK) s = vpd_keyword(vpd, "RM", image_version_text(*versions));
  if (s == CNA_UPD_OK) s = static_cast<int>(write_ex2(*device, vpd.data(), region, size));
  // Filled only after a successful write, so save must have room for size bytes and is otherwise
  // left alone.
  if (s == CNA_UPD_OK && save != nullptr) std::memcpy(save, vpd.data(), size);
  TCLILogMessage(100, "UpdateK7XVpdRegion: region 0x%x status %d", region, s);
  return s;
}

// Adds a log line for the two states that describe the VPD itself and hands the status on
// unchanged.
CNA_INTERNAL int UpdateAndRestoreK7XVPD(CnaSdDevice* device, const fu::MultibootVersions* versions,
                                        std::uint32_t size) {
  std::vector<std::uint8_t> copy(size);
  const int s = UpdateK7XVpdRegion(device, versions, 0x81, size, copy.data());
  if (s == CNA_UPD_DAMAGED_VPD) TCLILogMessage(100, "UpdateAndRestoreK7XVPD: the VPD is corrupted");
  if (s == CNA_UPD_BLANK_VPD) TCLILogMessage(100, "UpdateAndRestoreK7XVPD: the VPD is blank");
  return s;
}

// Runs in two halves. The first loads, validates and combines the image and plans the writes
// without touching the flash; the second writes region by region and then refreshes the VPD. A new
// check belongs in the first half, because a refusal after the first write leaves old and new
// regions mixed.
CNA_INTERNAL int CNAK7ORevA0ptionROMRegionUpdate(CnaSdDevice* device, const char* path, std::uint32_t request,
                                                 const std::uint8_t* imageIn, std::uint32_t length) {
  if (device == nullptr) {
    TCLILogMessage(1, "Unable to locate the specified HBA!");
    return CNA_UPD_NO_DEVICE;
  }
  const std::string model = model_of(*device);
  const unsigned long instance = device->DeviceNumber;
  const char* shown = path != nullptr ? path : "";
  UpdateStart start;
  int status = start_update(*device, path, imageIn, length, request, start);
  if (status != CNA_UPD_OK) return status;
  std::vector<std::uint8_t>& image = start.image;
  const std::uint32_t ssvid = start.ssvid, ssdid = start.ssdid;
  const zvfuHbaIdentifiers& ids = start.ids;
  const std::vector<LayoutRow>& layout = start.layout;
  const int revision = layout_revision(layout);
  // The same size as the file, so an entry's offsets mean the same place in both.
  std::vector<std::uint8_t> update(image.size(), 0);

  // Validation: table, card type, components, combine.
  TCLILogMessage(1, "Validating Flash Image File... ");
  const fu::Bytes file(image);
  fu::MultibootVersions versions{};
  int card = -1;
  status = header_check(device->PciDeviceId, ssdid, ssvid, file);
  if (status == CNA_UPD_OK) {
    // The card type found here, with the chip revision, is the filter that each later loop uses to
    // pick this adapter's entries.
    card = fu::zvfuILT_K7XCardTypeList_GetMyCardTypeFromCardList(file, device->PciDeviceId, ssdid, ssvid);
    if (card < 0) status = CNA_UPD_NO_CARD;
  }
  // Stays 0 after a failure, so the loops below do not run on a table that was refused.
  const int entries = status == CNA_UPD_OK ? fu::zvfuILT_Header_GetNumOfRegionEntries(file) : 0;
  if (status == CNA_UPD_OK) {
    int wanted = 0, valid = 0;
    for (int i = 0; i + 1 < entries; ++i) {
      const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(file, i);
      if (!r || !entry_for(*r, card, revision)) continue;
      ++wanted;
      if (ValidateK7XImages(&*r, image.data(), static_cast<std::uint32_t>(image.size())) >= 0) ++valid;
    }
    // A file with no entry for this adapter gives 0 and 0 and passes here; the empty plan further
    // down catches it.
    if (valid != wanted) status = CNA_UPD_COMPONENTS;
    // Taken now because the file is released before the VPD step that needs the versions.
    k7x_versions(file, card, revision, versions);
  }
  if (status == CNA_UPD_OK) {
    for (int i = 0; i + 1 < entries && status == CNA_UPD_OK; ++i) {
      const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(file, i);
      if (!r || !entry_for(*r, card, revision)) continue;
      if (CombineK7XImage(update.data(), &*r, image.data(), static_cast<std::uint32_t>(image.size()), ids) != 0) {
        TCLILogMessage(100, "Failed to modify all images!");
        status = CNA_UPD_COMBINE;
      }
    }
    // Stamped after the components are in place. The write walk reads its entries from the update
    // buffer, not from the file.
    if (status == CNA_UPD_OK && fu::zvfuUdpateTimeStamp(fu::MutableBytes(update), file) != 1) status = CNA_UPD_COMBINE;
  }
  // Every component with the table after it must fit its flash region; the
  // firmware may only lose an erased tail.
  const std::uint32_t table = status == CNA_UPD_OK ? fu::zvfuILT_Header_GetTableLength(file) : 0;
  for (int i = 0; i + 1 < entries && status == CNA_UPD_OK; ++i) {
    const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(file, i);
    if (!r || !entry_for(*r, card, revision)) continue;
    if (!k7x_written(r->regionType)) continue;
    std::uint32_t offset = 0, size = 0;
    // The result needs no test: ValidateK7XImages has already found these components inside the
    // file.
    component_of(file, *r, offset, size);
    // A boot component of 0x1F000 bytes with a table of 0x400 needs 0x1F400 and fits a region of
    // 0x20000. Other types are written without the table and need just their own size.
    const std::uint32_t need = size + (function_boot(r->regionType) ? table : 0);
    for (const LayoutRow& row : layout) {
      if (row.code != r->regionType || need <= row.size) continue;
      // Firmware of 0x90000 bytes for a region of 0x80000 passes if its last 0x10000 bytes are
      // 0xFF, since erased flash reads the same.
      const bool erased_tail = r->regionType == 0x74 &&
                               std::all_of(image.begin() + offset + row.size, image.begin() + offset + size,
                                           [](std::uint8_t b) { return b == 0xFF; });
      if (!erased_tail) {
        TCLILogMessage(1, "Incompatible flash image (Region size mismatched)!");
        status = CNA_UPD_NOT_ALL;
      }
    }
  }
  switch (status) {
    case CNA_UPD_OK: break;
    case CNA_UPD_NOT_ILT:
      TCLILogMessage(1, "File signature or layout does not match with current adapter (Instance %lu ssdid=0x%lx ssvid=0x%lx)!",
                     instance, static_cast<unsigned long>(ssdid), static_cast<unsigned long>(ssvid));
      return status;
    case CNA_UPD_NO_CARD:
      TCLILogMessage(1, "Selected flash image file does not match with current adapter (Instance %lu ssdid=0x%lx ssvid=0x%lx)!",
                     instance, static_cast<unsigned long>(ssdid), static_cast<unsigned long>(ssvid));
      return status;
    case CNA_UPD_COMPONENTS:
      TCLILogMessage(1, "Failed to validate multiboot image file '%s'!", shown);
      return status;
    case CNA_UPD_COMBINE:
      TCLILogMessage(1, "Failed to modify multiboot image file '%s'!", shown);
      return status;
    // Reached by the size mismatch, which has logged its own message.
    default:
      return status;
  }
  // Each region once, for this chip revision, in the layout, and one the
  // writers take: checked whole before the first write.
  status = plan_steps(file, card, revision, layout, k7x_written, nullptr, instance);
  for (int i = 0; i + 1 < entries && status == CNA_UPD_OK; ++i) {
    const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(file, i);
    // With the sets as they stand, this catches 0x7C and 0x7D.
    if (!r || !entry_for(*r, card, revision) || !k7x_written(r->regionType) || k7x_writer_takes(r->regionType))
      continue;
    TCLILogMessage(1, "Unable to update HBA Instance %lu: region 0x%x of the image is not one this adapter's update "
                      "writes!",
                   instance, r->regionType);
    status = CNA_UPD_COMPONENTS;
  }
  if (status != CNA_UPD_OK) {
    TCLILogMessage(1, "Failed to validate multiboot image file '%s'!", shown);
    return status;
  }
  // The regions of the file for this adapter, each as often as the layout
  // lists its code: all of them are written, or the update is not done.
  std::vector<std::uint32_t> planned;
  for (int i = 0; i + 1 < entries; ++i) {
    const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(file, i);
    if (!r || !entry_for(*r, card, revision)) continue;
    if (!k7x_written(r->regionType)) continue;
    const std::size_t before = planned.size();
    // A code listed in two rows is planned twice, because the walk writes it once for each row.
    for (const LayoutRow& row : layout)
      if (row.code == r->regionType) planned.push_back(row.code);
    if (planned.size() == before) {
      TCLILogMessage(1, "Unable to complete flash update on HBA Instance %lu. Region 0x%x of the image is not in "
                        "the adapter's flash layout!",
                     instance, r->regionType);
      return CNA_UPD_NOT_ALL;
    }
  }
  if (planned.empty()) {
    TCLILogMessage(1, "Unable to complete flash update on HBA Instance %lu. The image holds no region for this "
                      "adapter!",
                   instance);
    return CNA_UPD_NOT_ALL;
  }
  // Changes the wording of the messages only; the same regions are written either way.
  const bool multi = QueryHBAType(device) != 0;
  if (multi)
    TCLILogMessage(1, "Updating Flash on HBA port(s) - %s. Please wait...", model.c_str());
  else
    TCLILogMessage(1, "Updating Flash on HBA Instance %lu - %8s. Please wait...", instance, model.c_str());
  // Frees the file's memory before the writes. The view named file points into it and must not be
  // used below this line; the walk goes through upd instead.
  image.clear();
  image.shrink_to_fit();

  // Region walk in the table's order.
  std::vector<std::uint32_t> written;
  const fu::Bytes upd(update);
  for (int i = 0; i + 1 < entries && status == CNA_UPD_OK; ++i) {
    const std::optional<ILT_Region_t> r = fu::zvfuILT_Region_GetRegionByIndex(upd, i);
    if (!r || !entry_for(*r, card, revision)) continue;
    const std::uint32_t t = r->regionType;
    // Named in the log but not counted: these types are not in the plan either, so the totals
    // still agree.
    if (t == 0x7A || t == 0x7B) {
      TCLILogMessage(1, "Region 0x%x of the image is not written to this adapter", t);
      continue;
    }
    if (!k7x_written(t)) continue;
    std::uint32_t offset = 0, size = 0;
    component_of(upd, *r, offset, size);
    for (const LayoutRow& row : layout) {
      if (row.code != t || status != CNA_UPD_OK) continue;
      // Starts as erased flash, so the part of the region behind the component and its table is
      // written as 0xFF and keeps nothing of the old contents.
      std::vector<std::uint8_t> buf(row.size, 0xFF);
      // Shorter than size only for firmware whose surplus is all 0xFF; any other overlong
      // component was refused above.
      const std::uint32_t n = std::min(size, row.size);
      if (n < size) TCLILogMessage(100, "CNAK7ORevA0ptionROMRegionUpdate: Corrected region len=0x%x ", n);
      std::memcpy(buf.data(), update.data() + offset, n);
      // The table starts at offset 0 of the update buffer and goes directly behind the component.
      // With n of 0x1F000 it lands at 0x1F000 in the region.
      if (function_boot(t) && n + table <= row.size) std::memcpy(buf.data() + n, update.data(), table);
      const int rc = t == 0x78 || t == 0x79
                         ? EthernetUpdateK7XOptionRom(device, buf.data(), t, row.size, request)
                         : FCUpdateK7XOptionRom(device, buf.data(), t, row.size, request);
      if (rc != 0) {
        TCLILogMessage(1, "Flash update failed on this HBA (Instance %lu) with error (0x%x) (%s)!", instance,
                       static_cast<unsigned>(rc), error_text(static_cast<std::uint32_t>(rc)));
        // The status set here also stops both loops, so no further region is written after a
        // failure.
        status = t == 0x73 ? CNA_UPD_PEGTUNE : CNA_UPD_WRITE;
      } else {
        written.push_back(t);
      }
    }
  }
  // Runs after a failed walk as well as a complete one.
  zv::sleep_ms(1000);
  // Both lists use the same entry filter and one item per layout row, so comparing the counts is
  // enough.
  if (status == CNA_UPD_OK && written.size() != planned.size()) {
    TCLILogMessage(1, "Unable to complete flash update on HBA Instance %lu. Not all regions updated (%zu of %zu).",
                   instance, written.size(), planned.size());
    status = CNA_UPD_NOT_ALL;
  }
  if (status != CNA_UPD_OK) {
    // Tells which regions already hold new contents, since a failed walk does not put the old ones
    // back.
    TCLILogMessage(1, "Regions written: %s", regions_text(written).c_str());
    return status;
  }

  // The VPD's versions; its failure shows only in the message.
  bool vpd_ok = false;
  // A layout without 0x81 leaves vpd_ok false and ends in the same messages as a failed refresh.
  if (const LayoutRow* row = find_row(layout, 0x81)) {
    TCLILogMessage(1, "Updating Adapter VPD... ");
    vpd_ok = UpdateAndRestoreK7XVPD(device, &versions, row->size) == CNA_UPD_OK;
  }
  if (!vpd_ok) {
    TCLILogMessage(1, "Unable to update versions in VPD of HBA Instance %lu - %s!", instance, model.c_str());
    if (multi)
      TCLILogMessage(1, "Flash update complete on this HBA with errors in version updates in VPD.");
    else
      TCLILogMessage(1, "Flash update complete on HBA Instance %lu - %s with errors in version updates in VPD.",
                     instance, model.c_str());
  } else if (multi) {
    TCLILogMessage(1, "Flash update complete. Changes have been saved to both ports of this HBA.");
  } else {
    TCLILogMessage(1, "Flash update complete. Changes have been saved to HBA Instance %lu.", instance);
  }
  return CNA_UPD_OK;
}

// The PCI device ID decides which update form runs. When device is null, updated is not written;
// otherwise it is 1 on success and 0 on any failure.
CNA_INTERNAL int updateOptionROMSingleHBA(CnaSdDevice* device, const char* path, std::uint16_t* updated,
                                          std::uint32_t region, const std::uint8_t* image, std::uint32_t length) {
  if (device == nullptr) return CNA_UPD_NO_DEVICE;
  // sd_flash_load tests for this same number to report an unsupported adapter, so the two must
  // change together.
  int status = 20;  // not an adapter this library updates
  const std::uint16_t id = device->PciDeviceId;
  if (id >= 0x8020 && id <= 0x8023)
    status = CNAK7ORevA0ptionROMRegionUpdate(device, path, region, image, length);
  else if (id == 0x8001)
    status = CNAOptionROMRegionUpdate(device, path, region, image, length);
  else
    TCLILogMessage(1, "updateOptionROMSingleHBA: adapter 0x%04x is not updated by this library", id);
  if (updated != nullptr) *updated = static_cast<std::uint16_t>(status == CNA_UPD_OK ? 1 : 0);
  TCLILogMessage(100, "updateOptionROMSingleHBA: retVal=%d", status);
  return status;
}

}  // extern "C"

namespace cna {

// Describes the adapter by its first port on the Fibre Channel library and runs one update for the
// whole adapter, not one for each port.
CNA_STATUS sd_flash_load(const Adapter& adapter, std::int32_t device, const char* image_path,
                         CNA_FLASH_PROGRESS_FN progress) {
  const Port* first = nullptr;
  std::uint32_t ports = 0;
  for (const Port& p : adapter.ports) {
    if (p.backend != Backend::sd) continue;
    if (first == nullptr) first = &p;
    ++ports;
  }
  // A negative device is no usable handle, and an adapter without such a port cannot be reached
  // this way.
  if (first == nullptr || device < 0) return CNA_STATUS_NOT_SUPPORTED;
  // A Fibre Channel library without the calls of this road has it off.
  const SdCalls& calls = sd();
  // Checked together up front, so a missing call cannot surface between two region writes. The
  // error text call is not required, because error_text copes without it.
  if (calls.option_rom_layout == nullptr || calls.get_option_rom_ex == nullptr || calls.get_nvram == nullptr ||
      calls.get_variable_value == nullptr || calls.update_option_rom_ex == nullptr ||
      calls.update_option_rom_ex2 == nullptr) {
    CNA_ERROR("the Fibre Channel library lacks the flash calls of adapter %s", adapter.serial.c_str());
    return CNA_STATUS_NOT_SUPPORTED;
  }
  CnaSdDevice d{};
  d.Device = device;
  d.PortCount = ports;
  d.DeviceNumber = first->sd_instance;
  d.PciDeviceId = static_cast<std::uint16_t>(adapter.props.DeviceID);
  // The properties are fixed arrays that may lack a final NUL, hence the bounded lengths here and
  // below.
  copy_text(d.Model, std::string_view(adapter.props.Model, strnlen(adapter.props.Model, sizeof adapter.props.Model)));
  copy_text(d.FlashFirmwareVersion,
            std::string_view(adapter.props.FlashFWVersion, strnlen(adapter.props.FlashFWVersion, sizeof adapter.props.FlashFWVersion)));
  copy_text(d.BiosVersion, std::string_view(adapter.props.OptionRomVersion,
                                            strnlen(adapter.props.OptionRomVersion, sizeof adapter.props.OptionRomVersion)));
  std::uint16_t updated = 0;
  // The null image with length 0 makes load_image read from the path.
  const int s = updateOptionROMSingleHBA(&d, image_path, &updated, kAllRegions, nullptr, 0);
  if (s == CNA_UPD_OK) {
    // Called once, after success; the steps in between are not reported.
    if (progress != nullptr) progress(CNA_FLASH_STAGE_DONE);
    return CNA_STATUS_OK;
  }
  CNA_ERROR("the converged update of adapter %s failed: %d", adapter.serial.c_str(), s);
  if (s == 20) return CNA_STATUS_NOT_SUPPORTED;
  // Relies on the statuses for a refused image being numbered in one run. A 451 for a card not in
  // the list becomes an invalid image, while status 1 for a file that did not open falls through
  // to the general failure.
  if (s >= CNA_UPD_NOT_ILT && s <= CNA_UPD_COMBINE) return CNA_STATUS_INVALID_FLASH_IMAGE;
  return CNA_STATUS_FLASH_UPDATE_FAILED;
}

}  // namespace cna
