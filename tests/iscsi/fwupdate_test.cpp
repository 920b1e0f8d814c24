// Firmware updates against the simulated flash: the download header, the
// chunked writes of the older chips and of the Gen2 raw flash with its
// read-back, the option ROM, the image-type dispatch and the boot-code path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "fu_glue.h"
#include "fwupdate.h"
#include "iscsi_host.h"
#include "zv/clock.h"
#include "zv/paths.h"
#include "zvfu_lib.h"
#include "zvsim/flash_files.h"

namespace {

using iscsitest::IscsiHost;
using Bytes = std::vector<std::uint8_t>;

constexpr SDMGT_HANDLE kGen2 = 2;
constexpr SDMGT_HANDLE kOlder = 4;

// A firmware image (or its first bytes) with a download header.
Bytes firmware(std::uint32_t model, const char* version, std::size_t size = 0x90, const char* cookie = "ZLVR") {
  Bytes b(size, 0);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
  std::memcpy(&b[0x10], cookie, 4);
  std::memcpy(&b[0x14], &model, 4);
  std::memset(&b[0x60], 0, 32);
  if (version != nullptr)
    std::memcpy(&b[0x60], version, std::strlen(version));
  else
    std::memset(&b[0x60], 0xFF, 32);
  return b;
}

class PauseCounter final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return 0; }
  std::int64_t wall_seconds() override { return 1700000000; }
  void sleep_ms(std::uint64_t) override { ++pauses; }
  int pauses = 0;
};

