// What keldro never loses: a start and an exit leave every file of the
// user's where it is, whatever its name; what a write of ours left when it
// was killed goes at the next start; a save the disk cannot take says so and
// keeps the old file whole; a table cut short opens with a word.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "core/backup_restore.h"
#include "core/import_export.h"
#include "core/old_databases.h"
#include "core/record_editor.h"
#include "core/settings.h"
#include "core/utilities.h"
#include "framework/dbtables.h"
#include "orbex32.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "qt_ui.h"
#include "shot_path.h"
#include "temp_root.h"
#include "tmain.h"
#include "tmyedit.h"
#include "tmyeditbox.h"
#include "tmyexport.h"
#include "window_test.h"

namespace keldro {
namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;
using platform::ui::FileDialogResult;
using testing_support::TempRoot;

// An inventory table of `records` records ("Item 1" ...), no index.
void MakeItems(const fs::path& file, int records) {
  // Creates the table's file from the item field definitions; "Descriptio" below is cut to ten
  // characters, the dBASE limit on field names.
  framework::TTable t;
  t.SetDatabaseName(file.parent_path().string());
  t.SetTableName(file.filename().string());
  t.SetTableType(framework::ttDBase);
  DefineItemFields(t.FieldDefs());
  t.CreateTable();
  // With zero records the file holds only the header and field definitions, and the table is never
  // opened.
  if (records == 0) return;
  t.Open();
  // The appends and posts all sit between BeginBatch and CommitBatch, and the table is closed only
  // after the commit.
  t.BeginBatch();
  for (int n = 1; n <= records; ++n) {
    t.Append();
    t.FieldByName("Item")->SetAsString("Item " + std::to_string(n));
    t.FieldByName("Descriptio")->SetAsString(std::string(100, 'd'));
    t.FieldByName("Quantity")->SetAsInteger(n);
    t.Post();
  }
  t.CommitBatch();
  t.Close();
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  // Only regular files are read; subfolders are skipped, so comparing two of these maps compares
  // the folder's own files byte for byte.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = TempRoot::ReadFile(e.path());
  return files;
}

// Lists every entry, files and folders alike, sorted by name; the later std::binary_search over a
// saved list depends on this sort.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A name counts as a temporary of ours only when it starts with platform::kTemporaryPrefix; the
// hidden names in the first test are chosen to look like temporaries while staying the user's.
bool Ours(const std::string& name) { return name.starts_with(platform::kTemporaryPrefix); }

// Fixture that starts and ends the real main window over the temporary folders the WindowTest base
// provides.
class FilesKeptTest : public WindowTest {
 protected:
  // The window is destroyed first, while the base fixture's setup still stands; the injected write
  // failure and EditMode are then reset so the next test starts with normal writes.
  void TearDown() override {
    main.reset();
    platform::SetWriteFailureForTesting(0);
    EditMode = 0;
    WindowTest::TearDown();
  }

  fs::path IniPath() const { return platform::WindowsDir() / "KELDRO.INI"; }

  // Starts the program as a user would, with the settings file already in place, and lets its
  // first events run.
  void Start() {
    main = std::make_unique<TMain>(TMain::StartOptions{{"keldro"}, QSize(1280, 1024)});
    // An ASSERT in a helper returns only from the helper, so after a failed start the test body
    // carries on with a window that ended itself.
    ASSERT_FALSE(main->Terminated());
    main->show();
    main->activateWindow();
    QApplication::processEvents();
    // A second round of events handles what the first round queued.
    QApplication::processEvents();
  }
  // File > Exit.
  void Exit() {
    main->close();
    QApplication::processEvents();
  }

