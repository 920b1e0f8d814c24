// The simulator's builders of NVRAM images, VPD and BIOS NVRAM defaults
// read back into their parts, and the description keys of the memories
// they fill.
#include <gtest/gtest.h>

#include <numeric>

#include "tempdir.h"
#include "zvsim/host.h"
#include "zvsim/images.h"

namespace {

using namespace zvsim::fixtures;

// Little-endian words added modulo 2^32; a result of 0 means that the checksum fits the image.
std::uint32_t word_sum(const Bytes& b) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 <= b.size(); i += 4)
    sum += static_cast<std::uint32_t>(b[i] | b[i + 1] << 8 | b[i + 2] << 16) | static_cast<std::uint32_t>(b[i + 3]) << 24;
  return sum;
}

// Builds an image, checks a few bytes at their fixed places, then parses it back. The byte checks
// matter because a builder and a parser with the same mistake would still agree with each other.
TEST(NvramImages, RoundTrip) {
  NvramImage n;
  n.port_name = {0x21, 0, 2, 0x5a, 0x1e, 0, 0, 1};
  n.node_name = {0x20, 0, 2, 0x5a, 0x1e, 0, 0, 1};
  n.data_rate = 5;
  n.subsystem_vendor = 0x1E5A;
  n.subsystem_device = 0x0175;
  const Bytes b = n.bytes();
  ASSERT_EQ(b.size(), 512u);
  // The checksum was not set, so bytes() has filled in the one that makes the words sum to zero.
  EXPECT_EQ(word_sum(b), 0u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{'K', 'X', 'C', ' '}));
  // A rate of 5 shifted by 13 is 0xA000; its high byte 0xA0 lies at 0x35 and gives 5 again after a
  // shift by 5.
  EXPECT_EQ(b[0x35] >> 5, 5) << "bits 13 to 15 of the word at 0x34";
  EXPECT_EQ(NvramImage::parse(b), n);
  EXPECT_EQ(NvramImage::parse(b)->bytes(), b);

  n.checksum = 0x12345678;
  EXPECT_EQ(NvramImage::parse(n.bytes()), n) << "a wrong checksum reads back as given";
  // One byte short of an image is refused, not padded.
  EXPECT_EQ(NvramImage::parse(Bytes(511, 0)), std::nullopt);
}

TEST(VpdImages, RoundTrip) {
  VpdImage v;
  v.id = "ZV2562";
  v.read_only = {VpdKeyword::text("PN", "ZV-01"), VpdKeyword::text("SN", "S1")};
  v.read_write = {VpdKeyword::text("YA", "x")};
  // Four data bytes for RV: the checksum byte and three more, which the length of the read-only
  // part has to include.
  v.rv_length = 4;
  const Bytes b = v.bytes();
  ASSERT_EQ(b.size(), 512u);
  // 0x82 and its text, 0x90, PN, SN, RV, 0x91, YA, the end tag.
  const Bytes head = {0x82, 6, 0, 'Z', 'V', '2', '5', '6', '2', 0x90, 20, 0, 'P', 'N', 5, 'Z', 'V', '-', '0', '1',
                      'S',  'N', 2, 'S', '1', 'R', 'V', 4};
  EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  // The head ends after RV's length byte, so RV's four data bytes have to be skipped to reach the
  // read-write tag: 28 + 4 = 32.
  const std::size_t rw = head.size() + 4;
  EXPECT_EQ(Bytes(b.begin() + static_cast<std::ptrdiff_t>(rw), b.begin() + static_cast<std::ptrdiff_t>(rw + 8)),
            (Bytes{0x91, 4, 0, 'Y', 'A', 1, 'x', 0x78}));
  // The sum takes in one byte past the head, the checksum byte at index 28, and must wrap to 0
  // modulo 256.
  const std::uint8_t through_rv = std::accumulate(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(head.size() + 1),
                                                  std::uint8_t{0}, [](std::uint8_t s, std::uint8_t c) {
                                                    return static_cast<std::uint8_t>(s + c);
                                                  });
  EXPECT_EQ(through_rv, 0);
  EXPECT_TRUE(VpdImage::checksum_ok(b));
  EXPECT_EQ(VpdImage::parse(b), v);
  EXPECT_EQ(VpdImage::keyword(b, "YA"), Bytes{'x'});

  // A forced checksum has to survive the round trip, so that tests can build VPD that is bad on
  // purpose.
  VpdImage wrong = v;
  wrong.rv_checksum = 0x42;
  EXPECT_FALSE(VpdImage::checksum_ok(wrong.bytes()));
  EXPECT_EQ(VpdImage::parse(wrong.bytes()), wrong);
  VpdImage no_rv = v;
  no_rv.rv = false;
  no_rv.rv_length = 1;  // means nothing without RV
  EXPECT_EQ(VpdImage::parse(no_rv.bytes()), no_rv);
  // VPD without RV has nothing to check against and counts as a failed checksum, although it
  // parses.
  EXPECT_FALSE(VpdImage::checksum_ok(no_rv.bytes()));
}

