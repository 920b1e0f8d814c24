// The NIC driver's private requests through the device-node seam, and the
// parse of what it answers. Its answers are outside input: a length is
// checked against the room before anything is read.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cna/nic_requests.h"
#include "cna_lib.h"
#include "zv/bytes.h"
#include "zv/devnode.h"

namespace cna {
namespace {

// Sends a command to a network driver and separately decodes product data into a fixed table.
// nic_request puts a header and the payload in one buffer, passes its address by ioctl on the
// interface's node, and takes the answer from that same buffer. parse_vpd does no I/O: it walks
// bytes its caller already holds and appends what it finds through add_entry. No state is kept
// between calls.
struct InterfaceRequest {
  char name[16];
  union {
    void* data;
    char pad[16];
  };
};
// The 16-byte pad, not the pointer, sets the union's size: 16 + 16 = 32.
static_assert(sizeof(InterfaceRequest) == 32);

}  // namespace

// Cuts to size - 1 and zeroes the rest, so a 20-character name in a 16-byte field keeps 15
// characters and a terminator.
void copy_text(char* dst, std::size_t size, std::string_view src) {
  if (size == 0) return;
  std::size_t n = std::min(src.size(), size - 1);
  std::memcpy(dst, src.data(), n);
  std::memset(dst + n, 0, size - n);
}

// The payload's size on entry is also the room for the answer, so size it even when there is
// nothing to send. On failure it is left unchanged.
CNA_STATUS nic_request(const std::string& ifname, std::uint32_t cmd, std::uint32_t offset,
                       std::vector<std::uint8_t>& payload) {
  if (!zv::valid_node_name(ifname)) return CNA_STATUS_INVALID_PARAMETER;
  int fd = zv::dev_open(zv::DevDir::kVmkDriver, ifname.c_str(), O_RDWR);
  if (fd < 0) {
    CNA_DEBUG("open of %s failed: %s", ifname.c_str(), std::strerror(errno));
    return CNA_STATUS_INVALID_PARAMETER;
  }
  std::vector<std::uint8_t> buf(sizeof(nicreq::Head) + payload.size());
  nicreq::Head head{cmd, 0, static_cast<std::uint32_t>(payload.size()), 0, offset, 0};
  std::memcpy(buf.data(), &head, sizeof head);
  std::copy(payload.begin(), payload.end(), buf.begin() + sizeof head);
  InterfaceRequest req{};
  copy_text(req.name, sizeof req.name, ifname);
  req.data = buf.data();
  int rc = zv::dev_ioctl(fd, nicreq::kRequest, &req);
  // Saved first because closing the node may overwrite errno.
  int err = errno;
  zv::dev_close(fd);
  if (rc != 0) {
    CNA_DEBUG("request %u on %s failed: %s", cmd, ifname.c_str(), std::strerror(err));
    return CNA_STATUS_NOT_SUPPORTED;
  }
  // A successful ioctl is not yet a successful request: the outcome is in the header's status.
  std::memcpy(&head, buf.data(), sizeof head);
  if (head.status == nicreq::kNicTooSmall) return CNA_STATUS_BUFFER_TOO_SMALL;
  if (head.status == nicreq::kNicBadCommand) return CNA_STATUS_NOT_SUPPORTED;
  if (head.status != nicreq::kNicOk) return CNA_STATUS_INVALID_PARAMETER;
  if (head.answered > payload.size()) {
    CNA_ERROR("%s answered %u bytes to request %u, more than the %zu offered", ifname.c_str(), head.answered, cmd,
              payload.size());
    return CNA_STATUS_INVALID_PARAMETER;
  }
  // Shrinks the payload to the answer: 256 bytes offered and 40 answered leave 40.
  payload.assign(buf.begin() + sizeof head, buf.begin() + static_cast<std::ptrdiff_t>(sizeof head + head.answered));
  return CNA_STATUS_OK;
}

std::vector<std::string> nic_interfaces() {
  std::vector<std::string> names;
  // A failed listing looks the same as having no interfaces.
  if (zv::dev_list(zv::DevDir::kVmkDriver, &names) != 0) return {};
  return names;
}

namespace {

struct KeywordName {
  const char* key;
  const char* description;
};
constexpr KeywordName kKeywords[] = {
    {"PN", "Part Number"},  {"EC", "Engineering Change"}, {"SN", "Serial Number"},
    {"MN", "Manufacture ID"}, {"FN", "FRU Number"},       {"V", "Vendor Specific"},
    {"Y", "System Specific"},
};

const char* describe(const char (&key)[3]) {
  for (const KeywordName& k : kKeywords) {
    // Compares only the table key's length, so V0 and VA both match V.
    if (std::strncmp(key, k.key, std::strlen(k.key)) == 0) return k.description;
  }
  return "";
}

// Adds no terminator to FieldData: that relies on parse_vpd having zeroed the table.
void add_entry(CNA_VPD_INFO* out, const char* tag, const char* description, std::span<const std::uint8_t> data) {
  if (out->NumEntries >= 30) return;
  CNA_VPD_ENTRY& e = out->Entries[out->NumEntries++];
  copy_text(e.Tag, tag);
  std::size_t n = std::min(data.size(), sizeof e.FieldData - 1);
  std::memcpy(e.FieldData, data.data(), n);
  copy_text(e.Description, description);
}

}  // namespace

// Malformed input ends the walk, but entries already added stay.
void parse_vpd(std::span<const std::uint8_t> b, CNA_VPD_INFO* out) {
  std::memset(out, 0, sizeof *out);
  std::size_t at = 0;
  while (at < b.size() && out->NumEntries < 30) {
    const std::uint8_t tag = b[at];
    if (tag == 0x78 || tag == 0x79 || tag == 0xFF) return;  // end tag, or erased
    std::uint16_t len = 0;
    // Bytes 82 0A 00 give length 10: data starts at at + 3, the next tag at at + 13.
    if ((tag & 0x80) == 0 || !zv::read_u16_le(b, at + 1, len) || !zv::in_bounds(b.size(), at + 3, len)) return;
    std::span<const std::uint8_t> area = b.subspan(at + 3, len);
    if (tag == 0x82) {
      add_entry(out, "ID", "Product Name", area);
    } else if (tag == 0x90 || tag == 0x91) {
      for (std::size_t k = 0; k + 3 <= area.size();) {
        char key[3] = {static_cast<char>(area[k]), static_cast<char>(area[k + 1]), 0};
        std::size_t klen = area[k + 2];
        // An overrunning keyword ends the whole parse, not just this area.
        if (!zv::in_bounds(area.size(), k + 3, klen)) return;
        // The checksum and the writable area's free space are no data.
        if (std::strcmp(key, "RV") != 0 && std::strcmp(key, "RW") != 0)
          add_entry(out, key, describe(key), area.subspan(k + 3, klen));
        k += 3 + klen;
      }
    }
    at += 3 + len;
  }
}

}  // namespace cna
