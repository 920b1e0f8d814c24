// The converged channel's answers about a port's VN_Port, its DCBX block and
// its FCoE engine's statistics.
#include <algorithm>
#include <cstring>

#include "fc_diag.h"
#include "fc_qos.h"
#include "qos_records.h"
#include "store.h"
#include "zvsim/board.h"

namespace zvsim::fc {
namespace {

void answer_block(const Host& host, std::span<std::uint8_t> record,
                  std::vector<std::uint8_t> (*bytes)(const PciFunction&)) {
  using R = rec::CnaBlock;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  const std::vector<std::uint8_t> b = bytes(host.function_of(*p));
  std::memcpy(record.data() + offsetof(R, block), b.data(), std::min(b.size(), sizeof R::block));
  put_status<R>(record, kStatusOk);
}

}  // namespace

void answer_cna_port(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::CnaPort;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  const CnaData& c = host.fc_of(*p).cna;
  zv::write_le(record, offsetof(R, vlan_id), c.vlan_id);
  // The firmware keeps a MAC address last octet first, as its board
  // configuration does, and the driver hands it over so.
  std::reverse_copy(c.vn_port_mac.begin(), c.vn_port_mac.end(), record.begin() + offsetof(R, vn_port_mac));
  zv::write_le(record, offsetof(R, fabric_param), c.fabric_param);
  put_status<R>(record, kStatusOk);
}

void answer_dcbx(const Host& host, std::span<std::uint8_t> record) { answer_block(host, record, dcbx_bytes); }

void answer_xgmac_stats(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::CnaBlock;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  const PciFunction& f = host.function_of(*p);
  std::vector<std::uint8_t> b = xgmac_bytes(f);
  const auto& grow = f.fc->cna.counters_grow;
  if (!grow.empty()) {
    // The reads so far, kept so that another process samples on.
    detail::Store memory;
    nlohmann::json& kept = memory.of(f.id);
    const std::uint64_t reads = kept.value("xgmac_reads", std::uint64_t{0});
    kept["xgmac_reads"] = reads + 1;
    memory.save();
    for (const auto& [name, step] : grow)
      for (const XgmacCounter& c : xgmac_counters()) {
        if (c.name != name) continue;
        std::uint64_t v = 0;
        zv::read_u64_le(b, c.offset, v);
        const std::uint64_t change = static_cast<std::uint64_t>(step < 0 ? -step : step) * reads;
        if (step >= 0)
          v += change;
        else
          v = v > change ? v - change : 0;
        zv::write_le(std::span<std::uint8_t>(b), c.offset, v);
      }
  }
  std::memcpy(record.data() + offsetof(R, block), b.data(), std::min(b.size(), sizeof R::block));
  put_status<R>(record, kStatusOk);
}

}  // namespace zvsim::fc
