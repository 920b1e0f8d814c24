#pragma once
// The driver settings, alias and unsupported-boot reports of one port.
struct SDMDevice;
struct GetFeatureResult;

extern "C" {

// The driver's binding features of device (list: the head of its feature
// list) as one DriverSettings element. 0; 8 without a device, 101 without a
// list (nothing written either way).
int XML_EmitHBAFeatureList(SDMDevice* device, GetFeatureResult* list, int header, int withHba);
int XML_2_EmitHBAFeatureList(SDMDevice* device, GetFeatureResult* list, int header, int withHba);

// The adapter (portAlias 0) or port alias of device inside its HBA element;
// without a device, only the frame the header flag asks for. Always 0.
int XML_EmitAliasInfo(SDMDevice* device, int header, int portAlias);
int XML_2_EmitAliasInfo(SDMDevice* device, int header, int portAlias);
// The notice that boot devices cannot be set on this port; message becomes
// the status block's text when withStatus is set.
int XML_PrintBootDeviceUnsupport(SDMDevice* device, int header, int withHba, const char* message, int withStatus);
int XML_2_PrintBootDeviceUnsupport(SDMDevice* device, int header, int withHba, const char* message,
                                   int withStatus);

}  // extern "C"
