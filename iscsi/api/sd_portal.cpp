// The portal, node and firmware state of a port, the firmware's start time
// and the state of the port's addresses. Each call reaches the firmware by
// one of three roads: the hybrid driver's own requests, the low-level
// library, or the driver's mailbox and data pass-through.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "ildapi.h"
#include "sdadapter.h"
#include "sdprops.h"
#include "zv/bytes.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kSysInfoPassthru = 0x02000000;
constexpr std::uint32_t kFwInfoPassthru = 0x81000000;
constexpr std::uint32_t kIntSysInfo = 0xc06a7a1e;
constexpr std::uint32_t kIntFwState = 0xc06a7a20;
constexpr std::uint32_t kIntFwDetail = 0xc06a7a22;
constexpr std::uint32_t kFwStateCommand = 0x69;
constexpr std::uint32_t kFwInfoCommand = 0x09;
// Sub codes sent with isdm::kQuery. small_query also uses kCurrentIpSubCode to choose between two
// library calls.
constexpr std::uint16_t kNodeSubCode = 1, kIpStateSubCode = 9, kCurrentIpSubCode = 10;
constexpr std::uint16_t kDefaultState = 4, kDefaultDhcp = 2;
// The size of the portal's text fields. The last byte is kept for the terminator, so a text has at
// most 127 characters.
constexpr std::size_t kText = 128;

enum class Mode { ioctl, library, mailbox };

// The hybrid flag is tested first, so an entry with both flags set goes by ioctl. Functions below
// that test isDRVAPIMode directly do not share this order: fw_boot_time would take the library for
// such an entry.
Mode mode_of(const SDMGT_DEVICE_ENTRY& e) {
  if (e.isHybridMode != 0) return Mode::ioctl;
  return e.isDRVAPIMode != 0 ? Mode::library : Mode::mailbox;
}

ILD_HANDLE ild(const SDMGT_DEVICE_ENTRY& e) { return static_cast<ILD_HANDLE>(e.ILDHandle); }

