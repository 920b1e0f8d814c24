#pragma once
// The engine's address checks and texts the port displays and parsers use:
// dotted IPv4 and IPv6 texts to 16 bytes, the checks' message buffer, and
// the compact IPv6 text (longest zero run as "::"), from the engine's
// address-text unit.
#include "diag/addrtext/addrtext.h"
