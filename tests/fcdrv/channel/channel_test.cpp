// The driver channels against the management stand-in: the signatures, the
// opening of both channels, and every way a driver call can fail in the
// enumeration wrappers (which all go through the one driver-call helper).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tempdir.h"
#include "channel/zv_api_call.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_enum.h"
#include "debug/zv_dbg.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"

namespace {

using zvsim::Channel;
using zvsim::Faults;
using zvsim::fixtures::ScopedEnv;

// A converged record of its table's size, as the converged wrappers will
// define theirs.
#pragma pack(push, 1)
struct SerdesRegExRecord {
  // The key names the channel and the callback. DriverCall::run gets nothing but the record type
  // from serdes_ex_call, so the record itself has to say where it goes.
  static constexpr zv_callback_key callback{zv_channel::cna, ZV_SERDES_REG_OP_EX};
  // Packed, the fields take 8 + 10 + 4 = 22 bytes, which is the last size in kCnaSizes. With
  // natural alignment status would move from offset 18 to 20 and the record would grow to 24
  // bytes.
  std::uint64_t host_no;
  std::uint8_t request[10];
  std::uint32_t status;
};
#pragma pack(pop)
ZV_CB_SIZE(SerdesRegExRecord);

constexpr std::uint64_t kDemoHostNo = 2;  // the demo host's first port

// Sends a register request whose request bytes nobody fills and whose answer nobody reads. The
// returned status is therefore the whole result: either the library's refusal because the channel
// is closed, or the driver's refusal of the empty request.
std::uint32_t serdes_ex_call(const zv_priv_db* pdb) {
  zv::fcdrv::DriverCall call("serdes_ex", pdb);
  const zv::fcdrv::WrapperTexts texts = {"): serdes_reg_ex_cb alloc failed.", "): failed, status=", ZV_DEC_NUM,
                                         "): exiting, status="};
  return call.run<SerdesRegExRecord>(texts, zv::fcdrv::no_request, zv::fcdrv::no_answer);
}

class Channels : public testing::Test {
 protected:
  void TearDown() override {
    // The channels, the allocation hook and the debug mask are global and outlive the fixture
    // object. Left as they are, a hook or mask set by one test would change the results of the
    // next.
    zvfcapi_close_channels();
    zv::fcdrv::set_record_alloc_hook(nullptr);
    zv_debug = 0;
  }

  // Only the host number is filled in; everything else, apihandle included, stays zero. A test
  // that looks at the handle sets its own.
  zv_priv_db demo_port() const {
    zv_priv_db p{};
    p.host_no = kDemoHostNo;
    return p;
  }

  // Declared before state_, whose initializer asks it for a path. Members are destroyed in
  // reverse, so the environment guards go before the directory does.
  zvtest::TempDir dir_{"channels"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  ScopedEnv host_{"ZV_SIM_HOST", std::nullopt};  // the demo host
};

TEST_F(Channels, SignaturesListEveryCallbackAsTheDriverRegistersIt) {
  // The sizes as the driver's side documents them, written out apart from
  // the library's table.
  const std::uint32_t kFcSizes[] = {12,     20,     812,     62,   76,     2097196, 2097196, 4116,   4116, 4116,
                                    4116,   16,     32792,   88,   262528, 262172,  262196,  80,     80,   20,
                                    262158, 140,    131123,  76,   4108,   262160,  36,      262168, 210,  210,
                                    1058832, 26,    164,     96,   8212,   38,      100,     64,     18,   76,
                                    262168, 140,    48,      28,   524,    12,      140,     528};
  const std::uint32_t kCnaSizes[] = {140, 92, 4108, 4108, 22};
  struct Sig {
    const vmk_MgmtApiSignature& sig;
    const char* name;
    const std::uint32_t* sizes;
    std::uint32_t count;
  } sigs[] = {{zv_fcapi_sig, "zvnativefc", kFcSizes, 48}, {zv_cnaapi_sig, "zvnativefc_cna", kCnaSizes, 5}};
  for (const Sig& s : sigs) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.sig.version, 0x01000000u);
    EXPECT_STREQ(s.sig.name, s.name);
    EXPECT_STREQ(s.sig.vendor, "Zelvor");
    // Fatal on a mismatch, because the loop below indexes both the signature's callbacks and the
    // sizes array up to this count.
    ASSERT_EQ(s.sig.numCallbacks, s.count);
    for (std::uint32_t i = 0; i < s.count; ++i) {
      const vmk_MgmtCallbackInfo& c = s.sig.callbacks[i];
      SCOPED_TRACE("callback " + std::to_string(c.callbackId));
      EXPECT_EQ(c.callbackId, 16u + i);
      EXPECT_EQ(c.location, static_cast<std::uint32_t>(VMK_MGMT_CALLBACK_KERNEL));
      EXPECT_EQ(c.callback, nullptr);
      EXPECT_EQ(c.synchronous, 1u);
      EXPECT_EQ(c.numParms, 1u);
      EXPECT_EQ(c.parmSizes[0], s.sizes[i]);
      // The signature is compared by address, so only callback 16 of the fibre channel table is
      // expected to be output only. Callback 16 of the converged table carries a request and stays
      // in-out.
      const bool out_only = &s.sig == &zv_fcapi_sig && i == 0;
      EXPECT_EQ(c.parmTypes[0], out_only ? VMK_MGMT_PARMTYPE_OUT : VMK_MGMT_PARMTYPE_INOUT);
      // Each callback takes one parameter, and the slots after it must be zero in both size and
      // type.
      for (int k = 1; k < VMK_MGMT_MAX_PARMS; ++k) {
        EXPECT_EQ(c.parmSizes[k], 0u);
        EXPECT_EQ(c.parmTypes[k], 0u);
      }
    }
  }
}

