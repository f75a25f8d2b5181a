// The main window started for real, offscreen, in a temporary root: the
// database it chooses, checks, creates and converts, the settings it reads
// and writes, browse-only mode, the screen scale and the recent files.
#include "tmain.h"
#include "tmyedit.h"
#include "tmysearch.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QPushButton>
#include <QToolButton>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>

#include "core/item_fields.h"
#include "core/settings.h"
#include "framework/dbtables.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "qt_ui.h"
#include "reports/report_file.h"
#include "reports/tmyreport.h"
#include "temp_root.h"
#include "core/tips.h"
#include "report/printer.h"
#include "taboutbox.h"
#include "tprintersetup.h"
#include "tproducts.h"
#include "tprogress.h"
#include "ttipofday.h"
#include "window_test.h"
#include "shot_path.h"

namespace keldro {
namespace {

namespace fs = std::filesystem;
using framework::TTable;
using platform::ui::Answer;
using platform::ui::FileDialogResult;
using platform::ui::ScriptedUi;
using testing_support::TempRoot;

// One column for MakeTable: its name, its engine type and the size argument passed on to
// FieldDefs().Add. The size stays at 0 for the types ItemLayout gives no size, which are integers
// and dates.
struct FieldSpec {
  std::string name;
  framework::TFieldType type;
  int size = 0;
};

// Turns the program's ItemFields table into FieldSpecs in the same order, so a table made from it
// has the columns the program checks for. Character fields keep their width, float fields get size
// 2, and integers and dates get none. A type code outside the four cases adds no column, which
// would make the layout shorter than kItemFieldCount and draw a refusal.
std::vector<FieldSpec> ItemLayout() {
  std::vector<FieldSpec> out;
  for (const ItemField& f : ItemFields) {
    switch (f.typeCode) {
      case kCharacterField: out.push_back({std::string(f.name), framework::ftString, f.width}); break;
      case kIntegerField: out.push_back({std::string(f.name), framework::ftInteger}); break;
      case kFloatField: out.push_back({std::string(f.name), framework::ftFloat, 2}); break;
      case kDateField: out.push_back({std::string(f.name), framework::ftDate}); break;
    }
  }
  return out;
}

// Creates a table file (without an index) with these fields.
void MakeTable(const fs::path& file, const std::vector<FieldSpec>& fields) {
  // The directory becomes the database name and the whole file name, extension included, becomes
  // the table name. Only CreateTable runs, so tests that need a production index call AddIndex on
  // a second TTable afterwards.
  TTable t;
  t.SetDatabaseName(file.parent_path().string());
  t.SetTableName(file.filename().string());
  t.SetTableType(framework::ttDBase);
  for (const FieldSpec& f : fields) t.FieldDefs().Add(f.name, f.type, f.size);
  t.CreateTable();
}

// Reads the whole file and returns the header byte at offset 28. at() throws when the file is
// shorter than 29 bytes. The tests expect 1 here once the table has its index file, both after the
// first start and after an explicit AddIndex.
uint8_t HeaderByte28(const fs::path& file) { return static_cast<uint8_t>(TempRoot::ReadFile(file).at(28)); }

// Each test builds its own TMain through Start and reads or writes KELDRO.INI through the helpers.
// Because WriteIni replaces the whole file, any key a test leaves out starts at its default.
class TMainTest : public WindowTest {
 protected:
  // The constructor makes the start's decisions before it returns: database choice, conversions,
  // refusals and Terminated(). Tests therefore check those straight after construction. The
  // default 800 x 600 screen is what the scale cases measure the Window Size setting against.
  std::unique_ptr<TMain> Start(std::vector<std::string> arguments = {"keldro"}, QSize screen = {800, 600}) {
    return std::make_unique<TMain>(TMain::StartOptions{std::move(arguments), screen});
  }
  // The settings file lives in platform::WindowsDir(), not beside the program's files in
  // Program().
  fs::path IniPath() const { return platform::WindowsDir() / "KELDRO.INI"; }
  void WriteIni(const std::string& text) const { TempRoot::WriteFile(IniPath(), text); }
  // Loads the file afresh at each call, so it sees what the last close() wrote. A failed Load
  // counts as a test failure, but the empty IniFile is still returned and every lookup on it then
  // gives "<missing>".
  platform::IniFile ReadIni() const {
    platform::IniFile ini(IniPath());
    EXPECT_TRUE(ini.Load());
    return ini;
  }
  // "<missing>" marks a key absent from the file. That lets a test tell a setting that was never
  // written, as after a program that ended at start, from a key written with an empty value, such
  // as "Last File 1=".
  std::string Ini(std::string_view section, std::string_view key) const {
    return ReadIni().Get(section, key).value_or("<missing>");
  }
};

// Seven categories that mix case and include a name whose first byte is 0xE9. The expected order
// ignores case and puts that name between "Date" and "fig". In plain byte order it would come
// after "Zebra", because 0xE9 is above every ASCII letter, so the index must sort by language
// rather than by byte.
TEST_F(TMainTest, TheSortOrderFollowsTheLanguageOfTheTable) {
  // A new user's first start: MASTER sorted by Category, records added.
  auto main = Start();
  ASSERT_FALSE(main->Terminated());
  for (const char* category : {"fig", "Zebra", "\xE9" "clair", "apple", "Date", "cherry", "Banana"}) {
    main->MyTable.Append();
    main->MyTable.FieldByName("CATEGORY")->SetAsString(category);
    main->MyTable.Post();
  }
  // NewIndex has to be the active index for the walk below to come back sorted. In natural order
  // the records would come back in the order they were appended.
  ASSERT_EQ(main->MyTable.IndexName(), "NewIndex");
  std::vector<std::string> order;
  for (main->MyTable.First(); !main->MyTable.Eof(); main->MyTable.Next())
    order.push_back(main->MyTable.FieldByName("CATEGORY")->AsString());
  EXPECT_EQ(order, (std::vector<std::string>{"apple", "Banana", "cherry", "Date", "\xE9" "clair", "fig", "Zebra"}));
}

TEST_F(TMainTest, FirstStartCreatesMasterWithItsIndexAndClosingWritesEveryDefault) {
  auto main = Start();
  ASSERT_FALSE(main->Terminated());
  // With no Last Database in the settings, the start creates MASTER in the program directory that
  // Program() resolves names against.
  const fs::path master = Program("MASTER.DBF");
  ASSERT_TRUE(fs::exists(master));
  EXPECT_TRUE(fs::exists(Program("MASTER.MDX")));
  EXPECT_EQ(main->windowTitle().toStdString(), "Stashwell Inventory 95 (MASTER)");
  EXPECT_EQ(HeaderByte28(master), 1);

  ASSERT_TRUE(main->MyTable.Active());
  EXPECT_EQ(main->MyTable.IndexName(), "NewIndex");
  const framework::TIndexDef* index = main->MyTable.IndexDefs().Find("NewIndex");
  ASSERT_NE(index, nullptr);
  // The default tag sorts case-blind on the first 80 characters of Category, which is why the
  // previous test's records come back ignoring case.
  EXPECT_EQ(index->Expression(), "Upper(Left(Category,80))");
  EXPECT_EQ(main->CountLabel->text(), "0");
  // One line per special field, as field;control;arguments: WARRANTY is edited as a check box with
  // Yes and No, and the five listed fields get combo boxes named after them.
  EXPECT_EQ(main->MyTable.ControlType(),
            (grid::TLines{"WARRANTY;CheckBox;Yes;No", "BRAND;Combo;MyComboBrand", "LOCATION;Combo;MyComboLocation",
                          "OWNER;Combo;MyComboOwner", "CATEGORY;Combo;MyComboCategory",
                          "BOUGHTFROM;Combo;MyComboBought"}));
  // Checks each column against ItemFields at the same position: names go through FieldNamesEqual,
  // types map the way ItemLayout maps them, and only character fields are compared on width.
  ASSERT_EQ(main->MyTable.FieldCount(), kItemFieldCount);
  for (int i = 0; i < kItemFieldCount; ++i) {
    const ItemField& f = ItemFields[static_cast<size_t>(i)];
    framework::TField* field = main->MyTable.Fields(i);
    EXPECT_TRUE(FieldNamesEqual(field->FieldName(), f.name)) << i;
    switch (f.typeCode) {
      case kCharacterField:
        EXPECT_EQ(field->DataType(), framework::ftString) << f.name;
        EXPECT_EQ(field->Size(), f.width) << f.name;
        break;
      case kIntegerField: EXPECT_EQ(field->DataType(), framework::ftInteger) << f.name; break;
      case kFloatField: EXPECT_EQ(field->DataType(), framework::ftFloat) << f.name; break;
      case kDateField: EXPECT_EQ(field->DataType(), framework::ftDate) << f.name; break;
    }
  }
  // The report definitions file and its buffer exist from the start.
  EXPECT_EQ(reports::ReportFile::InDirectory(root.programDir()).Count(), 8u);
  EXPECT_NE(ReportDefinitionBuffer, nullptr);
  // Speed buttons, scale 1.0, 640 x 480 at 0,0.
  EXPECT_FALSE(main->SpeedPanel->isHidden());
  EXPECT_TRUE(main->AddButton->isHidden());
  EXPECT_TRUE(main->MenuSpeedButtons->isChecked());
  EXPECT_TRUE(main->N640x480->isChecked());
  EXPECT_DOUBLE_EQ(ScaleFactor, 1.0);
  EXPECT_EQ(main->width(), 640);
  EXPECT_EQ(main->height(), 480);
  // The separator before the recent files is hidden while the list is empty.
  EXPECT_TRUE(main->MenuLastSeparator->isVisible() == false);

  // The window is shown and painted first so the screenshot has content. close() is what writes
  // every setting and releases the report definition buffer, and the INI checks below read the
  // file that close produced.
  main->show();
  QApplication::processEvents();
  main->grab().save(QString::fromStdString(testing_support::ShotPath("tmain_first_start.png")));
  main->close();
  EXPECT_EQ(ReportDefinitionBuffer, nullptr);

  // Every key at its default, except the database that was opened: the
  // file as written, section by section and key by key.
  const std::string currentDir = fs::current_path().string();
  // The keys and sections are in the exact order, with the CRLF line ends, that Serialize
  // produces. A moved key, a key written twice or a new key fails the comparison even when every
  // value matches.
  std::string want = "[Misc]\r\n"
                     "Button Bar=1\r\n"
                     "Main Window Left=0\r\n"
                     "Main Window Top=0\r\n"
                     "Main Window Width=640\r\n"
                     "Main Window Height=480\r\n"
                     "Last Import File=" + currentDir + "\r\n"
                     "Last Export File=" + currentDir + "\r\n"
                     "Last Database=" + master.string() + "\r\n"
                     "Last File 1=\r\n"
                     "Last File 2=\r\n"
                     "Last File 3=\r\n"
                     "Last File 4=\r\n"
                     "Last File 5=\r\n"
                     "Show Tips=Yes\r\n"
                     "Window Size=640\r\n"
                     "Date Format=1\r\n"
                     "Date Leading Zeros=No\r\n"
                     "Currency Format=1\r\n"
                     "Numeric Format=1\r\n";
  // The 22 fields: key, default title.
  static constexpr std::pair<const char*, const char*> kFields[] = {
      {"Item", "Item"},
      {"Brand", "Brand"},
      {"Model", "Model"},
      {"Serial", "Serial Number"},
      {"Location", "Location"},
      {"Descriptio", "Description"},
      {"BoughtFrom", "Purchased From"},
      {"IDMarks", "ID Marks"},
      {"Quantity", "Quantity"},
      {"PurchDate", "Purchase Date"},
      {"Cost", "Cost"},
      {"Category", "Category"},
      {"RepCost", "Replacement Cost"},
      {"Warranty", "Warranty"},
      {"WarDate", "Warranty Date"},
      {"WarNotes", "Warranty Notes"},
      {"Owner", "Owner"},
      {"Value", "Value"},
      {"UserDef1", "User Defined 1"},
      {"UserDef2", "User Defined 2"},
      {"UserDef3", "User Defined 3"},
      {"UserDef4", "User Defined 4"}};
  // Appends one section holding the 22 field keys in kFields order. Each value is computed from
  // the field's position, so one lambda covers titles, flags, widths and orders.
  auto fieldSection = [&](const char* section, const std::function<std::string(int)>& value) {
    want += std::string("\r\n[") + section + "]\r\n";
    // The loop runs over the 22 entries of kFields by a literal count, not over kItemFieldCount.
    for (int i = 0; i < 22; ++i) want += std::string(kFields[i].first) + "=" + value(i) + "\r\n";
  };
  // Order keys count from 1, so position 0 is written as 1 and position 21 as 22.
  auto number = [](int i) { return std::to_string(i + 1); };
  fieldSection("Field Names", [](int i) { return std::string(kFields[i].second); });
  fieldSection("Display Fields", [](int) { return std::string("Yes"); });
  fieldSection("Field Width", [](int) { return std::string("15"); });
  fieldSection("Field Order", number);
  fieldSection("Export Fields", [](int) { return std::string("Yes"); });
  fieldSection("Export Order", number);
  // Sort levels name a field by its 1-based position in kFields, with 0 for none. 12 is Category
  // at index 11, which matches the NewIndex expression checked above. Another test writes 1 and
  // 11, which give Item and then Cost.
  want += "\r\n[Export]\r\nFirst Row=Yes\r\nFile Type=1\r\n"
          "\r\n[Import]\r\nSkip First=Yes\r\nFile Type=1\r\n"
          "\r\n[Sort Order]\r\nPrimary Sort=12\r\nSecondary Sort=0\r\nThird Level Sort=0\r\nFourth Level Sort=0\r\n";
  // The five window colour sections share the same thirteen defaults, written once per section in
  // this order.
  for (const char* section : {"Main Window Color", "Edit Window Color", "Search Window Color", "Report Window Color",
                              "Configure Window Color"})
    want += std::string("\r\n[") + section + "]\r\n" +
            "Main Background=12632256\r\n"
            "Major Title=0\r\n"
            "Minor Title=0\r\n"
            "Edit Background=16777215\r\n"
            "Edit Text=0\r\n"
            "Combo Background=16777215\r\n"
            "Combo Text=0\r\n"
            "List Box Background=16777215\r\n"
            "List Box Text=0\r\n"
            "Radio Background=12632256\r\n"
            "Radio Text=0\r\n"
            "Check Background=12632256\r\n"
            "Check Text=0\r\n";
  want += "\r\n[Grid Title]\r\nShow Titles=Yes\r\nBackground Color=8553090\r\nAlignment=2\r\n"
          "\r\n[Grid Title Font]\r\nColor=0\r\nFont Name=Arial\r\nSize=12\r\n"
          "Bold=No\r\nItalic=No\r\nUnderline=No\r\nStrikeout=No\r\n"
          "\r\n[Grid Font]\r\nColor=0\r\nFont Name=Arial\r\nSize=10\r\n"
          "Bold=No\r\nItalic=No\r\nUnderline=No\r\nStrikeout=No\r\n"
          "\r\n[Grid Options]\r\nCell Color=12632256\r\nColumn Lines=Yes\r\nRow Lines=Yes\r\n"
          "Row Indicator=Yes\r\nField Editing=No\r\n";
  // The three font sections keep only a name, bold and italic, unlike the grid fonts, which also
  // carry a colour, a size and effects.
  for (const char* section : {"Edit Font", "Label Font", "Button Font"})
    want += std::string("\r\n[") + section + "]\r\nFont Name=Arial\r\nBold=No\r\nItalic=No\r\n";
  want += "\r\n[Reports]\r\n"
          "Last Report=0\r\n"
          "Print Insurance Company=No\r\n"
          "Print Policy Number=No\r\n"
          "Print Statement=No\r\n"
          "Insurance Company=\r\n"
          "Policy Number=\r\n"
          "Your Name=\r\n"
          "Report Viewing Window Left=0\r\n"
          "Report Viewing Window Top=0\r\n"
          "Report Viewing Window Width=640\r\n"
          "Report Viewing Window Height=480\r\n";
  // Comparing the serialized text, rather than looking up single keys, also catches a key written
  // into the wrong section.
  EXPECT_EQ(ReadIni().Serialize(), want);
  // A first start with a new MASTER shows no message box.
  EXPECT_TRUE(ui->MessageTexts().empty());
}

TEST_F(TMainTest, ALastDatabaseNotOfTheItemLayoutIsRefusedAndTheOpenLoopCanBeLeft) {
  // Two tables the program must refuse. One is the item layout plus one more column. The other is
  // the item layout with the second and third columns swapped (Brand and Model). So both the
  // column count and the column order are checked, not just names and types.
  std::vector<FieldSpec> extra = ItemLayout();
  extra.push_back({"EXTRA", framework::ftString, 10});
  std::vector<FieldSpec> swapped = ItemLayout();
  std::swap(swapped[1], swapped[2]);
  struct Case {
    const char* name;
    std::vector<FieldSpec> fields;
  } cases[] = {{"23 fields", extra}, {"fields in another order", swapped}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refused table is made under DATA in the temporary root. Only Last Database is set, so
    // every other setting starts at its default.
    const fs::path bad = root.path() / "DATA" / "BAD.DBF";
    fs::create_directories(bad.parent_path());
    MakeTable(bad, c.fields);
    WriteIni("[Misc]\r\nLast Database=" + bad.string() + "\r\n");

    // Cancel in the open dialog ends the program, saying so first; the
    // settings and the refused file stay as they were.
    const std::string ini = TempRoot::ReadFile(IniPath());
    const std::string table = TempRoot::ReadFile(bad);
    // One Ok for each of the three boxes the start shows: not an item table, last database
    // invalid, and the notice before ending.
    ui->answers = {Answer::Ok, Answer::Ok, Answer::Ok};
    // A default FileDialogResult is taken as the cancelled Open dialog. Cancelling is what ends
    // the program.
    ui->files = {FileDialogResult{}};
    auto refused = Start();
    EXPECT_TRUE(refused->Terminated());
    ASSERT_EQ(ui->MessageTexts().size(), 3u);
    EXPECT_EQ(ui->MessageTexts()[0], kNotAnItemTableMessage);
    EXPECT_EQ(ui->MessageTexts()[1], kLastDatabaseInvalidMessage);
    EXPECT_EQ(ui->MessageTexts()[2], "No database was opened.  Stashwell Inventory 95 will end.");
    EXPECT_EQ(ui->MessageCaptions(), (std::vector<std::string>{"Error", "Error", "Notice"}));
    // The single queued dialog result was consumed, so the Open dialog came up exactly once.
    EXPECT_TRUE(ui->files.empty());
    refused->close();
    refused.reset();
    EXPECT_EQ(TempRoot::ReadFile(IniPath()), ini);
    EXPECT_EQ(TempRoot::ReadFile(bad), table);

    // Choosing a valid one ends the loop and makes it the last database.
    const fs::path good = root.path() / "DATA" / "GOOD.DBF";
    MakeTable(good, ItemLayout());
    ui->calls.clear();
    ui->answers = {Answer::Ok, Answer::Ok, Answer::Ok};
    // First a name ending in .TXT, which draws "Invalid file type selected." and returns to the
    // dialog, then the good table. The open loop keeps asking until a valid table is chosen or the
    // dialog is cancelled.
    ui->files = {FileDialogResult{true, (root.path() / "DATA" / "GOOD.TXT").string(), 1},
                 FileDialogResult{true, good.string(), 1}};
    auto chosen = Start();
    EXPECT_FALSE(chosen->Terminated());
    EXPECT_EQ(ui->MessageTexts().back(), "Invalid file type selected.");
    EXPECT_EQ(chosen->windowTitle().toStdString(), "Stashwell Inventory 95 (GOOD)");
    // The global Settings already holds the new database before any close writes it to the file.
    EXPECT_EQ(Settings.lastDatabase, good.string());
    EXPECT_TRUE(chosen->MyTable.Active());
    chosen.reset();
    // DATA is removed so the next case's MakeTable starts from an empty directory with no leftover
    // BAD or GOOD files.
    fs::remove_all(root.path() / "DATA");
    ui->calls.clear();
  }
}

// A last database the user cannot read: its error, the invalid-database
// message, the Open dialog; Cancel says why the program ends, and ends it.
// As an ordinary user (root reads every file), in a child of its own.
TEST_F(TMainTest, AnUnreadableLastDatabaseIsToldAndCancellingItsOpenSaysTheProgramEnds) {
  // The table is made while it can still be written and its bytes are kept, so the end of the test
  // can show the refused run left it whole.
  const fs::path bad = root.path() / "DATA" / "LOCKED.DBF";
  fs::create_directories(bad.parent_path());
  MakeTable(bad, ItemLayout());
  const std::string table = TempRoot::ReadFile(bad);
  // perms::none removes every permission from the table file, so opening it fails for any user but
  // root.
  fs::permissions(bad, fs::perms::none, fs::perm_options::replace);
  WriteIni("[Misc]\r\nShow Tips=No\r\nLast Database=" + bad.string() + "\r\n");
  // The user may read the installation and keep its files in its folders.
  for (const fs::path& dir : {root.path(), bad.parent_path()})
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  // When the test runs as root, every entry except the locked file and its folder is given to the
  // ids 65534, which the child then switches to. The locked file keeps its owner so the child
  // cannot read it, and DATA stays listable through its group and others bits.
  if (geteuid() == 0) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root.path())) {
      if (e.path() != bad && e.path() != bad.parent_path()) {
        // lchown changes a link itself and not its target, so a link inside the tree cannot pass
        // ownership of a file outside it.
        ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
      }
    }
  }
  const std::string ini = TempRoot::ReadFile(IniPath());
  // Buffered output is flushed before fork, so it is not written twice, once by each process.
  std::fflush(nullptr);
  // The child runs the program. Expectations that fail in the child do not reach the parent's
  // results, so the child reports through its exit code instead.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Supplementary groups are dropped first, then the group id, then the user id, because after
    // setuid the process could no longer change the other two. Exit code 3 marks a switch that
    // failed.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    ui->answers = {Answer::Ok, Answer::Ok, Answer::Ok};
    ui->files = {FileDialogResult{}};
    auto main = Start();
    EXPECT_TRUE(main->Terminated());
    const std::vector<std::string> texts = ui->MessageTexts();
    // PrintToString shows every text when the count is wrong. The first text, the read error, is
    // left unchecked, and only the two that follow it are compared.
    EXPECT_EQ(texts.size(), 3u) << testing::PrintToString(texts);
    if (texts.size() == 3) {
      EXPECT_EQ(texts[1], kLastDatabaseInvalidMessage);
      EXPECT_EQ(texts[2], kNoDatabaseOpenedNotice);
    }
    EXPECT_EQ(ui->MessageCaptions(), (std::vector<std::string>{"Error", "Error", "Notice"}));
    main->close();
    main.reset();
    std::fflush(nullptr);
    // _exit skips static destructors and atexit handlers, so the child does not tear down the
    // parent's state. HasFailure carries any failed expectation out as status 1.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  // Waiting for this child before comparing files ensures its run has finished with them.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the ordinary user's run failed (above)";
  // The refused run wrote no settings.
  EXPECT_EQ(TempRoot::ReadFile(IniPath()), ini);
  // Owner read is restored so the parent can read and compare the table's bytes.
  fs::permissions(bad, fs::perms::owner_read, fs::perm_options::replace);
  EXPECT_EQ(TempRoot::ReadFile(bad), table);
}

