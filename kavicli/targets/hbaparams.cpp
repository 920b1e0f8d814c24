/*
 * Reads a port's NVRAM parameters into an HBAParameters record, applies the user's keyword
 * settings to such a record, and shows it as text or XML. GetHBAParamsInfo fills the record from
 * the driver, and the display functions call it before printing. UpdateUserNVRAMConfig runs a Pass
 * over the shared User_NVRam_Entry table and changes the record only; writing it to the adapter is
 * the caller's part. The record must be filled before such a pass, because several keywords are
 * checked against its present values. When a pass returns non-zero, the record may already hold
 * some of the new values.
 */
#include "targets/hbaparams.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "settings/updatenvram.h"
#include "diag/monitor/temperature.h"
#include "fabric/capabilities.h"
#include "optrom/fwcheck.h"
#include "optrom/memo.h"
#include "settings/iidma.h"
#include "targets/report.h"

namespace {

using zvtargets::label_line;

constexpr int kNoDevice = 8;
constexpr int kKxc2431 = 61;
// Used for a value out of range and also for refusals that bring their own text, so this code
// alone does not tell the user's mistake; the message does.
constexpr int kInvalid = 60;
constexpr int kNotPermitted = 65;
constexpr int kLoop16G = 67;
constexpr int kLoop32G = 68;
constexpr int kReadFailed = 81;
// The same read failure has two codes: 66 when the port was named by WWPN, 81 when it was named by
// instance or met in the listing of all ports.
constexpr int kReadFailedByWwpn = 66;

// Numbers the engine asks for beyond the driver interface's own list; the
// driver interface refuses them and its answer is what the record gets.
constexpr EnumNVRAMVar kVarDistanceSupport = static_cast<EnumNVRAMVar>(134);
constexpr EnumNVRAMVar kVarMinSpeed = static_cast<EnumNVRAMVar>(135);

// True only when the class check answers exactly 0. It decides whether settings such as LIP reset
// and extended logging may be changed at all.
bool two_g_class(const SDMDevice* d) { return Get4GbAnd8GbKXCType(d) == 0; }

// Takes one setting out of an NVRAM image already in memory, so the image has to be read with
// SDGetNVRam first. The answer is stored as it comes, without a check for an error value.
std::int32_t var(SDMDevice* d, std::uint8_t* image, EnumNVRAMVar v) {
  return static_cast<std::int32_t>(SDGetVariableValue(static_cast<int>(d->DeviceHandle), image, v));
}

// ---- applying the keyword rows

enum class Outcome { kApplied, kUnchanged, kInvalid, kStop, kGoOn, kOwnMessage };

// A keyword matches by its name or its alias, without regard to case, and the first matching row
// wins. The result is -1 when no row fits.
int row_of(const char* name) {
  for (int i = 0; i < ZV_USER_NVRAM_ENTRIES; ++i)
    if (strcasecmp(User_NVRam_Entry[i].Name, name) == 0 || strcasecmp(User_NVRam_Entry[i].Alias, name) == 0)
      return i;
  return -1;
}

// One pass over the keyword table for one port. It borrows the port and the record, keeps the last
// message and code, and reports once at the end. An object serves a single run, because code_ is
// not reset between runs.
class Pass {
 public:
  Pass(SDMDevice* d, HBAParameters* p) : d_(d), p_(p), chip_(CoreGetKXCType(d)) {
    zvtargets::shown_model(d, model_);
  }

  int run(int count) {
    const int lumbrel = isLumbrelAdapter(d_);
    // Adapters of Lumbrel kind 1 or 2 accept only a few keywords and take their own row handler;
    // others go through the general one.
    if (count > ZV_USER_NVRAM_ENTRIES) count = ZV_USER_NVRAM_ENTRIES;
    for (int i = 0; i < count; ++i) {
      const UserParamEntry& e = User_NVRam_Entry[i];
      // Rows the user did not mention keep the record's value and are not checked, so a keyword
      // that the port lacks does no harm unless it was given.
      if (e.Value == kUserParamNotGiven) continue;
      const Outcome o = lumbrel == 1 || lumbrel == 2 ? lumbrel_row(e, lumbrel) : row(e);
      // An invalid value ends the pass at once with the keyword and value in the message. Rows
      // after it are not looked at, while those before it have already changed the record.
      if (o == Outcome::kInvalid) {
        std::snprintf(message_, sizeof message_, "Invalid HBA parameter setting for HBA instance %d (%s=%d)!",
                      static_cast<int>(d_->DeviceNumber), e.Name, e.Value);
        code_ = kInvalid;
        break;
      }
      // Both outcomes mean "not permitted", but kStop ends the pass while kGoOn carries on. If
      // EnableLR is refused and a later FrameSize is fine, FrameSize is still stored and the pass
      // returns 65. A later refusal overwrites the message and the code, so the last one is
      // reported. kApplied and kUnchanged are treated alike here.
      if (o == Outcome::kStop || o == Outcome::kGoOn) not_permitted();
      if (o == Outcome::kStop || o == Outcome::kOwnMessage) break;
    }
    TCLILogMessage(100, "UpdateUserNVRAMConfig: iValidate=%d", code_);
    if (code_ == 0) return 0;
    // A keyword refused beside others that were taken still fails the pass:
    // the caller writes nothing, and the user learns which one was refused.
    zvtargets::report(message_);
    return code_;
  }

