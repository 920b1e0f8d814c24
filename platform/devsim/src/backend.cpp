// A tiny device backend with known answers, for the tests of the device-node
// seam: loaded through $ZV_SIM_DEVICES or set in process. See README.md.
#include "zvdevsim/backend.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "zv/export.h"

namespace zvdevsim {
namespace {

struct Node {
  std::int32_t dir;
  std::string name;
  std::uint32_t link;  // what the link query answers
};

struct Open {
  bool used = false;
  // An index rather than a pointer, because do_mknod may reallocate g_nodes. Nodes are never
  // removed, so the index stays valid.
  std::size_t node = 0;
  std::size_t offset = 0;  // of the next read
};

// Guards both tables. Each backend callback takes it on entry, and the find helpers expect it to
// be held already.
std::mutex g_mutex;
std::vector<Node> g_nodes = {
    {ZV_DEVDIR_VMKDRIVER, "vmnic0", 1},
    {ZV_DEVDIR_VMKDRIVER, "vmnic1", 0},
};
std::vector<Open> g_open;

long find_node(std::int32_t dir, const char* name) {
  for (std::size_t i = 0; i < g_nodes.size(); ++i) {
    if (g_nodes[i].dir == dir && g_nodes[i].name == name) return static_cast<long>(i);
  }
  return -1;
}

// A handle is an index into g_open. The pointer is good only while the lock is held, since a later
// open may grow the vector.
Open* find_open(std::int32_t handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= g_open.size() || !g_open[handle].used) return nullptr;
  return &g_open[handle];
}

std::int32_t do_open(std::int32_t dir, const char* name, std::int32_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  long node = find_node(dir, name);
  if (node < 0) return -ENOENT;
  std::size_t h = 0;
  while (h < g_open.size() && g_open[h].used) ++h;
  // Grows the table only when no closed slot is free. With handles 0 and 1 open, closing 0 makes
  // the next open return 0 again.
  if (h == g_open.size()) g_open.emplace_back();
  g_open[h] = Open{true, static_cast<std::size_t>(node), 0};
  return static_cast<std::int32_t>(h);
}

std::int32_t do_close(std::int32_t handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Open* o = find_open(handle);
  if (o == nullptr) return -EBADF;
  o->used = false;
  return 0;
}

std::int32_t do_ioctl(std::int32_t handle, unsigned long request, void* arg) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Open* o = find_open(handle);
  if (o == nullptr) return -EBADF;
  if (request != kSiocEthtool) return -ENOTTY;
  if (arg == nullptr) return -EFAULT;
  auto* req = static_cast<InterfaceRequest*>(arg);
  const Node& node = g_nodes[o->node];
  // The length test comes first: a name without a terminator inside its 16 bytes would make the
  // comparison read past the array. The name must also match the node the handle was opened on.
  if (strnlen(req->name, sizeof req->name) == sizeof req->name || node.name != req->name) return -ENODEV;
  auto* value = static_cast<EthtoolValue*>(req->data);
  if (value == nullptr) return -EFAULT;
  if (value->cmd != kEthtoolGetLink) return -EOPNOTSUPP;
  value->data = node.link;
  return 0;
}

std::int32_t do_read(std::int32_t handle, void* buf, std::uint32_t len) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Open* o = find_open(handle);
  if (o == nullptr) return -EBADF;
  std::string text = g_nodes[o->node].name + "\n";
  // The offset test avoids unsigned wrap and gives 0 at the end. For vmnic0 the text is 7 bytes,
  // so reads of 4 return 4, 3, then 0.
  std::size_t n = o->offset < text.size() ? std::min<std::size_t>(len, text.size() - o->offset) : 0;
  std::memcpy(buf, text.data() + o->offset, n);
  o->offset += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t do_list(std::int32_t dir, void (*add)(void*, const char*), void* ctx) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const Node& n : g_nodes) {
    // Runs under the lock, which is not recursive, so add must not call back into this backend.
    // The name pointer belongs to the node.
    if (n.dir == dir) add(ctx, n.name.c_str());
  }
  return 0;
}

std::int32_t do_mknod(std::int32_t dir, const char* name, std::uint32_t mode, std::uint64_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The mask isolates the file type bits: mode 0020644 passes, while 0100644, a regular file, gets
  // -EINVAL.
  if ((mode & 0170000) != 0020000) return -EINVAL;  // character devices only
  if (find_node(dir, name) >= 0) return -EEXIST;
  // A created node reports link 0, and the device number passed in is ignored.
  g_nodes.push_back(Node{dir, name, 0});
  return 0;
}

std::int32_t do_access(std::int32_t dir, const char* name, std::int32_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return find_node(dir, name) >= 0 ? 0 : -ENOENT;
}

// Filled by position, so the callbacks must stay in the order in which the struct declares them.
const zv_devnode_backend kBackend = {
    sizeof(zv_devnode_backend), do_open, do_close, do_ioctl, do_read, do_list, do_mknod, do_access,
};

}  // namespace

const zv_devnode_backend* device_backend() { return &kBackend; }

}  // namespace zvdevsim

ZV_API const zv_devnode_backend* zv_sim_devnode_backend(void) { return zvdevsim::device_backend(); }
