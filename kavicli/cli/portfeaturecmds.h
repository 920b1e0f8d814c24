#pragma once
// The port feature commands of the second pass: -fec -bbcr -ss -dport (one
// sub-option word each) and -sfp (the EDC chip's option pairs).
#include "cli/families.h"

namespace zvcli {

int parse_port_feature_family(const CommandWord& command, bool* direct);

}  // namespace zvcli
