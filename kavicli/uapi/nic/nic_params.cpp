// Ring, offload and coalescing parameters through the ethtool requests on
// the interface's device node.
#include "uapi/nic/nic_params.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "cna/cnaapi.h"
#include "core/logmessage2.h"
#include "uapi/nic/nic_inventory.h"
#include "uapi/zuapi.h"
#include "zv/devnode.h"

#define NIC_DEBUG(...) LogDebug("NICParams", __LINE__, __VA_ARGS__)
#define NIC_ERROR(...) LogError("NICParams", __LINE__, __VA_ARGS__)

namespace nic {
namespace {

constexpr unsigned long kSiocEthtool = 0x8946;
enum : std::uint32_t {
  kGetCoalesce = 14,
  kSetCoalesce = 15,
  kGetRing = 16,
  kSetRing = 17,
  kGetRxChecksum = 20,
  kSetRxChecksum = 21,
  kGetTxChecksum = 22,
  kSetTxChecksum = 23,
  kGetTso = 30,
  kSetTso = 31,
};
// The ring helpers tell the failures apart with all three codes. The offload and coalescing
// helpers return 26 for a refused request too, so a 26 from those does not prove that the device
// failed to open.
enum : int { kOpenFailed = 26, kReadFailed = 27, kWriteFailed = 28 };

#pragma pack(push, 1)
// Argument block of the ioctl: 16 name bytes, then a union holding the pointer to the command
// record. The pad keeps the union at 16 bytes whatever the pointer width, which gives the 32 bytes
// asserted below.
struct InterfaceRequest {
  char name[16];
  union {
    void* data;
    char pad[16];
  };
};
// Nine 32-bit words (36 bytes) and 64 reserved bytes make 100. The *_max_pending words are limits
// and the *_pending words current sizes; the setters here change only the latter.
struct Ring {
  std::uint32_t cmd;
  std::uint32_t rx_max_pending;
  std::uint32_t rx_mini_max_pending;
  std::uint32_t rx_jumbo_max_pending;
  std::uint32_t tx_max_pending;
  std::uint32_t rx_pending;
  std::uint32_t rx_mini_pending;
  std::uint32_t rx_jumbo_pending;
  std::uint32_t tx_pending;
  std::uint8_t reserved[64];
};
// The 22 values stand in the order of ZUAPI_NicParams from rx_coalesce_usecs to
// rate_sample_interval, since they are copied as one block. Reordering either side would silently
// assign values to the wrong setting.
struct Coalesce {
  std::uint32_t cmd;
  std::uint32_t values[22];
  std::uint8_t reserved[64];
};
// Record of the on/off offload commands, used for both directions: data carries the new value on a
// set and receives the current one on a get.
struct Value {
  std::uint32_t cmd;
  std::uint32_t data;
};
#pragma pack(pop)
// These records cross into the driver as raw bytes, so a changed size or packing must stop the
// build rather than shift fields at run time.
static_assert(sizeof(InterfaceRequest) == 32);
static_assert(sizeof(Ring) == 100);
static_assert(sizeof(Coalesce) == 156);
static_assert(sizeof(Value) == 8);

// The interface's device, open for one exchange; the name becomes a path
// only under the seam's name rule. A name the request cannot carry whole is
// refused, never cut to another interface's.
class Device {
 public:
  explicit Device(const char* ifName) {
    if (ifName == nullptr) return;
    // The scan is bounded by the 16-byte field, so a result of 16 means no terminator was found
    // within it. A 15-character name passes; one of 16 or more is refused.
    const std::size_t len = strnlen(ifName, sizeof name_);
    if (len == sizeof name_) {
      errno = ENAMETOOLONG;
      return;
    }
    // The terminator is not copied: name_ starts zeroed and len is at most 15, so at least one
    // zero byte remains behind the name.
    std::memcpy(name_, ifName, len);
    if (zv::valid_node_name(name_)) fd_ = zv::dev_open(zv::DevDir::kVmkDriver, name_, O_RDWR);
  }
  ~Device() {
    if (fd_ >= 0) zv::dev_close(fd_);
  }
  // A copy would hold the same descriptor and close it a second time.
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  bool open() const { return fd_ >= 0; }
  // Sends one command record, which must begin with its cmd word, and lets the driver write any
  // answer into that same record. Call it only when open() is true; it returns false when the
  // ioctl gives anything but 0.
  bool request(void* record) {
    InterfaceRequest req{};
    std::memcpy(req.name, name_, sizeof req.name);
    req.data = record;
    return zv::dev_ioctl(fd_, kSiocEthtool, &req) == 0;
  }

