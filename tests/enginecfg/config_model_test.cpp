/*
 * Tests the configuration model against FakeEngine. It covers reading a file into one flat list of
 * entries, editing values and writing back only the nodes that changed, along with language driver
 * lookups, choice lists, help routing and the error table. SetUp installs a scripted UI and seeds
 * the fake engine's tree. Each test then calls Load, which reads the file and clears the engine's
 * call log, so engine.Changes() and LastClose() describe only what a later Save did. The list, its
 * held handle and the language driver list are reached through free functions, so TearDown empties
 * all three before the next test.
 */
#include <gtest/gtest.h>

#include "core/cfg_rules.h"
#include "core/cfg_strings.h"
#include "core/config_model.h"
#include "fake_engine.h"
#include "platform/ui.h"
#include "temp_root.h"

using namespace vtxcfg;
using Params = std::vector<std::pair<std::string, std::string>>;

namespace {

// Builds count pairs numbered from 1 up: Numbered(3) gives {P1,v1}, {P2,v2}, {P3,v3}, and zero or
// less gives an empty list. SetUp uses it for the twenty-parameter node.
Params Numbered(int count) {
  Params p;
  for (int i = 1; i <= count; ++i) p.emplace_back("P" + std::to_string(i), "v" + std::to_string(i));
  return p;
}

class Model : public ::testing::Test {
 protected:
  // Temporary root for real files. The save-as test writes under root.path()/"C"/"CFG" and reaches
  // the same files through "C:\\CFG\\..." names.
  testing_support::TempRoot root;
  FakeEngine engine;
  std::shared_ptr<platform::ui::ScriptedUi> ui = std::make_shared<platform::ui::ScriptedUi>();
  // The path that every Load and Save in this fixture passes to the model.
  std::string file = "C:\\CFG\\ORBEX.CFG";

