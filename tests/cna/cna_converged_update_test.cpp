// The converged road of cnaLoadFlashImageV2: a K7X file with boot code per
// PCI function written through the Fibre Channel library onto described
// K7X boards, in the order of the file's table; the refusals that write
// nothing; a failing write; the VPD's image version. The whole flash is
// compared after each run.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "built.h"
#include "tempdir.h"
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

const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

constexpr std::uint16_t kSubsystem = 0x0184;
constexpr std::uint16_t kEbbardSubsystem = 0x0190;

// The file the converged road takes: boot code per function, firmware 0x74.
fx::FamilyFileOptions converged_options() {
  fx::FamilyFileOptions o;
  o.chip_revision = 0x54;
  o.function_boot = true;
  return o;
}

std::string keyword(const Bytes& vpd, const std::string& key) {
  // Read-only section after the identifier string; entries of name, length, data.
  if (vpd.size() < 3 || vpd[0] != 0x82) return {};
  std::size_t p = 3 + (vpd[1] | (vpd[2] << 8));
  if (p + 3 > vpd.size()) return {};
  const std::size_t end = std::min(vpd.size(), p + 3 + (vpd[p + 1] | (vpd[p + 2] << 8)));
  for (std::size_t i = p + 3; i + 3 <= end;) {
    const std::size_t len = vpd[i + 2];
    if (vpd[i] == key[0] && vpd[i + 1] == key[1] && i + 3 + len <= vpd.size())
      return std::string(vpd.begin() + static_cast<std::ptrdiff_t>(i + 3),
                         vpd.begin() + static_cast<std::ptrdiff_t>(i + 3 + len));
    i += 3 + len;
  }
  return {};
}

class CnaConverged : public ::testing::Test {
 protected:
  void SetUp() override {
    using fx::Adapter;
    using fx::Function;
    auto fc = [&](const char* id, std::uint8_t tag, unsigned function, std::uint16_t subsystem = kSubsystem,
                  int revision = 0x54) {
      fx::NvramImage n;
      n.port_name = {0x21, 0, 0x02, 0x5a, 0x1e, 0xc0, tag, static_cast<std::uint8_t>(function)};
      n.node_name = {0x20, 0, 0x02, 0x5a, 0x1e, 0xc0, tag, static_cast<std::uint8_t>(function)};
      n.subsystem_vendor = zv::kMakerPciVendorId;
      n.subsystem_device = subsystem;
      const Bytes b = n.bytes();
      const std::string path = dir_.file(std::string(id) + ".nvram");
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                  static_cast<std::streamsize>(b.size()));
      char wwpn[32], wwnn[32];
      std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:c0:%02x:%02x", tag, function);
      std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:c0:%02x:%02x", tag, function);
      return Function::fc(id, wwnn, wwpn)
          .set("nvram_image", path)
          .set("chip", fx::Json{{"chip_revision", revision}})
          .function(function);
    };
    auto board = [&](const char* serial, const char* pci) {
      Adapter a(serial, "ZV8262C");
      a.device(0x8021).subsystem(kSubsystem).pci(pci).set("profile", "k7x");
      return a;
    };
    Adapter two = board("K7XCNA1", "0000:c1:00");
    two.add(fc("a0", 1, 0)).add(fc("a1", 1, 1));
    Adapter one = board("K7XCNA2", "0000:c2:00");
    one.add(fc("b0", 2, 0));
    // A 0x8001 board without EDC firmware updates.
    Adapter ebbard("EBBCNA4", "ZV8142");
    ebbard.device(0x8001).subsystem(kEbbardSubsystem).pci("0000:c4:00").set("profile", "converged");
    ebbard.add(fc("d0", 4, 0, kEbbardSubsystem, 2));
    fx::HostDescription h;
    h.add(two).add(one).add(ebbard);
    h.fc_port("a0").fc_port("a1").fc_port("b0").fc_port("d0");
    setenv("ZV_SIM_HOST", h.write(dir_.file("host.json")).c_str(), 1);
    setenv("ZV_SLEEP_SCALE", "0", 1);
    zvsim::Faults::reset();
    ASSERT_EQ(cnaLoadLibrary(), 0u);
    log_ = dir_.file("cna.log");
    ASSERT_EQ(cnaSetEventLogFile(log_.c_str()), 0u);
    ASSERT_EQ(cnaSetEventLogFilter(0), 0u);
  }
  void TearDown() override {
    zvsim::Faults::reset();
    cnaFreeLibrary();
    unsetenv("ZV_SIM_HOST");
    unsetenv("ZV_SLEEP_SCALE");
  }

  static const zvsim::Adapter& board(const std::string& serial) {
    static std::shared_ptr<const zvsim::Host> host;
    host = zvsim::current_host();
    for (const zvsim::Adapter& a : host->adapters)
      if (a.serial == serial) return a;
    throw std::runtime_error("no adapter " + serial);
  }
  static Bytes flash(const std::string& serial) { return zvsim::flash_image(board(serial)); }
  static std::map<std::uint32_t, zvsim::FlashLayoutRegion> places(const std::string& serial) {
    std::map<std::uint32_t, zvsim::FlashLayoutRegion> out;
    for (const zvsim::FlashLayoutRegion& r : board(serial).flash_layout->regions) out[r.code] = r;
    return out;
  }
  // The adapter of this serial number among the library's adapters.
  CNA_HANDLE open(const std::string& serial) {
    std::uint32_t n = 0;
    EXPECT_EQ(cnaGetNumberOfAdapters(&n), 0u);
    for (std::uint32_t i = 0; i < n; ++i) {
      CNA_HANDLE h = 0;
      if (cnaOpenAdapter(i, &h) != 0) continue;
      CNA_ADAPTER_PROPERTIES p{};
      if (cnaGetAdapterProperties(h, &p) == 0 && serial == p.SerialNumber) return h;
      cnaCloseAdapter(h);
    }
    ADD_FAILURE() << "no adapter " << serial;
    return 0;
  }
  std::string file(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string log_text() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The region codes written on the last loaded board, in order.
  std::vector<std::uint32_t> writes() const {
    std::vector<std::uint32_t> out;
    const auto where = places(serial_);
    for (const zvsim::FlashCall& f : zvsim::DriverLog::flash()) {
      if (!f.write || f.offset != 0) continue;
      std::uint32_t code = 0xFFFFFFFFu;
      for (const auto& [c, r] : where)
        if (r.start == f.start) code = c;
      out.push_back(code);
    }
    return out;
  }
  CNA_STATUS load(const std::string& serial, const std::string& path) {
    serial_ = serial;
    const CNA_HANDLE a = open(serial);
    zvsim::DriverLog::clear();
    const CNA_STATUS s = cnaLoadFlashImageV2(a, path.c_str(), 0, nullptr);
    cnaCloseAdapter(a);
    return s;
  }

  zvtest::TempDir dir_{"cnaconv"};
  fx::ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  std::string log_;
  std::string serial_;
};

