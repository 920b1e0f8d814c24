#ifndef ZV_VMKMGMT_H
#define ZV_VMKMGMT_H
/*
 * The host's management library as the Fibre Channel library uses it: user
 * space opens a channel to a kernel driver with a signature that lists the
 * driver's callbacks, then invokes callbacks on records that the driver fills
 * synchronously. Our stand-in (libvmkmgmt.so) serves them from the simulated
 * host.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VMK_MGMT_RESERVED_CALLBACKS 15
#define VMK_MGMT_MAX_PARMS 4

/* Where a callback runs. */
#define VMK_MGMT_CALLBACK_KERNEL 1
/* How a callback parameter travels. */
#define VMK_MGMT_PARMTYPE_OUT 1
#define VMK_MGMT_PARMTYPE_INOUT 2

/* Results of the calls below. */
#define VMK_MGMT_OK 0
#define VMK_MGMT_ERR_FAILURE 0x0BAD0001      /* signature refused, host unreadable */
#define VMK_MGMT_ERR_BAD_PARAM 0x0BAD0002    /* missing argument, unknown handle */
#define VMK_MGMT_ERR_NOT_FOUND 0x0BAD0003    /* no such callback on the channel */
#define VMK_MGMT_ERR_LAYOUT_MISMATCH 0x0BAD0013 /* user and kernel record layouts disagree */

typedef struct vmk_MgmtCallbackInfo {
  uint32_t location;   /* VMK_MGMT_CALLBACK_KERNEL */
  void* callback;      /* none: the function lives in the driver */
  uint32_t synchronous;
  uint32_t numParms;
  uint32_t parmSizes[VMK_MGMT_MAX_PARMS];
  uint32_t parmTypes[VMK_MGMT_MAX_PARMS];
  uint64_t callbackId;
} vmk_MgmtCallbackInfo;

typedef struct vmk_MgmtApiSignature {
  uint32_t version;
  char name[32];
  char vendor[32];
  uint32_t numCallbacks;
  vmk_MgmtCallbackInfo* callbacks;
} vmk_MgmtApiSignature;

typedef struct vmk_MgmtUserHandleOpaque* vmk_MgmtUserHandle;

/* Opens the channel the signature names; 0 and a valid handle, or a failure code. */
int vmk_MgmtUserInit(vmk_MgmtApiSignature* signature, uint64_t cookie, vmk_MgmtUserHandle* handle);

/* Runs callbackId on the driver with argCount record addresses (void *) after
 * argCount. 0 when the call went through; the driver's verdict is in the record. */
int vmk_MgmtUserCallbackInvokeInt(vmk_MgmtUserHandle handle, uint64_t instanceId, uint64_t callbackId,
                                  uint32_t argCount, ...);

/* Closes a channel. */
int vmk_MgmtUserDestroy(vmk_MgmtUserHandle handle);

/* The platform's fatal-error report: writes the message to standard error and
 * ends the process. */
void Panic(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#if defined(__i386__) && defined(__cplusplus)
#include <cstddef>
static_assert(sizeof(vmk_MgmtCallbackInfo) == 56);
static_assert(offsetof(vmk_MgmtCallbackInfo, parmSizes) == 16);
static_assert(offsetof(vmk_MgmtCallbackInfo, parmTypes) == 32);
static_assert(offsetof(vmk_MgmtCallbackInfo, callbackId) == 48);
static_assert(sizeof(vmk_MgmtApiSignature) == 76);
static_assert(offsetof(vmk_MgmtApiSignature, vendor) == 36);
static_assert(offsetof(vmk_MgmtApiSignature, numCallbacks) == 68);
static_assert(offsetof(vmk_MgmtApiSignature, callbacks) == 72);
#endif

#endif