// An index file that went, or that the engine cannot read, is no reason to
// refuse the records: the database opens, without a message, and gets its
// index again (one the damaged file still names keeps its expression).
TEST_F(TMainTest, ADatabaseWhoseIndexFileWentOrIsDamagedOpensAndGetsItsIndexRebuilt) {
  // Primary Sort 1 and Secondary Sort 11 name Item and then Cost. This is the expression an index
  // gets when it is rebuilt from the settings.
  const std::string sortOrder = "Upper(Left(Item,40))+STR(Cost,12,2)";
  const struct Case {
    const char* what;
    std::function<std::string(const std::string&)> damage;  // the index file's bytes, or "-" for no file
    std::string expression;
  } cases[] = {
      {"gone", [](const std::string&) { return std::string("-"); }, sortOrder},
      {"zeroed", [](const std::string& mdx) { return std::string(mdx.size(), '\0'); }, sortOrder},
      {"empty", [](const std::string&) { return std::string(); }, sortOrder},
      {"cut short", [](const std::string& mdx) { return mdx.substr(0, mdx.size() - 512); }, "Upper(Left(Category,80))"},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh table name per case keeps a case from finding the files of the one before.
    const std::string name = "HOME" + std::to_string(++n);
    const fs::path file = root.path() / (name + ".DBF");
    const fs::path index = root.path() / (name + ".MDX");
    MakeTable(file, ItemLayout());
    {
      // The scoped TTable writes NewIndex into the production index and is destroyed at the end of
      // the block, before the index file is read and damaged.
      TTable t;
      t.SetDatabaseName(root.path().string());
      t.SetTableName(name);
      t.AddIndex("NewIndex", "Upper(Left(Category,80))", framework::ixExpression);
    }
    ASSERT_EQ(HeaderByte28(file), 1);
    const std::string damaged = k.damage(TempRoot::ReadFile(index));
    if (damaged == "-") {
      fs::remove(index);
    } else {
      TempRoot::WriteFile(index, damaged);
    }
    WriteIni("[Misc]\r\nLast Database=" + file.string() +
             "\r\n[Sort Order]\r\nPrimary Sort=1\r\nSecondary Sort=11\r\n");
    // Cleared so the empty-messages check sees only what this case's start showed.
    ui->calls.clear();

    auto main = Start();
    ASSERT_FALSE(main->Terminated());
    EXPECT_TRUE(ui->MessageTexts().empty());
    EXPECT_EQ(main->windowTitle().toStdString(), "Stashwell Inventory 95 (" + name + ")");
    EXPECT_TRUE(main->MyTable.Active());
    EXPECT_TRUE(fs::exists(index));
    EXPECT_EQ(main->MyTable.IndexName(), "NewIndex");
    const framework::TIndexDef* def = main->MyTable.IndexDefs().Find("NewIndex");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Expression(), k.expression);
    // IndexPath is the table's path with MDX in place of DBF, in the same directory.
    EXPECT_EQ(main->IndexPath(), index);
  }
}

