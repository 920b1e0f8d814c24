// Boot code: chains of expansion-ROM images checked and patched as files,
// checksums, images found and read in the simulated flash, boot settings on
// each road and the boot-code version.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "bootcode.h"
#include "iscsi_host.h"
#include "tempdir.h"
#include "zv/clock.h"

namespace {

using iscsitest::IscsiHost;
using iscsitest::port;
using Bytes = std::vector<std::uint8_t>;
namespace fx = iscsitest::fx;
using iscsitest::Json;

constexpr std::size_t kPcir = 0x24;  // the level byte (0x60) lies within the 120 bytes of a header read

// The defaults describe a one-block BIOS image for a 0x4022 port, so a test names just the fields
// it is about.
struct Img {
  std::uint8_t code = 0;
  std::uint16_t device = 0x4022;
  std::uint8_t level = 0;
  // Counted in units of 512 bytes. A value of 0 still yields a buffer of one block, but its header
  // claims length 0.
  std::uint16_t blocks = 1;
  std::uint8_t major = 1, minor = 2;
  const char* version = nullptr;  // text after the marker and one character
  std::uint16_t svid = 0x1077;
  // Replaces the usual offset of the PCIR structure, to build an image whose pointer leads outside
  // it.
  std::optional<std::uint16_t> pcir;
};

// Builds one image with little-endian fields: the signature 55 AA, a pointer at 0x18 to the PCIR
// structure, the sub-vendor id at 0x20 and a closing checksum byte. The tests that patch a field
// afterwards do not renew that byte.
Bytes image(const Img& m, bool last) {
  Bytes b(512u * (m.blocks == 0 ? 1 : m.blocks), 0);
  const std::size_t p = m.pcir.value_or(kPcir);
  b[0] = 0x55, b[1] = 0xAA;
  b[0x18] = static_cast<std::uint8_t>(p), b[0x19] = static_cast<std::uint8_t>(p >> 8);
  b[0x20] = static_cast<std::uint8_t>(m.svid), b[0x21] = static_cast<std::uint8_t>(m.svid >> 8);
  // With an offset such as 0x7F00 in a 512-byte image the structure is left out and the pointer
  // stays, which also keeps these writes inside the buffer.
  if (p + 0x40 < b.size()) {
    std::memcpy(&b[p], "PCIR", 4);
    b[p + 4] = 0x77, b[p + 5] = 0x10;
    b[p + 6] = static_cast<std::uint8_t>(m.device), b[p + 7] = static_cast<std::uint8_t>(m.device >> 8);
    b[p + 16] = static_cast<std::uint8_t>(m.blocks), b[p + 17] = static_cast<std::uint8_t>(m.blocks >> 8);
    b[p + 18] = m.minor, b[p + 19] = m.major, b[p + 20] = m.code;
    // Bit 0x80 marks the last image of a chain. While it is clear, a walk goes on to the next
    // header.
    b[p + 21] = last ? 0x80 : 0;
    b[p + 0x3C] = m.level;
  }
  if (m.version != nullptr) {
    const std::string s = std::string("$$ZVVER$$ ") + m.version;
    // The terminator is not copied; the zeros already in the buffer end the text. From 0x100 a
    // one-block image has 256 bytes for marker and text together.
    std::memcpy(&b[0x100], s.data(), s.size());
  }
  // The last byte brings the sum of the image to 0 modulo 256. If the others add up to 0xF3, it
  // becomes 0x0D, and 0xF3 + 0x0D = 0x100.
  b.back() = static_cast<std::uint8_t>(0u - isdm::byte_sum(std::span(b.data(), b.size() - 1)));
  return b;
}

Bytes chain(const std::vector<Img>& imgs) {
  Bytes out;
  for (std::size_t i = 0; i < imgs.size(); ++i) {
    Bytes b = image(imgs[i], i + 1 == imgs.size());
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Reads the id at the fixed kPcir offset, so it fits images built without a pcir value of their
// own.
std::uint16_t device_of(const Bytes& b, std::size_t start) {
  return static_cast<std::uint16_t>(b[start + kPcir + 6] | b[start + kPcir + 7] << 8);
}

// Whole buffers, not characters one by one: a dump is megabytes.
Bytes read_file(const std::string& path) {
  const std::string s = zvtest::read_file(path);
  return Bytes(s.begin(), s.end());
}

void write_file(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A clock that counts the 100 ms pauses between chunk reads.
class PauseCounter final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return 0; }
  std::int64_t wall_seconds() override { return 1700000000; }
  void sleep_ms(std::uint64_t) override { ++pauses; }
  int pauses = 0;
};

constexpr SDMGT_HANDLE kGen2 = 2;
constexpr SDMGT_HANDLE kOlder = 4;

class BootFiles : public IscsiHost {
 protected:
  void SetUp() override {
    IscsiHost::SetUp();
    // The port is not opened: these tests work on files and buffers, and the model number is what
    // they set to decide which images suit it.
    globalDevice[kOlder].hbaModel = isdm::kModel4022;
  }
  std::string file(const char* name, const Bytes& b) {
    const std::string path = dir_.file(name);
    write_file(path, b);
    return path;
  }
  void model(std::int32_t m) { globalDevice[kOlder].hbaModel = m; }
};

// A 0x4022 BIOS suits a 0x4032 port from level 0x68 upward; 0x67 is refused. Device 0x40FF passes
// for EFI (code 3), while the same id with code 1 fails on its code type.
TEST_F(BootFiles, SuitabilityFollowsModelCodeTypeAndLevel) {
  struct Case {
    std::int32_t model;
    Img img;
    SDMGT_STATUS want;
  } cases[] = {
      {0x4022, {.code = 0, .device = 0x4022}, 0},
      {0x4032, {.code = 0, .device = 0x4022, .level = 0x68}, 0},
      {0x4032, {.code = 0, .device = 0x4022, .level = 0x67}, SDMGT_WRONG_BOOT_IMAGE_TYPE},
      {0x4022, {.code = 0, .device = 0x4010}, SDMGT_WRONG_BOOT_IMAGE_TYPE},
      {0x4022, {.code = 3, .device = 0x40FF}, 0},
      {0x4022, {.code = 3, .device = 0x4010}, SDMGT_WRONG_BOOT_IMAGE_TYPE},
      {0x4022, {.code = 1, .device = 0x40FF}, SDMGT_WRONG_BOOT_IMAGE_TYPE},  // not BIOS or EFI
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model << " " << c.img.device << " " << int(c.img.code));
    model(c.model);
    const Bytes b = image(c.img, true);
    BOOTCODEHEADERVALS v{};
    ASSERT_EQ(zvutil_getBootcodeHeaderVals(kOlder, b.data(), &v), 0u);
    EXPECT_EQ(v.length, 512u);
    EXPECT_EQ(v.deviceId, c.img.device);
    EXPECT_EQ(v.revMajor, 1);
    EXPECT_EQ(v.revMinor, 2);
    EXPECT_EQ(v.indicator, 0x80);
    EXPECT_EQ(zvutil_checkBootcodeHeaderVals(kOlder, &v, 1), c.want);
  }
  Bytes bad(512, 0);
  BOOTCODEHEADERVALS v{};
  // A buffer without the signature must leave the caller's struct as it was, which the 77 makes
  // visible.
  v.length = 77;
  EXPECT_EQ(zvutil_getBootcodeHeaderVals(kOlder, bad.data(), &v), 0xFFFFFFFFu);
  EXPECT_EQ(v.length, 77u);
  EXPECT_EQ(zvutil_getBootcodeHeaderVals(kOlder, nullptr, &v), SDMGT_INVALID_PARAMETER);
}

TEST_F(BootFiles, NewBootcodeOn4032PatchesA4022BiosWithAHighLevel) {
  model(isdm::kModel4032);
  const std::string in = file("in.bin", chain({{.code = 0, .device = 0x4022, .level = 0x68}}));
  const std::string out = dir_.file("out.bin");
  EXPECT_EQ(zvutil_modifyForNewBootcode(kOlder, in.c_str(), out.c_str(), "ZVA4032C"), 1);
  const Bytes b = read_file(out);
  ASSERT_EQ(b.size(), 512u);
  EXPECT_EQ(device_of(b, 0), 0x4032);
  EXPECT_EQ(b[11], '3');
  // The new device id and the text change the byte sum, so the patch has to renew the checksum
  // byte as well.
  EXPECT_EQ(b[20], '-');
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[kPcir + 0x20]), "ZVA4032C");
  EXPECT_EQ(isdm::byte_sum(b), 0);
  EXPECT_EQ(zvutil_bootCodeCheckSum(kOlder, b.data()), 0u);
  EXPECT_EQ(zvutil_ValidateBootcodeHeader(kOlder, in.c_str(), 0), 0u);

  // One level lower, no image of the file suits the port.
  const std::string low = file("low.bin", chain({{.code = 0, .device = 0x4022, .level = 0x67}}));
  EXPECT_EQ(zvutil_modifyVendorID(kOlder, low.c_str(), out.c_str(), 0x1077),
            static_cast<std::int32_t>(SDMGT_WRONG_IMAGE_TYPE));
  // The two steps report an unsuitable file differently: the vendor step returns an error status,
  // while this one returns 0 for nothing patched and still writes the output as a plain copy.
  EXPECT_EQ(zvutil_modifyForNewBootcode(kOlder, low.c_str(), out.c_str(), "X"), 0);
  EXPECT_EQ(read_file(out), read_file(low));
  EXPECT_EQ(zvutil_ValidateBootcodeHeader(kOlder, low.c_str(), 0), SDMGT_WRONG_BOOT_IMAGE_TYPE);
}

