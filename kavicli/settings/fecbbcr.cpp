/*
 * Reads and changes two port settings, FEC and BB-credit recovery, that are kept in option ROM
 * region 0xBA. A display or configure call makes a record with the port's identity and a command
 * type, reads the region into a buffer, and has a coder decode the buffer into the record or
 * encode the record into the buffer. A change is then written back while an adapter lock is held,
 * and a BB-credit change must also have its checksums renewed first. BB-credit queries lay live
 * port data over the region's values. The FEC coder and the checksum routine are replaceable
 * pointers shared by all calls.
 */
#include "settings/fecbbcr.h"

#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "mfgcfg/board/enode.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/regionio.h"
#include "cnaflash/fwarea/fec.h"
#include "settings/adapterlock.h"
#include "settings/portsettings_util.h"
#include "xml/xml.h"

namespace {

constexpr std::uint32_t kBoardRegion = 0xBA;
constexpr std::uint32_t kBbcrSignature = 0x27464243;
// The region has two summed parts, 0 to 0x1200 and 0x1200 to 0xEE00, with their checksum words at
// 8 and 0x1208.
constexpr std::uint32_t kBoardChecksumAt = 8, kBoardLength = 0x1200, kSerdesChecksumAt = 0x1208, kSerdesEnd = 0xEE00;
// Port n has its byte at 818 + 960 * (n - 1): 818, 1778, 2738 and 3698. All four lie below 0x1200
// (4608), in the first summed part.
constexpr std::uint32_t kBbcrByte = 818, kPortStride = 960;
// Start value of a port's FEC byte. It is neither 0 nor 1, so a port that the coder did not fill
// in can be told from one that is off.
constexpr std::uint8_t kNotRead = 254;
constexpr const char* kRule = "---------------------------";  // 27
constexpr const char* kSuccess = "Successful, please reboot for the change to take effect.";

// These two pointers are plain globals without a lock, so they should be swapped only while no
// call is using them.
zvportset::FecCoder g_fec = AccessAdapterFECSettings;
zvportset::BoardChecksum g_checksum = ComputeFCBoardConfigAreaChecksum;

int chip(const SDMDevice* d) { return CoreGetKXCType(d); }
// FEC is offered on chip types 24 and 25, BB-credit recovery only on 25.
bool fec_chip(const SDMDevice* d) { return chip(d) == 24 || chip(d) == 25; }

std::uint32_t le32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before its shift, since a value of 0x80 or more would
  // otherwise reach the sign bit of an int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Adds little-endian words modulo 2^32, so a fitting checksum word brings the total to 0:
// 0xFFFFFFFE plus 2 gives 0. Fewer than four bytes left at the end are not counted.
std::uint32_t word_sum(const std::uint8_t* b, std::uint32_t from, std::uint32_t to) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = from; i + 4 <= to; i += 4) sum += le32(b + i);
  return sum;
}

// Both checksummed parts of a BB-credit region sum to 0.
bool sealed(const std::uint8_t* b, std::uint32_t size) {
  // The size test comes first because both sums read up to 0xEE00 without checking again.
  return size >= kSerdesEnd && word_sum(b, 0, kBoardLength) == 0 && word_sum(b, kBoardLength, kSerdesEnd) == 0;
}

// Region 0xBA into a new buffer (the caller frees it); 0 or the failing
// service's status (115 without memory).
int read_region(SDMDevice* d, std::uint8_t** buffer, std::uint32_t* size, const char* who) {
  *buffer = nullptr;
  *size = 0;
  // The outputs are cleared before this call, so callers can pass the buffer to CoreFree whatever
  // the result. They have to, because a failed read further down leaves it allocated.
  int rc = GetOptionROMRegionSize(d, kBoardRegion, size);
  if (rc != 0) return rc;
  if (*size == 0) return 36;
  *buffer = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(*size)));
  if (*buffer == nullptr) return 115;
  std::uint32_t got = *size;
  rc = zv::optrom::region_data(d, *buffer, *size, kBoardRegion, &got);
  if (rc == 0 && got != *size) rc = 36;  // a region that changed size is not the one sized
  TCLILogMessage(100, "%s: kxcType=%d Region=0x%x regionRetSize=0x%x", who, chip(d), kBoardRegion, got);
  return rc;
}

// Counts the device list's entries on the same adapter without its virtual ports; 0 when there is
// no list.
int physical_ports(SDMDevice* device) {
  int count = 0;
  SDMDeviceList* list = GetMyDeviceList();
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next)
    if (isVirtualPortHBA(d) == 0 && zvportset::same_adapter(d, device)) ++count;
  return count;
}

