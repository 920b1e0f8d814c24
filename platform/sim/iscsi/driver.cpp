// The simulated iSCSI driver behind the device-node seam. A node is named by
// a driver ("/dev/zva4xxx", or the same name in the hypervisor's driver
// directory) and serves every iSCSI function of that driver offering a node
// there; a request reaches the function whose instance its HbaSelect names.
// The header form follows the described host's kernel: the packed 106-byte
// form with codes 0xc06a7aNN on a kernel newer than 2.4, the aligned 108- or
// 116-byte form with converted codes on a 2.4 kernel.
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "json_state.h"
#include "zv/bytes.h"
#include "zvsim/answer.h"
#include "zvsim/composer.h"
#include "zvsim/host.h"
#include "zvsim/faults.h"
#include "zvsim/ild.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_sessions.h"
#include "zvsim/iscsi_events.h"
#include "zvsim/iscsi_stats.h"
#include "iscsi_stats_internal.h"
#include "running_block.h"
#include "zvsim/state.h"

namespace zvsim {
namespace {

using json = nlohmann::json;
using detail::u32_of;

// Plays an iSCSI adapter's driver inside the process. do_ioctl checks the header, finds the port,
// logs the request, applies a fault set for it and otherwise lets answer() build the reply; the
// functions in namespace ild reach the same ports by library handle. Both ways meet in data_at,
// fill_fact and the table fillers, so a change there shows on both sides. Open handles and held
// write pieces live in process memory, while faults, counters, logs and the non-flash memories are
// kept in named state outside it. do_ioctl accepts only handles that do_open gave out and that are
// still open.
constexpr std::uint32_t kPortCountRequest = 0xff;
constexpr std::uint32_t kStatusDeviceNotFound = 9;
constexpr std::uint32_t kStatusBadSubCode = 12;
constexpr std::uint32_t kStatusBadVersion = 13;
constexpr std::uint32_t kStatusInvalidRequest = 20;

// Where a form keeps the fields past ResponseLen.
struct Layout {
  // Byte offsets in the request header. What lies below offset 36 has the same place in the three
  // forms, so do_ioctl reads and writes those fields with fixed offsets and takes just these from
  // the layout.
  std::size_t size, request_adr, response_adr, hba_select, vendor_status;
};
// HbaSelect is two bytes wide, so here the vendor status follows directly at 54, while the aligned
// forms move it up to a multiple of four. do_ioctl writes the vendor word 4 bytes past this
// offset, at 58 in the packed form.
constexpr Layout kPacked{106, 36, 44, 52, 54};
constexpr Layout kAligned32{108, 36, 44, 52, 56};
constexpr Layout kAligned64{116, 40, 48, 56, 60};

// One slot of the handle table. The index in g_open is the handle the caller holds, so closing
// marks the slot unused; erasing it would renumber the handles behind it.
struct Open {
  bool used = false;
  std::int32_t dir = 0;
  std::string driver;
};

// Guards g_open. do_ioctl copies the entry out under the lock and then works without it, so a
// do_open that grows the vector meanwhile cannot pull the entry away.
std::mutex g_mutex;
std::vector<Open> g_open;

// The nodes made from sysfs entries (mknod), by directory and name.
std::vector<MadeNode> made_nodes() {
  const std::shared_ptr<const json> state = detail::JsonState::peek("iscsi_nodes");
  std::vector<MadeNode> out;
  auto it = state->find("made");
  // A missing or malformed list means no node was made. Within an entry a missing field becomes 0
  // or an empty name.
  if (it == state->end() || !it->is_array()) return out;
  for (const json& n : *it)
    out.push_back({n.value("dir", 0), n.value("name", std::string()), n.value("mode", 0u),
                   n.value("dev", std::uint64_t{0})});
  return out;
}

// Directory and name must both match: a node made in one directory does not make the driver answer
// in the other.
bool made_here(std::int32_t dir, const std::string& driver) {
  for (const MadeNode& n : made_nodes())
    if (n.dir == dir && n.name == driver) return true;
  return false;
}

// A dev or vmkdriver function answers in its one directory from the start. A sysfs function
// answers in a directory once do_mknod has stored a node for its driver there, so the result can
// change between two calls on the same host description.
bool serves(const IscsiFunction& f, std::int32_t dir) {
  return (f.node == IscsiNode::dev && dir == ZV_DEVDIR_DEV) ||
         (f.node == IscsiNode::vmkdriver && dir == ZV_DEVDIR_VMKDRIVER) ||
         (f.node == IscsiNode::sysfs && made_here(dir, f.driver));
}

// The pointers are borrowed from the Host. Code that builds a list of ports must hold the pointer
// from current_host() for as long as it uses them.
struct Port {
  const PciFunction* function;
  std::uint8_t instance;
  const Adapter* adapter;
  std::uint32_t port_number;  // its place among the adapter's iSCSI functions
};

// The functions behind a node, with their instance numbers.
std::vector<Port> ports_of(const Host& h, std::int32_t dir, const std::string& driver) {
  std::vector<Port> out;
  // Two counters run here. place numbers the functions of this driver over the whole host and is
  // the default instance; number counts the iSCSI functions of one adapter whatever their driver.
  // On an adapter whose two functions belong to drivers X and Y, the second has port number 1 but
  // instance 0 behind Y's node.
  std::uint8_t place = 0;
  for (const Adapter& a : h.adapters) {
    std::uint32_t number = 0;
    for (const PciFunction& f : a.functions) {
      if (!f.iscsi) continue;
      // Taken before the driver test, so functions of another driver still use up a port number.
      // The flash map goes by this number, which must not depend on the node that was opened.
      const std::uint32_t port_number = number++;
      if (f.iscsi->driver != driver) continue;
      std::uint8_t inst = f.iscsi->instance.value_or(place);
      // The place moves on even when the function has a described instance or is not served in
      // this directory, so the default numbers of the functions after it stay the same.
      ++place;
      if (serves(*f.iscsi, dir)) out.push_back({&f, inst, &a, port_number});
    }
  }
  return out;
}

// 2.4 and older kernels take the aligned forms; a release that does not
// read as major.minor is taken as a current kernel.
bool old_kernel(const std::string& release) {
  // Release 2.4.21 reads as 2 and 4 and is old; 2.6.18 reads as 2 and 6 and is not, nor is 3.0.
  unsigned major = 0, minor = 0;
  if (std::sscanf(release.c_str(), "%u.%u", &major, &minor) != 2) return false;
  return major < 2 || (major == 2 && minor <= 4);
}

void identity(const Host& h, std::string* release, std::string* machine) {
  *release = h.identity.release;
  *machine = h.identity.machine;
  // Described values win; the running system's uname fills in the ones left empty, one by one. The
  // release decides between the header forms and the machine between the two aligned ones.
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
  // The node must have at least one port at opening time. The ports are not kept with the handle:
  // do_ioctl looks them up again for its request.
  if (ports_of(*host, dir, name).empty()) return -ENOENT;
  // The lowest free slot is taken: with handles 0 and 2 open the next one is 1. The table grows
  // when no slot is free.
  std::size_t h = 0;
  while (h < g_open.size() && g_open[h].used) ++h;
  if (h == g_open.size()) g_open.emplace_back();
  g_open[h] = Open{true, dir, name};
  return static_cast<std::int32_t>(h);
}

// A second close gets -EBADF, like a number never handed out, unless do_open has given the slot to
// a new caller in between.
std::int32_t do_close(std::int32_t handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (handle < 0 || static_cast<std::size_t>(handle) >= g_open.size() || !g_open[handle].used) return -EBADF;
  g_open[handle].used = false;
  return 0;
}

std::int32_t do_list(std::int32_t dir, void (*add)(void*, const char*), void* ctx) {
  auto host = current_host();
  // Names are gathered first and compared, so a driver with several functions is reported once, at
  // the place of its first function in the host's order.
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

// A node made for a driver whose functions have only sysfs entries serves
// them from then on; the mode and device number are kept for tests.
std::int32_t do_mknod(std::int32_t dir, const char* name, std::uint32_t mode, std::uint64_t dev) {
  if (name == nullptr) return -EINVAL;
  auto host = current_host();
  // A driver counts as known when one of its functions has just a sysfs entry. For other names the
  // caller gets -EPERM, as if it were not allowed to make the node.
  bool known = false;
  for (const Adapter& a : host->adapters)
    for (const PciFunction& f : a.functions)
      if (f.iscsi && f.iscsi->driver == name && f.iscsi->node == IscsiNode::sysfs) known = true;
  if (!known) return -EPERM;
  // The second test also refuses a name that already answers in this directory without a made
  // node, through a dev or vmkdriver function of the same driver.
  if (made_here(dir, name) || !ports_of(*host, dir, name).empty()) return -EEXIST;
  detail::JsonState state("iscsi_nodes");
  // From here on made_here finds the entry, and serves() accepts the driver's sysfs functions in
  // this directory. No open handle is made; the caller still has to open the node.
  state.data()["made"].push_back({{"dir", dir}, {"name", name}, {"mode", mode}, {"dev", dev}});
  state.save();
  return 0;
}


// Every driver call's count by request, and by request and address.
constexpr const char* kCallCounts = "iscsi_calls.slots";

// The fault of a request key; null when none is set.
const json* fault_entry(const json& table, const std::string& key) {
  // The result points into table, so the caller must keep the table it peeked at alive while it
  // reads the fault.
  auto s = table.find("faults");
  if (s == table.end() || !s->is_object()) return nullptr;
  auto it = s->find(key);
  return it == s->end() ? nullptr : &*it;
}

// The counter of a fault of one address, and of one mailbox command there.
std::string address_key(const std::string& key, std::uint32_t address, std::optional<std::uint32_t> mailbox) {
  // Request 0x11/1 with address 0x83000000 and command 105 gives "0x11/1@2197815296#105".
  // set_fault and fault_for_call must build the same text, or the fault's start and its count come
  // from different counters. The @ is also what IscsiDriver::counted drops these keys by.
  std::string k = key + "@" + std::to_string(address);
  if (mailbox) k += "#" + std::to_string(*mailbox);
  return k;
}

// Counts the call and gives the fault that applies to it, if any.
std::optional<IscsiFault> fault_for_call(const std::string& key, std::uint32_t address, std::uint32_t mailbox,
                                         bool* busy) {
  detail::CallCounts counts(kCallCounts);
  // The call is counted before a fault is looked for. Calls without a fault therefore count as
  // well, and set_fault can take the count reached so far as its starting point.
  std::uint64_t n = counts.bump(key);
  *busy = false;
  const std::shared_ptr<const json> table = detail::JsonState::peek("iscsi_faults");
  const json* f = fault_entry(*table, key);
  if (f != nullptr && f->is_object() && f->contains("address")) {
    // A fault of one address counts the requests that name it; one of a
    // mailbox command, the requests that send it or read its status.
    if (u32_of(*f, "address").value_or(0) != address) return std::nullopt;
    const std::optional<std::uint32_t> command = u32_of(*f, "mailbox");
    if (command && *command != mailbox) return std::nullopt;
    // The narrower count replaces n from here on. set_fault took from_call from the same key in
    // this case, so the difference below compares like with like.
    n = counts.bump(address_key(key, address, command));
  }
  if (f == nullptr || !f->is_object()) return std::nullopt;
  IscsiFault out;
  out.after = u32_of(*f, "after").value_or(0);
  out.busy = u32_of(*f, "busy").value_or(0);
  out.busy_status = u32_of(*f, "busy_status").value_or(2);
  out.status = u32_of(*f, "status");
  out.detail = u32_of(*f, "detail").value_or(0);
  out.with_answer = f->value("with_answer", false);
  if (auto e = u32_of(*f, "ioctl_errno")) out.ioctl_errno = static_cast<std::int32_t>(*e);
  if (auto r = u32_of(*f, "ioctl_return")) out.ioctl_return = static_cast<std::int32_t>(*r);
  out.response_len = u32_of(*f, "response_len");
  out.vendor_status = u32_of(*f, "vendor_status");
  out.flip_byte = u32_of(*f, "flip_byte");
  out.times = u32_of(*f, "times");
  // The window is counted from the moment the fault was set. With from_call 5, after 2, busy 3 and
  // times 1, calls 6 and 7 pass, 8 to 10 are busy, 11 gets the fault itself, and 12 and later pass
  // again. Without times the fault stays on.
  std::uint64_t start = f->value("from_call", std::uint64_t{0});
  std::uint64_t since = n - start;
  if (since <= out.after) return std::nullopt;
  if (out.times && since > std::uint64_t{out.after} + out.busy + *out.times) return std::nullopt;
  *busy = since <= std::uint64_t{out.after} + out.busy;
  return out;
}

// Every request counted under one key, for a signal at the Nth of them.
constexpr const char* kAnyRequest = "any";

// The signal set for this request, counted among all requests; 0 for none.
int signal_due() {
  // Counts the requests that reach the end of do_ioctl; a bad handle, code or signature returns
  // before that. With from_call 7 and at 1 the signal falls on count 8, the next request.
  detail::CallCounts counts(kCallCounts);
  const std::uint64_t n = counts.bump(kAnyRequest);
  const std::shared_ptr<const json> table = detail::JsonState::peek("iscsi_faults");
  auto s = table->find("signal");
  if (s == table->end() || !s->is_object()) return 0;
  const std::uint64_t from = s->value("from_call", std::uint64_t{0});
  return n - from == s->value("at", std::uint64_t{0}) ? s->value("signal", 0) : 0;
}

void flip_flash_byte(const Adapter& a, std::uint64_t at) {
  // A place past the end of the flash is ignored. Otherwise the eight bits of the byte are
  // inverted, so the stored value is sure to differ from what was written.
  if (at >= flash_size(a)) return;
  std::vector<std::uint8_t> b = read_flash(a, at, 1);
  b[0] = static_cast<std::uint8_t>(~b[0]);
  write_flash(a, at, b);
}

// One JSON record a call, written as text: building a JSON object for each
// call cost more than the rest of the call.
void log_request(const IscsiRequestSeen& r) {
  // The fifteen numbers have at most ten digits, so they fit with their names into the buffer. The
  // function id goes through the JSON library for its quotes and escapes. A new field must be
  // added to the text, to the arguments in the same order, and to IscsiDriver::requests().
  char numbers[512];
  std::snprintf(numbers, sizeof numbers,
                "{\"address\":%u,\"options\":%u,\"data_length\":%u,\"area_type\":%u,\"code\":%u,\"request\":%u,"
                "\"form\":%u,\"sub_code\":%u,\"instance\":%u,\"hba_select\":%u,\"addr_mode\":%u,\"reserved\":%u,"
                "\"request_len\":%u,\"response_len\":%u,\"mailbox\":%u,\"function\":",
                r.address, r.options, r.data_length, r.area_type, r.code, r.request, r.form, r.sub_code, r.instance,
                r.hba_select, r.addr_mode, r.reserved, r.request_len, r.response_len, r.mailbox);
  detail::append_line(detail::JsonLines::path("iscsi_requests"), numbers + json(r.function).dump() + "}");
}

constexpr std::uint32_t kStatusInvalidParameter = 6;
// The record of the internal data requests: area type, length and address word in the first 12
// bytes, then 16384 bytes of data, then the options word at 12 + 16384 = 16396, which makes 16400
// in all.
constexpr std::size_t kIntFlashSize = 16400;
constexpr std::size_t kIntDataAt = 12;
constexpr std::size_t kIntOptionsAt = 16396;
constexpr std::uint32_t kIntDataMax = 16384;

// The caller's buffer, in this process.
std::uint8_t* caller(std::uint64_t adr) { return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(adr)); }

std::string hex2(std::uint32_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02x", v & 0xff);
  return b;
}

// The driver's memories besides the flash, one file per adapter and type.
std::string memory_path(const Adapter& a, std::uint32_t type_byte) {
  // Named by the adapter's serial, so the adapter's ports share a memory of one type. A mailbox
  // command sent through one port is the one a status read through its neighbour starts from. Type
  // 0x83 gives a name ending in "_83.bin".
  return state_dir() + "/iscsi_" + a.serial + "_" + hex2(type_byte) + ".bin";
}

// A memory is read and written in place under its lock: a mailbox command
// costs the bytes it moves, not a copy of the whole memory.
void memory_read(const Adapter& a, std::uint32_t type_byte, std::uint32_t at, std::uint8_t* out, std::uint32_t n) {
  const std::string path = memory_path(a, type_byte);
  // The lock is taken on a file of its own beside the memory, which may not exist yet.
  FileLock lock(path + ".lock", false);
  // Clearing the whole range first lets both early ends below leave zeros for what was not read.
  std::memset(out, 0, n);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // never written: zeros
  std::uint32_t done = 0;
  while (done < n) {
    // pread may deliver less than was asked, so the loop goes on from done. A signal during the
    // call is tried again.
    const ssize_t r = ::pread(fd, out + done, n - done, static_cast<off_t>(at) + done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // past the end: zeros
    done += static_cast<std::uint32_t>(r);
  }
  ::close(fd);
}

void memory_write(const Adapter& a, std::uint32_t type_byte, std::uint32_t at, const std::uint8_t* in,
                  std::uint32_t n) {
  const std::string path = memory_path(a, type_byte);
  FileLock lock(path + ".lock", true);
  // Opened without truncation: a write of some bytes keeps the rest of the memory, and a write
  // past the end leaves a gap that reads as zeros.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw StateError(path + ": cannot write the memory: " + std::strerror(errno));
  std::uint32_t done = 0;
  while (done < n) {
    const ssize_t w = ::pwrite(fd, in + done, n - done, static_cast<off_t>(at) + done);
    if (w < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, since going on with it could loop forever. The
    // descriptor is closed by hand before the throw; the lock is released by its own destructor.
    if (w <= 0) {
      ::close(fd);
      throw StateError(path + ": cannot write the memory");
    }
    done += static_cast<std::uint32_t>(w);
  }
  ::close(fd);
}

// Where a flash type of the older chips' map starts for this port; nullopt
// for the types kept in memories.
std::optional<std::uint32_t> flash_base(const Port& p, std::uint32_t type_byte) {
  // The result is the base to which data_at adds the low 24 bits of the address word. The map
  // depends on the chip and, for the control block, on the port's number, so it has to be asked
  // for with the port in hand.
  const bool chip4010 = p.function->device_id == 0x4010;
  const bool second = p.port_number != 0;
  switch (type_byte) {
    // With base 0 the low 24 bits of the word are themselves the flash address; 0x8C and 0x8E
    // below work the same way.
    case 0x00:
    case 0x0D: return 0x0;
    case 0x07: return chip4010 ? 0x80000u : 0xC0000u;
    case 0x01: return 0x140000u;
    case 0x04:
      // The place the board's own layout gives goes first, and the fixed map is the fallback. In
      // that map a 0x4010 has one place for its ports, while the other chips put port 0 at 0xB0000
      // and the rest at 0xB8000.
      if (auto at = iscsi_control_block_at(*p.adapter, p.function->device_id, p.port_number)) return at;
      return chip4010 ? 0x50000u : (second ? 0xB8000u : 0xB0000u);
    case 0x06:
      // The tables of types 0x06 and 0x8A lie elsewhere on Gen2 chips. When no Gen2 base is found
      // the older fixed one is used, so the order of the two returns matters.
      if (auto gen2 = sessions::gen2_table_base(*p.adapter, p.function->device_id, 0x63, p.port_number)) return gen2;
      return 0x60000u;
    case 0x8A:
      if (auto gen2 = sessions::gen2_table_base(*p.adapter, p.function->device_id, 0x6A, p.port_number)) return gen2;
      return 0x1C0000u;
    case 0x8C:
    case 0x8E: return 0x0;
    default: return std::nullopt;
  }
}

// Slots of the port's flash device database: 512 on the Gen2 chips, 64 before.
std::uint32_t ddb_slots(const Port& p) {
  // Asked for port 0 since only the presence of a Gen2 table counts here, not where it starts.
  return sessions::gen2_table_base(*p.adapter, p.function->device_id, 0x6A, 0) ? 512u : 64u;
}

// The function's NVRAM as described, over what the composer gives a board
// of an iSCSI family (zeros for others).
std::vector<std::uint8_t> described_nvram(const Port& p) {
  // Layers, lowest first: the composed image, then the described pieces laid over it in the order
  // of their container. Writes made at run time are not in here; nvram_of adds them.
  std::vector<std::uint8_t> nv = composed_iscsi_nvram(*p.adapter, *p.function);
  for (const auto& [at, bytes] : p.function->iscsi->nvram) {
    // Described bytes past the composed size (the boot settings at 0x81B0) grow it.
    if (at + bytes.size() > nv.size()) nv.resize(at + bytes.size(), 0);
    for (std::size_t k = 0; k < bytes.size(); ++k) nv[at + k] = bytes[k];
  }
  return nv;
}
// What a reader of the NVRAM sees: the described image with the writes kept for this function laid
// on top. The code that takes a write passes described_nvram as its base instead, so that earlier
// writes are not mistaken for described content.
std::vector<std::uint8_t> nvram_of(const Port& p) {
  std::vector<std::uint8_t> nv = described_nvram(p);
  sessions::nvram_overlay(p.function->id, nv);
  return nv;
}

// The port's place among its adapter's iSCSI functions, by function.
std::uint32_t port_number_of(const Adapter& a, const PciFunction& f) {
  // The function is found by its address, so f must refer to the element in the adapter's own
  // list. A copy would match nothing and give the number of iSCSI functions instead.
  std::uint32_t n = 0;
  for (const PciFunction& g : a.functions) {
    if (&g == &f) return n;
    if (g.iscsi) ++n;
  }
  return n;
}

// A flash write reaches the control blocks of the adapter's ports it covers.
void before_flash_write(const Adapter& a, std::uint64_t at, std::uint64_t length) {
  // data_at, zero_flash and restore_defaults call this ahead of their write_flash, while the old
  // bytes are still in place. The range goes to each iSCSI function, since one write can span the
  // blocks of several ports.
  for (const PciFunction& g : a.functions)
    if (g.iscsi) running_block::before_flash_write(a, g, port_number_of(a, g), at, length);
}

// The address, name and alias the port runs with: its running control
// block's, else the described ones.
struct Identity {
  // Sixteen bytes for either kind of address; a four-byte one stands at the front with zeros
  // behind it.
  std::array<std::uint8_t, 16> address{};
  std::uint16_t type = 0;
  std::string name, alias;
};

Identity identity_of(const Port& p) {
  const IscsiFunction& fn = *p.function->iscsi;
  Identity id{fn.ip_address, fn.ip_type, fn.iscsi_name, fn.alias};
  // Once there is a running block it replaces the four described values together, even where its
  // own text is empty. The places read here are those that bits 12, 20 and 25 of kFirstMaskFields
  // name.
  if (const auto block = running_block::of(*p.adapter, *p.function, p.port_number)) {
    id.address = {};
    std::copy_n(block->begin() + 80, 4, id.address.begin());
    id.type = 0;
    // A text ends at its first zero byte or at the end of its field, so an alias of the full 32
    // characters is taken whole though nothing terminates it.
    auto text = [&](std::size_t at, std::size_t room) {
      const auto from = block->begin() + static_cast<std::ptrdiff_t>(at);
      return std::string(from, std::find(from, from + static_cast<std::ptrdiff_t>(room), 0));
    };
    id.alias = text(144, 32);
    id.name = text(256, 224);
  }
  return id;
}

// What the firmware and the driver tell of a port, one record per kind;
// the driver's requests, the pass-through and the low-level library all
// answer from here.
enum class Fact { portal, node, driver, sysinfo, state, detail, fwinfo };

// fill_fact clears and fills exactly this many bytes. answer_fact checks the room against it; a
// caller of ild::fact passes no length and must bring a buffer this large, 692 bytes for the
// portal.
constexpr std::uint32_t fact_size(Fact f) {
  switch (f) {
    case Fact::portal: return 692;
    case Fact::node: return 452;
    case Fact::driver: return 200;
    case Fact::sysinfo: return 356;
    case Fact::state: return 48;
    case Fact::detail: return 304;
    case Fact::fwinfo: return 256;
  }
  return 0;
}

// Builds one record from the description, the adapter and, for the portal and the node, the
// address the port runs with. It is cleared first, so fields that are not set below read as zero.
void fill_fact(const Port& p, Fact f, std::uint8_t* out) {
  const std::uint32_t n = fact_size(f);
  std::memset(out, 0, n);
  std::span<std::uint8_t> o(out, n);
  const IscsiFunction& fn = *p.function->iscsi;
  // Copies without a terminator and cuts at max. The 128-byte texts pass 127, so the cleared last
  // byte still ends them; the node's device name, iSCSI name and alias may fill their fields to
  // the last byte.
  auto put = [&](std::size_t at, const std::string& t, std::size_t max) {
    std::memcpy(out + at, t.data(), std::min(t.size(), max));
  };
  auto put16 = [&](std::size_t at, std::uint16_t v) { zv::write_le<std::uint16_t>(o, at, v); };
  auto put32 = [&](std::size_t at, std::uint32_t v) { zv::write_le<std::uint32_t>(o, at, v); };
  switch (f) {
    case Fact::portal: {
      const Identity id = identity_of(p);
      std::memcpy(out, id.address.data(), 16);
      put16(16, id.type);
      if (fn.mac) std::memcpy(out + 20, fn.mac->data(), 6);
      put(32, p.adapter->manufacturer, 127);
      put(160, p.adapter->model, 127);
      put(288, fn.driver_version, 127);
      put(416, p.adapter->firmware_version, 127);
      put(544, fn.option_rom_version, 127);
      put16(674, fn.portal_type);
      put32(676, fn.driver_attr);
      put32(680, fn.fw_attr);
      put32(684, static_cast<std::uint32_t>(fn.ddb_in_use.size()));
      break;
    }
    case Fact::node: {
      const Identity id = identity_of(p);
      put(0, fn.device_name.value_or(""), 128);
      put16(128, fn.port_number);
      std::memcpy(out + 130, id.address.data(), 16);
      put16(146, id.type);
      put(150, id.name, 256);
      put(406, id.alias, 32);
      put16(438, fn.portal_count);
      break;
    }
    case Fact::driver: put(0, fn.driver_version, 127); break;
    case Fact::sysinfo: put(336, fn.serial_number, 16); break;
    case Fact::state:
      // State word 1 stands in for the described state while the sessions report the port as not
      // ready. Mailbox command 0x69 in data_at chooses its word in the same way.
      put32(0, sessions::not_ready_poll(p.function->id) ? 1u : fn.fw_state);
      put32(4, fn.dhcp_state);
      put32(8, fn.link_word);
      put32(12, fn.speed_word);
      out[16] = fn.state_byte;
      break;
    case Fact::detail:
      // Seconds, then the milliseconds left over: 61500 ms gives 61 and 500.
      put32(0, static_cast<std::uint32_t>(fn.uptime_ms / 1000));
      put32(4, static_cast<std::uint32_t>(fn.uptime_ms % 1000));
      for (int k = 0; k < 4; ++k) put16(8 + 2 * k, fn.fw_numbers[k]);
      put16(72, fn.iscsi_version[0]);
      put16(74, fn.iscsi_version[1]);
      for (int k = 0; k < 4; ++k) put16(76 + 2 * k, fn.boot_numbers[k]);
      break;
    // The same numbers as the detail record at other places: the iSCSI version follows at 64
    // instead of 72, the boot numbers at 68 instead of 76. No request number of answer() leads
    // here; data_at gives this record for type byte 0x81.
    case Fact::fwinfo:
      for (int k = 0; k < 4; ++k) put16(2 * k, fn.fw_numbers[k]);
      put16(64, fn.iscsi_version[0]);
      put16(66, fn.iscsi_version[1]);
      for (int k = 0; k < 4; ++k) put16(68 + 2 * k, fn.boot_numbers[k]);
      break;
  }
}

// The firmware's network tables. An IPv6 table answers an 8-byte header
// and its fixed entries; a valid entry is a pattern of its slot with its
// valid marker set.
struct Ipv6Table {
  // sub_code is the Get Data sub-code that asks for the table, size the bytes of one entry, and
  // marker_at the place of the valid marker within an entry.
  std::uint32_t sub_code, entries, size, marker_at, marker_width;
};
// The position in this array is the table's number. ipv6_valid of the function and the name list
// in ild::table use the same numbering, so the order must not change in one place alone.
constexpr Ipv6Table kIpv6Tables[4] = {{10, 128, 40, 22, 1}, {11, 128, 56, 34, 1}, {12, 3, 40, 16, 2}, {13, 5, 32, 8, 2}};

// The four answers come to 5128, 7176, 128 and 168 bytes. The first is 8 + 128 * 40.
std::uint32_t ipv6_answer_size(int table) { return 8 + kIpv6Tables[table].entries * kIpv6Tables[table].size; }

void fill_ipv6(const IscsiFunction& fn, int table, std::uint8_t* out) {
  const Ipv6Table& t = kIpv6Tables[table];
  std::memset(out, 0, ipv6_answer_size(table));
  // The slots come straight from the description and must lie below the table's entry count, as e
  // is computed from them. Slots not listed stay zero, and so does the 8-byte header.
  for (std::uint16_t slot : fn.ipv6_valid[table]) {
    std::uint8_t* e = out + 8 + static_cast<std::size_t>(slot) * t.size;
    // Slot 3 becomes 3, 4, 5 and so on, so a reader that mixes up slots or offsets shows it. The
    // marker is written afterwards because the pattern has covered its place too.
    for (std::uint32_t k = 0; k < t.size; ++k) e[k] = static_cast<std::uint8_t>(slot + k);
    e[t.marker_at] = 1;
    if (t.marker_width == 2) e[t.marker_at + 1] = 0;
  }
}

// A negative result means the sub-code names no IPv6 table, and answer() goes on to its other Get
// Data cases.
int ipv6_table_of(std::uint32_t sub_code) {
  for (int k = 0; k < 4; ++k)
    if (kIpv6Tables[k].sub_code == sub_code) return k;
  return -1;
}

// ARP entry i: address lowest-order byte first, MAC, flags (0x01 valid,
// 0x80 more follow), state.
void arp_entry(const IscsiFunction& fn, std::uint32_t i, std::uint8_t* e) {
  std::memset(e, 0, 12);
  IscsiFunction::Arp a;
  if (i < fn.arp.size()) {
    a = fn.arp[i];
  } else {
    a.address = {10, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
    a.mac = {0x02, 0xA0, 0x00, 0x00, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
    a.state = 2;
  }
  for (int k = 0; k < 4; ++k) e[k] = a.address[3 - k];
  std::memcpy(e + 4, a.mac.data(), 6);
  e[10] = a.valid ? 0x01 : 0x00;
  e[11] = a.state;
}

// len bytes of ARP entries from entry `first`; the last entry given carries
// the more flag when the table holds more after it.
void fill_arp(const IscsiFunction& fn, std::uint32_t first, std::uint8_t* out, std::uint32_t len) {
  std::memset(out, 0, len);
  const std::uint32_t total = static_cast<std::uint32_t>(fn.arp.size()) + fn.arp_generated;
  // Only whole entries are given: 40 bytes hold three, and the last 4 bytes stay zero.
  const std::uint32_t n = len / 12;
  for (std::uint32_t k = 0; k < n && first + k < total; ++k) {
    arp_entry(fn, first + k, out + 12 * k);
    // The flag needs a full buffer with something left over. Of five entries with room for three,
    // a read from 0 marks entry 2; the next read from 3 gives two entries and no flag, which ends
    // the caller's loop.
    if (k == n - 1 && first + k + 1 < total) out[12 * k + 10] |= 0x80;
  }
}

// The connection-error ring: 100 entries of 20 bytes, then the count.
void fill_conn_errors(const IscsiFunction& fn, std::uint8_t* out, std::uint32_t len) {
  // The ring is built whole, 100 * 20 bytes and the count at 2000, and then cut to the caller's
  // length. A buffer shorter than 2004 bytes misses part or all of the count; a longer one ends in
  // zeros.
  std::vector<std::uint8_t> ring(2004, 0);
  std::span<std::uint8_t> r(ring);
  for (std::size_t i = 0; i < fn.conn_errors.size(); ++i) {
    const auto& w = fn.conn_errors[i];
    zv::write_le<std::uint32_t>(r, 20 * i, w[0]);
    zv::write_le<std::uint32_t>(r, 20 * i + 4, w[1]);
    zv::write_le<std::uint16_t>(r, 20 * i + 8, static_cast<std::uint16_t>(w[2]));
    zv::write_le<std::uint16_t>(r, 20 * i + 10, static_cast<std::uint16_t>(w[3]));
    // The next two words are stored crosswise: the fifth goes to offset 14 and the sixth to 12.
    zv::write_le<std::uint16_t>(r, 20 * i + 14, static_cast<std::uint16_t>(w[4]));
    zv::write_le<std::uint16_t>(r, 20 * i + 12, static_cast<std::uint16_t>(w[5]));
    r[20 * i + 16] = static_cast<std::uint8_t>(w[6]);
  }
  zv::write_le<std::uint32_t>(r, 2000, fn.conn_error_count);
  std::memset(out, 0, len);
  std::memcpy(out, ring.data(), std::min<std::size_t>(len, ring.size()));
}

// The answers by index: discovered node (3) and portal (4) of a device
// database slot, the state of one of the port's addresses (9) and the
// current address of a target session (10).
constexpr std::uint32_t indexed_size(std::uint32_t sub_code) {
  // The final 32 covers both sub-codes 9 and 10. The size is also the room the caller must have,
  // which answer() checks before it calls fill_indexed.
  return sub_code == 3 ? 344 : sub_code == 4 ? 154 : 32;
}

void fill_indexed(const Port& p, std::uint32_t sub_code, std::uint32_t index, std::uint8_t* out) {
  const std::uint32_t n = indexed_size(sub_code);
  std::memset(out, 0, n);
  std::span<std::uint8_t> o(out, n);
  switch (sub_code) {
    case 3:  // the session's SCSI address: bus 0, the slot as target, LUN 0
      zv::write_le<std::uint16_t>(o, 0, static_cast<std::uint16_t>(index));
      zv::write_le<std::uint16_t>(o, 328, static_cast<std::uint16_t>(index));
      break;
    case 4:
      // 3260 is the registered TCP port of iSCSI. The index is not used for this answer, so the
      // slots look alike.
      zv::write_le<std::uint16_t>(o, 150, 3260);
      break;
    default: {  // the port's address and the index asked
      const Identity id = identity_of(p);
      std::memcpy(out, id.address.data(), 16);
      zv::write_le<std::uint16_t>(o, 16, id.type);
      zv::write_le<std::uint32_t>(o, 20, index);
      break;
    }
  }
}

// A fact answered into a caller's buffer of room bytes.
std::uint32_t answer_fact(const Port& p, Fact f, std::uint8_t* out, std::uint32_t room, std::uint32_t* response_len) {
  const std::uint32_t n = fact_size(f);
  // The room is checked before a byte is written, and the response length changes only on success.
  // A caller with a short buffer gets its own length back.
  if (out == nullptr || room < n) return kStatusBufferTooSmall;
  fill_fact(p, f, out);
  if (response_len != nullptr) *response_len = n;
  return 0;
}

bool known_type(std::uint32_t type_byte) {
  // The types that data_at keeps in memory files. 0x83 is left out since data_at handles it before
  // it asks. Some listed types are computed when read, such as 0x89 and, at offset 0, 0x02, 0x81
  // and 0x88, yet a write to them still goes to their memory.
  switch (type_byte) {
    case 0x02: case 0x03: case 0x08: case 0x14: case 0x81: case 0x83:
    case 0x88: case 0x89: case 0x8D: case 0x9A: return true;
    default: return false;
  }
}

// A data block by the type byte of its address word, from the adapter's
// flash or memories.
std::uint32_t data_at(const Port& p, bool set, std::uint32_t word, std::uint8_t* data, std::uint32_t len) {
  // Splits the word: 0x8A000600 is type 0x8A at offset 0x600. The tests below run from the special
  // types to the general ones, and the first that fits ends the search, so the memories see only
  // what neither the sessions nor the flash map took. data must hold len bytes both ways.
  const std::uint32_t type_byte = word >> 24;
  const std::uint32_t at = word & 0xFFFFFF;
  const IscsiFunction& fn = *p.function->iscsi;
  if (type_byte == 0x83) {
    // A mailbox command is kept; a read gives it back with its status.
    if (set) {
      // Only the registers, at most 64 bytes, are stored. The sessions get the whole block, as a
      // command may carry data behind its registers.
      memory_write(*p.adapter, 0x83, 0, data, std::min<std::uint32_t>(len, 64));
      sessions::mailbox_sent(p.function->id, data, len);
      sessions::nvram_command(p.function->id, data, len, fn.mailbox_status, [&] { return described_nvram(p); });
      return 0;
    }
    std::memset(data, 0, len);
    std::uint8_t block[64] = {};
    // Half of the block comes back from the memory: the command and its inputs. The registers from
    // 32 on are the reply and are filled in here, so whatever the sender left there does not show.
    memory_read(*p.adapter, 0x83, 0, block, 32);
    zv::write_le<std::uint32_t>(std::span<std::uint8_t>(block, 64), 32, fn.mailbox_status);
    zv::write_le<std::uint32_t>(std::span<std::uint8_t>(block, 64), 36, fn.mailbox_return);
    std::uint32_t command = 0;
    zv::read_u32_le(std::span<const std::uint8_t>(block, 64), 0, command);
    std::span<std::uint8_t> regs(block, 64);
    if (command == 0x69) {  // firmware state, board id and chip version, DHCP, link and speed bits
      // The chip version sits in bits 16 to 19 above the board id: board 0x1234 with version 2
      // gives 0x21234.
      const std::uint32_t reg2 = fn.board_id | static_cast<std::uint32_t>(fn.chip_version & 0xF) << 16;
      zv::write_le<std::uint32_t>(regs, 40, reg2);
      // The state takes the place of the mailbox return only when that is zero; a described return
      // value stays visible to the caller.
      if (fn.mailbox_return == 0)
        zv::write_le<std::uint32_t>(regs, 36, sessions::not_ready_poll(p.function->id) ? 1u : fn.fw_state);
      zv::write_le<std::uint32_t>(regs, 44, static_cast<std::uint32_t>(fn.dhcp_state | fn.link_word | fn.speed_word));
    }
    if (command == 0x09) {  // firmware information: its uptime
      zv::write_le<std::uint32_t>(regs, 52, static_cast<std::uint32_t>(fn.uptime_ms / 1000));
      zv::write_le<std::uint32_t>(regs, 56, static_cast<std::uint32_t>(fn.uptime_ms % 1000));
    }
    // The registers go out first, cut to len. The cases that follow add to data itself, and NVRAM
    // bytes start at offset 64, right behind them.
    std::memcpy(data, block, std::min<std::uint32_t>(len, 64));
    if (command == 0x1e) iscsi_stats_driver::mailbox(*p.function, block, data, len);
    if (command == 0x78 && len > 64) {  // NVRAM read: the bytes follow the registers
      std::uint32_t addr = 0, count = 0;
      zv::read_u32_le(std::span<const std::uint8_t>(block, 64), 12, addr);
      zv::read_u32_le(std::span<const std::uint8_t>(block, 64), 16, count);
      const std::vector<std::uint8_t> nv = nvram_of(p);
      // The count is cut to the room behind the registers. The sum is made in 64 bits so that an
      // address near the top of the range cannot wrap round to the start; bytes past the image
      // read as zero.
      for (std::uint32_t k = 0; k < count && k < len - 64; ++k)
        data[64 + k] = static_cast<std::uint64_t>(addr) + k < nv.size() ? nv[addr + k] : 0;
    }
    // The sessions come last, when the reply stands complete in data, so that what they put there
    // is not overwritten by the described values.
    sessions::mailbox(p.function->id, data, len);
    sessions::text_status(p.function->id, data, len);
    return 0;
  }
  // Reads and writes of this type both end here, so its entry in known_type is not reached through
  // data_at.
  if (type_byte == 0x8D) return sessions::text_passthru(p.function->id, fn.send_targets, set, data, len);
  // Without a crash record for the function the read falls through to the memory of type 0x08.
  if (type_byte == 0x08 && !set)
    if (auto st = sessions::crash_record(p.function->id, data, len)) return *st;
  if (auto base = flash_base(p, type_byte)) {
    // Added in 64 bits, so the end test holds for large offsets. A block that would cross the end
    // of the flash is refused whole; nothing is cut.
    const std::uint64_t addr = static_cast<std::uint64_t>(*base) + at;
    if (addr + len > flash_size(*p.adapter)) return kStatusInvalidParameter;
    if (set) {
      before_flash_write(*p.adapter, addr, len);
      write_flash(*p.adapter, addr, std::span<const std::uint8_t>(data, len));
    } else {
      std::vector<std::uint8_t> got = read_flash(*p.adapter, addr, len);
      std::copy(got.begin(), got.end(), data);
    }
  } else if (!set && type_byte == 0x89) {
    // For this type the low 24 bits of the word are the number of the first entry, not a byte
    // offset: 0x89000003 starts at entry 3.
    fill_arp(fn, at, data, len);
  } else if (!set && at == 0 && type_byte == 0x88) {
    fill_conn_errors(fn, data, len);
  } else if (!set && at == 0 && (type_byte == 0x02 || type_byte == 0x81)) {
    // System information and firmware information, as the firmware keeps them.
    std::uint8_t record[356];
    const Fact f = type_byte == 0x02 ? Fact::sysinfo : Fact::fwinfo;
    fill_fact(p, f, record);
    std::memset(data, 0, len);
    // The record is the larger of the two sizes, 356 bytes, and the copy stops at the smaller of
    // len and the record's own size. The rest of data stays zero.
    std::memcpy(data, record, std::min(len, fact_size(f)));
  } else if (known_type(type_byte)) {
    // The operational init-firmware block is the one the firmware's model keeps.
    if (!set && type_byte == 0x14 && sessions::ram_initfw(p.function->id, data, len)) return 0;
    // Until a write has created the memory file for this type, a read shows the port's running
    // control block from offset at on, with zeros past its end or when there is no block. Both min
    // calls keep the source and the length inside the block.
    if (!set && type_byte == 0x14 && ::access(memory_path(*p.adapter, 0x14).c_str(), F_OK) != 0) {
      std::memset(data, 0, len);
      if (const auto block = running_block::of(*p.adapter, *p.function, p.port_number))
        std::memcpy(data, block->data() + std::min<std::size_t>(at, block->size()),
                    std::min<std::size_t>(len, block->size() - std::min<std::size_t>(at, block->size())));
      return 0;
    }
    if (set) {
      memory_write(*p.adapter, type_byte, at, data, len);
    } else {
      memory_read(*p.adapter, type_byte, at, data, len);
    }
  } else {
    return kStatusInvalidParameter;
  }
  return 0;
}

// A CHAP or device-database write in pieces (options 1 first, 0 middle, 2
// last) is one write: the firmware keeps the pieces until the last one and
// stores them all then, so a write whose last piece never arrives stores
// nothing. Kept per function in the process that sends them.
struct Piece {
  // The piece has its own address word because the pieces of one write go to different places. The
  // bytes are copied since the caller may reuse its buffer before the last piece arrives.
  std::uint32_t word;
  std::vector<std::uint8_t> bytes;
};
// Keyed by function id, so writes to two ports do not mix. Callers must hold g_pieces_mutex while
// they use the map or a list in it.
std::map<std::string, std::vector<Piece>>& pieces_held() {
  static std::map<std::string, std::vector<Piece>> held;
  return held;
}
std::mutex g_pieces_mutex;
bool written_in_pieces(std::uint32_t type_byte) { return type_byte == 0x06 || type_byte == 0x8A; }

// The internal Get Data and Set Data requests (sub-code 1): a data block by
// the type byte of its address word, from the adapter's flash or memories.
std::uint32_t int_data(const Port& p, bool set, std::uint8_t* rec, IscsiRequestSeen* seen) {
  // rec must point to a full 16400-byte record; answer() checks that first. A read finds its area
  // type, length and address in the same record whose data part it fills.
  std::span<std::uint8_t> r(rec, kIntFlashSize);
  std::uint32_t area = 0, len = 0, word = 0, options = 0;
  zv::read_u32_le(r, 0, area);
  zv::read_u32_le(r, 4, len);
  zv::read_u32_le(r, 8, word);
  zv::read_u32_le(r, kIntOptionsAt, options);
  seen->area_type = area;
  seen->address = word;
  seen->options = options;
  seen->data_length = len;
  // Keeps the data part from reaching the options word behind it, in the record and in what is
  // copied below.
  if (len > kIntDataMax) return kStatusInvalidParameter;
  const IscsiFunction& fn = *p.function->iscsi;
  if (set && written_in_pieces(word >> 24) && (options == 1 || options == 0 || options == 2)) {
    std::vector<Piece> all;
    {
      const std::lock_guard<std::mutex> lock(g_pieces_mutex);
      std::vector<Piece>& held = pieces_held()[p.function->id];
      // A new first piece drops what an unfinished write left behind.
      if (options == 1) held.clear();
      // A middle piece only follows a first one: options 0 with nothing held
      // is a write of its own, stored at once.
      if (options == 0 && held.empty()) return data_at(p, true, word, rec + kIntDataAt, len);
      // For options 1, 0, 2 the first two calls return 0 with nothing stored, and the third stores
      // the three pieces in order. A piece with options 2 and nothing held before it is a write of
      // a single piece.
      held.push_back({word, std::vector<std::uint8_t>(rec + kIntDataAt, rec + kIntDataAt + len)});
      if (options != 2) return 0;
      // The list is moved out while the lock is held, and the storing happens after it is
      // released. The function's held list is empty again for the next write.
      all.swap(held);
    }
    for (Piece& piece : all) {
      const std::uint32_t st =
          data_at(p, true, piece.word, piece.bytes.data(), static_cast<std::uint32_t>(piece.bytes.size()));
      // The first failing piece ends the write with its status. Pieces stored before it stay, and
      // those after it are dropped.
      if (st != 0) return st;
    }
    return 0;
  }
  const std::uint32_t st = data_at(p, set, word, rec + kIntDataAt, len);
  if (st != 0) return st;
  // A read gives the area type back as the request set it, or as described.
  if (!set && fn.flash_area_echo) zv::write_le<std::uint32_t>(r, 0, *fn.flash_area_echo);
  return 0;
}

// The IOCB passthrough: the status IOCB and the response data as described.
std::uint32_t send_iocb(const Port& p, std::uint8_t* rec, std::uint32_t room) {
  // The response data takes the rest of the record: 1644 + 1504 = 3148. The caller's buffer must
  // have this size even if little data is described.
  constexpr std::size_t kStatusAt = 72, kRspLenAt = 1640, kRspAt = 1644, kSize = 3148;
  if (room < kSize) return kStatusBufferTooSmall;
  std::span<std::uint8_t> r(rec, kSize);
  const IscsiFunction& fn = *p.function->iscsi;
  std::memset(rec + kStatusAt, 0, 64);
  rec[kStatusAt] = fn.iocb_status_type;
  rec[kStatusAt + 12] = fn.iocb_completion;
  // The length is given as described, even above 1504, while the bytes written below stop at 1504.
  zv::write_le<std::uint32_t>(r, kRspLenAt, fn.iocb_response_len);
  // The data counts up from 0x80 so it never reads as a caller's fill.
  for (std::uint32_t i = 0; i < 1504; ++i)
    rec[kRspAt + i] = static_cast<std::uint8_t>(i < fn.iocb_response_len ? 0x80 | (i & 0x3F) : 0);
  return 0;
}

// ---- Restore of factory defaults ----

// The restore's region bits and where the fields its masks name lie in a
// port's 768-byte control block: bit n of the first mask, then of the second.
constexpr std::uint32_t kRestoreInitFw = 0x1, kRestoreDdb = 0x2, kRestoreChap = 0x4, kRestoreNvram = 0x10,
                        kRestoreAcb = 0x20 | 0x40, kRestoreInverseInitFw = 0x2000000;
// Byte offset and length within the block. Length 0 marks a mask bit that names no field, which
// take_fields passes over.
struct BlockField {
  std::uint16_t at, length;
};
constexpr BlockField kNone{0, 0};
// The index is the bit of the first mask: bit 12 names the 4 bytes at 80 and bit 20 the 32 at 144,
// so mask 0x101000 names both. Bits 26 to 31 name nothing.
constexpr BlockField kFirstMaskFields[26] = {
    {2, 2},   {8, 2},   {10, 2},   kNone,    {48, 2},   {50, 2},  {52, 2},  {54, 2},    {62, 2},
    {68, 2},  {72, 2},  {74, 2},   {80, 4},  {96, 4},   {112, 4}, kNone,    kNone,      kNone,
    kNone,    {200, 1}, {144, 32}, {201, 1}, kNone,     {224, 4}, kNone,    {256, 224}};
// Used in the same way for the second mask: bit 10 names the single byte at 56, and bits above 28
// name nothing.
constexpr BlockField kSecondMaskFields[29] = {
    {64, 2},  {66, 2},  {70, 2},   {84, 2},  kNone,     kNone,    kNone,    kNone,      kNone,
    kNone,    {56, 1},  {516, 2},  {518, 2}, {520, 2},  {522, 2}, {524, 1}, {525, 3},   {528, 16},
    {544, 2}, {550, 1}, {551, 1},  {552, 8}, {57, 1},   {560, 16}, {576, 16}, {592, 4}, {596, 4},
    {600, 4}, {604, 1}};

// The fields of block the masks name, taken from factory.
void take_fields(std::vector<std::uint8_t>& block, const std::vector<std::uint8_t>& factory, std::uint32_t first,
                 std::uint32_t second) {
  // Both blocks must reach past the highest field, which ends at 605. restore_defaults brings them
  // to the full control block size before they get here.
  auto take = [&](const BlockField& f) {
    if (f.length != 0) std::copy_n(factory.begin() + f.at, f.length, block.begin() + f.at);
  };
  for (std::uint32_t n = 0; n < std::size(kFirstMaskFields); ++n)
    if ((first >> n & 1) != 0) take(kFirstMaskFields[n]);
  for (std::uint32_t n = 0; n < std::size(kSecondMaskFields); ++n)
    if ((second >> n & 1) != 0) take(kSecondMaskFields[n]);
}

// A control block as the restore leaves it. The factory block is the one
// the port was configured with when the host started (the composed one).
std::vector<std::uint8_t> restored_block(std::vector<std::uint8_t> block, const std::vector<std::uint8_t>& factory,
                                         std::uint32_t region, std::uint32_t first, std::uint32_t second) {
  const bool acb = (region & kRestoreAcb) != 0;
  // The inverse case is decided first and ignores the second mask. Starting from the factory block
  // it puts the named fields back: with first mask 0x1000 the address survives and the rest
  // becomes factory content.
  if ((region & kRestoreInverseInitFw) != 0) {
    // The first mask names the fields that keep their values.
    std::vector<std::uint8_t> kept = block;
    block = factory;
    take_fields(block, kept, first, 0);
    return block;
  }
  if ((region & kRestoreInitFw) == 0 && !acb) return block;
  // Full masks give the factory block itself. That is more than taking the listed fields one by
  // one, because bytes that no mask bit names are reset as well. For a control block restore both
  // masks must be full; otherwise the first is enough.
  if (first == 0xFFFFFFFFu && (!acb || second == 0xFFFFFFFFu)) return factory;
  take_fields(block, factory, first, acb ? second : 0);
  return block;
}

void zero_flash(const Port& p, std::uint32_t type_byte, std::uint64_t length) {
  // A type without a place in the flash, or a table that would cross its end, is left alone
  // without an error.
  if (const auto base = flash_base(p, type_byte); base && *base + length <= flash_size(*p.adapter)) {
    before_flash_write(*p.adapter, *base, length);
    write_flash(*p.adapter, *base, std::vector<std::uint8_t>(static_cast<std::size_t>(length), 0));
  }
}

void restore_defaults(const Port& p, const std::uint8_t* request) {
  std::uint32_t region = 0, first = 0, second = 0;
  // The request must hold at least 32 bytes, of which the region word and the two masks are used.
  // Several region bits may be set, and the parts below are carried out one after another.
  const std::span<const std::uint8_t> r(request, 32);
  zv::read_u32_le(r, 0, region);
  zv::read_u32_le(r, 4, first);
  zv::read_u32_le(r, 8, second);
  if ((region & (kRestoreInitFw | kRestoreAcb | kRestoreInverseInitFw)) != 0) {
    std::vector<std::uint8_t> factory = composed_iscsi_control_block(*p.adapter, *p.function, p.port_number);
    // Brought to the block's full size with zeros, so that comparing, copying fields and writing
    // back work on equal lengths.
    factory.resize(running_block::kSize, 0);
    if (const auto at = flash_base(p, 0x04); at && *at + running_block::kSize <= flash_size(*p.adapter)) {
      const std::vector<std::uint8_t> now = read_flash(*p.adapter, *at, running_block::kSize);
      const std::vector<std::uint8_t> block = restored_block(now, factory, region, first, second);
      // A block that comes out unchanged is not written, so the ports' running blocks are not told
      // of a flash write that changes nothing.
      if (block != now) {
        before_flash_write(*p.adapter, *at, block.size());
        write_flash(*p.adapter, *at, block);
      }
    }
    // The block the sessions hold is restored by the same rules, from its own content and not from
    // the flash block, through the function handed over here.
    if ((region & kRestoreAcb) != 0) sessions::restore_acb(p.function->id, [&](std::vector<std::uint8_t> acb) {
      acb.resize(running_block::kSize, 0);
      return restored_block(std::move(acb), factory, region, first, second);
    });
  }
  const bool gen2 = sessions::gen2_table_base(*p.adapter, p.function->device_id, 0x6A, 0).has_value();
  if ((region & kRestoreDdb) != 0) {
    // Clears the whole table: 512 slots of 512 bytes on Gen2, 262144 in all, or 64 slots with
    // 32768 before. The entries the sessions know must go too, or they would outlive the flash
    // they came from.
    zero_flash(p, 0x8A, std::uint64_t{ddb_slots(p)} * 512);
    sessions::forget_entries(p.function->id);
  }
  // The table has 512 records of 364 bytes on Gen2, 186368 in all, and 128 with 46592 before.
  if ((region & kRestoreChap) != 0) zero_flash(p, 0x06, std::uint64_t{gen2 ? 512u : 128u} * 364);
  // With the kept writes gone, nvram_of gives the described image again.
  if ((region & kRestoreNvram) != 0) sessions::forget_nvram_writes(p.function->id);
}

// The normal answer: status, and what was written back into ResponseLen.
std::uint32_t answer(IscsiRequestSeen& r, const std::vector<Port>& ports, const Port* port, std::uint64_t request_adr,
                     std::uint64_t response_adr, std::uint32_t request_len, std::uint32_t* response_len) {
  std::uint8_t* out = caller(response_adr);
  // Handled before port is used. The number counts the ports behind the opened node, not those of
  // the whole host, and is stored low byte first.
  if (r.request == kPortCountRequest) {
    if (r.sub_code != 0) return kStatusBadSubCode;
    if (response_adr == 0 || *response_len < 2) return kStatusBufferTooSmall;
    std::uint16_t count = static_cast<std::uint16_t>(ports.size());
    // A test's override: the driver's count changes without a port changing.
    if (auto o = detail::u32_of(*detail::JsonState::peek("iscsi_faults"), "port_count"))
      count = static_cast<std::uint16_t>(*o);
    out[0] = static_cast<std::uint8_t>(count);
    out[1] = static_cast<std::uint8_t>(count >> 8);
    *response_len = 2;
    return 0;
  }
  // From here on a matched port is needed. do_ioctl turns away a request whose HbaSelect fits no
  // port before it calls this.
  const IscsiFunction& fn = *port->function->iscsi;
  // The sessions are asked before the switch. A status from them, good or bad, is final; without
  // one the request falls through to the cases below, so a case there has no effect for a request
  // the sessions take.
  if (auto st = sessions::request(port->function->id, r.request, r.sub_code, caller(request_adr), request_len, out,
                                  response_len)) {
    // The restore the sessions keep is also carried out on the adapter.
    if (*st == 0 && r.request == 0x19 && r.sub_code == 0) restore_defaults(*port, caller(request_adr));
    return *st;
  }
  switch (r.request) {
    case 0x00: {  // Query
      if (r.sub_code == 8) {  // chip: PCI ids, board id, revision
        if (response_adr == 0 || *response_len < 80) return kStatusBufferTooSmall;
        std::span<std::uint8_t> o(out, 80);
        std::memset(out, 0, 80);
        const PciFunction& f = *port->function;
        zv::write_le<std::uint16_t>(o, 0, f.vendor_id);
        zv::write_le<std::uint16_t>(o, 2, f.device_id);
        zv::write_le<std::uint16_t>(o, 4, f.sub_vendor_id);
        zv::write_le<std::uint16_t>(o, 6, f.sub_system_id);
        zv::write_le<std::uint16_t>(o, 8, fn.board_id);
        zv::write_le<std::uint16_t>(o, 10, fn.chip_revision);
        *response_len = 80;
        return 0;
      }
      if (r.sub_code == 1) return answer_fact(*port, Fact::node, out, *response_len, response_len);
      if (r.sub_code == 6) return answer_fact(*port, Fact::driver, out, *response_len, response_len);
      // The header's instance field serves as the index for these four, a device database slot or
      // an address number, and not as the port's instance.
      if (r.sub_code == 3 || r.sub_code == 4 || r.sub_code == 9 || r.sub_code == 10) {
        const std::uint32_t n = indexed_size(r.sub_code);
        if (out == nullptr || *response_len < n) return kStatusBufferTooSmall;
        fill_indexed(*port, r.sub_code, r.instance, out);
        *response_len = n;
        return 0;
      }
      if (r.sub_code != 2) return kStatusBadSubCode;
      // A described failure comes before the buffer is looked at, so it shows even to a caller
      // with no room.
      if (fn.portal_status != 0) return fn.portal_status;
      return answer_fact(*port, Fact::portal, out, *response_len, response_len);
    }
    // The internal requests of the hybrid driver: system information, state, detail.
    case 0x1e: return answer_fact(*port, Fact::sysinfo, out, *response_len, response_len);
    case 0x20: return answer_fact(*port, Fact::state, out, *response_len, response_len);
    case 0x22: return answer_fact(*port, Fact::detail, out, *response_len, response_len);
    case 0x29:  // DCBX mailbox
      if (r.sub_code != 0) return kStatusBadSubCode;
      return iscsi_dcbx_driver::mailbox(*port->function, caller(request_adr), request_len);
    case 0x01:  // Reg AEN
      if (r.sub_code != 0) return kStatusBadSubCode;
      return iscsi_aen_driver::register_aen(port->function->id, caller(request_adr), request_len);
    case 0x02:  // Get AEN
      if (r.sub_code != 0) return kStatusBadSubCode;
      return iscsi_aen_driver::get_aen(port->function->id, out, *response_len, response_len);
    case 0x03: {  // Get Data
      if (r.sub_code == 2 || r.sub_code == 14) return iscsi_stats_driver::get_data(*port->function, r.sub_code, out, response_len);
      if (const int t = ipv6_table_of(r.sub_code); t >= 0) {
        if (out == nullptr || *response_len < ipv6_answer_size(t)) return kStatusBufferTooSmall;
        fill_ipv6(fn, t, out);
        *response_len = ipv6_answer_size(t);
        return 0;
      }
      if (r.sub_code != 3) return kStatusBadSubCode;
      if (r.instance >= 512) return kStatusInvalidParameter;
      if (response_adr == 0 || *response_len < 516) return kStatusBufferTooSmall;
      std::memset(out, 0, 516);
      // The slot asked for is the header's instance, limited to 512 above. The answer is zero but
      // for the word at 476, which tells whether the slot is in use.
      const bool used = std::find(fn.ddb_in_use.begin(), fn.ddb_in_use.end(), r.instance) != fn.ddb_in_use.end();
      zv::write_le<std::uint32_t>(std::span<std::uint8_t>(out, 516), 476, used ? 1u : 0u);
      *response_len = 516;
      return 0;
    }
    case 0x10:
    case 0x11: {  // INT Get Data, INT Set Data
      if (r.sub_code != 1) return kStatusBadSubCode;
      const bool set = r.request == 0x11;
      // A write brings its record in the request buffer. A read has it in the response buffer,
      // which holds the question on the way in and the data on the way out.
      std::uint8_t* rec = set ? caller(request_adr) : out;
      const std::uint32_t room = set ? request_len : *response_len;
      if (rec == nullptr || room < kIntFlashSize) return kStatusBufferTooSmall;
      std::uint32_t st = int_data(*port, set, rec, &r);
      // ResponseLen states the full record, not the length of data asked for. After a failure it
      // keeps the caller's value.
      if (st == 0 && !set) *response_len = static_cast<std::uint32_t>(kIntFlashSize);
      return st;
    }
    case 0x15: {  // Copy FW FLASH: 0 primary over secondary, 1 back
      if (r.sub_code != 0) return kStatusBadSubCode;
      const std::uint8_t* req = caller(request_adr);
      if (req == nullptr || request_len < 4) return kStatusBufferTooSmall;
      std::uint32_t direction = 0;
      zv::read_u32_le(std::span<const std::uint8_t>(req, 4), 0, direction);
      if (direction > 1) return kStatusInvalidParameter;
      // Both types have a fixed base on each chip, so the results can be used without a test.
      const std::uint32_t primary = *flash_base(*port, 0x07), secondary = *flash_base(*port, 0x01);
      // From 0xC0000 to 0x140000 is 0x80000; on a 0x4010 the images start 0xC0000 apart. So source
      // and target do not overlap.
      constexpr std::uint32_t kImageSize = 0x80000;  // what lies between the two bases on the smallest map
      const std::vector<std::uint8_t> image = read_flash(*port->adapter, direction == 0 ? primary : secondary, kImageSize);
      write_flash(*port->adapter, direction == 0 ? secondary : primary, image);
      return 0;
    }
    case 0x18: {  // IOCB passthrough
      if (r.sub_code != 0) return kStatusBadSubCode;
      if (out == nullptr) return kStatusBufferTooSmall;
      return send_iocb(*port, out, *response_len);
    }
    case 0xfb: {  // operating-system device name
      if (r.sub_code != 0) return kStatusBadSubCode;
      // The name may fill the 64 bytes to the end, in which case no zero follows it.
      if (response_adr == 0 || *response_len < 64) return kStatusBufferTooSmall;
      std::memset(out, 0, 64);
      const std::string& name = fn.os_device_name;
      std::memcpy(out, name.data(), std::min<std::size_t>(name.size(), 64));
      *response_len = 64;
      return 0;
    }
    default:
      return kStatusInvalidRequest;
  }
}

constexpr std::uint32_t kStatusScsiError = 15;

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
  // In the packed form the code carries the header size, as Linux ioctl codes do: 0x6a is 106. The
  // low byte is the request number. A value wider than 32 bits is refused before it is cut down to
  // code.
  if (!old_kernel(release)) {
    if (request > 0xffffffffUL || (code & 0xffffff00u) != 0xc06a7a00u) return -ENOTTY;
  } else {
    bool wide = machine == "x86_64";
    layout = wide ? kAligned64 : kAligned32;
    // Ten requests have codes of their own in the aligned forms: 0xf0002001 is request 0x10 and
    // 0xf000200a is 0x19. The branch below therefore refuses these numbers when they come in the
    // ordinary code range.
    if (code >= 0xf0002001u && code <= 0xf000200au) {
      number = 0x10 + (code - 0xf0002001u);
    } else if ((code & 0xffffff00u) != (wide ? 0xc0087900u : 0xc0047900u) || (number >= 0x10 && number <= 0x19)) {
      return -ENOTTY;
    }
  }
  // arg must point to a header of the chosen form's size. in is the reading view of the same
  // bytes, and the reply goes back into them through hdr.
  std::span<std::uint8_t> hdr(static_cast<std::uint8_t*>(arg), layout.size);
  std::span<const std::uint8_t> in(hdr);
  static const std::uint8_t kSignature[8] = {'Z', 'E', 'L', 'V', 'O', 'R', 0, 0};
  if (std::memcmp(hdr.data(), kSignature, sizeof kSignature) != 0) return -EINVAL;
  std::uint16_t addr_mode = 0, version = 0, sub = 0, inst = 0, hba = 0;
  std::uint32_t reserved = 0, req_len = 0, resp_len = 0;
  std::uint64_t resp_adr = 0, req_adr = 0;
  zv::read_u16_le(in, 8, addr_mode);
  zv::read_u16_le(in, 10, version);
  zv::read_u16_le(in, 12, sub);
  zv::read_u16_le(in, 14, inst);
  zv::read_u32_le(in, 24, reserved);
  zv::read_u32_le(in, 28, req_len);
  zv::read_u32_le(in, 32, resp_len);
  zv::read_u64_le(in, layout.response_adr, resp_adr);
  zv::read_u64_le(in, layout.request_adr, req_adr);
  zv::read_u16_le(in, layout.hba_select, hba);

  // Filled by position, so the values must stay in the order in which IscsiRequestSeen declares
  // its fields. The function id stays empty until a port is found.
  IscsiRequestSeen seen{code, number, static_cast<std::uint32_t>(layout.size), sub, inst, hba, addr_mode, reserved,
                        req_len, resp_len, {}};
  std::vector<Port> ports = ports_of(*host, node.dir, node.driver);
  const Port* port = nullptr;
  // The loop runs on after a match, so where described instances coincide the last such function
  // is taken.
  for (const Port& p : ports) {
    if (p.instance == hba) {
      seen.function = p.function->id;
      port = &p;
    }
  }
  // What a flash request names is logged with it, whatever the answer.
  if ((number == 0x10 || number == 0x11) && sub == 1) {
    // The record lies in the request buffer for a write and in the response buffer for a read. It
    // is looked at only if the buffer is present and holds the full 16400 bytes.
    std::uint64_t adr = number == 0x11 ? req_adr : resp_adr;
    std::uint32_t room = number == 0x11 ? req_len : resp_len;
    if (adr != 0 && room >= kIntFlashSize) {
      std::span<const std::uint8_t> rec(caller(adr), kIntFlashSize);
      zv::read_u32_le(rec, 0, seen.area_type);
      zv::read_u32_le(rec, 4, seen.data_length);
      zv::read_u32_le(rec, 8, seen.address);
      zv::read_u32_le(rec, kIntOptionsAt, seen.options);
      // For a mailbox write the first data word is the command. It goes into the log and lets a
      // fault be limited to that command.
      if (number == 0x11 && (seen.address >> 24) == 0x83) zv::read_u32_le(rec, kIntDataAt, seen.mailbox);
      // A status read names the command it answers: the last one sent.
      if (number == 0x10 && (seen.address >> 24) == 0x83 && port != nullptr) {
        std::uint8_t sent[4] = {};
        memory_read(*port->adapter, 0x83, 0, sent, sizeof sent);
        zv::read_u32_le(std::span<const std::uint8_t>(sent), 0, seen.mailbox);
      }
    }
  }
  // Logged before faults and the answer, with the lengths as the caller sent them, so a request
  // that fails later is on record too.
  log_request(seen);

  std::uint32_t status = 0, detail = 0;
  std::int32_t rc = 0;
  std::optional<std::uint32_t> vendor;
  bool busy = false;
  // Called whatever the version or the port, so a request with a wrong version or an unknown
  // instance is counted as well and can use up a fault's window.
  std::optional<IscsiFault> fault = fault_for_call(IscsiDriver::key(number, sub), seen.address, seen.mailbox, &busy);
  // The order gives the precedence: version, then device, then the busy phase, then a fault that
  // replaces the answer, and last the real answer with the changes a fault makes to it.
  if (version != 6) {
    status = kStatusBadVersion;
  } else if (seen.function.empty()) {
    status = kStatusDeviceNotFound;
  } else if (busy) {
    // fault_for_call sets busy only when it also returns a fault, so the dereference holds.
    status = fault->busy_status;
  } else if (fault && fault->status && !fault->with_answer) {
    status = *fault->status;
    detail = fault->detail;
  } else if (fault && fault->ioctl_return) {
    // The call returns this value and the request is not carried out. The header is still written
    // back below, with status 0 and the length unchanged.
    rc = *fault->ioctl_return;
  } else {
    status = answer(seen, ports, port, req_adr, resp_adr, req_len, &resp_len);
    // A target's check condition: the SCSI error status with the SCSI status as detail.
    if (number == 0x05 && status == kStatusScsiError) detail = 2;
    // A status fault gets this far only with with_answer set: the work is done and the buffers are
    // filled, and then the caller is told of a failure. A failure of the request itself is kept.
    if (fault && fault->status && status == 0) {
      status = *fault->status;
      detail = fault->detail;
    }
    // Here the request has been carried out and only the return value says otherwise; ioctl_return
    // above skips the work.
    if (fault && fault->ioctl_errno) rc = -*fault->ioctl_errno;
    // Changes the length the header reports. For a flash read shortened to 1000, the bytes from
    // 1000 up to the options word at 16396 are cleared too; below 12 the clearing starts at 12, so
    // the record's head stays.
    if (fault && fault->response_len) {
      resp_len = *fault->response_len;
      // A short flash read: what lies past the stated length never came.
      if (number == 0x10 && sub == 1 && resp_adr != 0 && seen.response_len >= kIntFlashSize && resp_len < kIntFlashSize)
        std::memset(caller(resp_adr) + std::max<std::size_t>(resp_len, kIntDataAt), 0,
                    kIntOptionsAt - std::max<std::size_t>(resp_len, kIntDataAt));
    }
    // Only a successful write of type 0x8E is spoiled. This type has flash base 0, so the low 24
    // bits of the word plus flip_byte are the place in the flash.
    if (fault && fault->flip_byte && status == 0 && number == 0x11 && (seen.address >> 24) == 0x8E && port != nullptr)
      flip_flash_byte(*port->adapter, (seen.address & 0xFFFFFFu) + *fault->flip_byte);
  }
  // Goes with each kind of fault outside its busy phase, also when the fault replaced the answer.
  if (fault && !busy && fault->vendor_status) vendor = fault->vendor_status;
  // The header is completed even when the return value is an error, so a caller that looks into it
  // finds the status there.
  zv::write_le<std::uint32_t>(hdr, 16, status);
  zv::write_le<std::uint32_t>(hdr, 20, detail);
  zv::write_le<std::uint32_t>(hdr, 32, resp_len);
  if (vendor) zv::write_le<std::uint32_t>(hdr, layout.vendor_status + 4, *vendor);
  // Raised last, when the reply is complete in the caller's memory and the request has been logged
  // and counted.
  if (const int signal = signal_due(); signal != 0) ::raise(signal);
  return rc;
}

// The entries are matched by position to zv_devnode_backend, after its own size. One slot is left
// null.
const zv_devnode_backend kBackend = {
    sizeof(zv_devnode_backend), do_open, do_close, do_ioctl, nullptr, do_list, do_mknod, do_access,
};

}  // namespace

// Request 3 with sub-code 2 gives "0x03/2". Faults and counters are stored under this text, so the
// code that sets them and do_ioctl must both get it from here.
std::string IscsiDriver::key(std::uint32_t request, std::uint32_t sub_code) {
  char k[32];
  std::snprintf(k, sizeof k, "0x%02x/%u", request, sub_code);
  return k;
}

void IscsiDriver::set_fault(std::uint32_t request, std::uint32_t sub_code, const IscsiFault& fault) {
  // A fault for the same request and sub-code replaces the earlier one, even if it names another
  // address, since the table has one entry per key.
  detail::JsonState state("iscsi_faults");
  const detail::CallCounts counts(kCallCounts);
  const std::string k = key(request, sub_code);
  // from_call is the count reached now, so the fault's window starts with the next call and
  // earlier ones do not use it up.
  json f = {{"after", fault.after},
            {"busy", fault.busy},
            {"busy_status", fault.busy_status},
            {"detail", fault.detail},
            {"with_answer", fault.with_answer},
            {"from_call", counts.get(k)}};
  if (fault.status) f["status"] = *fault.status;
  // Stored as unsigned because fault_for_call reads it with u32_of and casts it back: -1 is kept
  // as 4294967295 and comes out as -1.
  if (fault.ioctl_errno) f["ioctl_errno"] = static_cast<std::uint32_t>(*fault.ioctl_errno);
  if (fault.ioctl_return) f["ioctl_return"] = static_cast<std::uint32_t>(*fault.ioctl_return);
  if (fault.response_len) f["response_len"] = *fault.response_len;
  if (fault.flip_byte) f["flip_byte"] = *fault.flip_byte;
  if (fault.vendor_status) f["vendor_status"] = *fault.vendor_status;
  if (fault.times) f["times"] = *fault.times;
  if (fault.address) {
    // A mailbox command is kept only together with an address. The start is then taken from the
    // narrower counter, the one fault_for_call bumps for matching requests.
    f["address"] = *fault.address;
    if (fault.mailbox) f["mailbox"] = *fault.mailbox;
    f["from_call"] = counts.get(address_key(k, *fault.address, fault.mailbox));
  }
  state.data()["faults"][k] = f;
  state.save();
}

void IscsiDriver::signal_at(std::uint64_t nth, int signal) {
  detail::JsonState state("iscsi_faults");
  const detail::CallCounts counts(kCallCounts);
  // The start is the total so far, so nth 1 means the next request that runs to its end. A later
  // call replaces this setting.
  state.data()["signal"] = {{"at", nth}, {"signal", signal}, {"from_call", counts.get(kAnyRequest)}};
  state.save();
}

void IscsiDriver::reset_faults() {
  detail::JsonState state("iscsi_faults");
  // The one table also holds the signal and the port count, so they go with the faults. The
  // counters must be cleared in the same step, as stored starting points refer to them.
  state.data() = json::object();
  state.save();
  detail::CallCounts(kCallCounts).clear();
}

void IscsiDriver::set_port_count(std::optional<std::uint16_t> count) {
  detail::JsonState state("iscsi_faults");
  if (count) {
    state.data()["port_count"] = *count;
  } else {
    // Without the entry answer() gives the real number of ports again.
    state.data().erase("port_count");
  }
  state.save();
}

std::uint64_t IscsiDriver::calls(std::uint32_t request, std::uint32_t sub_code) {
  return detail::CallCounts(kCallCounts).get(key(request, sub_code));
}

std::map<std::string, std::uint64_t> IscsiDriver::counted() {
  std::map<std::string, std::uint64_t> all = detail::CallCounts(kCallCounts).counted();
  // Leaves the plain request keys: the running total and the counters by address would count the
  // same calls a second time.
  std::erase_if(all, [](const auto& kv) { return kv.first == kAnyRequest || kv.first.find('@') != std::string::npos; });
  return all;
}

std::vector<IscsiRequestSeen> IscsiDriver::requests() {
  std::vector<IscsiRequestSeen> out;
  // The reading side of log_request, in the order of the log. A field missing from a line becomes
  // 0 or empty, so the names must match those written there.
  for (const json& r : detail::JsonLines::read("iscsi_requests")) {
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
    s.address = r.value("address", 0u);
    s.options = r.value("options", 0u);
    s.data_length = r.value("data_length", 0u);
    s.area_type = r.value("area_type", 0u);
    s.mailbox = r.value("mailbox", 0u);
    out.push_back(s);
  }
  return out;
}

void IscsiDriver::clear_requests() { detail::JsonLines::clear("iscsi_requests"); }

std::vector<MadeNode> IscsiDriver::nodes_made() { return made_nodes(); }

const zv_devnode_backend* iscsi_devnode_backend() { return &kBackend; }

// ---- The low-level library's side ------------------------------------------

namespace {

// The library's ports: every iSCSI function of the host, in order.
std::vector<Port> library_ports(const Host& h) {
  // The library numbers the iSCSI functions through the whole host, across drivers and without
  // regard to a described instance. Two drivers with one function each both have instance 0 behind
  // their nodes, while here the two get 0 and 1.
  std::vector<Port> out;
  std::uint8_t place = 0;
  for (const Adapter& a : h.adapters) {
    std::uint32_t number = 0;
    for (const PciFunction& f : a.functions) {
      if (!f.iscsi) continue;
      out.push_back({&f, place++, &a, number++});
    }
  }
  return out;
}

// The handle is the described one if there is one, else the library's instance. open_device hands
// out the same value, so the later calls find the port by it.
std::uint32_t handle_of(const Port& p) { return p.function->iscsi->ild_handle.value_or(p.instance); }

// The result points into ports, so the list and the host behind it must outlive it. The first port
// with the handle is taken.
const Port* port_by_handle(const std::vector<Port>& ports, std::uint32_t handle) {
  for (const Port& p : ports)
    if (handle_of(p) == handle) return &p;
  return nullptr;
}

}  // namespace

std::vector<IldCall> IldLibrary::calls() {
  std::vector<IldCall> out;
  for (const json& c : detail::JsonLines::read("ild_calls"))
    out.push_back({c.value("name", std::string()), c.value("handle", 0u),
                   c.value("args", std::vector<std::uint64_t>())});
  return out;
}

void IldLibrary::clear_calls() { detail::JsonLines::clear("ild_calls"); }

std::string IldLibrary::init_path() {
  detail::JsonState state("ild_calls");
  return state.data().value("init_path", std::string());
}

std::vector<std::uint32_t> IldLibrary::commanded() {
  detail::JsonState state("ild_calls");
  // Holds the two masks of the last command_features call, and stays empty until there was one.
  return state.data().value("commanded", std::vector<std::uint32_t>());
}

namespace ild {

std::uint32_t on_call(const char* name, std::uint32_t handle, const std::vector<std::uint64_t>& args) {
  // Recorded ahead of the faults and the handle check, so a call that is refused appears in the
  // list as well.
  detail::JsonLines::append("ild_calls", {{"name", name}, {"handle", handle}, {"args", args}});
  Verdict v = Faults::on_call(*current_host(), Request{"ild", name});
  if (v.kind == Verdict::Kind::status || v.kind == Verdict::Kind::answer_with_status) return v.value;
  // The library answers only for a device it opened: a handle no served port
  // carries is no device, as the real library says.
  static const std::set<std::string> kNoDevice = {"ILDInit", "ILDCleanUp", "ILDGetAPIFeatures",
                                                  "ILDSetAPIFeatures", "ILDGetVersion", "ILDOpenDeviceiSCSI"};
  // The names in the set are called without an opened device, so their handle is not looked up.
  // For other names a handle that belongs to no port ends the call here.
  if (kNoDevice.count(name) == 0 && port_by_handle(library_ports(*current_host()), handle) == nullptr)
    return kStatusDeviceNotFound;
  return 0;
}

void record_init(const char* path) {
  detail::JsonState state("ild_calls");
  state.data()["init_path"] = path != nullptr ? std::string(path) : std::string();
  state.save();
}

void features(std::uint32_t out[5]) {
  const IldDescription& d = current_host()->ild;
  out[0] = d.mask_active;
  out[1] = d.commanded1;
  out[2] = d.commanded2;
  out[3] = d.supported1;
  out[4] = d.supported2;
}

void command_features(std::uint32_t mask1, std::uint32_t mask2) {
  detail::JsonState state("ild_calls");
  // Replaces the masks commanded before; they are not combined.
  state.data()["commanded"] = {mask1, mask2};
  state.save();
}

std::uint32_t open_device(std::uint32_t instance, std::uint32_t* handle, std::uint8_t* info) {
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = nullptr;
  for (const Port& q : ports)
    if (q.instance == instance) p = &q;
  // Missing output pointers get the same answer as an unknown instance. A port the library is
  // described not to serve is refused here.
  if (p == nullptr || handle == nullptr || info == nullptr || !p->function->iscsi->ild_served)
    return kStatusDeviceNotFound;
  const IscsiFunction& fn = *p->function->iscsi;
  // info must hold 388 bytes. They are cleared first, so an absent MAC, or one described as zero,
  // leaves its six bytes at 0.
  std::memset(info, 0, 388);
  if (fn.mac && !fn.ild_zero_mac) std::memcpy(info, fn.mac->data(), 6);
  // A text as long as its field fills it without an end, as the library's
  // may; a longer one is cut to the field.
  auto put = [&](std::size_t at, std::size_t room, const std::string& t) {
    std::memcpy(info + at, t.data(), std::min(t.size(), room));
  };
  put(6, 16, p->adapter->serial);
  put(22, 32, p->adapter->model);
  put(60, 256, "/dev//" + fn.driver);
  put(316, 32, fn.os_device_name);
  // The instance goes into the record and the handle goes out separately; with a described handle
  // the two differ.
  info[348] = p->instance;
  info[349] = 0;
  zv::write_le<std::uint32_t>(std::span<std::uint8_t>(info, 388), 352, 50307);
  *handle = handle_of(*p);
  return 0;
}

std::uint32_t flash(std::uint32_t handle, bool set, std::uint32_t address, std::uint8_t* data, std::uint32_t length) {
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (p == nullptr) return kStatusDeviceNotFound;
  if (data == nullptr || length > kIntDataMax) return kStatusInvalidParameter;
  // A word without a known type byte is a raw flash address.
  const std::uint32_t type_byte = address >> 24;
  // An address below 0x1000000 has type byte 0, which has flash base 0, so it reaches the same
  // place through data_at. This branch takes words whose top byte is no type; the whole word is
  // then the address.
  if (!flash_base(*p, type_byte) && !known_type(type_byte) && type_byte != 0x83) {
    if (static_cast<std::uint64_t>(address) + length > flash_size(*p->adapter)) return kStatusInvalidParameter;
    if (set) {
      write_flash(*p->adapter, address, std::span<const std::uint8_t>(data, length));
    } else {
      std::vector<std::uint8_t> got = read_flash(*p->adapter, address, length);
      std::copy(got.begin(), got.end(), data);
    }
    return 0;
  }
  return data_at(*p, set, address, data, length);
}

std::uint32_t send_targets(std::uint32_t handle, std::uint32_t out_length, std::uint32_t* returned,
                           std::uint32_t* status, std::uint8_t* out, const std::uint8_t* request) {
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (p == nullptr) return kStatusDeviceNotFound;
  constexpr std::uint32_t kEntry = 304;
  constexpr std::size_t kPortalAt = 88;  // the request's entry at 40, its address at 48
  const auto targets = p->function->iscsi->send_targets_at(request != nullptr ? request + kPortalAt : nullptr);
  std::uint32_t written = 0;
  for (const auto& t : targets) {
    // Only whole entries are written: of three targets, 700 bytes take two, 608 bytes, since the
    // third would end at 912.
    if (out == nullptr || written + kEntry > out_length) break;
    std::uint8_t* e = out + written;
    std::memset(e, 0, kEntry);
    // Stops at 255, so the cleared last byte of the 256-byte name field ends the text.
    std::memcpy(e, t.name.data(), std::min<std::size_t>(t.name.size(), 255));
    std::span<std::uint8_t> es(e, kEntry);
    zv::write_le<std::uint16_t>(es, 256, 1);
    std::memcpy(e + 258, t.address.data(), 16);
    zv::write_le<std::uint16_t>(es, 274, t.type);
    zv::write_le<std::uint16_t>(es, 278, t.port);
    zv::write_le<std::uint16_t>(es, 280, 1);
    zv::write_le<std::uint32_t>(es, 284, 0x10000);
    std::memcpy(e + 288, "\x02\x5a\x1e\x00\x00\x01", 6);
    zv::write_le<std::uint32_t>(es, 296, 1);
    zv::write_le<std::uint32_t>(es, 300, 2);
    // The entry's pad bytes carry a marker a field-by-field copy leaves out.
    e[282] = e[283] = e[294] = e[295] = 0xAA;
    written += kEntry;
  }
  // Tells the size of the full list, whatever fitted: 912 for three targets. A caller can ask with
  // a null buffer, read the size and come again with enough room.
  if (returned != nullptr) *returned = static_cast<std::uint32_t>(targets.size()) * kEntry;
  if (status != nullptr) *status = 1;
  return 0;
}

std::uint32_t flash_ddb(std::uint32_t handle, bool set, std::uint32_t tid, std::uint8_t* slot) {
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (p == nullptr) return kStatusDeviceNotFound;
  if (slot == nullptr || tid >= ddb_slots(*p)) return kStatusInvalidParameter;
  // A slot is 512 bytes, so the number shifted by 9 is its offset: slot 3 is read with word
  // 0x8A000600. The largest, 511, gives 0x3FE00 and stays clear of the type byte. slot must hold
  // 512 bytes.
  return data_at(*p, set, 0x8A000000u | tid << 9, slot, 512);
}

std::uint32_t target_list(std::uint32_t handle, std::uint8_t* list) {
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (p == nullptr) return kStatusDeviceNotFound;
  if (list == nullptr) return kStatusInvalidParameter;
  std::uint32_t count = 0;
  // The list starts with the caller's count and has one flag byte per slot from offset 52, so it
  // must be 52 bytes longer than the count used. Flags past the port's last slot are left as they
  // were.
  zv::read_u32_le(std::span<const std::uint8_t>(list, 4), 0, count);
  // The caller says how many flags its list holds; the port has no more slots.
  count = std::min(count, ddb_slots(*p));
  std::uint8_t slot[512];
  for (std::uint32_t t = 0; t < count; ++t) {
    const std::uint32_t st = data_at(*p, false, 0x8A000000u | t << 9, slot, sizeof slot);
    if (st != 0) return st;
    // A slot is in use when its bytes 508 and 509 hold 0x34 and 0x90. A cleared slot has zeros
    // there and gives flag 0.
    list[52 + t] = slot[508] == 0x34 && slot[509] == 0x90 ? 1 : 0;
  }
  return 0;
}

std::string function_of(std::uint32_t handle) {
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  // A handle that no port carries gives an empty id, which callers can test for.
  return p != nullptr ? p->function->id : std::string();
}

std::uint32_t chip_info(std::uint32_t handle, std::uint8_t* out) {
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (out == nullptr) return kStatusInvalidParameter;
  // A handle that names no port keeps the zeroed answer every entry point gives.
  if (p == nullptr) return 0;
  std::span<std::uint8_t> o(out, 80);
  // The same record as Query sub-code 8 in answer(), field by field; a change to one belongs in
  // the other.
  std::memset(out, 0, 80);
  const PciFunction& f = *p->function;
  zv::write_le<std::uint16_t>(o, 0, f.vendor_id);
  zv::write_le<std::uint16_t>(o, 2, f.device_id);
  zv::write_le<std::uint16_t>(o, 4, f.sub_vendor_id);
  zv::write_le<std::uint16_t>(o, 6, f.sub_system_id);
  zv::write_le<std::uint16_t>(o, 8, f.iscsi->board_id);
  zv::write_le<std::uint16_t>(o, 10, f.iscsi->chip_revision);
  return 0;
}

std::uint32_t fact(std::uint32_t handle, const std::string& name, std::uint8_t* out) {
  static const std::pair<const char*, Fact> kNames[] = {
      {"ILDGetISCSIHBAPortal", Fact::portal}, {"ILDGetISCSIHBANode", Fact::node}, {"ILDGetDriverInfo", Fact::driver},
      {"ILDGetFWSysInfo", Fact::sysinfo},     {"ILDGetFWState", Fact::state},     {"ILDGetFWDetailInfo", Fact::detail}};
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (out == nullptr) return kStatusInvalidParameter;
  if (p == nullptr) return 0;
  // out must have the size fact_size gives for the record. A name that is not in the list leaves
  // out as it was, and the call still returns 0.
  for (const auto& [n, f] : kNames)
    if (name == n) fill_fact(*p, f, out);
  return 0;
}

std::uint32_t indexed(std::uint32_t handle, const std::string& name, std::uint32_t index, std::uint8_t* out) {
  // The numbers are the Query sub-codes for the same answers, so fill_indexed serves the library
  // and the driver alike. out must hold indexed_size bytes, as no length is passed.
  static const std::pair<const char*, std::uint32_t> kNames[] = {{"ILDGetISCSIDiscNode", 3},
                                                                 {"ILDGetISCSIHBADiscPortal", 4},
                                                                 {"ILDGetIPState", 9},
                                                                 {"ILDGetCurrentDDBIP", 10}};
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (out == nullptr) return kStatusInvalidParameter;
  if (p == nullptr) return 0;
  for (const auto& [n, code] : kNames)
    if (name == n) fill_indexed(*p, code, index, out);
  return 0;
}

std::uint32_t table(std::uint32_t handle, const std::string& name, std::uint32_t first, std::uint32_t size,
                    std::uint32_t* count, std::uint8_t* out) {
  // The numbers are places in kIpv6Tables. The ARP and connection-error tables are not listed,
  // since they are handled by name before the loop.
  static const std::pair<const char*, int> kNames[] = {{"ILDGetNeighborCache", 0},
                                                       {"ILDGetDestinationCache", 1},
                                                       {"ILDGetDefaultRouter", 2},
                                                       {"ILDGetLocalPrefixList", 3}};
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (out == nullptr) return kStatusInvalidParameter;
  if (p == nullptr) return 0;
  const IscsiFunction& fn = *p->function->iscsi;
  if (name == "ILDGetARPTable") {
    // size counts bytes while first counts entries, and this is the one table here that uses
    // first. A short buffer gets the entries that fit.
    fill_arp(fn, first, out, size);
    return 0;
  }
  if (name == "ILDGetConnErrorTable") {
    fill_conn_errors(fn, out, size);
    // count is filled for this table alone. It is the described count, which may differ from the
    // number of entries in the ring.
    if (count != nullptr) *count = fn.conn_error_count;
    return 0;
  }
  for (const auto& [n, t] : kNames) {
    if (name != n) continue;
    // An IPv6 table is given whole or not at all: the neighbor cache needs 5128 bytes.
    if (size < ipv6_answer_size(t)) return kStatusBufferTooSmall;
    fill_ipv6(fn, t, out);
  }
  return 0;
}

std::uint32_t statistics(std::uint32_t handle, std::uint8_t* out) {
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (out == nullptr) return kStatusInvalidParameter;
  if (p == nullptr) return kStatusDeviceNotFound;
  // The length follows from the device id, and no room is passed, so the caller must size its
  // buffer by the same rule. Unlike the reads above, an unknown handle is an error here.
  const std::size_t n = iscsi_stats_length(p->function->device_id);
  iscsi_stats_driver::fill(*p->function, n, out, static_cast<std::uint32_t>(n));
  return 0;
}

std::uint32_t set_nvram(std::uint32_t handle, std::uint32_t address, std::uint32_t count, const std::uint8_t* data) {
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (data == nullptr || count > kIntDataMax) return kStatusInvalidParameter;
  if (p == nullptr) return 0;  // as the read: a handle no port carries passes
  // The write is handed to the sessions and the described image stays as it is; nvram() and the
  // mailbox read find it through nvram_of. The function passed along supplies the image to build
  // on if it is needed.
  sessions::nvram_write(p->function->id, address, std::vector<std::uint8_t>(data, data + count),
                        [&] { return described_nvram(*p); });
  return 0;
}

std::uint32_t nvram(std::uint32_t handle, std::uint32_t address, std::uint32_t count, std::uint8_t* out) {
  auto host = current_host();
  std::vector<Port> ports = library_ports(*host);
  const Port* p = port_by_handle(ports, handle);
  if (out == nullptr) return kStatusInvalidParameter;
  if (p == nullptr) return 0;
  const std::vector<std::uint8_t> nv = nvram_of(*p);
  // Reads past the end of the image give zeros and no error. The sum is made in 64 bits, so a high
  // address does not wrap round to the start.
  for (std::uint32_t k = 0; k < count; ++k)
    out[k] = static_cast<std::uint64_t>(address) + k < nv.size() ? nv[address + k] : 0;
  return 0;
}

}  // namespace ild

namespace iscsi_restore {

void apply(const std::string& function, const std::uint8_t* request) {
  const std::shared_ptr<const Host> host = current_host();
  for (const Adapter& a : host->adapters)
    for (const PciFunction& f : a.functions)
      if (f.iscsi && f.id == function) {
        // The instance is given as 0 because the restore looks at the function, the adapter and
        // the port number alone. f must be the element of the adapter's list itself for the port
        // number to come out right. An id that no iSCSI function has changes nothing.
        restore_defaults(Port{&f, 0, &a, port_number_of(a, f)}, request);
        return;
      }
}

}  // namespace iscsi_restore

}  // namespace zvsim
