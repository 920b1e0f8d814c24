// The NVRAM and flash dump against the simulated flash: every zone in its
// place with its gaps, the partner port's zones, the Gen2 raw dump with its
// pauses, and a file only its owner reads.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "iscsi_host.h"
#include "tempdir.h"
#include "zv/clock.h"

namespace {

using iscsitest::IscsiHost;
using iscsitest::port;
namespace fx = iscsitest::fx;
using Bytes = std::vector<std::uint8_t>;

// A clock that counts the pauses of half a second.
class PauseCounter final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return 0; }
  std::int64_t wall_seconds() override { return 1700000000; }
  // Returns at once, so a dump with pauses costs no real time. Only a sleep of exactly 500 ms
  // counts; one of 499 or 501 leaves the total as it was.
  void sleep_ms(std::uint64_t ms) override { pauses += ms == 500 ? 1 : 0; }
  int pauses = 0;
};

// Whole buffers, not characters one by one: a dump is megabytes.
Bytes read_file(const std::string& path) {
  const std::string s = zvtest::read_file(path);
  return Bytes(s.begin(), s.end());
}

Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// Fixture for the dump tests. older() builds a simulated adapter and keeps a copy of its flash in
// flash_, at() cuts the expected zones out of that copy, and expect_part() walks the dump file
// zone by zone.
class Dump : public IscsiHost {
 protected:
  void SetUp() override {
    // The access set is taken before the base class sets up and dropped after it tears down, so it
    // covers the whole life of the host.
    take_access_set();
    IscsiHost::SetUp();
  }
  void TearDown() override {
    // The clock a test installs is a local of its body and is already destroyed here, so the
    // pointer to it must go before the base class tears down.
    zv::set_clock(nullptr);
    IscsiHost::TearDown();
    drop_access_set();
  }
  // One 4010 adapter, or a 4022 adapter of one or two ports.
  void older(std::uint16_t device, int ports) {
    // Ports of an earlier host stay open on their old driver's node.
    for (auto& e : globalDevice) {
      // Entries with handle 0 hold nothing to close; that is also what a reset entry looks like,
      // so a second pass over it is harmless.
      if (e.handle > 0) zv::dev_close(e.handle);
      e = SDMGT_DEVICE_ENTRY{};
    }
    fx::HostDescription h;
    fx::Adapter a("ZVOLD", "ZVOLD");
    a.device(device).pci("0000:0e:00").flash_size(0x200000);
    const char* driver = device == 0x4010 ? "zva4010" : "zva4022";
    // The port number becomes the last digit of the MAC, so each port differs. One digit fits
    // there, which limits this to ports 0 to 9.
    for (int p = 0; p < ports; ++p) a.add(port("02:5a:1e:00:40:0" + std::to_string(p), p, driver));
    h.add(a);
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    // The counter gives each call its own file name, so a test that calls older() several times
    // writes old1.json, old2.json and so on, not the same file again.
    setenv("ZV_SIM_HOST", h.write(dir_.file("old" + std::to_string(++hosts_) + ".json")).c_str(), 1);
    zvsim::current_host();
    for (int p = 0; p < ports; ++p) {
      open(static_cast<SDMGT_HANDLE>(p), driver, static_cast<std::uint8_t>(p),
           device == 0x4010 ? isdm::kModel4010 : isdm::kModel4022);
      // Both ports of a two-port adapter carry the same serial number, while their MACs and port
      // numbers differ.
      std::strcpy(globalDevice[p].SerialNum, "OLD0001");
    }
    // flash_ is the expected copy of the whole 2 MiB. A later put_flash changes only the simulated
    // flash, so a test that does so must not compare with at().
    flash_ = pattern(0x200000, 5);
    put_flash("ZVOLD", 0, flash_);
  }
  // The slice must lie inside flash_: from + n may be at most 0x200000, as the iterators carry no
  // check.
  Bytes at(std::uint32_t from, std::uint32_t n) const { return Bytes(flash_.begin() + from, flash_.begin() + from + n); }
  // Compares the file at pos with want and moves pos past it, so calls must follow the file's
  // order. If the file is too short, the ASSERT leaves only this function: pos stays put and the
  // caller goes on to its next part. The trace names the part that failed.
  static void expect_part(const Bytes& file, std::size_t& pos, const Bytes& want, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_LE(pos + want.size(), file.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + static_cast<std::ptrdiff_t>(pos)));
    pos += want.size();
  }
  Bytes flash_;
};

