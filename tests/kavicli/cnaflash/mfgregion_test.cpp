// Manufacturing-mode firmware region writes on simulated boards: the size
// and type rules of a firmware file, what a short file leaves, the regions
// it serves, and the port and all-adapter commands with their family mode
// and chip tests. The whole flash is compared after each write. One host a
// process: the steps run in turn in one test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "cnaflash/multiboot/mfgregion.h"
#include "engine_hosts.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/mfg.h"
#include "optrom/cardtype.h"
#include "optrom/regionio.h"
#include "sim_boards.h"
#include "zv/clock.h"
#include "zvsim/faults.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/state.h"

namespace {

using namespace enginetest;
namespace fx = zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// What a failed write says: the driver may have written part of the file.
constexpr const char* kPartImage = "The flash of this HBA may hold part of the new image.";
// A failure the driver answers a flash write with, which the library does
// not retry.
constexpr std::uint32_t kDriverFailure = 6;

constexpr const char* kFc0 = "21:00:02:5a:1e:a1:00:00";  // chip type 24, two ports
constexpr const char* kFc1 = "21:00:02:5a:1e:a1:00:01";
constexpr const char* kFcoe = "21:00:02:5a:1e:a2:00:00";  // chip type 21
constexpr const char* kFc2 = "21:00:02:5a:1e:a3:00:00";  // chip type 24, one port
constexpr const char* kSoft = "21:00:02:5a:1e:a4:00:00";  // a soft-ROM board with its region 3
constexpr std::uint32_t kSoftRomSize = 0x10000;

// One board's layout without the Fibre Channel firmware region.
const zv::optrom::SdFlashCalls* g_driver = nullptr;
int g_handle = -1;
SDMGT_STATUS layout_without_firmware(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  const std::uint32_t room = layout->NoOfRegions == 0 ? 1 : layout->NoOfRegions;
  const SDMGT_STATUS st = g_driver->get_layout(device, port, layout);
  if (device != g_handle) return st;
  auto* rows = reinterpret_cast<std::uint8_t*>(layout) + 8;
  for (std::uint32_t i = 0; st == SDMGT_NONE && i < layout->NoOfRegions && i < room; ++i) {
    std::uint32_t code = 0;
    std::memcpy(&code, rows + 8 * i, 4);
    if (code == 0x01) {
      const std::uint32_t other = 0xFFFE;
      std::memcpy(rows + 8 * i, &other, 4);
    }
  }
  return st;
}

class MfgRegion : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zv::set_clock(&clock_);
    using fx::Adapter;
    using fx::Function;
    auto fc = [&](const char* id, const char* wwpn, std::uint16_t subsystem, unsigned function) {
      std::string node = wwpn;
      node[1] = '0';
      return Function::fc(id, node, wwpn)
          .set("nvram_image", nvram_file(std::string(id) + ".nvram", wwn(wwpn), wwn(node), subsystem))
          .function(function);
    };
    Adapter fc24("ZVA1000001", "ZV2692");
    fc24.device(0x2031).subsystem(0x0250).pci("0000:a1:00").set("profile", "27xx");
    fc24.add(fc("p0", kFc0, 0x0250, 0)).add(fc("p1", kFc1, 0x0250, 1));
    Adapter birch("ZVA2000001", "ZV8362");
    birch.device(0x8031).subsystem(0x0251).pci("0000:a2:00").set("profile", "birch");
    birch.add(fc("q0", kFcoe, 0x0251, 0));
    Adapter other24("ZVA3000001", "ZV2690");
    other24.device(0x2031).subsystem(0x0250).pci("0000:a3:00").set("profile", "27xx");
    other24.add(fc("r0", kFc2, 0x0250, 0));
    Adapter soft("ZVA4000001", "ZV2692G");
    soft.device(0x2031).subsystem(0x8002).set("subsystem_vendor", 0x103C).pci("0000:a4:00").set("profile", "27xx");
    soft.set("extra_regions", fx::Json::array({fx::Json{{"code", 3}, {"start", 0x300000}, {"size", kSoftRomSize}}}));
    soft.add(fc("s0", kSoft, 0x8002, 0));
    fx::HostDescription d;
    d.add(fc24).add(birch).add(other24).add(soft);
    d.fc_port("p0", 81).fc_port("p1", 82).fc_port("q0", 83).fc_port("r0", 84).fc_port("s0", 85);
    use(d);
    std::string rows;
    for (std::uint16_t ss : {0x0250, 0x0251}) {
      rows += board_row(ss, kMaker);
    }
    rows += "0x8002,0x103C,KXC,Board,TRUE\n";
    properties(rows);
    rebuild();
  }
  void TearDown() override {
    zvsim::Faults::reset();
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }

  static const zvsim::Adapter& board(SDMDevice* d) { return zvtest::sim_board(d); }
  static Bytes whole(SDMDevice* d) { return zvtest::sim_flash(d); }
  static zvsim::FlashLayoutRegion place(SDMDevice* d, std::uint32_t code) {
    for (const zvsim::FlashLayoutRegion& r : board(d).flash_layout->regions)
      if (r.code == code) return r;
    throw std::logic_error("no region");
  }
  std::string file(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  // The flash as expected; the Fibre Channel library refreshes the VPDs'
  // versions itself after a firmware write, so their regions may differ.
  // The stretches between the VPD regions are compared whole: a flash is
  // megabytes, which a byte-by-byte walk takes seconds over under emulation.
  static bool same_but_vpds(SDMDevice* d, const Bytes& got, const Bytes& want) {
    if (got.size() != want.size()) return false;
    std::vector<std::pair<std::size_t, std::size_t>> vpds;
    for (const zvsim::FlashLayoutRegion& r : board(d).flash_layout->regions)
      if (r.code == 0x14 || r.code == 0x16 || r.code == 0xD4 || r.code == 0xD6 || r.code == 0xD8 || r.code == 0xDA)
        vpds.emplace_back(std::min<std::size_t>(r.start, got.size()), std::min<std::size_t>(r.start + r.size, got.size()));
    std::sort(vpds.begin(), vpds.end());
    std::size_t at = 0;
    for (const auto& [from, to] : vpds) {
      if (from > at && !std::equal(got.begin() + at, got.begin() + from, want.begin() + at)) return false;
      at = std::max(at, to);
    }
    return std::equal(got.begin() + at, got.end(), want.begin() + at);
  }
  // A firmware file of the given type word, padded to size.
  static Bytes firmware(std::uint32_t type, std::size_t size) {
    Bytes b = fx::risc_firmware(9, 1, 2, type);
    std::memcpy(b.data() + 85, "Firmware", 8);  // the name the check reads
    b.resize(size, 0x3C);
    return b;
  }

  void region_rules();
  void commands();
  void soft_rom();

  zv::VirtualClock clock_;
};

