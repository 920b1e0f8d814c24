// The flash layout table, flash jump table and PEP board configuration
// builders. Each walks the data file into the caller's region buffer and
// seals the table; the caller writes the region only on 0.
#include "cnaflash/fwarea/tables.h"

#include "cnaflash/fwarea/boardcfg.h"
#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/walk.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"

namespace {

// A field the file leaves as a wildcard takes the adapter's ID: the first
// byte the low byte, every further byte the high byte.
void stamp_id(zvfwarea::Field& f, std::uint16_t id) {
  for (int i = 0; i < f.count; ++i) f.bytes[i] = static_cast<std::uint8_t>(i == 0 ? id & 0xFF : id >> 8);
}

// The subsystem ID rules the jump table and the PEP board configuration
// share: the adapter's value, or a wildcard (vendor 0; device 0 or 0xFFFF).
int check_vendor(const char* name, zvfwarea::Field& f, std::uint16_t adapter) {
  const std::uint32_t v = zvfwarea::field_le(f, 2);
  TCLILogMessage(100, "%s: subsystem vendor ID 0x%04X, adapter 0x%04X", name, v, adapter);
  if (v == adapter) return 0;
  if (v != 0) return 11;
  stamp_id(f, adapter);
  return 0;
}

int check_device(const char* name, zvfwarea::Field& f, std::uint16_t adapter) {
  const std::uint32_t v = zvfwarea::field_le(f, 2);
  TCLILogMessage(100, "%s: subsystem device ID 0x%04X, adapter 0x%04X", name, v, adapter);
  if (v == adapter) return 0;
  if (v != 0 && v != 0xFFFF) return 11;
  stamp_id(f, adapter);
  return 0;
}

// A table sealed without a checksum field of its own would take the seal
// over its first bytes (the signature); a field past the buffer cannot be
// sealed at all. Both files are refused.
bool checksum_fits(const char* name, int at, int width, int size) {
  if (at < 0 || at > size - width) {
    TCLILogMessage(100, "%s: the data file has no checksum field inside the region!", name);
    return false;
  }
  return true;
}

// The 32-bit sealed tables: the jump table and the PEP board configuration.
// Only a signature field the file holds is tested (by the field action),
// wherever it stands; a file without one builds.
int build_sealed32(const char* name, zvfwarea::Classifier classifier, const char* path, std::uint8_t* buffer, int size,
                   const zvfwarea::FieldAction& check, int& checksumAt) {
  if (size < 4) {
    TCLILogMessage(100, "%s: a region of %d bytes holds no table", name, size);
    return 15;
  }
  zvfwarea::WalkOptions options;
  options.classifier = classifier;
  int length = 0;
  const int rc = zvfwarea::walk_file(name, path, buffer, size, options, check, &length);
  if (rc == 1) TCLILogMessage(100, "%s: Input dat file not found!", name);
  if (rc != 0) return rc;
  if (!checksum_fits(name, checksumAt, 4, size)) return 15;
  zvfwarea::seal_checksum(buffer, checksumAt, 0, length, size);
  return 0;
}

bool jump_table_signature(std::uint32_t value, int chip) {
  if (chip == kFwAreaChipBirch || chip == kFwAreaChipBirchFc) return isBirchFJTableImage(value) != 0;
  if (chip == kFwAreaChipDorrit) return isDorritFJTableImage(value) != 0;
  return false;
}

int build_pep(const char* name, SDMDevice* device, const char* path, std::uint8_t* buffer, int size) {
  if (device == nullptr) return 8;
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  int checksumAt = -1;
  auto action = [&](zvfwarea::Field& f) -> int {
    if ((f.type & BC_TYPE_SIGNATURE_ID) != 0) {
      const std::uint32_t g = zvfwarea::field_le(f, 4);
      if (isPEPBoardConfigImage(g) == 0) {
        TCLILogMessage(100, "%s: Incorrect signature 0x%08X!", name, g);
        return 35;
      }
    } else if ((f.type & BC_TYPE_CHECKSUM) != 0) {
      checksumAt = f.offset;
      TCLILogMessage(100, "%s: checksum at %d: 0x%08X", name, f.offset, zvfwarea::field_le(f, 4));
    } else if ((f.type & BC_TYPE_VERSION) != 0) {
      TCLILogMessage(100, "%s: version %u.%u.%u", name, f.count > 2 ? f.bytes[2] : 0, f.count > 1 ? f.bytes[1] : 0,
                     f.bytes[0]);
    } else if ((f.type & BC_TYPE_VENDOR_ID) != 0) {
      return check_vendor(name, f, ids.vendor);
    } else if ((f.type & BC_TYPE_DEVICE_ID) != 0) {
      return check_device(name, f, ids.device);
    }
    return 0;
  };
  return build_sealed32(name, zvfwarea::Classifier::boardcfg, path, buffer, size, action, checksumAt);
}

}  // namespace

