// The port's counters through the device-management calls: which driver
// counter lands in which field, the remote port's counters, a reset that
// lasts, the private blocks and the credit recovery state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "diag/diag_host.h"
#include "sdmapi.h"
#include "channel/zv_api_call.h"
#include "ports/zv_api_enum.h"
#include "diag/zv_api_stats.h"
#include "debug/zv_dbg.h"
#include "zvsim/faults.h"

namespace {

using namespace diagtest;
using zvsim::Channel;
using zvsim::Faults;

// The same name as the wwpn string in remote_port(); the two must change together, or the driver
// finds no such remote port.
constexpr std::uint8_t kRemoteWwpn[8] = {0x50, 0x06, 0x01, 0x60, 0x3b, 0x20, 0x19, 0x42};

// Each field of STATISTICS the driver fills, the key its source has in a
// host description, and a value of its own.
struct Mapped {
  // A pointer to member lets one table both feed the driver and check the port's and the remote
  // port's records.
  std::uint32_t STATISTICS::*field;
  const char* key;
  // No two rows share a value, so a counter that lands in the wrong field fails the comparison.
  std::uint32_t value;
};
const Mapped kMapped[] = {
    {&STATISTICS::ControllerErrorCount, "controller_error_count", 101},
    {&STATISTICS::DeviceErrorCount, "device_error_count", 102},
    {&STATISTICS::IOCount, "total_io_count", 103},
    {&STATISTICS::MegabyteCount, "total_mbytes", 104},
    {&STATISTICS::LipResetCount, "total_lip_resets", 105},
    {&STATISTICS::LinkFailureCount, "total_link_failures", 106},
    {&STATISTICS::LossOfSyncCount, "total_loss_of_sync", 107},
    {&STATISTICS::LossOfSignalCount, "total_loss_of_signals", 108},
    {&STATISTICS::PrimitiveSeqProtocolErrorCount, "primitive_seq_protocol_error_count", 109},
    {&STATISTICS::InvalidTransmissionWordCount, "invalid_transmission_word_count", 110},
    {&STATISTICS::InvalidCRCCount, "invalid_crc_count", 111},
};

// The mapped counters from kMapped plus the driver's others, which the
// record has no place for; each value offset by base.
Json counters(std::uint32_t base) {
  Json j = Json::object();
  // With base 5000 the remote port's IOCount becomes 5103 against the port's own 103, so an answer
  // taken from the wrong port shows too.
  for (const Mapped& m : kMapped) j[m.key] = base + m.value;
  // These two do not fit in 32 bits. Cut to their low halves they would read 1 and 2, which no row
  // of kMapped expects.
  j["input_request_count"] = 0x100000001ull;
  j["output_mbytes"] = 0x200000002ull;
  j["tx_frames"] = 7;
  j["nos_count"] = 8;
  return j;
}

Json remote_port() {
  Json r = counters(5000);
  r["wwpn"] = "50:06:01:60:3b:20:19:42";
  return r;
}

// A record the caller filled with a pattern of its own.
STATISTICS patterned() {
  STATISTICS s;
  // A nonzero pattern tells a field the library left alone from one it set to zero.
  std::memset(&s, 0xEE, sizeof s);
  return s;
}

DESTINATIONADDRESS remote_address(std::uint16_t type = SDMGT_ADDRESSTYPE_PORT) {
  DESTINATIONADDRESS a{};
  a.AddressType = type;
  // The name is filled in whatever the type, so a refusal of another type can only come from the
  // type itself.
  std::memcpy(a.AddressUsing.PortWWN, kRemoteWwpn, sizeof kRemoteWwpn);
  return a;
}

class Stats : public DiagHost {
 protected:
  void use_counters() {
    Extras e;
    e.p27["stats"] = counters(0);
    e.p27["stats"]["remote"] = Json::array({remote_port()});
    use(four_chips(e));
  }
};

TEST_F(Stats, EachFieldTakesItsOwnDriverCounterAndTheRestOfTheRecordStaysTheCallers) {
  use_counters();
  const STATISTICS untouched = patterned();
  STATISTICS port = patterned();
  ASSERT_EQ(SDGetStatistics(kPort2071, 0, &port), SDMGT_NONE);
  STATISTICS remote = patterned();
  DESTINATIONADDRESS addr = remote_address();
  ASSERT_EQ(SDGetStatisticsFC(kPort2071, 0, &addr, &remote), SDMGT_NONE);
  for (const Mapped& m : kMapped) {
    EXPECT_EQ(port.*m.field, m.value) << m.key;
    EXPECT_EQ(remote.*m.field, 5000 + m.value) << m.key << " of the remote port";
  }
  // No driver counter feeds these fields, so they must still hold the caller's pattern rather than
  // zeros.
  for (const STATISTICS* s : {&port, &remote}) {
    EXPECT_EQ(s->InterruptCount, untouched.InterruptCount);
    EXPECT_EQ(std::memcmp(s->Reserved, untouched.Reserved, sizeof s->Reserved), 0);
  }
  STATISTICS alias = patterned();
  EXPECT_EQ(SDGetPortStatisticsFC(kPort2071, 0, &addr, &alias), SDMGT_NONE);
  // The two calls must agree on the whole record, including the bytes neither of them fills.
  EXPECT_EQ(std::memcmp(&alias, &remote, sizeof alias), 0);
  // One driver call for each of the three reads above: no retry and no extra query.
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_GET_STATS), 3u);
}