  std::unique_ptr<TMain> main;
};

// ------------------------------------------------------------ the cleanup

TEST_F(FilesKeptTest, AStartAndAnExitLeaveEveryHiddenFileOfTheUserByteForByte) {
  // The settings file points at INV.DBF and at an export file, so the start reads from the data
  // folder and knows the exports folder.
  const fs::path data = root.path() / "data", exports = root.path() / "exports";
  fs::create_directories(data);
  fs::create_directories(exports);
  MakeItems(data / "INV.DBF", 2);
  TempRoot::WriteFile(IniPath(), "[Misc]\r\nShow Tips=No\r\nLast Database=" + (data / "INV.DBF").string() +
                                     "\r\nLast Export File=" + (exports / "OUT.TXT").string() + "\r\n");
  // Of every shape a temporary of ours once had, and others.
  const std::vector<std::string> hidden = {
      ".settings.ini.backup", ".notes.TXT.old123", ".MASTER.DBF.before", ".BRAND.LST.backup",  ".inv.DBF.copy-aaaaaa",
      ".restore-OLD.DBF",     "~OLD.EXPORTING.DBF", ".KELDRO.INI.Sunday", ".KELDRO.URP.v2copy", ".KELDRO.INI.a1B2c3",
      ".INV.DBF.copy-Zx81Qw", ".~SW-caps.DBF",      "~sw-MASTER.DBF"};
  // The four folders a start or an exit can write in: the program's own, the database's, the
  // export's and the settings file's.
  const std::vector<fs::path> folders = {root.programDir(), data, exports, IniPath().parent_path()};
  for (const fs::path& dir : folders)
    for (const std::string& name : hidden) TempRoot::WriteFile(dir / name, "the user's own " + (dir / name).string());

  Start();
  EXPECT_EQ(main->CurrentDatabase(), (data / "INV.DBF").string());
  // The count label shows 2, so the table really opened from the data folder.
  EXPECT_EQ(main->CountLabel->text(), "2");
  Exit();
  // Destroying the window runs whatever it does on teardown before the files are read back.
  main.reset();
  for (const fs::path& dir : folders)
    for (const std::string& name : hidden)
      EXPECT_EQ(TempRoot::ReadFile(dir / name), "the user's own " + (dir / name).string()) << dir / name;
}

// The kinds of write whose temporaries a kill can leave, each killed in a
// child of its own (a file size limit whose signal ends the process part way
// through the write).
constexpr const char* kKilledWrites[] = {"settings", "list", "restore", "dBASE export", "block copy", "engine copy"};

TEST_F(FilesKeptTest, WhatAKilledWriteOfEachKindLeftGoesAtTheNextStart) {
  // BIG.DBF lives apart from the watched folders, so reading it as a copy source adds nothing to
  // them.
  const fs::path exports = root.path() / "exports", source = root.path() / "usb" / "BIG.DBF";
  fs::create_directories(exports);
  fs::create_directories(source.parent_path());
  // 300 records with a 100-byte description come to more than 30000 bytes, well past the 4096-byte
  // limit each child sets, so every copy of this table is cut short.
  MakeItems(source, 300);
  // Another program's section makes the settings file larger than the limit.
  TempRoot::WriteFile(IniPath(), "[Misc]\r\nShow Tips=No\r\nLast Export File=" + (exports / "OUT.DBF").string() +
                                     "\r\n[Another Program]\r\nKept=" + std::string(6000, 'k') + "\r\n");
  Start();
  Exit();
  main.reset();
  // EMPTY.DBF has the structure but no records; the engine copy child writes into it.
  MakeItems(Program("EMPTY.DBF"), 0);
  // An export file already in place, so the killed dBASE export has an older file beside which it
  // writes.
  TempRoot::WriteFile(exports / "OUT.DBF", "an older export");
  const std::vector<fs::path> folders = {root.programDir(), exports, IniPath().parent_path()};
  std::map<fs::path, std::map<std::string, std::string>> before;
  // Taken after one clean start and exit, so the settings file already has the form the program
  // writes.
  for (const fs::path& dir : folders) before[dir] = Contents(dir);

  for (const char* kind : kKilledWrites) {
    SCOPED_TRACE(kind);
    std::map<fs::path, std::vector<std::string>> names;
    // Names sorts, so these lists suit the std::binary_search below.
    for (const fs::path& dir : folders) names[dir] = Names(dir);
    // The child runs the test binary again from /proc/self/exe, filtered to the disabled child
    // test; the environment tells it which write to make and where.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child's output goes to /dev/null so it does not mix into this test's report.
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      setenv("KELDRO_KILLED_WRITE", kind, 1);
      setenv("KELDRO_KILLED_PROGRAM", root.programDir().c_str(), 1);
      setenv("KELDRO_KILLED_SOURCE", source.c_str(), 1);
      setenv("KELDRO_KILLED_EXPORT", (exports / "OUT.DBF").c_str(), 1);
      execl("/proc/self/exe", "keldro_window_tests", "--gtest_filter=KilledWriteChild.*",
            "--gtest_also_run_disabled_tests", nullptr);
      // Reached only when execl fails; 127 is a plain exit, so the assertion below fails.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // With SIGXFSZ at its default action, going past RLIMIT_FSIZE ends the process with that
    // signal; any other ending means the write was not cut short.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    // It left something of ours, and nothing else.
    int left = 0;
    for (const fs::path& dir : folders)
      for (const std::string& name : Names(dir))
        if (!std::binary_search(names[dir].begin(), names[dir].end(), name)) {
          EXPECT_TRUE(Ours(name)) << name;
          ++left;
        }
    EXPECT_GT(left, 0);
  }

  // This start is where the leftovers are expected to go.
  Start();
  Exit();
  main.reset();
  for (const fs::path& dir : folders) {
    for (const std::string& name : Names(dir)) EXPECT_FALSE(Ours(name)) << dir / name;
    // The user's files are whole; only the settings file was written again.
    std::map<std::string, std::string> now = Contents(dir), was = before[dir];
    // The settings file is rewritten by the start and exit, so it alone is left out of the
    // comparison.
    now.erase("KELDRO.INI");
    was.erase("KELDRO.INI");
    EXPECT_TRUE(now == was) << dir;
  }
  // The other program's 6000-byte section survives the rewrite of the settings file.
  EXPECT_NE(TempRoot::ReadFile(IniPath()).find("Kept=" + std::string(6000, 'k')), std::string::npos);
}

// The child of the test above (not run on its own).
TEST(KilledWriteChild, DISABLED_Write) {
  // Without the variable the test was not started by the parent test, so it skips.
  const char* kind = std::getenv("KELDRO_KILLED_WRITE");
  if (kind == nullptr) GTEST_SKIP();
  const fs::path exe = fs::canonical("/proc/self/exe").parent_path();
  // The session looks for its libraries in the test binary's folder.
  framework::TSession::Default().LibraryDirs = {exe};
  const fs::path program = std::getenv("KELDRO_KILLED_PROGRAM"), source = std::getenv("KELDRO_KILLED_SOURCE");
  // Applied only after each kind's setup, so reading the settings, building the list and opening
  // tables are not cut short, only the write under test.
  auto limit = [] {
    // Whole blocks fit; the first write past them ends the process.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    // Only the soft limit is lowered; the hard limit stays as it was.
    r.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &r);
  };
  const std::string k = kind;
  if (k == "settings") {
    // The settings are loaded before the limit; the settings file already holds more than 4096
    // bytes, so rewriting it goes past the limit.
    const AppSettings s = LoadSettings(".");
    limit();
    SaveSettings(s);
  } else if (k == "list") {
    std::vector<std::string> items;
    // 600 entries "Brand 0" to "Brand 599" come to 5290 bytes before any line ends: 600 times 6
    // for "Brand " plus 10 + 180 + 1500 digits.
    for (int i = 0; i < 600; ++i) items.push_back("Brand " + std::to_string(i));
    limit();
    WritePickListFile(program / "BRAND.LST", items);
  } else if (k == "restore") {
    limit();
    // The restore's staging name for OTHER.DBF in the program folder is the file this copy writes.
    CopyFileBlocks(source, RestoreStageName(program / "OTHER.DBF"));
  } else if (k == "block copy") {
    limit();
    CopyFileBlocks(source, program / "KELDRO.URP");
  } else if (k == "dBASE export") {
    framework::TTable from;
    from.SetDatabaseName(source.parent_path().string());
    from.SetTableName(source.filename().string());
    from.Open();
    framework::TTable out;
    // The export goes onto the existing OUT.DBF; only the row loop and Finish run under the limit.
    DBaseExportWriter writer(out, std::getenv("KELDRO_KILLED_EXPORT"), {1, 2, 6, 9});
    limit();
    for (from.First(); !from.Eof(); from.Next()) writer.Write(from);
    writer.Finish();
  } else if (k == "engine copy") {
    // The engine library is opened directly and its functions looked up by name.
    void* engine = dlopen((exe / "libORBEX32.so").c_str(), RTLD_NOW);
    ASSERT_NE(engine, nullptr);
    // decltype of the declared functions gives the pointers their exact types, so the calls below
    // are checked against orbex32.h.
    auto open = reinterpret_cast<decltype(&EngineOpenTable)>(dlsym(engine, "EngineOpenTable"));
    auto copy = reinterpret_cast<decltype(&EngineBatchCopy)>(dlsym(engine, "EngineBatchCopy"));
    OrbCursor from = 0, into = 0;
    ASSERT_EQ(open(0, source.c_str(), ORB_OPEN_READ_ONLY, &from), ORB_OK);
    // The target is opened exclusive so the batch copy can write into it.
    ASSERT_EQ(open(0, (program / "EMPTY.DBF").c_str(), ORB_OPEN_EXCLUSIVE, &into), ORB_OK);
    limit();
    uint32_t copied = 0;
    copy(from, into, &copied);
  }
  // _exit skips destructors and gtest's own ending, so nothing more is written and the parent sees
  // a plain exit.
  _exit(0);  // not killed: the test above says so
}

