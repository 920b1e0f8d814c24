// The converged families' update buffers built from image files: which
// entries land where, what is fitted to the adapter, what stops the combine,
// and the K7X flash layout reader's refusal where the library gives no
// window on the flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "image_support.h"
#include "optrom/ilt.h"
#include "optrom/k7x.h"
#include "optrom/pcichain.h"
#include "zvsim/flash_files.h"

namespace {

using namespace optromtest;
namespace fx = zvsim::fixtures;

// The one card type of the tests: k7x() puts it on its components and combine() asks for it by
// default, so entries match unless a case changes them.
constexpr std::uint16_t kCard = 0x0001;

sHbaIdentifiers ids(std::uint16_t chip_revision = 0x58) {
  sHbaIdentifiers i{};
  i.vendorId = kSsvid;
  i.deviceId = kSsdid;
  i.deviceKXC = 0x8021;
  i.chipRev = chip_revision;
  // Six characters go in without a terminator; the zeroed struct supplies whatever follows them.
  std::memcpy(i.acHBAModel, "ZV8152", 6);
  return i;
}

// Offsets count from the start of the file. They hold for the combined buffer too, which has the
// file's size and layout.
struct Placed {
  std::uint16_t type;
  std::uint32_t offset;
  std::uint32_t length;
};

// Walks the table by index until the library returns null, so the result keeps table order and its
// size is the entry count that a full combine returns.
std::vector<Placed> entries_of(const Image& file) {
  std::vector<Placed> out;
  const auto n = size_of_image(file);
  for (int i = 0;; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(file.data(), n, i);
    if (r == nullptr) return out;
    out.push_back({r->regionType, HLPR_GetDoubleWord(r->offsetLo, r->offsetHi), HLPR_GetDoubleWord(r->sizeLo, r->sizeHi)});
  }
}

// Has no bounds check: offset plus length must lie within the buffer, so it must not be given an
// entry whose size runs past the file.
Image part(const Image& b, const Placed& p) {
  return Image(b.begin() + p.offset, b.begin() + p.offset + p.length);
}
// Also true for an empty buffer, so a zero-length entry would pass as not copied.
bool zero(const Image& b) {
  return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

// The buffer is zeroed first, which lets the tests tell a skipped entry by its zeros. The result
// is the number of entries handled, or an error code such as 236.
int combine(Image& out, Image& file, int card = kCard) {
  out.assign(file.size(), 0);
  return CombineK7XImageComponentsInBuffer(out.data(), file.data(), size_of_image(file), 0, card, ids());
}

fx::IltFile k7x() {
  fx::IltFile f = fx::family_file(fx::ChipFamily::K7X);
  for (auto& c : f.components) c.card_types = kCard;
  return f;
}

TEST(K7XCombine, EveryEntryOfTheCardTypeLandsAtItsOffsetBootCodeFitted) {
  fx::IltFile f = k7x();
  // Both firmware regions, the VPD and a type the family does not know: the
  // firmware copied twice over, the other two counted only.
  f.components.push_back(fx::IltComponent::of(0x74, Image(64, 0x74)));
  f.components.push_back(fx::IltComponent::of(0x81, Image(64, 0x81)));
  f.components.push_back(fx::IltComponent::of(0x99, Image(64, 0x99)));
  // k7x() set the card types before these three were added, so they are set again; otherwise the
  // new entries might not match the card.
  for (auto& c : f.components) c.card_types = kCard;
  Image file = f.bytes();
  Image out;
  const auto placed = entries_of(file);
  ASSERT_EQ(combine(out, file), static_cast<int>(placed.size()));

  ILT_Timestamp_t stamp{};
  std::memcpy(&stamp, ILT_Region_GetTimeStampEntry(out.data(), size_of_image(out)), sizeof stamp);
  EXPECT_EQ(stamp.originatorID, 0x14) << "the table stamped at the start";
  // Only the entries' own bytes are compared. The table in front of them differs from the file's
  // once it is stamped.
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.type);
    // Starts from the file's bytes and applies the same header rewrite the combine should have
    // used, so boot code is compared in its fitted form. Note the device IDs: 0x8021 for type
    // 0x07, 0x8022 for 0x4F.
    Image want = part(file, p);
    switch (p.type) {
      case 0x07:
        ASSERT_EQ(UpdateAllPciHeaders(want.data(), p.length, kSsvid, kSsdid, 0x8021, "ZV8152"), 0);
        break;
      case 0x4F:
        ASSERT_EQ(UpdateiSCSIPciHeaders(want.data(), p.length, kSsvid, kSsdid, 0x8022, "ZV8152"), 0);
        break;
      case 0x81:
      case 0x99: want.assign(p.length, 0); break;
      default: break;
    }
    EXPECT_TRUE(part(out, p) == want);
  }
}

