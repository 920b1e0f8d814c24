// The PEP board-configuration compare, the CRBInit display's chip rule and
// the attribute words of a firmware header, over port records and built
// headers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fc_hosts.h"
#include "optrom/crbpep.h"
#include "tempdir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(OptromPepVersions, CompareTable) {
  struct Row {
    std::array<std::uint8_t, 4> adapter, file;
    int result;
  } const rows[] = {
      {{1, 2, 3, 4}, {1, 2, 4, 0}, 0x8002},
      {{1, 2, 3, 4}, {1, 2, 3, 4}, 0x8001},
      {{1, 2, 3, 4}, {1, 1, 9, 9}, 0x8000},
      {{1, 2, 3, 4}, {2, 0, 0, 0}, 0x8002},
  };
  for (const Row& r : rows) {
    PEPBrdCfgVersion v{};
    std::memcpy(v.adapter, r.adapter.data(), 4);
    std::memcpy(v.file, r.file.data(), 4);
    EXPECT_EQ(zv::optrom::compare_pep_versions(v), r.result);
  }
}

SDMDevice port(std::uint16_t device_id) {
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = device_id;
  d.DeviceNodeProperty.InterfaceType = 1;
  d.DeviceHandle = 0x7F00;  // a handle the library never gave out
  return d;
}

TEST(OptromPepVersions, ChipRules) {
  SDMDevice chip24 = port(0x2031), chip16 = port(0x8020);
  // A refused chip or a null port gets 0x8000, the same value the compare gives for a lower file,
  // so a caller cannot tell these cases apart by the result.
  EXPECT_EQ(ComparePEPBoardConfigVersion(&chip24, "/nonexistent"), 0x8000);
  EXPECT_EQ(ComparePEPBoardConfigVersion(nullptr, "/nonexistent"), 0x8000);
  PEPBrdCfgVersion v{};
  EXPECT_EQ(getPEPBrdCfgVersionFromAdapter(&chip24, &v), 8);
  EXPECT_EQ(getCRBInitVersionFromAdapter(&chip16, nullptr), 8);
  // A port whose chip keeps no such version is refused with its words:
  // before, both answered success having printed nothing.
  fcmodeltest::Capture c;
  EXPECT_EQ(DisplayCRBInitVersionFromAdapter(&chip16), 7);
  EXPECT_EQ(DisplayPEPBrdCfgVersionFromAdapter(&chip24), 7);
  const std::string said = c.take();
  const std::string refusal = "Command not supported with current HBA ";
  // Both displays print into one capture. Searching again from one past the first match proves the
  // refusal appears at least twice, where a single find would pass with one display silent.
  const std::size_t first = said.find(refusal);
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_NE(said.find(refusal, first + 1), std::string::npos) << said;
  char text[8];
  // The unsuitable chip gives 135, but a null port gives 0.
  EXPECT_EQ(RetrieveCRBInitVersionFromAdapter(&chip16, text, 0), 135);
  EXPECT_EQ(RetrieveCRBInitVersionFromAdapter(nullptr, text, 0), 0);
}

// A firmware header: big-endian words, the supported word at 32, the
// attribute at 28 and the extended attribute at 36.
Bytes header(std::uint32_t supported, std::uint32_t attribute, std::uint32_t extended) {
  // 120 bytes is the shortest file the header reader accepts; the 119-byte file below is refused.
  Bytes b(120, 0);
  const auto put = [&](std::size_t at, std::uint32_t v) {
    // The highest byte goes first: 0x1234 is stored as 00 00 12 34.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put(28, attribute);
  put(32, supported);
  put(36, extended);
  return b;
}

TEST(OptromFirmwareAttributes, SupportedWordDecides) {
  std::uint32_t attributes[2] = {0xAAAA, 0xBBBB};
  const Bytes matching = header(0x40, 0x1234, 0x5678);
  EXPECT_EQ(GetFirmwareAttribute(matching.data(), 0x40, attributes), 0);
  EXPECT_EQ(attributes[0], 0x1234u);
  EXPECT_EQ(attributes[1], 0x5678u);
  // A header for another chip type also returns 0, so only the untouched 0xAAAA and 0xBBBB show
  // that no attributes were taken.
  std::uint32_t kept[2] = {0xAAAA, 0xBBBB};
  const Bytes other = header(0x20, 0x1234, 0x5678);
  EXPECT_EQ(GetFirmwareAttribute(other.data(), 0x40, kept), 0);
  EXPECT_EQ(kept[0], 0xAAAAu);
  EXPECT_EQ(kept[1], 0xBBBBu);
  EXPECT_EQ(GetFirmwareAttribute(nullptr, 0x40, kept), 520);

  zvtest::TempDir dir("crbpep");
  const auto write = [&](const char* name, const Bytes& b) {
    const std::string path = dir.file(name);
    zvtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
  };
  EXPECT_EQ(ReadFirmwareHeaderFile(write("fw.bin", matching).c_str(), 0x40), 0);
  EXPECT_EQ(ReadFirmwareHeaderFile(write("short.bin", Bytes(119, 0)).c_str(), 0x40), 13)
      << "shorter than the header: refused before it is read";
  EXPECT_EQ(ReadFirmwareHeaderFile(write("empty.bin", Bytes{}).c_str(), 0x40), 13);
  // A missing file gives 1, unlike the 13 of an empty one, and a null path counts as success.
  EXPECT_EQ(ReadFirmwareHeaderFile(dir.file("none.bin").c_str(), 0x40), 1);
  EXPECT_EQ(ReadFirmwareHeaderFile(nullptr, 0x40), 0);
}

}  // namespace