 private:
  void not_permitted() {
    std::snprintf(message_, sizeof message_,
                  "Unable to apply new settings to HBA instance %d (%s). Change is not permitted!",
                  static_cast<int>(d_->DeviceNumber), model_);
    code_ = kNotPermitted;
  }
  // For refusals that need a more exact text than the two standard ones. The outcome it returns
  // makes run stop without replacing the message or the code.
  Outcome own(int code, const char* text) {
    std::snprintf(message_, sizeof message_, "%s", text);
    code_ = code;
    return Outcome::kOwnMessage;
  }
  // Stores and returns in one step, so a row can end in a single return statement. It does no
  // range check; any check has to come before it.
  Outcome store(std::int32_t& field, std::int32_t value) {
    field = value;
    return Outcome::kApplied;
  }
  bool chip_in(std::initializer_list<int> chips) const {
    for (int c : chips)
      if (c == chip_) return true;
    return false;
  }
  // A row's value, or the record's when the row is not given.
  static std::int32_t given_or(int row, std::int32_t current) {
    // Lets two settings given together be judged together. If the record says loop only (0) but
    // the user also gives connection option 1, a data rate of 5 is checked against 1 and passes,
    // whichever of the two rows comes first. The row numbers passed in are fixed positions in
    // User_NVRam_Entry, so moving rows there breaks these checks.
    const std::int32_t v = User_NVRam_Entry[row].Value;
    return v == kUserParamNotGiven ? current : v;
  }
  // Loop only and a 16 or 32 Gb/s rate; with16Only only 16 Gb/s is tested.
  Outcome loop_rate(std::int32_t loopOption, std::int32_t rate, bool with16Only) {
    // Only connection option 0, loop only, restricts the rate. Option 2 also prefers a loop but
    // may fall back to point-to-point, so it passes with rates 5 and 6.
    if (loopOption != 0) return Outcome::kApplied;
    if (rate == 5) return own(kLoop16G, "Connection Option of Loop Only and Data Rate of 16Gbit/s is not supported!");
    if (rate == 6 && !with16Only)
      return own(kLoop32G, "Connection Option of Loop Only and Data Rate of 32Gbit/s is not supported!");
    return Outcome::kApplied;
  }

  // Three keywords are known here, and extended logging only for kind 1. Anything else returns
  // kGoOn, so the pass continues but ends with "not permitted".
  Outcome lumbrel_row(const UserParamEntry& e, int lumbrel) {
    if (strcasecmp(e.Name, "EnableBIOS") == 0) {
      if (e.Value == 1) p_->DisableBIOS = 1;
      if (e.Value == 0) p_->DisableBIOS = 0;
      return Outcome::kApplied;
    }
    if (strcasecmp(e.Name, "EnableSelectableBoot") == 0) {
      p_->EnableSelectableBoot = e.Value;
      SetRebootRequired(0);
      return Outcome::kApplied;
    }
    if (lumbrel == 1 && strcasecmp(e.Name, "EnableExtendedLogging") == 0)
      return store(p_->EnableExtendedLogging, e.Value);
    return Outcome::kGoOn;
  }

