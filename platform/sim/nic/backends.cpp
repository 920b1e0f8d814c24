// The simulated NIC driver's answers to the converged-adapter library's
// backend requests: partitioning and the embedded switch (kept per adapter),
// SR-IOV, port settings, the mini-dump and port tests (kept per function).
// Defaults follow from the description; every write lands in the store.
#include <algorithm>
#include <cstring>
#include <set>

#include "cna/cnaapi.h"
#include "cna/nic_requests.h"
#include "nic_driver.h"
#include "store.h"

namespace zvsim::nic {
namespace {

namespace req = cna::nicreq;
using nlohmann::json;

// Counts only whole elements, so trailing bytes short of one are dropped: 10 bytes read as 4-byte
// elements give 2. The copy avoids reading records through a byte pointer that may not be aligned
// for T, and an empty result skips memcpy.
template <typename T>
std::vector<T> elements_of(const std::vector<std::uint8_t>& b) {
  std::vector<T> out(b.size() / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), b.data(), out.size() * sizeof(T));
  return out;
}

// Only nic and fc are matched by name; every other driver value is reported as iSCSI.
std::uint32_t type_of(const PciFunction& f) {
  switch (f.driver) {
    case Driver::nic: return CNA_NPAR_FUNC_NIC;
    case Driver::fc: return CNA_NPAR_FUNC_FCOE;
    default: return CNA_NPAR_FUNC_ISCSI;
  }
}

// The physical port of a function: described for NIC functions, otherwise
// its place among the adapter's functions of its kind.
std::uint32_t port_of(const Adapter& a, const PciFunction& f) {
  if (f.nic && f.nic->physical_port) return *f.nic->physical_port;
  std::uint32_t place = 0;
  // f is found by its address, so it must be an element of a.functions and not a copy. With
  // functions nic, fc, nic and no described ports, the answers are 0, 0 and 1, because only
  // earlier functions of the same driver count.
  for (const PciFunction& g : a.functions) {
    if (&g == &f) break;
    if (g.driver == f.driver) ++place;
  }
  return place;
}

// One record per function in the order of the description. The fields not set here stay zero,
// `map` among them, so no default record counts as marked. The result serves until a first write
// stores a partition list, and also feeds the default region.
std::vector<CNA_NPAR_CFG_V2> default_partitions(const Adapter& a) {
  std::vector<CNA_NPAR_CFG_V2> out;
  for (const PciFunction& f : a.functions) {
    CNA_NPAR_CFG_V2 e{};
    e.pci_func = f.address.function;
    e.port_num = port_of(a, f);
    e.func_type = type_of(f);
    e.min_bw = 0;
    e.max_bw = 100;
    // A function without a described MAC keeps six zero bytes.
    if (f.nic && f.nic->mac) std::memcpy(e.mac, f.nic->mac->data(), 6);
    out.push_back(e);
  }
  return out;
}

// Follows the order and port numbering of default_partitions, so both lists name the same
// functions and ports.
std::vector<CNA_NPAR_ESW_CFG_T_V2> default_eswitch(const Adapter& a) {
  std::vector<CNA_NPAR_ESW_CFG_T_V2> out;
  for (const PciFunction& f : a.functions) {
    CNA_NPAR_ESW_CFG_T_V2 e{};
    e.pci_func = f.address.function;
    e.port_num = port_of(a, f);
    e.mac_learning = 1;
    e.allow_tagged = 1;
    out.push_back(e);
  }
  return out;
}

// Packs one ROM record per function back to back from the start, with no header, and leaves the
// rest 0xFF, as erased flash reads. list() relies on this layout when it cuts the region down to
// one record per function.
std::vector<std::uint8_t> default_region(const Adapter& a) {
  std::vector<std::uint8_t> region(CNA_NPAR_REGION_SIZE, 0xFF);
  std::size_t at = 0;
  for (const CNA_NPAR_CFG_V2& p : default_partitions(a)) {
    CNA_NPAR_ROM_SETTINGS_T r{};
    r.pci_func = static_cast<std::uint8_t>(p.pci_func);
    r.port_num = static_cast<std::uint8_t>(p.port_num);
    r.func_type = static_cast<std::uint8_t>(p.func_type);
    r.max_bw = static_cast<std::uint16_t>(p.max_bw);
    std::memcpy(r.mac, p.mac, sizeof r.mac);
    std::memcpy(region.data() + at, &r, sizeof r);
    at += sizeof r;
  }
  return region;
}

// Decides by the requesting function's device id alone, both ends of the range included. It gates
// the region item alike in get, set and list, which answer kNicBadCommand outside the range.
bool k7x(const Adapter& a, const NicTarget& t) {
  (void)a;
  return t.function->device_id >= 0x8020 && t.function->device_id <= 0x8023;
}

// What is kept: adapter-wide under "npar:<serial>", per function under the
// function's id; each item's bytes under its own key.
class Kept {
 public:
  // Keeps a reference to the target, so it must not outlive it; each request handler makes its own
  // as a local.
  explicit Kept(const NicTarget& t) : t_(t) {}
  // Keyed by the adapter's serial, so what one function writes is what the adapter's other
  // functions read back.
  json& adapter() { return store().of("npar:" + t_.adapter->serial); }
  // A first access through operator[] yields null; turning it into an object lets the callers look
  // up and add keys without checking.
  json& function() {
    json& f = store().of(t_.function->id)["cna"];
    if (!f.is_object()) f = json::object();
    return f;
  }
  // def runs only when the key is absent, and its result is not stored. An item therefore keeps
  // following the description until its first put, after which the stored bytes win.
  template <typename F>
  std::vector<std::uint8_t> bytes(json& where, const char* key, F&& def) {
    auto it = where.find(key);
    if (it != where.end()) return it->template get<std::vector<std::uint8_t>>();
    return def();
  }
  // Replaces the whole item and saves at once. `where` must come from adapter() or function() of
  // this same object, since the save covers only the store held here.
  void put(json& where, const char* key, const std::vector<std::uint8_t>& b) {
    where[key] = b;
    store().save();
  }
  // For changes made directly in the JSON instead of through put, as the port tests do.
  void save() { store().save(); }

