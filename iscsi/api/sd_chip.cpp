// The chip property of a port: PCI ids, board id, board type and name, chip
// version and model; the driver and discovered-target properties. Its first call for a port also settles the port's model
// id (converged chips), PCI ids, port and function numbers and chip version.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zv/bytes.h"
#include "zv/export.h"
#include "sdadapter.h"
#include "sdprops.h"
#include "zvutil.h"

namespace {

// Pass-through type for the mailbox registers. read_board_mailbox writes a command under it and
// then reads the registers back under the same type.
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kBoardIdCommand = 0x69;
constexpr std::uint16_t kChipSubCode = 8;
constexpr std::uint32_t kChipAnswerSize = 80;
// The low byte of the revision word counts as a version only while this bit is set: 0x4003 gives
// version 3, and 0x0003 is ignored.
constexpr std::uint16_t kRevisionValid = 0x4000;

// Three-letter prefixes put the family code at characters 4 to 7, where the
// model detection reads it.
constexpr const char kBladePrefix[] = "ZMH";
constexpr const char kPciePrefix[] = "DUV";
constexpr const char kBoard4032[] = "ZVA4032";
constexpr const char kBoard4010[] = "ZVA4010";
constexpr const char kBoard8342[] = "DUV8342";
constexpr const char kBoard8442[] = "DUV8442";

// Where the Gen2 and Gen3 board-information blocks keep the board name.
constexpr std::size_t kGen2NameAt = 392;
// name_from_block reads eight bytes from here without a bounds check, so the block handed to it
// must reach at least offset 6176.
constexpr std::size_t kGen3NameAt = 6168;

// Zeroes the whole field, then copies at most size - 1 characters, so the text is cut to fit and
// still ends in a zero. A size of 0 would wrap that limit, so size must be at least 1.
void put_text(char* dest, std::size_t size, const char* text) {
  std::memset(dest, 0, size);
  std::memcpy(dest, text, strnlen(text, size - 1));
}

// The board name of a board-information block: four characters, then four more.
void name_from_block(const std::vector<std::uint8_t>& block, std::size_t at, char* out, std::size_t size) {
  // The ninth byte stays zero and ends the name even when all eight characters in the block are
  // used.
  char name[9] = {};
  std::memcpy(name, block.data() + at, 8);
  put_text(out, size, name);
}

// These ranges mirror the board branches in chip_property that build the 8242, 8342 and 8442
// names. They decide whether the port numbers come from the board record or the chip version from
// the mailbox, so a new board id must be added in both places.
bool converged_board(std::uint16_t id) { return (id >= 34 && id <= 40) || (id >= 48 && id <= 50) || id == 66; }

// Fills the answer from the library or from the driver query, depending on the port's mode. The
// library call is given no size, so the buffer must hold kChipAnswerSize bytes.
SDMGT_STATUS read_chip_answer(SDMGT_HANDLE device, std::uint8_t* answer) {
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (e.isDRVAPIMode != 0) return IFILDGetChipInfo(static_cast<std::uint32_t>(e.ILDHandle), answer);
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kQuery, kChipSubCode, nullptr, 0, answer, kChipAnswerSize, &got, 0, 0,
                   isdm::kDirResponse, nullptr);
}

// Mailbox 0x69: the board id in the low half of status register 2.
SDMGT_STATUS read_board_mailbox(SDMGT_HANDLE device, std::uint32_t* out2) {
  // A mailbox command takes two passes: the set call delivers the registers with the command in
  // mbCmd[0], and the get call fetches the status registers. A failed set returns its own code,
  // while a failed get or a bad mailbox status both come back as SDMGT_UNKNOWN.
  const auto dev = static_cast<std::int32_t>(device);
  MBOXREGSISCSI regs{};
  regs.mbCmd[0] = kBoardIdCommand;
  SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, sizeof regs, 0, 0, &regs);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Exit: SDGetHbaDeviceChipPropertyiSCSI, SetDataPassthru failed, statusRet = %#x\n", rc);
    return rc;
  }
  // Cleared so that nothing of the command just sent can be taken for status.
  regs = MBOXREGSISCSI{};
  rc = SDGetDataPassthru(device, kMailbox, sizeof regs, 0, 0, &regs);
  if (rc != SDMGT_NONE || zvutil_checkPassthruStatus(&regs) != SDMGT_NONE) return SDMGT_UNKNOWN;
  *out2 = regs.mbSts[2];
  return SDMGT_NONE;
}

