/*
 * Asks the fabric for switch and port names by building CT requests as byte arrays, sending them
 * through pass_through and decoding the answers with the readers in the ct namespace. Two queries
 * share choose_element, which fetches the element list, sorts it by name and asks domain_of about
 * the entries one by one. Two others share name_by_port_id, which sends the port's own address to
 * the name server. CoreUpdateFabricWWN runs one query of each kind for the listed devices and
 * keeps the names in the device record. A return of 0 means that the exchange worked, not that the
 * fabric accepted the request.
 */
#include "fcmodel/fabricwwn.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/corelog.h"
#include "core/corestruc.h"
#include "zv/bytes.h"

namespace {

using zvfcmodel::ct::Element;

constexpr int kDebug = 100;

// Service type and subtype go together: 0xFA with 0x01 for the configuration server, 0xFC with
// 0x02 for the name server.
constexpr std::uint8_t kManagementService = 0xFA;
constexpr std::uint8_t kFabricConfigServer = 0x01;
constexpr std::uint8_t kDirectoryService = 0xFC;
constexpr std::uint8_t kNameServer = 0x02;

// Has the same value as kGetPortName. The service bytes in the header decide which of the two
// commands is meant.
constexpr std::uint16_t kGetDomainId = 0x0112;
constexpr std::uint16_t kGetElementList = 0x0101;
// What fabrics that refuse the list command understand instead.
constexpr std::uint16_t kGetElementListOld = 0x0100;
constexpr std::uint16_t kGetFabricPortName = 0x011C;
constexpr std::uint16_t kGetPortName = 0x0112;

// The 16-byte header plus an 8-byte element name.
constexpr std::size_t kDomainRequest = 24;
constexpr std::size_t kDomainResponse = 20;
// The 16-byte header plus one word: a zero byte and the 3-byte port address.
constexpr std::size_t kPortIdRequest = 20;
constexpr std::size_t kPortIdResponse = 80;

// Returned by the domain query when its buffer cannot be allocated; the other queries return -1
// for that.
constexpr int kNoMemory = -17;

// Null means that requests go to SDSendCTPassThru.
zvfcmodel::CtPassThru g_ctPassThru = nullptr;

SDMGT_STATUS pass_through(std::int32_t handle, std::uint8_t* request, std::size_t requestSize, std::uint8_t* response,
                          std::size_t responseSize) {
  const auto rq = static_cast<std::uint32_t>(requestSize);
  const auto rs = static_cast<std::uint32_t>(responseSize);
  return g_ctPassThru != nullptr ? g_ctPassThru(handle, request, rq, response, rs)
                                 : SDSendCTPassThru(handle, request, rq, response, rs);
}

// The request header as sent: revision 1, the service, the command; the
// size, reason and vendor fields stay 0.
template <std::size_t N>
std::array<std::uint8_t, N> request(std::uint8_t type, std::uint8_t subtype, std::uint16_t command) {
  // The header bytes written below must lie inside the array.
  static_assert(N >= zvfcmodel::ct::kHeaderSize);
  std::array<std::uint8_t, N> r{};
  r[0] = 0x01;
  r[4] = type;
  r[5] = subtype;
  // CT fields are big-endian, so 0x0112 is sent as 01 12 in bytes 8 and 9.
  zv::write_be<std::uint16_t>(r, 8, command);
  return r;
}

// A zeroed response buffer from the core's allocator, freed on scope exit.
class Response {
 public:
  // The allocation may fail, so callers test data() for null before they send or read anything.
  explicit Response(std::size_t size)
      : size_(size), data_(static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)))) {}
  ~Response() {
    if (data_ != nullptr) CoreFree(data_);
  }
  // A copy would free the same buffer twice.
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;
  std::uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // Needed before a second request uses the buffer, so that bytes of the refused answer are not
  // read as part of the new one.
  void clear() { std::memset(data_, 0, size_); }

 private:
  std::size_t size_;
  std::uint8_t* data_;
};

std::int32_t handle_of(const SDMDevice& device) { return static_cast<std::int32_t>(device.DeviceHandle); }

