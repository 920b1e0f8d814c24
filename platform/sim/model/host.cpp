// Reads a host description. Each object kind has one reader; a reader
// takes every key it knows and the object then refuses any other, so a typo
// in a description fails instead of silently giving a default. This file
// reads the host, its adapters and what every function has; each driver
// kind's folder reads its part.

#include <pthread.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdio>
#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "reader.h"
#include "zv/host.h"
#include "zv/maker.h"
#include "zv/paths.h"
#include "zvsim/memories.h"
#include "zvsim/state.h"

namespace zvsim {
namespace detail {

// 2 MiB, what read_adapter falls back to when no flash_size is given and neither an image nor a
// profile supplies a size.
constexpr std::uint64_t kDefaultFlashSize = 0x200000;
// A description is a test fixture; a larger flash is a mistake in it.
constexpr std::uint64_t kMaxFlashSize = 0x10000000;

// The serial number names the adapter's files in the state directory.
bool safe_file_name(const std::string& s) {
  // Refusing a leading dot keeps out "." and "..", and the character list below has no slash, so
  // the serial stays a single name inside the directory. "A-1.b" passes; ".b" and "A/1" do not.
  if (s.empty() || s.size() > kNodeText || s[0] == '.') return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// A file the description names, relative to it; it must be a regular file.
std::string image_file(Obj& o, const char* key, const std::string& base_dir, std::uint64_t& size) {
  std::string name = o.text(key);
  // An absolute name, or any name when there is no base directory, is used as it stands; otherwise
  // "a.bin" under "/etc/sim" becomes "/etc/sim/a.bin". An empty name stays empty, and stat then
  // refuses it.
  std::string path = (name.empty() || name[0] == '/' || base_dir.empty()) ? name : base_dir + "/" + name;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) o.fail(key, "cannot read \"" + path + "\"");
  size = static_cast<std::uint64_t>(st.st_size);
  return path;
}

// An image file that must fit a memory of max bytes; empty when not given.
std::string memory_image(Obj& o, const char* key, const std::string& base_dir, std::size_t max) {
  if (!o.has(key)) return {};
  std::uint64_t size = 0;
  std::string path = image_file(o, key, base_dir, size);
  // A file of exactly max bytes still fits; a shorter one is accepted too, so a reader of the
  // image must not assume it fills the memory.
  if (size > max) o.fail(key, "larger than its memory's " + std::to_string(max) + " bytes");
  return path;
}

// "DDDD:BB:DD" (a slot) or "DDDD:BB:DD.F" (a function), hexadecimal.
bool parse_pci(const std::string& s, bool with_function, PciAddress& out) {
  unsigned domain = 0, bus = 0, device = 0, function = 0;
  char tail = 0;
  // The final %c is there to catch trailing text. "0000:05:00.1" converts four fields and passes,
  // while "0000:05:00.1x" converts five and fails the count below. In the same way a slot written
  // with a function, "0000:05:00.1", gives four instead of three and is refused.
  int n = with_function ? std::sscanf(s.c_str(), "%4x:%2x:%2x.%1x%c", &domain, &bus, &device, &function, &tail)
                        : std::sscanf(s.c_str(), "%4x:%2x:%2x%c", &domain, &bus, &device, &tail);
  // Two hexadecimal digits can reach 0xff and one can reach 0xf, but a PCI device number has five
  // bits and a function number three, so both need a range check. On failure out is left
  // untouched; for a slot the function stays 0.
  if (n != (with_function ? 4 : 3) || device > 0x1f || function > 7) return false;
  out = {static_cast<std::uint16_t>(domain), static_cast<std::uint8_t>(bus), static_cast<std::uint8_t>(device),
         static_cast<std::uint8_t>(function)};
  return true;
}

// Matches the exact lower-case word. An unknown word returns false and leaves out as it was, so
// the caller has to test the result.
bool parse_driver(const std::string& s, Driver& out) {
  static const std::map<std::string, Driver> kDrivers = {{"fc", Driver::fc}, {"nic", Driver::nic}, {"iscsi", Driver::iscsi}};
  auto it = kDrivers.find(s);
  if (it == kDrivers.end()) return false;
  out = it->second;
  return true;
}

// Each text is read with the value id already holds as its default. The limits here serve
// publish_identity, which later writes the same fields out as key=value lines.
void read_identity(Obj o, HostIdentity& id) {
  // At most what uname's fields hold, and one line each in the published file.
  auto field = [&o](const char* key, std::string& v) {
    // The size of one utsname field less its terminating NUL; sysname stands for all five texts.
    // On Linux the field is 65 bytes, which allows 64 characters.
    v = o.text(key, v, sizeof(utsname{}.sysname) - 1);
    // A line end inside a value would split it in the published file, and the rest would read as
    // an entry of its own.
    if (v.find_first_of("\r\n") != std::string::npos) o.fail(key, "contains a line end");
  };
  field("sysname", id.sysname);
  field("nodename", id.nodename);
  field("release", id.release);
  field("version", id.version);
  field("machine", id.machine);
  if (o.has("uptime")) id.uptime = o.number<std::uint64_t>("uptime");
  o.done();
}

// The table's header and entries must fit the flash; the library reads the
// table from one 4 KiB block.
constexpr std::size_t kFltHeaderBytes = 8;
constexpr std::size_t kFltEntryBytes = 16;
// With 8 header bytes and 16 for an entry, 255 regions take 4088 bytes and fit; 256 would take
// 4104 and are refused.
constexpr std::size_t kFltBlockBytes = 4096;

// Needs the final flash size, because both the regions and the table itself are checked against
// it. The caller must therefore settle flash_size before calling.
FlashLayout read_flash_layout(Obj o, std::uint64_t flash_size) {
  FlashLayout l;
  l.at = o.number<std::uint64_t>("at");
  for (Obj& r : o.objects("regions", true)) {
    FlashLayoutRegion region;
    region.code = r.number<std::uint8_t>("code");
    region.attributes = r.number("attributes", region.attributes);
    region.start = r.number<std::uint32_t>("start");
    region.size = r.number<std::uint32_t>("size");
    // Start is tested first so the subtraction cannot go below zero. Adding start and size instead
    // could wrap in 32 bits: 0xffffff00 + 0x200 gives 0x100, which would look as if it fitted. A
    // region that ends exactly at the end of the flash is accepted.
    if (region.start > flash_size || region.size > flash_size - region.start)
      r.fail("size", "the region runs past the adapter's flash");
    r.done();
    l.regions.push_back(region);
  }
  const std::size_t bytes = kFltHeaderBytes + kFltEntryBytes * l.regions.size();
  if (bytes > kFltBlockBytes) o.fail("regions", "more than a 4 KiB table holds");
  if (l.at > flash_size || bytes > flash_size - l.at) o.fail("at", "the table runs past the adapter's flash");
  o.done();
  return l;
}


// Builds one function from its own keys, falling back to the adapter's defaults in d. Index is its
// place among all the adapter's functions and fc_index its place among the Fibre Channel ones
// only. The adapter is still being filled in at this point, so a holds only the functions before
// this one.
PciFunction read_function(Obj o, const Adapter& a, const AdapterDefaults& d, std::size_t index,
                          std::uint16_t fc_index, const std::string& base_dir, bool& os_name_given) {
  PciFunction f;
  // The third function of adapter "A1" is "A1/2" by default. Uniqueness is checked in
  // read_adapter, which can see the other functions.
  f.id = o.text("id", a.serial + "/" + std::to_string(index));
  if (!parse_driver(o.text("driver"), f.driver)) o.fail("driver", "expected \"fc\", \"nic\" or \"iscsi\"");
  f.vendor_id = o.number("vendor", d.vendor_id);
  if (!d.device_id && !o.has("device")) o.fail("device", "missing (give it for the adapter or the function)");
  // The 0 cannot end up as the device by default: the check above has already refused a function
  // when neither it nor its adapter names one.
  f.device_id = o.number("device", d.device_id.value_or(0));
  f.sub_vendor_id = o.number("subsystem_vendor", d.sub_vendor_id);
  f.sub_system_id = o.number("subsystem", d.sub_system_id);
  // A full location on the function wins over the adapter's slot, so one function can sit
  // elsewhere than its siblings.
  if (o.has("pci")) {
    if (!parse_pci(o.text("pci"), true, f.address)) o.fail("pci", "expected a PCI function such as \"0000:05:00.1\"");
  } else if (d.slot_address) {
    f.address = *d.slot_address;
    // The function number follows the order of the list unless given: with slot 0000:05:00, index
    // 2 becomes 0000:05:00.2. A ninth function without a number of its own gets 8 and is refused
    // below.
    std::uint8_t fn = o.number<std::uint8_t>("function", static_cast<std::uint8_t>(index));
    if (fn > 7) o.fail("function", "a PCI function number is 0 to 7");
    f.address.function = fn;
  } else {
    o.fail("pci", "missing (give the adapter's slot or the function's own location)");
  }
  f.interface_name = o.text("interface", "");
  // Just one of fc, nic and iscsi is filled in, the one that matches driver; code that uses one of
  // them has to know the driver first. The last branch can only be iSCSI, since parse_driver
  // yields no fourth kind.
  if (f.driver == Driver::fc) {
    f.fc = read_fc_function(o, a, d, f, fc_index, base_dir, os_name_given);
  } else if (f.driver == Driver::nic) {
    f.nic = read_nic_function(o);
  } else {
    f.iscsi = read_iscsi_function(o);
  }
  // Must follow the driver's reader, which takes further keys from the same object; called
  // earlier, this would refuse them as unknown.
  o.done();
  return f;
}

// The family the composer lays the flash out for, and the versions it puts
// there: the family's unless "versions" pins them.
FlashProfile read_profile(Obj& o) {
  FlashProfile p;
  if (!family_from_name(o.text("profile"), p.family))
    o.fail("profile", "expected \"24xx\", \"25xx\", \"27xx\", \"28xx\", \"converged\", \"k7x\", \"birch\", "
                      "\"cedar\", \"nic\", \"iscsi40xx\" or \"iscsi_gen2\"");
  if (o.has("flash_image")) o.fail("profile", "give either a profile or a flash image");
  if (o.has("flash_layout")) o.fail("profile", "the profile lays out the flash; give no flash_layout");
  // The family's versions go in first, and each key below then passes the present value as its
  // default, so a description pins only the versions it names.
  p.versions = default_versions(p.family);
  Obj v = o.object("versions");
  FlashVersions& f = p.versions;
  f.firmware = v.version("firmware", f.firmware);
  f.bios = v.version("bios", f.bios);
  f.fcode = v.version("fcode", f.fcode);
  f.efi = v.version("efi", f.efi);
  f.mpi = v.version("mpi", f.mpi);
  f.pep = v.version("pep", f.pep);
  f.edc = v.version("edc", f.edc);
  // The multiboot package is the firmware's release unless pinned.
  f.multiboot = v.version("multiboot", f.firmware);
  f.multiboot_text = v.text("multiboot_text", "", 64);
  f.preload = v.version("preload", f.preload);
  f.serdes = v.version("serdes", f.serdes);
  f.pep_board = v.version("pep_board", f.pep_board);
  v.done();
  const std::string memo = o.text("memo", "");
  if (!memo.empty() && memo != "erased") o.fail("memo", "expected \"erased\"");
  // An absent memo and an empty one both mean not erased.
  p.memo_erased = memo == "erased";
  if (const json* change = o.get("personality_change")) {
    if (!change->is_boolean()) o.fail("personality_change", "expected true or false");
    p.personality_change = change->get<bool>();
  }
  p.omit_regions = o.numbers<std::uint8_t>("omit_regions");
  p.vpd_blank = o.numbers<std::uint8_t>("vpd_blank");
  if (const json* st = o.get("image_status")) {
    Obj sets(*st, o.field("image_status"), o.origin());
    // The order fixes the slots: image_status[0] is the primary's setting and [1] the secondary's.
    const char* names[2] = {"primary", "secondary"};
    for (int i = 0; i < 2; ++i) {
      const json* v = sets.get(names[i]);
      // A name left out keeps its slot as it was, so one side can be set without the other.
      if (v == nullptr) continue;
      FlashProfile::ImageStatusSetting x;
      using Kind = FlashProfile::ImageStatusSetting::Kind;
      if (v->is_string()) {
        const std::string word = v->get<std::string>();
        if (word != "invalid" && word != "erased") sets.fail(names[i], "expected \"invalid\", \"erased\" or an object");
        x.kind = word == "invalid" ? Kind::invalid : Kind::erased;
      } else {
        // The object form sets only mask and generation; kind keeps the default of its type.
        Obj h(*v, sets.field(names[i]), o.origin());
        x.mask = h.number<std::uint8_t>("mask");
        x.generation = h.number<std::uint16_t>("generation");
        h.done();
      }
      p.image_status[i] = x;
    }
    sets.done();
  }
  for (Obj& e : o.objects("extra_regions", false)) {
    FlashProfile::ExtraRegion x;
    x.code = e.number<std::uint8_t>("code");
    x.start = e.number<std::uint32_t>("start");
    x.size = e.number<std::uint32_t>("size");
    e.done();
    p.extra_regions.push_back(x);
  }
  return p;
}

// The first part is printed plain and the next two with at least two digits, so {9, 8, 3} becomes
// "9.08.03". The fourth part is not shown.
std::string firmware_text(const Version4& v) {
  char b[16];
  std::snprintf(b, sizeof b, "%u.%02u.%02u", v[0], v[1], v[2]);
  return b;
}

// The node answer reports what the composed flash holds unless the
// description pins it; the layout is the family's.
void settle_profile(Obj& o, Adapter& a, AdapterDefaults& d) {
  // Runs after the node defaults are filled from the adapter and before read_fc_node reads the
  // "node" keys. That order is what lets the description override the versions set here.
  const FlashVersions& v = a.profile->versions;
  // The device is 0 here when only the functions name theirs, as the functions have not been read
  // yet.
  a.flash_layout = family_layout(a.profile->family, d.device_id.value_or(0));
  if (a.flash_layout) {
    for (const FlashLayoutRegion& r : a.flash_layout->regions)
      if (r.start > a.flash_size || r.size > a.flash_size - r.start)
        o.fail("flash_size", "smaller than the profile's layout needs");
  }
  NodeData& n = d.node;
  n.flash_fw_version = {v.firmware[0], v.firmware[1], v.firmware[2], 0};
  n.flash_bios_version = {v.bios[0], v.bios[1], 0, 0};
  n.flash_fcode_version = {v.fcode[0], v.fcode[1], 0, 0};
  n.flash_efi_version = {v.efi[0], v.efi[1], 0, 0};
  n.flash_versions_valid = 0x7;
  // The running version is already filled when the adapter gives a firmware_version, and that one
  // is kept; the running firmware may thus differ from the one in flash.
  if (n.running_fw_version.empty()) n.running_fw_version = firmware_text(v.firmware);
  char boot[16];
  std::snprintf(boot, sizeof boot, "%u.%02u", v.bios[0], v.bios[1]);
  n.running_bootcode_version = boot;
  d.versions = v;
}

// Order matters throughout: the flash size comes before the layout that is checked against it, and
// the defaults are complete before the functions that use them. The adapter joins the host only at
// the end, so the searches through l.host.adapters see earlier adapters and never this one.
void read_adapter(Obj o, const std::string& base_dir, Loading& l) {
  Adapter a;
  a.serial = o.text("serial");
  if (!safe_file_name(a.serial))
    o.fail("serial", "use letters, digits, '.', '_' and '-' (not first), at most 127 characters");
  for (const Adapter& other : l.host.adapters)
    if (other.serial == a.serial) o.fail("serial", "\"" + a.serial + "\" is already another adapter's");
  a.model = o.text("model");
  if (a.model.size() > kNodeText) o.fail("model", "longer than 127 characters");
  a.manufacturer = o.text("manufacturer", "Zelvor", kNodeText);
  a.firmware_version = o.text("firmware_version", "", kNodeText);
  a.slot = o.number<std::uint16_t>("slot", 0);

  std::uint64_t image_size = 0;
  if (o.has("flash_image")) a.flash_image = image_file(o, "flash_image", base_dir, image_size);
  a.fru_image = memory_image(o, "fru_image", base_dir, kFruSize);
  a.fru_status = o.number<std::uint8_t>("fru_status", 0);
  if (o.has("profile")) a.profile = read_profile(o);
  if (o.has("edc")) a.edc = read_edc(o.object("edc"));
  if (o.has("edc_status")) a.edc_status = o.number<std::uint8_t>("edc_status");
  a.global_nvram_signature = o.text("global_nvram_signature", "", 4);
  if (!a.global_nvram_signature.empty() && a.global_nvram_signature.size() != 4)
    o.fail("global_nvram_signature", "expected four characters");
  // An image's own size comes first, then the profile's family size, then the fixed default. An
  // image file of 0 bytes counts as no image here. An explicit flash_size may exceed the image but
  // not be smaller.
  const std::uint64_t default_size =
      image_size != 0 ? image_size : a.profile ? family_flash_size(a.profile->family) : kDefaultFlashSize;
  a.flash_size = o.number<std::uint64_t>("flash_size", default_size);
  if (a.flash_size == 0 || a.flash_size > kMaxFlashSize) o.fail("flash_size", "expected 1 byte to 256 MiB");
  if (image_size > a.flash_size) o.fail("flash_image", "larger than the adapter's flash_size");
  if (o.has("flash_layout")) a.flash_layout = read_flash_layout(o.object("flash_layout"), a.flash_size);
  if (const json* w = o.get("bios_nvram_defaults"); w != nullptr) {
    if (!w->is_boolean()) o.fail("bios_nvram_defaults", "expected true or false");
    a.bios_nvram_defaults = w->get<bool>();
  }

  AdapterDefaults d;
  d.vendor_id = o.number("vendor", d.vendor_id);
  if (o.has("device")) d.device_id = o.number<std::uint16_t>("device");
  d.sub_vendor_id = o.number("subsystem_vendor", d.sub_vendor_id);
  d.sub_system_id = o.number("subsystem", d.sub_system_id);
  if (o.has("pci")) {
    PciAddress slot;
    if (!parse_pci(o.text("pci"), false, slot)) o.fail("pci", "expected a PCI slot such as \"0000:05:00\"");
    d.slot_address = slot;
  }
  std::vector<Obj> functions = o.objects("functions", true);
  if (functions.empty()) o.fail("functions", "an adapter has at least one PCI function");
  // Counted ahead of the main loop because every port reports the adapter's total, and the first
  // function is read before the others are known.
  std::uint16_t fc_functions = 0;
  for (Obj& f : functions) {
    const json* driver = f.get("driver");
    // Only peeks at the driver; a missing or mistyped value is passed over here and left for
    // read_function to report.
    if (driver != nullptr && driver->is_string() && *driver == "fc") ++fc_functions;
  }
  // What the adapter's Fibre Channel ports report unless the adapter's or the
  // function's "node" says otherwise.
  d.node.manufacturer = a.manufacturer;
  // The node is built in layers, each able to replace the one before: the adapter's own facts,
  // then the profile's versions, then the "node" object.
  d.node.model = a.model;
  d.node.serial_num = a.serial;
  d.node.running_fw_version = a.firmware_version;
  d.node.port_count = fc_functions;
  if (a.profile) settle_profile(o, a, d);
  read_fc_node(o.object("node"), d.node);

  std::vector<bool> os_names;
  std::uint16_t fc_index = 0;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    bool os_name = false;
    // Taken now because the function's object is moved away on the next line, yet the duplicate
    // message still needs its path.
    const std::string path = functions[i].field("id");
    a.functions.push_back(read_function(std::move(functions[i]), a, d, i, fc_index, base_dir, os_name));
    const std::string& id = a.functions.back().id;
    // The new function is already in the list and counts itself, so a clash within the adapter
    // shows as more than one. The loop below covers the earlier adapters, making ids unique across
    // the host, which function_by_id relies on.
    bool taken = std::count_if(a.functions.begin(), a.functions.end(),
                               [&](const PciFunction& f) { return f.id == id; }) > 1;
    for (const Adapter& other : l.host.adapters)
      for (const PciFunction& f : other.functions) taken = taken || f.id == id;
    if (taken) throw DescriptionError(l.host.origin + ": " + path + ": \"" + id + "\" is already another function's");
    // Only Fibre Channel functions advance it: for nic, fc, fc the two ports get 0 and 1 although
    // their places are 1 and 2.
    if (a.functions.back().driver == Driver::fc) ++fc_index;
    os_names.push_back(os_name);
  }
  o.done();
  if (a.profile) settle_layout(a);
  // Adapters and os_name_given grow together, so the same adapter and function indexes address
  // both. Adding to one alone would shift the flags onto the wrong functions.
  l.host.adapters.push_back(std::move(a));
  l.os_name_given.push_back(std::move(os_names));
}

// The driver kinds whose requests a fault may name; the management
// channels' callbacks are checked against their tables, the other drivers
// name theirs by text ("0x03/3", "ILDGetChipInfo").
constexpr const char* kFaultDrivers[] = {"fc", "cna", "nic", "iscsi", "ild"};

// A request as a number (a callback) or a text.
std::string request_text(Obj& o, const char* key) {
  // Gives one spelling for each request so that faults can be compared as text: the number 32
  // becomes "32". A text with a slash, such as "0x03/3", or one that starts with a letter is kept
  // as written. Negative numbers are refused.
  const json* v = o.get(key);
  // The next line dereferences v, so this depends on fail not returning, as do the other checks in
  // these readers.
  if (v == nullptr) o.fail(key, "missing");
  if (v->is_number_unsigned()) return std::to_string(v->get<std::uint64_t>());
  if (!v->is_string() || v->get<std::string>().empty()) o.fail(key, "expected a number or a text");
  std::string t = v->get<std::string>();
  // A callback may be written as a text too, decimal or hexadecimal.
  if (t.find('/') == std::string::npos && (std::isdigit(static_cast<unsigned char>(t[0])) != 0))
    return std::to_string(o.number<std::uint64_t>(key));
  return t;
}

// An entry either sets a channel's open error or adds one fault to the host's list; the two forms
// of naming the target both end in the same driver and request pair.
void read_fault(Obj o, Host& h) {
  // The older form names a management channel and its callback.
  const bool legacy = o.has("channel") || o.has("callback");
  if (legacy && (o.has("driver") || o.has("request")))
    o.fail_here("give either \"driver\" and \"request\" or \"channel\" and \"callback\"");
  const char* kind_key = legacy ? "channel" : "driver";
  const std::string kind = o.text(kind_key, "fc");
  Channel ch = Channel::fc;
  if ((legacy || o.has("open_error")) && !channel_from_name(kind, ch))
    o.fail(kind_key, "expected \"fc\" or \"cna\"");
  // Ends the entry without adding a fault. There is one value per channel, so a later entry for
  // the same channel replaces the earlier one.
  if (o.has("open_error")) {
    h.open_errors[static_cast<std::size_t>(ch)] = o.number<std::uint32_t>("open_error");
    o.done();
    return;
  }
  if (std::find(std::begin(kFaultDrivers), std::end(kFaultDrivers), kind) == std::end(kFaultDrivers))
    o.fail(kind_key, "expected one of \"fc\", \"cna\", \"nic\", \"iscsi\", \"ild\"");
  DescribedFault f;
  const char* request_key = legacy ? "callback" : "request";
  f.request = {kind, request_text(o, request_key)};
  if ((kind == "fc" || kind == "cna") && !known_fc_request(f.request))
    o.fail(request_key, "channel " + kind + " has no callback " + f.request.request);
  f.fault.after = o.number<std::uint32_t>("after", 0);
  f.fault.busy = o.number<std::uint32_t>("busy", 0);
  // Status and invoke_result are set only when given, which leaves an absent value distinct from
  // an explicit 0.
  if (o.has("status")) f.fault.status = o.number<std::uint32_t>("status");
  if (const json* w = o.get("with_answer"); w != nullptr) {
    if (!w->is_boolean()) o.fail("with_answer", "expected true or false");
    f.fault.with_answer = w->get<bool>();
  }
  if (o.has("invoke_result")) f.fault.invoke_result = o.number<std::uint32_t>("invoke_result");
  o.done();
  h.faults.push_back(f);
}


}  // namespace detail

