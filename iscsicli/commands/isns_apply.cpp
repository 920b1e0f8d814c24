// The iSNS server port default and the command-line step that applies the
// iSNS values the options left in the iSNS parameter table, then saves.
#include <cstdio>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "port_maint.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

// The iSNS record and the block its address check reads, as the adapter
// holds them now, with what the line's parse already set over them: no
// other writer comes between this read and the save. Either unread, nothing
// is saved.
int read_port_again(hbaEntry_t* hba) {
  const int rc = tcix::read_again_or_refuse(hba, tcix::Piece::firmware);
  return rc != TCIX_OK ? rc : tcix::read_again_or_refuse(hba, tcix::Piece::isns);
}

constexpr int kRowSwitch = 0;
constexpr int kRowAddress = 1;
constexpr int kRowAddressIPv4 = 2;
constexpr int kRowAddressIPv6 = 3;
constexpr int kRowIPv6Switch = 4;
constexpr int kRowPort = 5;
constexpr std::uint16_t kDefaultServerPort = 3205;
constexpr std::uint16_t kDhcpBit = 0x0200;

bool row_valid(int index) {
  const paramEntry_t& row = ISNSParam[index];
  return row.value != nullptr && (row.check == nullptr || row.check() == TCIX_OK);
}

// Runs the converter of each row whose check passes; the results are or-ed.
int apply(hbaEntry_t* hba, int index, int* failed) {
  if (!row_valid(index) || ISNSParam[index].convert == nullptr) return 0;
  const int rc = ISNSParam[index].convert(&hba->IFW->iSNSInfo, 0);
  *failed |= rc;
  return rc;
}

// 0 when the port and its driver take iSNS, else the reason (174).
int isns_gate(hbaEntry_t* hba) {
  if (HBA_iSNSSupported(hba) == 0) {
    OUT("ISNS not supported %s\n", "");
    return TCIX_ERR_ISNS_NOT_SUPPORTED;
  }
  char driver[sizeof hba->PortalInfo.DriverVersion + 1] = {};
  std::memcpy(driver, hba->PortalInfo.DriverVersion, sizeof hba->PortalInfo.DriverVersion);
  if (OSD_iSNSSupported(driver) != 0) return TCIX_ERR_ISNS_NOT_SUPPORTED;
  return TCIX_OK;
}

// A refused value is the result, and nothing is saved or marked for a
// later save.
int finish(hbaEntry_t* hba, int instance, int failed) {
  if (failed != 0) return failed;
  hba->IFW->isnsModified = 1;
  return HBA_SaveHBASettings(instance);
}

}  // namespace

extern "C" {

// The default server port only where none is known: a port typed, or one
// the port's settings already hold, stays.
ZV_API int setiSNSPortDefault(hbaEntry_t* hba) {
  if (hba == nullptr || hba->IFW == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (row_valid(kRowPort) || hba->IFW->iSNSInfo.PortNumber > 0) return 0;
  char text[] = "3205";
  if (ISNSParam[kRowPort].set != nullptr) ISNSParam[kRowPort].set(text);
  hba->IFW->iSNSInfo.PortNumber = kDefaultServerPort;
  return 1;
}

ZV_API int HBAFW_iSNSSeti_CL(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || hba->IFW == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (const int rc = isns_gate(hba); rc != TCIX_OK) return rc;
  tcix::AccessLock lock;
  if (const int rc = read_port_again(hba); rc != TCIX_OK) return rc;
  const INITFWISCSI& image = hba->IFW->IFW_image;
  const std::uint8_t* ip = image.IPAddr.IPAddress;
  if ((image.DeviceInfo.TCPOptions & kDhcpBit) == 0 && ip[0] == 0 && ip[1] == 0 && ip[2] == 0 && ip[3] == 0) {
    OUT("DHCP must be on or IP address must be set\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  int failed = 0;
  for (int row : {kRowSwitch, kRowAddress, kRowPort}) apply(hba, row, &failed);
  return finish(hba, instance, failed);
}

ZV_API int HBAFW_iSNSSeti_CL_IPv6(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || hba->IFW == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (const int rc = isns_gate(hba); rc != TCIX_OK) return rc;
  tcix::AccessLock lock;
  if (const int rc = read_port_again(hba); rc != TCIX_OK) return rc;
  int failed = 0;
  apply(hba, kRowSwitch, &failed);
  const bool ipv6 = ISNSParam[kRowIPv6Switch].value != nullptr &&
                    *static_cast<const std::int32_t*>(ISNSParam[kRowIPv6Switch].value) == kParamOn;
  apply(hba, ipv6 ? kRowAddressIPv6 : kRowAddressIPv4, &failed);
  if (failed == 0) apply(hba, kRowPort, &failed);
  return finish(hba, instance, failed);
}

}  // extern "C"
