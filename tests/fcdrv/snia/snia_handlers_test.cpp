// The SNIA handlers through the library's own load of the demo host: the
// handler tables, adapter names and handles, attributes, statistics, RLS,
// RNID, CT pass-through and the event buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "load/load_hosts.h"
#include "zv/bytes.h"
#include "load/zv_api.h"
#include "events/zv_api_aen.h"
#include "events/zv_api_db.h"
#include "load/zv_api_load.h"
#include "snia/zv_sniaapi.h"
#include "zvsim/faults.h"
#include "events/zv_event_poll.h"

namespace {

using namespace zvsim::fixtures;
using loadtest::LoadedHost;
using zvsim::Channel;
using zvsim::Faults;

// Marks bytes no handler has written. After a refused call, a first byte of 0xEE shows that the
// caller's record was left alone.
constexpr std::uint8_t kUntouched = 0xEE;
// The demo host's first port, up on a fabric, and what it sees.
constexpr HBA_WWN kDemoPort = {{0x21, 0, 0x02, 0x5a, 0x1e, 0xa1, 0, 0}};
// The demo names differ in their sixth byte: 0xa1 for our port, 0x10 for the first array, 0x20 for
// the second and 0x30 for the initiator. Several tests check just that byte.
constexpr HBA_WWN kDemoArray = {{0x21, 0, 0x02, 0x5a, 0x1e, 0x10, 0, 0}};
constexpr HBA_WWN kDemoInitiator = {{0x21, 0, 0x02, 0x5a, 0x1e, 0x30, 0, 0}};
// No port of the demo host has this name, so a lookup by it must fail.
constexpr HBA_WWN kNobody = {{0x21, 0, 0, 0, 0, 0, 0, 0x77}};

// How often the driver has been asked for this callback so far. Tests read it before and after a
// call and compare, to show that a request was refused without reaching the driver.
std::uint64_t calls(std::uint64_t callback) { return Faults::calls(Channel::fc, callback); }

class Snia : public LoadedHost {
 protected:
  // Loads through the SNIA entry and opens the adapter at this index.
  HBA_HANDLE load_and_open(HBA_UINT32 index = 0) {
    // These are EXPECT checks because ASSERT needs a function that returns nothing. If the load
    // fails, the code goes on with an empty name, and the tests see the failure through the handle
    // they get.
    EXPECT_EQ(zvhba_LoadLibrary(), HBA_STATUS_OK);
    char name[256] = {};
    EXPECT_EQ(zvhba_GetAdapterName(index, name), HBA_STATUS_OK);
    return zvhba_OpenAdapter(name);
  }
};

TEST(SniaRegistration, TheTablesNameEveryHandlerButTheTwoLeftToTheCaller) {
  HBA_ENTRYPOINTSV2 t;
  std::memset(&t, kUntouched, sizeof t);
  // After the fill, one slot's value stands for any slot not written. Registration must leave two
  // slots at this value, since their handlers belong to the caller.
  void* const preset = t.RemoveCallbackHandler ? reinterpret_cast<void*>(t.RemoveCallbackHandler) : nullptr;
  ASSERT_EQ(HBA_RegisterLibraryV2(&t), HBA_STATUS_OK);
  EXPECT_EQ(reinterpret_cast<void*>(t.RemoveCallbackHandler), preset);
  EXPECT_EQ(reinterpret_cast<void*>(t.RegisterForAdapterPortEventsHandler), preset);
  // Every other slot holds a handler of ours.
  void* slots[sizeof t / sizeof(void*)];
  // Reads the table as an array of pointers, which works because it is made of handler slots of
  // pointer size. A slot counts as filled when it no longer holds the preset value.
  std::memcpy(slots, &t, sizeof t);
  std::size_t filled = 0;
  for (void* s : slots) filled += s != preset;
  EXPECT_EQ(filled, 52u);
  EXPECT_EQ(t.GetFcpTargetMappingV2Handler, zvhba_FcpTargetMappingV2);
  EXPECT_EQ(t.ScsiInquiryHandler, zvhba_SendScsiInquiry);
  EXPECT_EQ(t.SendRLSHandler, zvhba_SendRLS);

  HBA_ENTRYPOINTS v1;
  // This table starts as zeros and the other one started as 0xEE. A slot that registration skipped
  // in both would therefore differ, so the comparison also proves that all 24 are filled.
  std::memset(&v1, 0, sizeof v1);
  ASSERT_EQ(HBA_RegisterLibrary(&v1), HBA_STATUS_OK);
  EXPECT_EQ(std::memcmp(&v1, &t, sizeof v1), 0) << "the first 24 slots are the same in both tables";
}

TEST(SniaRegistration, FixedAnswers) {
  EXPECT_EQ(zvhba_GetVersion(), 2u);
  HBA_LIBRARYATTRIBUTES attrs;
  std::memset(&attrs, kUntouched, sizeof attrs);
  // The answer is the version number 2, not a status, and the caller's record stays unwritten.
  EXPECT_EQ(zvhba_GetVendorLibraryAttributes(&attrs), 2u);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&attrs)[0], kUntouched) << "not written";
  // 77 is an arbitrary value that must survive the refused call.
  HBA_HANDLE h = 77;
  EXPECT_EQ(zvhba_OpenAdapterByWWN(&h, kDemoPort), HBA_STATUS_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(h, 77u);
  HBA_CALLBACKHANDLE cb = nullptr;
  EXPECT_EQ(zvhba_RegisterForAdapterAddEvents(nullptr, nullptr, &cb), HBA_STATUS_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(zvhba_RegisterForLinkEvents(nullptr, nullptr, nullptr, 0, 1, &cb), HBA_STATUS_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(cb, nullptr);
  // No library has been loaded in this test, and handle 1 was never opened here. The answer is
  // still "not supported" and not "invalid handle", so these refusals do not depend on the handle.
  EXPECT_EQ(zvhba_GetFcpPersistentBinding(1, nullptr), HBA_STATUS_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(zvhba_SendRPS(1, kDemoPort, kDemoPort, 0, kDemoPort, 0, nullptr, nullptr), HBA_STATUS_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(zvhba_GetFCPStatistics(1, nullptr, nullptr), HBA_STATUS_ERROR_NOT_SUPPORTED);
}

TEST_F(Snia, AdaptersAreNamedCountedAndOpenedByListPosition) {
  EXPECT_EQ(zvhba_GetNumberOfAdapters(), 0u) << "nothing listed before a load";
  char name[256] = {};
  // Before a load the same call fails as an invalid handle. After a load, an index past the end is
  // a plain error, as checked further down.
  EXPECT_EQ(zvhba_GetAdapterName(0, name), HBA_STATUS_ERROR_INVALID_HANDLE);
  EXPECT_EQ(zvhba_OpenAdapter(const_cast<char*>("zelvor-ZV2562-0")), HBA_HANDLE_INVALID);

  ASSERT_EQ(zvhba_LoadLibrary(), HBA_STATUS_OK);
  EXPECT_EQ(zvhba_LoadLibrary(), HBA_STATUS_OK) << "already loaded";
  ASSERT_EQ(zvhba_GetNumberOfAdapters(), 12u) << "physical and virtual ports alike";
  // The number at the end is the position in the whole list and does not start again for each
  // model: ZV2772 begins at 3 because three ZV2562 ports come before it.
  const char* names[] = {"zelvor-ZV2562-0",  "zelvor-ZV2562-1",  "zelvor-ZV2562-2", "zelvor-ZV2772-3",
                         "zelvor-ZV2772-4",  "zelvor-ZV8262-5",  "zelvor-ZV8262-6", "zelvor-ZV8432-7",
                         "zelvor-ZV2742-8",  "zelvor-ZV2742-9",  "zelvor-ZV8362-10", "zelvor-ZV8362-11"};
  for (HBA_UINT32 i = 0; i < 12; ++i) {
    ASSERT_EQ(zvhba_GetAdapterName(i, name), HBA_STATUS_OK);
    EXPECT_STREQ(name, names[i]);
  }
  // Twelve ports have the indexes 0 to 11, so 12 is the first one past the end.
  EXPECT_EQ(zvhba_GetAdapterName(12, name), HBA_STATUS_ERROR);

  // The handle is the list position plus one: position 2 gives handle 3.
  const HBA_HANDLE h = zvhba_OpenAdapter(const_cast<char*>("zelvor-ZV2562-2"));
  EXPECT_EQ(h, 3u);
  // A second open gives the same handle but counts as another open. It therefore takes two closes
  // below before the handle turns invalid.
  EXPECT_EQ(zvhba_OpenAdapter(const_cast<char*>("zelvor-ZV2562-2")), 3u) << "the same handle again";
  // The model exists, but position 9 belongs to a ZV2742. The whole name has to match, not just
  // the model.
  EXPECT_EQ(zvhba_OpenAdapter(const_cast<char*>("zelvor-ZV2562-9")), HBA_HANDLE_INVALID);
  HBA_PORTATTRIBUTES p{};
  zvhba_CloseAdapter(h);
  EXPECT_EQ(zvhba_GetAdapterPortAttributes(h, 0, &p), HBA_STATUS_OK) << "still open once";
  zvhba_CloseAdapter(h);
  EXPECT_EQ(zvhba_GetAdapterPortAttributes(h, 0, &p), HBA_STATUS_ERROR_INVALID_HANDLE);
  zvhba_CloseAdapter(h);  // nothing to close: only logged

  EXPECT_EQ(zvhba_FreeLibrary(), HBA_STATUS_OK);
  EXPECT_EQ(zvhba_GetNumberOfAdapters(), 0u);
}

TEST_F(Snia, TheLibrarysOwnLoadListsAdaptersButOpensNoneWithoutTheDatabase) {
  // Database functions found unsupported: the SNIA load refuses, the SD
  // load goes on without it.
  const std::uint8_t saved = api_use_database;
  ASSERT_EQ(zvfcapi_load_lib(), 0u);
  // With the database closed the ports are still listed, so the count stays 12. Names and opens
  // need the database and are refused.
  zvfcapi_close_database(api_shm_fildes);
  EXPECT_EQ(zvhba_GetNumberOfAdapters(), 12u);
  char name[256] = {};
  EXPECT_EQ(zvhba_GetAdapterName(0, name), HBA_STATUS_ERROR_INVALID_HANDLE);
  EXPECT_EQ(zvhba_OpenAdapter(const_cast<char*>("zelvor-ZV2562-0")), HBA_HANDLE_INVALID);
  api_use_database = 0;
  EXPECT_EQ(zvhba_LoadLibrary(), HBA_STATUS_ERROR_NOT_SUPPORTED);
  // The checks after the flag is changed are EXPECT and not ASSERT, so this line is reached even
  // when one of them fails.
  api_use_database = saved;
}

TEST_F(Snia, PortAttributesOfTheAdapterAndWhatItSees) {
  const HBA_HANDLE h = load_and_open(0);
  ASSERT_EQ(h, 1u);
  HBA_PORTATTRIBUTES own{}, by_index5{};
  ASSERT_EQ(zvhba_GetAdapterPortAttributes(h, 0, &own), HBA_STATUS_OK);
  // Each adapter is one port: index 5 names none, and nothing is written.
  std::memset(&by_index5, kUntouched, sizeof by_index5);
  EXPECT_EQ(zvhba_GetAdapterPortAttributes(h, 5, &by_index5), HBA_STATUS_ERROR_ILLEGAL_INDEX);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&by_index5)[0], kUntouched);
  // The expected values describe the port of the demo host: 0x1B is 0x01 | 0x02 | 0x08 | 0x10, the
  // speeds up to the running 8 Gbit.
  EXPECT_EQ(std::memcmp(own.PortWWN.wwn, kDemoPort.wwn, 8), 0);
  EXPECT_EQ(own.PortType, HBA_PORTTYPE_NPORT);
  EXPECT_EQ(own.PortState, HBA_PORTSTATE_ONLINE);
  EXPECT_EQ(own.PortSpeed, HBA_PORTSPEED_8GBIT);
  EXPECT_EQ(own.PortSupportedSpeed, 0x1Bu);
  EXPECT_EQ(own.NumberofDiscoveredPorts, 3u);
  EXPECT_STREQ(own.OSDeviceName, "vmhba2") << "the host number";

  HBA_PORTATTRIBUTES by_wwn{};
  ASSERT_EQ(zvhba_GetPortAttributesByWWN(h, kDemoPort, &by_wwn), HBA_STATUS_OK);
  // Both records start as zeros, so parts the handler does not write, such as the tail of the
  // symbolic name, are equal too. The whole records can then be compared.
  EXPECT_EQ(std::memcmp(&own, &by_wwn, sizeof own), 0);

  HBA_PORTATTRIBUTES remote{};
  // This name is not our own port's, so the answer comes from the discovered ports. That is why
  // the type is unknown and the speed is the fixed 1 Gbit.
  ASSERT_EQ(zvhba_GetPortAttributesByWWN(h, kDemoInitiator, &remote), HBA_STATUS_OK);
  EXPECT_EQ(std::memcmp(remote.PortWWN.wwn, kDemoInitiator.wwn, 8), 0);
  EXPECT_EQ(remote.PortType, HBA_PORTTYPE_UNKNOWN);
  EXPECT_EQ(remote.PortSpeed, HBA_PORTSPEED_1GBIT);
  const std::uint8_t id[4] = {0x00, 0x01, 0x06, 0x00};
  EXPECT_EQ(std::memcmp(&remote.PortFcId, id, 4), 0);

  // Discovered port 1 is the second array, seen from the adapter's one port.
  HBA_PORTATTRIBUTES second{};
  EXPECT_EQ(zvhba_GetDiscoveredPortAttributes(h, 9, 1, &second), HBA_STATUS_ERROR_ILLEGAL_INDEX) << "no port 9";
  ASSERT_EQ(zvhba_GetDiscoveredPortAttributes(h, 0, 1, &second), HBA_STATUS_OK);
  EXPECT_EQ(second.PortWWN.wwn[5], 0x20);
  // Three discovered ports have the indexes 0 to 2, so 3 is the first one refused.
  EXPECT_EQ(zvhba_GetDiscoveredPortAttributes(h, 0, 3, &second), HBA_STATUS_ERROR_ILLEGAL_INDEX)
      << "the driver has no fourth";
  // The driver counts in 16 bits: 0x10001 is past its list, not port 1.
  HBA_PORTATTRIBUTES past;
  std::memset(&past, kUntouched, sizeof past);
  // Cut to 16 bits, 0x10001 would be 1, the index that was answered just above. A wrong success
  // would look like the second array, so the test also checks that the driver was not called.
  const std::uint64_t asked = calls(33);
  EXPECT_EQ(zvhba_GetDiscoveredPortAttributes(h, 0, 0x10001, &past), HBA_STATUS_ERROR_ILLEGAL_INDEX);
  EXPECT_EQ(calls(33), asked) << "nothing is asked of the driver";
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&past)[0], kUntouched);

  HBA_PORTATTRIBUTES none;
  std::memset(&none, kUntouched, sizeof none);
  EXPECT_EQ(zvhba_GetPortAttributesByWWN(h, kNobody, &none), HBA_STATUS_ERROR_ILLEGAL_WWN);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&none)[0], kUntouched);
  // The name is good here and the handle is not, so the error comes from the handle.
  EXPECT_EQ(zvhba_GetPortAttributesByWWN(99, kDemoPort, &none), HBA_STATUS_ERROR_INVALID_HANDLE);
}

