// The main library's copy shows the NIC FCode and iSCSI EFI versions as
// plain pairs, of a file and of a card, and reads boot chains with its
// device-ID-typed readers; every other text as the library's own copy.
#include <gtest/gtest.h>

#include "fake_flash.h"
#include "versions_support.h"
#include "zvsim/flash_files.h"

using namespace zv::fu;

namespace {

namespace fx = zvsim::fixtures;
using zvfutest::PinnedCard;
using zvfutest::Texts;

constexpr int kLog = zvfutest::kCardLog;

TEST(MainLibraryVersions, BootPairsForFileAndCard) {
  for (std::uint32_t id : {0x8021u, 0x8031u}) ASSERT_EQ(zvfutest::register_device(id, kLog), 0);
  fx::Bytes file = fx::family_file(fx::ChipFamily::K7X).bytes();
  ZVFU_FW_IMAGE_VERSIONS v;
  ASSERT_EQ(zvfuGetFirmwareImageVersion(&v, static_cast<std::uint32_t>(file.size()), file.data()), 0);
  const Texts file_texts = {
      {"MultiBootVersion", "5.06.07"}, {"MultiBootVersionF2", "5.6.7"}, {"NICFirmwareVersion", "4.05.06"},
      {"NicBiosBoot", "0.0.3.10"},     {"NicEFIBoot", "0.0.4.20"},      {"FCoEBiosBoot", "3.16"},
      {"FCoEEFIBoot", "4.32"},         {"iSCSIBiosBoot", "3.16"},       {"iSCSIEFIBoot", "4.32"},
      {"CRBInit", "1.2.3"},            {"BootLoader", "2.3.4"},         {"PegTune", "3.4.5"}};
  EXPECT_EQ(zvfutest::texts_of(v), file_texts);

  for (PinnedCard family : {PinnedCard::K7X, PinnedCard::Birch}) {
    SCOPED_TRACE(static_cast<int>(family));
    zvfutest::FakeCard card = zvfutest::pinned_card(family);
    ASSERT_EQ(zvfuGetFlashVersions(&card, family == PinnedCard::K7X ? 0x8021 : 0x8031, 0, &v), 0);
    Texts want = zvfutest::pinned_texts(family);
    want["NicFCodeBoot"] = "33.3";
    want["iSCSIEFIBoot"] = "33.3";
    EXPECT_EQ(zvfutest::texts_of(v), want);
  }
}

}  // namespace
