// Writing one flash region: the preserving write of boot code and firmware
// (SVID and BIOS NVRAM defaults carried over, checksums, the doubled 25xx
// boot image, VPD and FRU versions), the plain write of the other regions,
// the update window of online update and the resets after a write.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "nvram/nvram_hosts.h"
#include "sdmapi.h"
#include "zv/paths.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_token.h"
#include "flash/zv_api_flash_update.h"
#include "flash/zv_api_optrom.h"
#include "nvram/zv_api_vpd.h"
#include "debug/zv_err.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"
#include "nvram/zv_api_vpd_versions.h"

namespace {

using namespace nvramtest;
using namespace zvsim::fixtures;

// Writes flash regions through SDUpdateOptionRomEx and SDUpdateOptionRomEx2 and compares flash,
// VPD, FRU memory and the driver's reset log with what was there before. A boot image is first
// edited in the caller's buffer to carry over the adapter's own settings, then written, after
// which the version texts follow and, depending on call, chip and region, a reset. The tests
// without a fixture call the editing functions directly on byte vectors. The simulator's logs and
// faults, ofu_enabled and the update window persist between calls, so the order of steps inside a
// test matters.
Bytes text(const std::string& s, std::size_t pad_to, std::uint8_t pad = 0) {
  Bytes b(s.begin(), s.end());
  b.resize(pad_to, pad);
  return b;
}

// The given svid replaces whatever the factory set, so passing {} yields an image without one.
RomImage rom(std::uint8_t type, std::uint16_t revision, std::uint16_t blocks, std::optional<std::uint16_t> svid) {
  RomImage im = RomImage::of(type, revision, blocks);
  im.svid = svid;
  return im;
}

// The throttle is the mark by which the tests tell whose defaults ended up in an image: 0x77 comes
// from flash, 0x99 from the new image.
Bytes defaults_block(std::uint16_t throttle) {
  NvramImage n;
  n.execution_throttle = throttle;
  return n.bytes();
}

// BIOS 3.5, FCode 4.6 and EFI 7.8 (the BIOS and FCode with an SVID), the
// BIOS holding NVRAM defaults at defaults_at, padded to size.
Bytes boot_image(std::uint16_t svid, std::uint16_t throttle, std::size_t defaults_at, std::size_t size,
                 std::uint16_t bios_rev = 0x0305) {
  Bytes b = rom_chain({rom(kCodeBios, bios_rev, 4, svid), rom(kCodeFcode, 0x0406, 2, svid), rom(kCodeEfi, 0x0708, 2, {})});
  put_bios_defaults(b, 0, {defaults_at, defaults_block(throttle)});
  // The chain takes eight blocks, 0x1000 bytes, so a smaller size would cut into it; the rest is
  // filled like erased flash.
  b.resize(size, 0xFF);
  return b;
}

// The BIOS made by boot_image() is four blocks long, so this has to follow its block count.
constexpr std::size_t kFcodeAt = 4 * 512;

// VPD whose version fields hold old bytes, so what changes shows.
VpdImage versioned_vpd(std::uint8_t v3_length = 10, bool rv = true) {
  VpdImage v;
  v.id = "ZV Fibre Channel Adapter";
  // V1 takes the EFI version, V3 the firmware, V4 the BIOS and V5 the FCode. PN and V9 belong to
  // no image, and V9 is checked to stay as it is.
  v.read_only = {VpdKeyword::text("PN", "ZV-01"), {"V1", Bytes(10, '?')}, {"V3", Bytes(v3_length, 'x')},
                 {"V4", Bytes(10, '?')}, {"V5", Bytes(10, '?')}, VpdKeyword::text("V9", "keep")};
  // Without this keyword the VPD carries no checksum to be updated.
  v.rv = rv;
  return v;
}

// The flash differs from before only inside the given ranges.
void expect_only_changed(const Bytes& before, Bytes after, std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
  ASSERT_EQ(before.size(), after.size());
  // Puts the old bytes back into the allowed ranges of the local copy, so any difference still
  // left lies outside them. The ranges must fit in the flash.
  for (const auto& [at, n] : ranges) std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(at), n, after.begin() + static_cast<std::ptrdiff_t>(at));
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) FAIL() << "flash changed at 0x" << std::hex << i;
}

