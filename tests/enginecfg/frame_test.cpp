// The whole program through its main frame: menus, help on a highlighted
// item, open, save, save as, merge and exit with their questions, the error
// dialog, and the alias and ODBC driver commands, over the real engine.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "cfg_app.h"
#include "cfg_dialog.h"
#include "alias_panel.h"
#include "cfg_notebook.h"
#include "client_wnd.h"
#include "list_panel.h"
#include "driver_panel.h"
#include "core/alias_rules.h"
#include "core/cfg_strings.h"
#include "core/config_model.h"
#include "core/engine_binding.h"
#include "core/odbc.h"
#include "dialog_script.h"
#include "delete_alias_warning_dlg.h"
#include "delete_driver_warning_dlg.h"
#include "merge_warning_dlg.h"
#include "new_alias_dlg.h"
#include "new_driver_dlg.h"
#include "overwrite_warning_dlg.h"
#include "warning_dlg.h"
#include "win_ini_dlg.h"
#include "odbc_driver_rows.h"
#include "odbc_ini.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "temp_root.h"
#include "shot_path.h"

namespace fs = std::filesystem;
using namespace vtxcfg;
using testing_support::TempRoot;
namespace reg = platform::registry;
namespace ui = platform::ui;
using Names = std::vector<std::string>;

namespace {

// Folder of the running test binary, read through /proc/self/exe, so this works only where /proc
// exists. SetUp points DLLPATH here, and the ODBC test loads its libraries from here.
fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }
// The program works with Windows-1252 paths, so every path handed to it, or compared with what it
// reports, goes through this conversion from UTF-8.
std::string Ansi(const fs::path& p) { return platform::Utf8ToCp1252(p.string()); }

// Creates the engine's key in the LocalMachine hive if needed and sets one string value under it.
// Any failure stops the test at once, which is why the function returns void.
void SetEngineValue(const std::string& name, const std::string& value) {
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(reg::Hive::LocalMachine, "Software\\Vantrix\\Database Engine", key), reg::kSuccess);
  ASSERT_EQ(key.SetString(name, value), reg::kSuccess);
}

// Reads one string back from the same key. When the key can't be opened, the result stays empty.
std::string EngineValue(const std::string& name) {
  reg::Key key;
  std::string value;
  if (reg::OpenKey(reg::Hive::LocalMachine, "Software\\Vantrix\\Database Engine", false, key) == reg::kSuccess)
    key.QueryString(name, value);
  return value;
}

// A configuration file in text form with CRLF line ends: the header line, the alias MyData, and a
// SYSTEM INIT node whose LOCAL SHARE is FALSE. Most tests later change that value to TRUE.
const char* const kConfig =
    "ORBEX32 CONFIGURATION 1\r\n"
    "[\\DATABASES\\MyData\\DB INFO]\r\nTYPE=STANDARD\r\nPATH=C:\\DATA\r\n"
    "[\\SYSTEM\\INIT]\r\nLOCAL SHARE=FALSE\r\nDEFAULT DRIVER=DBASE\r\n";

// Each test drives the real program. Answers for file dialogs, messages and help are queued in ui,
// and answers for the program's own dialogs in dialogs, before the command that shows them. Start
// or StartOnFile creates app, and frame is its main window.
class Frame : public ::testing::Test {
 protected:
  TempRoot root;
  std::shared_ptr<ui::ScriptedUi> ui = std::make_shared<ui::ScriptedUi>();
  DialogScript dialogs;
  std::unique_ptr<TCfgApp> app;
  TCfgDecFrame* frame = nullptr;
  std::string systemFile;

  // Installs the scripted UI before any program code runs and points the engine's DLLPATH at the
  // test binary's folder. systemFile is the system directory's ORBEX.CFG in Windows-1252, the name
  // the program reports for that file.
  void SetUp() override {
    ui::Install(ui);
    SetEngineValue("DLLPATH", Ansi(BinDir()));
    systemFile = Ansi(platform::SystemDir() / "ORBEX.CFG");
  }
  // The app is destroyed first, so whatever it asks while closing is still checked; then the ODBC
  // library override is cleared. Any call to ui or dialogs that no script expected fails the test
  // here.
  void TearDown() override {
    app.reset();
    SetOdbcLibraryForTesting("");
    EXPECT_TRUE(ui->unexpected.empty()) << ui->unexpected.front();
    EXPECT_TRUE(dialogs.unexpected.empty()) << dialogs.unexpected.front();
  }
  // Writes text to a file under the temp root and returns its Windows-1252 name for the program.
  std::string Write(const std::string& name, const std::string& text) {
    fs::path p = root.path() / name;
    TempRoot::WriteFile(p, text);
    return Ansi(p);
  }
  // Starts the program as a user would. InitInstance must succeed, and InitMainWindow then opens
  // the file chosen at start, as TheFileShownIsTheFileTheEngineLoaded traces case by case.
  void Start() {
    app = std::make_unique<TCfgApp>();
    ASSERT_TRUE(app->InitInstance());
    app->InitMainWindow();
    frame = app->MainWindow();
    ASSERT_NE(frame, nullptr);
  }
  // Starts on the system directory's "ORBEX.CFG": the engine's defaults
  // and the alias "MyData".
  void StartOnFile() {
    // The file is written through the engine between InitInstance and InitMainWindow, so the
    // window loads it. The engine gets the name converted to the OEM code page.
    app = std::make_unique<TCfgApp>();
    ASSERT_TRUE(app->InitInstance());
    uint32_t h = 0;
    ASSERT_EQ(Engine().OpenConfigFile(platform::AnsiToOem(systemFile).c_str(), 1, &h), 0);
    // Two 62-byte rows and two 128-byte value slots. Row i gets i in byte 0 and its name from byte
    // 2. Byte 42 holds i*128, the offset at which its value is copied into values (0 and then
    // 128).
    uint8_t rows[2 * 62] = {};
    char values[2 * 128] = {};
    const char* params[2][2] = {{"TYPE", "STANDARD"}, {"PATH", "C:\\DATA"}};
    for (int i = 0; i < 2; ++i) {
      rows[i * 62] = static_cast<uint8_t>(i);
      std::memcpy(rows + i * 62 + 2, params[i][0], std::strlen(params[i][0]));
      rows[i * 62 + 34] = 1;
      rows[i * 62 + 42] = static_cast<uint8_t>(i * 128);
      rows[i * 62 + 44] = 128;
      std::memcpy(values + i * 128, params[i][1], std::strlen(params[i][1]));
    }
    ASSERT_EQ(Engine().AddConfigNode(h, "\\DATABASES\\MyData\\DB INFO", 2, rows, values), 0);
    // Closing with save 1 writes the node to the file before the window reads it.
    ASSERT_EQ(Engine().CloseConfigFile(&h, 1, 0, 1), 0);
    app->InitMainWindow();
    frame = app->MainWindow();
    ASSERT_TRUE(app->Loaded());
  }
  // The window title in Windows-1252, so it can be compared with Ansi names.
  std::string Title() const { return platform::Utf8ToCp1252(frame->windowTitle().toStdString()); }
  // Finds a notebook page by its object name, which for these pages is the class name; returns
  // nullptr when no page has that name. Every page asked for here is a list panel, which the cast
  // takes for granted.
  TListPanel* Page(const char* className) {
    TCfgNotebook* nb = frame->Client()->Notebook();
    for (int i = 0; i < nb->PageCount(); ++i)
      if (nb->Page(i)->objectName() == className) return static_cast<TListPanel*>(nb->Page(i));
    return nullptr;
  }
  // Item texts of a list page, from top to bottom.
  Names Items(TListPanel* page) {
    Names out;
    for (int i = 0; i < page->List()->count(); ++i) out.push_back(page->List()->item(i)->text().toStdString());
    return out;
  }
  // Selects the item whose text matches exactly. A missing item fails the test and leaves the
  // selection as it was.
  void Choose(TListPanel* page, const char* item) {
    auto found = page->List()->findItems(item, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << item;
    page->List()->setCurrentItem(found.front());
  }
  // Value of one entry of the loaded list, found by path and name; value starts out empty.
  std::string Entry(const std::string& path, const std::string& name) {
    std::string value;
    GetEntryValue(path, name, value);
    return value;
  }
  // A file chosen in the next file dialog.
  void ChooseFile(const std::string& ansiPath) { ui->files.push_back({true, platform::Cp1252ToUtf8(ansiPath), 1}); }
  // Help requests among the UI calls so far, oldest first. The pointers point into ui->calls and
  // stay valid only until that vector changes.
  std::vector<const ui::HelpRequest*> Helps() const {
    std::vector<const ui::HelpRequest*> out;
    for (const auto& c : ui->calls)
      if (c.kind == ui::ScriptedUi::Call::kHelp) out.push_back(&c.help);
    return out;
  }
  // Pending events are handled first, so the widget is painted as it stands before it is grabbed.
  // The file name gets a fixed prefix.
  void SavePicture(QWidget* w, const std::string& name) {
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QString::fromStdString(testing_support::ShotPath("vtxcfg32-" + name + ".png"))));
  }
};