// ------------------------------------------------------------ a full disk

TEST_F(FilesKeptTest, SettingsTheDiskCannotTakeAtExitSayWhyAndTheProgramStillEnds) {
  TempRoot::WriteFile(IniPath(), "[Misc]\r\nShow Tips=No\r\n");
  Start();
  Exit();
  main.reset();
  // Taken after a full start and exit, so it is the program's own form of the file, which the
  // failed save must leave unchanged.
  const std::string before = TempRoot::ReadFile(IniPath());
  Start();
  // Moving the window gives the exit a position that differs from the one saved.
  main->move(main->x() + 40, main->y() + 30);
  FullDisk full;
  // One OK is queued for the error box the failed save shows.
  ui->answers = {Answer::Ok};
  Exit();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"The settings file " + IniPath().string() +
                                                         " could not be written: No space left on device."});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
  // The window is closed even though the settings could not be written.
  EXPECT_FALSE(main->isVisible());
  EXPECT_TRUE(TempRoot::ReadFile(IniPath()) == before);
  // The failed save leaves no temporary beside the settings file.
  for (const std::string& name : Names(IniPath().parent_path())) EXPECT_FALSE(Ours(name)) << name;
}

TEST_F(FilesKeptTest, ListsTheDiskCannotTakeSayWhyWhenTheEditorAndTheListEditorClose) {
  // Both list files start with one entry each, in the program folder.
  TempRoot::WriteFile(Program("BRAND.LST"), "Acme\r\n");
  TempRoot::WriteFile(Program("OWNER.LST"), "Me\r\n");
  Start();
  TMyEdit& edit = main->RecordEditor();
  const std::string brandFile = "The list file " + Program("BRAND.LST").string() +
                                " could not be written: No space left on device.";
  FullDisk full;
  // A record with a new Brand: the record is in, the list file keeps its old bytes.
  ui->answers = {Answer::Ok};
  // The editor is opened from Add; the second function fills it and presses Update and Exit while
  // it is shown.
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               edit.Item->setText("Hammer");
               edit.Brand->setEditText("Zenith");
               edit.UpdateExitButton->click();
             });
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{brandFile});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
  // The record is added even though its list file could not be written.
  EXPECT_EQ(main->MyTable.RecordCount(), 1);
  // The editor's list in memory keeps Zenith; only the file lacks it.
  EXPECT_EQ(edit.PickListItems(1), (std::vector<std::string>{"Acme", "Zenith"}));
  EXPECT_EQ(TempRoot::ReadFile(Program("BRAND.LST")), "Acme\r\n");

  // The list editor's Ok.
  ui->calls.clear();
  // Only one box is expected here, though both BRAND.LST and OWNER.LST fail to write.
  ui->answers = {Answer::Ok};
  // The list editor for the owners list: "You" is added, then OK writes the lists.
  WhileModal([&] { main->MenuListMaintenance->findChild<QAction*>("MenuList5")->trigger(); },
             [&] {
               auto* box = qobject_cast<TMyEditBox*>(QApplication::activeModalWidget());
               ASSERT_NE(box, nullptr);
               box->AddInfo->setText("You");
               box->AddButton->click();
               box->OkButton->click();
             });
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{brandFile});  // the first list that failed
  // OWNER.LST keeps its old bytes while the list in memory below gains "You".
  EXPECT_EQ(TempRoot::ReadFile(Program("OWNER.LST")), "Me\r\n");
  EXPECT_EQ(TempRoot::ReadFile(Program("BRAND.LST")), "Acme\r\n");
  EXPECT_EQ(edit.PickListItems(5), (std::vector<std::string>{"Me", "You"}));
  for (const std::string& name : Names(root.programDir())) EXPECT_FALSE(Ours(name)) << name;

  // With room again the next close writes them.
  full.Lift();
  // Cancel is enough: closing the editor writes the lists, with or without a record.
  WhileModal([&] { main->MenuAdd->trigger(); }, [&] { edit.CancelButton->click(); });
  EXPECT_EQ(TempRoot::ReadFile(Program("BRAND.LST")), "Acme\r\nZenith\r\n");
  EXPECT_EQ(TempRoot::ReadFile(Program("OWNER.LST")), "Me\r\nYou\r\n");
}

