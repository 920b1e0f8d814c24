// Zonesets as XML text and back. Composite elements are built in a block of
// their own and then become the content of the enclosing element. Leaf values
// are escaped as every XML writer of the project does (names of the zoning
// alphabet come out unchanged); the reader undoes the five references.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "zsw_fzs.h"
#include "zsw_lib.h"
#include "zsw_trace.h"

namespace {

std::string escape(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c < 0x20 && c != '\t' ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

// Undoes the five references in place; anything else stays as it is.
void unescape(char* text) {
  static const struct {
    const char* ref;
    char c;
  } kRefs[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  char* w = text;
  for (const char* r = text; *r != '\0';) {
    bool done = false;
    if (*r == '&') {
      for (const auto& e : kRefs) {
        const std::size_t n = std::strlen(e.ref);
        if (std::strncmp(r, e.ref, n) == 0) {
          *w++ = e.c;
          r += n;
          done = true;
          break;
        }
      }
    }
    if (!done) *w++ = *r++;
  }
  *w = '\0';
}

int writeLeaf(char** data, int* datalen, int* offset, const char* element, const char* value) {
  return zsw_xmlWriteElement(data, datalen, offset, element, escape(value).c_str());
}

// A composite element: its content is built by fill into a block of its own.
template <typename Fill>
int writeComposite(char** data, int* datalen, int* offset, const char* element, Fill fill) {
  char* inner = nullptr;
  int innerSize = 0, innerOffset = 0;
  int ok = fill(&inner, &innerSize, &innerOffset);
  if (ok != 0) ok = zsw_xmlWriteElement(data, datalen, offset, element, inner != nullptr ? inner : "");
  std::free(inner);
  return ok;
}

// One element read from the text: a terminated heap copy, released here.
// Its length is counted once: the readers walk a zoneset's text zone by
// zone, and counting it again for each zone made a load grow with the square.
struct Element {
  char* text = nullptr;
  int size = 0;
  ~Element() { std::free(text); }
  bool read(const char* data, int datalen, int* offset, const char* name) {
    text = zsw_xmlReadElement(data, datalen, offset, name);
    size = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    return text != nullptr;
  }
  int length() const { return size; }
};

}  // namespace

ZSW_FZS_ZONE_TYPE_T zsw_fzsZoneTypeFromText(const char* text) {
  if (text == nullptr) return ZSW_ZT_UNKNOWN;
  if (std::strcmp(text, "Soft") == 0) return ZSW_ZT_SOFT;
  if (std::strcmp(text, "HardVPF") == 0) return ZSW_ZT_HARD_VPF;
  if (std::strcmp(text, "HardACL") == 0) return ZSW_ZT_HARD_ACL;
  return ZSW_ZT_OTHER;
}

const char* zsw_fzsZoneTypeText(ZSW_FZS_ZONE_TYPE_T type) {
  switch (type) {
    case ZSW_ZT_SOFT: return "Soft";
    case ZSW_ZT_HARD_VPF: return "HardVPF";
    case ZSW_ZT_HARD_ACL: return "HardACL";
    default: return "Invalid";
  }
}

int zsw_xmlReadMember(const char* data, int datalen, int* offset, ZSW_FZS_ZONEMEMBER_T* out) {
  *out = nullptr;
  Element member;
  if (!member.read(data, datalen, offset, "member")) return 0;
  int at = 0;
  Element type, id;
  if (!type.read(member.text, member.length(), &at, "type") || !id.read(member.text, member.length(), &at, "id"))
    return 0;
  // At most 8 bytes; a longer id cannot name a member.
  if (id.length() > 16) return 1;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T identifier{};
  zsw_StrToByte(reinterpret_cast<std::uint8_t*>(&identifier), id.text, id.length(), sizeof identifier);
  const auto memberType = static_cast<ZSW_FZS_ZONEMEMBER_TYPE_T>(std::strtol(type.text, nullptr, 10));
  // The port of a domain-port member is stored least significant byte first.
  if (memberType == ZSW_ZMT_DOMAIN_PORT) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&identifier);
    const std::uint32_t port = static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8 |
                               static_cast<std::uint32_t>(b[6]) << 16 | static_cast<std::uint32_t>(b[7]) << 24;
    const std::uint8_t domain = b[0];
    identifier = ZSW_FZS_ZONEMEMBER_IDENTIFIER_T{};
    identifier.DomainPortID.DomainId = domain;
    identifier.DomainPortID.PortNo = static_cast<std::int32_t>(port);
  }
  *out = zsw_MemberCreate(memberType, identifier);
  return 1;
}

