// The FCoE general information of a converged port: running firmware
// versions, VN_Port address, VLAN, frame size and addressing mode.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>

#include "cna/board_predicates.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "diag/cna/cna_common.h"
#include "diag/cna/dcbx.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/services.h"
#include "sdmapi.h"

namespace {

constexpr const char* kDashes54 = "------------------------------------------------------";
// Room for ten region entries after the answer's head.
constexpr std::uint32_t kVersionAnswer = 8 + 10 * 24;
constexpr int kOnline = 1;

bool converged_chip(int chip) { return chip == 15 || chip == 17 || chip == 21 || chip == 26; }

void line(const char* format, ...) ZV_PRINTF(1, 2);
void line(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  tcfxPrint(text);
}

}  // namespace

extern "C" {

void PrintFCoEGenInfo(SDMDevice* device, std::uint16_t vlanId, std::uint16_t fabricParam, const std::uint8_t* mac,
                      const std::uint16_t* mpi, const std::uint16_t* edc) {
  if (device == nullptr) return;
  tcfxPrint(kDashes54);
  tcfxPrint("General Info");
  tcfxPrint(kDashes54);
  const int status = device->DeviceStatus == 0 ? zvfcmodel::GetHBADevicePortStatus(device) : 3;
  TCLILogMessage(100, "PrintFCoEGenInfo: Port Status=%x", static_cast<unsigned>(status));
  const int chip = CoreGetKXCType(device);
  // A version not read (none given) shows as not known, never as zeros.
  auto version = [](const char* label, const std::uint16_t* v) {
    if (v != nullptr)
      line("%s: %02d.%02d.%02d", label, v[0], v[1], v[2]);
    else
      line("%s: N/A", label);
  };
  if (isVirtualPortHBA(device) == 0) {
    if (chip == 15) {
      version("MPI FW Version                 ", mpi);
      if (isEDCUpdateSupported(device) != 0) version("EDC FW Version                 ", edc);
    } else if (chip == 21 || chip == 26) {
      version("CNA FW Version                 ", mpi);
    }
  }
  if (status == kOnline && mac != nullptr) {
    // The driver hands the address over last octet first.
    line("VN Port MAC Address            : %02X:%02X:%02X:%02X:%02X:%02X", mac[5], mac[4], mac[3], mac[2], mac[1],
         mac[0]);
    line("VLAN ID                        : %d", vlanId);
    line("Max Frame Size                 : %d (Baby Jumbo)", 2500);
    line("Addressing Mode                : %s", fabricParam == SDMGT_MAC_ADDR_MODE_FPMA ? "FPMA" : "SPMA");
  } else {
    tcfxPrint("VN Port MAC Address            : N/A");
    tcfxPrint("VLAN ID                        : N/A");
    line("Max Frame Size                 : %d (Baby Jumbo)", 2500);
    tcfxPrint("Addressing Mode                : N/A");
  }
  tcfxPrint(kDashes54);
}

int DisplayCNAGeneralInfo(SDMDevice* device, int header, int footer) {
  TCLILogMessage(100, "DisplayCNAGeneralInfo: Enter...");
  const bool xml = bXmlOutPut != 0;
  const zvcli::XmlEmitters& emit = zvcli::xml_emitters();
  if (device == nullptr) {
    if (!xml)
      tcfxPrint("Unable to locate the specified HBA!");
    else if (header != 0)
      emit.status_message(1, "Unable to locate the specified HBA!", 0, header, footer);
    return 8;
  }
  if (!xml) {
    PrintHBAHeader(device);
  } else if (header != 0) {
    emit.main_header();
    emit.hba_header(device);
  }
  if (!converged_chip(CoreGetKXCType(device))) {
    char model[64];
    zvcna::display_model(device, model, sizeof model);
    char text[256];
    std::snprintf(text, sizeof text, "Selected adapter is not a Converged Network adapter (Instance %d - %s)!",
                  static_cast<int>(device->DeviceNumber), model);
    if (!xml) {
      tcfxPrint(text);
    } else if (header != 0) {
      if (footer != 0) emit.hba_footer(device);
      emit.status_message(1, text, 0, 0, footer);
    }
    return 8;
  }
  const int handle = static_cast<int>(device->DeviceHandle);
  const auto port = static_cast<std::uint16_t>(
      FindAdapterInAdapterListByWWN(device->DevicePortProperty.WWN) != nullptr ? GetPortIndex(device) - 1 : 0);

  CNAPORTPROPERTY identity;
  std::memset(&identity, 0, sizeof identity);
  std::uint32_t size = sizeof identity;
  std::uint16_t vlan = 0, fabric = 0;
  std::uint8_t mac[6] = {};
  SDMGT_STATUS result = SDGetCnaPortData(handle, port, READ_CNA_GET_ID_DATA, &identity, &size);
  const SDMGT_STATUS identified = result;
  if (result == 0) {
    vlan = identity.VLanId;
    fabric = identity.FabricParam;
    std::memcpy(mac, identity.VNPortMACAddress, sizeof mac);
  } else {
    TCLILogMessage(3, "DisplayCNAGeneralInfo: SDGetCnaPortData(1) failed (0x%x)", static_cast<unsigned>(result));
  }

  zvcna::RunningVersions versions{};
  SDMGT_STATUS versions_status = SDMGT_OUT_OF_MEMORY;
  auto* answer = static_cast<std::uint8_t*>(CoreZMalloc(kVersionAnswer));
  if (answer != nullptr) {
    size = kVersionAnswer;
    versions_status = SDGetCnaPortData(handle, port, READ_ADAPTER_VERSIONS, answer, &size);
    // A list cut short still carries the entries that fitted.
    if (versions_status == 0 || versions_status == SDMGT_BUFFER_TOO_SMALL)
      zvcna::read_region_versions(std::span<const std::uint8_t>(answer, kVersionAnswer), 10, versions);
    else
      TCLILogMessage(3, "DisplayCNAGeneralInfo: SDGetCnaPortData(3) failed (0x%x)",
                     static_cast<unsigned>(versions_status));
    CoreFree(answer);
  }
  // The running versions this report shows: one the driver did not give is
  // not known, and the report fails with the reason (the load may have
  // failed to ask for them, leaving an empty list that reads as success).
  const int chip = CoreGetKXCType(device);
  const bool shows_versions = isVirtualPortHBA(device) == 0 && (chip == 15 || chip == 21 || chip == 26);
  const bool shows_edc = chip == 15 && isEDCUpdateSupported(device) != 0;
  const bool versions_unread = shows_versions && (!versions.mpi_read || (shows_edc && !versions.edc_read));
  const std::uint16_t* mpi = versions.mpi_read ? versions.mpi : nullptr;
  const std::uint16_t* edc = versions.edc_read ? versions.edc : nullptr;

  // The port's identity unread is no address of zeros: the report shows it
  // as not known and fails with the reason.
  result = identified;
  if (result == 0 && versions_unread)
    result = versions_status != 0 && versions_status != SDMGT_BUFFER_TOO_SMALL ? versions_status : SDMGT_STATUS_ERR;
  char failure[160] = "";
  if (identified != 0)
    std::snprintf(failure, sizeof failure, "Unable to read the FCoE information of this HBA (Instance %d)!",
                  static_cast<int>(device->DeviceNumber));
  else if (versions_unread)
    std::snprintf(failure, sizeof failure, "Unable to read the running firmware versions of this HBA (Instance %d)!",
                  static_cast<int>(device->DeviceNumber));
  if (!xml) {
    PrintFCoEGenInfo(device, vlan, fabric, identified == 0 ? mac : nullptr, mpi, edc);
    if (result != 0) tcfxPrint(failure);
  } else if (identified == 0) {
    // The XML report writes the address as it reads, first octet first; the
    // driver hands it over last octet first. Unread, the section is left
    // out: the document's status says why.
    std::uint8_t address[6];
    std::reverse_copy(std::begin(mac), std::end(mac), std::begin(address));
    // The port's element and the document's status are this report's own:
    // the section goes inside them, without a frame of its own.
    emit.fcoe_gen_info(device, vlan, fabric, address, mpi, edc, 0, 0);
  }
  if (xml && footer != 0) emit.hba_footer(device);
  if (xml && header != 0) {
    if (result == 0)
      emit.status_message(0, nullptr, 0, 0, footer);
    else
      emit.status_message(1, failure, 0, 0, footer);
  }
  return static_cast<int>(result);
}

}  // extern "C"
