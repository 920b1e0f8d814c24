// The iSCSI factory defaults and parameters of the converged boards, the
// firmware control block built from the factory defaults, and their
// manufacturing-mode wrappers.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cnaflash/fwarea/template.h"
#include "core/templatetext.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/textfiles.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/board/boardbytes.h"
#include "mfgcfg/board/boardcfg.h"
#include "mfgcfg/board/feature.h"
#include "mfgcfg/mpi/table.h"
#include "mfgcfg/regions/iscsi.h"
#include "mfgcfg/zmfg.h"
#include "optrom/flowsupport.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/updatenvram.h"

namespace {

using zvmfg::get32;
using zvmfg::put32;
using zvmpi::say;

// The board region is only read here, for the IDs and the MAC table. The other three are rewritten
// whole with AppUpdateOptionRomEx2, so a buffer must hold the full region and not just the record
// at its start.
constexpr std::uint32_t kBoardRegion = 0x71;
constexpr std::uint32_t kDefaultsRegion = 0x6F;
constexpr std::uint32_t kControlRegion = 0x69;
constexpr std::uint32_t kParametersRegion = 0x65;

constexpr std::uint32_t kDefaultsSignature = 0x5555AAAA;
// 6176 is 0x20 + 4 * 1536: a 32-byte header and room for four port blocks, of which the first two
// are copied to the control block. It is a multiple of 4, so the 32-bit word sum covers the record
// to its last byte.
constexpr std::uint32_t kDefaultsRecord = 6176;
constexpr std::uint32_t kParametersRecord = 2048;
constexpr std::uint32_t kPortBlock = 1536;
constexpr std::uint32_t kPortBlockAt[2] = {0x20, 0x620};
constexpr std::uint32_t kControlPortAt[2] = {0, 0x8000};
// The end of port 2's block: 0x8000 + 0x600 = 0x8600 (34304) bytes. A control region shorter than
// that is refused before any write.
constexpr std::uint32_t kControlNeeded = 0x8000 + kPortBlock;
constexpr std::uint32_t kNameField = 224;
// Two names per port block, at 0x100 and 0x400 inside it: 0x20 + 0x100 = 0x120, and 0x620 + 0x400
// = 0xA20. Because they lie inside the blocks that populate copies, names derived in the record
// also reach the control block.
constexpr std::uint32_t kNameAt[4] = {0x120, 0x420, 0x720, 0xA20};
constexpr const char* kNameSuffix[4] = {"4", "4s", "5", "5s"};
// The two MAC fields are 0x400 apart. The checksum at 0x7FE takes the last two bytes of the
// 2048-byte record, so both MACs are part of the sum it seals.
constexpr std::uint32_t kParamMacAt[2] = {0x1D0, 0x5D0};
constexpr std::uint32_t kParamChecksumAt = 0x7FE;
// The product's naming authority in its iSCSI names: a fixed public text.
constexpr const char* kNamingAuthority = "com.zelvor";

constexpr int kDefaultsFailure = 1900;
constexpr int kParametersFailure = 1901;
constexpr int kControlFailure = 1902;
constexpr int kAllFailure = 360;
// The board configuration in flash fails its checksum.
constexpr int kBoardChecksum = 12;

// Where a layout keeps the board's IDs and MAC table.
struct BoardLayout {
  // image is the least number of bytes the board region must have, and also the length its
  // checksum is taken over. ssvid and ssdid are byte offsets of 16-bit values, low byte first;
  // macs is handed to mac_of_slot as the table's place.
  std::uint32_t image;
  std::uint32_t ssvid;
  std::uint32_t ssdid;
  std::uint32_t macs;
};
constexpr BoardLayout kK7xBoard = {zvboard::kK7xImage, 0x1A0, 0x1A2, zvboard::kK7xMacTable};
constexpr BoardLayout kBirchBoard = {zvboard::kBirchImage, 0x1810, 0x1812, zvboard::kBirchMacTable};

bool k7x(int chip) { return chip == 16 || chip == 17 || chip == 18; }
bool birch_or_cedar(int chip) { return chip == 21 || chip == 24 || chip == 26; }

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Unsigned addition wraps modulo 2^32, which the checksum relies on: a sealed record adds up to
// exactly 0. With length 10 the words at 0 and 4 are added and the last two bytes are skipped,
// since 8 + 4 is past the end.
std::uint32_t word_sum32(const std::uint8_t* b, std::uint32_t length) {
  std::uint32_t sum = 0;
  for (std::uint32_t at = 0; at + 4 <= length; at += 4) sum += get32(b + at);
  return sum;
}

std::uint16_t word_sum16(const std::uint8_t* b, std::uint32_t length) {
  std::uint16_t sum = 0;
  // The operands are promoted to int, so the cast after each addition brings the sum back to
  // modulo 65536.
  for (std::uint32_t at = 0; at + 2 <= length; at += 2) sum = static_cast<std::uint16_t>(sum + get16(b + at));
  return sum;
}

// The separate declaration carries the printf attribute, which lets the compiler check the
// arguments against the format. GCC does not take the attribute after the declarator of a
// definition.
void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void progress(const char* format, ...) {
  if (bXmlOutPut != 0) return;
  // Longer text is cut at 639 characters by vsnprintf. In XML mode the function has already
  // returned, so progress lines stay out of that output.
  char text[640];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  tcfxPrint(text);
}

constexpr const char* kSuccess = "Successful, please reboot for the change to take effect.";

void success() {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(0, nullptr, 1, 1, 1);
  else
    tcfxPrint(kSuccess);
}

void virtual_port_message(const SDMDevice* port) {
  const std::uint8_t* w = port->DevicePortProperty.WWN;
  say("Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1], w[2],
      w[3], w[4], w[5], w[6], w[7]);
}

// A region in a buffer of its size, released on every path out.
struct Region {
  // Used in two steps: a size query fills size, then allocate makes a buffer of that size. The
  // destructor frees data, so copying is deleted; a copy would free the same buffer twice.
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  Region() = default;
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  ~Region() {
    if (data != nullptr) CoreFree(data);
  }
  // The upper limit keeps the cast to int from turning negative. A region reported with size 0
  // fails here too, and the callers answer that with 115. Call it once per object, since a second
  // call would overwrite data without freeing the first buffer. Bytes that no later step sets go
  // to flash as the fill value.
  bool allocate(std::uint8_t fill) {
    if (size == 0 || size > 0x7FFFFFFFu) return false;
    data = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
    if (data != nullptr) std::memset(data, fill, size);
    return data != nullptr;
  }
};

// What the update's messages name.
struct Target {
  // instance and model stay 0 and empty until open_board fills them, so message is of use only
  // after that point. defaults chooses the wording, and in open_board also which status a failed
  // board size query answers.
  SDMDevice* port;
  const char* path;
  int instance;
  char model[64];
  bool defaults;  // factory defaults, else parameters
};

// The write's status a 1900-1902 message shows; partly: a region of the
// update was written before the failing one.
void message(const Target& t, int rc, SDMGT_STATUS written, bool partly = false) {
  // The %lu formats below need an unsigned long, while the %d ones take t.instance itself.
  const auto ul = static_cast<unsigned long>(t.instance);
  const char* what = t.defaults ? "ISCSI Factory Defaults" : "ISCSI Parameters Defaults";
  switch (rc) {
    case 1: say("Cannot open default/template file!"); break;
    case 5:
    case 35: say("Incorrect %s file for HBA instance %lu - %s!", what, ul, t.model); break;
    case 6: say("Input file (%s) has incorrect size!", t.path); break;
    case 7: say("This feature is not supported on this HBA (Instance %d - %s)!", t.instance, t.model); break;
    case 11: say("Incorrect file for HBA instance %lu - %s (ssvid or ssvid)!", ul, t.model); break;
    case 13: say("Selected file (%s) appears to be corrupted!", t.path); break;
    case 14: say("Selected file has incorrect checksum (%s)!", t.path); break;
    case 15: say("Selected file has invalid data (%s)!%s", t.path, zvtemplate::refusal_note().c_str()); break;
    case 36: say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", ul, t.model); break;
    case 80: say("Specified HBA serial number is invalid (HBA instance %lu)!", ul); break;
    case 115: say("Unable to allocate memory!"); break;
    case 194:
      // Both texts take the same two arguments in the same order, which a change to either format
      // has to keep.
      say(t.defaults ? "Unable to find iSCSI Factory Defaults template file for HBA instance %lu - %s!"
                     : "Unable to find iSCSI Paramters template file for HBA instance %lu - %s!",
          ul, t.model);
      break;
    case kDefaultsFailure:
    case kParametersFailure:
    case kControlFailure:
      say("Unable to update %s of HBA %d. Error 0x%x (%s)!%s", t.defaults ? "iSCSI Facotry Defaults" : "iSCSI Parameters",
          t.instance, static_cast<unsigned>(written), SDGetErrorString(written), zv::optrom::part_image(partly));
      break;
    // Codes without a case of their own read as a file read error. A new result code therefore
    // needs a case here, or its own text where it arises, as open_board does for kBoardChecksum.
    default: say("Unable to read file %s (Read error) !", t.path);
  }
}

// Steps shared by the four updates up to the board configuration copy: 0
// with the copy, or the result to answer (its message already given).
int open_board(Target& t, bool birchFlow, std::vector<std::uint8_t>& board) {
  SDMDevice* port = t.port;
  if (port == nullptr) {
    say("Unable to locate the specified HBA!");
    return 8;
  }
  if (isVirtualPortHBA(port) != 0) {
    virtual_port_message(port);
    return 286;
  }
  // Set before the first refusal that names the board, since the messages below print both
  // instance and model.
  t.instance = static_cast<int>(port->DeviceNumber);
  if (birchFlow) {
    const std::string held = zvmfg::held_model(port);
    std::snprintf(t.model, sizeof t.model, "%s", held.c_str());
  } else {
    zvmpi::model_text(port, t.model, sizeof t.model);
  }
  const int chip = CoreGetKXCType(port);
  // Each flow takes its own chip types: 16, 17 and 18 without birchFlow, 21, 24 and 26 with it.
  // This also settles which BoardLayout fits the image read further down.
  if (birchFlow ? !birch_or_cedar(chip) : !k7x(chip)) {
    say("This feature is not supported on this HBA (Instance %d - %s)!", t.instance, t.model);
    return 121;
  }
  std::uint16_t revision = 0;
  if (!birchFlow && isAdapterSupported(port, &revision) == 0) {
    say("Option is unsupported with selected HBA (Instance %d - %s)!", t.instance,
        zvmfg::held_model(port).c_str());
    return 7;
  }
  int fileSize = 0;
  // A null path counts as a file that cannot be opened. The file is looked at before any flash
  // region is read, so a wrong path costs no flash access.
  const int fileRc = t.path == nullptr ? 1 : zvcore::bounded_file_size(t.path, zvcore::kLargestDataFile, &fileSize);
  if (fileRc == 1) {
    say("Unable to open file '%s' for reading!", t.path != nullptr ? t.path : "");
    return 1;
  }
  if (fileRc == 13) {
    say("Selected file (%s) appears to be corrupted!", t.path);
    return 13;
  }
  const BoardLayout& layout = birchFlow ? kBirchBoard : kK7xBoard;
  Region region;
  int rc = GetOptionROMRegionSize(port, kBoardRegion, &region.size);
  if (rc != 0) {
    // A failed size query answers its own status in the Birch parameters flow and 36 in the other
    // three; the user sees the same text either way.
    if (birchFlow && !t.defaults) {
      say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
          static_cast<unsigned long>(t.instance), t.model);
      return rc;
    }
    message(t, 36, SDMGT_NONE);
    return 36;
  }
  // The board's IDs and MAC table are read from a whole image only.
  if (region.size < layout.image) {
    TCLILogMessage(100, "iSCSI regions: board configuration of %u bytes is shorter than its %u-byte image",
                   region.size, layout.image);
    message(t, 13, SDMGT_NONE);
    return 13;
  }
  if (!region.allocate(0)) {
    message(t, 115, SDMGT_NONE);
    return 115;
  }
  rc = zv::optrom::read_region(port, region.data, region.size, kBoardRegion);
  if (rc != 0) {
    say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
        static_cast<unsigned long>(t.instance), t.model);
    return rc;
  }
  // The copy outlives the Region, which is freed when this function returns. It holds exactly
  // layout.image bytes, the range the checksum covers, even when the flash region is larger.
  board.assign(region.data, region.data + layout.image);
  // The board configuration in flash is what is broken, not the file.
  const bool sound = birchFlow ? ValidateBirchBrdConfigChecksum(board.data(), layout.image, zvboard::kBirchChecksumAt) == 0
                               : ValidateBrdConfigChecksum(board.data(), layout.image) == 0;
  if (!sound) {
    TCLILogMessage(100, "Checksum Calculation Error.");
    say("Incorrect checksum in the board configuration of HBA instance %lu - %s!",
        static_cast<unsigned long>(t.instance), t.model);
    return kBoardChecksum;
  }
  return 0;
}

