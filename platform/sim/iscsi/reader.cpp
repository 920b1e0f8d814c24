// Reads the iSCSI part of a function.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "reader.h"

namespace zvsim::detail {

namespace {

// Reads two digits per byte, so "0aff" becomes 0x0A, 0xFF. An absent key gives an empty vector.
// The even length is checked first so that each step of the loop has a full pair, and the limit of
// 256 bytes means 512 digits.
std::vector<std::uint8_t> hex_text(Obj& o, const char* key) {
  std::vector<std::uint8_t> bytes;
  const std::string h = o.text(key, "");
  if (h.size() % 2 != 0) o.fail(key, "expected pairs of hexadecimal digits");
  for (std::size_t k = 0; k < h.size(); k += 2) {
    unsigned v = 0;
    if (std::sscanf(h.substr(k, 2).c_str(), "%2x", &v) != 1) o.fail(key, "expected hexadecimal digits");
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  if (bytes.size() > 256) o.fail(key, "at most 256 bytes");
  return bytes;
}

// Takes the object by value and closes it itself. The copies keep the order of the description.
// Fields guarded by has or get are assigned only when their key is present, so otherwise d keeps
// what it held before.
void read_iscsi_dcbx(Obj o, IscsiDcbx& d) {
  d.control1 = o.number<std::uint32_t>("control1", 0);
  d.control2 = o.number<std::uint32_t>("control2", 0);
  for (Obj& c : o.objects("copies", false)) {
    IscsiDcbx::Copy copy;
    copy.app = hex_text(c, "app");
    copy.pfc = hex_text(c, "pfc");
    copy.pg = hex_text(c, "pg");
    copy.all = hex_text(c, "all");
    c.done();
    d.copies.push_back(std::move(copy));
  }
  if (const auto* z = o.get("swapped")) {
    if (!z->is_boolean()) o.fail("swapped", "expected true or false");
    d.swapped = z->get<bool>();
  }
  if (o.has("reply_length")) d.reply_length = o.number<std::uint32_t>("reply_length", 0);
  d.mailbox_status = o.number<std::uint32_t>("mailbox_status", d.mailbox_status);
  if (o.has("control_status")) d.control_status = o.number<std::uint32_t>("control_status", 0);
  o.done();
}

// Fills a fixed array from a list that must have exactly N numbers; an absent key leaves the array
// untouched. The copy relies on fail not returning, since a shorter list would be read past its
// end.
template <std::size_t N>
void numbers_into(Obj& o, const char* key, std::array<std::uint16_t, N>& out) {
  if (!o.has(key)) return;
  const std::vector<std::uint16_t> v = o.numbers<std::uint16_t>(key);
  if (v.size() != N) o.fail(key, N == 2 ? "expected two numbers" : "expected four numbers");
  for (std::size_t k = 0; k < N; ++k) out[k] = v[k];
}

bool parse_ipv4(const std::string& text, std::array<std::uint8_t, 4>& out) {
  unsigned a[4] = {0, 0, 0, 0};
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) != 4) return false;
  for (int k = 0; k < 4; ++k) {
    if (a[k] > 255) return false;
    out[k] = static_cast<std::uint8_t>(a[k]);
  }
  return true;
}

// Reads the tables the function reports: valid IPv6 slots, ARP entries and the connection error
// ring. Each is optional, and an absent one stays as the defaults left it.
void read_tables(Obj& o, IscsiFunction& i) {
  if (o.has("ipv6_tables")) {
    Obj t = o.object("ipv6_tables");
    const char* names[4] = {"neighbor", "destination", "router", "prefix"};
    // The sizes pair with the names by position, and the same index picks the list in ipv6_valid,
    // so the three must stay in one order. Slots count from 0: 127 is the last neighbor, 4 the
    // last prefix.
    const std::uint16_t slots[4] = {128, 128, 3, 5};
    for (int k = 0; k < 4; ++k) {
      for (std::uint16_t s : t.numbers<std::uint16_t>(names[k])) {
        if (s >= slots[k]) t.fail(names[k], "a slot past the table");
        i.ipv6_valid[k].push_back(s);
      }
    }
    t.done();
  }
  for (Obj& a : o.objects("arp", false)) {
    IscsiFunction::Arp e;
    if (!parse_ipv4(a.text("address"), e.address)) a.fail("address", "expected an IPv4 address such as \"10.0.0.5\"");
    e.mac = a.hex_bytes("mac", std::array<std::uint8_t, 6>{}, false);
    e.state = a.number<std::uint8_t>("state", 0);
    if (const auto* v = a.get("valid")) {
      if (!v->is_boolean()) a.fail("valid", "expected true or false");
      e.valid = v->get<bool>();
    }
    a.done();
    i.arp.push_back(e);
  }
  // Generated entries come on top of the described ones and share the table's 512 places: with 3
  // described, 509 may be generated and 510 are refused.
  i.arp_generated = o.number<std::uint32_t>("arp_generated", 0);
  if (const auto* b = o.get("broken_second_image")) {
    if (!b->is_boolean()) o.fail("broken_second_image", "expected true or false");
    i.broken_second_image = b->get<bool>();
  }
  if (i.arp.size() + i.arp_generated > 512) o.fail("arp_generated", "the ARP table holds at most 512 entries");
  if (o.has("conn_errors")) {
    Obj c = o.object("conn_errors");
    // The count is read on its own and not compared with the number of entries listed.
    i.conn_error_count = c.number<std::uint32_t>("count", 0);
    for (Obj& e : c.objects("entries", false)) {
      std::array<std::uint32_t, 7> w{};
      // The array follows this order and not the numeric one: "w14" goes to index 4 and "w12" to
      // index 5. Code that reads conn_errors depends on these positions.
      const char* keys[7] = {"w0", "w4", "w8", "w10", "w14", "w12", "w16"};
      for (int k = 0; k < 7; ++k) w[k] = e.number<std::uint32_t>(keys[k], 0);
      e.done();
      i.conn_errors.push_back(w);
    }
    if (i.conn_errors.size() > 100) c.fail("entries", "the ring holds 100 entries");
    c.done();
  }
}

// Reads the plain values the function reports about itself. It must leave host_no and device_name
// unset when they are not described, because settle_iscsi_functions fills in just the unset ones.
void read_facts(Obj& o, IscsiFunction& i) {
  const std::string ip = o.text("ip_address", "");
  // An empty text counts as absent here, so the address keeps its default instead of failing to
  // parse.
  if (!ip.empty()) {
    unsigned a[4] = {0, 0, 0, 0};
    if (std::sscanf(ip.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) != 4 || a[0] > 255 || a[1] > 255 ||
        a[2] > 255 || a[3] > 255)
      o.fail("ip_address", "expected an IPv4 address such as \"10.0.0.5\"");
    for (int k = 0; k < 4; ++k) i.ip_address[k] = static_cast<std::uint8_t>(a[k]);
  }
  i.ip_type = o.number<std::uint16_t>("ip_type", 0);
  i.option_rom_version = o.text("option_rom_version", "", 127);
  i.portal_type = o.number<std::uint16_t>("portal_type", 0);
  i.driver_attr = o.number<std::uint32_t>("driver_attr", 0);
  i.fw_attr = o.number<std::uint32_t>("fw_attr", 0);
  // Passing the field's own value as the fallback keeps the model's default when the key is
  // missing.
  i.driver_version = o.text("driver_version", i.driver_version, 127);
  // A driver may fill its answer's text fields whole, with no terminator.
  if (o.has("device_name")) i.device_name = o.text("device_name", "", 128);
  if (o.has("host_no")) {
    // Uniqueness cannot be checked here, where one function is seen at a time;
    // settle_iscsi_functions does that over the whole host.
    const std::uint32_t n = o.number<std::uint32_t>("host_no");
    if (n > 10000) o.fail("host_no", "a host number is 0 to 10000");
    i.host_no = n;
  }
  i.port_number = o.number<std::uint16_t>("port_number", 0);
  i.iscsi_name = o.text("iscsi_name", "", 256);
  i.alias = o.text("alias", "", 32);
  // Takes the object as a parameter because the iSNS server's address is read from the nested
  // object, and a failure should be reported against that one.
  auto address = [&](Obj& from, const char* key) {
    std::array<std::uint8_t, 4> a{};
    if (!parse_ipv4(from.text(key), a)) from.fail(key, "expected an IPv4 address such as \"10.0.0.5\"");
    return a;
  };
  if (o.has("subnet_mask")) i.subnet_mask = address(o, "subnet_mask");
  if (o.has("gateway")) i.gateway = address(o, "gateway");
  if (o.has("isns")) {
    Obj s = o.object("isns");
    // Built aside and assigned once it is complete, so i.isns is touched only when the description
    // has the key.
    IscsiFunction::Isns n;
    n.server = address(s, "server");
    n.port = s.number<std::uint16_t>("port", n.port);
    if (const auto* e = s.get("enabled")) {
      if (!e->is_boolean()) s.fail("enabled", "expected true or false");
      n.enabled = e->get<bool>();
    }
    n.response_flags = s.number<std::uint8_t>("response_flags", n.response_flags);
    s.done();
    i.isns = n;
  }
  i.portal_count = o.number<std::uint16_t>("portal_count", 0);
  i.serial_number = o.text("serial_number", "", 16);
  i.fw_state = o.number<std::uint16_t>("fw_state", 0);
  i.dhcp_state = o.number<std::uint16_t>("dhcp_state", 0);
  i.link_word = o.number<std::uint16_t>("link_word", 0);
  i.speed_word = o.number<std::uint16_t>("speed_word", 0);
  i.state_byte = o.number<std::uint8_t>("state_byte", 0);
  i.uptime_ms = o.number<std::uint64_t>("uptime_ms", 0);
  numbers_into(o, "fw_numbers", i.fw_numbers);
  numbers_into(o, "iscsi_version", i.iscsi_version);
  numbers_into(o, "boot_numbers", i.boot_numbers);
  read_tables(o, i);
}

}  // namespace