using namespace detail;

// The pointer leads into the port's own list, so it lasts only as long as the port does and the
// list is not changed. The lookups below work the same way and also give null when nothing
// matches.
const LunData* RemotePort::lun(std::uint16_t n) const {
  for (const LunData& l : luns)
    if (l.lun == n) return &l;
  return nullptr;
}

const RemotePort* FcPort::remote_port(const Wwn& name) const {
  for (const RemotePort& r : remote_ports)
    if (r.wwpn == name) return &r;
  return nullptr;
}

// Joined by name: the port's fabric_name is compared with each fabric's, and the first match wins.
const Fabric* Host::fabric_of(const FcPort& p) const {
  for (const Fabric& f : fabrics)
    if (f.name == p.port.fabric_name) return &f;
  return nullptr;
}

const FcPort* Host::fc_port_by_host_no(std::uint64_t host_no) const {
  for (const FcPort& p : fc_ports)
    if (p.host_no == host_no) return &p;
  return nullptr;
}

// Compares the whole id, which by default is the serial, a slash and the function's place, such as
// "A1/0".
const PciFunction* Host::function_by_id(std::string_view id) const {
  for (const Adapter& a : adapters)
    for (const PciFunction& f : a.functions)
      if (f.id == id) return &f;
  return nullptr;
}