// Works in order: PCI ids from the chip answer, then a board id from the board record, library or
// mailbox, then names from the board id, then port numbers and version. Results go both to the
// caller's struct and to globalDevice, which other calls read later.
SDMGT_STATUS chip_property(SDMGT_HANDLE device, CHIPINFO* chip) {
  const auto dev = static_cast<std::int32_t>(device);
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  const bool library = e.isDRVAPIMode != 0;
  std::uint8_t answer[kChipAnswerSize] = {};
  SDMGT_STATUS rc = read_chip_answer(device, answer);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDGetHbaDeviceChipPropertyiSCSI - Error code returned from last call = 0x%x\n", rc);
    return rc;
  }
  std::span<const std::uint8_t> a(answer);
  std::uint16_t answer_board = 0, revision = 0;
  zv::read_u16_le(a, 0, chip->VendorID);
  zv::read_u16_le(a, 2, chip->DeviceID);
  zv::read_u16_le(a, 4, chip->SubVendorID);
  zv::read_u16_le(a, 6, chip->SubSystemID);
  zv::read_u16_le(a, 8, answer_board);
  zv::read_u16_le(a, 10, revision);
  // Stored before the board is known, so the port keeps its PCI ids even when a later step fails.
  e.DeviceID = chip->DeviceID;
  e.VendorID = chip->VendorID;
  e.SubVendorID = chip->SubVendorID;
  e.SubSystemID = chip->SubSystemID;
  if ((revision & kRevisionValid) != 0) chip->ChipVersion = revision & 0xFF;
  // Outside library mode the answer's board word is not used, and the id comes from the board
  // record or the mailbox below.
  std::uint16_t board = library ? answer_board : 0;

  std::vector<std::uint8_t> gen3(GEN3_KVR_BOARD_INFO_SIZE);
  std::vector<std::uint8_t> gen2(GEN2_KVR_BOARD_INFO_SIZE);
  K7_SYSINFO sys{};
  bool mailbox_sent = false;
  std::uint32_t out2 = 0;
  const std::uint16_t id = chip->DeviceID;
  if (id == 0x8022 || id == 0x8032 || id == 0x8042) {
    e.hbaModel = id == 0x8022 ? isdm::kModel8242 : id == 0x8032 ? isdm::kModel8342 : isdm::kModel8442;
    // With hybrid mode off and no library, target_entry reads this port's device database by
    // pass-through instead of ioctl.
    if (id != 0x8022) e.isHybridMode = 0;
    // The board record gives the port its number and function: unread, its
    // zeros would make the second port the first, and its tables the other
    // port's.
    rc = zvutil_GetK7Params1(device, &sys);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "SDGetHbaDeviceChipPropertyiSCSI - board record not read, rc = 0x%x\n", rc);
      return rc;
    }
    board = sys.BoardId;
  } else if (library) {
    // No mailbox command is sent in library mode, so these two chips get a fixed board id. Both 21
    // and 8 fall in the ranges that ask for the board string; other chips keep the id from the
    // answer.
    if (id == 0x4032) board = 21;
    if (id == 0x4022) board = 8;
  } else {
    rc = read_board_mailbox(device, &out2);
    if (rc != SDMGT_NONE) {
      put_text(chip->BoardType, sizeof chip->BoardType, "N/A");
      return rc;
    }
    mailbox_sent = true;
    // One status word carries two values: 0x00020015 gives board 21 here, and its bits 16 to 19
    // give chip version 2 further down.
    board = static_cast<std::uint16_t>(out2 & 0xFFFF);
  }

  std::memset(chip->ipSecConfig, 0, sizeof chip->ipSecConfig);
  // For these three chips the PCI id has the last word on the board id, replacing the one from the
  // record. The values are 37, 48 and 66, which select the converged name branches below and
  // satisfy converged_board.
  if (id == 0x8022) board = 0x25;
  if (id == 0x8032) board = 0x30;
  if (id == 0x8042) board = 0x42;

  std::memset(chip->BoardName, 0, sizeof chip->BoardName);
  char type[64] = {};
  if (board == 1) {
    put_text(type, sizeof type, kBoard4032);
  } else if (board == 2) {
    put_text(type, sizeof type, kBoard4010);
  } else if ((board >= 3 && board <= 12) || (board >= 19 && board <= 24)) {
    // The board string names the chip family: unread, its "N/A" would make
    // the port one of a model the library refuses, and the load would pass
    // over it without a word, the ports after it taking its number.
    char text[17] = {};
    rc = zvutil_GetHBABoardStr(device, text);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "SDGetHbaDeviceChipPropertyiSCSI - board string not read, rc = 0x%x\n", rc);
      put_text(chip->BoardType, sizeof chip->BoardType, "N/A");
      return rc;
    }
    put_text(type, sizeof type, text);
  } else if (board >= 34 && board <= 40) {
    std::snprintf(type, sizeof type, "%s8242", board == 34 ? kBladePrefix : kPciePrefix);
    // A failed read is not an error: BoardName stays empty and takes the board type below. The
    // Gen3 branch does the same.
    if (zvutil_GetGen2BoardInfo(device, gen2.data()) == SDMGT_NONE)
      name_from_block(gen2, kGen2NameAt, chip->BoardName, 10);
  } else if ((board >= 48 && board <= 50) || board == 66) {
    if (board == 66) {
      std::snprintf(type, sizeof type, "%s8442", kPciePrefix);
    } else {
      std::snprintf(type, sizeof type, "%s8342", board == 49 ? kBladePrefix : kPciePrefix);
    }
    if (zvutil_GetGen3BoardInfo(device, gen3.data()) == SDMGT_NONE) {
      name_from_block(gen3, kGen3NameAt, chip->BoardName, 10);
      // Only the first four characters are compared, so any name starting DUV8 matches.
      // Overwriting five then changes just the family digit: DUV8342 becomes DUV8442 and the rest
      // of the name stays.
      if (board == 66 && std::strncmp(chip->BoardName, kBoard8342, 4) == 0)
        std::memcpy(chip->BoardName, kBoard8442, 5);
    }
  } else {
    // An unknown board does not fail the call; type and name both read N/A and the remaining
    // fields are still filled.
    ISDM_TRACE(dev, 0x50, "Unknown boardId: %d \n", board);
    put_text(type, sizeof type, "N/A");
  }
  // Copies all 64 bytes, so BoardType must be at least as large as type.
  std::memcpy(chip->BoardType, type, sizeof type);
  if (chip->BoardName[0] == '\0') std::memcpy(chip->BoardName, chip->BoardType, sizeof chip->BoardName);
  put_text(e.OEMModelStr, sizeof e.OEMModelStr, chip->BoardName);
  chip->boardId = board;

  std::memset(chip->ChipModel, 0, sizeof chip->ChipModel);
  if (converged_board(board)) {
    // The CHAP code picks the port's half of the flash region by physicalPortNum, so a wrong
    // number here would lead it to the other port's entries.
    e.physicalPortNum = sys.BoardPortNum;
    e.pciFunctionNum = static_cast<std::int32_t>(sys.PCIFunction);
    e.PhysPortCount = sys.PhysPortCount;
    e.NumIscsiPciFuncs = static_cast<std::int32_t>(sys.NumIscsiPciFuncs);
    e.chipVersion = chip->ChipVersion;
    const char* model = id == 0x8022 ? "8214" : id == 0x8032 ? "8314" : id == 0x8042 ? "8414" : "";
    // Copied without its ending zero, which the memset above supplies.
    std::memcpy(chip->ChipModel, model, std::strlen(model));
  } else {
    char text[4] = {};
    if (isdm::chip_type(device, text) == SDMGT_NONE)
      std::memcpy(chip->ChipModel, text, sizeof text);
    else
      std::memcpy(chip->ChipModel, "N/A", 3);
    // Replaces any version taken from the revision word. Without a mailbox answer, as in library
    // mode, the version is 0.
    chip->ChipVersion = mailbox_sent ? static_cast<std::uint16_t>((out2 >> 16) & 0xF) : 0;
    e.chipVersion = chip->ChipVersion;
  }
  return SDMGT_NONE;
}

}  // namespace

