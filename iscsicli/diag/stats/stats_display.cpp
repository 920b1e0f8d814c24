// Showing a port's statistics: one labelled line per counter of the level,
// or, for the oldest chip on request, all of them on one "|" line.
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "commands/options.h"
#include "stats.h"
#include "stats_fields.h"
#include "support/tcix_log.h"
#include "tcix/engine_abi.h"
#include "zv/export.h"

using tcixstats::Field;
using tcixstats::Gen;

namespace {

// Reads eight bytes whatever the field's width, so a field passed here must be eight bytes wide.
std::uint64_t counter(const void* record, const Field& f) {
  std::uint64_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(record) + f.offset, 8);
  return v;
}

// Pads the label to 27 characters so that the colons line up.
void line(const void* record, const Field& f) {
  TCIX_LOG(TCIX_LVL_INFO, "%-27s: %" PRIu64 "\n", f.name, counter(record, f));
}

void show_level(Gen g, const void* record, int level) {
  if (record == nullptr) return;
  const auto t = tcixstats::fields(g);
  // At port level the 8242 prints from a list of indexes into the field table. That list alone
  // decides the selection and the order; the show flags are not consulted.
  if (g == Gen::k8242 && level != 0) {
    for (std::uint16_t k : tcixstats::gen2_port_order()) line(record, t[k]);
    return;
  }
  const int show = tcixstats::level_flag_show(level);
  for (const Field& f : t)
    if (f.name != nullptr && (f.flags & show) != 0) line(record, f);
}

}  // namespace

ZV_API void displayStatsForUsers(const STATISTICSISCSI* record) {
  trace_entering(__LINE__, __FILE__, __func__, "displayStatsForUsers", nullptr);
  show_level(Gen::k4010, record, 0);
}

// Joins the values in table order, so 5, 0 and 7 print as "5|0|7". A reader has only the position
// to go by, so reordering the table changes the meaning of the output.
ZV_API void displayStatsByField(const STATISTICSISCSI* record) {
  trace_entering(__LINE__, __FILE__, __func__, "displayStatsByField", nullptr);
  if (record == nullptr) return;
  TCIX_LOG(TCIX_LVL_INFO, "%s", "");
  std::string out;
  for (const Field& f : tcixstats::fields(Gen::k4010)) {
    // Unnamed fields are skipped before the separator is added, so they leave no empty column.
    if (f.name == nullptr) continue;
    if (!out.empty()) out += '|';
    // The cast prints values from 2^63 upward as negative, unlike the unsigned labelled lines: all
    // bits set gives -1.
    out += std::to_string(static_cast<std::int64_t>(counter(record, f)));
  }
  trace_LogMessage0(__LINE__, __FILE__, TCIX_LVL_INFO, "%s\n", out.c_str());
}

ZV_API void displayStatsForUsers4022(const STATISTICSISCSIEXT* record, int level) {
  trace_entering(__LINE__, __FILE__, __func__, "displayStatsForUsers4022", nullptr);
  show_level(Gen::k4022, record, level);
}

ZV_API void displayStatsForUsers4032(const STATISTICSISCSI4032* record, int level) {
  trace_entering(__LINE__, __FILE__, __func__, "displayStatsForUsers4032", nullptr);
  show_level(Gen::k4032, record, level);
}

ZV_API void displayStatsForUsers8242(const STATISTICSISCSI8242* record, int level) {
  trace_entering(__LINE__, __FILE__, __func__, "displayStatsForUsers8242", nullptr);
  show_level(Gen::k8242, record, level);
}

ZV_API int stats_displayStatsByInst(int instance, int baselineFlag, int level) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  trace_entering(__LINE__, __FILE__, __func__, "stats_displayStatsByInst", nullptr);
  trace_entering(__LINE__, __FILE__, __func__, "Entered STATS DISPLAY STATS BY INSTANCE", nullptr);
  Gen g;
  // An unknown model shows nothing and still returns 0.
  if (!tcixstats::generation_of(hba->hbaModel, &g)) return 0;
  std::vector<std::uint8_t> current(tcixstats::record_size(g), 0);
  if (tcixstats::read_current(g, instance, current.data()) != 0) return TCIX_ERR_HBA_STATISTICS;
  // Changes current in place, or leaves the absolute counters when no baseline applies. It must
  // follow the read, which has already put the fields in host order.
  if (baselineFlag == 1) tcixstats::apply_baseline(g, hba, level, current.data());
  const void* r = current.data();
  switch (g) {
    case Gen::k4010:
      // Only the value 100 selects the labelled lines; any other gives the single "|" line. The
      // other chips do not consult this option.
      if (checkFieldOutput() != 100) displayStatsByField(static_cast<const STATISTICSISCSI*>(r));
      else displayStatsForUsers(static_cast<const STATISTICSISCSI*>(r));
      break;
    case Gen::k4022: displayStatsForUsers4022(static_cast<const STATISTICSISCSIEXT*>(r), level); break;
    case Gen::k4032: displayStatsForUsers4032(static_cast<const STATISTICSISCSI4032*>(r), level); break;
    case Gen::k8242: displayStatsForUsers8242(static_cast<const STATISTICSISCSI8242*>(r), level); break;
  }
  return 0;
}

// Passes 1 so that a stored baseline is subtracted.
ZV_API int stats_display_statistics_implementation(int instance, int level) {
  return stats_displayStatsByInst(instance, 1, level);
}