// The domain query; tells whether the answer carried a domain, which a
// failed pass-through or a reject does not.
int domain_of(SDMDevice* device, const std::uint8_t* elementName, std::uint8_t* domainId, bool& answered) {
  // Cleared ahead of the argument checks, so the early returns report no answer as well.
  answered = false;
  CoreLogMessage(kDebug, "CoreGetSwitchDomainID: Enter");
  if (device == nullptr || elementName == nullptr || domainId == nullptr) return -1;
  auto req = request<kDomainRequest>(kManagementService, kFabricConfigServer, kGetDomainId);
  // The element name takes bytes 16 to 23, straight behind the header.
  std::memcpy(req.data() + zvfcmodel::ct::kHeaderSize, elementName, 8);
  Response resp(kDomainResponse);
  if (resp.data() == nullptr) return kNoMemory;
  const SDMGT_STATUS status = pass_through(handle_of(*device), req.data(), req.size(), resp.data(), resp.size());
  CoreLogMessage(kDebug, "CoreGetSwitchDomainID: SDSendCTPassThru() return 0x%x (%s)", status,
                 SDGetErrorString(status));
  if (status == SDMGT_MS_COMMAND_NOT_SUPPORT) return -1;
  std::uint8_t domain = 0;
  // Both tests are needed: the status says that the exchange took place, and domain_id checks that
  // the fabric accepted the request. Otherwise *domainId keeps its old value.
  if (status == SDMGT_NONE && zvfcmodel::ct::domain_id(resp.bytes(), domain)) {
    CoreLogMessage(kDebug, "CoreGetSwitchDomainID: Domain ID=%d", domain);
    *domainId = domain;
    answered = true;
    CoreLogMessage(kDebug, "CoreGetSwitchDomainID: Domain ID=%d", *domainId);
  } else {
    CoreLogMessage(kDebug, "CoreGetSwitchDomainID: Response Code = 0x%x\r\n",
                   zvfcmodel::ct::response_code(resp.bytes()));
    CoreLogMessage(kDebug, "CoreGetSwitchDomainID: Reason Code = 0x%x\r\n", zvfcmodel::ct::reason_code(resp.bytes()));
  }
  // A rejected request still returns 0 here, which is why the separate answered flag exists.
  const int result = static_cast<int>(status);
  CoreLogMessage(kDebug, "CoreGetSwitchDomainID: return %d", result);
  return result;
}

bool element_before(const Element& a, const Element& b) { return CoreCompareIEPortName(a.name, b.name) < 0; }

// The principal and the attached-switch queries differ only in which
// element they choose from the list.
enum class Choice { LowestDomain, PortDomain };

