// The library's own converged update forms, from its objects where the
// hidden calls can be reached, on described 0x8001 and K7X boards through
// the Fibre Channel library: the 0x8001 boards' fixed region order and
// pauses, EDC boards only getting the EDC firmware, the VPDs refreshed and
// a blank one rebuilt from its twin, the refusals that write nothing, and
// an image handed in memory.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cna_lib.h"
#include "converged_update.h"
#include "tempdir.h"
#include "zv/clock.h"
#include "zv/ipc.h"
#include "zv/maker.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/images_nvram.h"
#include "zvsim/log.h"
#include "zvsim/state.h"
#include "cna_semaphores.h"

namespace {

namespace fx = zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;

// Runs the converged update on three simulated boards and compares the flash, the log and the
// virtual clock with what each image should cause. The fixture describes the host, loads the
// library and sends its log to a file; update() then opens a board, marks the log's end and hands
// the image over in memory. Afterwards requested() reads the regions from the log past that mark,
// writes() reads them from the driver's call log, and flash() gives a copy to compare with one
// taken before. A last test without the fixture calls the K7X validate and combine functions
// directly.
const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

// Finds a two-letter keyword in a VPD image. The 0x82 identifier has a two-byte length, low byte
// first, and the read-only section follows it: with an identifier of 7 bytes, p is 10 and the
// entries start at 13. An erased or truncated image gives an empty string, as does a missing
// keyword.
std::string keyword(const Bytes& vpd, const std::string& key) {
  if (vpd.size() < 3 || vpd[0] != 0x82) return {};
  const std::size_t p = 3 + (vpd[1] | (vpd[2] << 8));
  if (p + 3 > vpd.size()) return {};
  // The section's stated length is cut to the image's size, so an overlong one cannot lead the
  // entry headers past the buffer.
  const std::size_t end = std::min(vpd.size(), p + 3 + (vpd[p + 1] | (vpd[p + 2] << 8)));
  for (std::size_t i = p + 3; i + 3 <= end; i += 3 + vpd[i + 2]) {
    if (vpd[i] == key[0] && vpd[i + 1] == key[1]) {
      std::string t(vpd.begin() + static_cast<std::ptrdiff_t>(i + 3),
                    vpd.begin() + static_cast<std::ptrdiff_t>(i + 3 + vpd[i + 2]));
      // Cutting at the first NUL lets a padded field compare equal to a plain version text;
      // without a NUL, find gives npos and the value stays whole.
      return t.substr(0, t.find('\0'));
    }
  }
  return {};
}

// A board's identity as both SetUp and update() use it, so the description and the opened device
// agree.
struct Board {
  const char* serial;
  std::uint16_t device;
  std::uint16_t subsystem;
  std::uint32_t instance;  // the Fibre Channel library's, in fc_port order
  std::uint32_t ports;
};
// Instances count ports, not boards: the two ports here take 0 and 1, so the next board starts at
// 2 and the K7X board at 3. A change to the ports or to the fc_port order in SetUp must be carried
// over here.
constexpr Board kEdc{"EBBCNA1", 0x8001, 0x017B, 0, 2};
constexpr Board kPlain{"EBBCNA2", 0x8001, 0x0190, 2, 1};
constexpr Board kK7X{"K7XCNA3", 0x8021, 0x0184, 3, 1};

class CnaConvergedForms : public ::testing::Test {
 protected:
  // The host description, the sleep scale and the clock are in place before cnaLoadLibrary runs.
  // With a scale of 1 the pauses keep their full length, but they pass on the virtual clock, which
  // is how a test can measure them.
  void SetUp() override {
    using fx::Adapter;
    using fx::Function;
    // Describes one Fibre Channel function and writes its NVRAM file. The names inside the NVRAM
    // and the text names must match, so both are built from tag and function: tag 1, function 1
    // gives port name 21:00:02:5a:1e:d0:01:01.
    auto fc = [&](const char* id, std::uint8_t tag, unsigned function, std::uint16_t subsystem, int revision) {
      fx::NvramImage n;
      n.port_name = {0x21, 0, 0x02, 0x5a, 0x1e, 0xd0, tag, static_cast<std::uint8_t>(function)};
      n.node_name = {0x20, 0, 0x02, 0x5a, 0x1e, 0xd0, tag, static_cast<std::uint8_t>(function)};
      n.subsystem_vendor = zv::kMakerPciVendorId;
      n.subsystem_device = subsystem;
      const Bytes b = n.bytes();
      const std::string path = dir_.file(std::string(id) + ".nvram");
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                  static_cast<std::streamsize>(b.size()));
      char wwpn[32], wwnn[32];
      std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:d0:%02x:%02x", tag, function);
      std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:d0:%02x:%02x", tag, function);
      return Function::fc(id, wwnn, wwpn)
          .set("nvram_image", path)
          .set("chip", fx::Json{{"chip_revision", revision}})
          .function(function);
    };
    Adapter edc(kEdc.serial, "ZV8152");
    edc.device(0x8001).subsystem(kEdc.subsystem).pci("0000:d1:00").set("profile", "converged");
    edc.add(fc("e0", 1, 0, kEdc.subsystem, 2)).add(fc("e1", 1, 1, kEdc.subsystem, 2));
    Adapter plain(kPlain.serial, "ZV8142");
    plain.device(0x8001).subsystem(kPlain.subsystem).pci("0000:d2:00").set("profile", "converged");
    // Region 0x2C starts erased on this board, which sets up the test that rebuilds it from 0x2D.
    plain.set("vpd_blank", fx::Json::array({0x2C})).add(fc("f0", 2, 0, kPlain.subsystem, 2));
    Adapter k7x(kK7X.serial, "ZV8262C");
    k7x.device(0x8021).subsystem(kK7X.subsystem).pci("0000:d3:00").set("profile", "k7x");
    k7x.add(fc("k0", 3, 0, kK7X.subsystem, 0x54));
    fx::HostDescription h;
    h.add(edc).add(plain).add(k7x);
    h.fc_port("e0").fc_port("e1").fc_port("f0").fc_port("k0");
    setenv("ZV_SIM_HOST", h.write(dir_.file("host.json")).c_str(), 1);
    setenv("ZV_SLEEP_SCALE", "1", 1);
    zv::set_clock(&clock_);
    zvsim::Faults::reset();
    ASSERT_EQ(cnaLoadLibrary(), 0u);
    log_ = dir_.file("cna.log");
    ASSERT_EQ(cnaSetEventLogFile(log_.c_str()), 0u);
    ASSERT_EQ(cnaSetEventLogFilter(0), 0u);
  }
  // The library is freed while the clock and the host description still stand. The clock pointer
  // has to be dropped here because clock_ is a member and dies with the fixture.
  void TearDown() override {
    zvsim::Faults::reset();
    cnaFreeLibrary();
    zv::set_clock(nullptr);
    unsetenv("ZV_SIM_HOST");
    unsetenv("ZV_SLEEP_SCALE");
  }

