#pragma once
// The XML report output's document frame: the line writer every emitter
// writes through, the document header and closing line, the status blocks,
// the HBA and target wrappers, the version report and the list of return
// codes. Each XML_ emitter hands over to its XML_2_ twin (the second format)
// when bXmlOutPut2 is set.
#include <cstddef>
#include <cstdint>

struct SDMDevice;
struct SDMTarget;

extern "C" {

int XML_EmitMainHeader(void);
int XML_EmitMainFooter(void);
int XML_EmitStatusMessage(int status, const char* message, int reboot, int header, int footer);
int XML_EmitStatusMessageNoRebootOption(int status, const char* message, int header, int footer);
// The "Reboot" element only when reboot is 0 or 1.
int XML_EmitStatusMessageEx(int status, const char* message, int reboot, int header, int footer);
int XML_EmitErrorMessage(SDMDevice* device, SDMTarget* target, int status, const char* message, int reboot);
int XML_EmitHBAHeader(SDMDevice* device);
int XML_EmitHBAFooter(SDMDevice* device);
int XML_EmitHBAHeaderFooter(SDMDevice* device, int open, int close);
int XML_EmitTargetHeader(SDMTarget* target);
int XML_EmitTargetFooter(void);
int XML_EmitAppBuildInfo(int complete);
// One complete document; 0, 1 when the return-code file cannot be read, 115
// without memory.
int XML_DisplayAppExitCodes(int unused);

int XML_2_EmitMainHeader(void);
int XML_2_EmitMainFooter(void);
int XML_2_EmitStatusMessage(int status, const char* message, int reboot, int header, int footer);
int XML_2_EmitStatusMessageNoRebootOption(int status, const char* message, int header, int footer);
int XML_2_EmitStatusMessageEx(int status, const char* message, int reboot, int header, int footer);
int XML_2_EmitErrorMessage(SDMDevice* device, SDMTarget* target, int status, const char* message, int reboot);
int XML_2_EmitHBAHeader(SDMDevice* device);
int XML_2_EmitHBAFooter(SDMDevice* device);
int XML_2_EmitHBAHeaderFooter(SDMDevice* device, int open, int close);
int XML_2_EmitTargetHeader(SDMTarget* target);
int XML_2_EmitTargetFooter(void);
int XML_2_EmitAppBuildInfo(int complete);

}  // extern "C"

namespace zvxml {

// The longest line an emitter writes, without its line end.
inline constexpr std::size_t kLineMax = 255;

// One output line, composed from the template's own markup and the values it
// inserts. Values are escaped (& < > " ' as entities, control characters other
// than tab as "?") and, when the line would pass kLineMax, cut so that the
// markup after them (closing tags, the end of an attribute) stays whole.
// Numbers and names formatted by the template itself count as markup.
class Line {
 public:
  Line& markup(const char* text);
  Line& markupf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  Line& value(const char* text);
  // A value of at most n bytes of a fixed field, which may lack a terminator.
  Line& value(const char* text, std::size_t n);
  // Writes the line through the console output; returns its result.
  int emit();
  // The finished line, as emit writes it.
  const char* text();

 private:
  struct Part {
    std::size_t start;
    std::size_t length;
    bool is_value;
  };
  void add(const char* text, std::size_t n, bool is_value);
  char raw_[4096] = "";
  std::size_t used_ = 0;
  Part parts_[16] = {};
  std::size_t count_ = 0;
  char out_[kLineMax + 1] = "";
};

// Escapes text (at most n bytes) into out, at most size - 1 bytes, never
// splitting an entity; returns the bytes written.
std::size_t escape(const char* text, std::size_t n, char* out, std::size_t size);

// Writes one line made only of markup.
int line(const char* text);

// The date and time the library was built ("Mmm dd yyyy hh:mm:ss"): one
// stamp for the version report in every form.
const char* build_stamp();

// The display model text of a port: its model without trailing white space,
// with "-S" for a Sun-branded adapter that lacks it.
void display_model(const SDMDevice* device, char* out, std::size_t size);

// One command line's output in XML mode is one document, whatever its
// routines print: between begin_document and end_document the first markup
// line opens the document, a second header and every closing line wait for
// the end, and report lines that are not markup are kept back from the
// console until the document is open. end_document closes the document, or, when nothing opened one,
// prints the status document of the result, naming the last line kept back
// when the result is a failure. Nothing changes while bXmlOutPut is clear.
void begin_document();
void end_document(int result);

}  // namespace zvxml
