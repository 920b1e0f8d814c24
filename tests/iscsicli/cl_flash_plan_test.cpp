// A firmware update of a second-generation board from one multi-region file,
// as `-f <port> <file>` takes it, judged whole before the first write: for
// each board family and each shape of file the board's whole flash is
// compared before and after. A file that cannot complete leaves it
// byte-identical and the line fails; a well-formed one lands in every
// region; a file without an image for a step (which this update allows)
// leaves only that region as it was; two images of a step are both written,
// the later kept; a write the driver fails part-way says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline_fixture.h"
#include "flash_plan.h"
#include "port_maint.h"
#include "zv/maker.h"
#include "zvsim/iscsi.h"
#include "zvsim/flash_files.h"
#include "zvsim/state.h"

namespace flash_plan {

namespace fx = zvsim::fixtures;
namespace plan = zvtest::flashplan;
using plan::Shape;
using plan::Want;

// The multi-boot regions the family's file holds beyond the board's iSCSI
// layout, laid in the flash's free upper half, each of this size.
constexpr std::uint32_t kExtraBase = 0x400000;
constexpr std::uint32_t kExtraSize = 0x20000;

struct Board {
  const char* name;
  std::uint16_t device;
  const char* board_id;
  const char* chip_revision;  // bit 14 marks the revision given
  fx::ChipFamily family;
  std::vector<std::uint8_t> extra;  // regions added to the layout, in order
  std::vector<std::uint8_t> unseen;  // of them, those the port's layout cannot name
  std::uint16_t step;                // the region a shape changes: the firmware
  std::uint16_t boot;                // the boot chain whose defaults are carried
  std::uint16_t absent;              // the region left out for RegionAbsent
};

const Board kBoards[] = {
    {"K7X", 0x8022, "0x25", "0x4058", fx::ChipFamily::K7X, {0x07, 0x2E, 0x70, 0x72, 0x73, 0x97}, {}, 0x97, 0x07, 0x73},
    {"Birch", 0x8032, "0x30", "0x4001", fx::ChipFamily::Birch,
     {0x07, 0x2E, 0xA2, 0x70, 0x72, 0x73, 0xA4, 0x97}, {}, 0x97, 0xA2, 0x73},
    {"Cedar", 0x8042, "0x42", "0x4001", fx::ChipFamily::Cedar,
     {0x2E, 0xA2, 0x70, 0x72, 0x73, 0x97, 0xA3, 0xB1}, {0xA3, 0xB1}, 0x97, 0xA2, 0x73},
};

std::uint32_t extra_start(const Board& b, std::uint8_t code) {
  const auto it = std::find(b.extra.begin(), b.extra.end(), code);
  return kExtraBase + static_cast<std::uint32_t>(it - b.extra.begin()) * kExtraSize;
}

class FlashPlan : public cltest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    tcix_maint_calls_reset();
    features_ = g_ISDApiFeatures.FeatureMask2;
    // Updates allowed on all three chips whatever firmware runs.
    g_ISDApiFeatures.FeatureMask2 |= 0x40F;
  }
  void TearDown() override {
    g_ISDApiFeatures.FeatureMask2 = features_;
    Fixture::TearDown();
  }

  // One board of the family; `absent` is left out of its layout.
  void load_board(const Board& b, std::uint8_t absent) {
    // A serial of its own: the simulated host keeps each board's flash by it.
    char serial[16];
    std::snprintf(serial, sizeof serial, "ZVP%07d", ++boards_);
    fx::Adapter board = porttabletest::gen2(serial, 0, 1, 0x0801, [&b](int, fx::Function& f) {
      f.set("board_id", b.board_id).set("chip_revision", b.chip_revision);
    });
    board.device(b.device);
    fx::Json extra = fx::Json::array();
    for (std::uint8_t code : b.extra)
      if (code != absent) extra.push_back({{"code", code}, {"start", extra_start(b, code)}, {"size", kExtraSize}});
    board.set("extra_regions", extra);
    fx::HostDescription h;
    h.add(board);
    use(h);
    // The layout each port read is kept for the process; a new host is a new card.
    std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
    std::string lines;
    ASSERT_EQ(load(&lines), 0) << lines;
  }

  std::string write_file(const std::string& name, const fx::IltFile& f, std::uint16_t device) {
    fx::IltFile file = f;
    for (auto& l : file.lists) l.entries.push_back(fx::IltCardEntry::of(zv::kMakerPciVendorId, device));
    const fx::Bytes bytes = file.bytes();
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }

  static const zvsim::Adapter& board() { return zvsim::current_host()->adapters.front(); }
  static std::vector<std::uint8_t> region(const Board& b, std::uint8_t code, std::size_t n) {
    return zvsim::read_flash(board(), extra_start(b, code), n);
  }

  std::uint32_t features_ = 0;
  int boards_ = 0;
};

