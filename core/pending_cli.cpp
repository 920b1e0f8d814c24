// Stand-ins for the engine's terminal handling and the XML reports not built
// yet; their owners replace them. Each answers failure, never success.
#include "core/pending_cli.h"

extern "C" {

// TODO(pending): the terminal handling of the command-line front end.
int getkey(void) { return -1; }
int get_terminfo(void) { return -1; }
int restore_terminfo(void) { return -1; }

// TODO(pending): the XML report output.
int XML_EmitAliasInfo(SDMDevice*, int, int) { return -1; }
int XML_EmitGetSmartSANFCStatus(SDMDevice*, std::uint8_t, int, int) { return -1; }
int XML_EmitReadAdaptersSerdesParams(SDMDevice*) { return -1; }

}  // extern "C"