ZV_API SDMGT_STATUS SDGetHbaDeviceChipPropertyiSCSI(SDMGT_HANDLE device, CHIPINFO* chip) {
  if (chip == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetHbaDeviceChipPropertyiSCSI", device, [&] { return chip_property(device, chip); });
}

// The driver, the targets the device
// database found, the model and the table limits.
namespace {

constexpr std::uint16_t kDriverSubCode = 6, kDiscNodeSubCode = 3, kDiscPortalSubCode = 4;
constexpr std::uint32_t kDiscNodeSize = 344, kDiscPortalSize = 154;
SDMGT_STATUS driver_property(SDMGT_HANDLE device, DRIVERINFO* driver) {
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  const bool library = e.isDRVAPIMode != 0;
  // Outside library mode a zero handle means there is nothing to send the ioctl to. Library mode
  // goes by ILDHandle, so handle is not tested there.
  if (!library && (device > 32 || e.handle == 0)) return SDMGT_INVALID_HANDLE;
  std::memset(driver, 0, sizeof *driver);
  // The copy below takes everything ahead of LibraryMode in one piece, so DRIVERINFO's layout up
  // to that field must match the answer, and the answer must be at least that long.
  std::uint8_t answer[isdm::kDriverAnswerSize] = {};
  SDMGT_STATUS rc;
  if (library) {
    rc = IFILDGetDriverInfo(static_cast<ILD_HANDLE>(e.ILDHandle), answer);
  } else {
    std::uint32_t got = 0;
    rc = OSD_ioctl(device, isdm::kQuery, kDriverSubCode, answer, sizeof answer, answer, sizeof answer, &got, 0, 0,
                   isdm::kDirResponse, nullptr);
  }
  // Set before the status is tested, so the caller learns the mode even when the query fails.
  driver->LibraryMode = library ? 1 : 0;
  if (rc != SDMGT_NONE) return rc;
  // The fields up to the mode word stand where the answer has them.
  std::memcpy(driver, answer, offsetof(DRIVERINFO, LibraryMode));
  // The version text comes straight from the driver and might fill its field, so the last byte is
  // forced to zero.
  driver->Version[sizeof driver->Version - 1] = 0;
  return SDMGT_NONE;
}

// The target's device database entry by the road the port takes, and the
// value the read gives beside it.
SDMGT_STATUS target_entry(SDMGT_HANDLE device, std::uint32_t ddb, DEVICEENTRYISCSI& entry, std::uint32_t* value) {
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // Both callers go on to use the entry after a failed read, so it starts from zeros rather than
  // stack contents.
  entry = DEVICEENTRYISCSI{};
  *value = 0;
  return e.isHybridMode != 0 || e.isDRVAPIMode != 0 ? zvutil_GetDDBEntryIOCTL(device, &entry, ddb, value, 0)
                                                    : zvutil_GetDDBEntryPassthru(device, &entry, ddb, value, 0);
}

SDMGT_STATUS disc_answer(SDMGT_HANDLE device, std::uint16_t sub_code, std::uint32_t ddb, std::uint8_t* answer,
                         std::uint32_t size) {
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // The driver query sends this buffer as its input as well as receiving into it, so it must be
  // cleared first.
  std::memset(answer, 0, size);
  if (e.isDRVAPIMode != 0) {
    const auto h = static_cast<ILD_HANDLE>(e.ILDHandle);
    return sub_code == kDiscPortalSubCode ? IFILDGetISCSIHBADiscPortal(h, ddb, answer)
                                          : IFILDGetISCSIDiscNode(h, ddb, answer);
  }
  std::uint32_t got = 0;
  // The ioctl takes the index as 16 bits, while the library calls are passed it uncut.
  return OSD_ioctl(device, isdm::kQuery, sub_code, answer, size, answer, size, &got, static_cast<std::uint16_t>(ddb),
                   0, isdm::kDirResponse, nullptr);
}

SDMGT_STATUS disc_portal(SDMGT_HANDLE device, std::uint32_t ddb, DISCPORTALISCSI* out) {
  const auto dev = static_cast<std::int32_t>(device);
  std::uint8_t answer[kDiscPortalSize];
  SDMGT_STATUS rc = disc_answer(device, kDiscPortalSubCode, ddb, answer, sizeof answer);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 80, "SDGetDiscPortalPropertyiSCSI: query disc portal failed, rc = %#x\n", rc);
    return rc;
  }
  std::span<const std::uint8_t> a(answer);
  std::memcpy(out->Data22, answer + 22, sizeof out->Data22);
  zv::read_u16_le(a, 16, out->Type);
  zv::read_u16_le(a, 150, out->Word150);
  DEVICEENTRYISCSI entry;
  std::uint32_t value = 0;
  // A failure here does not end the call: the portal fields already filled stay, the address is
  // copied from whatever the entry holds, and the code is returned. A failed portal query, by
  // contrast, returns before out is filled.
  rc = target_entry(device, ddb, entry, &value);
  if (rc != SDMGT_NONE) ISDM_TRACE(dev, 80, "SDGetDiscPortalPropertyiSCSI: get ddb entry failed, rc = %#x\n", rc);
  std::memcpy(out->IPAddress, entry.EntryInfo.IPAddr.IPAddress, sizeof out->IPAddress);
  out->EntryValue = static_cast<std::uint16_t>(value);
  return rc;
}

