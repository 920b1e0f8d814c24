#include "commands/options.h"

// TODO(pending): the CHAP entry parameter table; until it arrives the table ends at its first slot.
paramEntry_t ChapParam[1] = {{-1, nullptr, nullptr, nullptr, nullptr, 5, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, -1, -1}};