// What this update makes of each shape. A file may carry fewer regions than
// the family's sequence, and a region the port's layout does not name cannot
// be written: either stays as the board has it, and the rest is written. Two
// images of a step that both fit are both written, in the file's order, the
// later kept.
Want want(Shape s) {
  switch (s) {
    case Shape::well_formed: return plan::written();
    case Shape::no_entry: return plan::allowed("a file may carry fewer regions than the family's sequence");
    case Shape::region_absent: return plan::allowed("a region the port's layout does not name stays as it is");
    case Shape::doubled: return plan::allowed("two images of a step that both fit are both written, the later kept");
    default: return plan::refused("");
  }
}

// 3 board families x 7 shapes, each one update through the command line.
TEST_F(FlashPlan, AFileThatCannotCompleteWritesNothing) {
  for (const Board& b : kBoards) {
    for (const Shape shape : plan::kFileShapes) {
      SCOPED_TRACE(std::string(b.name) + ": " + plan::name(shape));
      load_board(b, shape == Shape::region_absent ? static_cast<std::uint8_t>(b.absent) : 0);
      // A file may leave out a step the family's sequence names; the PegTune
      // table is one a board can keep.
      const std::uint16_t step = shape == Shape::no_entry ? 0x73 : b.step;
      const fx::IltFile file = plan::shaped_file(b.family, shape, step, b.boot, kExtraSize + 0x1000);
      const std::string path = write_file("shape.bin", file, b.device);
      const std::vector<std::uint8_t> before = zvsim::flash_image(board());
      const std::vector<std::uint8_t> step_before = region(b, static_cast<std::uint8_t>(step), 64);
      const cltest::Result line = run_line({"-f", "0", path, "NORESET"});
      const std::vector<std::uint8_t> after = zvsim::flash_image(board());
      plan::Run r;
      r.code = line.rc;
      r.text = line.out;
      r.flash_same = after == before;
      const Want w = want(shape);
      if (w.kind == Want::refused) {
        EXPECT_EQ(plan::fault(w, r), "") << r.text;
        EXPECT_EQ(r.text.find("Download complete"), std::string::npos) << r.text;
        HBA_cleanHBATable();
        continue;
      }
      EXPECT_NE(r.text.find("Download complete"), std::string::npos) << r.text;
      for (const fx::IltComponent& c : file.components) {
        const auto code = static_cast<std::uint8_t>(c.region_type);
        if (code == 0x4F || code == 0x01) continue;  // in the board's own layout
        const std::vector<std::uint8_t> now = region(b, code, c.data.size());
        const bool left = (shape == Shape::region_absent && code == b.absent) ||
                          std::count(b.unseen.begin(), b.unseen.end(), code) != 0;
        if (left) {
          if (!plan::same_bytes(after, before, extra_start(b, code), c.data.size()))
            ADD_FAILURE() << "region 0x" << std::hex << int{code} << " changed";
          continue;
        }
        // Boot code is rewritten for the adapter: only its last image's
        // code lands as the file has it.
        const bool boot = code == 0x07 || code == 0x2E || code == 0xA2;
        const std::size_t from = boot ? c.data.size() - 0x100 : 0;
        if (!std::equal(now.begin() + static_cast<std::ptrdiff_t>(from), now.end(),
                        c.data.begin() + static_cast<std::ptrdiff_t>(from)))
          r.not_written.push_back(code);
      }
      EXPECT_EQ(plan::fault(w, r), "") << r.text;
      EXPECT_TRUE(r.not_written.empty()) << "not written: " << plan::hex_list(r.not_written);
      if (shape == Shape::no_entry)
        EXPECT_EQ(region(b, static_cast<std::uint8_t>(step), 64), step_before) << "the step's region changed";
      HBA_cleanHBATable();
    }
  }
}

// A write the driver fails once others went through cannot be foreseen: the
// line fails and says the download did not complete.
TEST_F(FlashPlan, ADriverWriteFailingPartWayIsAFailure) {
  const Board& b = kBoards[0];
  // How many flash writes a whole update makes, on a board of its own.
  load_board(b, 0);
  const std::string path = write_file("good.bin", fx::family_file(b.family), b.device);
  zvsim::IscsiDriver::reset_faults();
  ASSERT_EQ(run_line({"-f", "0", path, "NORESET"}).rc, 0);
  const std::uint64_t writes = zvsim::IscsiDriver::calls(0x11, 1);
  ASSERT_GT(writes, 2u);
  HBA_cleanHBATable();

  load_board(b, 0);
  const std::vector<std::uint8_t> before = zvsim::flash_image(board());
  zvsim::IscsiDriver::set_fault(0x11, 1, {.after = static_cast<std::uint32_t>(writes / 2), .status = 1});
  const cltest::Result r = run_line({"-f", "0", path, "NORESET"});
  EXPECT_NE(r.rc, 0) << r.out;
  EXPECT_EQ(r.out.find("Download complete"), std::string::npos) << r.out;
  EXPECT_FALSE(zvsim::flash_image(board()) == before) << "no write went through before the failing one";
  HBA_cleanHBATable();
}

}  // namespace flash_plan