// A region's size and a buffer of it, refused when shorter than what the
// flow reads and writes in it: 0, or the result.
int region_buffer(const Target& t, std::uint32_t code, std::uint32_t needed, std::uint8_t fill, Region& region) {
  // A result other than 0 has already been reported, so callers return it without calling message
  // again. With needed 0 the length test lets any size through, and the caller judges region.size
  // itself; update_defaults does this for the control region to answer 1902 instead of 13.
  const int rc = GetOptionROMRegionSize(t.port, code, &region.size);
  if (rc != 0) {
    message(t, 36, SDMGT_NONE);
    return 36;
  }
  if (region.size < needed) {
    TCLILogMessage(100, "iSCSI regions: region 0x%X of %u bytes is shorter than its %u-byte record", code, region.size,
                   needed);
    message(t, 13, SDMGT_NONE);
    return 13;
  }
  if (!region.allocate(fill)) {
    message(t, 115, SDMGT_NONE);
    return 115;
  }
  return 0;
}

void mac_text(const std::uint8_t mac[6], char* out, std::size_t size) {
  // Twelve hex digits and the terminator take 13 bytes; the caller's buffer has 16.
  std::snprintf(out, size, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// Compares the signature first, then the record's two IDs with the board's. The checksum is logged
// but not judged, because the K7X and Birch flows run this before they seal the record.
bool defaults_valid(const std::uint8_t* record, const std::uint8_t* board, const BoardLayout& layout) {
  if (record == nullptr || board == nullptr) return false;
  const std::uint32_t signature = get32(record);
  const std::uint16_t ssvid = get16(record + 0x18);
  const std::uint16_t ssdid = get16(record + 0x1A);
  const std::uint16_t boardVid = get16(board + layout.ssvid);
  const std::uint16_t boardDid = get16(board + layout.ssdid);
  // The version is stored with its leading number last: bytes 3, 2, 1 from 0x1C on are logged as
  // 1.2.3.
  TCLILogMessage(100, "iSCSI factory defaults: signature %08X, checksum %08X, ssdid %04X, ssvid %04X, version %u.%u.%u",
                 signature, get32(record + 4), ssdid, ssvid, record[0x1E], record[0x1D], record[0x1C]);
  TCLILogMessage(100, "iSCSI factory defaults: board ssvid %04X, ssdid %04X", boardVid, boardDid);
  if (signature != kDefaultsSignature) {
    TCLILogMessage(100, "[ERROR] Invalid Signature %08X", signature);
    return false;
  }
  if (ssvid != boardVid) {
    TCLILogMessage(100, "[ERROR] Invalid SSVID %04X", ssvid);
    return false;
  }
  if (ssdid != boardDid) {
    TCLILogMessage(100, "[ERROR] Invalid SSDID %04X", ssdid);
    return false;
  }
  return true;
}

// Reads both pointers without a null test, so the two exported callers filter missing input first.
// It judges nothing and answers 1 for whatever it has logged.
int parameters_valid(const std::uint8_t* record, const std::uint8_t* board, const BoardLayout& layout) {
  std::uint8_t mac[6];
  for (int port = 0; port < 2; ++port) {
    const std::uint8_t* m = record + kParamMacAt[port];
    std::memcpy(mac, m, 6);
    TCLILogMessage(100, "iSCSI parameters: port %d MAC %02X:%02X:%02X:%02X:%02X:%02X", port + 1, mac[0], mac[1],
                   mac[2], mac[3], mac[4], mac[5]);
  }
  TCLILogMessage(100, "iSCSI parameters: checksum %04X, board ssvid %04X, ssdid %04X", get16(record + kParamChecksumAt),
                 get16(board + layout.ssvid), get16(board + layout.ssdid));
  return 1;
}

void derive_names(std::uint8_t* record, const std::uint8_t* board, const BoardLayout& layout) {
  if (record == nullptr || board == nullptr) return;
  std::uint8_t mac[6];
  // This loop only logs the eight slots; the names below fetch their MAC again.
  for (std::uint32_t slot = 0; slot < 8; ++slot) {
    zvboard::mac_of_slot(board, layout.macs, slot, mac);
    TCLILogMessage(100, "MAC-%u : %02X:%02X:%02X:%02X:%02X:%02X", slot, mac[0], mac[1], mac[2], mac[3], mac[4],
                   mac[5]);
  }
  TCLILogMessage(100, "iSCSI factory defaults version %u.%u.%u", record[0x1E], record[0x1D], record[0x1C]);
  for (int n = 0; n < 4; ++n) {
    // Names 0 and 1 use slot 4, names 2 and 3 slot 5. If slot 4 holds 00:11:22:33:44:55, the first
    // two become iqn.2000-04.com.zelvor:kxc8214.001122334455.4 and the same text ending in .4s.
    zvboard::mac_of_slot(board, layout.macs, n < 2 ? 4 : 5, mac);
    char hex[16];
    mac_text(mac, hex, sizeof hex);
    // The field starts zeroed and is copied at its full 224 bytes, so a longer name from the input
    // file leaves no tail behind the new one.
    char name[kNameField] = {};
    std::snprintf(name, sizeof name, "iqn.2000-04.%s:kxc8214.%s.%s", kNamingAuthority, hex, kNameSuffix[n]);
    std::memcpy(record + kNameAt[n], name, kNameField);
    TCLILogMessage(100, "iSCSI name %d: %s", n, name);
  }
}

void derive_macs(std::uint8_t* record, const std::uint8_t* board, const BoardLayout& layout) {
  if (record == nullptr || board == nullptr) return;
  // Slot 4 goes to the field at 0x1D0 and slot 5 to 0x5D0, written straight into the record over
  // whatever the file supplied. The checksum has to be computed after this.
  for (int port = 0; port < 2; ++port)
    zvboard::mac_of_slot(board, layout.macs, 4 + static_cast<std::uint32_t>(port), record + kParamMacAt[port]);
}

bool populate(const std::uint8_t* record, std::uint8_t* block, std::uint32_t size) {
  if (record == nullptr || block == nullptr) return false;
  // Both blocks land whole or neither does.
  if (size < kControlNeeded) {
    TCLILogMessage(100, "iSCSI control block: %u bytes cannot hold the port block at 0x%X", size, kControlPortAt[1]);
    return false;
  }
  // Record bytes 0x20-0x61F go to 0-0x5FF and 0x620-0xC1F to 0x8000-0x85FF. The gap between them
  // keeps the caller's fill. The record's length is not passed, so the caller must supply at least
  // 0xC20 bytes.
  for (int port = 0; port < 2; ++port)
    std::memcpy(block + kControlPortAt[port], record + kPortBlockAt[port], kPortBlock);
  return true;
}

// Checks port, file and board, lays the file over a 0xFF-filled region buffer, puts the board's
// names into the record and seals it. The control block is then built from the sealed record, and
// the two regions are written, factory defaults first. Up to those writes a failure leaves flash
// unchanged.
int update_defaults(SDMDevice* port, const char* path, bool birchFlow) {
  Target t{port, path, 0, "", true};
  std::vector<std::uint8_t> board;
  int rc = open_board(t, birchFlow, board);
  if (rc != 0) return rc;
  Region defaults;
  rc = region_buffer(t, kDefaultsRegion, kDefaultsRecord, 0xFF, defaults);
  if (rc != 0) return rc;
  // The result is kept in rc and not tested at once. The record steps below work on the buffer in
  // memory, and the rc test ahead of the writes stops the flow. A later 13 or 14 replaces the
  // file's own code.
  rc = updateBufferFromHex32File(port, path, defaults.data, static_cast<int>(defaults.size), kDefaultsRegion);
  // The names and checksum are worked out on a copy of the first 6176 bytes. What the region holds
  // beyond them stays in defaults.data and is written back with it.
  std::vector<std::uint8_t> record(defaults.data, defaults.data + kDefaultsRecord);
  Region control;
  if (!birchFlow) {
    if (IsIscsiFactoryDefaultsValid(record.data(), board.data()) == 0) rc = 13;
    DeriveIqnInfoFromBrdConfig(record.data(), board.data());
    std::memcpy(defaults.data, record.data(), kDefaultsRecord);
    // The compute call clears bytes 4-7 of the record itself before summing, then put32 stores the
    // result there. The names must already be in place, since they lie inside the summed range.
    put32(record.data() + 4, ComputeIscsiFactoryDefaultsChecksum(record.data(), kDefaultsRecord));
    // Brings the sealed record into the buffer that is written. Without it the region would go to
    // flash without the new checksum.
    std::memcpy(defaults.data, record.data(), kDefaultsRecord);
    if (IsIscsiFactoryDefaultsValid(record.data(), board.data()) == 0) rc = 13;
    if (ValidateIscsiFactoryDefaultsChecksum(record.data(), kDefaultsRecord) != 0) {
      TCLILogMessage(100, "Checksum Calculation Error.");
      rc = 14;
    }
  } else {
    if (IsBirchIscsiFactoryDefaultsValid(record.data(), board.data()) == 0) rc = 13;
    // Unlike the K7X branch, this one derives and seals nothing once the file step or the validity
    // check has failed. The code that failed is then the one reported.
    if (rc == 0) {
      DeriveIqnInfoFromBirchBrdConfig(record.data(), board.data());
      put32(record.data() + 4, ComputeBirchIscsiFactoryDefaultsChecksum(record.data(), kDefaultsRecord));
      std::memcpy(defaults.data, record.data(), kDefaultsRecord);
      if (ValidateBirchIscsiFactoryDefaultsChecksum(record.data(), kDefaultsRecord) != 0) {
        TCLILogMessage(100, "Checksum Calculation Error.");
        rc = 14;
      }
    }
  }
  // The control block is built before anything is written: a region that
  // cannot take both port blocks stops the update with nothing written.
  if (rc == 0) {
    // A region the layout lacks is said by the lookup, once.
    if (const int missing = region_buffer(t, kControlRegion, 0, 0xFF, control); missing != 0) return missing;
    // The Birch step reports a buffer that is too small through its result. The K7X step returns
    // nothing, so its branch below compares the size before calling it.
    if (birchFlow &&
        PopulateBirchIFCBfromIscsiFactoryDefaults(record.data(), control.data, control.size) != 0)
      rc = kControlFailure;
    if (rc == 0 && !birchFlow) {
      if (control.size < kControlNeeded)
        rc = kControlFailure;
      else
        PopulateIFCBfromIscsiFactoryDefaults(record.data(), control.data, control.size);
    }
  }
  // Nothing has been written yet, so a 1902 from here shows SDMGT_NONE as its write status.
  if (rc != 0) {
    message(t, rc, SDMGT_NONE);
    return rc;
  }
  progress("Updating iSCSI Factory Defaults of HBA instance %d - %s...", t.instance, t.model);
  SDMGT_STATUS st = AppUpdateOptionRomEx2(port, defaults.data, kDefaultsRegion, defaults.size, 0);
  if (st != SDMGT_NONE) {
    message(t, kDefaultsFailure, st);
    return kDefaultsFailure;
  }
  // A Birch update is shown as two steps: this line closes the first, and success() below closes
  // the second. The K7X flow shows both writes as one step.
  if (birchFlow) {
    progress("%s", kSuccess);
    progress("Updating iSCSI Firmware Control Block of HBA instance %d - %s...", t.instance, t.model);
  }
  st = AppUpdateOptionRomEx2(port, control.data, kControlRegion, control.size, 0);
  if (st != SDMGT_NONE) {
    // The factory defaults went through: the adapter holds them beside the
    // old control block.
    const int failure = birchFlow ? kControlFailure : kDefaultsFailure;
    // For K7X both writes fail with 1900, so the code does not tell which region failed. The true
    // argument adds the note that a part was already written.
    message(t, failure, st, true);
    return failure;
  }
  success();
  return 0;
}

// Follows the same path as the factory defaults, with one region and fewer checks: the validity
// calls below only log, and their answers are ignored. The buffer is filled with 0 here, not 0xFF,
// so bytes the file does not set are written as zero.
int update_parameters(SDMDevice* port, const char* path, bool birchFlow) {
  Target t{port, path, 0, "", false};
  std::vector<std::uint8_t> board;
  int rc = open_board(t, birchFlow, board);
  if (rc != 0) return rc;
  Region params;
  rc = region_buffer(t, kParametersRegion, kParametersRecord, 0, params);
  if (rc != 0) return rc;
  rc = updateIscsiNvramBuffer(port, path, params.data, static_cast<int>(params.size), kParametersRegion);
  std::vector<std::uint8_t> record(params.data, params.data + kParametersRecord);
  if (birchFlow) {
    DeriveBirchMacIscsiMacAddressesFromBrdConfig(record.data(), board.data());
    IsBirchIscsiParametersValid(record.data(), board.data());
  } else {
    DeriveMacIscsiMacAddressesFromBrdConfig(record.data(), board.data());
    IsIscsiParametersValid(record.data(), board.data());
  }
  // Taken after the MACs are in, as they are part of the sum. The call also clears the checksum
  // field in the record, which the next two lines fill again.
  const std::uint16_t seal = ComputeIscsiParametersChecksum(record.data(), kParametersRecord);
  // Low byte first, as get16 reads it back: 0x1234 is stored as 0x34 at 0x7FE and 0x12 at 0x7FF.
  // Any other order would make the validation sum differ from 0.
  record[kParamChecksumAt] = static_cast<std::uint8_t>(seal);
  record[kParamChecksumAt + 1] = static_cast<std::uint8_t>(seal >> 8);
  std::memcpy(params.data, record.data(), kParametersRecord);
  if (ValidateIscsiParametersChecksum(record.data(), kParametersRecord) != 0) {
    TCLILogMessage(100, "Checksum Calculation Error.");
    rc = 14;
  }
  // The one gate before the write. It also catches a failure of the file step, whose code has been
  // carried in rc through the steps above.
  if (rc != 0) {
    message(t, rc, SDMGT_NONE);
    return rc;
  }
  progress("Updating iSCSI Parameters of HBA instance %d - %s...", t.instance, t.model);
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(port, params.data, kParametersRegion, params.size, 0);
  if (st != SDMGT_NONE) {
    message(t, kParametersFailure, st);
    return kParametersFailure;
  }
  success();
  return 0;
}

// ---- wrappers ------------------------------------------------------------

using zvzmfg::admits;
using zvzmfg::kBirch;
using zvzmfg::kCedar;
using zvzmfg::kK7x;

// These three filters need both the exact selector of the family and a chip that admits accepts
// for it. Selector kCedar is thus turned down by only_birch, even though both families share one
// update function.
bool only_k7x(int selector, int chip) { return selector == kK7x && admits(kK7x, chip); }
bool only_birch(int selector, int chip) { return selector == kBirch && admits(kBirch, chip); }
bool only_cedar(int selector, int chip) { return selector == kCedar && admits(kCedar, chip); }

// Hands the result through unchanged, so a wrapper can log and return in one expression.
int logged(const char* who, int result) {
  TCLILogMessage(100, "%s: result %d", who, result);
  return result;
}

// A macro because __func__ must name the wrapper it stands in; inside a helper function it would
// name the helper.
#define ZMFG_ENTER() TCLILogMessage(100, "%s: Enter...", __func__)

// Serves the Birch and the Cedar wrappers, since the update behind it accepts the chip types of
// both. The wrappers differ only in the filter they pass.
int birch_defaults(SDMDevice* port, const char* path) {
  return UpdateBirchAdapterIscsiFactoryDefaultsFromDatFile(port, path);
}
int birch_parameters(SDMDevice* port, const char* path) {
  return UpdateBirchAdapterIscsiParametersFromDatFile(port, path);
}
// Gives the rebuild the port-and-path form that family_port calls. The path is ignored, as the
// data comes from flash.
int rebuild_control_block(SDMDevice* port, const char*) { return PopulateIscsiFwCtrBlkFromIscsiFactoryDefaults(port); }

// Ties each family's selector to its one-port and all-ports wrapper. The dispatch calls pass the
// row count as a literal 3, so a row added here or to the parameters table needs that number
// changed too.
const zvzmfg::Route kDefaultsRoutes[] = {
    {{kK7x, 0, 0}, ZMFGUpdateiSCSIFactoryDefaultsFromFileToK7XHBAPort, ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllK7XHBAs},
    {{kBirch, 0, 0},
     ZMFGUpdateiSCSIFactoryDefaultsFromFileToBirchHBAPort,
     ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllBirchHBAs},
    {{kCedar, 0, 0},
     ZMFGUpdateiSCSIFactoryDefaultsFromFileToCedarHBAPort,
     ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllCedarHBAs},
};
const zvzmfg::Route kParametersRoutes[] = {
    {{kK7x, 0, 0}, ZMFGUpdateiSCSIParametersFromFileToK7XHBAPort, ZMFGUpdateiSCSIParametersFromFileToAllK7XHBAs},
    {{kBirch, 0, 0}, ZMFGUpdateiSCSIParametersFromFileToBirchHBAPort, ZMFGUpdateiSCSIParametersFromFileToAllBirchHBAs},
    {{kCedar, 0, 0}, ZMFGUpdateiSCSIParametersFromFileToCedarHBAPort, ZMFGUpdateiSCSIParametersFromFileToAllCedarHBAs},
};

// The filter and the wrapper must belong to the same family, because the wrapper passes its own
// filter on to family_port as well. Path and selector go through unchanged.
int all_of(const char* path, int selector, bool (*admitted)(int, int), zvzmfg::PortWrapper wrapper) {
  zvzmfg::AllRequest request{8, kAllFailure, true, admitted, wrapper, nullptr};
  return zvzmfg::family_all(path, selector, request);
}

}  // namespace

extern "C" {

int UpdateAdapterIscsiFactoryDefaultsFromDatFile(SDMDevice* port, const char* path) {
  return update_defaults(port, path, false);
}
int UpdateBirchAdapterIscsiFactoryDefaultsFromDatFile(SDMDevice* port, const char* path) {
  return update_defaults(port, path, true);
}
int UpdateAdapterIscsiParametersFromDatFile(SDMDevice* port, const char* path) {
  return update_parameters(port, path, false);
}
int UpdateBirchAdapterIscsiParametersFromDatFile(SDMDevice* port, const char* path) {
  return update_parameters(port, path, true);
}

int IsIscsiFactoryDefaultsValid(const std::uint8_t* record, const std::uint8_t* board) {
  return defaults_valid(record, board, kK7xBoard) ? 1 : 0;
}
int IsBirchIscsiFactoryDefaultsValid(const std::uint8_t* record, const std::uint8_t* board) {
  return defaults_valid(record, board, kBirchBoard) ? 1 : 0;
}
int IsIscsiParametersValid(const std::uint8_t* record, const std::uint8_t* board) {
  if (record == nullptr || board == nullptr) return 1;
  return parameters_valid(record, board, kK7xBoard);
}
int IsBirchIscsiParametersValid(const std::uint8_t* record, const std::uint8_t* board) {
  if (record == nullptr || board == nullptr) return 0;
  return parameters_valid(record, board, kBirchBoard);
}

void DeriveIqnInfoFromBrdConfig(std::uint8_t* record, const std::uint8_t* board) {
  derive_names(record, board, kK7xBoard);
}
void DeriveIqnInfoFromBirchBrdConfig(std::uint8_t* record, const std::uint8_t* board) {
  derive_names(record, board, kBirchBoard);
}
void DeriveMacIscsiMacAddressesFromBrdConfig(std::uint8_t* record, const std::uint8_t* board) {
  derive_macs(record, board, kK7xBoard);
}
void DeriveBirchMacIscsiMacAddressesFromBrdConfig(std::uint8_t* record, const std::uint8_t* board) {
  derive_macs(record, board, kBirchBoard);
}

std::uint32_t ComputeIscsiFactoryDefaultsChecksum(std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return 0;
  if (length >= 8) put32(buffer + 4, 0);
  // The negated sum makes the whole add up to 0 once stored: if the other words sum to 0x10, the
  // result is 0xFFFFFFF0. For a length under 8 the field is not cleared and its bytes count like
  // data.
  return 0u - word_sum32(buffer, length);
}
std::uint32_t ComputeBirchIscsiFactoryDefaultsChecksum(std::uint8_t* buffer, std::uint32_t length) {
  return ComputeIscsiFactoryDefaultsChecksum(buffer, length);
}
std::uint32_t ValidateIscsiFactoryDefaultsChecksum(const std::uint8_t* buffer, std::uint32_t length) {
  // A null buffer answers 0, the same as a valid one, so a caller must test the pointer itself.
  return buffer == nullptr ? 0 : word_sum32(buffer, length);
}
std::uint32_t ValidateBirchIscsiFactoryDefaultsChecksum(const std::uint8_t* buffer, std::uint32_t length) {
  return ValidateIscsiFactoryDefaultsChecksum(buffer, length);
}
std::uint16_t ComputeIscsiParametersChecksum(std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return 0;
  // The field is cleared only when the length reaches 2048, which is 0x7FE + 2. The caller has to
  // store the result afterwards, or the field stays 0.
  if (length >= kParamChecksumAt + 2) buffer[kParamChecksumAt] = buffer[kParamChecksumAt + 1] = 0;
  return static_cast<std::uint16_t>(0u - word_sum16(buffer, length));
}
std::uint16_t ValidateIscsiParametersChecksum(const std::uint8_t* buffer, std::uint32_t length) {
  return buffer == nullptr ? 0 : word_sum16(buffer, length);
}

int GetFCBSizeFromISCSIFactoryDefault(const std::uint8_t*) { return static_cast<int>(kPortBlock); }

void PopulateIFCBfromIscsiFactoryDefaults(const std::uint8_t* record, std::uint8_t* block, std::uint32_t size) {
  // The outcome is dropped, so a caller that needs to know whether the blocks were copied must
  // compare the size beforehand, as update_defaults does.
  populate(record, block, size);
}
int PopulateBirchIFCBfromIscsiFactoryDefaults(const std::uint8_t* record, std::uint8_t* block, std::uint32_t size) {
  return populate(record, block, size) ? 0 : -1;
}

// Needs no file and no board configuration: it reads the factory defaults from flash, checks
// signature and checksum, and copies the two port blocks into a fresh control region. No names are
// derived and the IDs are not compared with the board, so the record is taken over as it was
// sealed.
int PopulateIscsiFwCtrBlkFromIscsiFactoryDefaults(SDMDevice* port) {
  if (port == nullptr) {
    say("Unable to locate the specified HBA!");
    return 8;
  }
  if (isVirtualPortHBA(port) != 0) {
    virtual_port_message(port);
    return 286;
  }
  const int instance = static_cast<int>(port->DeviceNumber);
  const std::string model = zvmfg::held_model(port);
  const int chip = CoreGetKXCType(port);
  // Narrower than birch_or_cedar: chip type 26 is answered with 121 here.
  if (chip != 21 && chip != 24) {
    say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model.c_str());
    return 121;
  }
  // Kept outside the lambda because the message after it shows this status. It stays SDMGT_NONE
  // when 1902 comes from a control region too small for both blocks.
  SDMGT_STATUS written = SDMGT_NONE;
  // The lambda returns bare codes and leaves the messages to the one switch below. Both region
  // buffers are freed by the time a message is printed.
  auto run = [&]() -> int {
    Region defaults;
    if (GetOptionROMRegionSize(port, kDefaultsRegion, &defaults.size) != 0) return 36;
    // A region shorter than the record holds no factory defaults to build from.
    if (defaults.size < kDefaultsRecord) return 1903;
    // The read is tried only once there is a buffer. Either failure answers 115.
    if (!defaults.allocate(0) || zv::optrom::read_region(port, defaults.data, defaults.size, kDefaultsRegion) != 0)
      return 115;
    // Tested before the checksum, which alone would not do: a region of all zeros sums to 0 and
    // would pass as valid. An erased region of all 0xFF also ends here with 1903.
    if (get32(defaults.data) != kDefaultsSignature) return 1903;
    if (ValidateBirchIscsiFactoryDefaultsChecksum(defaults.data, kDefaultsRecord) != 0) {
      TCLILogMessage(100, "Checksum Calculation Error.");
      return 1904;
    }
    Region control;
    if (GetOptionROMRegionSize(port, kControlRegion, &control.size) != 0) return 36;
    if (!control.allocate(0xFF)) return 115;
    // The control buffer is filled with 0xFF and not read from flash first, so whatever the region
    // held outside the two port blocks is replaced by 0xFF.
    if (PopulateBirchIFCBfromIscsiFactoryDefaults(defaults.data, control.data, control.size) != 0)
      return kControlFailure;
    progress("Updating iSCSI Firmware Control Block of HBA instance %d - %s...", instance, model.c_str());
    written = AppUpdateOptionRomEx2(port, control.data, kControlRegion, control.size, 0);
    return written == SDMGT_NONE ? 0 : kControlFailure;
  };
  const int rc = run();
  switch (rc) {
    case 0: success(); break;
    case 36:
      say("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
          static_cast<unsigned long>(instance), model.c_str());
      break;
    case 115: say("Unable to allocate memory!"); break;
    case kControlFailure:
      say("Unable to update %s of HBA %d. Error 0x%x (%s)!", "iSCSI Facotry Defaults", instance,
          static_cast<unsigned>(written), SDGetErrorString(written));
      break;
    case 1903: say("Invalid iSCSI factory default signature of HBA %d (%s)!", instance, model.c_str()); break;
    // Reached by 1904 alone, the one code run returns that has no case above.
    default: say("Incorrect iSCSI factory default checksums of HBA %d (%s)!", instance, model.c_str());
  }
  return rc;
}

int ZMFGUpdateiSCSIFactoryDefaultsFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, zvzmfg::family_port(port, path, selector, kDefaultsFailure, only_k7x,
                                              UpdateAdapterIscsiFactoryDefaultsFromDatFile));
}
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, zvzmfg::family_port(port, path, selector, kDefaultsFailure, only_birch, birch_defaults));
}
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector) {
  ZMFG_ENTER();
  // Uses the Birch update function; only_cedar is what limits it to the Cedar selector and chips.
  return logged(__func__, zvzmfg::family_port(port, path, selector, kDefaultsFailure, only_cedar, birch_defaults));
}
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToHBAPort(SDMDevice* port, const char* path, int selector) {
  ZMFG_ENTER();
  // Picks the family's wrapper from the table, and that wrapper logs its own entry and result. One
  // call can therefore leave two pairs of log lines.
  return logged(__func__, zvzmfg::port_dispatch(port, path, selector, kDefaultsFailure, kDefaultsRoutes, 3));
}
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllK7XHBAs(const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, all_of(path, selector, only_k7x, ZMFGUpdateiSCSIFactoryDefaultsFromFileToK7XHBAPort));
}
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllBirchHBAs(const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, all_of(path, selector, only_birch, ZMFGUpdateiSCSIFactoryDefaultsFromFileToBirchHBAPort));
}
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllCedarHBAs(const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, all_of(path, selector, only_cedar, ZMFGUpdateiSCSIFactoryDefaultsFromFileToCedarHBAPort));
}
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllHBAs(const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, zvzmfg::all_dispatch(path, selector, kDefaultsRoutes, 3));
}

int ZMFGUpdateiSCSIParametersFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, zvzmfg::family_port(port, path, selector, kParametersFailure, only_k7x,
                                              UpdateAdapterIscsiParametersFromDatFile));
}
int ZMFGUpdateiSCSIParametersFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, zvzmfg::family_port(port, path, selector, kParametersFailure, only_birch, birch_parameters));
}
int ZMFGUpdateiSCSIParametersFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, zvzmfg::family_port(port, path, selector, kParametersFailure, only_cedar, birch_parameters));
}
int ZMFGUpdateiSCSIParametersFromFileToHBAPort(SDMDevice* port, const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, zvzmfg::port_dispatch(port, path, selector, kParametersFailure, kParametersRoutes, 3));
}
int ZMFGUpdateiSCSIParametersFromFileToAllK7XHBAs(const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, all_of(path, selector, only_k7x, ZMFGUpdateiSCSIParametersFromFileToK7XHBAPort));
}
int ZMFGUpdateiSCSIParametersFromFileToAllBirchHBAs(const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, all_of(path, selector, only_birch, ZMFGUpdateiSCSIParametersFromFileToBirchHBAPort));
}
int ZMFGUpdateiSCSIParametersFromFileToAllCedarHBAs(const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, all_of(path, selector, only_cedar, ZMFGUpdateiSCSIParametersFromFileToCedarHBAPort));
}
int ZMFGUpdateiSCSIParametersFromFileToAllHBAs(const char* path, int selector) {
  ZMFG_ENTER();
  return logged(__func__, zvzmfg::all_dispatch(path, selector, kParametersRoutes, 3));
}

int ZMFGUpdatePopuldateiSCSIFCBFromiSCSIFactoryDefaultRegion(SDMDevice* port, int selector) {
  ZMFG_ENTER();
  // Passes a null path, which rebuild_control_block ignores. With only_birch as the filter,
  // selector 3 is the one it accepts.
  return logged(__func__,
                zvzmfg::family_port(port, nullptr, selector, kControlFailure, only_birch, rebuild_control_block));
}

}  // extern "C"
