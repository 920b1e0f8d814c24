// Zoning settings against simulated switches: the front ends' checks, the
// merge mode on the main road, the switch configuration edit that carries
// every SML setting, and the fixed answers of the utility-message switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"

namespace {

// Disconnects in its destructor, so a failed ASSERT that leaves a test early still closes the
// connection. A copy would disconnect the same handle twice, so each one stays inside its
// Connected.
struct Handle {
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ~Handle() {
    if (h != nullptr) zsw_Disconnect(h);
  }
};

// Only the revision differs from the profile's defaults. It is the value the merge mode and limits
// tests vary, since the library picks its commands and answers by it.
zvsim::SwitchProfile sml(std::uint32_t revision) {
  zvsim::SwitchProfile p;
  p.flash_revision = revision;
  return p;
}

// The peer is declared before the handle, and members are destroyed in reverse order, so the
// disconnect runs while the simulated switch still exists. Swapping the two would disconnect from
// a peer that is gone.
struct Connected {
  zvsim::SwitchPeer peer;
  Handle c;
  // A fatal gtest assertion cannot be used in a constructor, so a failed connect is only recorded
  // and the test body still runs.
  explicit Connected(const zvsim::SwitchProfile& p) : peer(p) {
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  }
  // Taken just before the calls under test and handed to since() or setsSince(), so that the
  // traffic of connecting and of earlier steps is not counted.
  std::size_t mark() const { return peer.log().size(); }
  std::vector<std::string> since(std::size_t from) const {
    return zvswtest::requests_since(peer.log(), from);
  }
  // Keeps the writes only and cuts the four characters of "set ", so "set Cmd.Switch.ReqAdmin"
  // becomes "Cmd.Switch.ReqAdmin". Reads and utility messages drop out, so a test that must prove
  // silence uses since() instead.
  std::vector<std::string> setsSince(std::size_t from) const {
    std::vector<std::string> out;
    for (const auto& e : since(from))
      if (e.rfind("set ", 0) == 0) out.push_back(e.substr(4));
    return out;
  }
};

// The writes of one successful configuration edit, in order: admin is taken first and released
// last, and the value goes out between opening and saving. The comparison is exact, so a second
// value or a missing activation fails the test.
std::vector<std::string> edit(const std::string& value) {
  return {"Cmd.Switch.ReqAdmin", "Cmd.Switch.EditConfig", value, "Cmd.Switch.SaveConfig", "Cmd.Switch.ActConfig",
          "Cmd.Switch.RelAdmin"};
}

TEST(ZoningSettings, ArgumentsFirstThenTransparentMode) {
  ZSW_ZONE_MERGE_MODE_T mode = ZSW_MM_OTHER;
  EXPECT_EQ(zsw_fzsGetZoneMergeMode(nullptr, &mode), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_fzsGetZoneDBMergeMode(nullptr, nullptr), ZSW_ERR_INVALID_PARAMETER);
  Connected s(sml(0x06020001));
  // Runs before the mode is changed, so the null output pointer is the only reason for the
  // refusal.
  EXPECT_EQ(zsw_fzsGetZoneMergeMode(s.c.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
  zsw_connSetOperatingMode(s.c.h, ZSW_OM_TRANSPARENT);
  const std::size_t m = s.mark();
  ZSW_FZS_LIMITATIONS_T limits;
  ZSW_DEF_ZONE_MODE_T def;
  ZSW_BOOLEAN_T flag;
  ZSW_ZONEDB_MERGE_MODE_T db;
  EXPECT_EQ(zsw_fzsGetZoneMergeMode(s.c.h, &mode), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  // A caller that ignores the result code reads ZSW_MM_UNKNOWN here, not the ZSW_MM_OTHER the
  // variable was declared with.
  EXPECT_EQ(mode, ZSW_MM_UNKNOWN) << "the output is cleared first";
  EXPECT_EQ(zsw_fzsSetZoneMergeMode(s.c.h, ZSW_MM_ACTIVE), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsGetZoneDBMergeMode(s.c.h, &db), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsGetZoningLimitations(s.c.h, &limits), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsGetDefaultZoneMode(s.c.h, &def), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsSetDefaultZoneMode(s.c.h, ZSW_DZM_ALL), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsGetAutoSaveMode(s.c.h, &flag), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsSetAutoSaveMode(s.c.h, ZSW_TRUE), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsGetDiscardInactiveZoning(s.c.h, &flag), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsSetDiscardInactiveZoning(s.c.h, ZSW_TRUE), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsGetDefaultZoneEnable(s.c.h, &flag), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(zsw_fzsSetDefaultZoneEnable(s.c.h, ZSW_FALSE), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  // One mark covers all the getters and setters above, so a single request from any of them fails
  // here.
  EXPECT_TRUE(s.since(m).empty());
}

// The orphan zones are read and deleted through their own steps rather than
// one routed call; a transparent switch refuses them too, on every platform
// and whether or not the switch deletes its orphans itself, before anything
// is sent.
TEST(ZoningSettings, OrphanZonesOfATransparentSwitch) {
  zvsim::SwitchProfile deletesItself = sml(0x06020001);
  // With this attribute the library would delete orphans by one command; without it, it would
  // collect them and delete each zone. Both routes need their own mode check.
  deletesItself.attributes["Oper.Switch.DeleteOrphanZonesFeature"] = "True";
  const struct {
    const char* what;
    zvsim::SwitchProfile profile;
  } switches[] = {
      {"SML, deletes its orphans itself", deletesItself},
      {"SML, orphans deleted one by one", sml(0x06020001)},
      {"utility messages", *zvsim::SwitchProfile::named("torvik")},
  };
  for (const auto& sw : switches) {
    SCOPED_TRACE(sw.what);
    // A new connection for each row, because the transparent mode is set on the handle.
    Connected s(sw.profile);
    // Every zoning command would be accepted, so a delete that slipped past the mode check would
    // show up as a success and not hide behind some other error.
    s.peer.on_sml_set("Cmd.Zoning.", [](const std::string&) { return 0; });
    zsw_connSetOperatingMode(s.c.h, ZSW_OM_TRANSPARENT);
    const std::size_t m = s.mark();
    EXPECT_EQ(zsw_fzsDeleteOrphanZones(s.c.h), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
    int count = -1;
    // A non-null marker that is never followed. Like the -1 in count, it makes sure that the 0 and
    // nullptr checked below were written by the refused call.
    ZSW_FZS_ZONE_NAME_T* orphans = reinterpret_cast<ZSW_FZS_ZONE_NAME_T*>(&count);
    EXPECT_EQ(zsw_fzsGetOrphanZoneList(s.c.h, &count, &orphans), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(orphans, nullptr);
    EXPECT_TRUE(s.since(m).empty());
  }
}

TEST(ZoningSettings, MergeModeReadsAndWritesByRevision) {
  struct Read {
    const char* text;
    ZSW_ZONE_MERGE_MODE_T mode;
    ZSW_ZONEDB_MERGE_MODE_T db;
  };
  Connected s(sml(0x06020001));
  // Two different texts read as ZSW_MM_ALL, and Interop_2 reads as "other" with success, so a text
  // that fits neither mode is not an error.
  for (const Read& r : {Read{"SW2", ZSW_MM_ACTIVE, ZSW_ZMM_NOMERGE}, Read{"NonSW2", ZSW_MM_ALL, ZSW_ZMM_MERGE},
                        Read{"Brocade", ZSW_MM_ALL, ZSW_ZMM_MERGE}, Read{"Interop_2", ZSW_MM_OTHER, ZSW_ZMM_OTHER}}) {
    SCOPED_TRACE(r.text);
    // The text changes under an open connection, so both getters have to ask the switch each time
    // and cannot answer from an earlier read.
    s.peer.set_attribute("Config.Zoning.MergeMode", r.text);
    ZSW_ZONE_MERGE_MODE_T mode{};
    ZSW_ZONEDB_MERGE_MODE_T db{};
    ASSERT_EQ(zsw_fzsGetZoneMergeMode(s.c.h, &mode), ZSW_SUCCESS);
    EXPECT_EQ(mode, r.mode);
    ASSERT_EQ(zsw_fzsGetZoneDBMergeMode(s.c.h, &db), ZSW_SUCCESS);
    EXPECT_EQ(db, r.db);
  }

  struct Write {
    const char* name;
    std::uint32_t revision;
    ZSW_ZONE_MERGE_MODE_T mode;
    const char* sent;  // null: refused with 9, nothing sent
  };
  // The upper half of the revision decides how ZSW_MM_ALL is sent: 0x0103002B gives 0x0103, which
  // has a text of its own, its neighbours 0x0102, 0x0104 and 0x0105 refuse the mode, and 0x0602
  // sends NonSW2. ZSW_MM_ACTIVE is SW2 on the old revision too.
  const Write writes[] = {
      {"all on 0x0103", 0x0103002B, ZSW_MM_ALL, "Brocade"},
      {"all on 0x0102", 0x01020010, ZSW_MM_ALL, nullptr},
      {"all on 0x0104", 0x01040040, ZSW_MM_ALL, nullptr},
      {"all on 0x0105", 0x01050000, ZSW_MM_ALL, nullptr},
      {"all later", 0x06020001, ZSW_MM_ALL, "NonSW2"},
      {"active", 0x0103002B, ZSW_MM_ACTIVE, "SW2"},
      {"a mode number without a name", 0x06020001, static_cast<ZSW_ZONE_MERGE_MODE_T>(7), "SW2"},
      {"unknown", 0x06020001, ZSW_MM_UNKNOWN, nullptr},
      {"other", 0x06020001, ZSW_MM_OTHER, nullptr},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.name);
    Connected t(sml(w.revision));
    const std::size_t m = t.mark();
    if (w.sent == nullptr) {
      EXPECT_EQ(zsw_fzsSetZoneMergeMode(t.c.h, w.mode), ZSW_ERR_INVALID_VALUE);
      // Not even the admin request may go out, so the mode is checked against the revision before
      // the edit begins.
      EXPECT_TRUE(t.since(m).empty());
      continue;
    }
    ASSERT_EQ(zsw_fzsSetZoneMergeMode(t.c.h, w.mode), ZSW_SUCCESS);
    EXPECT_EQ(t.setsSince(m), edit(std::string("Config.Zoning.MergeMode.") + w.sent));
    // Reads the simulated switch's own attribute; value_or turns a missing one into a plain
    // mismatch.
    EXPECT_EQ(t.peer.attribute("Config.Zoning.MergeMode").value_or(""), w.sent);
  }
  // The database form passes 0 to 2 through and anything else as "other".
  std::size_t m = s.mark();
  // The same number 7 goes out as SW2 through zsw_fzsSetZoneMergeMode. Here it becomes "other"
  // first, and "other" is refused.
  EXPECT_EQ(zsw_fzsSetZoneDBMergeMode(s.c.h, static_cast<ZSW_ZONEDB_MERGE_MODE_T>(7)), ZSW_ERR_INVALID_VALUE);
  EXPECT_TRUE(s.since(m).empty());
  // This is still the first connection, at 0x06020001, so merging the databases maps to ZSW_MM_ALL
  // and from there to NonSW2.
  ASSERT_EQ(zsw_fzsSetZoneDBMergeMode(s.c.h, ZSW_ZMM_MERGE), ZSW_SUCCESS);
  EXPECT_EQ(s.peer.attribute("Config.Zoning.MergeMode").value_or(""), "NonSW2");
}

TEST(ZoningSettings, SmlSettingsThroughTheConfigurationEdit) {
  zvsim::SwitchProfile p = sml(0x06020001);
  // Needed by zsw_fzsSetDefaultZoneEnable further down, which refuses ZSW_TRUE on a switch without
  // this feature.
  p.attributes["Oper.Switch.DefaultZoneFeature"] = "True";
  Connected s(p);
  ZSW_DEF_ZONE_MODE_T def{};
  ASSERT_EQ(zsw_fzsGetDefaultZoneMode(s.c.h, &def), ZSW_SUCCESS);
  EXPECT_EQ(def, ZSW_DZM_ALL);
  std::size_t m = s.mark();
  ASSERT_EQ(zsw_fzsSetDefaultZoneMode(s.c.h, ZSW_DZM_NONE), ZSW_SUCCESS);
  EXPECT_EQ(s.setsSince(m), edit("Config.Zoning.Default.None"));
  // Reading back shows that the getter follows the attribute the edit wrote: ZSW_DZM_ALL before,
  // ZSW_DZM_NONE now.
  ASSERT_EQ(zsw_fzsGetDefaultZoneMode(s.c.h, &def), ZSW_SUCCESS);
  EXPECT_EQ(def, ZSW_DZM_NONE);

  ZSW_BOOLEAN_T flag = ZSW_FALSE;
  ASSERT_EQ(zsw_fzsGetAutoSaveMode(s.c.h, &flag), ZSW_SUCCESS);
  EXPECT_EQ(flag, ZSW_TRUE);
  m = s.mark();
  ASSERT_EQ(zsw_fzsSetAutoSaveMode(s.c.h, ZSW_FALSE), ZSW_SUCCESS);
  EXPECT_EQ(s.setsSince(m), edit("Config.Zoning.AutoSave.False"));
  m = s.mark();
  ASSERT_EQ(zsw_fzsSetDiscardInactiveZoning(s.c.h, 5), ZSW_SUCCESS);
  EXPECT_EQ(s.setsSince(m), edit("Config.Zoning.DiscardInactive.True")) << "any non-zero value is true";
  ASSERT_EQ(zsw_fzsGetDiscardInactiveZoning(s.c.h, &flag), ZSW_SUCCESS);
  EXPECT_EQ(flag, ZSW_TRUE);
  ASSERT_EQ(zsw_fzsSetDefaultZoneEnable(s.c.h, ZSW_TRUE), ZSW_SUCCESS);
  ASSERT_EQ(zsw_fzsGetDefaultZoneEnable(s.c.h, &flag), ZSW_SUCCESS);
  EXPECT_EQ(flag, ZSW_TRUE);

  // A refused value cancels the edit and releases admin.
  s.peer.on_sml_set("Config.Zoning.AutoSave", [](const std::string&) { return 4; });
  m = s.mark();
  EXPECT_EQ(zsw_fzsSetAutoSaveMode(s.c.h, ZSW_TRUE), ZSW_ERR_BAD_SML_CMD);
  // CancelConfig stands where SaveConfig and ActConfig would be, so nothing is stored after a
  // refusal. The release still follows; without it the session would go on holding admin.
  const std::vector<std::string> cancelled = {"Cmd.Switch.ReqAdmin", "Cmd.Switch.EditConfig",
                                              "Config.Zoning.AutoSave.True", "Cmd.Switch.CancelConfig",
                                              "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.setsSince(m), cancelled);

  ZSW_FZS_LIMITATIONS_T limits;
  ASSERT_EQ(zsw_fzsGetZoningLimitations(s.c.h, &limits), ZSW_SUCCESS);
  EXPECT_EQ(limits.MaxZonesets, 16);
  EXPECT_EQ(limits.MaxZones, 2048);
  EXPECT_EQ(limits.MaxZonesPerZoneset, 2048);
  EXPECT_EQ(limits.MaxMembersPerZone, 512);
  EXPECT_EQ(limits.MaxMembers, 8192);
  s.peer.set_attribute_error("Oper.Zoning.MaxMemPerZone", 4);
  // One unreadable limit fails the whole call, although the other limits could still be read.
  EXPECT_EQ(zsw_fzsGetZoningLimitations(s.c.h, &limits), ZSW_ERR_BAD_SML_CMD);
}

TEST(ZoningSettings, DefaultZoneEnableNeedsFirmwareAndFeature) {
  // Neither switch has the feature, so the higher revision alone must not be enough to turn the
  // setting on.
  for (std::uint32_t revision : {0x04FFFFFFu, 0x06020001u}) {
    SCOPED_TRACE(revision);
    Connected s(sml(revision));  // no default-zone feature
    s.peer.set_attribute("Config.Zoning.DefaultZone", "True");
    ZSW_BOOLEAN_T flag = ZSW_TRUE;
    std::size_t m = s.mark();
    // The attribute on the switch says True, yet the answer is ZSW_FALSE and nothing is asked:
    // without the feature the stored value does not count.
    ASSERT_EQ(zsw_fzsGetDefaultZoneEnable(s.c.h, &flag), ZSW_SUCCESS);
    EXPECT_EQ(flag, ZSW_FALSE);
    EXPECT_TRUE(s.since(m).empty());
    // Every value that would go out as True needs the feature, not only 1.
    for (const ZSW_BOOLEAN_T on : {ZSW_BOOLEAN_T{ZSW_TRUE}, ZSW_BOOLEAN_T{2}})
      EXPECT_EQ(zsw_fzsSetDefaultZoneEnable(s.c.h, on), ZSW_ERR_INVALID_VALUE) << on;
    EXPECT_TRUE(s.since(m).empty());
    ASSERT_EQ(zsw_fzsSetDefaultZoneEnable(s.c.h, ZSW_FALSE), ZSW_SUCCESS) << "turning it off is always sent";
    // The mark is still the one from before the getter, so this also shows that the refused calls
    // added nothing ahead of the edit.
    EXPECT_EQ(s.setsSince(m), edit("Config.Zoning.DefaultZone.False"));
  }
  Connected old(sml(0x01030000));
  ZSW_FZS_LIMITATIONS_T limits;
  const std::size_t m = old.mark();
  ASSERT_EQ(zsw_fzsGetZoningLimitations(old.c.h, &limits), ZSW_SUCCESS);
  EXPECT_TRUE(old.since(m).empty()) << "fixed limits before 0x0104";
  // These numbers come from the library itself, unlike the 16 zonesets and 8192 members that the
  // 0x06020001 switch reports.
  EXPECT_EQ(limits.MaxZonesets, 256);
  EXPECT_EQ(limits.MaxMembers, 2000);
}

TEST(ZoningSettings, UtilityMessageSwitch) {
  Connected s(*zvsim::SwitchProfile::named("torvik"));
  std::size_t m = s.mark();
  ZSW_ZONE_MERGE_MODE_T mode{};
  ASSERT_EQ(zsw_fzsGetZoneMergeMode(s.c.h, &mode), ZSW_SUCCESS);
  EXPECT_EQ(mode, ZSW_MM_ACTIVE);
  ZSW_BOOLEAN_T flag = ZSW_FALSE;
  ASSERT_EQ(zsw_fzsGetAutoSaveMode(s.c.h, &flag), ZSW_SUCCESS);
  EXPECT_EQ(flag, ZSW_TRUE);
  // On this switch a setter succeeds only for the value that is already fixed: auto save and
  // discard on, default zone enable off. The opposite value is refused as invalid, again without
  // traffic.
  EXPECT_EQ(zsw_fzsSetAutoSaveMode(s.c.h, ZSW_TRUE), ZSW_SUCCESS);
  EXPECT_EQ(zsw_fzsSetAutoSaveMode(s.c.h, ZSW_FALSE), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_fzsSetDiscardInactiveZoning(s.c.h, ZSW_TRUE), ZSW_SUCCESS);
  EXPECT_EQ(zsw_fzsSetDiscardInactiveZoning(s.c.h, ZSW_FALSE), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_fzsSetDefaultZoneEnable(s.c.h, ZSW_FALSE), ZSW_SUCCESS);
  EXPECT_EQ(zsw_fzsSetDefaultZoneEnable(s.c.h, ZSW_TRUE), ZSW_ERR_INVALID_VALUE);
  ASSERT_EQ(zsw_fzsGetDefaultZoneEnable(s.c.h, &flag), ZSW_SUCCESS);
  EXPECT_EQ(flag, ZSW_FALSE);
  // Unlike the setters above, this one refuses even the mode the switch already reports, and as an
  // unsupported command instead of an invalid value.
  EXPECT_EQ(zsw_fzsSetZoneMergeMode(s.c.h, ZSW_MM_ACTIVE), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  ZSW_FZS_LIMITATIONS_T limits;
  ASSERT_EQ(zsw_fzsGetZoningLimitations(s.c.h, &limits), ZSW_SUCCESS);
  EXPECT_EQ(limits.MaxZonesets, 4);
  EXPECT_EQ(limits.MaxZones, 256);
  EXPECT_EQ(limits.MaxMembersPerZone, 2000);
  EXPECT_TRUE(s.since(m).empty()) << "fixed answers need no traffic";

  // Default zoning is the one setting the switch is asked about.
  ZSW_DEF_ZONE_MODE_T def{};
  ASSERT_EQ(zsw_fzsGetDefaultZoneMode(s.c.h, &def), ZSW_SUCCESS);
  EXPECT_EQ(def, ZSW_DZM_ALL);
  // Marked again after the read, whose own message must not count towards the set.
  m = s.mark();
  EXPECT_EQ(zsw_fzsSetDefaultZoneMode(s.c.h, ZSW_DZM_OTHER), ZSW_ERR_INVALID_VALUE);
  EXPECT_TRUE(s.since(m).empty());
  ASSERT_EQ(zsw_fzsSetDefaultZoneMode(s.c.h, ZSW_DZM_NONE), ZSW_SUCCESS);
  // Compared through since(), because a utility message has no "set " prefix and setsSince() would
  // drop it. One message is enough; there is no admin request or edit around it.
  const std::vector<std::string> sent = {"utility 48/812"};
  EXPECT_EQ(s.since(m), sent);
  ASSERT_EQ(zsw_fzsGetDefaultZoneMode(s.c.h, &def), ZSW_SUCCESS);
  EXPECT_EQ(def, ZSW_DZM_NONE);
}

}  // namespace
