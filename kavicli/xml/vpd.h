#pragma once
// The VPD report: a port's vital product data as one VPD element whose
// attributes are the keywords the engine knows, for one port and for all, in
// both formats; and the PCI function, SerDes, version, FCF VLAN and SmartSAN
// reports of one port (portreports).
#include <cstdint>

struct SDMDevice;

extern "C" {

// The bytes SDGetVpd is asked for.
#define ZV_XML_VPD_SIZE 512

// Writes the attribute lines of the VPD data (length bytes): the element is
// opened exactly once and each attribute written once, whatever the data
// holds; the caller closes it with "/>". A null port counts as a newer chip,
// whose four version keywords are left out.
void PrintVdpXML(SDMDevice* device, const std::uint8_t* vpd, int length);
// One keyword item's line: item is the tag byte 0x82 or the two keyword
// characters; keywords the report does not show write nothing.
void PrintVPDXmlField(const std::uint8_t* item, const char* value, int length, int hideVersions);

// 0; 8 without a port; 115, 160 or 161 (a device-management code in the
// second format) on failure.
int XML_EmitHbaVPDInfo(SDMDevice* device, int header, int withHba);
int XML_2_EmitHbaVPDInfo(SDMDevice* device, int header, int withHba);
// 0; 8 without a port; else the code of the last port that failed.
int XML_EmitAllHBAsVPDData(void);
int XML_2_EmitAllHBAsVPDData(void);

// 0; 8 without a port.
int XML_EmitHbaPCIFunction(SDMDevice* device, int header, int withHba);
int XML_EmitAllAdaptersPCIFunction(void);
// 0; 700 when the parameters cannot be read; 8 without a port.
int XML_EmitReadAdaptersSerdesParams(SDMDevice* device);
// The serdes text of every physical port whose card has one, in one
// document: 0, 700 when a port's text could not be read, 8 without such
// ports.
int XML_EmitReadAllAdaptersSerdesParams(void);
int XML_EmitDisplayHbaMultibootVersion(SDMDevice* device, const char* version, int header, int withHba);
// Without a path the file reads "N/A" and the version "0.00.00".
int XML_EmitDisplayImageMultibootVersion(const char* path, const char* version, int header);
int XML_EmitDisplayHbaCRBInitVersion(SDMDevice* device, const char* version, int header, int withHba);
int XML_EmitDisplayHbaFFVVersion(SDMDevice* device, const char* version, int header, int withHba);
int XML_DisplayFCFPrimaryVLanIdSettings(SDMDevice* device, std::int32_t vlanId, std::int32_t selectionEnable,
                                        int header, int withHba);
// state 1 is "Enabled", any other "Disabled".
int XML_EmitGetSmartSANFCStatus(SDMDevice* device, std::uint8_t state, int header, int withHba);

}  // extern "C"