TEST_F(Stats, OnlyARemotePortNamedByItsPortNameIsAskedFor) {
  use_counters();
  struct Case {
    const char* what;
    std::uint16_t type;
    bool known;
    SDMGT_STATUS want;
    // Driver calls expected from one API call. The loop makes two API calls for each case, hence
    // the doubling in its last check.
    std::uint64_t calls;
  } cases[] = {
      {"node name", 1, true, SDMGT_INVALID_PARAMETER, 0},
      {"port address", 3, true, SDMGT_INVALID_PARAMETER, 0},
      {"a port name the driver does not know", SDMGT_ADDRESSTYPE_PORT, false, SDMGT_DEV_NOT_FOUND, 1},
  };
  for (const Case& c : cases) {
    // The call counts below are those of a single case, so they have to start from zero each time.
    Faults::reset();
    DESTINATIONADDRESS addr = remote_address(c.type);
    // Flipping the lowest bit turns the last byte from 0x42 into 0x43, a name the host description
    // does not contain.
    if (!c.known) addr.AddressUsing.PortWWN[7] ^= 1;
    STATISTICS s = patterned();
    const STATISTICS before = s;
    EXPECT_EQ(SDGetStatisticsFC(kPort2071, 0, &addr, &s), c.want) << c.what;
    EXPECT_EQ(SDGetPortStatisticsFC(kPort2071, 0, &addr, &s), c.want) << c.what;
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << c.what;
    EXPECT_EQ(Faults::calls(Channel::fc, ZV_GET_STATS), 2 * c.calls) << c.what;
  }
}

TEST_F(Stats, AResetReadsBackAsZeroAndOutlastsTheLoad) {
  use_counters();
  ASSERT_EQ(SDResetStatistics(kPort2071, 0), SDMGT_NONE);
  DESTINATIONADDRESS addr = remote_address();
  // The first round reads right after the reset, the second after a reload, so a reset held only
  // in the library's memory would fail the second round.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load == 0 ? "same load" : "next load");
    STATISTICS port = patterned(), remote = patterned();
    ASSERT_EQ(SDGetStatistics(kPort2071, 0, &port), SDMGT_NONE);
    ASSERT_EQ(SDGetStatisticsFC(kPort2071, 0, &addr, &remote), SDMGT_NONE);
    for (const Mapped& m : kMapped) {
      EXPECT_EQ(port.*m.field, 0u) << m.key;
      EXPECT_EQ(remote.*m.field, 0u) << m.key;
    }
    reload();  // the driver keeps the reset
  }
  // The virtual port draws on the same described counters and still reads 103 where the physical
  // port read 0, so a reset belongs to the one port it was asked for.
  STATISTICS vport = patterned();
  ASSERT_EQ(SDGetStatistics(kVport2071, 0, &vport), SDMGT_NONE);
  EXPECT_EQ(vport.IOCount, 103u) << "the virtual port's counters were not reset";
}

