// The converged road of cnaLoadFlashImageV2 judges a multi-region file whole
// before its first write: for a K7X board and a 0x8001 board and each shape
// of file, the board's whole flash is compared before and after. A file that
// cannot complete leaves it byte-identical, fails, and says why in the log;
// a well-formed one lands in every region; a file that leaves a region out
// (this road has no fixed set) writes the rest.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "flash_plan.h"
#include "tempdir.h"
#include "zv/ipc.h"
#include "zv/maker.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/images_nvram.h"
#include "zvsim/state.h"
#include "cna_semaphores.h"

namespace {

namespace fx = zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;
namespace plan = zvtest::flashplan;
using plan::Shape;
using plan::Want;

const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

constexpr std::uint16_t kK7XSubsystem = 0x0184;
// A 0x8001 board whose EDC firmware this road writes.
constexpr std::uint16_t kEbbardSubsystem = 0x017B;

struct Row {
  const char* name;
  bool ebbard;
  fx::ChipFamily family;
  std::uint16_t step;     // the firmware: what most shapes change
  std::uint16_t missing;  // the region NoEntry leaves out
  std::uint16_t boot;     // the boot chain of no_settings_room
  std::uint16_t absent;   // the region region_absent leaves out of the layout
};

const Row kRows[] = {
    {"K7X", false, fx::ChipFamily::K7X, 0x74, 0x73, 0x7E, 0x73},
    {"0x8001", true, fx::ChipFamily::Ebbard, 0x01, 0x41, 0x07, 0x40},
};

// The file this road takes from a K7X board: boot code per function,
// firmware 0x74.
fx::FamilyFileOptions options(const Row& row) {
  fx::FamilyFileOptions o;
  if (!row.ebbard) {
    o.chip_revision = 0x54;
    o.function_boot = true;
  }
  return o;
}

// What this road makes of each shape on the row's board. It has no fixed
// set of regions, so a file may leave one out. On a K7X board it writes each
// function's boot code as the file holds it, with no BIOS settings carried
// (the driver's plain write); on a 0x8001 board the driver carries them into
// the FCoE boot code, so a chain they cannot be placed in is refused before
// the first write.
Want want(const Row& row, Shape s) {
  switch (s) {
    case Shape::well_formed: return plan::written();
    case Shape::no_entry: return plan::allowed("this road has no fixed set of regions: a file may leave one out");
    case Shape::no_settings_room:
      if (!row.ebbard)
        return plan::allowed("a K7X board's boot code is written as the file holds it, no BIOS settings carried");
      return plan::refused("Unable to preserve BIOS default area");
    default: return plan::refused("");
  }
}

// The reasons this road's log gives for a refused file.
bool gives_reason(const std::string& log) {
  return log.find("Failed to validate multiboot image file") != std::string::npos ||
         log.find("Region size mismatched") != std::string::npos ||
         log.find("Unable to preserve BIOS default area") != std::string::npos;
}

class CnaFlashPlan : public ::testing::Test {
 protected:
  void TearDown() override {
    zvsim::Faults::reset();
    cnaFreeLibrary();
    unsetenv("ZV_SIM_HOST");
    unsetenv("ZV_SLEEP_SCALE");
  }

  // One board of the row, of its own serial (the host keeps flash by it),
  // `absent` left out of its layout.
  void load_board(const Row& row, std::uint16_t absent) {
    cnaFreeLibrary();
    char serial[16];
    std::snprintf(serial, sizeof serial, "CNAPLAN%03d", ++boards_);
    serial_ = serial;
    const std::uint16_t subsystem = row.ebbard ? kEbbardSubsystem : kK7XSubsystem;
    fx::NvramImage n;
    n.port_name = {0x21, 0, 0x02, 0x5a, 0x1e, 0xd0, static_cast<std::uint8_t>(boards_), 0};
    n.node_name = {0x20, 0, 0x02, 0x5a, 0x1e, 0xd0, static_cast<std::uint8_t>(boards_), 0};
    n.subsystem_vendor = zv::kMakerPciVendorId;
    n.subsystem_device = subsystem;
    const Bytes nv = n.bytes();
    const std::string nvram = file(serial_ + ".nvram", nv);
    char wwpn[32], wwnn[32];
    std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:d0:%02x:00", boards_);
    std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:d0:%02x:00", boards_);
    fx::Adapter a(serial_, row.ebbard ? "ZV8142" : "ZV8262C");
    a.device(row.ebbard ? 0x8001 : 0x8021)
        .subsystem(subsystem)
        .pci("0000:c5:00")
        .set("profile", row.ebbard ? "converged" : "k7x");
    if (absent != 0) a.set("omit_regions", fx::Json::array({absent}));
    a.add(fx::Function::fc("p0", wwnn, wwpn)
              .set("nvram_image", nvram)
              .set("chip", fx::Json{{"chip_revision", row.ebbard ? 2 : 0x54}})
              .function(0));
    fx::HostDescription h;
    h.add(a);
    h.fc_port("p0");
    setenv("ZV_SIM_HOST", h.write(dir_.file("host" + std::to_string(boards_) + ".json")).c_str(), 1);
    setenv("ZV_SLEEP_SCALE", "0", 1);
    zvsim::Faults::reset();
    ASSERT_EQ(cnaLoadLibrary(), 0u);
    log_ = dir_.file("cna" + std::to_string(boards_) + ".log");
    ASSERT_EQ(cnaSetEventLogFile(log_.c_str()), 0u);
    ASSERT_EQ(cnaSetEventLogFilter(0), 0u);
  }