// Builds one function from its description, starting from the model's defaults. Nested objects are
// closed with done here, but o itself is left open for the caller. The result is not final: host
// numbers and device names may still be unset until settle_iscsi_functions has run over the whole
// host.
IscsiFunction read_iscsi_function(Obj& o) {
  IscsiFunction i;
  if (o.has("mac")) i.mac = o.hex_bytes("mac", std::array<std::uint8_t, 6>{}, true);
  i.driver = o.text("iscsi_driver", i.driver);
  // The name is checked against a fixed list because it also becomes part of the default device
  // path, as in "/dev/zva4022/host64". A new driver name must be added to both the test and the
  // message.
  if (i.driver != "zva4010" && i.driver != "zva4022" && i.driver != "zva4032" && i.driver != "zva4xxx" &&
      i.driver != "zvis")
    o.fail("iscsi_driver", "expected \"zva4010\", \"zva4022\", \"zva4032\", \"zva4xxx\" or \"zvis\"");
  std::string node = o.text("node", "dev");
  if (node == "dev") {
    i.node = IscsiNode::dev;
  } else if (node == "vmkdriver") {
    i.node = IscsiNode::vmkdriver;
  } else if (node == "proc") {
    i.node = IscsiNode::proc;
  } else if (node == "sysfs") {
    i.node = IscsiNode::sysfs;
  } else {
    o.fail("node", "expected \"dev\", \"vmkdriver\", \"proc\" or \"sysfs\"");
  }
  // Left unset when absent, which keeps "no instance" distinct from instance 0.
  if (o.has("instance")) {
    std::uint8_t n = o.number<std::uint8_t>("instance");
    if (n == 255) o.fail("instance", "255 means no instance");
    i.instance = n;
  }
  i.os_device_name = o.text("os_device_name", "");
  for (std::uint16_t d : o.numbers<std::uint16_t>("ddb_in_use")) {
    if (d >= 512) o.fail("ddb_in_use", "device-database indexes run from 0 to 511");
    i.ddb_in_use.push_back(d);
  }
  i.portal_status = o.number<std::uint32_t>("portal_status", 0);
  if (o.has("flash_area_echo")) i.flash_area_echo = o.number<std::uint32_t>("flash_area_echo", 0);
  i.mailbox_status = o.number<std::uint32_t>("mailbox_status", i.mailbox_status);
  i.mailbox_return = o.number<std::uint32_t>("mailbox_return", 0);
  i.board_id = o.number<std::uint16_t>("board_id", 0);
  i.chip_revision = o.number<std::uint16_t>("chip_revision", 0);
  i.chip_version = o.number<std::uint8_t>("chip_version", 0);
  if (i.chip_version > 15) o.fail("chip_version", "at most 15");
  for (Obj& n : o.objects("nvram", false)) {
    const std::uint32_t at = n.number<std::uint32_t>("at");
    std::vector<std::uint8_t> bytes;
    // An entry gives its bytes either as plain text, copied as they are without a terminator, or
    // as hexadecimal pairs. When both keys are present the text is taken.
    if (n.has("text")) {
      const std::string t = n.text("text");
      bytes.assign(t.begin(), t.end());
    } else {
      const std::string h = n.text("hex");
      if (h.size() % 2 != 0) n.fail("hex", "expected pairs of hexadecimal digits");
      for (std::size_t k = 0; k < h.size(); k += 2) {
        unsigned v = 0;
        if (std::sscanf(h.substr(k, 2).c_str(), "%2x", &v) != 1) n.fail("hex", "expected hexadecimal digits");
        bytes.push_back(static_cast<std::uint8_t>(v));
      }
    }
    // The older chips' NVRAM address space reaches past the composed 2048
    // bytes (boot settings at 0x81B0); bytes there grow the NVRAM.
    constexpr std::uint32_t kNvramSpan = 0x10000;
    // The offset is tested first so that the subtraction cannot wrap. At 65534 two bytes still fit
    // and three are refused; at 65536 only an empty entry passes.
    if (at > kNvramSpan || bytes.size() > kNvramSpan - at) n.fail("at", "the NVRAM address space holds 65536 bytes");
    n.done();
    i.nvram.emplace_back(at, std::move(bytes));
  }
  i.iocb_status_type = o.number<std::uint8_t>("iocb_status_type", i.iocb_status_type);
  i.iocb_completion = o.number<std::uint8_t>("iocb_completion", i.iocb_completion);
  // Read as 32 bits and then limited, so the range error names the limit that applies.
  i.iocb_response_len = o.number<std::uint32_t>("iocb_response_len", i.iocb_response_len);
  if (i.iocb_response_len > 0xFFFF) o.fail("iocb_response_len", "at most 65535");
  // The type is tested before get<bool>, which would otherwise throw the JSON library's own error
  // without naming the key. The other switches follow the same pattern.
  if (const auto* a = o.get("acb")) {
    if (!a->is_boolean()) o.fail("acb", "expected true or false");
    i.acb = a->get<bool>();
  }
  if (const auto* s = o.get("ild_served")) {
    if (!s->is_boolean()) o.fail("ild_served", "expected true or false");
    i.ild_served = s->get<bool>();
  }
  if (o.has("ild_handle")) i.ild_handle = o.number<std::uint32_t>("ild_handle", 0);
  if (const auto* z = o.get("ild_zero_mac")) {
    if (!z->is_boolean()) o.fail("ild_zero_mac", "expected true or false");
    i.ild_zero_mac = z->get<bool>();
  }
  // Assigned only when described, so a described 0 can differ from no value at all.
  if (o.has("stats_length")) i.stats_length = o.number<std::uint32_t>("stats_length", 0);
  if (const auto* r = o.get("running_stats")) {
    if (!r->is_boolean()) o.fail("running_stats", "expected true or false");
    i.running_stats = r->get<bool>();
  }
  if (o.has("dcbx")) read_iscsi_dcbx(o.object("dcbx"), i.dcbx);
  for (Obj& t : o.objects("send_targets", false)) {
    IscsiFunction::SendTarget st;
    st.name = t.text("name", "");
    if (st.name.size() > 255) t.fail("name", "at most 255 characters");
    unsigned a[4] = {0, 0, 0, 0};
    const std::string addr = t.text("address", "0.0.0.0");
    if (std::sscanf(addr.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) != 4 || a[0] > 255 || a[1] > 255 ||
        a[2] > 255 || a[3] > 255)
      t.fail("address", "expected an IPv4 address such as \"10.0.0.5\"");
    for (int k = 0; k < 4; ++k) st.address[k] = static_cast<std::uint8_t>(a[k]);
    st.type = t.number<std::uint16_t>("type", 0);
    // 3260 is the registered iSCSI port, used when the target names none.
    st.port = t.number<std::uint16_t>("port", 3260);
    if (t.has("portal")) {
      unsigned q[4] = {0, 0, 0, 0};
      const std::string portal = t.text("portal", "");
      if (std::sscanf(portal.c_str(), "%u.%u.%u.%u", &q[0], &q[1], &q[2], &q[3]) != 4 || q[0] > 255 || q[1] > 255 ||
          q[2] > 255 || q[3] > 255)
        t.fail("portal", "expected an IPv4 address such as \"10.0.0.99\"");
      // The portal is created only after its text has parsed. Without the key it stays empty,
      // which differs from a described portal of 0.0.0.0.
      st.portal.emplace();
      for (int k = 0; k < 4; ++k) (*st.portal)[k] = static_cast<std::uint8_t>(q[k]);
    }
    t.done();
    i.send_targets.push_back(st);
  }
  // Runs last on the same object; it reads further top-level keys of the function, not a nested
  // part.
  read_facts(o, i);
  return i;
}

