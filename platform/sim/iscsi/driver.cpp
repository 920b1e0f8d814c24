// The simulated iSCSI driver behind the device-node seam. A node is named by
// a driver ("/dev/zva4xxx", or the same name in the hypervisor's driver
// directory) and serves every iSCSI function of that driver offering a node
// there; a request reaches the function whose instance its HbaSelect names.
// The header form follows the described host's kernel: the packed 106-byte
// form with codes 0xc06a7aNN on a kernel newer than 2.4, the aligned 108- or
// 116-byte form with converted codes on a 2.4 kernel.
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "json_state.h"
#include "zv/bytes.h"
#include "zvsim/answer.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"

namespace zvsim {
namespace {

using json = nlohmann::json;
using detail::u32_of;

constexpr std::uint32_t kPortCountRequest = 0xff;
constexpr std::uint32_t kStatusDeviceNotFound = 9;
constexpr std::uint32_t kStatusBadSubCode = 12;
constexpr std::uint32_t kStatusBadVersion = 13;
constexpr std::uint32_t kStatusInvalidRequest = 20;

// Where a form keeps the fields past ResponseLen.
struct Layout {
  std::size_t size, request_adr, response_adr, hba_select, vendor_status;
};
constexpr Layout kPacked{106, 36, 44, 52, 54};
constexpr Layout kAligned32{108, 36, 44, 52, 56};
constexpr Layout kAligned64{116, 40, 48, 56, 60};

struct Open {
  bool used = false;
  std::int32_t dir = 0;
  std::string driver;
};

std::mutex g_mutex;
std::vector<Open> g_open;

bool serves(const IscsiFunction& f, std::int32_t dir) {
  return (f.node == IscsiNode::dev && dir == ZV_DEVDIR_DEV) ||
         (f.node == IscsiNode::vmkdriver && dir == ZV_DEVDIR_VMKDRIVER);
}

struct Port {
  const PciFunction* function;
  std::uint8_t instance;
};

// The functions behind a node, with their instance numbers.
std::vector<Port> ports_of(const Host& h, std::int32_t dir, const std::string& driver) {
  std::vector<Port> out;
  std::uint8_t place = 0;
  for (const Adapter& a : h.adapters) {
    for (const PciFunction& f : a.functions) {
      if (!f.iscsi || f.iscsi->driver != driver) continue;
      std::uint8_t inst = f.iscsi->instance.value_or(place);
      ++place;
      if (serves(*f.iscsi, dir)) out.push_back({&f, inst});
    }
  }
  return out;
}

// 2.4 and older kernels take the aligned forms; a release that does not
// read as major.minor is taken as a current kernel.
bool old_kernel(const std::string& release) {
  unsigned major = 0, minor = 0;
  if (std::sscanf(release.c_str(), "%u.%u", &major, &minor) != 2) return false;
  return major < 2 || (major == 2 && minor <= 4);
}

void identity(const Host& h, std::string* release, std::string* machine) {
  *release = h.identity.release;
  *machine = h.identity.machine;
  if (release->empty() || machine->empty()) {
    struct utsname u{};
    uname(&u);
    if (release->empty()) *release = u.release;
    if (machine->empty()) *machine = u.machine;
  }
}

std::int32_t do_open(std::int32_t dir, const char* name, std::int32_t) {
  auto host = current_host();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (ports_of(*host, dir, name).empty()) return -ENOENT;
  std::size_t h = 0;
  while (h < g_open.size() && g_open[h].used) ++h;
  if (h == g_open.size()) g_open.emplace_back();
  g_open[h] = Open{true, dir, name};
  return static_cast<std::int32_t>(h);
}

std::int32_t do_close(std::int32_t handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (handle < 0 || static_cast<std::size_t>(handle) >= g_open.size() || !g_open[handle].used) return -EBADF;
  g_open[handle].used = false;
  return 0;
}

std::int32_t do_list(std::int32_t dir, void (*add)(void*, const char*), void* ctx) {
  auto host = current_host();
  std::vector<std::string> names;
  for (const Adapter& a : host->adapters) {
    for (const PciFunction& f : a.functions) {
      if (f.iscsi && serves(*f.iscsi, dir) && std::find(names.begin(), names.end(), f.iscsi->driver) == names.end())
        names.push_back(f.iscsi->driver);
    }
  }
  for (const std::string& n : names) add(ctx, n.c_str());
  return 0;
}

std::int32_t do_access(std::int32_t dir, const char* name, std::int32_t) {
  return ports_of(*current_host(), dir, name).empty() ? -ENOENT : 0;
}


// Counts the call and gives the fault that applies to it, if any.
std::optional<IscsiFault> fault_for_call(const std::string& key, bool* busy) {
  detail::JsonState state("iscsi_faults");
  std::uint64_t n = state.count("calls", key) + 1;
  state.data()["calls"][key] = n;
  state.save();
  *busy = false;
  const json* f = state.at("faults", key);
  if (f == nullptr || !f->is_object()) return std::nullopt;
  IscsiFault out;
  out.after = u32_of(*f, "after").value_or(0);
  out.busy = u32_of(*f, "busy").value_or(0);
  out.busy_status = u32_of(*f, "busy_status").value_or(2);
  out.status = u32_of(*f, "status");
  out.detail = u32_of(*f, "detail").value_or(0);
  out.with_answer = f->value("with_answer", false);
  if (auto e = u32_of(*f, "ioctl_errno")) out.ioctl_errno = static_cast<std::int32_t>(*e);
  out.response_len = u32_of(*f, "response_len");
  out.vendor_status = u32_of(*f, "vendor_status");
  std::uint64_t start = f->value("from_call", std::uint64_t{0});
  std::uint64_t since = n - start;
  if (since <= out.after) return std::nullopt;
  *busy = since <= std::uint64_t{out.after} + out.busy;
  return out;
}

void log_request(const IscsiRequestSeen& r) {
  detail::JsonState state("iscsi_requests");
  state.data()["requests"].push_back({{"code", r.code},
                                      {"request", r.request},
                                      {"form", r.form},
                                      {"sub_code", r.sub_code},
                                      {"instance", r.instance},
                                      {"hba_select", r.hba_select},
                                      {"addr_mode", r.addr_mode},
                                      {"reserved", r.reserved},
                                      {"request_len", r.request_len},
                                      {"response_len", r.response_len},
                                      {"function", r.function}});
  state.save();
}

// The normal answer: status, and what was written back into ResponseLen.
std::uint32_t answer(const IscsiRequestSeen& r, std::size_t port_count, std::uint64_t response_adr,
                     std::uint32_t* response_len) {
  if (r.request != kPortCountRequest) return kStatusInvalidRequest;
  if (r.sub_code != 0) return kStatusBadSubCode;
  if (response_adr == 0 || *response_len < 2) return kStatusBufferTooSmall;
  // The caller's buffer, in this process.
  auto* out = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(response_adr));
  std::uint16_t count = static_cast<std::uint16_t>(port_count);
  out[0] = static_cast<std::uint8_t>(count);
  out[1] = static_cast<std::uint8_t>(count >> 8);
  *response_len = 2;
  return 0;
}

std::int32_t do_ioctl(std::int32_t handle, unsigned long request, void* arg) {
  auto host = current_host();
  Open node;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (handle < 0 || static_cast<std::size_t>(handle) >= g_open.size() || !g_open[handle].used) return -EBADF;
    node = g_open[handle];
  }
  if (arg == nullptr) return -EFAULT;
  std::string release, machine;
  identity(*host, &release, &machine);
  const std::uint32_t code = static_cast<std::uint32_t>(request);
  Layout layout = kPacked;
  std::uint32_t number = code & 0xff;
  if (!old_kernel(release)) {
    if (request > 0xffffffffUL || (code & 0xffffff00u) != 0xc06a7a00u) return -ENOTTY;
  } else {
    bool wide = machine == "x86_64";
    layout = wide ? kAligned64 : kAligned32;
    if (code >= 0xf0002001u && code <= 0xf000200au) {
      number = 0x10 + (code - 0xf0002001u);
    } else if ((code & 0xffffff00u) != (wide ? 0xc0087900u : 0xc0047900u) || (number >= 0x10 && number <= 0x19)) {
      return -ENOTTY;
    }
  }
  std::span<std::uint8_t> hdr(static_cast<std::uint8_t*>(arg), layout.size);
  std::span<const std::uint8_t> in(hdr);
  static const std::uint8_t kSignature[8] = {'Z', 'E', 'L', 'V', 'O', 'R', 0, 0};
  if (std::memcmp(hdr.data(), kSignature, sizeof kSignature) != 0) return -EINVAL;
  std::uint16_t addr_mode = 0, version = 0, sub = 0, inst = 0, hba = 0;
  std::uint32_t reserved = 0, req_len = 0, resp_len = 0;
  std::uint64_t resp_adr = 0;
  zv::read_u16_le(in, 8, addr_mode);
  zv::read_u16_le(in, 10, version);
  zv::read_u16_le(in, 12, sub);
  zv::read_u16_le(in, 14, inst);
  zv::read_u32_le(in, 24, reserved);
  zv::read_u32_le(in, 28, req_len);
  zv::read_u32_le(in, 32, resp_len);
  zv::read_u64_le(in, layout.response_adr, resp_adr);
  zv::read_u16_le(in, layout.hba_select, hba);