class OptRom : public MemoryHost {
 protected:
  void TearDown() override {
    // The online update test leaves its window open, and this keeps it from reaching the next
    // test.
    std::filesystem::remove_all(zv::sys_path(ZV_FUT_DIR));
    MemoryHost::TearDown();
  }
  // A 0x2532 pair with driver VPD; the flash holds a boot chain with SVID
  // 0x1111 and the defaults whose throttle is 0x77.
  AdapterPlan plan_25xx(std::uint16_t subsystem = 0) {
    Bytes flash(0x200000, 0xFF);
    // The old defaults sit at 0x100 while the new images hold theirs at 0x180, so a test can see
    // that the block moves to the new image's own place. The old BIOS is 2.1, against 3.5 in the
    // new one.
    const Bytes boot = boot_image(0x1111, 0x77, 0x100, 0x40000, 0x0201);
    std::copy(boot.begin(), boot.end(), flash.begin());
    const std::string vpd = file(versioned_vpd().bytes(), "vpd");
    AdapterPlan s;
    s.device = 0x2532;
    s.subsystem = subsystem;
    s.flash = file(flash, "flash25.bin");
    s.ports = {{0, "", vpd, "", ""}, {1, "", vpd, "", ""}};
    return s;
  }
  // A 27xx whose VPD regions 0x14 and 0x16 hold versioned VPD.
  AdapterPlan plan_27xx(std::uint16_t device, std::size_t ports, std::uint64_t caps = 0) {
    Bytes flash = flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, regions_27xx());
    const Bytes vpd = versioned_vpd().bytes();
    // On this family the VPD lies in the flash itself, so a version rewrite shows up as changed
    // flash ranges.
    for (std::uint8_t code : {0x14, 0x16}) std::copy(vpd.begin(), vpd.end(), flash.begin() + small_region_at(code));
    std::vector<unsigned> functions(ports);
    std::iota(functions.begin(), functions.end(), 0u);
    AdapterPlan s = flash_plan(device, functions, flash);
    s.flash_update_caps = caps;
    return s;
  }
};

TEST_F(OptRom, ABootImageKeepsTheAdaptersSvidAndDefaultsAndIsDoubledOn25xx) {
  use(adapter_host(plan_25xx()));
  const Bytes before = flash();
  const Bytes given = boot_image(0x2222, 0x99, 0x180, 0x40000);
  // The call edits the buffer it is given, so the untouched original is kept for comparison.
  Bytes img = given;
  ASSERT_EQ(SDUpdateOptionRomEx(open(0), 0, img.data(), 0x40000, SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI), SDMGT_NONE);

  const std::optional<std::vector<RomImage>> chain = parse_rom_chain(img);
  ASSERT_TRUE(chain && chain->size() == 3);
  EXPECT_EQ((*chain)[0].svid, 0x1111) << "the BIOS takes the adapter's SVID";
  EXPECT_EQ(find_bios_defaults(img, 0), (BiosDefaults{0x180, defaults_block(0x77)})) << "and its NVRAM defaults";
  // Both edits change bytes of the BIOS, so its checksum has to be brought back into line.
  EXPECT_TRUE(rom_image_sum_ok(img, 0));
  EXPECT_EQ(slice(img, kFcodeAt, 0x40000 - kFcodeAt), slice(given, kFcodeAt, 0x40000 - kFcodeAt))
      << "the FCode keeps its own SVID and nothing after the BIOS changes";

  const Bytes after = flash();
  EXPECT_EQ(slice(after, 0, 0x40000), img);
  EXPECT_EQ(slice(after, 0x40000, 0x40000), img) << "the second copy";
  // Two copies of 0x40000 bytes each make up the 0x80000 that may differ.
  expect_only_changed(before, after, {{0, 0x80000}});

  // The write went through port 0, but the VPD of both ports must show the new versions.
  for (std::size_t port : {0, 1}) {
    const Bytes vpd = memory(port, zvsim::Memory::vpd);
    // The text is a space, the major number and a two-digit minor; zeros then fill the field to
    // its ten bytes.
    EXPECT_EQ(VpdImage::keyword(vpd, "V4"), text(" 3.05", 10)) << port;
    EXPECT_EQ(VpdImage::keyword(vpd, "V5"), text(" 4.06", 10)) << port;
    EXPECT_EQ(VpdImage::keyword(vpd, "V1"), text(" 7.08", 10)) << port;
    EXPECT_EQ(VpdImage::keyword(vpd, "V3"), Bytes(10, 'x')) << port << ": no firmware in a boot image";
    EXPECT_TRUE(VpdImage::checksum_ok(vpd)) << port;
  }
  EXPECT_TRUE(zvsim::DriverLog::resets().empty()) << "the 25xx is not reset here";
}