// Pairs izvutil_Free with the izvutil_ZMalloc below, so a buffer is given back on every return
// path.
struct Freer {
  void operator()(void* p) const { izvutil_Free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, Freer>;
Buffer zalloc(std::uint32_t n) { return Buffer(static_cast<std::uint8_t*>(izvutil_ZMalloc(n))); }

// An internal request of the hybrid driver, the buffer both ways.
SDMGT_STATUS internal(SDMGT_HANDLE device, std::uint32_t code, void* buffer, std::uint32_t size) {
  // Required by OSD_ioctl but not passed on, so callers learn only the status and not how many
  // bytes came back.
  std::uint32_t got = 0;
  return OSD_ioctl(device, code, 0, buffer, size, buffer, size, &got, 0, 0, isdm::kDirBoth, nullptr);
}

// One mailbox command: written, then read back. A failed write answers its
// status with *write_failed set; a failed read or completion SDMGT_UNKNOWN.
SDMGT_STATUS mailbox(SDMGT_HANDLE device, std::uint32_t command, MBOXREGSISCSI& regs, bool* write_failed) {
  // Clears the whole block, so the words behind the command go out as zeros.
  regs = MBOXREGSISCSI{};
  regs.mbCmd[0] = command;
  *write_failed = false;
  SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, sizeof regs, 0, 0, &regs);
  if (rc != SDMGT_NONE) {
    *write_failed = true;
    return rc;
  }
  // Cleared again so that nothing of the command just sent can be taken for the firmware's answer.
  regs = MBOXREGSISCSI{};
  rc = SDGetDataPassthru(device, kMailbox, sizeof regs, 0, 0, &regs);
  // A failed read and a bad completion look the same to the caller. *write_failed stays false for
  // both, and only a failed write keeps its own status.
  if (rc != SDMGT_NONE || zvutil_checkPassthruStatus(&regs) != SDMGT_NONE) return SDMGT_UNKNOWN;
  return SDMGT_NONE;
}

// Fills the whole field, so no old text remains, and copies at most size - 1 characters, so the
// result is terminated: "ABCDEF" into a field of 4 becomes "ABC". size must be at least 1, and
// text must not lie within dest, which is cleared first.
void put_text(char* dest, std::size_t size, const char* text, std::size_t max) {
  std::memset(dest, 0, size);
  std::memcpy(dest, text, strnlen(text, std::min(max, size - 1)));
}

// Each road delivers the state as two words, s1 for the firmware state and s3 for the DHCP, link
// and speed bits. decode_fw_state then applies the same masks whichever road was taken.
SDMGT_STATUS fw_state_props(SDMGT_HANDLE device, FWSTATEPROPS* state) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  Buffer block = zalloc(sizeof(MBOXREGSISCSI));
  if (!block) {
    ISDM_TRACE(dev, 80, "Exit: SDGetHbaFWStateProps, Out Of Memory ret = 0x%x, ErrorStr=%s\n", SDMGT_OUT_OF_MEMORY,
               SDGetErrorStringiSCSI(SDMGT_OUT_OF_MEMORY));
    return SDMGT_OUT_OF_MEMORY;
  }
  std::memset(state, 0, sizeof *state);
  SDMGT_STATUS rc = SDMGT_NONE;
  std::uint32_t s1 = 0, s3 = 0;
  switch (mode_of(e)) {
    case Mode::ioctl: {
      std::uint32_t w[isdm::kFwStateSize / 4] = {};
      rc = internal(device, kIntFwState, w, sizeof w);
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 80, "INT_FW_STATE_PROPS: ioctl failed, rc = %#x\n", rc);
        return rc;
      }
      s1 = w[0];
      // The hybrid driver keeps the DHCP, link and speed bits in separate words. Joined by OR they
      // take the form the mailbox gives in its one status word, which is what decode_fw_state
      // expects.
      s3 = w[1] | w[2] | w[3];
      break;
    }
    case Mode::library: {
      ILD_FW_STATE_PROPS p{};
      // A failure does not return here. The fields are still filled from p, which starts as zeros,
      // and the status reaches the caller at the end.
      rc = IFILDGetFWState(ild(e), &p);
      // Copied to bytes because libraryState is the single byte at offset 16 of the library's
      // record.
      std::uint8_t raw[sizeof p];
      std::memcpy(raw, &p, sizeof p);
      state->fwState = static_cast<std::uint16_t>(p.State);
      state->dhcpState = static_cast<std::uint16_t>(p.dhcpState);
      state->linkStatus = static_cast<std::uint16_t>(p.linkstatus);
      state->flwDupLSpeed = static_cast<std::uint16_t>(p.Carried[0]);
      state->libraryState = raw[16];
      s1 = p.State;
      s3 = p.dhcpState | p.linkstatus | p.Carried[0];
      break;
    }
    case Mode::mailbox: {
      MBOXREGSISCSI regs;
      bool write_failed = false;
      rc = mailbox(device, kFwStateCommand, regs, &write_failed);
      if (rc != SDMGT_NONE) {
        if (write_failed)
          ISDM_TRACE(dev, 80, "SDGetHbaFWStateProps: setpassthru get_fw_state failed, copy defaults, rc = %#x\n", rc);
        return rc;
      }
      s1 = regs.mbSts[1];
      s3 = regs.mbSts[3];
      break;
    }
  }
  // Seeded from the record because decode_fw_state adds its bits to the DHCP and link values it is
  // given. On the ioctl and mailbox roads these are still the zeros set above.
  isdm::FwStateWords w{0, state->dhcpState, state->linkStatus, 0};
  isdm::decode_fw_state(s1, s3, false, w);
  state->fwState = w.state;
  state->dhcpState = w.dhcp;
  state->linkStatus = w.link;
  state->flwDupLSpeed = w.speed;
  return rc;
}