TEST_F(BootFiles, EachStepPatchesOnlyTheImagesItConcerns) {
  // A BIOS for the port and an EFI image for every model, on a 0x4022 port.
  const Bytes src = chain({{.code = 0, .device = 0x4022, .svid = 0x1077}, {.code = 3, .device = 0x40FF}});
  const std::string in = file("two.bin", src);
  const std::string out = dir_.file("out.bin");

  EXPECT_EQ(zvutil_modifyForNewBootcode(kOlder, in.c_str(), out.c_str(), "ZV"), 1);
  Bytes b = read_file(out);
  ASSERT_EQ(b.size(), 1024u);
  // The BIOS already carries the port's own device id, so even its board text is not written. The
  // EFI image's 0x40FF is replaced by the port's 0x4022.
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 512, src.begin()));  // the BIOS untouched
  EXPECT_EQ(device_of(b, 512), 0x4022);
  EXPECT_EQ(zvutil_bootCodeCheckSum(kOlder, b.data() + 512), 0u);

  // The vendor step writes only a BIOS whose sub-vendor id differs.
  EXPECT_EQ(zvutil_modifyVendorID(kOlder, in.c_str(), out.c_str(), 0x1077), 0);
  EXPECT_EQ(read_file(out), src);
  // 0x1234 is stored low byte first, 34 then 12, and the EFI image behind the BIOS stays byte for
  // byte the same.
  EXPECT_EQ(zvutil_modifyVendorID(kOlder, in.c_str(), out.c_str(), 0x1234), 1);
  b = read_file(out);
  EXPECT_EQ(b[0x20], 0x34);
  EXPECT_EQ(b[0x21], 0x12);
  EXPECT_EQ(zvutil_bootCodeCheckSum(kOlder, b.data()), 0u);
  EXPECT_TRUE(std::equal(b.begin() + 512, b.end(), src.begin() + 512));

  EXPECT_EQ(zvutil_modifyBoardModel(kOlder, in.c_str(), out.c_str(), "ABC"), 1);
  b = read_file(out);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[kPcir + 0x20]), 3), "ABC");
  EXPECT_EQ(zvutil_bootCodeCheckSum(kOlder, b.data()), 0u);

  // A file of one FCode image: the device test passes, the code type fails.
  const std::string fcode = file("fcode.bin", chain({{.code = 1, .device = 0x40FF}}));
  EXPECT_EQ(zvutil_ValidateBootcodeHeader(kOlder, fcode.c_str(), 0), SDMGT_WRONG_BOOT_IMAGE_TYPE);
  EXPECT_EQ(zvutil_ValidateBootcodeHeader(kOlder, in.c_str(), 0), 0u);
  EXPECT_EQ(zvutil_ValidateBootcodeHeader(kOlder, dir_.file("none").c_str(), 0), SDMGT_INVALID_PARAMETER);
}