  IscsiRequestSeen seen{code, number, static_cast<std::uint32_t>(layout.size), sub, inst, hba, addr_mode, reserved,
                        req_len, resp_len, {}};
  std::vector<Port> ports = ports_of(*host, node.dir, node.driver);
  for (const Port& p : ports) {
    if (p.instance == hba) seen.function = p.function->id;
  }
  log_request(seen);

  std::uint32_t status = 0, detail = 0;
  std::int32_t rc = 0;
  std::optional<std::uint32_t> vendor;
  bool busy = false;
  std::optional<IscsiFault> fault = fault_for_call(IscsiDriver::key(number, sub), &busy);
  if (version != 6) {
    status = kStatusBadVersion;
  } else if (seen.function.empty()) {
    status = kStatusDeviceNotFound;
  } else if (busy) {
    status = fault->busy_status;
  } else if (fault && fault->status && !fault->with_answer) {
    status = *fault->status;
    detail = fault->detail;
  } else {
    status = answer(seen, ports.size(), resp_adr, &resp_len);
    if (fault && fault->status && status == 0) {
      status = *fault->status;
      detail = fault->detail;
    }
    if (fault && fault->ioctl_errno) rc = -*fault->ioctl_errno;
    if (fault && fault->response_len) resp_len = *fault->response_len;
  }
  if (fault && !busy && fault->vendor_status) vendor = fault->vendor_status;
  zv::write_le<std::uint32_t>(hdr, 16, status);
  zv::write_le<std::uint32_t>(hdr, 20, detail);
  zv::write_le<std::uint32_t>(hdr, 32, resp_len);
  if (vendor) zv::write_le<std::uint32_t>(hdr, layout.vendor_status + 4, *vendor);
  return rc;
}