  // The values are the codes that rate_text prints: 0 is 1 Gbps, 1 is 2 Gbps, 2 is Auto, 3 is 4
  // Gbps, 4 is 8 Gbps, 5 is 16 Gbps and 6 is 32 Gbps. Each chip has its own range, and ok stays
  // false for a chip without a branch, so its rate cannot be set.
  Outcome data_rate(std::int32_t v) {
    const bool zem = isZEM4GAdapter(d_) > 0;
    bool ok = false;
    if (chip_ >= 2 && chip_ <= 7) {
      ok = v >= 0 && v <= 2;
    } else if (chip_ == 10 || chip_ == 11) {
      ok = v >= 0 && v <= (zem ? 2 : 3);
    } else if (chip_ == 12) {
      // For chip 12 the lowest code is 1, as it has no 1 Gbps. Code 4 (8 Gbps) is valid on an
      // ordinary board, while a ZEM 4G adapter stops at 2 (Auto).
      ok = v >= 1 && v <= (zem ? 2 : 4);
    } else if (chip_in({13, 15, 21})) {
      return Outcome::kStop;
    } else if (chip_ == 24) {
      // Boards with fewer speeds are tested first. The 8 and 16 Gbps boards take Auto, 4 and 5 but
      // not 3, and Garnock boards run at a fixed 16 Gbps, so no value is accepted for them.
      if (is16GN4FCOnlyHBA(d_) > 0)
        ok = v == 2 || v == 4 || v == 5;
      else if (isGarnockHBA(d_) > 0)
        ok = false;
      else
        ok = v >= 2 && v <= 5;
      if (!ok) return Outcome::kInvalid;
      // A rate that the chip supports can still clash with loop only. The connection option the
      // user is asking for counts before the one in the record. Only the 16 Gbps test matters
      // here, since code 6 was already refused for this chip.
      if (loop_rate(given_or(1, p_->ConnectionOptions), v, true) != Outcome::kApplied) return Outcome::kOwnMessage;
      return store(p_->DataRate, v);
    } else if (chip_ == 25) {
      if (isDriverWithSupportedSpeed(d_)) {
        // When the driver has a list of speeds, codes 3 to 6 must be on it, and the fixed board
        // rules below are not used.
        ok = !(v >= 3 && v <= 6 && GetSupportedDataRateSetting(d_, v) == 0);
      } else if (isDorrit32GHBA(d_) > 0 || isMorrow32GHBA(d_) > 0) {
        // The mezzanine 32 Gbps board takes Auto, 16 and 32 Gbps; its siblings take 8 Gbps (code
        // 4) as well. Code 3 is refused on both.
        ok = isMezz32GHBA(d_) > 0 ? (v == 2 || v == 5 || v == 6) : (v == 2 || v == 4 || v == 5 || v == 6);
      } else {
        ok = v >= 2 && v <= 5;
        // On the 16 Gbps mezzanine board, codes 3 and 4 lie within the chip's range but not the
        // board's, so the answer is "not permitted" (65). Code 6 already failed the range test and
        // gives "invalid" (60).
        if (ok && isMezz16GHBA(d_) > 0 && v != 2 && v != 5) return Outcome::kStop;
      }
      if (!ok) return Outcome::kInvalid;
      if (loop_rate(given_or(1, p_->ConnectionOptions), v, false) != Outcome::kApplied) return Outcome::kOwnMessage;
      return store(p_->DataRate, v);
    }
    if (!ok) return Outcome::kInvalid;
    return store(p_->DataRate, v);
  }

  // Option 3, point-to-point before loop, exists only for chips 0 and 1; later chips stop at 2.
  // Vantry adapters are loop only, so 0 is accepted without a change and anything above is
  // invalid.
  Outcome connection_option(std::int32_t v) {
    if (chip_ == 0 || chip_ == 1) {
      if (v > 3) return Outcome::kInvalid;
      if (isVantryAdapter(d_) > 0) return v > 0 ? Outcome::kInvalid : Outcome::kUnchanged;
      return store(p_->ConnectionOptions, v);
    }
    if (v > 2) return Outcome::kInvalid;
    // The range is checked before the chip, so on these chips a value above 2 is "invalid", and 0
    // to 2 is "not permitted" because the topology cannot be chosen.
    if (chip_in({13, 15, 17, 21, 26})) return Outcome::kStop;
    if (chip_ == 24 && isFalwynHBA(d_) > 0) return v == 1 ? store(p_->ConnectionOptions, v) : Outcome::kStop;
    // The counterpart of the check in data_rate: a change to loop only is tested against the rate
    // asked for, or the record's if none was given. Having the check on both sides catches the
    // clash when only one of the two settings is changed.
    if ((chip_ == 24 || chip_ == 25) && v == 0 &&
        loop_rate(0, given_or(0, p_->DataRate), chip_ == 24) != Outcome::kApplied)
      return Outcome::kOwnMessage;
    return store(p_->ConnectionOptions, v);
  }

  Outcome interrupt_delay(std::int32_t v) {
    if (chip_ <= 2) return Outcome::kGoOn;
    const std::int32_t mode = User_NVRam_Entry[18].Value;
    const bool timed = p_->OperationMode == 5 || p_->OperationMode == 6;
    // The timer matters only in operation modes 5 and 6, so a new value needs one of these in the
    // record. Row 18 is also read directly: if it was given as 0, a delay is refused even while
    // the record still holds 5 or 6.
    if (mode != 0 && timed) return store(p_->InterruptDelayTimer, v);
    // A delay of 0 agrees with mode 0 and passes silently. Any other value is refused with a text
    // that names it.
    if (v == 0) return Outcome::kUnchanged;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Unable to change Interrupt Delay setting to %d with current Operation Mode set to 0", v);
    return own(kInvalid, text);
  }

