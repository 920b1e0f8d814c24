#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): the interactive pick of a port's target (target dialogs)
int HBATGT_readUserTGT(int* target, int, hbaEntry_t*, int, int) {
  if (target != nullptr) *target = -1;
  return TCIX_ERR_NOT_SUPPORTED;
}