 private:
  // Taken only by the answers that keep something: the others need no lock.
  detail::Store& store() {
    // Once made, the store stays until this object is destroyed, so reading an item, changing it
    // and putting it back all happen on the same one.
    if (!store_) store_.emplace();
    return *store_;
  }
  const NicTarget& t_;
  std::optional<detail::Store> store_;
};

// The number of slots in the capability table, not the number of functions the adapter describes.
std::uint32_t functions_count(const NicTarget& t) {
  const std::uint16_t d = t.function->device_id;
  return d >= 0x8030 ? 16 : 8;
}

// Indexed by PCI function number, not by place in the list, so numbers without a function stay 0.
// A partition-capable NIC function 2 puts 0x80000002 in slot 2.
std::vector<std::uint8_t> cap_masks(const NicTarget& t) {
  std::vector<std::uint32_t> m(functions_count(t), 0);
  for (const PciFunction& f : t.adapter->functions) {
    // A function number past the table has no slot and is left out.
    if (f.address.function >= m.size()) continue;
    std::uint32_t mask = 0x2;
    if (f.nic && f.nic->npar_capable) mask |= 0x80000000u;
    // Assigns instead of adding, so a function of another kind loses both bits set above.
    if (f.driver != Driver::nic) mask = 0x4;
    m[f.address.function] = mask;
  }
  return bytes_of(m);
}

std::vector<std::uint8_t> u32(std::uint32_t v) { return bytes_of(v); }

// Copies at most 31 bytes so the last one stays zero and ends the text; a text of 40 characters
// loses its last 9.
std::vector<std::uint8_t> text32(const std::string& s) {
  std::vector<std::uint8_t> out(32, 0);
  std::memcpy(out.data(), s.data(), std::min<std::size_t>(s.size(), 31));
  return out;
}

// The mini-dump's known bytes: each follows from its offset.
std::uint8_t dump_byte(std::uint32_t at) { return static_cast<std::uint8_t>((at * 7 + 3) & 0xFF); }
// 4196 bytes, so reading in pieces of 4096 ends with a short one of 100.
constexpr std::uint32_t kDumpSize = 4096 + 100;

// The fields left at zero, the minimum bandwidth and VLAN among them, keep the record within the
// limits set() checks when a VF is written.
CNA_SRIOV_VF_INFO default_vf(std::uint32_t n) {
  CNA_SRIOV_VF_INFO vf{};
  vf.vf_num = n;
  vf.max_bw = 100;
  vf.mac_spoof_check = 1;
  return vf;
}

// Starts as a success, so a handler that only fills in bytes need not touch the status.
struct Answer {
  std::uint32_t status = req::kNicOk;
  std::vector<std::uint8_t> bytes;
};

Answer fail(std::uint32_t status) { return Answer{status, {}}; }
Answer ok(std::vector<std::uint8_t> b = {}) { return Answer{req::kNicOk, std::move(b)}; }

// Answers the single items. The function must have its NIC part even for adapter-wide items,
// because n is bound before the switch. Only kSriovVf uses index. Items that are computed never
// touch the store.
Answer get(const NicTarget& t, std::uint32_t item, std::uint32_t index) {
  Kept k(t);
  const NicFunction& n = *t.function->nic;
  const Adapter& a = *t.adapter;
  switch (item) {
    case req::kNparIfVersion: return ok(bytes_of(CNA_NPAR_IFVERS_T{2, 1, 0, 7}));
    case req::kNparPortMirror:
      return ok(k.bytes(k.adapter(), "port_mirror", [] { return bytes_of(CNA_NPAR_PM_T{}); }));
    case req::kNparPciBusId: return ok(text32(pci_text(t.function->address)));
    case req::kNparSerial: return ok(text32(a.serial));
    case req::kNparCamMacs: {
      // Room for 8 addresses of 6 bytes. Functions without a MAC take no slot, so a slot number is
      // not a function number; unused slots stay zero.
      std::vector<std::uint8_t> macs(48, 0);
      std::size_t at = 0;
      for (const PciFunction& f : a.functions) {
        if (at < 8 && f.nic && f.nic->mac) std::memcpy(macs.data() + 6 * at++, f.nic->mac->data(), 6);
      }
      return ok(macs);
    }
    case req::kNparFeatureMasks: return ok(bytes_of(std::array<std::uint32_t, 2>{0x00000030u, 0x0000003Fu}));
    case req::kNparCapMasks: return ok(cap_masks(t));
    case req::kNparMgmtCapable: return ok(u32(n.management ? 1 : 0));
    case req::kNparRegion:
      if (!k7x(a, t)) return fail(req::kNicBadCommand);
      return ok(k.bytes(k.adapter(), "region", [&] { return default_region(a); }));
    case req::kSriovCaps: return ok(bytes_of(std::array<std::uint32_t, 2>{n.sriov_vfs, n.sriov_vfs != 0 ? 1u : 0u}));
    case req::kSriovStatus:
      return ok(k.bytes(k.function(), "sriov_status", [] { return bytes_of(req::SriovStatus{}); }));
    case req::kSriovPf: {
      CNA_SRIOV_PF_INFO pf{};
      pf.pci_func = t.function->address.function;
      pf.total_vfs = n.sriov_vfs;
      // The count follows from the size of the kept list instead of being stored beside it, so the
      // two cannot disagree. Before any create the list is empty and the count is 0.
      pf.num_vfs = static_cast<std::uint32_t>(k.bytes(k.function(), "vfs", [] { return std::vector<std::uint8_t>{}; }).size() /
                                             sizeof(CNA_SRIOV_VF_INFO));
      pf.vf_offset = 0x80;
      pf.vf_stride = 1;
      if (n.mac) std::memcpy(pf.mac, n.mac->data(), 6);
      return ok(bytes_of(pf));
    }
    case req::kSriovVf: {
      auto vfs = elements_of<CNA_SRIOV_VF_INFO>(k.bytes(k.function(), "vfs", [] { return std::vector<std::uint8_t>{}; }));
      if (index >= vfs.size()) return fail(req::kNicOutOfRange);
      return ok(bytes_of(vfs[index]));
    }
    case req::kSriovVport: {
      auto vfs = k.bytes(k.function(), "vfs", [] { return std::vector<std::uint8_t>{}; });
      CNA_SRIOV_VPORT_INFO v{};
      // Both figures are one above the VF counts: with 8 VFs possible and 3 created, the answer is
      // 9 and 4.
      v.max_vports = n.sriov_vfs + 1;
      v.vports_in_use = static_cast<std::uint32_t>(vfs.size() / sizeof(CNA_SRIOV_VF_INFO)) + 1;
      return ok(bytes_of(v));
    }
    case req::kDcbx:
      return ok(k.bytes(k.function(), "dcbx", [] {
        CNA_DCBX_PORT_CONFIG c{};
        c.Enabled = 1;
        c.Willing = 1;
        // Priorities 0 to 3 go to group 0 and 4 to 7 to group 1, and each group gets half the
        // bandwidth. The PFC mask 0x08 is bit 3, the same priority as AppPriority.
        for (std::uint8_t i = 0; i < 8; ++i) c.PriorityGroups[i] = i < 4 ? 0 : 1;
        c.Bandwidth[0] = 50;
        c.Bandwidth[1] = 50;
        c.PfcEnabledMask = 0x08;
        c.AppPriority = 3;
        return bytes_of(c);
      }));
    case req::kDcbxTlv: {
      // Three TLVs of the DCBX protocol: control, priority groups, PFC.
      std::vector<std::uint8_t> tlv = {0x02, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                       0x04, 0x11, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x11, 0x11, 0x32, 0x32,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06, 0x00, 0x00, 0x80, 0x00,
                                       0x08, 0x08};
      // The closing byte is the function's position, which makes the answers of different
      // functions differ.
      tlv.push_back(static_cast<std::uint8_t>(t.position));
      return ok(tlv);
    }
    case req::kWol:
      return ok(k.bytes(k.function(), "wol", [] { return bytes_of(CNA_WAKEONLAN_CFG{1, 0, {}}); }));
    case req::kPxe: return ok(k.bytes(k.function(), "pxe", [] { return u32(1); }));
    case req::kVlan: return ok(k.bytes(k.function(), "vlan", [] { return u32(0); }));
    case req::kMiniDumpState: return ok(k.bytes(k.function(), "minidump_state", [] { return u32(1); }));
    case req::kMiniDumpMask: return ok(k.bytes(k.function(), "minidump_mask", [] { return u32(0x1F); }));
    case req::kMiniDumpSize: return ok(u32(kDumpSize));
    case req::kTransceiverDmi: {
      std::vector<std::uint8_t> page(256);
      // The pattern depends on the position, so pages can be told apart: byte 5 is 0x05 at
      // position 0 and 0x15 at position 1. The cast keeps 8 bits, so the patterns repeat every 16
      // positions.
      for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i ^ (t.position * 16));
      return ok(page);
    }
    case req::kTestCaps: {
      CNA_PORT_TEST_CAPABILITIES c{};
      c.supported_tests = CNA_PORT_TEST_LOOPBACK_INTERNAL | CNA_PORT_TEST_LOOPBACK_EXTERNAL | CNA_PORT_TEST_REGISTERS |
                          CNA_PORT_TEST_LINK;
      c.max_iterations = 1000;
      return ok(bytes_of(c));
    }
    default: return fail(req::kNicBadCommand);
  }
}