// An accepted list without a usable element zeroes name and returns 0. A rejected list returns 0
// too but leaves name as the caller had it, so callers clear it beforehand.
int choose_element(SDMDevice* device, std::uint8_t* name, Choice choice) {
  const char* const fn =
      choice == Choice::LowestDomain ? "CoreGetPrincipalFabricWWN" : "CoreGetAttachedSwitchFabricWWN";
  CoreLogMessage(kDebug, "%s: Enter", fn);
  if (device == nullptr) return -1;
  // The top byte of a Fibre Channel address is the switch domain: a port at 0A0100 belongs to
  // domain 10.
  std::uint8_t wanted = device->DevicePortProperty.PortID[0];
  if (choice == Choice::PortDomain) CoreLogMessage(kDebug, "%s: PortId[0]=%d", fn, wanted);
  Response resp(zvfcmodel::ct::kElementListResponse);
  if (resp.data() == nullptr) return -1;

  auto req = request<zvfcmodel::ct::kHeaderSize>(kManagementService, kFabricConfigServer, kGetElementList);
  SDMGT_STATUS status = pass_through(handle_of(*device), req.data(), req.size(), resp.data(), resp.size());
  CoreLogMessage(kDebug, "%s: SDSendCTPassThru() return 0x%x (%s)", fn, status, SDGetErrorString(status));
  if (status == SDMGT_MS_COMMAND_NOT_SUPPORT) {
    // Just the command changes; the rest of the header is the same for both commands.
    zv::write_be<std::uint16_t>(req, 8, kGetElementListOld);
    resp.clear();
    status = pass_through(handle_of(*device), req.data(), req.size(), resp.data(), resp.size());
    CoreLogMessage(kDebug, "%s: SDSendCTPassThru() return 0x%x (%s)", fn, status, SDGetErrorString(status));
    // After the retry a failure becomes -1, whereas another failure of the first request is
    // returned as its own status.
    if (status != SDMGT_NONE) return -1;
  }
  const int result = static_cast<int>(status);
  if (status == SDMGT_NONE && zvfcmodel::ct::accepted(resp.bytes())) {
    // Room for (3088 - 16 - 4) / 12 = 255 entries, the number that fits in the response buffer.
    std::array<Element, zvfcmodel::ct::kMaxElements> list{};
    const std::size_t count = zvfcmodel::ct::elements(resp.bytes(), list);
    // Makes the choice independent of the order in which the fabric lists its elements. Sorting
    // stops at count, because the zeroed entries behind it would otherwise move to the front.
    std::stable_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count), element_before);
    const Element* chosen = nullptr;
    std::uint8_t chosenDomain = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Element& e = list[i];
      std::uint8_t domain = 0;
      bool answered = false;
      // Costs one more fabric request per element. The return value is not needed, since answered
      // covers failures and rejects alike.
      domain_of(device, e.name, &domain, answered);
      if (!answered) {
        // Without its domain an element can be neither the lowest nor the
        // port's: taking another's domain for it would name the wrong switch.
        CoreLogMessage(kDebug, "%s: No Domain ID for element %d, skipped", fn, static_cast<int>(i));
        continue;
      }
      const std::uint8_t* n = e.name;
      CoreLogMessage(kDebug, "%s: %s[%d]=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X Type=%d Domain ID=%d", fn,
                     choice == Choice::LowestDomain ? "IE Fabric WWN" : "Fabric WWN", static_cast<int>(i), n[0], n[1],
                     n[2], n[3], n[4], n[5], n[6], n[7], e.type, domain);
      if (choice == Choice::LowestDomain) {
        // The first element with a known domain sets the mark. With domains 5, 3, 3 in name order,
        // 5 is taken first, the first 3 replaces it, and the second 3 is not lower and changes
        // nothing.
        if (chosen == nullptr) {
          chosen = &e;
          chosenDomain = domain;
        }
        CoreLogMessage(kDebug, "%s: Domain ID=%d uDomainID=%d", fn, chosenDomain, domain);
        if (domain < chosenDomain) {
          CoreLogMessage(kDebug, "%s: CopyPortName of Domain ID %d", fn, domain);
          chosen = &e;
          chosenDomain = domain;
          CoreLogMessage(kDebug, "%s: Current Domain ID=%d", fn, chosenDomain);
        }
      } else if (domain == wanted) {
        CoreLogMessage(kDebug, "%s: Attached Fabric Domain ID=%d", fn, domain);
        // The loop goes on after a match, so if several elements report the port's domain, the
        // last one in name order is kept.
        chosen = &e;
      }
    }
    // A null name is allowed; the queries still run for their log output and status.
    if (name != nullptr) {
      if (chosen != nullptr)
        std::memcpy(name, chosen->name, 8);
      else
        std::memset(name, 0, 8);
    }
  } else if (status == SDMGT_NONE) {
    CoreLogMessage(kDebug, "%s: Response Code = 0x%x\r\n", fn, zvfcmodel::ct::response_code(resp.bytes()));
    CoreLogMessage(kDebug, "%s: Reason Code = 0x%x\r\n", fn, zvfcmodel::ct::reason_code(resp.bytes()));
  }
  CoreLogMessage(kDebug, "%s: return %d", fn, result);
  return result;
}

// The name server requests by the port's own address.
struct PortIdQuery {
  const char* fn;
  std::uint16_t command;
  // These formats go to the logger as they stand, so failed must take a status and a string, and
  // found eight byte values.
  const char* failed;  // format of a failed pass-through
  const char* found;   // format of the name found
};

