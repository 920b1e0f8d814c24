// Finding the adapters and their ports: the NIC driver's interfaces first,
// grouped into adapters by serial number, then the converged ports the
// Fibre Channel library reports, joined to the adapter of their serial
// number. In cache mode the result is kept until refreshed or deleted.
#include <algorithm>
#include <cstring>
#include <map>

#include "cna/nic_requests.h"
#include "cna_lib.h"

namespace cna {
namespace {

std::mutex g_cache_mutex;  // the cache's own access mutex
bool g_cache_mode = false;
std::optional<std::vector<Adapter>> g_cache;

// The converged chips; their Fibre Channel ports belong to this library too.
// The converged boards the Fibre Channel library reaches; the 0x8001 boards
// among them, whose flash this library updates in a form of their own.
bool converged_chip(std::uint16_t device_id) {
  return device_id == 0x0101 || device_id == 0x8001 || device_id == 0x8021 || device_id == 0x8031 ||
         device_id == 0x8044;
}

template <typename T>
bool read_answer(const std::vector<std::uint8_t>& payload, T* out) {
  if (payload.size() < sizeof(T)) return false;
  std::memcpy(out, payload.data(), sizeof(T));
  return true;
}

std::string field_text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

void fill_adapter(const nicreq::AdapterAnswer& a, Adapter& out) {
  CNA_ADAPTER_PROPERTIES& p = out.props;
  std::memset(&p, 0, sizeof p);
  copy_text(p.SerialNumber, field_text(a.serial, sizeof a.serial));
  copy_text(p.Model, field_text(a.model, sizeof a.model));
  copy_text(p.Manufacturer, field_text(a.manufacturer, sizeof a.manufacturer));
  copy_text(p.MPIFirmwareVersion, field_text(a.mpi_firmware, sizeof a.mpi_firmware));
  copy_text(p.PXEVersion, field_text(a.pxe, sizeof a.pxe));
  copy_text(p.FCodeVersion, field_text(a.fcode, sizeof a.fcode));
  copy_text(p.EFIVersion, field_text(a.efi, sizeof a.efi));
  copy_text(p.OptionRomVersion, field_text(a.option_rom, sizeof a.option_rom));
  copy_text(p.FlashFWVersion, field_text(a.flash_firmware, sizeof a.flash_firmware));
  copy_text(p.FlashVersion, field_text(a.flash, sizeof a.flash));
  copy_text(p.ChipVersion, field_text(a.chip_version, sizeof a.chip_version));
  p.PhysicalPortIDCount = a.physical_ports;
  p.VendorID = a.vendor_id;
  p.DeviceID = a.device_id;
  p.SubVendorID = a.sub_vendor_id;
  p.SubSystemID = a.sub_system_id;
  p.Backend = static_cast<std::uint32_t>(Backend::nic);
  out.serial = field_text(a.serial, sizeof a.serial);
  out.can_reset_chip = (a.flags & nicreq::kCanResetChip) != 0;
}

void discover_nic(std::vector<Adapter>& found) {
  for (const std::string& ifname : nic_interfaces()) {
    std::vector<std::uint8_t> payload(sizeof(nicreq::AdapterAnswer));
    nicreq::AdapterAnswer a{};
    if (nic_request(ifname, nicreq::kAdapter, 0, payload) != CNA_STATUS_OK || !read_answer(payload, &a)) continue;
    payload.assign(sizeof(nicreq::PortAnswer), 0);
    nicreq::PortAnswer p{};
    if (nic_request(ifname, nicreq::kPort, 0, payload) != CNA_STATUS_OK || !read_answer(payload, &p)) continue;
    const std::string serial = field_text(a.serial, sizeof a.serial);
    auto it = std::find_if(found.begin(), found.end(), [&](const Adapter& x) { return x.serial == serial; });
    if (it == found.end()) {
      found.emplace_back();
      it = found.end() - 1;
      fill_adapter(a, *it);
    }
    Port port;
    port.backend = Backend::nic;
    port.ifname = ifname;
    std::memcpy(port.props.PhysicalAddr, p.mac, sizeof p.mac);
    copy_text(port.props.IfName, ifname);
    port.props.PhysPortNo = p.physical_port;
    port.props.PciFunction = p.pci_function;
    port.props.Backend = static_cast<std::uint32_t>(Backend::nic);
    it->ports.push_back(port);
  }
  // Ports in the order of the adapter's PCI functions.
  for (Adapter& a : found) {
    std::stable_sort(a.ports.begin(), a.ports.end(),
                     [](const Port& x, const Port& y) { return x.props.PciFunction < y.props.PciFunction; });
  }
}

void discover_sd(std::vector<Adapter>& found) {
  const SdCalls& s = sd();
  if (s.get_number_of_adapters == nullptr || s.open_device == nullptr || s.close_device == nullptr ||
      s.node_property == nullptr || s.chip_property == nullptr)
    return;
  // Every port stays open until all are read: the library unloads itself
  // at the last close, and loading it again for each port is slow.
  const std::uint32_t n = s.get_number_of_adapters();
  std::vector<std::int32_t> open;
  struct Seen {
    std::uint32_t instance;
    DEVICENODEPROPERTY node;
    CHIPPROPERTY chip;
    DEVICEPORTPROPERTY port;
    bool have_port;
  };
  std::vector<Seen> seen;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int32_t dev = 0;
    if (s.open_device(i, &dev) != 0) continue;
    open.push_back(dev);
    Seen x{i, {}, {}, {}, false};
    if (s.node_property(dev, &x.node) != 0 || s.chip_property(dev, &x.chip) != 0) continue;
    x.have_port = s.port_property != nullptr && s.port_property(dev, 0, &x.port) == 0;
    seen.push_back(x);
  }
  for (std::int32_t dev : open) s.close_device(dev);
  for (const Seen& x : seen) {
    const std::uint32_t i = x.instance;
    const DEVICENODEPROPERTY& node = x.node;
    const CHIPPROPERTY& chip = x.chip;
    const DEVICEPORTPROPERTY& port_prop = x.port;
    const bool have_port = x.have_port;
    if (!converged_chip(chip.DeviceID)) continue;
    const std::string serial = field_text(reinterpret_cast<const char*>(node.SerialNumber), sizeof node.SerialNumber);
    auto it = std::find_if(found.begin(), found.end(), [&](const Adapter& x) { return x.serial == serial; });
    if (it == found.end()) {
      found.emplace_back();
      it = found.end() - 1;
      Adapter& a = *it;
      a.backend = Backend::sd;
      a.serial = serial;
      copy_text(a.props.SerialNumber, serial);
      copy_text(a.props.Model, field_text(node.Model, sizeof node.Model));
      copy_text(a.props.Manufacturer, field_text(node.Manufacturer, sizeof node.Manufacturer));
      copy_text(a.props.FlashFWVersion, field_text(node.FirmwareVersion, sizeof node.FirmwareVersion));
      copy_text(a.props.OptionRomVersion, field_text(node.OptionRomVersion, sizeof node.OptionRomVersion));
      a.props.VendorID = chip.VendorID;
      a.props.DeviceID = chip.DeviceID;
      a.props.SubVendorID = chip.SubVendorID;
      a.props.SubSystemID = chip.SubSystemID;
      a.props.Backend = static_cast<std::uint32_t>(Backend::sd);
    }
    Port port;
    port.backend = Backend::sd;
    port.sd_instance = i;
    if (have_port) {
      std::memcpy(port.props.PhysicalAddr, port_prop.WWN, sizeof port.props.PhysicalAddr);
      copy_text(port.props.IfName, field_text(port_prop.DeviceName, sizeof port_prop.DeviceName));
    }
    // The driver numbers a board's Fibre Channel ports from 1; the library
    // numbers physical ports from 0, as the NIC functions report them.
    port.props.PhysPortNo = chip.PortNumber > 0 ? chip.PortNumber - 1u : 0u;
    port.props.PciFunction = chip.PciSlotNumber & 0x7u;
    port.props.Backend = static_cast<std::uint32_t>(Backend::sd);
    it->ports.push_back(port);
  }
}

std::vector<Adapter> discover() {
  std::vector<Adapter> found;
  discover_nic(found);
  discover_sd(found);
  for (Adapter& a : found) {
    for (std::size_t i = 0; i < a.ports.size(); ++i) a.ports[i].props.PortIndex = static_cast<std::uint32_t>(i);
  }
  return found;
}

}  // namespace

CNA_STATUS adapters(std::vector<Adapter>* out) {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  if (!g_cache_mode) {
    *out = discover();
    return CNA_STATUS_OK;
  }
  if (!g_cache) g_cache = discover();
  *out = *g_cache;
  return CNA_STATUS_OK;
}

void set_cache_mode(bool on) {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  g_cache_mode = on;
  if (!on) g_cache.reset();
}

CNA_STATUS refresh_cache() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  if (!g_cache_mode) return CNA_STATUS_OK;
  g_cache = discover();
  return CNA_STATUS_OK;
}

CNA_STATUS delete_cache() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  g_cache.reset();
  return CNA_STATUS_OK;
}

}  // namespace cna