TEST_F(TMainTest, BrowseOnlyModeComesFromTheFirstArgumentAndKeepsFieldEditing) {
  // Browse mode needs the first argument after the program name to be "/BROWSE", with case
  // ignored. A longer word, or the switch in second place, leaves it off.
  struct Case {
    std::vector<std::string> arguments;
    bool browse;
  } cases[] = {{{"keldro", "/browse"}, true},
               {{"keldro", "/BrOwSe"}, true},
               {{"keldro", "/BROWSEX"}, false},
               {{"keldro", "x", "/BROWSE"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    // Field Editing=Yes shows that browse mode overrides the grid without changing the stored
    // setting.
    WriteIni("[Grid Options]\r\nField Editing=Yes\r\n");
    auto main = Start(c.arguments);
    ASSERT_FALSE(main->Terminated());
    // BrowseMode is a global set during the start from the arguments.
    EXPECT_EQ(BrowseMode, c.browse);
    // The settings keep the user's value; the grid is read-only with row
    // selection all the same.
    EXPECT_TRUE(Settings.fieldEditing);
    EXPECT_EQ((main->ViewerGrid->Options() & grid::dgEditing) != 0, !c.browse);
    EXPECT_EQ((main->ViewerGrid->Options() & grid::dgRowSelect) != 0, c.browse);
    EXPECT_EQ(main->BrowseOnlyLabel->isVisibleTo(main.get()), c.browse);
    for (QAction* a : {main->MenuAdd, main->MenuCopy, main->MenuDelete, main->MenuListMaintenanceItem,
                       main->MenuBackup, main->MenuRestore, main->MenuSearchReplace, main->MenuViewer})
      EXPECT_EQ(a->isEnabled(), !c.browse) << a->objectName().toStdString();
    for (QToolButton* b : {main->SpeedAdd, main->SpeedCopy, main->SpeedDelete, main->SpeedViewer})
      EXPECT_EQ(b->isEnabled(), !c.browse) << b->objectName().toStdString();
    // Their windows are not part of the program yet: disabled in either mode.
    EXPECT_EQ(main->MenuImport->isEnabled(), !c.browse);
    EXPECT_EQ(main->SpeedImport->isEnabled(), !c.browse);
    EXPECT_TRUE(main->MenuExport->isEnabled());
    for (QAction* a : {main->MenuEdit, main->MenuPack, main->MenuRebuild, main->MenuOpen, main->MenuNew})
      EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // The lettered Delete button follows its menu item in any button-bar mode.
    main->SetButtonBarMode(2);
    EXPECT_EQ(main->DeleteButton->isEnabled(), !c.browse);
    EXPECT_EQ(main->ViewerButton->isEnabled(), !c.browse);
    EXPECT_TRUE(main->EditButton->isEnabled());
    // In browse mode the navigator loses its Insert button, while its moving buttons such as Last
    // stay.
    EXPECT_EQ(main->MyNavigator->ButtonAt(TRecordNavigator::nbInsert)->isHidden(), c.browse);
    EXPECT_FALSE(main->MyNavigator->ButtonAt(TRecordNavigator::nbLast)->isHidden());
    main->close();
    // The read-only grid is not written back: close() saves the user's Yes.
    EXPECT_EQ(Ini("Grid Options", "Field Editing"), "Yes");
  }
}

// "BROWSE ONLY" in the colours of "SEARCH ON", beside it (under it where a
// window of 640 has no room beside the title, without buttons), in every
// button-bar mode: overlapping neither the search indicator, nor the count,
// nor the title or the navigator; the caption stays the database's.
TEST_F(TMainTest, BrowseOnlyIsShownBesideTheSearchIndicatorInEveryButtonBarMode) {
  WriteIni("[Misc]\r\nShow Tips=No\r\n");
  // A 640 x 480 screen gives the narrow window, where the label has to go under the search
  // indicator when the title leaves no room beside it.
  auto main = Start({"keldro", "/BROWSE"}, {640, 480});
  ASSERT_FALSE(main->Terminated());
  main->show();
  QApplication::processEvents();
  // Turning the search indicator on puts both indicators on screen at once, the case where they
  // could collide.
  main->EnableEndSearch();  // both indicators at once
  EXPECT_EQ(main->windowTitle().toStdString(), "Stashwell Inventory 95 (MASTER)");
  EXPECT_EQ(main->BrowseOnlyLabel->text(), "BROWSE ONLY");
  EXPECT_EQ(main->BrowseOnlyLabel->styleSheet(), main->SearchOnLabel->styleSheet());
  for (int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    main->SetButtonBarMode(mode);
    QApplication::processEvents();
    EXPECT_TRUE(main->BrowseOnlyLabel->isVisible());
    const QRect browse = main->BrowseOnlyLabel->geometry();
    EXPECT_GE(browse.width(), main->BrowseOnlyLabel->sizeHint().width());  // the whole text
    // The label must lie wholly inside its parent's area and not be cut off at an edge.
    EXPECT_TRUE(main->BrowseOnlyLabel->parentWidget()->rect().contains(browse));
    // None of the window's other fixed parts may be overlapped, whichever of the three modes is
    // set.
    for (QWidget* other : std::vector<QWidget*>{main->SearchOnLabel, main->CountLabel, main->Count2Label,
                                                main->ViewerLabel, main->MyNavigator, main->ViewerGrid}) {
      EXPECT_FALSE(browse.intersects(other->geometry())) << other->objectName().toStdString();
    }
    // Beside the search indicator, or under it.
    EXPECT_TRUE(browse.left() > main->SearchOnLabel->geometry().right() ||
                browse.top() > main->SearchOnLabel->geometry().bottom());
    main->grab().save(QString::fromStdString(
        testing_support::ShotPath("tmain_browse_only_mode" + std::to_string(mode) + ".png")));
  }
  main->DisableEndSearch();
  main->close();
  main.reset();
  // Not browsing: the search indicator where the layout puts it, and no
  // browse-only words.
  auto normal = Start({"keldro"}, {640, 480});
  normal->SetButtonBarMode(3);
  // With no buttons and no browse label, the search indicator sits at y 14, the same top the
  // mode-3 case of the layout test expects.
  EXPECT_EQ(normal->SearchOnLabel->y(), 14);
  EXPECT_FALSE(normal->BrowseOnlyLabel->isVisibleTo(normal.get()));
  normal->close();
}

TEST_F(TMainTest, WindowSizeAgainstTheScreenGivesTheScaleAndKeepsTheSetting) {
  // Each case gives the stored Window Size, the screen, the expected scale and the checked menu
  // item. A size is used only if the screen is at least that large. 1024 on an 800 x 600 screen
  // falls back to 640 with scale 1.0, and so does 777, which matches no item. The other scales are
  // the size over 640: 800 gives 1.25, 1024 gives 1.6 and 1280 gives 2.0.
  struct Case {
    int setting;
    QSize screen;
    double scale;
    const char* marked;
  } cases[] = {{1024, {800, 600}, 1.0, "N640x480"},   {800, {800, 600}, 1.25, "N800x600"},
               {1024, {1024, 768}, 1.6, "N1024x768"}, {1280, {1280, 1024}, 2.0, "N1280x1024"},
               {777, {1280, 1024}, 1.0, "N640x480"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    WriteIni("[Misc]\r\nWindow Size=" + std::to_string(c.setting) + "\r\n");
    auto main = Start({"keldro"}, c.screen);
    EXPECT_DOUBLE_EQ(ScaleFactor, c.scale);
    auto* marked = main->findChild<QAction*>(c.marked);
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->isChecked());
    main->close();
    // The stored value is written back unchanged, 777 and the fallen-back 1024 included, even when
    // the window used 640.
    EXPECT_EQ(Ini("Misc", "Window Size"), std::to_string(c.setting));
  }
}

TEST_F(TMainTest, OpeningDatabasesKeepsTheRecentFilesNewestFirst) {
  const fs::path a = root.path() / "A.DBF", b = root.path() / "B.DBF", c = root.path() / "C.DBF";
  for (const fs::path& f : {a, b, c}) MakeTable(f, ItemLayout());
  WriteIni("[Misc]\r\nLast Database=" + a.string() + "\r\n");
  auto main = Start();
  // With no recent files, the separator and every entry of MenuLastFile are hidden.
  EXPECT_FALSE(main->MenuLastSeparator->isVisible());
  for (QAction* item : main->MenuLastFile) EXPECT_FALSE(item->isVisible());

  ASSERT_TRUE(main->OpenSaveFile(b.string()));
  ASSERT_TRUE(main->OpenSaveFile(c.string()));
  // Each open pushes the table it leaves to the front of the list. Opening B pushed A, and opening
  // C pushed B. The table now open, C, is not in the list.
  EXPECT_EQ(Settings.lastFiles, (RecentFiles{b.string(), a.string()}));
  // The first entry opened: it leaves the list, the current one goes first.
  main->MenuLastFileClick(1);
  EXPECT_EQ(main->windowTitle().toStdString(), "Stashwell Inventory 95 (B)");
  EXPECT_EQ(Settings.lastFiles, (RecentFiles{c.string(), a.string()}));
  // The current one again: pushed as the first entry.
  ASSERT_TRUE(main->OpenSaveFile(b.string()));
  EXPECT_EQ(Settings.lastFiles, (RecentFiles{b.string(), c.string(), a.string()}));
  EXPECT_TRUE(main->MenuLastSeparator->isVisible());
  // An entry reads "&1", then three spaces, then the path. The "&" makes the digit the menu
  // accelerator.
  EXPECT_EQ(main->MenuLastFile[0]->text().toStdString(), "&1   " + b.string());
  EXPECT_TRUE(main->MenuLastFile[2]->isVisible());
  // Three entries fill slots 0 to 2, and slot 3 stays hidden.
  EXPECT_FALSE(main->MenuLastFile[3]->isVisible());
  EXPECT_EQ(Settings.lastDatabase, b.string());
  QMenu* fileMenu = main->menuBar()->actions().at(0)->menu();
  fileMenu->adjustSize();
  fileMenu->grab().save(QString::fromStdString(testing_support::ShotPath("tmain_file_menu.png")));

  // A refused file from the list leaves the current table open.
  const fs::path bad = root.path() / "BAD.DBF";
  // A table with only an ITEM column, which the open refuses as not an item table.
  MakeTable(bad, {{"ITEM", framework::ftString, 40}});
  // One Ok for the refusal.
  ui->answers = {Answer::Ok};
  EXPECT_FALSE(main->OpenSaveFile(bad.string()));
  EXPECT_TRUE(main->MyTable.Active());
  EXPECT_EQ(main->MyTable.TableName(), "B");
  main->close();
  // The refused open changed neither the recent list nor the last database that close wrote.
  EXPECT_EQ(Ini("Misc", "Last File 1"), b.string());
  EXPECT_EQ(Ini("Misc", "Last Database"), b.string());
}

TEST_F(TMainTest, SwitchingToADatabaseWithoutTheTagOrWithABrokenIndexKeepsATableOpen) {
  // An index file with other tags only: nothing to delete, the tag is added.
  const fs::path other = root.path() / "OTHER.DBF";
  MakeTable(other, ItemLayout());
  {
    TTable t;
    t.SetDatabaseName(root.path().string());
    t.SetTableName("OTHER");
    t.AddIndex("ITEMTAG", "Upper(Item)", framework::ixExpression);
  }
  auto main = Start();
  ASSERT_TRUE(main->OpenSaveFile(other.string()));
  EXPECT_TRUE(ui->MessageTexts().empty());
  EXPECT_EQ(main->MyTable.IndexName(), "NewIndex");
  EXPECT_NE(main->MyTable.IndexDefs().Find("ITEMTAG"), nullptr);

  // An index that cannot be rebuilt: the table is open again, in natural
  // order, before the error is shown.
  const fs::path broken = root.path() / "BROKEN.DBF";
  MakeTable(broken, ItemLayout());
  // A directory named BROKEN.MDX stands where the index file must go, so the rebuild of the index
  // fails.
  fs::create_directory(root.path() / "BROKEN.MDX");
  bool openWhenShown = false;
  // The callback runs as the box is shown, so it records whether the table had already been
  // reopened at that moment.
  ui->onMessage = [&](const platform::ui::MessageBoxRequest&) { openWhenShown = main->MyTable.Active(); };
  ui->answers = {Answer::Ok};
  EXPECT_TRUE(main->OpenSaveFile(broken.string()));
  ASSERT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
  EXPECT_TRUE(openWhenShown);
  EXPECT_TRUE(main->MyTable.Active());
  // An empty index name means natural record order.
  EXPECT_EQ(main->MyTable.IndexName(), "");
  EXPECT_EQ(main->windowTitle().toStdString(), "Stashwell Inventory 95 (BROKEN)");
  // The table whose index failed still becomes the last database.
  EXPECT_EQ(Settings.lastDatabase, broken.string());
}

// The old layouts, with a first field of any name.
std::vector<FieldSpec> Version2Layout() {
  // RECNO first, then the item fields up to but not including the nineteenth. The Value field set
  // below falls inside that range.
  std::vector<FieldSpec> f = {{"RECNO", framework::ftInteger}};
  std::vector<FieldSpec> item = ItemLayout();
  f.insert(f.end(), item.begin(), item.begin() + 18);
  return f;
}
std::vector<FieldSpec> Version1Layout() {
  using framework::ftFloat;
  using framework::ftInteger;
  using framework::ftString;
  // Fifteen columns. ROOM stands where the new layout has Location, and the purchase date is split
  // into three character columns for day, month and year.
  return {{"ID", ftInteger},         {"ITEM", ftString, 40},      {"BRAND", ftString, 20},
          {"MODEL", ftString, 20},   {"SERIAL", ftString, 20},    {"ROOM", ftString, 30},
          {"DESCRIPTIO", ftString, 110}, {"BOUGHTFROM", ftString, 40}, {"IDMARKS", ftString, 60},
          {"QUANTITY", ftInteger},   {"PURCHDAY", ftString, 4},   {"PURCHMONTH", ftString, 4},
          {"PURCHYEAR", ftString, 4}, {"COST", ftFloat, 2},        {"CATEGORY", ftString, 20}};
}

TEST_F(TMainTest, TablesOfTheEarlierVersionsAreOfferedAndConvertedByValue) {
  const fs::path v2 = Program("D2ADE.DBF");
  MakeTable(v2, Version2Layout());
  {
    // The TTable is destroyed at the end of the block, closing the file before the program opens
    // it. The same holds for the VIDI block below.
    auto t = std::make_unique<TTable>();
    t->SetDatabaseName(root.programDir().string());
    t->SetTableName("D2ADE");
    t->Open();
    t->Append();
    t->FieldByName("Item")->SetAsString("Clock");
    t->FieldByName("Quantity")->SetAsInteger(3);
    t->FieldByName("Cost")->SetAsFloat(1234.56);
    // A 1921 date checks that conversion keeps the full year, which a date format with a two-digit
    // year could lose.
    t->FieldByName("PurchDate")->SetAsDateTime(framework::EncodeDate(1921, 7, 4));
    t->FieldByName("Warranty")->SetAsString("Yes");
    t->FieldByName("Value")->SetAsFloat(99.5);
    t->Post();
  }
  const fs::path v1 = Program("VIDI.DBF");
  MakeTable(v1, Version1Layout());
  {
    auto t = std::make_unique<TTable>();
    t->SetDatabaseName(root.programDir().string());
    t->SetTableName("VIDI");
    t->Open();
    t->Append();
    t->FieldByName("Item")->SetAsString("Radio");
    t->FieldByName("Room")->SetAsString("Den");
    // The month is stored as the name "Feb" and the day without a leading zero. The converted
    // record must read 3 February 1994.
    t->FieldByName("PurchMonth")->SetAsString("Feb");
    t->FieldByName("PurchDay")->SetAsString("3");
    t->FieldByName("PurchYear")->SetAsString("1994");
    t->FieldByName("Cost")->SetAsFloat(20.25);
    t->Post();
  }
  // A date format with a two-digit year must not matter.
  WriteIni("[Misc]\r\nDate Format=4\r\n");
  // Yes to each conversion question, in the order version 2 and then version 1.
  ui->answers = {Answer::Yes, Answer::Yes};
  auto main = Start();
  ASSERT_EQ(ui->MessageTexts(),
            (std::vector<std::string>{std::string(kConvertVersion2Question), std::string(kConvertVersion1Question)}));
  EXPECT_EQ(ui->MessageCaptions(), (std::vector<std::string>{"Convert", "Convert"}));
  // A converted old table's file is gone afterwards.
  EXPECT_FALSE(fs::exists(v2));
  EXPECT_FALSE(fs::exists(v1));
  // Two records, one from each old table, were added to MASTER.
  EXPECT_EQ(main->CountLabel->text(), "2");

  ItemDataSet& t = main->MyTable;
  // Natural order, so the records come back as they were added, the version-2 record first.
  t.SetIndexName("");
  t.First();
  EXPECT_EQ(t.FieldByName("Item")->AsString(), "Clock");
  EXPECT_EQ(t.FieldByName("Quantity")->AsInteger(), 3);
  EXPECT_DOUBLE_EQ(t.FieldByName("Cost")->AsFloat(), 1234.56);
  EXPECT_DOUBLE_EQ(t.FieldByName("PurchDate")->AsDateTime(), framework::EncodeDate(1921, 7, 4));
  EXPECT_EQ(t.FieldByName("Warranty")->AsString(), "Yes");
  EXPECT_DOUBLE_EQ(t.FieldByName("Value")->AsFloat(), 99.5);
  t.Next();
  EXPECT_EQ(t.FieldByName("Item")->AsString(), "Radio");
  EXPECT_EQ(t.FieldByName("Location")->AsString(), "Den");
  EXPECT_DOUBLE_EQ(t.FieldByName("PurchDate")->AsDateTime(), framework::EncodeDate(1994, 2, 3));
  EXPECT_DOUBLE_EQ(t.FieldByName("Cost")->AsFloat(), 20.25);
}

TEST_F(TMainTest, AConversionThatFailsKeepsTheOldFileAndAddsNothing) {
  const fs::path v1 = Program("VIDI.DBF");
  MakeTable(v1, Version1Layout());
  {
    auto t = std::make_unique<TTable>();
    t->SetDatabaseName(root.programDir().string());
    t->SetTableName("VIDI");
    t->Open();
    for (const char* day : {"3", "31"}) {  // 31 February is no date
      t->Append();
      t->FieldByName("Item")->SetAsString("Radio");
      t->FieldByName("PurchMonth")->SetAsString("Feb");
      t->FieldByName("PurchDay")->SetAsString(day);
      t->FieldByName("PurchYear")->SetAsString("1994");
      t->Post();
    }
  }
  // Two runs show the failure left everything in place: the second start finds the same old file
  // and asks again.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ui->calls.clear();
    // Yes to the conversion, Ok to the error.
    ui->answers = {Answer::Yes, Answer::Ok};
    auto main = Start();
    ASSERT_EQ(ui->MessageTexts().size(), 2u);
    EXPECT_EQ(ui->MessageCaptions()[1], "Error");
    // The error names the failing record by its 1-based number: 2, the one dated 31 February.
    EXPECT_NE(ui->MessageTexts()[1].find("record 2"), std::string::npos) << ui->MessageTexts()[1];
    EXPECT_TRUE(fs::exists(v1));
    // The valid first record was not added either, so MASTER stays empty.
    EXPECT_EQ(main->CountLabel->text(), "0");
    main->close();
  }
}

TEST_F(TMainTest, ShowingLoadsThePickListsAndTheFonts) {
  // BRAND.LST shows that blank lines are dropped, surrounding spaces are trimmed, and both CRLF
  // and LF end a line. owner.lst in lower case shows that the file name's case does not matter.
  TempRoot::WriteFile(Program("BRAND.LST"), "  Sony \r\n\r\nPanasonic\n");
  TempRoot::WriteFile(Program("owner.lst"), "Me\r\n");
  WriteIni("[Label Font]\r\nFont Name=Courier\r\nBold=Yes\r\n");
  auto main = Start();
  main->show();
  QApplication::processEvents();
  // In PickLists, index 0 is the brand list and 4 the owner list. Index 1 has no file and stays
  // empty.
  EXPECT_EQ(main->PickLists[0], (std::vector<std::string>{"Sony", "Panasonic"}));
  EXPECT_TRUE(main->PickLists[1].empty());
  EXPECT_EQ(main->PickLists[4], std::vector<std::string>{"Me"});
  // Count2Label shows the label font read from the settings.
  EXPECT_EQ(main->Count2Label->font().family(), "Courier");
  EXPECT_TRUE(main->Count2Label->font().bold());
  main->close();
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

TEST_F(TMainTest, TheButtonBarModesLayTheWindowOutAndItFollowsResizing) {
  // The expected geometry for each mode in the default 640 x 480 window: the navigator rectangle,
  // the tops of the indicators, bevel, label and grid, and which button rows show.
  struct Case {
    int mode;
    const char* marked;
    QRect navigator;  // for a 640-pixel wide window
    int searchTop, countTop, count2Top, bevelTop, labelTop, gridTop;
    bool speed, lettered, navigatorLabel;
  } cases[] = {
      {1, "MenuSpeedButtons", {424, 3, 212, 25}, 44, 38, 52, 34, 38, 70, true, false, false},
      {2, "MenuLetteredButtons", {400, 47, 221, 25}, 96, 90, 105, 86, 90, 122, false, true, true},
      {3, "MenuNoButtons", {433, 8, 201, 25}, 14, 8, 23, 4, 8, 40, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    WriteIni("[Misc]\r\nButton Bar=" + std::to_string(c.mode) + "\r\n");
    auto main = Start();
    main->show();
    QApplication::processEvents();
    // ClientHeight is read after showing, and the bevel and grid heights are measured from it.
    const int ch = main->ClientHeight();
    EXPECT_TRUE(main->findChild<QAction*>(c.marked)->isChecked());
    EXPECT_EQ(main->MyNavigator->geometry(), c.navigator);
    EXPECT_EQ(main->SearchOnLabel->y(), c.searchTop);
    EXPECT_EQ(main->CountLabel->y(), c.countTop);
    EXPECT_EQ(main->Count2Label->y(), c.count2Top);
    // The bevel is inset 3 pixels on each side (634 of 640) and the grid 7 (626). Their bottoms
    // sit 3 and 7 pixels above the client area's bottom.
    EXPECT_EQ(main->ViewerBevel->geometry(), QRect(3, c.bevelTop, 634, ch - c.bevelTop - 3));
    EXPECT_EQ(main->ViewerLabel->y(), c.labelTop);
    EXPECT_EQ(main->ViewerGrid->geometry(), QRect(7, c.gridTop, 626, ch - c.gridTop - 7));
    EXPECT_EQ(main->SpeedPanel->isVisible(), c.speed);
    EXPECT_EQ(main->AddButton->isVisible(), c.lettered);
    // ButtonExit is enabled only with the lettered buttons.
    EXPECT_EQ(main->ButtonExit->isEnabled(), c.lettered);
    EXPECT_EQ(main->Bevel3->isVisible(), c.lettered);
    EXPECT_EQ(main->NavigatorLabel->isVisible(), c.navigatorLabel);
    main->grab().save(QString::fromStdString(testing_support::ShotPath(QString("tmain_button_bar_%1.png").arg(c.mode).toStdString())));

    // After the resize, the grid keeps its 7-pixel side margins (800 - 14) and the bevel its 3
    // (800 - 6). The grid's bottom stays 7 above the client area's bottom, and the label is
    // centred.
    main->resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(main->ViewerGrid->width(), 800 - 14);
    EXPECT_EQ(main->ViewerBevel->width(), 800 - 6);
    EXPECT_EQ(main->ViewerGrid->y() + main->ViewerGrid->height(), main->ClientHeight() - 7);
    EXPECT_EQ(main->ViewerLabel->x(), (800 - main->ViewerLabel->width()) / 2);
    if (c.mode == 3) {
      // In mode 3 the navigator keeps its right edge 6 pixels from the window's edge: x 800 - 207
      // with width 201, just as 433 + 201 leaves 6 in 640.
      EXPECT_EQ(main->MyNavigator->x(), 800 - 207);
    }
    main->close();
    // The width the window had at close is written.
    EXPECT_EQ(Ini("Misc", "Main Window Width"), "800");
  }
}

TEST_F(TMainTest, TheNavigatorMovesTheTableAndShowsTheCount) {
  auto main = Start();
  main->show();
  QApplication::processEvents();
  for (const char* item : {"Lamp", "Desk", "Chair"}) {
    main->MyTable.Append();
    main->MyTable.FieldByName("Item")->SetAsString(item);
    main->MyTable.FieldByName("Category")->SetAsString(item);
    main->MyTable.Post();
  }
  EXPECT_EQ(main->CountLabel->text(), "0");  // shown again after a click
  main->MyNavigator->Click(TRecordNavigator::nbFirst);
  EXPECT_EQ(main->CountLabel->text(), "3");
  EXPECT_EQ(main->MyTable.FieldByName("Item")->AsString(), "Chair");  // in Category order
  main->MyNavigator->Click(TRecordNavigator::nbNext);
  EXPECT_EQ(main->MyTable.FieldByName("Item")->AsString(), "Desk");
  // Cancel to the navigator's "Delete record?" keeps the record, so the count stays 3. The menu's
  // own question reads differently.
  ui->answers = {Answer::Cancel};
  main->MyNavigator->Click(TRecordNavigator::nbDelete);
  EXPECT_EQ(main->CountLabel->text(), "3");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Delete record?"});
  // An edit still open when the window closes is kept.
  main->MyNavigator->Click(TRecordNavigator::nbEdit);
  main->MyTable.FieldByName("Owner")->SetAsString("Ann");
  main->close();
  main.reset();
  // The table is reopened directly to see what reached the file: exactly one record has Ann as
  // owner.
  TTable t;
  t.SetDatabaseName(root.programDir().string());
  t.SetTableName("MASTER");
  t.Open();
  int owned = 0;
  for (t.First(); !t.Eof(); t.Next()) owned += t.FieldByName("Owner")->AsString() == "Ann";
  EXPECT_EQ(owned, 1);
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

TEST_F(TMainTest, ALastDatabaseThatIsNoTableIsLeftUntouched) {
  const fs::path junk = root.path() / "JUNK.DBF";
  // 64 bytes of 0x55 in a file with a DBF name: not a table the engine can read.
  std::string bytes(64, '\x55');
  TempRoot::WriteFile(junk, bytes);
  WriteIni("[Misc]\r\nLast Database=" + junk.string() + "\r\n");
  ui->answers = {Answer::Ok, Answer::Ok, Answer::Ok};
  ui->files = {FileDialogResult{}};
  auto main = Start();
  EXPECT_TRUE(main->Terminated());
  ASSERT_EQ(ui->MessageTexts().size(), 3u);
  EXPECT_EQ(ui->MessageTexts()[1], kLastDatabaseInvalidMessage);
  EXPECT_EQ(ui->MessageTexts()[2], kNoDatabaseOpenedNotice);
  // The refused file is not rewritten.
  EXPECT_EQ(TempRoot::ReadFile(junk), bytes);
  // A program that ends at start writes no settings.
  main->close();
  // The Last Database that was already there stays. Button Bar being absent shows that no defaults
  // were written.
  EXPECT_NE(Ini("Misc", "Last Database"), "<missing>");
  EXPECT_EQ(Ini("Misc", "Button Bar"), "<missing>");
}

TEST_F(TMainTest, ChoosingAScreenSizeNeedsAScreenThatLarge) {
  auto main = Start({"keldro"}, {1024, 768});
  // The steps run in order on one window with a 1024 x 768 screen. 1280 is refused with a message
  // and leaves the setting at 640. Choosing 1024 twice keeps 1024 and 1.6. Stepping down to 800
  // and then 640 gives 1.25 and 1.0.
  struct Step {
    int size;
    bool refused;
    int setting;
    double scale;
    const char* marked;
  } steps[] = {{1280, true, 640, 1.0, "N640x480"},
               {1024, false, 1024, 1.6, "N1024x768"},
               {1024, false, 1024, 1.6, "N1024x768"},
               {800, false, 800, 1.25, "N800x600"},
               {640, false, 640, 1.0, "N640x480"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.size);
    ui->calls.clear();
    if (s.refused) ui->answers = {Answer::Ok};
    // The menu item is found by its object name, chosen from the step's size.
    main->findChild<QAction*>(s.size == 1280 ? "N1280x1024" : s.size == 1024 ? "N1024x768"
                                              : s.size == 800  ? "N800x600"
                                                               : "N640x480")
        ->trigger();
    EXPECT_EQ(ui->MessageTexts(),
              s.refused ? std::vector<std::string>{"Your current screen resolution does not support 1280 x 1024 pixels."}
                        : std::vector<std::string>{});
    EXPECT_EQ(Settings.windowSize, s.setting);
    EXPECT_DOUBLE_EQ(ScaleFactor, s.scale);
    EXPECT_TRUE(main->findChild<QAction*>(s.marked)->isChecked());
  }
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

TEST_F(TMainTest, AConversionThatFailsWhileAppendingAddsNothing) {
  // An old cost field wider than the new one: the second record cannot be
  // stored after the first was.
  const fs::path v2 = Program("D2ADE.DBF");
  {
    TTable t;
    t.SetDatabaseName(root.programDir().string());
    t.SetTableName("D2ADE.DBF");
    t.SetTableType(framework::ttDBase);
    for (const FieldSpec& f : Version2Layout()) {
      framework::TFieldDef& def = t.FieldDefs().Add(f.name, f.type, f.size);
      // A precision of 20 on the old Cost column lets 1e15 be stored there. The new Cost column
      // cannot hold it, so the first record converts and the second fails.
      if (f.name == "Cost") def.SetPrecision(20);
    }
    t.CreateTable();
    t.Open();
    for (double cost : {12.5, 1e15}) {
      t.Append();
      t.FieldByName("Item")->SetAsString("Safe");
      t.FieldByName("Cost")->SetAsFloat(cost);
      t.Post();
    }
  }
  // Yes to the conversion, Ok to the error.
  ui->answers = {Answer::Yes, Answer::Ok};
  auto main = Start();
  ASSERT_EQ(ui->MessageTexts().size(), 2u);
  EXPECT_EQ(ui->MessageCaptions()[1], "Error");
  EXPECT_TRUE(fs::exists(v2));
  EXPECT_EQ(main->CountLabel->text(), "0");
  EXPECT_EQ(main->MyTable.RecordCount(), 0);
  // The first record never reached the file: the batch was rolled back,
  // leaving no record marked deleted behind.
  main->close();
  main.reset();
  const std::string dbf = TempRoot::ReadFile(Program("MASTER.DBF"));
  ASSERT_GT(dbf.size(), 8u);
  // Only header bytes 4 and 5 of the count are read, enough here because a non-zero count would be
  // small. A zero shows that nothing was appended to the file, not even a record later marked
  // deleted.
  const uint32_t records = static_cast<uint8_t>(dbf[4]) | static_cast<uint8_t>(dbf[5]) << 8;
  EXPECT_EQ(records, 0u) << ui->MessageTexts()[1];
}

TEST_F(TMainTest, ATableNameIsTheFileNameWithoutItsFinalExtension) {
  // A name with two dots, to see where the table name ends.
  const fs::path file = root.path() / "MY.VIVO.DBF";
  MakeTable(file, ItemLayout());
  auto main = Start();
  ASSERT_TRUE(main->OpenSaveFile(file.string()));
  // The caption shows the name up to its first dot; the table and its index are still MY.VIVO's.
  EXPECT_EQ(main->windowTitle().toStdString(), "Stashwell Inventory 95 (MY)");
  EXPECT_EQ(main->MyTable.TableName(), "MY.VIVO");
  EXPECT_EQ(main->IndexPath(), root.path() / "MY.VIVO.MDX");
  EXPECT_TRUE(fs::exists(root.path() / "MY.VIVO.MDX"));
  // No file was made under the shortened name.
  EXPECT_FALSE(fs::exists(root.path() / "MY.DBF"));
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

TEST_F(TMainTest, WhenMasterCannotBeCreatedTheProgramEnds) {
  // The program is pointed at a directory that was never created.
  platform::SetProgramDir(root.path() / "NOWHERE");
  // Three Ok answers are queued, but the captions below show that only two boxes appear.
  ui->answers = {Answer::Ok, Answer::Ok, Answer::Ok};
  auto main = Start();
  EXPECT_TRUE(main->Terminated());
  EXPECT_FALSE(fs::exists(root.path() / "NOWHERE" / "MASTER.DBF"));
  // The report definitions file and the database could not be written.
  EXPECT_EQ(ui->MessageCaptions(), (std::vector<std::string>{"Error", "Error"}));
  // No Open dialog is offered: the start ends instead of asking for another database.
  for (const ScriptedUi::Call& call : ui->calls) EXPECT_NE(call.kind, ScriptedUi::Call::kFile);
  // The program directory is set back to the temporary root's for whatever runs after.
  platform::SetProgramDir(root.programDir());
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

// Changing how dates show refreshes the table, which posts a record left in
// edit; a record that cannot be stored must come back as a message, not as
// an exception through the menu's slot.
TEST_F(TMainTest, ADateFormatChangeWithAnUnstorableEditShowsTheErrorAndKeepsTheEdit) {
  // Two ways to change how dates show. Each case gives the date format and leading-zeros settings
  // expected after the change.
  struct Case {
    const char* what;
    std::function<void(TMain&)> act;
    int dateFormat;
    bool leadingZeros;
  } cases[] = {
      {"date format", [](TMain& m) { m.MenuDate[1]->trigger(); }, 2, false},
      {"leading zeros", [](TMain& m) { m.MenuLeadingZeros->trigger(); }, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto main = Start();
    ASSERT_FALSE(main->Terminated());
    main->MyTable.Append();
    main->MyTable.FieldByName("Item")->SetAsString("Ring");
    main->MyTable.Post();
    main->MyTable.Edit();
    main->MyTable.FieldByName("Cost")->SetAsFloat(1e15);  // wider than the field
    ui->calls.clear();
    ui->answers = {Answer::Ok};
    EXPECT_NO_THROW(c.act(*main));
    ASSERT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
    // The setting changes even though posting the record during the refresh failed.
    EXPECT_EQ(Settings.dateFormat, c.dateFormat);
    EXPECT_EQ(Settings.dateLeadingZeros, c.leadingZeros);
    // The record stays in edit, so the user can correct it.
    EXPECT_EQ(main->MyTable.State(), framework::dsEdit);
    // Cancel drops the unstorable edit before the window closes.
    main->MyTable.Cancel();
    main->close();
    fs::remove(IniPath());  // each case starts from the defaults
  }
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

// A quantity too large for the new whole-number field must stop the
// conversion before anything is added, never be stored wrapped round.
TEST_F(TMainTest, AnOldQuantityTooLargeForTheNewFieldIsRefusedNotWrapped) {
  const fs::path v2 = Program("D2ADE.DBF");
  std::vector<FieldSpec> layout = Version2Layout();
  // Quantity is stored as 12 characters in the old file, so a value past the new field's range can
  // be written.
  for (FieldSpec& f : layout)
    if (f.name == "Quantity") f = {"Quantity", framework::ftString, 12};
  MakeTable(v2, layout);
  {
    auto t = std::make_unique<TTable>();
    t->SetDatabaseName(root.programDir().string());
    t->SetTableName("D2ADE");
    t->Open();
    t->Append();
    t->FieldByName("Item")->SetAsString("Piano");
    t->FieldByName("Quantity")->SetAsString("4294967299");  // 2^32 + 3
    t->Post();
  }
  ui->answers = {Answer::Yes, Answer::Ok};
  auto main = Start();
  ASSERT_EQ(ui->MessageTexts().size(), 2u);
  EXPECT_EQ(ui->MessageCaptions()[1], "Error");
  // The refusal names record 1, the only record.
  EXPECT_NE(ui->MessageTexts()[1].find("record 1"), std::string::npos) << ui->MessageTexts()[1];
  EXPECT_TRUE(fs::exists(v2));
  EXPECT_EQ(main->MyTable.RecordCount(), 0);
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

// Opening another database closes the current table, and closing drops a
// record left in edit: it is posted first, and when it cannot be stored the
// current table stays open with the edit.
TEST_F(TMainTest, OpeningAnotherDatabaseKeepsTheRecordLeftInEdit) {
  const fs::path a = root.path() / "A.DBF", b = root.path() / "B.DBF";
  // Both tables are made once. A is removed and remade empty at the end of each case.
  for (const fs::path& f : {a, b}) MakeTable(f, ItemLayout());
  struct Case {
    const char* what;
    // When storable is false, a Cost too wide for the field is added to the edit.
    bool storable;
  } cases[] = {{"a record that can be stored is posted", true},
               {"one that cannot keeps the table and its edit", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni("[Misc]\r\nLast Database=" + a.string() + "\r\n");
    auto main = Start();
    ASSERT_EQ(main->MyTable.TableName(), "A");
    main->MyTable.Append();
    main->MyTable.FieldByName("Item")->SetAsString("Watch");
    main->MyTable.Post();
    main->MyTable.Edit();
    main->MyTable.FieldByName("Owner")->SetAsString("Ann");
    if (!c.storable) main->MyTable.FieldByName("Cost")->SetAsFloat(1e15);
    ui->calls.clear();
    ui->answers = {Answer::Ok};
    // OpenSaveFile returns whether B was opened. It fails only when the edit left in A cannot be
    // posted.
    EXPECT_EQ(main->OpenSaveFile(b.string()), c.storable);
    if (c.storable) {
      EXPECT_EQ(main->MyTable.TableName(), "B");
      EXPECT_TRUE(ui->MessageTexts().empty());
    } else {
      EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
      EXPECT_EQ(main->MyTable.TableName(), "A");
      EXPECT_EQ(main->MyTable.State(), framework::dsEdit);
      EXPECT_EQ(main->MyTable.FieldByName("Owner")->AsString(), "Ann");
      // Cancel drops the edit that could not be stored, so the check below finds no Ann in A.
      main->MyTable.Cancel();
    }
    main->close();
    main.reset();
    TTable t;
    t.SetDatabaseName(root.path().string());
    t.SetTableName("A");
    t.Open();
    int owned = 0;
    for (t.First(); !t.Eof(); t.Next()) owned += t.FieldByName("Owner")->AsString() == "Ann";
    // Ann reached A's file only when the record could be stored.
    EXPECT_EQ(owned, c.storable ? 1 : 0);
    t.Close();
    // A and its index are removed and A is remade with no records, so the next case starts the
    // same way.
    fs::remove(a);
    fs::remove(root.path() / "A.MDX");
    MakeTable(a, ItemLayout());
  }
}

}  // namespace
}  // namespace keldro

// ------------------------------------------------------------ the commands

namespace keldro {
namespace {

using platform::ui::FontDialogResult;
using platform::ui::MessageBoxRequest;

// Presses a shortcut in the main window the way a user does.
void Press(QWidget* target, const char* shortcut) {
  // A dialog that closed hands the activation back through the event loop.
  if (!target->window()->isActiveWindow()) {
    target->window()->activateWindow();
    QApplication::processEvents();
  }
  // QKeySequence(shortcut)[0] takes the first key combination of the text. keyClick sends its
  // press and release to the widget, and processEvents lets the shortcut's action run before Press
  // returns.
  const QKeyCombination key = QKeySequence(shortcut)[0];
  QTest::keyClick(target, key.key(), key.keyboardModifiers());
  QApplication::processEvents();
}

// The 32-bit record count in header bytes 4 to 7, low byte first. The file must be at least 8
// bytes long.
uint32_t HeaderCount(const fs::path& dbf) {
  const std::string b = TempRoot::ReadFile(dbf);
  return static_cast<uint8_t>(b[4]) | static_cast<uint8_t>(b[5]) << 8 | static_cast<uint8_t>(b[6]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[7])) << 24;
}

// Item and Category both get the name, so the records sort by it under NewIndex.
void AddItems(ItemDataSet& t, const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    t.Append();
    t.FieldByName("Item")->SetAsString(item);
    t.FieldByName("Category")->SetAsString(item);
    t.Post();
  }
}

class TMainCommandsTest : public TMainTest {
 protected:
  void SetUp() override {
    TMainTest::SetUp();
    // Set for every command test. The Escape test below turns it off while real boxes are answered
    // by hand.
    modals->failOnUnexpected = true;
  }
  // Started and shown, as a user sees it; the first activation's tip is
  // answered by the watcher.
  std::unique_ptr<TMain> Shown(std::vector<std::string> arguments = {"keldro"}) {
    auto main = Start(std::move(arguments));
    main->show();
    main->activateWindow();
    // The activation, then what it queued (the tip).
    QApplication::processEvents();
    // The second pass runs what the first queued, the tip shown on activation.
    QApplication::processEvents();
    main->activateWindow();  // back from the tip
    QApplication::processEvents();
    EXPECT_TRUE(main->isActiveWindow());
    return main;
  }
};

// Each row of the command table by its shortcut, its speed button and its
// lettered button: the window or dialog it opens, or the disabled state of
// a command whose window is another part's.
TEST_F(TMainCommandsTest, EveryCommandRunsFromItsShortcutSpeedButtonAndLetteredButton) {
  // Tips are off, so no tip window comes up when the window is activated.
  WriteIni("[Misc]\r\nShow Tips=No\r\n");
  auto main = Shown();
  AddItems(main->MyTable, {"Lamp"});
  TMain* m = main.get();
  // What a row's command should do. Disabled rows check only that the menu item and its buttons
  // are off.
  enum class Expect { FileDialog, Message, FontDialog, Help, Window, Disabled, EndsSearch };
  struct Row {
    const char* item;
    const char* shortcut;
    QToolButton* speed;
    QPushButton* lettered;
    Expect expect;
    std::string detail;  // dialog title, message text, window name
  } rows[] = {
      {"MenuNew", "Ctrl+W", m->SpeedNew, nullptr, Expect::FileDialog, "New Database File"},
      {"MenuOpen", "Ctrl+O", m->SpeedOpen, nullptr, Expect::FileDialog, "Open Database File"},
      {"MenuBackup", "Ctrl+B", nullptr, nullptr, Expect::Window, "MyBackup"},
      {"MenuRestore", "Ctrl+Y", nullptr, nullptr, Expect::Window, "MyRestore"},
      {"MenuPrint", "Ctrl+P", nullptr, nullptr, Expect::Window, "MyReport"},
      {"MenuPrinterSetup", "Ctrl+U", nullptr, nullptr, Expect::Window, "PrinterSetup"},
      {"MenuDelete", "Ctrl+D", m->SpeedDelete, m->DeleteButton, Expect::Message, "Delete this record?"},
      {"MenuImport", "Ctrl+M", m->SpeedImport, nullptr, Expect::Window, "ImportFormat"},
      {"MenuExport", "Ctrl+T", m->SpeedExport, nullptr, Expect::Window, "MyExport"},
      {"MenuSearch", "Ctrl+S", m->SpeedSearch, m->SearchButton, Expect::Window, "MySearch"},
      {"MenuEndSearch", "Ctrl+I", m->SpeedEndSearch, m->EndSearchButton, Expect::EndsSearch, ""},
      {"MenuLocate", "Ctrl+L", m->SpeedLocate, nullptr, Expect::Window, "MyLocateDlg"},
      // Before any Locate, Find Next asks what to look for.
      {"MenuLocateNext", "Ctrl+N", m->SpeedLocateNext, nullptr, Expect::Window, "MyLocateDlg"},
      {"MenuReports", "Ctrl+R", m->SpeedReports, m->ReportButton, Expect::Window, "MyReport"},
      {"MenuViewer", "Ctrl+V", m->SpeedViewer, m->ViewerButton, Expect::Window, "ViewConfig"},
      {"MenuSortOrder", "Ctrl+Q", m->SpeedSortOrder, nullptr, Expect::Window, "MySortOrder"},
      {"MenuColor1", "Ctrl+F4", nullptr, nullptr, Expect::Window, "ColorConfig"},
      {"MenuColor6", "Ctrl+F9", m->SpeedColor, nullptr, Expect::Window, "ColorConfig"},
      {"MenuLabelFont", "Shift+F8", nullptr, nullptr, Expect::FontDialog, ""},
      {"MenuEditFont", "Shift+F9", nullptr, nullptr, Expect::FontDialog, ""},
      {"MenuButtonFont", "Shift+F10", nullptr, nullptr, Expect::FontDialog, ""},
      {"MenuSearchReplace", "Ctrl+F", nullptr, nullptr, Expect::Window, "SearchAndReplace"},
      {"MenuRebuild", nullptr, nullptr, nullptr, Expect::Message, std::string(kRebuildQuestion)},
      {"MenuPack", nullptr, nullptr, nullptr, Expect::Message, std::string(kPackQuestion)},
      {"MenuHelpContents", "Ctrl+H", m->SpeedHelp, m->HelpButton, Expect::Help, ""},
      {"MenuTips", nullptr, nullptr, nullptr, Expect::Window, "TipOfDay"},
      {"MenuAbout", nullptr, nullptr, nullptr, Expect::Window, "AboutBox"},
      {"MenuProducts", nullptr, nullptr, nullptr, Expect::Window, "Products"},
  };
  // Each row runs from its menu item, then from each of its shortcut, speed button and lettered
  // button that is given. The records are cleared before every run, so each is checked on its own.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    auto* item = main->findChild<QAction*>(row.item);
    ASSERT_NE(item, nullptr);
    if (row.shortcut) {
      // The shortcut must be the action's own.
      EXPECT_EQ(item->shortcut(), QKeySequence(row.shortcut));
    }
    if (row.expect == Expect::Disabled) {
      EXPECT_FALSE(item->isEnabled());
      if (row.speed) {
        EXPECT_FALSE(row.speed->isEnabled());
      }
      if (row.lettered) {
        // The lettered buttons show only in mode 2, so the bar is switched there and back to 1.
        main->SetButtonBarMode(2);
        EXPECT_FALSE(row.lettered->isEnabled());
        main->SetButtonBarMode(1);
      }
      continue;
    }
    std::vector<std::function<void()>> ways{[item] { item->trigger(); }};
    if (row.shortcut) ways.push_back([m, &row] { Press(m, row.shortcut); });
    if (row.speed) ways.push_back([&row] { row.speed->click(); });
    if (row.lettered)
      ways.push_back([m, &row] {
        m->SetButtonBarMode(2);
        row.lettered->click();
        m->SetButtonBarMode(1);
      });
    for (size_t way = 0; way < ways.size(); ++way) {
      SCOPED_TRACE(way);
      ui->calls.clear();
      modals->shown.clear();
      switch (row.expect) {
        // The expected window is rejected as soon as it shows.
        case Expect::Window: modals->On(row.detail, [](QDialog& d) { d.reject(); }); break;
        case Expect::FileDialog: ui->files = {FileDialogResult{}}; break;
        // No to the question, so nothing is deleted, rebuilt or packed.
        case Expect::Message: ui->answers = {Answer::No}; break;
        case Expect::FontDialog: ui->fonts = {FontDialogResult{}}; break;
        // A search is turned on first, so End Search has one to end.
        case Expect::EndsSearch: main->EnableEndSearch(); break;
        default: break;
      }
      ways[way]();
      switch (row.expect) {
        case Expect::FileDialog:
          ASSERT_EQ(ui->calls.size(), 1u);
          EXPECT_EQ(ui->calls[0].kind, ScriptedUi::Call::kFile);
          EXPECT_EQ(ui->calls[0].file.title, row.detail);
          break;
        case Expect::Message:
          EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{row.detail});
          // Questions are asked with the caption Confirm.
          EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Confirm"});
          break;
        case Expect::FontDialog:
          ASSERT_EQ(ui->calls.size(), 1u);
          EXPECT_EQ(ui->calls[0].kind, ScriptedUi::Call::kFont);
          break;
        case Expect::Help:
          ASSERT_EQ(ui->calls.size(), 1u);
          EXPECT_EQ(ui->calls[0].kind, ScriptedUi::Call::kHelp);
          // Help opens KELDRO.HLP from the program directory at its contents.
          EXPECT_EQ(ui->calls[0].help.file, (root.programDir() / "KELDRO.HLP").string());
          EXPECT_EQ(ui->calls[0].help.command, platform::ui::HelpCommand::Contents);
          break;
        case Expect::Window: EXPECT_EQ(modals->shown, std::vector<std::string>{row.detail}); break;
        case Expect::EndsSearch:
          EXPECT_FALSE(SearchActive);
          EXPECT_FALSE(main->SearchOnLabel->isVisible());
          break;
        case Expect::Disabled: break;
      }
      EXPECT_TRUE(ui->unexpected.empty());
    }
  }
  // Every delete was answered No, so the one record is still counted.
  EXPECT_EQ(main->CountLabel->text(), "1");
}

TEST_F(TMainCommandsTest, ExitIsCtrlXAlsoWhileAnEditHasTheFocus) {
  WriteIni("[Misc]\r\nShow Tips=No\r\n");
  auto main = Shown();
  // An editor inside the window, as a grid cell's.
  auto* cell = new QLineEdit("Lamp", main->ViewerGrid);
  cell->show();
  cell->setFocus();
  cell->selectAll();
  QApplication::processEvents();
  ASSERT_TRUE(cell->hasFocus());
  // Ctrl+X is also the line edit's own Cut shortcut. Here the program's Exit has to take it.
  Press(cell, "Ctrl+X");
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(cell->text(), "Lamp");  // not cut
  // The settings were written: the window closed for real.
  EXPECT_NE(Ini("Misc", "Button Bar"), "<missing>");
}

TEST_F(TMainCommandsTest, DeleteAsksAndMarksTheRecordDeletedButNeverOnAnEmptyTable) {
  WriteIni("[Misc]\r\nShow Tips=No\r\n");
  auto main = Shown();
  // Nothing to delete: nothing asked.
  Press(main.get(), "Ctrl+D");
  EXPECT_TRUE(ui->MessageTexts().empty());

  AddItems(main->MyTable, {"Lamp", "Desk", "Chair"});
  // DisplayCount refreshes the label after records were added directly to the table.
  main->DisplayCount();
  main->MyTable.First();  // Chair, in Category order
  ui->answers = {Answer::No};
  Press(main.get(), "Ctrl+D");
  EXPECT_EQ(main->CountLabel->text(), "3");
  ui->answers = {Answer::Yes};
  Press(main.get(), "Ctrl+D");
  // Two questions: the first answered No, the second Yes.
  EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{"Delete this record?", "Delete this record?"}));
  EXPECT_EQ(ui->MessageCaptions(), (std::vector<std::string>{"Confirm", "Confirm"}));
  EXPECT_EQ(main->CountLabel->text(), "2");
  // In the file: the third record appended (Chair) carries the mark.
  const std::string dbf = TempRoot::ReadFile(Program("MASTER.DBF"));
  // The header length comes from header bytes 8-9 and the record length from 10-11. Each record's
  // first byte is its deletion flag: a blank for a live record, '*' for a deleted one.
  const uint16_t headerLength = static_cast<uint8_t>(dbf[8]) | static_cast<uint8_t>(dbf[9]) << 8;
  const uint16_t recordLength = static_cast<uint8_t>(dbf[10]) | static_cast<uint8_t>(dbf[11]) << 8;
  std::string flags;
  for (int r = 0; r < 3; ++r) flags += dbf[headerLength + static_cast<size_t>(r) * recordLength];
  // Chair was appended third and is first in Category order, so only the third flag is set.
  EXPECT_EQ(flags, "  *");
}

// With the real boxes: Escape in "Delete this record?" answers No, and so
// does the box's close button.
TEST_F(TMainCommandsTest, EscapeOrClosingTheDeleteQuestionDeletesNothing) {
  WriteIni("[Misc]\r\nShow Tips=No\r\n");
  auto main = Shown();
  AddItems(main->MyTable, {"Lamp", "Desk"});
  main->DisplayCount();
  main->MyTable.First();
  const std::string before = TempRoot::ReadFile(Program("MASTER.DBF"));
  // The real Qt message boxes are installed for this test, and the scripted ones are put back
  // before the end.
  platform::ui::InstallQtUi();
  modals->failOnUnexpected = false;  // the boxes are answered here
  for (bool viaClose : {false, true}) {
    SCOPED_TRACE(viaClose ? "closed" : "escaped");
    std::vector<std::string> asked;
    QTimer driver;
    // The timer fires every 5 ms while the box waits for an answer inside Press. It records the
    // box's text and then closes it or sends it Escape.
    QObject::connect(&driver, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
          asked.push_back(b->text().toStdString());
          if (viaClose) {
            b->close();
          } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(b, &press);
          }
        }
    });
    driver.start(5);
    Press(main.get(), "Ctrl+D");
    driver.stop();
    EXPECT_EQ(asked, std::vector<std::string>{"Delete this record?"});
    EXPECT_EQ(main->CountLabel->text(), "2");
  }
  platform::ui::Install(ui);
  // Neither way changed a byte of the table.
  EXPECT_EQ(TempRoot::ReadFile(Program("MASTER.DBF")), before);
}

TEST_F(TMainCommandsTest, BrowseModeDeletesNothingFromAnyButton) {
  // Button Bar 2 puts the lettered Delete button on screen.
  WriteIni("[Misc]\r\nShow Tips=No\r\nButton Bar=2\r\n");
  {
    // A normal run adds one record and closes, so the browse run has something it could delete.
    auto main = Shown();
    AddItems(main->MyTable, {"Lamp"});
    main->close();
  }
  auto main = Shown({"keldro", "/BROWSE"});
  EXPECT_FALSE(main->DeleteButton->isEnabled());
  // The disabled button's click, the shortcut and a direct DoDelete call each ask nothing and
  // delete nothing.
  main->DeleteButton->click();
  Press(main.get(), "Ctrl+D");
  main->DoDelete();
  EXPECT_TRUE(ui->MessageTexts().empty());
  EXPECT_EQ(main->MyTable.RecordCount(), 1);
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

// A table file with the 22 fields and `count` records written directly
// (as a large database another tool filled): Item "Item <n>", every
// `deletedEvery`-th record marked deleted.
void WriteItemTable(const fs::path& file, int count, int deletedEvery) {
  MakeTable(file, ItemLayout());
  std::string bytes = TempRoot::ReadFile(file);
  const uint16_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  const uint16_t recordLength = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
  // Only the header is kept, and the records are appended after it.
  bytes.resize(headerLength);
  bytes.reserve(headerLength + static_cast<size_t>(count) * recordLength + 1);
  for (int n = 1; n <= count; ++n) {
    std::string record(recordLength, ' ');
    // With deletedEvery 3, records 3, 6 and so on are marked. With 0, none are.
    if (deletedEvery > 0 && n % deletedEvery == 0) record[0] = '*';
    const std::string item = "Item " + std::to_string(n);
    // The item text goes right after the flag byte, in the first column, where the tests read it
    // back as Item.
    record.replace(1, item.size(), item);
    bytes += record;
  }
  // 0x1A closes the record area, as the dBase format ends its files.
  bytes += '\x1A';
  // The count goes into header bytes 4 to 7, low byte first: 100000 is written as 0xA0, 0x86,
  // 0x01, 0x00.
  for (int i = 0; i < 4; ++i) bytes[4 + static_cast<size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
  TempRoot::WriteFile(file, bytes);
}

// The tags of a production index, as the engine reads them.
std::vector<std::string> IndexTags(const fs::path& dbf) {
  // Opens the table by its stem so the engine reads its production index. The names come back as
  // the engine stores them, in upper case.
  TTable t;
  t.SetDatabaseName(dbf.parent_path().string());
  t.SetTableName(dbf.stem().string());
  t.Open();
  std::vector<std::string> tags;
  for (int i = 0; i < t.IndexDefs().Count(); ++i) tags.push_back(t.IndexDefs()[i].Name());
  return tags;
}

TEST_F(TMainCommandsTest, PackAndRebuildWorkOnTheirOwnFileOrLeaveItWhenAnotherCopyHasIt) {
  const fs::path file = root.path() / "HOME.DBF";
  // Five records with the third deleted: 4 are counted, while the header says 5.
  WriteItemTable(file, 5, 3);  // record 3 deleted
  WriteIni("[Misc]\r\nShow Tips=No\r\nLast Database=" + file.string() + "\r\n");
  auto main = Shown();
  ASSERT_EQ(main->MyTable.TableName(), "HOME");
  EXPECT_EQ(main->CountLabel->text(), "4");
  EXPECT_EQ(HeaderCount(file), 5u);

  struct Case {
    const char* what;
    QAction* item;
    std::string_view question, refusal;
  } cases[] = {{"pack", main->MenuPack, kPackQuestion, kPackRefused},
               {"rebuild", main->MenuRebuild, kRebuildQuestion, kRebuildRefused}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A second copy of the program has the file open.
    auto other = std::make_unique<TTable>();
    other->SetDatabaseName(root.path().string());
    other->SetTableName("HOME");
    other->Open();
    const std::string before = TempRoot::ReadFile(file);
    ui->calls.clear();
    // Yes to the question, Ok to the refusal.
    ui->answers = {Answer::Yes, Answer::Ok};
    c.item->trigger();
    EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{std::string(c.question), std::string(c.refusal)}));
    EXPECT_EQ(ui->MessageCaptions(), (std::vector<std::string>{"Confirm", "Error"}));
    // Refused: the file is unchanged, and the window's table is open again, shared, with its
    // index.
    EXPECT_EQ(TempRoot::ReadFile(file), before);
    EXPECT_TRUE(main->MyTable.Active());
    EXPECT_FALSE(main->MyTable.Exclusive());
    EXPECT_EQ(main->MyTable.IndexName(), "NewIndex");
    other.reset();

    // Alone with it: done.
    ui->calls.clear();
    ui->answers = {Answer::Yes};
    c.item->trigger();
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(c.question)});
    // Pack removed the deleted record from the file. The rebuild that follows in the next case
    // leaves the header at 4.
    EXPECT_EQ(HeaderCount(file), 4u);
    EXPECT_EQ(main->CountLabel->text(), "4");
    EXPECT_TRUE(main->MyTable.Active());
    EXPECT_FALSE(main->MyTable.Exclusive());
    EXPECT_EQ(main->MyTable.IndexName(), "NewIndex");
    // After either command, the index holds only NEWINDEX.
    EXPECT_EQ(IndexTags(file), std::vector<std::string>{"NEWINDEX"});
  }
  // Answering No does nothing.
  ui->calls.clear();
  ui->answers = {Answer::No};
  const std::string before = TempRoot::ReadFile(file);
  main->MenuPack->trigger();
  EXPECT_EQ(TempRoot::ReadFile(file), before);
}