TEST_F(OptRom, FirmwareOnAFlashFamilyRewritesTheVpdRegionsOfBothPorts) {
  use(adapter_host(plan_27xx(0x2071, 2)));
  const Bytes before = flash();
  Bytes fw = RiscFirmware::of(8, 2, 1).bytes();
  ASSERT_EQ(SDUpdateOptionRomEx(open(0), 0, fw.data(), static_cast<std::uint32_t>(fw.size()), SDM_OPT_ROM_REGION_FW),
            SDMGT_NONE);
  const Bytes after = flash();
  EXPECT_EQ(slice(after, kFwAt, fw.size()), fw);
  // The call was made on one port, yet the VPD regions of both ports are rewritten.
  for (std::uint8_t code : {0x14, 0x16}) {
    const Bytes vpd = slice(after, small_region_at(code), 512);
    // V3 does not follow the boot code fields: eight characters and one zero are written and the
    // rest is kept, where V1, V4 and V5 are zero-filled to their end.
    Bytes v3 = text(" 8.02.01", 9);
    v3.push_back('x');  // the text with its zero; the tenth byte keeps its value
    EXPECT_EQ(VpdImage::keyword(vpd, "V3"), v3) << std::hex << int{code};
    EXPECT_EQ(VpdImage::keyword(vpd, "V4"), Bytes(10, '?')) << "no BIOS in a firmware image";
    EXPECT_TRUE(VpdImage::checksum_ok(vpd));
  }
  expect_only_changed(before, after,
                      {{kFwAt, fw.size()}, {small_region_at(0x14), 512}, {small_region_at(0x16), 512}});
  // SDUpdateOptionRomEx leaves this chip's firmware running even with resets allowed, whereas
  // SDUpdateOptionRomEx2 resets it when online update is off.
  EXPECT_TRUE(zvsim::DriverLog::resets().empty());

  // The 1 turns resets off. The log is still empty at this point, so both requests checked below
  // belong to this call.
  ASSERT_EQ(SDUpdateOptionRomEx(open(0), 1, fw.data(), static_cast<std::uint32_t>(fw.size()), SDM_OPT_ROM_REGION_FW),
            SDMGT_NONE);
  EXPECT_EQ(zvsim::DriverLog::resets(), (std::vector<zvsim::ResetCall>{{70, 4}, {71, 4}}))
      << "with resets off the driver re-reads its flash versions";
}

TEST_F(OptRom, TheFruBoardGetsItsVersionFieldsAndAStatusPulse) {
  // The subsystem id is what makes this 25xx a board with version fields in FRU memory.
  AdapterPlan s = plan_25xx(ZV_ZMI2592_SUBSYSTEM_ID);
  s.fru_status = 0x5A;
  use(adapter_host(s));
  const int h = open(0);
  Bytes fw = RiscFirmware::of(8, 2, 0).bytes();
  ASSERT_EQ(SDUpdateOptionRomEx(h, 0, fw.data(), static_cast<std::uint32_t>(fw.size()), SDM_OPT_ROM_REGION_FW),
            SDMGT_NONE);
  Bytes fru = memory(0, zvsim::Memory::fru);
  EXPECT_EQ(slice(fru, OFFSET_ZVFCFW, MAX_FRU_SIZE), text("V:8.02.00,D:00000000,A:Y,T:G", MAX_FRU_SIZE));
  // 0x5A with bit 0x10 cleared is 0x4A, and the second write sets it again; the other bits keep
  // their values throughout.
  EXPECT_EQ(zvsim::StatusLog::writes(), (std::vector<zvsim::StatusWrite>{{70, 1, 0x4A}, {70, 1, 0x5A}}))
      << "the status bit goes low, then high";

  // FCode is left out so that one field has nothing to take its version from.
  Bytes boot = rom_chain({rom(kCodeBios, 0x0305, 4, {}), rom(kCodeEfi, 0x0708, 2, {})});
  boot.resize(0x40000, 0xFF);
  ASSERT_EQ(SDUpdateOptionRomEx(h, 0, boot.data(), 0x40000, SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI), SDMGT_NONE);
  // Read through the other port, which must see the fields written by way of port 0.
  fru = memory(1, zvsim::Memory::fru);
  EXPECT_EQ(slice(fru, OFFSET_ZVFCBIOS, MAX_FRU_SIZE), text("V:3.05,D:00000000,A:Y,T:B", MAX_FRU_SIZE));
  EXPECT_EQ(slice(fru, OFFSET_ZVFCEFI, MAX_FRU_SIZE), text("V:7.08,D:00000000,A:Y,T:E", MAX_FRU_SIZE));
  // The field still holds its 0xFF fill: a missing image leaves its field alone instead of
  // clearing it.
  EXPECT_EQ(slice(fru, OFFSET_ZVFCFCODE, MAX_FRU_SIZE), Bytes(MAX_FRU_SIZE, 0xFF)) << "no FCode in the image";
  EXPECT_EQ(zvsim::StatusLog::writes().size(), 2u) << "only a firmware write pulses the status bit";
}