  // Seeds six leaf nodes. The read test finds them in this order in the list: DBASE INIT (2 rows),
  // ODBC_X INIT (3), OLD DB INFO (2), OLD DB OPEN (1), SYSTEM INIT (2) and SYSTEM BIG (20). The
  // index checks in the later tests rely on this layout.
  void SetUp() override {
    platform::ui::Install(ui);
    engine.Leaf("\\DRIVERS\\DBASE\\INIT", {{"TYPE", "FILE"}, {"LANGDRIVER", "DB437US0"}});
    engine.Leaf("\\DRIVERS\\ODBC_X\\INIT", {{"TYPE", "SERVER"}, {"DLL", "OXODBC01.DLL"}, {"DLL32", "OXODBC32.DLL"}});
    engine.Leaf("\\DATABASES\\OLD\\DB INFO", {{"TYPE", "STANDARD"}, {"PATH", "C:\\OLD"}});
    engine.Leaf("\\DATABASES\\OLD\\DB OPEN", {{"OPEN MODE", "READ/WRITE"}});
    engine.Leaf("\\SYSTEM\\INIT", {{"LOCAL SHARE", "FALSE"}, {"LANGDRIVER", "ascii"}});
    engine.Leaf("\\SYSTEM\\BIG", Numbered(20));
    // Name and description pairs that ReadLanguageDrivers reads. langValueB holds one more value
    // per driver, in the same order. The choices test shows that the DBASE node lists only the
    // drivers whose value is 2, while SYSTEM INIT lists all of them.
    engine.langDrivers = {{"ascii", "Tessaly 'ascii'"}, {"DB437US0", "dBASE ENU cp437"}};
    engine.langValueB = {1, 2};
  }
  // Frees the entry list and closes the held config handle, then resets the language driver list,
  // so no test sees another test's entries or drivers.
  void TearDown() override {
    FreeConfigEntries();
    CloseConfigHandle();
    LanguageDrivers() = LanguageDriverList{};
  }
  // ASSERT_EQ needs a void function, so Load cannot return the read's result. Clearing
  // engine.calls after the read leaves only the calls of later edits and saves in the log.
  void Load() {
    ASSERT_EQ(ReadConfigFile(&file), 0);
    engine.calls.clear();
  }
  // Writes the list back to the same file. The second argument is null here, unlike in the save-as
  // test, which passes a file to copy over the target. Both flags are 0, which the close in the
  // P18 test reports as format 1.
  int Save() { return WriteConfigFile(&file, nullptr, 0, 0); }
};

// A node under \HELP at the root is left out of the list. Engine names in the OEM code page come
// back in Windows-1252: the alias stored as CAF\x82 is found and reported as CAF\xE9.
TEST_F(Model, ReadWalksTheTreeInFileOrderAndSkipsTheRootHelp) {
  engine.Leaf("\\HELP\\TOPICS", {{"X", "1"}});
  engine.Leaf("\\DATABASES\\CAF\x82\\DB INFO", {{"PATH", "C:\\CAF\x82"}});  // OEM bytes from the engine
  Load();
  const auto& entries = TheConfig().entries;
  // 31 rows: DBASE 2, ODBC_X 3, OLD DB INFO 2, OLD DB OPEN 1, the CAF alias 1, SYSTEM INIT 2 and
  // BIG 20. The \HELP\TOPICS row is not counted.
  ASSERT_EQ(entries.size(), 2u + 3u + 2u + 1u + 1u + 2u + 20u);
  EXPECT_EQ(entries.front().path, "\\DRIVERS\\DBASE\\INIT");
  EXPECT_EQ(entries.front().name, "TYPE");
  for (const ConfigEntry& e : entries) EXPECT_EQ(e.path.find("\\HELP"), std::string::npos);
  std::string value;
  // The path and the parameter name are given in lower case here, so the lookup ignores letter
  // case.
  ASSERT_EQ(GetEntryValue("\\databases\\CAF\xE9\\db info", "path", value), 0);
  EXPECT_EQ(value, "C:\\CAF\xE9");  // the list holds Windows-1252
  std::string child;
  std::vector<std::string> aliases;
  // GetChildName returns 0 while the n-th child exists and nonzero past the last one, which ends
  // the loop. The aliases come back in list order, OLD before the added one.
  for (int n = 0; GetChildName("\\DATABASES", n, child) == 0; ++n) aliases.push_back(child);
  EXPECT_EQ(aliases, (std::vector<std::string>{"OLD", "CAF\xE9"}));
  EXPECT_FALSE(IsConfigModified());
}

// A change to P18 sends the node from that parameter to its end: P18, P19 and P20. That is three
// rows, not just the one changed and not all twenty. The close that follows saves (save 1), and
// the successful save clears the modified flag.
TEST_F(Model, ChangingParameter18OfATwentyParameterNodeSendsOneModifyOfThreeRows) {
  Load();
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\BIG", "P18", "changed"), 0);
  EXPECT_TRUE(IsConfigModified());
  ASSERT_EQ(Save(), 0);
  auto changes = engine.Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].op, "modify");
  EXPECT_EQ(changes[0].path, "\\SYSTEM\\BIG");
  EXPECT_EQ(changes[0].rows, (Params{{"P18", "changed"}, {"P19", "v19"}, {"P20", "v20"}}));
  const FakeCall* close = engine.LastClose();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->save, 1);
  EXPECT_EQ(close->format, 1);  // neither flag set: the format flag
  EXPECT_FALSE(IsConfigModified());
}