// Both exports onto an older file the disk cannot take: the box, the older
// file as it was, nothing left beside it.
TEST_F(FilesKeptTest, ExportsTheDiskCannotTakeSayWhyAndKeepTheOlderFile) {
  Start();
  // Forty records give each export something to write.
  for (int i = 0; i < 40; ++i) {
    main->MyTable.Append();
    main->MyTable.FieldByName("Item")->SetAsString("Thing " + std::to_string(i));
    main->MyTable.Post();
  }
  const fs::path folder = root.path() / "exports";
  fs::create_directories(folder);
  struct Case {
    const char* name;
    std::string file;
    bool dbase;
  } cases[] = {{"text", "OLD.TXT", false}, {"dBASE", "OLD.DBF", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = folder / c.file;
    TempRoot::WriteFile(out, "an older export");
    ui->calls.clear();
    // The scripted file dialog answers with the older file's path, so the export writes over it.
    ui->files.push_back(FileDialogResult{true, out.string(), 1});
    WhileModal([&] { main->MenuExport->trigger(); },
               [&] {
                 auto* w = qobject_cast<TMyExport*>(QApplication::activeModalWidget());
                 ASSERT_NE(w, nullptr);
                 if (c.dbase) w->DBaseFile->click();
                 ui->answers.push_back(Answer::Ok);
                 if (c.dbase) {
                   // The engine writes the dBASE file: a file size limit
                   // stands for the full disk there.
                   std::signal(SIGXFSZ, SIG_IGN);
                   rlimit old{};
                   getrlimit(RLIMIT_FSIZE, &old);
                   rlimit small = old;
                   small.rlim_cur = 4096;
                   setrlimit(RLIMIT_FSIZE, &small);
                   w->StartExportButton->click();
                   // The old limit and the signal's default action come back at once, so later
                   // writes of the test are not limited.
                   setrlimit(RLIMIT_FSIZE, &old);
                   std::signal(SIGXFSZ, SIG_DFL);
                 } else {
                   // The text export runs inside this FullDisk's scope, and its error says no
                   // space is left on the device.
                   FullDisk full;
                   w->StartExportButton->click();
                 }
                 w->ExitButton->click();
               });
    // One box per export, counted after ui->calls was cleared at the top of the loop.
    ASSERT_EQ(ui->MessageTexts().size(), 1u);
    if (!c.dbase)
      EXPECT_EQ(ui->MessageTexts()[0],
                "The export file " + out.string() + " could not be written: No space left on device.");
    else
      EXPECT_NE(ui->MessageTexts()[0].find("File too large"), std::string::npos) << ui->MessageTexts()[0];
    EXPECT_EQ(ui->MessageCaptions()[0], "Error");
    // The older file is untouched, and no temporary is left beside it.
    EXPECT_EQ(TempRoot::ReadFile(out), "an older export");
    for (const std::string& name : Names(folder)) EXPECT_FALSE(Ours(name)) << name;
  }
  // Neither failed export changed the table.
  EXPECT_EQ(main->MyTable.RecordCount(), 40);
}

// ------------------------------------------------------- a table cut short

TEST_F(FilesKeptTest, ATableCutInsideARecordOpensWithTheRecordsItHoldsAndAWarning) {
  const fs::path master = Program("MASTER.DBF");
  fs::create_directories(root.programDir());
  MakeItems(master, 50);
  const std::string bytes = TempRoot::ReadFile(master);
  // The header length sits in bytes 8 and 9 and the record length in bytes 10 and 11, both
  // little-endian, as in every dBASE file.
  const std::size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  const std::size_t length = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
  // Byte 4 is the low byte of the header's record count; with 50 records it holds the whole count.
  ASSERT_EQ(static_cast<uint8_t>(bytes[4]), 50);
  // The file keeps the header, 30 whole records and half of the 31st; with a record length of 120,
  // for instance, that is 3660 bytes after the header.
  TempRoot::WriteFile(master, bytes.substr(0, header + 30 * length + length / 2));  // inside record 31
  TempRoot::WriteFile(IniPath(), "[Misc]\r\nShow Tips=No\r\nLast Database=" + master.string() + "\r\n");
  // One OK for the warning shown while the program starts.
  ui->answers = {Answer::Ok};
  Start();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"The database " + master.string() +
                                                         " is damaged: its header counts 50 records, but the file "
                                                         "holds only 30 whole records."});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Warning"});
  // The record count comes from the bytes the file holds, not from the 50 in the header; the half
  // record is dropped.
  EXPECT_EQ(main->MyTable.RecordCount(), 30);
  EXPECT_EQ(main->CountLabel->text(), "30");
  std::vector<std::string> items;
  for (main->MyTable.First(); !main->MyTable.Eof(); main->MyTable.Next())
    items.push_back(main->MyTable.FieldByName("Item")->AsString());
  ASSERT_EQ(items.size(), 30u);
  EXPECT_EQ(std::count(items.begin(), items.end(), "Item 30"), 1);
  EXPECT_EQ(std::count(items.begin(), items.end(), "Item 31"), 0);
}

