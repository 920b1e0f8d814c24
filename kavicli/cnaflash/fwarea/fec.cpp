// Host FEC and BB-credit recovery fields of region 186. The fields are
// located by walking the adapter's template, not by fixed offsets alone, so
// a board whose template moves a field is not written blind.
//
// The read-change-write of the region is not locked: the callers run one
// command at a time on the engine's command thread, and the template walk's
// parser state is module state anyway.
#include "cnaflash/fwarea/fec.h"

#include <iterator>

#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/walk.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "settings/fecbbcr.h"

namespace {

// Per port: the host-FEC byte (bit 1) and the training-enable byte (bit 0,
// and on the Dorrit family the BB_SC_N enable in bit 3 and value in bits
// 4-7).
struct PortBytes {
  int hostFec;
  int training;
};
constexpr PortBytes kBirchPorts[] = {{0x3FA, 0x82}, {0x7FA, 0x482}};
constexpr PortBytes kDorritPorts[] = {{0x336, 0x332}, {0x6F6, 0x6F2}, {0xAB6, 0xAB2}, {0xE76, 0xE72}};

struct Family {
  bool birch;
  bool dorrit;
  const PortBytes* ports;
  int count;
};

Family family_of(int chip) {
  Family f{chip == kFwAreaChipBirch || chip == kFwAreaChipBirchFc, chip == kFwAreaChipDorrit, nullptr, 0};
  if (f.birch) {
    f.ports = kBirchPorts;
    f.count = static_cast<int>(std::size(kBirchPorts));
  } else if (f.dorrit) {
    f.ports = kDorritPorts;
    f.count = static_cast<int>(std::size(kDorritPorts));
  }
  return f;
}

// The port (1-4) whose byte of the given kind starts at offset; 0 when none.
int port_at(const Family& fam, int offset, bool training) {
  for (int i = 0; i < fam.count; ++i)
    if ((training ? fam.ports[i].training : fam.ports[i].hostFec) == offset) return i + 1;
  return 0;
}

// What both accessors share: the template lookup, the signatures and
// checksum places, the serdes start and the alternate signature bytes.
struct Walk {
  const char* name;
  Family fam;
  int serdesStart = 0;
  int boardChecksumAt = -1;
  int serdesChecksumAt = -1;
  bool found = false;
  std::uint8_t alternate[4] = {};
  bool collectAlternate = true;

  // 0 or 35 for a wrong serdes signature in the template.
  int common(const zvfwarea::Field& f) {
    if ((f.type & FA_TYPE_SIGNATURE_ID) != 0) {
      const std::uint32_t g = zvfwarea::field_le(f, 4);
      if (fam.birch && f.offset == 0x800) {
        if (isSerdesImage(g) == 0) return 35;
        found = true;
      } else if (fam.dorrit && (f.offset == 0x1200 || f.offset == 0xFFFC)) {
        if (isDorritSerdesImage(g) == 0) return 35;
        found = true;
      }
    } else if ((f.type & FA_TYPE_CHECKSUM) != 0) {
      if (boardChecksumAt < 0)
        boardChecksumAt = f.offset;
      else
        serdesChecksumAt = f.offset;
    }
    const int serdesAt = fam.dorrit ? 0x1200 : 0x800;
    if (collectAlternate && (fam.birch || fam.dorrit) && f.offset >= serdesAt && f.offset < serdesAt + 4 &&
        f.count > 0) {
      if (f.offset == serdesAt) serdesStart = serdesAt;
      alternate[f.offset - serdesAt] = f.bytes[f.count - 1];
    }
    return 0;
  }

  int alternate_check() const {
    if (found || !(fam.birch || fam.dorrit)) return 0;
    const std::uint32_t g = zvfwarea::get32le(alternate);
    const bool ok = fam.birch ? isSerdesImage(g) != 0 : isDorritSerdesImage(g) != 0;
    if (ok) return 0;
    TCLILogMessage(100, "%s: Incorrect file signature!", name);
    return 35;
  }
};

int find_template(const char* name, SDMDevice* device, int chip, char* path) {
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  const int kind = chip == kFwAreaChipDorrit ? FA_TEMPLATE_FC_BOARD_CFG_27XX : FA_TEMPLATE_SERDES_BIRCH;
  const int rc = FindFWAreaTemplateDir(path, ids.device, ids.vendor, kind);
  if (rc != 0) TCLILogMessage(100, "%s: Missing template file!", name);
  return rc;
}

std::uint8_t* fec_slot(AdapterFECInfo* info, int port) {
  switch (port) {
    case 1: return &info->FECPort1;
    case 2: return &info->FECPort2;
    case 3: return &info->FECPort3;
    default: return &info->FECPort4;
  }
}

}  // namespace

