// The XML document frame: line writer, header and closing line, status
// blocks, HBA and target wrappers, version report and return-code list.
#include "xml/xml.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/lines.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"

namespace zvxml {

namespace {

constexpr const char* kAppName = "Zelvor FCAPI";
constexpr const char* kAppDescription = "Zelvor FC/FCoE Common Library";
constexpr const char* kBuildType = "Release";
constexpr int kMajor = 2;
constexpr int kMinor = 2;
constexpr int kSub = 0;
constexpr int kBuild = 0;
constexpr const char* kSuffix = "";
constexpr const char* kXml2Version = "2.0";
// Eight hex pairs joined by dashes; ZV_WWN_ARGS supplies exactly the eight arguments the format
// needs. The macro evaluates its argument eight times, so pass a plain pointer.
#define ZV_WWN_FORMAT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
#define ZV_WWN_ARGS(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

// Null means the character needs no entity and the caller keeps its own form. Both kinds of quote
// are covered, so an escaped value can stand inside an attribute as well as in element text.
const char* entity(unsigned char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return nullptr;
  }
}

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts text (at most n bytes), with its code point; 0 when there is none.
std::size_t utf8_sequence(const unsigned char* text, std::size_t n, std::uint32_t* code) {
  const unsigned char lead = text[0];
  std::size_t length = 0;
  std::uint32_t value = 0;
  // The lead byte fixes the length and gives the top bits. 0xC0 and 0xC1 could only start overlong
  // forms, and 0xF5 and above would pass 0x10FFFF, so they fall through to 0 with the stray
  // continuation bytes 0x80 to 0xBF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  // Tested before any continuation byte is read: a sequence cut off by the end of the data is not
  // a character.
  if (length > n) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0u) != 0x80u) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (text[i] & 0x3Fu);
  }
  // Overlong forms, surrogates and values past the last code point are no
  // characters.
  const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length. E0 80 80 decodes to 0, below the 0x800 that three bytes must
  // reach, and is refused.
  if (value < least[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  *code = value;
  return length;
}

}  // namespace

// Writes at most size - 1 characters and a terminator, and returns the count without the
// terminator. Input ends at n bytes or at a zero byte, whichever comes first; a null text gives an
// empty string.
std::size_t escape(const char* text, std::size_t n, char* out, std::size_t size) {
  if (size == 0) return 0;
  std::size_t w = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; text != nullptr && i < n && text[i] != '\0'; ++i) {
    const unsigned char c = bytes[i];
    char one[16] = {static_cast<char>(c), '\0'};
    // XML 1.0 has no place for these, not even as references.
    if (c < 0x20 && c != '\t') one[0] = '?';
    // The document is declared ISO-8859-1: a UTF-8 character of that set is
    // its one byte, any other a character reference. A byte that starts no
    // UTF-8 character is taken as the ISO-8859-1 character it is.
    std::uint32_t code = 0;
    // The decoder cannot run past a terminator inside the n bytes, because a zero byte fails its
    // continuation test. C3 A9 becomes the single byte E9, while E2 82 AC is 0x20AC and becomes
    // "&#8364;".
    if (const std::size_t length = c >= 0x80 ? utf8_sequence(bytes + i, n - i, &code) : 0; length != 0) {
      if (code <= 0xFF)
        one[0] = static_cast<char>(code);
      else
        std::snprintf(one, sizeof one, "&#%u;", static_cast<unsigned>(code));
      // The loop's own increment takes the last byte of the sequence, so only length - 1 are
      // skipped here.
      i += length - 1;
    }
    // The lookup uses the original byte. Control characters and bytes from 0x80 up have no entity,
    // so the replacement prepared in one is kept for them.
    const char* piece = entity(c);
    if (piece == nullptr) piece = one;
    const std::size_t len = std::strlen(piece);
    // A piece goes in whole or not at all, so an entity or reference is never cut in half: with
    // four bytes left, "&amp;" does not fit. Stopping here also keeps a later, shorter character
    // from slipping in after the gap.
    if (w + len > size - 1) break;
    std::memcpy(out + w, piece, len);
    w += len;
  }
  out[w] = '\0';
  return w;
}

