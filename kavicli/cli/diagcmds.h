#pragma once
// The diagnostics, statistics, beacon and temperature commands of the second
// pass: -kl -kr -fcp -ctp -ftr -fcep -gs -ls -a -tb -tr -tm.
#include "cli/families.h"

namespace zvcli {

int parse_diagnostics_family(const CommandWord& command, bool* direct);

}  // namespace zvcli
