/*
 * Reads, prints and rewrites a 48-byte record at the start of one flash region. Readers load the
 * region through read_memo_region and accept it through isCorrectFlashMemoBlockSignature.
 * UpdateFlashMemoBlockRegion loads it under the adapter lock, lets UpdateFlashMemoBlockData patch
 * the bytes in memory, then writes the region back whole. The display functions choose plain text
 * or XML by the global bXmlOutPut, and in XML the main header, the adapter's element and the
 * closing status must come in that order. Results are integer codes with 0 for success, and
 * callers pick their message from the code.
 */
#include "optrom/reports.h"
#include "optrom/memo.h"

#include <strings.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/flowsupport.h"
#include "optrom/fwcheck.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "xml/xml.h"
#include "zv/bytes.h"
#include "zv/clock.h"

namespace {

constexpr int kLog = 100;
constexpr int kBlock = sizeof(SFlashMemoBlock);
// Twelve 32-bit words are the 48 bytes of kBlock; the checksum runs over exactly these.
constexpr int kWords = 12;
constexpr int kNoDevice = 8;
constexpr int kNotSupported = 7;
constexpr int kNoMemo = 35;
// GetAdapterFlashMemoBlock returns this for a failed region read, RetrieveFFVVersionFromAdapter
// for a size that is zero or could not be queried.
constexpr int kNoRegion = 37;
// Not only a failed allocation: a region under 48 bytes and a null output block give this code
// too.
constexpr int kNoMemory = 115;
constexpr int kUpdateFailed = 526;

struct Tool {
  const char* id;
  const char* name;
};
constexpr Tool kTools[] = {
    {"ZCLI", "Meridane CLI"},
    {"ZGUI", "Meridane GUI"},
    {"ZMFG", "Manufacturing Tool"},
    {"ZVFS", "DOS Flash Update Utility"},
    {"KTRA", "Platform Management Firmware"},
    {"NWOB", "UEFI Flash Tool"},
    {"GUXE", "UEFI Firmware Management Protocol Driver"},
    {"DASR", "ESXi Plugin"},
    {"YMOT", "Flash Update Library"},
    {"ZVFL", "Flash Update Tool"},
};
// Indexed by month minus one. The longest entry, "Sept.", needs six bytes with its terminator and
// so fits the 8-byte buffers used here.
constexpr const char* kMonths[12] = {"Jan.", "Feb.", "Mar.", "Apr.", "May",   "June",
                                     "July", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."};

// The readers and the writer both take the region from here, so they agree on where the block
// lives.
std::uint32_t memo_region(const SDMDevice* device) {
  return CoreGetKXCType(device) == 24 ? FLASH_MEMO_REGION_CHIP24 : FLASH_MEMO_REGION;
}

// The output has no length argument: it must hold the model, a possible "-S" and the terminator.
// The callers here pass 64 bytes.
void model_of(const SDMDevice* device, char* out) {
  // The extra zero byte terminates a model that fills its whole field.
  char raw[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(raw, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  StripEndWhiteSpace(raw, out);
  if (isSUNHBA(device) && std::strstr(out, "-S") == nullptr) std::strcat(out, "-S");
}

void printf_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void printf_line(const char* fmt, ...) {
  // A longer line is cut at 511 characters.
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  tcfxPrint(line);
}

// The text or, in XML mode, a status message that ends the report.
void fail_text(const char* text) {
  if (bXmlOutPut != 0)
    XML_EmitStatusMessage(1, text, 0, 0, 1);
  else
    tcfxPrint(text);
}

// The six MBI characters of the adapter's firmware area, or false.
bool adapter_mbi(SDMDevice* device, char (&mbi)[7]) {
  // The buffer is zeroed and the call is given a length of 6, which leaves the seventh byte for
  // the terminator. A version of fewer than six characters counts as unread.
  std::memset(mbi, 0, sizeof mbi);
  return RetrieveMBIVersionFromAdapter(device, mbi, 6) == 0 && std::strlen(mbi) == 6;
}

// The adapter's MBI version as shown, or false. Chips of type 12 and below
// give it dotted already (from the firmware image), later ones as the six
// digits of their VPD.
bool shown_mbi(SDMDevice* device, char (&text)[65]) {
  std::memset(text, 0, sizeof text);
  if (CoreGetKXCType(device) <= 12)
    return RetrieveFirmwareMBImageVersionFromAdapter(device, text, sizeof text) == 0 && text[0] != '\0';
  char mbi[7];
  if (!adapter_mbi(device, mbi)) return false;
  // The six characters are paired without conversion: "140203" becomes "14.02.03".
  std::snprintf(text, sizeof text, "%c%c.%c%c.%c%c", mbi[0], mbi[1], mbi[2], mbi[3], mbi[4], mbi[5]);
  return true;
}

// The MBI version read from the adapter, then the status that ends the
// report; an HBA element opened for the port is closed before it.
void show_adapter_mbi(SDMDevice* device, bool hba_open) {
  char mbi[65];
  // A failed read is still reported, as N/A; in XML the closing status then also carries 1.
  // Nothing is returned, so the caller cannot tell the two cases apart.
  const bool read = shown_mbi(device, mbi);
  if (bXmlOutPut != 0) {
    zvxml::Line().markup("<MBIVer>").value(read ? mbi : "N/A").markup("</MBIVer>").emit();
    if (hba_open) XML_EmitHBAFooter(device);
    XML_EmitStatusMessage(read ? 0 : 1, read ? nullptr : "N/A", 0, 0, 1);
    return;
  }
  printf_line("MBI Version   : %s", read ? mbi : "N/A");
}

// In XML this opens the adapter's element, which the caller has to close with XML_EmitHBAFooter
// before the final status.
void port_header(SDMDevice* device) {
  if (bXmlOutPut != 0) {
    XML_EmitHBAHeader(device);
    return;
  }
  char model[64] = "", serial[64] = "";
  model_of(device, model);
  GetAdapterSerialNo(device, serial);
  tcfxPrint("---------------------------");
  printf_line("%s (SN %s) ", model, serial);
  printf_line("Port %d Instance %d", GetPortIndex(device), static_cast<int>(device->DeviceNumber));
  tcfxPrint("---------------------------");
}

// The memo region read whole, each step's status kept apart: the callers
// answer a failed size query and a failed read differently.
struct MemoRead {
  int size_status = 0;  // the size query's
  bool empty = false;   // a region of no bytes, nothing read
  int memory = 0;       // 115 when the image could not be had
  int read_status = 0;  // the region read's
  bool ok() const { return size_status == 0 && !empty && memory == 0 && read_status == 0; }
};

// Stops at the first step that fails, leaving the later fields at 0, so callers must test them in
// order. On success the image has the region's full size, which may still be less than a block;
// callers check that themselves.
MemoRead read_memo_region(SDMDevice* device, std::vector<std::uint8_t>& image) {
  MemoRead r;
  const std::uint32_t region = memo_region(device);
  std::uint32_t size = 0;
  r.size_status = GetOptionROMRegionSize(device, region, &size);
  if (r.size_status != 0) return r;
  if (size == 0) {
    r.empty = true;
    return r;
  }
  try {
    // The size comes from the adapter, so an allocation that fails is turned into a status instead
    // of an exception leaving the C interface.
    image.assign(size, 0);
  } catch (const std::bad_alloc&) {
    r.memory = kNoMemory;
    return r;
  }
  r.read_status = zv::optrom::read_region(device, image.data(), size, region);
  return r;
}

}  // namespace

namespace zv::optrom {

// Compares at most four characters, so the unterminated tool_id field can be passed directly. Case
// is ignored: "dasr" gives "ESXi Plugin".
const char* memo_tool_name(const char* toolId) {
  for (const Tool& t : kTools)
    if (strncasecmp(toolId, t.id, 4) == 0) return t.name;
  return "Unknown";
}

// Mode 1 prints the family version alone, mode 0 the full record, and other modes just the MBI
// version.
void print_memo_block(const SFlashMemoBlock& b, int mode) {
  const bool xml = bXmlOutPut != 0;
  // Only the three bytes that get printed decide; a version with nothing but its fourth byte set
  // counts as absent.
  const bool has_ffv = b.ffv_ver[0] != 0 || b.ffv_ver[1] != 0 || b.ffv_ver[2] != 0;
  // Shared with the lambda below, which captures it by reference: the text must be formatted here
  // before each call to line.
  char value[96];
  // Flash bytes (the build date) go into the document escaped.
  const auto line = [&](const char* label, const char* tag) {
    if (xml)
      zvxml::Line().markupf("<%s>", tag).value(value).markupf("</%s>", tag).emit();
    else
      printf_line("%s: %s", label, value);
  };
  if (mode == 1) {
    // With no family version recorded, mode 1 shows the MBI version under the family label, while
    // mode 0 leaves the family line out.
    const std::uint8_t* v = has_ffv ? b.ffv_ver : b.mbi_ver;
    std::snprintf(value, sizeof value, "%d.%02d.%02d", v[0], v[1], v[2]);
    line("Family FW Version ", "FamilyFwVer");
    return;
  }
  if (mode == 0 && has_ffv) {
    std::snprintf(value, sizeof value, "%d.%02d.%02d", b.ffv_ver[0], b.ffv_ver[1], b.ffv_ver[2]);
    line("Family FW Version ", "FamilyFwVer");
  }
  // The parts are numbers, not characters, and the last two are padded: 14, 2, 3 prints as
  // 14.02.03.
  std::snprintf(value, sizeof value, "%d.%02d.%02d", b.mbi_ver[0], b.mbi_ver[1], b.mbi_ver[2]);
  line("MBI Version       ", "MBIVer");
  if (mode != 0) return;
  // The date field has no terminator, so its parts are copied out by length: four characters of
  // year, two of month, two of day.
  const std::string year(b.bld_time, 4), month_digits(b.bld_time + 4, 2), day(b.bld_time + 6, 2);
  // Digits "04" give 4 and so "Apr.". Non-digits, such as erased 0xFF bytes, parse as 0, for which
  // the month lookup returns an empty name.
  int month = static_cast<int>(std::strtol(month_digits.c_str(), nullptr, 10));
  if (month > 12) month = 1;
  char name[8];
  GetAbbreviationNameOfMonth(month, name, sizeof name);
  std::snprintf(value, sizeof value, xml ? "%s %s %s" : "%s %s, %s", name, day.c_str(), year.c_str());
  line("MBI Build Date    ", "MBIBuildDate");
  std::snprintf(value, sizeof value, "%s", memo_tool_name(b.tool_id));
  line("Flash Tool ID     ", "ToolId");
  std::snprintf(value, sizeof value, "%d.%02d.%02d.%02d", b.tool_ver[0], b.tool_ver[1], b.tool_ver[2], b.tool_ver[3]);
  line("Flash Tool Version", "ToolVer");
  char upd[8];
  // The month byte comes from flash unchecked; a value outside 1 to 12 leaves the name empty and
  // the rest of the line still prints.
  GetAbbreviationNameOfMonth(b.upd_month, upd, sizeof upd);
  std::snprintf(value, sizeof value, "%02d:%02d:%02d %s %02d, %04d", b.upd_hour, b.upd_min, b.upd_sec, upd, b.upd_day,
                static_cast<int>(b.upd_year));
  line("Last Update Time  ", "LastUpdateTime");
}

}  // namespace zv::optrom

extern "C" {

// Adds the words as little-endian values modulo 2^32; the stored checksum is chosen to bring the
// total to 0. For example 1, 2 and 0xFFFFFFFD wrap to 0 and pass.
int VerifyChecksum32Bit(const std::uint8_t* words, int length, int count) {
  if (words == nullptr) return 17;
  // The product is taken in 64 bits so a huge count cannot overflow past the check. It also
  // guarantees that the reads in the loop stay inside the buffer.
  if (count <= 0 || length < 0 || static_cast<std::int64_t>(count) * 4 > length) return FW_RESULT_SHORT;
  std::uint32_t sum = 0;
  for (int i = 0; i < count; ++i) {
    std::uint32_t w = 0;
    zv::read_le<std::uint32_t>({words, static_cast<std::size_t>(length)}, 4u * i, w);
    sum += w;
  }
  return sum == 0 ? 0 : FW_RESULT_BAD_CHECKSUM;
}

// Returns 1 on the signature alone, for which four bytes suffice. A caller that goes on to use the
// other fields must check for 48 bytes itself.
int isCorrectFlashMemoBlockSignature(const std::uint8_t* block, int length) {
  if (block == nullptr || length < 4) return 0;
  // Assembled byte by byte, so the host's byte order and the buffer's alignment do not matter: 46
  // 4D 42 53 in flash gives 0x53424D46.
  const std::uint32_t sig = std::uint32_t{block[0]} | (std::uint32_t{block[1]} << 8) |
                            (std::uint32_t{block[2]} << 16) | (std::uint32_t{block[3]} << 24);
  if (sig != FLASH_MEMO_SIGNATURE) {
    TCLILogMessage(kLog, "isCorrectFlashMemoBlockSignature: No signature found");
    return 0;
  }
  // A wrong sum is logged and tolerated: the next rewrite computes a new one.
  const int rc = VerifyChecksum32Bit(block, length, kWords);
  // A buffer shorter than a block is not summed; the log then shows 0 beside the short status.
  const std::uint32_t sum = length >= kBlock ? VerifyChecksum32(block, kBlock, kWords) : 0;
  TCLILogMessage(kLog, "isCorrectFlashMemoBlockSignature: checksum status=%d, sum=0x%x", rc, sum);
  return 1;
}

// Edits a private copy and stores it into region at the very end, so a failure leaves the caller's
// bytes as they were. With null versions the recorded versions and build date stay, and only the
// tool, the time and the checksum change.
int UpdateFlashMemoBlockData(SDMDevice* device, std::uint8_t* region, std::uint32_t length,
                             const MultibootVersions* versions) {
  if (device == nullptr) return -1;
  if (region == nullptr || length == 0) {
    TCLILogMessage(kLog, "UpdateFlashMemoBlockData: Unable to allocate memory!");
    return kNoMemory;
  }
  // The block needs its 48 bytes; a smaller region cannot hold it.
  if (length < static_cast<std::uint32_t>(kBlock)) return kNoMemory;
  std::vector<std::uint8_t> work;
  try {
    work.assign(region, region + length);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const std::span<std::uint8_t> w{work.data(), work.size()};
  SFlashMemoBlock b{};
  if (isCorrectFlashMemoBlockSignature(work.data(), static_cast<int>(length)) == 1) {
    std::memcpy(&b, work.data(), kBlock);
    TCLILogMessage(kLog, "UpdateFlashMemoBlockData: FFV %d.%d.%d.%d MBI %d.%d.%d tool %.4s", b.ffv_ver[0],
                   b.ffv_ver[1], b.ffv_ver[2], b.ffv_ver[3], b.mbi_ver[0], b.mbi_ver[1], b.mbi_ver[2], b.tool_id);
  } else {
    // Without a signature the entire region is reset to 0xFF, not just the block, so nothing
    // behind byte 48 survives. With one, those bytes are kept.
    std::memset(work.data(), 0xFF, work.size());
    zv::write_le<std::uint32_t>(w, offsetof(SFlashMemoBlock, signature), FLASH_MEMO_SIGNATURE);
    zv::write_le<std::uint32_t>(w, offsetof(SFlashMemoBlock, length), kWords);
    zv::write_le<std::uint32_t>(w, offsetof(SFlashMemoBlock, version), 3);
    std::memcpy(&b, work.data(), kBlock);
  }
  if (versions != nullptr) {
    b.mbi_ver[0] = versions->NewMultibootVersionMajor;
    b.mbi_ver[1] = versions->NewMultibootVersionMinor;
    b.mbi_ver[2] = versions->NewMultibootVersionSubMinor;
    b.ffv_ver[0] = versions->NewFFVVersionMajor;
    b.ffv_ver[1] = versions->NewFFVVersionMinor;
    // Build goes before sub-minor: the display prints the first three bytes, so the sub-minor
    // number is stored but not shown there.
    b.ffv_ver[2] = versions->NewFFVVersionBuild;
    b.ffv_ver[3] = versions->NewFFVVersionSubMinor;
    if (b.ffv_ver[0] == 0 && b.ffv_ver[1] == 0 && b.ffv_ver[2] == 0)
      TCLILogMessage(kLog, "UpdateFlashMemoBlockData: FFV version not found");
    char date[16];
    // The remainders hold the fields to four, two and two digits, giving the eight characters the
    // block has room for. The copy below leaves the terminator behind.
    std::snprintf(date, sizeof date, "%04d%02d%02d", versions->NewImageBuildYear % 10000,
                  versions->NewImageBuildMonth % 100, versions->NewImageBuildDay % 100);
    std::memcpy(b.bld_time, date, 8);
  }
  std::memcpy(b.tool_id, "DASR", 4);
  const std::uint8_t tool_ver[4] = {2, 2, 0, 0};
  std::memcpy(b.tool_ver, tool_ver, 4);
  const std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  std::tm tm{};
  // If the local time cannot be had, the stamp already in the block stays, while the tool fields
  // are still replaced.
  const bool timed = localtime_r(&now, &tm) != nullptr;
  if (timed) {
    b.upd_month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    b.upd_day = static_cast<std::uint8_t>(tm.tm_mday);
    b.upd_hour = static_cast<std::uint8_t>(tm.tm_hour);
    b.upd_min = static_cast<std::uint8_t>(tm.tm_min);
    b.upd_sec = static_cast<std::uint8_t>(tm.tm_sec);
  }
  // Must precede the year: that is written straight into the copy, and this would put the old
  // value from b back over it.
  std::memcpy(work.data(), &b, kBlock);
  // The full year, wrapped to its 16 bits.
  if (timed) zv::write_le<std::uint16_t>(w, offsetof(SFlashMemoBlock, upd_year), static_cast<std::uint16_t>(tm.tm_year + 1900));
  // Has to follow the last change to the block, since a field altered afterwards would no longer
  // match the sum.
  ComputeChecksum32(work.data(), kBlock, 12, 1);
  std::memcpy(region, work.data(), length);
  return 0;
}

// Rewrites the region even though only its first 48 bytes are edited, so the image must be read
// successfully before anything is written.
int UpdateFlashMemoBlockRegion(SDMDevice* device, const MultibootVersions* versions) {
  if (device == nullptr) return kNoDevice;
  const std::uint32_t region = memo_region(device);
  std::uint32_t size = 0;
  if (int rc = GetOptionROMRegionSize(device, region, &size); rc != 0) return rc;
  // Nothing to write is no success: the caller learns the block was not kept.
  if (size == 0) return 36;
  std::vector<std::uint8_t> image;
  try {
    image.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // The block is a part of the region: the rest is written back as read.
  const zvsettings::AdapterLock lock(device);
  // The lock is taken before the read and held until the function returns, so another holder
  // cannot change the region between the read and the write.
  if (!lock.held()) return 36;
  if (int rc = zv::optrom::read_region(device, image.data(), size, region); rc != 0) return rc;
  if (int rc = UpdateFlashMemoBlockData(device, image.data(), size, versions); rc != 0) return rc;
  if (bXmlOutPut == 0) tcfxDiagnosticsPrint("Updating Adapter Flash Memo Block... ");
  std::uint16_t reset = 0;
  const SDMGT_STATUS status = AppUpdateOptionRomEx3(device, image.data(), region, size, &reset);
  // An image that is written but not yet active counts as success; callers are not told that a
  // restart is pending.
  if (status == SDMGT_NONE || status == SDMGT_UPDATED_NOT_ACTIVATED) {
    if (bXmlOutPut == 0) tcfxPrint("Success");
    return 0;
  }
  if (bXmlOutPut == 0) tcfxPrint("Failed");
  printf_line("Flash update failed on this HBA (Instance %d) with error (0x%x) (%s)!%s",
              static_cast<int>(device->DeviceNumber), static_cast<unsigned>(status), SDGetErrorString(status),
              zv::optrom::kPartImage);
  // The library's own status appears only in the printed message; the caller gets this one code
  // for any failed write.
  return kUpdateFailed;
}

// Copies the block out only when signature and size both hold; on an error the caller's block is
// untouched.
int GetAdapterFlashMemoBlock(SDMDevice* device, SFlashMemoBlock* block) {
  if (device == nullptr) return kNoDevice;
  if (CoreGetKXCType(device) < 24) return kNotSupported;
  std::vector<std::uint8_t> image;
  const MemoRead r = read_memo_region(device, image);
  if (r.size_status != 0) return r.size_status;
  // A region of no bytes returns success without filling the block, so callers must zero it first,
  // as DisplayAdapterFlashMemoBlock does.
  if (r.empty) return 0;
  if (r.memory != 0) return r.memory;
  if (r.read_status != 0) return kNoRegion;
  if (isCorrectFlashMemoBlockSignature(image.data(), static_cast<int>(image.size())) != 1 ||
      image.size() < static_cast<std::size_t>(kBlock))
    return kNoMemo;
  // Checked last, so with a null block an adapter without a record still answers kNoMemo.
  if (block == nullptr) return kNoMemory;
  std::memcpy(block, image.data(), kBlock);
  return 0;
}

// With a buffer and a positive length the result is terminated and cut to fit; a month outside 1
// to 12 gives an empty string. Month 3 gives "Mar.".
char* GetAbbreviationNameOfMonth(int month, char* buffer, int length) {
  if (buffer == nullptr) return nullptr;
  if (length <= 0) return buffer;
  std::memset(buffer, 0, static_cast<std::size_t>(length));
  if (month >= 1 && month <= 12) std::snprintf(buffer, static_cast<std::size_t>(length), "%s", kMonths[month - 1]);
  return buffer;
}

int DisplayAdapterFlashMemoBlock(SDMDevice* device, int mode) {
  if (device == nullptr) {
    const char* text = "No compatible HBA(s) found in current system !";
    zv::optrom::status_report(1, text, 0, 1, 1);
    return kNoDevice;
  }
  char model[64] = "";
  model_of(device, model);
  const int instance = static_cast<int>(device->DeviceNumber);
  char text[256];
  // Comes before the branches below, because each of them emits elements or a status into the
  // document. The null-device exit above asks status_report for its own header and footer instead.
  if (bXmlOutPut != 0) XML_EmitMainHeader();
  // These chips have no record to read, yet mode 2 can still answer from the adapter itself. It
  // returns 0 even if the version shows as N/A, and no adapter element is open to be closed.
  if (CoreGetKXCType(device) < 24) {
    if (mode == 2) {
      show_adapter_mbi(device, false);
      return 0;
    }
    std::snprintf(text, sizeof text, "Command not supported with current HBA %d %s!", instance, model);
    fail_text(text);
    return kNotSupported;
  }
  SFlashMemoBlock b{};
  const int rc = GetAdapterFlashMemoBlock(device, &b);
  if (rc != 0) {
    // Mode 2 needs only the MBI version, so the adapter is asked directly. The reason the record
    // was unavailable is still returned, although a version may have been printed.
    if (mode == 2) {
      port_header(device);
      show_adapter_mbi(device, true);
      return rc;
    }
    // Failures not named here, such as a failed size query or region read, end in the flash layout
    // message.
    if (rc == kNoMemo)
      std::snprintf(text, sizeof text, "HBA %d %s does not appear to have family firmware version.", instance, model);
    else if (rc == kNotSupported)
      std::snprintf(text, sizeof text, "Command not supported with current HBA %d %s!", instance, model);
    else if (rc == kNoMemory)
      std::snprintf(text, sizeof text, "Unable to allocate memory!");
    else
      std::snprintf(text, sizeof text, "Unable to read flash layout table of HBA %d %s!", instance, model);
    fail_text(text);
    return rc;
  }
  port_header(device);
  if (bXmlOutPut != 0) tcfxPrint("<FlashRecord>");
  zv::optrom::print_memo_block(b, mode);
  if (bXmlOutPut != 0) {
    tcfxPrint("</FlashRecord>");
    // Closes the element port_header opened; the status that ends the document must come after it.
    XML_EmitHBAFooter(device);
    XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  }
  return 0;
}

// A nonzero fallback substitutes the adapter's MBI version, but only when the region was read and
// holds no valid block. Failed reads return their status without trying it.
int RetrieveFFVVersionFromAdapter(SDMDevice* device, char* buffer, int size, int fallback) {
  if (device == nullptr) return kNoDevice;
  if (CoreGetKXCType(device) < 24) return kNoMemo;
  std::vector<std::uint8_t> image;
  const MemoRead r = read_memo_region(device, image);
  // A size that cannot be had (or is 0) is no region; a failed read keeps
  // its own status.
  if (r.size_status != 0 || r.empty) return kNoRegion;
  if (r.memory != 0) return r.memory;
  if (r.read_status != 0) return r.read_status;
  if (isCorrectFlashMemoBlockSignature(image.data(), static_cast<int>(image.size())) == 1 &&
      image.size() >= static_cast<std::size_t>(kBlock)) {
    // Bytes 16 to 18 are the first three of ffv_ver, an offset the header asserts. With a null or
    // zero-sized buffer the call still returns 0, so it can serve as a test for the record.
    if (buffer != nullptr && size > 0)
      std::snprintf(buffer, static_cast<std::size_t>(size), "%d.%02d.%02d", image[16], image[17], image[18]);
    return 0;
  }
  if (fallback == 0) return kNoMemo;
  char mbi[7] = "";
  const int status = RetrieveMBIVersionFromAdapter(device, mbi, 6);
  if (status == 0 && buffer != nullptr && size > 0)
    std::snprintf(buffer, static_cast<std::size_t>(size), "%c%c.%c%c.%c%c", mbi[0], mbi[1], mbi[2], mbi[3], mbi[4],
                  mbi[5]);
  return status;
}

int DisplayFFVVersionFromAdapter(SDMDevice* device) {
  // No device or an older chip is passed over silently with 0, not reported as an error.
  if (device == nullptr || CoreGetKXCType(device) < 24) return 0;
  char version[256] = "";
  // The fallback is on, so the version printed may be the adapter's MBI version when there is no
  // record.
  const int rc = RetrieveFFVVersionFromAdapter(device, version, sizeof version, 1);
  if (rc != 0) {
    char model[64] = "";
    model_of(device, model);
    char text[256];
    std::snprintf(text, sizeof text, "Unable to read FFV version of HBA instance %d %s",
                  static_cast<int>(device->DeviceNumber), model);
    // The document of a version that could not be read fails with its words.
    if (bXmlOutPut != 0)
      XML_EmitStatusMessage(1, text, 0, 1, 1);
    else
      printf_line("%s", text);
    return rc;
  }
  // In XML the emitter's own result becomes the return value.
  if (bXmlOutPut != 0) return XML_EmitDisplayHbaFFVVersion(device, version, 1, 1);
  tcfxPrint(version);
  return 0;
}

}  // extern "C"
