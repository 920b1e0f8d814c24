#pragma once
// The port feature commands of the second pass: -fec -ss -dport (one
// sub-option word each); -bbcr and -sfp wait for their option parsers.
#include "cli/families.h"

namespace zvcli {

int parse_port_feature_family(const CommandWord& command, bool* direct);

}  // namespace zvcli
