/*
 * Turns a channel and callback number, or a channel's driver name, into the constant data that
 * describes it. One table ties a number to its record size, the offset of its status word and the
 * function that answers it; a second describes the channels themselves. The lookups scan these
 * tables and return pointers into them, so a caller frees nothing and a result stays valid while
 * the program runs. A null or false result means no match and has to be tested before the result
 * is used.
 */
#include "zvsim/callbacks.h"

#include <cstring>

#include "diag_records.h"
#include "fc_diag.h"
#include "fc_driver.h"
#include "fc_qos.h"
#include "fc_remote.h"
#include "records.h"
#include "target_records.h"
#include "memory_driver.h"
#include "records.h"
#include "records_nvram.h"
#include "records_props.h"

namespace zvsim {
namespace {

// Numbering starts at 16 on both channels, so 16 to 20 occur under FC and again under CNA. A row
// is identified only by channel and number together.
constexpr Channel FC = Channel::fc;
constexpr Channel CNA = Channel::cna;

// Every callback of both channels. The status word sits in the last four
// bytes except where a detail status or a request flag follows it.
const CallbackInfo kCallbacks[] = {
    {FC, 16, "ZV_GET_HBA_CNT", sizeof(rec::HbaCount), offsetof(rec::HbaCount, status), fc::answer_hba_count},
    {FC, 17, "ZV_GET_HOST_NO", sizeof(rec::HostNo), offsetof(rec::HostNo, status), fc::answer_host_no},
    {FC, 18, "ZV_GET_HBA_NODE", sizeof(rec::HbaNode), offsetof(rec::HbaNode, status), fc::answer_node},
    {FC, 19, "ZV_GET_HBA_PORT", sizeof(rec::HbaPort), offsetof(rec::HbaPort, status), fc::answer_port},
    {FC, 20, "ZV_GET_HBA_CHIP", sizeof(rec::HbaChip), offsetof(rec::HbaChip, status), fc::answer_chip},
    {FC, 21, "ZV_READ_FLASH", sizeof(rec::Flash), offsetof(rec::Flash, status), fc::answer_read_flash},
    {FC, 22, "ZV_WRITE_FLASH", sizeof(rec::Flash), offsetof(rec::Flash, status), fc::answer_write_flash},
    {FC, 23, "ZV_READ_NVRAM", sizeof(rec::MemoryTransfer), offsetof(rec::MemoryTransfer, status),
     fc::answer_read_nvram},
    {FC, 24, "ZV_WRITE_NVRAM", sizeof(rec::MemoryTransfer), offsetof(rec::MemoryTransfer, status),
     fc::answer_write_nvram},
    {FC, 25, "ZV_READ_VPD", sizeof(rec::MemoryTransfer), offsetof(rec::MemoryTransfer, status), fc::answer_read_vpd},
    {FC, 26, "ZV_WRITE_VPD", sizeof(rec::MemoryTransfer), offsetof(rec::MemoryTransfer, status),
     fc::answer_write_vpd},
    {FC, 27, "ZV_RESET_FW", sizeof(rec::ResetFw), offsetof(rec::ResetFw, status), fc::answer_reset},
    {FC, 28, "ZV_FCP_PRIO_CFG_CMD", 32792, 32788, fc::answer_fcp_prio},
    {FC, 29, "ZV_I2C_OP", sizeof(rec::I2cOp), offsetof(rec::I2cOp, status), fc::answer_i2c},
    {FC, 30, "ZV_SCSI_PASSTHRU", sizeof(rec::ScsiPassThru), offsetof(rec::ScsiPassThru, status),
     fc::answer_scsi_passthru},
    {FC, 31, "ZV_FW_DUMP_OP", sizeof(rec::FwDump), offsetof(rec::FwDump, status), fc::answer_fw_dump},
    {FC, 32, "ZV_MSIOCB_PASSTHRU", sizeof(rec::Msiocb), offsetof(rec::Msiocb, status), fc::answer_msiocb},
    {FC, 33, "ZV_GET_DISC_PORT", sizeof(rec::DiscPort), offsetof(rec::DiscPort, status), fc::answer_disc_port},
    {FC, 34, "ZV_GET_DISC_TARGET", sizeof(rec::DiscTarget), offsetof(rec::DiscTarget, status),
     fc::answer_disc_target},
    {FC, 35, "ZV_AEN_REG", sizeof(rec::AenReg), offsetof(rec::AenReg, status), fc::answer_aen_reg},
    {FC, 36, "ZV_AEN_GET", sizeof(rec::AenGet), offsetof(rec::AenGet, status), fc::answer_aen_get},
    {FC, 37, "ZV_GET_STATS", sizeof(rec::GetStats), offsetof(rec::GetStats, status), fc::answer_stats},
    {FC, 38, "ZV_SEND_LOOPBACK", sizeof(rec::Loopback), offsetof(rec::Loopback, status), fc::answer_loopback},
    {FC, 39, "ZV_GET_BOARD_TEMP", sizeof(rec::BoardTemp), offsetof(rec::BoardTemp, status), fc::answer_board_temp},
    {FC, 40, "ZV_GET_SERDES_PARAMS", sizeof(rec::SerdesParams), offsetof(rec::SerdesParams, status),
     fc::answer_serdes_params},
    {FC, 41, "ZV_GET_FCET_DUMP", sizeof(rec::FcetDump), offsetof(rec::FcetDump, status), fc::answer_fce_trace},
    {FC, 42, "ZV_BEACON", sizeof(rec::Beacon), offsetof(rec::Beacon, status), fc::answer_beacon},
    {FC, 43, "ZV_GET_PORT_SUMMARY", sizeof(rec::PortSummary), offsetof(rec::PortSummary, status),
     fc::answer_port_summary},
    {FC, 44, "ZV_QUERY_DRIVER", sizeof(rec::QueryDriver), offsetof(rec::QueryDriver, status), fc::answer_query_driver},
    {FC, 45, "ZV_QUERY_FW", sizeof(rec::QueryFw), offsetof(rec::QueryFw, status), fc::answer_query_fw},
    {FC, 46, "ZV_GET_LUN_BY_Q", sizeof(rec::LunByQ), offsetof(rec::LunByQ, status), fc::answer_lun_by_q},
    {FC, 47, "ZV_WWPN_TO_SCSIADDR", sizeof(rec::WwpnToScsiAddr), offsetof(rec::WwpnToScsiAddr, status),
     fc::answer_wwpn_to_scsiaddr},
    {FC, 48, "ZV_SEND_ELS_RNID", sizeof(rec::SendRnid), offsetof(rec::SendRnid, status), fc::answer_send_rnid},
    {FC, 49, "ZV_SET_RNID_PARAMS", sizeof(rec::SetRnid), offsetof(rec::SetRnid, status), fc::answer_set_rnid},
    {FC, 50, "ZV_GET_VPORT_LIST", 8212, 8208, fc::answer_vport_list},
    {FC, 51, "ZV_UPDATE_PORT_PARAM", 38, 34, fc::answer_port_param},
    {FC, 52, "ZV_HOST_SIDE_QOS", 100, 96, fc::answer_host_side_qos},
    {FC, 53, "ZV_GET_RNID_PARAMS", sizeof(rec::GetRnid), offsetof(rec::GetRnid, status), fc::answer_get_rnid},
    {FC, 54, "ZV_SERDES_REG_OP", sizeof(rec::SerdesReg), offsetof(rec::SerdesReg, status), fc::answer_serdes_reg},
    {FC, 55, "ZV_GET_HBA_PORT_EX", sizeof(rec::HbaPortEx), offsetof(rec::HbaPortEx, status), fc::answer_port_ex},
    {FC, 56, "ZV_GET_QOS_CONFIG", 262168, 262164, fc::answer_qos_config},
    {FC, 57, "ZV_GET_HBA_NODE_EX", sizeof(rec::HbaNodeEx), offsetof(rec::HbaNodeEx, status), fc::answer_node_ex},
    {FC, 58, "ZV_FLASH_UPDATE_CAPS", sizeof(rec::FlashUpdateCaps), offsetof(rec::FlashUpdateCaps, status),
     fc::answer_flash_update_caps},
    {FC, 59, "ZV_GET_BBCR_DATA", sizeof(rec::Bbcr), offsetof(rec::Bbcr, status), fc::answer_bbcr},
    {FC, 60, "ZV_GET_PRIV_STATS", sizeof(rec::PrivStats), offsetof(rec::PrivStats, status), fc::answer_priv_stats},
    {FC, 61, "ZV_RESET_STATS", sizeof(rec::ResetStats), offsetof(rec::ResetStats, status), fc::answer_reset_stats},
    {FC, 62, "ZV_DPORT_DIAGNOSTICS", sizeof(rec::Dport), offsetof(rec::Dport, status), fc::answer_dport},
    {FC, 63, "ZV_GET_PRIV_STATS_EX", sizeof(rec::PrivStatsEx), offsetof(rec::PrivStatsEx, status),
     fc::answer_priv_stats_ex},
    {CNA, 16, "ZV_QUERY_CNA_PORT", 140, 136, fc::answer_cna_port},
    {CNA, 17, "ZV_QUERY_ADAPTER_VERSIONS", sizeof(rec::CnaAdapterVersions), offsetof(rec::CnaAdapterVersions, status),
     fc::answer_adapter_versions},
    {CNA, 18, "ZV_GET_DCBX_PARAM", 4108, 4104, fc::answer_dcbx},
    {CNA, 19, "ZV_GET_XGMAC_STATS", 4108, 4104, fc::answer_xgmac_stats},
    {CNA, 20, "ZV_SERDES_REG_OP_EX", sizeof(rec::SerdesRegEx), offsetof(rec::SerdesRegEx, status),
     fc::answer_serdes_reg_ex},
};

// The last number equals the count of rows kCallbacks holds for that channel: 48 for fc (16 to 63)
// and 5 for cna (16 to 20). It is written by hand, not derived from the table, so adding or
// removing a row above means changing it here too.
const ChannelInfo kChannels[] = {
    {FC, "zvnativefc", "Zelvor", 0x01000000, 48},
    {CNA, "zvnativefc_cna", "Zelvor", 0x01000000, 5},
};

}  // namespace

// A two-way choice: whatever is not fc is called "cna", so a further channel would need its own
// case here.
std::string_view channel_name(Channel ch) { return ch == Channel::fc ? "fc" : "cna"; }

// Inverts channel_name by trying each channel's name, so the spellings live in one place. The
// match is exact and case-sensitive: "cna" is found, "CNA" is not. On failure `out` keeps the
// value it had.
bool channel_from_name(std::string_view text, Channel& out) {
  // The channels are listed by hand; one left out here could be named but not parsed back.
  for (Channel ch : {Channel::fc, Channel::cna}) {
    if (text == channel_name(ch)) {
      out = ch;
      return true;
    }
  }
  return false;
}

// Both channel and id must match: id 16 gives ZV_GET_HBA_CNT on fc but ZV_QUERY_CNA_PORT on cna,
// and id 21 on cna gives null because that channel ends at 20. No pair occurs twice, so the order
// of the rows does not affect the result.
const CallbackInfo* find_callback(Channel ch, std::uint64_t id) {
  for (const CallbackInfo& c : kCallbacks)
    if (c.channel == ch && c.id == id) return &c;
  return nullptr;
}

// `name_field` is the size of the field holding the name, which need not end in a zero byte.
const ChannelInfo* find_channel(const char* name, std::size_t name_field) {
  // Tested first because strnlen may not be given a null pointer.
  if (name == nullptr) return nullptr;
  // The view ends at the first zero byte or at the end of the field, whichever comes first, so
  // nothing beyond the field is read. A 10-byte field filled by "zvnativefc" with no terminator
  // still matches. The view refers to the caller's bytes without copying them.
  std::string_view given(name, strnlen(name, name_field));
  // Whole names are compared, so "zvnativefc" does not match the longer "zvnativefc_cna" that
  // begins with it. An empty name matches neither.
  for (const ChannelInfo& c : kChannels)
    if (given == c.name) return &c;
  return nullptr;
}

}  // namespace zvsim