void copy_text(char* to, std::size_t size, const char* from, std::size_t n) {
  std::memset(to, 0, size);
  // The source field may fill its whole width without an end, so at most n bytes are looked at. At
  // most size - 1 are copied, and the zero fill then supplies the end.
  const std::size_t len = strnlen(from, n < size - 1 ? n : size - 1);
  std::memcpy(to, from, len);
}

// The identity part of a port's record, from its adapter entry or the port.
template <typename Record>
void fill_identity(SDMDevice* d, Record* r, int allPorts) {
  std::memcpy(r->WWPN, d->DevicePortProperty.WWN, 8);
  // The adapter entry is preferred; without one, model and chip type come from the device and the
  // serial number is left alone. In both cases PortNumber 0 stands for all ports, and the code
  // that encodes or displays a record branches on it.
  if (const AdapterEntry* e = FindAdapterInAdapterListBySDMDevice(d); e != nullptr) {
    copy_text(r->SerialNumber, sizeof r->SerialNumber, e->SerialNumber, sizeof e->SerialNumber);
    copy_text(r->Model, sizeof r->Model, e->Model, sizeof e->Model);
    r->ChipType = e->ChipType;
    r->PortNumber = allPorts != 0 ? 0 : static_cast<std::uint8_t>(e->PortNumber);
  } else {
    r->Instance = d->DeviceNumber;
    r->ChipType = static_cast<std::uint16_t>(chip(d));
    copy_text(r->Model, sizeof r->Model, d->DeviceNodeProperty.Model, sizeof d->DeviceNodeProperty.Model);
    r->PortNumber = allPorts != 0 ? 0 : static_cast<std::uint8_t>(GetPortIndex(d));
  }
}

// Maps port numbers 1 to 4 to the record's separate fields. Any other number gives null, so
// callers must test the result unless they know the range.
std::uint8_t* fec_byte(AdapterFECInfo* r, int n) {
  std::uint8_t* bytes[4] = {&r->FECPort1, &r->FECPort2, &r->FECPort3, &r->FECPort4};
  return n >= 1 && n <= 4 ? bytes[n - 1] : nullptr;
}

AdapterFECInfo* new_fec_record(SDMDevice* d, int allPorts, std::uint8_t cmd) {
  auto* r = static_cast<AdapterFECInfo*>(CoreZMalloc(static_cast<int>(sizeof(AdapterFECInfo))));
  if (r == nullptr) return nullptr;
  // Set before the caller fills in anything, so ports it does not name keep the not-read mark.
  r->FECPort1 = r->FECPort2 = r->FECPort3 = r->FECPort4 = kNotRead;
  fill_identity(d, r, allPorts);
  // 0 is passed for reading and 1 for changing; the record carries it to the coder.
  r->CmdType = cmd;
  return r;
}

bool bbcr_chip(const SDMDevice* d) { return chip(d) == 25; }

}  // namespace

namespace zvportset {

// Returns the coder in use so far, so that a caller can put it back later; null selects the
// standard one. set_board_checksum works the same way.
FecCoder set_fec_coder(FecCoder coder) {
  const FecCoder previous = g_fec;
  g_fec = coder != nullptr ? coder : AccessAdapterFECSettings;
  return previous;
}

BoardChecksum set_board_checksum(BoardChecksum stamp) {
  const BoardChecksum previous = g_checksum;
  g_checksum = stamp != nullptr ? stamp : ComputeFCBoardConfigAreaChecksum;
  return previous;
}

}  // namespace zvportset

