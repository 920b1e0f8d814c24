// A target's settings: the full and the filtered listings, the dialog that
// edits them in the target menu, and the application of entered values to
// the target's entry in memory.
#include <cstring>

#include "commands/tgtparam.h"
#include "port_ops.h"
#include "sdmgt.h"
#include "support/tcix_log.h"
#include "tgt_ops.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

constexpr int kValueText = 512;
constexpr std::uint32_t kGroupConfigure = 1;
constexpr std::uint32_t kGroupIPv6 = 8;
constexpr std::uint32_t kGroupIPv4 = 16;
constexpr int kRowDelayedAck4022 = 62;

bool ipv6_entry(const DEVICEENTRYISCSI* d) { return (d->Options & 0x100) != 0; }

void print_row(const paramEntry_t& row, void* record, bool read_only) {
  char value[kValueText] = {};
  HBA_getCharVal(const_cast<paramEntry_t*>(&row), record, value);
  value[kValueText - 1] = '\0';
  TCIX_LOG(TCIX_LVL_INFO, "%-35s :  %s%s\n", row.name, value, read_only ? "(*)" : "");
}

bool read_only(const paramEntry_t& row) { return (row.type & kParamReadOnly) != 0; }

// The one-target listing leaves out the rows of the other address family
// and the rows it shows behind the loop.
bool skipped_in_one_listing(const paramEntry_t& row, const DEVICEENTRYISCSI* d, const hbaEntry_t* hba) {
  if (ipv6_entry(d) && row.mask == kGroupIPv4) return true;
  if (!ipv6_entry(d) && row.mask == kGroupIPv6) return true;
  if (row.id == TGTP_Redirect_IPAddr) return true;
  if (row.id == kRowDelayedAck4022 && hba->ChipInfo.DeviceID != 0x4022) return true;
  return false;
}

// Runs `show` over the port's entries as flash holds them, read afresh into
// a table of their own: an entry that reached adapter memory but not flash
// is not shown as stored, and the port's working table (what memory holds,
// and changes not yet saved) stays as it was.
template <typename Show>
int with_flash_table(hbaEntry_t* hba, int instance, Show&& show) {
  HBATgtEntry_t* kept = hba->TgtTbl;
  hba->TgtTbl = nullptr;
  const int loaded = HBA_LoadDDBs(instance, 'f');
  if (loaded != TCIX_OK) TCIX_LOG(TCIX_LVL_TRACE, "inst %d targets in flash not read, rc = 0x%x\n", instance, loaded);
  const int rc = loaded == TCIX_OK ? show() : tcix::tgt_load_failure(loaded);
  if (hba->TgtTbl != nullptr) {
    HBA_clearTgtTbl(hba->TgtTbl);
    tcix::tgt_free(hba->TgtTbl);
  }
  hba->TgtTbl = kept;
  return rc;
}

int show_params(hbaEntry_t* hba, int instance, int tgtId) {
  if (hba->TgtTbl == nullptr) return TCIX_ERR_INVALID_PARAM;
  HBATgtEntry_t* e = tcix::tgt_entry(hba, tgtId);
  if (e == nullptr || e->dev->DeviceState == 0) return TCIX_ERR_INVALID_PARAM;
  HBATGT_dispTgt(instance, tgtId, 1);
  for (paramEntry_t* row = TgtParam; row->id != -1; ++row)
    print_row(*row, row->id == TGTP_Redirect_IPAddr ? static_cast<void*>(e) : static_cast<void*>(e->dev),
              read_only(*row));
  TCIX_LOG(TCIX_LVL_INFO, "Values noted with (*) are read only.\n");
  return TCIX_OK;
}

}  // namespace

extern "C" {

ZV_API int HBATGT_DispTgtParams(int instance, int tgtId, char source) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (source == 'f') return with_flash_table(hba, instance, [&] { return show_params(hba, instance, tgtId); });
  // A target the table could not read is no target the port lacks.
  if (const int rc = tcix::tgt_table_read(hba); rc != TCIX_OK) return rc;
  return show_params(hba, instance, tgtId);
}

