/*
 * Builds the simulated host description and runs the life cycle of the port database around each
 * test. A test passes a description to use(), which installs it, clears planted faults and the
 * driver log, and then opens the channels, enumerates the ports and opens each one. SetUp has to
 * install the virtual clock before that, and TearDown releases the library's state before it takes
 * the clock away.
 */
#include "diag/diag_host.h"

#include <cstdio>

#include "channel/zv_api_call.h"
#include "ports/zv_api_enum.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"

namespace diagtest {

// Only the low byte of n is used: n = 2 gives 20:00:02:5a:1e:00:00:02 and 21:00:02:5a:1e:00:00:02.
Function fc(const std::string& id, int n) {
  char tail[24];
  std::snprintf(tail, sizeof tail, "02:5a:1e:00:00:%02x", n & 0xFF);
  return Function::fc(id, std::string("20:00:") + tail, std::string("21:00:") + tail);
}

Adapter one_port(std::uint16_t device, const Function& f, int slot) {
  char pci[16];
  std::snprintf(pci, sizeof pci, "0000:%02x:00", slot);
  // The device number is printed in decimal here, so 0x2532 becomes ZV9522.
  return Adapter("SN-" + f.json().at("id").get<std::string>(), "ZV" + std::to_string(device))
      .device(device)
      .pci(pci)
      .add(f);
}

namespace {

Function with(Function f, const Json& extras) {
  for (auto it = extras.begin(); it != extras.end(); ++it) f.set(it.key(), it.value());
  return f;
}

}  // namespace

// The ports are listed in the order that gives the handles in the header, so moving the virtual
// port would shift the handles after it. The numbers 20 to 24 are host numbers, by which the
// driver log names a port.
HostDescription four_chips(const Extras& e) {
  HostDescription d;
  d.add(one_port(0x2532, with(fc("p25", 1), e.p25), 0x41))
      .add(one_port(0x2071, with(fc("p27", 2), e.p27), 0x42))
      .add(one_port(0x2432, with(fc("p24", 3), e.p24), 0x43))
      .add(one_port(0x8044, with(fc("p44", 4), e.p44), 0x44))
      .fc_port("p25", 20)
      .fc_port("p27", 21)
      .virtual_port(zvsim::fixtures::VirtualPort("p27", "28:00:02:5a:1e:00:00:09", "29:00:02:5a:1e:00:00:09").host_no(22))
      .fc_port("p24", 23)
      .fc_port("p44", 24);
  return d;
}

void DiagHost::SetUp() {
  zv::set_clock(&clock_);
  zv_debug = 0;
}

void DiagHost::TearDown() {
  zvfcapi_free_all_hw_info();
  zvfcapi_free_all_pdb();
  zvfcapi_close_channels();
  zv::fcdrv::set_record_alloc_hook(nullptr);
  // clock_ is a member of the fixture and dies after TearDown, so the library must not keep its
  // address.
  zv::set_clock(nullptr);
  zv_debug = 0;
}

// May be called again within a test: emplace drops the old host first. The sleep mark is taken
// last, so time spent while opening does not count.
void DiagHost::use(const HostDescription& d) {
  host_.emplace(d, dir_.file("host.json"));
  zvsim::Faults::reset();
  zvsim::DriverLog::clear();
  reload();
  slept_from_ = clock_.monotonic_ms();
}

void DiagHost::reload() {
  ASSERT_EQ(zvfcapi_open_channels(), 0);
  ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
  // Instances are numbered without gaps, so the first one without a port ends the loop.
  for (std::uint32_t i = 0; zv_priv_db* p = port(i); ++i) {
    std::uint32_t handle = 0;
    ASSERT_EQ(zvfcapi_open_adapter(p, i, &handle), 0u);
  }
}

zv_priv_db* DiagHost::port(std::uint32_t instance) { return zvfcapi_get_pdb_from_user_instance(instance); }

std::uint64_t DiagHost::slept_ms() {
  const std::uint64_t now = clock_.monotonic_ms();
  const std::uint64_t slept = now - slept_from_;
  slept_from_ = now;
  return slept;
}

}  // namespace diagtest
