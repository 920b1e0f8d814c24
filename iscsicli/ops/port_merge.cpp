// Two command lines, or a command line and the unified API, may change one
// port at once. A save holds the device library's access lock from a fresh
// read of what it writes to its write, and puts only this process's changes
// over what the adapter holds by then: what the process read (at load, at a
// refresh, or at its last merge) tells its own changes from the rest, so a
// setting another writer changed meanwhile survives. The records' settings
// are 16-bit words or whole multiples of them: a word this process changed
// is taken whole, never mixed bit by bit with another writer's value.
#include <cstring>
#include <optional>
#include <unordered_map>

#include "osd.h"
#include "port_ops.h"
#include "sdadapter.h"
#include "sddiscovery.h"
#include "sdmgt.h"
#include "sdsettings.h"
#include "support/tcix_log.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"

namespace {

struct Read {
  std::optional<INITFWISCSI> firmware;
  std::optional<HBALEVELPARAMSISCSI> adapter;
  std::optional<SDM_ISNS_CONFIG> isns;
  std::optional<std::uint16_t> link;
  std::optional<BOOTCODEINFOISCSI> boot;
  std::optional<BOOTCODEDHCPISCSI> bootDhcp;
  // By piece: the status of the last read when it failed.
  SDMGT_STATUS failed[tcix::kPieceCount] = {};
};

std::size_t index_of(tcix::Piece piece) { return static_cast<std::size_t>(piece); }

std::unordered_map<const hbaEntry_t*, Read>& reads() {
  static std::unordered_map<const hbaEntry_t*, Read> table;
  return table;
}

// Every word this process changed since `base` stays as it has it; the
// others take the adapter's value.
template <typename T>
void put_changes_over(T& mine, const T& base, const T& fresh) {
  constexpr std::size_t kWord = 2;
  auto* m = reinterpret_cast<unsigned char*>(&mine);
  const auto* b = reinterpret_cast<const unsigned char*>(&base);
  const auto* f = reinterpret_cast<const unsigned char*>(&fresh);
  for (std::size_t at = 0; at < sizeof(T); at += kWord) {
    const std::size_t n = sizeof(T) - at < kWord ? sizeof(T) - at : kWord;
    if (std::memcmp(m + at, b + at, n) == 0) std::memcpy(m + at, f + at, n);
  }
}

template <typename T>
void merge(T& mine, std::optional<T>& base, const T& fresh) {
  if (base) put_changes_over(mine, *base, fresh);
  base = fresh;
}

}  // namespace

