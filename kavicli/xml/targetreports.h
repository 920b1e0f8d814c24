#pragma once
// The target and LUN reports of a port: one Info element per target and one
// LUN element per LUN, in the frame's HBA and Target wrappers. The detail
// flag chooses the target view (1) or the link-speed view (0).
struct SDMDevice;
struct SDMTarget;
struct SDMLun;

extern "C" {

void XML_EmitPrintSingleTargetInfo(SDMDevice* device, SDMTarget* target, int detail);
// 0; 8 for a null device.
int XML_EmitSingleTargetInfo(SDMDevice* device, SDMTarget* target, int complete, int hbaWrapper, int targetWrapper,
                             int detail);
// Every target of the port, each refreshed from the driver first. 0; 8 for
// a null device; 121 when the port's chip has no link-speed view.
int XML_EmitDeviceTargetInfo(SDMDevice* device, int unused, int complete, int hbaWrapper, int targetWrapper,
                             int status, int detail);
int XML_EmitTargetInfo(SDMDevice* device, int unused, int complete, int hbaWrapper, int unused2, int detail);
void XML_EmitOnlyThisLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun);
// 0; 1 for a combination of records it does not serve (nothing written).
int XML_EmitLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int complete, int hbaWrapper,
                    int targetWrapper);
int XML_EmitSpecificLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int complete, int hbaWrapper,
                            int targetWrapper);

void XML_2_EmitPrintSingleTargetInfo(SDMDevice* device, SDMTarget* target, int detail);
int XML_2_EmitSingleTargetInfo(SDMDevice* device, SDMTarget* target, int complete, int hbaWrapper,
                               int targetWrapper, int detail);
int XML_2_EmitDeviceTargetInfo(SDMDevice* device, int unused, int complete, int hbaWrapper, int targetWrapper,
                               int status, int detail);
int XML_2_EmitTargetInfo(SDMDevice* device, int unused, int complete, int hbaWrapper, int unused2, int detail);
void XML_2_EmitOnlyThisLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun);
int XML_2_EmitLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int complete, int hbaWrapper,
                      int targetWrapper);
int XML_2_EmitSpecificLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int complete, int hbaWrapper,
                              int targetWrapper);

}  // extern "C"

namespace zvxml {

// The driver's current view of target index of the port, put into the
// record: the entry at the target's own index when it is the same port, else
// the entry with the target's port name among count, else none (the record
// stays).
void refresh_target(SDMDevice* device, SDMTarget* target, unsigned index, unsigned count);

}  // namespace zvxml