// The real engine with two faults to switch on: every write of a file
// fails (the close that saves it), and every read of a node's parameters
// fails (a file that opens but cannot be read).
class FaultyEngine {
 public:
  // Copies the engine entry table in use and replaces two of its functions. The lambdas capture
  // nothing, so they convert to plain function pointers. They reach this object through the static
  // self_, which allows only one FaultyEngine at a time. The copy stays installed until the
  // destructor.
  FaultyEngine() : real_(Engine()) {
    self_ = this;
    faulty_ = real_;
    // A failing write still closes the real handle, without saving, so no handle stays open, and
    // then returns an error code. Every other close goes to the engine unchanged.
    faulty_.CloseConfigFile = [](uint32_t* handle, uint16_t save, uint16_t registry, uint16_t format) -> uint16_t {
      if (save == 1 && self_->failWrites) {
        self_->real_.CloseConfigFile(handle, 0, 0, 0);
        return 8453;
      }
      return self_->real_.CloseConfigFile(handle, save, registry, format);
    };
    faulty_.GetConfigRecord = [](uint32_t handle, const char* path, uint16_t* count, uint8_t* rows,
                                 char* values) -> uint16_t {
      // A failing read returns an error code without asking the engine.
      if (self_->failReads) return 8706;
      return self_->real_.GetConfigRecord(handle, path, count, rows, values);
    };
    SetEngineEntriesForTesting(&faulty_);
  }
  // Removes the override first and then clears self_, which the lambdas read.
  ~FaultyEngine() {
    SetEngineEntriesForTesting(nullptr);
    self_ = nullptr;
  }
  FaultyEngine(const FaultyEngine&) = delete;
  FaultyEngine& operator=(const FaultyEngine&) = delete;

  // Both switches are read on every call, so a test can turn a fault on just around the command it
  // exercises.
  bool failWrites = false;
  bool failReads = false;

 private:
  static inline FaultyEngine* self_ = nullptr;
  EngineEntries real_;
  EngineEntries faulty_;
};

// Checks the menus, their items in order without separators, and the frame's size. F1 on a
// highlighted item closes the menu and asks for that item's help instead of running it. Open gives
// context 2 with no file dialog, and the WIN3.1 option gives context 60 with its check mark
// unchanged. Run without F1, the option toggles the registry value SAVECONFIG between WIN31 and
// WIN32.
TEST_F(Frame, MenusAsListedAndF1OnAHighlightedItemShowsItsHelpInstead) {
  StartOnFile();
  std::vector<std::pair<std::string, Names>> menus;
  for (QAction* top : frame->menuBar()->actions()) {
    Names items;
    for (QAction* a : top->menu()->actions())
      if (!a->isSeparator()) items.push_back(a->text().toStdString());
    menus.emplace_back(top->text().toStdString(), items);
  }
  EXPECT_EQ(menus, (std::vector<std::pair<std::string, Names>>{
                       {"&File", {"&Open...", "&Save", "Save &As...", "&Merge...", "E&xit"}},
                       {"&Options", {"&Configure WIN3.1"}},
                       {"&Pages",
                        {"&Alias", "&Drivers", "&System", "Date &Formats", "&Time Formats", "&Number Formats"}},
                       {"&Help", {"&Contents", "&About..."}}}));
  EXPECT_EQ(frame->size(), frame->FrameSize());
  SavePicture(frame, "frame");

  // F1 on the highlighted "Open...": its topic, and no file dialog.
  QMenu* file = frame->menuBar()->actions()[0]->menu();
  file->popup(frame->mapToGlobal(QPoint(0, 0)));
  // Command(24332) is the Open item; setActiveAction highlights it as the arrow keys would.
  file->setActiveAction(frame->Command(24332));
  SavePicture(file, "menu-file");
  QTest::keyClick(file, Qt::Key_F1);
  EXPECT_FALSE(file->isVisible());
  // After the help, HelpFlag is false again, and the triggers below run their commands.
  EXPECT_FALSE(frame->HelpFlag());
  ASSERT_EQ(ui->calls.size(), 1u);
  EXPECT_EQ(ui->calls[0].kind, ui::ScriptedUi::Call::kHelp);
  EXPECT_EQ(ui->calls[0].help.file, "VTXCFG32.HLP");
  EXPECT_EQ(ui->calls[0].help.context, 2u);

  // The same on the WIN3.1 option leaves its check mark alone.
  QMenu* options = frame->menuBar()->actions()[1]->menu();
  QAction* win31 = frame->Command(24346);
  bool checked = win31->isChecked();
  options->popup(frame->mapToGlobal(QPoint(0, 0)));
  options->setActiveAction(win31);
  QTest::keyClick(options, Qt::Key_F1);
  EXPECT_EQ(win31->isChecked(), checked);
  EXPECT_EQ(Helps().back()->context, 60u);

  // Without F1 the commands run.
  win31->trigger();
  // The check mark before the toggle decides the value written: checked gives WIN32, unchecked
  // gives WIN31.
  EXPECT_EQ(EngineValue("SAVECONFIG"), checked ? "WIN32" : "WIN31");
  // 24340 brings the number formats page forward. 24381, Help Contents, asks for the help finder
  // rather than a topic.
  frame->Command(24340)->trigger();
  EXPECT_EQ(frame->Client()->Notebook()->CurrentPage()->objectName(), "TNumberPanel");
  frame->Command(24381)->trigger();
  EXPECT_EQ(Helps().back()->command, ui::HelpCommand::Finder);
  // The About box has a hidden button that changes its caption. The caption recorded in
  // dialogs.shown is the one the box had before this script ran.
  dialogs.Expect("ABOUTBOX_DLG", [](QDialog& d) {
    d.findChild<QPushButton*>("381")->click();  // the hidden button
    EXPECT_EQ(d.windowTitle().toStdString(), "About VTXCFG32 Developers");
    return DialogScript::Click(d, 1);
  });
  frame->Command(24389)->trigger();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].caption, "About VTXCFG32");
  EXPECT_EQ(dialogs.shown[0].texts.front(), "VTX Configuration Utility");
}

// A registered file that the engine refuses leaves the program on its built-in defaults, named
// "Default Configuration". Save then has no file to write, so it opens the Save As dialog and adds
// .CFG to a name typed without it. It writes the defaults with the change and, unlike a normal
// save, asks no registry question. Opening another file and then the saved one shows that both the
// change and the engine's defaults were written.
TEST_F(Frame, TheDefaultConfigurationIsSavedAsANewFileWithoutTheRegistryQuestion) {
  SetEngineValue("CONFIGFILE01", Write("BROKEN.CFG", "garbage"));
  // Answer 1 closes the error box about the refused file.
  dialogs.Press("ERROR_DLG", 1);  // the engine refuses the file
  Start();
  ASSERT_TRUE(app->Loaded());
  EXPECT_EQ(app->FileName(), "Default Configuration");
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);
  std::string saved = Ansi(root.path() / "NEW.CFG");
  ChooseFile(Ansi(root.path() / "NEW"));  // typed without its extension
  frame->Command(24333)->trigger();
  ASSERT_FALSE(ui->calls.empty());
  EXPECT_EQ(ui->calls[0].file.title, "Save Configuration File As");
  EXPECT_EQ(dialogs.Names(), (Names{"ERROR_DLG"}));  // no "INIWARN_DLG"
  ASSERT_TRUE(fs::exists(root.path() / "NEW.CFG"));
  EXPECT_EQ(app->FileName(), saved);
  EXPECT_FALSE(IsConfigModified());
  EXPECT_NE(Title().find("NEW.CFG"), std::string::npos) << Title();

  // Another file, then the saved one again: it holds the defaults and the change.
  std::string other = Write("OTHER.CFG", kConfig);
  ChooseFile(other);
  frame->Command(24332)->trigger();
  EXPECT_EQ(app->FileName(), other);
  EXPECT_EQ(Entry("\\SYSTEM\\INIT", "LOCAL SHARE"), "FALSE");
  ChooseFile(saved);
  frame->Command(24332)->trigger();
  EXPECT_EQ(app->FileName(), saved);
  EXPECT_NE(Title().find("NEW.CFG"), std::string::npos) << Title();
  EXPECT_EQ(Entry("\\SYSTEM\\INIT", "LOCAL SHARE"), "TRUE");
  EXPECT_EQ(Entry("\\DRIVERS\\DBASE\\INIT", "TYPE"), "FILE");
}

// With nothing registered and no system file, the program reports the missing file and still loads
// the engine's defaults, with no file name in the title. The first Save asks for a name and then
// whether to register it. Answering 1 writes the name under CONFIGFILE01, and the next start opens
// that file.
TEST_F(Frame, ANewUserWithoutAFileSavesOneAndRegistersIt) {
  dialogs.Press("ERROR_DLG", 1);
  Start();
  EXPECT_EQ(dialogs.Errors(), (Names{"System configuration file not found."}));
  ASSERT_TRUE(app->Loaded());
  EXPECT_EQ(Title(), "VTX Configuration Utility - ");
  // The driver page lists the engine's built-in drivers in the engine's order.
  EXPECT_EQ(Items(Page("TDriverPanel")), (Names{"TESSALY", "DBASE", "ASCIIDRV", "VTXSQL"}));
  SavePicture(frame, "new-user");
  std::string saved = Ansi(root.path() / "MINE.CFG");
  ChooseFile(saved);
  dialogs.Press("INIWARN_DLG", 1);
  frame->Command(24333)->trigger();
  EXPECT_EQ(EngineValue("CONFIGFILE01"), saved);
  EXPECT_EQ(app->FileName(), saved);
  // The next start finds it.
  app.reset();
  Start();
  EXPECT_EQ(app->FileName(), saved);
}