// The adapters are read first, since the iSCSI and Fibre Channel steps after them work on the host
// filled so far. The check for unknown top-level keys comes last, when every reader has taken its
// own.
Host parse_host(std::string_view text, const std::string& origin, const std::string& base_dir) {
  json root;
  try {
    // Parse errors are thrown and rethrown below with the origin, so the message names the
    // description at fault.
    root = json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
  } catch (const json::exception& e) {
    throw DescriptionError(origin + ": not valid JSON: " + e.what());
  }
  Loading l;
  l.host.origin = origin;
  Obj top(root, "", origin);
  for (Obj& a : top.objects("adapters", true)) read_adapter(std::move(a), base_dir, l);
  settle_iscsi_functions(l.host);
  read_fc_host(top, l);
  for (Obj& f : top.objects("faults", false)) read_fault(std::move(f), l.host);
  read_identity(top.object("identity"), l.host.identity);
  // Driver modules live under the release uname answers: the described one,
  // or the real machine's when the description leaves it empty.
  std::string release = l.host.identity.release;
  if (release.empty()) {
    struct utsname u{};
    if (::uname(&u) == 0) release = u.release;
  }
  read_host_files(top.object("files"), release, l.host.files);
  read_ild(top.object("ild"), l.host.ild);
  read_iscsi_portals(top, l.host.iscsi_portals);
  read_switches(top, l.host.switches);
  top.done();
  // A member of a local object is not moved by itself on return; without the explicit move the
  // whole host would be copied.
  return std::move(l.host);
}