// Steps of the portal property that read the firmware's information
// record (major, minor, patch, build; iSCSI version; boot-code version).
// Library and mailbox roads that cannot read it end the call with what the
// record holds so far (*stop), status 0.
SDMGT_STATUS read_fw_info(SDMGT_HANDLE device, Mode mode, INT_FW_INFO& info, bool* stop) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // Zeroed first, so a caller that ends early finds zeros in it and not old stack contents.
  info = INT_FW_INFO{};
  *stop = false;
  SDMGT_STATUS rc = SDMGT_NONE;
  if (mode == Mode::mailbox) {
    rc = SDGetDataPassthru(device, kFwInfoPassthru, sizeof info, 0, 0, &info);
  } else {
    // These two roads deliver a longer record. It is converted to the shorter one the mailbox road
    // reads directly, so portal_property deals with a single layout.
    INT_FW_DETAIL_INFO detail{};
    rc = mode == Mode::ioctl ? internal(device, kIntFwDetail, &detail, sizeof detail)
                             : IFILDGetFWDetailInfo(ild(e), &detail);
    if (rc == SDMGT_NONE) zvutil_copyINT_FW_DETAIL_INFO_TO_INT_FW_INFO(&detail, &info);
  }
  if (rc == SDMGT_NONE) return rc;
  if (mode == Mode::ioctl) {
    ISDM_TRACE(dev, 80, "INT_CC_GET_FW_DETAIL_INFO: ioctl failed, rc = %#x\n", rc);
    return rc;
  }
  ISDM_TRACE(dev, 80, "SDGetHbaDevicePortalPropertyiSCSI: getpassthru fw_detail failed, copy defaults, rc = %#x\n", rc);
  *stop = true;
  return SDMGT_NONE;
}

// The system information's serial number (16 bytes at 336); the same
// stop rule as the information record.
SDMGT_STATUS read_sysinfo_serial(SDMGT_HANDLE device, Mode mode, char* serial, std::size_t size, bool* stop) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  *stop = false;
  std::uint8_t sys[isdm::kSysInfoSize] = {};
  SDMGT_STATUS rc = SDMGT_NONE;
  if (mode == Mode::ioctl) {
    rc = internal(device, kIntSysInfo, sys, sizeof sys);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "INT_CC_GET_FW_SYSINFO: ioctl failed, rc = %#x\n", rc);
      return rc;
    }
  } else {
    if (mode == Mode::library) {
      rc = IFILDGetFWSysInfo(ild(e), sys);
      // Ends three texts within the library's record. The last, 351, is the final byte of the
      // serial number: 336 + 15.
      sys[167] = sys[295] = sys[351] = 0;
    } else {
      rc = SDGetDataPassthru(device, kSysInfoPassthru, sizeof sys, 0, 0, sys);
    }
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80,
                 "SDGetHbaDevicePortalPropertyiSCSI: getpassthru fw_sysinfo failed, copy defaults, rc = %#x\n", rc);
      *stop = true;
      return SDMGT_NONE;
    }
  }
  // The last of the 16 bytes becomes the terminator, so at most 15 characters are kept and the
  // copy below brings its own end. The caller's field must have at least 16 bytes.
  sys[isdm::kSysInfoSerialAt + 15] = 0;
  std::memset(serial, 0, size);
  std::memcpy(serial, sys + isdm::kSysInfoSerialAt, 16);
  return SDMGT_NONE;
}

