/*
 * Turns the text of virtual port commands into one process-wide option record and produces port
 * names that no listed adapter uses yet. Parsing checks the text and stores the result in the
 * record; name generation later reads it to choose between a byte given by the user and a random
 * one. A separate pool of name bytes is filled by the same draw and the same check against the
 * adapter list, so that list has to be populated before names are generated. The last functions
 * keep the port limit and work out how many ports are still free.
 */
#include "fabric/vport_options.h"

#include <bitset>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils.h"
#include "fabric/qos_model.h"
#include "fabric/vfabric.h"
#include "fcmodel/list/adapterlist.h"
#include "zv/clock.h"

// Allocated by the first AddUserVPortParameters call and reused until FreeUserVportOptions; null
// means no command has been stored.
UserVPortOption* g_UserVPortOption = nullptr;
// Holds one name byte per entry, with -1 for an empty one. The entries start as 0, which counts as
// filled, so initVPortWWNArray has to run before the pool is counted.
std::int32_t g_VPortWWNs[ZV_VPORT_POOL_SIZE] = {};
std::int32_t g_MaxNoVPorts = ZV_VPORT_POOL_SIZE;

namespace {

constexpr int kMaxVportsByDriver = 63;
// Bytes 0 to 3 stay with the physical port.
constexpr int kFirstFreeByte = 4;

// The port name (and node name) of a virtual port: the physical port's name
// with its second byte replaced.
void candidate(const std::uint8_t* physical, std::uint8_t byte, std::uint8_t* out) {
  // Copy first, then patch: with byte 1A, a name starting 10 00 becomes one starting 10 1A and the
  // other seven bytes stay as they were.
  std::memcpy(out, physical, 8);
  out[1] = byte;
}

// Tells whether a byte can name a new port: reserved bytes are refused before the adapter list is
// searched for the resulting name.
bool usable(const std::uint8_t* physical, int byte) {
  if (byte < kFirstFreeByte) return false;
  std::uint8_t name[8];
  candidate(physical, static_cast<std::uint8_t>(byte), name);
  return isUniqueVirtualPortWWPN(name) != 0;
}

// Draws bytes without repeating one until accept takes one; -1 when every
// byte was refused. The generator is this draw's own, seeded once from the
// clock, so other users of the C library's generator are left alone and a
// draw need not wait for the clock to move.
template <typename Accept>
int draw(std::minstd_rand& gen, bool sleepEach, Accept accept) {
  std::bitset<256> tried;
  for (int left = 256; left > 0; --left) {
    if (sleepEach) OSSMSleep(100);
    // The pick counts only untried bytes, which is why the modulus shrinks with each round. With 0
    // and 1 already tried, left is 254 and a pick of 2 skips both, passes 2 and 3, and stops at 4.
    int pick = static_cast<int>(gen() % static_cast<unsigned>(left));
    int byte = 0;
    for (; byte < 256; ++byte) {
      if (tried[static_cast<std::size_t>(byte)]) continue;
      if (pick-- == 0) break;
    }
    tried.set(static_cast<std::size_t>(byte));
    if (accept(byte)) return byte;
  }
  return -1;
}

// Setting the low bit keeps the seed from being zero. Seconds 1000 and 1001 both give seed 1001
// and hence the same sequence, so distinct names come from the accept test, not from the seed.
std::minstd_rand seeded() { return std::minstd_rand(static_cast<std::uint_fast32_t>(zv::wall_seconds()) | 1u); }

void log_name(int cmdType, int genType, const std::uint8_t* n) {
  TCLILogMessage(100,
                 "AddUserVPortParameters: Cmd Type=%d Op Type=%d  vPort WWN=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                 cmdType, genType, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
}

}  // namespace

extern "C" {

int ParseVportParameters(int cmdType, const char* text) {
  TCLILogMessage(100, "ParseVportParameters: Enter...");
  // Every path that breaks out without storing anything returns this code.
  int status = VPORT_STATUS_BAD_NAME;
  std::uint8_t name[8] = {};
  if (text == nullptr) text = "";
  switch (cmdType) {
    case ZV_VPORT_CMD_LIST:
    case ZV_VPORT_CMD_QOS_LIST:
    case ZV_VPORT_CMD_DELETE:
      if (striscmp(text, "all") == 0) {
        status = AddUserVPortParameters(cmdType, 0, nullptr);
        break;
      }
      // For these commands, text other than "all" has to be a full port name; bind, unbind and
      // name have no "all" form.
      [[fallthrough]];
    case ZV_VPORT_CMD_BIND:
    case ZV_VPORT_CMD_UNBIND:
    case ZV_VPORT_CMD_NAME:
      if (WWNatoi(text, name) == 0) status = AddUserVPortParameters(cmdType, 1, name);
      break;
    case ZV_VPORT_CMD_CREATE: {
      if (striscmp(text, "auto") == 0) {
        status = AddUserVPortParameters(cmdType, 0, nullptr);
        break;
      }
      char hex[8] = "";
      if (ValidateHexInput(text, hex, 4) != 0) break;
      // 1A gives 26 and is stored, 3 is refused as reserved, and 1A7 gives 423 and ends as a bad
      // name.
      const unsigned long value = std::strtoul(text, nullptr, 16);
      if (value <= 3) {
        status = VPORT_STATUS_RESERVED_BYTE;
        break;
      }
      // The name byte is the whole value: one that needs more than a byte is
      // refused, not cut to its first two digits (1A7 is no 1A).
      if (value > 0xFF) break;
      const auto byte = static_cast<std::uint8_t>(value);
      // Points to a single byte, which is enough because the create branch reads only bytes[0];
      // the other commands copy eight.
      status = AddUserVPortParameters(cmdType, 1, &byte);
      break;
    }
    default: break;
  }
  TCLILogMessage(100, "ParseVportParameters: return %d", status);
  return status;
}

// Accepts only bind and unbind. The name is parsed first, so the option record is already filled
// when the fabric text is refused.
int ParseVportParametersEx(int cmdType, const char* name, const char* fabric) {
  if (cmdType != ZV_VPORT_CMD_BIND && cmdType != ZV_VPORT_CMD_UNBIND) return -1;
  int status = ParseVportParameters(cmdType, name);
  if (status != 0) return status;
  return ParseVSANParameters(cmdType, fabric);
}

// Overwrites the command and mode, but leaves fields the command does not use at their earlier
// values. Readers therefore have to look at iGenType before relying on a name or byte.
int AddUserVPortParameters(int cmdType, int genType, const std::uint8_t* bytes) {
  if (g_UserVPortOption == nullptr) {
    g_UserVPortOption = static_cast<UserVPortOption*>(CoreZMalloc(sizeof(UserVPortOption)));
    if (g_UserVPortOption == nullptr) return VPORT_STATUS_NO_MEMORY;
  }
  UserVPortOption& o = *g_UserVPortOption;
  o.CmdType = cmdType;
  o.iGenType = genType;
  const bool one = genType == 1 && bytes != nullptr;
  switch (cmdType) {
    case ZV_VPORT_CMD_LIST:
      if (one) {
        std::memcpy(o.WWNN, bytes, 8);
        std::memcpy(o.WWPN, bytes, 8);
        log_name(cmdType, genType, o.WWPN);
      } else {
        TCLILogMessage(100, "AddUserVPortParameters: Cmd Type=%d Op Type=%d  Mode=all", cmdType, genType);
      }
      break;
    case ZV_VPORT_CMD_CREATE:
      if (one) {
        o.NameByte = bytes[0];
        TCLILogMessage(100, "AddUserVPortParameters: Cmd Type=%d Op Type=%d  Hex=%02X", cmdType, genType, o.NameByte);
      } else {
        TCLILogMessage(100, "AddUserVPortParameters: Cmd Type=%d Op Type=%d  Mode=Auto", cmdType, genType);
      }
      break;
    case ZV_VPORT_CMD_DELETE:
    case ZV_VPORT_CMD_QOS_LIST:
      if (one) {
        std::memcpy(o.WWPN, bytes, 8);
        log_name(cmdType, genType, o.WWPN);
      } else {
        TCLILogMessage(100, "AddUserVPortParameters: Cmd Type=%d Op Type=%d  Mode=all", cmdType, genType);
      }
      break;
    case ZV_VPORT_CMD_BIND:
    case ZV_VPORT_CMD_UNBIND:
    case ZV_VPORT_CMD_NAME:
      if (bytes != nullptr) {
        std::memcpy(o.WWPN, bytes, 8);
        log_name(cmdType, genType, o.WWPN);
      }
      break;
    default: break;
  }
  return 0;
}

void FreeUserVportOptions(void) {
  if (g_UserVPortOption == nullptr) return;
  CoreFree(g_UserVPortOption);
  // Clearing the pointer makes a second call harmless and lets the next command allocate a new
  // record.
  g_UserVPortOption = nullptr;
}

// A null name is reported as not unique, so callers treat it as unusable.
int isUniqueVirtualPortWWPN(const std::uint8_t* wwpn) {
  return wwpn != nullptr && FindAdapterInAdapterListByWWN(wwpn) == nullptr ? 1 : 0;
}

// Builds a name from the physical port's own. The stored byte is used when iGenType is 1; any
// other mode, or no record at all, means a random draw. The names in the record change only on
// success.
int GenerateVPortWWN(const SDMDevice* physical, std::uint8_t* out, int wantPortName) {
  if (out == nullptr) return VPORT_STATUS_NO_DEVICE;
  if (physical == nullptr) {
    std::memset(out, 0, 8);
    return VPORT_STATUS_NO_DEVICE;
  }
  const std::uint8_t* base = physical->DevicePortProperty.WWN;
  std::uint8_t name[8];
  int status = 0;
  if (g_UserVPortOption != nullptr && g_UserVPortOption->iGenType == 1) {
    const std::uint8_t byte = g_UserVPortOption->NameByte;
    candidate(base, byte, name);
    if (!usable(base, byte)) {
      // The refused name is still copied to out, so callers have to check the status rather than
      // the buffer.
      status = VPORT_STATUS_NAME_TAKEN;
    } else {
      std::memcpy(g_UserVPortOption->WWNN, name, 8);
      std::memcpy(g_UserVPortOption->WWPN, name, 8);
    }
  } else {
    std::minstd_rand gen = seeded();
    const int byte = draw(gen, false, [&](int b) { return usable(base, b); });
    if (byte < 0) {
      // Every byte names a port already: nothing left to generate.
      std::memset(name, 0, sizeof name);
      status = VPORT_STATUS_NAME_TAKEN;
    } else {
      candidate(base, static_cast<std::uint8_t>(byte), name);
      if (g_UserVPortOption != nullptr) {
        std::memcpy(g_UserVPortOption->WWNN, name, 8);
        std::memcpy(g_UserVPortOption->WWPN, name, 8);
      }
    }
  }
  // The node name is the same 8 bytes as the port name.
  (void)wantPortName;
  std::memcpy(out, name, 8);
  return status;
}

void initVPortWWNArray(void) {
  // No byte value equals -1, so it cannot be confused with a drawn entry.
  for (std::int32_t& v : g_VPortWWNs) v = -1;
}

std::int32_t* GetVPortWWNArray(void) { return g_VPortWWNs; }

int GetNumberOfVPortWWN(void) {
  int n = 0;
  for (std::int32_t v : g_VPortWWNs) n += v != -1 ? 1 : 0;
  return n;
}

// The first match decides: with a pool of 10, 20, value 20 gives 1 for index 1 but 0 for index 0.
// Passing -1 as the index makes any match a refusal.
int isUniqueValInArray(int index, int value, int count) {
  if (count > ZV_VPORT_POOL_SIZE) count = ZV_VPORT_POOL_SIZE;
  for (int i = 0; i < count; ++i)
    if (g_VPortWWNs[i] == value) return i == index ? 1 : 0;
  return 1;
}

// An index outside the pool is ignored, and the result is 0 either way.
int updateVPortWWNArray(int index, int value) {
  if (index >= 0 && index < ZV_VPORT_POOL_SIZE) g_VPortWWNs[index] = value;
  return 0;
}

// Returns the count, cut to the pool size, or a status code on failure.
int populateVPortWWNArray(const std::uint8_t* physicalName, int count) {
  if (physicalName == nullptr) return VPORT_STATUS_NO_DEVICE;
  if (count > ZV_VPORT_POOL_SIZE) count = ZV_VPORT_POOL_SIZE;
  std::minstd_rand gen = seeded();
  std::uint8_t name[8];
  std::memcpy(name, physicalName, 8);
  for (int i = 0; i < count; ++i) {
    // The check covers all count entries, so bytes left from an earlier fill are also avoided
    // until they are overwritten. The draw pauses before every try, including refused ones.
    const int byte = draw(gen, true, [&](int b) {
      return usable(physicalName, b) && isUniqueValInArray(-1, b, count) != 0;
    });
    // Entries drawn before the failure stay in the pool.
    if (byte < 0) {
      TCLILogMessage(100, "populateVPortWWNArray: no free name byte left for entry %d", i);
      return VPORT_STATUS_NAME_TAKEN;
    }
    g_VPortWWNs[i] = byte;
    candidate(physicalName, static_cast<std::uint8_t>(byte), name);
  }
  // Only the last generated name is logged, or the physical name when count is 0.
  TCLILogMessage(100, "populateVPortWWNArray: WWNN=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", name[0], name[1],
                 name[2], name[3], name[4], name[5], name[6], name[7]);
  TCLILogMessage(100, "populateVPortWWNArray: WWPN=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", name[0], name[1],
                 name[2], name[3], name[4], name[5], name[6], name[7]);
  return count;
}

int GetMaxSupportedNoVports(void) { return g_MaxNoVPorts; }

int SetMaxSupportedNoVports(int n) {
  g_MaxNoVPorts = n;
  return n;
}

// Both arguments are ignored; the limit becomes the fixed driver maximum.
int SetMaxSupportedVPortsByDriver(const SDMDevice*, const char*) { return SetMaxSupportedNoVports(kMaxVportsByDriver); }

int GetMaxVports(const SDMDevice*) { return g_MaxNoVPorts; }

int GetNumberOfAvailableVports(const SDMDevice* device) {
  const int max = GetMaxVports(device);
  TCLILogMessage(100, "GetNumberOfAvailableVports: Max vPorts supported by driver=%d", max);
  const AdapterEntry* e = FindAdapterInAdapterListBySDMDevice(device);
  // A device without an adapter entry has no known ports, so the whole limit is reported as free.
  int free = max;
  if (e != nullptr) {
    int used = 0;
    // The slot bound keeps a large limit from reading past the array. Only non-null slots with a
    // valid name count as used: a limit of 63 with 5 such slots leaves 58.
    for (int i = 0; i <= max && i < kAdapterVPortSlots; ++i)
      if (e->WindowsVPortArray[i] != nullptr && IsWwpnValid(e->WindowsVPortArray[i])) ++used;
    free = max - used;
  }
  TCLILogMessage(100, "GetNumberOfAvailableVports: Available vPorts=%d", free);
  return free;
}

}  // extern "C"
