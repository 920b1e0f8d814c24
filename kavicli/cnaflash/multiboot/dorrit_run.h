#pragma once
// What the Dorrit offline and online updates share: the file read, the
// adapter's layout, boot-code backup and image-status headers, the
// validation chain with its messages, and the region writers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "optrom/components.h"
#include "optrom/multiboot_versions.h"
#include "optrom/regionio.h"

struct SDMDevice;

namespace zv::multiboot::dorrit {

inline constexpr int kSequenceLength = 14;
inline constexpr int kExpectedRegions = 10;

struct Run {
  SDMDevice* device = nullptr;
  const char* who = "";
  std::string model;
  unsigned long instance = 0;
  std::string path;
  std::uint32_t chip_revision = 0;
  std::uint16_t ssdid = 0, ssvid = 0;
  std::vector<std::uint8_t> file;   // the whole file
  std::vector<std::uint8_t> image;  // the update buffer
  std::uint32_t size = 0;
  std::vector<zv::optrom::LayoutRow> layout;
  std::vector<std::uint8_t> saved_boot;  // the running set's boot code, empty when none
  // Image-status regions, [0] primary, [1] secondary: the region as read
  // (empty when absent), the mask (2 not read) and generation.
  std::vector<std::uint8_t> status[2];
  std::uint8_t mask[2] = {2, 2};
  std::uint16_t generation[2] = {0, 0};
  sHbaIdentifiers ids{};
  MultibootVersions versions{};
  int card = -1;
  std::uint32_t sequence[kSequenceLength] = {};
  // The regions of the set the update writes (set by validate()), and the
  // one of them the file or the layout cannot fill when validation refused
  // the set for that.
  std::vector<std::uint32_t> planned;
  std::uint32_t unplaced = 0;
  bool unplaced_in_layout = false;
  // A region write failed: the driver may have written part of it.
  bool write_failed = false;
  // By entry index: the boot code's region buffer with the adapter's BIOS
  // settings carried in, made before the first write.
  std::map<int, std::vector<std::uint8_t>> boot_parts;
};

const zv::optrom::LayoutRow* row_of(const Run& r, std::uint32_t code);
void print_inline(const char* text);
// Identity, chip revision, NVRAM IDs and the region order of one update.
void begin(Run& r, SDMDevice* device, const char* who, const char* path);
void fill_identity(Run& r);

// Closes the update's report with status and message, logs who's exit;
// answers status.
int finish(const char* who, int status, const std::string& message);
// Opens the update's report and refuses a missing or virtual port (through
// finish), then begin(): 0, or the refusal's status.
int start(Run& r, SDMDevice* device, const char* who, const char* path);
const char* vpd_progress(std::uint32_t code);
std::string sd_text(unsigned status);

// Opens and reads the file into r.file and sizes r.image: 0, 1, 33 or 115
// with message set.
int read_file(Run& r, std::string& message);
// The layout through GetOptionRomRegionLayout: 0 or its status, message set.
int read_layout(Run& r, std::string& message);
// The boot code of region into r.saved_boot when the layout lists it: 0,
// 36 or 115 with message set.
int save_boot(Run& r, std::uint32_t region, std::string& message);
// Both image-status regions; a secondary header that reads invalid is made
// valid in memory (its mask stays 2, its generation is taken).
void read_status(Run& r);
// Sets or clears the active bit of a status header, stores gen when given,
// recomputes its checksum.
void mark_status(std::vector<std::uint8_t>& header, bool active, const std::uint16_t* gen);

// "Validating Flash Image File... " and the chain for the regions of set;
// prints "Success" or "Failed". 0 or the status the message table keys on.
int validate(Run& r, std::uint32_t set);
// The validation status's message and the result the flow returns.
int validation_outcome(const Run& r, int status, std::string& message);

// A region writer of the stage: its progress text and failure result.
struct Writer {
  std::uint32_t code;
  const char* progress;
  int failure;
  bool revision_checked;
};
const Writer* writer_of(std::uint32_t code, bool online);

// The buffer one entry is written from: the entry at its start in a region
// of size bytes erased, the table behind boot code. 0; -1 when it does not
// fit (the file was refused for that before any write); 115 when the buffer
// cannot be had.
int region_buffer(const Run& r, const ILT_Region_t& entry, std::uint32_t code, std::uint32_t size,
                  std::vector<std::uint8_t>& out);
// Whether the entry takes part on this adapter.
bool applies(const Run& r, const ILT_Region_t* entry);

// The result of a flow whose saved boot defaults could not be kept.
inline constexpr int kDefaultsLost = 458;

// Entry index of the image when it is one of code's that the writer w puts
// in a region of size bytes: 0 with part ready to write; -1 when the entry
// is not one to write here; kDefaultsLost with "Failed" printed and message
// set when the saved boot defaults cannot be carried into it; 115 with
// message set when its buffer cannot be had.
int entry_part(const Run& r, int index, std::uint32_t code, const Writer& w, std::uint32_t size,
               std::vector<std::uint8_t>& part, std::string& message);

// The end of the region stage, whose result was status and which wrote the
// regions written, in order: a failure keeps its status, its message naming
// the regions written; otherwise 0 when every region of r.planned was
// written, else 34 with message saying how many and which. Once a write
// failed or one went through, the message says the flash may hold part of
// the new image.
int region_stage_end(const Run& r, int status, const std::vector<std::uint32_t>& written, std::string& message);
// "Flash update failed on this HBA ..." for a write's status.
std::string write_failure(const Run& r, unsigned status);
// One region write's answer sd, printed: 0 with region added to written
// (reset_left set when the driver left the reset to the user), else the
// writer's failure with message set and r.write_failed.
int region_write_outcome(Run& r, const Writer& w, std::uint32_t region, SDMGT_STATUS sd, bool& reset_left,
                         std::vector<std::uint32_t>& written, std::string& message);
// The buffer status region code is written from: its layout size erased,
// its set's rewritten header at the start. False when the layout lacks the
// region or the buffer cannot be had.
bool status_part(const Run& r, std::uint32_t code, std::vector<std::uint8_t>& part);

}  // namespace zv::multiboot::dorrit
