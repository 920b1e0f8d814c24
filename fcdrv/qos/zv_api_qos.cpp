// The QoS wrappers, the QoS region of a port and the flash record.
#include "qos/zv_api_qos.h"

#include <algorithm>
#include <cstring>

#include "zv/bytes.h"
#include "channel/zv_api_call.h"
#include "ports/zv_api_chips.h"
#include "flash/zv_api_flash.h"
#include "debug/zv_dbg.h"

namespace {

using zv::fcdrv::DriverCall;
using zv::fcdrv::WrapperTexts;

// These texts continue a trace line the driver call begins, hence the leading bracket. The sets
// below differ only in the allocation text, which names the record that could not be had.
constexpr char kFailed[] = "): vmkMgmt callback failed. status=";
constexpr char kExiting[] = "): exiting, status=";
constexpr WrapperTexts kQosTexts{"): qos_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
constexpr WrapperTexts kPortParamTexts{"): port_param_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
constexpr WrapperTexts kFcpPrioTexts{"): fcp_prio_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
constexpr WrapperTexts kHostSideTexts{"): host_side_qos_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
constexpr WrapperTexts kVportListTexts{"): vport_list_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};

// One request whose caller's bytes go into a field of the record and, with
// back, come back from it on status 0.
template <typename Record, std::size_t N, typename Request>
std::uint32_t exchange(const char* name, const WrapperTexts& texts, const zv_priv_db* pdb,
                       std::uint8_t (Record::*field)[N], const void* in, void* back, std::uint32_t size,
                       Request&& request) {
  // Both checks come before the run, so a refused request never reaches the driver. The limit N is
  // taken from the field's own type and follows it if the record changes. The input is copied into
  // the record before the answer is copied out, so in and back may be the same buffer.
  DriverCall call(name, pdb);
  if (in == nullptr || size == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  if (size > N) return call.refuse(EXT_STATUS_INVALID_PARAM, "): more data then expected. size=");
  return call.run<Record>(
      texts,
      [&](Record& r) {
        request(r);
        std::memcpy(r.*field, in, size);
      },
      [&](const Record& r) {
        if (back != nullptr) std::memcpy(back, r.*field, size);
      });
}

// Does the same job as exchange for a field one level deeper, inside host_side_qos, which a single
// member pointer of the record cannot name. The part chosen also sets the size limit, so the
// configuration and performance calls each get their own.
template <std::size_t N, typename Request>
std::uint32_t host_side_qos(const char* name, const zv_priv_db* pdb, std::uint8_t (zv_host_side_qos_data::*part)[N],
                            std::uint32_t sub_code, const void* in, void* back, std::uint32_t size,
                            Request&& request) {
  DriverCall call(name, pdb);
  if (in == nullptr || size == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  if (size > N) return call.refuse(EXT_STATUS_INVALID_PARAM, "): more data then expected. size=");
  return call.run<zv_host_side_qos_cb>(
      kHostSideTexts,
      [&](zv_host_side_qos_cb& r) {
        // The sub-code is set before request runs, so a request callback could still replace it;
        // the callers here pass none that does.
        r.sub_code = sub_code;
        request(r);
        std::memcpy(r.host_side_qos.*part, in, size);
      },
      [&](const zv_host_side_qos_cb& r) {
        if (back != nullptr) std::memcpy(back, r.host_side_qos.*part, size);
      });
}

}  // namespace

std::uint32_t zvfcapi_get_qos(const zv_priv_db* pdb, zv_qos_config* pqos, std::uint32_t qos_size) {
  DriverCall call("zvfcapi_get_qos", pdb);
  // The size must at least reach the start of buffer, so the fixed part ahead of it is always
  // there, and must not exceed the whole structure, because that many bytes are copied back over
  // the caller's.
  if (pqos == nullptr || qos_size < offsetof(zv_qos_config, buffer) || qos_size > sizeof(zv_qos_config))
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  return call.run<zv_qos_config_cb>(
      kQosTexts,
      [&](zv_qos_config_cb& r) {
        r.valid_len = qos_size;
        r.config.num_entries = pqos->num_entries;
      },
      [&](const zv_qos_config_cb& r) { std::memcpy(pqos, &r.config, qos_size); }, zv::fcdrv::AnswerOn::any_status);
}

// The same buffer carries the request and receives the answer. A size below the full structure is
// allowed: just that many bytes go in, and no more than that are written back.
std::uint32_t zvfcapi_port_param(const zv_priv_db* pdb, zv_update_port_param_data* port_param,
                                 std::uint32_t port_param_size) {
  DriverCall call("zvfcapi_port_param", pdb);
  if (port_param == nullptr || port_param_size > sizeof(zv_update_port_param_data))
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  return call.run<zv_update_port_param_cb>(
      kPortParamTexts,
      [&](zv_update_port_param_cb& r) { std::memcpy(&r.update_port_param, port_param, port_param_size); },
      [&](const zv_update_port_param_cb& r) { std::memcpy(port_param, &r.update_port_param, port_param_size); });
}

std::uint32_t zvfcapi_enable_disable_qos(const zv_priv_db* pdb, std::uint32_t flag) {
  // Only the low byte counts, and only the value 1 enables: 0x101 enables, while 2 and 0x100
  // disable.
  const std::uint32_t sub_code = (flag & 0xff) == 1 ? ZV_FCP_PRIO_ENABLE : ZV_FCP_PRIO_DISABLE;
  return DriverCall("zvfcapi_enable_disable_qos", pdb)
      .run<zv_fcp_prio_cb>(
          kFcpPrioTexts, [&](zv_fcp_prio_cb& r) { r.sub_code = sub_code; }, zv::fcdrv::no_answer);
}

std::uint32_t zvfcapi_get_qos_config(const zv_priv_db* pdb, void* buffer, std::uint32_t size) {
  DriverCall call("zvfcapi_get_qos_config", pdb);
  if (buffer == nullptr || size == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // A buffer larger than the record's data area is accepted, but no more than that area is copied
  // out; without the cap the copy would read past the record. The caller's bytes beyond it stay as
  // they were.
  const std::uint32_t n = std::min(size, ZV_FCP_PRIO_DATA_SIZE);
  return call.run<zv_fcp_prio_cb>(
      kFcpPrioTexts,
      [&](zv_fcp_prio_cb& r) {
        r.sub_code = ZV_FCP_PRIO_GET_CONFIG;
        r.fcp_prio.len = size;
      },
      [&](const zv_fcp_prio_cb& r) { std::memcpy(buffer, r.fcp_prio.data, n); });
}

std::uint32_t zvfcapi_set_qos_config(const zv_priv_db* pdb, const void* buffer, std::uint32_t size) {
  DriverCall call("zvfcapi_set_qos_config", pdb);
  if (buffer == nullptr || size == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // An oversized configuration is refused rather than cut, since a cut one would reach the driver
  // incomplete. The trace and the return are separate steps here so that the trace can carry the
  // size.
  if (size > ZV_FCP_PRIO_DATA_SIZE) {
    call.trace_error("): more data then expected. size=", size, ZV_DEC_NUM);
    return call.done(EXT_STATUS_INVALID_PARAM);
  }
  return call.run<zv_fcp_prio_cb>(
      kFcpPrioTexts,
      [&](zv_fcp_prio_cb& r) {
        r.sub_code = ZV_FCP_PRIO_SET_CONFIG;
        r.fcp_prio.len = size;
        std::memcpy(r.fcp_prio.data, buffer, size);
      },
      zv::fcdrv::no_answer);
}

// Unlike zvfcapi_enable_disable_qos, any nonzero flag enables, so 2 and 0x100 both switch it on.
std::uint32_t zvfcapi_enable_disable_npiv_qos(const zv_priv_db* pdb, std::uint32_t flag) {
  return DriverCall("zvfcapi_enable_disable_npiv_qos", pdb)
      .run<zv_host_side_qos_cb>(
          kHostSideTexts, [&](zv_host_side_qos_cb& r) { r.sub_code = flag != 0 ? ZV_HSQOS_ENABLE : ZV_HSQOS_DISABLE; },
          zv::fcdrv::no_answer);
}

// Passes no buffer for the answer, so the caller's configuration is only read.
std::uint32_t zvfcapi_set_npiv_qos_config(const zv_priv_db* pdb, const void* buffer, std::uint32_t size) {
  return host_side_qos("zvfcapi_set_npiv_qos_config", pdb, &zv_host_side_qos_data::qos_param, ZV_HSQOS_SET_SLO, buffer,
                       nullptr, size, zv::fcdrv::no_request);
}

// The caller's bytes are sent to the driver before the answer replaces them, so the buffer must
// hold defined content on entry, even though this is a read. On failure it keeps that content.
std::uint32_t zvfcapi_get_npiv_qos_config(const zv_priv_db* pdb, void* buffer, std::uint32_t size) {
  return host_side_qos("zvfcapi_get_npiv_qos_config", pdb, &zv_host_side_qos_data::qos_param, ZV_HSQOS_GET_SLO, buffer,
                       buffer, size, zv::fcdrv::no_request);
}

std::uint32_t zvfcapi_get_npiv_qos_perf(const zv_priv_db* pdb, void* buffer, std::uint32_t size) {
  return host_side_qos("zvfcapi_get_npiv_qos_perf", pdb, &zv_host_side_qos_data::qos_perf, ZV_HSQOS_GET_PERF, buffer,
                       buffer, size, zv::fcdrv::no_request);
}

// Uses exchange because the list is a direct field of its record and the call needs no sub-code;
// the buffer is again both input and output.
std::uint32_t zvfcapi_get_npiv_qos_list(const zv_priv_db* pdb, void* buffer, std::uint32_t size) {
  return exchange("zvfcapi_get_npiv_qos_list", kVportListTexts, pdb, &zv_get_vport_list_cb::get_vport_list, buffer,
                  buffer, size, zv::fcdrv::no_request);
}

namespace zv::fcdrv {

// On the 27xx chips functions 0 to 3 each have a region of their own, and any other number falls
// back to region 0. On other chips only the lowest bit decides, so functions 1 and 3 share region
// 1, and 0 and 2 share region 0.
std::uint32_t qos_region(std::uint16_t device_id, std::uint16_t pci_func_num) {
  if (is_27xx(device_id)) {
    switch (pci_func_num) {
      case 1: return SDM_OPT_ROM_REGION_HP_QOS_1;
      case 2: return SDM_OPT_ROM_REGION_HP_QOS_2;
      case 3: return SDM_OPT_ROM_REGION_HP_QOS_3;
      default: return SDM_OPT_ROM_REGION_HP_QOS_0;
    }
  }
  return (pci_func_num & 1) != 0 ? SDM_OPT_ROM_REGION_HP_QOS_1 : SDM_OPT_ROM_REGION_HP_QOS_0;
}

void build_flash_qos_record(std::span<const SDM_QOS_ENTRY> entries, std::span<std::uint8_t> out) {
  // Clearing comes first so that unused space, the reserved bytes and the checksum field are zero
  // when the sum is taken. An output too small for the header is returned as all zeros, without a
  // signature.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (out.size() < sizeof(zv_flash_qos_config)) return;
  std::memcpy(out.data(), ZV_FLASH_QOS_SIGNATURE, sizeof ZV_FLASH_QOS_SIGNATURE);
  zv::write_le(out, offsetof(zv_flash_qos_config, version), ZV_FLASH_QOS_VERSION);
  // The length covers the whole output, padding included, not just the entries. The field has 16
  // bits, so out must be shorter than 65536 bytes.
  zv::write_le(out, offsetof(zv_flash_qos_config, length), static_cast<std::uint16_t>(out.size()));
  zv::write_le(out, offsetof(zv_flash_qos_config, num_entries), static_cast<std::uint16_t>(entries.size()));
  zv::write_le(out, offsetof(zv_flash_qos_config, size_of_entry), static_cast<std::uint16_t>(ZV_QOS_ENTRY_SIZE));
  std::size_t at = sizeof(zv_flash_qos_config);
  for (const SDM_QOS_ENTRY& e : entries) {
    // An entry is written whole or not at all, so nothing lands past the end of out.
    if (!zv::in_bounds(out.size(), at, ZV_QOS_ENTRY_SIZE)) break;
    out[at + offsetof(zv_flash_qos_entry, val)] = e.Val;
    out[at + offsetof(zv_flash_qos_entry, type)] = e.Type;
    // The port name is copied byte for byte in the order it has in the entry, with no byte swap.
    std::memcpy(&out[at + offsetof(zv_flash_qos_entry, wwpn)], e.WWPN, sizeof e.WWPN);
    at += ZV_QOS_ENTRY_SIZE;
  }
  // The sum of all words but the last, the checksum still 0; the last word
  // is zero, so every word of the finished record sums to 0.
  const std::size_t words = out.size() / 2;
  // The checksum is the sum's two's complement: a sum of 0x1234 gives 0xEDCC, and the two add up
  // to 0x10000, which is 0 in 16 bits.
  const std::uint16_t checksum =
      words <= 1 ? 0 : static_cast<std::uint16_t>(0u - word_sum16(out.first(2 * (words - 1))));
  // This must remain the last write, as a later change to any word would upset the sum.
  zv::write_le(out, offsetof(zv_flash_qos_config, checksum), checksum);
}

}  // namespace zv::fcdrv