extern "C" {

// ---- host FEC

int GetAdapterFECSupportInfo(SDMDevice* device, AdapterFECInfo* info) {
  TCLILogMessage(100, "GetAdapterFECSupportInfo:Enter...");
  if (device == nullptr || info == nullptr) return 8;
  if (!fec_chip(device)) {
    TCLILogMessage(100, "GetAdapterFECSupportInfo: Unsupported adapter.");
    return 121;
  }
  std::uint8_t* buffer = nullptr;
  std::uint32_t size = 0;
  int rc = read_region(device, &buffer, &size, "GetAdapterFECSupportInfo");
  // The buffer is only a working copy here: it is freed without being written, so the region stays
  // as it was.
  if (rc == 0) rc = g_fec(device, info, buffer, size, kBoardRegion);
  CoreFree(buffer);
  TCLILogMessage(100, "GetAdapterFECSupportInfo: returns %d", rc);
  return rc;
}

int ConfigureAdapterFECSupport(SDMDevice* device, AdapterFECInfo* info) {
  TCLILogMessage(100, "ConfigureAdapterFECSupport:Enter...");
  if (device == nullptr || info == nullptr) return 8;
  if (!fec_chip(device)) {
    TCLILogMessage(100, "ConfigureAdapterFECSupport: Unsupported adapter.");
    return 121;
  }
  // The region holds every port's byte: held from the read to the write, so
  // another process's change to another byte is not written over.
  const zvsettings::AdapterLock lock(device);
  // The lock object lives until the method returns, so every exit below releases it, and the write
  // is still covered.
  if (!lock.held()) return 311;
  std::uint8_t* buffer = nullptr;
  std::uint32_t size = 0;
  int rc = read_region(device, &buffer, &size, "ConfigureAdapterFECSupport");
  if (rc == 0) rc = g_fec(device, info, buffer, size, kBoardRegion);
  // Each step runs only when the one before gave 0, so a failed read or a refused encoding does
  // not reach the ROM.
  if (rc == 0) rc = static_cast<int>(AppUpdateOptionRomEx2(device, buffer, kBoardRegion, size, 1));
  CoreFree(buffer);
  TCLILogMessage(100, "ConfigureAdapterFECSupport: returns %d", rc);
  return rc;
}

// header adds the document's main header and closing status, wrapper the element around one HBA. A
// caller that lists several ports passes header 0 and writes those two parts once itself. The
// result stays 9 unless both device and info are given.
int XML_EmitDisplayAdapterFECInfo(SDMDevice* device, AdapterFECInfo* info, int header, int wrapper) {
  int result = 9;
  const char* pending = "";
  if (device != nullptr) {
    if (header != 0) XML_EmitMainHeader();
    if (wrapper != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
  }
  if (device != nullptr && info == nullptr) pending = "Unable to query adapter FEC status info!";
  if (device != nullptr && info != nullptr) {
    char model[64];
    zvportset::model_of(device, model, sizeof model);
    // A null speed leaves the data rate element out of the port's block.
    auto port = [&](int number, const char* speed, std::uint8_t value) {
      zvxml::Line().markup("<Port>").emit();
      zvxml::Line().markupf("<PortNumber>%d</PortNumber>", number).emit();
      zvxml::Line().markup("<Model>").value(model).markup("</Model>").emit();
      zvxml::Line().markup("<SerialNumber>").value(info->SerialNumber, sizeof info->SerialNumber).markup("</SerialNumber>").emit();
      if (speed != nullptr) zvxml::Line().markup("<ActualDataRate>").value(speed).markup("</ActualDataRate>").emit();
      zvxml::Line().markup("<FEC>").value(value == 1 ? "Enabled" : "Disabled").markup("</FEC>").emit();
      zvxml::Line().markup("</Port>").emit();
    };
    // 0 lists the ports of the whole adapter and 1 to 4 a single one; for a larger number no
    // FECInfo block is written.
    const int selector = info->PortNumber;
    if (selector <= 4) {
      zvxml::Line().markup("<FECInfo>").emit();
      if (selector == 1) {
        port(1, zvportset::speed_text(device->DevicePortProperty.PortSpeed), info->FECPort1);
      } else if (selector >= 2) {
        // The selector is 2 to 4 here, so fec_byte cannot return null.
        port(selector, nullptr, *fec_byte(info, selector));
      } else {
        SDMDeviceList* list = GetMyDeviceList();
        for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
          if (!zvportset::same_adapter(d, device)) continue;
          const int n = GetPortIndex(d);
          const std::uint8_t* b = fec_byte(info, n);
          port(n, zvportset::speed_text(d->DevicePortProperty.PortSpeed), b != nullptr ? *b : 0);
        }
      }
      zvxml::Line().markup("</FECInfo>").emit();
    }
    result = 0;
  }
  if (device != nullptr && wrapper != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  if (header != 0) {
    if (result == 0)
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
    else
      XML_EmitStatusMessage(1, pending, 0, device == nullptr ? 1 : 0, 1);
  }
  return result;
}

int DisplayAdapterHostFECSupportInfo(SDMDevice* device, int allPorts, int header, int wrapper) {
  TCLILogMessage(100, "DisplayAdapterHostFECSupportInfo: Enter");
  if (device == nullptr) return 0;
  char model[64];
  zvportset::model_of(device, model, sizeof model);
  const int instance = zvportset::instance_of(device);
  if (!fec_chip(device)) {
    zvportset::say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model);
    return 7;
  }
  AdapterFECInfo* r = new_fec_record(device, allPorts, 0);
  if (r == nullptr) {
    zvportset::say("Unable to allocate memory!");
    return 115;
  }
  TCLILogMessage(100, "DisplayAdapterHostFECSupportInfo: HBA %d (%s) Port=%d", instance, model, r->PortNumber);
  int rc = GetAdapterFECSupportInfo(device, r);
  if (rc != 0) {
    zvportset::say("Unable to read current FEC settings of HBA instance %d %s", instance, model);
  } else if (bXmlOutPut != 0) {
    rc = XML_EmitDisplayAdapterFECInfo(device, r, header, wrapper);
  } else if (r->PortNumber == 0) {
    // One read of the region has already filled the bytes of the adapter, so the walk only
    // supplies each port's index and link speed.
    SDMDeviceList* list = GetMyDeviceList();
    for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
      if (!zvportset::same_adapter(d, device)) continue;
      const int n = GetPortIndex(d);
      char line[256];
      tcfxPrint(kRule);
      std::snprintf(line, sizeof line, "%s (SN %.32s) ", model, r->SerialNumber);
      tcfxPrint(line);
      std::snprintf(line, sizeof line, "Link Speed: %s", zvportset::speed_text(d->DevicePortProperty.PortSpeed));
      tcfxPrint(line);
      tcfxPrint(kRule);
      tcfxPrint("=======");
      std::snprintf(line, sizeof line, "Port %d: ", n);
      tcfxPrint(line);
      tcfxPrint("=======");
      const std::uint8_t* b = fec_byte(r, n);
      // A byte still at 254 matches neither test, so the port's heading appears without an FEC
      // line.
      if (b != nullptr && *b == 1) tcfxPrint("FEC: Enabled");
      if (b != nullptr && *b == 0) tcfxPrint("FEC: Disabled");
    }
  } else {
    const int n = r->PortNumber;
    const std::uint8_t* b = fec_byte(r, n);
    const int index = GetPortIndex(device);
    // Starts empty, so when neither case below applies an empty line is printed and no setting is
    // claimed.
    char line[256] = "";
    if (b != nullptr && *b == 1 && index == n)
      std::snprintf(line, sizeof line, "HBA %d %s Port %d %.32s FEC setting: Enabled", instance, model, n,
                    r->SerialNumber);
    else if (b != nullptr && *b == 0 && (index == n || n == 1))
      std::snprintf(line, sizeof line, "HBA %d %s Port %d %.32s FEC setting: Disabled", instance, model, n,
                    r->SerialNumber);
    tcfxPrint(line);
  }
  CoreFree(r);
  TCLILogMessage(100, "DisplayAdapterHostFECSupportInfo: return %d", rc);
  return rc;
}