// ------------------------------------------------------------- the boxes

TEST_F(FilesKeptTest, TheNewBoxesRenderedForALook) {
  Start();
  const fs::path lst = Program("BRAND.LST");
  const struct {
    const char* shot;
    std::string text, caption;
  } boxes[] = {
      {"box-settings-not-written.png", SettingsWriteFailedMessage(28), "Error"},
      {"box-list-not-written.png", FileWriteFailedMessage("list", lst, 28), "Error"},
      {"box-damaged-table.png", DamagedTableMessage(Program("MASTER.DBF"), 50, 30), "Warning"},
      {"box-no-windows-1252-form.png", UnmappableRefusedText(ImportTextFromFile("\"a\"\r\n\"Pr\xC5\x91\x62\x61\"")),
       "Error"},
  };
  // The real message boxes replace the scripted ones for this test.
  platform::ui::InstallQtUi();
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.shot);
    QMessageBox* seen = nullptr;
    QTimer driver;
    // ShowMessage blocks in the box's modal loop; this timer finds the box every 5 ms, checks it,
    // saves its picture, presses OK, and seen makes sure each box is handled only once.
    QObject::connect(&driver, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !seen) {
          seen = box;
          EXPECT_EQ(box->windowTitle().toStdString(), b.caption);
          EXPECT_EQ(box->text().toStdString(), b.text);
          box->grab().save(QString::fromStdString(testing_support::ShotPath(b.shot)));
          box->button(QMessageBox::Ok)->click();
        }
    });
    driver.start(5);
    // Returns only once the driver has pressed OK.
    platform::ui::ShowMessage(b.text, b.caption);
    EXPECT_NE(seen, nullptr);
  }
  // The scripted interface is back for the fixture's teardown.
  platform::ui::Install(ui);
}

}  // namespace
}  // namespace keldro
