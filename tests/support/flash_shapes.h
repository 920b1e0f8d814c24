#pragma once
// The shapes of a multi-region flash file that an update must judge whole
// before its first write, made from the simulator's family files: the
// columns of the flash-plan tables. A shape changes one step of the file
// (or, for a region the adapter lacks, the adapter); every other step stays
// well formed, so a flow that writes step by step would write the others
// before it met the bad one.
#include <cstdint>
#include <string>

#include "zvsim/flash_files.h"

namespace flashshape {

namespace fx = zvsim::fixtures;

enum class Shape {
  WellFormed,
  NoEntry,          // the step's image left out of the file
  Doubled,          // the step's image twice for this adapter
  OtherRevision,    // the step's image made for another chip revision only
  Oversize,         // the step's image larger than the adapter's region
  RegionAbsent,     // the adapter's layout lacks the step's region
  BiosUnplaceable,  // a boot image whose first header's length byte is 0
};

inline constexpr Shape kShapes[] = {Shape::WellFormed,    Shape::NoEntry,  Shape::Doubled,     Shape::OtherRevision,
                                    Shape::Oversize,      Shape::RegionAbsent, Shape::BiosUnplaceable};

inline const char* name(Shape s) {
  switch (s) {
    case Shape::WellFormed: return "well-formed";
    case Shape::NoEntry: return "no entry for the step";
    case Shape::Doubled: return "the step's entry doubled";
    case Shape::OtherRevision: return "the step's image for another chip revision";
    case Shape::Oversize: return "a component larger than its region";
    case Shape::RegionAbsent: return "the step's region absent from the adapter's layout";
    case Shape::BiosUnplaceable: return "carried BIOS settings cannot be placed";
  }
  return "?";
}

// A chip revision no adapter of the tables has.
inline constexpr std::uint16_t kForeignRevision = 0x77;

// The file of the shape: `step` is the region type whose image the shape
// changes, `boot` the boot chain whose first image loses its length,
// `oversize_bytes` what the step's image grows to. RegionAbsent gives the
// well-formed file: the adapter carries that shape.
inline fx::IltFile file(fx::ChipFamily family, Shape shape, std::uint16_t step, std::uint16_t boot,
                        std::size_t oversize_bytes, fx::FamilyFileOptions options = {}) {
  if (shape == Shape::Doubled) options.twice = step;
  if (shape == Shape::Oversize) {
    options.oversize = step;
    options.oversize_bytes = oversize_bytes;
  }
  fx::IltFile f = fx::family_file(family, options);
  for (auto it = f.components.begin(); it != f.components.end(); ++it) {
    if (shape == Shape::NoEntry && it->region_type == step) {
      f.components.erase(it);
      break;
    }
    if (shape == Shape::OtherRevision && it->region_type == step) it->chip_revision = kForeignRevision;
    if (shape == Shape::BiosUnplaceable && it->region_type == boot && !it->data.empty() && it->data.size() > 2) {
      // The checksum of the first image is kept right, so only the length
      // stands in the way.
      const std::size_t blocks = it->data[2];
      if (blocks != 0 && blocks * 512 <= it->data.size())
        it->data[blocks * 512 - 1] = static_cast<std::uint8_t>(it->data[blocks * 512 - 1] + blocks);
      it->data[2] = 0;
      break;
    }
  }
  return f;
}

}  // namespace flashshape
