#pragma once
// Small layout tables for the image-check tests: entries of chosen region
// types and chip revisions with a few bytes each, and the card lists that
// decide an adapter's card type.
#include <cstdint>
#include <utility>
#include <vector>

#include "zv/maker.h"
#include "zvsim/ilt.h"

namespace optromtest {

using Image = zvsim::fixtures::Bytes;
using zvsim::fixtures::IltCardEntry;
using zvsim::fixtures::IltCardList;
using zvsim::fixtures::IltComponent;
using zvsim::fixtures::IltFile;

constexpr std::uint16_t kMaker = zv::kMakerPciVendorId;
constexpr std::uint16_t kSsvid = 0x1234;
constexpr std::uint16_t kSsdid = 0x5678;

struct Entry {
  std::uint16_t type;
  std::uint16_t chip_revision = 0;
  std::uint16_t card_types = 0;
};

inline std::uint32_t size_of_image(const Image& b) { return static_cast<std::uint32_t>(b.size()); }

// One default list naming the adapter (kSsvid/kSsdid) by its own IDs, so
// every family's compare finds it.
inline IltFile table(const std::vector<Entry>& entries, std::uint16_t version = 2) {
  IltFile f;
  f.signature = "ZILT";
  f.version = version;
  f.image_version = {5, 6, 7};
  for (const Entry& e : entries) {
    IltComponent c = IltComponent::of(e.type, Image(16, static_cast<std::uint8_t>(e.type)), e.chip_revision);
    c.card_types = e.card_types;
    f.components.push_back(c);
  }
  f.lists = {IltCardList::of(0, {IltCardEntry::of(kMaker, 0x8030, kSsvid, kSsdid)})};
  return f;
}

}  // namespace optromtest
