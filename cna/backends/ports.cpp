// SR-IOV and the port settings of NIC ports: each a request of the NIC
// driver on the port's interface; ports of other backends answer 29.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "backend.h"
#include "zv/devnode.h"
#include "zv/export.h"
#include "zv/safefile.h"

namespace cna {
namespace {

// The frame of a port call: loaded (11), arguments (1), a NIC port (10, 29).
template <typename F>
CNA_STATUS port_call(CNA_HANDLE port, bool args_given, F&& f) {
  // The callers' lambdas follow the given pointers only inside f, which runs after args_given has
  // been tested, so a null output is refused before it is touched. f also gets an interface name
  // only when nic_port accepted the handle; its status is passed on unchanged otherwise.
  return guarded_call([&]() -> CNA_STATUS {
    if (!loaded()) return CNA_STATUS_NOT_LOADED;
    if (!args_given) return CNA_STATUS_INVALID_PARAMETER;
    std::string ifname;
    CNA_STATUS s = nic_port(port, &ifname);
    if (s != CNA_STATUS_OK) return s;
    return f(ifname);
  });
}

// Reads a setting that the driver keeps as 32 bits into a narrower caller type, such as the 8-bit
// PXE flag or the 16-bit VLAN ID. The local v is needed because get_record fills a whole 32-bit
// value, which would overrun the smaller output.
template <typename T>
CNA_STATUS get_u32_as(const std::string& ifname, std::uint32_t item, T* out) {
  std::uint32_t v = 0;
  CNA_STATUS s = get_record(ifname, item, &v);
  if (s == CNA_STATUS_OK) *out = static_cast<T>(v);
  return s;
}

// The parameter type widens every value to 32 bits, so that the record sent has four bytes even
// when the caller's setting is a single byte.
CNA_STATUS set_u32(const std::string& ifname, std::uint32_t item, std::uint32_t v) {
  return set_record(ifname, item, v);
}

// The largest TLV block and DMI page the driver hands over.
constexpr std::size_t kTlvRoom = 4096;
constexpr std::size_t kDmiRoom = 512;
// The most asked for in one mini-dump request. A dump of 150000 bytes is fetched as 65536, 65536
// and 18928 bytes.
constexpr std::uint32_t kDumpChunk = 64 * 1024;

// Variable-size reads into a caller's buffer: a missing or short buffer
// gets the size needed and 2.
CNA_STATUS sized_read(const std::string& ifname, std::uint32_t item, std::size_t room, std::uint8_t* buffer,
                      std::uint32_t* size) {
  // The answer is read into a vector first, since its length is known only afterwards. With 300
  // bytes answered and *size at 256, *size becomes 300 and nothing is copied; a second call with
  // room for 300 gets the data. The driver is asked again on that second call, so the needed size
  // may have changed.
  std::vector<std::uint8_t> bytes;
  CNA_STATUS s = get_item_bytes(ifname, item, room, bytes);
  if (s != CNA_STATUS_OK) return s;
  const auto needed = static_cast<std::uint32_t>(bytes.size());
  // A null buffer counts as short whatever *size says, which lets a caller ask for the size alone.
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return CNA_STATUS_BUFFER_TOO_SMALL;
  }
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (needed != 0) std::memcpy(buffer, bytes.data(), needed);
  *size = needed;
  return CNA_STATUS_OK;
}

}  // namespace
}  // namespace cna

using cna::port_call;
namespace req = cna::nicreq;

// ---- SR-IOV ----

ZV_API CNA_STATUS cnaGetSRIOVCapabilities(CNA_HANDLE port, std::uint32_t* caps1, std::uint32_t* caps2) {
  return port_call(port, caps1 != nullptr && caps2 != nullptr, [&](const std::string& n) {
    // Both words come in one answer and are handed out only on success, so a failed call leaves
    // the caller's values as they were.
    std::uint32_t caps[2] = {};
    CNA_STATUS s = cna::get_item(n, req::kSriovCaps, caps, sizeof caps);
    if (s == CNA_STATUS_OK) {
      *caps1 = caps[0];
      *caps2 = caps[1];
    }
    return s;
  });
}

// The unnamed last parameter is not read or written, here as in the other SR-IOV calls.
ZV_API CNA_STATUS cnaGetSRIOVStatus_v2(CNA_HANDLE port, std::uint32_t* status, std::uint32_t* vf1, std::uint32_t* vf2,
                                       std::uint32_t*) {
  return port_call(port, status != nullptr && vf1 != nullptr && vf2 != nullptr, [&](const std::string& n) {
    req::SriovStatus st{};
    CNA_STATUS s = cna::get_record(n, req::kSriovStatus, &st);
    if (s == CNA_STATUS_OK) {
      *status = st.status;
      *vf1 = st.vf1;
      *vf2 = st.vf2;
    }
    return s;
  });
}