// Elements marked in `incoming` replace the kept ones of the same PCI function.
template <typename T>
bool apply_marked(std::vector<T>& kept, const std::vector<T>& incoming) {
  // Works on the caller's copy. A marked element for an unknown function fails the whole request
  // even if earlier ones were applied; the caller then returns without storing, so nothing is half
  // written.
  for (const T& e : incoming) {
    if (e.map != 1) continue;
    auto it = std::find_if(kept.begin(), kept.end(), [&](const T& x) { return x.pci_func == e.pci_func; });
    if (it == kept.end()) return false;
    *it = e;
    // The mark is part of the request, not of the setting, so it is cleared before the list is
    // stored.
    it->map = 0;
  }
  return true;
}

// Each case checks its input before it puts anything, so a refused write leaves the store as it
// was. As in get(), the NIC part must be present and index matters only for kSriovVf.
Answer set(const NicTarget& t, std::uint32_t item, std::uint32_t index, const std::vector<std::uint8_t>& in) {
  Kept k(t);
  const NicFunction& n = *t.function->nic;
  const Adapter& a = *t.adapter;
  auto exact = [&](std::size_t size) { return in.size() == size; };
  switch (item) {
    case req::kNparPortMirror:
      if (!exact(sizeof(CNA_NPAR_PM_T))) return fail(req::kNicFailed);
      k.put(k.adapter(), "port_mirror", in);
      return ok();
    case req::kNparCfg: {
      // Sizes that are not whole records are refused here, since elements_of would silently drop
      // the remainder.
      if (in.empty() || in.size() % sizeof(CNA_NPAR_CFG_V2) != 0) return fail(req::kNicFailed);
      // The changes go onto the kept list or, on the first write, onto the defaults. The full list
      // is then stored, so unmarked functions also stop following the description.
      auto kept = elements_of<CNA_NPAR_CFG_V2>(k.bytes(k.adapter(), "partitions", [&] { return bytes_of(default_partitions(a)); }));
      if (!apply_marked(kept, elements_of<CNA_NPAR_CFG_V2>(in))) return fail(req::kNicFailed);
      // Checked after merging, over the whole list: a minimum of 30 with a maximum of 20 refuses
      // the request, as does a maximum of 101.
      for (const CNA_NPAR_CFG_V2& e : kept) {
        if (e.min_bw > e.max_bw || e.max_bw > 100) return fail(req::kNicFailed);
      }
      k.put(k.adapter(), "partitions", bytes_of(kept));
      return ok();
    }
    case req::kNparEswCfg: {
      if (in.empty() || in.size() % sizeof(CNA_NPAR_ESW_CFG_T_V2) != 0) return fail(req::kNicFailed);
      auto kept = elements_of<CNA_NPAR_ESW_CFG_T_V2>(k.bytes(k.adapter(), "eswitch", [&] { return bytes_of(default_eswitch(a)); }));
      if (!apply_marked(kept, elements_of<CNA_NPAR_ESW_CFG_T_V2>(in))) return fail(req::kNicFailed);
      k.put(k.adapter(), "eswitch", bytes_of(kept));
      return ok();
    }
    case req::kNparRegion: {
      if (!k7x(a, t)) return fail(req::kNicBadCommand);
      std::vector<std::uint8_t> region = k.bytes(k.adapter(), "region", [&] { return default_region(a); });
      // Two sizes are taken: the full region, which replaces everything, or whole records for at
      // most the adapter's functions, which overlay the front. With 4 functions, two records
      // replace the first two and leave the rest of the region alone.
      if (in.size() == region.size()) {
        region = in;
      } else if (!in.empty() && in.size() % sizeof(CNA_NPAR_ROM_SETTINGS_T) == 0 &&
                 in.size() <= a.functions.size() * sizeof(CNA_NPAR_ROM_SETTINGS_T)) {
        std::copy(in.begin(), in.end(), region.begin());
      } else {
        return fail(req::kNicFailed);
      }
      k.put(k.adapter(), "region", region);
      return ok();
    }
    case req::kSriovStatus: {
      req::SriovStatus s{};
      if (!exact(sizeof s)) return fail(req::kNicFailed);
      std::memcpy(&s, in.data(), sizeof s);
      // Neither value may exceed the VFs the function is described with.
      if (s.vf1 > n.sriov_vfs || s.vf2 > n.sriov_vfs) return fail(req::kNicFailed);
      k.put(k.function(), "sriov_status", in);
      return ok();
    }
    case req::kSriovCreate: {
      std::uint32_t count = 0;
      if (!exact(4)) return fail(req::kNicFailed);
      std::memcpy(&count, in.data(), 4);
      if (count > n.sriov_vfs) return fail(req::kNicFailed);
      std::vector<CNA_SRIOV_VF_INFO> vfs;
      // Builds the list afresh, so creating again discards settings made on earlier VFs, and a
      // count of 0 leaves none.
      for (std::uint32_t i = 0; i < count; ++i) vfs.push_back(default_vf(i));
      k.put(k.function(), "vfs", bytes_of(vfs));
      return ok();
    }
    case req::kSriovVf: {
      if (!exact(sizeof(CNA_SRIOV_VF_INFO))) return fail(req::kNicFailed);
      auto vfs = elements_of<CNA_SRIOV_VF_INFO>(k.bytes(k.function(), "vfs", [] { return std::vector<std::uint8_t>{}; }));
      if (index >= vfs.size()) return fail(req::kNicOutOfRange);
      CNA_SRIOV_VF_INFO vf;
      std::memcpy(&vf, in.data(), sizeof vf);
      if (vf.min_bw > vf.max_bw || vf.max_bw > 100 || vf.vlan_id > 4095) return fail(req::kNicFailed);
      // The number in the input is ignored: the record at place i always carries number i, as it
      // did when created.
      vf.vf_num = index;
      vfs[index] = vf;
      k.put(k.function(), "vfs", bytes_of(vfs));
      return ok();
    }
    case req::kDcbx:
      if (!exact(sizeof(CNA_DCBX_PORT_CONFIG))) return fail(req::kNicFailed);
      k.put(k.function(), "dcbx", in);
      return ok();
    case req::kWol:
      if (!exact(sizeof(CNA_WAKEONLAN_CFG))) return fail(req::kNicFailed);
      k.put(k.function(), "wol", in);
      return ok();
    case req::kPxe:
    case req::kVlan:
    case req::kMiniDumpState:
    case req::kMiniDumpMask: {
      if (!exact(4)) return fail(req::kNicFailed);
      // The keys match those get() reads, and the table holds exactly the four items of these case
      // labels, so at() always finds one.
      static const std::map<std::uint32_t, const char*> kKeys = {
          {req::kPxe, "pxe"}, {req::kVlan, "vlan"}, {req::kMiniDumpState, "minidump_state"}, {req::kMiniDumpMask, "minidump_mask"}};
      k.put(k.function(), kKeys.at(item), in);
      return ok();
    }
    default: return fail(req::kNicBadCommand);
  }
}