// Save As of the defaults over an existing file, after the overwrite question: the target holds
// the defaults and the change, not its old alias OLD. A file beside it named THERE.CFG.new belongs
// to the user and keeps its bytes. No .~sw- copy is left behind.
TEST_F(Frame, TheDefaultConfigurationSavedOverAFileHoldsTheDefaultsNotThatFile) {
  SetEngineValue("CONFIGFILE01", Write("BROKEN.CFG", "garbage"));
  dialogs.Press("ERROR_DLG", 1);
  Start();
  ASSERT_EQ(app->FileName(), "Default Configuration");
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);
  std::string there = Write("THERE.CFG", "ORBEX32 CONFIGURATION 1\r\n[\\DATABASES\\OLD\\DB INFO]\r\nTYPE=STANDARD\r\n");
  // A file of the user's named like a copy is theirs, not the save's.
  const std::string users = Write("THERE.CFG.new", "kept");
  ChooseFile(there);
  dialogs.Press("OVERWRITEWARN_DLG", 1);
  frame->Command(24334)->trigger();
  EXPECT_EQ(TempRoot::ReadFile(users), "kept");
  EXPECT_EQ(app->FileName(), there);
  EXPECT_EQ(Items(Page("TAliasPanel")), Names{});
  EXPECT_EQ(Entry("\\SYSTEM\\INIT", "LOCAL SHARE"), "TRUE");
  EXPECT_EQ(Entry("\\DRIVERS\\DBASE\\INIT", "TYPE"), "FILE");
  EXPECT_FALSE(fs::exists(root.path() / ".~sw-THERE.CFG.new"));
}

// Saving to a file the registry doesn't name asks whether to register it. Yes writes its name to
// CONFIGFILE01, and the save clears the modified flag. Once the file is registered, the next save
// shows no dialog and writes the file, which now holds FALSE.
TEST_F(Frame, SavingAFileTheRegistryDoesNotNameAsksToRegisterIt) {
  StartOnFile();
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);
  dialogs.Press("INIWARN_DLG", 1);
  frame->Command(24333)->trigger();
  EXPECT_EQ(dialogs.Names(), (Names{"INIWARN_DLG"}));
  EXPECT_EQ(dialogs.shown[0].caption, "Non-system Configuration File");
  EXPECT_EQ(EngineValue("CONFIGFILE01"), systemFile);
  EXPECT_FALSE(IsConfigModified());
  // Now registered: the next save asks nothing.
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "FALSE"), 0);
  frame->Command(24333)->trigger();
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_NE(TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG").find("LOCAL SHARE=FALSE"), std::string::npos);
}

// Save As over an existing file asks first. Answer 2 leaves the target and the current file name
// as they were. Answer 1, then 2 to the registry question, writes the target: it becomes the
// current file while the registry still names the system file. The target holds the current file's
// alias and the change.
TEST_F(Frame, SaveAsOverAnExistingFileAsksFirst) {
  StartOnFile();
  SetEngineValue("CONFIGFILE01", systemFile);
  std::string target = Write("THERE.CFG", "ORBEX32 CONFIGURATION 1\r\n");
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);
  ChooseFile(target);
  dialogs.Press("OVERWRITEWARN_DLG", 2);
  frame->Command(24334)->trigger();
  EXPECT_EQ(TempRoot::ReadFile(root.path() / "THERE.CFG"), "ORBEX32 CONFIGURATION 1\r\n");
  EXPECT_EQ(app->FileName(), systemFile);
  ChooseFile(target);
  dialogs.Press("OVERWRITEWARN_DLG", 1);
  dialogs.Press("INIWARN_DLG", 2);
  frame->Command(24334)->trigger();
  EXPECT_EQ(app->FileName(), target);
  EXPECT_EQ(EngineValue("CONFIGFILE01"), systemFile);  // answered No
  EXPECT_EQ(Entry("\\DATABASES\\MyData\\DB INFO", "PATH"), "C:\\DATA");  // copied from the current file
  EXPECT_EQ(Entry("\\SYSTEM\\INIT", "LOCAL SHARE"), "TRUE");
}

// Merge asks first, and answer 2 reports that the file was not merged and changes nothing. When
// the list has an unsaved change, a second question follows. Answer 2 there (Cancel) stops the
// merge and keeps the change. Answer 7 gives the change up and merges, so the other file's alias
// appears and LOCAL SHARE reads FALSE again.
TEST_F(Frame, MergeAnsweredNoChangesNothingAndYesBringsTheOtherFilesNodes) {
  StartOnFile();
  SetEngineValue("CONFIGFILE01", systemFile);
  std::string other = Write("OTHER.CFG", "ORBEX32 CONFIGURATION 1\r\n[\\DATABASES\\FROMS\\DB INFO]\r\nTYPE=STANDARD\r\n");
  std::string before = TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG");
  ChooseFile(other);
  dialogs.Press("MERGEWARN_DLG", 2);
  dialogs.Press("ERROR_DLG", 1);
  frame->Command(24335)->trigger();
  EXPECT_EQ(dialogs.Errors(), (Names{"File was not merged."}));
  EXPECT_EQ(dialogs.shown.back().caption, "VTXCFG Error");
  EXPECT_EQ(TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG"), before);
  EXPECT_EQ(Items(Page("TAliasPanel")), (Names{"MyData"}));

  // Cancel in the save question stops the merge too.
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);
  ChooseFile(other);
  dialogs.Press("MERGEWARN_DLG", 1);
  dialogs.Press("EXITWARN_DLG", 2);
  frame->Command(24335)->trigger();
  EXPECT_EQ(TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG"), before);
  EXPECT_TRUE(IsConfigModified());

  // Yes, and No to saving the change first: the change is given up.
  ChooseFile(other);
  dialogs.Press("MERGEWARN_DLG", 1);
  dialogs.Press("EXITWARN_DLG", 7);
  frame->Command(24335)->trigger();
  EXPECT_EQ(Items(Page("TAliasPanel")), (Names{"MyData", "FROMS"}));
  EXPECT_EQ(Entry("\\SYSTEM\\INIT", "LOCAL SHARE"), "FALSE");
  EXPECT_FALSE(IsConfigModified());
}

// Opening a file that is not a configuration reports the invalid format and keeps the current
// file, title and aliases. A name that does not exist is reported in a message and the file dialog
// comes back. The second queued answer, which is not accepted, ends the Open.
TEST_F(Frame, OpenOfAFileThatIsNoConfigurationKeepsTheCurrentOne) {
  StartOnFile();
  std::string title = Title();
  ChooseFile(Write("BAD.CFG", "garbage"));
  dialogs.Press("ERROR_DLG", 1);
  frame->Command(24332)->trigger();
  EXPECT_EQ(dialogs.Errors(), (Names{"Invalid Configuration file format."}));
  EXPECT_EQ(Title(), title);
  EXPECT_TRUE(app->Loaded());
  EXPECT_EQ(Items(Page("TAliasPanel")), (Names{"MyData"}));
  // A missing name is told and the dialog comes again; Cancel ends it.
  ui->files.push_back({true, (root.path() / "GONE.CFG").string(), 1});
  ui->files.push_back({false, "", 1});
  ui->answers.push_back(ui::Answer::Ok);
  frame->Command(24332)->trigger();
  ASSERT_EQ(ui->MessageTexts().size(), 1u);
  EXPECT_NE(ui->MessageTexts()[0].find("File not found."), std::string::npos);
  EXPECT_EQ(Title(), title);
}

// Each code's error box shows its message, and Help in the box asks for the code's context without
// closing it. The first cases check that 0 and 99 share the first row. The table then covers every
// code, using F1 instead of Help, and shows that codes outside it (8, 31, 46, -1) get the first
// row's message and context 26.
TEST_F(Frame, ErrorDialogShowsEachCodesMessageAndHelpTopic) {
  StartOnFile();
  struct Case {
    int code;
    const char* message;
    uint32_t context;
  } cases[] = {{99, "Error initializing database engine.", 26},
               {0, "Error initializing database engine.", 26},
               {11, "SHARE.EXE must be loaded to initialize with database engine with Local Share set to TRUE.", 27},
               {4, "Could not modify the VTX configuration file.", 31},
               {26, "Invalid alias name.  Please enter a valid name.", 43},
               {38, "File was not merged.", 51},
               {41, "Your ODBC Driver Manager is not up-to-date.  VTX requires Version 2 or greater of ODBC.", 54},
               {45, "You have the maximum number of drivers defined.", 55}};
  for (const Case& c : cases) {
    dialogs.Expect("ERROR_DLG", [](QDialog& d) {
      // Click returns 0 while the box stays open, so the second click, OK, is the one that ends
      // it.
      EXPECT_EQ(DialogScript::Click(d, 380), 0);  // Help leaves it open
      return DialogScript::Click(d, 1);
    });
    ui->calls.clear();
    ReportCfgError(c.code);
    EXPECT_EQ(dialogs.Errors().back(), c.message) << c.code;
    ASSERT_EQ(Helps().size(), 1u);
    EXPECT_EQ(Helps()[0]->context, c.context) << c.code;
  }
  // Every code of the table: its own message and its own topic; a code
  // outside it shows the first row's.
  const Case table[] = {
      {0, "Error initializing database engine.", 26},
      {11, "SHARE.EXE must be loaded to initialize with database engine with Local Share set to TRUE.", 27},
      {1, "Error loading specified resource.", 28},
      {2, "Error allocating memory.", 29},
      {3, "Could not open the VTX configuration file.", 30},
      {4, "Could not modify the VTX configuration file.", 31},
      {5, "The minimum buffer size must be a number between 32 and 65535.", 32},
      {6, "The maximum buffer size must be a number between 32 and 65535.", 33},
      {7, "The minimum buffer size must not be greater than the maximum buffer size.", 34},
      {10, "The network control file directory must be a valid directory name.", 35},
      {15, "Not enough memory to run VTXCFG.EXE.", 36},
      {16, "The decimal separator and the thousands separator have been set to the same character.", 37},
      {17, "Could not load Language Driver DLL.", 38},
      {18, "System configuration file not found.", 39},
      {19, "Invalid Configuration file format.", 40},
      {20, "Configuration file is read-only.", 41},
      {25, "Error writing file.", 42},
      {26, "Invalid alias name.  Please enter a valid name.", 43},
      {27, "Duplicate alias name.  Please enter a new name.", 44},
      {28, "Invalid driver name.  Please enter a valid name.", 45},
      {29, "Duplicate driver name.  Please enter a new name.", 46},
      {30, "ODBC is not installed. You cannot add a driver.", 47},
      {35, "Please select an ODBC driver name.", 48},
      {36, "Please select an ODBC data source name.", 49},
      {37, "You can delete only ODBC drivers.", 50},
      {38, "File was not merged.", 51},
      {39, "An error occurred while loading ODBC.", 52},
      {40, "ODBC is corrupt or not installed correctly.", 53},
      {41, "Your ODBC Driver Manager is not up-to-date.  VTX requires Version 2 or greater of ODBC.", 54},
      {45, "You have the maximum number of drivers defined.", 55},
      {8, "Error initializing database engine.", 26},
      {31, "Error initializing database engine.", 26},
      {46, "Error initializing database engine.", 26},
      {-1, "Error initializing database engine.", 26}};
  for (const Case& c : table) {
    dialogs.Expect("ERROR_DLG", [](QDialog& d) {
      QTest::keyClick(&d, Qt::Key_F1);
      return DialogScript::Click(d, 1);
    });
    ui->calls.clear();
    ReportCfgError(c.code);
    EXPECT_EQ(dialogs.Errors().back(), c.message) << c.code;
    ASSERT_EQ(Helps().size(), 1u) << c.code;
    EXPECT_EQ(Helps()[0]->context, c.context) << c.code;
  }
}

// Closing with an unsaved change asks with Yes, No and Cancel, and Cancel keeps the window open.
// Yes with the file's folder gone makes the save fail; the failure is reported, and the window and
// the modified flag stay. Yes with the folder back writes the change, closes the window and tells
// the help viewer to quit.
TEST_F(Frame, ExitWithAChangeAsksAndKeepsRunningOnCancelOrAFailedSave) {
  fs::path dir = root.path() / "CFGDIR";
  fs::create_directories(dir);
  TempRoot::WriteFile(dir / "MY.CFG", kConfig);
  SetEngineValue("CONFIGFILE01", Ansi(dir / "MY.CFG"));
  Start();
  ASSERT_EQ(app->FileName(), Ansi(dir / "MY.CFG"));
  frame->show();
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);

  dialogs.Press("EXITWARN_DLG", 2);
  EXPECT_FALSE(frame->close());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(dialogs.shown[0].caption, " Close Configuration File");
  EXPECT_EQ(dialogs.shown[0].buttons, (Names{"&Yes", "&No", "Cancel"}));

  // The file's folder is gone: the save fails, and the program stays.
  fs::remove_all(dir);
  dialogs.Press("EXITWARN_DLG", 1);
  dialogs.Press("ERROR_DLG", 1);
  EXPECT_FALSE(frame->close());
  EXPECT_EQ(dialogs.Errors(), (Names{"Could not modify the VTX configuration file."}));
  EXPECT_TRUE(IsConfigModified());

  fs::create_directories(dir);
  dialogs.Press("EXITWARN_DLG", 1);
  EXPECT_TRUE(frame->close());
  EXPECT_NE(TempRoot::ReadFile(dir / "MY.CFG").find("LOCAL SHARE=TRUE"), std::string::npos);
  EXPECT_EQ(Helps().back()->command, ui::HelpCommand::Quit);
}

