// Reads the host's "files": each kind of file from its readable parts, into
// the bytes laid under the system root. Every path is checked here, so a bad
// one is refused with the field that names it.
#include <algorithm>
#include <map>

#include "reader.h"
#include "zvsim/host_files.h"

namespace zvsim::detail {
namespace {

// Module, driver and script names become one part of a path.
bool safe_name(const std::string& s, std::size_t max) {
  // Refusing a leading dot rules out "." and ".." as well as hidden names. A slash is not among
  // the characters below, so a name cannot add a folder or climb out of one.
  if (s.empty() || s.size() > max || s[0] == '.' || s[0] == '-') return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    // Plain ranges instead of isalnum keep the locale out of it, and a byte above 127, negative
    // where char is signed, simply fails the test.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// An empty def means the field has no fallback. A default given by the caller goes through the
// same check as a written name.
std::string name(Obj& o, const char* key, std::size_t max, const std::string& def = {}) {
  std::string s = def.empty() ? o.text(key) : o.text(key, def);
  if (!safe_name(s, max))
    o.fail(key, "use letters, digits, '.', '_' and '-' (not first), at most " + std::to_string(max) + " characters");
  return s;
}

// Keeps the order given and lets repeats through; the range needs its own check because the 16-bit
// type would hold up to 65535.
std::vector<std::uint16_t> luns(Obj& o, const char* key) {
  std::vector<std::uint16_t> out = o.numbers<std::uint16_t>(key);
  for (std::uint16_t l : out)
    if (l > 4095) o.fail(key, "a LUN is 0 to 4095");
  return out;
}

// Slots are unique within a binding. Since slot falls back to 0, two adapters that both leave it
// out clash, and the second is refused.
std::vector<BoundAdapter> read_binding(Obj& o, const char* key) {
  std::vector<BoundAdapter> out;
  for (Obj& a : o.objects(key, false)) {
    BoundAdapter b;
    b.slot = a.number<std::uint32_t>("slot", 0);
    if (b.slot > 31) a.fail("slot", "an adapter slot is 0 to 31");
    // A plain scan is enough: with unique slots of 0 to 31, out never holds more than 32 adapters.
    for (const BoundAdapter& other : out)
      if (other.slot == b.slot) a.fail("slot", "slot " + std::to_string(b.slot) + " is bound already");
    b.adapter_port = a.hex_bytes("adapter_port", std::array<std::uint8_t, 8>{}, true);
    for (Obj& t : a.objects("targets", false)) {
      BoundTarget bt;
      bt.target = t.number<std::uint32_t>("target");
      bt.device = t.number<std::uint32_t>("device", 0);
      bt.node = t.hex_bytes("node", bt.node, false);
      bt.port = t.hex_bytes("port", bt.port, true);
      // Split high byte first, so 0x010200 becomes 01 02 00. Without the field, port_id keeps the
      // value BoundTarget starts with.
      if (t.has("port_id")) {
        const std::uint32_t id = t.number<std::uint32_t>("port_id");
        if (id > 0xFFFFFF) t.fail("port_id", "a port ID is 24 bits");
        bt.port_id = {static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 8),
                      static_cast<std::uint8_t>(id)};
      }
      bt.control = t.number<std::uint8_t>("control", 0);
      bt.preferred = luns(t, "preferred");
      bt.disabled = luns(t, "disabled");
      t.done();
      b.targets.push_back(std::move(bt));
    }
    a.done();
    out.push_back(std::move(b));
  }
  return out;
}

// The driver's configuration text, as it stands or from a binding.
std::optional<std::string> config_text(Obj& o, const char* text_key) {
  // Giving both is refused rather than letting one win silently. The empty result means neither
  // was given, and the callers differ on it: read_driver_conf refuses, while read_driver_module
  // leaves out the OPTIONS entry. A text that is present but empty still counts as given.
  if (o.has(text_key) && o.has("binding")) o.fail("binding", std::string("give either \"") + text_key + "\" or a binding");
  if (o.has("binding")) return binding_text(read_binding(o, "binding"));
  if (o.has(text_key)) return o.text(text_key);
  return std::nullopt;
}

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Gathers the files of one description into the caller's list and refuses a path laid twice. One
// object has to serve all the readers, since that is how a clash between kinds is found, such as a
// text file at /etc/zva4xxx.conf beside a driver_conf for zva4xxx. It holds a reference to the
// list, which must outlive it.
class Laying {
 public:
  explicit Laying(std::vector<HostFile>& out) : out_(out) {}