  // The static pointer keeps the host alive behind the returned reference. The next call replaces
  // it, so a caller should copy what it needs and not hold the reference across calls.
  static const zvsim::Adapter& adapter(const std::string& serial) {
    static std::shared_ptr<const zvsim::Host> host;
    host = zvsim::current_host();
    for (const zvsim::Adapter& a : host->adapters)
      if (a.serial == serial) return a;
    throw std::runtime_error("no adapter " + serial);
  }
  static Bytes flash(const Board& b) { return zvsim::flash_image(adapter(b.serial)); }
  // Maps region code to its place in the board's flash layout; if a code occurred twice, the later
  // row would win.
  static std::map<std::uint32_t, zvsim::FlashLayoutRegion> places(const Board& b) {
    std::map<std::uint32_t, zvsim::FlashLayoutRegion> out;
    for (const zvsim::FlashLayoutRegion& r : adapter(b.serial).flash_layout->regions) out[r.code] = r;
    return out;
  }
  static Bytes region(const Bytes& all, const zvsim::FlashLayoutRegion& r) {
    return Bytes(all.begin() + r.start, all.begin() + r.start + r.size);
  }
  // Lists regions by the driver's write calls. Only a call at offset 0 counts, so a region written
  // in several pieces appears once, and a start that matches no region shows up as 0xFFFFFFFF
  // instead of being lost.
  std::vector<std::uint32_t> writes(const Board& b) const {
    std::vector<std::uint32_t> out;
    const auto where = places(b);
    for (const zvsim::FlashCall& f : zvsim::DriverLog::flash()) {
      if (!f.write || f.offset != 0) continue;
      std::uint32_t code = 0xFFFFFFFFu;
      for (const auto& [c, r] : where)
        if (r.start == f.start) code = c;
      out.push_back(code);
    }
    return out;
  }
  // The regions this library asked the Fibre Channel library to write in
  // the last update, in order, from its own log. (On 0x8001 boards the
  // Fibre Channel library itself also rewrites the VPDs after boot code and
  // firmware, and writes whole sectors, so the driver's calls do not name
  // the regions.)
  std::vector<std::uint32_t> requested() const {
    std::vector<std::uint32_t> out;
    const std::string t = log_text().substr(mark_);
    for (std::size_t at = 0; (at = t.find("AppUpdateOptionRomEx", at)) != std::string::npos; ++at) {
      const std::size_t r = t.find("region=0x", at);
      const std::size_t eol = t.find('\n', at);
      // The region must stand on the same log line as the call's name, otherwise the number of a
      // later call would be taken. If the last line has no newline, eol is npos and the test still
      // holds.
      if (r == std::string::npos || r > eol) continue;
      // Skips the nine characters of "region=0x" and reads hex digits up to the first other
      // character, so "region=0x2E" gives 0x2E.
      out.push_back(static_cast<std::uint32_t>(std::stoul(t.substr(r + 9), nullptr, 16)));
    }
    return out;
  }
  std::string log_text() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // One update on the board's first port: the image in memory, a path that
  // names no file.
  int update(const Board& b, const Bytes& image, std::uint32_t request = kAllRegions) {
    std::int32_t dev = -1;
    EXPECT_EQ(cna::sd().open_device(b.instance, &dev), 0u);
    CnaSdDevice d{};
    d.Device = dev;
    d.PortCount = b.ports;
    d.DeviceNumber = b.instance;
    d.PciDeviceId = b.device;
    std::snprintf(d.Model, sizeof d.Model, "%s", adapter(b.serial).model.c_str());
    // Both logs are marked after the device is opened, so writes() and requested() see nothing
    // from opening it or from earlier updates in the same test.
    zvsim::DriverLog::clear();
    mark_ = log_text().size();
    // 9 is neither expected result, so an update that leaves the count untouched fails the check
    // below, on success and on refusal alike.
    std::uint16_t updated = 9;
    const int s = updateOptionROMSingleHBA(&d, dir_.file("no-such-file").c_str(), &updated, request, image.data(),
                                           static_cast<std::uint32_t>(image.size()));
    EXPECT_EQ(updated, s == 0 ? 1 : 0);
    cna::sd().close_device(dev);
    return s;
  }