// Stores the text raw and notes whether it is a value; escaping waits until text(), when the
// length of all the markup is known. Parts beyond the table are dropped, and text beyond the raw
// buffer is cut.
void Line::add(const char* text, std::size_t n, bool is_value) {
  if (count_ == sizeof parts_ / sizeof parts_[0]) return;
  const std::size_t room = sizeof raw_ - 1 - used_;
  if (n > room) n = room;
  std::memcpy(raw_ + used_, text, n);
  parts_[count_++] = Part{used_, n, is_value};
  used_ += n;
  raw_[used_] = '\0';
}

Line& Line::markup(const char* text) {
  if (text != nullptr) add(text, std::strlen(text), false);
  return *this;
}

// The result counts as markup and is not escaped, so text that may hold XML characters belongs in
// value() instead.
Line& Line::markupf(const char* format, ...) {
  char buf[kLineMax + 1];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  // When the output was cut, n is the length it would have had, so the length is measured from the
  // buffer itself. A formatting error gives a negative n and adds nothing.
  if (n > 0) add(buf, std::strlen(buf), false);
  return *this;
}

Line& Line::value(const char* text) { return value(text, text != nullptr ? std::strlen(text) : 0); }

// n is an upper bound: a field without a terminator is read for n bytes at most, and a zero byte
// within them ends the value.
Line& Line::value(const char* text, std::size_t n) {
  if (text != nullptr) add(text, strnlen(text, n), true);
  return *this;
}

// Builds the line in two passes, so that long values are shortened before any markup is and the
// closing quotes and tags survive. With 40 bytes of markup, the values share kLineMax - 40 bytes,
// counted after escaping. The result points into this Line and lasts only as long as it does.
const char* Line::text() {
  std::size_t markup_length = 0;
  for (std::size_t i = 0; i < count_; ++i)
    if (!parts_[i].is_value) markup_length += parts_[i].length;
  // Values share what the markup leaves, in their order on the line.
  std::size_t budget = markup_length < kLineMax ? kLineMax - markup_length : 0;
  std::size_t w = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    const Part& p = parts_[i];
    if (p.is_value) {
      // The extra byte is for the terminator escape() writes; it is not counted in n, so the next
      // part overwrites it. Since n never exceeds budget, the subtraction below cannot wrap.
      const std::size_t n = escape(raw_ + p.start, p.length, out_ + w, budget + 1);
      w += n;
      budget -= n;
    } else {
      std::size_t n = p.length;
      // Takes effect only when the markup alone is longer than kLineMax; otherwise the value
      // budget has already kept the sum within it.
      if (w + n > kLineMax) n = kLineMax - w;
      std::memcpy(out_ + w, raw_ + p.start, n);
      w += n;
    }
  }
  out_[w] = '\0';
  return out_;
}

int Line::emit() { return tcfxPrint(text()); }

namespace {

// State of the one document open between begin_document() and end_document(). opened says the
// header is out, kept holds the last non-blank line held back before that, and previous is the
// line taker to put back at the end.
struct DocumentFrame {
  bool active = false;
  bool opened = false;
  std::string kept;
  zvcore::ConsoleLineTaker previous = nullptr;
};
DocumentFrame g_frame;

// bXmlOutPut is read at each call, so switching XML output on after begin_document() still takes
// effect.
bool framing() { return g_frame.active && bXmlOutPut != 0; }

// Only spaces and tabs are skipped: text that starts with a line break is not taken as markup,
// even if a tag follows.
bool is_markup(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return *text == '<';
}

// Inside the document every line goes out as it is (an element's attributes
// may continue on lines of their own); before it, markup opens it.
bool take_console_line(const char* text) {
  // Returning false lets the line go out; true means it was held back here.
  if (!framing() || g_frame.opened) return false;
  if (is_markup(text)) {
    // The header sets opened before it prints, so header lines that come back through this
    // function pass at the first test instead of opening the document again.
    XML_EmitMainHeader();
    return false;
  }
  // A blank line or line break is kept back too, but never stands for the
  // report's last line.
  if (text[std::strspn(text, " \t\r\n")] == '\0') return true;
  // Each held line replaces the one before, leaving the last one for end_document() to use as the
  // error text.
  g_frame.kept = text;
  TCLILogMessage(100, "XML output: kept back \"%s\"", text);
  return true;
}

}  // namespace