int DisplayAllAdaptersHostFECSupportInfo(int allPorts) {
  if (bXmlOutPut != 0) XML_EmitMainHeader();
  int served = 0;
  // Each port is shown with header 0 and wrapper 1, because the main header is already out and one
  // closing status follows the loop.
  int rc = zvportset::each_served_port(allPorts, fec_chip, [allPorts](SDMDevice* d) {
    return DisplayAdapterHostFECSupportInfo(d, allPorts, 0, 1);
  }, served);
  // Nothing served means that no supported adapter was found, which is reported as 7 whatever the
  // walk returned.
  if (served == 0) {
    rc = 7;
    if (bXmlOutPut == 0) tcfxPrint(zvportset::kNoFeatureHba);
  }
  if (bXmlOutPut != 0) {
    if (rc == 0)
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
    else
      XML_EmitStatusMessage(1, zvportset::kNoFeatureHba, 0, 0, 1);
  }
  TCLILogMessage(100, "DisplayAllAdaptersHostFECSupportInfo: return %d", rc);
  return rc;
}

int ConfigureAdapterHostFECSupport(SDMDevice* device, std::uint8_t value, int allPorts) {
  TCLILogMessage(100, "ConfigureAdapterHostFECSupport: Enter");
  if (device == nullptr) return 0;
  char model[64];
  zvportset::model_of(device, model, sizeof model);
  const int instance = zvportset::instance_of(device);
  if (!fec_chip(device)) {
    zvportset::say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model);
    return 7;
  }
  AdapterFECInfo* r = new_fec_record(device, allPorts, 1);
  if (r == nullptr) {
    zvportset::say("Unable to allocate memory!");
    return 115;
  }
  // For a single port only its own byte gets the value and the other three stay at 254. For all
  // ports the four bytes are set alike.
  if (allPorts != 0) {
    r->FECPort1 = r->FECPort2 = r->FECPort3 = r->FECPort4 = value;
  } else if (std::uint8_t* b = fec_byte(r, r->PortNumber); b != nullptr) {
    *b = value;
  }
  TCLILogMessage(100, "ConfigureAdapterHostFECSupport: HBA %d (%s) Port=%d", instance, model, r->PortNumber);
  int rc = ConfigureAdapterFECSupport(device, r);
  if (rc != 0) {
    // Every failure reaches the caller as 311, whatever code the lower method gave.
    rc = 311;
    zvportset::print("Unable to update settings of HBA %d\n", instance);
  } else {
    zvportset::print("%s", kSuccess);
  }
  CoreFree(r);
  TCLILogMessage(100, "ConfigureAdapterHostFECSupport: return %d", rc);
  return rc;
}