TEST_F(CnaConverged, FileLandsInTableOrder) {
  const Bytes before = flash("K7XCNA1");
  const fx::IltFile f = fx::family_file(fx::ChipFamily::K7X, converged_options());
  const Bytes bytes = f.bytes();
  ASSERT_EQ(load("K7XCNA1", file("k7x.bin", bytes)), 0u) << log_text();
  // The table's order, CRBInit not among the regions this road writes, the
  // VPD last.
  EXPECT_EQ(writes(), (std::vector<std::uint32_t>{0x78, 0x79, 0x7E, 0x7F, 0x72, 0x73, 0x74, 0x81}));

  const Bytes after = flash("K7XCNA1");
  ASSERT_EQ(after.size(), before.size());
  const auto where = places("K7XCNA1");
  const std::uint16_t table = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
  std::vector<bool> written(after.size(), false);
  for (const fx::IltComponent& c : f.components) {
    if (c.region_type == 0x70) continue;
    SCOPED_TRACE(c.region_type);
    ASSERT_EQ(where.count(c.region_type), 1u);
    const zvsim::FlashLayoutRegion& r = where.at(c.region_type);
    Bytes want(r.size, 0xFF);
    std::copy(c.data.begin(), c.data.end(), want.begin());
    if (c.region_type >= 0x78) {
      // The table follows the boot code, with this update's time stamp.
      Bytes got(after.begin() + r.start + c.data.size(), after.begin() + r.start + c.data.size() + table);
      // The file's header and entries; its sum and time stamp are this update's.
      const std::size_t entries = 32u * static_cast<std::size_t>(bytes[10] | (bytes[11] << 8));
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 8, got.begin()));
      EXPECT_TRUE(std::equal(bytes.begin() + 10, bytes.begin() + static_cast<std::ptrdiff_t>(entries), got.begin() + 10));
      std::copy(got.begin(), got.end(), want.begin() + static_cast<std::ptrdiff_t>(c.data.size()));
    }
    EXPECT_TRUE(std::equal(want.begin(), want.end(), after.begin() + r.start));
    std::fill(written.begin() + r.start, written.begin() + r.start + r.size, true);
  }
  const zvsim::FlashLayoutRegion& vpd = where.at(0x81);
  std::fill(written.begin() + vpd.start, written.begin() + vpd.start + vpd.size, true);
  std::size_t changed_outside = 0;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (!written[i] && after[i] != before[i]) ++changed_outside;
  EXPECT_EQ(changed_outside, 0u);

  const Bytes v(after.begin() + vpd.start, after.begin() + vpd.start + vpd.size);
  EXPECT_EQ(keyword(v, "RM"), "050607");
  EXPECT_EQ(keyword(v, "V3"), "04.05.06") << "the firmware entry's version";
  EXPECT_NE(log_text().find("Flash update complete. Changes have been saved to both ports of this HBA."),
            std::string::npos);
}