TEST_F(Snia, AnUnderrunStillBringsTheAnswerAndOtherStatusesNeverReadAsSuccess) {
  const HBA_HANDLE h = load_and_open(0);
  // Statuses 7 and 8 both count as success and bring the record. Status 3 becomes a plain error
  // and status 9 an illegal index.
  const struct {
    std::uint32_t status;
    HBA_STATUS want;
  } cases[] = {{8, HBA_STATUS_OK}, {7, HBA_STATUS_OK}, {3, HBA_STATUS_ERROR}, {9, HBA_STATUS_ERROR_ILLEGAL_INDEX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Faults::reset();
    // Port and node requests get the same status, so both handlers are held to the same
    // translation.
    Faults::set(Channel::fc, ZV_GET_HBA_PORT, {0, c.status, std::nullopt, 0, true});
    Faults::set(Channel::fc, ZV_GET_HBA_NODE, {0, c.status, std::nullopt, 0, true});
    HBA_PORTATTRIBUTES p;
    std::memset(&p, kUntouched, sizeof p);
    EXPECT_EQ(zvhba_GetAdapterPortAttributes(h, 0, &p), c.want);
    HBA_ADAPTERATTRIBUTES a;
    std::memset(&a, kUntouched, sizeof a);
    EXPECT_EQ(zvhba_GetAdapterAttributes(h, &a), c.want);
    if (c.want == HBA_STATUS_OK) {
      EXPECT_EQ(std::memcmp(p.PortWWN.wwn, kDemoPort.wwn, 8), 0) << "the driver's answer, not zeros";
      EXPECT_STREQ(a.Model, "ZV2562");
    } else {
      // On an error neither handler writes to the caller's record, not even zeros.
      EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&p)[0], kUntouched);
      EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&a)[0], kUntouched);
    }
  }
}