  // Members are built in this order and destroyed in reverse: state_ takes its path from dir_, so
  // dir_ must come first.
  zvtest::TempDir dir_{"cnaforms"};
  fx::ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  zv::VirtualClock clock_;
  std::string log_;
  std::size_t mark_ = 0;
};

TEST_F(CnaConvergedForms, EbbardRegionsInTheirOrderThenBothKindsOfVpd) {
  const Bytes before = flash(kEdc);
  const fx::IltFile f = fx::family_file(fx::ChipFamily::Ebbard);
  const Bytes bytes = f.bytes();
  const std::uint64_t start = clock_.monotonic_ms();
  ASSERT_EQ(update(kEdc, bytes), 0) << log_text();
  EXPECT_EQ(requested(), (std::vector<std::uint32_t>{0x2E, 0x41, 0x45, 0x40, 0x07, 0x01, 0x14, 0x16, 0x2C, 0x2D}));
  // A second after every region, ten more after the MPI firmware, one after the walk.
  EXPECT_EQ(clock_.monotonic_ms() - start, 17000u);

  const Bytes after = flash(kEdc);
  const auto where = places(kEdc);
  // Marks the bytes this update may change; whatever stays unmarked must equal the earlier copy.
  std::vector<bool> written(after.size(), false);
  for (const fx::IltComponent& c : f.components) {
    SCOPED_TRACE(c.region_type);
    const zvsim::FlashLayoutRegion& r = where.at(c.region_type);
    const Bytes got = region(after, r);
    if (c.region_type != 0x07) {  // the FCoE chain carries the adapter's identity
      EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), got.begin()));
    }
    // Boot code regions 0x2E and 0x07 hold the component followed by the file's layout table,
    // whose length is in header bytes 6 and 7, low byte first. Past that point the region must be
    // erased, so no old content may remain behind a shorter image.
    const std::size_t tail = c.data.size() + (c.region_type == 0x2E || c.region_type == 0x07 ? bytes[6] | (bytes[7] << 8) : 0);
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(tail), got.end(), [](std::uint8_t x) { return x == 0xFF; }));
    if (c.region_type == 0x2E) EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 8, got.begin() + static_cast<std::ptrdiff_t>(c.data.size())));
    std::fill(written.begin() + r.start, written.begin() + r.start + r.size, true);
  }
  for (std::uint32_t code : {0x14u, 0x16u, 0x2Cu, 0x2Du}) {
    const zvsim::FlashLayoutRegion& r = where.at(code);
    std::fill(written.begin() + r.start, written.begin() + r.start + r.size, true);
    const Bytes v = region(after, r);
    // The image version must reach all four VPDs, while V3 is checked just in 0x14 and 0x16.
    EXPECT_EQ(keyword(v, "RM"), "050607") << code;
    if (code == 0x14 || code == 0x16) {
      EXPECT_EQ(keyword(v, "V3"), "08.09.10") << "the Fibre Channel firmware's version";
    }
  }
  std::size_t changed_outside = 0;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (!written[i] && after[i] != before[i]) ++changed_outside;
  EXPECT_EQ(changed_outside, 0u);
  EXPECT_NE(log_text().find("Flash update complete. Changes have been saved to both ports of this HBA."),
            std::string::npos);
}