TEST_F(BootFiles, MalformedChainsEndTheWalk) {
  // The first image's last bit is clear, so a walk goes on to what follows.
  Bytes zero_len = image({.code = 1, .device = 0x40FF}, false);
  Bytes tail = image({.code = 0, .device = 0x4010, .blocks = 0}, true);
  tail[kPcir + 16] = 0;
  zero_len.insert(zero_len.end(), tail.begin(), tail.end());
  Bytes far_pcir = image({.code = 1, .device = 0x40FF}, false);
  Bytes far = image({.code = 0, .pcir = 0x7F00}, true);
  far_pcir.insert(far_pcir.end(), far.begin(), far.end());
  // An image that claims more blocks than the file holds.
  Bytes longer = image({.code = 0, .device = 0x4022}, true);
  longer[kPcir + 16] = 9;
  Bytes truncated = image({.code = 1, .device = 0x40FF}, false);  // nothing follows
  const std::string out = dir_.file("out.bin");
  struct Case {
    const char* name;
    // This must stay a reference: the loop below recognises the longer chain by its address, and a
    // copied member would make that test true for all four cases.
    const Bytes& bytes;
  } cases[] = {{"zero", zero_len}, {"far", far_pcir}, {"long", longer}, {"truncated", truncated}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = file(c.name, c.bytes);
    EXPECT_EQ(zvutil_modifyForNewBootcode(kOlder, in.c_str(), out.c_str(), "X"), -1);
    EXPECT_EQ(zvutil_modifyBoardModel(kOlder, in.c_str(), out.c_str(), "ABC"), -1);
    // Taken alone, the header of this chain suits a 0x4022 port; what is wrong is its claim of 9
    // blocks in a file of one.
    if (&c.bytes != &longer) {
      EXPECT_EQ(zvutil_ValidateBootcodeHeader(kOlder, in.c_str(), 0), 0xFFFFFFFFu);
    }
  }
  EXPECT_EQ(zvutil_modifyVendorID(kOlder, dir_.file("missing").c_str(), out.c_str(), 1), -1);
}

