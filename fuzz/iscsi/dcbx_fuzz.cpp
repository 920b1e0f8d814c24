// The DCBX mailbox answers and their decoders: each DCBX request of one
// SDGetiDCBXData is answered with the next 320 bytes of the input (status
// registers, any TLV byte count, any TLV bytes; a first byte with its low
// bit set makes the mailbox succeed), and the decoders then get a TLV set
// whose raw lengths come from the input unchecked, and the stored
// configuration's decoders a region made of the input.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "dcbx.h"
#include "osd.h"
#include "fake_port.h"
#include "zv/devnode.h"

namespace {

std::span<const std::uint8_t> g_input;
std::size_t g_next = 0;

void check(bool ok) {
  if (!ok) std::abort();
}

std::int32_t fake_open(std::int32_t, const char*, std::int32_t) { return 0; }
std::int32_t fake_close(std::int32_t) { return 0; }

std::int32_t fake_ioctl(std::int32_t, unsigned long, void* arg) {
  auto* ext = reinterpret_cast<std::uint8_t*>(arg);
  std::uint64_t adr = 0;
  std::uint32_t room = 0;
  std::memcpy(&adr, ext + offsetof(ISCSI_EXT_IOCTL, ResponseAdr), sizeof adr);
  std::memcpy(&room, ext + offsetof(ISCSI_EXT_IOCTL, ResponseLen), sizeof room);
  constexpr std::size_t kChunk = 320;
  if (adr != 0 && !g_input.empty()) {
    const std::size_t chunks = (g_input.size() + kChunk - 1) / kChunk;
    const std::size_t at = (g_next++ % chunks) * kChunk;
    const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(room), kChunk, g_input.size() - at});
    auto* out = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(adr));
    // The command registers stay the caller's; the driver answers from 32.
    if (n > 32) std::memcpy(out + 32, g_input.data() + at + 32, n - 32);
    if (n > 32 && (g_input[at] & 1) != 0) {
      const std::uint32_t ok = 0x4000;
      std::memcpy(out + 32, &ok, sizeof ok);
    }
  }
  const std::uint32_t zero = 0;
  std::memcpy(ext + offsetof(ISCSI_EXT_IOCTL, Status), &zero, sizeof zero);
  return 0;
}

const zv_devnode_backend kBackend = {
    sizeof(zv_devnode_backend), fake_open, fake_close, fake_ioctl, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  iscsi_fuzz::open_fake_port(kBackend);
  globalDevice[0].hbaModel = 0x8342;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_input = std::span<const std::uint8_t>(data, size);
  g_next = 0;
  auto ctrl = std::make_unique<ISCSI_DCBX_CNTRL_PARAM>();
  auto tlv = std::make_unique<ISCSI_DCBX_TLV_DATA>();
  SDGetiDCBXData(0, ctrl.get(), tlv.get());
  for (const ISCSI_DCBX_TLV_SET* s : {&tlv->CurrentTLVs, &tlv->LocalTLVs, &tlv->RemoteTLVs}) {
    check(s->RawTLVs.AllTLVLength <= 256);
    check(s->RawTLVs.AppRawLength <= 128 && s->RawTLVs.PFCRawLength <= 128 && s->RawTLVs.PGRawLength <= 128);
    check(s->AppProtoCount <= 8);
  }
  // A set handed in by a caller, its lengths as they come.
  auto set = std::make_unique<ISCSI_DCBX_TLV_SET>();
  std::memcpy(set.get(), data, std::min(size, sizeof *set));
  std::uint32_t status[8] = {};
  std::memcpy(status, data, std::min(size, sizeof status));
  check(zvutil_TranslateDCBXTlvParams(status, set.get()) == SDMGT_NONE);
  check(set->AppProtoCount <= 8);
  zvutil_TranslateDCBXCtrl(status, ctrl.get());
  std::uint8_t words[64] = {};
  std::memcpy(words, data, std::min(size, sizeof words));
  zvutil_TLVBuffer32bitSwap(static_cast<std::uint32_t>(std::min<std::size_t>(size, sizeof words)), words);

  std::vector<std::uint8_t> region(isdm::kDcbxRegionMin, 0);
  std::memcpy(region.data(), data, std::min(size, region.size()));
  for (std::int32_t model : {0x8242, 0x8342, 0x8442}) {
    ISCSI_DCBX_PORT_CONFIG c{};
    // A stored SAN share above 100 is no share: the read leaves both shares
    // as they were, never a LAN share wrapped below zero.
    constexpr std::uint32_t kUnread = 0xFFFFFFFFu;
    c.SAN_Bandwidth_Percentage = kUnread;
    c.LAN_Bandwidth_Percentage = kUnread;
    isdm::dcbx_read_config(0, model, region.data(), &c);
    const bool share_read = c.SAN_Bandwidth_Percentage != kUnread;
    if (share_read)
      check(c.SAN_Bandwidth_Percentage <= 100 && c.LAN_Bandwidth_Percentage == 100 - c.SAN_Bandwidth_Percentage);
    else
      check(c.LAN_Bandwidth_Percentage == kUnread);
    // What was read writes back unchanged; on the 8242 the share is a byte
    // of the region itself, so a share that was not read cannot be.
    std::vector<std::uint8_t> again(region);
    if (share_read || model != 0x8242) {
      check(!isdm::dcbx_write_config(model, c, again.data()));
      check(again == region);
    }
    std::memcpy(&c, data, std::min(size, sizeof c));
    isdm::dcbx_write_config(model, c, again.data());
  }
  return 0;
}