  // A file at a system path, checked; key names the field the path came from.
  void add(Obj& o, const char* key, const std::string& path, std::vector<std::uint8_t> content,
           std::uint32_t mode = 0644) {
    const std::string why = refuse_host_path(path);
    if (!why.empty()) o.fail(key, "\"" + path + "\": " + why);
    // emplace leaves an existing entry alone, so on a clash it->second still names the field that
    // laid the path first.
    auto [it, fresh] = owners_.emplace(path, o.field(key));
    if (!fresh) o.fail(key, "\"" + path + "\" is laid already by " + it->second);
    out_.push_back({path, std::move(content), mode});
  }

 private:
  std::vector<HostFile>& out_;
  std::map<std::string, std::string> owners_;
};

// A module configuration file: lines as they stand, or a module's options
// line from its options and binding.
void read_module_options(Obj o, Laying& l) {
  const std::string path = o.text("path");
  std::string text;
  const json& lines = o.list("lines");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].is_string()) {
      const std::string line = lines[i].get<std::string>();
      // The length of 2 is needed to search for the NUL too; built from the bare literal, the
      // string would end before it.
      if (line.find_first_of(std::string("\n\0", 2)) != std::string::npos)
        o.fail("lines", "line " + std::to_string(i) + " holds a line end or a NUL");
      text += line + "\n";
      continue;
    }
    // The index goes into the field name so that an error points at the entry, as in lines[2].
    Obj m(lines[i], o.field("lines") + "[" + std::to_string(i) + "]", o.origin());
    std::string line = "options " + name(m, "module", 63);
    // Options may be one string or a list of words: module zva2xxx with the words a=1 and b=2
    // gives "options zva2xxx a=1 b=2". An empty string adds nothing, not even the space.
    if (const json* opts = m.get("options"); opts != nullptr) {
      if (opts->is_string()) {
        if (!opts->get<std::string>().empty()) line += " " + opts->get<std::string>();
      } else {
        for (const std::string& word : m.texts("options", 4096)) line += " " + word;
      }
      // One search after the words are joined covers both forms; a line end here would start a
      // second configuration line.
      if (line.find('\n') != std::string::npos) m.fail("options", "holds a line end");
    }
    if (m.has("binding")) line += " zv2xopts=" + binding_text(read_binding(m, "binding"));
    text += line;
    text += "\n";
    m.done();
  }
  l.add(o, "path", path, bytes(text));
  o.done();
}

// The per-module file "/etc/<module>.conf" with the configuration text.
void read_driver_conf(Obj o, Laying& l) {
  const std::string module = name(o, "module", 63);
  std::optional<std::string> text = config_text(o, "text");
  // The code relies on this call not returning, because text is dereferenced right after it.
  if (!text) o.fail_here("give \"text\" or a binding");
  // Only text made from a binding gets a line end; text given by hand is laid byte for byte.
  if (o.has("binding")) *text += "\n";
  l.add(o, "module", "/etc/" + module + ".conf", bytes(*text));
  o.done();
}

// The result is relative to /lib/modules/<release>/, so it must not start with a slash. Any module
// other than the two named gets the .o form, for example kernel/drivers/scsi/foo_conf.o.
std::string default_module_file(const std::string& module) {
  if (module == "zva2xxx") return "kernel/drivers/scsi/zva2xxx/zva2xxx_conf.ko";
  if (module == "zva4xxx") return "kernel/drivers/scsi/zva4xxx/zva4xxx.ko";
  return "kernel/drivers/scsi/" + module + "_conf.o";
}

// 67108864 bytes; applied separately to the table's offset, to each entry's room and to the size
// field.
constexpr std::uint64_t kMaxModuleBytes = 64u << 20;
constexpr std::uint32_t kDefaultRoom = 4096;