// The frame must be active before the first line is printed, and each call starts from a clean
// state with nothing held back from an earlier document.
void begin_document() {
  g_frame = DocumentFrame{};
  g_frame.active = true;
  g_frame.previous = zvcore::set_console_line_taker(take_console_line);
}

void end_document(int result) {
  if (!g_frame.active) return;
  if (bXmlOutPut != 0) {
    // No markup was printed, so the status block becomes the whole report. Result 8 after a held
    // line gives status 1 with that line as ErrorMsg; result 0 gives status 0 and no message, even
    // if a line was held.
    if (!g_frame.opened)
      XML_EmitStatusMessage(result == 0 ? 0 : 1, result == 0 || g_frame.kept.empty() ? nullptr : g_frame.kept.c_str(),
                            0, 1, 0);
    // Must come before the footer call: the footer functions write nothing while the frame is
    // active, and the root element would stay open.
    g_frame.active = false;
    XML_EmitMainFooter();
  }
  // Restored even when XML output is off, since begin_document() installs the taker either way.
  zvcore::set_console_line_taker(g_frame.previous);
  g_frame = DocumentFrame{};
}

// The text goes out unescaped, so pass only finished markup.
int line(const char* text) { return Line().markup(text).emit(); }

// The macros expand when this source file is compiled, so the stamp does not move when only other
// files are rebuilt.
const char* build_stamp() { return __DATE__ " " __TIME__; }