TEST_F(OptRom, PlainRegionsAreWrittenAsTheyCome) {
  use(adapter_host(plan_25xx()));
  const Bytes before = flash();
  Bytes data(0x10000);
  // Since 13 is odd, the pattern takes all 256 byte values before it repeats, so data written a
  // few bytes off would not match.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
  const Bytes given = data;
  ASSERT_EQ(SDUpdateOptionRomEx(open(0), 0, data.data(), 0x10000, SDM_OPT_ROM_REGION_FW_DATA), SDMGT_NONE)
      << "exactly the region's size";
  // Unlike a boot image, this buffer comes back unedited.
  EXPECT_EQ(data, given);
  const Bytes after = flash();
  EXPECT_EQ(slice(after, 0x100000, 0x10000), given);
  expect_only_changed(before, after, {{0x100000, 0x10000}});
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 25), 0u) << "no VPD versions";
  EXPECT_TRUE(zvsim::DriverLog::resets().empty());
}

TEST_F(OptRom, Refusals) {
  HostDescription d = adapter_host(plan_25xx());
  d.virtual_port(VirtualPort("f0", "28:00:02:5a:1e:00:01:09", "29:00:02:5a:1e:00:01:09").host_no(79));
  use(d);
  // One byte short of the 0x40000 that each of the two copies takes up.
  Bytes short_boot = boot_image(0x2222, 0x99, 0x180, 0x3FFFF);
  Bytes zero_length = boot_image(0x2222, 0x99, 0x180, 0x40000);
  // Byte 2 of an expansion ROM image is its length in 512-byte blocks; with 0 there, a walk along
  // the chain could not move on.
  zero_length[2] = 0;
  Bytes big(0x10001, 0);
  // The rows run in turn on one host, and the write count after them covers them all: a refusal
  // has to come before the first byte is written. Index 2 is the virtual port because the two
  // physical ones come first.
  const struct {
    int device;
    Bytes* image;
    std::uint32_t size;
    std::uint32_t region;
    SDMGT_STATUS want;
    const char* fault;
  } cases[] = {
      {77, &big, 16, 0x13, SDMGT_DEV_NOT_FOUND, "a handle no port has"},
      {open(2), &big, 16, 0x13, SDMGT_COMMAND_NOT_SUPPORTED, "a virtual port"},
      {open(0), &big, 0x10001, 0x13, SDMGT_OPT_ROM_SIZE_TOO_BIG, "one byte more than the region"},
      {open(0), &big, 16, 0x2e, SDMGT_UNKNOWN, "a region not in the layout"},
      {open(0), &big, 16, SDM_OPT_ROM_REGION_NVRAM_0, SDMGT_INVALID_PARAMETER, "a region this call does not write"},
      {open(0), &short_boot, 0x3FFFF, 0x07, SDMGT_INVALID_PARAMETER, "too short to be doubled"},
      {open(0), &zero_length, 0x40000, 0x07, SDMGT_INVALID_PARAMETER, "a BIOS image of length 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SDUpdateOptionRomEx(c.device, 0, c.image->data(), c.size, c.region), c.want) << c.fault;
  EXPECT_EQ(SDUpdateOptionRomEx(open(0), 0, nullptr, 16, 0x07), SDMGT_INVALID_PARAMETER) << "no image";
  EXPECT_EQ(flash_writes(), 0u);

  use(flashtest::cna_8021(file(flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, flashtest::regions_82xx()), "c.bin")));
  EXPECT_EQ(SDUpdateOptionRomEx(open(0), 0, big.data(), 16, 0x07), SDMGT_COMMAND_NOT_SUPPORTED) << "a converged chip";
  use(adapter_host(plan_27xx(0x2071, 1)));
  EXPECT_EQ(SDUpdateOptionRomEx(open(0), 0, big.data(), 16, 0x1c), SDMGT_COMMAND_NOT_SUPPORTED) << "read-only";
  EXPECT_EQ(SDUpdateOptionRomEx2(open(0), 0, big.data(), 16, 0x1c), SDMGT_COMMAND_NOT_SUPPORTED) << "read-only";
  // Region 0x15 is 512 bytes long, so 0x201 is one byte too many.
  EXPECT_EQ(SDUpdateOptionRomEx2(open(0), 0, big.data(), 0x201, 0x15), SDMGT_OPT_ROM_SIZE_TOO_BIG);
  EXPECT_EQ(SDUpdateOptionRomEx2(open(0), 0, big.data(), 16, 0x2e), SDMGT_UNKNOWN);
  EXPECT_EQ(flash_writes(), 0u);
}

TEST_F(OptRom, OnlineUpdateOn27xxNeedsAnOpenWindowForFirmware) {
  use(adapter_host(plan_27xx(0x2071, 4, SDMGT_FLASH_CAP_ONLINE_FW_UPDATE)));
  const int h = open(0);
  std::uint64_t caps = 0;
  // The query is what raises ofu_enabled, and with the flag up a firmware write needs a window.
  ASSERT_EQ(SDGetFlashUpdateCapabilities(h, 0, &caps), SDMGT_NONE);
  ASSERT_EQ(ofu_enabled, 1);
  Bytes fw = RiscFirmware::of(9, 1, 0).bytes();
  const auto size = static_cast<std::uint32_t>(fw.size());
  // The refusal must leave the old firmware whole, hence the write count right after it.
  EXPECT_EQ(SDUpdateOptionRomEx2(h, 0, fw.data(), size, SDM_OPT_ROM_REGION_FW), SDMGT_NO_FLASH_UPDATE_TOKEN);
  EXPECT_EQ(flash_writes(), 0u);
  Bytes nvram(512, 0x33);
  EXPECT_EQ(SDUpdateOptionRomEx2(h, 0, nvram.data(), 512, SDM_OPT_ROM_REGION_NVRAM_0), SDMGT_NONE)
      << "other regions need no window";

  std::int32_t token = 0;
  ASSERT_EQ(SDStartFlashUpdate(h, 0, &token), SDMGT_NONE);
  // The write is not handed the token; having the window open is enough.
  ASSERT_EQ(SDUpdateOptionRomEx2(h, 0, fw.data(), size, SDM_OPT_ROM_REGION_FW), SDMGT_NONE);
  EXPECT_EQ(slice(flash(), kFwAt, fw.size()), fw);
  EXPECT_TRUE(zvsim::DriverLog::resets().empty()) << "online activation resets, not the write";

  // The window is still open, so lowering the flag is the one change, and it moves the reset from
  // activation back to the write.
  ofu_enabled = 0;
  ASSERT_EQ(SDUpdateOptionRomEx2(h, 0, fw.data(), size, SDM_OPT_ROM_REGION_FW), SDMGT_NONE);
  EXPECT_EQ(zvsim::DriverLog::resets(), (std::vector<zvsim::ResetCall>{{70, 1}, {71, 1}, {72, 1}, {73, 1}}))
      << "without online update the write resets the firmware of all four functions";
}

TEST_F(OptRom, WithResetsOffEx2OnlyAsksForTheFlashVersions) {
  // The layout holds a single region, flagged for a reset after writing, so the second argument
  // alone decides between a reset and a mere request for the versions.
  use(adapter_host(flash_plan(0x8031, {0}, flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T,
                                                             {FltRegion::region(0x97, 0x100000, 0x10000,
                                                                                kFltResetAfterWrite)}))));
  const int h = open(0);
  Bytes data(0x100, 0x5C);
  ASSERT_EQ(SDUpdateOptionRomEx2(h, 1, data.data(), 0x100, SDM_OPT_ROM_REGION_CNA_FW), SDMGT_NONE);
  EXPECT_EQ(zvsim::DriverLog::resets(), (std::vector<zvsim::ResetCall>{{70, 4}}));
  // The fault hits the request that follows the write. With resets off that request is just a
  // courtesy, and the call still reports success.
  zvsim::Faults::set(zvsim::Channel::fc, 27, {0, EXT_STATUS_ERR, {}, 0});
  EXPECT_EQ(SDUpdateOptionRomEx2(h, 1, data.data(), 0x100, SDM_OPT_ROM_REGION_CNA_FW), SDMGT_NONE)
      << "that request's failure is not the write's";

  // The injected error would otherwise also hit the reset in the next call, and the old entry
  // would still be in the log.
  zvsim::Faults::reset();
  zvsim::DriverLog::clear();
  ASSERT_EQ(SDUpdateOptionRomEx2(h, 0, data.data(), 0x100, SDM_OPT_ROM_REGION_CNA_FW), SDMGT_NONE);
  EXPECT_EQ(zvsim::DriverLog::resets(), (std::vector<zvsim::ResetCall>{{70, 2}})) << "0x97 on 0x8031 resets the MPI";
  // Here the reset is part of the job, so its failure is passed on: busy from the driver becomes
  // SDMGT_DEVICE_BUSY.
  zvsim::Faults::set(zvsim::Channel::fc, 27, {0, EXT_STATUS_BUSY, {}, 0});
  EXPECT_EQ(SDUpdateOptionRomEx2(h, 0, data.data(), 0x100, SDM_OPT_ROM_REGION_CNA_FW), SDMGT_DEVICE_BUSY);
}

