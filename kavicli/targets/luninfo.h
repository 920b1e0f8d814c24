#pragma once
// The LUN report: one LUN's text block, the LUN list of a target, of every
// target of a port and of every port, the ten command-line selectors, and
// the SCSI peripheral device type helpers.
#include <cstdint>

struct SDMDevice;
struct SDMTarget;
struct SDMLun;

extern "C" {

int getDeviceType(std::uint8_t inquiry);
int getPerQualType(std::uint8_t inquiry);
// The text of the type's low 5 bits.
const char* getLUNTypeString(int type);

// Brief leaves out the size and type lines.
void DisplayLunInfo(SDMLun* lun, int brief);
void DisplayLunList(SDMDevice* device, SDMTarget* target, SDMLun* lun);
void DisplayTargetLUNHeader(SDMTarget* target);
// 0, 8 no port, 119 no target, 118 no LUN.
int DisplayTargetLunList(SDMDevice* device, SDMTarget* target);

int DisplaySingleHBAAllLunsByWWPN(const std::uint8_t* wwpn);
int DisplaySingleHBAAllLunsByDevNum(int instance);
int DisplaySingleHBASingleTargetAllLunsByWWPNAndTargetPortID(const std::uint8_t* wwpn, const std::uint8_t* portId);
int DisplaySingleHBASingleTargetAllLunsByWWPNAndTargetWWPN(const std::uint8_t* wwpn, const std::uint8_t* targetWwpn);
int DisplaySingleHBASingleTargetAllLunsByDevNumAndTargetPortID(int instance, const std::uint8_t* portId);
int DisplaySingleHBASingleTargetAllLunsByDevNumAndTargetWWPN(int instance, const std::uint8_t* targetWwpn);
int DisplaySingleHBASingleTargetSingleLunsByDevWWPNAndTargetPortID(const std::uint8_t* wwpn, const std::uint8_t* portId,
                                                                   std::uint16_t lunId);
int DisplaySingleHBASingleTargetSingleLunsByDevWWPNAndTargetWWPN(const std::uint8_t* wwpn,
                                                                 const std::uint8_t* targetWwpn, std::uint16_t lunId);
int DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetPortID(int instance, const std::uint8_t* portId,
                                                                  std::uint16_t lunId);
int DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetWWPN(int instance, const std::uint8_t* targetWwpn,
                                                                std::uint16_t lunId);
// The menu's "All LUN(s)" report; -8 shows the calling menu again.
int DisplayALLHBAsAllTargetsAllLuns(void);
// The target's first LUN ID; 119 no target, 118 no LUN.
int RetrieveFirstLUNOfTarget(SDMTarget* target);

}  // extern "C"