// Answering 7 (No) closes without writing, so the system file keeps its bytes.
TEST_F(Frame, ExitAnsweredNoLeavesTheFileAsItWas) {
  StartOnFile();
  SetEngineValue("CONFIGFILE01", systemFile);
  std::string before = TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG");
  ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);
  dialogs.Press("EXITWARN_DLG", 7);
  EXPECT_TRUE(frame->close());
  EXPECT_EQ(TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG"), before);
}

// In the new alias dialog, the type list starts with STANDARD and leaves out DBASE, and names take
// at most 31 characters. A name with a space or a hyphen is invalid, and MYDATA duplicates MyData
// whatever the case. Each error box leaves the dialog open for another try. A STANDARD alias,
// saved and read back, gets the engine's default driver as DEFAULT DRIVER.
TEST_F(Frame, NewAliasRefusesBadAndDuplicateNamesAndAStandardAliasGetsTheDefaultDriver) {
  StartOnFile();
  SetEngineValue("CONFIGFILE01", systemFile);
  TListPanel* aliases = Page("TAliasPanel");
  frame->Command(24344)->trigger();
  auto typeAndOk = [](const char* name) {
    return [name](QDialog& d) {
      d.findChild<QLineEdit*>("371")->setText(name);
      return DialogScript::Click(d, 1);
    };
  };
  dialogs.Expect("NEWALIAS_DLG", [&](QDialog& d) {
    auto* type = d.findChild<QComboBox*>("372");
    Names types;
    for (int i = 0; i < type->count(); ++i) types.push_back(type->itemText(i).toStdString());
    EXPECT_EQ(types.front(), "STANDARD");
    EXPECT_EQ(std::count(types.begin(), types.end(), "DBASE"), 0);
    EXPECT_EQ(d.findChild<QLineEdit*>("371")->maxLength(), 31);
    // Click returns nonzero only if the dialog closed, which would mean a bad name was accepted,
    // so the script stops there.
    for (const char* bad : {"my data", "my-data", "MYDATA"})
      if (typeAndOk(bad)(d) != 0) return d.result();
    type->setCurrentText("STANDARD");
    return typeAndOk("my_data1")(d);
  });
  dialogs.Press("ERROR_DLG", 1);
  dialogs.Press("ERROR_DLG", 1);
  dialogs.Press("ERROR_DLG", 1);
  aliases->NewButton()->click();
  EXPECT_EQ(dialogs.Errors(), (Names{"Invalid alias name.  Please enter a valid name.",
                                     "Invalid alias name.  Please enter a valid name.",
                                     "Duplicate alias name.  Please enter a new name."}));
  EXPECT_EQ(Items(aliases), (Names{"MyData", "my_data1"}));
  EXPECT_EQ(aliases->SelectedName(), "my_data1");
  SavePicture(frame, "aliases");

  // Saves and then opens the same file, so the checks below read what was written rather than the
  // list in memory.
  frame->Command(24333)->trigger();
  ChooseFile(systemFile);
  frame->Command(24332)->trigger();
  EXPECT_EQ(Entry("\\DATABASES\\my_data1\\DB INFO", "DEFAULT DRIVER"), "TESSALY");
  EXPECT_EQ(Entry("\\DATABASES\\my_data1\\DB INFO", "TYPE"), "STANDARD");

  // Delete: No keeps it, Yes takes it away.
  Choose(aliases, "my_data1");
  dialogs.Press("DELALIASWARN_DLG", 2);
  aliases->DeleteButton()->click();
  EXPECT_EQ(Items(aliases), (Names{"MyData", "my_data1"}));
  Choose(aliases, "my_data1");
  dialogs.Press("DELALIASWARN_DLG", 1);
  aliases->DeleteButton()->click();
  EXPECT_EQ(Items(aliases), (Names{"MyData"}));
  EXPECT_EQ(dialogs.shown.back().texts, (Names{"Are you sure you want to delete this Alias?"}));
}

// Deleting a non-ODBC driver is refused without touching the list. With the driver count set to
// 34, New reports that no more drivers fit, and only the error box is shown.
TEST_F(Frame, OnlyOdbcDriversCanBeDeleted) {
  StartOnFile();
  TListPanel* drivers = Page("TDriverPanel");
  Choose(drivers, "DBASE");
  dialogs.Press("ERROR_DLG", 1);
  drivers->DeleteButton()->click();
  EXPECT_EQ(dialogs.Errors(), (Names{"You can delete only ODBC drivers."}));
  EXPECT_FALSE(IsConfigModified());
  // With 34 drivers a new one has no room left.
  DriverNames().count = 34;
  dialogs.Press("ERROR_DLG", 1);
  drivers->NewButton()->click();
  EXPECT_EQ(dialogs.Errors().back(), "You have the maximum number of drivers defined.");
}