  // Finds the keyword by comparing names and returns from the first match. Each branch checks chip
  // or board limits before it stores, and a name that no branch knows ends in the "unsupported"
  // message at the bottom.
  Outcome row(const UserParamEntry& e) {
    TCLILogMessage(100, "UpdateUserNVRAMConfig: User Param Name=%s Value=%d", e.Name, e.Value);
    const std::int32_t v = e.Value;
    const char* n = e.Name;
    auto is = [n](const char* name) { return strcasecmp(n, name) == 0; };
    const bool chips24or25 = chip_ == 24 || chip_ == 25;
    if (is("DataRate")) return data_rate(v);
    if (is("ConnectionOption")) return connection_option(v);
    if (is("EnableFCTape")) {
      // Fibre Channel confirm follows the tape setting, so the two change together. Confirm is on
      // only for the exact value 1.
      p_->EnableFibreChannelConfirm = v == 1 ? 1 : 0;
      return store(p_->EnableFibreChannelTapeSupport, v);
    }
    if (is("MaximumLunsPerTarget")) return store(p_->MaxLunsPerTarget, v);
    if (is("FrameSize")) return store(p_->FrameSize, v);
    if (is("EnableTargetReset")) return store(p_->EnableTargetReset, v);
    if (is("ResetDelay")) return store(p_->LoopResetDelay, v);
    if (is("LoginRetryCount")) return store(p_->LoginRetryCount, v);
    if (is("LinkDownTimeout")) return store(p_->LinkDownTimeout, v);
    if (is("PortDownRetryCount")) return store(p_->PortDownRetryCount, v);
    if (is("EnableHardLoopID"))
      return chip_in({15, 17, 26}) ? Outcome::kInvalid : store(p_->EnableHardLoopId, v);
    if (is("EnableLipFullLogin"))
      return chip_in({15, 17, 26}) ? Outcome::kInvalid : store(p_->EnableLipFullLogin, v);
    if (is("HardLoopID")) {
      if (chip_in({15, 17, 26})) return Outcome::kInvalid;
      // The ID may be set only if hard loop IDs are enabled, either in the record or by the same
      // command. The table is searched as well, so it does not matter which of the two rows comes
      // first.
      if (p_->EnableHardLoopId != 1 && SearchUserNVRAMConfig("EnableHardLoopID") != 1)
        return own(kInvalid, "Unable to modify Hard Loop ID settings (Enable HardLoop ID option is currently disabled)!");
      return store(p_->HardLoopId, v);
    }
    if (is("EnableLipReset")) return two_g_class(d_) ? store(p_->EnableLipReset, v) : Outcome::kInvalid;
    if (is("EnableExtendedLogging")) {
      if (two_g_class(d_)) return store(p_->EnableExtendedLogging, v);
      char text[256];
      std::snprintf(text, sizeof text, "Selected HBA parameter %s is only available with 2G HBAs!", n);
      return own(kInvalid, text);
    }
    if (is("ExecutionThrottle"))
      return chip_in({17, 21, 24, 25, 26}) ? Outcome::kInvalid : store(p_->ExecutionThrottle, v);
    if (is("OperationMode")) {
      if (chip_ <= 2) return Outcome::kStop;
      // The mode is put into the record even though the outcome says unchanged; an
      // InterruptDelayTimer row handled later checks this value. Mode 0 also sets the timer to 0,
      // because the timer has no use without mode 5 or 6.
      p_->OperationMode = v;
      if (v != 0) return Outcome::kUnchanged;
      p_->InterruptDelayTimer = 0;
      return Outcome::kApplied;
    }
    if (is("InterruptDelayTimer")) return interrupt_delay(v);
    if (is("EnableBIOS")) {
      if (v == 1) return store(p_->DisableBIOS, 1);
      if (v == 0) return store(p_->DisableBIOS, 0);
      return Outcome::kUnchanged;
    }
    // The 2 Gb chips have no such setting: asking for it is refused, not
    // passed over as done.
    if (is("EnableReceiveOutOfOrderFrame"))
      return Get4GbAnd8GbKXCType(d_) > 0 ? store(p_->RecvOutOfOrderDataBit, v) : Outcome::kGoOn;
    if (is("DescendingLoopIDSearch")) return chip_ <= 2 ? Outcome::kGoOn : store(p_->DescendingLoopIDSearch, v);
    if (is("EnableLR")) return isCNAWithLROptionEnable(d_) ? store(p_->EnableLRBit, v) : Outcome::kGoOn;
    if (is("EnableSelectableBoot")) {
      SetRebootRequired(0);
      return store(p_->EnableSelectableBoot, v);
    }
    if (is("EnableFabricAssignWWN")) return chips24or25 ? store(p_->EnableFabricAssignWWN, v) : Outcome::kGoOn;
    if (is("EnableDPort")) return chips24or25 ? store(p_->EnableDPort, v) : Outcome::kGoOn;
    if (is("EnableFabricAssignBootLun")) {
      // Chips other than 24 and 25 are turned away before anything is touched. Like the other
      // kGoOn cases, this lets the remaining rows be handled but fails the pass.
      if (!chips24or25) return Outcome::kGoOn;
      SetRebootRequired(0);
      return store(p_->EnableFabricAssignBootLun, v);
    }
    if (is("EnableDistanceSupport"))
      return isDorritHBA(d_) > 0 || isMorrowHBA(d_) > 0 ? store(p_->EnableDistanceSupport, v) : Outcome::kGoOn;
    if (is("EnableMinSpeed")) return store(p_->EnableMinSpeed, v);
    char text[256];
    std::snprintf(text, sizeof text, "Specify HBA parameter '%s' is unsupported with HBA instance %lu (%s)!", n,
                  static_cast<unsigned long>(d_->DeviceNumber), model_);
    return own(kInvalid, text);
  }