TEST_F(Channels, TheDriverAcceptsARecordOfTheTableSizeForEveryCallback) {
  // The platform answers 0x0BAD0013 to a record size it does not expect.
  ASSERT_EQ(zvfcapi_open_channels(), 0);
  // Fatal, because a converged channel that did not open has a null handle, and the second row
  // would then be called through it.
  ASSERT_EQ(zv_cna_callbacks_supported, 1);
  struct Ch {
    vmk_MgmtUserHandle handle;
    const zv_callback_row* rows;
    std::uint32_t count;
  } channels[] = {{zv_fcapi_handle, zv_fcapi_callback_table, ZV_NUM_CALLBACKS},
                  {zv_cnaapi_handle, zv_cnaapi_callback_table, ZV_NUM_CNA_CALLBACKS}};
  for (const Ch& ch : channels) {
    for (std::uint32_t i = 0; i < ch.count; ++i) {
      // The record is exactly as long as its table row says and holds only zeros. The check looks
      // at the platform's return value alone; a status the driver writes into the record about
      // such a request is not examined.
      std::vector<std::uint8_t> record(ch.rows[i].size, 0);
      EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(ch.handle, 0, ch.rows[i].id, 1, record.data()), 0)
          << "callback " << ch.rows[i].id << " of " << (ch.handle == zv_fcapi_handle ? "fc" : "cna");
    }
  }
}

TEST_F(Channels, AConvergedChannelThatDoesNotOpenLeavesTheFibreChannelCallbacksWorking) {
  // The fault has to be in place before the open. The open still answers 0, so a caller learns
  // about the missing converged channel only from the flag and the null handle.
  Faults::fail_open(Channel::cna, 0x0BAD00AA);
  ASSERT_EQ(zvfcapi_open_channels(), 0);
  EXPECT_EQ(zv_cna_callbacks_supported, 0);
  EXPECT_EQ(zv_cnaapi_handle, nullptr);
  std::uint64_t count = 0;
  EXPECT_EQ(zvfcapi_get_hba_cnt(&count), 0u);
  EXPECT_EQ(count, 12u);

  const zv_priv_db port = demo_port();
  EXPECT_EQ(serdes_ex_call(&port), EXT_STATUS_NOT_SUPPORTED);
  // The library's own refusal goes through the same translation as a driver status: 27 becomes
  // 0x20000066, command not supported.
  EXPECT_EQ(SDXlateSDMErr(serdes_ex_call(&port), 0), 0x20000066u);
  EXPECT_EQ(Faults::calls(Channel::cna, ZV_SERDES_REG_OP_EX), 0u) << "nothing reaches the driver";

  // Opened again with the converged channel there, the same call reaches
  // the driver, which refuses a register request with no command in it.
  Faults::reset();
  // This opens the channels again without closing them first, so the open also has to cope with a
  // fibre channel that is already open.
  ASSERT_EQ(zvfcapi_open_channels(), 0);
  EXPECT_EQ(zv_cna_callbacks_supported, 1);
  EXPECT_EQ(serdes_ex_call(&port), EXT_STATUS_INVALID_PARAM);
  // The count starts again at the reset, so the two refused calls above do not show and exactly
  // one call is expected.
  EXPECT_EQ(Faults::calls(Channel::cna, ZV_SERDES_REG_OP_EX), 1u);
}

