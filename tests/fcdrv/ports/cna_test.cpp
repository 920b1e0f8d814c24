// Converged-port data and the FCoE engine's information request, against
// the demo host's converged adapter (two FCoE ports of a 0x8021).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "load/load_hosts.h"
#include "sdmapi.h"
#include "zvsim/board.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"

namespace {

using loadtest::LoadedHost;
using zvsim::Channel;
using zvsim::Faults;
using Bytes = std::vector<std::uint8_t>;

// Buffers are filled with this before a call so that bytes the call did not write can be told
// apart: 16-bit fields then read 0xEEEE and 32-bit ones 0xEEEEEEEE.
constexpr std::uint8_t kUntouched = 0xEE;

class CnaPorts : public LoadedHost {
 protected:
  void SetUp() override {
    LoadedHost::SetUp();
    handles_ = open_all();
    // The accessors below index this vector by fixed position, so a host with another number of
    // ports must stop here; a fatal failure in SetUp keeps the test body from running.
    ASSERT_EQ(handles_.size(), 12u);
  }
  // The demo host's ports in the driver's order.
  std::int32_t fcoe_fpma() const { return handles_[5]; }
  std::int32_t fcoe_spma() const { return handles_[6]; }
  std::int32_t fc27() const { return handles_[3]; }

  std::vector<std::int32_t> handles_;
};

TEST_F(CnaPorts, IdentityGivesVlanMacAndTheFabricModeOnlyForAFabricProvidedAddress) {
  struct Case {
    const char* port;
    std::int32_t handle;
    std::uint16_t vlan;
    Bytes mac;
    std::uint16_t fabric_param;  // kUntouched twice: left as the caller had it
  } cases[] = {
      // The demo's addresses 0e:fc:00:03:01:00 and 02:5a:1e:c3:00:03, as the
      // driver hands them over: last octet first.
      {"fabric-provided", fcoe_fpma(), 1002, {0x00, 0x01, 0x03, 0x00, 0xfc, 0x0e}, SDMGT_MAC_ADDR_MODE_FPMA},
      {"own address", fcoe_spma(), 1003, {0x03, 0x00, 0xc3, 0x1e, 0x5a, 0x02}, 0xEEEE},
  };
  for (const Case& c : cases) {
    CNAPORTPROPERTY p;
    // The prefill is what lets the own-address case expect 0xEEEE in FabricParam: the call leaves
    // that field alone instead of writing a mode.
    std::memset(&p, kUntouched, sizeof p);
    std::uint32_t size = sizeof p;
    ASSERT_EQ(SDGetCnaPortData(c.handle, 0, READ_CNA_GET_ID_DATA, &p, &size), SDMGT_NONE) << c.port;
    EXPECT_EQ(p.VLanId, c.vlan) << c.port;
    EXPECT_EQ(Bytes(p.VNPortMACAddress, p.VNPortMACAddress + 6), c.mac) << c.port;
    EXPECT_EQ(p.FabricParam, c.fabric_param) << c.port;
    EXPECT_EQ(p.Reserved0, 0xEEEE) << c.port;
    EXPECT_EQ(p.Reserved[28], 0xEEEEEEEEu) << c.port;
    EXPECT_EQ(size, sizeof p) << c.port;
  }
  // The size must be exactly the structure's 128 bytes; one less, one more and zero are refused.
  // The buffer is 256 bytes long, so a write made in spite of the refusal would show as changed
  // bytes.
  for (std::uint32_t wrong : {127u, 129u, 0u}) {
    Bytes buf(256, kUntouched);
    std::uint32_t size = wrong;
    EXPECT_EQ(SDGetCnaPortData(fcoe_fpma(), 0, READ_CNA_GET_ID_DATA, buf.data(), &size), SDMGT_INVALID_PARAMETER)
        << wrong;
    EXPECT_EQ(buf, Bytes(256, kUntouched)) << wrong;
  }
}

TEST_F(CnaPorts, DcbxBlockIsCutToTheBufferAndItsSizeTellsHowMuchCame) {
  const Bytes block = zvsim::dcbx_bytes(zvsim::fc_function("fcoe-p0"));
  ASSERT_EQ(block.size(), 4096u);
  // On entry size is the room; on return it is the bytes copied, or the least room needed when the
  // call fails. 63 fails and comes back as 64; 64 copies the first 64 bytes; 8192 copies the 4096
  // there are and is lowered to that.
  struct Case {
    std::uint32_t size;
    SDMGT_STATUS rc;
    std::uint32_t size_after;
    std::size_t copied;
  } cases[] = {
      {63, SDMGT_BUFFER_TOO_SMALL, 64, 0},
      {64, SDMGT_NONE, 64, 64},
      {4096, SDMGT_NONE, 4096, 4096},
      {8192, SDMGT_NONE, 4096, 4096},
  };
  for (const Case& c : cases) {
    Bytes buf(8192, kUntouched);
    std::uint32_t size = c.size;
    EXPECT_EQ(SDGetCnaPortData(fcoe_fpma(), 0, READ_CNA_DCBX_PARAM, buf.data(), &size), c.rc) << c.size;
    EXPECT_EQ(size, c.size_after) << c.size;
    // The two comparisons split the buffer at the copied count: the front must equal the block and
    // the rest must still hold the fill. With copied 0 the front is empty and the whole buffer is
    // checked as untouched.
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + c.copied), Bytes(block.begin(), block.begin() + c.copied)) << c.size;
    EXPECT_EQ(Bytes(buf.begin() + c.copied, buf.end()), Bytes(8192 - c.copied, kUntouched)) << c.size;
  }
}

