#pragma once
// What the core and the engine use of the engine's command-line front end and
// of its XML report output: the request state, the wait condition of the
// worker thread, the terminal and the XML emitters.
// TODO(pending): the terminal and the XML reports below are declared by their
// own units once built; their owners replace these.
#include <pthread.h>

#include <cstdint>

// The front end's request state and worker thread, and the XML frame, are
// built: their own headers.
#include "cli/request.h"
#include "cli/startup.h"
#include "xml/reports.h"
#include "xml/xml.h"

struct SDMDevice;

extern "C" {

// One key from standard input without echo; -1 when the terminal cannot be
// set up.
int getkey(void);
// Save and restore the terminal attributes of standard input; 0 on success.
int get_terminfo(void);
int restore_terminfo(void);

int XML_EmitAliasInfo(SDMDevice* device, int header, int portAlias);
int XML_EmitGetSmartSANFCStatus(SDMDevice* device, std::uint8_t state, int header, int footer);
int XML_EmitReadAdaptersSerdesParams(SDMDevice* device);

}  // extern "C"
