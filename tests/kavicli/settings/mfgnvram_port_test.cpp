// The manufacturing NVRAM updates on a host of K7X, Birch (converged and
// 16 Gb), Cedar and 8 Gb boards: the image written into the port's NVRAM
// region is the template's with the port's identity carried over and both
// checksums sealed; the refusals write nothing; the loops report a failed
// port. One host per process: its flash is composed once.
#include <string>
#include <vector>

#include "nvram_hosts.h"
#include "optrom/regionio.h"
#include "settings/mfgnvram.h"
#include "cli/engineroutines.h"
#include "fcdrv/load/zv_api.h"
#include "mfgcfg/board/enode.h"
#include "sim_hosts.h"

namespace {

using namespace settingstest;
using ::testing::Not;

constexpr std::uint64_t kWriteFlash = 22;

constexpr const char* kK7x0 = "21:00:02:5a:1e:91:00:00";
constexpr const char* kK7x1 = "21:00:02:5a:1e:91:00:01";
constexpr const char* kBirchCna = "21:00:02:5a:1e:92:00:00";
constexpr const char* kBirch16 = "21:00:02:5a:1e:93:00:00";
constexpr const char* kCedar = "21:00:02:5a:1e:94:00:00";
constexpr const char* kEight = "21:00:02:5a:1e:95:00:00";
constexpr const char* kVirtual = "21:00:02:5a:1e:91:00:10";

// A stand-in driver in front of the region calls: a layout row made
// smaller, a region read that fails.
struct Seam {
  const zv::optrom::SdFlashCalls* real = nullptr;
  std::uint32_t shrink_region = 0;
  std::uint32_t shrink_to = 0;
  std::uint32_t fail_read_region = 0;
};
Seam g_seam;

SDMGT_STATUS seam_layout(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  const SDMGT_STATUS rc = g_seam.real->get_layout(device, port, layout);
  auto* bytes = reinterpret_cast<std::uint8_t*>(layout);
  std::uint32_t rows = 0;
  std::memcpy(&rows, bytes + 4, 4);
  for (std::uint32_t i = 0; rc == SDMGT_NONE && i < rows; ++i) {
    std::uint32_t region = 0;
    std::memcpy(&region, bytes + 8 + 8 * i, 4);
    if (region == g_seam.shrink_region) std::memcpy(bytes + 12 + 8 * i, &g_seam.shrink_to, 4);
  }
  return rc;
}
SDMGT_STATUS seam_region(int device, std::uint16_t port, std::uint8_t* buffer, std::uint32_t size,
                         std::uint32_t region) {
  if (region == g_seam.fail_read_region) return SDMGT_UNKNOWN;
  return g_seam.real->get_region(device, port, buffer, size, region);
}
SDMGT_STATUS seam_update(int device, std::uint16_t reset, std::uint8_t* buffer, std::uint32_t size,
                         std::uint32_t region) {
  return g_seam.real->update_ex(device, reset, buffer, size, region);
}
SDMGT_STATUS seam_update2(int device, std::uint16_t reset, std::uint8_t* buffer, std::uint32_t size,
                          std::uint32_t region) {
  return g_seam.real->update_ex2(device, reset, buffer, size, region);
}
const zv::optrom::SdFlashCalls kSeam = {seam_layout, seam_region, seam_update, seam_update2};

class MfgPort : public NvramHost {
 protected:
  void SetUp() override {
    NvramHost::SetUp();
    const std::vector<zvtest::SimBoard> boards = {
        {"ZV91000001", "ZV8262", 0x8021, 0x0262, "k7x", "0000:91:00", {kK7x0, kK7x1}},
        {"ZV92000001", "ZV8362", 0x8031, 0x0362, "birch", "0000:92:00", {kBirchCna}},
        {"ZV93000001", "ZV2692", 0x2031, 0x0234, "27xx", "0000:93:00", {kBirch16}},
        {"ZV94000001", "ZV8462", 0x8044, 0x0462, "cedar", "0000:94:00", {kCedar}},
        {"ZV95000001", "ZV2562", 0x2532, 0x0176, "25xx", "0000:95:00", {kEight}},
    };
    HostDescription d;
    const std::string rows = zvtest::add_boards(d, boards, 60);
    std::string node = kVirtual;
    node[1] = '0';
    d.virtual_port(VirtualPort("f0", node, kVirtual));
    use(d);
    properties(rows);
    g_birch = 1;
    g_k7x = 1;
    rebuild();
    ASSERT_NE(listed(kK7x0), nullptr);
    places_ = id_places(static_cast<int>(listed(kK7x0)->DeviceHandle));

    // The template's image: "KXC ", a pattern, and control bytes whose
    // carried bits differ from the flash image's.
    values_.assign(512, 0);
    for (int i = 4; i < 512; ++i) values_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 5 + 1);
    std::memcpy(values_.data(), "KXC ", 4);
    values_[257] = 0x15;
    values_[259] = 0xA5;
    NvramLayout l = layout(kMaker, 0x0262);
    l.bits_at = 0x110;  // the mixed section away from the MAC and control bytes
    values_[0x111] = 0x21;
    for (int i = l.serial_at; i < l.serial_at + l.serial_bytes; ++i) values_[static_cast<std::size_t>(i)] = 0;
    template_ = write_template("user/mfg.dat", nvram_rows(l, values_.data()));
    short_ = write_template("user/short.dat", {{"Identifier", "\"4\"", "\"KXC \""}});
    Faults::reset();
  }
  void TearDown() override {
    zv::optrom::set_sd_flash_calls(nullptr);
    g_seam = Seam{};
    Faults::reset();
    NvramHost::TearDown();
    // The semaphores went with the test: the next flash access makes them anew.
    for (int* id : {&api_flash_sem_id, &api_dbupdate_sem_id, &api_dbg_sem_id}) *id = -1;
  }