ZV_API int HBATGT_DispAllTgtParams(int instance, char source) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  const auto all = [&] {
    int shown = 0;
    for (int id = 0; id < kTgtSlots; ++id)
      if (show_params(hba, instance, id) == TCIX_OK) ++shown;
    if (shown == 0) TCIX_LOG(TCIX_LVL_INFO, "No targets to display on this hba.\n");
    return TCIX_OK;
  };
  // Flash that could not be read is no empty table.
  if (source == 'f') return with_flash_table(hba, instance, all);
  if (const int rc = tcix::tgt_table_read(hba); rc != TCIX_OK) return rc;
  return all();
}

ZV_API int HBATGT_DispOneTgtParamImp(int instance, int index, int targetId) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (hba->TgtTbl == nullptr) HBA_LoadDDBs(instance, 'r');
  // The caller has said once that the table could not be read.
  if (hba->TgtTbl == nullptr || tcix::read_failure(hba, tcix::Piece::targets) != SDMGT_NONE)
    return TCIX_ERR_INVALID_PARAM;
  HBATgtEntry_t* e = tcix::tgt_entry(hba, index);
  if (e == nullptr || e->dev->TargetID != static_cast<std::uint32_t>(targetId) || e->dev->DeviceState == 0)
    return TCIX_ERR_INVALID_PARAM;
  HBATGT_dispTgt(instance, index, 1);
  for (paramEntry_t* row = TgtParam; row->id != -1; ++row)
    if (!skipped_in_one_listing(*row, e->dev, hba)) print_row(*row, e->dev, read_only(*row));
  if (hba->IPv6Supported == 1) {
    if (e->CurrentIPInfo == nullptr) return TCIX_ERR_INVALID_PARAM;
    // The address is the entry's current one; the state is the options word
    // of its device record.
    print_row(TgtParam[TGTP_Redirect_IPAddr], e, true);
    print_row(TgtParam[TGTP_Redirect_IPAddr_State], e->dev, true);
  }
  TCIX_LOG(TCIX_LVL_INFO, "Values noted with (*) are read only.\n");
  return TCIX_OK;
}

ZV_API int HBATGT_DispOneTgtParams(int instance, int targetId) {
  if (const int rc = tcix::tgt_table_read(HBA_getHBA(instance)); rc != TCIX_OK) return rc;
  int shown = 0;
  for (int index = 0; index < kTgtSlots; ++index)
    if (HBATGT_DispOneTgtParamImp(instance, index, targetId) == TCIX_OK) ++shown;
  if (shown == 0) TCIX_LOG(TCIX_LVL_INFO, "No targets to display on this hba.\n");
  return TCIX_OK;
}