class Update : public IscsiHost {
 protected:
  void SetUp() override {
    take_access_set();
    IscsiHost::SetUp();
    open(kOlder, "zva4022", 0, isdm::kModel4022, 0);
    open(kGen2, "zva4xxx", 0, isdm::kModel8242, 0);
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    zv::set_clock(nullptr);
    IscsiHost::TearDown();
    drop_access_set();
  }
  std::string file(const char* name, const Bytes& b) {
    const std::string path = dir_.file(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
  }
  static std::vector<zvsim::IscsiRequestSeen> writes() { return flash_requests(0x11); }
  PauseCounter clock_;
};

TEST_F(Update, DownloadHeaderByPortModelAndMode) {
  auto shifted = [](const Bytes& h) {
    Bytes b(16, 0);
    b.insert(b.end(), h.begin(), h.end());
    return b;
  };
  struct Case {
    const char* name;
    std::int32_t model;
    Bytes buffer;
    std::int32_t mode;
    SDMGT_STATUS want;
  } cases[] = {
      {"4022 on 4022", 0x4022, firmware(4022, "v03.01"), 0, 0},
      {"4010 on 4022", 0x4022, firmware(4010, "v03.01"), 0, 0xFFFFFFFF},
      {"4010 on 4010", 0x4010, firmware(4010, "v03.01"), 0, 0},
      {"old 4022 on 4032", 0x4032, firmware(4022, "v02.09"), 0, 0xFFFFFFFF},
      {"old 4022 on 4032, option ROM", 0x4032, shifted(firmware(4022, "v02.09")), 1, 0},
      {"new 4022 on 4032", 0x4032, firmware(4022, "v03.00"), 0, 0},
      {"4010 on 4032", 0x4032, firmware(4010, "v01.00"), 0, 0},
      {"no version", 0x4022, firmware(4022, nullptr), 0, 0xFFFFFFFF},
      {"no version, bad cookie", 0x4022, firmware(4022, nullptr, 0x90, "XXXX"), 0, 0xFFFFFFFF},
      {"bad cookie", 0x4022, firmware(4022, "v03.01", 0x90, "ZLVX"), 0, 0xFFFFFFFF},
      {"unknown port model", 0x4000, firmware(4022, "v03.01"), 0, 0xFFFFFFFF},
      {"unknown mode", 0x4022, firmware(4022, "v03.01"), 3, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    globalDevice[kOlder].hbaModel = c.model;
    EXPECT_EQ(zvutil_ValidateDownloadHeader(kOlder, c.buffer.data(), c.mode, nullptr, nullptr), c.want);
  }
  // Mode 2 reports instead of checking; a Gen2 port checks nothing.
  globalDevice[kOlder].hbaModel = isdm::kModel4010;
  Bytes h = firmware(4032, "v04.02.07");
  std::uint32_t model = 0;
  char version[32];
  std::memset(version, 'x', sizeof version);
  EXPECT_EQ(zvutil_ValidateDownloadHeader(kOlder, h.data(), 2, &model, version), 0u);
  EXPECT_EQ(model, 0x4032u);
  EXPECT_STREQ(version, "04.02.07");
  std::memset(&h[0x60], 'A', 32);  // a version that fills its field is cut, never run past
  EXPECT_EQ(zvutil_ValidateDownloadHeader(kOlder, h.data(), 2, &model, version), 0u);
  EXPECT_EQ(std::strlen(version), 31u);
  EXPECT_EQ(zvutil_ValidateDownloadHeader(kGen2, firmware(1234, nullptr).data(), 0, nullptr, nullptr), 0u);
}

TEST_F(Update, OlderChipWritesTheFileInChunks) {
  const Bytes fw = firmware(4022, "v03.01", 40000);
  const std::string path = file("fw.bin", fw);
  ASSERT_EQ(zvutil_FlashiSCSIFW(kOlder, path.c_str(), isdm::kImagePrimary, 40000, nullptr), 0u);
  const auto seen = writes();
  ASSERT_EQ(seen.size(), 3u);
  const std::uint32_t options[] = {1, 0, 2};
  const std::uint32_t lengths[] = {16384, 16384, 7232};
  for (std::uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(seen[k].address, 0x07000000u + k * 0x4000);
    EXPECT_EQ(seen[k].options, options[k]);
    EXPECT_EQ(seen[k].data_length, lengths[k]);
  }
  EXPECT_EQ(flash("ZV4022", 0xC0000, 40000), fw);

  // A short file goes as one first chunk; a refused header writes nothing.
  zvsim::IscsiDriver::clear_requests();
  const std::string small = file("small.bin", firmware(4022, "v03.01", 1000));
  ASSERT_EQ(zvutil_FlashiSCSIFW(kOlder, small.c_str(), isdm::kImagePrimary, 0, nullptr), 0u);
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(writes()[0].options, 1u);
  zvsim::IscsiDriver::clear_requests();
  const std::string other = file("4010.bin", firmware(4010, "v03.01", 1000));
  EXPECT_EQ(zvutil_FlashiSCSIFW(kOlder, other.c_str(), isdm::kImageSecondary, 0, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(zvutil_FlashiSCSIFW(kOlder, dir_.file("none").c_str(), isdm::kImagePrimary, 0, nullptr),
            SDMGT_BAD_FILENAME);
  EXPECT_EQ(zvutil_FlashiSCSIFW(kOlder, path.c_str(), 7, 0, nullptr), SDMGT_INVALID_REQUEST);
  // Every type but the boot code's is the firmware, from its primary image.
  zvsim::IscsiDriver::clear_requests();
  EXPECT_EQ(zvutil_flashZelvorFW(kOlder, path.c_str(), 31, 40000, nullptr), 0u);
  ASSERT_FALSE(writes().empty());
  EXPECT_EQ(writes()[0].address, 0x07000000u);
}

TEST_F(Update, Gen2WritesPaddedChunksAndReadsThemBack) {
  Bytes data(16390);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  put_flash("ZVGEN2", 0x170000 + 16384, Bytes(16, 0xAB));
  const std::string path = file("raw.bin", data);
  ASSERT_EQ(zvutil_UpdateFlash(kGen2, path.c_str(), 1, 0x170000, 0, 0, nullptr), 0u);
  const auto seen = writes();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].data_length, 16384u);
  EXPECT_EQ(seen[0].options, 1u);
  EXPECT_EQ(seen[1].data_length, 8u);
  EXPECT_EQ(seen[1].options, 2u);
  EXPECT_EQ(seen[1].address & 0xFFFFFF, 0x170000u + 16384);
  Bytes tail = flash("ZVGEN2", 0x170000 + 16384, 8);
  EXPECT_EQ(Bytes(tail.begin(), tail.begin() + 6), Bytes(data.end() - 6, data.end()));
  EXPECT_EQ(tail[6], 0);
  EXPECT_EQ(tail[7], 0);
  // Two chunks written and two read back, each followed by a pause.
  EXPECT_EQ(clock_.pauses, 4);
  EXPECT_EQ(flash_requests(0x10).size(), 2u);
}

// An empty file writes no chunk, so no header is checked either: it is
// refused, never an update that wrote nothing, on every road of the write.
TEST_F(Update, AnEmptyFileIsNoImage) {
  const std::string empty = file("empty.bin", {});
  struct Case {
    const char* what;
    SDMGT_STATUS got;
  } const cases[] = {
      {"older chip, firmware sequence", zvutil_flashZelvorFW(kOlder, empty.c_str(), isdm::kImagePrimary, 0, nullptr)},
      {"older chip, secondary image", zvutil_FlashiSCSIFW(kOlder, empty.c_str(), isdm::kImageSecondary, 0, nullptr)},
      {"Gen2 raw write, no header check", zvutil_UpdateFlash(kGen2, empty.c_str(), 1, 0x170000, 0, 0, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, SDMGT_INVALID_PARAMETER) << c.what;
  EXPECT_TRUE(writes().empty());
  EXPECT_TRUE(flash_requests(0x15).empty()) << "nothing copied between the images";
}

TEST_F(Update, Gen2ReadBackCatchesAChangedFlashByte) {
  Bytes data(20000, 0x3C);
  const std::string path = file("raw.bin", data);
  zvsim::IscsiDriver::set_fault(0x11, 1, {.flip_byte = 100});
  EXPECT_EQ(zvutil_UpdateFlash(kGen2, path.c_str(), 1, 0x170000, 0, 0, nullptr), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(flash("ZVGEN2", 0x170000 + 100, 1)[0], 0xC3);
}

TEST_F(Update, Gen2RefusesTheOlderChipsImageTypes) {
  const std::string path = file("fw.bin", firmware(4022, "v03.01", 1000));
  for (std::uint16_t type : {isdm::kImageSecondary, isdm::kImageBootCode}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(zvutil_FlashiSCSIFW(kGen2, path.c_str(), type, 0, nullptr), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    EXPECT_EQ(zvutil_flashZelvorFW(kGen2, path.c_str(), type, 0, nullptr), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  }
  EXPECT_TRUE(writes().empty());
}

TEST_F(Update, OptionRom) {
  Bytes rom(20000, 0x5C);
  const std::uint32_t load = 0x20010;
  std::memcpy(rom.data(), &load, 4);
  ASSERT_EQ(zvutil_UpdateiSCSIROM(kOlder, file("rom.bin", rom).c_str()), 0u);
  const auto seen = writes();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].address, 0u);
  EXPECT_EQ(seen[0].options, 1u);
  EXPECT_EQ(seen[1].address, 16384u);
  EXPECT_EQ(seen[1].options, 2u);
  EXPECT_EQ(flash("ZV4022", 0, 20000), rom);

  Bytes with_header(16, 0);
  const Bytes h = firmware(4022, "v03.01", 3000);
  with_header.insert(with_header.end(), h.begin(), h.end());
  EXPECT_EQ(zvutil_UpdateiSCSIROM(kOlder, file("hdr.bin", with_header).c_str()), 0u);
  struct Case {
    const char* name;
    Bytes bytes;
    SDMGT_STATUS want;
  } refused[] = {
      // Each refusal names what is wrong with the file.
      {"empty", {}, SDMGT_WRONG_IMAGE_TYPE},
      {"short", Bytes(100, 1), SDMGT_WRONG_IMAGE_TYPE},
      {"no header", Bytes(3000, 1), SDMGT_WRONG_IMAGE_TYPE},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    zvsim::IscsiDriver::clear_requests();
    EXPECT_EQ(zvutil_UpdateiSCSIROM(kOlder, file(c.name, c.bytes).c_str()), c.want);
    EXPECT_TRUE(writes().empty());
  }
  EXPECT_EQ(zvutil_UpdateiSCSIROM(kOlder, dir_.file("none").c_str()), SDMGT_BAD_FILENAME);
}

// Files larger than any flash, made sparse: one just over 16 MiB, and one
// 4 GiB longer than a valid option ROM, whose size cut to 32 bits would look
// like that ROM's. Each road refuses them before reading or writing a byte.
TEST_F(Update, AFileLargerThanAnyFlashIsRefusedUnread) {
  Bytes rom(20000, 0x5C);
  const std::uint32_t load = 0x20010;
  std::memcpy(rom.data(), &load, 4);
  struct Case {
    const char* name;
    std::uint64_t size;
  } cases[] = {{"over16m.bin", 0x1000001}, {"over4g.bin", 0x100000000ull + rom.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name, rom);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
    zvsim::IscsiDriver::clear_requests();
    // No image of any kind, though the name is good.
    EXPECT_EQ(zvutil_UpdateiSCSIROM(kOlder, path.c_str()), SDMGT_WRONG_IMAGE_TYPE);
    EXPECT_EQ(zvutil_UpdateFlash(kGen2, path.c_str(), 1, 0x170000, 0, 0, nullptr), SDMGT_WRONG_IMAGE_TYPE);
    EXPECT_EQ(zvutil_flashZelvorFW(kGen2, path.c_str(), isdm::kImagePrimary, 0, nullptr), SDMGT_WRONG_IMAGE_TYPE);
    // The size a caller cut to 32 bits is not believed either.
    const auto cut = static_cast<std::uint32_t>(c.size);
    EXPECT_EQ(zvutil_flashZelvorFW(kOlder, path.c_str(), isdm::kImagePrimary, cut, nullptr), SDMGT_WRONG_IMAGE_TYPE);
    EXPECT_EQ(zvutil_UpdateFlash(kOlder, path.c_str(), 1, 0x07000000, 0, cut, nullptr), SDMGT_WRONG_IMAGE_TYPE);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(flash_requests(0x15).empty()) << "nothing copied to the secondary";
  }
}

TEST_F(Update, PrimaryImageIsCopiedOverTheSecondary) {
  const Bytes fw = firmware(4022, "v03.01", 20000);
  const std::string path = file("fw.bin", fw);
  ASSERT_EQ(zvutil_flashZelvorFW(kOlder, path.c_str(), isdm::kImagePrimary, 20000, nullptr), 0u);
  EXPECT_EQ(writes().size(), 2u);  // the primary only
  const auto copies = flash_requests(0x15);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].request_len, 4u);
  EXPECT_EQ(flash("ZV4022", 0x140000, 20000), fw);

  // A refused copy has the secondary written from the file instead.
  put_flash("ZV4022", 0x140000, Bytes(20000, 0));
  zvsim::IscsiDriver::set_fault(0x15, 0, {.status = 1});
  zvsim::IscsiDriver::clear_requests();
  ASSERT_EQ(zvutil_flashZelvorFW(kOlder, path.c_str(), isdm::kImagePrimary, 20000, nullptr), 0u);
  const auto seen = writes();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].address, 0x01000000u);
  EXPECT_EQ(flash("ZV4022", 0x140000, 20000), fw);
}

// A copy the driver refuses with its own code 11 ends the update there: the
// image the copy came from is not written again from the file.
TEST_F(Update, CopyCode11EndsTheUpdateWithoutRewriting) {
  const Bytes fw = firmware(4022, "v03.01", 20000);
  const std::string path = file("fw.bin", fw);
  struct Case {
    const char* name;
    bool primary_fails;
    std::uint32_t copied_from;  // the area whose write the copy followed
    std::uint32_t not_rewritten;
  } cases[] = {
      {"primary written", false, 0x07000000, 0x01000000},
      {"primary failed, secondary written", true, 0x01000000, 0x07000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvsim::IscsiDriver::reset_faults();
    zvsim::IscsiDriver::clear_requests();
    // Every attempt at the primary's first chunk finds the driver busy.
    if (c.primary_fails) zvsim::IscsiDriver::set_fault(0x11, 1, {.busy = isdm::kBusyAttempts});
    zvsim::IscsiDriver::set_fault(0x15, 0, {.ioctl_return = 11});
    EXPECT_EQ(zvutil_flashZelvorFW(kOlder, path.c_str(), isdm::kImagePrimary, 20000, nullptr), 11u);
    const auto copies = flash_requests(0x15);
    ASSERT_EQ(copies.size(), 1u);
    const auto seen = writes();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().address, c.copied_from + 0x4000);
    EXPECT_EQ(seen.back().options, 2u);
    // Nothing goes to the other area once the copy's source was written.
    bool source_written = false;
    for (const auto& w : seen) {
      source_written = source_written || (w.address & 0xFF000000u) == c.copied_from;
      if (source_written) {
        EXPECT_NE(w.address & 0xFF000000u, c.not_rewritten) << std::hex << w.address;
      }
    }
  }
}

// Stands in for a Gen2 card's flash regions behind the callbacks the
// update library calls: a layout of the regions held, reads and writes of
// whole regions, the running version. It records which port each call named.
struct RegionDouble {
  static inline std::map<std::uint32_t, Bytes> regions;
  static inline std::vector<std::uint32_t> written;
  static inline std::vector<int> ports;