  static Bytes region(SDMDevice* d, std::uint32_t code) {
    std::uint32_t size = 0;
    if (GetOptionROMRegionSize(d, code, &size) != 0) return {};
    Bytes b(size, 0);
    EXPECT_EQ(GetOptionROMRegionData(d, b.data(), code, &size), 0);
    return b;
  }
  static std::uint32_t var(SDMDevice* d, Bytes& image, int v) {
    return SDGetVariableValue(static_cast<int>(d->DeviceHandle), image.data(), static_cast<EnumNVRAMVar>(v));
  }
  static Bytes span(const Bytes& b, int from, int n) { return Bytes(b.begin() + from, b.begin() + from + n); }
  void use_seam() {
    g_seam.real = &zv::optrom::sd_flash_calls();
    zv::optrom::set_sd_flash_calls(&kSeam);
  }
  // The identity the update carries over: names, node-name option.
  static void expect_names_carried(SDMDevice* d, Bytes& before, Bytes& after) {
    for (int v = NVRAMVarPortName0; v <= NVRAMVarPortName7; ++v) EXPECT_EQ(var(d, after, v), var(d, before, v)) << v;
    EXPECT_EQ(var(d, after, NVRAMVarNodeNameOption), var(d, before, NVRAMVarNodeNameOption));
  }

  Bytes values_;
  std::string template_, short_;
};