constexpr PortIdQuery kAdjacentFabric{"CoreGetAdjacentFabricWWN", kGetFabricPortName,
                                      "CoreGetAdjacentFabricWWN: SDSendCTPassThru() failed  0x%x (%s)",
                                      "CoreGetAdjacentFabricWWN: Fabric WWN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"};
constexpr PortIdQuery kAdapterPortName{"CoreGetAdjacentAdapterPortName", kGetPortName,
                                       "CoreGetAdjacentAdapterPortName: SDSendCTPassThru() failed  0x%x (%s",
                                       "CoreGetAdjacentAdapterPortName: HBA WWPN = %02x %02x %02x %02x %02x %02x "
                                       "%02x %02x"};

// Returns -1 for a failed pass-through and 0 for a reject; in both cases name stays unchanged.
int name_by_port_id(SDMDevice* device, std::uint8_t* name, const PortIdQuery& q) {
  CoreLogMessage(kDebug, "%s:  Enter...", q.fn);
  if (device == nullptr) return -1;
  auto req = request<kPortIdRequest>(kDirectoryService, kNameServer, q.command);
  // Byte 16 stays 0 and the address fills bytes 17 to 19, so 0A0100 is sent as 00 0A 01 00.
  std::memcpy(req.data() + zvfcmodel::ct::kHeaderSize + 1, device->DevicePortProperty.PortID, 3);
  Response resp(kPortIdResponse);
  if (resp.data() == nullptr) return -1;
  const SDMGT_STATUS status = pass_through(handle_of(*device), req.data(), req.size(), resp.data(), resp.size());
  if (status != SDMGT_NONE) {
    CoreLogMessage(kDebug, q.failed, status, SDGetErrorString(status));
    return -1;
  }
  std::uint8_t found[8];
  // accepted must be tested first, because port_name copies its bytes without looking at the
  // response code.
  if (zvfcmodel::ct::accepted(resp.bytes()) && zvfcmodel::ct::port_name(resp.bytes(), found)) {
    if (name != nullptr) std::memcpy(name, found, 8);
    CoreLogMessage(kDebug, q.found, found[0], found[1], found[2], found[3], found[4], found[5], found[6], found[7]);
  } else {
    CoreLogMessage(kDebug, "%s: Response Code = 0x%x", q.fn, zvfcmodel::ct::response_code(resp.bytes()));
    CoreLogMessage(kDebug, "%s: Reason Code = 0x%x", q.fn, zvfcmodel::ct::reason_code(resp.bytes()));
  }
  CoreLogMessage(kDebug, "%s:  exit %d", q.fn, 0);
  return 0;
}

}  // namespace

namespace zvfcmodel {

// Points into the device record itself, at bytes 4 to 11 of the reserved area; the adjacent name
// follows directly at 12 to 19.
std::uint8_t* principal_fabric_name(SDMDevice& device) {
  return reinterpret_cast<std::uint8_t*>(device.DevicePortProperty.Reserved) + kPrincipalFabricAt;
}

std::uint8_t* adjacent_fabric_name(SDMDevice& device) {
  return reinterpret_cast<std::uint8_t*>(device.DevicePortProperty.Reserved) + kAdjacentFabricAt;
}

CtPassThru set_ct_pass_thru(CtPassThru passThru) {
  CtPassThru previous = g_ctPassThru;
  g_ctPassThru = passThru;
  return previous;
}

namespace ct {

// An answer carries its code where the request had its command: 80 02 at bytes 8 and 9 reads as
// 0x8002, an accept.
std::uint16_t response_code(std::span<const std::uint8_t> response) {
  std::uint16_t code = 0;
  zv::read_u16_be(response, 8, code);
  return code;
}

std::uint8_t reason_code(std::span<const std::uint8_t> response) {
  std::uint8_t reason = 0;
  zv::read_u8(response, 13, reason);
  return reason;
}

bool accepted(std::span<const std::uint8_t> response) { return response_code(response) == kAccept; }

// The count is at byte 16 and the entries start at byte 20. The count comes from the fabric, so
// the loop is also bounded by out and by the buffer: a count of 300 with room for 255 yields at
// most 255.
std::size_t elements(std::span<const std::uint8_t> response, std::span<Element> out) {
  std::uint32_t count = 0;
  if (!zv::read_u32_be(response, kHeaderSize, count)) return 0;
  std::size_t n = 0;
  for (std::size_t at = kHeaderSize + 4; n < count && n < out.size(); at += kElementSize, ++n) {
    const auto entry = zv::sub(response, at, kElementSize);
    // An entry that does not fit whole ends the list instead of being half read.
    if (entry.size() != kElementSize) break;
    std::memcpy(out[n].name, entry.data(), 8);
    // The type is the last byte of the 12-byte entry; bytes 8 to 10 are skipped.
    out[n].type = entry[11];
  }
  return n;
}

bool domain_id(std::span<const std::uint8_t> response, std::uint8_t& out) {
  // The domain is the second byte behind the header. Checking the response code first keeps a
  // reject's bytes from being taken for a domain.
  return accepted(response) && zv::read_u8(response, 17, out);
}

bool port_name(std::span<const std::uint8_t> response, std::uint8_t (&out)[8]) {
  const auto name = zv::sub(response, kHeaderSize, 8);
  if (name.size() != 8) return false;
  std::memcpy(out, name.data(), 8);
  return true;
}

}  // namespace ct

}  // namespace zvfcmodel