TEST_F(Snia, AdapterAttributesOfTheDemoAdapters) {
  ASSERT_EQ(zvhba_LoadLibrary(), HBA_STATUS_OK);
  // Model, serial number and option ROM differ between the two adapters, so they show that the
  // name opened the right one. The values checked as plain text below are the same for both.
  const struct {
    const char* name;
    const char* model;
    const char* serial;
    const char* option_rom;
  } cases[] = {
      {"zelvor-ZV2562-0", "ZV2562", "ZV25A10001", "v.3.28"},
      {"zelvor-ZV2772-3", "ZV2772", "ZV27B20002", "v.3.64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HBA_HANDLE h = zvhba_OpenAdapter(const_cast<char*>(c.name));
    HBA_ADAPTERATTRIBUTES a{};
    ASSERT_EQ(zvhba_GetAdapterAttributes(h, &a), HBA_STATUS_OK);
    EXPECT_STREQ(a.Manufacturer, "Zelvor");
    EXPECT_STREQ(a.Model, c.model);
    EXPECT_STREQ(a.SerialNumber, c.serial);
    EXPECT_STREQ(a.OptionROMVersion, c.option_rom);
    EXPECT_STREQ(a.DriverVersion, "v.2.1.96.0-1vmw.703.0.20");
    EXPECT_EQ(a.NumberOfPorts, 1u);
    EXPECT_STREQ(a.DriverName, "zvnativefc");
  }
}

// ---- Statistics, RLS, CT, RNID ----------------------------------------------------

HostDescription counted_port() {
  // One port whose counters all have different values, so a counter read into the wrong field
  // shows up. Three were picked for their width: 0xFFFFFFFF is the largest 32-bit value,
  // 0x123456789 needs more than 32 bits, and 0x01020304 shows the byte order of the remote port's
  // counters.
  Adapter a("SN-STATS", "ZV2562");
  a.device(0x2532).pci("0000:41:00").add(Function::fc("p0", "20:00:02:5a:1e:00:00:01", "21:00:02:5a:1e:00:00:01")
                                              .port("port_id", 0x0A0100)
                                              .set("stats", Json{{"total_lip_resets", 9},
                                                                 {"total_link_failures", 1},
                                                                 {"total_loss_of_sync", 2},
                                                                 {"total_loss_of_signals", 3},
                                                                 {"primitive_seq_protocol_error_count", 4},
                                                                 {"invalid_transmission_word_count", 5},
                                                                 {"invalid_crc_count", "0xFFFFFFFF"},
                                                                 {"tx_frames", 100},
                                                                 {"rx_frames", 200},
                                                                 {"nos_count", 7},
                                                                 {"dumped_frames", 8},
                                                                 {"input_request_count", "0x123456789"},
                                                                 {"output_request_count", 11},
                                                                 {"control_request_count", 12},
                                                                 {"input_mbytes", 13},
                                                                 {"output_mbytes", 14},
                                                                 {"remote", Json::array({Json{
                                                                     {"wwpn", "21:00:02:5a:1e:00:00:99"},
                                                                     {"total_link_failures", 0x01020304}}})}}));
  HostDescription d;
  d.add(a).fc_port("p0", 30);
  return d;
}

// The same names as the text forms in counted_port: our port ends in 01 and the remote one in 99.
constexpr HBA_WWN kCounted = {{0x21, 0, 0x02, 0x5a, 0x1e, 0, 0, 0x01}};
constexpr HBA_WWN kCountedRemote = {{0x21, 0, 0x02, 0x5a, 0x1e, 0, 0, 0x99}};

TEST_F(Snia, PortStatisticsGiveMinusOneForWhatTheDriverDoesNotCount) {
  // Replaces the demo host. It has to come before load_and_open, which lists the ports of the host
  // in use at that moment.
  use(counted_port());
  const HBA_HANDLE h = load_and_open(0);
  HBA_PORTSTATISTICS s;
  std::memset(&s, 0, sizeof s);
  EXPECT_EQ(zvhba_GetPortStatistics(h, 3, &s), HBA_STATUS_ERROR_ILLEGAL_INDEX) << "the adapter has port 0 alone";
  ASSERT_EQ(zvhba_GetPortStatistics(h, 0, &s), HBA_STATUS_OK);
  // A value of -1 means the counter is not kept, which a caller must tell from a counter that is
  // 0.
  EXPECT_EQ(s.SecondsSinceLastReset, -1);
  EXPECT_EQ(s.TxWords, -1);
  EXPECT_EQ(s.RxWords, -1);
  EXPECT_EQ(s.TxFrames, 100);
  EXPECT_EQ(s.RxFrames, 200);
  EXPECT_EQ(s.NOSCount, 7);
  EXPECT_EQ(s.DumpedFrames, 8);
  EXPECT_EQ(s.LIPCount, 9);
  EXPECT_EQ(s.ErrorFrames, 1);
  EXPECT_EQ(s.LinkFailureCount, 1);
  EXPECT_EQ(s.LossOfSignalCount, 3);
  // The 32-bit counter has to be widened as an unsigned number. Widened as a signed one,
  // 0xFFFFFFFF would become -1 and read as "not counted".
  EXPECT_EQ(s.InvalidCRCCount, 4294967295) << "an unsigned counter, not -1";

  // A chip outside the served families counts no frames.
  zvfcapi_get_pdb_from_user_handle(h)->hw_info->device_id = 0x2312;
  // The device code was changed in the loaded record, so the same counters now come from another
  // chip. The frame counters turn into -1, while the link counters, such as LIPCount, stay.
  ASSERT_EQ(zvhba_GetPortStatistics(h, 0, &s), HBA_STATUS_OK);
  EXPECT_EQ(s.TxFrames, -1);
  EXPECT_EQ(s.DumpedFrames, -1);
  EXPECT_EQ(s.LIPCount, 9);

  HBA_FC4STATISTICS f{};
  ASSERT_EQ(zvhba_GetFC4Statistics(h, kCounted, 1, &f), HBA_STATUS_OK);
  // 0x123456789 does not fit in 32 bits, so this also shows that the request counters keep their
  // full width.
  EXPECT_EQ(f.InputRequests, 0x123456789);
  EXPECT_EQ(f.OutputMegabytes, 14);
  // Both refusals that follow, an FC-4 type that is not served and a name that is not our own
  // port's, must happen before the driver is asked for statistics.
  const std::uint64_t before = calls(ZV_GET_STATS);
  EXPECT_EQ(zvhba_GetFC4Statistics(h, kCounted, 8, &f), HBA_STATUS_ERROR_UNSUPPORTED_FC4);
  EXPECT_EQ(zvhba_GetFC4Statistics(h, kCountedRemote, 1, &f), HBA_STATUS_ERROR_ILLEGAL_WWN);
  EXPECT_EQ(calls(ZV_GET_STATS), before);

  Faults::set(Channel::fc, ZV_GET_STATS, {0, 1, std::nullopt, 0});
  // The record holds good values from the calls above, so it is filled again. Otherwise a failed
  // call that wrote the same numbers would not show.
  std::memset(&s, kUntouched, sizeof s);
  EXPECT_EQ(zvhba_GetPortStatistics(h, 0, &s), HBA_STATUS_ERROR);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&s)[0], kUntouched);
}

