/*
 * Answers logins, target listings and SCSI commands from the portals described in the current
 * host. A login or command first matches the entry's address and port to a portal and cuts out the
 * target name; login turns that into a session state, while scsi goes on to the target's LUNs and
 * builds the reply bytes. Nothing is remembered between calls: the entry is matched afresh for
 * each command.
 */
#include "portal.h"

#include <algorithm>
#include <string>

#include "zv/bytes.h"
#include "zvsim/host.h"

namespace zvsim::portal {
namespace {

constexpr std::size_t kPortAt = 40;
constexpr std::size_t kAddressAt = 48;
constexpr std::size_t kNameAt = 192;
constexpr std::size_t kNameRoom = 224;
constexpr std::uint32_t kDiscovering = 2;
constexpr std::uint32_t kSessionActive = 4;
constexpr std::uint32_t kSessionFailed = 6;

struct Reached {
  const IscsiPortal* portal = nullptr;
  std::string name;
};

// Needs at least 416 bytes (192 + 224), else no portal is reported. The port is little-endian, so
// BC 0C means 3260, and port 0 matches any portal at the address. Of several matches the last
// described wins. The result points into h, so the caller must keep the host alive while using it.
Reached reached(const Host& h, const std::uint8_t* entry, std::size_t length) {
  Reached r;
  if (entry == nullptr || length < kNameAt + kNameRoom) return r;
  const std::uint16_t port = static_cast<std::uint16_t>(entry[kPortAt] | entry[kPortAt + 1] << 8);
  for (const IscsiPortal& p : h.iscsi_portals)
    if (std::equal(p.address.begin(), p.address.end(), entry + kAddressAt) && (port == 0 || port == p.port))
      r.portal = &p;
  const std::uint8_t* name = entry + kNameAt;
  // The name ends at its first zero byte, or fills all 224 bytes when there is none.
  r.name.assign(name, std::find(name, name + kNameRoom, 0));
  return r;
}

}  // namespace

std::optional<std::uint32_t> login(const std::uint8_t* entry, std::size_t length) {
  const std::shared_ptr<const Host> h = current_host();
  const Reached r = reached(*h, entry, length);
  if (r.portal == nullptr) return std::nullopt;
  if (r.name.empty()) return kDiscovering;
  return r.portal->target(r.name) != nullptr ? kSessionActive : kSessionFailed;
}

std::vector<IscsiFunction::SendTarget> send_targets() {
  std::vector<IscsiFunction::SendTarget> out;
  for (const IscsiPortal& p : current_host()->iscsi_portals)
    for (const IscsiPortal::Target& t : p.targets) {
      IscsiFunction::SendTarget s;
      s.name = t.name;
      std::copy(p.address.begin(), p.address.end(), s.address.begin());
      s.port = p.port;
      s.portal = p.address;
      out.push_back(s);
    }
  return out;
}

bool scsi(const std::uint8_t* entry, std::size_t length, const std::uint8_t* head, std::vector<std::uint8_t>* data) {
  const std::shared_ptr<const Host> h = current_host();
  const Reached r = reached(*h, entry, length);
  const IscsiPortal::Target* t = r.portal != nullptr ? r.portal->target(r.name) : nullptr;
  if (t == nullptr) return false;
  const std::uint8_t* cdb = head + 18;
  const std::uint16_t asked = static_cast<std::uint16_t>(head[4] | head[5] << 8);
  // Stays null for a LUN the target lacks. REPORT LUNS does not need it, INQUIRY answers 0x7F, and
  // the capacity commands return false.
  const IscsiPortal::Lun* lun = nullptr;
  for (const IscsiPortal::Lun& l : t->luns)
    if (l.lun == asked) lun = &l;
  switch (cdb[0]) {
    case 0xA0: {  // REPORT LUNS, peripheral addressing
      data->assign(8 + 8 * t->luns.size(), 0);
      // The list length leaves out the 8-byte header: three LUNs give 24 in a 32-byte answer.
      zv::write_be<std::uint32_t>(*data, 0, static_cast<std::uint32_t>(8 * t->luns.size()));
      for (std::size_t i = 0; i < t->luns.size(); ++i)
        zv::write_be<std::uint16_t>(*data, 8 + 8 * i, t->luns[i].lun);
      return true;
    }
    case 0x12: {  // standard INQUIRY data, texts blank-padded
      // With this bit set the command asks for a vital product data page instead of the standard
      // data.
      if ((cdb[1] & 0x01) != 0) return false;
      data->assign(36, 0);
      if (lun == nullptr) {
        (*data)[0] = 0x7F;
        return true;
      }
      (*data)[2] = 0x05;  // SPC-3
      (*data)[3] = 0x02;
      (*data)[4] = 31;
      // The texts land at 8, 16 and 32 and end at 36, the size of the answer; its length byte, 31,
      // counts what follows the first five bytes.
      std::size_t at = 8;
      for (auto [text, width] : {std::pair{&lun->vendor, 8u}, std::pair{&lun->product, 16u}, std::pair{&lun->revision, 4u}}) {
        std::string v = *text;
        v.resize(width, ' ');
        std::copy(v.begin(), v.end(), data->begin() + static_cast<std::ptrdiff_t>(at));
        at += width;
      }
      return true;
    }
    case 0x25: {  // READ CAPACITY (10)
      if (lun == nullptr) return false;
      data->assign(8, 0);
      // The answer carries the last block's address, not the count: 2048 blocks give 2047. Zero
      // blocks give 0 instead of wrapping. An address too large for 32 bits is reported as
      // 0xFFFFFFFF, which sends the caller to the 16-byte form.
      const std::uint64_t last = lun->blocks == 0 ? 0 : lun->blocks - 1;
      zv::write_be<std::uint32_t>(*data, 0, static_cast<std::uint32_t>(std::min<std::uint64_t>(last, 0xFFFFFFFF)));
      zv::write_be<std::uint32_t>(*data, 4, lun->block_size);
      return true;
    }
    case 0x9E: {  // READ CAPACITY (16)
      // The opcode is shared by several service actions; the low five bits must be 0x10 for READ
      // CAPACITY (16).
      if (lun == nullptr || (cdb[1] & 0x1F) != 0x10) return false;
      data->assign(32, 0);
      zv::write_be<std::uint64_t>(*data, 0, lun->blocks == 0 ? 0 : lun->blocks - 1);
      zv::write_be<std::uint32_t>(*data, 8, lun->block_size);
      return true;
    }
    default: return false;
  }
}

}  // namespace zvsim::portal
