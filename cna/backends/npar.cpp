// NIC partitioning and the embedded switch, by interface name. Every call
// holds the NPAR mutex, so partitioning changes of all processes take
// turns with each other and with flash loads.
#include <algorithm>
#include <cstring>

#include "backend.h"
#include "zv/devnode.h"
#include "zv/export.h"

namespace cna {
namespace {

// The frame of every NPAR call: loaded (11), arguments (1), the mutex (21).
template <typename F>
CNA_STATUS npar_call(const char* ifname, bool args_given, F&& f) {
  // f runs only after every check has passed, so it may dereference the pointers that args_given
  // vouches for. The mutex is held until f returns; if f throws, unwinding releases it before
  // guarded_call turns the exception into status 1.
  return guarded_call([&]() -> CNA_STATUS {
    if (!loaded()) return CNA_STATUS_NOT_LOADED;
    // Arguments are judged before the mutex is taken, so a bad call never waits for another
    // process. The null test also covers the std::string built from ifname below.
    if (ifname == nullptr || !args_given || !zv::valid_node_name(ifname)) return CNA_STATUS_INVALID_PARAMETER;
    NparGuard lock;
    if (!lock.held()) return CNA_STATUS_LOCK_FAILED;
    return f(std::string(ifname));
  });
}

// A text item of the driver into a caller's 32-character field.
CNA_STATUS text_item(const std::string& ifname, std::uint32_t item, char* out) {
  // The driver's text may fill all 32 bytes without a terminator, so its length is bounded by
  // strnlen. The caller's buffer must hold 32 characters, as no size is passed in.
  char field[32];
  CNA_STATUS s = get_item(ifname, item, field, sizeof field);
  if (s != CNA_STATUS_OK) return s;
  copy_text(out, sizeof field, std::string_view(field, strnlen(field, sizeof field)));
  return CNA_STATUS_OK;
}

// T fixes the element size that the driver's count and size are checked against, so the type of
// data must match the item. A null data is let through on purpose: it is the size query, which
// get_list answers with status 2.
template <typename T>
CNA_STATUS list_read(const char* ifname, std::uint32_t item, std::uint32_t* count, std::uint32_t* size_buff,
                     T* data) {
  return npar_call(ifname, count != nullptr && size_buff != nullptr, [&](const std::string& name) {
    return get_list(name, item, sizeof(T), count, size_buff, data);
  });
}

template <typename T>
CNA_STATUS list_write(const char* ifname, std::uint32_t item, std::uint32_t count, std::uint32_t size_buff,
                      const T* data) {
  // The caller states the length twice, and both must agree: with 40-byte elements, a count of 8
  // goes only with a size_buff of 320. An empty list is refused. The 64-bit product keeps a huge
  // count from wrapping into a match.
  const bool sound = data != nullptr && count != 0 && static_cast<std::uint64_t>(count) * sizeof(T) == size_buff;
  return npar_call(ifname, sound, [&](const std::string& name) { return set_item(name, item, data, size_buff); });
}

}  // namespace
}  // namespace cna

using cna::npar_call;
namespace req = cna::nicreq;

ZV_API CNA_STATUS cnaNparGetInterfaceVersion(const char* ifname, CNA_NPAR_IFVERS_T* version) {
  return npar_call(ifname, version != nullptr,
                   [&](const std::string& n) { return cna::get_record(n, req::kNparIfVersion, version); });
}

ZV_API CNA_STATUS cnaNparGetPortMirrorConfig(const char* ifname, CNA_NPAR_PM_T* pm) {
  return npar_call(ifname, pm != nullptr, [&](const std::string& n) { return cna::get_record(n, req::kNparPortMirror, pm); });
}

ZV_API CNA_STATUS cnaNparSetPortMirrorConfig(const char* ifname, const CNA_NPAR_PM_T* pm) {
  // The dereference of pm sits inside the lambda, which npar_call does not run for a null pm.
  return npar_call(ifname, pm != nullptr, [&](const std::string& n) { return cna::set_record(n, req::kNparPortMirror, *pm); });
}

ZV_API CNA_STATUS cnaNparGetPCIBusID(const char* ifname, char* bus_id) {
  return npar_call(ifname, bus_id != nullptr, [&](const std::string& n) { return cna::text_item(n, req::kNparPciBusId, bus_id); });
}