// The new ODBC driver dialog reads driver and data source names from the ini files written under
// the temp root. It refuses an empty name and a missing driver choice, each with an error box, and
// picking the driver fills in its data source. The driver is added with the prefix ODBC_, and its
// INIT and DB OPEN rows are written on save. A later name differing only in case is refused.
TEST_F(Frame, AnOdbcDriverIsAddedFromUnixOdbcsDriversAndDataSources) {
  OdbcIni ini(root.path() / "odbc", "[Stashwell Test Driver]\nDriver=/nonexistent/libtestdrv.so\n",
              "[TestData]\nDriver=Stashwell Test Driver\n");
  StartOnFile();
  SetEngineValue("CONFIGFILE01", systemFile);
  TListPanel* drivers = Page("TDriverPanel");
  dialogs.Expect("NEWDRIVER_DLG", [](QDialog& d) {
    auto& dlg = static_cast<TNewDriver&>(d);
    // The name typed has at most 26 characters; the list shows it with ODBC_ in front, as ODBC_Y.
    EXPECT_EQ(dlg.NameEdit()->maxLength(), 26);
    EXPECT_EQ(dlg.DriverCombo()->count(), 1);
    EXPECT_EQ(dlg.DriverCombo()->itemText(0).toStdString(), "Stashwell Test Driver");
    EXPECT_EQ(DialogScript::Click(d, 1), 0);  // no name
    dlg.NameEdit()->setText("Y");
    EXPECT_EQ(DialogScript::Click(d, 1), 0);  // no ODBC driver
    dlg.DriverCombo()->setCurrentIndex(0);
    EXPECT_EQ(dlg.DataSourceCombo()->currentText().toStdString(), "TestData");
    return DialogScript::Click(d, 1);
  });
  dialogs.Press("ERROR_DLG", 1);
  dialogs.Press("ERROR_DLG", 1);
  drivers->NewButton()->click();
  EXPECT_EQ(dialogs.Errors(), (Names{"Invalid driver name.  Please enter a valid name.",
                                     "Please select an ODBC driver name."}));
  EXPECT_EQ(Items(drivers).back(), "ODBC_Y");

  // Saves and reopens, so the rows below are read back from the file.
  frame->Command(24333)->trigger();
  ChooseFile(systemFile);
  frame->Command(24332)->trigger();
  std::vector<std::pair<std::string, std::string>> init, open;
  for (int n = 0; const ConfigEntry* e = GetNodeEntry("\\DRIVERS\\ODBC_Y\\INIT", n); ++n)
    init.emplace_back(e->name, e->value);
  for (int n = 0; const ConfigEntry* e = GetNodeEntry("\\DRIVERS\\ODBC_Y\\DB OPEN", n); ++n)
    open.emplace_back(e->name, e->value);
  // The rows of a new ODBC driver, in order, with the choices of the dialog.
  EXPECT_EQ(init, vtxcfg_test::NewOdbcInitRows("Stashwell Test Driver"));
  EXPECT_EQ(open, vtxcfg_test::NewOdbcOpenRows("TestData"));

  // The name is in use now, in any letter case.
  dialogs.Expect("NEWDRIVER_DLG", [](QDialog& d) {
    auto& dlg = static_cast<TNewDriver&>(d);
    dlg.NameEdit()->setText("y");
    dlg.DriverCombo()->setCurrentIndex(0);
    // The first OK is refused as a duplicate and leaves the dialog open; answer 2 then cancels it.
    DialogScript::Click(d, 1);
    return DialogScript::Click(d, 2);
  });
  dialogs.Press("ERROR_DLG", 1);
  drivers->NewButton()->click();
  EXPECT_EQ(dialogs.Errors().back(), "Duplicate driver name.  Please enter a new name.");

  // Deleting an ODBC driver removes it from the list, and DriverNames().count follows the list's
  // size.
  Choose(drivers, "ODBC_Y");
  dialogs.Press("DELDRIVERWARN_DLG", 1);
  drivers->DeleteButton()->click();
  Names left = Items(drivers);
  EXPECT_EQ(std::count(left.begin(), left.end(), "ODBC_Y"), 0);
  EXPECT_EQ(DriverNames().count, static_cast<int>(left.size()));
}

// Adding a driver first checks the ODBC manager library set for testing. A library that can't be
// loaded, and one with nothing in it, are reported as corrupt. The v1 library is reported as too
// old while the conduit file lies in a DLLPATH folder. With no conduit on DLLPATH, the same v1
// library lets the dialog open.
TEST_F(Frame, TheOdbcManagersOwnVersionDecidesWhetherADriverCanBeAdded) {
  StartOnFile();
  // The engine is loaded; DLLPATH now only says where the ODBC conduit lies.
  const fs::path conduitDir = root.path() / "conduit";
  // An empty file is enough; its contents are never read here.
  TempRoot::WriteFile(conduitDir / "OXODBC01.DLL", "");
  const fs::path noConduitDir = root.path() / "none";
  fs::create_directories(noConduitDir);
  const std::string corrupt = "ODBC is corrupt or not installed correctly.";
  struct Case {
    std::string library;
    fs::path dllPath;
    std::string error;  // "": the dialog opens
  } cases[] = {
      {"libstashwell-no-odbc.so.2", conduitDir, corrupt},
      {(BinDir() / "libodbc_standin_empty.so").string(), conduitDir, corrupt},
      {(BinDir() / "libodbc_standin_v1.so").string(), conduitDir,
       "Your ODBC Driver Manager is not up-to-date.  VTX requires Version 2 or greater of ODBC."},
      {(BinDir() / "libodbc_standin_v1.so").string(), noConduitDir, ""},
  };
  for (const Case& c : cases) {
    SetOdbcLibraryForTesting(c.library);
    // DLLPATH lists two folders separated by a semicolon; the second does not exist.
    SetEngineValue("DLLPATH", Ansi(c.dllPath) + ";" + Ansi(root.path() / "gone"));
    dialogs.shown.clear();
    if (c.error.empty())
      dialogs.Press("NEWDRIVER_DLG", 2);
    else
      dialogs.Press("ERROR_DLG", 1);
    Page("TDriverPanel")->NewButton()->click();
    EXPECT_EQ(dialogs.Errors(), c.error.empty() ? Names{} : Names{c.error}) << c.library;
    EXPECT_EQ(dialogs.Names(), Names{c.error.empty() ? "NEWDRIVER_DLG" : "ERROR_DLG"}) << c.library;
  }
}

// Each dialog shows its caption and, on F1, asks for its own context. Where it has a Help button
// (380), the button asks again and leaves the dialog open with result 0.
TEST_F(Frame, EveryDialogOpensItsOwnHelpTopicOnF1) {
  struct Case {
    std::function<std::unique_ptr<TCfgDialog>()> make;
    const char* caption;
    uint32_t context;
  } cases[] = {
      {[] { return std::make_unique<TWarningDlg>(nullptr); }, " Close Configuration File", 17},
      {[] { return std::make_unique<TDeleteAliasWarningDlg>(nullptr); }, "Delete Alias", 19},
      {[] { return std::make_unique<TNewAlias>(nullptr); }, "Add New Alias", 20},
      {[] { return std::make_unique<TWinIniDlg>(nullptr); }, "Non-system Configuration File", 21},
      {[] { return std::make_unique<TNewDriver>(nullptr); }, "Add ODBC Driver", 24},
      {[] { return std::make_unique<TDeleteDriverWarningDlg>(nullptr); }, "Delete Driver", 25},
      {[] { return std::make_unique<TOverwriteWarningDlg>(nullptr); }, "Overwrite Existing File", 56},
      {[] { return std::make_unique<TMergeWarningDlg>(nullptr); }, "Merge Configuration Files", 59},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TCfgDialog> dialog = c.make();
    ui->calls.clear();
    QTest::keyClick(dialog.get(), Qt::Key_F1);
    EXPECT_EQ(dialog->windowTitle().toStdString(), c.caption);
    ASSERT_EQ(Helps().size(), 1u) << c.caption;
    EXPECT_EQ(Helps()[0]->context, c.context) << c.caption;
    if (QPushButton* help = dialog->Button(380)) {
      help->click();
      EXPECT_EQ(Helps().size(), 2u) << c.caption;
      EXPECT_EQ(dialog->result(), 0) << c.caption;  // Help does not close it
    }
  }
}