  SDMDevice* d_;
  HBAParameters* p_;
  int chip_;
  char model_[48] = "";
  // Holds the latest refusal and is shown only if code_ is not 0. Texts longer than 255 characters
  // are cut by snprintf.
  char message_[256] = "";
  int code_ = 0;
};

// ---- the report

const char* enabled(std::int32_t v) { return v == 1 ? "Enabled" : "Disabled"; }

// Lumbrel kinds 1 and 2, Vantry, Ostrel and converged adapters have a fixed topology, so their
// text ignores the stored value. For the rest, a value outside 0 to 3 gives an empty text, never
// null.
const char* connection_text(const SDMDevice* d, std::int32_t v) {
  const int lumbrel = isLumbrelAdapter(d);
  if (lumbrel == 1 || lumbrel == 2) return "2 - Loop Preferred, Otherwise Point-to-Point";
  if (isVantryAdapter(d) > 0) return "0 - Loop Only.";
  if (isOstrelHBA(d) > 0 || isFCoECNA(d) > 0) return "1 - Point-to-Point Only";
  switch (v) {
    case 0: return "0 - Loop Only.";
    case 1: return "1 - Point-to-Point Only";
    case 2: return "2 - Loop Preferred, Otherwise Point-to-Point";
    case 3: return "3 - Point-to-Point, Otherwise Loop";
    default: return "";
  }
}

// Null when the report has no data rate line for the port.
const char* rate_text(const SDMDevice* d, int chip, std::int32_t v) {
  // Fixed-rate adapters are answered before the stored code is looked at, and before the chip test
  // that can return null. The order matters: an adapter named here gets its line even if its chip
  // is below 2.
  const int lumbrel = isLumbrelAdapter(d);
  if (lumbrel == 1) return "2 Gbps";
  if (lumbrel == 2) return "Auto";
  if (isOstrelHBA(d) > 0) return "4 Gbps";
  if (isGarnockHBA(d) > 0) return "16 Gbps";
  // GetHBAParamsInfo reads no data rate for chips 0 and 1, so there is no value to print and the
  // line is left out.
  if (chip < 2) return nullptr;
  switch (v) {
    case 0: return "1 Gbps";
    case 1: return "2 Gbps";
    case 2: return "Auto";
    case 3: return "4 Gbps";
    case 4: return "8 Gbps";
    // Code 5 has two meanings. GetHBAParamsInfo stores 5 for every converged adapter, where it
    // stands for 10 Gbps; elsewhere it is 16 Gbps.
    case 5: return isFCoECNA(d) > 0 ? "10 Gbps" : "16 Gbps";
    case 6: return "32 Gbps";
    default: return "Unknown";
  }
}

const char* lr_text(const SDMDevice* d, const HBAParameters* p) {
  if (!isCNAWithLROptionEnable(d)) return "N/A";
  if (p->EnableLRBit != 1) return "Disabled";
  // The distance shown depends on a second setting, which counts only on the Dorrit and Morrow 32
  // Gbps boards. There, LR on with distance support 1 gives 5 Km; LR on in other cases gives 10
  // Km.
  if ((isDorrit32GHBA(d) > 0 || isMorrow32GHBA(d) > 0) && p->EnableDistanceSupport == 1) return "Enabled (5 Km)";
  return "Enabled (10 Km)";
}

// Three answers are possible: a chip or adapter without the feature, and a stored value other than
// 0 or 1, are both shown as "N/A" and not as "Disabled".
const char* fabric_wwn_text(const SDMDevice* d, int chip, std::int32_t v) {
  if (chip != 24 && chip != 25) return "N/A";
  if (isBrocadeFeatureUnSupportedAdapters(d) > 0) return "N/A";
  return v == 1 ? "Enabled" : v == 0 ? "Disabled" : "N/A";
}

void show_parameters(SDMDevice* d, HBAParameters* p, int selector) {
  if (bXmlOutPut)
    XML_EmitHbaParametersSettingInfo(d, p, selector, 1, 1);
  else
    PrintHBAParamsInfo(d, p, selector);
}

int show_one(SDMDevice* d, const char* failure, int failed) {
  // The record starts zeroed because GetHBAParamsInfo skips fields that the chip lacks; without
  // this, the report could print leftover stack values. Callers prepare the failure text, since
  // only they know how the user named the port.
  HBAParameters p{};
  if (GetHBAParamsInfo(d, &p, nullptr, 1) != 0) {
    zvtargets::report(failure);
    return failed;
  }
  show_parameters(d, &p, 1);
  return 0;
}

}  // namespace