 private:
  char name_[16] = {};
  int fd_ = -1;
};

// Reads the whole ring record, changes one field, writes it back.
int set_ring(const char* ifName, std::uint32_t Ring::*field, std::uint32_t value) {
  Device dev(ifName);
  if (!dev.open()) {
    NIC_ERROR("open: %s", std::strerror(errno));
    return kOpenFailed;
  }
  Ring ring{};
  ring.cmd = kGetRing;
  if (!dev.request(&ring)) {
    NIC_ERROR("Cannot get device ring settings");
    return kReadFailed;
  }
  // The record still holds what the read returned, so the other sizes go back unchanged. Setting
  // rx_pending to 1024 where tx_pending was read as 512 writes 1024 and 512; without the read
  // first, the untouched sizes would be written as zero.
  ring.cmd = kSetRing;
  ring.*field = value;
  if (!dev.request(&ring)) {
    NIC_ERROR("Cannot set device ring parameters");
    return kWriteFailed;
  }
  return 0;
}

// Shared by the three ring getters. The field pointer picks the word to return, while openText,
// readFailure and withErrno carry the log wording and the read-failure code in which the getters
// differ.
int get_ring(const char* ifName, std::uint32_t Ring::*field, std::uint32_t* value, const char* openText,
             int readFailure, bool withErrno) {
  Device dev(ifName);
  if (!dev.open()) {
    NIC_ERROR("%s %s", openText, std::strerror(errno));
    return kOpenFailed;
  }
  Ring ring{};
  ring.cmd = kGetRing;
  if (!dev.request(&ring)) {
    if (withErrno)
      NIC_ERROR("Cannot get device ring settings, errno=%d", errno);
    else
      NIC_ERROR("Cannot get device ring settings");
    return readFailure;
  }
  // A null value is accepted: the exchange still runs and its status is returned, but the result
  // is dropped.
  if (value != nullptr) *value = ring.*field;
  return 0;
}

// One write without a prior read, as the record holds nothing but the single setting. The value is
// passed on as given, not reduced to 0 or 1.
int set_value(const char* ifName, std::uint32_t cmd, std::uint32_t value) {
  Device dev(ifName);
  if (!dev.open()) {
    NIC_ERROR("open: %s", std::strerror(errno));
    return kOpenFailed;
  }
  Value v{cmd, value};
  if (!dev.request(&v)) {
    NIC_ERROR("OFFloads Settings");
    return kOpenFailed;
  }
  return 0;
}

int get_value(const char* ifName, std::uint32_t cmd, std::uint32_t* value, const char* openText) {
  Device dev(ifName);
  if (!dev.open()) {
    NIC_ERROR("%s %s", openText, std::strerror(errno));
    return kOpenFailed;
  }
  Value v{cmd, 0};
  if (!dev.request(&v)) {
    NIC_ERROR("OFFloads Settings");
    return kOpenFailed;
  }
  // Callers get a plain flag: a data word of 4 is reported as 1, and only 0 stays 0.
  if (value != nullptr) *value = v.data != 0 ? 1 : 0;
  return 0;
}

// Start of the 22 consecutive words that SetCoalesce and GetCoalesce copy as a block. Six words
// precede it and flags follows it: 29 - 6 - 1 = 22. A field added inside that range needs the
// values array of Coalesce to change with it.
std::uint32_t* coalescing(ZUAPI_NicParams& p) { return &p.rx_coalesce_usecs; }

}  // namespace

int SetMaxJumboBuffers(const char* ifName, std::uint32_t value) { return set_ring(ifName, &Ring::rx_jumbo_pending, value); }
int GetMaxJumboBuffers(const char* ifName, std::uint32_t* value) {
  return get_ring(ifName, &Ring::rx_jumbo_pending, value, "open:", kOpenFailed, true);
}
int SetRxBuffers(const char* ifName, std::uint32_t value) { return set_ring(ifName, &Ring::rx_pending, value); }
int GetRxBuffers(const char* ifName, std::uint32_t* value) {
  return get_ring(ifName, &Ring::rx_pending, value, "open:", kOpenFailed, false);
}
int SetTxBuffers(const char* ifName, std::uint32_t value) {
  // 1024 is a multiple of 64 and is written as is; 1000 leaves a remainder of 40 and becomes 4096.
  // 0 also counts as a multiple and is passed through.
  return set_ring(ifName, &Ring::tx_pending, value % 64 == 0 ? value : 4096);
}
int GetTxBuffers(const char* ifName, std::uint32_t* value) {
  // Unlike the other two ring getters, this one reports a refused read as 27 instead of 26.
  return get_ring(ifName, &Ring::tx_pending, value, "SOCKET SYSTEM CALL:", kReadFailed, false);
}
int SetTSO(const char* ifName, std::uint32_t value) { return set_value(ifName, kSetTso, value); }
int GetTSO(const char* ifName, std::uint32_t* value) { return get_value(ifName, kGetTso, value, "SOCKET SYSTEM CALL:"); }
int SetTxCheckSumming(const char* ifName, std::uint32_t value) { return set_value(ifName, kSetTxChecksum, value); }
int GetTxCheckSumming(const char* ifName, std::uint32_t* value) {
  return get_value(ifName, kGetTxChecksum, value, "open:");
}
int SetRxCheckSumming(const char* ifName, std::uint32_t value) { return set_value(ifName, kSetRxChecksum, value); }
int GetRxCheckSumming(const char* ifName, std::uint32_t* value) {
  return get_value(ifName, kGetRxChecksum, value, "open:");
}

// Replaces the whole coalescing group without reading it first, so the caller must fill all 22
// fields; one left at zero is sent as zero. To change a single field, start from the values of
// GetCoalesce.
int SetCoalesce(const char* ifName, ZUAPI_NicParams params) {
  Device dev(ifName);
  if (!dev.open()) {
    NIC_ERROR("open: %s", std::strerror(errno));
    return kOpenFailed;
  }
  Coalesce c{};
  c.cmd = kSetCoalesce;
  std::memcpy(c.values, coalescing(params), sizeof c.values);
  if (!dev.request(&c)) {
    NIC_ERROR("Coalesce Settings");
    return kOpenFailed;
  }
  return 0;
}

int GetCoalesce(const char* ifName, ZUAPI_NicParams* params) {
  Device dev(ifName);
  if (!dev.open()) {
    NIC_ERROR("open: %s", std::strerror(errno));
    return kOpenFailed;
  }
  Coalesce c{};
  c.cmd = kGetCoalesce;
  if (!dev.request(&c)) {
    NIC_ERROR("Coalesce Settings");
    return kOpenFailed;
  }
  // Copies 88 bytes from offset 24 up to flags at offset 112, leaving the ring and offload fields
  // and flags as they were.
  if (params != nullptr) std::memcpy(coalescing(*params), c.values, sizeof c.values);
  return 0;
}

// Walks adapters, their physical ports and the protocol entries of each port until a NIC entry
// bears the interface name. The first match decides the answer; later entries are not looked at.
int isK7Nic(const char* ifName) {
  ZUAPI_AdapterEntryList* list = ZUAPI_GetAdapterList();
  // A missing list or name gives 0, the same answer as a non-K7 adapter, so callers go on with the
  // full set of parameters.
  if (list == nullptr || ifName == nullptr) return 0;
  for (ZUAPI_AdapterEntry* a = list->Head; a != nullptr; a = a->Next) {
    for (ZUAPI_PhyPortEntry* p = a->PhyPortList != nullptr ? a->PhyPortList->Head : nullptr; p != nullptr;
         p = p->Next) {
      for (ZUAPI_ProtocolEntry* e = p->ProtocolList != nullptr ? p->ProtocolList->Head : nullptr; e != nullptr;
           e = e->Next) {
        // The type is tested before NICInfo is read, as entries of other protocols are in the same
        // list.
        if (e->ProtocolType != ZUAPI_PROTOCOL_NIC) continue;
        const CNA_PORT_PROPERTIES& port = e->Info.NICInfo.PortProperties;
        // The comparison is bounded by the size of the IfName field and matches whole names:
        // "vmnic1" does not match "vmnic10".
        if (std::strncmp(port.IfName, ifName, sizeof port.IfName) != 0) continue;
        // An adapter that cannot be opened, or is no longer the entry's,
        // has no family to answer: the callers set and read nothing.
        CNA_HANDLE adapter = 0;
        if (cnaOpenAdapter(e->Info.NICInfo.AdapterIndex, &adapter) != CNA_STATUS_OK) {
          NIC_ERROR("cnaOpenAdapter call failed");
          return kOpenFailed;
        }
        int k7 = 0;
        const int rc = Nic_IsK7Adapter(adapter, &k7);
        CNA_ADAPTER_PROPERTIES now{};
        // The listed index may by now lead to another adapter, so the properties of the opened one
        // are compared with the entry before the K7 answer is used. They are fetched only if the
        // K7 test succeeded.
        const bool same = rc == 0 && cnaGetAdapterProperties(adapter, &now) == CNA_STATUS_OK &&
                          IsEntryAdapter(e->Info.NICInfo, now);
        // Closed before the results are judged, so that every return below leaves no open handle.
        cnaCloseAdapter(adapter);
        // Tested before same, which is false in this case too; the order lets the status of the K7
        // test reach the caller instead of 26.
        if (rc != 0) {
          NIC_ERROR("IsK7Adapter() failed with error %d", rc);
          return rc;
        }
        if (!same) {
          NIC_ERROR("adapter %u is no longer the one listed for %s", e->Info.NICInfo.AdapterIndex, ifName);
          return kOpenFailed;
        }
        if (k7 == 1) {
          NIC_DEBUG("Found  K7 adapter");
          return 1;
        }
        NIC_DEBUG("Found  non-K7 adapter");
        return 0;
      }
    }
  }
  return 0;
}

}  // namespace nic