extern "C" {

// On a reject this returns 0 and leaves *domainId alone, so preset it to recognise that case.
int CoreGetSwitchDomainID(SDMDevice* device, const std::uint8_t* elementName, std::uint8_t* domainId) {
  bool answered = false;
  return domain_of(device, elementName, domainId, answered);
}

int CoreGetPrincipalFabricWWN(SDMDevice* device, std::uint8_t* name, std::uint32_t) {
  return choose_element(device, name, Choice::LowestDomain);
}

int CoreGetAttachedSwitchFabricWWN(SDMDevice* device, std::uint8_t* name, std::uint32_t) {
  return choose_element(device, name, Choice::PortDomain);
}

int CoreGetAdjacentFabricWWN(SDMDevice* device, std::uint8_t* name, std::uint32_t) {
  return name_by_port_id(device, name, kAdjacentFabric);
}

int CoreGetAdjacentAdapterPortName(SDMDevice* device, std::uint8_t* name, std::uint32_t) {
  return name_by_port_id(device, name, kAdapterPortName);
}

// Compares lowercase hex text, which orders names as unsigned bytes would, since digits sort
// before a to f in ASCII. If either pointer is null, both texts stay empty and the names count as
// equal.
int CoreCompareIEPortName(const std::uint8_t* a, const std::uint8_t* b) {
  // Sixteen hex digits and the terminator.
  char ta[17] = "";
  char tb[17] = "";
  if (a != nullptr && b != nullptr) {
    std::snprintf(ta, sizeof ta, "%02x%02x%02x%02x%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    std::snprintf(tb, sizeof tb, "%02x%02x%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
  }
  return std::strcmp(ta, tb);
}

int CoreUpdateFabricWWN(void) {
  CoreLogMessage(kDebug, "CoreUpdateFabricWWN: Enter..");
  // Overwritten by each query, so the function returns the result of the last device's adjacent
  // query, or 0 for an empty list.
  int result = 0;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    std::uint8_t name[8] = {0};
    result = CoreGetPrincipalFabricWWN(d, name, sizeof name);
    // A failed query keeps the name stored earlier; a rejected one stores zeros.
    if (result == 0) std::memcpy(zvfcmodel::principal_fabric_name(*d), name, sizeof name);
    // The adjacent query can return 0 without writing a name. Without this reset the principal
    // switch's name would then be stored as the adjacent one.
    std::memset(name, 0, sizeof name);
    result = CoreGetAdjacentFabricWWN(d, name, sizeof name);
    if (result == 0) std::memcpy(zvfcmodel::adjacent_fabric_name(*d), name, sizeof name);
  }
  CoreLogMessage(kDebug, "CoreUpdateFabricWWN: return %d", result);
  return result;
}

}  // extern "C"