TEST_F(TMainCommandsTest, ALargePackAndRebuildShowTheirProgressAdvancing) {
  const fs::path file = root.path() / "LARGE.DBF";
  // 100000 records with every tenth deleted, so 90000 are counted.
  WriteItemTable(file, 100000, 10);
  WriteIni("[Misc]\r\nShow Tips=No\r\nLast Database=" + file.string() + "\r\n");
  auto main = Shown();
  ASSERT_EQ(main->CountLabel->text(), "90000");

  // The grid as it shows before the work: the user sees it so while the work
  // runs, however the table is closed and reopened meanwhile.
  const QRect gridArea(main->ViewerGrid->mapTo(main.get(), QPoint(0, 0)), main->ViewerGrid->size());
  // Both kinds of picture are converted to one format, so equal pixels compare equal.
  const auto rgb = [](const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_RGB32); };
  QImage gridBefore;

  // The progress window as it appears: its caption and every count it shows,
  // and the screen (the windows' backing stores, what was painted) at its
  // first step and half way.
  struct Seen {
    std::string caption;
    std::vector<uint32_t> done;
    uint32_t total = 0;
    bool modal = false;
    bool busy = false;
    std::vector<QImage> progressOnScreen, progressDrawn, gridOnScreen, gridDrawn;
    QImage gridBefore;  // as the grid showed before the command
  };
  std::vector<Seen> seen;
  ScriptedUi* scripted = ui.get();
  // An application-wide filter catches each TProgress as it is shown, without knowing when the
  // command creates it.
  struct Watch : QObject {
    std::function<void(TProgress&)> onShow;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show)
        if (auto* p = qobject_cast<TProgress*>(o)) onShow(*p);
      // Returning false lets the Show event still reach the window.
      return false;
    }
  } watch;
  TMain* shown = main.get();
  watch.onShow = [&, scripted, shown](TProgress& p) {
    // Records the caption, whether the window is application-modal, the busy state and the grid
    // picture taken before the command.
    seen.push_back({p.windowTitle().toStdString(), {}, 0, p.windowModality() == Qt::ApplicationModal,
                    scripted->busyDepth > 0, {}, {}, {}, {}, gridBefore});
    QObject::connect(&p, &TProgress::Stepped, &p, [&, shown](uint32_t done, uint32_t total) {
      Seen& s = seen.back();
      s.done.push_back(done);
      s.total = total;
      // The first step is pictured at once. A second picture is taken at the first step reaching
      // half the total, for example done 50000 of 100000.
      const bool half = s.progressOnScreen.size() == 1 && uint64_t{done} * 2 >= total;
      if (s.done.size() != 1 && !half) return;
      QScreen* screen = p.screen();
      s.progressOnScreen.push_back(rgb(screen->grabWindow(p.winId())));
      s.progressDrawn.push_back(rgb(p.grab()));
      s.gridOnScreen.push_back(rgb(screen->grabWindow(shown->winId())).copy(gridArea));
      s.gridDrawn.push_back(rgb(shown->grab(gridArea)));
      const std::string name = "tprogress_" + std::to_string(seen.size()) + (half ? "_half" : "_start");
      screen->grabWindow(p.winId()).save(QString::fromStdString(testing_support::ShotPath(name + ".png")));
      screen->grabWindow(shown->winId()).save(QString::fromStdString(testing_support::ShotPath(name + "_main.png")));
    });
  };
  qApp->installEventFilter(&watch);
  ui->answers = {Answer::Yes, Answer::Yes};
  // The grid picture is taken just before each command. It is taken again after pack, because pack
  // changed what the grid shows.
  gridBefore = rgb(main->grab(gridArea));
  main->MenuPack->trigger();
  EXPECT_EQ(main->CountLabel->text(), "90000");
  EXPECT_EQ(HeaderCount(file), 90000u);
  QApplication::processEvents();
  gridBefore = rgb(main->grab(gridArea));
  gridBefore.save(QString::fromStdString(testing_support::ShotPath("tprogress_grid_after_pack.png")));
  main->MenuRebuild->trigger();
  EXPECT_EQ(main->CountLabel->text(), "90000");
  qApp->removeEventFilter(&watch);

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, "Pack Database");
  EXPECT_EQ(seen[1].caption, "Rebuild Indexes");
  for (const Seen& s : seen) {
    SCOPED_TRACE(s.caption);
    EXPECT_TRUE(s.modal);
    EXPECT_TRUE(s.busy);
    ASSERT_GT(s.done.size(), 50u);
    EXPECT_EQ(s.done.front(), 0u);
    EXPECT_EQ(s.done.back(), s.total);
    // Each step must be strictly larger than the one before.
    for (size_t i = 1; i < s.done.size(); ++i) EXPECT_GT(s.done[i], s.done[i - 1]);
    ASSERT_EQ(s.progressOnScreen.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      // On the screen as drawn: the window with its text and bar, from the
      // first step on; and the grid with the columns it had.
      EXPECT_FALSE(s.progressOnScreen[i].isNull()) << i;
      // What reached the screen equals what the window draws.
      EXPECT_EQ(s.progressOnScreen[i], s.progressDrawn[i]) << i;
      // While the work ran, the grid looked as it did before it.
      EXPECT_EQ(s.gridOnScreen[i], s.gridBefore) << i;
      EXPECT_EQ(s.gridDrawn[i], s.gridBefore) << i;
    }
    // The bar has moved between the two pictures.
    EXPECT_NE(s.progressOnScreen[0], s.progressOnScreen[1]);
  }
  // The busy state set for the work ended with it.
  EXPECT_EQ(ui->busyDepth, 0);
  main->MyTable.First();
  EXPECT_EQ(main->MyTable.FieldByName("Item")->AsString().substr(0, 5), "Item ");
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