namespace tcix {

AccessLock::AccessLock() {
  if (!access_.held()) TCIX_LOG(TCIX_LVL_TRACE, "The access lock could not be taken; the save goes on without it.\n");
}

AccessLock::~AccessLock() = default;

void remember_read(const hbaEntry_t* hba, Piece piece) {
  if (hba == nullptr) return;
  Read& r = reads()[hba];
  switch (piece) {
    case Piece::firmware:
      if (hba->IFW != nullptr) r.firmware = hba->IFW->IFW_image;
      break;
    case Piece::adapter:
      if (hba->hbaParms != nullptr) r.adapter = hba->hbaParms->params;
      break;
    case Piece::isns:
      if (hba->IFW != nullptr) r.isns = hba->IFW->iSNSInfo;
      break;
    case Piece::link:
      r.link = hba->portConfigParams.linkWord;
      break;
    case Piece::boot:
      r.boot = hba->BootcodeInfo.BootcodeData;
      r.bootDhcp = hba->BootcodeInfo.BootcodeDhcpData;
      break;
    case Piece::targets:
    case Piece::chap:
    case Piece::dcbx:
      break;
  }
}

void note_read(const hbaEntry_t* hba, Piece piece, SDMGT_STATUS status) {
  if (hba == nullptr) return;
  remember_read(hba, piece);
  reads()[hba].failed[index_of(piece)] = status;
}

SDMGT_STATUS read_failure(const hbaEntry_t* hba, Piece piece) {
  const auto it = reads().find(hba);
  return it == reads().end() ? SDMGT_NONE : it->second.failed[index_of(piece)];
}

bool read_or_said(const hbaEntry_t* hba, Piece piece, const char* what, const char* tail) {
  const SDMGT_STATUS rc = read_failure(hba, piece);
  if (rc == SDMGT_NONE) return true;
  const char* why = SDGetErrorStringiSCSI(rc);
  TCIX_LOG(TCIX_LVL_ERROR, "inst %d The %s could not be read (%s)%s\n", hba->tableInst, what, why != nullptr ? why : "",
           tail);
  return false;
}

void forget_reads() { reads().clear(); }

namespace {

// The level parameters the port was read with, and what the adapter holds
// now; null when either is not known.
const HBALEVELPARAMSISCSI* read_with(const hbaEntry_t* hba, HBALEVELPARAMSISCSI* now) {
  if (hba == nullptr) return nullptr;
  const auto it = reads().find(hba);
  if (it == reads().end() || !it->second.adapter) return nullptr;
  if (SDGetHBALevelParams_Implementation(hba->device, now) != SDMGT_NONE) return nullptr;
  return &*it->second.adapter;
}

}  // namespace

int adapter_params_moved(const hbaEntry_t* hba) {
  HBALEVELPARAMSISCSI now{};
  const HBALEVELPARAMSISCSI* was = read_with(hba, &now);
  if (was == nullptr) return -1;
  // The alias has a save step of its own, which says how it went.
  std::memcpy(now.Alias, was->Alias, sizeof now.Alias);
  return std::memcmp(&now, was, sizeof now) != 0 ? 1 : 0;
}

int adapter_alias_moved(const hbaEntry_t* hba) {
  HBALEVELPARAMSISCSI now{};
  const HBALEVELPARAMSISCSI* was = read_with(hba, &now);
  if (was == nullptr) return -1;
  return std::memcmp(now.Alias, was->Alias, sizeof now.Alias) != 0 ? 1 : 0;
}

bool read_again(hbaEntry_t* hba, Piece piece, SDMGT_STATUS* failed) {
  SDMGT_STATUS scratch = SDMGT_NONE;
  SDMGT_STATUS& rc = failed != nullptr ? *failed : scratch;
  rc = SDMGT_NONE;
  if (hba == nullptr) return false;
  Read& r = reads()[hba];
  const SDMGT_HANDLE dev = hba->device;
  switch (piece) {
    case Piece::firmware: {
      if (hba->IFW == nullptr) return false;
      INITFWISCSI fresh{};
      if ((rc = SDGetInitFW(dev, &fresh)) != SDMGT_NONE) return false;
      merge(hba->IFW->IFW_image, r.firmware, fresh);
      return true;
    }
    case Piece::adapter: {
      if (hba->hbaParms == nullptr) return false;
      HBALEVELPARAMSISCSI fresh{};
      if ((rc = SDGetHBALevelParams_Implementation(dev, &fresh)) != SDMGT_NONE) return false;
      merge(hba->hbaParms->params, r.adapter, fresh);
      r.failed[index_of(piece)] = SDMGT_NONE;
      return true;
    }
    case Piece::isns: {
      if (hba->IFW == nullptr) return false;
      SDM_ISNS_CONFIG fresh{};
      fresh.RequestFlags = 3;
      if ((rc = SDGet_iSNSDiscoveryConfig(dev, &fresh)) != SDMGT_NONE) return false;
      merge(hba->IFW->iSNSInfo, r.isns, fresh);
      r.failed[index_of(piece)] = SDMGT_NONE;
      return true;
    }
    case Piece::link: {
      std::uint16_t word = 0;
      rc = SDGetAutoNegFlowCntlLinkSpd(dev, &word);
      // A model without a link word has none to read again.
      if (rc == SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL) {
        rc = SDMGT_NONE;
        return false;
      }
      if (rc != SDMGT_NONE) return false;
      merge(hba->portConfigParams.linkWord, r.link, word == 0 ? kNoLinkWord : word);
      return true;
    }
    case Piece::boot: {
      BOOTCODEINFOISCSI now{};
      if ((rc = SDGetBootcodeInfo(dev, &now)) != SDMGT_NONE) return false;
      if (r.failed[index_of(piece)] != SDMGT_NONE) {
        // A load that could not read the boot code made nothing of it: its
        // kind and version come from this read, taken as the load takes
        // them, and decide whether the DHCP settings are read with it.
        BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
        b.MajorVer = now.MajorVer;
        b.MinorVer = now.MinorVer;
        std::memcpy(b.FullVersion, now.FullVersion, sizeof b.FullVersion);
        b.FCBootPorts = now.FCBootPorts;
        b.BootcodeValid = now.BootcodeValid;
        if (b.BootcodeValid != 0 && OSD_BootcodeSupported(b.MajorVer, b.MinorVer, hba->hbaModel) != 0)
          b.BootcodeValid = 15;
      }
      BOOTCODEDHCPISCSI dhcp = hba->BootcodeInfo.BootcodeDhcpData;
      if (hbaVersionCheck_BootcodeDhcp(hba) == 0 && (rc = SDGetBootcodeDhcp(dev, &dhcp)) != SDMGT_NONE) return false;
      // Only the settings come from the adapter: what the load made of the
      // boot code itself (its version, whether it is usable) stays.
      BOOTCODEINFOISCSI fresh = hba->BootcodeInfo.BootcodeData;
      fresh.Flags = now.Flags;
      fresh.PriID = now.PriID;
      std::memcpy(fresh.PriLUN, now.PriLUN, sizeof fresh.PriLUN);
      fresh.SecID = now.SecID;
      std::memcpy(fresh.SecLUN, now.SecLUN, sizeof fresh.SecLUN);
      merge(hba->BootcodeInfo.BootcodeData, r.boot, fresh);
      merge(hba->BootcodeInfo.BootcodeDhcpData, r.bootDhcp, dhcp);
      r.failed[index_of(piece)] = SDMGT_NONE;
      return true;
    }
    case Piece::targets:
    case Piece::chap:
    case Piece::dcbx:
      // Their loads read them again and note the result themselves.
      return false;
  }
  return false;
}

int read_again_or_refuse(hbaEntry_t* hba, Piece piece) {
  SDMGT_STATUS rc = SDMGT_NONE;
  if (read_again(hba, piece, &rc) || rc == SDMGT_NONE) return TCIX_OK;
  static constexpr const char* kWhat[] = {"firmware settings",  "adapter-level parameters", "iSNS settings",
                                          "link settings",      "BIOS/UEFI boot settings",  "targets",
                                          "CHAP table",         "DCBX settings"};
  const char* why = SDGetErrorStringiSCSI(rc);
  TCIX_LOG(TCIX_LVL_ERROR, "inst %d The port's %s could not be read again (%s), so nothing was saved.\n",
           hba->tableInst, kWhat[index_of(piece)], why != nullptr ? why : "");
  CORE_setExtErrStrCopy(why != nullptr ? why : "");
  return TCIX_ERR_EXTENDED;
}

}  // namespace tcix