Host load_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DescriptionError(path + ": cannot read the host description: " + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  std::string dir;
  auto slash = path.rfind('/');
  // Image names are taken relative to this directory. "/a/h.json" gives "/a" and "/h.json" gives
  // "/", while a bare "h.json" leaves it empty, so its images are looked up from the working
  // directory.
  if (slash != std::string::npos) dir = path.substr(0, slash == 0 ? 1 : slash);
  return parse_host(s.str(), path, dir);
}

namespace {

// The host's lock is held across a fork, so a child forked while another
// thread (a library's event poll) was inside finds it free and the host
// whole, instead of waiting for ever on a thread it does not have. The
// thread that forks from inside the lock keeps it in both processes.
std::mutex g_host_mutex;
// Tells the fork handler that the forking thread is the one inside the lock. The mutex is not
// recursive, so locking it again from that thread would be undefined, typically a hang.
thread_local bool t_holding_host = false;
// Carries the choice made before the fork to the handler after it, so that only a lock taken for
// the fork is released.
bool g_locked_for_fork = false;

void lock_for_fork() {
  g_locked_for_fork = !t_holding_host;
  if (g_locked_for_fork) g_host_mutex.lock();
}

// Runs in the parent and in the child, each of which has its own copy of the mutex to release.
void unlock_after_fork() {
  if (g_locked_for_fork) g_host_mutex.unlock();
  g_locked_for_fork = false;
}

struct HostLock {
  HostLock() {
    // A function-local static registers the handlers once per process, before the first lock is
    // taken; registering on every lock would make them run several times per fork and lock the
    // mutex twice.
    static const int registered = pthread_atfork(lock_for_fork, unlock_after_fork, unlock_after_fork);
    (void)registered;
    g_host_mutex.lock();
    t_holding_host = true;
  }
  ~HostLock() {
    t_holding_host = false;
    g_host_mutex.unlock();
  }
  // A copy would release the mutex a second time.
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
};

}  // namespace