TEST_F(Stats, ThePrivateBlockFillsOnlyItsOwn512BytesAndTheExtendedFormCarriesTheOption) {
  Extras e;
  Json words = Json::array();
  // 128 words of 4 bytes make the 512 bytes of the block. Each word carries its own index, so a
  // shifted or shortened copy shows.
  for (std::uint32_t i = 0; i < 128; ++i) words.push_back(0xA0000000u + i);
  e.p25["stats"] = {{"private", words}};
  use(four_chips(e));

  // Much larger than the block on purpose: the bytes behind the first 512 must keep their 0xCC,
  // whatever size the caller names.
  std::vector<std::uint8_t> buf(4096, 0xCC);
  ASSERT_EQ(SDGetPrivStats(kPort2532, 0, buf.data(), static_cast<std::uint32_t>(buf.size())), SDMGT_NONE);
  std::vector<std::uint8_t> ex(SDMGT_PRIV_STATS_BUFSIZE, 0xCC);
  ASSERT_EQ(SDGetPrivStatsEx(kPort2532, 0, ex.data(), SDMGT_PRIV_STATS_BUFSIZE, 0xBEEF), SDMGT_NONE);
  for (std::uint32_t i = 0; i < 128; ++i) {
    std::uint32_t word = 0, ex_word = 0;
    std::memcpy(&word, buf.data() + 4 * i, 4);
    std::memcpy(&ex_word, ex.data() + 4 * i, 4);
    EXPECT_EQ(word, 0xA0000000u + i) << i;
    // The option comes back in word 0 of the extended answer, which proves it reached the driver;
    // the other words match the plain form.
    EXPECT_EQ(ex_word, i == 0 ? 0xBEEFu : 0xA0000000u + i) << i;
  }
  EXPECT_EQ(std::count(buf.begin() + SDMGT_PRIV_STATS_BUFSIZE, buf.end(), 0xCC), 4096 - SDMGT_PRIV_STATS_BUFSIZE);

  // One byte short of the block. The call is refused as a whole, with nothing copied, not even the
  // part that would fit.
  std::vector<std::uint8_t> small(511, 0xCC);
  EXPECT_EQ(SDGetPrivStats(kPort2532, 0, small.data(), 511), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetPrivStatsEx(kPort2532, 0, small.data(), 511, 1), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetPrivStats(kPort2532, 0, nullptr, 512), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(std::count(small.begin(), small.end(), 0xCC), 511);
}

// The recovery state as the driver reports it, and what the caller's record
// holds afterwards when it held 0xEE in every byte.
struct BbcrCase {
  const char* what;
  zv_bbcr_data driver;
  // E marks a field the mapping must leave alone. Reserved is left empty in the table and filled
  // with E by the test before comparing.
  BBCRDATA want;
};

constexpr std::uint8_t E = 0xEE;

TEST(BbcrMapping, TheDriversStateFillsOnlyTheFieldsItSpeaksOf) {
  // With status 1 the negotiated value is copied only when online, and the reason only when
  // offline and recognised: 4 passes, 9 and 0 do not. With status 2 the state is forced to 0, the
  // credit values are left alone and the reason follows the mailbox value, so 0x05 gives 6 and the
  // driver's own 4 is ignored. Any other status becomes 0 and nothing else is written.
  const BbcrCase cases[] = {
      {"enabled and online", {1, 1, 8, 7, 3, 0, {}}, {1, 1, 8, 7, E, {}}},
      {"enabled, offline for a reason the record names", {1, 0, 8, 7, 4, 0, {}}, {1, 0, 8, E, 4, {}}},
      {"enabled, offline for a reason beyond them", {1, 0, 8, 7, 9, 0, {}}, {1, 0, 8, E, E, {}}},
      {"enabled, offline for no reason", {1, 0, 8, 7, 0, 0, {}}, {1, 0, 8, E, E, {}}},
      {"unknown, link down", {2, 1, 8, 7, 4, 0x01, {}}, {2, 0, E, E, 5, {}}},
      {"unknown, no fabric", {2, 0, 8, 7, 4, 0x05, {}}, {2, 0, E, E, 6, {}}},
      {"unknown, firmware not ready", {2, 0, 0, 0, 0, 0x07, {}}, {2, 0, E, E, 7, {}}},
      {"unknown, no address", {2, 0, 0, 0, 0, 0x1b, {}}, {2, 0, E, E, 8, {}}},
      {"unknown, another mailbox value", {2, 0, 0, 0, 0, 0x03, {}}, {2, 0, E, E, 0, {}}},
      {"disabled", {0, 1, 8, 7, 4, 0x1b, {}}, {0, E, E, E, E, {}}},
      {"a status no driver should answer", {7, 1, 8, 7, 4, 0, {}}, {0, E, E, E, E, {}}},
  };
  for (const BbcrCase& c : cases) {
    BBCRDATA out;
    std::memset(&out, E, sizeof out);
    BBCRDATA want = c.want;
    std::memset(want.Reserved, E, sizeof want.Reserved);
    zv::fcdrv::map_bbcr(c.driver, out);
    // Comparing whole records also catches a write to Reserved or to a field the case does not
    // expect.
    EXPECT_EQ(std::memcmp(&out, &want, sizeof out), 0)
        << c.what << ": " << int(out.Status) << " " << int(out.State) << " " << int(out.ConfiguredBBSCN) << " "
        << int(out.NegotiatedBBSCN) << " " << int(out.OfflineReasonCode);
  }
}

TEST_F(Stats, CreditRecoveryIsAskedOnlyOfThePhysicalPortsOf32GbChips) {
  Extras e;
  e.p27["stats"] = {{"bbcr", {{"status", 2}, {"mbx1", 0x1b}}}};
  use(four_chips(e));
  BBCRDATA b;
  std::memset(&b, E, sizeof b);
  EXPECT_EQ(SDGetBBCRData(kPort2532, 0, &b), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDGetBBCRData(kVport2071, 0, &b), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDGetBBCRData(kPort2071, 0, nullptr), SDMGT_INVALID_PARAMETER);
  // The wrong chip, the virtual port and the null record are all turned away before the driver is
  // asked.
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_GET_BBCR_DATA), 0u);
  EXPECT_EQ(b.Status, E);
  ASSERT_EQ(SDGetBBCRData(kPort2071, 0, &b), SDMGT_NONE);
  EXPECT_EQ(b.Status, SDMGT_BBCR_STATUS_UNKNOWN);
  EXPECT_EQ(b.State, SDMGT_BBCR_STATE_OFFLINE);
  EXPECT_EQ(b.OfflineReasonCode, SDMGT_BBCR_REASON_NO_ID);
  EXPECT_EQ(b.ConfiguredBBSCN, E);
}