// Gives every iSCSI port a host number and a device name, in three passes: described numbers, then
// numbers taken from "vmhbaN" names, then free ones from 64 up. So a port described as 64, one
// named vmhba3 and one with neither get 64, 3 and 65. It must run once all adapters are read,
// since it needs to see every port to avoid duplicates.
void settle_iscsi_functions(Host& h) {
  // Filled side by side, so index k means the same port in both. The pointers reach into h, whose
  // lists must not grow or move while they are in use.
  std::vector<IscsiFunction*> ports;
  std::vector<const std::string*> interfaces;
  for (Adapter& a : h.adapters)
    for (PciFunction& f : a.functions)
      if (f.iscsi) {
        ports.push_back(&*f.iscsi);
        interfaces.push_back(&f.interface_name);
      }
  std::set<std::uint32_t> taken;
  // insert reports false for a number already present, so two described ports with the same number
  // stop the load. Described numbers are all collected before any is derived, so a derived one
  // cannot take their place.
  for (const IscsiFunction* p : ports)
    if (p->host_no && !taken.insert(*p->host_no).second)
      throw DescriptionError(h.origin + ": host_no " + std::to_string(*p->host_no) +
                             " is already another iSCSI port's");
  // The hypervisor names an adapter after its SCSI host: "vmhbaN" is host N.
  for (std::size_t k = 0; k < ports.size(); ++k) {
    const std::string& name = *interfaces[k];
    // Accepts one to five digits after the prefix: "vmhba12" gives 12, while "vmhba" and "vmhba1a"
    // are skipped. The length limit also keeps stoul and the 32-bit cast from overflowing.
    if (ports[k]->host_no || name.size() <= 5 || name.compare(0, 5, "vmhba") != 0 || name.size() > 10 ||
        name.find_first_not_of("0123456789", 5) != std::string::npos)
      continue;
    const auto n = static_cast<std::uint32_t>(std::stoul(name.substr(5)));
    // When the number is already taken the port stays unset and gets a free one in the next pass,
    // without an error.
    if (taken.insert(n).second) ports[k]->host_no = n;
  }
  // next is not advanced after use; the number is in taken by then, so the search for the
  // following port steps over it.
  std::uint32_t next = 64;
  for (IscsiFunction* p : ports) {
    if (!p->host_no) {
      while (taken.count(next) != 0) ++next;
      p->host_no = next;
      taken.insert(next);
    }
    // Comes after the number is settled because the path contains it. A described name is kept.
    if (!p->device_name) p->device_name = "/dev/" + p->driver + "/host" + std::to_string(*p->host_no);
  }
}