// An alias that exists only in the list, inserted and then removed before saving, leaves nothing
// to send and clears the modified flag again. Removing an alias read from the file sends a single
// delete for the alias node, not one per leaf.
TEST_F(Model, AnAliasAddedAndDeletedBeforeSaveSendsNothingAndAFileAliasSendsOneDelete) {
  Load();
  // Called before alias rows are inserted, as in AddedNodes, where the new rows land behind the
  // last alias.
  FindDatabasesEnd();
  InsertEntry("\\DATABASES\\NEW\\DB INFO", "TYPE", "STANDARD", kAdded);
  InsertEntry("\\DATABASES\\NEW\\DB OPEN", "OPEN MODE", "READ/WRITE", kAdded);
  EXPECT_TRUE(IsConfigModified());
  DeleteNodeEntries("\\DATABASES\\NEW");
  EXPECT_FALSE(IsConfigModified());
  ASSERT_EQ(Save(), 0);
  EXPECT_TRUE(engine.Changes().empty());

  // A fresh Load reads the file again and clears the call log, so the checks below see only the
  // delete.
  Load();
  DeleteNodeEntries("\\DATABASES\\OLD");
  std::string name;
  // Index 0 now has no child, so GetChildName returns 1. Both the child listing and GetNodeEntry
  // stop seeing the deleted alias before any save.
  EXPECT_EQ(GetChildName("\\DATABASES", 0, name), 1);
  EXPECT_EQ(GetNodeEntry("\\DATABASES\\OLD\\DB INFO", 0), nullptr);
  ASSERT_EQ(Save(), 0);
  auto changes = engine.Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].op, "delete");
  EXPECT_EQ(changes[0].path, "\\DATABASES\\OLD");
}

// Two rows added to one new node go out as one add, carrying both rows in insertion order.
TEST_F(Model, AddedNodesAreSentAsAdds) {
  Load();
  FindDatabasesEnd();
  InsertEntry("\\DATABASES\\NEW\\DB INFO", "TYPE", "STANDARD", kAdded);
  InsertEntry("\\DATABASES\\NEW\\DB INFO", "PATH", "C:\\N", kAdded);
  // Inserted behind the last alias, before the system nodes.
  EXPECT_EQ(TheConfig().entries[8].path, "\\DATABASES\\NEW\\DB INFO");
  // Index 8 follows DBASE (0-1), ODBC_X (2-4), OLD DB INFO (5-6) and OLD DB OPEN (7). The two new
  // rows take 8 and 9, so SYSTEM INIT moves to 10.
  EXPECT_EQ(TheConfig().entries[10].path, "\\SYSTEM\\INIT");
  ASSERT_EQ(Save(), 0);
  auto changes = engine.Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].op, "add");
  EXPECT_EQ(changes[0].rows, (Params{{"TYPE", "STANDARD"}, {"PATH", "C:\\N"}}));
}

// A value that differs only in letter case returns 1 and marks nothing, and so does a name the
// node lacks. Save then sends no change. A return of 1 means nothing was changed; 0 means a value
// was set.
TEST_F(Model, ACaseOnlyChangeIsNoChange) {
  Load();
  EXPECT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "false"), 1);
  EXPECT_EQ(SetEntryValue("\\SYSTEM\\INIT", "NO SUCH", "x"), 1);
  EXPECT_FALSE(IsConfigModified());
  ASSERT_EQ(Save(), 0);
  EXPECT_TRUE(engine.Changes().empty());
}

TEST_F(Model, ALanguageDriverChosenByDescriptionIsKeptAndWrittenByName) {
  // ReadLanguageDrivers has to run before a description can be turned into a driver name; it
  // returns 1 once the list is read.
  ASSERT_EQ(ReadLanguageDrivers(), 1);
  Load();
  // The description is turned into its driver name before it is stored, so reading the entry back
  // gives DB437US0.
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LANGDRIVER", "dBASE ENU cp437"), 0);
  std::string value;
  GetEntryValue("\\SYSTEM\\INIT", "LANGDRIVER", value);
  EXPECT_EQ(value, "DB437US0");
  // The description of the driver already stored changes nothing.
  EXPECT_EQ(SetEntryValue("\\DRIVERS\\DBASE\\INIT", "LANGDRIVER", "dBASE ENU cp437"), 1);
  // Only SYSTEM INIT changed, so one change goes out, and its LANGDRIVER row carries the name, not
  // the description.
  ASSERT_EQ(Save(), 0);
  auto changes = engine.Changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].rows[1], (std::pair<std::string, std::string>{"LANGDRIVER", "DB437US0"}));
  EXPECT_EQ(LangDriverDescFromName("DB437US0"), "dBASE ENU cp437");
  // An empty description maps to an empty name.
  EXPECT_EQ(LangDriverNameFromDesc(""), "");
}

