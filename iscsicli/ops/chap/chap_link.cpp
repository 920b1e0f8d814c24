// Linking a local CHAP entry to a target: the entry is first placed where
// the boot code and the table layout expect it (slot 1 or 2 for a boot
// target, an ordinary slot from 5 up for any other), then the target names
// it. The interactive form changes memory only; the command-line form saves.
#include <cstdio>
#include <cstring>

#include "chap_ops.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

constexpr std::int32_t kBidiOn = 1;
constexpr std::int32_t kBidiOff = 2;
constexpr int kPrimarySlot = 1;
constexpr int kSecondarySlot = 2;
// This must agree with the slot where FindAvailableChap starts. If it were higher, a copy could
// land below the range searched here and would not be found for reuse.
constexpr int kFirstOrdinary = 5;

void chap_pause() {
  if (checkPause() == TCIX_OK) ui_pause(nullptr);
}

// A boot byte names a target when it is in use and its low bits match.
bool names(std::uint8_t bootByte, int target) { return (bootByte & 0x80) != 0 && (bootByte & 0x7F) == target; }

// Turns the fixed slot number into the pointer goCopyChap expects, where null would mean any free
// slot. After a copy, the caller's slot is the destination.
void copy_into(hbaEntry_t* hba, int* slot, int destination) { goCopyChap(hba, slot, &destination); }

// Changes the option word in memory without marking the target as modified; the caller has to do
// that or the save may not see the change.
void set_option(DEVICEENTRYISCSI* dev, std::uint16_t bit, bool on) {
  const std::uint16_t options = dev->DeviceInfo.iSCSIOptions;
  dev->DeviceInfo.iSCSIOptions = static_cast<std::uint16_t>(on ? (options | bit) : (options & ~bit));
}

// The first character of an answer to the BIDI question; 0 at end of input.
int read_bidi_answer(bool* ended) {
  TCIX_LOG(TCIX_LVL_INFO, "Do you want to have bidi authentication? [y/n]: ");
  // The array is cleared and has one byte more than the size passed on. An empty answer thus gives
  // 0, which counts as neither yes nor no.
  char answer[257] = {};
  *ended = ui_readUserInput(answer, 256) != TCIX_OK;
  return *ended ? 0 : answer[0];
}

}  // namespace

