#pragma once
// The printed host topology: every interconnect element of g_ptrIEList as
// text or as XML, with the switch's own identity read over the network and
// the host's own ports and targets filled from the engine's device lists.
#include "core/fabrictopo.h"

extern "C" {

// 1: one XML document; 2: the same in the second XML format (the flag stays
// set, callers that print more afterwards restore it); else text.
void PrintInterConnectElementList(int mode);
void PrintElement(InterConnectElement* element);
// wrap non-zero frames the element as a document of its own.
void XML_PrintElement(InterConnectElement* element, int wrap);

// The code tables: the line texts of the switch ports and of the adapter
// ports (SNIA codes); "other" texts for values outside them.
const char* TopoPortStateText(unsigned code);
const char* TopoPortTypeText(unsigned code);
const char* TopoTxTypeText(unsigned code);
const char* TopoModuleTypeText(unsigned code);
const char* TopoHbaPortTypeText(unsigned code);
const char* TopoHbaPortStateText(unsigned code);
const char* TopoBeaconText(int state);

}  // extern "C"