int ConfigureAllAdaptersHostFECSupport(std::uint8_t value, int allPorts) {
  int served = 0;
  int rc = zvportset::each_served_port(allPorts, fec_chip, [value, allPorts](SDMDevice* d) {
    return ConfigureAdapterHostFECSupport(d, value, allPorts);
  }, served);
  // The per-port calls print their own results, so a message is needed here only when there was no
  // such call.
  if (served == 0) {
    zvportset::say("%s", zvportset::kNoFeatureHba);
    rc = 7;
  }
  TCLILogMessage(100, "ConfigureAllAdaptersHostFECSupport: return %d", rc);
  return rc;
}

// ---- BB-credit recovery

int AccessAdapterBBCRConfigData(SDMDevice* device, AdapterBBCreditsInfo* info, std::uint8_t* region,
                                std::uint32_t size, std::uint32_t) {
  TCLILogMessage(100, "AccessAdapterBBCRConfigData: Enter...");
  if (device == nullptr || region == nullptr || info == nullptr) return 249;
  if (chip(device) != 25) return 7;
  // Only physical ports have bytes of their own.
  const int ports = physical_ports(device);
  // A region too short for the layout is not one to decode or seal.
  const std::uint32_t signature = size >= 4 ? le32(region) : 0;
  TCLILogMessage(100, "AccessAdapterBBCRConfigData: CmdType=%d Signature=0x%x", info->CmdType, signature);
  if (size < kSerdesEnd || signature != kBbcrSignature) {
    TCLILogMessage(100, "AccessAdapterBBCRConfigData: Return %d", 249);
    return 249;
  }
  // Bytes are handled in pairs: an adapter with one or two physical ports uses two of them, one
  // with three or four uses four.
  const int last = ports > 2 ? 4 : 2;
  if (info->CmdType == 0) {
    for (int n = 1; n <= last; ++n) {
      // Bit 3 is the enable flag and the upper four bits are BB_SC_N. A byte of 0x5B gives Enable
      // 1 and ConfiguredBBSCN 5; the low three bits are not decoded.
      const std::uint8_t b = region[kBbcrByte + kPortStride * static_cast<std::uint32_t>(n - 1)];
      BBCRPortBlock& p = info->Port[n - 1];
      p.Enable = (b >> 3) & 1;
      p.ConfiguredBBSCN = b >> 4;
      // A start value only; CopyBBCreditData replaces it when the port itself can be queried.
      p.OfflineReasonCode = 1;
    }
    return 0;
  }
  // Begins as an empty range, so a port number past 4 changes no port byte.
  int from = 1, to = 0;
  if (info->PortNumber == 0) {
    to = last;
  } else if (info->PortNumber <= 4) {
    from = to = info->PortNumber;
  }
  // BB_SC_N has 4 bits: a larger value is refused before any byte changes,
  // not stored as its low bits (18 as 2) and said to be done.
  for (int n = from; n <= to; ++n) {
    if (info->Port[n - 1].ConfiguredBBSCN > 0x0F) {
      TCLILogMessage(100, "AccessAdapterBBCRConfigData: BB_SC_N %u of port %d is past 15",
                     static_cast<unsigned>(info->Port[n - 1].ConfiguredBBSCN), n);
      return 249;
    }
  }
  for (int n = from; n <= to; ++n) {
    std::uint8_t& b = region[kBbcrByte + kPortStride * static_cast<std::uint32_t>(n - 1)];
    const BBCRPortBlock& p = info->Port[n - 1];
    // The low three bits belong to something else and are carried over. Changing 0x5B to Enable 1
    // and BB_SC_N 3 gives 0x30 | 0x03 | 0x08 = 0x3B; with Enable 0 it would be 0x33.
    const std::uint8_t next =
        static_cast<std::uint8_t>((p.ConfiguredBBSCN & 0x0F) << 4 | (b & 0x07) | (p.Enable != 0 ? 0x08 : 0));
    TCLILogMessage(100, "AccessAdapterBBCRConfigData: Current BB SCN Enable Mask=0x%x", b & 0x08);
    TCLILogMessage(100, "AccessAdapterBBCRConfigData: New BB SCN Enable Mask=0x%x", next & 0x08);
    TCLILogMessage(100, "AccessAdapterBBCRConfigData: Current BB SCN Number=0x%x", b >> 4);
    TCLILogMessage(100, "AccessAdapterBBCRConfigData: New BB SCN Number=0x%x", next >> 4);
    TCLILogMessage(100, "AccessAdapterBBCRConfigData: Setting BB CR SCN to new value 0x%x", next);
    b = next;
  }
  // Has to come after the last byte change, since the sums cover those bytes. ConfigureAdapterBBCR
  // tests the sums again before it writes.
  g_checksum(region, size, kBoardChecksumAt, kBoardLength, kSerdesChecksumAt, kSerdesEnd);
  return 0;
}