ZV_API CNA_STATUS cnaNparGetSerialID(const char* ifname, char* serial) {
  return npar_call(ifname, serial != nullptr, [&](const std::string& n) { return cna::text_item(n, req::kNparSerial, serial); });
}

ZV_API CNA_STATUS cnaNparGetCamRamMacAddr(const char* ifname, std::uint8_t* macs) {
  // No size is passed in, so the caller's buffer must hold the full 48 bytes.
  return npar_call(ifname, macs != nullptr, [&](const std::string& n) { return cna::get_item(n, req::kNparCamMacs, macs, 48); });
}

namespace {

// One driver item carries both masks, so the pair is read and which picks one: 0 is the
// exclusivity mask, 1 the feature mask. No other index is valid. *out is written only on success.
CNA_STATUS feature_mask(const char* ifname, std::uint32_t* out, std::size_t which) {
  return npar_call(ifname, out != nullptr, [&](const std::string& n) {
    std::uint32_t masks[2] = {};
    CNA_STATUS s = cna::get_item(n, req::kNparFeatureMasks, masks, sizeof masks);
    if (s == CNA_STATUS_OK) *out = masks[which];
    return s;
  });
}

}  // namespace

ZV_API CNA_STATUS cnaNparGetFeatureExclusivityMask(const char* ifname, std::uint32_t* mask) {
  return feature_mask(ifname, mask, 0);
}

ZV_API CNA_STATUS cnaNparGetFeatureMask(const char* ifname, std::uint32_t* mask) { return feature_mask(ifname, mask, 1); }

ZV_API CNA_STATUS cnaNparGetPCIFunctionCapabilityMasks(const char* ifname, std::uint32_t* masks, std::uint32_t* size) {
  // masks may be null only with *size 0, which is the size query. *size counts bytes, not masks.
  return npar_call(ifname, size != nullptr && (masks != nullptr || *size == 0), [&](const std::string& n) -> CNA_STATUS {
    // 8 masks on the older chips, 16 on the newer.
    std::vector<std::uint8_t> bytes;
    // Room is offered for the larger set, 16 masks or 64 bytes. The variable-length read is used
    // because get_item would refuse the 32 bytes that 8 masks take.
    CNA_STATUS s = cna::get_item_bytes(n, req::kNparCapMasks, 16 * sizeof(std::uint32_t), bytes);
    if (s != CNA_STATUS_OK) return s;
    if (bytes.empty() || bytes.size() % sizeof(std::uint32_t) != 0) {
      CNA_ERROR("%s answered %zu bytes of capability masks", n.c_str(), bytes.size());
      return CNA_STATUS_INVALID_PARAMETER;
    }
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    // With *size 32 and an answer of 64 bytes, the caller gets 64 in *size and status 2, and masks
    // stays untouched. A second call with that room succeeds.
    if (masks == nullptr || *size < needed) {
      *size = needed;
      return CNA_STATUS_BUFFER_TOO_SMALL;
    }
    std::memcpy(masks, bytes.data(), needed);
    *size = needed;
    return CNA_STATUS_OK;
  });
}

// There is no interface name to check here, so npar_call does not fit and its sequence is repeated
// by hand: loaded, arguments, mutex. Keep the two in step.
ZV_API CNA_STATUS cnaNparGetMgmtFunc(char* names, std::uint32_t* port, std::uint32_t* count) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (names == nullptr || port == nullptr || count == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    cna::NparGuard lock;
    if (!lock.held()) return CNA_STATUS_LOCK_FAILED;
    *count = 0;
    // The caller's table holds 128 names: more are never written, however
    // many the driver lists.
    for (const std::string& ifname : cna::nic_interfaces()) {
      if (*count == CNA_MGMT_FUNC_MAX) {
        CNA_WARN("more than %u management functions: %s and later ones are left out", CNA_MGMT_FUNC_MAX,
                 ifname.c_str());
        break;
      }
      std::uint32_t capable = 0;
      // An interface that fails to answer is skipped and does not fail the call, so success with a
      // count of 0 is possible.
      if (cna::get_item(ifname, req::kNparMgmtCapable, &capable, sizeof capable) != CNA_STATUS_OK || capable != 1)
        continue;
      // *port comes from the first capable interface alone. If that port request fails or its
      // answer has another size, *port keeps the value the caller put there and the name is still
      // listed.
      if (*count == 0) {
        std::vector<std::uint8_t> p(sizeof(req::PortAnswer));
        req::PortAnswer pa{};
        if (cna::nic_request(ifname, req::kPort, 0, p) == CNA_STATUS_OK && p.size() == sizeof pa) {
          std::memcpy(&pa, p.data(), sizeof pa);
          *port = pa.physical_port;
        }
      }
      // names is one flat block of fixed-width rows: the third name, at count 2, starts at 2 *
      // CNA_MGMT_FUNC_NAME. The count goes up only after its row is written.
      cna::copy_text(names + static_cast<std::size_t>(*count) * CNA_MGMT_FUNC_NAME, CNA_MGMT_FUNC_NAME, ifname);
      ++*count;
    }
    return CNA_STATUS_OK;
  });
}