extern "C" {

// Answers 0 for equal entries and 1 for different ones or a null pointer. Name, secret length and
// secret bytes decide; the flags are not compared, so a local and a bidi entry with the same
// credentials count as equal.
ZV_API int compareCHAP(const HBACHAPENTRY* a, const HBACHAPENTRY* b) {
  if (a == nullptr || b == nullptr) return 1;
  if (std::strncmp(reinterpret_cast<const char*>(a->ce.ChapName), reinterpret_cast<const char*>(b->ce.ChapName),
                   kChapNameMax) != 0)
    return 1;
  if (a->ce.ChapSecretLength != b->ce.ChapSecretLength) return 1;
  const unsigned n = hbaChap_determine_max_chap_len(a->ce.ChapSecretLength, kChapSecretMax + 1);
  return std::memcmp(a->ce.ChapSecret, b->ce.ChapSecret, n) != 0 ? 1 : 0;
}

ZV_API void bootTgtMirrorChap(hbaEntry_t* hba, int target, int* slot) {
  if (hba == nullptr || slot == nullptr || *slot < 0 || *slot >= kChapSlots) return;
  HBACHAPENTRY** ct = hba->ChapTbl.ct;
  const BOOTCODEINFOISCSI& boot = hba->BootcodeInfo.BootcodeData;
  if (*slot != kPrimarySlot && *slot != kSecondarySlot) {
    if (names(boot.PriID, target) && (!tcix::chap_live(ct[kPrimarySlot]) || compareCHAP(ct[kPrimarySlot], ct[*slot]) != 0)) {
      copy_into(hba, slot, kPrimarySlot);
      return;
    }
    if (names(boot.SecID, target) &&
        (!tcix::chap_live(ct[kSecondarySlot]) || compareCHAP(ct[kSecondarySlot], ct[*slot]) == 0)) {
      copy_into(hba, slot, kSecondarySlot);
      return;
    }
  }
  // This also covers an entry chosen from slot 2: for the primary boot target it is copied to slot
  // 1.
  if (names(boot.PriID, target) && *slot != kPrimarySlot) {
    copy_into(hba, slot, kPrimarySlot);
    return;
  }
  if ((boot.SecID & 0x80) != 0) {
    if (names(boot.SecID, target) && *slot != kSecondarySlot) copy_into(hba, slot, kSecondarySlot);
    return;
  }
  const int n = tcix::chap_limit(hba->tableInst);
  // An entry with the same credentials is reused before a new slot is taken. If slot 1 was chosen
  // and slot 6 holds the same name and secret, the target gets slot 6 and nothing is copied.
  for (int i = kFirstOrdinary; i < n; ++i) {
    if (!tcix::chap_live(ct[i])) continue;
    if (i == *slot || compareCHAP(ct[i], ct[*slot]) == 0) {
      *slot = i;
      return;
    }
  }
  goCopyChap(hba, slot, nullptr);
}

// End of input leaves the bit as it was and answers 100.
ZV_API int promptUserToUpdate_BIDI_forTarget(hbaEntry_t* hba, int, int target) {
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  HBATgtEntry_t* e = tcix::tgt_entry(hba, target);
  bool ended = false;
  const int first = read_bidi_answer(&ended);
  if (ended) return TCIX_ERR_INVALID_PARAM;
  // Other answers, an empty one included, leave the bit as it is. The target is not marked here:
  // hbaChap_LinkToDDBByInst has marked it before it asks.
  if (e != nullptr && (first == 'y' || first == 'Y')) set_option(e->dev, kTgtBidiChap, true);
  if (e != nullptr && (first == 'n' || first == 'N')) set_option(e->dev, kTgtBidiChap, false);
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  return TCIX_OK;
}

// Unlike the question for a target, everything except y or Y becomes "off", even at end of input,
// where the error is returned as well. The buffer needs 4 bytes.
ZV_API int promptUserFor_BIDI(char* buffer) {
  bool ended = false;
  const int first = read_bidi_answer(&ended);
  if (buffer != nullptr) std::snprintf(buffer, 4, "%s", first == 'y' || first == 'Y' ? "on" : "off");
  return ended ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
}

ZV_API int hbaChap_LinkToDDB(void) { return hbaChap_LinkToDDBByInst(HBA_getCurrentInstance()); }

// Asks for the target first and the entry second, and pauses on the ways out once the port is
// found. A declined conversion or a locked target changes nothing, yet both answer TCIX_OK, so
// that code does not prove a link was made.
ZV_API int hbaChap_LinkToDDBByInst(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->ChapTbl.need_conv == 1 && !tcix::chap_offer_conversion(hba)) {
    chap_pause();
    return TCIX_OK;
  }
  int target = -1;
  const int read = HBATGT_readUserTGT(&target, kTgtAny, hba, 1, 0);
  if (read != TCIX_OK) {
    if (read == TCIX_ERR_INVALID_PARAM) TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
    chap_pause();
    return read;
  }
  if (hbaTgt_TgtEditable(target, hba) == 0) {
    hbaTgt_PrintDDBNotEditable();
    chap_pause();
    return TCIX_OK;
  }
  HBATgtEntry_t* e = tcix::tgt_entry(hba, target);
  int slot = -1;
  int result = hbaChap_promptUserForLocalChap(instance, &slot);
  // Without a target entry the choice is turned into invalid input, because cases 1 and 4 use the
  // entry without testing it.
  if (e == nullptr) result = 0;
  switch (result) {
    case 1:
      // The placement must come before the index is stored, since it may move the slot. An entry
      // chosen from slot 7 for the primary boot target is linked as slot 1.
      bootTgtMirrorChap(hba, target, &slot);
      e->dev->CHAPTableIndex = static_cast<std::uint16_t>(slot);
      set_option(e->dev, kTgtChapOn, true);
      e->modified = 1;
      // The CHAP save returns at once for an unmarked table, and the targets are written from
      // within it. The mark is therefore needed even when no entry changed, as in the unlink case
      // below.
      hba->ChapTbl.modified = 1;
      result = promptUserToUpdate_BIDI_forTarget(hba, slot, target);
      if (result != TCIX_OK) TCIX_LOG(TCIX_LVL_ERROR, "Unable to set BIDI value for target");
      break;
    case 4:
      set_option(e->dev, kTgtChapOn, false);
      e->modified = 1;
      hba->ChapTbl.modified = 1;
      break;
    case 3:
      TCIX_LOG(TCIX_LVL_INFO, "A chap entry needs to be added before ");
      TCIX_LOG(TCIX_LVL_INFO, "attempting to link to a target.\n");
      break;
    case 0:
      TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
      break;
    default:
      break;
  }
  chap_pause();
  return result;
}

