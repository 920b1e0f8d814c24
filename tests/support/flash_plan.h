#pragma once
// The plan check of the multi-region flash updates: each flow that writes
// more than one region from one file is run with every shape of file (and
// of adapter) below, and a file that cannot complete is refused before the
// first write. A shape changes one step of the file (or, for a region the
// adapter lacks, the adapter); every other step stays well formed, so a flow
// that writes step by step would write the others before it met the bad
// one. A test keeps one row per flow: how it makes each shape, how it runs
// the flow, and what the flow's own rules make of each shape; then fault()
// says what a run broke.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "xml_check.h"
#include "zvsim/fixtures.h"
#include "zvsim/flash_files.h"

namespace zvtest::flashplan {

enum class Shape {
  well_formed,       // every step once, each fits its region
  no_entry,          // a step with no entry for this card or chip revision
  doubled,           // a step's entry twice
  other_revision,    // a step's only entry for another chip revision
  oversize,          // a component larger than its region
  region_absent,     // a step whose region the adapter's layout lacks
  no_settings_room,  // boot code whose first image says length 0: the adapter's BIOS settings have no place
  driver_fails,      // the driver fails a later write part-way, which no check foresees
};

inline constexpr Shape kShapes[] = {Shape::well_formed,    Shape::no_entry,      Shape::doubled,
                                    Shape::other_revision, Shape::oversize,      Shape::region_absent,
                                    Shape::no_settings_room, Shape::driver_fails};
// The shapes of a file and of an adapter, without the driver's failure.
inline constexpr Shape kFileShapes[] = {Shape::well_formed,    Shape::no_entry,      Shape::doubled,
                                        Shape::other_revision, Shape::oversize,      Shape::region_absent,
                                        Shape::no_settings_room};

inline const char* name(Shape s) {
  switch (s) {
    case Shape::well_formed: return "well-formed";
    case Shape::no_entry: return "a step with no entry";
    case Shape::doubled: return "a step's entry doubled";
    case Shape::other_revision: return "a component for another chip revision";
    case Shape::oversize: return "a component larger than its region";
    case Shape::region_absent: return "a step whose region the adapter lacks";
    case Shape::no_settings_room: return "boot code the BIOS settings cannot be placed in";
    case Shape::driver_fails: return "the driver fails a write part-way";
  }
  return "?";
}

// A chip revision no adapter of the tables has.
inline constexpr std::uint16_t kForeignRevision = 0x77;

// The family's file in the shape: `step` is the region type whose image the
// shape changes, `boot` the boot chain whose first image loses its length,
// `oversize_bytes` what the step's image grows to. The adapter carries
// region_absent, and the driver driver_fails: both give the well-formed
// file.
inline zvsim::fixtures::IltFile shaped_file(zvsim::fixtures::ChipFamily family, Shape shape, std::uint16_t step,
                                            std::uint16_t boot, std::size_t oversize_bytes,
                                            zvsim::fixtures::FamilyFileOptions options = {}) {
  if (shape == Shape::doubled) options.twice = step;
  if (shape == Shape::oversize) {
    options.oversize = step;
    options.oversize_bytes = oversize_bytes;
  }
  zvsim::fixtures::IltFile f = zvsim::fixtures::family_file(family, options);
  for (auto it = f.components.begin(); it != f.components.end(); ++it) {
    if (shape == Shape::no_entry && it->region_type == step) {
      f.components.erase(it);
      break;
    }
    if (shape == Shape::other_revision && it->region_type == step) it->chip_revision = kForeignRevision;
    if (shape == Shape::no_settings_room && it->region_type == boot && it->data.size() > 2) {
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

// Whether `size` bytes from `at` hold the same in both images of a flash.
inline bool same_bytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t at,
                       std::size_t size) {
  if (at + size > a.size() || at + size > b.size()) return false;
  return std::equal(a.begin() + static_cast<std::ptrdiff_t>(at), a.begin() + static_cast<std::ptrdiff_t>(at + size),
                    b.begin() + static_cast<std::ptrdiff_t>(at));
}

// What the flow's rules make of a shape.
struct Want {
  enum Kind {
    refused,  // non-zero, nothing written, `says` in the text and in the XML ErrorMsg
    written,  // 0, every planned region written
    allowed,  // 0 although not well-formed: `says` is why the flow's rules take it
    part_way, // non-zero, the message says the flash may hold part of the new image
    none,     // not a shape this flow's file can take: `says` is why
  } kind = refused;
  std::string says;
};
inline Want refused(std::string says) { return {Want::refused, std::move(says)}; }
inline Want written() { return {Want::written, ""}; }
inline Want allowed(std::string why) { return {Want::allowed, std::move(why)}; }
inline Want part_way() { return {Want::part_way, "The flash of this HBA may hold part of the new image."}; }
inline Want none(std::string why) { return {Want::none, std::move(why)}; }

// One run of a flow on its adapter, and its XML form where it was refused.
struct Run {
  int done = 0;  // what the flow ends a whole update with
  int code = -1;
  std::string text;
  bool flash_same = false;  // the adapter's whole flash byte-identical afterwards
  std::vector<std::uint32_t> not_written;  // planned regions the run left alone
  bool xml_ran = false;
  int xml_code = -1;
  std::string xml;
  bool xml_flash_same = false;
};

// The text of the last ErrorMsg of a document, "" when it has none.
inline std::string error_message(const std::string& xml) {
  std::string text;
  for (const XmlElement& e : xml_elements(xml))
    if (e.name == "ErrorMsg") text = e.text;
  return text;
}

inline std::string hex_list(const std::vector<std::uint32_t>& codes) {
  std::string out;
  char one[16];
  for (std::uint32_t c : codes) {
    std::snprintf(one, sizeof one, out.empty() ? "0x%X" : ", 0x%X", c);
    out += one;
  }
  return out;
}

// "" when the run holds what `want` asks, else what it broke.
inline std::string fault(const Want& want, const Run& run) {
  switch (want.kind) {
    case Want::none: return "";
    case Want::written:
    case Want::allowed:
      if (run.code != run.done) return "ended with " + std::to_string(run.code) + " where the update is whole";
      // A shape the rules take may leave a region out (the step it lacks)
      // or find it already holding what it writes.
      if (want.kind == Want::written && !run.not_written.empty())
        return "did not write " + hex_list(run.not_written);
      return "";
    case Want::part_way:
      if (run.code == 0 || run.code == run.done) return "a failed write ended as a whole update";
      if (run.text.find(want.says) == std::string::npos) return "does not say the flash may hold part of the image";
      return "";
    case Want::refused:
      if (run.code == 0 || run.code == run.done) return "took the file: ended with " + std::to_string(run.code);
      if (!run.flash_same) return "refused after writing: the adapter's flash changed";
      if (run.text.find(want.says) == std::string::npos) return "does not say \"" + want.says + "\"";
      if (run.text.find("may hold part of the new image") != std::string::npos)
        return "says it may have written part of the image";
      if (!run.xml_ran) return "";
      if (run.xml_code != run.code)
        return "its XML form ends with " + std::to_string(run.xml_code) + ", the text with " + std::to_string(run.code);
      if (!run.xml_flash_same) return "its XML form wrote to the adapter's flash";
      if (const std::string e = xml_error(run.xml); !e.empty()) return "its XML form is no document: " + e;
      if (error_message(run.xml).find(want.says) == std::string::npos)
        return "its XML ErrorMsg \"" + error_message(run.xml) + "\" does not say \"" + want.says + "\"";
      return "";
  }
  return "";
}

}  // namespace zvtest::flashplan