int zsw_xmlReadZone(const char* data, int datalen, int* offset, ZSW_FZS_ZONE_T* out) {
  *out = nullptr;
  Element zoneText;
  if (!zoneText.read(data, datalen, offset, "zone")) return 0;
  int at = 0;
  char* name = zsw_xmlReadName(zoneText.text, zoneText.length(), &at);
  if (name == nullptr) return 0;
  ZSW_FZS_ZONE_T zone = zsw_ZoneCreate(name);
  std::free(name);
  // The zone's own type stands before its first member: a member's type
  // element is never read as the zone's, nor is that member lost with it.
  const char* firstMember = std::strstr(zoneText.text + at, "<member>");
  const int typeEnd = firstMember != nullptr ? static_cast<int>(firstMember - zoneText.text) : zoneText.length();
  Element type;
  const ZSW_FZS_ZONE_TYPE_T zoneType =
      type.read(zoneText.text, typeEnd, &at, "type") ? zsw_fzsZoneTypeFromText(type.text) : ZSW_ZT_SOFT;
  if (zone == nullptr) return 1;
  // The type comes before the members: a hard zone takes only domain-port
  // members afterwards through the add, which does not consult the type.
  static_cast<void>(zsw_ZoneSetType(zone, zoneType));
  ZSW_FZS_ZONEMEMBER_T member = nullptr;
  while (zsw_xmlReadMember(zoneText.text, zoneText.length(), &at, &member) != 0) {
    if (member != nullptr && zsw_ZoneAddMember(zone, member) != ZSW_SUCCESS) zsw_MemberDestroy(&member);
  }
  *out = zone;
  return 1;
}

int zsw_xmlReadZoneset(const char* data, int datalen, int* offset, ZSW_FZS_ZONESET_T* out) {
  *out = nullptr;
  Element zonesetText;
  if (!zonesetText.read(data, datalen, offset, "zoneset")) return 0;
  int at = 0;
  char* name = zsw_xmlReadName(zonesetText.text, zonesetText.length(), &at);
  if (name == nullptr) return 0;
  ZSW_FZS_ZONESET_T zoneset = zsw_ZonesetCreate(name);
  std::free(name);
  if (zoneset == nullptr) return 0;
  ZSW_FZS_ZONE_T zone = nullptr;
  // The names read so far: a second zone of a name is dropped, as the
  // zoneset's own add would refuse it, without a lookup per zone.
  std::unordered_set<std::string> names;
  while (zsw_xmlReadZone(zonesetText.text, zonesetText.length(), &at, &zone) != 0) {
    if (zone == nullptr) continue;
    ZSW_FZS_ZONE_NAME_T zoneName{};
    const bool fresh = zsw_ZoneGetName(zone, zoneName) == ZSW_SUCCESS && names.insert(zoneName).second;
    if (!fresh || zsw_ZonesetAppendZone(zoneset, zone) != ZSW_SUCCESS) zsw_ZoneDestroy(&zone);
  }
  *out = zoneset;
  return 1;
}

