// Region builders of the FC board configuration and the board configuration.
#include "cnaflash/fwarea/boardcfg.h"

#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/walk.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"

namespace {

// Lays a data file over a region buffer by walking its fields, with a callback that inspects each
// field as it passes. build_186 serves both the serdes table and the FC board configuration: its
// callback compares fields with the adapter and notes where the checksums lie, and the checksums
// are sealed only after the whole walk has succeeded. The board configuration builder at the end
// uses the same walker with another classifier and merely logs what it meets.
enum class Builder { serdes, board };

int build_186(const char* name, Builder kind, SDMDevice* device, const char* path, std::uint8_t* buffer, int size) {
  if (device == nullptr) return 8;
  const int chip = CoreGetKXCType(device);
  const int revision = GetAdapterChipRevision(device);
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  const bool birch = chip == kFwAreaChipBirch || chip == kFwAreaChipBirchFc;
  const bool dorrit = chip == kFwAreaChipDorrit;
  const int serdesAt = dorrit ? 0x1200 : 0x800;
  int serdesStart = 0;
  int boardChecksumAt = -1;
  int serdesChecksumAt = -1;
  bool found = false;
  std::uint8_t alternate[4] = {};

  // The type tests form one chain, so a field carrying several flags is handled by the first that
  // matches. The signature byte collection after the chain runs for a field of any type that has
  // not already been refused.
  auto action = [&](zvfwarea::Field& f) -> int {
    if ((f.type & FA_TYPE_VENDOR_ID) != 0) {
      const std::uint32_t v = zvfwarea::field_le(f, 2);
      TCLILogMessage(100, "%s: subsystem vendor ID 0x%04X, adapter 0x%04X", name, v, ids.vendor);
      // Zero fits any adapter for both builders, but 0xFFFF does so only for the board builder.
      // The device ID below takes both values from either builder.
      const bool wildcard = v == 0 || (kind == Builder::board && v == 0xFFFF);
      if (v != ids.vendor && !wildcard) return 11;
    } else if ((f.type & FA_TYPE_DEVICE_ID) != 0) {
      const std::uint32_t v = zvfwarea::field_le(f, 2);
      TCLILogMessage(100, "%s: subsystem device ID 0x%04X, adapter 0x%04X", name, v, ids.device);
      if (v != ids.device && v != 0 && v != 0xFFFF) return 11;
    } else if ((f.type & FA_TYPE_SIGNATURE_ID) != 0) {
      const std::uint32_t g = zvfwarea::field_le(f, 4);
      // On Birch the offset tells the two signatures apart: the one at 0x800 belongs to the serdes
      // part, any other to the board header, which the serdes builder does not check.
      if (birch && f.offset == 0x800) {
        if (isSerdesImage(g) == 0) return 35;
        found = true;
      } else if (birch) {
        if (kind == Builder::board && g != kFcBoardCfgHeader) {
          TCLILogMessage(100, "%s: board configuration header 0x%08X!", name, g);
          return 35;
        }
      } else if (dorrit && (f.offset == 0x1200 || f.offset == 0xFFFC)) {
        if (isDorritSerdesImage(g) == 0) return 35;
        found = true;
      }
    } else if ((f.type & FA_TYPE_VERSION_MAJOR_ID) != 0) {
      const std::uint32_t major = zvfwarea::field_le(f, 2);
      // Revision 1 takes majors up to 3, so 4 is refused; revision 2 refuses exactly 3, so 4
      // passes.
      if (kind == Builder::serdes && chip == kFwAreaChipEbbard &&
          ((revision == 1 && major > 3) || (revision == 2 && major == 3)))
        return 354;
    } else if ((f.type & FA_TYPE_CHECKSUM) != 0) {
      // Told apart by order alone: the first checksum field met is the board's, a later one the
      // serdes part's.
      if (boardChecksumAt < 0)
        boardChecksumAt = f.offset;
      else
        serdesChecksumAt = f.offset;
    }
    // The serdes signature may come as four one-byte fields without the
    // signature phrase: collect the bytes at its place.
    if ((birch || dorrit) && f.offset >= serdesAt && f.offset < serdesAt + 4 && f.count > 0) {
      if (f.offset == serdesAt) serdesStart = serdesAt;
      // The last byte of the field is kept, so a one-byte field at 0x802 on Birch fills
      // alternate[2].
      alternate[f.offset - serdesAt] = f.bytes[f.count - 1];
    }
    return 0;
  };
  zvfwarea::WalkOptions options;
  int length = 0;
  const int rc = zvfwarea::walk_file(name, path, buffer, size, options, action, &length);
  if (rc != 0) return rc;
  // Both parts carry a checksum field; sealing a missing one would land on
  // the region's first bytes.
  if (boardChecksumAt < 0 || serdesChecksumAt < 0 || boardChecksumAt > size - 4 || serdesChecksumAt > size - 4) {
    TCLILogMessage(100, "%s: the data file lacks a checksum field!", name);
    return 15;
  }
  // The board part ends where the serdes part starts.
  zvfwarea::seal_checksum(buffer, boardChecksumAt, 0, serdesStart, serdesStart);
  zvfwarea::seal_checksum(buffer, serdesChecksumAt, serdesStart, length, size);
  // Reached when no signature field vouched for the serdes part. Single bytes 11, 22, 33, 44 (hex)
  // from serdesAt on are read as 0x44332211. A failure here comes after the buffer was changed and
  // sealed, so the caller must discard it.
  if (!found && (birch || dorrit)) {
    const std::uint32_t g = zvfwarea::get32le(alternate);
    const bool ok = birch ? isSerdesImage(g) != 0 : isDorritSerdesImage(g) != 0;
    if (!ok) {
      TCLILogMessage(100, "%s: Incorrect file signature!", name);
      return 35;
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int updateBirchSerdesTableBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size, int) {
  return build_186("updateBirchSerdesTableBuffer", Builder::serdes, device, dataFilePath, buffer, size);
}

int updateBirchFCBoardCfgBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size, int) {
  return build_186("updateBirchFCBoardCfgBuffer", Builder::board, device, dataFilePath, buffer, size);
}

int updateBirchBoardConfigBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size,
                                 int region) {
  constexpr const char* kName = "updateBirchBoardConfigBuffer";
  if (device == nullptr) return 8;
  TCLILogMessage(100, "%s: region %d, %d bytes", kName, region, size);
  // Returns 0 for every field, so no ID, signature or version can refuse the file here; only the
  // walk itself can fail.
  auto action = [&](zvfwarea::Field& f) -> int {
    if ((f.type & BC_TYPE_CHECKSUM) != 0)
      TCLILogMessage(100, "%s: checksum at %d: 0x%08X", kName, f.offset, zvfwarea::field_le(f, 4));
    else if ((f.type & BC_TYPE_VERSION) != 0)
      TCLILogMessage(100, "%s: version %u.%u.%u", kName, f.count > 2 ? f.bytes[2] : 0, f.count > 1 ? f.bytes[1] : 0,
                     f.bytes[0]);
    else if ((f.type & BC_TYPE_FEATURE_EXCLUSIVE) != 0)
      TCLILogMessage(100, "%s: feature_exclusive 0x%08X", kName, zvfwarea::field_le(f, 4));
    return 0;
  };
  zvfwarea::WalkOptions options;
  // Has the walker tag fields with the BC_TYPE flags the callback tests, in place of the FA_TYPE
  // ones used above.
  options.classifier = zvfwarea::Classifier::boardcfg;
  return zvfwarea::walk_file(kName, dataFilePath, buffer, size, options, action, nullptr);
}

}  // extern "C"