// With every modify failing, Save still sends both changed nodes. It returns the engine's code
// unchanged, closes without saving (save 0) and keeps the edits marked as modified, so a later
// Save can send them again.
TEST_F(Model, AFailedNodeWriteIsReturnedNotSavedAndTheEditsStayModified) {
  Load();
  engine.failModify = 0x2102;
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\BIG", "P1", "x"), 0);
  EXPECT_EQ(Save(), 0x2102);
  EXPECT_EQ(engine.Changes().size(), 2u);
  ASSERT_NE(engine.LastClose(), nullptr);
  EXPECT_EQ(engine.LastClose()->save, 0);
  EXPECT_TRUE(IsConfigModified());
}

// When the target can't be opened for writing, Save returns 1 rather than the engine's code. The
// list keeps its Windows-1252 names and values and its modified flag. The next successful Save
// converts the path and the value back to OEM, \xE9 to \x82.
TEST_F(Model, ATargetThatCannotBeOpenedLeavesTheListInWindows1252) {
  engine.Leaf("\\DATABASES\\CAF\x82\\DB INFO", {{"PATH", "C:\\CAF\x82"}});
  Load();
  ASSERT_EQ(SetEntryValue("\\DATABASES\\CAF\xE9\\DB INFO", "PATH", "C:\\NEUF\xE9"), 0);
  engine.failOpenForWriting = 0x2105;
  EXPECT_EQ(Save(), 1);
  std::string value;
  EXPECT_EQ(GetEntryValue("\\DATABASES\\CAF\xE9\\DB INFO", "PATH", value), 0);
  EXPECT_EQ(value, "C:\\NEUF\xE9");
  EXPECT_TRUE(IsConfigModified());
  engine.failOpenForWriting = 0;
  ASSERT_EQ(Save(), 0);
  ASSERT_EQ(engine.Changes().size(), 1u);
  EXPECT_EQ(engine.Changes()[0].path, "\\DATABASES\\CAF\x82\\DB INFO");  // OEM to the engine
  EXPECT_EQ(engine.Changes()[0].rows[0].second, "C:\\NEUF\x82");
}

// Engine data is cut to fixed sizes. A path too long for kEntryPathChars is dropped, and a
// 40-character driver name is left out of the driver table, leaving only DBASE and ODBC_X. The
// language driver list stops at kMaxLanguageDrivers however many drivers the engine offers.
TEST_F(Model, EngineDataIsBoundedByTheFixedSizes) {
  std::string longAlias(31, 'A');
  // 11 + 4 * (31 + 1) = 139 bytes: that node's path does not fit and is skipped.
  engine.Leaf("\\DATABASES\\" + longAlias + "\\" + longAlias + "\\" + longAlias + "\\" + longAlias, {{"X", "1"}});
  std::string longDriver(40, 'D');
  engine.Leaf("\\DRIVERS\\" + longDriver + "\\INIT", {{"TYPE", "SERVER"}});
  for (int i = 0; i < 300; ++i) engine.langDrivers.emplace_back("N" + std::to_string(i), "D" + std::to_string(i));
  Load();
  for (const ConfigEntry& e : TheConfig().entries) EXPECT_LT(e.path.size(), kEntryPathChars);
  // Rebuilds the driver table from the loaded list; the names keep list order.
  RefreshDriverTable();
  EXPECT_EQ(DriverNames().count, 2);
  EXPECT_EQ(DriverNames().names[0], "DBASE");
  EXPECT_EQ(DriverNames().names[1], "ODBC_X");
  ASSERT_EQ(ReadLanguageDrivers(), 1);
  EXPECT_EQ(LanguageDrivers().drivers.size(), kMaxLanguageDrivers);
}