// In this and the other version-2 reads, max_pci_func receives the number of elements, while
// size_buff goes in as the room in bytes and comes back as the list's size. Data offered with room
// is also sent to the driver, so it must be initialised.
ZV_API CNA_STATUS cnaNparGetPCIFunctionConfig_V2(const char* ifname, std::uint32_t* max_pci_func,
                                                 std::uint32_t* size_buff, CNA_NPAR_PCI_CFG_V2* data) {
  return cna::list_read(ifname, req::kNparPciCfg, max_pci_func, size_buff, data);
}

ZV_API CNA_STATUS cnaNparGetNparConfig_V2(const char* ifname, std::uint32_t* max_pci_func, std::uint32_t* size_buff,
                                          CNA_NPAR_CFG_V2* data) {
  return cna::list_read(ifname, req::kNparCfg, max_pci_func, size_buff, data);
}

ZV_API CNA_STATUS cnaNparGetESwitchConfig_V2(const char* ifname, std::uint32_t* max_pci_func, std::uint32_t* size_buff,
                                             CNA_NPAR_ESW_CFG_T_V2* data) {
  return cna::list_read(ifname, req::kNparEswCfg, max_pci_func, size_buff, data);
}

ZV_API CNA_STATUS cnaNparK7XReadActiveNparRegion_V2(const char* ifname, std::uint32_t* max_pci_func,
                                                    std::uint32_t* size_buff, CNA_NPAR_ROM_SETTINGS_T* data) {
  return cna::list_read(ifname, req::kNparRegion, max_pci_func, size_buff, data);
}

ZV_API CNA_STATUS cnaNparGetESwitchGLBStats_V2(const char* ifname, std::uint32_t* max_pci_func,
                                               std::uint32_t* size_buff, CNA_NPAR_STATS_V2* data) {
  return cna::list_read(ifname, req::kNparGlbStats, max_pci_func, size_buff, data);
}

ZV_API CNA_STATUS cnaNparGetESwitchVPortStats_V2(const char* ifname, std::uint32_t* max_pci_func,
                                                 std::uint32_t* size_buff, CNA_NPAR_STATS_V2* data) {
  return cna::list_read(ifname, req::kNparVportStats, max_pci_func, size_buff, data);
}

// The version-2 writes send the caller's elements as they stand, map fields included; the
// version-1 writes below set map themselves.
ZV_API CNA_STATUS cnaNparSetNparConfig_V2(const char* ifname, std::uint32_t max_pci_func, std::uint32_t size_buff,
                                          const CNA_NPAR_CFG_V2* data) {
  return cna::list_write(ifname, req::kNparCfg, max_pci_func, size_buff, data);
}

ZV_API CNA_STATUS cnaNparSetESwitchConfig_V2(const char* ifname, std::uint32_t max_pci_func, std::uint32_t size_buff,
                                             const CNA_NPAR_ESW_CFG_T_V2* data) {
  return cna::list_write(ifname, req::kNparEswCfg, max_pci_func, size_buff, data);
}

// This list and the raw region write below both reach the driver as a set of kNparRegion; only
// their length and bytes differ.
ZV_API CNA_STATUS cnaNparK7XWriteActiveNparRegion_V2(const char* ifname, std::uint32_t max_pci_func,
                                                     std::uint32_t size_buff, const CNA_NPAR_ROM_SETTINGS_T* data) {
  return cna::list_write(ifname, req::kNparRegion, max_pci_func, size_buff, data);
}