extern "C" {

// Applies the groups selected in flags, in table order with coalescing last, and stops at the
// first failure. Groups set before that stay set; there is no rollback. With no flag bits set it
// returns 0 without an exchange, provided the family lookup succeeds.
int NIC_SetParams(const char* ifName, ZUAPI_NicParams params) {
  // Without the adapter's family the groups it takes are unknown: nothing is
  // set rather than the ring and segmentation groups dropped unsaid.
  const int family = nic::isK7Nic(ifName);
  if (family != 0 && family != 1) return family;
  const bool k7 = family == 1;
  struct Step {
    std::uint32_t bit;
    // False marks a group that is skipped on K7 adapters.
    bool all_chips;
    const char* what;
    const char* format;  // "%u" or "%d" of the value
    std::uint32_t value;
    int (*set)(const char*, std::uint32_t);
  };
  const Step steps[] = {
      {nic::kParamJumbo, false, "max_jumbo_buffers", "%u", params.max_jumbo_buffers, nic::SetMaxJumboBuffers},
      {nic::kParamRx, false, "rx_buffers", "%u", params.rx_buffers, nic::SetRxBuffers},
      {nic::kParamTx, false, "tx_buffers", "%u", params.tx_buffers, nic::SetTxBuffers},
      {nic::kParamTso, false, "tso", "%d", params.tso, nic::SetTSO},
      {nic::kParamTxChecksum, true, "tx_checksumming", "%d", params.tx_checksumming, nic::SetTxCheckSumming},
      {nic::kParamRxChecksum, true, "rx_checksumming", "%d", params.rx_checksumming, nic::SetRxCheckSumming},
  };
  for (const Step& s : steps) {
    // A requested group that K7 does not take is passed over without an error. With flags 0x18 on
    // a K7 adapter, segmentation (0x8) is skipped, transmit checksumming (0x10) is set, and the
    // result is still 0.
    if ((params.flags & s.bit) == 0 || (k7 && !s.all_chips)) continue;
    // The second character of the format tells "%d" from "%u". It only selects the log wording;
    // the setter gets the same unsigned value either way.
    const bool isSigned = s.format[1] == 'd';
    if (isSigned)
      NIC_DEBUG("NIC_SetParams(): setting %s = %d", s.what, static_cast<int>(s.value));
    else
      NIC_DEBUG("NIC_SetParams(): setting %s = %u", s.what, s.value);
    const int rc = s.set(ifName, s.value);
    if (rc != 0) {
      if (isSigned)
        NIC_ERROR("NIC_SetParams(): failure in setting %s = %d, rc = %u", s.what, static_cast<int>(s.value),
                  static_cast<unsigned>(rc));
      else
        NIC_ERROR("NIC_SetParams(): failure in setting %s = %u, rc = %u", s.what, s.value, static_cast<unsigned>(rc));
      return rc;
    }
    if (isSigned)
      NIC_DEBUG("NIC_SetParams(): success in setting %s = %d", s.what, static_cast<int>(s.value));
    else
      NIC_DEBUG("NIC_SetParams(): success in setting %s = %u", s.what, s.value);
  }
  // Coalescing stands outside the table because its setter takes the whole record rather than one
  // value. It applies to both families.
  if ((params.flags & nic::kParamCoalesce) != 0) {
    NIC_DEBUG("NIC_SetParams(): setting Coalesce parameters");
    const int rc = nic::SetCoalesce(ifName, params);
    if (rc != 0) {
      NIC_ERROR("NIC_SetParams(): failure in setting Coalesce rc = %u", static_cast<unsigned>(rc));
      return rc;
    }
    NIC_DEBUG("NIC_SetParams(): success in setting Coalesce parameters");
  }
  return 0;
}

// Reads every group the adapter's family supports and records each success in flags. A full read
// gives 0x7F, or 0x77 on K7, where tso is left untouched. After a failure, flags shows which
// fields were filled before it.
int NIC_GetParams(const char* ifName, ZUAPI_NicParams* params) {
  if (params == nullptr) return -1;
  // Cleared before the family lookup, so an early return does not leave old bits claiming valid
  // fields.
  params->flags = 0;
  const int family = nic::isK7Nic(ifName);
  if (family != 0 && family != 1) return family;
  const bool k7 = family == 1;
  struct Step {
    std::uint32_t bit;
    bool all_chips;
    const char* what;
    bool isSigned;
    // Points into the caller's record, so each getter stores its result there directly.
    std::uint32_t* value;
    int (*get)(const char*, std::uint32_t*);
  };
  // The ring groups are read on K7 as well, though NIC_SetParams skips them there; only
  // segmentation is left out. Passing a K7 record back to the setter therefore does not write its
  // ring sizes.
  const Step steps[] = {
      {nic::kParamJumbo, true, "max_jumbo_buffers", false, &params->max_jumbo_buffers, nic::GetMaxJumboBuffers},
      {nic::kParamRx, true, "rx_buffers", false, &params->rx_buffers, nic::GetRxBuffers},
      {nic::kParamTx, true, "tx_buffers", false, &params->tx_buffers, nic::GetTxBuffers},
      {nic::kParamTso, false, "tso", true, &params->tso, nic::GetTSO},
      {nic::kParamTxChecksum, true, "tx_checksumming", true, &params->tx_checksumming, nic::GetTxCheckSumming},
      {nic::kParamRxChecksum, true, "rx_checksumming", true, &params->rx_checksumming, nic::GetRxCheckSumming},
  };
  for (const Step& s : steps) {
    if (k7 && !s.all_chips) continue;
    const int rc = s.get(ifName, s.value);
    if (rc != 0) {
      NIC_ERROR("NIC_GetParams(): failure in getting %s, rc = %u", s.what, static_cast<unsigned>(rc));
      return rc;
    }
    // Set only after the getter succeeded. If receive checksumming fails on a non-K7 adapter, the
    // five groups before it leave flags at 0x1F.
    params->flags |= s.bit;
    if (s.isSigned)
      NIC_DEBUG("NIC_GetParams(): success in getting %s = %d", s.what, static_cast<int>(*s.value));
    else
      NIC_DEBUG("NIC_GetParams(): success in getting %s = %u", s.what, *s.value);
  }
  const int rc = nic::GetCoalesce(ifName, params);
  if (rc != 0) {
    NIC_ERROR("NIC_GetParams(): failure in getting Coalesce, rc = %u", static_cast<unsigned>(rc));
    return rc;
  }
  params->flags |= nic::kParamCoalesce;
  NIC_DEBUG("NIC_GetParams(): success in getting Coalesce");
  return 0;
}

}  // extern "C"