// Builds the portal record in stages: the driver's or library's portal answer, the serial number,
// the board or chip identity, the firmware versions and last the live state. Each stage can end
// the call, so the order decides what a caller finds after an early end: later fields stay at zero
// or at the defaults. Such an end can come with status 0, so success does not mean that every
// field was read.
SDMGT_STATUS portal_property(SDMGT_HANDLE device, HBAISCSIPORTAL* portal) {
  const auto dev = static_cast<std::int32_t>(device);
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  const Mode mode = mode_of(e);
  DRVR_PORTAL_ISCSI answer{};
  std::memset(portal, 0, sizeof *portal);
  std::uint8_t raw[isdm::kPortalRecordSize];
  SDMGT_STATUS rc = isdm::query_portal(device, raw);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 80, "SDGetHbaDevicePortalPropertyiSCSI: query iscsi portal failed, rc = %#x\n", rc);
    return rc;
  }
  std::memcpy(&answer, raw, sizeof answer);
  // Neither road promises terminated texts.
  for (char* t : {answer.Manufacturer, answer.Model, answer.DriverVersion, answer.FWVersion, answer.OptRomVersion})
    t[kText - 1] = 0;

  // What stands when the firmware's state cannot be read.
  auto defaults = [&] {
    put_text(portal->FWVersion, kText, answer.FWVersion, kText - 1);
    portal->State = kDefaultState;
    portal->dhcpState = kDefaultDhcp;
  };
  // Set before the reads that can end the call early, so those returns carry a version and a
  // state.
  defaults();

  std::int32_t numbers[4];
  // Taken from the portal answer's text, not from the version that may be written to the portal
  // further down.
  isdm::split_fw_version(std::span<const char>(answer.FWVersion, kText), numbers);
  for (int k = 0; k < 4; ++k) e.fwVersionNum[k] = numbers[k];

  put_text(portal->DriverVersion, kText, answer.DriverVersion, kText - 1);
  std::memcpy(portal->IPAddr.IPAddress, answer.IPAddress, sizeof answer.IPAddress);
  portal->IPAddr.Type = answer.IPType;

  // The serial number is cached in the device entry, so flash is read only while the entry has
  // none. If that read fails, up to 15 characters of the entry's older serial number are used.
  if (e.SerialNumV2[0] == '\0') {
    char flash_serial[48] = {};
    if (SDGetFlashSerialNum_V2(device, sizeof flash_serial, flash_serial) == SDMGT_NONE) {
      put_text(e.SerialNumV2, sizeof e.SerialNumV2, flash_serial, 47);
    } else if (e.SerialNum[0] != '\0') {
      put_text(e.SerialNumV2, sizeof e.SerialNumV2, e.SerialNum, 15);
    }
  }

  // Becomes true only when the board record is read and its board is known. It then decides where
  // the MAC address, model and serial number come from, how the versions are written and how the
  // speed word is masked.
  bool gen2_board = false;
  K7_SYSINFO board{};
  if (zvutil_GetK7Params1(device, &board) == SDMGT_NONE) {
    if (const char* model = isdm::board_model(board.BoardId, e.DeviceID)) {
      gen2_board = true;
      std::memcpy(portal->MacAddr, board.MAC_ADDR, sizeof portal->MacAddr);
      put_text(portal->Model, kText, model, kText - 1);
    }
    // For a board that is not known this serial number is provisional: the branch below replaces
    // it with the one from the system information, if that can be read.
    std::memset(portal->SerialNumber, 0, sizeof portal->SerialNumber);
    if (e.SerialNumV2[0] != '\0') {
      put_text(portal->SerialNumber, sizeof portal->SerialNumber, e.SerialNumV2, 47);
    } else {
      std::memcpy(portal->SerialNumber, board.SerialNumber, 16);
    }
  }

  if (!gen2_board) {
    std::memcpy(portal->MacAddr, answer.MacAddr, sizeof portal->MacAddr);
    // One byte longer than the four characters used, so the type is terminated.
    char type[5] = {};
    if (isdm::chip_type(device, type) == SDMGT_NONE) {
      put_text(portal->Model, kText, type, 4);
    } else {
      put_text(portal->Model, kText, "N/A", 3);
    }
    bool stop = false;
    rc = read_sysinfo_serial(device, mode, portal->SerialNumber, sizeof portal->SerialNumber, &stop);
    // With stop set this returns 0, and the manufacturer, target count, attributes and state words
    // below are not filled in.
    if (rc != SDMGT_NONE || stop) return rc;
  }

  put_text(portal->Manufacturer, kText, answer.Manufacturer, kText - 1);
  portal->Type = answer.Type;
  // Starts at 0 because the status of the next call is not looked at: a failed count does not end
  // the portal call.
  std::uint32_t count = 0;
  SDGetDDBEntryNum(device, &count);
  portal->DiscTargetCount = static_cast<std::uint16_t>(count);
  portal->DriverAttr = answer.DriverAttr;
  portal->FWAttr = answer.FWAttr;

  INT_FW_INFO info;
  bool stop = false;
  rc = read_fw_info(device, mode, info, &stop);
  if (rc != SDMGT_NONE || stop) return rc;

  // Within these ranges the text is exactly four characters, so 5 and 7 give "5.07". Outside them
  // the field stays zeroed.
  if (info.iSCSIVersionMajor <= 9 && info.iSCSIVersionMinor <= 99) {
    char v[8];
    std::snprintf(v, sizeof v, "%1d.%02d", info.iSCSIVersionMajor, info.iSCSIVersionMinor);
    std::memcpy(portal->iscsiVersion, v, sizeof portal->iscsiVersion);
  }

  const std::uint16_t* fw = info.FWVersion;
  if (gen2_board) {
    SDGetFlashImageVerV2(device, portal->OptRomVersion);
    // Three numbers that are all 0 mean no usable version came back, so the text set by defaults()
    // is kept and only trimmed. If that text is empty as well, "0.0.0" is written. Numbers 5, 1
    // and 8 give "5.1.8".
    if (fw[0] + fw[1] + fw[2] != 0 || portal->FWVersion[0] == '\0') {
      std::snprintf(portal->FWVersion, kText, "%d.%d.%d", fw[0], fw[1], fw[2]);
    } else {
      zvutil_leftTrimVersionNumString(static_cast<std::int32_t>(kText), portal->FWVersion);
    }
  } else {
    const std::uint16_t* b = info.OptRomVersion;
    // Other boards show four parts and take both versions from the information record, replacing
    // the text set by defaults().
    std::snprintf(portal->OptRomVersion, kText, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    std::snprintf(portal->FWVersion, kText, "%d.%d.%d.%d", fw[0], fw[1], fw[2], fw[3]);
  }

  switch (mode) {
    case Mode::ioctl: {
      std::uint32_t w[isdm::kFwStateSize / 4] = {};
      rc = internal(device, kIntFwState, w, sizeof w);
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 80, "INT_CC_GET_FW_STATE: ioctl failed, rc = %#x\n", rc);
        return rc;
      }
      portal->State = static_cast<std::uint16_t>(w[0]);
      portal->dhcpState = static_cast<std::uint16_t>(w[1]);
      portal->linkStatus = static_cast<std::uint16_t>(w[2]);
      // On a known Gen2 board only bits 12 to 14 are kept and 0x0800 is added, so 0x1234 becomes
      // 0x1800. Other boards pass the word on unmasked, unlike the mailbox road.
      portal->flowControlDuplexLinkSpeed =
          static_cast<std::uint16_t>(gen2_board ? (w[3] & 0x7000) | 0x0800 : w[3]);
      return SDMGT_NONE;
    }
    case Mode::library: {
      ILD_FW_STATE_PROPS p{};
      rc = IFILDGetFWState(ild(e), &p);
      portal->State = static_cast<std::uint16_t>(p.State);
      portal->dhcpState = static_cast<std::uint16_t>(p.dhcpState);
      portal->linkStatus = static_cast<std::uint16_t>(p.linkstatus);
      portal->flowControlDuplexLinkSpeed = static_cast<std::uint16_t>(p.Carried[0]);
      return rc;
    }
    case Mode::mailbox: {
      if (Buffer block = zalloc(sizeof(MBOXREGSISCSI)); !block) return SDMGT_OUT_OF_MEMORY;
      MBOXREGSISCSI regs;
      bool write_failed = false;
      rc = mailbox(device, kFwStateCommand, regs, &write_failed);
      if (rc != SDMGT_NONE) {
        // Called a second time because FWVersion has been rewritten since: it goes back to the
        // portal answer's text, along with the default state.
        defaults();
        return rc;
      }
      isdm::FwStateWords w{0, portal->dhcpState, portal->linkStatus, 0};
      isdm::decode_fw_state(regs.mbSts[1], regs.mbSts[3], gen2_board, w);
      portal->State = w.state;
      portal->dhcpState = w.dhcp;
      portal->linkStatus = w.link;
      portal->flowControlDuplexLinkSpeed = w.speed;
      return SDMGT_NONE;
    }
  }
  return rc;
}

