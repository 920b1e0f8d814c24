// What the switch answers to the device operations' list walks and setup
// reads: the account lists of both platforms, the logged-in "user@host"
// entries, the time-zone pages, zone-name and zone-member pages, SNMP
// replies of both platforms, RADIUS server counts, and the switch's date
// texts (taken from the input itself). Each
// exchange takes its reply from the input (a 2-byte length, then the bytes);
// the walks must end, stay inside the replies and hand back a consistent list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zsw_fzssml.h"
#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_switch.h"
#include "zsw_utmsg.h"

namespace {

// Unread part of the input, shared by every exchange in one run. The pointer and the count must
// move together, or later replies would be cut from the wrong place.
const std::uint8_t* gData = nullptr;
std::size_t gLeft = 0;

// Serves the next reply from the input. The length is big-endian, so bytes 01 02 ask for 258
// bytes, and it is cut to what is left. Each success uses up at least the two length bytes, so a
// walk runs out of replies and then gets ZSW_ERR_NO_RESPONSE.
ZSW_RESULT_T scripted(ZSW_CONNECTION_T*, const void*, int, void* recv, int capacity, std::uint32_t, int) {
  if (gLeft < 2) return ZSW_ERR_NO_RESPONSE;
  std::size_t n = static_cast<std::size_t>(gData[0] << 8 | gData[1]);
  gData += 2;
  gLeft -= 2;
  if (n > gLeft) n = gLeft;
  // Clearing the full capacity makes the tail of a short reply read as zeros instead of stale
  // bytes.
  std::memset(recv, 0, static_cast<std::size_t>(capacity));
  std::memcpy(recv, gData, n < static_cast<std::size_t>(capacity) ? n : static_cast<std::size_t>(capacity));
  // Advances by the whole reply even when the copy was cut to the capacity, so the next exchange
  // starts at its own length prefix.
  gData += n;
  gLeft -= n;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T fcAddr(ZSW_CONNECTION_T*, ZSW_FCADDR_T* out) {
  *out = ZSW_FCADDR_T{1, 0, 0};
  return ZSW_SUCCESS;
}

std::uint32_t revision(ZSW_CONNECTION_T*) { return 0x06020001; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Static storage keeps the pointer given to zsw_smlSetPeer valid after this call returns.
  static const ZSW_SML_PEER_T peer{scripted, fcAddr, revision};
  zsw_smlSetPeer(&peer);
  zsw_umSetExchange(scripted, fcAddr);
  // The cursor outlives a run, so it is set again for each input, past the selector byte.
  gData = data + 1;
  gLeft = size - 1;
  // Never dereferenced: every exchange goes through the scripted peer.
  auto* connection = reinterpret_cast<ZSW_CONNECTION_T*>(&gData);
  int count = 0;
  // The first byte picks the operation, and some cases also use its top bit as a flag: 0x04 and
  // 0x86 (134) both select case 4, the second with the flag set. Remainder 2 goes to the default
  // case.
  switch (data[0] % 10) {
    case 0: {
      ZSW_USER_INFO_T* list = nullptr;
      const ZSW_RESULT_T rc = zsw_umUserGetList(connection, &count, &list);
      // On success the count is at most 270, and a list exists exactly when the count is positive.
      if (rc == ZSW_SUCCESS && (count < 0 || count > 18 * 15 || (count > 0) != (list != nullptr))) std::abort();
      std::free(list);
      break;
    }
    case 1: {
      ZSW_USER_INFO_T* list = nullptr;
      zsw_smlUserGetList(connection, &count, &list);
      // A strnlen result equal to the field size means the name has no terminator.
      for (int i = 0; i < count; ++i)
        if (strnlen(list[i].Name, sizeof list[i].Name) == sizeof list[i].Name) std::abort();
      std::free(list);
      break;
    }
    case 3: {
      ZSW_STRING_T* list = nullptr;
      const ZSW_RESULT_T rc = zsw_smlGetTimeZoneIdentifiers(connection, &count, &list);
      // A failed call must hand back neither a count nor a list.
      if (rc != ZSW_SUCCESS && (count != 0 || list != nullptr)) std::abort();
      for (int i = 0; i < count; ++i)
        if (list[i][0] == '\0' || std::strchr(list[i], ',') != nullptr || strnlen(list[i], 256) == 256) std::abort();
      std::free(list);
      break;
    }
    case 4:
    case 5: {
      ZSW_SNMP_CONFIG_T config{};
      if (data[0] % 10 == 4)
        zsw_smlSnmpGetConfig(connection, data[0] & 0x80 ? ZSW_TRUE : ZSW_FALSE, &config);
      else
        zsw_umSnmpGetConfig(connection, ZSW_FALSE, &config);
      // The record starts zeroed, so a field the reader leaves alone passes as an empty text.
      if (strnlen(config.Name, sizeof config.Name) == sizeof config.Name ||
          strnlen(config.Contact, sizeof config.Contact) == sizeof config.Contact ||
          strnlen(config.Location, sizeof config.Location) == sizeof config.Location ||
          strnlen(config.ReadCommunity, sizeof config.ReadCommunity) == sizeof config.ReadCommunity ||
          strnlen(config.TrapCommunity, sizeof config.TrapCommunity) == sizeof config.TrapCommunity)
        std::abort();
      // Fifteen characters is the longest dotted IPv4 text, as in 255.255.255.255.
      for (const auto& address : config.TrapAddress)
        if (strnlen(address, sizeof address) > 15) std::abort();
      break;
    }
    case 6: {
      ZSW_RADIUS_CONFIG_T config{};
      zsw_smlRadiusGetConfig(connection, &config);
      // Checks every server slot, whatever number of servers the reply claimed.
      for (const auto& server : config.RadiusServers)
        if (strnlen(server.ServerIPAddress, sizeof server.ServerIPAddress) > 15) std::abort();
      break;
    }
    case 7: {
      // The date text is the input itself, in either form.
      const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
      // Left unset on purpose: the fields are read only after the parser reports success.
      ZSW_DATETIME_T d;
      // Tries both lengths on the same text. Years count from 1900, so the limit is 8099; day and
      // hour are only held to two digits.
      for (int length : {24, 28})
        if (zsw_swParseDateString(text.c_str(), length, data[0] & 0x80 ? 0x06020001u : 0x04000000u, &d) == ZSW_SUCCESS &&
            (d.tm_mon < 0 || d.tm_mon > 11 || d.tm_mday > 99 || d.tm_hour > 99 || d.tm_year > 9999 - 1900 ||
             d.tm_wday < 0 || d.tm_wday > 6))
          std::abort();
      break;
    }
    case 8: {
      ZSW_FZS_ZONE_NAME_T* names = nullptr;
      const ZSW_RESULT_T rc = zsw_smlGetZoneList(connection, &count, &names);
      if (rc != ZSW_SUCCESS && names != nullptr) std::abort();
      for (int i = 0; i < count; ++i)
        if (names[i][0] == '\0' || strnlen(names[i], sizeof names[i]) == sizeof names[i]) std::abort();
      std::free(names);
      break;
    }
    case 9: {
      ZSW_FZS_ZONEMEMBER_TYPE_T* types = nullptr;
      ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids = nullptr;
      const ZSW_RESULT_T rc = zsw_smlGetZoneMemberList(connection, "z1", data[0] & 0x80, &count, &types, &ids);
      // Types and identifiers are separate allocations, and a failure must leave both null.
      if (rc != ZSW_SUCCESS && (types != nullptr || ids != nullptr)) std::abort();
      for (int i = 0; i < count; ++i)
        if (types[i] < ZSW_ZMT_NODEPORTNAME || types[i] > ZSW_ZMT_NODEPORTID) std::abort();
      std::free(types);
      std::free(ids);
      break;
    }
    default: {
      ZSW_USERNAME_T* list = nullptr;
      zsw_smlCurrUserList(connection, &count, &list);
      // A returned name must have lost its host part, so no '@' may remain.
      for (int i = 0; i < count; ++i)
        if (std::strchr(list[i], '@') != nullptr || strnlen(list[i], sizeof list[i]) == sizeof list[i]) std::abort();
      std::free(list);
      break;
    }
  }
  return 0;
}