SDMGT_STATUS disc_node(SDMGT_HANDLE device, std::uint32_t ddb, DISCNODEISCSI* out) {
  const auto dev = static_cast<std::int32_t>(device);
  std::uint8_t answer[kDiscNodeSize];
  // A failed query is remembered rather than returned, so the database entry is still read and the
  // caller gets the node information along with the error.
  const SDMGT_STATUS queried = disc_answer(device, kDiscNodeSubCode, ddb, answer, sizeof answer);
  if (queried != SDMGT_NONE)
    ISDM_TRACE(dev, 80, "SDGetDiscNodePropertyiSCSI: query disc node failed, rc = %#x\n", queried);
  std::span<const std::uint8_t> a(answer);
  zv::read_u16_le(a, 0, out->Word0);
  zv::read_u16_le(a, 2, out->Word2);
  zv::read_u16_le(a, 4, out->Word4);
  zv::read_u16_le(a, 326, out->Addr.Bus);
  zv::read_u16_le(a, 328, out->Addr.Target);
  zv::read_u16_le(a, 330, out->Addr.Lun);
  DEVICEENTRYISCSI entry;
  std::uint32_t value = 0;
  const SDMGT_STATUS rc = target_entry(device, ddb, entry, &value);
  if (rc != SDMGT_NONE) ISDM_TRACE(dev, 80, "SDGetDiscNodePropertyiSCSI: get ddb entry failed, rc = %#x\n", rc);
  // An entry still zeroed after a failed read has DeviceState 0, not 4, so the test below also
  // gives it the 0xFFFF address.
  out->NodeInfoISCSI = entry.EntryInfo;
  // A disabled entry or one without a session up has no SCSI address, nor
  // has one the driver did not answer for: its zeros would name LUN 0 of
  // target 0, where the caller would send its commands.
  if (queried != SDMGT_NONE || (entry.Options & 0x0008) != 0 || entry.DeviceState != 4)
    out->Addr = SCSIADDRISCSI{0xFFFF, 0xFFFF, 0xFFFF};
  // When both reads fail, the driver query's code is the one reported.
  return queried != SDMGT_NONE ? queried : rc;
}

}  // namespace

