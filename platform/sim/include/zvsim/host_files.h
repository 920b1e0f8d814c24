#pragma once
// The simulated host's own files: what the system reads from the host's file
// tree rather than from a driver (module option files, driver module files,
// the release file, sysfs entries, udev scripts, firmware dumps). The
// description's "files" key names them in readable parts; the writers here
// turn each part into the bytes a real host holds, and lay_host_files puts
// them under $ZV_SYSROOT.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zvsim {

struct Host;

// One file as laid: its system path as the system names it ("/etc/...").
struct HostFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
  std::uint32_t mode = 0644;
};

// The Fibre Channel driver's persistent binding of one adapter port.
struct BoundTarget {
  std::uint32_t target = 0;
  std::uint32_t device = 0;  // the path ("di") number
  std::array<std::uint8_t, 8> node{};
  std::array<std::uint8_t, 8> port{};
  std::optional<std::array<std::uint8_t, 3>> port_id;
  std::uint8_t control = 0;  // multipath control byte
  std::vector<std::uint16_t> preferred;  // LUNs 0 to 4095
  std::vector<std::uint16_t> disabled;
};

struct BoundAdapter {
  std::uint32_t slot = 0;  // 0 to 31
  std::array<std::uint8_t, 8> adapter_port{};
  std::vector<BoundTarget> targets;
};

// The driver's configuration text: "name=value\;" items, the adapter-port
// item of each adapter first, then per target its node, port, port ID,
// preferred and disabled LUN masks (only blocks of 256 LUNs that have such a
// LUN) and the control item that ends it. No line end.
std::string binding_text(const std::vector<BoundAdapter>& adapters);

// An entry of a driver module's option table; room is the value's room in
// bytes, at least the value and its NUL.
struct TableEntry {
  std::string name;  // at most 15 characters
  std::string value;
  std::uint32_t room = 0;
};

// The option table a driver module carries in its data: the magic entry,
// the identity entry (none when identity is empty), the entries in order
// and the end entry; integers little-endian.
std::vector<std::uint8_t> option_table(const std::string& identity, const std::vector<TableEntry>& entries);

// A driver module file: NUL-terminated texts from its start (a version
// string, say), an option table at table_at when given, zeros up to size.
struct ModuleFile {
  std::vector<std::string> strings;
  std::optional<std::vector<std::uint8_t>> table;
  std::uint64_t table_at = 0;
  std::uint64_t size = 0;
};
std::vector<std::uint8_t> module_file(const ModuleFile& m);

// Where the first byte after the strings falls; a table may start there.
std::uint64_t strings_end(const std::vector<std::string>& strings);

// A gzip member holding data in stored deflate blocks, as gunzip reads it.
std::vector<std::uint8_t> gzip_stored(std::span<const std::uint8_t> data);
std::uint32_t crc32(std::span<const std::uint8_t> data);

// A system path a description may lay a file at: absolute as the system
// names it, without empty, "." or ".." components, never /etc/hba.conf (its
// loader reads the real one) nor the simulator's own state. Empty when it
// may, else why not.
std::string refuse_host_path(std::string_view path);

// Lays the host's files under the system root, once per state directory and
// description: a second process on the same state keeps what the first one
// (or the system) changed, and a changed description replaces the files the
// previous one laid. Never outside the root, and no link on the way is
// followed. Without a system root nothing is laid (a message says so once).
void lay_host_files(const Host& h);

}  // namespace zvsim