ZV_API int HBATGT_displayTgtPropForTgtID(int targetId) {
  const int inst = HBA_getCurrentInstance();
  if (HBA_getHBA(inst) == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const int rc = HBATGT_DispOneTgtParams(inst, targetId);
  tcix::tgt_pause(false);
  return rc;
}

ZV_API int HBATGT_displayTgtProp(void) {
  if (hba_isGetTargetFeatureSupportedAtDRVAPILevel() == static_cast<int>(0x20000066)) {
    TCIX_LOG(TCIX_LVL_INFO, "Get Target Details feature not supported for this release.\n");
    return TCIX_OK;
  }
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  int id = -1;
  int rc = HBATGT_readUserTGT(&id, kTgtAny, hba, 0, 0);
  if (rc == TCIX_OK) rc = HBATGT_DispOneTgtParams(HBA_getCurrentInstance(), id);
  tcix::tgt_pause(false);
  return rc;
}

// The result is the caller's to act on: a value the entry refused must not
// be taken for a change made.
ZV_API int ParamsToDDB(paramEntry_t* table, hbaEntry_t* hba, int tgtId) {
  if (table == nullptr || hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (const int rc = tcix::tgt_table_read(hba, "; no target was changed."); rc != TCIX_OK) return rc;
  HBATgtEntry_t* e = tcix::tgt_entry(hba, tgtId);
  if (e == nullptr) return TCIX_ERR_INVALID_PARAM;
  bool converted = false;
  const int rc = tcix::tgt_convert_rows(table, e->dev, &converted);
  if (converted) e->modified = 1;
  return rc;
}

ZV_API int HBATGT_ParamConfig(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  int id = -1;
  int rc = HBATGT_readUserTGT(&id, kTgtAny, hba, 1, 0);
  const HBATgtEntry_t* chosen = tcix::tgt_entry(hba, id);
  const std::uint32_t flags = chosen != nullptr ? chosen->ActionFlags : 0;
  if (rc == TCIX_ERR_BOOT_TARGET) {
    TCIX_LOG(TCIX_LVL_INFO,
             "The target being configured is a boot target and\nBIOS/UEFI boot is enabled. The new parameters will\n"
             "not take effect nor appear in the displayed\nconfiguration until the HBA is reset. If BIOS/UEFI\n"
             "boot is currently active HBA reset should only be\ndone with a system restart.\n");
    tcix::tgt_pause(false);
    if (HBATgtEntry_t* e = tcix::tgt_entry(hba, id); e != nullptr) e->ActionFlags |= kFlashOnly;
    rc = TCIX_OK;
  }
  HBATgtEntry_t* e = rc == TCIX_OK ? tcix::tgt_entry(hba, id) : nullptr;
  if (rc == TCIX_OK && e == nullptr) rc = TCIX_ERR_INVALID_PARAM;
  if (rc == TCIX_OK) {
    const int limit = tcix::tgt_persistent_limit(hba->tableInst);
    // A flash copy that cannot be read is no default: the entry in memory is offered instead.
    DEVICEENTRYISCSI flash{};
    bool flash_read = false;
    if (e->dev->TargetID < static_cast<std::uint32_t>(limit))
      flash_read = SDGetInitialDDBEntry(hba->device, &flash, e->dev->TargetID) == SDMGT_NONE;
    hba->portConfigParams.taskMgmtTimeOutModified = 0;
    const bool gen1 = hba_isK7X(hba->tableInst) != 1;
    rc = HBA_readGrp(kGroupConfigure, TgtParam, gen1 && flash_read ? &flash : e->dev);
    if (rc == TCIX_OK) rc = HBA_readGrp(ipv6_entry(e->dev) ? kGroupIPv6 : kGroupIPv4, TgtParam, e->dev);
  }
  if (rc == TCIX_OK) {
    rc = tcix::tgt_apply_params(hba, id);
    FW_clearParamTbl(TgtParam);
  } else {
    if (rc != TCIX_ERR_COUNT_REQUIRED) TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
    tcix::tgt_pause(false);
  }
  // A dialog that changed nothing leaves the target as it was, flash-only
  // mark included.
  if (HBATgtEntry_t* left = rc != TCIX_OK ? tcix::tgt_entry(hba, id) : nullptr; left != nullptr)
    left->ActionFlags = flags;
  return rc;
}

ZV_API int hbaTgt_ChapModified(hbaEntry_t* hba, int chapIndex) {
  if (hba == nullptr || hba->TgtTbl == nullptr) return 0;
  int marked = 0;
  for (int id = 0; id < kTgtSlots; ++id) {
    HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev != nullptr && e.dev->CHAPTableIndex == chapIndex) {
      e.modified = 1;
      marked = 1;
    }
  }
  return marked;
}

}  // extern "C"

namespace tcix {

int tgt_convert_rows(paramEntry_t* table, DEVICEENTRYISCSI* dev, bool* converted) {
  if (converted != nullptr) *converted = false;
  for (paramEntry_t* row = table; row->id != -1; ++row) {
    if (row->check == nullptr || row->convert == nullptr || row->check() != kParamValid) continue;
    TCIX_LOG(TCIX_LVL_LOW, "on index %d\n", row->id);
    const int rc = row->convert(dev, 0);
    if (rc != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_ERROR, "Error translating value. Entered.\n");
      tgt_pause(false);
      return rc;
    }
    if (converted != nullptr) *converted = true;
  }
  return TCIX_OK;
}

int tgt_apply_params(hbaEntry_t* hba, int id) {
  HBATgtEntry_t* e = tgt_entry(hba, id);
  if (e == nullptr) return ParamsToDDB(TgtParam, hba, id);
  const DEVICEENTRYISCSI before = *e->dev;
  const int was_modified = e->modified;
  const int rc = ParamsToDDB(TgtParam, hba, id);
  if (rc != TCIX_OK) {
    *e->dev = before;
    e->modified = was_modified;
  }
  return rc;
}

}  // namespace tcix
