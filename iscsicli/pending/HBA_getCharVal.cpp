#include "tcix/hbaparam.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the value text of a parameter row of the port table's prompting unit.
ZV_API int HBA_getCharVal(paramEntry_t*, void*, char* out) {
  if (out != nullptr) out[0] = '\0';
  return TCIX_ERR_NOT_SUPPORTED;
}
