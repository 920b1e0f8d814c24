// The boot device report of one port.
#include "xml/bootreport.h"

#include <cstdint>

#include "core/ossimpl.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/drivertests.h"
#include "xml/xml.h"

// Writes the boot settings of one port as XML in either of two formats. The entry points check
// their pointers and hand the parameter record to first_format or second_format; the first entry
// point passes over to the second while bXmlOutPut2 is set. Both bodies open the document and HBA
// frames as asked, write the boot switches, the primary target and the alternates, and close the
// frames in reverse order. The record is only read, and the host globals decide which switches and
// targets appear.
#define ZV_WWN_FORMAT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
#define ZV_WWN_ARGS(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

namespace zvxml {
namespace {

// A name is kept one byte per 32-bit word, in the word's low byte.
struct Name {
  std::uint8_t b[8] = {};
  // Only the low byte of each word counts: 0x00000150 gives 0x50, and the higher bits are dropped.
  explicit Name(const std::int32_t (&words)[8]) {
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(words[i] & 0xFF);
  }
  Name() = default;
  // Eight zero bytes stand for no boot target; a default-built Name is in that state too.
  bool zero() const {
    for (std::uint8_t x : b)
      if (x != 0) return false;
    return true;
  }
};

// The cast to unsigned comes before the mask, so a negative field still prints within 0 to 255: -1
// gives 255, and 256 gives 0.
unsigned low_byte(std::int32_t v) { return static_cast<unsigned>(v) & 0xFFu; }

bool ia64_host() { return g_bIsIA64Host != 0 || g_MacOSXi386 != 0; }

void boot_param(const HBAParameters& p) {
  // These hosts show the two selective switches; the others show the single selectable-boot switch
  // in their place.
  if (ia64_host())
    Line()
        .markupf("\t\t<BootParam EnableSelectiveLogin=\"%u\" EnableSelectiveLUN=\"%u\" />",
                 static_cast<unsigned>(p.EnableSelectiveLogin), static_cast<unsigned>(p.EnableSelectiveLUN))
        .emit();
  else
    Line().markupf("\t\t<BootParam EnableSelectableBoot=\"%u\" />", static_cast<unsigned>(p.EnableSelectableBoot)).emit();
}

void alternate(const char* element, const std::int32_t (&name)[8], std::int32_t lun) {
  const Name n(name);
  Line()
      .markupf("\t\t<%s TargetWWPN=\"" ZV_WWN_FORMAT "\" LUNID=\"%u\"  />", element, ZV_WWN_ARGS(n.b), low_byte(lun))
      .emit();
}

// The three alternate boot targets, as the text report shows them beside the
// primary one (an IA-64 host's NVRAM keeps none).
void alternates(const HBAParameters& p) {
  if (ia64_host()) return;
  alternate("Alt1BootDevice", p.Alt1BootPortName, p.Alt1BootLunNumber);
  alternate("Alt2BootDevice", p.Alt2BootPortName, p.Alt2BootLunNumber);
  alternate("Alt3BootDevice", p.Alt3BootPortName, p.Alt3BootLunNumber);
}

// A whole document ends with the report's status.
void close_document(int complete, bool second) {
  // With complete at 0 the report is a fragment of a larger document, so no status is written
  // here.
  if (complete == 0) return;
  second ? XML_2_EmitStatusMessage(0, nullptr, 0, 0, 1) : XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
}

void first_format(SDMDevice* device, const HBAParameters& p, int complete, int hbaWrapper) {
  if (complete != 0) XML_EmitMainHeader();
  if (hbaWrapper != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
  // The test for a missing target works on the masked bytes, so words with only high bits set
  // count as zero.
  const Name port(p.BootPortName);
  // Without a boot target both names show as zeros.
  const Name node = port.zero() ? Name() : Name(p.BootNodeName);
  boot_param(p);
  Line()
      .markupf("\t\t<BootDevice TargetWWNN=\"" ZV_WWN_FORMAT "\" TargetWWPN=\"" ZV_WWN_FORMAT "\" LUNID=\"%u\" />",
               ZV_WWN_ARGS(node.b), ZV_WWN_ARGS(port.b), low_byte(p.BootLunNumber))
      .emit();
  alternates(p);
  if (hbaWrapper != 0) line("\t</HBA>");
  close_document(complete, false);
}

void second_format(SDMDevice* device, const HBAParameters& p, int complete, int hbaWrapper) {
  if (complete != 0) XML_2_EmitMainHeader();
  if (hbaWrapper != 0) XML_2_EmitHBAHeaderFooter(device, 1, 0);
  line("<BootDeviceInfo>");
  boot_param(p);
  const Name port(p.BootPortName);
  // This format gives the port name without the node name; an unset target still writes the
  // element, with zeros.
  Line()
      .markupf(port.zero() ? "\t\t<BootDevice TargetWWPN=\"" ZV_WWN_FORMAT "\" LUNID=\"%u\" />"
                           : "\t\t<BootDevice TargetWWPN=\"" ZV_WWN_FORMAT "\" LUNID=\"%u\"  />",
               ZV_WWN_ARGS(port.b), low_byte(p.BootLunNumber))
      .emit();
  alternates(p);
  line("</BootDeviceInfo>");
  if (hbaWrapper != 0) line("\t</HBA>");
  close_document(complete, true);
}

}  // namespace
}  // namespace zvxml

extern "C" {

void XML_PrintBootDeviceInfo(SDMDevice* device, HBAParameters* params, int selector, int complete, int hbaWrapper) {
  // The switch can come before the null check because the second entry point makes the same check
  // itself.
  if (bXmlOutPut2) return XML_2_PrintBootDeviceInfo(device, params, selector, complete, hbaWrapper);
  if (device == nullptr || params == nullptr) return;
  zvxml::first_format(device, *params, complete, hbaWrapper);
}

void XML_2_PrintBootDeviceInfo(SDMDevice* device, HBAParameters* params, int, int complete, int hbaWrapper) {
  if (device == nullptr || params == nullptr) return;
  zvxml::second_format(device, *params, complete, hbaWrapper);
}

}  // extern "C"