// ZMFGFlashRegionUpdate: the file over the start of the region, the rest
// kept; the size and type rules; what is not served.
void MfgRegion::region_rules() {
  SDMDevice* d = listed(kFc0);
  ASSERT_NE(d, nullptr);
  const zvsim::FlashLayoutRegion fw = place(d, 0x01);
  ASSERT_GE(fw.size, 0x80000u);
  struct Case {
    const char* what;
    Bytes file;
    std::uint32_t region;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"the largest firmware", firmware(0x20, 0x80000), 0x01, 0, ""},
      {"one byte more", firmware(0x20, 0x80001), 0x01, 27, "wrong size and wrong file for this specific adapter!"},
      {"another family's type word", firmware(0x40, 0x1000), 0x01, 30, ""},
      {"a region not served", firmware(0x20, 0x1000), 0x07, 37, "(Region not found 0X7)!"},
      {"a region the board lacks", firmware(0x20, 0x1000), 0xA4, 36,
       "Unable to retrieve specified flash region area of this HBA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = whole(d);
    Capture out;
    EXPECT_EQ(ZMFGFlashRegionUpdate(d, file("fw.bin", c.file).c_str(), c.region), c.status);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr(c.message));
    Bytes want = before;
    if (c.status == 0) std::copy(c.file.begin(), c.file.end(), want.begin() + fw.start);
    EXPECT_TRUE(same_but_vpds(d, whole(d), want)) << "only the file's bytes change";
  }
  {
    SCOPED_TRACE("a short file leaves the rest of the region");
    // Mark the region's tail so a rewrite of it would show.
    const Bytes mark(0x100, 0x77);
    zvsim::write_flash(board(d), fw.start + fw.size - mark.size(), mark);
    const Bytes before = whole(d);
    const Bytes f = firmware(0x20, 0x2000);
    EXPECT_EQ(ZMFGFlashRegionUpdate(d, file("short.bin", f).c_str(), 0x01), 0);
    Bytes want = before;
    std::copy(f.begin(), f.end(), want.begin() + fw.start);
    EXPECT_TRUE(same_but_vpds(d, whole(d), want));
  }
  {
    SCOPED_TRACE("a write the driver fails");
    // Another firmware than the one on flash: only a write that changes a
    // region's bytes meets the fault.
    Bytes other = fx::risc_firmware(9, 1, 3, 0x20);
    std::memcpy(other.data() + 85, "Firmware", 8);
    other.resize(0x1000, 0x3C);
    zvsim::Faults::set(zvsim::Request::flash_write(0x01), {.status = kDriverFailure});
    Capture out;
    EXPECT_EQ(ZMFGFlashRegionUpdate(d, file("failing.bin", other).c_str(), 0x01), 459);
    EXPECT_GE(zvsim::Faults::calls(zvsim::Request::flash_write(0x01)), 1u);
    zvsim::Faults::reset();
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr(std::string("Flash update failed on this HBA (Instance ")));
    EXPECT_THAT(text, HasSubstr(kPartImage));
  }
  {
    SCOPED_TRACE("an unreadable file: the exit-code list's code for it");
    EXPECT_EQ(ZMFGFlashRegionUpdate(d, dir_.file("missing.bin").c_str(), 0x01), 1);
  }
  {
    SCOPED_TRACE("FCoE firmware: type word 0x10, and no larger than its region");
    SDMDevice* e = listed(kFcoe);
    ASSERT_NE(e, nullptr);
    const zvsim::FlashLayoutRegion a4 = place(e, 0xA4);
    const Bytes before = whole(e);
    EXPECT_EQ(ZMFGFlashRegionUpdate(e, file("fc.bin", firmware(0x20, 0x800)).c_str(), 0xA4), 30);
    Capture out;
    EXPECT_EQ(ZMFGFlashRegionUpdate(e, file("big.bin", firmware(0x10, a4.size + 1)).c_str(), 0xA4), 27)
        << "the copy would pass the region";
    out.take();
    EXPECT_TRUE(whole(e) == before);
    // The right file lands at the start of the region, the rest kept, on
    // the port and through the manufacturing command.
    const Bytes fcoe = firmware(0x10, 0x800);
    EXPECT_EQ(ZMFGFlashRegionUpdate(e, file("fcoe.bin", fcoe).c_str(), 0xA4), 0);
    Bytes want = before;
    std::copy(fcoe.begin(), fcoe.end(), want.begin() + a4.start);
    EXPECT_TRUE(same_but_vpds(e, whole(e), want));
    const Bytes again = firmware(0x10, 0x400);
    Capture done;
    EXPECT_EQ(ZMFGUpdateFCoEFirmwareFromFileToHBAPort(e, file("fcoe2.bin", again).c_str(), 3), 0);
    EXPECT_THAT(done.take(), HasSubstr("Firmware update completed successfully (Instance"));
    std::copy(again.begin(), again.end(), want.begin() + a4.start);
    EXPECT_TRUE(same_but_vpds(e, whole(e), want));
  }
}