ZV_API SDMGT_STATUS SDGetHbaDeviceDriverPropertyiSCSI(SDMGT_HANDLE device, DRIVERINFO* driver) {
  if (driver == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetHbaDeviceDriverPropertyiSCSI", device, [&] { return driver_property(device, driver); });
}

ZV_API SDMGT_STATUS SDGetDiscPortalPropertyiSCSI(SDMGT_HANDLE device, std::uint16_t, std::uint32_t ddb, std::uint32_t,
                                                 DISCPORTALISCSI* out) {
  if (out == nullptr) return SDMGT_INVALID_PARAMETER;
  // The database index is judged only for a valid device, so a bad handle passes on to api_call
  // instead of being reported as a bad parameter here.
  if (isdm::device_index_ok(device) && !isdm::ddb_index_ok(device, ddb)) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetDiscPortalPropertyiSCSI", device, [&] {
    std::memset(out, 0, sizeof *out);
    return disc_portal(device, ddb, out);
  });
}

ZV_API SDMGT_STATUS SDGetDiscNodePropertyiSCSI(SDMGT_HANDLE device, std::uint16_t, std::uint32_t ddb, std::uint32_t,
                                               DISCNODEISCSI* out) {
  if (out == nullptr) return SDMGT_INVALID_PARAMETER;
  if (isdm::device_index_ok(device) && !isdm::ddb_index_ok(device, ddb)) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetDiscNodePropertyiSCSI", device, [&] {
    std::memset(out, 0, sizeof *out);
    return disc_node(device, ddb, out);
  });
}