TEST(K7XCombine, WhatStopsOrSkipsAnEntry) {
  struct Case {
    const char* what;
    std::function<void(fx::IltFile&)> change;
    int result;
    bool stamped;
  };
  // The returned function holds the type by value, so it stays valid in the case table after this
  // call has ended.
  auto boot_without_locator = [](std::uint16_t type) {
    return [type](fx::IltFile& f) {
      for (auto& c : f.components)
        if (c.region_type == type) {
          // The data structure past the identity the header rewrite fills.
          fx::RomImage bios = fx::RomImage::of(fx::kCodeBios, 0x0310, 2);
          bios.pcir_offset = 0x80;
          c.data = fx::rom_chain({bios, fx::RomImage::of(fx::kCodeEfi, 0x0420, 2)});
        }
    };
  };
  const Case cases[] = {
      {"another card type: nothing combined, the table still stamped",
       [](fx::IltFile& f) {
         // 0x0002 shares no bit with the requested 0x0001, so the count is 0. That is a success
         // with nothing to do, not an error.
         for (auto& c : f.components) c.card_types = 0x0002;
       },
       0, true},
      {"NIC boot code without a table locator", boot_without_locator(0x2E), 239, false},
      {"iSCSI boot code without a table locator", boot_without_locator(0x4F), 233, false},
      {"FCoE boot code without a table locator", boot_without_locator(0x07), 236, false},
      {"a chain without a last image passes the locator check",
       [](fx::IltFile& f) {
         for (auto& c : f.components)
           if (c.region_type == 0x2E) {
             fx::RomImage a = fx::RomImage::of(fx::kCodeBios, 0x0310, 2);
             a.last = false;
             // Copied after the last flag is cleared, so neither image ends the chain.
             fx::RomImage b = a;
             c.data = fx::rom_chain({a, b});
           }
       },
       7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::IltFile f = k7x();
    c.change(f);
    Image file = f.bytes();
    Image out;
    EXPECT_EQ(combine(out, file), c.result);
    // The buffer began as zeros, so any other byte here means the table was written. A failed
    // combine leaves these 32 bytes zero: the table goes in only once the entries have succeeded.
    const Image head(out.begin(), out.begin() + 32);
    EXPECT_EQ(!zero(head), c.stamped);
    if (c.result > 7 || c.stamped) continue;
    // Entries after the failing one are not copied.
    bool after = false;
    for (const Placed& p : entries_of(file)) {
      if (after) EXPECT_TRUE(zero(part(out, p))) << "entry 0x" << std::hex << p.type << " copied after the failure";
      after = after || (p.type == 0x07 && c.result == 236) || (p.type == 0x4F && c.result == 233) ||
              (p.type == 0x2E && c.result == 239);
    }
  }
}

TEST(K7XCombine, NumberedFunctionsTakeTheirFamilysCopier) {
  // Functions 2 and 3 as NIC partitions (plain copies), 4 to 7 fitted as
  // iSCSI or FCoE boot code, 0 and 1 checked for the locator.
  const fx::IltFile family = fx::family_file(fx::ChipFamily::K7X);
  const Image fcoe = family.components[0].data;
  const Image nic = family.components[2].data;
  const Image no_locator = fx::rom_chain({fx::RomImage::of(fx::kCodeBios, 0x0310, 2)});
  const Image plain(64, 0x3C);
  struct Case {
    std::uint16_t type;
    Image data;
    int result;
  };
  // The type is 0x78 plus the function number: 0x7B is function 3, a plain copy that accepts a
  // chain without a locator, while 0x79 is function 1 and refuses the same chain with 236. The 64
  // plain bytes are no ROM chain, so functions 4 and 6 cannot fit them.
  const Case cases[] = {{0x78, nic, 0},     {0x79, no_locator, 236}, {0x7A, plain, 0},  {0x7B, no_locator, 0},
                        {0x7C, plain, 236}, {0x7E, plain, 236},      {0x7F, fcoe, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    fx::IltFile f;
    f.signature = "ZILT";
    f.components.push_back(fx::IltComponent::of(c.type, c.data));
    f.lists = {fx::IltCardList::of(0, {})};
    Image file = f.bytes();
    Image out(file.size(), 0);
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(file.data(), size_of_image(file), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(CombineK7XImage(out.data(), r, file.data(), size_of_image(file), ids()), c.result);
  }
}

TEST(K7XCombine, AnEntryOutsideTheImageIsNeverCopied) {
  fx::IltFile f = k7x();
  // Claims 8,388,607 bytes for the last entry, far more than the file holds.
  f.components.back().size = 0x7FFFFF;
  Image file = f.bytes();
  Image out;
  EXPECT_EQ(combine(out, file), 235) << "the firmware entry fails, nothing read past the file";
}

TEST(BirchCombine, CrbInitOfAnotherRevisionIsPassedOverOthersFiltered) {
  fx::IltFile f;
  f.signature = "ZILT";
  // The last argument is the chip revision. The entry with 0 is taken on a 0x58 chip as well as
  // the one marked 0x58, which gives the count of 2 below.
  f.components = {fx::IltComponent::of(0x70, Image(32, 0xA0), 0), fx::IltComponent::of(0x70, Image(32, 0xA1), 0x58),
                  fx::IltComponent::of(0x72, Image(32, 0xA2), 0x54)};
  f.lists = {fx::IltCardList::of(0, {})};
  Image file = f.bytes();
  const auto placed = entries_of(file);
  const auto n = size_of_image(file);
  // Revision 0x58: the 0x54 boot loader is filtered by the loop, both
  // CRBInit entries copied.
  Image out(file.size(), 0);
  EXPECT_EQ(CombineBirchImageComponentsInBuffer(out.data(), file.data(), n, 0, 0, ids(0x58), 0x58), 2);
  EXPECT_TRUE(part(out, placed[0]) == part(file, placed[0]));
  EXPECT_TRUE(part(out, placed[1]) == part(file, placed[1]));
  EXPECT_TRUE(zero(part(out, placed[2])));
  // One entry at a time: a CRBInit of another revision succeeds uncopied.
  std::fill(out.begin(), out.end(), 0);
  // Index 1 is the CRBInit for 0x58, offered here to a 0x54 chip. The buffer was cleared because
  // the full combine had already filled this entry; the result 0 alone does not show whether
  // anything was copied.
  const ILT_Region_t* r = ILT_Region_GetRegionByIndex(file.data(), n, 1);
  EXPECT_EQ(CombineBirchImage(out.data(), r, file.data(), n, ids(0x54)), 0);
  EXPECT_TRUE(zero(part(out, placed[1])));
}

TEST(K7XFlashLayout, RefusedWhereTheLibraryReadsNoFlashWindow) {
  // A non-null start value, never dereferenced, so the null check below proves that the refusal
  // itself cleared the pointer.
  std::uint8_t* layout = reinterpret_cast<std::uint8_t*>(1);
  EXPECT_EQ(CreateK7XFlashLayout(0, 0, &layout), 11);
  EXPECT_EQ(layout, nullptr);
}

TEST(K7XSequences, FixedOrdersAndTheFirmwareOfTheRevision) {
  std::uint32_t seq[10];
  // The filler shows that the two zeros after the eight region codes are written by the call and
  // not left over.
  std::fill(std::begin(seq), std::end(seq), 0xEEu);
  EXPECT_EQ(InitK7XFlashUpdateSequence(seq, 10, 0x54), 10);
  const std::uint32_t k54[10] = {0x07, 0x4F, 0x2E, 0x70, 0x72, 0x73, 0x74, 0x81, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(seq), std::end(seq), std::begin(k54)));
  // Same order with room for just the eight codes; the firmware slot, index 6, changes from 0x74
  // to 0x97 with the revision.
  InitK7XFlashUpdateSequence(seq, 8, 0x58);
  EXPECT_EQ(seq[6], 0x97u);
  std::uint32_t birch[13];
  EXPECT_EQ(InitBirchPFlashUpdateSequence(birch, 13, 0), 13);
  const std::uint32_t b[13] = {0x07, 0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xA4, 0x01, 0x97, 0x81, 0x14, 0x16};
  EXPECT_TRUE(std::equal(std::begin(birch), std::end(birch), std::begin(b)));
  // The call returns the code and also keeps it for the getter. That state outlives the test,
  // hence the closing call with 0.
  EXPECT_EQ(UpdateVpdRetCode(166), 166);
  EXPECT_EQ(GetVpdUpdateRetCode(), 166);
  UpdateVpdRetCode(0);
}

}  // namespace