// The three pointers are inputs here: their values are sent to the driver and nothing is written
// back through them. All three must be given, since the record is set as a whole.
ZV_API CNA_STATUS cnaSetSRIOVStatus(CNA_HANDLE port, std::uint32_t* status, std::uint32_t* vf1, std::uint32_t* vf2,
                                    std::uint32_t*) {
  return port_call(port, status != nullptr && vf1 != nullptr && vf2 != nullptr, [&](const std::string& n) {
    return cna::set_record(n, req::kSriovStatus, req::SriovStatus{*status, *vf1, *vf2, 0});
  });
}

// Takes an interface name instead of a handle, so it cannot use port_call and repeats the checks
// itself. The null test must come before valid_node_name, and that before the name is used in a
// request.
ZV_API CNA_STATUS cnaGetSRIOVStatus(const char* ifname, std::uint32_t* status, std::uint32_t*) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (ifname == nullptr || status == nullptr || !zv::valid_node_name(ifname)) return CNA_STATUS_INVALID_PARAMETER;
    req::SriovStatus st{};
    CNA_STATUS s = cna::get_record(ifname, req::kSriovStatus, &st);
    if (s == CNA_STATUS_OK) *status = st.status;
    return s;
  });
}

ZV_API CNA_STATUS cnaSRIOVGetPfInfo(CNA_HANDLE port, CNA_SRIOV_PF_INFO* info, std::uint32_t*) {
  return port_call(port, info != nullptr, [&](const std::string& n) { return cna::get_record(n, req::kSriovPf, info); });
}

// The VF number is made part of the item number by item_of, so one request code serves all VFs.
// Numbers above 0xFFFF are refused before that, with the status for a bad parameter.
ZV_API CNA_STATUS cnaSRIOVGetVfInfo(CNA_HANDLE port, std::uint32_t vf_num, CNA_SRIOV_VF_INFO* info, std::uint32_t*) {
  return port_call(port, info != nullptr && vf_num <= 0xFFFF, [&](const std::string& n) {
    return cna::get_record(n, req::item_of(req::kSriovVf, vf_num), info);
  });
}

// The count is not limited here; whether it is acceptable is for the driver to say, and its status
// is returned.
ZV_API CNA_STATUS cnaSRIOVCreateVfs(CNA_HANDLE port, std::uint32_t vf_count, std::uint32_t*) {
  return port_call(port, true, [&](const std::string& n) { return cna::set_u32(n, req::kSriovCreate, vf_count); });
}

namespace {

// One VF setting: the VF's record read, the field changed, written back.
template <typename F>
CNA_STATUS change_vf(CNA_HANDLE port, std::uint32_t vf_num, F&& change) {
  // The driver takes the VF record as a whole, so a setting sent without the read would reset the
  // other fields to zero. If the read fails, change is not called and nothing is written.
  return port_call(port, vf_num <= 0xFFFF, [&](const std::string& n) {
    CNA_SRIOV_VF_INFO vf{};
    const std::uint32_t item = req::item_of(req::kSriovVf, vf_num);
    CNA_STATUS s = cna::get_record(n, item, &vf);
    if (s != CNA_STATUS_OK) return s;
    change(vf);
    return cna::set_record(n, item, vf);
  });
}

}  // namespace

ZV_API CNA_STATUS cnaSRIOVSetVfMacAddress(CNA_HANDLE port, std::uint32_t vf_num, CNA_MACADDR mac, std::uint32_t*) {
  return change_vf(port, vf_num, [&](CNA_SRIOV_VF_INFO& vf) {
    // Clears the whole field first, so that no bytes of the former address stay behind if the
    // field is longer than the address given.
    std::memset(vf.mac, 0, sizeof vf.mac);
    std::memcpy(vf.mac, mac.addr, sizeof mac.addr);
  });
}

ZV_API CNA_STATUS cnaSRIOVSetVfPortVlanId(CNA_HANDLE port, std::uint32_t vf_num, std::uint32_t vlan_id,
                                          std::uint32_t*) {
  return change_vf(port, vf_num, [&](CNA_SRIOV_VF_INFO& vf) { vf.vlan_id = vlan_id; });
}