// Fills the node record from the driver's or library's answer, then works out which of the board's
// ports this is. Gen2 chips have that in their board record; for older ones it is derived from a
// MAC address in NVRAM and from the model text.
SDMGT_STATUS node_property(SDMGT_HANDLE device, HBAISCSINODE* node) {
  const auto dev = static_cast<std::int32_t>(device);
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  DRVR_NODE_ISCSI answer{};
  std::memset(node, 0, sizeof *node);
  SDMGT_STATUS rc = SDMGT_NONE;
  // Only the library flag is tested, so a hybrid port without it is queried through the driver
  // like an ordinary one.
  if (e.isDRVAPIMode != 0) {
    rc = IFILDGetISCSIHBANode(ild(e), &answer);
  } else {
    std::uint32_t got = 0;
    rc = OSD_ioctl(device, isdm::kQuery, kNodeSubCode, &answer, sizeof answer, &answer, sizeof answer, &got, 0, 0,
                   isdm::kDirResponse, nullptr);
  }
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 80, "SDGetHbaDeviceNodePropertyiSCSI: query iscsi node failed, rc = %#x\n", rc);
    return rc;
  }
  // The driver need not end its texts within their fields; the caller's do.
  zv::copy_field(node->DeviceName, sizeof node->DeviceName, answer.DeviceName, sizeof answer.DeviceName);
  node->PortNumber = answer.PortNumber;
  NODEINFOISCSI& info = node->NodeInfoISCSI;
  std::memcpy(info.IPAddr.IPAddress, answer.IPAddress, sizeof answer.IPAddress);
  info.IPAddr.Type = answer.IPType;
  zv::copy_field(reinterpret_cast<char*>(info.iSCSIName), sizeof info.iSCSIName, answer.iSCSIName,
                 sizeof answer.iSCSIName);
  zv::copy_field(reinterpret_cast<char*>(info.Alias), sizeof info.Alias, answer.Alias, sizeof answer.Alias);
  info.PortalCount = answer.PortalCount;

  // The PCI id is the last part of the physical path, and the device path is the last part of the
  // device name. Without a slash the node's field stays zeroed and the table's copy keeps its old
  // value.
  if (isdm::last_component(std::span<const char>(e.phys_path, sizeof e.phys_path), node->PCI_ID))
    std::memcpy(e.PCI_ID, node->PCI_ID, sizeof e.PCI_ID);
  if (isdm::last_component(std::span<const char>(node->DeviceName, sizeof node->DeviceName), node->DevicePath))
    std::memcpy(e.DevicePath, node->DevicePath, sizeof e.DevicePath);

  if (zvutil_IsiSCSIGen2ChipSupported(e.hbaModel) != 0) {
    // The board record gives the port its number on the board: unread, the
    // second port would be listed and taken as the first.
    K7_SYSINFO board{};
    rc = zvutil_GetK7Params1(device, &board);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDGetHbaDeviceNodePropertyiSCSI: board record not read, rc = %#x\n", rc);
      return rc;
    }
    node->BoardPortNum = board.BoardPortNum;
    node->PhysPortCount = board.PhysPortCount;
    node->PCIFunction = static_cast<std::uint16_t>(board.PCIFunction);
    node->NumIscsiPciFuncs = static_cast<std::uint16_t>(board.NumIscsiPciFuncs);
    return SDMGT_NONE;
  }
  // The six bytes at 0x3EE are compared with the port's own MAC address. A match makes it port 0
  // on PCI function 1, anything else port 1 on function 3.
  std::uint8_t mac[6] = {};
  rc = zvutil_GetHBA_NVRAM(device, mac, sizeof mac, 0x3EE);
  if (rc != SDMGT_NONE) return rc;
  const bool first = std::memcmp(mac, e.mac_addr, sizeof mac) == 0;
  node->BoardPortNum = first ? 0 : 1;
  node->PCIFunction = first ? 1 : 3;
  // Bounded by the field's size, so a model text without a terminator is not read past its end.
  const std::size_t n = strnlen(e.OEMModelStr, sizeof e.OEMModelStr);
  const std::string_view model(e.OEMModelStr, n);
  // The text may hold more than the number, so it is searched for it. These three models count as
  // one port with one iSCSI function, every other as two.
  const bool single = model.find("4010") != std::string_view::npos || model.find("4050") != std::string_view::npos ||
                      model.find("4060") != std::string_view::npos;
  node->PhysPortCount = node->NumIscsiPciFuncs = single ? 1 : 2;
  return SDMGT_NONE;
}

