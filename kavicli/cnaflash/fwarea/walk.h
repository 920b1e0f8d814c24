#pragma once
// The data-file walk every firmware-area reader and builder runs: open,
// measure, then lay each field of the file into a region image in file
// order, with the operation's own actions on each numeric field.
#include <cstdint>
#include <functional>

#include "cnaflash/fwarea/template.h"

struct SDMDevice;

namespace zvfwarea {

enum class Classifier { fwarea, hex32, boardcfg, fjtable };

// One numeric field as the walk hands it to the operation.
struct Field {
  std::uint16_t type;   // the line's type word
  int offset;           // running offset when the line was read
  std::uint8_t* bytes;  // encoded bytes; the action may rewrite them
  int count;            // encoded bytes, a held partial byte included
  int whole;            // bytes copied now (count less a held partial byte)
};

struct WalkOptions {
  Classifier classifier = Classifier::fwarea;
  bool copy_numeric = true;  // numeric fields go into the image
  bool copy_char = true;     // character fields go into the image
  bool seek_size = false;    // measure by seeking (binary open) instead of reading
};

// Answers 0 to go on, or the status that ends the walk.
using FieldAction = std::function<int(Field&)>;
// Called after each copy with the range written, for collectors.
using CopyHook = std::function<void(int offset, const std::uint8_t* bytes, int count)>;

// 0 with *length the final running offset, or 1, 2, 13 (no bytes, or no
// field), 15, 115 or the action's status. Every field that would pass size bytes of image, or the
// value buffer, ends the walk with 15 before anything of it is written.
int walk_file(const char* name, const char* path, std::uint8_t* image, int size, const WalkOptions& options,
              const FieldAction& action, int* length, const CopyHook& copied = {});

// The first n bytes (at most 4) of a field, little-endian, zero-extended
// when the field is narrower.
std::uint32_t field_le(const Field& f, int n);

// The subsystem vendor and device IDs of a port (its current NVRAM image).
struct Ids {
  std::uint16_t vendor;
  std::uint16_t device;
};
Ids adapter_ids(SDMDevice* device);

// The checksum of [from, to) of an image of size bytes: the two's
// complement of the sum of its little-endian words. A last word that reaches
// past to takes the bytes that follow in the image, which are written with
// it; only past the image's end does it count zeros.
std::uint32_t region_checksum(const std::uint8_t* image, int from, int to, int size);

// Region checksum rule over [from, to) of image: zero the four bytes at
// at and store the checksum of the range there.
void seal_checksum(std::uint8_t* image, int at, int from, int to, int size);

}  // namespace zvfwarea