TEST_F(MfgPort, ConvergedPortsTakeTheTemplateWithTheirIdentity) {
  // K7X and the converged Birch port: FCoE NVRAM in the function's region;
  // flash images without an ENode MAC take the board configuration's.
  struct Case {
    const char* wwpn;
    int selector;
    std::uint32_t code;
    int (*mac)(SDMDevice*, std::uint8_t*);
  } const cases[] = {
      {kK7x0, 2, 0x15, GetK7XENodeMacAddrFromBrdCfg},
      {kK7x1, 2, 0x17, GetK7XENodeMacAddrFromBrdCfg},
      {kBirchCna, 3, 0xAA, GetBirchENodeMacAddrFromBrdCfg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wwpn);
    SDMDevice* d = listed(c.wwpn);
    Bytes before = region(d, c.code);
    ASSERT_EQ(before.size(), 512u);
    std::fill(before.begin() + 64, before.begin() + 70, 0);
    ComputeNVRAMDataChecksum(before.data(), 512);
    ASSERT_EQ(AppUpdateOptionRomEx2(d, before.data(), c.code, 512, 1), 0u);
    Bytes mac(6, 0);
    {
      Capture quiet;
      ASSERT_EQ(c.mac(d, mac.data()), 0);
    }
    ASSERT_NE(mac, Bytes(6, 0));
    Capture out;
    ASSERT_EQ(ZMFGUpdateNVRAMFromFileToHBAPort(d, template_.c_str(), 1, c.selector), 0);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("Updating FCoE NVRAM Data on HBA instance " + std::to_string(d->DeviceNumber) + " (ZV8"));
    EXPECT_THAT(text, HasSubstr("Success"));
    Bytes after = region(d, c.code);
    EXPECT_EQ(span(after, 64, 6), mac);
    expect_names_carried(d, before, after);
    EXPECT_EQ(span(after, 384, 16), span(before, 384, 16));
    EXPECT_EQ(after[257], (values_[257] & 0x1F) | (before[257] & 0xE0));
    EXPECT_EQ(after[259], (values_[259] & 0xFC) | (before[259] & 0x02));
    // The template's own bytes elsewhere.
    EXPECT_EQ(span(after, 0, 4), span(values_, 0, 4));
    for (int i : {128, 200, 300, 470, 500}) EXPECT_EQ(after[static_cast<std::size_t>(i)], values_[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(word_sum(after.data(), 512), 0u);
  }
}

TEST_F(MfgPort, BirchFibreChannelUpdateClearsTheENodeMac) {
  // The 16 Gb Birch port's flash image with a MAC, a second MAC, alternate
  // names and their control bits.
  SDMDevice* d = listed(kBirch16);
  Bytes before = region(d, 0x15);
  ASSERT_EQ(before.size(), 512u);
  for (int i = 0; i < 6; ++i) {
    before[static_cast<std::size_t>(64 + i)] = static_cast<std::uint8_t>(0xA0 + i);
    before[static_cast<std::size_t>(352 + i)] = static_cast<std::uint8_t>(0xB0 + i);
  }
  for (int i = 384; i < 400; ++i) before[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  before[257] = 0xE0;
  before[259] = 0x03;
  ComputeNVRAMDataChecksum(before.data(), 512);
  ASSERT_EQ(AppUpdateOptionRomEx2(d, before.data(), 0x15, 512, 1), 0u);

  Capture out;
  ASSERT_EQ(ZMFGUpdateNVRAMFromFileToBirchHBAPort(d, template_.c_str(), 0, 3), 0);
  EXPECT_THAT(out.take(), HasSubstr("Updating FC NVRAM Data on HBA instance"));
  Bytes after = region(d, 0x15);
  EXPECT_EQ(span(after, 64, 6), Bytes(6, 0));
  EXPECT_EQ(span(after, 352, 6), span(before, 352, 6));
  EXPECT_EQ(span(after, 384, 16), span(before, 384, 16));
  EXPECT_EQ(after[257], 0xF5);  // bits 5-7 carried, 0-4 the template's
  EXPECT_EQ(after[259], 0xA6);  // bit 1 carried, bit 0 cleared
  expect_names_carried(d, before, after);
  EXPECT_EQ(word_sum(after.data(), 512), 0u);
}

TEST_F(MfgPort, CedarCarriesOnlyTheNames) {
  SDMDevice* d = listed(kCedar);
  Bytes before = region(d, 0xAA);
  ASSERT_EQ(before.size(), 512u);
  Capture out;
  ASSERT_EQ(ZMFGUpdateNVRAMFromFileToHBAPort(d, template_.c_str(), 1, 6), 0);
  Bytes after = region(d, 0xAA);
  expect_names_carried(d, before, after);
  // No alternate names or MACs on this chip: the template's bytes stay.
  EXPECT_EQ(span(after, 64, 6), span(values_, 64, 6));
  EXPECT_EQ(span(after, 384, 16), span(values_, 384, 16));
  EXPECT_EQ(after[257], values_[257]);
  EXPECT_EQ(word_sum(after.data(), 512), 0u);
}

TEST_F(MfgPort, RefusalsWriteNothing) {
  SDMDevice* virtualPort = listed(kVirtual);
  ASSERT_NE(virtualPort, nullptr);
  const std::string missing = dir_.file("none.dat");
  using Update = int (*)(SDMDevice*, const char*, int, int);
  struct Case {
    const char* what;
    Update update;
    SDMDevice* device;
    const std::string* file;
    int type;
    int selector;
    int rc;
    std::string message;
  } const cases[] = {
      {"no family option", ZMFGUpdateNVRAMFromFileToHBAPort, listed(kK7x0), &template_, 1, 0, 8, ""},
      {"an unknown family", ZMFGUpdateNVRAMFromFileToHBAPort, listed(kK7x0), &template_, 1, 4, 8, ""},
      {"no port", ZMFGUpdateNVRAMFromFileToHBAPort, nullptr, &template_, 1, 2, 8, "Unable to locate the specified HBA!"},
      {"a virtual port", ZMFGUpdateNVRAMFromFileToHBAPort, virtualPort, &template_, 1, 2, 8,
       "Unable to locate the specified HBA!"},
      {"K7X update of a Birch port", ZMFGUpdateNVRAMFromFileToK7XHBAPort, listed(kBirchCna), &template_, 1, 2, 82, ""},
      {"K7X update with the Birch selector", ZMFGUpdateNVRAMFromFileToK7XHBAPort, listed(kK7x0), &template_, 1, 3, 82,
       ""},
      {"Birch update of a K7X port", ZMFGUpdateNVRAMFromFileToBirchHBAPort, listed(kK7x0), &template_, 1, 3, 8, ""},
      {"Cedar update of a virtual port", ZMFGUpdateNVRAMFromFileToCedarHBAPort, virtualPort, &template_, 1, 6, 8, ""},
      {"an NVRAM type of neither kind", ZMFGUpdateNVRAMFromFileToK7XHBAPort, listed(kK7x0), &template_, 2, 2, 82, ""},
      {"no Fibre Channel NVRAM region on the converged Birch", ZMFGUpdateNVRAMFromFileToHBAPort, listed(kBirchCna),
       &template_, 0, 3, 36, "Unable to get option rom flash layout of HBA instance"},
      {"a template shorter than the image", ZMFGUpdateNVRAMFromFileToHBAPort, listed(kK7x0), &short_, 1, 2, 82,
       "Failed to update HBA parameters of selected HBA (Instance " + std::to_string(listed(kK7x0)->DeviceNumber) +
           ")!"},
      {"no template", ZMFGUpdateNVRAMFromFileToHBAPort, listed(kCedar), &missing, 1, 6, 82,
       "Failed to update HBA parameters of selected HBA"},
      {"FCoE NVRAM of the 8 Gb chip", ZMFGUpdateNVRAMFromFileToHBAPort, listed(kEight), &template_, 1, 5, 8, ""},
      {"the 8 Gb chip under the 32 Gb selector", ZMFGUpdateNVRAMFromFileToHBAPort, listed(kEight), &template_, 0, 7,
       8, ""},
      {"the 8 Gb update of a Birch port", ZMFGUpdateNVRAMFromFileToFCHBAPort, listed(kBirch16), &template_, 0, 5, 8,
       ""},
      {"the 8 Gb update without a port", ZMFGUpdateNVRAMFromFileToFCHBAPort, nullptr, &template_, 0, 5, 8,
       "Unable to locate the specified HBA!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Faults::reset();
    Capture out;
    EXPECT_EQ(c.update(c.device, c.file->c_str(), c.type, c.selector), c.rc);
    const std::string text = out.take();
    if (c.message.empty())
      EXPECT_THAT(text, Not(HasSubstr("Success")));
    else
      EXPECT_THAT(text, HasSubstr(c.message));
    EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 0u);
  }
}

TEST_F(MfgPort, ShortRegionsAndFailedReadsAndWrites) {
  SDMDevice* k7x = listed(kK7x0);
  const Bytes before = region(k7x, 0x15);
  use_seam();
  {
    // A region smaller than the image is refused before any build.
    g_seam.shrink_region = 0x15;
    g_seam.shrink_to = 0x100;
    Capture out;
    EXPECT_EQ(ZMFGUpdateNVRAMFromFileToK7XHBAPort(k7x, template_.c_str(), 1, 2), 82);
    EXPECT_THAT(out.take(), HasSubstr("Failed to update HBA parameters of selected HBA"));
    EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 0u);
    g_seam.shrink_region = 0;
  }
  {
    // A failed read of the flash image answers its status.
    g_seam.fail_read_region = 0x15;
    Capture out;
    EXPECT_EQ(ZMFGUpdateNVRAMFromFileToK7XHBAPort(k7x, template_.c_str(), 1, 2), static_cast<int>(SDMGT_UNKNOWN));
    EXPECT_THAT(out.take(), HasSubstr("Selected file (" + template_ + ") appears to have invalid data!"));
    EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 0u);
    g_seam.fail_read_region = 0;
  }
  zv::optrom::set_sd_flash_calls(nullptr);

  // A failed write is a failure on every family, K7X too.
  const struct {
    const char* wwpn;
    int selector;
  } writes[] = {{kK7x0, 2}, {kBirchCna, 3}, {kCedar, 6}};
  for (const auto& w : writes) {
    SCOPED_TRACE(w.wwpn);
    Faults::set(Channel::fc, kWriteFlash, {.status = 0x4});
    Capture out;
    EXPECT_EQ(ZMFGUpdateNVRAMFromFileToHBAPort(listed(w.wwpn), template_.c_str(), 1, w.selector), 82);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("Failed to update HBA parameters of selected HBA (Instance " +
                                std::to_string(listed(w.wwpn)->DeviceNumber) + ")!"));
    EXPECT_THAT(text, Not(HasSubstr("Success")));
    Faults::reset();
  }
  EXPECT_EQ(region(k7x, 0x15), before);
}

