#pragma once
// One table of fields per statistics record: where each value lies, how wide
// it is, whether the device delivers it byte-reversed, and at which level it
// is shown and compared. Byte fixing, comparison, subtraction and the
// printers all walk these tables, so an offset is written down once.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tcixstats {

enum FieldFlag : std::uint8_t {
  kReversed = 1,
  kShow0 = 2,  // shown at adapter level
  kShow1 = 4,  // shown at port level
  kCmp0 = 8,   // compared and subtracted at adapter level
  kCmp1 = 16,  // ... at port level
};

struct Field {
  const char* name;  // nullptr: a value that is never shown
  std::uint16_t offset;
  std::uint8_t width;  // 4 or 8
  std::uint8_t flags;
};

enum class Gen { k4010, k4022, k4032, k8242 };

std::span<const Field> fields(Gen g);
std::size_t record_size(Gen g);

// The port level's display order of the second generation, as indexes into
// its table (its MAC counters are not shown in record order).
std::span<const std::uint16_t> gen2_port_order();

inline int level_flag_show(int level) { return level == 0 ? kShow0 : kShow1; }
inline int level_flag_cmp(int level) { return level == 0 ? kCmp0 : kCmp1; }

}  // namespace tcixstats

struct hbaEntry_t;

namespace tcixstats {

// The generation of a port model; false for a model without statistics.
bool generation_of(std::uint32_t model, Gen* g);
int read_current(Gen g, int instance, void* record);
// The compared-field flag of a generation at a level.
int compared_flag(Gen g, int level);
void apply_baseline(Gen g, const hbaEntry_t* hba, int level, void* current);

}  // namespace tcixstats