void display_model(const SDMDevice* device, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (device == nullptr) return;
  // One byte longer than the property field, so a model name that fills the field still ends in a
  // zero.
  char model[sizeof device->DeviceNodeProperty.Model + 1] = {0};
  std::memcpy(model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  // Room for the longest suffix StripEndWhiteSpace may add, and ours.
  char stripped[sizeof model + 16] = {0};
  // A failed strip leaves an empty name rather than whatever was written before the failure.
  if (StripEndWhiteSpace(model, stripped) != 0) stripped[0] = '\0';
  // The search keeps the suffix from being added to a name that already contains it.
  if (isSUNHBA(device) && std::strstr(stripped, "-S") == nullptr) std::strcat(stripped, "-S");
  std::snprintf(out, size, "%s", stripped);
}

namespace {

// Shared by all the status functions. header and footer decide whether the block also opens and
// closes the document; a null message leaves ErrorMsg out, while an empty one still writes the
// element.
int status_block(int status, const char* message, int reboot, bool with_reboot, int header, int footer,
                 bool second) {
  if (header != 0) second ? XML_2_EmitMainHeader() : XML_EmitMainHeader();
  Line().markupf("    <Status> %d </Status>", status).emit();
  if (message != nullptr) Line().markup("    <ErrorMsg> ").value(message).markup(" </ErrorMsg>").emit();
  if (with_reboot) Line().markupf("    <Reboot> %d </Reboot>", reboot).emit();
  if (footer != 0) second ? XML_2_EmitMainFooter() : XML_EmitMainFooter();
  return 0;
}

// Writes one self-closing element. spaced marks the form used by hba_header(): in the first format
// it only widens the gap between the names, in the second it also lets a virtual port be shown as
// such.
void hba_element(const SDMDevice* d, const char* indent, bool second, bool spaced) {
  const std::uint8_t* wwnn = d->DeviceNodeProperty.WWN;
  const std::uint8_t* wwpn = d->DevicePortProperty.WWN;
  if (!second) {
    Line()
        .markupf(spaced ? "%s<HBA Port=\"%u\" WWNN=\"" ZV_WWN_FORMAT "\"         WWPN=\"" ZV_WWN_FORMAT "\" />"
                        : "%s<HBA Port=\"%u\" WWNN=\"" ZV_WWN_FORMAT "\" WWPN=\"" ZV_WWN_FORMAT "\" />",
                 indent, d->DeviceNumber, ZV_WWN_ARGS(wwnn), ZV_WWN_ARGS(wwpn))
        .emit();
    return;
  }
  char model[64];
  display_model(d, model, sizeof model);
  const bool virtual_port = spaced && isVirtualPortHBA(d);
  // The number's meaning follows the attribute name chosen below: NumberOfPorts from the node
  // record under VirtualPort, the port index under HBAPort.
  const int port = virtual_port ? d->DeviceNodeProperty.NumberOfPorts : GetPortIndex(d);
  Line()
      .markupf("%s<HBA Instance=\"%u\" HBAModel=\"", indent, d->DeviceNumber)
      .value(model)
      .markupf("\" %s=\"%d\" WWNN=\"" ZV_WWN_FORMAT "\" WWPN=\"" ZV_WWN_FORMAT "\" />",
               virtual_port ? "VirtualPort" : "HBAPort", port, ZV_WWN_ARGS(wwnn), ZV_WWN_ARGS(wwpn))
      .emit();
}

// The wrapper stays open for the caller's report and needs the matching footer. The port's own
// element has the same name but closes itself.
int hba_header(SDMDevice* device, bool second) {
  line("     <HBA> ");
  if (device != nullptr) hba_element(device, "        ", second, true);
  return 0;
}

// open and close are independent: a report calls with (1, 0) before its content and (0, 1) after
// it. A device that is not null writes its element in either call, so pass null for the closing
// tag alone, as close_document() in vpd.cpp does.
int hba_header_footer(SDMDevice* device, int open, int close, bool second) {
  if (open != 0) line("\t<HBA>");
  if (device != nullptr) hba_element(device, "\t", second, false);
  if (close != 0) line("\t</HBA>");
  return 0;
}

// Leaves Target open for the caller to close. A null target still opens the wrapper, without
// names.
int target_header(SDMTarget* target) {
  line("\t<Target>");
  if (target != nullptr) {
    const std::uint8_t* n = target->DiscTargetProperty.NodeWWN;
    const std::uint8_t* p = target->DiscTargetProperty.PortWWN;
    Line().markupf("\t\t<WWNN>" ZV_WWN_FORMAT "</WWNN>", ZV_WWN_ARGS(n)).emit();
    Line().markupf("\t\t<WWPN>" ZV_WWN_FORMAT "</WWPN>", ZV_WWN_ARGS(p)).emit();
  }
  return 0;
}

// A complete document around one status block, which is written without header or footer because
// both are emitted here. The format follows the second argument, as a caller may ask for the
// second format without bXmlOutPut2 being set.
int error_message(SDMDevice* device, SDMTarget* target, int status, const char* message, int reboot, bool second) {
  if (second) {
    XML_2_EmitMainHeader();
    XML_2_EmitHBAHeaderFooter(device, 1, 0);
  } else {
    XML_EmitMainHeader();
    XML_EmitHBAHeaderFooter(device, 1, 0);
  }
  target_header(target);
  status_block(status, message, reboot, true, 0, 0, second);
  line("\t</Target>");
  if (second) {
    XML_2_EmitHBAHeaderFooter(device, 0, 1);
    XML_2_EmitMainFooter();
  } else {
    XML_EmitHBAHeaderFooter(device, 0, 1);
    XML_EmitMainFooter();
  }
  return 0;
}

// With complete 0 only the VersionInfo element is written, for use inside a document that is
// already open; otherwise the header comes first and a status block with footer ends it.
int app_build_info(int complete, bool second) {
  if (complete != 0) second ? XML_2_EmitMainHeader() : XML_EmitMainHeader();
  line("    <VersionInfo>");
  Line().markup("\t<Name>").value(kAppName).markup("</Name>").emit();
  Line().markupf("\t<Version>v%d.%d.%d Build %d ", kMajor, kMinor, kSub, kBuild).value(kSuffix).markup("</Version>").emit();
  Line().markup("\t<Desc>").value(kAppDescription).markup("</Desc>").emit();
  Line().markup("\t<BuildType>").value(kBuildType).markup("</BuildType>").emit();
  Line().markup("\t<BuildDate>").value(build_stamp()).markup("</BuildDate>").emit();
  line("    </VersionInfo>");
  if (complete != 0) status_block(0, nullptr, 0, true, 0, 1, second);
  return 0;
}

// Trims white space at both ends of text in place.
char* trim(char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\v' || *text == '\f') ++text;
  std::size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\v' || text[n - 1] == '\f'))
    text[--n] = '\0';
  // Points into the same buffer, past the leading blanks, so callers must use this result and not
  // the pointer they passed.
  return text;
}

bool is_separator(char c) { return c == '=' || c == ',' || c == '\r' || c == '\n'; }

// The next field of line at *pos (runs of separators count as one); null at
// the end. The field is terminated in place.
char* next_field(char* line, std::size_t* pos) {
  std::size_t i = *pos;
  while (line[i] != '\0' && is_separator(line[i])) ++i;
  if (line[i] == '\0') {
    *pos = i;
    return nullptr;
  }
  char* start = line + i;
  while (line[i] != '\0' && !is_separator(line[i])) ++i;
  // The terminator replaces the separator and the index moves past it. At the end of the line the
  // index stays on the zero byte, so the next call returns null.
  if (line[i] != '\0') line[i++] = '\0';
  *pos = i;
  return start;
}

// Text without a leading number gives 0. The clamps matter where long is wider than int; the lower
// bound is written as a subtraction because its magnitude does not fit a 32-bit long.
int return_code(const char* field) {
  const long value = std::strtol(field, nullptr, 10);
  if (value > 0x7fffffffL) return 0x7fffffff;
  if (value < -0x7fffffffL - 1) return -0x7fffffff - 1;
  return static_cast<int>(value);
}

// name and description are the caller's buffers and must hold 256 bytes each. A line such as
// "5=NAME,Some text" gives Number 5, Name NAME and Description "Some text".
void return_code_lines(std::FILE* file, char* name, char* description) {
  // The rest of a line longer than the buffer is dropped, never read as a
  // code line of its own.
  char buffer[256];
  while (zvcore::read_line(file, buffer, sizeof buffer)) {
    char* text = buffer;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n' || *text == '\v' || *text == '\f') ++text;
    // Blank lines and those starting with '#' or '-' are skipped, so a line cannot begin with a
    // negative code.
    if (*text == '\0' || *text == '#' || *text == '-') continue;
    // Cleared for each line, so that one with only a code does not repeat the name and description
    // of the line before.
    std::memset(name, 0, 256);
    std::memset(description, 0, 256);
    std::size_t pos = 0;
    char* field = next_field(text, &pos);
    // A line made of separators alone, such as "=,", has no field and writes nothing.
    if (field == nullptr) continue;
    const int code = return_code(field);
    if ((field = next_field(text, &pos)) != nullptr) std::snprintf(name, 256, "%s", trim(field));
    while ((field = next_field(text, &pos)) != nullptr) std::snprintf(description, 256, "%s", trim(field));
    Line()
        .markupf("\t\t<ReturnCode Number=\"%d\" Name=\"", code)
        .value(name)
        .markup("\"  Description=\"")
        .value(description)
        .markup("\"/>")
        .emit();
  }
}

}  // namespace
}  // namespace zvxml