TEST_F(OptRom, AnMpiWriteOn8001ResetsItAndReadsItsVersionsAgain) {
  // Just the MPI region carries the reset flag; the EDC region is there without an image in it.
  AdapterPlan s = flash_plan(0x8001, {0}, flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H361T,
                                                           {FltRegion::region(0x40, 0x200000, 0x10000,
                                                                              kFltResetAfterWrite),
                                                            FltRegion::region(0x45, 0x210000, 0x10000)}));
  s.mpi_version = "1.2.3";
  use(adapter_host(s));
  Bytes mpi = mpi_region(2, 3, 4);
  // Both entry points share one signature and must behave alike here, so the same checks run over
  // each.
  for (auto* call : {&SDUpdateOptionRomEx, &SDUpdateOptionRomEx2}) {
    // Without this the second pass would find the first one's reset in the log as well.
    zvsim::DriverLog::clear();
    port(0)->hw_info->fcoe_valid = 0;
    ASSERT_EQ(call(open(0), 0, mpi.data(), static_cast<std::uint32_t>(mpi.size()), SDM_OPT_ROM_REGION_MPI_RISC_FW),
              SDMGT_NONE);
    EXPECT_EQ(zvsim::DriverLog::resets(), (std::vector<zvsim::ResetCall>{{70, 2}}));
    const zv_hw_info& hw = *port(0)->hw_info;
    // The write changes what flash holds, 2.3.4, while the running version stays the 1.2.3 that
    // the simulated chip reports.
    EXPECT_EQ(Bytes(hw.mpi_flash_ver, hw.mpi_flash_ver + 3), (Bytes{2, 3, 4}));
    EXPECT_EQ(Bytes(hw.mpi_running_ver, hw.mpi_running_ver + 3), (Bytes{1, 2, 3}));
  }
}

