// The adapter parameter report of one port.
#include "xml/paramreport.h"

#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/list/modelpred.h"
#include "xml/xml.h"

namespace zvxml {
namespace {

// The attribute lines of one element: written at the end, the last one
// closing the element.
class Attributes {
 public:
  // The format must take exactly one int. A line past the 32nd is dropped without notice, and
  // snprintf cuts a longer text to 63 characters, so a new attribute has to fit both limits.
  void add(const char* format, int value) {
    if (count_ >= kMax) return;
    std::snprintf(lines_[count_++], sizeof lines_[0], format, value);
  }
  // Goes through "%s", so a percent sign in the text is written as it stands instead of being read
  // as a format.
  void add_text(const char* text) {
    if (count_ >= kMax) return;
    std::snprintf(lines_[count_++], sizeof lines_[0], "%s", text);
  }
  // Which attribute comes last depends on the chip family, so the closing " />" is added here and
  // not by the caller. With no lines added nothing is written, and the element would stay open.
  void emit() const {
    for (int i = 0; i < count_; ++i) {
      if (i + 1 < count_)
        line(lines_[i]);
      else
        Line().markup(lines_[i]).markup(" />").emit();
    }
  }

 private:
  static constexpr int kMax = 32;
  char lines_[kMax][64] = {};
  int count_ = 0;
};

bool fcode_option_rom(const SDMDevice* device) {
  const auto& field = device->DeviceNodeProperty.OptionRomVersion;
  // The property is a fixed field that need not end in a zero byte, hence the copy into a zeroed
  // buffer one byte longer. A failed CleanStr leaves an empty version to test.
  char raw[sizeof field + 1] = {};
  std::memcpy(raw, field, sizeof field);
  char cleaned[sizeof field + 1] = {};
  if (CleanStr(raw, cleaned) != 0) cleaned[0] = '\0';
  return isFcodeVersion(cleaned) != 0;
}

// Both formats share this body; second changes only the conditions of a few attributes. The two
// refusals come before the frame is opened, so they leave no element unclosed.
int param_settings(SDMDevice* device, const HBAParameters* params, int complete, int hbaWrapper, bool second) {
  if (device == nullptr || params == nullptr) {
    XML_EmitStatusMessage(1, "No compatible HBA(s) found in current system !", 0, 0, 0);
    return 8;
  }
  if (isVirtualPortHBA(device)) {
    const std::uint8_t* w = device->DevicePortProperty.WWN;
    char message[128];
    std::snprintf(message, sizeof message, "Ignored virtual HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0],
                  w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    XML_EmitStatusMessage(1, message, 0, 0, 0);
    return 286;
  }
  const HBAParameters& p = *params;
  const int code = CoreGetKXCType(device);
  // Used as a number as well as a yes: above 0 it fixes ConnectionOption at 2 and FrameSize at
  // 2048 and drops both hard loop attributes, and 1 or 2 is itself the DataRate.
  const int lumbrel = isLumbrelAdapter(device);
  const std::uint16_t id = device->DeviceChipProperty.DeviceID;
  if (complete != 0) XML_EmitMainHeader();
  if (hbaWrapper != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
  line("<Param ");
  Attributes a;
  a.add("ConnectionOption=\"%d\"", lumbrel > 0 ? 2 : p.ConnectionOptions);
  // The first match wins. A stored rate of 2 is written as 4 on an FCoE CNA, while a stored 5
  // stays 5 there; the lumbrel and Ostrel cases ignore the stored rate.
  if (lumbrel == 1 || lumbrel == 2)
    a.add("DataRate=\"%d\"", lumbrel);
  else if (isOstrelHBA(device))
    a.add("DataRate=\"%d\"", 3);
  else if (isFCoECNA(device) && p.DataRate <= 3)
    a.add("DataRate=\"%d\"", 4);
  else
    a.add("DataRate=\"%d\"", p.DataRate);
  a.add("FrameSize=\"%d\"", lumbrel > 0 ? 2048 : p.FrameSize);
  if (lumbrel <= 0) a.add("HardLoopID=\"%d\"", p.HardLoopId);
  a.add("LoopResetDelay=\"%d\"", p.LoopResetDelay);
  // The setting is stored as a disable flag and reported as an enable flag: a stored 0 gives 1,
  // anything else 0.
  if (!fcode_option_rom(device) && !(isHostSystemType("ia64") && code > 7))
    a.add("EnableHostAdapterBIOS=\"%d\"", p.DisableBIOS == 0 ? 1 : 0);
  if (lumbrel <= 0) a.add("EnableHardLoopId=\"%d\"", p.EnableHardLoopId);
  a.add("FibreChannelTapeSupport=\"%d\"", p.EnableFibreChannelTapeSupport);
  // The first format decides by family code, the second by two device IDs. A port of family 8 with
  // another ID therefore shows both attributes in the first format and neither in the second.
  const bool operation_mode =
      second ? lumbrel <= 0 && (id == 0x2310 || id == 0x2312) : lumbrel <= 0 && code > 1 && code != 17 && code != 26;
  if (operation_mode) {
    a.add("OperationMode=\"%d\"", p.OperationMode);
    a.add("IntDelayTimer=\"%d\"", p.InterruptDelayTimer);
  }
  if (second || (code != 21 && code != 24)) a.add("ExecutionThrottle=\"%d\"", p.ExecutionThrottle);
  if (code <= 7) a.add("EnableExtendedLogging=\"%d\"", p.EnableExtendedLogging);
  a.add("LoginRetryCount=\"%d\"", p.LoginRetryCount);
  if (code <= 7) a.add("EnableLipReset=\"%d\"", p.EnableLipReset);
  a.add("PortDownRetryCount=\"%d\"", p.PortDownRetryCount);
  a.add("EnableLipFulllogin=\"%d\"", p.EnableLipFullLogin);
  a.add("LinkDownTimeout=\"%d\"", p.LinkDownTimeout);
  a.add("EnableTargetReset=\"%d\"", p.EnableTargetReset);
  a.add("LUNsPerTarget=\"%d\"", p.MaxLunsPerTarget);
  if (second && code >= 8) a.add("EnableRecvOutOfOrderDataBit=\"%d\"", p.RecvOutOfOrderDataBit);
  if (isCNAWithLROptionEnable(device)) a.add("EnableLR=\"%d\"", p.EnableLRBit);
  if ((code == 24 || code == 25) && isBrocadeFeatureUnSupportedAdapters(device))
    a.add_text("EnableFabricAssignedWWN=\"N/A\"");
  else
    a.add("EnableFabricAssignedWWN=\"%d\"", p.EnableFabricAssignWWN);
  // Closes Param, so it has to come after the last add and before the HBA element's end.
  a.emit();
  if (hbaWrapper != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  if (complete != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

}  // namespace
}  // namespace zvxml

extern "C" {

int XML_EmitHbaParametersSettingInfo(SDMDevice* device, HBAParameters* params, int selector, int complete,
                                     int hbaWrapper) {
  if (bXmlOutPut2) return XML_2_EmitHbaParametersSettingInfo(device, params, selector, complete, hbaWrapper);
  return zvxml::param_settings(device, params, complete, hbaWrapper, false);
}

// Writes the second format's attribute set whatever bXmlOutPut2 says; the entry above comes here
// when that flag is set.
int XML_2_EmitHbaParametersSettingInfo(SDMDevice* device, HBAParameters* params, int, int complete,
                                       int hbaWrapper) {
  return zvxml::param_settings(device, params, complete, hbaWrapper, true);
}

int XML_2_EmitAllHbaParametersSettingInfo(int complete) {
  if (complete != 0) {
    XML_2_EmitMainHeader();
    XML_2_EmitMainFooter();
  }
  return 0;
}

}  // extern "C"
