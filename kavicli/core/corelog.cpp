/*
 * Formats a printf-style message, cut to 511 characters, and hands it with its level to
 * OSSLogMessage.
 */
#include "core/corelog.h"

#include <cstdarg>
#include <cstdio>

#include "core/ossimpl.h"

extern "C" {

void CoreLogMessage(int level, const char* format, ...) {
  char text[512] = {0};
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  OSSLogMessage(level, text);
}

}  // extern "C"
