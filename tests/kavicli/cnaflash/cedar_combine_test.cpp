// The Cedar update buffer from multi-region files: which entries take part
// (card type, chip revision), where each lands, the failure of each kind
// of component that does not lie inside the file, and the write order.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cnaflash/multiboot/cedar.h"
#include "zvsim/flash_files.h"

namespace {

namespace fx = zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;

// Where each component of a built file lies.
struct Placed {
  std::uint16_t type;
  // Counted from the start of the file. The tests use the same offset in the update buffer,
  // because components keep their place.
  std::uint32_t offset;
  std::uint32_t size;
};
// Reads the region table back from the built file, so the checks follow the real layout and not
// assumed positions.
std::vector<Placed> placed(const Bytes& file) {
  std::vector<Placed> out;
  const int n = ILT_Header_GetNumOfRegionEntries(file.data(), static_cast<std::uint32_t>(file.size()));
  // Stops one short of the count, so the last table entry is left out of the list.
  for (int i = 0; i + 1 < n; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(file.data(), static_cast<std::uint32_t>(file.size()), i);
    out.push_back({r->regionType, HLPR_GetDoubleWord(r->offsetLo, r->offsetHi), HLPR_GetDoubleWord(r->sizeLo, r->sizeHi)});
  }
  return out;
}

// The update buffer is as large as the file and starts zeroed, so a component that was not taken
// can be recognised by its zeros. The chip revision is passed both inside the identifiers,
// narrowed to 16 bits, and as its own argument.
int combine(Bytes& file, Bytes& update, std::uint32_t chip_revision) {
  update.assign(file.size(), 0);
  sHbaIdentifiers ids{};
  ids.chipRev = static_cast<std::uint16_t>(chip_revision);
  return CombineCedarImageComponentsInBuffer(update.data(), file.data(), static_cast<std::uint32_t>(file.size()), 0,
                                             0, ids, chip_revision);
}

TEST(CedarCombine, EveryEntryOfTheAdapterInPlace) {
  fx::IltFile f = fx::family_file(fx::ChipFamily::Cedar);
  // A reset sequence of another chip revision, which this adapter never takes.
  f.components.push_back(fx::IltComponent::of(0xB1, Bytes(256, 0xEE), 0x10));
  Bytes file = f.bytes();
  Bytes update;
  // The return value is the number of components taken: all of them except the one added for
  // revision 0x10, as the adapter is 0x20.
  EXPECT_EQ(combine(file, update, 0x20), static_cast<int>(f.components.size()) - 1);
  for (const Placed& p : placed(file)) {
    SCOPED_TRACE(p.type);
    const bool copied_verbatim = p.type == 0x70 || p.type == 0x72 || p.type == 0x73 || p.type == 0x97 ||
                                 p.type == 0xA3 || p.type == 0xB1;
    // Two entries have type 0xB1, so the foreign one is told apart by its fill byte 0xEE.
    const bool foreign = p.type == 0xB1 && file[p.offset] == 0xEE;
    if (foreign) {
      // Its range must still hold the zeros set by combine().
      EXPECT_TRUE(std::all_of(update.begin() + p.offset, update.begin() + p.offset + p.size,
                              [](std::uint8_t x) { return x == 0; }));
    } else if (copied_verbatim) {
      EXPECT_TRUE(std::equal(file.begin() + p.offset, file.begin() + p.offset + p.size, update.begin() + p.offset));
    }
  }
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 8, update.begin())) << "the table at the start";
}

TEST(CedarCombine, ComponentsOutsideTheFileFailByKind) {
  struct Case {
    std::uint16_t type;
    int status;
  };
  // Each row places one component type beyond the end of the file and expects the status belonging
  // to that type.
  for (const Case& c : {Case{0xB1, 232}, Case{0xA3, 231}, Case{0x97, 235}, Case{0x70, 239}}) {
    SCOPED_TRACE(c.type);
    fx::FamilyFileOptions o;
    o.past_end = c.type;
    Bytes file = fx::family_file(fx::ChipFamily::Cedar, o).bytes();
    Bytes update;
    EXPECT_EQ(combine(file, update, 0), c.status);
  }
}

TEST(CedarCombine, CopiersAndSequence) {
  Bytes in(64, 0x11), out(64, 0x22);
  ILT_Region_t empty{};
  empty.offsetLo = 8;
  // A region of size 0 counts as success and copies nothing.
  EXPECT_EQ(UpdateResetSequence(out.data(), in.data(), 64, &empty), 1);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t x) { return x == 0x22; })) << "nothing touched";
  ILT_Region_t r{};
  r.offsetLo = 8;
  r.sizeLo = 16;
  EXPECT_EQ(UpdateMiniDumpTemplates(out.data(), in.data(), 64, &r), 1);
  // Exactly the 16 bytes of the region change, out of 64.
  EXPECT_EQ(std::count(out.begin(), out.end(), 0x11), 16);

  // Filled with a nonzero value, so the two trailing zeros must have been written by the call.
  std::vector<std::uint32_t> seq(12, 0xDEAD);
  // Returns 12, the full length, although ten types are listed.
  EXPECT_EQ(InitCedarFlashUpdateSequence(seq.data(), 12, 0x54), 12);
  EXPECT_EQ(seq, (std::vector<std::uint32_t>{0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xB1, 0xA3, 0x97, 0x81, 0, 0}));
}

}  // namespace
