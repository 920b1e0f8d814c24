// The driver's memories besides the flash, one file each in the state
// directory, all under one lock; the status register's log is a small JSON
// file of the state directory.
#include "zvsim/memories.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>

#include "json_state.h"
#include "state_util.h"
#include "zvsim/composer.h"
#include "zvsim/state.h"

namespace zvsim {
namespace {

using detail::port_of;

std::string memory_dir() {
  std::string dir = state_dir() + "/memories";
  detail::ensure_dir(dir);
  return dir;
}

// The name ends the memory's file name, so changing one makes load() start a new file instead of
// finding the old one.
const char* kind_name(Memory m) {
  switch (m) {
    case Memory::nvram: return "nvram";
    case Memory::vpd: return "vpd";
    case Memory::sfp_a0: return "sfp_a0";
    case Memory::sfp_a2: return "sfp_a2";
    case Memory::fru: return "fru";
    case Memory::fru_status: return "fru_status";
  }
  return "unknown";
}

// Where a memory lives and what it starts as.
struct Place {
  std::string path;
  // Also sets the memory's size: load() writes exactly these bytes into a new file.
  std::vector<std::uint8_t> start;
};

std::vector<std::uint8_t> read_file(const std::string& path) {
  // In one piece: a character iterator costs per byte.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw StateError(path + ": cannot read");
  // The stream was opened at its end, so its position is the file's size; the read then has to
  // start over from 0.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size())))
    throw StateError(path + ": cannot read");
  return out;
}

// Builds the start in layers, later ones winning: all 0xFF, then composed or transceiver content,
// then the image file named in the description. The image is read on each call, even when the
// memory's file already exists, so a bad image fails every access that comes through here.
Place place_of(const Host& host, const FcPort& port, Memory m) {
  const Adapter& a = host.adapter_of(port);
  const FcFunction& f = host.fc_of(port);
  Place p;
  p.start.assign(memory_size(m), 0xFF);
  std::string image;
  switch (m) {
    case Memory::nvram: image = f.nvram_image; break;
    case Memory::vpd: image = f.vpd_image; break;
    case Memory::sfp_a0: image = f.sfp_a0_image; break;
    case Memory::sfp_a2: image = f.sfp_a2_image; break;
    case Memory::fru: image = a.fru_image; break;
    // Replaces the 0xFF fill with two bytes, the adapter's status and a 0.
    case Memory::fru_status: p.start = {a.fru_status, 0}; break;
  }
  // A composed adapter whose flash keeps no NVRAM or VPD: the driver's
  // memories start valid.
  if (a.profile && image.empty() && m == Memory::nvram) p.start = composed_nvram(a, host.function_of(port));
  if (a.profile && image.empty() && m == Memory::vpd) p.start = composed_vpd(a, memory_size(m));
  // A transceiver's page replaces the start whole, yet an image given for the same page is still
  // copied over it below.
  if (f.transceiver && m == Memory::sfp_a0) p.start = f.transceiver->a0();
  if (f.transceiver && m == Memory::sfp_a2) p.start = f.transceiver->a2();
  if (!image.empty()) {
    std::vector<std::uint8_t> bytes = read_file(image);
    // Has to come before the copy, which would otherwise run past the end of the start. A shorter
    // image is fine: one of 100 bytes covers bytes 0 to 99 and the rest keeps what the earlier
    // layers put there.
    if (bytes.size() > p.start.size()) throw StateError(image + ": larger than its memory");
    std::copy(bytes.begin(), bytes.end(), p.start.begin());
  }
  // These two belong to the board, so their file name leaves out the function number and all ports
  // of the adapter share them: serial S1 has S1.fru, but S1.0.nvram and S1.1.nvram.
  const bool board = m == Memory::fru || m == Memory::fru_status;
  p.path = memory_dir() + "/" + a.serial + (board ? "" : "." + std::to_string(port.function)) + "." + kind_name(m);
  return p;
}

// The memory's bytes, made from its start when missing; the caller holds
// the lock.
std::vector<std::uint8_t> load(const Place& p) {
  // From the first access on, the file is the memory: later changes to the description no longer
  // alter its bytes.
  if (!std::filesystem::exists(p.path)) {
    replace_file(p.path, p.start);
    return p.start;
  }
  return read_file(p.path);
}

void check_range(const std::vector<std::uint8_t>& mem, std::size_t offset, std::size_t length, const Place& p) {
  // Subtracting after the first test keeps the sum from overflowing. In a memory of 256 bytes, 10
  // bytes at 250 fail since only 6 are left, while 0 bytes at 256 pass.
  if (offset > mem.size() || length > mem.size() - offset)
    throw StateError(p.path + ": " + std::to_string(length) + " bytes at " + std::to_string(offset) +
                     " are beyond the memory");
}


}  // namespace

std::size_t memory_size(Memory m) {
  switch (m) {
    case Memory::nvram: return kNvramSize;
    case Memory::vpd: return kVpdSize;
    case Memory::sfp_a0:
    case Memory::sfp_a2: return kSfpPageSize;
    case Memory::fru: return kFruSize;
    case Memory::fru_status: return kFruStatusSize;
  }
  return 0;
}

namespace {

// Where the adapter's flash holds the function's NVRAM or VPD, the flash is
// that memory: a composed flash's layout is its one source.
std::optional<RegionPlace> flash_place(const Host& host, const FcPort& port, Memory m) {
  const Adapter& a = host.adapter_of(port);
  // No place means the memory lives in its own file; without a profile that holds for every
  // memory.
  if (!a.profile) return std::nullopt;
  const PciFunction& f = host.function_of(port);
  if (m == Memory::nvram) return nvram_place(a, f);
  if (m == Memory::vpd) return vpd_place(a, f);
  return std::nullopt;
}

void check_flash_range(const RegionPlace& r, std::size_t offset, std::size_t length, Memory m) {
  // The smaller of the two sizes is the limit, so an access stays inside the region and also
  // inside the memory's own size, even where the region is larger.
  const std::size_t size = std::min<std::size_t>(r.size, memory_size(m));
  if (offset > size || length > size - offset)
    throw StateError(std::to_string(length) + " bytes at " + std::to_string(offset) + " are beyond the memory");
}

}  // namespace

std::vector<std::uint8_t> read_memory(const Host& host, const FcPort& port, Memory m, std::size_t offset,
                                      std::size_t length) {
  // Flash-backed memories go through read_flash(), which takes the adapter's own lock; the
  // memories' lock is not involved.
  if (const std::optional<RegionPlace> r = flash_place(host, port, m)) {
    check_flash_range(*r, offset, length, m);
    return read_flash(host.adapter_of(port), r->start + offset, length);
  }
  const Place p = place_of(host, port, m);
  // Exclusive even for a read, because load() may have to create the file.
  FileLock lock(memory_dir() + "/lock", true);
  std::vector<std::uint8_t> mem = load(p);
  check_range(mem, offset, length, p);
  return {mem.begin() + static_cast<std::ptrdiff_t>(offset),
          mem.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

void write_memory(const Host& host, const FcPort& port, Memory m, std::size_t offset,
                  std::span<const std::uint8_t> bytes) {
  if (const std::optional<RegionPlace> r = flash_place(host, port, m)) {
    check_flash_range(*r, offset, bytes.size(), m);
    write_flash(host.adapter_of(port), r->start + offset, bytes);
    return;
  }
  const Place p = place_of(host, port, m);
  // Held from load() to replace_file(), so two writers changing different bytes of one memory
  // cannot lose each other's change.
  FileLock lock(memory_dir() + "/lock", true);
  std::vector<std::uint8_t> mem = load(p);
  check_range(mem, offset, bytes.size(), p);
  std::copy(bytes.begin(), bytes.end(), mem.begin() + static_cast<std::ptrdiff_t>(offset));
  // The whole memory is written anew and renamed into place, even for a change of one byte.
  replace_file(p.path, mem);
}

std::vector<std::uint8_t> read_memory(std::uint64_t host_no, Memory m) {
  // Keeps the host description alive for the whole call, since port_of() returns a reference into
  // it. A host number without a port throws StateError.
  std::shared_ptr<const Host> host = current_host();
  // Asks for the full memory size, so a flash region smaller than that makes the call throw.
  return read_memory(*host, port_of(*host, host_no), m, 0, memory_size(m));
}

void write_memory(std::uint64_t host_no, Memory m, std::size_t offset, std::span<const std::uint8_t> bytes) {
  std::shared_ptr<const Host> host = current_host();
  write_memory(*host, port_of(*host, host_no), m, offset, bytes);
}

std::vector<StatusWrite> StatusLog::writes() {
  detail::JsonState state("status_log");
  std::vector<StatusWrite> out;
  const nlohmann::json& data = state.data();
  auto list = data.find("writes");
  // No entry yet, or one that is not an array, reads as an empty log.
  if (list == data.end() || !list->is_array()) return out;
  for (const nlohmann::json& w : *list)
    out.push_back({w.at(0).get<std::uint64_t>(), w.at(1).get<std::uint16_t>(), w.at(2).get<std::uint8_t>()});
  return out;
}

void StatusLog::clear() {
  detail::JsonState state("status_log");
  // An empty object drops the list; add() makes it again.
  state.data() = nlohmann::json::object();
  state.save();
}

void StatusLog::add(const StatusWrite& w) {
  detail::JsonState state("status_log");
  // A missing "writes" starts as null and push_back turns it into an array. Each record is an
  // array of three in the order writes() reads by position: host number, offset, value.
  state.data()["writes"].push_back({w.host_no, w.offset, w.value});
  state.save();
}

}  // namespace zvsim