TEST_F(Snia, RlsAnswersTheLinkErrorBlockOfOurPortOrOfARemoteOne) {
  use(counted_port());
  const HBA_HANDLE h = load_and_open(0);
  std::uint8_t acc[32];
  std::memset(acc, kUntouched, sizeof acc);
  HBA_UINT32 size = sizeof acc;
  ASSERT_EQ(zvhba_SendRLS(h, kCounted, kCounted, acc, &size), HBA_STATUS_OK);
  // A code byte of 0x02, three bytes that are not written, then six counters of four bytes, high
  // byte first: 1, 2, 3, 4, 5 and 0xFFFFFFFF. That makes 4 + 6 * 4 = 28 bytes, and the byte after
  // them must stay untouched.
  const std::uint8_t local[28] = {0x02, kUntouched, kUntouched, kUntouched, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0,
                                  0,    3,          0,          0,          0, 4, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(acc, local, 28), 0);
  EXPECT_EQ(acc[28], kUntouched);
  EXPECT_EQ(size, sizeof acc) << "not changed on success";

  ASSERT_EQ(zvhba_SendRLS(h, kCounted, kCountedRemote, acc, &size), HBA_STATUS_OK);
  // Read as a host number, the remote counter is the value the driver was given. On this
  // little-endian host its bytes are 04 03 02 01, the reverse of the order used for our own port.
  std::uint32_t first = 0;
  std::memcpy(&first, acc + 4, 4);
  EXPECT_EQ(first, 0x01020304u) << "a remote port's counters as the driver gives them";

  // One byte less than the 28 of the answer is refused.
  size = 27;
  EXPECT_EQ(zvhba_SendRLS(h, kCounted, kCounted, acc, &size), HBA_STATUS_ERROR_MORE_DATA);
  size = 28;
  EXPECT_EQ(zvhba_SendRLS(h, kCounted, kNobody, acc, &size), HBA_STATUS_ERROR_ILLEGAL_INDEX);
  EXPECT_EQ(size, 0u) << "nothing came back";
  const HBA_WWN zero{};
  EXPECT_EQ(zvhba_SendRLS(99, kCounted, zero, acc, &size), HBA_STATUS_ERROR_ARG) << "before the handle is looked at";
  // By port address: 0x0A0100 on the wire is 00 0A 01 00.
  const std::uint8_t id[4] = {0, 0x0A, 0x01, 0};
  HBA_UINT32 address = 0;
  std::memcpy(&address, id, 4);
  // The refused request above set the size to 0, so it has to be given again before the buffer can
  // be used.
  size = 28;
  // Here the port is asked for by its address, with the name left as zeros. The address is our
  // own, so byte 7, the low byte of the first counter, is again 1.
  ASSERT_EQ(zvfcapi_send_rls(h, kCounted, kCounted, 0, zero, address, acc, &size), HBA_STATUS_OK);
  EXPECT_EQ(acc[7], 1) << "our own counters, big-endian";
}