TEST_F(Channels, AFibreChannelChannelThatDoesNotOpenAnswersThePlatformsCode) {
  Faults::fail_open(Channel::fc, 0x0BAD00AB);
  // The platform's code comes back as it is, not translated into a driver status.
  EXPECT_EQ(zvfcapi_open_channels(), 0x0BAD00AB);
  EXPECT_EQ(zv_fcapi_handle, nullptr);
  EXPECT_EQ(zv_cna_callbacks_supported, 1) << "the converged channel opens first and stays open";
  // Closing has to work after a half-finished open too: the fibre channel handle is null here
  // while the converged one is still live.
  zvfcapi_close_channels();
  EXPECT_EQ(zv_cnaapi_handle, nullptr);
  EXPECT_EQ(zv_cna_callbacks_supported, 0);
}

// One call of a wrapper into a buffer that starts as 0xA5 bytes.
struct Outcome {
  std::uint32_t status;
  // True when every byte of the buffer is still 0xA5; one byte written with another value is
  // enough to make it false.
  bool untouched;
};

// Runs f on a patterned T and compares the whole object byte by byte afterwards, padding included.
// T has to be a plain type that memset and memcpy may handle.
template <typename T, typename F>
Outcome call_into(F f) {
  T out;
  std::memset(&out, 0xA5, sizeof out);
  const std::uint32_t status = f(&out);
  std::vector<std::uint8_t> bytes(sizeof out);
  std::memcpy(bytes.data(), &out, sizeof out);
  return {status, bytes == std::vector<std::uint8_t>(sizeof out, 0xA5)};
}

struct WrapperCase {
  const char* name;
  // The fibre channel callback behind the wrapper. Faults are set on this id and calls are counted
  // under it, so a wrong id would leave the fault without effect.
  std::uint64_t id;
  std::function<Outcome(const zv_priv_db*)> call;
  std::function<std::uint32_t(const zv_priv_db*)> call_without_buffer;
};

// All wrappers get the same call shape so that one loop can run every failure over them. The count
// and host number wrappers take no port record and ignore the argument, while the other three pass
// it on.
std::vector<WrapperCase> enumeration_wrappers() {
  return {
      {"count", ZV_GET_HBA_CNT,
       [](const zv_priv_db*) { return call_into<std::uint64_t>([](std::uint64_t* o) { return zvfcapi_get_hba_cnt(o); }); },
       [](const zv_priv_db*) { return zvfcapi_get_hba_cnt(nullptr); }},
      {"host number", ZV_GET_HOST_NO,
       [](const zv_priv_db*) {
         return call_into<std::uint64_t>([](std::uint64_t* o) { return zvfcapi_get_host_no(0, o); });
       },
       [](const zv_priv_db*) { return zvfcapi_get_host_no(0, nullptr); }},
      {"node", ZV_GET_HBA_NODE,
       [](const zv_priv_db* p) {
         return call_into<zv_hba_node>([p](zv_hba_node* o) { return zvfcapi_query_hbanode(p, o); });
       },
       [](const zv_priv_db* p) { return zvfcapi_query_hbanode(p, nullptr); }},
      {"port", ZV_GET_HBA_PORT,
       [](const zv_priv_db* p) {
         return call_into<zv_hba_port>([p](zv_hba_port* o) { return zvfcapi_query_hbaport(p, o); });
       },
       [](const zv_priv_db* p) { return zvfcapi_query_hbaport(p, nullptr); }},
      {"chip", ZV_GET_HBA_CHIP,
       [](const zv_priv_db* p) {
         return call_into<zv_hba_chip>([p](zv_hba_chip* o) { return zvfcapi_query_hbachip(p, o); });
       },
       [](const zv_priv_db* p) { return zvfcapi_query_hbachip(p, nullptr); }},
  };
}

