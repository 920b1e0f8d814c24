// SDGetDiscPortProperty, SDGetDiscTargetProperty and SDGetPortDatabase.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sdmapi.h"
#include "fabric/zv_api_disc.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "sd/zv_sdmapi_call.h"

namespace {

using zv::fcdrv::EntryPoint;

// One discovered device by index, as both entry points ask for it: the
// handle, the driver's answer (statuses 0, 7 and 8 carry one), then what the
// entry point makes of it. Data is the driver's record of the device.
template <typename Data, typename Query, typename Take>
SDMGT_STATUS query_device(EntryPoint& ep, SDMGT_STATUS no_port, std::uint32_t index, DISCPORTPROPERTY* out,
                          Query query, const char* failed, Take take) {
  zv_priv_db* pdb = ep.port();
  if (pdb == nullptr) return ep.exit(no_port);
  if (out == nullptr) return ep.exit(SDMGT_INVALID_PARAMETER);
  // The driver counts its devices in 16 bits: a larger index is past its
  // list, never the device its low bits would name.
  if (index > 0xFFFF) return ep.fail(SDMGT_DEV_NOT_FOUND, "): index past the driver's list=", index, ZV_HEX_NUM);
  Data d{};
  const std::uint32_t status = query(pdb, static_cast<std::uint16_t>(index), &d);
  if (const SDMGT_STATUS rc = zv::fcdrv::xlate_residue_ok(status, 0); rc != SDMGT_NONE) {
    ep.error(failed, status, ZV_DEC_NUM);
    return ep.exit(rc);
  }
  const SDMGT_STATUS rc = take(d);
  if (rc != SDMGT_NONE) return ep.exit(rc);
  std::memcpy(out->NodeWWN, d.wwnn, sizeof out->NodeWWN);
  std::memcpy(out->PortWWN, d.wwpn, sizeof out->PortWWN);
  std::memcpy(out->PortID, d.id + 1, sizeof out->PortID);
  out->BusNumber = d.bus;
  out->TargetID = d.target_id;
  out->PortState = static_cast<std::uint8_t>(d.status);
  out->LoopID = d.loop_id;
  return ep.exit(SDMGT_NONE);
}

}  // namespace

SDMGT_STATUS SDGetDiscPortProperty(int32_t Device, uint16_t HbaDevPortNum, uint32_t DiscPortNum, uint32_t GetType,
                                   DISCPORTPROPERTY* pDiscPortProperty) {
  (void)HbaDevPortNum;
  (void)GetType;
  EntryPoint ep("SDGetDiscPortProperty", Device);
  return query_device<zv_disc_port_op_data>(
      ep, SDMGT_INVALID_HANDLE, DiscPortNum, pDiscPortProperty, zvfcapi_query_discport,
      "): query disc port failed, status=", [&](const zv_disc_port_op_data& d) {
        // Only a plain initiator or a plain target has a port type to report.
        if (d.type == EXT_DEF_INITIATOR_DEV || d.type == EXT_DEF_TARGET_DEV)
          pDiscPortProperty->PortType = static_cast<std::uint8_t>(d.type);
        return SDMGT_STATUS{SDMGT_NONE};
      });
}

SDMGT_STATUS SDGetDiscTargetProperty(int32_t Device, uint16_t HbaDevPortNum, uint32_t DiscTargetNum,
                                     uint32_t GetType, DISCTARGETPROPERTY* pDiscTargetProperty) {
  (void)HbaDevPortNum;
  (void)GetType;
  EntryPoint ep("SDGetDiscTargetProperty", Device);
  return query_device<zv_disc_target_op_data>(
      ep, SDMGT_DEV_NOT_FOUND, DiscTargetNum, pDiscTargetProperty, zvfcapi_query_disctgt,
      "): query disc tgt failed, status=", [&](const zv_disc_target_op_data& d) {
        ep.note("): LUN count=", d.lun_count, ZV_DEC_NUM);
        // Offline and no longer configured: the target is gone.
        if ((d.status & (EXT_DEF_TGTSTAT_OFFLINE | EXT_DEF_TGTSTAT_IN_CFG)) == EXT_DEF_TGTSTAT_OFFLINE)
          return SDMGT_STATUS{SDMGT_DEV_NOT_FOUND};
        pDiscTargetProperty->PortType = static_cast<std::uint8_t>(d.type);
        return SDMGT_STATUS{SDMGT_NONE};
      });
}

SDMGT_STATUS SDGetPortDatabase(int32_t Device, uint16_t TypeMode, DEVICEINFO* pDeviceInfo, uint32_t DeviceInfoSize) {
  EntryPoint ep("SDGetPortDatabase", Device);
  zv_priv_db* pdb = ep.port();
  if (pdb == nullptr) return ep.exit(SDMGT_DEV_NOT_FOUND);
  // Less than the record with its one declared entry cannot be filled.
  if (pDeviceInfo == nullptr || DeviceInfoSize < sizeof(DEVICEINFO)) return ep.exit(SDMGT_INVALID_PARAMETER);
  const std::uint16_t type_mode =
      TypeMode & (SDMGT_DEVDATABASE_TYPEMODE_KNOWN | SDMGT_DEVDATABASE_TYPEMODE_VISIBLE |
                  SDMGT_DEVDATABASE_TYPEMODE_HIDDEN | SDMGT_DEVDATABASE_TYPEMODE_FABRIC |
                  SDMGT_DEVDATABASE_TYPEMODE_LOOP | SDMGT_DEVDATABASE_TYPEMODE_TRUE_NN);
  SDMGT_STATUS ret = SDMGT_NONE;
  const std::uint32_t status = zvfcapi_get_port_summary(pdb, &type_mode, [&](const zv_get_port_summary_data& s) {
    ret = zv::fcdrv::fill_port_database(s, pDeviceInfo, DeviceInfoSize);
  });
  if (status != EXT_STATUS_OK) {
    ep.error("): vmkMgmt callback failed. status=", status, ZV_DEC_NUM);
    return ep.exit(SDXlateSDMErr(status, 0));
  }
  if (ret != SDMGT_NONE) ep.error("): buffer too small.");
  return ep.exit(ret);
}
