/*
 * Turns a short plan of an adapter into the host description that the simulator brings up.
 * adapter_host makes one function and one port for each entry of the plan and passes on only the
 * parts that were filled in. The flash builders work from one fixed 27xx layout: small_region_at
 * gives the addresses, regions_27xx makes the table rows from them, and flash_with_table writes
 * the table into an erased image. flash_plan then stores such an image in a file and names it in a
 * plan.
 */
#include "nvram/nvram_hosts.h"

#include <cstdio>

#include "flash/zv_api_flash_update.h"
#include "zvsim/log.h"

namespace nvramtest {

using namespace zvsim::fixtures;

namespace {

// The order is the layout: a code's index here sets its address, so moving an entry moves its
// region.
constexpr std::uint8_t kSmallCodes[] = {0x14, 0x15, 0x16, 0x17, 0xd4, 0xd5, 0xd6, 0xd7};

std::string hex4(std::uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04x", v);
  return b;
}

}  // namespace

// For 0xd5, at index 5, the result is 0x120000 + 5 * 0x200 = 0x120a00. A code outside the list
// throws, so a mistyped one cannot turn into a plausible address.
std::uint32_t small_region_at(std::uint8_t code) {
  for (std::size_t i = 0; i < std::size(kSmallCodes); ++i)
    if (kSmallCodes[i] == code) return kVpdNvramAt + static_cast<std::uint32_t>(i) * kSmallRegion;
  throw std::out_of_range("not one of the small regions");
}

std::vector<FltRegion> regions_27xx() {
  std::vector<FltRegion> r = {FltRegion::region(0x07, kBootAt, kBootSize),
                              FltRegion::region(0x01, kFwAt, kFwSize, kFltResetAfterWrite)};
  for (std::uint8_t code : kSmallCodes) r.push_back(FltRegion::region(code, small_region_at(code), kSmallRegion));
  r.push_back(FltRegion::region(0x1c, 0x3f1000, 0x1000, kFltReadOnly));
  return r;
}

HostDescription adapter_host(const AdapterPlan& plan) {
  Adapter a("SN" + hex4(plan.device), "ZV" + hex4(plan.device));
  a.device(plan.device).subsystem(plan.subsystem).pci("0000:21:00").flash_size(plan.flash_size);
  // Empty names and zero values mean "not given": the key is left out of the description
  // altogether.
  if (!plan.flash.empty()) a.flash_image(plan.flash);
  if (!plan.fru.empty()) a.set("fru_image", plan.fru);
  if (plan.fru_status != 0) a.set("fru_status", plan.fru_status);
  HostDescription d;
  for (std::size_t i = 0; i < plan.ports.size(); ++i) {
    const Port& p = plan.ports[i];
    const std::string n = std::to_string(i);
    // The port's position is the last digit of both names, which keeps them distinct and well
    // formed for up to ten ports.
    Function f = Function::fc("f" + n, "20:00:02:5a:1e:00:01:0" + n, "21:00:02:5a:1e:00:01:0" + n);
    f.function(p.function).chip("port_num", i + 1);
    if (!p.nvram.empty()) f.set("nvram_image", p.nvram);
    if (!p.vpd.empty()) f.set("vpd_image", p.vpd);
    if (!p.sfp_a0.empty()) f.set("sfp_a0_image", p.sfp_a0);
    if (!p.sfp_a2.empty()) f.set("sfp_a2_image", p.sfp_a2);
    // The transceiver list may be shorter than the port list, and a null entry skips its port.
    if (i < plan.transceivers.size() && !plan.transceivers[i].is_null()) f.set("transceiver", plan.transceivers[i]);
    if (plan.flash_update_caps != 0) f.firmware("flash_update_caps", plan.flash_update_caps);
    if (!plan.mpi_version.empty()) f.firmware("mpi_version", plan.mpi_version);
    a.add(f);
  }
  d.add(a);
  for (std::size_t i = 0; i < plan.ports.size(); ++i) d.fc_port("f" + std::to_string(i), kFirstHostNo + i);
  return d;
}

// The table must fit between table_at and the end of the image; the copy does not check it.
Bytes flash_with_table(std::size_t size, std::size_t table_at, const std::vector<FltRegion>& regions) {
  Bytes image(size, 0xFF);
  const Bytes t = Flt{1, regions, {}, {}}.bytes();
  std::copy(t.begin(), t.end(), image.begin() + static_cast<std::ptrdiff_t>(table_at));
  return image;
}

std::vector<FltRegion> regions_27xx_without(std::uint8_t code) {
  std::vector<FltRegion> r = regions_27xx();
  std::erase_if(r, [&](const FltRegion& x) { return x.code == code; });
  return r;
}

Adapter other_interface_adapter() {
  return Adapter("SNX", "ZVX").device(0x2532).pci("0000:22:00").add(
      Function::fc("x0", "20:00:02:5a:1e:00:02:00", "21:00:02:5a:1e:00:02:00").node("interface_type", 2));
}

AdapterPlan MemoryHost::flash_plan(std::uint16_t device, const std::vector<unsigned>& functions, const Bytes& flash) {
  AdapterPlan s;
  s.device = device;
  // The declared size is taken from the image itself, so the two cannot disagree.
  s.flash_size = flash.size();
  s.flash = file(flash, "flash.bin");
  // Each function number becomes one port in list order, without files of its own.
  for (unsigned f : functions) s.ports.push_back({f, "", "", "", ""});
  return s;
}

// ofu_enabled is a global, so a test that set it would otherwise affect the ones after it.
void MemoryHost::TearDown() {
  ofu_enabled = 0;
  zvsim::StatusLog::clear();
  FlashHost::TearDown();
}

// The log holds reads as well, which are not counted.
std::size_t MemoryHost::flash_writes() {
  std::size_t n = 0;
  for (const zvsim::FlashCall& c : zvsim::DriverLog::flash()) n += c.write ? 1 : 0;
  return n;
}

}  // namespace nvramtest