// The manufacturing commands: family mode 3 and the chip test decide; the
// all-adapter form reports a failure of any port.
void MfgRegion::commands() {
  SDMDevice* p0 = listed(kFc0);
  SDMDevice* e = listed(kFcoe);
  ASSERT_NE(p0, nullptr);
  ASSERT_NE(e, nullptr);
  const std::string fc = file("fc.bin", firmware(0x20, 0x1000));
  {
    SCOPED_TRACE("another family's mode writes nothing");
    const Bytes before = whole(p0);
    Capture out;
    EXPECT_EQ(ZMFGUpdateFCFirmwareFromFileToHBAPort(p0, fc.c_str(), 2), 34);
    EXPECT_EQ(ZMFGUpdateFCoEFirmwareFromFileToHBAPort(e, fc.c_str(), 2), 34);
    EXPECT_EQ(ZMFGUpdateSoftROMFirmwareFromFileToHBAPort(p0, fc.c_str(), 2), 7);
    EXPECT_THAT(out.take(), HasSubstr("This feature is not supported on this HBA"));
    EXPECT_TRUE(whole(p0) == before);
  }
  {
    SCOPED_TRACE("the wrong chip for the command");
    Capture out;
    EXPECT_EQ(ZMFGUpdateFCFirmwareFromFileToHBAPort(e, fc.c_str(), 3), 34);
    EXPECT_EQ(ZMFGUpdateFCoEFirmwareFromFileToHBAPort(p0, fc.c_str(), 3), 34);
    out.take();
  }
  {
    SCOPED_TRACE("every adapter, a later one without the region: none written");
    SDMDevice* later = listed(kFc2);
    g_driver = &zv::optrom::sd_flash_calls();
    static zv::optrom::SdFlashCalls calls;
    calls = *g_driver;
    calls.get_layout = layout_without_firmware;
    g_handle = static_cast<int>(later->DeviceHandle);
    zv::optrom::set_sd_flash_calls(&calls);
    const std::vector<Bytes> boards = {whole(p0), whole(listed(kSoft)), whole(later)};
    Capture out;
    EXPECT_EQ(ZMFGUpdateFCFirmwareFromFileToAllHBAs(fc.c_str(), 3), 459);
    zv::optrom::set_sd_flash_calls(nullptr);
    g_handle = -1;
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("Unable to retrieve specified flash region area of this HBA (Instance " +
                                std::to_string(later->DeviceNumber)));
    EXPECT_THAT(text, HasSubstr("Unable to update every adapter (0 of "));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Firmware update completed successfully")));
    EXPECT_TRUE((std::vector<Bytes>{whole(p0), whole(listed(kSoft)), whole(later)}) == boards) << "a board written";
  }
  std::uint64_t per_port = 0;
  {
    SCOPED_TRACE("one port");
    // A fault that never starts, to count the flash writes of one port.
    zvsim::Faults::reset();
    zvsim::Faults::set(zvsim::Channel::fc, 22, {0, {}, {}, 1u << 30});
    Capture out;
    EXPECT_EQ(ZMFGUpdateFCFirmwareFromFileToHBAPort(p0, fc.c_str(), 3), 0);
    EXPECT_THAT(out.take(), HasSubstr("Firmware update completed successfully (Instance"));
    per_port = zvsim::Faults::calls(zvsim::Channel::fc, 22);
    ASSERT_GT(per_port, 0u);
    zvsim::Faults::reset();
  }
  {
    SCOPED_TRACE("every adapter, the second failing");
    // Writes of the first adapter pass, then the flash write answers a
    // failure; a two-port adapter is flashed through one of its ports.
    zvsim::Faults::set(zvsim::Channel::fc, 22, {0, 6, {}, static_cast<std::uint32_t>(per_port)});
    Capture out;
    EXPECT_EQ(ZMFGUpdateFCFirmwareFromFileToAllHBAs(fc.c_str(), 3), 459);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("Firmware update completed successfully"));
    EXPECT_THAT(text, HasSubstr("Flash update failed on this HBA"));
    EXPECT_THAT(text, HasSubstr(kPartImage));
    zvsim::Faults::reset();
  }
  {
    SCOPED_TRACE("a binary file into a region of every adapter, the first failing");
    // The first adapter stays busy through every attempt of its write; the
    // adapters after it take the file, and the run still fails.
    const Bytes bin(0x100, 0x6B);
    const std::string path = file("region.bin", bin);
    const zvsim::FlashLayoutRegion fw = place(e, 0x01);
    const Bytes before = whole(e);
    zvsim::Faults::set(zvsim::Channel::fc, 22, {30, {}, {}, 0});
    Capture out;
    EXPECT_EQ(ZMFGUpdateAllAdaptersFlashRegionFromBinFile(0x01, path.c_str(), 3),
              static_cast<int>(SDMGT_DEVICE_BUSY));
    zvsim::Faults::reset();
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("Unable to update region 0x1!"));
    EXPECT_THAT(text, HasSubstr("Success."));
    // The walk's outcome is its last line, not the last adapter's success.
    EXPECT_THAT(text, ::testing::EndsWith("Unable to update flash region 0x1 of every adapter (3 of 4 updated)!\n"));
    Bytes want = before;
    std::copy(bin.begin(), bin.end(), want.begin() + fw.start);
    EXPECT_TRUE(same_but_vpds(e, whole(e), want)) << "the adapter after the failing one written";
  }
  {
    SCOPED_TRACE("no soft-ROM board in another family's mode");
    Capture out;
    EXPECT_EQ(ZMFGUpdateSoftROMFirmwareFromFileToAllHBAs(fc.c_str(), 2), 8);
    EXPECT_THAT(out.take(), HasSubstr("Unable to find any matching adapter!"));
  }
}