// Which elements the caller asks to be filled: all, or for the records
// with a `map`, those marked.
template <typename T>
std::vector<std::uint8_t> fill_marked(const std::vector<T>& have, const std::uint8_t* room, std::size_t room_size) {
  // Starts from the caller's records if the whole list fits, otherwise from zeros. Matching is by
  // place, not by function number: a marked record i receives have[i], an unmarked one keeps the
  // caller's bytes, and all leave with `map` set to 1. When the room is too small, list() sends
  // only the head, so the zeros never reach the caller.
  std::vector<T> out(have.size());
  if (room_size >= have.size() * sizeof(T) && !out.empty()) std::memcpy(out.data(), room, out.size() * sizeof(T));
  for (std::size_t i = 0; i < have.size(); ++i) {
    if (out[i].map == 1) out[i] = have[i];
    out[i].map = 1;
  }
  return bytes_of(out);
}

// Figures derive from the port or function number alone, so repeated reads agree. For key 2 they
// are 1200 unicast, 52 multicast and 22 broadcast frames, 2 dropped, and 1200 * 512 = 614400
// bytes.
std::vector<CNA_NPAR_STATS_V2> stats(const NicTarget& t, bool per_port) {
  std::vector<CNA_NPAR_STATS_V2> out;
  std::set<std::uint32_t> ports;
  for (const PciFunction& f : t.adapter->functions) {
    const std::uint32_t key = per_port ? port_of(*t.adapter, f) : f.address.function;
    if (per_port && f.driver != Driver::nic) continue;
    // Several NIC functions can share a port; only the first of them yields a record for it.
    if (!ports.insert(key).second) continue;
    CNA_NPAR_STATS_V2 s{};
    s.port = key;
    s.unicast_frames = 1000 + key * 100;
    s.multicast_frames = 50 + key;
    s.broadcast_frames = 20 + key;
    s.dropped_frames = key;
    s.local_frames = 10;
    s.numbytes = s.unicast_frames * 512;
    out.push_back(s);
  }
  return out;
}