  const zvsim::Adapter& board() const {
    host_ = zvsim::current_host();
    for (const zvsim::Adapter& a : host_->adapters)
      if (a.serial == serial_) return a;
    throw std::runtime_error("no adapter " + serial_);
  }
  std::map<std::uint32_t, zvsim::FlashLayoutRegion> places() const {
    std::map<std::uint32_t, zvsim::FlashLayoutRegion> out;
    for (const zvsim::FlashLayoutRegion& r : board().flash_layout->regions) out[r.code] = r;
    return out;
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
  CNA_STATUS load(const std::string& path) {
    std::uint32_t n = 0;
    EXPECT_EQ(cnaGetNumberOfAdapters(&n), 0u);
    for (std::uint32_t i = 0; i < n; ++i) {
      CNA_HANDLE h = 0;
      if (cnaOpenAdapter(i, &h) != 0) continue;
      CNA_ADAPTER_PROPERTIES p{};
      if (cnaGetAdapterProperties(h, &p) == 0 && serial_ == p.SerialNumber) {
        const CNA_STATUS s = cnaLoadFlashImageV2(h, path.c_str(), 0, nullptr);
        cnaCloseAdapter(h);
        return s;
      }
      cnaCloseAdapter(h);
    }
    ADD_FAILURE() << "no adapter " << serial_;
    return CNA_STATUS_NOT_SUPPORTED;
  }

  zvtest::TempDir dir_{"cnaplan"};
  fx::ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  std::string log_;
  std::string serial_;
  int boards_ = 0;
  mutable std::shared_ptr<const zvsim::Host> host_;
};

// 2 boards x 7 shapes, each one flash load.
TEST_F(CnaFlashPlan, AFileThatCannotCompleteWritesNothing) {
  for (const Row& row : kRows) {
    for (const Shape shape : plan::kFileShapes) {
      SCOPED_TRACE(std::string(row.name) + ": " + plan::name(shape));
      load_board(row, shape == Shape::region_absent ? row.absent : 0);
      const std::uint16_t step = shape == Shape::no_entry ? row.missing : row.step;
      const fx::IltFile f = plan::shaped_file(row.family, shape, step, row.boot, 0x81000, options(row));
      const std::string path = file("shape" + std::to_string(boards_) + ".bin", f.bytes());
      const auto where = places();
      const Bytes before = zvsim::flash_image(board());
      plan::Run r;
      r.code = static_cast<int>(load(path));
      const Bytes after = zvsim::flash_image(board());
      r.text = log_text();
      r.flash_same = after == before;
      const Want w = want(row, shape);
      if (w.kind == Want::refused) {
        EXPECT_EQ(plan::fault(w, r), "") << r.text;
        EXPECT_EQ(r.text.find("Updating Flash on HBA"), std::string::npos) << r.text;
        EXPECT_TRUE(gives_reason(r.text)) << "no reason given\n" << r.text;
        continue;
      }
      for (const fx::IltComponent& c : f.components) {
        // The boot code is the adapter's own after the rewrite; no EDC here.
        if (c.region_type == 0x07 || c.region_type == 0x70) continue;
        ASSERT_EQ(where.count(c.region_type), 1u) << c.region_type;
        const zvsim::FlashLayoutRegion& at = where.at(c.region_type);
        if (!std::equal(c.data.begin(), c.data.end(), after.begin() + at.start)) r.not_written.push_back(c.region_type);
      }
      EXPECT_EQ(plan::fault(w, r), "") << r.text;
      EXPECT_TRUE(r.not_written.empty()) << "not written: " << plan::hex_list(r.not_written);
      if (shape == Shape::no_entry) {
        const zvsim::FlashLayoutRegion& at = where.at(step);
        EXPECT_TRUE(plan::same_bytes(after, before, at.start, at.size)) << "the region the file left out changed";
      }
    }
  }
}

// A write the driver fails once others went through cannot be foreseen: the
// load fails, the regions after it untouched.
TEST_F(CnaFlashPlan, ADriverWriteFailingPartWayIsAFailure) {
  const Row& row = kRows[1];
  load_board(row, 0);
  const std::string path = file("good.bin", fx::family_file(row.family, options(row)).bytes());
  const auto where = places();
  const Bytes before = zvsim::flash_image(board());
  // The third write fails.
  zvsim::Faults::set(zvsim::Channel::fc, 22, {0, 6, {}, 2});
  EXPECT_EQ(load(path), CNA_STATUS_FLASH_UPDATE_FAILED);
  zvsim::Faults::reset();
  const Bytes after = zvsim::flash_image(board());
  EXPECT_FALSE(after == before) << "no write went through";
  const zvsim::FlashLayoutRegion& fw = where.at(0x01);
  EXPECT_TRUE(std::equal(after.begin() + fw.start, after.begin() + fw.start + fw.size, before.begin() + fw.start))
      << "the firmware, last in the order, was written";
  EXPECT_NE(log_text().find("Flash update failed on this HBA"), std::string::npos) << log_text();
}

}  // namespace
