#pragma once
// Support shared by the SNIA and OEM vendor entry points of the library: the
// SNIA status of a driver status, and the SNIA adapter and port attributes
// made from the driver's node, port and discovered-port answers.
#include <cstdint>
#include <ctime>  // hbaapi.h uses struct tm without declaring it

#include <hbaapi.h>

#include "zv/export.h"
#include "channel/zv_api_channel.h"
#include "fabric/zv_api_disc.h"
#include "ports/zv_api_records.h"

// Speed bits of the SNIA port attributes that the loader's header lacks.
#ifndef HBA_PORTSPEED_4GBIT
#define HBA_PORTSPEED_4GBIT 0x08
#endif
#ifndef HBA_PORTSPEED_8GBIT
#define HBA_PORTSPEED_8GBIT 0x10
#endif
#ifndef HBA_PORTSPEED_16GBIT
#define HBA_PORTSPEED_16GBIT 0x20
#endif
#ifndef HBA_PORTSPEED_32GBIT
#define HBA_PORTSPEED_32GBIT 0x40
#endif

// Port speeds as the driver codes them in its port answer.
inline constexpr std::uint32_t EXT_DEF_PORTSPEED_1GBIT = 0x01;
inline constexpr std::uint32_t EXT_DEF_PORTSPEED_2GBIT = 0x02;
inline constexpr std::uint32_t EXT_DEF_PORTSPEED_4GBIT = 0x04;
inline constexpr std::uint32_t EXT_DEF_PORTSPEED_8GBIT = 0x08;
inline constexpr std::uint32_t EXT_DEF_PORTSPEED_10GBIT = 0x10;
inline constexpr std::uint32_t EXT_DEF_PORTSPEED_16GBIT = 0x16;
inline constexpr std::uint32_t EXT_DEF_PORTSPEED_32GBIT = 0x32;

// FC-4 type bits of the driver's port answer.
inline constexpr std::uint8_t EXT_DEF_FC4_TYPE_SCSI = 0x01;
inline constexpr std::uint8_t EXT_DEF_FC4_TYPE_IP = 0x02;

// The driver's own name, as the adapter attributes report it.
inline constexpr char ZV_SNIA_DRIVER_NAME[] = "zvnativefc";
inline constexpr HBA_UINT32 ZV_SNIA_MAX_FRAME_SIZE = 2048;

// A driver status (and, for SCSI statuses, the detail status) as an
// HBA_STATUS of the SNIA Common HBA API.
ZV_API HBA_STATUS zvfcapi_translate_to_capi_status(std::uint32_t ext_stat, std::uint32_t ext_dstat);

// The attribute records of the SNIA API from the driver's answers and the
// port's cached records. Each writes only the fields it names, never fails,
// and reads the driver's texts within their fields whether or not they are
// terminated. The adapter attributes read the adapter's VPD for the
// hardware version (and, on some chips, the model description); a VPD that
// cannot be read leaves those fields at their defaults.
ZV_API void zvfccapi_copy_hbanode_attributes(zv_priv_db* pdb, const zv_hba_node* phba_node,
                                             HBA_ADAPTERATTRIBUTES* hbaattributes);
ZV_API void zvfccapi_copy_hbaport_attributes(const zv_priv_db* pdb, const zv_hba_port* phba_port,
                                             HBA_PORTATTRIBUTES* portattributes);
// OSDeviceName is not written: a remote port has none here.
ZV_API void zvfccapi_copy_discport_attributes(const zv_priv_db* pdb, const zv_disc_port_op_data* pdisc_port,
                                              HBA_PORTATTRIBUTES* portattributes);

namespace zv::fcdrv {

// The supported speeds and the running speed of a driver speed code; both
// HBA_PORTSPEED_UNKNOWN for a code the driver does not define.
struct SniaSpeed {
  HBA_PORTSPEED supported;
  HBA_PORTSPEED running;
};
SniaSpeed snia_speed(std::uint32_t driver_code);

// The chips whose model description is the identifier string of their VPD.
constexpr bool model_description_from_vpd(std::uint16_t device_id) {
  return device_id == 0x2031 || device_id == 0x2071 || device_id == 0x2261 || device_id == 0x2271 ||
         device_id == 0x8031;
}

}  // namespace zv::fcdrv
