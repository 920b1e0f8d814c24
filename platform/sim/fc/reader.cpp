// Reads the Fibre Channel parts of a host description: a function's part
// (node, port, chip, firmware, counters, board ...), the driver's port list
// with what each port sees, and the fabrics.
#include <algorithm>
#include <cstdio>

#include "diag_records.h"
#include "reader.h"
#include "zvsim/board.h"
#include "zvsim/memories.h"

namespace zvsim::detail {
namespace {

// The default follows the number of ports already read, not the last number used: the third port
// listed defaults to 12 even if the first two named numbers of their own.
constexpr std::uint64_t kFirstDefaultHostNo = 10;

// Two lower-case digits a byte, without separators. read_fc_port builds a virtual port's id from
// this text, so changing the form changes those ids.
std::string wwn_text(const Wwn& w) {
  std::string s;
  for (std::uint8_t b : w) {
    char h[4];
    std::snprintf(h, sizeof h, "%02x", b);
    s += h;
  }
  return s;
}

// Each key is read with the field's present value as its default, so a key left out keeps what an
// earlier layer put there. The same reader can therefore run over adapter defaults, then a
// function's own part, then a virtual port's, each overriding just what it names. Most readers
// below work this way.
void read_node(Obj o, NodeData& n) {
  n.wwnn = o.hex_bytes("wwnn", n.wwnn, false);
  n.manufacturer = o.text("manufacturer", n.manufacturer, kNodeText);
  n.model = o.text("model", n.model, kNodeText);
  n.serial_num = o.text("serial_num", n.serial_num, kNodeText);
  n.driver_version = o.text("driver_version", n.driver_version, kNodeText);
  n.running_fw_version = o.text("firmware_version", n.running_fw_version, kNodeText);
  n.running_bootcode_version = o.text("bootcode_version", n.running_bootcode_version, kNodeText);
  n.port_count = o.number("port_count", n.port_count);
  n.interface_type = o.number("interface_type", n.interface_type);
  n.flash_versions_valid = o.number("flash_versions_valid", n.flash_versions_valid);
  n.flash_fw_version = o.version("flash_fw_version", n.flash_fw_version);
  n.flash_bios_version = o.version("flash_bios_version", n.flash_bios_version);
  n.flash_fcode_version = o.version("flash_fcode_version", n.flash_fcode_version);
  n.flash_efi_version = o.version("flash_efi_version", n.flash_efi_version);
  o.done();
}

// Returns whether the description named the port's OS device number.
bool read_port(Obj o, PortData& p) {
  // Presence is asked for separately because the number read below looks the same whether it was
  // given or is the default. The callers need the difference to decide whether the host number
  // stands in for it.
  bool os_name = o.has("os_device_name");
  std::uint32_t id = o.number("port_id", p.port_id);
  if (id > 0xFFFFFF) o.fail("port_id", "a port address has 24 bits");
  p.port_id = id;
  p.port_type = o.number("port_type", p.port_type);
  p.port_state = o.number("port_state", p.port_state);
  p.topology = o.number("topology", p.topology);
  p.disc_port_cnt = o.number("disc_port_cnt", p.disc_port_cnt);
  p.disc_tgt_cnt = o.number("disc_tgt_cnt", p.disc_tgt_cnt);
  p.disc_port_name_type = o.number("disc_port_name_type", p.disc_port_name_type);
  p.supported_fc4_types = o.number("supported_fc4_types", p.supported_fc4_types);
  p.active_fc4_types = o.number("active_fc4_types", p.active_fc4_types);
  p.fabric_name = o.hex_bytes("fabric_name", p.fabric_name, false);
  p.supported_speed = o.number("supported_speed", p.supported_speed);
  p.speed = o.number("speed", p.speed);
  p.os_device_name = o.number("os_device_name", p.os_device_name);
  p.link_state2 = o.number("link_state2", p.link_state2);
  p.link_state3 = o.number("link_state3", p.link_state3);
  p.link_state1 = o.number("link_state1", p.link_state1);
  p.link_state6 = o.number("link_state6", p.link_state6);
  o.done();
  return os_name;
}

// The PCI IDs and the bus address are not keys here; read_fc_function copies them from the PCI
// function. It also fills in the slot and the port number beforehand, but those two can be
// overridden here.
void read_chip(Obj o, ChipData& c) {
  c.pci_slot_num = o.number("pci_slot_num", c.pci_slot_num);
  c.io_addr = o.number("io_addr", c.io_addr);
  c.io_addr_len = o.number("io_addr_len", c.io_addr_len);
  c.mem_addr = o.number("mem_addr", c.mem_addr);
  c.mem_addr_len = o.number("mem_addr_len", c.mem_addr_len);
  c.chip_revision = o.number("chip_revision", c.chip_revision);
  c.interrupt_level = o.number("interrupt_level", c.interrupt_level);
  c.pcie_link_cap = o.number("pcie_link_cap", c.pcie_link_cap);
  c.pcie_link_stat = o.number("pcie_link_stat", c.pcie_link_stat);
  c.flash_block_size = o.number("flash_block_size", c.flash_block_size);
  c.port_num = o.number("port_num", c.port_num);
  o.done();
}

void read_firmware(Obj o, FirmwareData& f) {
  f.flash_update_caps = o.number("flash_update_caps", f.flash_update_caps);
  f.outage = o.number("outage", f.outage);
  f.mpi_version = o.version("mpi_version", f.mpi_version);
  f.edc_version = o.version("edc_version", f.edc_version);
  f.pep_version = o.version("pep_version", f.pep_version);
  f.version = o.version("version", f.version);
  f.attributes = o.number("attributes", f.attributes);
  o.done();
}

void read_fc_driver(Obj o, FcDriverData& d) {
  d.version = o.text("version", d.version, kNodeText);
  d.num_of_bus = o.number("num_of_bus", d.num_of_bus);
  d.targets_per_bus = o.number("targets_per_bus", d.targets_per_bus);
  d.luns_per_target = o.number("luns_per_target", d.luns_per_target);
  d.max_transfer_len = o.number("max_transfer_len", d.max_transfer_len);
  d.max_data_segments = o.number("max_data_segments", d.max_data_segments);
  d.dma_bit_addresses = o.number("dma_bit_addresses", d.dma_bit_addresses);
  d.io_map_type = o.number("io_map_type", d.io_map_type);
  d.attributes = o.number("attributes", d.attributes);
  o.numbers("internal_flags", d.internal_flags);
  o.done();
}

// The counters of a port or of a remote port, among the object's other keys.
void read_counters(Obj& o, Counters& c) {
  // The field table and Counters share one index, so entry i of the table names and sizes c[i]. A
  // new counter has to keep the two in step.
  for (std::size_t i = 0; i < kCounterCount; ++i) {
    const rec::CounterField& f = rec::kCounterFields[i];
    // The table's width picks the type the number is read as: 8 bytes as a 64-bit number, any
    // other width as a 32-bit one.
    c[i] = f.width == 8 ? o.number<std::uint64_t>(f.key, c[i])
                        : o.number<std::uint32_t>(f.key, static_cast<std::uint32_t>(c[i]));
  }
}

void read_bbcr(Obj o, BbcrData& b) {
  b.status = o.number("status", b.status);
  b.state = o.number("state", b.state);
  b.configured_bbscn = o.number("configured_bbscn", b.configured_bbscn);
  b.negotiated_bbscn = o.number("negotiated_bbscn", b.negotiated_bbscn);
  b.offline_reason_code = o.number("offline_reason_code", b.offline_reason_code);
  b.mbx1 = o.number("mbx1", b.mbx1);
  o.done();
}

// The counters stand directly among the keys of this object, while "grow" holds a second set under
// the same key names. That is why read_counters takes the object by reference and leaves done() to
// its caller, which may have more keys to read.
void read_stats(Obj o, StatsData& s) {
  read_counters(o, s.port);
  if (o.has("grow")) {
    Obj g = o.object("grow");
    read_counters(g, s.port_grow);
    g.done();
  }
  for (Obj& r : o.objects("remote", false)) {
    RemoteCounters remote;
    remote.wwpn = r.hex_bytes("wwpn", Wwn{}, true);
    read_counters(r, remote.counters);
    if (r.has("grow")) {
      Obj g = r.object("grow");
      read_counters(g, remote.grow);
      g.done();
    }
    r.done();
    s.remote.push_back(remote);
  }
  o.numbers("private", s.private_words);
  read_bbcr(o.object("bbcr"), s.bbcr);
  o.done();
}

void read_loopback(Obj o, LoopbackData& l) {
  l.completion_status = o.number("completion_status", l.completion_status);
  l.crc_errors = o.number("crc_errors", l.crc_errors);
  l.disparity_errors = o.number("disparity_errors", l.disparity_errors);
  l.frame_length_errors = o.number("frame_length_errors", l.frame_length_errors);
  l.last_error_iteration = o.number("last_error_iteration", l.last_error_iteration);
  l.command_sent = o.number("command_sent", l.command_sent);
  l.need_reset = o.number("need_reset", l.need_reset);
  o.done();
}

// The D-Port block as its 16 words, or as an object of those words and the
// adapter-side status bytes (45-61), which are easier to write by name.
void read_dport(Obj& o, std::array<std::uint32_t, 16>& words) {
  // The value is looked at first because it has two forms. A missing key and a plain list both go
  // to numbers(); an object alone takes the path by name.
  const json* v = o.get("dport_result");
  if (v == nullptr || !v->is_object()) return o.numbers("dport_result", words);
  Obj b = o.object("dport_result");
  // The words are read before the named bytes, so where both cover the same byte the named one
  // wins.
  b.numbers("words", words);
  static constexpr std::pair<const char*, std::size_t> kBytes[] = {
      {"port_status", 45},    {"electrical_value", 48}, {"electrical_status", 49}, {"optical_value", 52},
      {"optical_status", 53}, {"traffic_value", 60},    {"traffic_status", 61}};
  for (const auto& [key, at] : kBytes) {
    if (!b.has(key)) continue;
    const auto byte = b.number<std::uint8_t>(key);
    // The words go out least significant byte first.
    const unsigned shift = 8 * (at % 4);
    // Only the eight bits of the named byte are replaced. For port_status, at 45, the word is 45 /
    // 4 = 11 and the shift 8 * (45 % 4) = 8, so bits 8 to 15 of word 11 change. For
    // electrical_value, at 48, it is word 12 with shift 0.
    words[at / 4] = (words[at / 4] & ~(0xFFu << shift)) | (std::uint32_t{byte} << shift);
  }
  b.done();
}

void read_diag(Obj o, DiagData& d) {
  read_loopback(o.object("loopback"), d.loopback);
  // The diag object itself is passed, not a child object, because read_dport must first see which
  // form "dport_result" has.
  read_dport(o, d.dport_result);
  o.done();
}

void read_board(Obj o, BoardData& b) {
  b.int_temp = o.number("int_temp", b.int_temp);
  b.frac_temp = o.number("frac_temp", b.frac_temp);
  b.beacon = o.number("beacon", b.beacon);
  // The registers given here replace the map as a whole; they are not merged into what it held.
  b.serdes_regs = o.number_map<std::uint32_t, std::uint32_t>("serdes_regs");
  b.trace_length = o.number("trace_length", b.trace_length);
  b.fw_dump_length = o.number("fw_dump_length", b.fw_dump_length);
  b.fw_dump_piece = o.number("fw_dump_piece", b.fw_dump_piece);
  // A piece may not exceed the buffer of the dump record that carries it. The check also covers
  // the default, since it runs whether or not the key was given.
  if (b.fw_dump_piece == 0 || b.fw_dump_piece > sizeof rec::FwDump::buffer)
    o.fail("fw_dump_piece", "expected 1 to 0x40000 bytes");
  // The two switches share one check. Looking the value up by pointer keeps a missing key, which
  // leaves the field alone, apart from an explicit false.
  for (auto [key, field] : {std::pair{"fec", &b.fec}, std::pair{"bbcr_enable", &b.bbcr_enable}}) {
    if (const json* v = o.get(key); v != nullptr) {
      if (!v->is_boolean()) o.fail(key, "expected true or false");
      *field = v->get<bool>();
    }
  }
  // The field is set only when the key is there, so a given 0 stays distinct from no value at all.
  if (o.has("bb_scn")) {
    b.bb_scn = o.number<std::uint8_t>("bb_scn");
    if (*b.bb_scn > 15) o.fail("bb_scn", "expected 0 to 15");
  }
  o.done();
}

void read_transceiver(Obj o, Transceiver& t) {
  t.vendor = o.text("vendor", t.vendor, 16);
  t.part = o.text("part", t.part, 16);
  t.revision = o.text("revision", t.revision, 4);
  t.serial = o.text("serial", t.serial, 16);
  t.date = o.text("date", t.date, 8);
  // The value is read as an unsigned byte and then held to 127, so the conversion to a signed byte
  // cannot turn it negative: 40 stays 40, and 200 is refused instead of becoming -56.
  const auto temperature = o.number<std::uint8_t>("temperature", static_cast<std::uint8_t>(t.temperature));
  if (temperature > 127) o.fail("temperature", "expected 0 to 127 degrees");
  t.temperature = static_cast<std::int8_t>(temperature);
  // The page holds these in units ten times finer, in 16 bits.
  const auto tenth = [&o](const char* key, std::uint16_t def) {
    const auto v = o.number<std::uint16_t>(key, def);
    // Ten times the value must fit 16 bits: 6553 gives 65530, which is within 65535, while 6554
    // would give 65540.
    if (v > 6553) o.fail(key, "expected at most 6553");
    return v;
  };
  t.vcc_mv = tenth("vcc_mv", t.vcc_mv);
  t.bias_ua = o.number("bias_ua", t.bias_ua);
  t.tx_power_uw = tenth("tx_power_uw", t.tx_power_uw);
  t.rx_power_uw = tenth("rx_power_uw", t.rx_power_uw);
  o.done();
}

void read_cna(Obj o, CnaData& c) {
  c.vlan_id = o.number("vlan_id", c.vlan_id);
  c.vn_port_mac = o.hex_bytes("vn_port_mac", c.vn_port_mac, false);
  c.fabric_param = o.number("fabric_param", c.fabric_param);
  if (o.has("dcbx")) {
    Obj d = o.object("dcbx");
    DcbxData& x = c.dcbx;
    d.numbers("pg_ids", x.pg_ids);
    // The check runs over the array after reading, so it holds for the defaults as well as for
    // given values; 0xF is the largest ID.
    for (std::uint8_t id : x.pg_ids)
      if (id > 0xF) d.fail("pg_ids", "a priority group ID has 4 bits");
    d.numbers("pg_percent", x.pg_percent);
    x.traffic_classes = d.number("traffic_classes", x.traffic_classes);
    x.pfc = d.number("pfc", x.pfc);
    x.pfc_traffic_classes = d.number("pfc_traffic_classes", x.pfc_traffic_classes);
    if (d.has("applications")) {
      // A given list replaces the default applications instead of adding to them, so an empty list
      // leaves none.
      x.applications.clear();
      for (Obj& a : d.objects("applications", false)) {
        x.applications.emplace_back(a.number<std::uint16_t>("protocol"), a.number<std::uint8_t>("priorities", 0));
        a.done();
      }
      // The size is checked after the loop: four applications pass, a fifth is refused.
      if (x.applications.size() > 4) d.fail("applications", "the block holds four");
    }
    if (const json* v = d.get("remote_valid"); v != nullptr) {
      if (!v->is_boolean()) d.fail("remote_valid", "expected true or false");
      x.remote_valid = v->get<bool>();
    }
    d.done();
  }
  if (const json* v = o.get("counters"); v != nullptr) {
    if (!v->is_object()) o.fail("counters", "expected an object of counters by name");
    for (const auto& item : v->items()) {
      // Plain names, not structured bindings: a lambda below captures them.
      const std::string name = item.key();
      const json& value = item.value();
      const auto& known = xgmac_counters();
      // Each name has to match a known XGMAC counter, so a misspelt one is reported and does not
      // silently go without effect.
      if (std::none_of(known.begin(), known.end(), [&](const XgmacCounter& k) { return k.name == name; }))
        o.fail("counters", "no XGMAC counter is called " + name);
      if (!value.is_number_unsigned()) o.fail("counters", name + ": expected a number from 0");
      c.counters.emplace_back(name, value.get<std::uint64_t>());
    }
  }
  if (const json* v = o.get("counters_grow"); v != nullptr) {
    if (!v->is_object()) o.fail("counters_grow", "expected an object of steps by counter name");
    for (const auto& item : v->items()) {
      const std::string name = item.key();
      const json& value = item.value();
      const auto& known = xgmac_counters();
      if (std::none_of(known.begin(), known.end(), [&](const XgmacCounter& k) { return k.name == name; }))
        o.fail("counters_grow", "no XGMAC counter is called " + name);
      // A step may be negative, unlike a counter's starting value above, and is therefore read as
      // a signed number.
      if (!value.is_number_integer()) o.fail("counters_grow", name + ": expected a whole number");
      c.counters_grow.emplace_back(name, value.get<std::int64_t>());
    }
  }
  o.done();
}

void read_qos(Obj o, QosData& q) {
  q.vendor = o.number("vendor", q.vendor);
  for (Obj& e : o.objects("entries", false)) {
    QosEntry entry;
    entry.type = e.number("type", entry.type);
    entry.val = e.number("val", entry.val);
    entry.status = e.number("status", entry.status);
    entry.wwpn = e.hex_bytes("wwpn", entry.wwpn, true);
    e.done();
    q.entries.push_back(entry);
  }
  o.done();
}

// Positions, not pointers, so that a port can keep them and look its function up again through the
// host.
struct FunctionRef {
  std::size_t adapter;
  std::size_t function;
};

// Looks through the functions of all adapters and takes the first with the id, so the adapters
// must be in the host before any port is read. A match that is not Fibre Channel is refused at
// once, with a message of its own.
FunctionRef find_fc_function(Obj& o, const char* key, const Host& host) {
  std::string id = o.text(key);
  for (std::size_t a = 0; a < host.adapters.size(); ++a)
    for (std::size_t f = 0; f < host.adapters[a].functions.size(); ++f)
      if (host.adapters[a].functions[f].id == id) {
        if (!host.adapters[a].functions[f].fc)
          o.fail(key, "\"" + id + "\" is not a Fibre Channel function");
        return {a, f};
      }
  // Nothing is returned after this, so the function relies on fail() not coming back.
  o.fail(key, "no PCI function has the id \"" + id + "\"");
}

DriverEvent read_event(Obj o) {
  DriverEvent e;
  e.code = o.number<std::uint32_t>("code");
  // The code has no default, and 0 is refused because a queue reader would take such an entry for
  // a free one.
  if (e.code == 0) o.fail("code", "0 marks a free queue entry, not an event");
  e.rscn_info = o.number("rscn_info", e.rscn_info);
  if (e.rscn_info > 0xFFFFFF) o.fail("rscn_info", "a port address has 24 bits");
  e.addr_format = o.number("addr_format", e.addr_format);
  o.done();
  return e;
}

// INQUIRY texts are fixed-width fields.
constexpr std::size_t kVendorText = 8;
constexpr std::size_t kProductText = 16;
constexpr std::size_t kRevisionText = 4;
constexpr std::size_t kSerialText = 251;  // what a page of one length byte carries
// This also bounds the LUN list answer, which uses the LUN number as an index into its entry.
constexpr std::uint16_t kMaxLun = 4095;
// What one port summary can carry.
constexpr std::size_t kMaxRemotePorts = 1598;
// Fabric login handles start here, clear of the arbitrated-loop IDs.
constexpr std::uint16_t kFirstFabricHandle = 0x81;
constexpr std::size_t kMaxAddressText = 255;

// What the device identification page carries of a LUN's own name.
constexpr std::size_t kMaxWwuln = 64;

// A sense code among the object's other keys.
SenseCode read_sense_code(Obj& o) {
  // The caller calls done(), because a sense step can have a "status" key beside these. The key
  // has no default, while asc and ascq keep theirs when left out.
  SenseCode c;
  c.key = o.number<std::uint8_t>("sense_key");
  if (c.key > 0xF) o.fail("sense_key", "a sense key has 4 bits");
  c.asc = o.number("asc", c.asc);
  c.ascq = o.number("ascq", c.ascq);
  return c;
}

LunData read_lun(Obj o) {
  LunData l;
  l.lun = o.number<std::uint16_t>("lun");
  if (l.lun > kMaxLun) o.fail("lun", "a LUN number is 0 to 4095");
  l.device_type = o.number("device_type", l.device_type);
  if (l.device_type > 0x1F) o.fail("device_type", "a peripheral device type has 5 bits");
  l.vendor = o.text("vendor", l.vendor, kVendorText);
  l.product = o.text("product", l.product, kProductText);
  l.revision = o.text("revision", l.revision, kRevisionText);
  l.blocks = o.number("blocks", l.blocks);
  l.block_size = o.number("block_size", l.block_size);
  // The check follows the read, so neither a given value nor the default can leave a block size of
  // zero.
  if (l.block_size == 0) o.fail("block_size", "a block has at least one byte");
  l.buffer_size = o.number("buffer_size", l.buffer_size);
  if (l.buffer_size > 0xFFFFFF) o.fail("buffer_size", "a buffer offset has 24 bits");
  l.serial = o.text("serial", l.serial, kSerialText);
  l.wwuln = o.numbers<std::uint8_t>("wwuln");
  if (l.wwuln.size() > kMaxWwuln) o.fail("wwuln", "a name of at most 64 bytes");
  for (Obj& s : o.objects("sense_sequence", false)) {
    LunData::Step step;
    // A step is either a bare status or a sense code. {"status": 8} takes the first branch and
    // carries no sense; {"sense_key": 6} takes the second with the step's default status; with
    // both keys the second branch uses both. A step with neither also goes there, where the sense
    // key is asked for.
    if (s.has("status") && !s.has("sense_key")) {
      step.status = s.number<std::uint8_t>("status");
      // In SCSI, status 0x02 is CHECK CONDITION, which has to come with sense data, so alone it is
      // refused.
      if (step.status == 0x02) s.fail("status", "a check condition gives its sense_key");
    } else {
      step.status = s.number<std::uint8_t>("status", step.status);
      step.sense = read_sense_code(s);
    }
    s.done();
    l.sense_sequence.push_back(step);
  }
  l.read_buffer_miscompare = o.number("read_buffer_miscompare", l.read_buffer_miscompare);
  o.done();
  return l;
}

SenseCode read_sense(Obj o) {
  const SenseCode c = read_sense_code(o);
  o.done();
  return c;
}

ScsiBehaviour read_scsi(Obj o) {
  ScsiBehaviour b;
  b.unsupported = o.numbers<std::uint8_t>("unsupported");
  b.absent_lun = o.number("absent_lun", b.absent_lun);
  // This field and the two below are assigned only when their keys are present, so that an
  // override given as 0 can be told from none.
  if (o.has("check_condition")) b.check_condition = read_sense(o.object("check_condition"));
  if (o.has("status")) b.status = o.number<std::uint8_t>("status");
  if (o.has("driver_status")) b.driver_status = o.number<std::uint32_t>("driver_status");
  if (const json* u = o.get("underrun"); u != nullptr) {
    if (!u->is_boolean()) o.fail("underrun", "expected true or false");
    b.underrun = u->get<bool>();
  }
  o.done();
  return b;
}

// A reject's codes among the object's other keys.
ElsReject read_reject_codes(Obj& o) {
  // As with the sense code, the caller calls done(): a CT reject has a "count" beside these keys,
  // an ELS reject does not. The reason has no default.
  ElsReject r;
  r.reason = o.number<std::uint8_t>("reason");
  r.explanation = o.number("explanation", r.explanation);
  r.vendor = o.number("vendor", r.vendor);
  return r;
}

ElsReject read_els_reject(Obj o) {
  const ElsReject r = read_reject_codes(o);
  o.done();
  return r;
}

// The two numbers serve defaults only: index is the port's place among all remote ports,
// target_index the number of targets listed before it.
RemotePort read_remote_port(Obj o, std::size_t index, std::uint16_t target_index) {
  RemotePort r;
  r.wwnn = o.hex_bytes("wwnn", r.wwnn, true);
  r.wwpn = o.hex_bytes("wwpn", r.wwpn, true);
  r.port_id = o.number("port_id", r.port_id);
  if (r.port_id > 0xFFFFFF) o.fail("port_id", "a port address has 24 bits");
  // The default handle follows the place in the list, so the third port, index 2, gets 0x83 unless
  // it names another.
  r.loop_id = o.number("loop_id", static_cast<std::uint16_t>(kFirstFabricHandle + index));
  r.type = o.number("type", r.type);
  r.state = o.number("state", r.state);
  r.bus = o.number("bus", r.bus);
  // Targets are thus numbered 0, 1, 2 in list order, and initiators between them use up no number.
  // An initiator's own default equals that of the next target.
  r.target_id = o.number("target_id", target_index);
  r.device_flags = o.number("device_flags", r.device_flags);
  r.base_lun = o.number("base_lun", r.base_lun);
  r.local = o.number("local", r.local);
  std::vector<Obj> luns = o.objects("luns", false);
  // This depends on the type read above; moving it up would test the default type and not the
  // described one.
  if (!luns.empty() && !r.is_target()) o.fail("luns", "only a target (type bit 0x02) has LUNs");
  for (Obj& lo : luns) {
    LunData l = read_lun(std::move(lo));
    // The lookup sees the LUNs read so far, so the second of two equal numbers is the one refused.
    // Without this a LUN number would not lead to a single LUN.
    if (r.lun(l.lun) != nullptr) o.fail("luns", "LUN " + std::to_string(l.lun) + " is listed twice");
    r.luns.push_back(std::move(l));
  }
  if (o.has("scsi")) r.scsi = read_scsi(o.object("scsi"));
  if (o.has("els_reject")) r.els_reject = read_els_reject(o.object("els_reject"));
  if (o.has("fc4_types")) r.fc4_types = o.numbers<std::uint8_t>("fc4_types");
  // The default features follow from the type, with the two role bits swapped: a target (0x02)
  // gives 0x1, an initiator (0x01) gives 0x2, and a port that is both gives 0x3. The type must
  // therefore be read first.
  const std::uint8_t role = static_cast<std::uint8_t>((r.is_target() ? 0x1 : 0) | ((r.type & 0x01) != 0 ? 0x2 : 0));
  r.fcp_features = o.number("fcp_features", role);
  if (o.has("ct_reject")) {
    Obj co = o.object("ct_reject");
    const ElsReject c = read_reject_codes(co);
    r.ct_reject_count = co.number("count", r.ct_reject_count);
    co.done();
    // The reason is checked before the reject is stored, so a stored CT reject has a non-zero
    // reason.
    if (c.reason == 0) o.fail("ct_reject", "a reject has a non-zero reason");
    r.ct_reject = c;
  }
  if (o.has("iidma_speed")) r.iidma_speed = o.number<std::uint16_t>("iidma_speed");
  o.done();
  return r;
}

// A port answer that gives discovery counts must agree with the remote
// ports described for it.
void settle_discovery_counts(Obj& o, FcPort& p) {
  // With no remote ports described, the counts the port was given stand as they are.
  if (p.remote_ports.empty()) return;
  const auto ports = static_cast<std::uint16_t>(p.remote_ports.size());
  const auto targets = static_cast<std::uint16_t>(
      std::count_if(p.remote_ports.begin(), p.remote_ports.end(), [](const RemotePort& r) { return r.is_target(); }));
  // A count of 0 is taken as not given. With three remote ports, two of them targets,
  // disc_port_cnt may be 0 or 3 and disc_tgt_cnt 0 or 2; anything else is refused. Both are then
  // set to what the list holds, so the port answer and the discovery answers agree.
  if ((p.port.disc_port_cnt != 0 && p.port.disc_port_cnt != ports) ||
      (p.port.disc_tgt_cnt != 0 && p.port.disc_tgt_cnt != targets))
    o.fail("remote_ports", "the port's disc_port_cnt and disc_tgt_cnt disagree with the remote ports described");
  p.port.disc_port_cnt = ports;
  p.port.disc_tgt_cnt = targets;
}

SwitchPort read_switch_port(Obj o) {
  SwitchPort p;
  p.wwpn = o.hex_bytes("wwpn", p.wwpn, true);
  p.number = o.number("number", p.number);
  p.module_type = o.number("module_type", p.module_type);
  p.tx_type = o.number("tx_type", p.tx_type);
  p.port_type = o.number("port_type", p.port_type);
  p.state = o.number("state", p.state);
  p.speed_capability = o.number("speed_capability", p.speed_capability);
  p.operating_speed = o.number("operating_speed", p.operating_speed);
  p.attached = o.hex_bytes_list<8>("attached");
  o.done();
  return p;
}

Switch read_switch(Obj o) {
  Switch sw;
  sw.name = o.hex_bytes("name", sw.name, true);
  sw.type = o.number("type", sw.type);
  sw.domain_id = o.number<std::uint8_t>("domain_id");
  // The default is the domain controller address built from the domain: domain 5 gives 0xFFFC05.
  // The domain must be read before it.
  sw.management_id = o.number("management_id", 0xFFFC00u | sw.domain_id);
  sw.management_addresses = o.texts("management_addresses", kMaxAddressText);
  for (Obj& p : o.objects("ports", false)) sw.ports.push_back(read_switch_port(std::move(p)));
  o.done();
  return sw;
}

void read_fabric(Obj o, Host& h) {
  Fabric f;
  f.name = o.hex_bytes("name", f.name, true);
  // The new fabric is not in the list yet, so it is compared with the earlier ones only.
  for (const Fabric& other : h.fabrics)
    if (other.name == f.name) o.fail("name", "another fabric has this name");
  for (Obj& sw : o.objects("switches", false)) f.switches.push_back(read_switch(std::move(sw)));
  o.done();
  h.fabrics.push_back(std::move(f));
}

// Reads one entry of the driver's port list and appends it to the host. A physical port takes its
// data from its PCI function; a virtual one starts as a copy of that function's data and then
// overrides it. The set of listed ids is shared by the calls for one host.
void read_fc_port(Obj o, Loading& l, std::set<std::string>& listed) {
  Host& h = l.host;
  FcPort p;
  p.host_no = o.number<std::uint64_t>("host_no", kFirstDefaultHostNo + h.fc_ports.size());
  // A default can clash as well: if the first port names 11, the second, left at its default of 10
  // + 1, is refused.
  for (const FcPort& other : h.fc_ports)
    if (other.host_no == p.host_no) o.fail("host_no", std::to_string(p.host_no) + " is already another port's");
  // The two are equal when both keys are present or both are missing, so one comparison refuses
  // either case.
  if (o.has("function") == o.has("virtual_of")) o.fail_here("give either \"function\" or \"virtual_of\"");
  p.is_virtual = o.has("virtual_of");
  const char* key = p.is_virtual ? "virtual_of" : "function";
  FunctionRef ref = find_fc_function(o, key, h);
  p.adapter = ref.adapter;
  p.function = ref.function;
  const PciFunction& f = h.adapters[ref.adapter].functions[ref.function];
  p.id = f.id;
  // Copies, so what a virtual port overrides below does not reach the function it stands on.
  p.node = f.fc->node;
  p.port = f.fc->port;
  bool os_name = l.os_name_given[ref.adapter][ref.function];
  if (p.is_virtual) {
    // Set before the node part is read, so the description can still give another interface type.
    p.node.interface_type = 3;
    // The default is an empty name, not the function's, so the physical port's names are not
    // handed on to the virtual one.
    p.node.wwnn = o.hex_bytes("wwnn", Wwn{}, true);
    p.port.wwpn = o.hex_bytes("wwpn", Wwn{}, true);
    // The function's id alone would be shared by its virtual ports, so the port name is added, as
    // in "id@" and 16 digits. The name must have been read by now.
    p.id = f.id + "@" + wwn_text(p.port.wwpn);
    read_node(o.object("node"), p.node);
    // This replaces the function's answer: an OS device number inherited by the copy does not
    // count as given, and the virtual port gets one from its own host number below.
    os_name = read_port(o.object("port"), p.port);
  } else if (!listed.insert(f.id).second) {
    // Physical ports alone enter the set, so one function may carry several virtual ports but be
    // listed itself only once.
    o.fail("function", "\"" + f.id + "\" is listed twice");
  }
  // Without a given number the port with host number 12 also gets OS device number 12.
  if (!os_name) p.port.os_device_name = static_cast<std::uint32_t>(p.host_no);
  for (Obj& e : o.objects("events", false)) p.events.push_back(read_event(std::move(e)));
  std::vector<Obj> remote = o.objects("remote_ports", false);
  if (remote.size() > kMaxRemotePorts) o.fail("remote_ports", "more than one port summary holds (1598)");
  std::uint16_t targets = 0;
  for (std::size_t i = 0; i < remote.size(); ++i) {
    // The target count is passed before it is raised, so the first target gets 0. The index counts
    // initiators too.
    RemotePort r = read_remote_port(std::move(remote[i]), i, targets);
    if (p.remote_port(r.wwpn) != nullptr) o.fail("remote_ports", "two remote ports have the same wwpn");
    if (r.is_target()) ++targets;
    p.remote_ports.push_back(std::move(r));
  }
  // Needs the complete list of remote ports, and must come before the port is moved into the host.
  settle_discovery_counts(o, p);
  o.done();
  h.fc_ports.push_back(std::move(p));
}

// A listed physical port's function reports what its driver instance
// reports, and is named after it unless the description names it.
void settle_fc_functions(Host& h) {
  // Runs after all ports are read, when their discovery counts and OS device numbers are final.
  // Virtual ports are skipped because they share a function with a physical port and would
  // overwrite its data.
  for (const FcPort& p : h.fc_ports) {
    if (p.is_virtual) continue;
    PciFunction& f = h.adapters[p.adapter].functions[p.function];
    f.fc->port = p.port;
    // A name already given is kept; otherwise OS device number 10 makes "vmhba10".
    if (f.interface_name.empty()) f.interface_name = "vmhba" + std::to_string(p.port.os_device_name);
  }
}


}  // namespace

// Builds a function in layers: adapter defaults and values derived from the PCI function come
// first, the description's own parts after them. Swapping a derived assignment with the read that
// follows it would discard what the description says. os_name_given is passed out for
// read_fc_port, which needs it when the function is listed.
FcFunction read_fc_function(Obj& o, const Adapter& a, const AdapterDefaults& d, const PciFunction& pci,
                            std::uint16_t fc_index, const std::string& base_dir, bool& os_name_given) {
  FcFunction f;
  f.node = d.node;
  read_node(o.object("node"), f.node);
  // Read after the node part, so a wwnn given directly on the function takes precedence over one
  // inside "node".
  f.node.wwnn = o.hex_bytes("wwnn", f.node.wwnn, true);
  f.port.wwpn = o.hex_bytes("wwpn", f.port.wwpn, true);
  os_name_given = read_port(o.object("port"), f.port);
  ChipData& c = f.chip;
  c.vendor_id = pci.vendor_id;
  c.device_id = pci.device_id;
  c.sub_vendor_id = pci.sub_vendor_id;
  c.sub_system_id = pci.sub_system_id;
  c.pci_domain_num = pci.address.domain;
  c.pci_bus_num = pci.address.bus;
  // Device and function share one number, with the function in the low three bits: device 3,
  // function 1 gives 3 * 8 + 1 = 25.
  c.pci_dev_func = static_cast<std::uint16_t>(pci.address.device << 3 | pci.address.function);
  c.pci_slot_num = a.slot;
  // The driver numbers an adapter's Fibre Channel ports from 1: the port
  // index the engine matches a virtual port against.
  c.port_num = static_cast<std::uint32_t>(fc_index) + 1;
  read_chip(o.object("chip"), c);
  // The firmware query reports the running version the node names; the
  // running MPI, PEP and EDC firmware is what the composed flash holds.
  parse_dotted(f.node.running_fw_version, f.firmware.version);
  // Without composed flash versions these three keep their defaults. Either way the firmware part
  // read next has the last word.
  if (d.versions) {
    f.firmware.mpi_version = d.versions->mpi;
    f.firmware.pep_version = d.versions->pep;
    f.firmware.edc_version = d.versions->edc;
  }
  read_firmware(o.object("firmware"), f.firmware);
  read_stats(o.object("stats"), f.stats);
  read_diag(o.object("diag"), f.diag);
  read_board(o.object("board"), f.board);
  read_cna(o.object("cna"), f.cna);
  read_qos(o.object("qos"), f.qos);
  f.nvram_image = memory_image(o, "nvram_image", base_dir, kNvramSize);
  f.vpd_image = memory_image(o, "vpd_image", base_dir, kVpdSize);
  if (o.has("transceiver")) {
    // Both would describe the same pages, so giving the two together is refused, even if just one
    // image is given.
    if (o.has("sfp_a0_image") || o.has("sfp_a2_image"))
      o.fail("transceiver", "give either the transceiver or its page images");
    // emplace() makes the transceiver exist with its defaults before its keys are read, so an
    // empty object still describes one.
    read_transceiver(o.object("transceiver"), f.transceiver.emplace());
  }
  f.sfp_a0_image = memory_image(o, "sfp_a0_image", base_dir, kSfpPageSize);
  f.sfp_a2_image = memory_image(o, "sfp_a2_image", base_dir, kSfpPageSize);
  return f;
}

// Makes the file-local node reader available to other parts of the loader, so that adapter
// defaults can use the same keys as a function.
void read_fc_node(Obj o, NodeData& n) { read_node(std::move(o), n); }

EdcChip read_edc(Obj o) {
  EdcChip e;
  e.address = o.number<std::uint16_t>("address");
  // answer_i2c tests the chip's address before the other devices, so a chip at one of these would
  // hide the memory that answers there.
  if (e.address == 0xA0 || e.address == 0xA2 || e.address == 0xE0)
    o.fail("address", "taken by the transceiver or the FRU");
  // Versions as the chip's two bytes read in hexadecimal, "01.05".
  const auto version = [&o](const char* key, std::array<std::uint8_t, 2>& out) {
    const std::string t = o.text(key, "00.00");
    unsigned a = 0, b = 0;
    char tail = 0;
    // The extra %c catches trailing text: "01.05" converts two items and passes, "01.05x" converts
    // three and "01" one, and both of those are refused. Each part takes at most two hexadecimal
    // digits, so it fits a byte.
    if (std::sscanf(t.c_str(), "%2x.%2x%c", &a, &b, &tail) != 2) o.fail(key, "expected two hexadecimal bytes such as \"01.05\"");
    out = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
  };
  version("version_a", e.version_a);
  version("version_b", e.version_b);
  if (o.has("error_counts")) e.error_counts = o.numbers<std::uint8_t>("error_counts");
  // answer_edc stays on the last count once the reads run past the list, and finds it at size() -
  // 1, which an empty list would not have.
  if (e.error_counts.empty()) o.fail("error_counts", "give at least one count");
  o.done();
  return e;
}

// The adapters and their functions must already be loaded, since each port is matched to one by
// id. Settling comes last because it copies the finished ports back into their functions.
void read_fc_host(Obj& top, Loading& l) {
  std::set<std::string> listed;
  for (Obj& p : top.objects("fc_ports", false)) read_fc_port(std::move(p), l, listed);
  for (Obj& f : top.objects("fabrics", false)) read_fabric(std::move(f), l.host);
  read_fc_driver(top.object("fc_driver"), l.host.fc_driver);
  settle_fc_functions(l.host);
}

bool known_fc_request(const Request& r) {
  Channel ch = Channel::fc;
  if (!channel_from_name(r.driver, ch)) return false;
  std::uint64_t id = 0;
  // Parsing must end exactly at the end of the text, so "23x" is refused although it starts with a
  // number. Empty text and a leading minus sign give an error code. A well-formed number still has
  // to be a callback of the named channel.
  auto [p, ec] = std::from_chars(r.request.data(), r.request.data() + r.request.size(), id);
  return ec == std::errc() && p == r.request.data() + r.request.size() && find_callback(ch, id) != nullptr;
}

}  // namespace zvsim::detail