TEST_F(TMainCommandsTest, NewDatabaseRefusesOtherEndingsAndCreatesTheTwentyTwoFieldsWithTheirIndex) {
  WriteIni("[Misc]\r\nShow Tips=No\r\n");
  auto main = Shown();
  const fs::path dir = root.path() / "DATA";
  fs::create_directories(dir);
  // A .TXT name is chosen first, to show that a new database must end in .DBF.
  ui->files = {FileDialogResult{true, (dir / "NEWDB.TXT").string(), 1}};
  ui->answers = {Answer::Ok};
  Press(main.get(), "Ctrl+W");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Invalid file type selected."});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
  EXPECT_TRUE(fs::is_empty(dir));
  ASSERT_EQ(ui->calls[0].kind, ScriptedUi::Call::kFile);
  EXPECT_TRUE(ui->calls[0].file.save);
  EXPECT_TRUE(ui->calls[0].file.overwritePrompt);
  EXPECT_TRUE(ui->calls[0].file.pathMustExist);
  // The filter is written in the pipe form: description, then pattern.
  EXPECT_EQ(ui->calls[0].file.filter, "Database Files (*.DBF)|*.DBF");

  ui->calls.clear();
  // A search is on before the new database is made, and the new database ends it.
  main->EnableEndSearch();
  ui->files = {FileDialogResult{true, (dir / "NEWDB.DBF").string(), 1}};
  Press(main.get(), "Ctrl+W");
  EXPECT_TRUE(ui->MessageTexts().empty());
  EXPECT_FALSE(SearchActive);
  EXPECT_EQ(main->windowTitle().toStdString(), "Stashwell Inventory 95 (NEWDB)");
  EXPECT_EQ(Settings.lastDatabase, (dir / "NEWDB.DBF").string());
  // The table left behind, MASTER, goes first in the recent files.
  EXPECT_EQ(Settings.lastFiles[0], Program("MASTER.DBF").string());
  ASSERT_TRUE(main->MyTable.Active());
  ASSERT_EQ(main->MyTable.FieldCount(), kItemFieldCount);
  for (int i = 0; i < kItemFieldCount; ++i)
    EXPECT_TRUE(FieldNamesEqual(main->MyTable.Fields(i)->FieldName(), ItemFields[static_cast<size_t>(i)].name));
  EXPECT_EQ(main->MyTable.IndexName(), "NewIndex");
  EXPECT_TRUE(fs::exists(dir / "NEWDB.MDX"));
  // The new index holds only NEWINDEX.
  EXPECT_EQ(IndexTags(dir / "NEWDB.DBF"), std::vector<std::string>{"NEWINDEX"});
  EXPECT_EQ(main->CountLabel->text(), "0");
  main->close();
  EXPECT_EQ(Ini("Misc", "Last Database"), (dir / "NEWDB.DBF").string());
}