// Reads portals, their targets and the LUNs from the inside out: each object is closed and then
// added to its parent. An empty list of targets or LUNs is accepted.
void read_iscsi_portals(Obj& top, std::vector<IscsiPortal>& out) {
  for (Obj& o : top.objects("iscsi_portals", false)) {
    IscsiPortal portal;
    if (!parse_ipv4(o.text("address"), portal.address)) o.fail("address", "expected an IPv4 address such as \"10.0.0.5\"");
    portal.port = o.number<std::uint16_t>("port", portal.port);
    for (Obj& t : o.objects("targets", false)) {
      IscsiPortal::Target target;
      // One less than the 224 bytes a session entry has for the name, so a terminating zero still
      // fits.
      target.name = t.text("name", "", 223);
      if (target.name.empty()) t.fail("name", "missing");
      // Logins find a target by name, so names must be unique within a portal. The test runs
      // before the target is added, so it cannot match itself; two portals may offer the same
      // name.
      if (portal.target(target.name) != nullptr) t.fail("name", "another target of the portal has it");
      for (Obj& l : t.objects("luns", false)) {
        IscsiPortal::Lun lun;
        lun.lun = l.number<std::uint16_t>("lun");
        // Up to 255 the number fits one byte, which leaves the high byte zero as REPORT LUNS with
        // peripheral addressing needs.
        if (lun.lun > 255) l.fail("lun", "0 to 255");
        lun.blocks = l.number<std::uint64_t>("blocks", 0);
        lun.block_size = l.number<std::uint32_t>("block_size", lun.block_size);
        // The limits of 8, 16 and 4 are the widths of the INQUIRY fields. A longer text would be
        // cut there; a shorter one is padded with blanks.
        lun.vendor = l.text("vendor", "", 8);
        lun.product = l.text("product", "", 16);
        lun.revision = l.text("revision", "", 4);
        l.done();
        target.luns.push_back(lun);
      }
      t.done();
      portal.targets.push_back(std::move(target));
    }
    o.done();
    out.push_back(std::move(portal));
  }
}

// Each field falls back to the value d already holds, so a partial description changes just the
// keys it names.
void read_ild(Obj o, IldDescription& d) {
  d.mask_active = o.number<std::uint32_t>("mask_active", d.mask_active);
  d.commanded1 = o.number<std::uint32_t>("commanded1", d.commanded1);
  d.commanded2 = o.number<std::uint32_t>("commanded2", d.commanded2);
  d.supported1 = o.number<std::uint32_t>("supported1", d.supported1);
  d.supported2 = o.number<std::uint32_t>("supported2", d.supported2);
  o.done();
}

}  // namespace zvsim::detail