// A driver module file under /lib/modules/<release>/: its strings and the
// option table the driver reads its configuration text from.
void read_driver_module(Obj o, const std::string& release, Laying& l) {
  const std::string module = name(o, "module", 63);
  const std::string file = o.text("file", default_module_file(module));
  // The release becomes one folder of the path, so it may not be empty, hold a slash or be a dot
  // name. It comes from outside this object, which is why the error is put on "module".
  if (release.empty() || release.find('/') != std::string::npos || release == "." || release == "..")
    o.fail("module", "the host's release \"" + release + "\" cannot name a folder of /lib/modules");
  ModuleFile m;
  m.strings = o.texts("strings", 1024);
  for (const std::string& s : m.strings)
    if (s.empty()) o.fail("strings", "an empty text");
  if (o.has("table")) {
    Obj t = o.object("table");
    const std::string identity = t.text("identity", module + "_conf", 15);
    std::vector<TableEntry> entries;
    if (std::optional<std::string> options = config_text(t, "options")) {
      if (t.has("binding")) *options += "\n";
      // Clamped before the cast so that a huge text cannot wrap round to a small 32-bit number;
      // one past the limit is still refused below. A 10-byte text gets the default room of 4096, a
      // 5000-byte text gets 5001.
      const auto fits = static_cast<std::uint32_t>(std::min<std::size_t>(options->size() + 1, kMaxModuleBytes + 1));
      entries.push_back({"OPTIONS", *options, t.number<std::uint32_t>("room", std::max(kDefaultRoom, fits))});
      if (entries.back().room < options->size() + 1)
        t.fail("room", "smaller than the options text and its NUL (" + std::to_string(options->size() + 1) + ")");
    }
    for (Obj& e : t.objects("entries", false)) {
      TableEntry entry{e.text("name", "", 15), e.text("value", ""), 0};
      if (entry.name.empty()) e.fail("name", "missing or empty");
      // The default is an exact fit with the NUL, so "abc" takes 4 bytes.
      entry.room = e.number<std::uint32_t>("room", static_cast<std::uint32_t>(entry.value.size() + 1));
      if (entry.room < entry.value.size() + 1) e.fail("room", "smaller than the value and its NUL");
      if (entry.room > kMaxModuleBytes) e.fail("room", "larger than 64 MiB");
      e.done();
      entries.push_back(std::move(entry));
    }
    // Only the first entry needs this test. OPTIONS, when present, is pushed first and has not
    // been held to the limit yet; the others were checked in the loop.
    if (!entries.empty() && entries.front().room > kMaxModuleBytes) t.fail("room", "larger than 64 MiB");
    // Rounds up to a multiple of 16: strings ending at 37 put the table at 48, and strings ending
    // at 32 leave it at 32. A given "at" need not be aligned, but may not fall before the end of
    // the strings.
    const std::uint64_t after_strings = (strings_end(m.strings) + 15) / 16 * 16;
    m.table_at = t.number<std::uint64_t>("at", after_strings);
    if (m.table_at < strings_end(m.strings)) t.fail("at", "inside the module's strings");
    if (m.table_at > kMaxModuleBytes) t.fail("at", "beyond 64 MiB");
    m.table = option_table(identity, entries);
    t.done();
  }
  m.size = o.number<std::uint64_t>("size", 0);
  if (m.size > kMaxModuleBytes) o.fail("size", "larger than 64 MiB");
  const std::string path = "/lib/modules/" + release + "/" + file;
  if (file.empty() || file[0] == '/') o.fail("file", "expected a path under /lib/modules/<release>/");
  // When the path came from the default, the module name is the field to blame for a bad or
  // repeated path.
  l.add(o, o.has("file") ? "file" : "module", path, module_file(m));
  o.done();
}

void read_release(Obj o, Laying& l) {
  const std::string form = o.text("form");
  // The empty default lets a missing line and an empty one share the error below.
  const std::string line = o.text("line", "", 127);
  if (line.empty()) o.fail("line", "missing or empty");
  if (line.find('\n') != std::string::npos) o.fail("line", "holds a line end");
  if (form == "redhat") {
    l.add(o, "form", "/etc/redhat-release", bytes(line + "\n"));
  } else if (form == "suse") {
    std::string text = line + "\n";
    // Written in this order whatever the order in the description, and either may be absent. The
    // label is picked by the key's first letter, so version "11" gives "VERSION = 11"; another key
    // would need its own label.
    for (const char* key : {"version", "patchlevel"}) {
      if (!o.has(key)) continue;
      const std::string v = o.text(key, "", 63);
      if (v.find('\n') != std::string::npos) o.fail(key, "holds a line end");
      text += std::string(key[0] == 'v' ? "VERSION = " : "PATCHLEVEL = ") + v + "\n";
    }
    l.add(o, "form", "/etc/SuSE-release", bytes(text));
  } else {
    o.fail("form", "expected \"redhat\" or \"suse\"");
  }
  o.done();
}