// Runs `body` in a forked child as an ordinary user: uid and gid 65534 when
// the tests run as root, so that read-only files and a Registry folder the
// user does not own refuse it as they refuse any user. The child's failures
// fail the test. The build folder may lie where only root may go (a clone
// in a private folder): the child puts its pictures in a folder of its own
// under the test root, and they are copied to the others afterwards.
void AsOrdinaryUser(const TempRoot& root, const std::function<void()>& body) {
  // The child inherits this process's test state, so an earlier failure would make it exit with 1.
  // Asserting that there is none keeps the child's exit status about body alone.
  ASSERT_FALSE(::testing::Test::HasFailure());
  const fs::path shots = root.path() / "user-shots";
  fs::create_directories(shots);
  // Owner-all with read and execute for the rest lets uid 65534 pass through the root to folders
  // of its own.
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  if (geteuid() == 0) {
    // The child's pictures folder has to belong to the user the child becomes.
    ASSERT_EQ(chown(shots.c_str(), 65534, 65534), 0);
  }
  // Output still in a buffer at the fork would be written twice, once by each process.
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // setgroups and setgid run before setuid, because once setuid drops root the process may no
    // longer change its groups. Any failure ends the child with 3. Without root, the child keeps
    // the current user.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    // Makes ShotPath in the child point into the child's own folder.
    setenv("STASHWELL_SHOT_DIR", shots.c_str(), 1);
    body();
    std::fflush(nullptr);
    // _exit skips atexit handlers and gtest's end of run in the child, so only the parent reports;
    // the exit status carries the result.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  // An exit code of 3, or a signal, shows up here as a failure of the parent's test.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the ordinary user's run ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the ordinary user's run failed (above)";
  // Pictures are copied back into the usual folder, replacing any file of the same name.
  for (const auto& shot : fs::directory_iterator(shots))
    fs::copy_file(shot.path(), testing_support::ShotPath(shot.path().filename().string()),
                  fs::copy_options::overwrite_existing);
}

// A folder of the ordinary user's own under the test root, which the user
// may pass through.
fs::path UserFolder(const TempRoot& root) {
  fs::path dir = root.path() / "user";
  fs::create_directories(dir);
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  if (geteuid() == 0) {
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  }
  return dir;
}

// Takes the write bits off a file or folder for the ordinary user of
// AsOrdinaryUser, whoever runs the tests (root's files already refuse uid
// 65534; the tests' own user needs the bits off), and puts them back.
class NotWritable {
 public:
  // Permissions are read before the write bits come off and are restored exactly in the
  // destructor. The object therefore has to outlive every use of the path as unwritable, here the
  // whole AsOrdinaryUser run.
  explicit NotWritable(fs::path path) : path_(std::move(path)), before_(fs::status(path_).permissions()) {
    fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  ~NotWritable() { fs::permissions(path_, before_); }
  NotWritable(const NotWritable&) = delete;
  NotWritable& operator=(const NotWritable&) = delete;

 private:
  fs::path path_;
  fs::perms before_;
};

// Save As to a new file while the registry and its folder refuse the user. Yes to the registry
// question fails and is reported in an error box with OK and Help. The file is still written,
// becomes the current file and clears the modified flag. HKLM.reg keeps every byte, and
// CONFIGFILE01 still names the system file.
TEST_F(Frame, ARegistryTheUserMayNotWriteIsToldAndTheFileIsSavedAnyway) {
  StartOnFile();
  SetEngineValue("CONFIGFILE01", systemFile);
  const fs::path registry = platform::RegistryDir() / "HKLM.reg";
  const std::string registryBefore = TempRoot::ReadFile(registry);
  ASSERT_FALSE(registryBefore.empty());
  const fs::path saved = UserFolder(root) / "NEW.CFG";
  // HKLM.reg and its folder refuse the user in every run: root's files
  // refuse uid 65534, and the bits come off for a user running the tests.
  NotWritable folder(platform::RegistryDir());
  NotWritable file(registry);
  AsOrdinaryUser(root, [&] {
    // Checks in the child that the user really is refused, so a run that could write the registry
    // fails here instead of passing unnoticed.
    ASSERT_NE(access(registry.c_str(), W_OK), 0) << "the Registry is writable by the user";
    ASSERT_NE(access(platform::RegistryDir().c_str(), W_OK), 0) << "the Registry folder is writable by the user";
    ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);
    ChooseFile(Ansi(saved));
    dialogs.Press("INIWARN_DLG", 1);
    dialogs.Press("ERROR_DLG", 1);
    frame->Command(24334)->trigger();
    ASSERT_EQ(dialogs.Names(), (Names{"INIWARN_DLG", "ERROR_DLG"}));
    EXPECT_EQ(dialogs.shown[1].caption, "VTXCFG Error");
    EXPECT_EQ(dialogs.shown[1].buttons, (Names{"OK", "&Help"}));
    EXPECT_EQ(dialogs.Errors(),
              Names{"Could not update the Registry. The next start will use the previous configuration file."});
    EXPECT_EQ(app->FileName(), Ansi(saved));
    EXPECT_FALSE(IsConfigModified());
  });
  EXPECT_EQ(TempRoot::ReadFile(registry), registryBefore);
  EXPECT_EQ(EngineValue("CONFIGFILE01"), systemFile);
  EXPECT_NE(TempRoot::ReadFile(saved).find("LOCAL SHARE=TRUE"), std::string::npos);
}

// A file owned by the user with only read bits. Open reports it and loads it read-only, and Save
// and Merge report it without opening a file dialog. Save As onto it reports it again. Errors
// accumulate in dialogs, so the counts grow to 1, 3 and 4. The file keeps its bytes inside and
// outside the child, and no .~sw- copy is left.
TEST_F(Frame, AReadOnlyFileIsToldOnOpenSaveMergeAndSaveAsAndKeepsEveryByte) {
  StartOnFile();
  SetEngineValue("CONFIGFILE01", systemFile);
  const fs::path dir = UserFolder(root);
  const fs::path readOnly = dir / "LOCKED.CFG";
  TempRoot::WriteFile(readOnly, kConfig);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(readOnly.c_str(), 65534, 65534), 0);
  }
  // Read bits only, so even its owner, the child's user, may not write it.
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string systemBefore = TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG");
  const std::string kReadOnly = "Configuration file is read-only.";
  AsOrdinaryUser(root, [&] {
    // Open: told, and loaded read-only.
    ChooseFile(Ansi(readOnly));
    dialogs.Press("ERROR_DLG", 1);
    frame->Command(24332)->trigger();
    EXPECT_EQ(dialogs.Errors(), Names{kReadOnly});
    EXPECT_TRUE(app->Loaded());
    EXPECT_TRUE(app->ReadOnly());
    EXPECT_EQ(app->FileName(), Ansi(readOnly));
    EXPECT_EQ(Items(Page("TAliasPanel")), (Names{"MyData"}));
    ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);

    // Save, and Merge without a file dialog.
    dialogs.Press("ERROR_DLG", 1);
    frame->Command(24333)->trigger();
    ui->calls.clear();
    dialogs.Press("ERROR_DLG", 1);
    frame->Command(24335)->trigger();
    for (const auto& call : ui->calls) EXPECT_NE(call.kind, ui::ScriptedUi::Call::kFile) << call.file.title;
    EXPECT_EQ(dialogs.Errors(), Names(3, kReadOnly));

    // Save As onto it, from the system file the user may not write either.
    ChooseFile(Ansi(readOnly));
    dialogs.Press("ERROR_DLG", 1);
    frame->Command(24334)->trigger();
    EXPECT_EQ(dialogs.Errors(), Names(4, kReadOnly));
    EXPECT_EQ(dialogs.Names(), Names(4, "ERROR_DLG"));
    EXPECT_EQ(TempRoot::ReadFile(readOnly), kConfig);
  });
  EXPECT_EQ(TempRoot::ReadFile(readOnly), kConfig);
  EXPECT_EQ(TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG"), systemBefore);
  EXPECT_FALSE(fs::exists(dir / ".~sw-LOCKED.CFG.new"));
}