ZV_API CNA_STATUS cnaSRIOVSetVfAntiMacSpoofChk(CNA_HANDLE port, std::uint32_t vf_num, std::uint32_t mac_spoof_status,
                                               std::uint32_t*) {
  return change_vf(port, vf_num, [&](CNA_SRIOV_VF_INFO& vf) { vf.mac_spoof_check = mac_spoof_status; });
}

// Both limits travel in one record, so the driver does not see the new minimum together with the
// old maximum.
ZV_API CNA_STATUS cnaSRIOVSetVfBandwidth(CNA_HANDLE port, std::uint32_t vf_num, std::uint32_t min_bw,
                                         std::uint32_t max_bw, std::uint32_t*) {
  return change_vf(port, vf_num, [&](CNA_SRIOV_VF_INFO& vf) {
    vf.min_bw = min_bw;
    vf.max_bw = max_bw;
  });
}

ZV_API CNA_STATUS cnaSRIOVGetVPortInfo(CNA_HANDLE port, CNA_SRIOV_VPORT_INFO* info, std::uint32_t*) {
  return port_call(port, info != nullptr, [&](const std::string& n) { return cna::get_record(n, req::kSriovVport, info); });
}

// ---- Port settings ----

ZV_API CNA_STATUS cnaGetDCBXConfig(CNA_HANDLE port, CNA_DCBX_PORT_CONFIG* config) {
  return port_call(port, config != nullptr, [&](const std::string& n) { return cna::get_record(n, req::kDcbx, config); });
}

ZV_API CNA_STATUS cnaSetDCBXConfig(CNA_HANDLE port, const CNA_DCBX_PORT_CONFIG* config) {
  return port_call(port, config != nullptr, [&](const std::string& n) { return cna::set_record(n, req::kDcbx, *config); });
}

ZV_API CNA_STATUS cnaGetRawDCBXTLVParams(CNA_HANDLE port, std::uint8_t* buffer, std::uint32_t* size, std::uint32_t) {
  // Only size must be given; a null buffer is a valid way to ask for the length.
  return port_call(port, size != nullptr, [&](const std::string& n) {
    return cna::sized_read(n, req::kDcbxTlv, cna::kTlvRoom, buffer, size);
  });
}

ZV_API CNA_STATUS cnaGetWOLConfigV2(CNA_HANDLE port, CNA_WAKEONLAN_CFG* config, std::uint8_t) {
  return port_call(port, config != nullptr, [&](const std::string& n) { return cna::get_record(n, req::kWol, config); });
}

ZV_API CNA_STATUS cnaSetWOLConfig(CNA_HANDLE port, CNA_WAKEONLAN_CFG config) {
  return port_call(port, true, [&](const std::string& n) { return cna::set_record(n, req::kWol, config); });
}

ZV_API CNA_STATUS cnaGetPXEEnabled(CNA_HANDLE port, std::uint8_t* enabled, std::uint8_t) {
  return port_call(port, enabled != nullptr, [&](const std::string& n) { return cna::get_u32_as(n, req::kPxe, enabled); });
}

ZV_API CNA_STATUS cnaSetPXEEnabled(CNA_HANDLE port, std::uint8_t enabled) {
  // Any nonzero value is sent as 1, so a caller passing 5 stores the same setting as one passing
  // 1.
  return port_call(port, true, [&](const std::string& n) { return cna::set_u32(n, req::kPxe, enabled != 0 ? 1 : 0); });
}

ZV_API CNA_STATUS cnaGetPortVLANIDV2(CNA_HANDLE port, std::uint16_t* vlan_id, std::uint8_t) {
  return port_call(port, vlan_id != nullptr, [&](const std::string& n) { return cna::get_u32_as(n, req::kVlan, vlan_id); });
}

// The limit is part of the argument check, so 4095 is passed on while 4096 gets the status for a
// bad parameter and no request is made.
ZV_API CNA_STATUS cnaSetPortVLANID_V2(CNA_HANDLE port, std::uint16_t vlan_id, std::uint8_t) {
  // Only 12 bits name a VLAN; a larger number would be cut to another one.
  return port_call(port, vlan_id <= 4095, [&](const std::string& n) { return cna::set_u32(n, req::kVlan, vlan_id); });
}

// The caller's variable already has the width of the driver's record, so it is filled directly
// without get_u32_as.
ZV_API CNA_STATUS cnaGetFwMiniDumpState(CNA_HANDLE port, std::uint32_t* state) {
  return port_call(port, state != nullptr, [&](const std::string& n) { return cna::get_record(n, req::kMiniDumpState, state); });
}