// ---- The edits on images in memory -------------------------------------------

TEST(Preserve, WhatIsCarriedOverAndWhatIsNot) {
  const Bytes current = boot_image(0x1111, 0x77, 0x100, 0x8000, 0x0201);
  const Bytes fresh = boot_image(0x2222, 0x99, 0x180, 0x8000);
  Bytes near_end = current;
  put_bios_defaults(near_end, 0, {4 * 512 - 2 - 512 - 1, defaults_block(0x55)});  // the block ends at the last byte
  Bytes fcode_first = rom_chain({rom(kCodeFcode, 0x0406, 2, 0x1111)});
  // Its SVID already equals the adapter's, so the defaults are the only thing this image has to
  // take over.
  Bytes same_svid = boot_image(0x1111, 0x99, 0x180, 0x8000);
  Bytes no_svid_text = rom_chain({rom(kCodeBios, 0x0305, 4, {})});
  no_svid_text.resize(0x8000, 0xFF);
  // A BIOS after the last image is not part of the chain.
  RomImage last = rom(kCodeEfi, 0x0708, 2, {});
  last.last = true;
  Bytes after_last = rom_chain({last, rom(kCodeBios, 0x0305, 4, 0x2222)});
  after_last.resize(0x8000, 0xFF);

  // Rows marked unchanged are compared byte for byte, and their svid and throttle are not looked
  // at. The cut row keeps 0x100 + 2 + 511 bytes: a block starts 2 bytes after its marker and takes
  // 512, so it is one byte short. The SVID lies before the cut and is still carried over, while
  // the image keeps its own 0x99.
  const struct {
    Bytes current;
    Bytes image;
    std::optional<std::uint16_t> svid;  // of the BIOS afterwards
    std::optional<std::uint16_t> throttle;  // of its defaults afterwards
    bool unchanged;
    const char* what;
  } cases[] = {
      {current, fresh, 0x1111, 0x77, false, "both carried over"},
      {Bytes(0x8000, 0xFF), fresh, 0x2222, 0x99, true, "nothing in flash: the image goes as it is"},
      {fcode_first, fresh, 0x2222, 0x99, true, "the flash's first image is no BIOS"},
      {Bytes(current.begin(), current.begin() + 0x100 + 2 + 511), fresh, 0x1111, 0x99, false,
       "a current block cut by the end of the region counts as no block"},
      {current, same_svid, 0x1111, 0x77, false, "an equal SVID stays"},
      {current, no_svid_text, std::nullopt, std::nullopt, true, "an image without SVID or defaults"},
      {current, near_end, 0x1111, 0x77, false, "a block ending at the image's last byte counts"},
      {current, after_last, std::nullopt, std::nullopt, true, "the walk ends at the last image"},
  };
  for (const auto& c : cases) {
    // Edited in place, so each row works on a copy and c.image stays available for comparison.
    Bytes img = c.image;
    // True also means that there was nothing to carry over, so it does not say that the image
    // changed.
    ASSERT_TRUE(zv::fcdrv::preserve_boot_images(c.current, img)) << c.what;
    if (c.unchanged) {
      EXPECT_EQ(img, c.image) << c.what;
      continue;
    }
    EXPECT_EQ(parse_rom_chain(img)->at(0).svid, c.svid) << c.what;
    EXPECT_EQ(NvramImage::parse(find_bios_defaults(img, 0)->block)->execution_throttle, c.throttle) << c.what;
    EXPECT_TRUE(rom_image_sum_ok(img, 0)) << c.what;
  }
}