TEST_F(TMainCommandsTest, NewDatabaseOverTheOpenOneReplacesItOrLeavesItOpenAndWhole) {
  WriteIni("[Misc]\r\nShow Tips=No\r\n");
  auto main = Shown();
  AddItems(main->MyTable, {"Lamp", "Desk"});
  const fs::path master = Program("MASTER.DBF");

  // Another copy of the program has it: the creation is refused and the
  // database stays open with its records.
  {
    TTable other;
    other.SetDatabaseName(root.programDir().string());
    other.SetTableName("MASTER");
    other.Open();
    const std::string before = TempRoot::ReadFile(master);
    // MASTER itself is chosen as the new database, and the save dialog's overwrite question counts
    // as answered.
    ui->files = {FileDialogResult{true, master.string(), 1}};
    ui->answers = {Answer::Ok};
    Press(main.get(), "Ctrl+W");
    EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
    EXPECT_EQ(TempRoot::ReadFile(master), before);
    EXPECT_TRUE(main->MyTable.Active());
    EXPECT_EQ(main->CountLabel->text(), "2");
  }
  // Alone with it: the confirmed overwrite gives an empty database.
  ui->calls.clear();
  ui->files = {FileDialogResult{true, master.string(), 1}};
  Press(main.get(), "Ctrl+W");
  EXPECT_TRUE(ui->MessageTexts().empty());
  EXPECT_TRUE(main->MyTable.Active());
  EXPECT_EQ(main->CountLabel->text(), "0");
  // Header count 0: the records are gone from the file.
  EXPECT_EQ(HeaderCount(master), 0u);
}

