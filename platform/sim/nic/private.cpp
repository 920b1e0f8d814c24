// The NIC driver's private requests of the converged-adapter library: what
// the adapter and the interface's function are, their counters, resources
// and addresses, the adapter's VPD, and reads and writes of the adapter's one
// flash (shared with a converged adapter's Fibre Channel functions).
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cna/nic_requests.h"
#include "nic_driver.h"
#include "zvsim/composer.h"
#include "zvsim/faults.h"
#include "zvsim/images_nvram.h"
#include "zvsim/state.h"

namespace zvsim::nic {
namespace {

namespace req = cna::nicreq;

// Zeroed first and cut to N - 1 bytes, so each text field ends in a NUL and carries no stale bytes
// after it.
template <std::size_t N>
void put_text(char (&out)[N], const std::string& s) {
  std::memset(out, 0, N);
  std::memcpy(out, s.data(), std::min(s.size(), N - 1));
}

// The pointers refer to a's own functions, in their order there; kPort relies on this to find a
// function by its address.
std::vector<const PciFunction*> nic_functions(const Adapter& a) {
  std::vector<const PciFunction*> out;
  for (const PciFunction& f : a.functions) {
    if (f.driver == Driver::nic) out.push_back(&f);
  }
  return out;
}

std::vector<std::uint8_t> adapter_answer(const NicTarget& t) {
  const Adapter& a = *t.adapter;
  const std::vector<const PciFunction*> nics = nic_functions(a);
  // The adapter-wide texts come from the first NIC function, so every interface of one adapter
  // gives the same ones, while the PCI ids below are those of the function asked. front() needs at
  // least one NIC function, which holds because the target is itself one of them.
  const NicAdapterInfo& info = nics.front()->nic->adapter;
  req::AdapterAnswer r{};
  put_text(r.serial, a.serial);
  put_text(r.model, a.model);
  put_text(r.manufacturer, a.manufacturer);
  put_text(r.mpi_firmware, info.mpi_firmware.empty() ? a.firmware_version : info.mpi_firmware);
  put_text(r.pxe, info.pxe);
  put_text(r.fcode, info.fcode);
  put_text(r.efi, info.efi);
  put_text(r.option_rom, info.option_rom);
  put_text(r.flash_firmware, info.flash_firmware);
  put_text(r.flash, info.flash);
  put_text(r.chip_version, info.chip_version);
  r.vendor_id = t.function->vendor_id;
  r.device_id = t.function->device_id;
  r.sub_vendor_id = t.function->sub_vendor_id;
  r.sub_system_id = t.function->sub_system_id;
  r.physical_ports = info.physical_ports.value_or(static_cast<std::uint32_t>(nics.size()));
  r.flags = info.can_reset_chip ? req::kCanResetChip : 0;
  std::vector<std::uint8_t> out(sizeof r);
  std::memcpy(out.data(), &r, sizeof r);
  return out;
}

// A described list is used even if empty. Otherwise sixteen values count up from base: 1000 gives
// 1000 to 1015.
std::vector<std::uint8_t> counters(const std::optional<std::vector<std::uint64_t>>& described, std::uint64_t base) {
  std::vector<std::uint64_t> c;
  if (described) {
    c = *described;
  } else {
    for (std::uint64_t i = 0; i < 16; ++i) c.push_back(base + i);
  }
  std::vector<std::uint8_t> out(c.size() * 8);
  if (!c.empty()) std::memcpy(out.data(), c.data(), out.size());
  return out;
}

// An absent address gives an all-zero entry, so the fixed fields of the answer are filled either
// way.
req::IpEntry ip_entry(const std::optional<NicIpAddress>& a) {
  req::IpEntry e{};
  if (a) {
    e.type = a->type;
    std::memcpy(e.addr, a->addr.data(), sizeof e.addr);
    e.prefix = a->prefix;
  }
  return e;
}

std::vector<std::uint8_t> ip_answer(const NicFunction& n) {
  req::IpAnswer a{};
  a.dhcp = n.ip.dhcp ? 1 : 0;
  a.ipv4 = ip_entry(n.ip.ipv4);
  a.mask = ip_entry(n.ip.mask);
  a.gateway = ip_entry(n.ip.gateway);
  a.ipv6_count = static_cast<std::uint32_t>(n.ip.ipv6.size());
  a.dns_count = static_cast<std::uint32_t>(n.ip.dns.size());
  std::vector<std::uint8_t> out = bytes_of(a);
  // The entries follow the head without a separator, IPv6 first and DNS second, so the two counts
  // are what tells them apart: with counts 2 and 1, the third entry is the DNS server.
  for (const auto* list : {&n.ip.ipv6, &n.ip.dns}) {
    for (const NicIpAddress& x : *list) {
      std::vector<std::uint8_t> e = bytes_of(ip_entry(x));
      out.insert(out.end(), e.begin(), e.end());
    }
  }
  return out;
}

// The adapter's VPD as the driver reads it: from the function's VPD region
// of a composed flash, so what a flash update writes there is what the next
// read returns; an adapter whose flash is not composed answers with one made
// from its description.
std::vector<std::uint8_t> vpd_answer(const NicTarget& t) {
  const Adapter& a = *t.adapter;
  // A composed adapter without a VPD place for this function also falls through to the image made
  // below.
  if (a.profile)
    if (const std::optional<RegionPlace> r = vpd_place(a, *t.function)) return read_flash(a, r->start, r->size);
  fixtures::VpdImage v;
  v.id = a.model;
  v.read_only = {fixtures::VpdKeyword::text("PN", a.model), fixtures::VpdKeyword::text("EC", "A"), fixtures::VpdKeyword::text("SN", a.serial),
                 fixtures::VpdKeyword::text("MN", a.manufacturer)};
  v.size = 256;
  v.fill = 0xFF;
  return v.bytes();
}

}  // namespace

// Two kinds of failure are kept apart: the return value is negative only when a fault is injected,
// while the driver's own refusals return 0 and are told by head.status.
std::int32_t private_request(const Host& host, const NicTarget& t, void* data) {
  req::Head head;
  std::memcpy(&head, data, sizeof head);
  // Backend requests are told apart by their item too, so a fault can hit one setting.
  std::string name = "private/" + std::to_string(head.cmd);
  if (head.cmd == req::kGet || head.cmd == req::kSet || head.cmd == req::kGetList)
    name += "/" + std::to_string(head.offset & 0xFFFFu);
  const Verdict v = Faults::on_call(host, Request{"nic", name});
  // Any verdict but a plain answer stops here, before a flash write or a setting could take
  // effect, and leaves the caller's head unchanged.
  if (v.kind != Verdict::Kind::answer) return -static_cast<std::int32_t>(v.value == 0 ? EIO : v.value);
  auto* payload = static_cast<std::uint8_t*>(data) + sizeof head;
  const NicFunction& n = *t.function->nic;
  std::vector<std::uint8_t> answer;
  head.status = req::kNicOk;
  switch (head.cmd) {
    case req::kAdapter:
      answer = adapter_answer(t);
      break;
    case req::kPort: {
      req::PortAnswer p{};
      if (n.mac) std::memcpy(p.mac, n.mac->data(), sizeof p.mac);
      const std::vector<const PciFunction*> nics = nic_functions(*t.adapter);
      // This place is counted within the adapter, unlike t.position, which runs over the whole
      // host; the first function of a second adapter has place 0.
      const auto place = static_cast<std::uint32_t>(std::find(nics.begin(), nics.end(), t.function) - nics.begin());
      p.physical_port = n.physical_port.value_or(place);
      p.pci_function = t.function->address.function;
      answer = bytes_of(p);
      break;
    }
    case req::kLink: {
      req::LinkAnswer l{n.link.state, n.link.speed_mbps, n.link.duplex, n.link.mtu, n.link.autoneg};
      answer = bytes_of(l);
      break;
    }
    case req::kNicStats:
      answer = counters(n.nic_counters, (t.position + 1) * 1000ull);
      break;
    case req::kXgmacStats:
      answer = counters(n.xgmac_counters, (t.position + 1) * 2000ull);
      break;
    case req::kResources: {
      req::ResourcesAnswer r{};
      // Each position gets its own 0x100000 step by default, so position 2 starts at 0xF0200000.
      r.mem_base = n.mem_base.value_or(0xF0000000ull + t.position * 0x100000ull);
      // The end is inclusive: a length of 0x10000 from 0xF0200000 ends at 0xF020FFFF.
      r.mem_end = r.mem_base + n.mem_length - 1;
      r.irq = n.irq.value_or(40 + t.position);
      r.bus = t.function->address.bus;
      r.device = t.function->address.device;
      r.function = t.function->address.function;
      answer = bytes_of(r);
      break;
    }
    case req::kIp:
      answer = ip_answer(n);
      break;
    case req::kVpd:
      answer = vpd_answer(t);
      break;
    case req::kFlashRead:
    case req::kFlashWrite: {
      const std::uint64_t size = flash_size(*t.adapter);
      // Subtracting after the first test avoids the overflow that offset + offered could have.
      // With a size of 0x1000 and an offset of 0xF00, 0x100 bytes pass and 0x101 are refused.
      if (head.offset > size || head.offered > size - head.offset) {
        head.status = req::kNicOutOfRange;
        break;
      }
      if (head.cmd == req::kFlashRead) {
        answer = read_flash(*t.adapter, head.offset, head.offered);
      } else {
        write_flash(*t.adapter, head.offset, std::span<const std::uint8_t>(payload, head.offered));
        // A write has no answer bytes and the common end skips it, so the count is set here.
        head.answered = head.offered;
      }
      break;
    }
    case req::kChipReset:
      // The simulated chip comes back at once with what its flash holds.
      break;
    case req::kGet:
    case req::kSet:
    case req::kGetList:
    case req::kMiniDump:
    case req::kTestStart:
    case req::kTestStep:
    case req::kTestStop:
      // The payload still holds the caller's input at this point; the result goes to answer and is
      // copied over the payload only at the end.
      head.status = backend_request(t, head, payload, answer);
      break;
    default:
      head.status = req::kNicBadCommand;
      break;
  }
  if (head.status == req::kNicOk && head.cmd != req::kFlashWrite) {
    // An answer that does not fit is not copied in part. The caller gets the size it needs
    // instead: 256 bytes for an offer of 100 give kNicTooSmall with answered at 256.
    if (answer.size() > head.offered) {
      head.status = req::kNicTooSmall;
      head.answered = static_cast<std::uint32_t>(answer.size());
    } else {
      if (!answer.empty()) std::memcpy(payload, answer.data(), answer.size());
      head.answered = static_cast<std::uint32_t>(answer.size());
    }
  }
  // The head goes back for failures too, since it carries the status.
  std::memcpy(data, &head, sizeof head);
  return 0;
}

}  // namespace zvsim::nic
