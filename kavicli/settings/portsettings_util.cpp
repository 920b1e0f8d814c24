/*
 * Turns printf-style text into one console line or one XML status message, and answers small
 * questions about a port: its model, number, adapter and speed. say and print both go through vsay
 * and differ only in whether XML mode may redirect the text; say_virtual is built on say.
 */
#include "settings/portsettings_util.h"

#include <cstring>

#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/list/adapterstatus.h"
#include "xml/xml.h"

namespace zvportset {

void model_of(const SDMDevice* device, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (device == nullptr) return;
  // The precision caps the read at the field's size, so a Model that fills its array without a
  // terminator is not overrun.
  std::snprintf(out, size, "%.*s", static_cast<int>(sizeof device->DeviceNodeProperty.Model),
                device->DeviceNodeProperty.Model);
}

int instance_of(const SDMDevice* device) { return device != nullptr ? static_cast<int>(device->DeviceNumber) : 0; }

namespace {
void vsay(bool xml_allowed, const char* format, va_list ap) {
  // Text beyond 511 characters is cut.
  char text[512];
  std::vsnprintf(text, sizeof text, format, ap);
  if (xml_allowed && bXmlOutPut != 0)
    XML_EmitStatusMessage(1, text, 0, 1, 1);
  else
    tcfxPrint(text);
}
}  // namespace

void say(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vsay(true, format, ap);
  va_end(ap);
}

void print(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vsay(false, format, ap);
  va_end(ap);
}

void say_virtual(const SDMDevice* device) {
  const std::uint8_t* w = device->DevicePortProperty.WWN;
  say("Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1], w[2],
      w[3], w[4], w[5], w[6], w[7]);
}

bool same_adapter(SDMDevice* a, SDMDevice* b) {
  char sa[64] = "", sb[64] = "";
  GetAdapterSerialNo(a, sa);
  GetAdapterSerialNo(b, sb);
  return striscmp(sa, sb) == 0;
}

const char* speed_text(std::uint32_t code) {
  // Codes are matched as whole values, not as a bit mask: 0x03 is Auto, not 1 and 2 Gbps together.
  switch (code) {
    case 0x01: return "1 Gbps";
    case 0x02: return "2 Gbps";
    case 0x03: return "Auto";
    case 0x04: return "4 Gbps";
    case 0x08: return "8 Gbps";
    case 0x10: return "10 Gbps";
    case 0x16: return "16 Gbps";
    case 0x20: return "20 Gbps";
    case 0x32: return "32 Gbps";
    default: return "Unknown";
  }
}

}  // namespace zvportset