TEST(Preserve, BiosImagesThatCannotBeOneAreRefused) {
  const Bytes current = boot_image(0x1111, 0x77, 0x100, 0x8000, 0x0201);
  Bytes zero = boot_image(0x2222, 0x99, 0x180, 0x8000);
  zero[2] = 0;
  Bytes cut = boot_image(0x2222, 0x99, 0x180, 0x8000);
  // Three blocks are 1536 bytes, but the header claims four, 2048, so the image runs past its
  // buffer.
  cut.resize(3 * 512);  // the BIOS says four blocks
  for (Bytes* img : {&zero, &cut}) EXPECT_FALSE(zv::fcdrv::preserve_boot_images(current, *img));
  // The same zero-length image passes when the flash has no BIOS to copy from, so success does not
  // vouch for the image's form.
  EXPECT_TRUE(zv::fcdrv::preserve_boot_images(Bytes(0x8000, 0xFF), zero)) << "nothing to carry: no walk";
}

TEST(Preserve, ADefaultsMarkerTooCloseToTheEndIsNoMarker) {
  Bytes b(0x1000, 0);
  const Bytes marker = {'M', 'E', 'K', 'X', 'C', ' '};
  std::copy(marker.begin(), marker.end(), b.begin() + 0x1000 - 514);
  // The result points 2 bytes past the start of the marker. With the marker at 0xDFE the block
  // starts at 0xE00 and its 512 bytes end exactly at 0x1000, the end of the buffer.
  EXPECT_EQ(zv::fcdrv::nvram_defaults_at(b), 0x1000u - 512);
  Bytes late = b;
  // One byte further on, the block would end at 0x1001, past the buffer.
  std::copy(marker.begin(), marker.end(), late.begin() + 0x1000 - 513);
  // The shifted copy leaves the first marker's M in front of it; zeroing that byte leaves one
  // marker in the buffer.
  std::fill_n(late.begin() + 0x1000 - 514, 1, 0);
  EXPECT_EQ(zv::fcdrv::nvram_defaults_at(late), std::nullopt);
  // Large enough for a whole block after either marker position, so here the search limit decides
  // and not the room left.
  Bytes beyond(0x30000, 0);
  std::copy(marker.begin(), marker.end(), beyond.begin() + 0x1fffa);
  EXPECT_EQ(zv::fcdrv::nvram_defaults_at(beyond), std::nullopt) << "past the searched positions";
  // One byte earlier is the last position where a marker is still found, and 0x1fff9 + 2 gives the
  // 0x1fffb expected below.
  std::copy(marker.begin(), marker.end(), beyond.begin() + 0x1fff9);
  EXPECT_EQ(zv::fcdrv::nvram_defaults_at(beyond), 0x1fffbu);
}

// ---- Version fields -------------------------------------------------------------