TEST(BiosDefaults, RoundTripInsideAChain) {
  RomImage bios = RomImage::of(kCodeBios, 0x0305, 4);
  bios.svid = 0x1E5A;
  // The EFI image is one 512-byte unit long, so the BIOS image starts at 512, the position passed
  // to the calls below.
  Bytes chain = rom_chain({RomImage::of(kCodeEfi, 0x0708, 1), bios});
  NvramImage n;
  n.execution_throttle = 0x77;
  const BiosDefaults d{0x300, n.bytes()};
  put_bios_defaults(chain, 512, d);
  EXPECT_EQ(find_bios_defaults(chain, 512), d);
  // Checked after the block went in: the BIOS image's sum must hold with the new contents, and the
  // EFI image ahead of it must be undisturbed.
  EXPECT_TRUE(rom_image_sum_ok(chain, 512));
  EXPECT_TRUE(rom_image_sum_ok(chain, 0));
  const auto images = parse_rom_chain(chain);
  ASSERT_TRUE(images.has_value());
  EXPECT_EQ((*images)[1].svid, 0x1E5A);
  EXPECT_EQ(find_bios_defaults(chain, 0), std::nullopt) << "the EFI image holds none";
  EXPECT_THROW(put_bios_defaults(chain, 512, {4 * 512 - 514, d.block}), std::out_of_range)
      << "the image's checksum byte is not part of the block";
}

TEST(MemoryImages, DescriptionKeysAreCheckedAgainstTheirMemories) {
  zvtest::TempDir dir("mem");
  // One byte more than an NVRAM image may have, next to a file of exactly the right size.
  ImageBuilder(513).write(dir.file("big.bin"));
  ImageBuilder(512).write(dir.file("ok.bin"));
  // Extra keys are pasted into the JSON text, so each string passed in has to begin with its own
  // comma.
  auto host = [&](const std::string& function_keys, const std::string& adapter_keys = "") {
    return R"({"adapters": [{"serial": "S", "model": "M", "device": 8498, "pci": "0000:01:00")" + adapter_keys +
           R"(, "functions": [{"driver": "fc", "wwnn": "20:00:00:00:00:00:00:01", "wwpn": "21:00:00:00:00:00:00:01")" +
           function_keys + "}]}]}";
  };
  const zvsim::Host h =
      zvsim::parse_host(host(R"(, "nvram_image": "ok.bin", "vpd_image": "ok.bin")", R"(, "fru_status": 90)"), "h",
                        dir.path());
  // A relative file name in the description is resolved against the directory given to parse_host.
  EXPECT_EQ(h.adapters[0].functions[0].fc->nvram_image, dir.file("ok.bin"));
  EXPECT_EQ(h.adapters[0].fru_status, 90);
  const struct {
    std::string text;
    const char* field;
  } broken[] = {
      {host(R"(, "nvram_image": "big.bin")"), "adapters[0].functions[0].nvram_image"},
      {host(R"(, "sfp_a0_image": "ok.bin")"), "adapters[0].functions[0].sfp_a0_image"},
      {host(R"(, "vpd_image": "absent.bin")"), "adapters[0].functions[0].vpd_image"},
      {host("", R"(, "fru_status": 256)"), "adapters[0].fru_status"},
  };
  for (const auto& b : broken) {
    try {
      zvsim::parse_host(b.text, "h", dir.path());
      // Reached only when the broken description was accepted. An error of another type is not
      // caught here and fails the test as well.
      ADD_FAILURE() << b.field << " was taken";
    } catch (const zvsim::DescriptionError& e) {
      // The message must carry the full path of the key, so that someone with a long description
      // can find the entry.
      EXPECT_NE(std::string(e.what()).find(b.field), std::string::npos) << e.what();
    }
  }
}

}  // namespace