// With every saving close failing, Save, Save As to a new name, Save As over a file and Merge each
// show one error box. The registry, the system file and the current file name stay as they were.
// Another file is registered, so each save asks the registry question, answered Yes. That Yes
// leaves the registry untouched when the write fails.
TEST_F(Frame, AFailedWriteAtSaveSaveAsAndMergeLeavesTheRegistryAsItWas) {
  StartOnFile();
  FaultyEngine engine;
  // Registered is another file: every save asks, and is answered Yes.
  const std::string other = Write("OTHER.CFG", kConfig);
  SetEngineValue("CONFIGFILE01", other);
  const fs::path registry = platform::RegistryDir() / "HKLM.reg";
  const std::string registryBefore = TempRoot::ReadFile(registry);
  const std::string systemBefore = TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG");
  const std::string kNotModified = "Could not modify the VTX configuration file.";
  const std::string there = "ORBEX32 CONFIGURATION 1\r\n[\\DATABASES\\THERE\\DB INFO]\r\nTYPE=STANDARD\r\n";
  Write("THERE.CFG", there);
  struct Case {
    const char* what;
    int command;
    std::function<void()> script;
    std::string error;
  } cases[] = {
      {"Save", 24333, [&] { dialogs.Press("INIWARN_DLG", 1); }, kNotModified},
      {"Save As", 24334,
       [&] {
         ChooseFile(Ansi(root.path() / "NEW.CFG"));
         dialogs.Press("INIWARN_DLG", 1);
       },
       kNotModified},
      {"Save As over a file", 24334,
       [&] {
         ChooseFile(Ansi(root.path() / "THERE.CFG"));
         dialogs.Press("OVERWRITEWARN_DLG", 1);
         dialogs.Press("INIWARN_DLG", 1);
       },
       kNotModified},
      {"Merge", 24335,
       [&] {
         ChooseFile(other);
         dialogs.Press("MERGEWARN_DLG", 1);
         dialogs.Press("EXITWARN_DLG", 7);  // the change is given up for the merge
         dialogs.Press("INIWARN_DLG", 1);
       },
       "File was not merged."},
  };
  for (const Case& c : cases) {
    // After the first case the value is already TRUE, so this call changes nothing. The modified
    // flag checked next holds only because each failed save left it set.
    SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE");  // still TRUE after a failed save
    ASSERT_TRUE(IsConfigModified()) << c.what;
    dialogs.shown.clear();
    engine.failWrites = true;
    c.script();
    dialogs.Press("ERROR_DLG", 1);
    frame->Command(c.command)->trigger();
    engine.failWrites = false;
    EXPECT_EQ(dialogs.Errors(), Names{c.error}) << c.what;
    EXPECT_EQ(TempRoot::ReadFile(registry), registryBefore) << c.what;
    EXPECT_EQ(TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG"), systemBefore) << c.what;
    EXPECT_EQ(app->FileName(), systemFile) << c.what;
  }
  // A failed Save As leaves its target as it was, or absent.
  EXPECT_FALSE(fs::exists(root.path() / "NEW.CFG"));
  EXPECT_EQ(TempRoot::ReadFile(root.path() / "THERE.CFG"), there);
  EXPECT_FALSE(fs::exists(root.path() / ".~sw-NEW.CFG.new"));
  EXPECT_FALSE(fs::exists(root.path() / ".~sw-THERE.CFG.new"));
  // The same Save written: now the file is registered.
  dialogs.Press("INIWARN_DLG", 1);
  frame->Command(24333)->trigger();
  EXPECT_EQ(EngineValue("CONFIGFILE01"), systemFile);
}

// The registry is made the user's, and a folder under the root is made unwritable. Save As into
// that folder fails with the modify error and changes neither the registry, the current file nor
// the modified flag. Save As into the user's own folder asks the registry question, Yes registers
// the new file, and the name stays registered after the child ends.
TEST_F(Frame, SaveAsIntoAFolderTheUserMayNotWriteRegistersNothingAndIntoTheirOwnRegistersTheFile) {
  StartOnFile();
  SetEngineValue("CONFIGFILE01", systemFile);
  const fs::path registry = platform::RegistryDir() / "HKLM.reg";
  const std::string registryBefore = TempRoot::ReadFile(registry);
  const fs::path mine = UserFolder(root);
  // The user may write the Registry (it is theirs), not the folder "locked".
  if (geteuid() == 0) {
    ASSERT_EQ(chown(platform::RegistryDir().c_str(), 65534, 65534), 0);
    for (const auto& file : fs::directory_iterator(platform::RegistryDir()))  // the hive and its lock
      ASSERT_EQ(chown(file.path().c_str(), 65534, 65534), 0) << file.path();
  }
  const fs::path locked = root.path() / "locked";
  fs::create_directories(locked);
  NotWritable lockedFolder(locked);
  AsOrdinaryUser(root, [&] {
    ASSERT_EQ(access(registry.c_str(), W_OK), 0) << "the user may not write the Registry";
    ASSERT_NE(access(locked.c_str(), W_OK), 0) << "the user may write the folder";
    ASSERT_EQ(SetEntryValue("\\SYSTEM\\INIT", "LOCAL SHARE", "TRUE"), 0);
    ChooseFile(Ansi(locked / "NEW.CFG"));
    dialogs.Press("INIWARN_DLG", 1);
    dialogs.Press("ERROR_DLG", 1);
    frame->Command(24334)->trigger();
    EXPECT_EQ(dialogs.Errors().back(), "Could not modify the VTX configuration file.");
    EXPECT_EQ(TempRoot::ReadFile(registry), registryBefore);
    EXPECT_EQ(app->FileName(), systemFile);
    EXPECT_TRUE(IsConfigModified());

    dialogs.shown.clear();
    ChooseFile(Ansi(mine / "NEW.CFG"));
    dialogs.Press("INIWARN_DLG", 1);
    frame->Command(24334)->trigger();
    EXPECT_EQ(dialogs.Names(), Names{"INIWARN_DLG"});
    EXPECT_EQ(EngineValue("CONFIGFILE01"), Ansi(mine / "NEW.CFG"));
    EXPECT_EQ(app->FileName(), Ansi(mine / "NEW.CFG"));
  });
  EXPECT_FALSE(fs::exists(locked / "NEW.CFG"));
  EXPECT_NE(TempRoot::ReadFile(mine / "NEW.CFG").find("LOCAL SHARE=TRUE"), std::string::npos);
  EXPECT_EQ(EngineValue("CONFIGFILE01"), Ansi(mine / "NEW.CFG"));
}

// The current directory for the life of the object.
class InDirectory {
 public:
  // Changes the current directory on construction and returns to the earlier one on destruction.
  // An assertion that ends the test early therefore still restores it.
  explicit InDirectory(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path before_;
};

// Which file the program opens at start, depending on what the registry names. A bare name is
// taken from the current directory, in the letter case given. An empty or missing entry falls back
// to the system directory's ORBEX.CFG, even with an ORBEX.CFG in the current directory. Each case
// starts the program afresh and closes it at the end.
TEST_F(Frame, TheFileShownIsTheFileTheEngineLoaded) {
  auto config = [](const char* alias) {
    return "ORBEX32 CONFIGURATION 1\r\n[\\DATABASES\\" + std::string(alias) + "\\DB INFO]\r\nTYPE=STANDARD\r\n";
  };
  const fs::path here = root.path() / "here";
  TempRoot::WriteFile(here / "MY.CFG", config("Mine"));
  TempRoot::WriteFile(here / "ORBEX.CFG", config("Here"));
  TempRoot::WriteFile(platform::SystemDir() / "ORBEX.CFG", config("System"));
  InDirectory cd(here);
  struct Case {
    const char* registered;
    std::string file;
    Names aliases;
  } cases[] = {
      // A bare name counts from the current directory, as the engine maps it.
      {"MY.CFG", "MY.CFG", {"Mine"}},
      {"my.cfg", "my.cfg", {"Mine"}},
      // Nothing registered: the system directory's file, not the current one's.
      {"", systemFile, {"System"}},
      // A registered file that is missing falls back to the system directory's.
      {"GONE.CFG", systemFile, {"System"}},
  };
  for (const Case& c : cases) {
    SetEngineValue("CONFIGFILE01", c.registered);
    Start();
    EXPECT_EQ(app->FileName(), c.file) << c.registered;
    const std::string title = Title();
    // The name as the title shows it, in upper case: my.cfg appears as MY.CFG.
    const std::string name = platform::AnsiUpper(fs::path(c.file).filename().string());
    // The title ends in the file's name (a long path shows only the name).
    ASSERT_GT(title.size(), name.size()) << title;
    EXPECT_EQ(title.substr(title.size() - name.size()), name) << title;
    // The character before the name must be a space or a slash, so the title ends in the whole
    // name and not in a longer name with the same ending.
    EXPECT_NE(std::string(" /").find(title[title.size() - name.size() - 1]), std::string::npos) << title;
    EXPECT_EQ(Items(Page("TAliasPanel")), c.aliases) << c.registered;
    app.reset();
  }
}

// An Open whose records can't be read reports an invalid format and leaves the program with no
// file: not loaded, with an empty name, an empty title suffix and no aliases. Save, Save As and
// Merge then do nothing and write nothing. A later Open that reads loads the file normally.
TEST_F(Frame, AnOpenWhoseReadFailsLeavesNoFileAndNothingToSave) {
  StartOnFile();
  SetEngineValue("CONFIGFILE01", systemFile);
  FaultyEngine engine;
  const std::string next = Write("NEXT.CFG", kConfig);
  const std::string systemBefore = TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG");
  ChooseFile(next);
  engine.failReads = true;  // the probe reads no parameters: it passes
  dialogs.Press("ERROR_DLG", 1);
  frame->Command(24332)->trigger();
  engine.failReads = false;
  EXPECT_EQ(dialogs.Errors(), Names{"Invalid Configuration file format."});
  EXPECT_FALSE(app->Loaded());
  EXPECT_EQ(app->FileName(), "");
  EXPECT_EQ(Title(), "VTX Configuration Utility - ");
  EXPECT_EQ(Items(Page("TAliasPanel")), Names{});
  SavePicture(frame, "failed-open");
  // Save, Save As and Merge do nothing: no dialog, no file written.
  ui->calls.clear();
  // With nothing loaded, the three commands make no UI call and show no dialog; the one dialog
  // recorded is the error box above.
  for (int command : {24333, 24334, 24335}) frame->Command(command)->trigger();
  EXPECT_TRUE(ui->calls.empty());
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(TempRoot::ReadFile(root.path() / "NEXT.CFG"), kConfig);
  EXPECT_EQ(TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG"), systemBefore);
  // An Open that reads loads again.
  ChooseFile(next);
  frame->Command(24332)->trigger();
  EXPECT_TRUE(app->Loaded());
  EXPECT_EQ(app->FileName(), next);
  EXPECT_EQ(Items(Page("TAliasPanel")), Names{"MyData"});
}

// Help as the desktop gives it: a page that is there opens, one that is not
// is missing. Every request is recorded.
class HelpPagesUi : public ui::ScriptedUi {
 public:
  // Records the request through the base class and then answers by what is on disk. Quit always
  // counts as opened; any other request opens when the page HelpPage maps it to is a regular file.
  ui::HelpResult Help(const ui::HelpRequest& request) override {
    ui::ScriptedUi::Help(request);
    if (request.command == ui::HelpCommand::Quit) return ui::HelpResult::Opened;
    return fs::is_regular_file(ui::HelpPage(request)) ? ui::HelpResult::Opened : ui::HelpResult::Missing;
  }
};

// Installs the help pages under the program folder, adds an ODBC driver and an alias using it, and
// asks for help every way the program offers. Each request for the utility's file must map to
// index.html, and its context must be an id in that page. Every context in the listed ranges must
// be asked for at least once. With the pages removed, each request gives one information box
// captioned Help. With no viewer for the page, the message says so instead.
TEST_F(Frame, EveryHelpContextIsATopicOfTheInstalledPagesAndAMissingPageIsTold) {
  ui = std::make_shared<HelpPagesUi>();
  ui::Install(ui);
  const fs::path installed = root.programDir() / "VTXCFG32";
  // The pages are copied into the program folder, where HelpPage looks for them.
  fs::copy(STASHWELL_VTXCFG_HELP_SOURCE, installed, fs::copy_options::recursive);
  StartOnFile();
  AddOdbcDriverNode("ODBC_LEDGER", "Ledger Driver", "Books");
  AddAliasNode("Books", "ODBC_LEDGER");
  frame->show();
  auto* drivers = Page("TDriverPanel");
  auto* aliases = Page("TAliasPanel");
  // Refill(true) is called after the nodes were added, so both pages list the new driver and
  // alias.
  drivers->Refill(true);
  aliases->Refill(true);

  // Every way to ask for help: F1 on each menu command, Help > Contents, F1
  // on each page (the list pages for each kind of their items), and Help in
  // every dialog and every error.
  auto walk = [&] {
    // F1 on each menu command in turn: the menu holding the command is found, popped up and the
    // item highlighted before the key is sent.
    for (int command : {24332, 24333, 24334, 24335, 24336, 24346, 24344, 24345, 24337, 24338, 24339, 24340}) {
      QAction* item = frame->Command(command);
      QMenu* menu = nullptr;
      for (QAction* top : frame->menuBar()->actions())
        if (top->menu()->actions().contains(item)) menu = top->menu();
      ASSERT_NE(menu, nullptr) << command;
      menu->popup(frame->mapToGlobal(QPoint(0, 0)));
      menu->setActiveAction(item);
      QTest::keyClick(menu, Qt::Key_F1);
    }
    frame->Command(24381)->trigger();
    // F1 on each of these pages, selected by tab id.
    for (int tab : {1075, 1076, 1080, 1081}) {
      frame->Client()->Notebook()->SelectPage(tab);
      QTest::keyClick(frame->Client()->Notebook()->CurrentPage(), Qt::Key_F1);
    }
    frame->Client()->Notebook()->SelectPage(1073);
    // F1 on the driver page with each kind of driver selected; ODBC_LEDGER is the ODBC one.
    for (const char* driver : {"TESSALY", "DBASE", "ASCIIDRV", "ODBC_LEDGER"}) {
      Choose(drivers, driver);
      QTest::keyClick(drivers, Qt::Key_F1);
    }
    frame->Client()->Notebook()->SelectPage(1072);
    // Help with no alias selected, then with the STANDARD alias, then with the ODBC one.
    aliases->List()->setCurrentRow(-1);
    aliases->HelpButton()->click();
    for (const char* alias : {"MyData", "Books"}) {
      Choose(aliases, alias);
      aliases->HelpButton()->click();
    }
    const std::vector<std::function<std::unique_ptr<TCfgDialog>()>> boxes = {
        [] { return std::make_unique<TWarningDlg>(nullptr); },
        [] { return std::make_unique<TDeleteAliasWarningDlg>(nullptr); },
        [] { return std::make_unique<TNewAlias>(nullptr); },
        [] { return std::make_unique<TWinIniDlg>(nullptr); },
        [] { return std::make_unique<TNewDriver>(nullptr); },
        [] { return std::make_unique<TDeleteDriverWarningDlg>(nullptr); },
        [] { return std::make_unique<TOverwriteWarningDlg>(nullptr); },
        [] { return std::make_unique<TMergeWarningDlg>(nullptr); },
    };
    for (const auto& make : boxes) {
      std::unique_ptr<TCfgDialog> box = make();
      if (QPushButton* help = box->Button(380))
        help->click();
      else
        QTest::keyClick(box.get(), Qt::Key_F1);  // " Close Configuration File" has no Help button
    }
    // Every code of the error table, with Help clicked and then OK.
    for (int code : {0, 11, 1, 2, 3, 4, 5, 6, 7, 10, 15, 16, 17, 18, 19, 20, 25, 26, 27, 28, 29, 30, 35, 36, 37, 38,
                     39, 40, 41, 45}) {
      dialogs.Expect("ERROR_DLG", [](QDialog& d) {
        DialogScript::Click(d, 380);
        return DialogScript::Click(d, 1);
      });
      ReportCfgError(code);
    }
  };

  const std::string index = (installed / "index.html").string();
  const std::string page = TempRoot::ReadFile(index);
  walk();
  std::set<uint32_t> contexts;
  int requests = 0;
  for (const auto& call : ui->calls) {
    // Only requests for the utility's own file are counted in requests, so the second walk can
    // expect that many messages.
    if (call.kind != ui::ScriptedUi::Call::kHelp || call.help.file != "VTXCFG32.HLP") continue;
    ++requests;
    EXPECT_EQ(ui::HelpPage(call.help), index);
    if (call.help.command == ui::HelpCommand::Finder) continue;
    ASSERT_EQ(call.help.command, ui::HelpCommand::Context);
    contexts.insert(call.help.context);
    EXPECT_NE(page.find("id=\"" + std::to_string(call.help.context) + "\""), std::string::npos)
        << "no topic " << call.help.context;
  }
  std::set<uint32_t> listed;
  // Contexts 2-6, 8-13, 17, 19-21, 24-56 and 58-60 must each have been requested by the walk.
  for (auto [from, to] : {std::pair{2, 6}, {8, 13}, {17, 17}, {19, 21}, {24, 56}, {58, 60}})
    for (int n = from; n <= to; ++n) listed.insert(static_cast<uint32_t>(n));
  for (uint32_t n : listed) EXPECT_TRUE(contexts.count(n)) << "context " << n << " was never asked for";
  EXPECT_TRUE(ui->MessageTexts().empty());

  // Without the pages each request says so, once, in a box of its own.
  fs::remove_all(installed);
  ui->calls.clear();
  // One Ok per expected message, since each missing page shows a box of its own.
  for (int i = 0; i < requests; ++i) ui->answers.push_back(ui::Answer::Ok);
  walk();
  const std::string told = "The help page is not installed (" + index + ").";
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>(static_cast<size_t>(requests), told));
  for (const auto& call : ui->calls)
    if (call.kind == ui::ScriptedUi::Call::kMessage) {
      EXPECT_EQ(call.message.caption, "Help");
      EXPECT_EQ(call.message.icon, ui::Icon::Information);
    }
  // A page that is there but that no program shows says that instead.
  ui->helpResult = ui::HelpResult::NotOpened;
  // A new plain ScriptedUi reports NotOpened for every page and answers the one message; Help
  // Contents then shows the no-viewer text. The fixture's UI is installed again afterwards.
  auto plain = std::make_shared<ui::ScriptedUi>();
  plain->helpResult = ui::HelpResult::NotOpened;
  plain->answers.push_back(ui::Answer::Ok);
  ui::Install(plain);
  frame->Command(24381)->trigger();
  EXPECT_EQ(plain->MessageTexts(), Names{"No program to show the help page " + index + " is set up."});
  ui::Install(ui);
}

// Alt+H opens the Help menu from the page with focus, and A there opens the About box. Alt+F,
// Alt+O and Alt+P open their own menus, each closed with Escape before the next.
TEST_F(Frame, AltHOpensTheHelpMenuWhoseAAboutShowsTheAboutBox) {
  StartOnFile();
  frame->show();
  frame->activateWindow();
  QApplication::processEvents();
  frame->Client()->Notebook()->SelectPage(1075);
  QWidget* page = frame->Client()->Notebook()->CurrentPage();
  EXPECT_EQ(Page("TAliasPanel")->HelpButton()->text().toStdString(), "Help");
  dialogs.Press("ABOUTBOX_DLG", 1);
  // Keys go to the focus widget when there is one, otherwise to the page, where a user's key press
  // would arrive.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_H, Qt::AltModifier);
  QMenu* help = frame->menuBar()->actions()[3]->menu();
  ASSERT_TRUE(help->isVisible());
  QTest::keyClick(help, Qt::Key_A);
  EXPECT_EQ(dialogs.Names(), Names{"ABOUTBOX_DLG"});
  EXPECT_EQ(dialogs.shown[0].caption, "About VTXCFG32");
  // The other menus keep their keys.
  for (auto [key, title] : {std::pair{Qt::Key_F, "&File"}, {Qt::Key_O, "&Options"}, {Qt::Key_P, "&Pages"}}) {
    // The window is activated again before each key, since the menu just closed may have taken
    // focus.
    frame->activateWindow();
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, key, Qt::AltModifier);
    QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(open, nullptr) << title;
    EXPECT_EQ(open->title().toStdString(), title);
    QTest::keyClick(open, Qt::Key_Escape);
    QApplication::processEvents();
  }
}

}  // namespace