TEST_F(Dump, Gen2DumpIsTheWholeFlashWithPauses) {
  open(0, "zva4xxx", 0, isdm::kModel8242);
  const Bytes whole = pattern(iscsitest::kGen2FlashSize, 11);
  put_flash("ZVGEN2", 0, whole);
  PauseCounter clock;
  zv::set_clock(&clock);
  const std::string path = dir_.file("gen2.bin");
  // The end address is inclusive: 0 to 0x7FFFFF is 0x800000 bytes, the whole flash.
  ASSERT_EQ(zvutil_DumpNVRAMFlashDetail(0, path.c_str(), 0, 0x7FFFFF), SDMGT_NONE);
  EXPECT_EQ(read_file(path), whole);
  // 51 pauses of 500 ms would be 25.5 seconds on a real clock.
  EXPECT_EQ(clock.pauses, 51);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A range that ends inside a chunk keeps its last bytes.
  ASSERT_EQ(zvutil_DumpNVRAMFlashDetail(0, path.c_str(), 0x100, 0x4100), SDMGT_NONE);
  EXPECT_EQ(read_file(path), Bytes(whole.begin() + 0x100, whole.begin() + 0x4101));
  // An end below the start makes no file.
  const std::string none = dir_.file("none.bin");
  EXPECT_EQ(zvutil_DumpNVRAMFlashDetail(0, none.c_str(), 0x200, 0x100), SDMGT_INVALID_PARAMETER);
  EXPECT_NE(::access(none.c_str(), F_OK), 0);
}

TEST_F(Dump, ALinkAtThePathIsRefused) {
  open(0, "zva4xxx", 0, isdm::kModel8242);
  const std::string target = dir_.file("target");
  { std::ofstream(target) << "keep"; }
  const std::string link = dir_.file("link.bin");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(zvutil_DumpNVRAMFlashDetail(0, link.c_str(), 0, 0x3FFF), SDMGT_PERSISTENT_STORAGE_ERROR);
  // The target keeps its four bytes, so the refusal came before anything was truncated or written
  // through the link.
  EXPECT_EQ(read_file(target), Bytes({'k', 'e', 'e', 'p'}));
}

TEST_F(Dump, Model4010ZonesWithTheirGaps) {
  older(0x4010, 1);
  const std::string path = dir_.file("4010.bin");
  // Start and end are both 0 here, yet the older chips give the full set of zones.
  ASSERT_EQ(zvutil_DumpNVRAMFlashDetail(0, path.c_str(), 0, 0), SDMGT_NONE);
  const Bytes file = read_file(path);
  std::size_t pos = 0;
  // older() fills only the flash, so the NVRAM part is expected as 512 zeros.
  expect_part(file, pos, zeros(512), "NVRAM");
  expect_part(file, pos, at(0, 0x20000), "boot code");
  // Boot code and ROM both start at flash address 0, so the first 0x10000 bytes of flash stand in
  // the file twice.
  expect_part(file, pos, at(0, 0x10000), "ROM");
  expect_part(file, pos, zeros(0x10000), "gap after the ROM");
  expect_part(file, pos, at(0x50000, 0x10000), "init firmware");
  // Zones follow the dump's order, not flash addresses: 0x1C0000 comes before 0x60000. It also
  // lies inside firmware 2, 0x140000 to 0x1FFFFF, so these bytes appear again at the end.
  expect_part(file, pos, at(0x1C0000, 0x8000), "device database");
  expect_part(file, pos, zeros(0x8000), "gap after the device database");
  expect_part(file, pos, at(0x60000, 0x10000), "CHAP table");
  expect_part(file, pos, zeros(0x10000), "gap after the CHAP table");
  expect_part(file, pos, at(0x80000, 0xC0000), "firmware 1");
  expect_part(file, pos, at(0x140000, 0xC0000), "firmware 2");
  // Nothing may follow the last zone. The zones and gaps after the NVRAM add up to 0x200000, which
  // makes 512 + 0x200000 bytes in all.
  EXPECT_EQ(file.size(), pos);
}

TEST_F(Dump, Model4022SecondPortWritesTheFirstPortsZonesFirst) {
  older(0x4022, 2);
  const std::string path = dir_.file("4022.bin");
  ASSERT_EQ(zvutil_DumpNVRAMFlashDetail(1, path.c_str(), 0, 0), SDMGT_NONE);
  const Bytes file = read_file(path);
  // Skips the NVRAM and the four parts after it without checking them, to land on the init
  // firmware at 2048 + 0xA0000.
  std::size_t pos = 2048 + 0x20000 + 0x60000 + 0x10000 + 0x10000;
  expect_part(file, pos, at(0xB0000, 0x8000), "first port's init firmware");
  expect_part(file, pos, at(0xB8000, 0x8000), "second port's init firmware");
  // Steps over the device database zones of both ports, 0x8000 bytes each.
  pos += 0x10000;
  expect_part(file, pos, at(0xC0000, 0x80000), "firmware 1");
  expect_part(file, pos, at(0x140000, 0xC0000), "firmware 2");
  EXPECT_EQ(file.size(), pos);
}