void read_char_device(Obj o, Laying& l) {
  const std::string driver = name(o, "driver", 63);
  const std::uint32_t major = o.number<std::uint32_t>("major");
  const std::uint32_t minor = o.number<std::uint32_t>("minor", 0);
  // Major 253 without a minor gives "253:0" and a line end.
  const std::string dev = std::to_string(major) + ":" + std::to_string(minor) + "\n";
  l.add(o, "driver", "/sys/class/" + driver + "/" + driver + "/dev", bytes(dev));
  o.done();
}

void read_scsi_host(Obj o, Laying& l) {
  const std::uint32_t host = o.number<std::uint32_t>("host");
  // Without fw_dump the file is still laid, but empty.
  l.add(o, "host", "/sys/class/scsi_host/host" + std::to_string(host) + "/device/fw_dump",
        bytes(o.text("fw_dump", "")));
  o.done();
}

void read_udev_script(Obj o, Laying& l) {
  const std::string script = name(o, "name", 127);
  const std::string text = o.text("text", "#!/bin/sh\n# Saves the firmware dump of the adapter the event names.\n");
  // Laid with 0755 because a script has to be executable, unlike the 0644 that add uses by
  // default.
  l.add(o, "name", "/lib/udev/" + script, bytes(text), 0755);
  o.done();
}

void read_dump(Obj o, Laying& l) {
  const std::string driver = name(o, "driver", 63, "zva4xxx");
  const std::uint32_t host = o.number<std::uint32_t>("host");
  if (host > 10000) o.fail("host", "a host number is 0 to 10000");
  const std::string stamp = name(o, "stamp", 63, "0");
  const std::string text =
      o.text("text", driver + " firmware dump of host" + std::to_string(host) + ", " + stamp + "\n");
  const std::string path = "/opt/Zelvor_Corporation/FW_Dumps/" + driver + "_fw_dump_" + std::to_string(host) +
                           "_" + stamp + ".bin.gz";
  const std::vector<std::uint8_t> raw = bytes(text);
  l.add(o, "host", path, gzip_stored(raw));
  o.done();
}

void read_text_file(Obj o, Laying& l) {
  const std::string path = o.text("path");
  const std::string text = o.text("text", "");
  const std::uint32_t mode = o.number<std::uint32_t>("mode", 0644);
  // The limit keeps out the setuid, setgid and sticky bits. As a plain decimal number, 0644 is 420
  // and the largest mode is 511.
  if (mode > 0777) o.fail("mode", "expected permission bits, 0 to 0777");
  l.add(o, "path", path, bytes(text), mode);
  o.done();
}

}  // namespace

// Files are added kind by kind in the order below, not in the order of the description. The
// free-form text files come last, so when one shares a path with a generated file, the error falls
// on the text entry and names the generated one as the owner.
void read_host_files(Obj o, const std::string& release, std::vector<HostFile>& out) {
  Laying l(out);
  for (Obj& f : o.objects("module_options", false)) read_module_options(std::move(f), l);
  for (Obj& f : o.objects("driver_conf", false)) read_driver_conf(std::move(f), l);
  for (Obj& f : o.objects("driver_modules", false)) read_driver_module(std::move(f), release, l);
  if (o.has("release")) read_release(o.object("release"), l);
  for (Obj& f : o.objects("char_devices", false)) read_char_device(std::move(f), l);
  for (Obj& f : o.objects("scsi_hosts", false)) read_scsi_host(std::move(f), l);
  for (Obj& f : o.objects("udev_scripts", false)) read_udev_script(std::move(f), l);
  for (Obj& f : o.objects("dumps", false)) read_dump(std::move(f), l);
  for (Obj& f : o.objects("text", false)) read_text_file(std::move(f), l);
  o.done();
}

}  // namespace zvsim::detail