  static int port_of(void* port) {
    ports.push_back(*static_cast<int*>(port));
    return ports.back();
  }
  static ZVFU_STATUS layout(void* port, ZVFU_FLASH_LAYOUT_TABLE** table, std::uint32_t* size) {
    port_of(port);
    const auto bytes = static_cast<std::uint32_t>(8 + 8 * regions.size());
    const auto count = static_cast<std::uint32_t>(regions.size());
    auto* out = static_cast<std::uint8_t*>(std::malloc(bytes));
    std::memcpy(out, &bytes, 4);
    std::memcpy(out + 4, &count, 4);
    std::size_t at = 8;
    for (const auto& [code, data] : regions) {
      const auto n = static_cast<std::uint32_t>(data.size());
      std::memcpy(out + at, &code, 4);
      std::memcpy(out + at + 4, &n, 4);
      at += 8;
    }
    *table = reinterpret_cast<ZVFU_FLASH_LAYOUT_TABLE*>(out);
    *size = bytes;
    return ZVFU_STATUS_SUCCESS;
  }
  static ZVFU_STATUS read(void* port, std::uint32_t region, std::uint32_t size, std::uint8_t* buffer) {
    port_of(port);
    auto it = regions.find(region);
    if (it == regions.end() || size > it->second.size()) return ZVFU_STATUS_FAIL;
    std::memcpy(buffer, it->second.data(), size);
    return ZVFU_STATUS_SUCCESS;
  }
  static ZVFU_STATUS write(void* port, std::uint32_t region, std::uint32_t size, std::uint8_t* buffer) {
    port_of(port);
    auto it = regions.find(region);
    if (it == regions.end() || size > it->second.size()) return ZVFU_STATUS_FAIL;
    std::memcpy(it->second.data(), buffer, size);
    written.push_back(region);
    return ZVFU_STATUS_SUCCESS;
  }
  static ZVFU_STATUS running(void* port, std::uint32_t* major, std::uint32_t* minor, std::uint32_t* sub) {
    port_of(port);
    *major = 4, *minor = 5, *sub = 6;
    return ZVFU_STATUS_SUCCESS;
  }
};

class Gen2Firmware : public Update {
 protected:
  void SetUp() override {
    Update::SetUp();
    SDMGT_DEVICE_ENTRY& e = globalDevice[kGen2];
    e.DeviceID = 0x8022;
    e.SubSystemID = 0x0123;
    e.SubVendorID = 0x1E5A;
    e.chipVersion = 0x58;
    zvfuISCSIInit();
    row_ = zv::fu::zvfuLookupDevice(0x8022);
    ASSERT_GE(row_, 0);
    saved_ = zv::fu::gDeviceUpdateFunctions[row_];
    RegionDouble::regions.clear();
    RegionDouble::written.clear();
    RegionDouble::ports.clear();
  }
  void TearDown() override {
    if (row_ >= 0) zv::fu::gDeviceUpdateFunctions[row_] = saved_;
    Update::TearDown();
  }
  void use_double() {
    DEVICE_UPDATE_FUNCTIONS& r = zv::fu::gDeviceUpdateFunctions[row_];
    r.zvfuReadFlashRegion = RegionDouble::read;
    r.zvfuWriteFlashRegion = RegionDouble::write;
    r.zvfuGetFlashLayoutTable = RegionDouble::layout;
    r.zvfuGetRunningFirmwareVersion = RegionDouble::running;
  }
  int row_ = -1;
  DEVICE_UPDATE_FUNCTIONS saved_{};
};

TEST_F(Gen2Firmware, MultiImageFileGoesThroughTheRegionCallbacks) {
  const Bytes file_bytes = zvsim::fixtures::family_file(zvsim::fixtures::ChipFamily::K7X).bytes();
  const std::span<const std::uint8_t> view(file_bytes);
  // Room for each component and its table, as the card's layout gives it.
  const int entries = zv::fu::zvfuILT_Header_GetNumOfRegionEntries(view);
  for (int i = 0; i + 1 < entries; ++i) {
    auto r = zv::fu::zvfuILT_Region_GetRegionByIndex(view, i);
    ASSERT_TRUE(r);
    const std::size_t size = zv::fu::zvfuHLPR_GetDoubleWord(r->sizeLo, r->sizeHi);
    RegionDouble::regions[r->regionType] =
        Bytes((size + zv::fu::zvfuILT_Header_GetTableLength(view) + 0x1000) & ~std::size_t{0xFFF}, 0xFF);
  }
  RegionDouble::regions[0x71] = Bytes(0x400, 0x5A);
  use_double();
  const std::string path = file("k7x.bin", file_bytes);
  EXPECT_EQ(zvutil_flashZelvorFW(kGen2, path.c_str(), isdm::kImagePrimary, 0, nullptr), 0u);
  // Every component went to its region by the callbacks, none by raw writes.
  for (std::uint32_t code : {0x07u, 0x4Fu, 0x2Eu, 0x70u, 0x72u, 0x73u, 0x97u})
    EXPECT_EQ(std::count(RegionDouble::written.begin(), RegionDouble::written.end(), code), 1) << std::hex << code;
  EXPECT_TRUE(writes().empty());
  ASSERT_FALSE(RegionDouble::ports.empty());
  for (int p : RegionDouble::ports) EXPECT_EQ(p, static_cast<int>(kGen2));
  EXPECT_EQ(RegionDouble::regions[0x71], Bytes(0x400, 0x5A));  // a region the file has not
}

TEST_F(Gen2Firmware, BareFirmwareImageGoesToItsRegionRaw) {
  const Bytes good = zvsim::fixtures::converged_firmware({4, 5, 6}, 4096);
  std::uint32_t signature = 0;
  std::memcpy(&signature, good.data(), 4);
  ASSERT_EQ(signature, 0x40400003u);
  Bytes bad_sum = good;
  bad_sum[200] ^= 1;
  Bytes other_signature = good;
  other_signature[0] = 0x02;
  struct Case {
    const char* name;
    Bytes bytes;
    bool written;
  } cases[] = {{"zero sum", good, true}, {"bad sum", bad_sum, false}, {"not firmware", other_signature, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvsim::IscsiDriver::clear_requests();
    put_flash("ZVGEN2", 0x180000, Bytes(4096, 0xFF));
    const SDMGT_STATUS rc =
        zvutil_flashZelvorFW(kGen2, file(c.name, c.bytes).c_str(), isdm::kImagePrimary, 0, nullptr);
    if (c.written) {
      EXPECT_EQ(rc, 0u);
      // The firmware region (index 44 on this chip revision), raw, then read back.
      const auto seen = writes();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].address & 0xFFFFFFu, 0x180000u);
      EXPECT_EQ(seen[0].data_length, 4096u);
      std::size_t read_back = 0;
      for (const auto& r : flash_requests(0x10)) read_back += (r.address & 0xFFFFFFu) == 0x180000u;
      EXPECT_EQ(read_back, 1u);
      EXPECT_EQ(flash("ZVGEN2", 0x180000, 4096), c.bytes);
    } else {
      EXPECT_NE(rc, 0u);
      EXPECT_TRUE(writes().empty());
      EXPECT_EQ(flash("ZVGEN2", 0x180000, 4096), Bytes(4096, 0xFF));
    }
  }
}

