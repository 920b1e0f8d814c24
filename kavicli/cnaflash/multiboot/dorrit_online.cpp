// The Dorrit boards' online update: the set that is not running written
// inside a flash-update session, marked active, then activated.
#include <algorithm>
#include <cstring>
#include <new>

#include "cnaflash/multiboot/activeset.h"
#include "cnaflash/multiboot/dorrit.h"
#include "cnaflash/multiboot/dorrit_run.h"
#include "core/coreutil_flash.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "optrom/cardtype.h"
#include "optrom/crbpep.h"
#include "optrom/dorrit.h"
#include "optrom/flowsupport.h"
#include "optrom/ilt.h"
#include "optrom/imagestatus.h"
#include "optrom/k7x.h"
#include "optrom/memo.h"
#include "optrom/reports.h"
#include "optrom/request.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "zv/clock.h"

namespace {

using namespace zv::optrom;
using namespace zv::multiboot::dorrit;

constexpr int kLog = 100;
constexpr int kIdsDiffer = 11;
constexpr int kCapsRefused = 1203;
constexpr int kSessionOpen = 525;
constexpr int kActivationRefused = 523;
constexpr int kActivationFailed = 524;
constexpr int kVpdFailed = 39;
constexpr int kBlankVpd = 166;
constexpr int kStatusWriteFailed = 514;
constexpr int kBootUnread = 36;
constexpr std::uint32_t kFirmwareSupport = 0x40;
constexpr std::uint32_t kOutage = 400;
constexpr int kSessionWaitMinutes = 15;

// The adapter's flash-update session once it is open: ended on every way
// out, as one left open refuses the adapter's next updates for minutes.
class Session {
 public:
  Session(SDMDevice* device, int handle, std::int32_t token) : device_(device), handle_(handle), token_(token) {}
  ~Session() {
    if (open_) end();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // The library's answer; the stored token is cleared when it ended.
  SDMGT_STATUS end() noexcept {
    open_ = false;
    const SDMGT_STATUS ended = sd_online_calls().end(handle_, 0, token_);
    if (ended == SDMGT_NONE) UpdateFlashAccessAdapterEntry(device_, 0);
    return ended;
  }

 private:
  SDMDevice* device_;
  int handle_;
  std::int32_t token_;
  bool open_ = true;
};

// The regions of set, then its status regions, then the memo block and the
// VPDs, inside the open session: 0 or the failure result with failure set.
// force is set by every write that leaves the reset to the user;
// vpd_status is the VPD step's outcome (-1 when it did not run).
int write_set(Run& r, std::uint32_t set, std::uint16_t region_reset, bool& force, std::string& failure,
              int& vpd_status) {
  SDMDevice* device = r.device;
  const int handle = static_cast<int>(device->DeviceHandle);
  int status = 0;
  std::vector<std::uint32_t> written;
  const int entries = ILT_Header_GetNumOfRegionEntries(r.image.data(), r.size);
  for (std::uint32_t code : r.sequence) {
    if (status != 0) break;
    const Writer* w = writer_of(code, true);
    if (w == nullptr || row_of(r, code) == nullptr) continue;
    const std::uint32_t target = GetActualRegionToUpdate(code, nullptr, set);
    const LayoutRow* row = row_of(r, target);
    if (row == nullptr) continue;
    for (int i = 0; i + 1 < entries && status == 0; ++i) {
      std::vector<std::uint8_t> part;
      const int got = entry_part(r, i, code, *w, row->size, part, failure);
      if (got < 0) continue;
      if (got != 0) {
        status = got;
        break;
      }
      if (code == 0x01) {
        std::uint32_t attributes[2] = {0, 0};
        GetFirmwareAttribute(part.data(), kFirmwareSupport, attributes);
        const std::uint64_t value = std::uint64_t{attributes[1]} << 32 | attributes[0];
        // Firmware the driver was not told about must not be written: it
        // could not activate it safely.
        if (const SDMGT_STATUS sd = sd_online_calls().attributes(handle, 0, value, kOutage); sd != SDMGT_NONE) {
          TCLILogMessage(kLog, "%s: firmware attributes refused 0x%x", r.who, static_cast<unsigned>(sd));
          status = w->failure;
          failure = write_failure(r, sd);
          break;
        }
      }
      print_inline(w->progress);
      std::uint16_t reset = region_reset;
      const SDMGT_STATUS sd = AppUpdateOptionRomEx3(device, part.data(), target, row->size, &reset);
      status = region_write_outcome(r, *w, target, sd, force, written, failure);
      zv::sleep_seconds(5);
    }
  }
  zv::sleep_seconds(5);
  // The status regions only after every region of the set: a failure
  // before leaves the running set active and untouched.
  if (const int rc = region_stage_end(r, status, written, failure); rc != 0) return rc;

  std::uint32_t order[2] = {};
  InitImageStatusFlashUpdateSequence(order, 2, r.chip_revision, set);
  for (std::uint32_t code : order) {
    std::vector<std::uint8_t> part;
    // Every region of the set is written by now.
    if (!status_part(r, code, part)) {
      failure = std::string("Unable to allocate memory for read buffer!") + kPartImage;
      return kNoMemory;
    }
    print_inline(code == kImageStatusPrimary ? "Updating Adapter Primary Image Status... "
                                             : "Updating Adapter Secondary Image Status... ");
    std::uint16_t reset = region_reset;
    const SDMGT_STATUS sd =
        AppUpdateOptionRomEx3(device, part.data(), code, static_cast<std::uint32_t>(part.size()), &reset);
    zv::sleep_seconds(2);
    if (sd != SDMGT_NONE && sd != SDMGT_UPDATED_NOT_ACTIVATED) {
      print_text("Failed");
      failure = write_failure(r, sd) + kPartImage;
      return kStatusWriteFailed;
    }
    print_text("Success");
    if (sd == SDMGT_UPDATED_NOT_ACTIVATED) force = true;
  }
  zv::sleep_seconds(5);

  UpdateFlashMemoBlockRegion(device, &r.versions);
  std::uint32_t vpds[4] = {};
  InitDorritVpdUpdateSequence(vpds, 4, r.chip_revision, set);
  std::vector<std::uint32_t> valid;
  // A VPD that is there but cannot be read or is corrupted keeps its old
  // versions: a later one refreshed does not make that a success.
  int unusable = 0;
  for (std::uint32_t code : vpds)
    if (const LayoutRow* row = row_of(r, code)) {
      vpd_status = CheckForValidVpdRegion(device, code, row->size);
      if (vpd_status == 0) valid.push_back(code);
      else if (vpd_status != kBlankVpd && unusable == 0) unusable = vpd_status;
    }
  // Only the VPDs found valid are refreshed: a blank one has no version. A
  // VPD that fails is not hidden by a later one that succeeds.
  bool vpd_failed = false;
  for (std::uint32_t code : valid) {
    const LayoutRow* row = row_of(r, code);
    print_inline(vpd_progress(code));
    if (UpdateAndRestoreBirchFcVPD(device, &r.versions, row->size, code, region_reset) != 0) {
      print_text("Unsuccessful");
      vpd_failed = true;
    } else {
      print_text("Success");
    }
    vpd_status = vpd_failed ? kVpdFailed : 0;
  }
  if (!vpd_failed && unusable != 0) vpd_status = unusable;
  return 0;
}

}  // namespace

extern "C" {

static int online_update(SDMDevice* device, const char* path, std::uint16_t ForceDisableReset) {
  const char* who = "DorritOnlineFlashUpdate";
  auto fail = [&](int status, const std::string& message) { return finish(who, status, message); };
  Run r;
  if (const int rc = start(r, device, who, path); rc != 0) return rc;
  const CHIPPROPERTY& chip = device->DeviceChipProperty;
  if (r.ssvid != chip.SubVendorID)
    return fail(kIdsDiffer, format("Subsystem vendor ID of PCI (0x%04X) and NVRAM (0x%04X) differ!", chip.SubVendorID,
                                   r.ssvid));
  if (r.ssdid != chip.SubSystemID)
    return fail(kIdsDiffer, format("Subsystem device ID of PCI (0x%04X) and NVRAM (0x%04X) differ!", chip.SubSystemID,
                                   r.ssdid));
  fill_identity(r);
  const int handle = static_cast<int>(device->DeviceHandle);
  {
    std::uint64_t caps = 0;
    if (sd_online_calls().caps(handle, 0, &caps) != SDMGT_NONE)
      return fail(kCapsRefused, format("Option is unsupported with this HBA (instance %lu - %s)!", r.instance,
                                       r.model.c_str()));
  }
  std::string message;
  if (const int rc = read_file(r, message); rc != 0) return fail(rc, message);
  // What the update keeps of the adapter (the image-status records, the
  // boot code's BIOS settings, the VPDs) is read under the adapter's lock,
  // held to the last write: a change another process makes in between is
  // not written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held())
    return fail(kBootUnread, format("Unable to read FC boot code region of adapter %d (%s)!",
                                  static_cast<int>(r.instance), r.model.c_str()));
  read_status(r);
  if (const int rc = read_layout(r, message); rc != 0) return fail(rc, message);
  if (const int rc = save_boot(r, r.mask[0] == 1 ? 0x07 : 0x09, message); rc != 0) return fail(rc, message);
  TCLILogMessage(kLog, "%s: flash layout version %u", who, GetAdapterFlashLayoutVersion(device));

  const zv::multiboot::StatusPlan plan =
      zv::multiboot::online_status_plan(r.mask[0], r.mask[1], r.generation[0], r.generation[1]);
  const std::uint32_t set = plan.set;
  TCLILogMessage(kLog, "%s: writing set %u, generation %u", who, set, set == 1 ? plan.primary : plan.secondary);
  if (r.status[0].empty() || r.status[1].empty()) return fail(kNoMemory, "Unable to allocate memory for read buffer!");
  if (set == 1) {
    mark_status(r.status[0], true, &plan.primary);
    mark_status(r.status[1], false, nullptr);
  } else {
    mark_status(r.status[0], false, nullptr);
    mark_status(r.status[1], true, &plan.secondary);
  }

  const int validation = validate(r, set);
  if (validation != 0) {
    const int result = validation_outcome(r, validation, message);
    return fail(result, message);
  }
  // Only a whole update writes: a request for one region is refused before
  // the session opens.
  if (request_region(kRegionWhole) != kRegionWhole)
    return fail(kUpdateFailed, format("Unable to complete flash update on HBA Instance %d. Not all regions updated "
                                      "(%d of %d).",
                                      static_cast<int>(r.instance), 0, kExpectedRegions));

  // Region writes never reset the adapter: activation does that.
  const std::uint16_t region_reset = ForceDisableReset != 0 ? ForceDisableReset : 1;
  bool force = ForceDisableReset != 0;

  const bool multi_port = GetNumberOfPortsOnThisHBA(device) > 1;
  if (multi_port)
    print_text(format("Updating Flash on HBA port(s) - %s. Please wait...", r.model.c_str()));
  else
    print_text(format("Updating Flash on HBA instance %d - %8s. Please wait...", static_cast<int>(r.instance),
                      r.model.c_str()));
  std::int32_t token = 0;
  const SDMGT_STATUS started = sd_online_calls().start(handle, 0, &token);
  if (started == SDMGT_SESSION_IN_PROGRESS)
    return fail(kSessionOpen,
                format("Flash update session in progress, please wait %d minutes and try again.", kSessionWaitMinutes));
  // Without a session nothing may be written: the driver would not know
  // which set the writes belong to.
  if (started != SDMGT_NONE)
    return fail(static_cast<int>(started), write_failure(r, started));
  Session session(device, handle, token);
  UpdateFlashAccessAdapterEntry(device, static_cast<std::uint32_t>(token));
  r.file.clear();
  r.file.shrink_to_fit();

  int status = 0;
  std::string failure;
  int vpd_status = -1;
  // Running out of memory part-way is a failed update like any other: the
  // session is still ended below and nothing is activated.
  try {
    status = write_set(r, set, region_reset, force, failure, vpd_status);
  } catch (const std::bad_alloc&) {
    status = kNoMemory;
    failure = "Unable to allocate memory for read buffer!";
  }
  UpdateVpdRetCode(vpd_status);

  const SDMGT_STATUS ended = session.end();
  SDMGT_STATUS last = ended;
  if (ended == SDMGT_NONE) {
    if (status == 0) {
      if (force) {
        status = kRebootNeeded;
      } else {
        const SDMGT_STATUS activated = AppActivateOnlineFlashUpdate(device);
        last = activated;
        if (activated == SDMGT_UPDATED_NOT_ACTIVATED) {
          status = kRebootNeeded;
        } else if (activated == SDMGT_STATUS_ERR) {
          status = kActivationRefused;
        } else if (activated != SDMGT_NONE) {
          status = kActivationFailed;
        }
      }
    }
  } else if (status == 0) {
    // The set is written and marked active but was not activated: it runs
    // after the next reboot.
    TCLILogMessage(kLog, "%s: ending the session failed 0x%x", who, static_cast<unsigned>(ended));
    status = kRebootNeeded;
  }

  const char* reboot_text =
      "Flash update complete. Changes have been saved to all ports of this HBA. You must reboot in order for the "
      "changes to become effective.";
  const char* vpd_text = "Flash update complete with errors (Unable to update VPD version).";
  if (!failure.empty() && status != 0 && status != kRebootNeeded && status != kActivationRefused &&
      status != kActivationFailed)
    message = failure;
  else if (status == 0)
    message = vpd_status != 0 ? vpd_text : "Flash update complete. Changes have been saved to the HBA port(s).";
  else if (status == kRebootNeeded || status == kActivationRefused)
    message = vpd_status != 0 ? vpd_text : reboot_text;
  else
    message = write_failure(r, last);
  const bool done = status == 0 || status == kRebootNeeded;
  close_flow_report(done ? 0 : status, message);
  TCLILogMessage(kLog, "%s: exit %d (VPD %d)", who, status, vpd_status);
  return status;
}

// Nothing thrown crosses the library's boundary: running out of memory
// mid-update is reported as such.
int DorritOnlineFlashUpdate(SDMDevice* device, const char* path, std::uint16_t ForceDisableReset) {
  try {
    return online_update(device, path, ForceDisableReset);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // extern "C"