TEST_F(CnaConvergedForms, EdcOnlyWhereSupportedAndABlankVpdFromItsTwin) {
  const auto where = places(kPlain);
  const Bytes before = flash(kPlain);
  // Without a blank region to start from, the twin comparison at the end would prove nothing about
  // the rebuild.
  ASSERT_TRUE(std::all_of(before.begin() + where.at(0x2C).start,
                          before.begin() + where.at(0x2C).start + where.at(0x2C).size,
                          [](std::uint8_t x) { return x == 0xFF; }));
  ASSERT_EQ(update(kPlain, fx::family_file(fx::ChipFamily::Ebbard).bytes()), 0) << log_text();
  const std::vector<std::uint32_t> w = requested();
  // The same file makes the EDC board write 0x45, so its absence here comes from the board and not
  // from the image.
  EXPECT_EQ(std::count(w.begin(), w.end(), 0x45u), 0);
  const Bytes after = flash(kPlain);
  EXPECT_TRUE(region(after, where.at(0x45)) == region(before, where.at(0x45)));
  const Bytes vpd0 = region(after, where.at(0x2C)), vpd1 = region(after, where.at(0x2D));
  EXPECT_EQ(keyword(vpd1, "RM"), "050607");
  EXPECT_TRUE(vpd0 == vpd1) << "the updated twin copied over the blank VPD";
  EXPECT_NE(log_text().find("Flash update complete. Changes have been saved to HBA Instance 2."), std::string::npos);
}