int GetAdapterBBCRInfo(SDMDevice* device, AdapterBBCreditsInfo* info, int allPorts) {
  TCLILogMessage(100, "GetAdapterBBCRInfo: Enter...");
  if (device == nullptr || info == nullptr) return 8;
  if (!fec_chip(device)) {
    TCLILogMessage(100, "GetAdapterBBCRInfo: Unsupported adapter.");
    return 121;
  }
  std::uint8_t* buffer = nullptr;
  std::uint32_t size = 0;
  int rc = read_region(device, &buffer, &size, "GetAdapterBBCRInfo");
  // Decoding must come first: the live query below looks at the Enable flags set here to decide
  // which ports to ask.
  if (rc == 0) rc = AccessAdapterBBCRConfigData(device, info, buffer, size, kBoardRegion);
  if (rc == 0) {
    rc = GetAdapterBBCreditData(device, info, allPorts);
    // 248 is passed on and not turned into success. The record still holds the region's values for
    // that port, and the code tells the caller that they are not live ones.
    if (rc == 248) TCLILogMessage(100, "GetAdapterBBCRInfo:\tLink down, use config data");
  }
  CoreFree(buffer);
  TCLILogMessage(100, "GetAdapterBBCRInfo: Returns %d", rc);
  return rc;
}

int ConfigureAdapterBBCR(SDMDevice* device, AdapterBBCreditsInfo* info) {
  TCLILogMessage(100, "ConfigureAdapterBBCR:Enter...");
  if (device == nullptr || info == nullptr) return 8;
  if (chip(device) != 25) {
    TCLILogMessage(100, "ConfigureAdapterBBCR: Unsupported adapter.");
    return 121;
  }
  TCLILogMessage(100, "ConfigureAdapterBBCR: regionNo=0x%x", kBoardRegion);
  // The region holds every port's byte: held from the read to the write, so
  // another process's change to another byte is not written over.
  const zvsettings::AdapterLock lock(device);
  // A lock that is not held ends the call before the region is read, so no change is based on a
  // copy that may be outdated.
  if (!lock.held()) return 249;
  std::uint8_t* buffer = nullptr;
  std::uint32_t size = 0;
  int rc = read_region(device, &buffer, &size, "ConfigureAdapterBBCR");
  if (rc == 0) rc = AccessAdapterBBCRConfigData(device, info, buffer, size, kBoardRegion);
  // A region whose checksums were not stamped again would be refused by the
  // firmware: write only a sealed one.
  if (rc == 0 && !sealed(buffer, size)) {
    TCLILogMessage(100, "ConfigureAdapterBBCR: checksums not refreshed, nothing written");
    rc = 121;
  }
  if (rc == 0) rc = static_cast<int>(AppUpdateOptionRomEx2(device, buffer, kBoardRegion, size, 1));
  CoreFree(buffer);
  TCLILogMessage(100, "ConfigureAdapterBBCR: returns %d", rc);
  return rc;
}