TEST_F(MfgPort, AllPortsLoops) {
  {
    // Both K7X ports, each in its own region; no other family's port. The
    // command line's FCoE NVRAM row takes this path.
    const Bytes birch = region(listed(kBirchCna), 0xAA);
    const zvcli::MfgOperation* row = nullptr;
    for (int i = 0; i < zvcli::kMfgOperations; ++i)
      if (zvcli::builtin_mfg_operations()[i].code == 53) row = &zvcli::builtin_mfg_operations()[i];
    ASSERT_NE(row, nullptr);
    Capture out;
    EXPECT_EQ(row->all(template_.c_str(), 2), 0);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("HBA instance " + std::to_string(listed(kK7x0)->DeviceNumber) + " (ZV8262)"));
    EXPECT_THAT(text, HasSubstr("HBA instance " + std::to_string(listed(kK7x1)->DeviceNumber) + " (ZV8262)"));
    EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 2u);
    EXPECT_EQ(span(region(listed(kK7x0), 0x15), 128, 8), span(values_, 128, 8));
    EXPECT_EQ(span(region(listed(kK7x1), 0x17), 128, 8), span(values_, 128, 8));
    EXPECT_EQ(region(listed(kBirchCna), 0xAA), birch);
  }
  {
    // The first port's write fails: the second is still written, and the
    // loop reports the failure.
    Faults::reset();
    Faults::set(Channel::fc, kWriteFlash, {.status = 0x4});
    Capture out;
    EXPECT_EQ(ZMFGUpdateNVRAMFromFileToAllK7XHBAs(template_.c_str(), 1, 2), 82);
    EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 2u);
    Faults::reset();
  }
  {
    // Birch takes both its chips: the converged port's FCoE NVRAM and the
    // 16 Gb port's... which has none: the loop says so before either port
    // is written, and the converged port keeps its NVRAM.
    const Bytes birch = region(listed(kBirchCna), 0xAA);
    Faults::reset();
    Capture out;
    EXPECT_EQ(ZMFGUpdateNVRAMFromFileToAllBirchHBAs(template_.c_str(), 1, 3), 82);
    const std::string text = out.take();
    EXPECT_THAT(text, Not(HasSubstr("Success")));
    EXPECT_THAT(text, HasSubstr("Unable to get option rom flash layout of HBA instance " +
                                std::to_string(listed(kBirch16)->DeviceNumber)));
    EXPECT_THAT(text, HasSubstr("Unable to update every adapter (0 of 2 updated)!"));
    EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 0u);
    EXPECT_EQ(region(listed(kBirchCna), 0xAA), birch);
  }
  const std::string missing = dir_.file("none.dat");
  struct Case {
    const char* what;
    int (*all)(const char*, int, int);
    const std::string* file;
    int type;
    int selector;
    int rc;
    const char* message;
  } const cases[] = {
      {"no family option", ZMFGUpdateNVRAMFromFileToAllHBAs, &template_, 1, 0, 8,
       "Option is unsupported with selected HBA!"},
      {"no template", ZMFGUpdateNVRAMFromFileToAllHBAs, &missing, 1, 2, 1, "Unable to open file '"},
      {"no template, family loop", ZMFGUpdateNVRAMFromFileToAllCedarHBAs, &missing, 1, 6, 1,
       "Unable to open file '"},
      // Nothing written is said, and is no success.
      {"no port of the family", ZMFGUpdateNVRAMFromFileToAllCedarHBAs, &template_, 1, 2, 8,
       "No compatible HBA(s) found in current system !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Faults::reset();
    Capture out;
    EXPECT_EQ(c.all(c.file->c_str(), c.type, c.selector), c.rc);
    EXPECT_THAT(out.take(), HasSubstr(c.message));
    EXPECT_EQ(Faults::calls(Channel::fc, kWriteFlash), 0u);
  }
}

