// The simulator as the device-node seam's backend: the NIC driver's nodes in
// the driver directory. Listings answer the host's present interfaces and
// lay their marker nodes; access checks are left to the seam, which finds
// the markers.
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cna/nic_requests.h"
#include "nic_driver.h"
#include "zv/devnode.h"
#include "zv/paths.h"
#include "zvsim/nic.h"

namespace zvsim::nic {
namespace {

struct Open {
  bool used = false;
  std::string ifname;
};

std::mutex g_mutex;
std::vector<Open> g_open;

// Nothing may leave through the C boundary as an exception.
template <typename F>
std::int32_t guarded(F&& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zvsim: device node: %s\n", e.what());
    return -EIO;
  }
}

std::int32_t do_open(std::int32_t dir, const char* name, std::int32_t) {
  return guarded([&]() -> std::int32_t {
    // Nodes of /dev/ belong to other drivers, not simulated here.
    if (dir != ZV_DEVDIR_VMKDRIVER || name == nullptr) return -ENOENT;
    std::shared_ptr<const Host> host = current_host();
    std::optional<NicTarget> t = find_interface(*host, name);
    if (!t || interface_missing(*t)) return -ENOENT;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::size_t h = 0;
    while (h < g_open.size() && g_open[h].used) ++h;
    if (h == g_open.size()) g_open.emplace_back();
    g_open[h] = Open{true, name};
    return static_cast<std::int32_t>(h);
  });
}

std::int32_t do_close(std::int32_t handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (handle < 0 || static_cast<std::size_t>(handle) >= g_open.size() || !g_open[handle].used) return -EBADF;
  g_open[handle].used = false;
  return 0;
}

std::int32_t do_ioctl(std::int32_t handle, unsigned long request, void* arg) {
  return guarded([&]() -> std::int32_t {
    std::string ifname;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (handle < 0 || static_cast<std::size_t>(handle) >= g_open.size() || !g_open[handle].used) return -EBADF;
      ifname = g_open[handle].ifname;
    }
    if (request != kSiocEthtool && request != cna::nicreq::kRequest) return -ENOTTY;
    if (arg == nullptr) return -EFAULT;
    InterfaceRequest req;
    std::memcpy(&req, arg, sizeof req);
    // The request names the interface it is for; it must be the node's.
    if (strnlen(req.name, sizeof req.name) == sizeof req.name || ifname != req.name) return -ENODEV;
    if (req.data == nullptr) return -EFAULT;
    std::shared_ptr<const Host> host = current_host();
    std::optional<NicTarget> t = find_interface(*host, ifname);
    if (!t || interface_missing(*t)) return -ENODEV;
    return request == kSiocEthtool ? ethtool(*host, *t, req.data) : private_request(*host, *t, req.data);
  });
}

// The present interfaces of the host as it is now (its description may
// change between calls); the markers follow.
std::int32_t do_list(std::int32_t dir, void (*add)(void*, const char*), void* ctx) {
  return guarded([&]() -> std::int32_t {
    if (dir != ZV_DEVDIR_VMKDRIVER) return 0;
    lay_markers();
    std::shared_ptr<const Host> host = current_host();
    for (const Adapter& a : host->adapters) {
      for (const PciFunction& f : a.functions) {
        if (f.driver != Driver::nic) continue;
        std::optional<NicTarget> t = find_interface(*host, f.interface_name);
        if (t && !interface_missing(*t)) add(ctx, f.interface_name.c_str());
      }
    }
    return 0;
  });
}

const zv_devnode_backend kBackend = {
    sizeof(zv_devnode_backend), do_open, do_close, do_ioctl, nullptr, do_list, nullptr, nullptr,
};

}  // namespace
}  // namespace zvsim::nic

namespace zvsim::nic {

const zv_devnode_backend* nic_devnode_backend() {
  // Markers are laid for each host and driver directory once; a change of an
  // interface's presence lays them again where it is made, and every listing
  // does. Laying them on each call made every request cost a pass over all
  // functions' files.
  static std::mutex laid_mutex;
  static std::shared_ptr<const Host> laid_host;
  static std::string laid_dir;
  try {
    std::shared_ptr<const Host> host = current_host();
    std::string dir = zv::sys_path(zv::devdir_path(zv::DevDir::kVmkDriver));
    std::lock_guard<std::mutex> lock(laid_mutex);
    if (host != laid_host || dir != laid_dir) {
      lay_markers();
      laid_host = std::move(host);
      laid_dir = std::move(dir);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zvsim: cannot lay the NIC driver's nodes: %s\n", e.what());
  }
  return &kBackend;
}

}  // namespace zvsim::nic
