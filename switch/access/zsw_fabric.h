#pragma once
// Helpers the fabric services share: paged name lists and speed lists of
// text-attribute switches.
#include <functional>

#include "zsw_api.h"
#include "zsw_connection.h"

// Most records any fabric walk returns: a switch that keeps sending new
// entries must not keep a caller reading for ever.
constexpr int kZswFabricWalkLimit = 16384;

// A paged list: firstPage is read, then nextPage (a format with one %s for
// the page's last name) until a page is empty. Each name of a page (names
// separated by commas, empty ones skipped) goes to take; its failure ends the
// walk. A page repeating a name already returned ends it with 1, more than
// kZswFabricWalkLimit names with 38, and a last name that cannot go back into
// a command as one field (a separator, a line end or a dot in it) with 38.
ZSW_RESULT_T zsw_fabricWalkPages(ZSW_CONNECTION_T* connection, const char* firstPage, const char* nextPage,
                                 const std::function<ZSW_RESULT_T(const char* name)>& take);

// The names of one page as the walk splits them: calls take for each and
// answers the number taken (stops at the first failure, left in *rc).
int zsw_fabricSplitPage(char* page, const std::function<ZSW_RESULT_T(const char* name)>& take, ZSW_RESULT_T* rc);

// A comma-separated speed list: at most capacity speeds through the SML
// speed converter, one blank after a comma dropped. Answers the number kept.
int zsw_fabricReadSpeeds(const char* text, ZSW_LINKSPEED_T* speeds, int capacity);
