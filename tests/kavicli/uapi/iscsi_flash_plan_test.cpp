// The unified API's iSCSI firmware update (ZUAPI_UpdateiSCSIFW) with each
// shape of a multi-region K7X file on a second-generation board whose
// layout holds every region of the family: a file the flash-update library
// cannot write whole leaves the board's flash byte-identical and fails; one
// it takes lands. The region a board lacks and the driver's failure are the
// command line's table's rows (a board of their own each); this host is
// discovered once per process.
// The device library's headers come before the unified API's (see
// uapi/iscsi/iscsi_engine.h).
#include "sim_hosts.h"
#include "uapi/iscsi/iscsi_engine.h"
// Then the rest.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flash_plan.h"
#include "sdmgt.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "uapi/exports/iscsi_exports.h"
#include "uapi/exports/own_exports.h"
#include "uapi/fchelper.h"
#include "zv/maker.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"
#include "zvsim/state.h"

namespace {

namespace fx = zvsim::fixtures;
namespace plan = zvtest::flashplan;
using fx::Json;
using plan::Shape;
using plan::Want;

const char* const kSerial = "ZVG0000009";
const char* const kMac = "02:5a:1e:e9:00:00";
constexpr key_t kSemaphoreKey = static_cast<key_t>(0x84461697u);

// The family's regions beyond the board's iSCSI layout, in the flash's free
// upper half, each of this size.
constexpr std::uint32_t kExtraBase = 0x400000;
constexpr std::uint32_t kExtraSize = 0x20000;
constexpr std::uint8_t kExtra[] = {0x07, 0x2E, 0x70, 0x72, 0x73, 0x97};

fx::HostDescription k7x_host() {
  fx::Adapter g(kSerial, "ZV8242I");
  g.device(0x8022).subsystem(0x0801).pci("0000:19:00").set("profile", "iscsi_gen2").set("firmware_version", "4.12.01");
  Json extra = Json::array();
  for (std::size_t i = 0; i < sizeof kExtra; ++i)
    extra.push_back({{"code", kExtra[i]}, {"start", kExtraBase + i * kExtraSize}, {"size", kExtraSize}});
  g.set("extra_regions", extra);
  g.add(fx::Function::iscsi(kMac)
            .set("iscsi_driver", "zva4xxx")
            .set("instance", 0)
            .set("board_id", "0x25")
            .set("chip_revision", "0x4058")
            .set("port_number", 0)
            .set("fw_numbers", Json::array({4, 12, 1, 0})));
  fx::HostDescription h;
  h.add(g);
  h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  return h;
}

// What the flash-update library makes of each shape on this board.
Want want(Shape s) {
  switch (s) {
    case Shape::well_formed: return plan::written();
    case Shape::no_entry: return plan::allowed("a file may carry fewer regions than the family's sequence");
    case Shape::doubled: return plan::allowed("two images of a step that both fit are both written, the later kept");
    case Shape::region_absent: return plan::none("this board's layout holds every region of the family");
    default: return plan::refused("");
  }
}

class IscsiFlashPlan : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static zvtest::TempDir dir("iscsiplan");
    setenv("ZV_SIM_HOST", k7x_host().write(dir.file("host.json")).c_str(), 1);
    zvsim::current_host();
  }
  static void TearDownTestSuite() { zvtest::remove_semaphores({kSemaphoreKey}); }

  void SetUp() override {
    zvsim::IscsiDriver::reset_faults();
    list_ = core_CreateAdapterEntryList();
    ASSERT_EQ(BuildAdapterInfoForISCSI(list_), 0);
    gpAdapterList = list_;
    features_ = g_ISDApiFeatures.FeatureMask2;
    // Updates allowed on the chip whatever firmware runs.
    g_ISDApiFeatures.FeatureMask2 |= 0x40F;
  }
  void TearDown() override {
    g_ISDApiFeatures.FeatureMask2 = features_;
    ISCSI_Cleanup();
    gpAdapterList = nullptr;
    core_FreeAdapterList(list_);
    list_ = nullptr;
  }

  std::uint32_t instance() {
    std::uint32_t found = 0xFFFFFFFF;
    iscsi::for_each_iscsi_entry(list_, [&](ZUAPI_ProtocolEntry& e) {
      if (strcasecmp(e.Info.iSCSIInfo.MACAddress, kMac) == 0) found = e.Info.iSCSIInfo.DeviceInstance;
    });
    EXPECT_NE(found, 0xFFFFFFFFu);
    return found;
  }
  static std::vector<std::uint8_t> flash() {
    for (const zvsim::Adapter& a : zvsim::current_host()->adapters)
      if (a.serial == kSerial) return zvsim::flash_image(a);
    ADD_FAILURE() << "no board " << kSerial;
    return {};
  }

  zvtest::TempDir dir_{"iscsiplanfiles"};
  ZUAPI_AdapterEntryList* list_ = nullptr;
  std::uint32_t features_ = 0;
};

// 7 shapes, each one update through the export; the refusals first, while
// the board holds what it was composed with.
TEST_F(IscsiFlashPlan, AnExportedUpdateThatCannotCompleteWritesNothing) {
  std::vector<Shape> order;
  for (Shape s : plan::kFileShapes)
    if (want(s).kind == Want::refused) order.push_back(s);
  for (Shape s : plan::kFileShapes)
    if (want(s).kind != Want::refused) order.push_back(s);
  const std::uint32_t inst = instance();
  for (Shape shape : order) {
    SCOPED_TRACE(plan::name(shape));
    const Want w = want(shape);
    if (w.kind == Want::none) {
      EXPECT_FALSE(w.says.empty());
      continue;
    }
    // A file may leave out a step the family's sequence names; the PegTune
    // table is one a board can keep.
    const std::uint16_t step = shape == Shape::no_entry ? 0x73 : 0x97;
    fx::IltFile f = plan::shaped_file(fx::ChipFamily::K7X, shape, step, 0x07, kExtraSize + 0x1000);
    for (auto& l : f.lists) l.entries.push_back(fx::IltCardEntry::of(zv::kMakerPciVendorId, 0x8022));
    const fx::Bytes bytes = f.bytes();
    const std::string path = dir_.file("shape.bin");
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    const std::vector<std::uint8_t> before = flash();
    plan::Run r;
    r.code = ZUAPI_UpdateiSCSIFW(inst, path.c_str(), 0, 0);
    const std::vector<std::uint8_t> after = flash();
    r.flash_same = after == before;
    EXPECT_EQ(plan::fault(w, r), "");
    if (w.kind == Want::refused) continue;
    EXPECT_FALSE(r.flash_same) << "nothing written";
    // Every planned region but the boot code (rewritten for the adapter)
    // lands as the file has it.
    for (const fx::IltComponent& c : f.components) {
      const auto* at = std::find(std::begin(kExtra), std::end(kExtra), c.region_type);
      if (at == std::end(kExtra) || c.region_type == 0x07 || c.region_type == 0x2E) continue;
      const std::size_t start = kExtraBase + static_cast<std::size_t>(at - std::begin(kExtra)) * kExtraSize;
      if (!std::equal(c.data.begin(), c.data.end(), after.begin() + static_cast<std::ptrdiff_t>(start)))
        r.not_written.push_back(c.region_type);
    }
    EXPECT_TRUE(r.not_written.empty()) << "not written: " << plan::hex_list(r.not_written);
  }
}

}  // namespace