// The soft ROM (region 3) of the board the family test takes: the file over
// the start of the region, the rest kept; a file larger than the region is
// refused whole.
void MfgRegion::soft_rom() {
  SDMDevice* s = listed(kSoft);
  SDMDevice* p0 = listed(kFc0);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(p0, nullptr);
  ASSERT_NE(isGarnockHBA(s), 0);
  const zvsim::FlashLayoutRegion rom = place(s, 0x03);
  ASSERT_EQ(rom.size, kSoftRomSize);
  {
    SCOPED_TRACE("larger than its region");
    const Bytes before = whole(s);
    Capture out;
    EXPECT_EQ(ZMFGUpdateSoftROMFirmwareFromFileToHBAPort(s, file("big.bin", Bytes(kSoftRomSize + 1, 0x5E)).c_str(), 3),
              27);
    EXPECT_THAT(out.take(), HasSubstr("wrong size and wrong file for this specific adapter!"));
    EXPECT_TRUE(whole(s) == before);
  }
  {
    SCOPED_TRACE("another board");
    Capture out;
    EXPECT_EQ(ZMFGUpdateSoftROMFirmwareFromFileToHBAPort(p0, file("rom.bin", Bytes(0x100, 0x5E)).c_str(), 3), 7);
    EXPECT_THAT(out.take(), HasSubstr("This feature is not supported on this HBA"));
  }
  for (int all = 0; all < 2; ++all) {
    SCOPED_TRACE(all != 0 ? "every adapter" : "one port");
    const Bytes rom_file(0x800, static_cast<std::uint8_t>(0x5E + all));
    const std::string path = file("rom.bin", rom_file);
    const Bytes before = whole(s);
    Capture out;
    EXPECT_EQ(all != 0 ? ZMFGUpdateSoftROMFirmwareFromFileToAllHBAs(path.c_str(), 3)
                       : ZMFGUpdateSoftROMFirmwareFromFileToHBAPort(s, path.c_str(), 3),
              0);
    EXPECT_THAT(out.take(), HasSubstr("Soft ROM update complete. Changes have been saved to HBA instance"));
    Bytes want = before;
    std::copy(rom_file.begin(), rom_file.end(), want.begin() + rom.start);
    EXPECT_TRUE(same_but_vpds(s, whole(s), want)) << "the file's bytes, the rest of the region kept";
  }
}

TEST_F(MfgRegion, FirmwareRegionsFromFiles) {
  {
    SCOPED_TRACE("region rules");
    region_rules();
  }
  {
    SCOPED_TRACE("commands");
    commands();
  }
  {
    SCOPED_TRACE("soft ROM");
    soft_rom();
  }
}

// The verbatim copier of the combine steps stays inside its buffers.
TEST(MfgGenericRegion, CopiesOneEntryInPlace) {
  Bytes in(0x400), out(0x400, 0);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i);
  ILT_Region_t r{};
  r.offsetLo = 0x100;
  r.sizeLo = 0x80;
  ASSERT_EQ(UpdateGenericImageRegion(out.data(), in.data(), 0x400, &r), 1);
  EXPECT_TRUE(std::equal(in.begin() + 0x100, in.begin() + 0x180, out.begin() + 0x100));
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 0x400 - 0x80 + 1) << "nothing else written";
  r.sizeLo = 0x301;  // one byte past the end
  EXPECT_EQ(UpdateGenericImageRegion(out.data(), in.data(), 0x400, &r), 0);
}

}  // namespace
