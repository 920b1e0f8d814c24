#pragma once
// What the update flows share: the adapter identity their checks use, the
// message line they print or hand to the XML report, whole files read into
// core-allocated buffers, and the per-folder seams.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/textfiles.h"
#include "fcmodel/devicedb.h"
#include "optrom/ilt.h"

namespace zv::optrom {

// The subsystem device and vendor IDs decoded from the port's current NVRAM
// image (variables 128 and 127).
struct SubsystemIds {
  std::uint16_t ssdid = 0;
  std::uint16_t ssvid = 0;
};
SubsystemIds nvram_ids(SDMDevice* device);

// "KXC%04X" and "%04X" of a device ID, with the "s" form for the board with
// SSDID 0x0170 and SSVID 0x1028; both cut to 7 characters.
struct TypeTexts {
  char long_type[8] = "";
  char short_type[8] = "";
};
TypeTexts type_texts(std::uint16_t device_id, std::uint16_t ssdid, std::uint16_t ssvid);

// The model as messages show it: trailing blanks removed, "-S" for the
// adapters built for that platform.
std::string model_of(const SDMDevice* device);

// A formatted message line of at most 511 characters.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, std::va_list args);
// The virtual-port refusal with the port's name.
std::string virtual_port_text(const char* fmt, const SDMDevice* device);

// The console line, unless the XML report is on.
void print_text(const std::string& line);

struct CoreFreeDeleter {
  void operator()(void* p) const;
};
using CoreBlock = std::unique_ptr<std::uint8_t, CoreFreeDeleter>;
// A zero-filled block of the core allocator; null when none is left or the
// size is 0 or beyond what it takes.
CoreBlock core_block(std::size_t size);

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// No family's flash holds more than this: a larger file is no image for any
// of them.
inline constexpr std::size_t kLargestFlashImage = 0x400000;

// What reading an image file found.
enum class ImageRead { ok, cannot_open, corrupted, too_large, no_memory };

// The image file whole, when it is a regular file of at most `largest`
// bytes. A larger one is refused before a byte of it is read, and a FIFO or
// device is never opened. While an ImageFileScope lives, a file read once
// is handed out again from memory.
ImageRead read_image_file(const char* path, std::size_t largest, std::vector<std::uint8_t>& out);

// Held by a walk over every adapter: each image, data or settings file is
// then read once, however many ports the walk serves.
using ImageFileScope = zvcore::FileReadScope;

// Said after a flash write that failed once writing began: the driver may
// have written part of the region before it failed, or earlier regions of
// the image went through.
inline constexpr char kPartImage[] = " The flash of this HBA may hold part of the new image.";
// kPartImage when `partly`, else nothing: for the end of a failure message.
inline const char* part_image(bool partly) { return partly ? kPartImage : ""; }

// The whole file of a multi-region update of the port: 0, or the refusal's
// status with its message: 1 cannot be opened, 32 larger than any family's
// flash, 33 empty or not read whole, 115 no memory.
int read_flash_image(const char* path, const SDMDevice* device, std::vector<std::uint8_t>& out,
                     std::string& message);

// The whole plan of a multi-region update, checked against the file's
// table and the adapter's layout before the first write: for each region
// of the write order, the entries of the table that its writer takes. A
// region with two of them, or with one the layout has no room for, or with
// none where the family requires one, cannot be written as the file asks;
// finding it only after earlier regions were written leaves the adapter
// with part of the new image.
enum class PlanFault { none, no_entry, doubled, not_in_layout };
struct PlanCheck {
  PlanFault fault = PlanFault::none;
  std::uint32_t region = 0;
};
// takes(entry, code): the entry is one the writer of code writes on this
// adapter. in_layout(code): the adapter's layout has the region. required
// (code): the family's update needs an entry for the region.
PlanCheck check_plan(const std::uint8_t* image, std::uint32_t size, const std::vector<std::uint32_t>& order,
                     const std::function<bool(const ILT_Region_t&, std::uint32_t)>& takes,
                     const std::function<bool(std::uint32_t)>& in_layout,
                     const std::function<bool(std::uint32_t)>& required);
// The refusal of a plan that cannot be carried out whole.
std::string plan_refusal(const PlanCheck& plan, unsigned long instance);

// The ports whose adapter update failed during one walk over every adapter.
// A port that is flashed through one of them has nothing of its own to
// tell: its adapter's failure was told once, and "already at the latest
// version" would be untrue.
class FailedFlashPorts {
 public:
  // The port the walk updated, with the all-ports switch it was updated
  // with: the update went through the port that carries the flash.
  void add(SDMDevice* port, int allPorts);
  bool flashed_through_failed(SDMDevice* port) const;

 private:
  std::vector<const SDMDevice*> failed_;
};

// Nonzero when the port is a virtual port or an FCoE port.
bool is_virtual(SDMDevice* device);
bool is_fcoe(SDMDevice* device);

// The hardware port number of the port on its adapter, 1 for the first.
int hardware_port(SDMDevice* device);

// The host is an IA-64 system.
bool ia64_host();

}  // namespace zv::optrom