// A read that fails part way leaves the earlier list, its edits and its modified flag in place;
// only the handle of the failed read is closed. A file the engine cannot open makes ReadConfigFile
// return 19, which the frame tests' error table shows as the invalid-format message.
TEST_F(Model, AReadThatFailsPartWayKeepsTheListItHad) {
  Load();
  size_t before = TheConfig().entries.size();
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);
  engine.recordReads = 0;
  engine.failRecordAt = 3;
  EXPECT_NE(ReadConfigFile(&file), 0);
  EXPECT_EQ(TheConfig().entries.size(), before);
  EXPECT_TRUE(IsConfigModified());
  // The handle of the failed read is closed, the held one stays.
  ASSERT_NE(engine.LastClose(), nullptr);
  EXPECT_NE(engine.LastClose()->handle, TheConfig().heldHandle);
  std::string missing = "C:\\NONE.CFG";
  engine.failOpen[missing] = 0x21F1;
  EXPECT_EQ(ReadConfigFile(&missing), 19);
  EXPECT_EQ(TheConfig().entries.size(), before);
}

// Each merge case resets the call log and the fault switches. It then checks the result code,
// whether any close saved (save 1), and that the opens which returned a handle match the closes. A
// failure returns the engine's code as it stands.
TEST_F(Model, AFailedMergeIsReturnedAndNeverSaved) {
  struct Case {
    const char* what;
    uint16_t failSourceOpen, failTargetOpen, failMerge;
    int expected;
    bool targetSaved;
  } cases[] = {
      {"merged", 0, 0, 0, 0, true},
      {"source cannot be read", 0x21F1, 0, 0, 0x21F1, false},
      {"target cannot be written", 0, 0x2105, 0, 0x2105, false},
      {"merge refused", 0, 0, 0x2803, 0x2803, false},
  };
  for (const Case& c : cases) {
    engine.calls.clear();
    engine.failOpen.clear();
    if (c.failSourceOpen) engine.failOpen["C:\\SRC.CFG"] = c.failSourceOpen;
    engine.failOpenForWriting = c.failTargetOpen;
    engine.failMerge = c.failMerge;
    EXPECT_EQ(MergeConfigFiles("C:\\DST.CFG", "C:\\SRC.CFG", 0, 0), c.expected) << c.what;
    bool saved = false;
    int opens = 0, closes = 0;
    for (const FakeCall& call : engine.calls) {
      // An open whose handle is 0 got no handle, so it needs no close and is left out of the
      // count.
      opens += call.op == "open" && call.handle != 0;
      closes += call.op == "close";
      saved |= call.op == "close" && call.save == 1;
    }
    EXPECT_EQ(saved, c.targetSaved) << c.what;
    EXPECT_EQ(opens, closes) << c.what;  // every handle opened is closed
  }
}

// When the file to copy can't be read, WriteConfigFile returns 1, the target keeps its bytes and
// no change is sent. When it can be read, its bytes replace the target's and the write returns 0.
TEST_F(Model, SaveAsCopiesTheCurrentFileOnlyWhenItCanBeRead) {
  auto dir = root.path() / "C" / "CFG";
  testing_support::TempRoot::WriteFile(dir / "DEST.CFG", "keep me");
  Load();
  std::string target = "C:\\CFG\\DEST.CFG", missing = "C:\\CFG\\MISSING.CFG";
  EXPECT_EQ(WriteConfigFile(&target, &missing, 0, 0), 1);
  EXPECT_EQ(testing_support::TempRoot::ReadFile(dir / "DEST.CFG"), "keep me");
  EXPECT_TRUE(engine.Changes().empty());
  testing_support::TempRoot::WriteFile(dir / "CUR.CFG", "current bytes");
  std::string current = "C:\\CFG\\CUR.CFG";
  EXPECT_EQ(WriteConfigFile(&target, &current, 0, 0), 0);
  EXPECT_EQ(testing_support::TempRoot::ReadFile(dir / "DEST.CFG"), "current bytes");
}