TEST_F(CnaPorts, VersionListOfAChipWithoutCachedVersionsIsTheHeaderAlone) {
  Bytes buf(16, kUntouched);
  // One byte less than the 8-byte header fails and returns 8 as the size needed, without touching
  // the buffer.
  std::uint32_t size = 7;
  EXPECT_EQ(SDGetCnaPortData(fcoe_fpma(), 0, READ_ADAPTER_VERSIONS, buf.data(), &size), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(buf, Bytes(16, kUntouched));
  // size is set again because the failed call changed it to 8. On success it stays at the caller's
  // 16, unlike the DCBX request, which reports the bytes copied.
  size = 16;
  EXPECT_EQ(SDGetCnaPortData(fcoe_fpma(), 0, READ_ADAPTER_VERSIONS, buf.data(), &size), SDMGT_NONE);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(buf, Bytes(16, 0)) << "Length 0, and the caller's bytes cleared";
}

TEST_F(CnaPorts, FcoeEngineRequestGivesTheStatisticsBlockWhateverItAsks) {
  const Bytes block = zvsim::xgmac_bytes(zvsim::fc_function("fcoe-p0"));
  Bytes buf(8192, kUntouched);
  SD_ALDER_MGT m{};
  m.AlderManageInfo.Parameters.AlderInfo.InfoDataType = 77;  // not looked at
  m.AlderManageInfo.pDataBytes = buf.data();
  m.AlderManageInfo.TotalByteCount = 8192;
  ASSERT_EQ(SDAlderMgt(fcoe_fpma(), INT_SC_ALDER_MANAGE_INFO, &m), SDMGT_NONE);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 4096), block);
  EXPECT_EQ(Bytes(buf.begin() + 4096, buf.end()), Bytes(4096, kUntouched));

  // Each row changes one thing from the accepted call above. A count of 4095, one short of the
  // block, is too small, whereas a count of 0 is an invalid parameter; there is no partial copy as
  // with the DCBX block.
  struct Case {
    const char* what;
    std::uint16_t op;
    std::uint32_t count;
    bool data;
    SDMGT_STATUS rc;
  } cases[] = {
      {"short buffer", INT_SC_ALDER_MANAGE_INFO, 4095, true, SDMGT_BUFFER_TOO_SMALL},
      {"firmware version", INT_SC_ALDER_GET_FW_VERSION, 8192, true, SDMGT_INVALID_PARAMETER},
      {"reset", INT_SC_ALDER_RESET, 8192, true, SDMGT_INVALID_PARAMETER},
      {"no data buffer", INT_SC_ALDER_MANAGE_INFO, 8192, false, SDMGT_INVALID_PARAMETER},
      {"zero count", INT_SC_ALDER_MANAGE_INFO, 0, true, SDMGT_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    Bytes out(8192, kUntouched);
    SD_ALDER_MGT p{};
    p.AlderManageInfo.pDataBytes = c.data ? out.data() : nullptr;
    p.AlderManageInfo.TotalByteCount = c.count;
    EXPECT_EQ(SDAlderMgt(fcoe_fpma(), c.op, &p), c.rc) << c.what;
    EXPECT_EQ(out, Bytes(8192, kUntouched)) << c.what;
  }
  EXPECT_EQ(SDAlderMgt(fcoe_fpma(), INT_SC_ALDER_MANAGE_INFO, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(CnaPorts, PortsOfOtherChipsAndUnknownHandlesAreRefused) {
  Bytes buf(4096);
  // 128 is the right size for the identity request, so the refusals below come from the port, the
  // handle, the request code or a null pointer.
  std::uint32_t size = 128;
  SD_ALDER_MGT m{};
  m.AlderManageInfo.pDataBytes = buf.data();
  m.AlderManageInfo.TotalByteCount = 4096;
  EXPECT_EQ(SDGetCnaPortData(fc27(), 0, READ_CNA_GET_ID_DATA, buf.data(), &size), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDAlderMgt(fc27(), INT_SC_ALDER_MANAGE_INFO, &m), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDGetCnaPortData(99, 0, READ_CNA_GET_ID_DATA, buf.data(), &size), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(SDAlderMgt(99, INT_SC_ALDER_MANAGE_INFO, &m), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(SDGetCnaPortData(fcoe_fpma(), 0, 4, buf.data(), &size), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetCnaPortData(fcoe_fpma(), 0, READ_CNA_GET_ID_DATA, nullptr, &size), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetCnaPortData(fcoe_fpma(), 0, READ_CNA_GET_ID_DATA, buf.data(), nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(CnaPorts, ResidueCountsAsSuccessAndAFailureLeavesTheCallersDataAlone) {
  zvsim::CallbackFault underrun;
  // Status 8 together with an answer stands for a transfer shorter than asked: the data that came
  // is handed on and the call succeeds.
  underrun.status = 8;
  underrun.with_answer = true;
  Faults::set(Channel::cna, 16, underrun);
  CNAPORTPROPERTY p{};
  std::uint32_t size = sizeof p;
  EXPECT_EQ(SDGetCnaPortData(fcoe_fpma(), 0, READ_CNA_GET_ID_DATA, &p, &size), SDMGT_NONE);
  EXPECT_EQ(p.VLanId, 1002);

  zvsim::CallbackFault not_found;
  not_found.status = 9;
  Faults::set(Channel::cna, 18, not_found);
  Bytes buf(128, kUntouched);
  size = 128;
  EXPECT_EQ(SDGetCnaPortData(fcoe_fpma(), 0, READ_CNA_DCBX_PARAM, buf.data(), &size), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(buf, Bytes(128, kUntouched));
  EXPECT_EQ(size, 128u);

  zvsim::CallbackFault busy;
  busy.status = 2;
  Faults::set(Channel::cna, 19, busy);
  Bytes stats(4096, kUntouched);
  SD_ALDER_MGT m{};
  m.AlderManageInfo.pDataBytes = stats.data();
  m.AlderManageInfo.TotalByteCount = 4096;
  EXPECT_EQ(SDAlderMgt(fcoe_fpma(), INT_SC_ALDER_MANAGE_INFO, &m), SDMGT_DEVICE_BUSY);
  EXPECT_EQ(stats, Bytes(4096, kUntouched));

  // Statuses whose translation alone would read as success (a SCSI status
  // without detail, a request still pending) are failures all the same.
  for (std::uint32_t status : {15u, 3u, 5u}) {
    zvsim::CallbackFault odd;
    odd.status = status;
    Faults::set(Channel::cna, 16, odd);
    CNAPORTPROPERTY q;
    // Filled anew for every status, so an identity written in spite of the error would show in
    // VLanId.
    std::memset(&q, 0xEE, sizeof q);
    size = sizeof q;
    EXPECT_NE(SDGetCnaPortData(fcoe_fpma(), 0, READ_CNA_GET_ID_DATA, &q, &size), SDMGT_NONE) << status;
    EXPECT_EQ(q.VLanId, 0xEEEE) << status;
  }
}

// A driver without the converged channel: refused before the handle is
// looked at.
class NoCnaChannel : public LoadedHost {};

TEST_F(NoCnaChannel, BothEntryPointsAnswerInvalidRequest) {
  // The fault has to be in place before open_all(). The ports still open without the channel, as
  // the twelve handles show.
  Faults::fail_open(Channel::cna, 0xBAD);
  std::vector<std::int32_t> handles = open_all();
  ASSERT_EQ(handles.size(), 12u);
  Bytes buf(4096);
  std::uint32_t size = 128;
  SD_ALDER_MGT m{};
  m.AlderManageInfo.pDataBytes = buf.data();
  m.AlderManageInfo.TotalByteCount = 4096;
  // Handle 99 gives SDMGT_DEV_NOT_FOUND on a driver that has the channel; the same answer for both
  // handles here shows that the missing channel is noticed first.
  for (std::int32_t h : {handles[5], 99}) {
    EXPECT_EQ(SDGetCnaPortData(h, 0, READ_CNA_GET_ID_DATA, buf.data(), &size), SDMGT_INVALID_REQUEST) << h;
    EXPECT_EQ(SDAlderMgt(h, INT_SC_ALDER_MANAGE_INFO, &m), SDMGT_INVALID_REQUEST) << h;
  }
}

// A 0x8031, whose load asks the driver for the running MPI and EDC versions.
class CnaVersions : public LoadedHost {};

TEST_F(CnaVersions, ListNeedsEightBytesAndTwentyFourPerVersionAndKeepsTheSize) {
  using namespace zvsim::fixtures;
  Adapter a("SN8031", "ZV8362");
  a.device(0x8031).pci("0000:45:00").flash_size(0x400000).set(
      "flash_layout", Json{{"at", 0x3f1000}, {"regions", Json::array({Json{{"code", 0x07}, {"start", 0}, {"size", 0x40000}}})}});
  // The two running firmware versions are what make a two-entry list. They are given as text and
  // come back as bytes, "1.4.20" as 1, 4, 20.
  a.add(Function::fc("c0", "20:00:02:5a:1e:83:00:00", "21:00:02:5a:1e:83:00:00")
            .firmware("mpi_version", "1.4.20")
            .firmware("edc_version", "2.1.3"));
  HostDescription d;
  d.add(a).fc_port("c0", 70);
  use(d);
  const std::vector<std::int32_t> handles = open_all();
  ASSERT_EQ(handles.size(), 1u);
  const std::int32_t h = handles[0];

  // 31 is one byte short of the 8-byte header and a single 24-byte version. The size returned is
  // still the one for the whole list, 8 + 2 * 24 = 56.
  std::uint32_t size = 31;
  Bytes buf(64, kUntouched);
  EXPECT_EQ(SDGetCnaPortData(h, 0, READ_ADAPTER_VERSIONS, buf.data(), &size), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 8u + 2 * 24) << "the running MPI and EDC versions";
  EXPECT_EQ(buf, Bytes(64, kUntouched));

  size = 64;
  ASSERT_EQ(SDGetCnaPortData(h, 0, READ_ADAPTER_VERSIONS, buf.data(), &size), SDMGT_NONE);
  // 64 goes in and stays 64, although the list takes 56 bytes; the number of entries is read from
  // Length instead.
  EXPECT_EQ(size, 64u);
  ADAPTERREGIONVERSION head;
  std::memcpy(&head, buf.data(), 8);
  ASSERT_EQ(head.Length, 2u);
  struct Expect {
    std::uint16_t region;
    Bytes version;
  } expect[] = {{SDM_OPT_ROM_REGION_MPI_RISC_FW, {1, 4, 20}}, {SDM_OPT_ROM_REGION_EDC_PHY_FW, {2, 1, 3}}};
  for (std::uint32_t i = 0; i < 2; ++i) {
    REGIONVERSION v;
    // Entries follow the header back to back, at offsets 8 and 32. Copying them out avoids viewing
    // a byte buffer as a structure.
    std::memcpy(&v, buf.data() + 8 + 24 * i, sizeof v);
    EXPECT_EQ(v.Region, expect[i].region) << i;
    EXPECT_EQ(v.Location, SDM_REGION_LOCATION_RUNNING) << i;
    EXPECT_EQ(v.VersionLength, 3) << i;
    EXPECT_EQ(Bytes(v.Version, v.Version + 3), expect[i].version) << i;
  }
  EXPECT_EQ(Bytes(buf.begin() + 56, buf.end()), Bytes(8, 0)) << "cleared as far as the caller's size";
}

}  // namespace