// Works out the start time as the wall clock minus the firmware's uptime. The result therefore
// moves if the system's clock is changed between two calls.
SDMGT_STATUS fw_boot_time(SDMGT_HANDLE device, SDMGT_TIMESTAMP* boot) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // Held in 64 bits because the seconds are multiplied by 1000 below: in 32 bits that would
  // overflow after about 49 days.
  std::uint64_t up_s = 0, up_ms = 0;
  if (e.isDRVAPIMode != 0 || e.isHybridMode != 0) {
    INT_FW_DETAIL_INFO detail{};
    const SDMGT_STATUS rc = e.isDRVAPIMode != 0 ? IFILDGetFWDetailInfo(ild(e), &detail)
                                                : internal(device, kIntFwDetail, &detail, sizeof detail);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "INT_CC_GET_FW_DETAIL_INFO: ioctl or drvapi call failed, rc = %#x\n", rc);
      return rc;
    }
    std::uint32_t s = 0, ms = 0;
    // The uptime is the first two little-endian words of the detail record, seconds and then
    // milliseconds. They are read as bytes, so the host's byte order does not matter.
    std::span<const std::uint8_t> d(reinterpret_cast<const std::uint8_t*>(&detail), sizeof detail);
    zv::read_u32_le(d, 0, s);
    zv::read_u32_le(d, 4, ms);
    up_s = s;
    up_ms = ms;
  } else {
    MBOXREGSISCSI regs;
    bool write_failed = false;
    const SDMGT_STATUS rc = mailbox(device, kFwInfoCommand, regs, &write_failed);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDGetFWBootTime: getpassthru get_fw_state failed, copy defaults, rc = %#x\n", rc);
      return rc;
    }
    // The mailbox gives the same pair in status words 5 and 6.
    up_s = regs.mbSts[5];
    up_ms = regs.mbSts[6];
  }
  const std::int64_t now = zv::wall_ms();
  // With a clock of 1000000000000 ms and an uptime of 3600 s and 250 ms, d is 999996399750, which
  // gives a time of 999996399 and a millitm of 750.
  const std::int64_t d = now - static_cast<std::int64_t>(up_s * 1000 + up_ms);
  boot->time = static_cast<std::int32_t>(d / 1000);
  boot->millitm = static_cast<std::uint16_t>(d % 1000);
  return SDMGT_NONE;
}