// Returns the host for the present environment, reparsing only when the description changes. The
// statics are read and written under the lock. Callers share ownership, so a host they hold stays
// valid after a later call has replaced the cached one.
std::shared_ptr<const Host> current_host() {
  static std::shared_ptr<const Host> cached;
  static std::string cached_key;
  static std::string published_to;
  static std::string files_laid_for;

  const char* env = std::getenv("ZV_SIM_HOST");
  std::string path = env != nullptr ? env : "";
  // An unset variable and an empty one both select the built-in demo host, whose key never
  // changes.
  std::string key = "demo";
  if (!path.empty()) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
      throw DescriptionError(path + ": cannot read the host description: " + std::strerror(errno));
    // A rewritten file gets a new time, size or inode.
    key = path + "|" + std::to_string(st.st_ino) + "|" + std::to_string(st.st_size) + "|" +
          std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  // The identity goes to the state directory in use, which may change too.
  std::string identity_path = zv::host_identity_path();
  const HostLock lock;
  if (!cached || key != cached_key) {
    // If parsing throws, the old host and its key stay in place, so the next call finds the key
    // still different and tries again.
    cached = std::make_shared<const Host>(path.empty() ? parse_host(demo_host_text(), "demo host", "")
                                                       : load_host_file(path));
    cached_key = key;
    // A new host must be published and its files laid again even when the paths are unchanged;
    // clearing both records forces that below.
    published_to.clear();
    files_laid_for.clear();
  }
  if (identity_path != published_to) {
    publish_identity(cached->identity);
    // Recorded only after publishing succeeded, so a failure is retried on the next call; the
    // files' key below is handled likewise.
    published_to = identity_path;
  }
  // The files go under the system root in use; the record of what was laid
  // goes to the state directory, whose path the identity's names.
  const std::string files_key = identity_path + "|" + zv::sysroot();
  if (files_key != files_laid_for) {
    lay_host_files(*cached);
    files_laid_for = files_key;
  }
  return cached;
}

void publish_identity(const HostIdentity& id) {
  std::string text;
  auto line = [&text](const char* key, const std::string& v) {
    // Empty fields are left out rather than written as a bare "release=", so a reader can tell
    // that the description did not set them.
    if (!v.empty()) text += std::string(key) + "=" + v + "\n";
  };
  line("sysname", id.sysname);
  line("nodename", id.nodename);
  line("release", id.release);
  line("version", id.version);
  line("machine", id.machine);
  if (id.uptime) line("uptime", std::to_string(*id.uptime));
  state_dir();  // made when missing
  replace_file(zv::host_identity_path(),
               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zvsim