// Derived from the partitions on each request and never stored, so a partition write shows up here
// at once.
std::vector<CNA_NPAR_PCI_CFG_V2> pci_config(const std::vector<CNA_NPAR_CFG_V2>& parts) {
  std::vector<CNA_NPAR_PCI_CFG_V2> out;
  for (const CNA_NPAR_CFG_V2& p : parts) {
    CNA_NPAR_PCI_CFG_V2 c{};
    c.pci_func = p.pci_func;
    c.port_num = p.port_num;
    c.func_type = p.func_type;
    c.min_bw = p.min_bw;
    c.max_bw = p.max_bw;
    std::memcpy(c.mac, p.mac, sizeof c.mac);
    out.push_back(c);
  }
  return out;
}

// The answer is a head with the element count and byte size, followed by the elements if they fit.
// room and room_size describe the space after the head.
Answer list(const NicTarget& t, std::uint32_t item, const std::uint8_t* room, std::size_t room_size, bool overstate) {
  Kept k(t);
  const Adapter& a = *t.adapter;
  std::vector<std::uint8_t> data;
  std::size_t element = 0;
  auto partitions = [&] {
    return elements_of<CNA_NPAR_CFG_V2>(k.bytes(k.adapter(), "partitions", [&] { return bytes_of(default_partitions(a)); }));
  };
  switch (item) {
    case req::kNparPciCfg:
      data = bytes_of(pci_config(partitions()));
      element = sizeof(CNA_NPAR_PCI_CFG_V2);
      break;
    case req::kNparCfg:
      data = fill_marked(partitions(), room, room_size);
      element = sizeof(CNA_NPAR_CFG_V2);
      break;
    case req::kNparEswCfg:
      data = k.bytes(k.adapter(), "eswitch", [&] { return bytes_of(default_eswitch(a)); });
      element = sizeof(CNA_NPAR_ESW_CFG_T_V2);
      break;
    case req::kNparRegion: {
      if (!k7x(a, t)) return fail(req::kNicBadCommand);
      data = k.bytes(k.adapter(), "region", [&] { return default_region(a); });
      // Only the records at the front are listed, one per function, without the filler behind
      // them.
      data.resize(a.functions.size() * sizeof(CNA_NPAR_ROM_SETTINGS_T));
      element = sizeof(CNA_NPAR_ROM_SETTINGS_T);
      break;
    }
    case req::kNparGlbStats:
    case req::kNparVportStats:
      data = fill_marked(stats(t, item == req::kNparGlbStats), room, room_size);
      element = sizeof(CNA_NPAR_STATS_V2);
      break;
    default: return fail(req::kNicBadCommand);
  }
  // Taken before any shortening below, so the head always states the whole list. Unknown items
  // have returned by now, so element is not zero.
  req::ListHead head{static_cast<std::uint32_t>(data.size() / element), static_cast<std::uint32_t>(data.size())};
  std::vector<std::uint8_t> out = bytes_of(head);
  // With too little room the head goes out alone, still as a success, and tells the caller how
  // much space to offer.
  if (room_size >= data.size()) {
    // A faulty driver states the whole list and writes one element short.
    if (overstate && !data.empty()) data.resize(data.size() - element);
    out.insert(out.end(), data.begin(), data.end());
  }
  return ok(out);
}