// The current address of a target session, or the state of one of the
// port's addresses: 32 bytes by the library or the driver's query.
SDMGT_STATUS small_query(SDMGT_HANDLE device, std::uint16_t sub_code, std::uint32_t instance, void* record) {
  // record must have 32 bytes, because the driver road uses it for both input and output. The
  // instance is cut to 16 bits there, so callers check its range first.
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (e.isDRVAPIMode != 0)
    return sub_code == kCurrentIpSubCode ? IFILDGetCurrentDDBIP(ild(e), instance, record)
                                         : IFILDGetIPState(ild(e), instance, record);
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kQuery, sub_code, record, 32, record, 32, &got, static_cast<std::uint16_t>(instance),
                   0, isdm::kDirResponse, nullptr);
}

}  // namespace

namespace isdm {

// Splits the two status words into their parts. The DHCP and link bits are added to what w already
// holds, so the caller must seed them; state and speed are overwritten. With s3 = 0x1014 the DHCP
// bits are 0x04, the link bit 0x10 is set, and the speed is 0x1000, or 0x1800 with gen2.
void decode_fw_state(std::uint32_t s1, std::uint32_t s3, bool gen2, FwStateWords& w) {
  w.state = s1 != 0 ? static_cast<std::uint16_t>(s1 & 0x4F) : 0;
  w.dhcp = static_cast<std::uint16_t>(w.dhcp | (s3 & 0x0E));
  if ((s3 & 0x10) != 0) {
    w.link = static_cast<std::uint16_t>(w.link | 0x10);
    w.speed = static_cast<std::uint16_t>(gen2 ? (s3 & 0x7000) | 0x0800 : s3 & 0x7F00);
  } else {
    // Without the link bit the speed bits are ignored, even when they are set.
    w.speed = 0;
  }
}

// Gives the model name for a board id, or null for an unknown one, which portal_property takes as
// not being a Gen2 board.
const char* board_model(std::uint16_t board_id, std::int32_t device_id) {
  // This device id overrides whatever id the board record holds. Only the local copy changes.
  if (device_id == 0x8042) board_id = 0x42;
  switch (board_id) {
    case 0x42: return "DUV8442";
    case 0x25:
    case 0x26: return "DUV8242";
    case 0x22: return "ZMH8242";
    case 0x30:
    case 0x32: return "DUV8342";
    case 0x31: return "ZMH8342";
    default: return nullptr;
  }
}

void split_fw_version(std::span<const char> text, std::int32_t out[4]) {
  char copy[128] = {};
  // strtok_r writes into the text it splits, so a copy is used. At most 127 characters are taken,
  // which leaves the last byte as the terminator.
  std::memcpy(copy, text.data(), strnlen(text.data(), std::min<std::size_t>(text.size(), 127)));
  for (int k = 0; k < 4; ++k) out[k] = 0;
  char* save = nullptr;
  char* piece = strtok_r(copy, " .\n\t", &save);
  for (int k = 0; k < 4 && piece != nullptr; ++k) {
    out[k] = std::atoi(piece);
    piece = strtok_r(nullptr, " .\n\t", &save);
  }
}

// Copies what follows the last slash, so "/dev/sg3" gives "sg3". out must have 32 bytes; longer
// names are cut to 31 characters. Without a slash it returns false and leaves out alone, while a
// path ending in a slash gives an empty name and true.
bool last_component(std::span<const char> path, char* out) {
  const std::size_t n = strnlen(path.data(), path.size());
  const std::string_view p(path.data(), n);
  const std::size_t slash = p.rfind('/');
  if (n == 0 || slash == std::string_view::npos) return false;
  const std::string_view tail = p.substr(slash + 1, 31);
  std::memset(out, 0, 32);
  std::memcpy(out, tail.data(), tail.size());
  return true;
}

}  // namespace isdm