// Success is reported only when the save wrote the port; a failed save
// answers its own code. The BIDI value 1 sets the target's bit, 2 clears
// it, anything else leaves it.
ZV_API int hbaChap_LinkToDDB_CL(int instance, int number, int target, int bidi) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  if (hba->ChapTbl.need_conv == 1) return TCIX_ERR_CHAP_CONVERSION;
  const int verified = HBATGT_verifyTgt(target, kTgtAny, hba, 0, 0, 0);
  if (verified == TCIX_ERR_INVALID_PARAM) return TCIX_ERR_BAD_TGT;
  if (verified != TCIX_OK) return verified;
  HBATgtEntry_t* e = tcix::tgt_entry(hba, target);
  if (e == nullptr) return TCIX_ERR_BAD_TGT;
  int slot = -1;
  // Number 0 takes the code 4 that the interactive prompt uses for no CHAP, so it skips the lookup
  // and leads to the unlink branch.
  int state = number == 0 ? 4 : hbaChap_TranslateEntryToIdx(hba, number, &slot);
  if (state == 1 || state == 2) {
    // The lookup counts bidi entries too, so a valid number can still name an entry that may not
    // be linked. The flag is tested before anything is changed.
    if ((hba->ChapTbl.ct[slot]->ce.Flags & kChapLocal) != 0) {
      // The warning does not stop the command; the link is made either way.
      if (state == 2) PrintCHAPWarning();
      bootTgtMirrorChap(hba, target, &slot);
      e->dev->CHAPTableIndex = static_cast<std::uint16_t>(slot);
      set_option(e->dev, kTgtChapOn, true);
      if (bidi == kBidiOn) set_option(e->dev, kTgtBidiChap, true);
      if (bidi == kBidiOff) set_option(e->dev, kTgtBidiChap, false);
      e->modified = 1;
      state = TCIX_OK;
    } else {
      TCIX_LOG(TCIX_LVL_INFO, "Failed to assign CHAP to target.\n");
      TCIX_LOG(TCIX_LVL_INFO, "Note: Only local CHAP can be assigned to target.\n");
      state = TCIX_ERR_BAD_CHAP;
    }
  } else if (state == 4) {
    set_option(e->dev, kTgtChapOn, false);
    e->modified = 1;
    state = TCIX_OK;
  } else if (state == 0) {
    // Here 0 is the lookup's answer for a number that no live entry has, not a success, so it must
    // be replaced before the test that leads to the save.
    state = TCIX_ERR_BAD_CHAP;
  }
  if (state == TCIX_OK) {
    state = HBA_SaveHBASettings(instance);
    if (state == TCIX_OK) TCIX_LOG(TCIX_LVL_INFO, "Successfully assigned CHAP to target.\n");
  }
  chap_pause();
  return state;
}

}  // extern "C"