ZV_API SDMGT_STATUS SDGetHBAModel(SDMGT_HANDLE device, std::int32_t* model) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (model == nullptr) return SDMGT_INVALID_PARAMETER;
  // A model of -1 marks a port whose model is not settled yet; it is reported as an invalid handle
  // and the caller's value is left alone.
  if (globalDevice[device].hbaModel == -1) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 80, "SDGetHBAModel: rARADAD not initialized.\n");
    return SDMGT_INVALID_HANDLE;
  }
  *model = globalDevice[device].hbaModel;
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS SDGetiDeviceLimits(SDMGT_HANDLE device, DEVICELIMITSISCSI* limits) {
  // Handle 32 is accepted, so globalDevice must have at least 33 entries.
  if (limits == nullptr || device > 32) return SDMGT_INVALID_PARAMETER;
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  limits->MaxFlashDDBsPerPort = static_cast<std::uint32_t>(e.maxFlashDDBs);
  limits->MaxRAMDDBsPerPort = static_cast<std::uint32_t>(e.maxRamDDBs);
  limits->MaxCHAPPerPort = static_cast<std::uint32_t>(e.maxCHAPEntries);
  // For converged boards chip_property stores this count and the next one, so they are current
  // only after the chip property has been read for the port.
  limits->NumPhysPorts = static_cast<std::uint32_t>(e.PhysPortCount);
  limits->NumIscsiPciFunctions = static_cast<std::uint32_t>(e.NumIscsiPciFuncs);
  return SDMGT_NONE;
}