TEST_F(Snia, CtRequestsReachTheFabricOnlyFromOurOwnPort) {
  const HBA_HANDLE h = load_and_open(0);
  // The name server's port name of an address (GPN_ID) for the first array.
  std::uint8_t req[20] = {0x01, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x12, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x05, 0x00};
  std::uint8_t rsp[64];
  std::memset(rsp, kUntouched, sizeof rsp);
  ASSERT_EQ(zvhba_SendCTPassThru(h, req, sizeof req, rsp, sizeof rsp), HBA_STATUS_OK);
  // Bytes 8 and 9 hold 0x8002, the accept code of the CT header. The port name follows the 16
  // header bytes.
  EXPECT_EQ(rsp[8], 0x80) << "accepted";
  EXPECT_EQ(rsp[9], 0x02);
  EXPECT_EQ(std::memcmp(rsp + 16, kDemoArray.wwn, 8), 0);

  // The second form takes the size through a pointer: the room in the buffer going in, the length
  // of the response coming out. Here that is 16 header bytes plus 8 for the name, 24 in all.
  HBA_UINT32 size = sizeof rsp;
  ASSERT_EQ(zvhba_SendCTPassThruV2(h, kDemoPort, req, sizeof req, rsp, &size), HBA_STATUS_OK);
  EXPECT_EQ(size, 24u) << "the response length comes back";
  const std::uint64_t before = calls(ZV_MSIOCB_PASSTHRU);
  // The array's name is valid on the fabric but is not our port, so the request is refused before
  // it is passed to the driver.
  EXPECT_EQ(zvhba_SendCTPassThruV2(h, kDemoArray, req, sizeof req, rsp, &size), HBA_STATUS_ERROR_ILLEGAL_WWN);
  EXPECT_EQ(calls(ZV_MSIOCB_PASSTHRU), before);

  char down[256] = {};
  // Adapter 1 is listed and can be opened, but its port is down, so the same request fails there.
  ASSERT_EQ(zvhba_GetAdapterName(1, down), HBA_STATUS_OK);
  EXPECT_EQ(zvhba_SendCTPassThru(zvhba_OpenAdapter(down), req, sizeof req, rsp, sizeof rsp), HBA_STATUS_ERROR)
      << "a port that is down";
}

