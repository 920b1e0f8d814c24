#pragma once
// The converged channel's per-port data: the VN_Port identity (callback
// 16), the DCBX parameter block (18) and the FCoE engine's XGMAC statistics
// (19). The two blocks are the driver's and firmware's own layout: this
// library passes them through.
#include <cstddef>
#include <cstdint>

#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

inline constexpr std::uint32_t ZV_CNA_BLOCK_SIZE = 4096;

// fabric_param bit of the driver: set when the MAC address is the port's own.
inline constexpr std::uint16_t ZV_CNA_SPMA = 0x0200;

#pragma pack(push, 1)

struct zv_cna_port {
  std::uint16_t vlan_id;
  std::uint8_t vn_port_mac_address[6];
  std::uint16_t fabric_param;
  std::uint16_t reserved0;
  std::uint8_t reserved[116];
};

struct zv_cna_port_cb {
  static constexpr zv_callback_key callback{zv_channel::cna, ZV_QUERY_CNA_PORT};
  std::uint64_t host_no;
  zv_cna_port cna_port;
  std::uint32_t status;
};

struct zv_cna_dcbx_param_cb {
  static constexpr zv_callback_key callback{zv_channel::cna, ZV_GET_DCBX_PARAM};
  std::uint64_t host_no;
  std::uint8_t dcbx_param[ZV_CNA_BLOCK_SIZE];
  std::uint32_t status;
};

struct zv_cna_xgmac_stats_cb {
  static constexpr zv_callback_key callback{zv_channel::cna, ZV_GET_XGMAC_STATS};
  std::uint64_t host_no;
  std::uint8_t xgmac_stats[ZV_CNA_BLOCK_SIZE];
  std::uint32_t status;
};

#pragma pack(pop)

static_assert(sizeof(zv_cna_port) == 128);
ZV_CB_AT(zv_cna_port, vn_port_mac_address, 2);
ZV_CB_AT(zv_cna_port, fabric_param, 8);
ZV_CB_AT(zv_cna_port, reserved0, 10);
ZV_CB_AT(zv_cna_port, reserved, 12);
ZV_CB_SIZE(zv_cna_port_cb);
ZV_CB_AT(zv_cna_port_cb, cna_port, 8);
ZV_CB_AT(zv_cna_port_cb, status, 136);
ZV_CB_SIZE(zv_cna_dcbx_param_cb);
ZV_CB_AT(zv_cna_dcbx_param_cb, status, 4104);
ZV_CB_SIZE(zv_cna_xgmac_stats_cb);
ZV_CB_AT(zv_cna_xgmac_stats_cb, status, 4104);

// ---- Driver-call wrappers --------------------------------------------------
// Each returns the driver status (27 while the converged channel is closed)
// and copies the answer for statuses 0, 7 and 8, which the entry points
// count as success.

std::uint32_t zvfcapi_query_cnaport(const zv_priv_db* pdb, zv_cna_port* pcna_port);
// *pdcbx_param_size bytes of the block, at most 4096.
std::uint32_t zvfcapi_get_dcbx_param(const zv_priv_db* pdb, std::uint8_t* pdcbx_params,
                                     const std::uint32_t* pdcbx_param_size);
std::uint32_t zvfcapi_get_xgmac_stats(const zv_priv_db* pdb, std::uint8_t* pxgmac, std::uint32_t xgmac_size);

std::uint8_t zvfcapi_get_number_of_bits_set(std::uint32_t value);