TEST_F(Stats, APortThatIsNotOpenIsNotFound) {
  use_counters();
  STATISTICS s = patterned();
  DESTINATIONADDRESS addr = remote_address();
  std::uint8_t block[SDMGT_PRIV_STATS_BUFSIZE];
  BBCRDATA b{};
  // Zero, a positive number no port has and a negative one. The other arguments are valid, so the
  // handle alone can cause the answer.
  for (int handle : {0, 6, -1}) {
    EXPECT_EQ(SDGetStatistics(handle, 0, &s), SDMGT_DEV_NOT_FOUND) << handle;
    EXPECT_EQ(SDGetStatisticsFC(handle, 0, &addr, &s), SDMGT_DEV_NOT_FOUND) << handle;
    EXPECT_EQ(SDResetStatistics(handle, 0), SDMGT_DEV_NOT_FOUND) << handle;
    EXPECT_EQ(SDGetPrivStats(handle, 0, block, sizeof block), SDMGT_DEV_NOT_FOUND) << handle;
    EXPECT_EQ(SDGetPrivStatsEx(handle, 0, block, sizeof block, 0), SDMGT_DEV_NOT_FOUND) << handle;
    EXPECT_EQ(SDGetBBCRData(handle, 0, &b), SDMGT_DEV_NOT_FOUND) << handle;
  }
}

TEST_F(Stats, FailuresAreTracedWithTheNumbersTheyConcern) {
  use_counters();
  zv_debug = ZV_DEBUG_LEVEL_3;
  testing::internal::CaptureStderr();
  STATISTICS s = patterned();
  DESTINATIONADDRESS addr = remote_address(1);
  SDGetStatisticsFC(kPort2071, 0, &addr, &s);
  SDGetStatistics(9, 0, &s);
  // Set only now, because the first two failures must arise in the library itself; this one makes
  // the driver answer status 2, which the last expected line repeats.
  Faults::set(Channel::fc, ZV_GET_STATS, status_fault(2));
  SDGetStatistics(kPort2071, 0, &s);
  const std::string out = testing::internal::GetCapturedStderr();
  // The number in parentheses is the handle the caller passed: 2 for kPort2071, and 9 although no
  // port has it.
  for (const char* line : {"SDGetStatisticsFC(2): Unsupported WW Address Type=1\n", "SDGetStatistics(9): get pdb failed.\n",
                           "zvfcapi_get_statistics(2): vmkMgmt callback failed. status=2 detail_status=0\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  EXPECT_EQ(out.find("entered"), std::string::npos) << "entry and exit are another bit's";
}

// Its record refused: the wrapper answers "no memory", which the caller
// sees as unknown, not as its own allocation failure.
bool refuse_callbacks(zv::fcdrv::RecordKind kind, std::size_t) { return kind != zv::fcdrv::RecordKind::callback; }

TEST_F(Stats, AWrapperWithoutItsRecordSurfacesAsUnknownAndAsksNothing) {
  use_counters();
  zv::fcdrv::set_record_alloc_hook(refuse_callbacks);
  STATISTICS s = patterned();
  std::uint8_t block[SDMGT_PRIV_STATS_BUFSIZE];
  BBCRDATA b{};
  EXPECT_EQ(SDGetStatistics(kPort2071, 0, &s), SDMGT_UNKNOWN);
  EXPECT_EQ(SDResetStatistics(kPort2071, 0), SDMGT_UNKNOWN);
  EXPECT_EQ(SDGetPrivStats(kPort2071, 0, block, sizeof block), SDMGT_UNKNOWN);
  EXPECT_EQ(SDGetBBCRData(kPort2071, 0, &b), SDMGT_UNKNOWN);
  // Taken out before the test ends, or later tests would be refused their records too.
  zv::fcdrv::set_record_alloc_hook(nullptr);
  // The record is needed to ask the driver at all, so a refused one must leave no call behind.
  for (std::uint64_t id : {ZV_GET_STATS, ZV_RESET_STATS, ZV_GET_PRIV_STATS, ZV_GET_BBCR_DATA})
    EXPECT_EQ(Faults::calls(Channel::fc, id), 0u) << id;
}

}  // namespace
