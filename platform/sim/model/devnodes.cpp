// The simulator as the device-node seam's one backend ($ZV_SIM_DEVICES names
// this library): each call goes to the simulated driver that owns the node,
// the NIC driver for its interfaces in the driver directory, the iSCSI driver
// for the nodes its functions name. A handle says whose it is by its range.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "zv/devnode.h"
#include "zv/export.h"
#include "zv/paths.h"
#include "zvsim/iscsi.h"
#include "zvsim/nic.h"

namespace {

// iSCSI handles are moved above every NIC handle.
constexpr std::int32_t kIscsiBase = 1 << 20;

const zv_devnode_backend& nic() { return *zvsim::nic::nic_devnode_backend(); }
const zv_devnode_backend& iscsi() { return *zvsim::iscsi_devnode_backend(); }

std::int32_t do_open(std::int32_t dir, const char* name, std::int32_t flags) {
  const std::int32_t h = nic().open(dir, name, flags);
  if (h != -ENOENT) return h;
  const std::int32_t i = iscsi().open(dir, name, flags);
  if (i < 0) return i;
  if (i >= kIscsiBase) {
    iscsi().close(i);
    return -EMFILE;
  }
  return i + kIscsiBase;
}

std::int32_t do_close(std::int32_t handle) {
  return handle >= kIscsiBase ? iscsi().close(handle - kIscsiBase) : nic().close(handle);
}

std::int32_t do_ioctl(std::int32_t handle, unsigned long request, void* arg) {
  return handle >= kIscsiBase ? iscsi().ioctl(handle - kIscsiBase, request, arg) : nic().ioctl(handle, request, arg);
}

std::int32_t do_list(std::int32_t dir, void (*add)(void*, const char*), void* ctx) {
  const std::int32_t rc = nic().list(dir, add, ctx);
  if (rc < 0) return rc;
  return iscsi().list(dir, add, ctx);
}

// The iSCSI driver's nodes by its functions; the NIC interfaces by the
// markers the NIC driver lays.
std::int32_t do_access(std::int32_t dir, const char* name, std::int32_t mode) {
  const std::int32_t rc = iscsi().access(dir, name, mode);
  if (rc != -ENOENT || name == nullptr) return rc;
  const std::string path =
      zv::sys_path(zv::devdir_path(static_cast<zv::DevDir>(dir))) + std::string(name);
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 0 : -ENOENT;
}

// Only the iSCSI driver's nodes are made from sysfs.
std::int32_t do_mknod(std::int32_t dir, const char* name, std::uint32_t mode, std::uint64_t dev) {
  return iscsi().mknod(dir, name, mode, dev);
}

const zv_devnode_backend kBackend = {
    sizeof(zv_devnode_backend), do_open, do_close, do_ioctl, nullptr, do_list, do_mknod, do_access,
};

}  // namespace

ZV_API const zv_devnode_backend* zv_sim_devnode_backend(void) {
  nic();  // lays the NIC interfaces' markers
  return &kBackend;
}