TEST_F(Model, LookupsAndDescriptionsFollowTheAliasesDriver) {
  Load();
  // GetNodeEntry counts the rows of one node from 0 and returns nullptr past the last one.
  const ConfigEntry* second = GetNodeEntry("\\SYSTEM\\INIT", 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->name, "LANGDRIVER");
  EXPECT_EQ(GetNodeEntry("\\SYSTEM\\INIT", 2), nullptr);
  struct Case {
    const char* path;
    const char* name;
    const char* expected;
  } cases[] = {
      {"\\SYSTEM\\INIT", "LOCAL SHARE", "help of \\SYSTEM\\INIT:LOCAL SHARE"},
      {"\\DATABASES\\OLD\\DB INFO", "PATH", "help of \\DRIVERS\\STANDARD\\DB OPEN:PATH"},
      {"\\DATABASES\\OLD\\DB INFO", "TYPE", ""},
  };
  // An alias parameter's help comes from the driver named by the alias's TYPE. PATH under OLD
  // (TYPE STANDARD) is read from \DRIVERS\STANDARD\DB OPEN, while the TYPE row itself has no
  // description.
  for (const Case& c : cases) {
    std::string text;
    GetParamDescription(c.path, c.name, text);
    EXPECT_EQ(text, c.expected) << c.path << " " << c.name;
  }
  std::string text;
  // The alias node's description is the help of the driver node that its type names.
  GetNodeDescription("\\DATABASES\\OLD", text);
  EXPECT_EQ(text, "help of \\DRIVERS\\STANDARD");
  EXPECT_TRUE(IsOdbcDriver("ODBC_X"));
  EXPECT_FALSE(IsOdbcDriver("DBASE"));
  std::string help;
  // Here the DLL32 value OXODBC32.DLL gives OXODBC32.hlp. DBASE has no DLL32 row and gets an empty
  // name.
  GetDriverHelpFile("ODBC_X", help);
  EXPECT_EQ(help, "OXODBC32.hlp");
  GetDriverHelpFile("DBASE", help);
  EXPECT_EQ(help, "");
}

// Until ReadLanguageDrivers has run, no node has a language driver list. After it, the DBASE node
// lists only the 200 drivers whose value is 2 and SYSTEM INIT lists all 201, with lookups ignoring
// case. With only the value-1 driver left, the DBASE node has no list at all. Other parameters
// have fixed choices: a fixed list, a browse button, or nothing.
TEST_F(Model, LanguageDriverChoicesHaveRoomForTheWholeList) {
  EXPECT_FALSE(ChoicesFor("\\SYSTEM\\INIT", "LANGDRIVER").hasList);  // the list is not loaded yet
  engine.langDrivers.clear();
  engine.langValueB.clear();
  for (int i = 0; i < 200; ++i) {
    engine.langDrivers.emplace_back("DB" + std::to_string(i), "dBASE " + std::to_string(i));
    engine.langValueB.push_back(2);
  }
  engine.langDrivers.emplace_back("ascii", "Tessaly 'ascii'");
  engine.langValueB.push_back(1);
  ASSERT_EQ(ReadLanguageDrivers(), 1);
  ParamChoices dbase = ChoicesFor("\\drivers\\dbase\\init", "langdriver");
  EXPECT_TRUE(dbase.hasList);
  EXPECT_EQ(dbase.choices.size(), 200u);
  EXPECT_EQ(ChoicesFor("\\SYSTEM\\INIT", "LANGDRIVER").choices.size(), 201u);
  engine.langDrivers = {{"ascii", "Tessaly 'ascii'"}};
  engine.langValueB = {1};
  ASSERT_EQ(ReadLanguageDrivers(), 1);
  EXPECT_FALSE(ChoicesFor("\\DRIVERS\\DBASE\\INIT", "LANGDRIVER").hasList);  // none qualifies
  // The fixed list for SQLQRYMODE ends with a single-space entry. The name is matched in lower
  // case under any node path.
  EXPECT_EQ(ChoicesFor("\\X", "sqlqrymode").choices, (std::vector<std::string>{"LOCAL", "SERVER", " "}));
  EXPECT_TRUE(ChoicesFor("\\X", "NET DIR").browse);
  EXPECT_FALSE(ChoicesFor("\\X", "PATH").hasList);
}

