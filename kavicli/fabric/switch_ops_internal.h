#pragma once
// The switch operations' pieces that read outside input, for tests and
// fuzzing.
#include <cstdint>

#include "zsw_api.h"
#include "zsw_routeapi.h"

namespace zvfabric {

// Exactly four decimal parts of 0 to 255 and nothing after them.
bool parse_dotted_quad(const char* text, std::uint8_t (&out)[4]);

// The first link-state record, other than the switch's own, holding the
// domain ID; -1 when none does.
int find_duplicate_domain(const ZSW_LSDB_RECORD_T* records, int count, const std::uint8_t* ownName,
                          std::uint8_t domainId);

}  // namespace zvfabric
