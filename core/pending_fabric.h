#pragma once
// What the core uses of the fabric device update of the operating-system
// layer.
// TODO(pending): declared by the fabric device update through the HBA API
// once built.

extern "C" {

int OSSUpdateCoreDevices(void);

}  // extern "C"