TEST_F(MfgPort, EightGbPortsGoThroughTheOrdinaryUpdate) {
  SDMDevice* d = listed(kEight);
  NvramLayout l = layout(kMaker, 0x0176);
  l.ids = id_places(static_cast<int>(d->DeviceHandle));
  const std::string file = write_template("user/eight.dat", nvram_rows(l));
  Capture out;
  EXPECT_EQ(ZMFGUpdateNVRAMFromFileToAllHBAs(file.c_str(), 0, 5), 0);
  EXPECT_THAT(out.take(), HasSubstr("HBA Parameters update complete. Changes have been saved to HBA instance " +
                                    std::to_string(d->DeviceNumber)));
}

}  // namespace

namespace {

constexpr const char* kEightA = "21:00:02:5a:1e:96:00:00";
constexpr const char* kEightB = "21:00:02:5a:1e:97:00:00";

// Two 8 Gb boards of one kind, whose NVRAM the walk writes through the
// ordinary update.
class MfgFcWalk : public NvramHost {
 protected:
  void SetUp() override {
    NvramHost::SetUp();
    const std::vector<zvtest::SimBoard> boards = {
        {"ZV96000001", "ZV2562", 0x2532, 0x0176, "25xx", "0000:96:00", {kEightA}},
        {"ZV97000001", "ZV2562", 0x2532, 0x0176, "25xx", "0000:97:00", {kEightB}},
    };
    HostDescription d;
    const std::string rows = zvtest::add_boards(d, boards, 70);
    use(d);
    properties(rows);
    rebuild();
    ASSERT_NE(listed(kEightB), nullptr);
    places_ = id_places(static_cast<int>(listed(kEightA)->DeviceHandle));
    NvramLayout l = layout(kMaker, 0x0176);
    template_ = write_template("user/eight.dat", nvram_rows(l));
    Faults::reset();
  }
  void TearDown() override {
    Faults::reset();
    NvramHost::TearDown();
  }
  // The command line's FC NVRAM row over every adapter.
  static const zvcli::MfgOperation& fc_nvram_row() {
    for (int i = 0; i < zvcli::kMfgOperations; ++i)
      if (zvcli::builtin_mfg_operations()[i].code == 52) return zvcli::builtin_mfg_operations()[i];
    throw std::logic_error("no FC NVRAM row");
  }
  std::string template_;
};

// The ordinary update is no flash region write, so no rehearsal withholds
// it: every port's image is built from the template before the first port
// is written, and a template one port refuses writes no port.
TEST_F(MfgFcWalk, ATemplateOnePortRefusesWritesNoPort) {
  constexpr std::uint64_t kWriteNvram = 24;
  struct Case {
    const char* what;
    const char* refusing;  // the port whose NVRAM names another board, or null
    int rc;
    std::uint64_t writes;
    std::vector<std::string> said;
  } const cases[] = {
      {"every port takes it", nullptr, 0, 2, {"HBA Parameters update complete."}},
      {"the second port refuses it", kEightB, 82, 0,
       {"Incorrect file detected. Please select different NVRAM file for this HBA (Instance " +
            std::to_string(listed(kEightB)->DeviceNumber),
        "Unable to update every adapter (0 of 2 updated)!"}},
      {"the first port refuses it", kEightA, 82, 0,
       {"Incorrect file detected. Please select different NVRAM file for this HBA (Instance " +
        std::to_string(listed(kEightA)->DeviceNumber)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Faults::reset();
    std::uint32_t kept = 0;
    SDMDevice* refusing = c.refusing != nullptr ? listed(c.refusing) : nullptr;
    // The engine's copy of the port's NVRAM names another board.
    if (refusing != nullptr) {
      const int h = static_cast<int>(refusing->DeviceHandle);
      kept = SDGetVariableValue(h, refusing->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1);
      SDSetVariableValue(h, refusing->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1, 0x0177);
    }
    Capture out;
    EXPECT_EQ(fc_nvram_row().all(template_.c_str(), 5), c.rc);
    const std::string text = out.take();
    for (const std::string& s : c.said) EXPECT_THAT(text, HasSubstr(s));
    EXPECT_EQ(Faults::calls(Channel::fc, kWriteNvram), c.writes) << text;
    if (c.rc != 0) EXPECT_THAT(text, Not(HasSubstr("update complete")));
    if (refusing != nullptr)
      SDSetVariableValue(static_cast<int>(refusing->DeviceHandle), refusing->DeviceCurrentNVRAM,
                         NVRAMVarSubSystemDeviceID1, kept);
  }
}

// A rehearsal withholds flash region writes only: an NVRAM write under it
// is refused and says so, and nothing reaches the driver; outside it the
// same write goes through.
TEST_F(MfgFcWalk, AnNvramWriteIsRefusedWhileWritesAreWithheld) {
  constexpr std::uint64_t kWriteNvram = 24;
  SDMDevice* d = listed(kEightA);
  {
    Capture out;
    const zv::optrom::WithheldWrites withheld;
    EXPECT_EQ(UpdateAdapterNVRAMFromFile(d, template_.c_str()), 82);
    EXPECT_THAT(out.take(), HasSubstr("Unable to rehearse the update: the NVRAM cannot be withheld, nothing changed!"));
  }
  EXPECT_EQ(Faults::calls(Channel::fc, kWriteNvram), 0u);
  Capture out;
  EXPECT_EQ(UpdateAdapterNVRAMFromFile(d, template_.c_str()), 0);
  EXPECT_EQ(Faults::calls(Channel::fc, kWriteNvram), 1u);
}

}  // namespace