TEST_F(Dump, LoneModel4022PortZerosTheSecondPortsZones) {
  older(0x4022, 1);
  const std::string path = dir_.file("lone.bin");
  ASSERT_EQ(zvutil_DumpNVRAMFlashDetail(0, path.c_str(), 0, 0), SDMGT_NONE);
  const Bytes file = read_file(path);
  std::size_t pos = 2048 + 0x20000;
  expect_part(file, pos, zeros(0x60000), "gap after the boot code");
  expect_part(file, pos, at(0, 0x10000), "ROM");
  pos += 0x10000;
  expect_part(file, pos, at(0xB0000, 0x8000), "init firmware");
  // The missing port's zones are filled, not left out, so later zones keep the offsets they have
  // in a two-port dump.
  expect_part(file, pos, zeros(0x8000), "no second port's init firmware");
  expect_part(file, pos, at(0x1C0000, 0x8000), "device database");
  expect_part(file, pos, zeros(0x8000), "no second port's device database");
}

// The init-firmware type takes no offset of its own: a dump that did not
// place each chunk would write the zone's first chunk over and over.
TEST_F(Dump, InitFirmwareZonesHoldEachChunkInOrder) {
  struct Zone {
    std::uint32_t flash_at, size;
  };
  struct Case {
    const char* what;
    std::uint16_t device;
    int ports;
    SDMGT_HANDLE asked;
    // Where the zones start in the file: the NVRAM size plus the parts before them. For the 4010
    // that is boot code 0x20000, ROM 0x10000 and its gap 0x10000, so 512 + 0x40000.
    std::size_t file_at;
    std::vector<Zone> zones;
  } cases[] = {
      {"4010", 0x4010, 1, 0, 512 + 0x40000, {{0x50000, 0x10000}}},
      {"4022, first port", 0x4022, 2, 0, 2048 + 0xA0000, {{0xB0000, 0x8000}, {0xB8000, 0x8000}}},
      {"4022, second port", 0x4022, 2, 1, 2048 + 0xA0000, {{0xB0000, 0x8000}, {0xB8000, 0x8000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    older(c.device, c.ports);
    Bytes want;
    // The mark runs on across zones, so no two chunks of a case are alike. With two ports the
    // first zone holds 0x11 and 0x12 and the second 0x13 and 0x14; a repeated chunk or swapped
    // ports would show.
    std::uint8_t mark = 0x11;
    for (const Zone& z : c.zones) {
      for (std::uint32_t k = 0; k < z.size; k += 0x4000, ++mark) {
        const Bytes chunk(0x4000, mark);
        put_flash("ZVOLD", z.flash_at + k, chunk);
        want.insert(want.end(), chunk.begin(), chunk.end());
      }
    }
    const std::string path = dir_.file("initfw.bin");
    ASSERT_EQ(zvutil_DumpNVRAMFlashDetail(c.asked, path.c_str(), 0, 0), SDMGT_NONE);
    const Bytes file = read_file(path);
    std::size_t pos = c.file_at;
    expect_part(file, pos, want, "init-firmware zones");
  }
}

TEST_F(Dump, Model4032IsTheWholeFlashInChunks) {
  older(0x4022, 1);
  // older() knows only two models, so the port is opened as a 4022 and its model changed
  // afterwards.
  globalDevice[0].hbaModel = isdm::kModel4032;
  zvsim::IscsiDriver::clear_requests();
  const std::string path = dir_.file("4032.bin");
  ASSERT_EQ(zvutil_DumpNVRAMFlashDetail(0, path.c_str(), 0, 0), SDMGT_NONE);
  const Bytes file = read_file(path);
  ASSERT_EQ(file.size(), 2048u + 0x200000u);
  EXPECT_TRUE(std::equal(flash_.begin(), flash_.end(), file.begin() + 2048));
  std::size_t chunks = 0;
  // Counts only reads whose address has 0x8C as its top byte; 0x200000 bytes in chunks of 0x4000
  // make 128.
  for (const auto& r : flash_requests(0x10)) chunks += (r.address >> 24) == 0x8C ? 1 : 0;
  EXPECT_EQ(chunks, 128u);
}

}  // namespace