std::size_t entries(const std::string& dir) {
  std::size_t n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    closedir(d);
  }
  return n;
}

TEST_F(Update, BootCodeWorkFilesNeverOutliveTheUpdate) {
  const std::string tmp = zv::sys_path("/tmp");
  std::filesystem::create_directories(tmp);
  const std::size_t before = entries(tmp);
  // A chain that suits no port fails the vendor step after a work file was made.
  Bytes bios(512, 0);
  bios[0] = 0x55, bios[1] = 0xAA, bios[0x18] = 0x24;
  bios[0x24 + 6] = 0x10, bios[0x24 + 7] = 0x40;  // device 0x4010 on a 0x4022 port
  bios[0x24 + 16] = 1;
  bios[0x24 + 21] = 0x80;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i + 1 < bios.size(); ++i) sum = static_cast<std::uint8_t>(sum + bios[i]);
  bios.back() = static_cast<std::uint8_t>(0u - sum);
  const std::string path = file("boot.bin", bios);
  const SDMGT_STATUS rc = zvutil_flashZelvorFW(kOlder, path.c_str(), isdm::kImageBootCode, 512, nullptr);
  EXPECT_EQ(rc, SDMGT_WRONG_IMAGE_TYPE);
  for (const auto& w : writes()) EXPECT_NE(w.address >> 24, 0x0Du);
  EXPECT_EQ(entries(tmp), before);
  // A chain that needs no patch goes to flash from its own file.
  CHIPINFO chip{};
  ASSERT_EQ(SDGetHbaDeviceChipPropertyiSCSI(kOlder, &chip), 0u);
  Bytes fits = bios;
  fits[0x24 + 6] = 0x22;
  fits[0x20] = static_cast<std::uint8_t>(chip.SubVendorID);
  fits[0x21] = static_cast<std::uint8_t>(chip.SubVendorID >> 8);
  sum = 0;
  for (std::size_t i = 0; i + 1 < fits.size(); ++i) sum = static_cast<std::uint8_t>(sum + fits[i]);
  fits.back() = static_cast<std::uint8_t>(0u - sum);
  zvsim::IscsiDriver::clear_requests();
  ASSERT_EQ(zvutil_flashZelvorFW(kOlder, file("fits.bin", fits).c_str(), isdm::kImageBootCode, 512, nullptr), 0u);
  EXPECT_EQ(flash("ZV4022", 0, 512), fits);
  EXPECT_EQ(entries(tmp), before);
  // A file whose checksum is wrong is refused before any work file, as a
  // wrong image: nothing was written whose check could have failed.
  bios = fits;
  bios[100] ^= 1;
  zvsim::IscsiDriver::clear_requests();
  EXPECT_EQ(zvutil_flashZelvorFW(kOlder, file("bad.bin", bios).c_str(), isdm::kImageBootCode, 512, nullptr),
            SDMGT_WRONG_IMAGE_TYPE);
  for (const auto& w : writes()) EXPECT_NE(w.address >> 24, 0x0Du);
  EXPECT_EQ(entries(tmp), before);
}

}  // namespace