// Sets both values together, so a caller that wants to change one must also supply the other. A
// bbscn above 15 is not caught here: the encoder refuses it with 249, nothing is written, and the
// failure message is printed.
int ConfigureAdapterBBCRSCN(SDMDevice* device, std::uint8_t enable, std::uint8_t bbscn, int allPorts) {
  TCLILogMessage(100, "ConfigureAdapterBBCRSCN: Enter");
  if (device == nullptr) return 249;
  char model[64];
  zvportset::model_of(device, model, sizeof model);
  const int instance = zvportset::instance_of(device);
  if (chip(device) != 25) {
    zvportset::say("This feature is not supported on this HBA (Instance %d - %s)!", instance, model);
    return 7;
  }
  auto* r = static_cast<AdapterBBCreditsInfo*>(CoreZMalloc(static_cast<int>(sizeof(AdapterBBCreditsInfo))));
  if (r == nullptr) {
    zvportset::say("Unable to allocate memory!");
    return 115;
  }
  fill_identity(device, r, allPorts);
  r->CmdType = 1;
  // All four blocks are filled whatever the adapter has; the encoder uses only the first two or
  // four of them.
  if (allPorts != 0) {
    for (BBCRPortBlock& p : r->Port) {
      p.Enable = enable;
      p.ConfiguredBBSCN = bbscn;
    }
  } else if (r->PortNumber >= 1 && r->PortNumber <= 4) {
    r->Port[r->PortNumber - 1].Enable = enable;
    r->Port[r->PortNumber - 1].ConfiguredBBSCN = bbscn;
  }
  TCLILogMessage(100, "ConfigureAdapterBBCRSCN: HBA %d (%s) Port=%d", instance, model, r->PortNumber);
  const int rc = ConfigureAdapterBBCR(device, r);
  if (rc != 0)
    zvportset::print("Unable to update settings of HBA %d\n", instance);
  else
    zvportset::print("%s", kSuccess);
  CoreFree(r);
  TCLILogMessage(100, "ConfigureAdapterBBCRSCN: return %d", rc);
  return rc;
}

int ConfigureAllAdaptersBBCRSCN(std::uint8_t enable, std::uint8_t bbscn, int allPorts) {
  int served = 0;
  int rc = zvportset::each_served_port(allPorts, bbcr_chip, [&](SDMDevice* d) {
    return ConfigureAdapterBBCRSCN(d, enable, bbscn, allPorts);
  }, served);
  if (served == 0) {
    zvportset::say("%s", zvportset::kNoFeatureHba);
    // No adapter with chip type 25 was found; this gives 249, where the FEC counterpart gives 7.
    rc = 249;
  }
  TCLILogMessage(100, "ConfigureAllAdaptersBBCRSCN: return %d", rc);
  return rc;
}

// Asks the driver library for one port's live data. A null argument or another chip type gives 8
// before any query.
int GetAdapterBBCreditInfo(SDMDevice* device, BBCRDATA* data) {
  TCLILogMessage(100, "GetAdapterBBCreditInfo: Enter...");
  if (device == nullptr || data == nullptr || chip(device) != 25) return 8;
  const SDMGT_STATUS rc = SDGetBBCRData(static_cast<int>(device->DeviceHandle), 0, data);
  TCLILogMessage(100, "GetAdapterBBCreditInfo: SDGetBBCRData() return 0x%x (%s)", static_cast<unsigned>(rc),
                 SDGetErrorString(rc));
  if (rc != 0) {
    char reason[64];
    // The reason is logged although the query failed. The caller clears the data first, so an
    // untouched field reads as code 0, "Unknown".
    GetBBCreditOfflineReasonCodeString(data->OfflineReasonCode, reason, sizeof reason);
    TCLILogMessage(100, "GetAdapterBBCreditInfo:  Offline reason code: %s", reason);
    // One status gets a code of its own, 248, which GetAdapterBBCRInfo logs as link down; all
    // other failures become 247.
    return rc == 0x20000075 ? 248 : 247;
  }
  TCLILogMessage(100, "GetAdapterBBCreditInfo: State=%d, Status=%d", data->State, data->Status);
  TCLILogMessage(100, "GetAdapterBBCreditInfo: Configured=%d, Negotiated=%d", data->ConfiguredBBSCN,
                 data->NegotiatedBBSCN);
  return 0;
}