TEST_F(Snia, RnidRequestsAndTheManagementData) {
  const HBA_HANDLE h = load_and_open(0);
  std::uint8_t rsp[80];
  HBA_UINT32 size = sizeof rsp;
  ASSERT_EQ(zvhba_SendRNID(h, kDemoArray, PORT_WWN, rsp, &size), HBA_STATUS_OK);
  EXPECT_EQ(rsp[0], 0x02) << "accepted";
  // 71 bytes are too few for the answer, so the request ends with "more data" instead of a
  // shortened record.
  size = 71;
  EXPECT_EQ(zvhba_SendRNID(h, kDemoArray, PORT_WWN, rsp, &size), HBA_STATUS_ERROR_MORE_DATA);
  const std::uint64_t before = calls(ZV_SEND_ELS_RNID);
  // The value 2 is neither of the two name types, and the call count below shows that it is
  // refused before anything is sent.
  EXPECT_EQ(zvhba_SendRNID(h, kDemoArray, static_cast<HBA_WWNTYPE>(2), rsp, &size), HBA_STATUS_ERROR_ARG);
  EXPECT_EQ(calls(ZV_SEND_ELS_RNID), before);

  HBA_MGMTINFO set{};
  set.IPVersion = 0x0401;
  set.UDPPort = 0x1234;
  // The bytes run from 0xC0 to 0xCF, all different, so an address that was shifted or swapped on
  // the way to the driver and back would be noticed.
  for (int i = 0; i < 16; ++i) set.IPAddress[i] = static_cast<HBA_UINT8>(0xC0 + i);
  ASSERT_EQ(zvhba_SetRNIDMgmtInfo(h, &set), HBA_STATUS_OK);
  HBA_MGMTINFO got;
  std::memset(&got, kUntouched, sizeof got);
  ASSERT_EQ(zvhba_GetRNIDMgmtInfo(h, &got), HBA_STATUS_OK);
  EXPECT_EQ(got.IPVersion, 0x0401);
  EXPECT_EQ(got.UDPPort, 0x1234);
  EXPECT_EQ(std::memcmp(got.IPAddress, set.IPAddress, 16), 0);
  // The name was left as zeros in the record that was set, so it does not come from the caller:
  // reading gives the port's own node name.
  EXPECT_EQ(got.wwn.wwn[5], 0xa1) << "our node name";

  Faults::set(Channel::fc, ZV_GET_RNID_PARAMS, {0, 1, std::nullopt, 0});
  // Filled again because this handler behaves differently from the attribute handlers on failure:
  // it clears the caller's record instead of leaving it alone.
  std::memset(&got, kUntouched, sizeof got);
  EXPECT_EQ(zvhba_GetRNIDMgmtInfo(h, &got), HBA_STATUS_ERROR);
  const HBA_MGMTINFO zeros{};
  EXPECT_EQ(std::memcmp(&got, &zeros, sizeof got), 0) << "the record holds zeros";
}

