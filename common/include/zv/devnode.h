#pragma once
// The one road to driver device nodes: opening them, their ioctls and reads,
// listing a device directory, reading sysfs entries, mknod and access. Its
// production form is the plain system calls on the built-in paths (moved by
// $ZV_SYSROOT). When $ZV_SIM_DEVICES names a simulator library, that library
// is loaded once per process and answers every call on a node of the device
// directories below: an emulated 32-bit process cannot reach the kernel with
// driver ioctls, so the simulator has to answer inside the process.
//
// Every interface or node name is checked before it becomes a path (1 to 15
// characters of [A-Za-z0-9_.:-], not "." or "..") and nodes are opened
// without following a link.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" {

// The device directories a simulator serves.
enum zv_devdir : std::int32_t {
  ZV_DEVDIR_VMKDRIVER = 0,  // "/vmfs/devices/char/vmkdriver/"
  ZV_DEVDIR_DEV = 1,        // "/dev/"
};

// What a device simulator implements. Every entry answers >= 0 on success or
// a negated errno value. A null entry, or one past what `size` covers, leaves
// that call to the system on the path under $ZV_SYSROOT. Handles are the
// backend's own numbers; callers only ever see real descriptor numbers.
struct zv_devnode_backend {
  std::uint32_t size;  // sizeof the struct the backend was built with
  std::int32_t (*open)(std::int32_t dir, const char* name, std::int32_t flags);
  std::int32_t (*close)(std::int32_t handle);
  // request and arg exactly as the caller gave them; pointers inside the
  // argument are the caller's and are followed in process.
  std::int32_t (*ioctl)(std::int32_t handle, unsigned long request, void* arg);
  std::int32_t (*read)(std::int32_t handle, void* buf, std::uint32_t len);
  // Calls add once per node of the directory.
  std::int32_t (*list)(std::int32_t dir, void (*add)(void* ctx, const char* name), void* ctx);
  std::int32_t (*mknod)(std::int32_t dir, const char* name, std::uint32_t mode, std::uint64_t dev);
  std::int32_t (*access)(std::int32_t dir, const char* name, std::int32_t mode);
};

// A simulator library exports this one function.
#define ZV_DEVNODE_BACKEND_SYMBOL "zv_sim_devnode_backend"
typedef const struct zv_devnode_backend* (*zv_devnode_backend_fn)(void);

}  // extern "C"

namespace zv {

enum class DevDir : std::int32_t {
  kVmkDriver = ZV_DEVDIR_VMKDRIVER,
  kDev = ZV_DEVDIR_DEV,
};

// The built-in directory, with its trailing slash.
const char* devdir_path(DevDir dir);

// The rule every interface or node name passes before it becomes a path.
bool valid_node_name(std::string_view name);

// Splits a node path such as "/dev//zva4xxx" or
// "/vmfs/devices/char/vmkdriver/vmnic0" into its directory and name; false for
// any other path or a name that breaks the rule.
bool split_node_path(std::string_view path, DevDir* dir, std::string* name);

// The calls answer like the system calls they stand for: -1 with errno set on
// failure. A descriptor from dev_open is used with these calls only and ends
// with dev_close. Each library linking this holds its own descriptor table.
int dev_open(DevDir dir, const char* name, int flags);
int dev_open_path(const char* path, int flags);
int dev_close(int fd);
int dev_ioctl(int fd, unsigned long request, void* arg);
ssize_t dev_read(int fd, void* buf, std::size_t len);
// The names of the directory's nodes that pass the name rule, sorted.
int dev_list(DevDir dir, std::vector<std::string>* names);
int dev_mknod(DevDir dir, const char* name, mode_t mode, dev_t dev);
int dev_access(DevDir dir, const char* name, int mode);

// Reads "/sys/class/<cls>/<name>/<attr>" (under $ZV_SYSROOT) into buf, at
// most size - 1 bytes, and terminates it. cls and name pass the name rule;
// attr is a relative path of the caller's own ("dev", "device/fw_dump").
// Returns the byte count or -1 with errno.
ssize_t sysfs_read(const char* cls, const char* name, const char* attr, char* buf, std::size_t size);

// In-process tests put a backend in place (nullptr: back to what
// $ZV_SIM_DEVICES gives, or the system). Returns the previous one set here.
const zv_devnode_backend* set_devnode_backend(const zv_devnode_backend* backend);

}  // namespace zv