// BIOS 3.5, FCode 4.6 and EFI 7.8 at the start, firmware 8.2.1 at 0x80000:
// what region 0xff holds.
Bytes whole_flash_image() {
  // Padding the boot part to 0x80000 is what puts the firmware appended next at the address where
  // it is looked for.
  Bytes img = boot_image(0x2222, 0x99, 0x180, 0x80000);
  const Bytes fw = RiscFirmware::of(8, 2, 1).bytes();
  img.insert(img.end(), fw.begin(), fw.end());
  return img;
}

TEST(VpdVersions, EachFieldTakesItsVersionAndTheChecksumFollows) {
  const Bytes img = whole_flash_image();
  Bytes vpd = versioned_vpd().bytes();
  // The region code tells the rewrite which kinds of image to look for; with the whole flash it
  // finds boot code and firmware, so four fields change in one call.
  ASSERT_TRUE(zv::fcdrv::rewrite_vpd_versions(vpd, img, SDM_OPT_ROM_REGION_ALL));
  Bytes v3 = text(" 8.02.01", 9);
  v3.push_back('x');
  EXPECT_EQ(VpdImage::keyword(vpd, "V3"), v3);
  EXPECT_EQ(VpdImage::keyword(vpd, "V4"), text(" 3.05", 10)) << "the text as it is, zeros after it";
  EXPECT_EQ(VpdImage::keyword(vpd, "V5"), text(" 4.06", 10));
  EXPECT_EQ(VpdImage::keyword(vpd, "V1"), text(" 7.08", 10));
  EXPECT_EQ(VpdImage::keyword(vpd, "V9"), text("keep", 4));
  EXPECT_TRUE(VpdImage::checksum_ok(vpd));

  // A six-byte field cannot hold the eight characters of the version, and the write must not run
  // into the keyword after it.
  Bytes short_v3 = versioned_vpd(6).bytes();
  ASSERT_TRUE(zv::fcdrv::rewrite_vpd_versions(short_v3, img, SDM_OPT_ROM_REGION_ALL));
  EXPECT_EQ(VpdImage::keyword(short_v3, "V3"), text(" 8.02.", 6)) << "cut to the field, no zero";
}

TEST(VpdVersions, WithoutRvOrEndTag) {
  const Bytes img = whole_flash_image();
  const Bytes given = versioned_vpd(10, false).bytes();
  Bytes vpd = given;
  ASSERT_TRUE(zv::fcdrv::rewrite_vpd_versions(vpd, img, SDM_OPT_ROM_REGION_ALL));
  std::size_t changed = 0;
  for (std::size_t i = 0; i < vpd.size(); ++i) changed += vpd[i] != given[i];
  // V3 gets eight characters and a zero, which is 9 bytes; V1, V4 and V5 each get five characters
  // and five zeros. That makes 39, and since none of the old filler equals its new byte, each
  // write counts as a change.
  EXPECT_EQ(changed, 9u + 5 + 5 + 5 + 5 + 5 + 5) << "the four fields only (text and zeros), no checksum";

  VpdImage open = versioned_vpd();
  open.end = false;
  // With spaces as fill, nothing behind the last keyword can pass for an end tag.
  open.fill = ' ';
  Bytes no_end = open.bytes();
  EXPECT_FALSE(zv::fcdrv::rewrite_vpd_versions(no_end, img, SDM_OPT_ROM_REGION_ALL));
}

TEST(FruField, TextsDropOneLeadingZeroOrSpace) {
  // One leading character is dropped if it is a space or a zero, so 10.01 stays whole. The last
  // row would need 40 characters: 2 for V:, 19 for the version, 11 for the date, 4 for A and 4 for
  // the type. It is cut after 35, which loses the Y and the type.
  const struct {
    const char* version;
    char type;
    std::string want;
  } cases[] = {
      {" 8.02.00", 'G', "V:8.02.00,D:00000000,A:Y,T:G"},
      {"03.05", 'B', "V:3.05,D:00000000,A:Y,T:B"},
      {"10.01", 'E', "V:10.01,D:00000000,A:Y,T:E"},
      {"123456789.123456789", 'F', "V:123456789.123456789,D:00000000,A:"},  // 35 characters at most
  };
  for (const auto& c : cases) {
    const auto field = zv::fcdrv::fru_field(c.version, c.type);
    // Shorter texts are followed by zeros up to the full field size, so the comparison covers the
    // padding too.
    EXPECT_EQ(Bytes(field.begin(), field.end()), text(c.want, MAX_FRU_SIZE)) << c.version;
  }
}

}  // namespace