extern "C" {

ZV_API SDMGT_STATUS SDGetHbaFWStateProps(SDMGT_HANDLE device, FWSTATEPROPS* state) {
  if (state == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetHbaFWStateProps", device, [&] { return fw_state_props(device, state); });
}

// The unnamed parameter is ignored. record must point to a whole HBAISCSIPORTAL, because that many
// bytes are cleared and filled.
ZV_API SDMGT_STATUS SDGetHbaDevicePortalPropertyiSCSI(SDMGT_HANDLE device, std::uint32_t, void* record) {
  if (record == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetHbaDevicePortalPropertyiSCSI", device,
                        [&] { return portal_property(device, static_cast<HBAISCSIPORTAL*>(record)); });
}

ZV_API SDMGT_STATUS SDGetHbaDeviceNodePropertyiSCSI(SDMGT_HANDLE device, HBAISCSINODE* node) {
  if (node == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetHbaDeviceNodePropertyiSCSI", device, [&] { return node_property(device, node); });
}

ZV_API SDMGT_STATUS SDQueryDeviceCurrentIP(SDMGT_HANDLE device, std::uint32_t ddb, void* record) {
  if (record == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDQueryDeviceCurrentIP", device, [&]() -> SDMGT_STATUS {
    if (globalDevice[device].acbNotSupported != 0) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 80, "SDQueryDeviceCurrentIP: Unsupported board type\n");
      return SDMGT_UNSUPPORTED_VERSION;
    }
    // Checked against this port's own range before small_query cuts the index to 16 bits.
    if (!isdm::ddb_index_ok(device, ddb)) return SDMGT_INVALID_PARAMETER;
    return small_query(device, kCurrentIpSubCode, ddb, record);
  });
}

ZV_API SDMGT_STATUS SDGetIPState(SDMGT_HANDLE device, std::uint32_t index, void* record) {
  if (record == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetIPState", device, [&]() -> SDMGT_STATUS {
    // Cleared before the checks below, so a call refused by them leaves 32 zero bytes in the
    // record instead of the caller's old contents.
    std::memset(record, 0, 32);
    if (globalDevice[device].hbaModel <= 0x4021) return SDMGT_UNSUPPORTED_VERSION;
    // The request carries the index in 16 bits: a larger one would ask for
    // the address it wraps to.
    if (index > 0xFFFF) return SDMGT_INVALID_PARAMETER;
    return small_query(device, kIpStateSubCode, index, record);
  });
}

ZV_API SDMGT_STATUS SDGetFWBootTime(SDMGT_HANDLE device, SDMGT_TIMESTAMP* boot) {
  if (boot == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetFWBootTime", device, [&] { return fw_boot_time(device, boot); });
}

}  // extern "C"