extern "C" {

int updateFlashLayoutTableBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size,
                                 int region) {
  constexpr const char* kName = "updateFlashLayoutTableBuffer";
  if (device == nullptr) return 8;
  TCLILogMessage(100, "%s: region %d, %d bytes", kName, region, size);
  int checksumAt = -1;
  auto action = [&](zvfwarea::Field& f) -> int {
    if ((f.type & BC_TYPE_CHECKSUM) != 0)
      checksumAt = f.offset;
    else if ((f.type & BC_TYPE_VERSION) != 0)
      TCLILogMessage(100, "%s: version %u.%u", kName, f.count > 1 ? f.bytes[1] : 0, f.bytes[0]);
    return 0;
  };
  zvfwarea::WalkOptions options;
  options.classifier = zvfwarea::Classifier::boardcfg;
  int length = 0;
  const int rc = zvfwarea::walk_file(kName, dataFilePath, buffer, size, options, action, &length);
  if (rc != 0) return rc;
  if (!checksum_fits(kName, checksumAt, 2, size)) return 15;
  buffer[checksumAt] = 0;
  buffer[checksumAt + 1] = 0;
  // 16-bit words over the data; an odd last byte's word takes the byte that
  // follows it in the region, which is written with the table.
  std::uint16_t sum = 0;
  for (int i = 0; i < length; i += 2) {
    const std::uint16_t high = i + 1 < size ? buffer[i + 1] : 0;
    sum = static_cast<std::uint16_t>(sum + (buffer[i] | high << 8));
  }
  const std::uint16_t seal = static_cast<std::uint16_t>(0u - sum);
  buffer[checksumAt] = static_cast<std::uint8_t>(seal & 0xFF);
  buffer[checksumAt + 1] = static_cast<std::uint8_t>(seal >> 8);
  return 0;
}

int updateFlashJumpTableBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size, int) {
  constexpr const char* kName = "updateFlashJumpTableBuffer";
  if (device == nullptr) return 8;
  const int chip = CoreGetKXCType(device);
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  int checksumAt = -1;
  auto action = [&](zvfwarea::Field& f) -> int {
    if ((f.type & FJ_TYPE_SIGNATURE_ID) != 0) {
      const std::uint32_t g = zvfwarea::field_le(f, 4);
      if (!jump_table_signature(g, chip)) {
        TCLILogMessage(100, "%s: Incorrect signature 0x%08X for chip type %d!", kName, g, chip);
        return 35;
      }
    } else if ((f.type & FJ_TYPE_VENDOR_ID) != 0) {
      return check_vendor(kName, f, ids.vendor);
    } else if ((f.type & FJ_TYPE_DEVICE_ID) != 0) {
      return check_device(kName, f, ids.device);
    } else if ((f.type & FJ_TYPE_CHECKSUM) != 0) {
      checksumAt = f.offset;
    } else if ((f.type & (FJ_TYPE_VERSION_MINOR_ID | FJ_TYPE_VERSION_MAJOR_ID | FJ_TYPE_VERSION_SUBMINOR_ID |
                          FJ_TYPE_VERSION_TEST_ID)) != 0) {
      TCLILogMessage(100, "%s: version field 0x%04X at %d: 0x%X", kName, f.type, f.offset, zvfwarea::field_le(f, 4));
    }
    return 0;
  };
  return build_sealed32(kName, zvfwarea::Classifier::fjtable, dataFilePath, buffer, size, action, checksumAt);
}

int updatePEPBoardConfigBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size, int) {
  return build_pep("updatePEPBoardConfigBuffer", device, dataFilePath, buffer, size);
}

int GetPEPBoardConfigBufferFromFile(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size,
                                    int) {
  return build_pep("GetPEPBoardConfigBufferFromFile", device, dataFilePath, buffer, size);
}

}  // extern "C"
