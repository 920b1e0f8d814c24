#pragma once
// The driver's counters of a port: link and I/O statistics (of the port and
// of one remote port), their reset, the two private statistics blocks and
// the buffer-to-buffer credit recovery state.
#include <cstddef>
#include <cstdint>

#include "sdmapi.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

// sub_code of zv_get_stats_cb.
inline constexpr std::uint32_t EXT_SC_GET_STATISTICS = 0;
inline constexpr std::uint32_t EXT_SC_GET_FC_STATISTICS = 1;

// DestType of EXT_DEST_ADDR.
inline constexpr std::uint16_t EXT_DEF_DESTTYPE_WWPN = 2;

#pragma pack(push, 1)

struct EXT_HBA_PORT_STAT {
  std::uint32_t ControllerErrorCount;
  std::uint32_t DeviceErrorCount;
  std::uint32_t TotalIoCount;
  std::uint32_t TotalMBytes;
  std::uint32_t TotalLipResets;
  std::uint32_t Reserved2;
  std::uint32_t TotalLinkFailures;
  std::uint32_t TotalLossOfSync;
  std::uint32_t TotalLossOfSignals;
  std::uint32_t PrimitiveSeqProtocolErrorCount;
  std::uint32_t InvalidTransmissionWordCount;
  std::uint32_t InvalidCRCCount;
  std::uint64_t InputRequestCount;
  std::uint64_t OutputRequestCount;
  std::uint64_t ControlRequestCount;
  std::uint64_t InputMBytes;
  std::uint64_t OutputMBytes;
  std::uint32_t TxFrames;
  std::uint32_t RxFrames;
  std::uint32_t NosCount;
  std::uint32_t DumpedFrames;
  std::uint32_t Reserved[2];
};

// A remote port as the driver names it.
struct EXT_DEST_ADDR {
  std::uint8_t DestAddr[8];
  std::uint16_t DestType;
  std::uint16_t Lun;
  std::uint16_t Padding[2];
};

struct zv_get_stats_data {
  std::uint8_t WWPN[8];  // the remote port, zero for the port's own
  EXT_HBA_PORT_STAT port_stats;
};

struct zv_get_stats_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_STATS};
  std::uint64_t host_no;
  std::uint32_t sub_code;
  zv_get_stats_data get_stats;
  std::uint32_t status;
  std::uint32_t detailstatus;
};

struct zv_reset_stats_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_RESET_STATS};
  std::uint64_t host_no;
  std::uint32_t status;
};

struct zv_priv_stats_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_PRIV_STATS};
  std::uint64_t host_no;
  std::uint8_t stats[SDMGT_PRIV_STATS_BUFSIZE];
  std::uint32_t status;
};

struct zv_priv_stats_ex_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_PRIV_STATS_EX};
  std::uint64_t host_no;
  std::uint32_t option;
  std::uint8_t stats[SDMGT_PRIV_STATS_BUFSIZE];
  std::uint32_t status;
};

struct zv_bbcr_data {
  std::uint8_t status;  // SDMGT_BBCR_STATUS_*
  std::uint8_t state;   // SDMGT_BBCR_STATE_*
  std::uint8_t configured_bbscn;
  std::uint8_t negotiated_bbscn;
  std::uint8_t offline_reason_code;
  std::uint16_t mbx1;  // the firmware's mailbox 1, with status 2
  std::uint8_t reserved[9];
};

struct zv_bbcr_data_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_BBCR_DATA};
  std::uint64_t host_no;
  zv_bbcr_data bbcr;
  std::uint32_t status;
};

#pragma pack(pop)

static_assert(sizeof(EXT_HBA_PORT_STAT) == 112);
ZV_CB_AT(EXT_HBA_PORT_STAT, Reserved2, 20);
ZV_CB_AT(EXT_HBA_PORT_STAT, TotalLinkFailures, 24);
ZV_CB_AT(EXT_HBA_PORT_STAT, InvalidCRCCount, 44);
ZV_CB_AT(EXT_HBA_PORT_STAT, InputRequestCount, 48);
ZV_CB_AT(EXT_HBA_PORT_STAT, OutputMBytes, 80);
ZV_CB_AT(EXT_HBA_PORT_STAT, TxFrames, 88);
ZV_CB_AT(EXT_HBA_PORT_STAT, DumpedFrames, 100);
ZV_CB_AT(EXT_HBA_PORT_STAT, Reserved, 104);
static_assert(sizeof(EXT_DEST_ADDR) == 16);
ZV_CB_AT(EXT_DEST_ADDR, DestType, 8);
ZV_CB_AT(EXT_DEST_ADDR, Lun, 10);
ZV_CB_AT(EXT_DEST_ADDR, Padding, 12);