extern "C" {

int zsw_xmlWriteName(char** data, int* datalen, int* offset, const char* sName) {
  return writeLeaf(data, datalen, offset, "name", sName);
}

char* zsw_xmlReadName(const char* data, int datalen, int* offset) {
  if (data == nullptr) return nullptr;
  // The text ends at its terminator: a length beyond it is no reason to read
  // past the caller's block.
  const int length = static_cast<int>(strnlen(data, datalen > 0 ? static_cast<std::size_t>(datalen) : 0));
  char* name = zsw_xmlReadElement(data, length, offset, "name");
  if (name != nullptr) unescape(name);
  return name;
}

int zsw_xmlWriteMember(char** data, int* datalen, int* offset, ZSW_FZS_ZONEMEMBER_T member) {
  ZSW_FZS_ZONEMEMBER_TYPE_T type{};
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
  if (zsw_MemberGetAttr(member, &type, &id) != ZSW_SUCCESS) return 0;
  std::uint8_t bytes[8] = {};
  if (type == ZSW_ZMT_DOMAIN_PORT) {
    const auto port = static_cast<std::uint32_t>(id.DomainPortID.PortNo);
    bytes[0] = id.DomainPortID.DomainId;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(port >> (8 * i));
  } else {
    std::memcpy(bytes, &id, sizeof bytes);
  }
  char typeText[16], idText[17];
  std::snprintf(typeText, sizeof typeText, "%i", static_cast<int>(type));
  zsw_ByteToStr(idText, bytes, 8);
  return writeComposite(data, datalen, offset, "member", [&](char** d, int* l, int* o) {
    return writeLeaf(d, l, o, "type", typeText) != 0 && writeLeaf(d, l, o, "id", idText) != 0 ? 1 : 0;
  });
}

int zsw_xmlWriteZone(char** data, int* datalen, int* offset, ZSW_FZS_ZONE_T zone) {
  ZSW_FZS_ZONE_NAME_T name;
  ZSW_FZS_ZONE_TYPE_T type{};
  if (zsw_ZoneGetName(zone, name) != ZSW_SUCCESS || zsw_ZoneGetType(zone, &type) != ZSW_SUCCESS) return 0;
  return writeComposite(data, datalen, offset, "zone", [&](char** d, int* l, int* o) {
    if (zsw_xmlWriteName(d, l, o, name) == 0 || writeLeaf(d, l, o, "type", zsw_fzsZoneTypeText(type)) == 0) return 0;
    const int count = zsw_ZoneGetMemberCount(zone);
    for (int i = 0; i < count; ++i)
      if (zsw_xmlWriteMember(d, l, o, zsw_ZoneListMembers(zone, i)) == 0) return 0;
    return 1;
  });
}

int zsw_xmlWriteZoneset(char** data, int* datalen, int* offset, ZSW_FZS_ZONESET_T zoneset) {
  ZSW_FZS_ZONESET_NAME_T name;
  if (zsw_ZonesetGetName(zoneset, name) != ZSW_SUCCESS) return 0;
  return writeComposite(data, datalen, offset, "zoneset", [&](char** d, int* l, int* o) {
    if (zsw_xmlWriteName(d, l, o, name) == 0) return 0;
    const int count = zsw_ZonesetGetZoneCount(zoneset);
    for (int i = 0; i < count; ++i)
      if (zsw_xmlWriteZone(d, l, o, zsw_ZonesetListZones(zoneset, i)) == 0) return 0;
    return 1;
  });
}

ZSW_RESULT_T zsw_ZonesetSaveToXML(ZSW_FZS_ZONESET_T zoneset, int* pBufferSize, char** ppBuffer) {
  if (pBufferSize == nullptr || ppBuffer == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_FZS_ZONESET_NAME_T name;
  if (zsw_ZonesetGetName(zoneset, name) != ZSW_SUCCESS) return ZSW_ERR_INVALID_PARAMETER;
  // A size that does not describe a block is not trusted.
  if (*ppBuffer == nullptr || *pBufferSize < 0) *pBufferSize = 0;
  int offset = 0;
  if (zsw_xmlWriteZoneset(ppBuffer, pBufferSize, &offset, zoneset) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ZonesetSaveToXML", "buffer cannot grow");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  return ZSW_SUCCESS;
}

ZSW_FZS_ZONESET_T zsw_ZonesetCreateFromXML(int bufferSize, const char* buffer) {
  if (buffer == nullptr || bufferSize <= 0) return nullptr;
  // The text need not be terminated within its size.
  const int length = static_cast<int>(strnlen(buffer, static_cast<std::size_t>(bufferSize)));
  int offset = 0;
  ZSW_FZS_ZONESET_T zoneset = nullptr;
  zsw_xmlReadZoneset(buffer, length, &offset, &zoneset);
  return zoneset;
}

}  // extern "C"