// A test lives under the function's "tests", keyed by its id in decimal, and moves on only when a
// step request arrives; no time is involved. Starting ignores the id passed in and answers a new
// one.
Answer test_request(const NicTarget& t, std::uint32_t cmd, std::uint32_t id) {
  Kept k(t);
  json& f = k.function();
  json& tests = f["tests"];
  if (!tests.is_object()) tests = json::object();
  const NicFunction& n = *t.function->nic;
  const std::string key = std::to_string(id);
  if (cmd == req::kTestStart) {
    // Ids begin at 1 and the counter is kept apart from the tests, so stopping a test does not
    // free its id. Adding the counter leaves the reference `tests` valid, because JSON objects
    // keep their members in a map.
    const std::uint32_t next = f.value("next_test", 1u);
    f["next_test"] = next + 1;
    tests[std::to_string(next)] = json{{"done", 0}};
    k.save();
    return ok(bytes_of(next));
  }
  // Covers ids never handed out and tests already stopped, for stepping and stopping alike.
  if (!tests.contains(key)) return fail(req::kNicOutOfRange);
  if (cmd == req::kTestStop) {
    tests.erase(key);
    k.save();
    return ok();
  }
  json& test = tests[key];
  // Capped at the described number of steps, so further steps repeat the final answer. With 3
  // steps the first two answer running and the third the result; with 0 the first step already
  // finishes.
  const std::uint32_t done = std::min(test.value("done", 0u) + 1, n.test_steps);
  test["done"] = done;
  k.save();
  req::TestAnswer ans{CNA_PORT_TEST_STATE_RUNNING, done, 0, 0};
  if (done >= n.test_steps) {
    // Errors are reported only with the final state; while running the count stays 0.
    ans.errors = n.test_errors;
    ans.state = n.test_errors == 0 ? CNA_PORT_TEST_STATE_PASSED : CNA_PORT_TEST_STATE_FAILED;
  }
  return ok(bytes_of(ans));
}

}  // namespace