// Alias page help by alias type. When nothing is loaded or no alias is given, the utility's file
// at context 8 is asked for; a STANDARD alias gets 22. ODBCALIAS, whose type has no driver node,
// gets 23. VIAODBC, whose driver has DLL32 OXODBC32.DLL, gets 58 and then 8. ORA's driver has its
// own file, asked for at 102. When that page is missing, the utility's page follows, and only that
// last failure shows a message.
TEST_F(Model, AliasPageHelpFollowsTheAliasType) {
  engine.Leaf("\\DATABASES\\ODBCALIAS\\DB INFO", {{"TYPE", "ODBC_LEDGER"}});
  engine.Leaf("\\DATABASES\\VIAODBC\\DB INFO", {{"TYPE", "MYODBC"}});
  engine.Leaf("\\DRIVERS\\MYODBC\\INIT", {{"DLL32", "OXODBC32.DLL"}});
  engine.Leaf("\\DATABASES\\ORA\\DB INFO", {{"TYPE", "VTXSQL"}});
  engine.Leaf("\\DRIVERS\\VTXSQL\\INIT", {{"TYPE", "SERVER"}, {"DLL32", "CNDORA32.DLL"}});
  Load();
  struct Case {
    bool loaded;
    const char* alias;
    bool helpWorks;
    std::vector<std::pair<std::string, uint32_t>> expected;
  } cases[] = {
      {false, "OLD", true, {{"VTXCFG32.HLP", 8}}},
      {true, "", true, {{"VTXCFG32.HLP", 8}}},
      {true, "OLD", true, {{"VTXCFG32.HLP", 22}}},
      {true, "ODBCALIAS", true, {{"VTXCFG32.HLP", 23}}},
      {true, "VIAODBC", true, {{"VTXCFG32.HLP", 58}, {"VTXCFG32.HLP", 8}}},
      {true, "ORA", true, {{"CNDGEN32.HLP", 102}}},
      {true, "ORA", false, {{"CNDGEN32.HLP", 102}, {"VTXCFG32.HLP", 8}}},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty call log and sets whether the help viewer finds pages.
    ui->calls.clear();
    ui->helpResult = c.helpWorks ? platform::ui::HelpResult::Opened : platform::ui::HelpResult::Missing;
    // Only the utility's own page, the last one tried, tells that it is missing.
    if (!c.helpWorks) ui->answers.push_back(platform::ui::Answer::Ok);
    ShowAliasPageHelp(c.loaded, c.alias);
    std::vector<std::pair<std::string, uint32_t>> got;
    for (const auto& call : ui->calls)
      if (call.kind == platform::ui::ScriptedUi::Call::kHelp) got.emplace_back(call.help.file, call.help.context);
    EXPECT_EQ(got, c.expected) << c.alias;
    EXPECT_EQ(ui->MessageTexts().size(), c.helpWorks ? 0u : 1u) << c.alias;
  }
  ui->calls.clear();
  ui->helpResult = platform::ui::HelpResult::Opened;
  // On the driver page, ODBC_X gives context 58 and the built-in driver gives 14, with one request
  // each.
  ShowDriverPageHelp("ODBC_X");
  ShowDriverPageHelp("TESSALY");
  ASSERT_EQ(ui->calls.size(), 2u);
  EXPECT_EQ(ui->calls[0].help.context, 58u);
  EXPECT_EQ(ui->calls[1].help.context, 14u);
}

// Code 38 has its own string and context 51. A code outside the table gets string 1000 and context
// 26.
TEST(ErrorTable, CodesMapToTheirStringsAndContexts) {
  EXPECT_EQ(CfgString(ErrorStringId(38)), "File was not merged.");
  EXPECT_EQ(ErrorHelpContext(38), 51);
  EXPECT_EQ(ErrorStringId(12345), 1000);
  EXPECT_EQ(ErrorHelpContext(12345), 26);
  EXPECT_EQ(CfgString(1000), "Error initializing database engine.");
}

}  // namespace