TEST_F(CnaConvergedForms, RefusalsWriteNothing) {
  fx::IltFile other = fx::family_file(fx::ChipFamily::Ebbard);
  // Renaming each entry of the first card list leaves none that matches the board's subsystem
  // 0x017B.
  for (fx::IltCardEntry& e : other.lists[0].entries) e.ssdid = 0x0999;
  fx::IltFile unknown = fx::family_file(fx::ChipFamily::Ebbard);
  unknown.components.push_back(fx::IltComponent::of(0x99, Bytes(256, 0x99)));
  fx::FamilyFileOptions big;
  big.oversize = 0x41;
  big.oversize_bytes = 0x2100;  // beyond the 0x2000 bytes of its region
  struct Case {
    const char* what;
    Bytes file;
    std::uint32_t request;
    int status;
  };
  const Case cases[] = {
      {"no card list names the adapter", other.bytes(), kAllRegions, 451},
      // The flash-update library's component check knows it no better.
      {"a component this form does not know", unknown.bytes(), kAllRegions, 452},
      {"a component longer than its region", fx::family_file(fx::ChipFamily::Ebbard, big).bytes(), kAllRegions, 452},
      {"a request for one region", fx::family_file(fx::ChipFamily::Ebbard).bytes(), 0x07, 34},
      {"not a layout table", Bytes(8192, 0x5A), kAllRegions, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = flash(kEdc);
    EXPECT_EQ(update(kEdc, c.file, c.request), c.status) << log_text();
    // Checked by the driver's calls as well as by content, since rewriting identical bytes would
    // leave the flash comparison equal.
    EXPECT_TRUE(writes(kEdc).empty());
    EXPECT_TRUE(flash(kEdc) == before);
  }
}

// The layout rows the Fibre Channel library answers size every buffer and
// write of their regions: a row larger than the board's flash refuses the
// layout before anything is written, on both forms, whichever region it is.
SDMGT_STATUS (*g_layout)(int, std::uint16_t, SDM_OPT_ROM_LAYOUT*) = nullptr;
std::uint32_t g_inflated_code = 0;
std::uint32_t g_inflated_size = 0;

// Stands in for the layout call: it asks the real one through g_layout, then enlarges the row
// whose code is g_inflated_code. A failed call is passed on untouched. The caller's buffer must
// hold NoOfRegions rows from Region onward; they are copied out and back with memcpy, so their
// alignment does not matter.
SDMGT_STATUS inflated_layout(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  const SDMGT_STATUS rc = g_layout(device, port, layout);
  if (rc != 0) return rc;
  auto* rows = reinterpret_cast<std::uint8_t*>(layout) + offsetof(SDM_OPT_ROM_LAYOUT, Region);
  for (std::uint32_t i = 0; i < layout->NoOfRegions; ++i) {
    SDM_OPT_ROM_REGION r{};
    std::memcpy(&r, rows + sizeof r * i, sizeof r);
    if (r.Region == g_inflated_code) r.Size = g_inflated_size;
    std::memcpy(rows + sizeof r * i, &r, sizeof r);
  }
  return rc;
}

TEST_F(CnaConvergedForms, ALayoutRowLargerThanTheFlashIsRefused) {
  fx::FamilyFileOptions k7x;
  k7x.chip_revision = 0x54;
  k7x.function_boot = true;
  struct Case {
    const char* what;
    const Board* board;
    Bytes file;
    std::uint32_t code;
    std::uint32_t size;
  };
  const Case cases[] = {
      {"K7X firmware", &kK7X, fx::family_file(fx::ChipFamily::K7X, k7x).bytes(), 0x74, 0x400001},
      {"K7X VPD", &kK7X, fx::family_file(fx::ChipFamily::K7X, k7x).bytes(), 0x81, 0x800000},
      {"0x8001 NIC boot code", &kPlain, fx::family_file(fx::ChipFamily::Ebbard).bytes(), 0x2E, 0x400001},
      {"0x8001 NIC VPD", &kPlain, fx::family_file(fx::ChipFamily::Ebbard).bytes(), 0x2C, 0x800000},
  };
  // The library's own table of the Fibre Channel library's calls.
  auto& calls = const_cast<cna::SdCalls&>(cna::sd());
  // The real call must be saved before the table is changed, or inflated_layout would end up
  // calling itself.
  g_layout = calls.option_rom_layout;
  // The table is shared by the whole process, so the destructor puts the real call back even when
  // the test leaves early.
  struct Restore {
    cna::SdCalls& calls;
    ~Restore() { calls.option_rom_layout = g_layout; }
  } restore{calls};
  calls.option_rom_layout = inflated_layout;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_inflated_code = c.code;
    g_inflated_size = c.size;
    const Bytes before = flash(*c.board);
    EXPECT_EQ(update(*c.board, c.file), 38) << log_text().substr(mark_);
    EXPECT_TRUE(requested().empty());
    EXPECT_TRUE(flash(*c.board) == before);
    // The search starts at mark_, so a message from an earlier case cannot satisfy this one.
    EXPECT_NE(log_text().find("is larger than the flash!", mark_), std::string::npos);
  }
  // The rows as the flash holds them are taken.
  g_inflated_code = 0xFFFF;
  // With a code that matches no row, the replaced call passes the layout through unchanged;
  // success here shows that the refusals came from the sizes and not from the replacement.
  EXPECT_EQ(update(kK7X, fx::family_file(fx::ChipFamily::K7X, k7x).bytes()), 0) << log_text().substr(mark_);
}

