// Stand-ins for the command framework's services the other support
// libraries call; the framework's own units replace them.
#include "tcix/tcix_peers.h"
#include "zv/export.h"

// TODO(pending): the typed parameter engine's interactive-mode test (option
// -U of the option table); until then the engine is never in its menus.
ZV_API int in_interactive_mode(void) { return 0; }