ZV_API CNA_STATUS cnaSetFwMiniDumpState(CNA_HANDLE port, std::uint32_t state) {
  return port_call(port, true, [&](const std::string& n) { return cna::set_u32(n, req::kMiniDumpState, state); });
}

ZV_API CNA_STATUS cnaGetFwMiniDumpCaptureMask(CNA_HANDLE port, std::uint32_t* mask) {
  return port_call(port, mask != nullptr, [&](const std::string& n) { return cna::get_record(n, req::kMiniDumpMask, mask); });
}

ZV_API CNA_STATUS cnaSetFwMiniDumpCaptureMask(CNA_HANDLE port, std::uint32_t mask) {
  return port_call(port, true, [&](const std::string& n) { return cna::set_u32(n, req::kMiniDumpMask, mask); });
}

// Size comes before buffer here, the reverse of cnaGetRawDCBXTLVParams; sized_read takes buffer
// first, so the two change places in the call below.
ZV_API CNA_STATUS cnaGetTransceiverDMIData(CNA_HANDLE port, std::uint32_t* size, std::uint8_t* buffer) {
  return port_call(port, size != nullptr, [&](const std::string& n) {
    return cna::sized_read(n, req::kTransceiverDmi, cna::kDmiRoom, buffer, size);
  });
}

// The mini-dump goes to the named file in pieces; a file that cannot be
// written in full is removed rather than left looking like a dump.
ZV_API CNA_STATUS cnaGetFirmwareDump(CNA_HANDLE adapter, const char* file_name, std::uint32_t, std::uint32_t,
                                     std::uint32_t) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    if (file_name == nullptr || file_name[0] == '\0') return CNA_STATUS_INVALID_PARAMETER;
    std::optional<cna::HandleEntry> a = cna::find_handle(adapter, cna::HandleKind::adapter);
    if (!a) return CNA_STATUS_INVALID_HANDLE;
    // Points into the adapter held by a, so a must outlive every use of nic. The first NIC port
    // stands for the whole adapter.
    const cna::Port* nic = nullptr;
    for (const cna::Port& p : a->adapter.ports) {
      if (p.backend == cna::Backend::nic) {
        nic = &p;
        break;
      }
    }
    if (a->adapter.backend != cna::Backend::nic || nic == nullptr) return CNA_STATUS_NOT_SUPPORTED;
    std::uint32_t total = 0;
    // Asked before the file is opened, so a driver that gives no size leaves the target untouched.
    CNA_STATUS s = cna::get_record(nic->ifname, req::kMiniDumpSize, &total);
    if (s != CNA_STATUS_OK) return s;
    // The dump may hold secrets: a private file that replaces the target
    // whole, never through a link planted at its name, and a dump that did
    // not finish leaves what stood there before.
    zv::SafeWriter out(0600);
    if (const zv::FileStatus why = out.open(file_name); why != zv::FileStatus::ok) {
      CNA_ERROR("cannot create the dump file %s: it %s", file_name, zv::file_status_text(why));
      return CNA_STATUS_CANNOT_OPEN_FILE;
    }
    std::uint32_t done = 0;
    // done is both the count so far and the offset sent with each request. The condition keeps
    // total - done above zero inside the loop. A total of 0 skips the loop, and an empty file is
    // committed.
    while (s == CNA_STATUS_OK && done < total) {
      std::vector<std::uint8_t> chunk(std::min(cna::kDumpChunk, total - done));
      // Kept apart because the request can change the vector's length to that of the answer.
      const std::size_t want = chunk.size();
      s = cna::nic_request(nic->ifname, req::kMiniDump, done, chunk);
      // A short piece would shift everything after it in the file, as the next offset assumes a
      // full one, so it ends the dump.
      if (s == CNA_STATUS_OK && chunk.size() != want) s = CNA_STATUS_INVALID_PARAMETER;
      if (s == CNA_STATUS_OK && !out.write(chunk.data(), chunk.size())) s = CNA_STATUS_CANNOT_OPEN_FILE;
      done += static_cast<std::uint32_t>(want);
    }
    // Only a commit puts the new file in place of the target, so it is reached only when every
    // piece was read and written. A failing commit is reported like a failing write.
    if (s == CNA_STATUS_OK && out.commit() != zv::FileStatus::ok) s = CNA_STATUS_CANNOT_OPEN_FILE;
    if (s != CNA_STATUS_OK)
      CNA_ERROR("the mini-dump of %s into %s failed at byte %u with %u", nic->ifname.c_str(), file_name, done, s);
    return s;
  });
}