// ---- SCSI and target mapping ------------------------------------------------------

TEST_F(Snia, TheDemoArraysLunsThroughTheScsiHandlersAndTheMapping) {
  const HBA_HANDLE h = load_and_open(0);
  // A LUN is eight bytes with the number in the second one. It is copied into the 64-bit argument
  // byte by byte, because assigning the number 1 would put it in the wrong place on a
  // little-endian host.
  const std::uint8_t lun1[8] = {0, 1};
  HBA_UINT64 fc_lun1 = 0;
  std::memcpy(&fc_lun1, lun1, 8);
  std::uint8_t inq[96] = {};
  ASSERT_EQ(zvhba_SendScsiInquiry(h, kDemoArray, fc_lun1, 0, 0, inq, sizeof inq, nullptr, 0), HBA_STATUS_OK);
  // The vendor takes eight characters from byte 8, padded with spaces, and the product follows at
  // byte 16. That is why there are three spaces after ORVEX.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inq + 8), 15), "ORVEX   VAULT 4");
  std::uint8_t cap[8] = {};
  // A sense size of 0 goes with the null sense buffer, so there is no room for sense data to be
  // written.
  HBA_UINT32 size = sizeof cap, sense_size = 0;
  HBA_UINT8 status = 0xFF;
  ASSERT_EQ(zvhba_ScsiReadCapacityV2(h, kDemoPort, kDemoArray, fc_lun1, cap, &size, &status, nullptr, &sense_size),
            HBA_STATUS_OK);
  std::uint32_t last = 0;
  zv::read_u32_be(cap, 0, last);
  // READ CAPACITY gives the address of the last block, not their number, so this LUN has 20971520
  // blocks.
  EXPECT_EQ(last, 20971519u);
  std::uint8_t luns[64] = {};
  // The size is both input and output, so it is set to the new buffer's length and not left at
  // what the last call made of it.
  size = sizeof luns;
  ASSERT_EQ(zvhba_ScsiReportLUNsV2(h, kDemoPort, kDemoArray, luns, &size, &status, nullptr, &sense_size),
            HBA_STATUS_OK);
  // The list starts with its length in bytes, high byte first, and an entry takes eight: 3 * 8 =
  // 24.
  EXPECT_EQ(luns[3], 24) << "three LUNs";

  // The second array refuses REPORT LUNS: only the first one's LUNs are mapped.
  std::vector<std::uint8_t> raw(sizeof(HBA_FCPTARGETMAPPINGV2) * 8, kUntouched);
  auto* m = reinterpret_cast<HBA_FCPTARGETMAPPINGV2*>(raw.data());
  // Tells the handler how many entries there is room for. On return the same field holds how many
  // there are.
  m->NumberOfEntries = 8;
  ASSERT_EQ(zvhba_FcpTargetMappingV2(h, kDemoPort, m), HBA_STATUS_OK);
  ASSERT_EQ(m->NumberOfEntries, 3u);
  const std::uint8_t fcid[4] = {0, 0x01, 0x05, 0};
  // The LUNs come back in order, so entry i has LUN i both as the system's number and in the
  // second byte of the FCP LUN. All three belong to target 0, the first array.
  for (HBA_UINT32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m->entry[i].ScsiId.ScsiOSLun, i);
    EXPECT_EQ(m->entry[i].ScsiId.ScsiTargetNumber, 0u);
    EXPECT_EQ(std::memcmp(&m->entry[i].FcpId.FcId, fcid, 4), 0) << "a fabric device's own address";
    EXPECT_EQ(std::memcmp(m->entry[i].FcpId.PortWWN.wwn, kDemoArray.wwn, 8), 0);
    std::uint8_t lun[8];
    std::memcpy(lun, &m->entry[i].FcpId.FcpLun, 8);
    EXPECT_EQ(lun[1], i);
  }
  std::vector<std::uint8_t> small(sizeof(HBA_FCPTARGETMAPPING) * 2, kUntouched);
  auto* m1 = reinterpret_cast<HBA_FCPTARGETMAPPING*>(small.data());
  // Room for two where three exist: the call reports "more data" and the count needed, 3, and
  // still fills the two entries that fit. A caller can use that count to come back with a larger
  // buffer.
  m1->NumberOfEntries = 2;
  EXPECT_EQ(zvhba_GetFcpTargetMapping(h, m1), HBA_STATUS_ERROR_MORE_DATA);
  EXPECT_EQ(m1->NumberOfEntries, 3u);
  EXPECT_EQ(m1->entry[1].ScsiId.ScsiOSLun, 1u);
}