// The buffer checksum is the negated sum of little-endian 16-bit words, carries dropped. Words 1
// and 2 give 0x10000 - 3 = 0xFFFD; 0xFFFF and 2 give 0x10001, cut to 1, hence 0xFFFF. An odd
// length is refused.
TEST_F(BootFiles, Checksums) {
  struct Case {
    Bytes bytes;
    SDMGT_STATUS rc;
    std::uint16_t sum;
  } cases[] = {
      {{0x01, 0x00, 0x02, 0x00}, 0, 0xFFFD},
      {{0x00, 0x00}, 0, 0},
      {{0xFF, 0xFF, 0x02, 0x00}, 0, 0xFFFF},
      {{0x01, 0x00, 0x02}, SDMGT_INVALID_PARAMETER, 0},
  };
  for (const Case& c : cases) {
    // A value that is no expected result proves that the call writes the sum, including the 0 it
    // stores when it refuses an odd length.
    std::uint16_t sum = 0x5555;
    EXPECT_EQ(zvutil_bufferCheckSum(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), &sum), c.rc);
    EXPECT_EQ(sum, c.sum);
  }
  std::uint16_t sum = 0;
  EXPECT_EQ(zvutil_bufferCheckSum(nullptr, 2, &sum), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(zvutil_bufferCheckSum(&sum, 0, &sum), SDMGT_INVALID_PARAMETER);

  // Files: a chain of 20000 bytes read in more than one piece.
  Bytes good = chain({{.code = 0, .blocks = 30}, {.code = 3, .device = 0x40FF, .blocks = 10}});
  const std::string path = file("sum.bin", good);
  const auto n = static_cast<std::uint32_t>(good.size());
  EXPECT_EQ(zvutil_bootCodeCheckSumFile(kOlder, path.c_str(), n), 0u);
  // One byte more than the file holds gives 1, a different result from both a bad checksum and a
  // file that cannot be opened.
  EXPECT_EQ(zvutil_bootCodeCheckSumFile(kOlder, path.c_str(), n + 1), 1u);
  EXPECT_EQ(zvutil_bootCodeCheckSumFile(kOlder, dir_.file("none").c_str(), n), SDMGT_BAD_FILENAME);
  good[1000] ^= 1;  // in the first image, which spans two pieces of the file read
  write_file(path, good);
  EXPECT_EQ(zvutil_bootCodeCheckSumFile(kOlder, path.c_str(), n), SDMGT_BAD_BOOTCODE_CHECKSUM);
  EXPECT_EQ(zvutil_bootCodeCheckSum(kOlder, good.data()), SDMGT_BAD_BOOTCODE_CHECKSUM);
  // Each image carries its own checksum, so damage in the first, which takes up 30 * 512 = 15360
  // bytes, leaves the second valid.
  EXPECT_EQ(zvutil_bootCodeCheckSum(kOlder, good.data() + 30 * 512), 0u);
  EXPECT_EQ(zvutil_bootCodeCheckSum(kOlder, nullptr), SDMGT_INVALID_PARAMETER);
  Bytes none(512, 0);
  // Zeros add up to 0, yet the buffer is refused: a zero sum without an image header does not
  // count as good.
  EXPECT_EQ(zvutil_bootCodeCheckSum(kOlder, none.data()), SDMGT_BAD_BOOTCODE_CHECKSUM);
}

