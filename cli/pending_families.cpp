// Stand-ins of the command families not built yet: a command of such a
// family is parsed as far as its flag and answered as disabled.
#include "cli/clprocessor.h"
#include "cli/families.h"

namespace zvcli {

// TODO(pending): the argument parsers of the command families.
int pending_parse_branch(const CommandWord& command, bool* direct) {
  *command.flag = 1;
  *direct = true;
  return 136;
}

// TODO(pending): the dispatch of the request families.
int pending_dispatch_branch(int) { return unserved_operation(false); }

}  // namespace zvcli
