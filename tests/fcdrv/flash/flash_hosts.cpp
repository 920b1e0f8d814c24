/*
 * Builds the region lists and simulated adapters that the flash tests share, and runs the fixture
 * around each test. SetUp installs the virtual clock and obtains the two semaphores. A test then
 * passes a host description to use(), which puts the simulated host in place, opens the channels
 * and lists the ports; port, open, flash and write_flash work on that host and need use() first.
 * Semaphore ids, port lists and channels are state of the library, not of the fixture, so TearDown
 * has to hand them back before the next test.
 */
#include "flash/flash_hosts.h"

#include "load/zv_api.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_enum.h"
#include "load/zv_api_load.h"
#include "ports/zv_api_records.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"
#include "zvsim/state.h"

namespace flashtest {

using namespace zvsim::fixtures;

// With fw_reset false the firmware region loses its reset-after-write attribute and nothing else
// changes. The read-only last region at 0x3f1000 covers the address where a 0x2071 looks for its
// layout table.
std::vector<FltRegion> regions_27xx(bool fw_reset) {
  return {FltRegion::region(0x07, kBootAt, 0x40000),
          FltRegion::region(0x01, kFwAt, 0x80000, fw_reset ? kFltResetAfterWrite : 0),
          FltRegion::region(0x15, kNvram0At, 0x200),
          FltRegion::region(0xd3, 0x200000, 0x10000),
          FltRegion::region(0xd1, 0x210000, 0x10000),
          FltRegion::region(0x95, 0x220000, 0x1000),
          FltRegion::region(0x96, 0x221000, 0x1000),
          FltRegion::region(0x87, 0x230000, 0x8000),
          FltRegion::region(0x88, 0x238000, 0x8000),
          FltRegion::region(0x3c, 0x240000, 0x8000),
          FltRegion::region(0x3d, 0x248000, 0x8000),
          FltRegion::region(0x1c, 0x3f1000, 0x1000, kFltReadOnly)};
}

std::vector<FltRegion> regions_82xx() {
  return {FltRegion::region(0x07, kBootAt, 0x40000), FltRegion::region(0x40, 0x200000, 0x10000),
          FltRegion::region(0x45, 0x210000, 0x10000), FltRegion::region(0x2e, 0x220000, 0x40000),
          FltRegion::region(0x15, kNvram0At, 0x200)};
}

std::vector<FltRegion> regions_25xx() {
  return {FltRegion::region(0xff, 0, 0x200000), FltRegion::region(0x07, 0, 0x40000),
          FltRegion::region(0x01, 0x80000, 0x40000), FltRegion::region(0x15, 0x120200, 0x200)};
}

namespace {

// The names of a function differ in their last byte, which is written as a 0 and the digit n. So n
// has to stay within 0 to 9; 10 would give a byte of three digits.
Function fc(const std::string& id, int n) {
  const std::string tail = "02:5a:1e:00:00:0" + std::to_string(n);
  return Function::fc(id, "20:00:" + tail, "21:00:" + tail);
}

}  // namespace

HostDescription quad_2071(const std::string& image, std::uint64_t caps) {
  Adapter a("SN2071", "ZV2742");
  a.device(0x2071).pci("0000:41:00").flash_size(0x400000).flash_image(image);
  // Port numbers start at 1 while the ids start at 0, so q0 is port 1. The reset tests depend on
  // this, as ports 3 and 4 are treated differently from the first two.
  for (int i = 0; i < 4; ++i)
    a.add(fc("q" + std::to_string(i), i).chip("port_num", i + 1).firmware("flash_update_caps", caps).firmware("outage", 5));
  HostDescription d;
  d.add(a).fc_port("q0", 30).fc_port("q1", 31).fc_port("q2", 32).fc_port("q3", 33);
  return d;
}

HostDescription single_25xx(const std::string& image, std::uint32_t block_size) {
  HostDescription d;
  d.add(Adapter("SN2532", "ZV2562").device(0x2532).pci("0000:05:00").flash_size(0x200000).flash_image(image).add(
            fc("s0", 0).chip("flash_block_size", block_size)))
      .fc_port("s0", 40);
  return d;
}

HostDescription cna_8021(const std::string& image) {
  HostDescription d;
  d.add(Adapter("SN8021", "ZV8242").device(0x8021).pci("0000:06:00").flash_size(0x400000).flash_image(image).add(
            fc("c0", 0).firmware("mpi_version", "1.2.3").firmware("edc_version", "4.5.6")))
      .fc_port("c0", 50);
  return d;
}

HostDescription pair_2432() {
  HostDescription d;
  d.add(Adapter("SN2432", "ZV2460").device(0x2432).pci("0000:07:00").add(fc("t0", 0)).add(fc("t1", 1)))
      .fc_port("t0", 60)
      .fc_port("t1", 61);
  return d;
}

void FlashHost::SetUp() {
  zv::set_clock(&clock_);
  api_flash_sem_id = zvfcapi_sem_get(flash_semkey);
  api_dbupdate_sem_id = zvfcapi_sem_get(db_semkey);
  ASSERT_NE(api_flash_sem_id, -1);
  ASSERT_NE(api_dbupdate_sem_id, -1);
}

void FlashHost::TearDown() {
  zvfcapi_free_all_hw_info();
  zvfcapi_free_all_pdb();
  zvfcapi_close_channels();
  zvfcapi_sem_del(api_flash_sem_id);
  zvfcapi_sem_del(api_dbupdate_sem_id);
  api_flash_sem_id = api_dbupdate_sem_id = -1;
  // The clock is a member of the fixture and dies with it, so the global pointer to it must be
  // taken back here.
  zv::set_clock(nullptr);
}

void FlashHost::use(const HostDescription& d, bool load_steps) {
  host_.reset();
  host_.emplace(d, dir_.file("host.json"));
  ASSERT_EQ(zvfcapi_open_channels(), 0);
  // Without the load step the ports are listed but their flash layout, active image set and
  // capabilities are not read, which lets a test run those steps itself.
  ASSERT_EQ(zvfcapi_enumerate_ports(load_steps ? zv::fcdrv::load_port_step : nullptr), 0u);
  // Cleared last, so that the log a test reads does not include what listing the ports did. Faults
  // set before use() are lost for the same reason; set them afterwards.
  zvsim::DriverLog::clear();
  zvsim::Faults::reset();
}

std::string FlashHost::image_file(const Bytes& image, const std::string& name) {
  ImageBuilder b(image.size(), 0xFF);
  b.bytes(0, image);
  b.write(dir_.file(name));
  return dir_.file(name);
}

zv_priv_db* FlashHost::port(std::uint32_t instance) { return zvfcapi_get_pdb_from_user_instance(instance); }

int FlashHost::open(std::uint32_t instance) {
  std::uint32_t handle = 0;
  // EXPECT is needed here because the ASSERT macros return without a value and do not compile in a
  // function that returns int.
  EXPECT_EQ(zvfcapi_open_adapter(port(instance), instance, &handle), 0u);
  return static_cast<int>(handle);
}

// An adapter index out of range throws from at(). The bytes come from the simulator's state, so
// they include what a test has written since the image file was made.
Bytes FlashHost::flash(std::size_t adapter) { return zvsim::flash_image(zvsim::current_host()->adapters.at(adapter)); }

void FlashHost::write_flash(std::uint64_t at, const Bytes& bytes, std::size_t adapter) {
  zvsim::write_flash(zvsim::current_host()->adapters.at(adapter), at, bytes);
}

}  // namespace flashtest