// ---- In flash ------------------------------------------------------------

class BootFlash : public IscsiHost {
 protected:
  void SetUp() override {
    take_access_set();
    IscsiHost::SetUp();
    g_ISDApiFeatures.FeatureMask2 = 0;
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    // The clock is a member of the fixture, so the global pointer to it has to go before the
    // fixture does.
    zv::set_clock(nullptr);
    g_ISDApiFeatures.FeatureMask2 = 0;
    IscsiHost::TearDown();
    drop_access_set();
  }
  void open_older() { open(kOlder, "zva4022", 0, isdm::kModel4022, 0); }
  // The Gen2 port with a boot-code region (index 9) at 0x1A0000 in its cache.
  void open_gen2(std::int32_t phys_port) {
    open(kGen2, "zva4xxx", 0, isdm::kModel8242, phys_port);
    FlashLayoutTableEntry e{};
    // The table is read once before its boot-code entry is replaced, so that the region set here
    // is what later lookups find. It spans 0x10000 bytes, its end address included.
    ASSERT_EQ(GetGen2FlashLayoutEntryByIndex(kGen2, 0, &e, 1), 0u);
    g_Gen2FlashLayoutTable[kGen2][isdm::kBootCodeRegionIndex] = {0x4F, 0, 0, 0, 0x10000, 0x1A0000, 0x1AFFFF};
  }
  PauseCounter clock_;
};

TEST_F(BootFlash, ImagesAreFoundByTypeOrPositionAndReadWhole) {
  open_older();
  // With 40 blocks in front, the FCode image starts at 40 * 512 = 20480 and the EFI image at 41 *
  // 512 = 20992. The searches below must return these offsets.
  const Bytes c = chain({{.code = 0, .blocks = 40, .major = 3, .minor = 7, .version = "4.05 beta"},
                        {.code = 1, .device = 0x40FF},
                        {.code = 3, .device = 0x40FF, .major = 2, .minor = 1}});
  put_flash("ZV4022", 0, c);
  BOOTCODEHEADERVALS v{};
  std::uint32_t at = 0;
  EXPECT_EQ(zvutil_GetBootcodeHeaderByTypeOrPosition(kOlder, &v, 3, 3, -1, &at), 0u);
  EXPECT_EQ(at, 41u * 512);
  // Positions count from 0, so 1 is the FCode image and 3 lies one past the end. A search that
  // finds nothing returns 1.
  EXPECT_EQ(zvutil_GetBootcodeHeaderByTypeOrPosition(kOlder, &v, -1, -1, 1, &at), 0u);
  EXPECT_EQ(at, 40u * 512);
  EXPECT_EQ(v.codeType, 1);
  EXPECT_EQ(zvutil_GetBootcodeHeaderByTypeOrPosition(kOlder, &v, -1, -1, 3, &at), 1u);
  EXPECT_EQ(zvutil_GetBootcodeHeaderByTypeOrPosition(kOlder, &v, 7, 7, -1, &at), 1u);

  std::uint8_t* img = nullptr;
  // Status 256 still comes with a whole image, so a nonzero result here does not mean failure. The
  // buffer belongs to the caller, who gives it back with izvutil_Free.
  EXPECT_EQ(zvutil_GetBootCodeImage(kOlder, &img, 3, 3, -1), 256u);  // the chain's last
  ASSERT_NE(img, nullptr);
  EXPECT_TRUE(std::equal(img, img + 512, c.begin() + 41 * 512));
  izvutil_Free(img);
  // 40 blocks are two chunk reads, each followed by a pause unless switched off.
  clock_.pauses = 0;
  EXPECT_EQ(zvutil_GetBootCodeImage(kOlder, &img, 0, 0, -1), 0u);
  ASSERT_NE(img, nullptr);
  EXPECT_TRUE(std::equal(img, img + 40 * 512, c.begin()));
  izvutil_Free(img);
  EXPECT_EQ(clock_.pauses, 2);
  // Bit 0x40 turns the pauses off, so the count stays at 2 through another full read.
  g_ISDApiFeatures.FeatureMask2 = 0x40;
  EXPECT_EQ(zvutil_GetBootCodeImage(kOlder, &img, 0, 0, -1), 0u);
  izvutil_Free(img);
  EXPECT_EQ(clock_.pauses, 2);
  EXPECT_EQ(zvutil_GetBootCodeImage(kOlder, &img, -1, 0, -1), 0xFFFFFFFFu);
  // The failed call clears the pointer, which until then still held the address of the buffer
  // freed above.
  EXPECT_EQ(img, nullptr);

  std::uint8_t kind = 9, major = 0, minor = 0;
  char text[80];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(zvutil_GetBootcodeVersion(kOlder, &kind, &major, &minor, text), 0u);
  // The version is that of the BIOS, 3.7, and not the 2.1 of the EFI image at the end. The x fill
  // shows that the text gets its own terminator.
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 7);
  EXPECT_STREQ(text, "4.05 beta");
  EXPECT_EQ(zvutil_GetBootcodeVersion(kOlder, &kind, nullptr, &minor, text), SDMGT_INVALID_PARAMETER);
}