// Entry point that hands a request to its handler. For get, set and lists, offset carries the item
// in its low 16 bits and the index above: 0x00030000 plus the item means index 3. The mini-dump
// takes it as a byte offset and the tests as a test id. Returns made inside the switch leave
// answer untouched; otherwise it is replaced, with nothing in it when a handler fails.
std::uint32_t backend_request(const NicTarget& t, req::Head& head, std::uint8_t* payload,
                              std::vector<std::uint8_t>& answer) {
  const std::uint32_t item = head.offset & 0xFFFFu;
  const std::uint32_t index = head.offset >> 16;
  Answer a;
  switch (head.cmd) {
    case req::kGet:
      a = get(t, item, index);
      break;
    case req::kSet:
      a = set(t, item, index, std::vector<std::uint8_t>(payload, payload + head.offered));
      break;
    case req::kGetList: {
      // Must come before the subtraction below, which would wrap around to a huge room if the head
      // did not fit.
      if (head.offered < sizeof(req::ListHead)) return req::kNicTooSmall;
      bool overstate = false;
      {
        // Scoped so that this store is gone before list() opens its own through Kept.
        detail::Store store;
        const json& e = store.of(t.function->id)["ethtool"];
        // A function with no such entry gives null, on which value() would throw, hence the test
        // for an object first.
        overstate = e.is_object() && e.value("overstate", false);
      }
      a = list(t, item, payload + sizeof(req::ListHead), head.offered - sizeof(req::ListHead), overstate);
      break;
    }
    case req::kMiniDump: {
      // Compares against what is left instead of adding, as offset plus length could overflow 32
      // bits. At offset 4000, 196 bytes are accepted and 197 refused; offset 4196 is accepted only
      // with length 0.
      if (head.offset > kDumpSize || head.offered > kDumpSize - head.offset) return req::kNicOutOfRange;
      a.bytes.resize(head.offered);
      for (std::uint32_t i = 0; i < head.offered; ++i) a.bytes[i] = dump_byte(head.offset + i);
      break;
    }
    case req::kTestStart:
    case req::kTestStep:
    case req::kTestStop:
      a = test_request(t, head.cmd, head.offset);
      break;
    default:
      return req::kNicBadCommand;
  }
  answer = std::move(a.bytes);
  return a.status;
}

// Uses the same formula as the kMiniDump request, so the pieces read there, joined in order, equal
// this result.
std::vector<std::uint8_t> minidump_bytes() {
  std::vector<std::uint8_t> out(kDumpSize);
  for (std::uint32_t i = 0; i < kDumpSize; ++i) out[i] = dump_byte(i);
  return out;
}

}  // namespace zvsim::nic