// A large table in record order without its index (a read of every
// record's deletion flag) is counted before the window shows; the counts
// made after that, and a pack at once, go as ever.
TEST_F(TMainCommandsTest, TheStartCountOfALargeTableInRecordOrderIsInBeforeTheWindowShows) {
  const fs::path file = root.path() / "LARGE.DBF";
  // 30000 records with every tenth deleted: 27000 are counted.
  WriteItemTable(file, 30000, 10);
  // Primary Sort 0 means no sort, so the table opens in record order without an index.
  WriteIni("[Misc]\r\nShow Tips=No\r\nLast Database=" + file.string() + "\r\n[Sort Order]\r\nPrimary Sort=0\r\n");
  auto start = [](const char* count) {
    // The window is built directly and the label read before show(), so the count must be in at
    // construction.
    auto main = std::make_unique<TMain>(TMain::StartOptions{{"keldro"}, QSize(800, 600)});
    EXPECT_EQ(main->CountLabel->text(), count);  // built, not yet shown
    main->show();
    QApplication::processEvents();
    return main;
  };
  auto main = start("27000");
  EXPECT_TRUE(main->MyTable.IndexName().empty());
  EXPECT_EQ(main->CountLabel->text(), "27000");
  main->grab().save(QString::fromStdString(testing_support::ShotPath("tmain_count.png")));

  // Each start replaces the window and destroys the one before. The record added here makes the
  // next start count 27001.
  main = start("27000");
  AddItems(main->MyTable, {"Lamp"});
  main->DisplayCount();
  EXPECT_EQ(main->CountLabel->text(), "27001");

  main = start("27001");
  ui->answers = {Answer::Yes};
  main->MenuPack->trigger();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kPackQuestion)});  // no refusal
  // Pack removed the 3000 records marked deleted, so the 30001 in the file became 27001.
  EXPECT_EQ(HeaderCount(file), 27001u);
  EXPECT_EQ(main->CountLabel->text(), "27001");
}

