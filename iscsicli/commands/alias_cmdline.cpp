// The alias option's value taken from an argument list by a caller that
// parses its own line.
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

paramEntry_t* alias_row() {
  for (int i = 0; i < kOptionSlots && paramTable[i].id != -1; ++i)
    if (paramTable[i].name != nullptr && std::strcmp(paramTable[i].name, "-AL") == 0) return &paramTable[i];
  return nullptr;
}

}  // namespace

extern "C" {

// The index names the option; its value is the next argument of the
// zero-ended list, and the index is left on the value.
ZV_API int getAliasCmdLine(int* index, char** argv) {
  if (index == nullptr || argv == nullptr || *index < 0) return TCIX_ERR_INVALID_PARAM;
  if (argv[*index] == nullptr || argv[*index + 1] == nullptr) return TCIX_ERR_INVALID_PARAM;
  ++*index;
  paramEntry_t* row = alias_row();
  if (row != nullptr && row->set != nullptr) row->set(argv[*index]);
  return TCIX_OK;
}

}  // extern "C"