TEST_F(Channels, EveryWayAWrapperCallFailsLeavesTheCallersBufferAlone) {
  ASSERT_EQ(zvfcapi_open_channels(), 0);
  const zv_priv_db port = demo_port();
  struct Failure {
    const char* what;
    // Sets up the failure for one callback id. The allocation failure ignores the id, because its
    // hook acts on the kind of record and not on the callback.
    std::function<void(std::uint64_t id)> arrange;
    std::uint32_t status;
    // Tells whether the driver should have counted the call. Only the failed allocation stops the
    // call before it gets there.
    bool reaches_driver;
  } failures[] = {
      {"the record cannot be allocated",
       [](std::uint64_t) {
         // The hook answers false, which refuses the allocation, for callback records only. Other
         // kinds of record can still be allocated, so the failure is pinned to this one step.
         zv::fcdrv::set_record_alloc_hook([](zv::fcdrv::RecordKind k, std::size_t) {
           return k != zv::fcdrv::RecordKind::callback;
         });
       },
       EXT_STATUS_NO_MEMORY, false},
      {"the record layouts disagree",
       [](std::uint64_t id) { Faults::set(Channel::fc, id, {0, {}, VMK_MGMT_ERR_LAYOUT_MISMATCH}); }, EXT_STATUS_ERR,
       true},
      {"the management call fails otherwise",
       [](std::uint64_t id) { Faults::set(Channel::fc, id, {0, {}, 0x0BAD0042}); }, EXT_STATUS_ERR, true},
      {"the driver answers busy", [](std::uint64_t id) { Faults::set(Channel::fc, id, {1, {}, {}}); },
       EXT_STATUS_BUSY, true},
      {"the driver answers a status", [](std::uint64_t id) { Faults::set(Channel::fc, id, {0, 16, {}}); },
       EXT_STATUS_BUFFER_TOO_SMALL, true},
  };
  for (const WrapperCase& w : enumeration_wrappers()) {
    SCOPED_TRACE(w.name);
    Faults::reset();
    // A plain call comes first to show that the wrapper does write the buffer. Without it, the
    // untouched checks below would also pass for a wrapper that never writes anything.
    Outcome ok = w.call(&port);
    EXPECT_EQ(ok.status, 0u);
    EXPECT_FALSE(ok.untouched) << "a good answer arrives";
    for (const Failure& f : failures) {
      SCOPED_TRACE(f.what);
      Faults::reset();
      f.arrange(w.id);
      Outcome o = w.call(&port);
      zv::fcdrv::set_record_alloc_hook(nullptr);
      EXPECT_EQ(o.status, f.status);
      EXPECT_TRUE(o.untouched);
      // Exactly one call is expected even when the driver answers busy, so the wrappers hand that
      // status back and do not try again.
      EXPECT_EQ(Faults::calls(Channel::fc, w.id), f.reaches_driver ? 1u : 0u);
    }
    Faults::reset();
    EXPECT_EQ(w.call_without_buffer(&port), EXT_STATUS_INVALID_PARAM) << "no buffer";
    EXPECT_EQ(Faults::calls(Channel::fc, w.id), 0u);
  }
  // The missing port record is tried with a valid buffer, so the refusal can only come from the
  // null port. The reset at the end of the loop has already cleared the count checked below.
  zv_hba_node node{};
  EXPECT_EQ(zvfcapi_query_hbanode(nullptr, &node), EXT_STATUS_INVALID_PARAM) << "no port record";
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_GET_HBA_NODE), 0u);
}

TEST_F(Channels, AWrapperTracesItsEntryItsFailureAndItsExitAfterThePortsHandle) {
  ASSERT_EQ(zvfcapi_open_channels(), 0);
  zv_priv_db port = demo_port();
  // This is the number that appears in parentheses after the function name in each traced line.
  port.apihandle = 4;
  zv_hba_port answer{};
  zv_debug = ZV_DEBUG_LEVEL_2 | ZV_DEBUG_LEVEL_3;
  struct Case {
    zvsim::CallbackFault fault;
    // The bases differ by line. The platform's 0x0BAD0013 is printed in decimal as 195887123, and
    // the exit line then shows the wrapper's own status 1. Driver status 0x1B is printed as 1Bh in
    // the failure line and as 27 on exit.
    const char* lines;
  } cases[] = {
      {{0, {}, VMK_MGMT_ERR_LAYOUT_MISMATCH},
       "zvfcapi_query_hbaport(4): entered.\n"
       "zvfcapi_query_hbaport(4): user<-->kernel MAPPING IS NOT CORRECT.status=195887123\n"
       "zvfcapi_query_hbaport(4): exiting, status=1\n"},
      {{0, 0x1B, {}},
       "zvfcapi_query_hbaport(4): entered.\n"
       "zvfcapi_query_hbaport(4): query hba port failed. status=1Bh\n"
       "zvfcapi_query_hbaport(4): exiting, status=27\n"},
  };
  for (const Case& c : cases) {
    // Setting a fault replaces the one set before for the same callback, so no reset is needed
    // between the cases.
    Faults::set(Channel::fc, ZV_GET_HBA_PORT, c.fault);
    testing::internal::CaptureStderr();
    zvfcapi_query_hbaport(&port, &answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.lines);
  }
  zv_debug = ZV_DEBUG_LEVEL_2;
  testing::internal::CaptureStderr();
  std::uint64_t count = 0;
  // The fault from the last case is still set, but only on the port callback, so this call
  // succeeds and its exit line shows status 0.
  zvfcapi_get_hba_cnt(&count);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zvfcapi_get_hba_cnt: entered.\nzvfcapi_get_hba_cnt: exiting, status=0\n")
      << "a call about no port names no handle";
}

}  // namespace