TEST_F(BootFlash, VersionOfAnEfiChainAndAnEndlessChain) {
  open_older();
  put_flash("ZV4022", 0, chain({{.code = 1, .device = 0x40FF}, {.code = 3, .device = 0x40FF, .major = 5, .minor = 4}}));
  std::uint8_t kind = 0, major = 0, minor = 0;
  char text[80] = "old";
  // Without a BIOS in the chain, the EFI image supplies kind and version, although an FCode image
  // stands before it.
  EXPECT_EQ(zvutil_GetBootcodeVersion(kOlder, &kind, &major, &minor, text), 0u);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(major, 5);
  EXPECT_EQ(minor, 4);

  // An image of length 0 whose last bit is clear would hold the walk in place.
  Bytes stuck = image({.code = 1, .device = 0x40FF}, false);
  stuck[kPcir + 16] = 0;
  put_flash("ZV4022", 0, stuck);
  BOOTCODEHEADERVALS v{};
  std::uint32_t at = 0;
  EXPECT_EQ(zvutil_GetBootcodeHeaderByTypeOrPosition(kOlder, &v, 3, 3, -1, &at), 1u);
}

TEST_F(BootFlash, Gen2LooksAtTheFirstImageOfItsRegion) {
  open_gen2(0);
  const Bytes c = chain({{.code = 0, .major = 6, .minor = 1, .version = "6.01"}, {.code = 3, .device = 0x40FF}});
  put_flash("ZVGEN2", 0x1A0000, c);
  BOOTCODEHEADERVALS v{};
  std::uint32_t at = 7;
  EXPECT_EQ(zvutil_GetBootcodeHeaderByTypeOrPosition(kGen2, &v, 0, 0, -1, &at), 0u);
  // The offset counts from the start of the region, not of the flash: the image lies at 0x1A0000
  // and is reported at 0. The 7 put in before shows that it was written.
  EXPECT_EQ(at, 0u);
  // The EFI image is there as the second of the chain, but on this port the search ends with the
  // first.
  EXPECT_EQ(zvutil_GetBootcodeHeaderByTypeOrPosition(kGen2, &v, 3, 3, -1, &at), 1u);
  std::uint8_t kind = 0, major = 0, minor = 0;
  char text[80] = {};
  EXPECT_EQ(zvutil_GetBootcodeVersion(kGen2, &kind, &major, &minor, text), 0u);
  EXPECT_EQ(major, 6);
  EXPECT_STREQ(text, "6.01");
  // A region of size 0 counts as no region, and the result is a status of its own instead of the 1
  // for an image not found.
  g_Gen2FlashLayoutTable[kGen2][isdm::kBootCodeRegionIndex].size = 0;
  EXPECT_EQ(zvutil_GetBootcodeHeaderByTypeOrPosition(kGen2, &v, 0, 0, -1, &at), SDMGT_UNKNOWN);
}