using zvxml::line;
using zvxml::Line;

extern "C" {

// As with the other XML_ functions that have an XML_2_ twin, bXmlOutPut2 hands the call over
// before anything is written; the twins never look at that flag.
int XML_EmitMainHeader(void) {
  if (bXmlOutPut2) return XML_2_EmitMainHeader();
  if (zvxml::framing()) {
    // Within a framed document the first header wins and later ones are ignored, so reports that
    // each emit a header can follow one another. Without a frame, each call writes one.
    if (zvxml::g_frame.opened) return 0;
    zvxml::g_frame.opened = true;
  }
  line("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  line("<Zelvor>");
  Line().markup("    <AppName>").value(zvxml::kAppName).markup("</AppName>").emit();
  // The version's closing tag begins the next line.
  Line()
      .markupf("    <AppVersion>v%d.%d.%d Build %d ", zvxml::kMajor, zvxml::kMinor, zvxml::kSub, zvxml::kBuild)
      .value(zvxml::kSuffix)
      .markup("\n</AppVersion>")
      .emit();
  return 0;
}

int XML_2_EmitMainHeader(void) {
  if (zvxml::framing()) {
    if (zvxml::g_frame.opened) return 0;
    zvxml::g_frame.opened = true;
  }
  line("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  line("<Zelvor>");
  Line().markup("    <AppName>").value(zvxml::kAppName).markup("</AppName>").emit();
  Line()
      .markupf("    <AppVersion>v%d.%d.%d Build %d ", zvxml::kMajor, zvxml::kMinor, zvxml::kSub, zvxml::kBuild)
      .value(zvxml::kSuffix)
      .markup("</AppVersion>")
      .emit();
  // Besides this element, the second format differs in closing AppVersion on its own line.
  Line().markup("    <AppXmlVersion>").value(zvxml::kXml2Version).markup("</AppXmlVersion>").emit();
  return 0;
}

int XML_EmitMainFooter(void) {
  if (bXmlOutPut2) return XML_2_EmitMainFooter();
  // Reports may ask for a footer while more output is still to come; within a frame only
  // end_document() closes the root element.
  if (zvxml::framing()) return 0;
  // The comma drops the print result: the footer reports 0 whatever the console returns.
  return line("</Zelvor>"), 0;
}

int XML_2_EmitMainFooter(void) {
  if (zvxml::framing()) return 0;
  return line("</Zelvor>"), 0;
}

int XML_EmitStatusMessage(int status, const char* message, int reboot, int header, int footer) {
  if (bXmlOutPut2) return XML_2_EmitStatusMessage(status, message, reboot, header, footer);
  return zvxml::status_block(status, message, reboot, true, header, footer, false);
}

int XML_2_EmitStatusMessage(int status, const char* message, int reboot, int header, int footer) {
  return zvxml::status_block(status, message, reboot, true, header, footer, true);
}

// Same block without the Reboot element, so the 0 passed for it is never printed.
int XML_EmitStatusMessageNoRebootOption(int status, const char* message, int header, int footer) {
  if (bXmlOutPut2) return XML_2_EmitStatusMessageNoRebootOption(status, message, header, footer);
  return zvxml::status_block(status, message, 0, false, header, footer, false);
}

int XML_2_EmitStatusMessageNoRebootOption(int status, const char* message, int header, int footer) {
  return zvxml::status_block(status, message, 0, false, header, footer, true);
}

int XML_EmitStatusMessageEx(int status, const char* message, int reboot, int header, int footer) {
  if (bXmlOutPut2) return XML_2_EmitStatusMessageEx(status, message, reboot, header, footer);
  // Reboot is written only for 0 or 1; any other value, such as 2, leaves the element out.
  return zvxml::status_block(status, message, reboot, reboot == 0 || reboot == 1, header, footer, false);
}

int XML_2_EmitStatusMessageEx(int status, const char* message, int reboot, int header, int footer) {
  return zvxml::status_block(status, message, reboot, reboot == 0 || reboot == 1, header, footer, true);
}

int XML_EmitErrorMessage(SDMDevice* device, SDMTarget* target, int status, const char* message, int reboot) {
  if (bXmlOutPut2) return XML_2_EmitErrorMessage(device, target, status, message, reboot);
  return zvxml::error_message(device, target, status, message, reboot, false);
}

int XML_2_EmitErrorMessage(SDMDevice* device, SDMTarget* target, int status, const char* message, int reboot) {
  return zvxml::error_message(device, target, status, message, reboot, true);
}

int XML_EmitHBAHeader(SDMDevice* device) {
  if (bXmlOutPut2) return XML_2_EmitHBAHeader(device);
  return zvxml::hba_header(device, false);
}

int XML_2_EmitHBAHeader(SDMDevice* device) { return zvxml::hba_header(device, true); }

int XML_EmitHBAFooter(SDMDevice* device) {
  if (bXmlOutPut2) return XML_2_EmitHBAFooter(device);
  return line("     </HBA> "), 0;
}

int XML_2_EmitHBAFooter(SDMDevice*) { return line("     </HBA> "), 0; }

int XML_EmitHBAHeaderFooter(SDMDevice* device, int open, int close) {
  if (bXmlOutPut2) return XML_2_EmitHBAHeaderFooter(device, open, close);
  return zvxml::hba_header_footer(device, open, close, false);
}

int XML_2_EmitHBAHeaderFooter(SDMDevice* device, int open, int close) {
  return zvxml::hba_header_footer(device, open, close, true);
}

int XML_EmitTargetHeader(SDMTarget* target) {
  if (bXmlOutPut2) return XML_2_EmitTargetHeader(target);
  return zvxml::target_header(target);
}

int XML_2_EmitTargetHeader(SDMTarget* target) { return zvxml::target_header(target); }

int XML_EmitTargetFooter(void) {
  if (bXmlOutPut2) return XML_2_EmitTargetFooter();
  return line("\t</Target>"), 0;
}

int XML_2_EmitTargetFooter(void) { return line("\t</Target>"), 0; }

int XML_EmitAppBuildInfo(int complete) {
  if (bXmlOutPut2) return XML_2_EmitAppBuildInfo(complete);
  return zvxml::app_build_info(complete, false);
}

int XML_2_EmitAppBuildInfo(int complete) { return zvxml::app_build_info(complete, true); }

// Returns 0, 1 when the file of codes cannot be opened, or 115 when memory runs out.
int XML_DisplayAppExitCodes(int) {
  XML_EmitMainHeader();
  XML_EmitAppBuildInfo(0);
  const char* path = TCLIGetExitCodesFileName();
  std::FILE* file = TCLIOpenPreferenceFile(path, 0);
  if (file == nullptr) {
    char text[zvxml::kLineMax + 1];
    // The path goes in raw, because the status block escapes the whole message; a null path is
    // shown as empty text.
    std::snprintf(text, sizeof text, "Unable to open file '%s' for reading!", path != nullptr ? path : "");
    XML_EmitStatusMessage(1, text, 0, 0, 1);
    return 1;
  }
  char* name = static_cast<char*>(CoreZMalloc(256));
  char* description = static_cast<char*>(CoreZMalloc(256));
  if (name == nullptr || description == nullptr) {
    CoreFree(name);
    CoreFree(description);
    std::fclose(file);
    return 115;
  }
  line("\t<AppReturnCodes>");
  // Both buffers are reused for every line of the file, so they are freed only after the whole
  // list is written.
  zvxml::return_code_lines(file, name, description);
  std::fclose(file);
  CoreFree(name);
  CoreFree(description);
  line("\t</AppReturnCodes>");
  // Also closes the document, so nothing may be printed after it when no frame is active.
  XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

}  // extern "C"
