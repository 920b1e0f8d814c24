#pragma once
// What kind of port and adapter a device record is: port kind, chip family by
// PCI device ID, OEM boards by PCI subsystem IDs, and the chip revision,
// hardware-type and model texts derived from the same IDs. A missing record
// answers 0 unless said otherwise.
#include <cstdint>

struct SDMDevice;

extern "C" {

// ---- port kind and support

int isVirtualPortHBA(const SDMDevice* device);
int isFCOeHBA(const SDMDevice* device);
// 1 when the port's adapter-port entry is enabled; on any entry match its
// ChipType is stored through chipRevision (when given).
int isAdapterSupported(const SDMDevice* device, std::uint16_t* chipRevision);

// ---- chip families

int isFCoECNA(const SDMDevice* device);
int isEbbardHBA(const SDMDevice* device);
int isK7XHBA(const SDMDevice* device);
int isBirchHBA(const SDMDevice* device);
int isBirchCNA(const SDMDevice* device);
int isCedarHBA(const SDMDevice* device);
int isKXC2431(const SDMDevice* device);
int isOpenPowerPCMorrow(const SDMDevice* device);
int isPCIExpressHBA(const SDMDevice* device);
// 1 or 2 by chip; 8 for no record, so pass a record before using it as a
// truth value.
int isLumbrelAdapter(const SDMDevice* device);
int isCNAWithLROptionEnable(const SDMDevice* device);

// ---- two-level families: 1 for the 16G boards, 2 for the other members

int isDorrit16GHBA(const SDMDevice* device);
int isDorrit32GHBA(const SDMDevice* device);
int isDorritHBA(const SDMDevice* device);
int isMorrow16GHBA(const SDMDevice* device);
int isMorrow32GHBA(const SDMDevice* device);
int isMorrowHBA(const SDMDevice* device);
int isOstrelHBA(const SDMDevice* device);

// ---- OEM boards

// 1 for a 2G/4G board, 2 for an 8G board.
int isSUNHBA(const SDMDevice* device);
int isVantryAdapter(const SDMDevice* device);
int isEServerBladeCenterHBA(const SDMDevice* device);
int isVuraBladeServerHBA(const SDMDevice* device);
int isVuraPelhamHBA(const SDMDevice* device);
int isZEM4GAdapter(const SDMDevice* device);
int isKestineHBA(const SDMDevice* device);
int isFalwynHBA(const SDMDevice* device);
int isGarnockHBA(const SDMDevice* device);
int isOrrinMezzHBA(const SDMDevice* device);
int is16GN4FCOnlyHBA(const SDMDevice* device);
int isBrocadeFeatureUnSupportedAdapters(const SDMDevice* device);
int isMezz16GHBA(const SDMDevice* device);
int isMezz32GHBA(const SDMDevice* device);
int isVitesseEDCUpdateSupported(const SDMDevice* device);
int isMezzHBA(const SDMDevice* device);

// ---- revision, type and model texts

int GetAdapterChipRevision(const SDMDevice* device);
// The device ID as 4 lower-case hex digits within size; 0, or 9 for no record.
int GetHardwareType(const SDMDevice* device, char* buffer, int size);
// The device ID in lower-case hex without leading zeros (or "2322S" for one
// OEM board) into a buffer of at least 16 bytes; the text length.
int GetAdapterType(const SDMDevice* device, char* buffer);
int updateModelStrForSingleBIOSHBA(SDMDevice* device);
// Appends "-2312" to an IBM blade adapter's model within size bytes.
int UpdateModelStringForBladeServer(char* model, int size);

}  // extern "C"