// The version-1 writes go to the driver as version-2 lists: one element per
// partition the record describes, each marked to be applied.
ZV_API CNA_STATUS cnaNparSetNparConfig(const char* ifname, const CNA_NPAR_CFG_T* cfg) {
  // The bound of 8 keeps the loop's reads of func within indexes 0 to 7, whatever count the
  // caller's record claims.
  const bool sound = cfg != nullptr && cfg->num_funcs != 0 && cfg->num_funcs <= 8;
  return npar_call(ifname, sound, [&](const std::string& n) {
    std::vector<CNA_NPAR_CFG_V2> list(cfg->num_funcs);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const CNA_NPAR_FUNC_CFG_T& f = cfg->func[i];
      CNA_NPAR_CFG_V2& e = list[i];
      // Clearing the element first makes any version-2 field that has no version-1 counterpart go
      // out as zero.
      e = CNA_NPAR_CFG_V2{};
      e.map = 1;
      e.pci_func = f.pci_func;
      e.port_num = f.port_num;
      // Version 2 is given no separate enabled flag here: a disabled partition is sent as type
      // CNA_NPAR_FUNC_NONE, and the func_type in its record is ignored.
      e.func_type = f.enabled != 0 ? std::uint32_t{f.func_type} : std::uint32_t{CNA_NPAR_FUNC_NONE};
      e.min_bw = f.min_bw;
      e.max_bw = f.max_bw;
      std::memcpy(e.mac, f.mac, sizeof f.mac);
      e.vlan_id = f.vlan_id;
    }
    // The partitions travel in one request, its size worked out from the list: num_funcs 4 sends
    // four elements.
    return cna::set_item(n, req::kNparCfg, list.data(), list.size() * sizeof(CNA_NPAR_CFG_V2));
  });
}

ZV_API CNA_STATUS cnaNparSetESwitchConfig(const char* ifname, const CNA_NPAR_ESW_CFG_T* cfg) {
  // As with the partitions, the count must be 1 to 8 before port is indexed by it.
  const bool sound = cfg != nullptr && cfg->num_ports != 0 && cfg->num_ports <= 8;
  return npar_call(ifname, sound, [&](const std::string& n) {
    std::vector<CNA_NPAR_ESW_CFG_T_V2> list(cfg->num_ports);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const CNA_NPAR_ESW_PORT_CFG_T& p = cfg->port[i];
      CNA_NPAR_ESW_CFG_T_V2& e = list[i];
      // Fields not assigned below reach the driver as zero, not as leftovers.
      e = CNA_NPAR_ESW_CFG_T_V2{};
      e.map = 1;
      e.pci_func = p.pci_func;
      e.port_num = p.port_num;
      e.promiscuous = p.promiscuous;
      e.mac_learning = p.mac_learning;
      e.default_vlan = p.default_vlan;
      e.allow_tagged = p.allow_tagged;
      e.mac_anti_spoof = p.mac_anti_spoof;
      e.offload_flags = p.offload_flags;
    }
    return cna::set_item(n, req::kNparEswCfg, list.data(), list.size() * sizeof(CNA_NPAR_ESW_CFG_T_V2));
  });
}

ZV_API CNA_STATUS cnaNparK7XReadActiveNparRegion(const char* ifname, std::uint32_t size, std::uint8_t* buffer) {
  return npar_call(ifname, buffer != nullptr, [&](const std::string& n) -> CNA_STATUS {
    // This test runs inside the frame, so a library that is not loaded or a busy mutex is reported
    // first. A larger buffer is accepted, and only its first CNA_NPAR_REGION_SIZE bytes are
    // filled.
    if (size < CNA_NPAR_REGION_SIZE) return CNA_STATUS_BUFFER_TOO_SMALL;
    return cna::get_item(n, req::kNparRegion, buffer, CNA_NPAR_REGION_SIZE);
  });
}

// Unlike the read, which takes a larger buffer and answers 2 to a short one, the write wants the
// exact size and answers 1 to any other.
ZV_API CNA_STATUS cnaNparK7XWriteActiveNparRegion(const char* ifname, std::uint32_t size, const std::uint8_t* buffer) {
  // The region is written whole: a shorter buffer would leave the rest to chance.
  return npar_call(ifname, buffer != nullptr && size == CNA_NPAR_REGION_SIZE, [&](const std::string& n) {
    return cna::set_item(n, req::kNparRegion, buffer, CNA_NPAR_REGION_SIZE);
  });
}