// A K7X file handed in memory: the path is never opened.
TEST_F(CnaConvergedForms, K7XImageInMemory) {
  // The revision equals the one SetUp gives port k0, and function_boot selects boot code per PCI
  // function, the regions from 0x78 up in the list below.
  fx::FamilyFileOptions o;
  o.chip_revision = 0x54;
  o.function_boot = true;
  ASSERT_EQ(update(kK7X, fx::family_file(fx::ChipFamily::K7X, o).bytes()), 0) << log_text();
  EXPECT_EQ(writes(kK7X), (std::vector<std::uint32_t>{0x78, 0x79, 0x7E, 0x7F, 0x72, 0x73, 0x74, 0x81}));
  EXPECT_EQ(log_text().find("Unable to open"), std::string::npos);
}

}  // namespace

namespace {

// The K7X form's component rules, by region type: which types its check
// takes, and the failure each combiner answers for a component that does
// not lie inside the file.
TEST(CnaConvergedRules, K7XTypesAndCombineFailures) {
  // The source is filled with 0xA5 and the target with zeros, so copied bytes can be told from
  // untouched ones.
  Bytes image(0x1000, 0xA5);
  Bytes update(image.size(), 0);
  // Splits offset and size into 16-bit halves as the table entry stores them: 0x12345 becomes high
  // 0x0001 and low 0x2345.
  auto entry = [](std::uint16_t type, std::uint32_t offset, std::uint32_t size) {
    ILT_Region_t r{};
    r.regionType = type;
    r.offsetLo = static_cast<std::uint16_t>(offset & 0xFFFF);
    r.offsetHi = static_cast<std::uint16_t>(offset >> 16);
    r.sizeLo = static_cast<std::uint16_t>(size & 0xFFFF);
    r.sizeHi = static_cast<std::uint16_t>(size >> 16);
    return r;
  };
  const auto n = static_cast<std::uint32_t>(image.size());
  struct Case {
    std::uint16_t type;
    bool taken;
    int combine_failure;
  };
  // The failure code depends on the type, and types the check refuses still get one from the
  // combiner, 254. Type 0x41 is refused here although the 0x8001 boards' file carries it.
  const Case cases[] = {{0x01, true, 254}, {0x07, true, 254}, {0x2E, true, 241}, {0x40, true, 240},
                        {0x45, true, 239}, {0x70, true, 241}, {0x71, true, 241}, {0x72, true, 241},
                        {0x73, true, 241}, {0x74, true, 237}, {0x78, true, 238}, {0x7C, true, 238},
                        {0x7F, true, 238}, {0x81, true, 254}, {0x4F, false, 254}, {0x97, false, 254},
                        {0x41, false, 254}};
  zvfuHbaIdentifiers ids{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const ILT_Region_t inside = entry(c.type, 0x100, 0x100);
    // Starts inside the 0x1000-byte file but ends at 0x1100, so a check of the offset alone would
    // let it through.
    const ILT_Region_t outside = entry(c.type, 0xF00, 0x200);
    EXPECT_EQ(ValidateK7XImages(&inside, image.data(), n), c.taken ? 0 : -1);
    EXPECT_EQ(ValidateK7XImages(&outside, image.data(), n), -1) << "past the file's end";
    EXPECT_EQ(CombineK7XImage(update.data(), &outside, image.data(), n, ids), c.combine_failure);
  }
  // A plain copy lands at the component's own offset.
  const ILT_Region_t mpi = entry(0x40, 0x200, 0x80);
  ASSERT_EQ(CombineK7XImage(update.data(), &mpi, image.data(), n, ids), 0);
  EXPECT_TRUE(std::all_of(update.begin() + 0x200, update.begin() + 0x280, [](std::uint8_t x) { return x == 0xA5; }));
  // Bytes from 0x280 on are still zero, so neither this copy nor the refused ones in the loop left
  // data there.
  EXPECT_TRUE(std::all_of(update.begin() + 0x280, update.end(), [](std::uint8_t x) { return x == 0; }));
}

}  // namespace