ZV_CB_SIZE(zv_get_stats_cb);
ZV_CB_AT(zv_get_stats_cb, sub_code, 8);
ZV_CB_AT(zv_get_stats_cb, get_stats, 12);
ZV_CB_AT(zv_get_stats_cb, get_stats.port_stats, 20);
ZV_CB_AT(zv_get_stats_cb, status, 132);
ZV_CB_AT(zv_get_stats_cb, detailstatus, 136);

ZV_CB_SIZE(zv_reset_stats_cb);
ZV_CB_AT(zv_reset_stats_cb, status, 8);

ZV_CB_SIZE(zv_priv_stats_cb);
ZV_CB_AT(zv_priv_stats_cb, stats, 8);
ZV_CB_AT(zv_priv_stats_cb, status, 520);

ZV_CB_SIZE(zv_priv_stats_ex_cb);
ZV_CB_AT(zv_priv_stats_ex_cb, option, 8);
ZV_CB_AT(zv_priv_stats_ex_cb, stats, 12);
ZV_CB_AT(zv_priv_stats_ex_cb, status, 524);

static_assert(sizeof(zv_bbcr_data) == 16);
ZV_CB_AT(zv_bbcr_data, offline_reason_code, 4);
ZV_CB_AT(zv_bbcr_data, mbx1, 5);
ZV_CB_AT(zv_bbcr_data, reserved, 7);
ZV_CB_SIZE(zv_bbcr_data_cb);
ZV_CB_AT(zv_bbcr_data_cb, bbcr, 8);
ZV_CB_AT(zv_bbcr_data_cb, status, 24);

// ---- Driver-call wrappers --------------------------------------------------
// Each returns the driver status (17 when its record cannot be had); the
// caller's buffers are written only on status 0 unless said otherwise.

// Callback 37, the port's own statistics, copied also after a data overrun
// or underrun (7, 8), which the SNIA handlers count as success. *pext_dstat
// gets the driver's detail status whenever the driver answered, success or
// not.
std::uint32_t zvfcapi_get_statistics(const zv_priv_db* pdb, EXT_HBA_PORT_STAT* pstats, std::uint32_t* pext_dstat);
// Callback 37, the statistics the port keeps for the remote port whose port
// name is pextdestaddr->DestAddr; copied on 0, 7 and 8 as above.
std::uint32_t zvfcapi_get_port_statistics(const zv_priv_db* pdb, const EXT_DEST_ADDR* pextdestaddr,
                                          EXT_HBA_PORT_STAT* pstats, std::uint32_t* pext_dstat);
// Callback 61.
std::uint32_t zvfcapi_reset_stats(const zv_priv_db* pdb);
// Callbacks 60 and 63: size bytes of the block (at most its 512) into pbuffer.
std::uint32_t zvfcapi_get_priv_stats(const zv_priv_db* pdb, std::uint8_t* pbuffer, std::uint32_t size);
std::uint32_t zvfcapi_get_priv_stats_ex(const zv_priv_db* pdb, std::uint8_t* pbuffer, std::uint32_t size,
                                        std::uint16_t option);
// Callback 59.
std::uint32_t zvfcapi_get_bbcr_data(const zv_priv_db* pdb, zv_bbcr_data* pbbcr);

namespace zv::fcdrv {

// The eleven counters the device-management record takes from the driver's.
void copy_counters(const EXT_HBA_PORT_STAT& from, STATISTICS& to);
// The driver's recovery state into the caller's record; only the fields the
// state speaks of are written.
void map_bbcr(const zv_bbcr_data& from, BBCRDATA& to);

}  // namespace zv::fcdrv