int CopyBBCreditData(SDMDevice* device, BBCRDATA* data, AdapterBBCreditsInfo* info) {
  if (device == nullptr || data == nullptr || info == nullptr) return 8;
  const int n = GetPortIndex(device);
  // An index outside 2 to 4 goes to the first block. The checks in GetAdapterBBCreditData use the
  // same mapping, so the flag tested and the block written belong together.
  BBCRPortBlock& p = info->Port[n >= 2 && n <= 4 ? n - 1 : 0];
  // The live status replaces the flag decoded from the region, so later tests of Enable see the
  // port's answer.
  p.Enable = data->Status;
  p.State = data->State;
  p.ConfiguredBBSCN = data->ConfiguredBBSCN;
  p.NegotiatedBBSCN = data->NegotiatedBBSCN;
  p.OfflineReasonCode = data->OfflineReasonCode;
  return 0;
}

// Lays live data over a record that already holds the region's values: first for the given port,
// then with allPorts for the physical ports of its adapter. Ports whose Enable is not 1 are not
// asked and keep what the region said.
int GetAdapterBBCreditData(SDMDevice* device, AdapterBBCreditsInfo* info, int allPorts) {
  TCLILogMessage(100, "GetAdapterBBCreditData:  Enter...");
  if (device == nullptr || info == nullptr) return 8;
  if (chip(device) != 25) return 121;
  auto* data = static_cast<BBCRDATA*>(CoreZMalloc(static_cast<int>(sizeof(BBCRDATA))));
  if (data == nullptr) return 115;
  int result = 0;
  // A port whose state could not be read keeps the region's values; a later
  // port's answer does not make them read.
  auto query = [&](SDMDevice* d, int failure) {
    // One buffer serves all ports, so it is cleared each time; otherwise a failed query could log
    // the previous port's reason code.
    std::memset(data, 0, sizeof *data);
    const int rc = GetAdapterBBCreditInfo(d, data);
    TCLILogMessage(100, "GetAdapterBBCreditData: GetAdapterBBCreditInfo() return %d", rc);
    if (rc != 0) {
      // A nonzero failure argument replaces the precise code, so ports asked in the walk below
      // report 247 even when their own result was 248.
      result = failure != 0 ? failure : rc;
    } else if (const int copied = CopyBBCreditData(d, data, info); result == 0) {
      // The copy itself runs in the condition above, so a port's values are stored even when an
      // earlier failure is kept. After one port gives 247, a later success leaves the result at
      // 247.
      result = copied;
    }
  };
  const int n = GetPortIndex(device);
  if (n >= 1 && n <= 4) {
    if (info->Port[n - 1].Enable == 1) query(device, 0);
  } else if (info->Port[0].Enable == 1) {
    // A port index outside 1 to 4 falls back to the first block, and any failure is then reported
    // as 247.
    query(device, 247);
  }
  if (allPorts != 0) {
    SDMDeviceList* list = GetMyDeviceList();
    for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
      // Virtual ports are passed over because they have no byte in the region and would be judged
      // by, and copied into, a physical port's block.
      if (chip(d) != 25 || isVirtualPortHBA(d) != 0 || !zvportset::same_adapter(d, device)) continue;
      const int k = GetPortIndex(d);
      if (info->Port[k >= 2 && k <= 4 ? k - 1 : 0].Enable == 1) query(d, 247);
    }
  }
  CoreFree(data);
  TCLILogMessage(100, "GetAdapterBBCreditData: Return %d", result);
  return result;
}

// Writes the text into the caller's buffer, cut to fit, and returns that buffer; null when there
// is no room at all.
char* GetBBCreditOfflineReasonCodeString(std::uint32_t code, char* text, std::uint32_t size) {
  if (text == nullptr || size == 0) return nullptr;
  // Indexed by reason code, so the order is fixed and a new text can only go at the end.
  static const char* const kReasons[] = {"Unknown",     "Unsupported Port Speed", "Unsupported Peer Port",
                                         "Unsupported Switch Port", "Login Reject", "Link Down",
                                         "No Fabric",   "Firmware not ready",     "ID Not Found"};
  // Only the low byte selects the text: 0x105 gives entry 5, "Link Down". A low byte of 9 or more,
  // as in 0x109, gives "Error", and the full code is logged.
  const std::uint32_t low = code & 0xFF;
  const char* reason = "Error";
  if (low < sizeof kReasons / sizeof kReasons[0])
    reason = kReasons[low];
  else
    TCLILogMessage(100, "GetBBCreditOfflineReasonCodeString: 0x%X", code);
  std::snprintf(text, size, "%s", reason);
  return text;
}

}  // extern "C"