extern "C" {

// A return of 0 means the record was filled. The early exits and a failed NVRAM read leave the
// record untouched; a failed read returns the driver's own status. The error flags argument is not
// used.
int GetHBAParamsInfo(SDMDevice* d, HBAParameters* p, HBAParamsStructErrorFlags*, int selector) {
  if (d == nullptr || p == nullptr) return kNoDevice;
  if (isKXC2431(d)) return kKxc2431;
  const int chip = CoreGetKXCType(d);
  const std::uint32_t size = chip < 8 ? 256 : 512;
  // The driver reads straight into the port record's own buffer, so a call also refreshes the
  // stored image: selector 0 the initial one, 1 the current one. GetDeviceMacAddress takes its
  // bytes from the current image.
  std::uint8_t* image = selector == 0 ? d->DeviceInitialNVRAM : selector == 1 ? d->DeviceCurrentNVRAM : nullptr;
  const SDMGT_STATUS st = SDGetNVRam(static_cast<int>(d->DeviceHandle), 0, 1, image, size);
  if (st != 0) {
    TCLILogMessage(100, "GetHBAParamsInfo: Error=0x%x (%s)", static_cast<unsigned>(st), SDGetErrorString(st));
    return static_cast<int>(st);
  }
  if (chip >= 2) {
    p->DataRate = var(d, image, NVRAMVarDataRate);
    // These adapters run at one speed, so code 5 replaces whatever the NVRAM says. It has to come
    // after the read, which would otherwise overwrite it.
    if (isFCoECNA(d) > 0 || isGarnockHBA(d) > 0) p->DataRate = 5;
  }
  // Chip 15 is always point-to-point (1), and the NVRAM is not asked.
  p->ConnectionOptions = chip == 15 ? 1 : var(d, image, NVRAMVarInitConfigMode);
  p->EnableFibreChannelTapeSupport = var(d, image, NVRAMVarEnableFCTape);
  p->MaxLunsPerTarget = var(d, image, NVRAMVarMaximumLUNsPerTarget);
  p->EnableHardLoopId = var(d, image, NVRAMVarRiscEnableHardLoopID);
  p->HardLoopId = var(d, image, NVRAMVarAdapterHardLoopID);
  p->FrameSize = var(d, image, NVRAMVarFramePayloadSize);
  p->EnableLipReset = var(d, image, NVRAMVarEnableLIPReset);
  p->EnableLipFullLogin = var(d, image, NVRAMVarEnableLIPFullLogin);
  p->EnableTargetReset = var(d, image, NVRAMVarEnableTargetReset);
  p->EnableExtendedLogging = var(d, image, NVRAMVarEnableExtendedLogging);
  p->LoopResetDelay = var(d, image, NVRAMVarResetDelay);
  p->LoginRetryCount = var(d, image, NVRAMVarRetryCount);
  p->PortDownRetryCount = var(d, image, NVRAMVarPortDownRetryCount);
  p->ExecutionThrottle = var(d, image, NVRAMVarExecutionThrottle);
  if (chip >= 2) {
    p->OperationMode = var(d, image, NVRAMVarTimerOperationMode);
    p->InterruptDelayTimer = var(d, image, NVRAMVarInterruptDelayTimer);
  }
  // The cast to unsigned lets one comparison catch both ends: -1 becomes 4294967295, which is
  // above 255 and is stored as 0, while 30 stays 30.
  const std::uint32_t linkDown = static_cast<std::uint32_t>(var(d, image, NVRAMVarLinkDownTimeout));
  p->LinkDownTimeout = linkDown > 255 ? 0 : static_cast<std::int32_t>(linkDown);
  if (two_g_class(d)) p->EnableFibreChannelConfirm = var(d, image, NVRAMVarEnableFCConfirm);
  p->Enable64BitsAddressing = var(d, image, NVRAMVarEnable64BitsAddressing);
  p->EnableFastCommandPosting = var(d, image, NVRAMVarEnableFastPosting);
  p->DisableBIOS = var(d, image, NVRAMVarDisableBIOS);
  p->EnableSelectableBoot = var(d, image, NVRAMVarEnableSelectableBoot);
  // The eight bytes of the boot port name are eight variables with consecutive numbers, so the
  // byte index is simply added to the first.
  for (int i = 0; i < 8; ++i)
    p->BootPortName[i] = var(d, image, static_cast<EnumNVRAMVar>(NVRAMVarBootNodeName0 + i));
  p->BootLunNumber = var(d, image, NVRAMVarBootLUNNumber);
  if (Get4GbAnd8GbKXCType(d) > 0) p->RecvOutOfOrderDataBit = var(d, image, NVRAMVarRecvOutOfOrderDataBit);
  p->SubSystemVendorID0 = var(d, image, NVRAMVarSubSystemVendorID0);
  p->SubSystemDeviceID0 = var(d, image, NVRAMVarSubSystemDeviceID0);
  p->SubSystemVendorID1 = var(d, image, NVRAMVarSubSystemVendorID1);
  p->SubSystemDeviceID1 = var(d, image, NVRAMVarSubSystemDeviceID1);
  p->DescendingLoopIDSearch = var(d, image, NVRAMVarDescendingSearchLoopID);
  // Read directly from the image, bit 0 of byte 406, and not through a driver variable like the
  // settings around it.
  p->EnableLRBit = image[406] & 1;
  // On other chips these fields are not written and keep what the caller put there, which is why
  // callers should pass a zeroed record.
  if (chip == 24 || chip == 25) {
    p->EnableFabricAssignWWN = var(d, image, NVRAMVarEnableFabricAssigWWPN);
    p->EnableFabricAssignBootLun = var(d, image, NVRAMVarEnableFabricAssgBootLun);
    p->EnableDPort = var(d, image, NVRAMVarEnableDPort);
  }
  if (isDorrit32GHBA(d) > 0 || isMorrow32GHBA(d) > 0)
    p->EnableDistanceSupport = var(d, image, kVarDistanceSupport);
  p->EnableMinSpeed = var(d, image, kVarMinSpeed);
  TCLILogMessage(100, "GetHBAParamsInfo: DataRate=%d SelectableBoot=%d BootLun=%d DisableBIOS=%d", p->DataRate,
                 p->EnableSelectableBoot, p->BootLunNumber, p->DisableBIOS);
  TCLILogMessage(100, "GetHBAParamsInfo: FabricAssignWWN=%d FabricAssignBootLun=%d DPort=%d", p->EnableFabricAssignWWN,
                 p->EnableFabricAssignBootLun, p->EnableDPort);
  TCLILogMessage(100, "GetHBAParamsInfo: DistanceSupport=%d MinSpeed=%d LR=%d", p->EnableDistanceSupport,
                 p->EnableMinSpeed, p->EnableLRBit);
  return 0;
}

// An unknown keyword, a null name and a row the user did not give all return the same value, so
// callers cannot tell them apart.
int SearchUserNVRAMConfig(const char* name) {
  if (name == nullptr) return kUserParamNotGiven;
  const int row = row_of(name);
  return row < 0 ? kUserParamNotGiven : User_NVRam_Entry[row].Value;
}

// Works on the record alone and returns 0 only if no given keyword was refused. On any other
// result the record should not be written, as it may be partly changed. A count above the table
// size is cut to it, and 0 checks nothing.
int UpdateUserNVRAMConfig(SDMDevice* d, HBAParameters* p, std::int16_t count) {
  if (d == nullptr || p == nullptr) return kNoDevice;
  return Pass(d, p).run(count);
}

void PrintHBAParamsInfo(SDMDevice* d, HBAParameters* p, int) {
  if (d == nullptr || p == nullptr) return;
  if (isVirtualPortHBA(d)) {
    char w[24];
    zvtargets::wwn_text(d->DevicePortProperty.WWN, w);
    zvtargets::print_line("Ignored virtual HBA (%s)!", w);
  }
  PrintHBAHeader(d);
  const int chip = CoreGetKXCType(d);
  const int lumbrel = isLumbrelAdapter(d);
  const bool isLumbrel = lumbrel == 1 || lumbrel == 2;
  const bool fcoe = isFCoECNA(d) > 0;
  label_line("Connection Options", "%s", connection_text(d, p->ConnectionOptions));
  if (const char* rate = rate_text(d, chip, p->DataRate)) label_line("Data Rate", "%s", rate);
  // Lumbrel adapters show a fixed 2048, whatever the record holds.
  label_line("Frame Size", "%d", isLumbrel ? 2048 : p->FrameSize);
  if (!isLumbrel && !fcoe) label_line("Hard Loop ID", "%d", p->HardLoopId);
  label_line("Loop Reset Delay (seconds)", "%d", p->LoopResetDelay);
  // One byte longer than the version field, so a field filled to the end still gets the terminator
  // that CleanStr needs.
  char raw[sizeof d->DeviceNodeProperty.OptionRomVersion + 1] = "";
  std::memcpy(raw, d->DeviceNodeProperty.OptionRomVersion, sizeof d->DeviceNodeProperty.OptionRomVersion);
  char rom[sizeof raw] = "";
  CleanStr(raw, rom);
  // The BIOS line is left out when the adapter carries FCode, and on ia64 hosts for chips above 7.
  if (!isFcodeVersion(rom) && !(isHostSystemType("ia64") && chip > 7))
    label_line("Enable Host HBA BIOS", "%s", p->DisableBIOS == 0 ? "Enabled" : "Disabled");
  if (!isLumbrel && !fcoe) label_line("Enable Hard Loop ID", "%s", enabled(p->EnableHardLoopId));
  label_line("Enable FC Tape Support", "%s", enabled(p->EnableFibreChannelTapeSupport));
  if (!isLumbrel && chip > 1 && chip != 17 && chip != 26) {
    // Any mode other than 5 or 6 is shown as mode 0. The line break and tabs in the text for mode
    // 6 continue the value on a second line.
    const char* mode = p->OperationMode == 5   ? "5 - Interrupt when Interrupt Delay Timer expires"
                       : p->OperationMode == 6 ? "6 - Interrupt when Interrupt Delay Timer expires\n\t\t\t\tor no active I/O"
                                               : "0 - Interrupt for every I/O completion";
    label_line("Operation Mode", "%s", mode);
    label_line("Interrupt Delay Timer (100us)", "%d", p->InterruptDelayTimer);
  }
  if (chip != 21) label_line("Execution Throttle", "%d", p->ExecutionThrottle);
  if (chip <= 7) label_line("Enable Extended Error Logging", "%s", enabled(p->EnableExtendedLogging));
  label_line("Login Retry Count", "%d", p->LoginRetryCount);
  if (chip <= 7) label_line("Enable LIP Reset", "%s", enabled(p->EnableLipReset));
  label_line("Port Down Retry Count", "%d", p->PortDownRetryCount);
  if (!fcoe) label_line("Enable LIP Full Login", "%s", enabled(p->EnableLipFullLogin));
  label_line("Link Down Timeout (seconds)", "%d", p->LinkDownTimeout);
  label_line("Enable Target Reset", "%s", enabled(p->EnableTargetReset));
  label_line("LUNs Per Target", "%d", p->MaxLunsPerTarget);
  if (chip > 7) label_line("Out Of Order Frame Assembly", "%s", enabled(p->RecvOutOfOrderDataBit));
  label_line("Enable LR Ext. Credits", "%s", lr_text(d, p));
  label_line("Enable Fabric Assigned WWN", "%s", fabric_wwn_text(d, chip, p->EnableFabricAssignWWN));
}

// One unreadable port does not end the listing: its message is shown, the walk goes on, and the
// result stays 81 even if later ports succeed. An empty list, or one with only skipped ports,
// returns 0.
int DisplayAllHBAParamsInfo(void) {
  int result = 0;
  if (bXmlOutPut) XML_EmitMainHeader();
  SDMDeviceList* list = GetMyDeviceList();
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    // Virtual ports, FCoE engines and KXC2431 adapters are passed over silently. The last would
    // make GetHBAParamsInfo return 61 and so count as an error.
    if (isVirtualPortHBA(d) || isFCOeHBA(d) || isKXC2431(d)) continue;
    HBAParameters p{};
    if (GetHBAParamsInfo(d, &p, nullptr, 1) != 0) {
      char model[48];
      zvtargets::shown_model(d, model);
      char text[256];
      std::snprintf(text, sizeof text, "Option is unsupported with selected HBA (Instance %d - %s)!",
                    static_cast<int>(d->DeviceNumber), model);
      if (bXmlOutPut) {
        XML_EmitStatusMessage(1, text, 0, 0, 0);
      } else {
        zvtargets::dash_line(80);
        tcfxPrint(text);
      }
      result = kReadFailed;
    } else if (bXmlOutPut) {
      XML_EmitHbaParametersSettingInfo(d, &p, 1, 0, 1);
    } else {
      zvtargets::dash_line(80);
      PrintHBAParamsInfo(d, &p, 1);
    }
    if (bMenu) zvtargets::enter_pause();
  }
  if (bXmlOutPut) {
    if (result != 0)
      XML_EmitStatusMessage(1, "Warning: Command completed with errors", 0, 0, 1);
    else
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  }
  return result;
}