// The start builds none of these windows (their widgets would delay the
// first paint); each is made by its first command and is the same one after.
TEST_F(TMainCommandsTest, TheEditorSearchAndReportWindowsAreMadeOnFirstUseAndKeptForTheRun) {
  WriteIni("[Misc]\r\nShow Tips=No\r\n");
  auto main = Shown();
  // None of the three windows exists after the start.
  EXPECT_EQ(main->findChild<TMyEdit*>(), nullptr);
  EXPECT_EQ(main->findChild<TMySearch*>(), nullptr);
  EXPECT_EQ(main->findChild<reports::TMyReport*>(), nullptr);
  std::vector<QDialog*> opened;
  // Handlers for two rounds of the three windows, each recording the dialog and rejecting it.
  for (int round = 0; round < 2; ++round)
    for (const char* name : {"MyEdit", "MySearch", "MyReport"})
      modals->On(name, [&](QDialog& d) {
        opened.push_back(&d);
        d.reject();
      });
  for (int round = 0; round < 2; ++round)
    for (QAction* command : {main->MenuAdd, main->MenuSearch, main->MenuReports}) command->trigger();
  ASSERT_EQ(opened.size(), 6u);
  EXPECT_EQ(opened[0], &main->RecordEditor());
  EXPECT_EQ(opened[1], &main->SearchWindow());
  EXPECT_EQ(opened[2], &main->ReportWindow());
  // The second round opened the same objects as the first.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(opened[i + 3], opened[i]) << i;
  EXPECT_EQ(main->findChildren<TMyEdit*>().size(), 1);
  EXPECT_EQ(main->findChildren<TMySearch*>().size(), 1);
  EXPECT_EQ(main->findChildren<reports::TMyReport*>().size(), 1);
}

TEST_F(TMainCommandsTest, UpdateDatabaseShowsAnotherProgramsRecordAndKeepsTheSearch) {
  WriteIni("[Misc]\r\nShow Tips=No\r\n");
  auto main = Shown();
  AddItems(main->MyTable, {"Lamp", "Desk"});
  // A search for "lamp": one of the two.
  modals->On("MySearch", [&](QDialog&) {
    // Cell 1 of the search window gets "lamp". In lower case it still matches "Lamp".
    main->SearchWindow().SetCellText(1, "lamp");
    main->SearchWindow().OkButton->click();
  });
  main->MenuSearch->trigger();
  ASSERT_TRUE(SearchActive);
  EXPECT_EQ(main->CountLabel->text(), "1");
  {
    // A record appended through another TTable on MASTER, which also matches the search.
    TTable other;
    other.SetDatabaseName(root.programDir().string());
    other.SetTableName("MASTER");
    other.Open();
    other.Append();
    other.FieldByName("Item")->SetAsString("Desk lamp");
    other.Post();
  }
  // Ctrl+Z updates the database: the search is applied again and the new record is counted.
  Press(main.get(), "Ctrl+Z");
  EXPECT_EQ(main->CountLabel->text(), "2");
  EXPECT_TRUE(SearchActive);
  EXPECT_TRUE(main->SearchOnLabel->isVisible());
  EXPECT_TRUE(main->MenuEndSearch->isEnabled());
  EXPECT_TRUE(ui->MessageTexts().empty());
}

TEST_F(TMainCommandsTest, TheChosenFontsShowInTheWindowAndAreWrittenAtExit) {
  WriteIni("[Misc]\r\nShow Tips=No\r\nButton Bar=2\r\n");
  auto main = Shown();
  // Edit Font has no widget in the main window to look at, so only its setting is checked.
  struct Case {
    const char* shortcut;
    QWidget* sample;
    const char* section;
  } cases[] = {{"Shift+F8", main->Count2Label, "Label Font"},
               {"Shift+F10", main->AddButton, "Button Font"},
               {"Shift+F9", nullptr, "Edit Font"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcut);
    platform::ui::FontSpec chosen;
    chosen.name = "Courier";
    chosen.bold = true;
    chosen.italic = true;
    ui->fonts = {FontDialogResult{true, chosen}};
    Press(main.get(), c.shortcut);
    // The single queued font result was used.
    ASSERT_TRUE(ui->fonts.empty());
    if (c.sample) {
      EXPECT_EQ(c.sample->font().family(), "Courier");
      EXPECT_TRUE(c.sample->font().bold());
    }
    // Cancel changes nothing.
    ui->fonts = {FontDialogResult{}};
    Press(main.get(), c.shortcut);
  }
  EXPECT_EQ(Settings.editFont.name, "Courier");
  main->close();
  // All three sections hold the chosen font after close.
  for (const Case& c : cases) {
    EXPECT_EQ(Ini(c.section, "Font Name"), "Courier") << c.section;
    EXPECT_EQ(Ini(c.section, "Bold"), "Yes") << c.section;
    EXPECT_EQ(Ini(c.section, "Italic"), "Yes") << c.section;
  }
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

TEST_F(TMainCommandsTest, TheTipShowsAtTheFirstActivationOnlyAndCanBeTurnedOff) {
  int first = 0;
  std::vector<std::string> texts;
  modals->On("TipOfDay", [&](QDialog& d) {
    auto& tip = static_cast<TTipOfDay&>(d);
    EXPECT_EQ(tip.windowTitle(), "Tip of the Day");
    EXPECT_EQ(tip.HeadingLabel->text(), "Did you know?");
    EXPECT_TRUE(tip.ShowTips->isChecked());
    EXPECT_EQ(tip.ShowTips->text(), "&Show Tips at Startup");
    // TipNumber counts from 1. The loop goes round all kTipCount tips and ends back on the first
    // one shown.
    first = tip.TipNumber();
    tip.grab().save(QString::fromStdString(testing_support::ShotPath("ttipofday.png")));
    for (int i = 0; i < kTipCount; ++i) {
      texts.push_back(tip.TipComment->text().toStdString());
      tip.NextTipButton->click();
    }
    EXPECT_EQ(tip.TipNumber(), first);
    tip.CloseButton->click();
  });
  auto main = Shown();
  ASSERT_EQ(modals->shown, std::vector<std::string>{"TipOfDay"});
  ASSERT_EQ(texts.size(), 24u);
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(texts[i], TipText((first - 1 + static_cast<int>(i)) % kTipCount + 1)) << i;

  // Later activations, after a dialog or not, show no tip.
  modals->On("AboutBox", [](QDialog& d) { d.accept(); });
  main->MenuAbout->trigger();
  // A WindowActivate is sent by hand, as when the user comes back to the window.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(main.get(), &activate);
  QApplication::processEvents();
  EXPECT_EQ(modals->shown, (std::vector<std::string>{"TipOfDay", "AboutBox"}));

  // On request, and turned off there.
  modals->On("TipOfDay", [](QDialog& d) {
    auto& tip = static_cast<TTipOfDay&>(d);
    tip.ShowTips->setChecked(false);
    tip.CloseButton->click();
  });
  main->MenuTips->trigger();
  // Unchecking the box in the window turns the setting off at once.
  EXPECT_FALSE(Settings.showTips);
  main->close();
  main.reset();
  EXPECT_EQ(Ini("Misc", "Show Tips"), "No");
  modals->shown.clear();
  // A new start reads Show Tips=No and shows no tip.
  auto again = Shown();
  EXPECT_TRUE(modals->shown.empty());
}

TEST_F(TMainCommandsTest, TheAboutAndOtherProductsWindowsShowTheirTextsInTheMainColours) {
  // The expectations below read these two colours as QColor(0,128,128) and QColor(255,0,0) in the
  // dialogs.
  WriteIni("[Misc]\r\nShow Tips=No\r\n[Main Window Color]\r\nMain Background=8421376\r\nMajor Title=255\r\n");
  auto main = Shown();
  modals->On("AboutBox", [](QDialog& d) {
    auto& about = static_cast<TAboutBox&>(d);
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.ProductName->text(), "Stashwell Inventory 95");
    EXPECT_EQ(about.Version->text(), QString("Version ") + ProgramVersion());
    EXPECT_EQ(about.OKButton->text(), "OK");
    EXPECT_EQ(about.palette().color(QPalette::Window), QColor(0, 128, 128));
    EXPECT_EQ(about.ProductName->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // Centred on the 800 x 600 screen.
    EXPECT_NEAR(about.frameGeometry().center().x(), 400, 2);
    about.grab().save(QString::fromStdString(testing_support::ShotPath("taboutbox.png")));
    about.OKButton->click();
  });
  modals->On("Products", [](QDialog& d) {
    auto& products = static_cast<TProducts&>(d);
    EXPECT_EQ(products.windowTitle(), "Other Products");
    EXPECT_FALSE(products.Information->text().isEmpty());
    EXPECT_EQ(products.OKButton->text(), "OK");
    EXPECT_EQ(products.palette().color(QPalette::Window), QColor(0, 128, 128));
    products.grab().save(QString::fromStdString(testing_support::ShotPath("tproducts.png")));
    products.OKButton->click();
  });
  main->MenuAbout->trigger();
  main->MenuProducts->trigger();
  EXPECT_EQ(modals->shown, (std::vector<std::string>{"AboutBox", "Products"}));
}

TEST_F(TMainCommandsTest, PrinterSetupChangesTheInstalledPrinterOrSaysThereIsNone) {
  WriteIni("[Misc]\r\nShow Tips=No\r\n");
  auto main = Shown();
  // An image printer is installed so the dialog has a printer to set up. A new one is installed
  // again at the end.
  auto printer = std::make_shared<report::ImageReportPrinter>();
  report::InstallPrinter(printer);
  modals->On("PrinterSetup", [](QDialog& d) {
    auto& setup = static_cast<TPrinterSetup&>(d);
    EXPECT_EQ(setup.windowTitle(), "Print Setup");
    EXPECT_EQ(setup.PrinterName->text(), "Image Printer");
    EXPECT_TRUE(setup.Portrait->isChecked());
    setup.Landscape->setChecked(true);
    setup.Copies->setValue(2);
    setup.grab().save(QString::fromStdString(testing_support::ShotPath("tprintersetup.png")));
    setup.OKButton->click();
  });
  // The second handler, for the second Ctrl+U, chooses Portrait and then cancels.
  modals->On("PrinterSetup", [](QDialog& d) {
    auto& setup = static_cast<TPrinterSetup&>(d);
    EXPECT_TRUE(setup.Landscape->isChecked());
    setup.Portrait->setChecked(true);
    setup.CancelButton->click();
  });
  Press(main.get(), "Ctrl+U");
  EXPECT_EQ(printer->Orientation(), report::poLandScape);
  EXPECT_EQ(printer->Copies(), 2);
  Press(main.get(), "Ctrl+U");
  // Cancel left the orientation at landscape.
  EXPECT_EQ(printer->Orientation(), report::poLandScape);

  // With no printer installed, Ctrl+U shows kNoPrinterMessage instead of the dialog.
  report::InstallPrinter(nullptr);
  ui->answers = {Answer::Ok};
  Press(main.get(), "Ctrl+U");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{kNoPrinterMessage});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
  // A printer is put back for whatever runs after this test.
  report::InstallPrinter(std::make_shared<report::ImageReportPrinter>());
}

}  // namespace
}  // namespace keldro
