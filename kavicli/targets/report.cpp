/*
 * Builds the reports' lines in fixed buffers and prints them, or sends a message as an XML status
 * document when XML output is on. Functions that fill an out buffer do not get its size, so the
 * caller must supply the length the header gives.
 */
#include "targets/report.h"

#include <cstdarg>
#include <cstring>

#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "fcmodel/list/modelpred.h"

namespace zvtargets {

void label_line(const char* label, const char* format, ...) {
  char value[kLine];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(value, sizeof value, format, ap);
  va_end(ap);
  char line[kLine];
  std::snprintf(line, sizeof line, "%-*s: %s", kLabelWidth, label, value);
  tcfxPrint(line);
}

void print_line(const char* format, ...) {
  char line[kLine];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  tcfxPrint(line);
}

void dash_line(int count) {
  char line[kLine];
  // Keeps one byte for the terminator: a count of 256 or more draws 255 dashes.
  if (count >= kLine) count = kLine - 1;
  std::memset(line, '-', static_cast<std::size_t>(count));
  line[count] = '\0';
  tcfxPrint(line);
}

void shown_model(const SDMDevice* device, char* out) {
  // One byte longer than the field and zeroed, so the copy is terminated even when the model fills
  // the field.
  char raw[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(raw, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  out[0] = '\0';
  StripEndWhiteSpace(raw, out);
  // Looks for the suffix first, so a model that already contains it does not get it twice.
  if (isSUNHBA(device) && std::strstr(out, "-S") == nullptr) std::strcat(out, "-S");
}

void wwn_text(const std::uint8_t* w, char* out) {
  // Sixteen digits, seven dashes and the terminator make exactly 24 bytes.
  std::snprintf(out, 24, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

void report(const char* message) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(1, message, 0, 1, 1);
  else
    tcfxPrint(message);
}

void targets_unread_text(const SDMDevice* device, char* out) {
  std::snprintf(out, 128, "Unable to read the targets of HBA (Instance %lu)!",
                static_cast<unsigned long>(device->DeviceNumber));
}

int refuse_unread_targets(const SDMDevice* device) {
  if (!zvfcmodel::targets_unread(device)) return 0;
  char text[128];
  targets_unread_text(device, text);
  report(text);
  return kTargetsUnread;
}

void enter_pause() {
  tcfxDiagnosticsPrint("\n\t\tPress <Enter> to continue: ");
  TCFX_GetEnterKeystroke();
}

bool pause_after(int shown, int total) {
  if (shown >= total) return false;
  // With 20 items this is true at 6, 11 and 16.
  return shown == 6 || (shown > 6 && (shown - 6) % 5 == 0);
}

}  // namespace zvtargets