int DisplayHBAParamsInfoByDevWWPN(const std::uint8_t* wwpn) {
  if (wwpn == nullptr) return kNoDevice;
  char w[24];
  zvtargets::wwn_text(wwpn, w);
  char text[256];
  SDMDevice* d = FindDeviceInDeviceListByDeviceWWPN(wwpn);
  if (d == nullptr) {
    std::snprintf(text, sizeof text, "Unable to locate the specified HBA (WWPN=%s)!", w);
    zvtargets::report(text);
    return kNoDevice;
  }
  // From here on the name comes from the port that was found, and the failure text is made ready
  // before the read because show_one only passes it on.
  zvtargets::wwn_text(d->DevicePortProperty.WWN, w);
  std::snprintf(text, sizeof text, "Unable to retrieve HBA parameters of HBA WWPN %s!", w);
  return show_one(d, text, kReadFailedByWwpn);
}

int DisplayHBAParamsInfoByDevNum(int instance) {
  char text[256];
  SDMDevice* d = FindDeviceInDeviceListByDeviceNumber(instance);
  if (d == nullptr) {
    std::snprintf(text, sizeof text, "Unable to locate the specified HBA (Instance %d)!", instance);
    zvtargets::report(text);
    return kNoDevice;
  }
  std::snprintf(text, sizeof text, "Unable to retrieve HBA parameters of HBA instance %d!", instance);
  return show_one(d, text, kReadFailed);
}

}  // extern "C"