// Lays out the 20 stored bytes: flags low byte first, the primary id at 2 and its LUN at 3 to 10,
// the secondary id at 11 and its LUN at 12 to 19.
Bytes settings(std::uint16_t flags) {
  Bytes b(20);
  b[0] = static_cast<std::uint8_t>(flags), b[1] = static_cast<std::uint8_t>(flags >> 8);
  b[2] = 5;
  for (int k = 0; k < 8; ++k) b[3 + k] = static_cast<std::uint8_t>(0x10 + k);
  b[11] = 6;
  for (int k = 0; k < 8; ++k) b[12 + k] = static_cast<std::uint8_t>(0x20 + k);
  return b;
}

void expect_settings(const BOOTCODEINFOISCSI& i, std::uint16_t flags) {
  EXPECT_EQ(i.Flags, flags);
  EXPECT_EQ(i.PriID, 5);
  EXPECT_EQ(i.SecID, 6);
  // Checking the first and last byte of both LUNs shows that the eight bytes arrive in stored
  // order and from the right offset.
  const auto* pri = reinterpret_cast<const std::uint8_t*>(i.PriLUN);
  const auto* sec = reinterpret_cast<const std::uint8_t*>(i.SecLUN);
  EXPECT_EQ(pri[0], 0x10);
  EXPECT_EQ(pri[7], 0x17);
  EXPECT_EQ(sec[0], 0x20);
  EXPECT_EQ(sec[7], 0x27);
}

TEST_F(BootFlash, Gen2SettingsComeFromThePortsPlaceInRegionZero) {
  open_gen2(2);
  put_flash("ZVGEN2", 0x100000 + 0xBB0, settings(0x0102));
  BOOTCODEINFOISCSI info{};
  ASSERT_EQ(zvutil_GetBootcodeInfo(kGen2, &info), 0u);
  expect_settings(info, 0x0102);
  // Flags of 0xFFFF mean that nothing is set: the result is zeroed as a whole, though the flash
  // still holds ids 5 and 6. The 0x33 fill proves that the reserved tail is cleared too.
  put_flash("ZVGEN2", 0x100000 + 0xBB0, settings(0xFFFF));
  std::memset(&info, 0x33, sizeof info);
  ASSERT_EQ(zvutil_GetBootcodeInfo(kGen2, &info), 0u);
  EXPECT_EQ(info.Flags, 0);
  EXPECT_EQ(info.PriID, 0);
  EXPECT_EQ(info.Reserved[31], 0);
  // The port number picks the place in the region, so numbers outside 0 to 3 are refused.
  for (std::int32_t bad : {-1, 4}) {
    globalDevice[kGen2].physicalPortNum = bad;
    EXPECT_EQ(zvutil_GetBootcodeInfo(kGen2, &info), SDMGT_INVALID_PARAMETER);
  }
}

TEST_F(BootFlash, OlderSettingsComeByMailbox) {
  const Bytes s = settings(0x0203);
  // The same 20 bytes as on the Gen2 road, handed to the simulated NVRAM as hex text, so that one
  // check serves both. The three-byte buffer holds two digits and the terminator.
  Json nv = Json::array({Json{{"at", 0x81B0}, {"hex", [&] {
                                std::string h;
                                char b[3];
                                for (auto v : s) std::snprintf(b, sizeof b, "%02x", v), h += b;
                                return h;
                              }()}}});
  // The first older port gets the settings and the second has none, so a read from the wrong port
  // would not pass.
  older_ports_ = {port("02:5a:1e:00:40:00", 0, "zva4022").set("nvram", nv), port("02:5a:1e:00:40:01", 1, "zva4022")};
  use_host(port("02:5a:1e:00:82:00", 0), port("02:5a:1e:00:82:01", 1));
  open_older();
  BOOTCODEINFOISCSI info{};
  ASSERT_EQ(zvutil_GetBootcodeInfo(kOlder, &info), 0u);
  expect_settings(info, 0x0203);
}

}  // namespace