extern "C" {

int AccessAdapterFECSettings(SDMDevice* device, AdapterFECInfo* info, std::uint8_t* region, std::uint32_t size,
                             std::uint32_t) {
  constexpr const char* kName = "AccessAdapterFECSettings";
  if (device == nullptr) return 8;
  if (info == nullptr) return 364;
  const int chip = CoreGetKXCType(device);
  char path[kFwAreaTemplatePath] = "";
  int rc = find_template(kName, device, chip, path);
  if (rc != 0) return rc;
  const bool write = info->CmdType == 1;
  const int limit = static_cast<int>(size);
  Walk w{kName, family_of(chip)};
  bool hostFecNamed = false;

  auto handle = [&](int port) {
    if (info->PortNumber != 0 && info->PortNumber != port) return;
    const PortBytes& b = w.fam.ports[port - 1];
    if (b.hostFec >= limit || b.training >= limit) return;
    if (!write) {
      *fec_slot(info, port) = (region[b.hostFec] & 0x02) != 0 && (region[b.training] & 0x01) != 0 ? 1 : 0;
      return;
    }
    // Ports 3 and 4 are absent on two-port boards: their erased byte stays.
    if (port >= 3 && region[b.hostFec] == 0xFF) return;
    if (*fec_slot(info, port) != 0) {
      region[b.hostFec] |= 0x02;
      region[b.training] |= 0x01;
    } else {
      region[b.hostFec] &= static_cast<std::uint8_t>(~0x02);
      region[b.training] &= static_cast<std::uint8_t>(~0x01);
    }
  };

  auto action = [&](zvfwarea::Field& f) -> int {
    if (const int s = w.common(f); s != 0) return s;
    if ((f.type & FA_TYPE_HOST_FEC_SUPPORT) != 0) {
      hostFecNamed = true;
      if (const int port = port_at(w.fam, f.offset, false); port != 0) handle(port);
    } else if ((f.type & FA_TYPE_FEC_TRAINING_ENABLE) != 0) {
      TCLILogMessage(100, "%s: training enable at 0x%X", kName, f.offset);
    } else if (!hostFecNamed) {
      // Older templates do not name the host-FEC byte: its place decides.
      if (const int port = port_at(w.fam, f.offset, false); port != 0) handle(port);
    }
    return 0;
  };
  zvfwarea::WalkOptions options;
  options.copy_numeric = false;
  options.copy_char = write;
  int length = 0;
  rc = zvfwarea::walk_file(kName, path, region, limit, options, action, &length);
  if (rc != 0) return rc;
  if (write) {
    if (w.boardChecksumAt < 0 || w.serdesChecksumAt < 0 || w.boardChecksumAt > limit - 4 ||
        w.serdesChecksumAt > limit - 4) {
      TCLILogMessage(100, "%s: the template lacks a checksum field!", kName);
      return 15;
    }
    zvfwarea::seal_checksum(region, w.boardChecksumAt, 0, w.serdesStart, w.serdesStart);
    zvfwarea::seal_checksum(region, w.serdesChecksumAt, w.serdesStart, length, limit);
  }
  return w.alternate_check();
}

int AccessAdapterBBCRSettings(SDMDevice* device, AdapterBBCreditsInfo* info, std::uint8_t* region,
                              std::uint32_t size, std::uint32_t) {
  constexpr const char* kName = "AccessAdapterBBCRSettings";
  if (device == nullptr) return 8;
  if (info == nullptr) return 364;
  const int chip = CoreGetKXCType(device);
  char path[kFwAreaTemplatePath] = "";
  int rc = find_template(kName, device, chip, path);
  if (rc != 0) return rc;
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  const int limit = static_cast<int>(size);
  Walk w{kName, family_of(chip)};
  w.collectAlternate = w.fam.birch;
  const Family dorrit = family_of(kFwAreaChipDorrit);

  auto action = [&](zvfwarea::Field& f) -> int {
    if (const int s = w.common(f); s != 0) return s;
    if ((f.type & FA_TYPE_VENDOR_ID) != 0) {
      const std::uint32_t v = zvfwarea::field_le(f, 2);
      if (v != 0 && v != ids.vendor) TCLILogMessage(100, "%s: template vendor ID 0x%04X", kName, v);
    } else if ((f.type & FA_TYPE_BB_SCN_ENABLE) != 0) {
      const int port = port_at(dorrit, f.offset, true);
      if (port != 0 && f.offset < limit && (info->PortNumber == 0 || info->PortNumber == port)) {
        const std::uint8_t b = region[f.offset];
        info->Port[port - 1].Enable = (b & 0x08) != 0 ? 1 : 0;
        info->Port[port - 1].ConfiguredBBSCN = static_cast<std::uint8_t>(b >> 4);
      }
    }
    return 0;
  };
  // Reading only: nothing of the template goes into the region.
  zvfwarea::WalkOptions options;
  options.copy_numeric = false;
  options.copy_char = false;
  rc = zvfwarea::walk_file(kName, path, region, limit, options, action, nullptr);
  if (rc != 0) return rc;
  return w.alternate_check();
}

}  // extern "C"