const zv_devnode_backend kBackend = {
    sizeof(zv_devnode_backend), do_open, do_close, do_ioctl, nullptr, do_list, nullptr, do_access,
};

}  // namespace

std::string IscsiDriver::key(std::uint32_t request, std::uint32_t sub_code) {
  char k[32];
  std::snprintf(k, sizeof k, "0x%02x/%u", request, sub_code);
  return k;
}

void IscsiDriver::set_fault(std::uint32_t request, std::uint32_t sub_code, const IscsiFault& fault) {
  detail::JsonState state("iscsi_faults");
  const std::string k = key(request, sub_code);
  json f = {{"after", fault.after},
            {"busy", fault.busy},
            {"busy_status", fault.busy_status},
            {"detail", fault.detail},
            {"with_answer", fault.with_answer},
            {"from_call", state.count("calls", k)}};
  if (fault.status) f["status"] = *fault.status;
  if (fault.ioctl_errno) f["ioctl_errno"] = static_cast<std::uint32_t>(*fault.ioctl_errno);
  if (fault.response_len) f["response_len"] = *fault.response_len;
  if (fault.vendor_status) f["vendor_status"] = *fault.vendor_status;
  state.data()["faults"][k] = f;
  state.save();
}

void IscsiDriver::reset_faults() {
  detail::JsonState state("iscsi_faults");
  state.data() = json::object();
  state.save();
}

std::uint64_t IscsiDriver::calls(std::uint32_t request, std::uint32_t sub_code) {
  detail::JsonState state("iscsi_faults");
  return state.count("calls", key(request, sub_code));
}

std::vector<IscsiRequestSeen> IscsiDriver::requests() {
  detail::JsonState state("iscsi_requests");
  std::vector<IscsiRequestSeen> out;
  auto it = state.data().find("requests");
  if (it == state.data().end() || !it->is_array()) return out;
  for (const json& r : *it) {
    IscsiRequestSeen s;
    s.code = r.value("code", 0u);
    s.request = r.value("request", 0u);
    s.form = r.value("form", 0u);
    s.sub_code = r.value("sub_code", 0u);
    s.instance = r.value("instance", 0u);
    s.hba_select = r.value("hba_select", 0u);
    s.addr_mode = r.value("addr_mode", 0u);
    s.reserved = r.value("reserved", 0u);
    s.request_len = r.value("request_len", 0u);
    s.response_len = r.value("response_len", 0u);
    s.function = r.value("function", std::string());
    out.push_back(s);
  }
  return out;
}

void IscsiDriver::clear_requests() {
  detail::JsonState state("iscsi_requests");
  state.data() = json::object();
  state.save();
}

const zv_devnode_backend* iscsi_devnode_backend() { return &kBackend; }

}  // namespace zvsim