// ---- Events ---------------------------------------------------------------------------

void queue(std::uint32_t code, std::uint64_t host_no, std::uint32_t rscn = 0, std::uint8_t format = 0) {
  EXT_ASYNC_EVENT e{};
  e.AsyncEventCode = code;
  // Copies the low three bytes as they lie in memory: on a little-endian host 0x030201 becomes 01
  // 02 03.
  std::memcpy(e.Payload.RSCN.RSCNInfo, &rscn, 3);
  e.Payload.RSCN.AddrFormat = format;
  e.Payload.RSCN.host_no = static_cast<std::uint32_t>(host_no);
  // The shared buffer may be changed only under the lock. If the lock is not taken, ASSERT leaves
  // this helper before the event is added, and so before the unlock as well.
  ASSERT_EQ(APIDB_LOCK(), 0);
  zvfcapi_add_portev_to_shared_mem(&e);
  APIDB_UNLOCK();
}

TEST_F(Snia, TheEventBufferTranslatesEventsAndTakesOnlyWhatFits) {
  const HBA_HANDLE h = load_and_open(0);
  const std::uint64_t host = zvfcapi_get_pdb_from_user_handle(h)->host_no;
  queue(EXT_DEF_RSCN, host, 0x030201, 0);  // bytes 01 02 03
  queue(EXT_DEF_DEVICE_UPDATE, host);
  queue(EXT_DEF_LINK_UP, 99);  // another port's
  // Eight events that alternate between two neighbouring codes, link down and the one after it,
  // which comes back as a LIP reset. With the two before them, ten events are for this port, and
  // the link-up of host 99 must never show up.
  for (std::uint32_t k = 0; k < 8; ++k) queue(EXT_DEF_LINK_DOWN + (k % 2), host);

  // Four places are offered although only two events are asked for, so a third one written past
  // the count would be seen.
  std::vector<HBA_EVENTINFO> ev(4);
  std::memset(ev.data(), kUntouched, ev.size() * sizeof ev[0]);
  HBA_UINT32 count = 2;
  ASSERT_EQ(zvhba_GetEventBuffer(h, ev.data(), &count), HBA_STATUS_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(ev[0].EventCode, HBA_EVENT_RSCN);
  // The three address bytes come after a zero byte, giving 00 01 02 03. In NPortPage the first
  // byte is the address format, which is 0 here, so both fields look the same.
  const std::uint8_t fcid[4] = {0, 1, 2, 3};
  EXPECT_EQ(std::memcmp(&ev[0].Event.RSCN_EventInfo.PortFcId, fcid, 4), 0);
  EXPECT_EQ(std::memcmp(&ev[0].Event.RSCN_EventInfo.NPortPage, fcid, 4), 0) << "address format 0 first";
  EXPECT_EQ(ev[1].EventCode, HBA_EVENT_PROPRIETARY);
  EXPECT_EQ(ev[1].Event.Pty_EventInfo.PtyData[0], 0xEEEEEEEEu) << "nothing else written";
  EXPECT_EQ(ev[2].EventCode, 0xEEEEEEEEu) << "no more than asked for";

  // The rest stayed queued, oldest first.
  count = 4;
  ASSERT_EQ(zvhba_GetEventBuffer(h, ev.data(), &count), HBA_STATUS_OK);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(ev[0].EventCode, HBA_EVENT_LINK_DOWN);
  EXPECT_EQ(ev[0].Event.Link_EventInfo.PortFcId, 0u);
  EXPECT_EQ(ev[1].EventCode, HBA_EVENT_LIP_RESET_OCCURRED);
  // Asking for nothing succeeds and removes nothing: the four events left are still delivered by
  // the next read, which makes 2 + 4 + 4 = 10.
  count = 0;
  ASSERT_EQ(zvhba_GetEventBuffer(h, ev.data(), &count), HBA_STATUS_OK);
  EXPECT_EQ(count, 0u) << "no room takes nothing";
  count = 64;
  std::vector<HBA_EVENTINFO> all(64);
  ASSERT_EQ(zvhba_GetEventBuffer(h, all.data(), &count), HBA_STATUS_OK);
  EXPECT_EQ(count, 4u);
  // Reading takes events out of the buffer, so the same request now succeeds with a count of 0.
  ASSERT_EQ(zvhba_GetEventBuffer(h, all.data(), &count), HBA_STATUS_OK);
  EXPECT_EQ(count, 0u);
}

}  // namespace