TEST_F(CnaConverged, RefusedFilesWriteNothing) {
  struct Case {
    const char* what;
    fx::FamilyFileOptions options;
    const char* message;
  };
  fx::FamilyFileOptions iscsi = converged_options(), main_form = converged_options(), big = converged_options(),
                        past = converged_options();
  main_form.function_boot = false;  // 0x07, 0x4F: not taken by this road
  big.oversize = 0x7E;
  big.oversize_bytes = 0x10000;  // with the table after it, beyond its region
  past.past_end = 0x72;
  iscsi.iscsi_function_boot = true;
  const Case cases[] = {
      {"the main library's boot-code regions", main_form, "Failed to validate multiboot image file"},
      {"boot code longer than its region", big, "Region size mismatched"},
      {"an entry past the file's end", past, "Failed to validate multiboot image file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = flash("K7XCNA2");
    EXPECT_NE(load("K7XCNA2", file("bad.bin", fx::family_file(fx::ChipFamily::K7X, c.options).bytes())), 0u);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(flash("K7XCNA2") == before);
    EXPECT_NE(log_text().find(c.message), std::string::npos) << log_text();
  }
  // A table length that covers nothing or runs past the file: the update
  // buffer would hold no table to walk, and the VPD alone would be written.
  for (const std::uint16_t length : {std::uint16_t{0}, std::uint16_t{0xFFFF}}) {
    SCOPED_TRACE("table length " + std::to_string(length));
    fx::IltFile f = fx::family_file(fx::ChipFamily::K7X, converged_options());
    ASSERT_LT(f.bytes().size(), 0xFFFFu);
    f.table_length = length;
    const Bytes before = flash("K7XCNA2");
    EXPECT_EQ(load("K7XCNA2", file("table.bin", f.bytes())), CNA_STATUS_INVALID_FLASH_IMAGE);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(flash("K7XCNA2") == before);
  }
  {
    SCOPED_TRACE("a file that is no image");
    EXPECT_EQ(load("K7XCNA2", file("text.bin", Bytes(4096, 'x'))), CNA_STATUS_INVALID_FLASH_IMAGE);
    EXPECT_TRUE(writes().empty());
  }
  {
    // The iSCSI functions' boot code is one this road's writers do not
    // take: the file is refused before the regions ahead of it are written.
    SCOPED_TRACE("iSCSI function boot code");
    const Bytes before = flash("K7XCNA2");
    EXPECT_EQ(load("K7XCNA2", file("iscsi.bin", fx::family_file(fx::ChipFamily::K7X, iscsi).bytes())),
              CNA_STATUS_INVALID_FLASH_IMAGE);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(flash("K7XCNA2") == before);
    EXPECT_NE(log_text().find("region 0x7c of the image is not one this adapter's update writes"), std::string::npos)
        << log_text();
  }
}

// Only a regular file no larger than the board's 4 MiB flash is read: a FIFO
// is refused without waiting for a writer (the host-wide flash lock is held
// meanwhile), a longer file is no image for the board.
TEST_F(CnaConverged, OnlyARegularFileNoLargerThanTheFlashIsRead) {
  const std::string fifo = dir_.file("fifo.bin");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Bytes padded = fx::family_file(fx::ChipFamily::K7X, converged_options()).bytes();
  padded.resize(0x400001, 0xFF);
  for (const std::string& path : {fifo, file("big.bin", padded)}) {
    SCOPED_TRACE(path);
    const Bytes before = flash("K7XCNA2");
    EXPECT_NE(load("K7XCNA2", path), 0u);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(flash("K7XCNA2") == before);
    EXPECT_NE(log_text().find("Selected file (" + path + ") appears to be corrupted!"), std::string::npos)
        << log_text();
  }
  const Bytes good = fx::family_file(fx::ChipFamily::K7X, converged_options()).bytes();
  EXPECT_EQ(load("K7XCNA2", file("k7x.bin", good)), 0u) << "the lock was given back";
}

TEST_F(CnaConverged, FailedWriteStopsTheWalk) {
  const Bytes before = flash("K7XCNA2");
  // The third write fails.
  zvsim::Faults::set(zvsim::Channel::fc, 22, {0, 6, {}, 2});
  const Bytes bytes = fx::family_file(fx::ChipFamily::K7X, converged_options()).bytes();
  EXPECT_EQ(load("K7XCNA2", file("k7x.bin", bytes)), CNA_STATUS_FLASH_UPDATE_FAILED);
  zvsim::Faults::reset();
  const std::vector<std::uint32_t> w = writes();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[0], 0x78u);
  EXPECT_EQ(w[1], 0x79u);
  EXPECT_EQ(std::count(w.begin(), w.end(), 0x81u), 0) << "no VPD step after a failed write";
  const Bytes after = flash("K7XCNA2");
  const auto where = places("K7XCNA2");
  for (std::uint32_t code : {0x7Fu, 0x72u, 0x73u, 0x74u, 0x81u}) {
    const zvsim::FlashLayoutRegion& r = where.at(code);
    EXPECT_TRUE(std::equal(after.begin() + r.start, after.begin() + r.start + r.size, before.begin() + r.start))
        << "region " << code << " untouched";
  }
}

// The 0x8001 boards are among the library's adapters, and the flash load
// writes their file in their own form: each component at the start of its
// region, the versions in the VPDs.
TEST_F(CnaConverged, AnEbbardBoardIsFoundAndFlashed) {
  const fx::IltFile f = fx::family_file(fx::ChipFamily::Ebbard);
  ASSERT_EQ(load("EBBCNA4", file("ebbard.bin", f.bytes())), 0u) << log_text();
  const Bytes after = flash("EBBCNA4");
  const auto where = places("EBBCNA4");
  for (const fx::IltComponent& c : f.components) {
    if (c.region_type == 0x07 || c.region_type == 0x45) continue;  // the adapter's identity; no EDC here
    SCOPED_TRACE(c.region_type);
    const zvsim::FlashLayoutRegion& r = where.at(c.region_type);
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), after.begin() + r.start));
  }
  const zvsim::FlashLayoutRegion& vpd = where.at(0x14);
  // The field keeps its length: the version, then NULs.
  const std::string rm = keyword(Bytes(after.begin() + vpd.start, after.begin() + vpd.start + vpd.size), "RM");
  EXPECT_EQ(rm.substr(0, rm.find('\0')), "050607");
  EXPECT_NE(log_text().find("Flash update complete. Changes have been saved to HBA Instance"), std::string::npos);
}

TEST_F(CnaConverged, VpdWithoutImageVersionOnlyShowsInTheLog) {
  const auto where = places("K7XCNA2");
  const zvsim::FlashLayoutRegion& r = where.at(0x81);
  fx::VpdImage im;
  im.id = "ZV8262C";
  im.read_only = {fx::VpdKeyword::text("PN", "ZV8262C-01")};
  im.size = r.size;
  const Bytes no_rm = im.bytes();
  zvsim::write_flash(board("K7XCNA2"), r.start, no_rm);
  const Bytes bytes = fx::family_file(fx::ChipFamily::K7X, converged_options()).bytes();
  EXPECT_EQ(load("K7XCNA2", file("k7x.bin", bytes)), 0u) << log_text();
  const Bytes after = flash("K7XCNA2");
  EXPECT_TRUE(std::equal(no_rm.begin(), no_rm.end(), after.begin() + r.start)) << "the VPD is not written";
  EXPECT_NE(log_text().find("Unable to update versions in VPD of HBA Instance"), std::string::npos);
  EXPECT_NE(log_text().find("with errors in version updates in VPD."), std::string::npos);
}

}  // namespace

namespace {

// Both libraries in one process, the main library loaded first and global:
// each keeps its converged flows to itself, and the flash load still runs
// this library's own form (its texts in its log, the table's order).
TEST_F(CnaConverged, BothLibrariesKeepTheirOwnFlows) {
  void* main_library = dlopen(KAVICLI_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(main_library, nullptr) << dlerror();
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&cnaLoadFlashImageV2), &info), 0);
  void* this_library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(this_library, nullptr);
  for (const char* name : {"updateOptionROMSingleHBA", "CNAK7ORevA0ptionROMRegionUpdate", "CNAOptionROMRegionUpdate",
                           "UpdateK7XVpdRegion", "UpdateAndRestoreK7XVPD", "ValidateK7XImages", "CombineK7XImage",
                           "FCUpdateK7XOptionRom", "EthernetUpdateK7XOptionRom", "AppUpdateOptionRomEx2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dlsym(main_library, name), nullptr);
    EXPECT_EQ(dlsym(this_library, name), nullptr);
  }
  const Bytes bytes = fx::family_file(fx::ChipFamily::K7X, converged_options()).bytes();
  ASSERT_EQ(load("K7XCNA1", file("k7x.bin", bytes)), 0u) << log_text();
  EXPECT_EQ(writes(), (std::vector<std::uint32_t>{0x78, 0x79, 0x7E, 0x7F, 0x72, 0x73, 0x74, 0x81}));
  EXPECT_NE(log_text().find("Flash update complete. Changes have been saved to both ports of this HBA."),
            std::string::npos);
  dlclose(this_library);
}

}  // namespace
