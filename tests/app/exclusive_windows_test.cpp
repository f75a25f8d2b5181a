// The windows that need the inventory table to themselves: Sort Order,
// Search and Replace, Backup and Restore, opened through the main window's
// commands offscreen and answered through the scripted message boxes. Full
// disks are stood in by the free-space probe and by a file size limit.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_state.h"
#include "core/backup_restore.h"
#include "core/item_fields.h"
#include "core/old_databases.h"
#include "core/search_replace.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "reports/report_file.h"
#include "reports/tmyreport.h"
#include "tmain.h"
#include "tmybackup.h"
#include "tmyedit.h"
#include "tmyrestore.h"
#include "tmysortorder.h"
#include "tsearchandreplace.h"
#include "window_test.h"
#include "shot_path.h"

namespace keldro {
namespace {

namespace fs = std::filesystem;
using framework::TTable;
using platform::ui::Answer;
using testing_support::TempRoot;

// The refusal shown by Sort Order when it cannot get the table to itself; the "another program"
// test matches it word for word.
constexpr std::string_view kSortInUse =
    "Creating a new sort order requires exclusive use of the DBase File.  Make sure that the DBase File is not "
    "in use by another program  or that no other users are running the software or that no other copies of "
    "the software are in use.";
// Shown when the new index cannot be made. The old levels and the old index are then put back.
constexpr std::string_view kSortFailed = "Error in implementing sort order.  New sort order not implemented.";

// Every later write past `bytes` of any file fails (EFBIG), as a full disk
// does; unlimited again when the object goes.
class FileSizeLimit {
 public:
  // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process,
  // which is the signal's default action. The old limit is read before the new one is set, so that
  // it can be restored.
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    Set(bytes);
  }
  // Restores the limit in force before construction. Lift may already have done so; doing it twice
  // sets the same values again.
  ~FileSizeLimit() { Lift(); }
  void Lift() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  // Starts from the saved limits, so only the soft limit changes and the hard limit stays as it
  // was.
  void Set(rlim_t bytes) {
    rlimit r = old_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  rlimit old_{};
};

// An inventory table file (without an index), optionally with a 23rd field.
void MakeItemTable(const fs::path& file, bool extraField = false) {
  // The folder is the database name and the file name is the table name.
  TTable t;
  t.SetDatabaseName(file.parent_path().string());
  t.SetTableName(file.filename().string());
  t.SetTableType(framework::ttDBase);
  DefineItemFields(t.FieldDefs());
  // A 23rd field makes a table the restore refuses as not an item table.
  if (extraField) t.FieldDefs().Add("EXTRA", framework::ftString, 10);
  // Makes the table file without an index; Start or the restore adds one where a test needs it.
  t.CreateTable();
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code form yields an empty list for a missing folder instead of throwing.
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  // Sorted, so lists can be compared with EXPECT_EQ whatever order the directory listing gives.
  std::sort(names.begin(), names.end());
  return names;
}

template <typename W>
W* Modal() {
  // Null when no modal window is up or when it is of another type. Tests that do not check for
  // null use the pointer at once.
  return qobject_cast<W*>(QApplication::activeModalWidget());
}

class ExclusiveWindowsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Overwrites the settings file at the start of each test, so every test begins with tips off
    // and nothing else.
    TempRoot::WriteFile(IniPath(), "[Misc]\r\nShow Tips=No\r\n");
  }
  void TearDown() override {
    // The main window goes before the base teardown. The free-space probe and the search, browse
    // and scale flags are shared by the process, so they are reset here; otherwise the next test
    // would inherit them.
    main.reset();
    SetFreeSpaceProbe(nullptr);
    SearchActive = false;
    BrowseMode = false;
    ScaleFactor = 1.0;
    // Returns the framework's format settings to their defaults after tests that changed them.
    framework::ResetFormatSettings();
    WindowTest::TearDown();
  }

  // Unlike the other fixture, this one does not touch the settings file; SetUp or the test has
  // written it already.
  void Start(std::vector<std::string> arguments = {"keldro"}) {
    main = std::make_unique<TMain>(TMain::StartOptions{std::move(arguments), QSize(1280, 1024)});
    ASSERT_FALSE(main->Terminated());
    main->show();
    QApplication::processEvents();
  }

  fs::path IniPath() const { return platform::WindowsDir() / "KELDRO.INI"; }
  std::string Ini(std::string_view section, std::string_view key) const {
    // Reads the file as it is on disk while the program still runs, so a test can tell what is
    // written at once from what is written only at close.
    platform::IniFile ini(IniPath());
    EXPECT_TRUE(ini.Load());
    return ini.Get(section, key).value_or("<missing>");
  }
  fs::path Database() const { return main->CurrentDatabase(); }

  void Add(const std::string& item, const std::string& brand, const std::string& category, double cost) {
    // Each record gets a purchase date of 1995-12-31. The date search below types that date as
    // "12311995".
    main->MyTable.Append();
    main->MyTable.FieldByName("Item")->SetAsString(item);
    main->MyTable.FieldByName("Brand")->SetAsString(brand);
    main->MyTable.FieldByName("Category")->SetAsString(category);
    main->MyTable.FieldByName("Cost")->SetAsFloat(cost);
    main->MyTable.FieldByName("PurchDate")->SetAsDateTime(framework::EncodeDate(1995, 12, 31));
    main->MyTable.Post();
  }
  // One field of every record, in the table's current order.
  std::vector<std::string> Column(const char* field) {
    std::vector<std::string> values;
    // Walks from First to Eof in the active index's order and leaves the cursor past the last
    // record.
    for (main->MyTable.First(); !main->MyTable.Eof(); main->MyTable.Next())
      values.push_back(main->MyTable.FieldByName(field)->AsString());
    return values;
  }
  std::string NewIndexExpression() {
    const framework::TIndexDef* index = main->MyTable.IndexDefs().Find("NewIndex");
    return index ? index->Expression() : "<none>";
  }
  // Every exclusive operation ends with the table open shared in the
  // user's order.
  void ExpectOpenShared(const std::string& expression) {
    EXPECT_TRUE(main->MyTable.Active());
    EXPECT_FALSE(main->MyTable.Exclusive());
    // An empty expression means natural order: no index name at all. Otherwise the active index
    // must be "NewIndex" and built from that expression.
    EXPECT_EQ(main->MyTable.IndexName(), expression.empty() ? "" : "NewIndex");
    if (!expression.empty()) {
      EXPECT_EQ(NewIndexExpression(), expression);
    }
  }

  void ChooseLevels(TMySortOrder* w, std::array<int, 4> levels) {
    // A combo box's index is a field number, with 0 meaning "<NONE>".
    for (size_t i = 0; i < 4; ++i) w->ComboBoxes[i]->setCurrentIndex(levels[i]);
  }

  std::unique_ptr<TMain> main;
};

// ---------------------------------------------------------------- sort order

TEST_F(ExclusiveWindowsTest, SortOrderRebuildsTheIndexFromTheLevelsAndStoresThem) {
  Start();
  // Two categories with two costs each, so a category-then-cost order differs from both file order
  // and cost order.
  Add("a", "", "Tools", 5);
  Add("b", "", "Art", 30);
  Add("c", "", "Tools", 1);
  Add("d", "", "Art", 2);

  struct Case {
    std::array<int, 4> levels;
    std::string expression;
    std::vector<std::string> order;
  } cases[] = {
      {{12, 11, 0, 0}, "Upper(Left(Category,40))+STR(Cost,12,2)", {"d", "b", "c", "a"}},
      {{0, 0, 0, 0}, "", {"a", "b", "c", "d"}},  // natural order
      {{0, 0, 11, 0}, "STR(Cost,12,2)", {"c", "d", "a", "b"}},  // a level after a <NONE> still counts
  };
  // Worked example for the first case: levels 12 and 11 are Category and Cost. Art comes before
  // Tools, and within each the lower cost comes first, giving d (2), b (30), c (1), a (5). With a
  // cost level after it the category is cut to 40 characters, where the start-up expression uses
  // 80.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    // The combos open on the levels stored by the previous case, so this snapshot is what they
    // must show.
    const SortLevels before = Settings.sortLevels;
    WhileModal([&] { main->MenuSortOrder->trigger(); },
               [&] {
                 TMySortOrder* w = Modal<TMySortOrder>();
                 ASSERT_NE(w, nullptr);
                 EXPECT_EQ(w->windowTitle(), "Sort Order");
                 // "<NONE>" and the 22 titles: a position is a field number.
                 ASSERT_EQ(w->ComboBoxes[0]->count(), 23);
                 EXPECT_EQ(w->ComboBoxes[0]->itemText(0), "<NONE>");
                 EXPECT_EQ(w->ComboBoxes[0]->itemText(12), "Category");
                 for (size_t i = 0; i < 4; ++i) EXPECT_EQ(w->ComboBoxes[i]->currentIndex(), before.levels[i]);
                 ChooseLevels(w, c.levels);
                 QTest::mouseClick(w->OkButton, Qt::LeftButton);
               });
    // A successful rebuild raises no message box.
    EXPECT_TRUE(ui->calls.empty());
    EXPECT_EQ(Settings.sortLevels.levels, c.levels);
    EXPECT_EQ(main->SortExpression(), c.expression);
    ExpectOpenShared(c.expression);
    EXPECT_EQ(Column("Item"), c.order);
    // Stored at once, not only at the program's end.
    EXPECT_EQ(Ini("Sort Order", "Primary Sort"), std::to_string(c.levels[0]));
    EXPECT_EQ(Ini("Sort Order", "Secondary Sort"), std::to_string(c.levels[1]));
    EXPECT_EQ(Ini("Sort Order", "Third Level Sort"), std::to_string(c.levels[2]));
    EXPECT_EQ(Ini("Sort Order", "Fourth Level Sort"), std::to_string(c.levels[3]));
  }

  // Cancel changes nothing.
  WhileModal([&] { main->SpeedSortOrder->click(); },
             [&] {
               TMySortOrder* w = Modal<TMySortOrder>();
               ASSERT_NE(w, nullptr);
               ChooseLevels(w, {2, 0, 0, 0});
               QTest::mouseClick(w->CancelButton, Qt::LeftButton);
             });
  // Cancel leaves the levels of the last case, {0, 0, 11, 0}.
  EXPECT_EQ(Settings.sortLevels.levels, (std::array<int, 4>{0, 0, 11, 0}));
}

// A browse-only run turns field editing off in the grid only: the settings
// Sort Order's Ok writes, while the program runs on (and so what a kill
// leaves), hold the user's "Field Editing", as does the write at close.
TEST_F(ExclusiveWindowsTest, SortOrderInBrowseOnlyModeWritesTheUsersFieldEditing) {
  // The user's own setting, Field Editing=Yes, is what must survive the browse-only run.
  TempRoot::WriteFile(IniPath(), "[Misc]\r\nShow Tips=No\r\n[Grid Options]\r\nField Editing=Yes\r\n");
  Start({"keldro", "/BROWSE"});
  ASSERT_TRUE(BrowseMode);
  // Browse mode turns editing off in the grid only; the stored setting is still Yes.
  EXPECT_EQ(main->ViewerGrid->Options() & grid::dgEditing, 0);
  WhileModal([&] { main->MenuSortOrder->trigger(); },
             [&] {
               TMySortOrder* w = Modal<TMySortOrder>();
               ASSERT_NE(w, nullptr);
               ChooseLevels(w, {2, 0, 0, 0});
               QTest::mouseClick(w->OkButton, Qt::LeftButton);
             });
  EXPECT_EQ(Ini("Sort Order", "Primary Sort"), "2");  // written now
  EXPECT_EQ(Ini("Grid Options", "Field Editing"), "Yes");
  EXPECT_EQ(main->ViewerGrid->Options() & grid::dgEditing, 0);  // still read-only
  // Closing writes the settings a second time, and Field Editing is still Yes afterwards.
  main->close();
  EXPECT_EQ(Ini("Grid Options", "Field Editing"), "Yes");
}

// The index cannot be written (a full disk): the old levels, the old
// expression and an index made from it, and the table open shared again.
TEST_F(ExclusiveWindowsTest, SortOrderThatFailsPutsTheOldOrderBackWithItsIndex) {
  Start();
  Add("a", "", "Tools", 5);
  Add("b", "", "Art", 30);
  // A byte copy of the settings file. The failed Ok must leave it exactly as it is.
  const std::string ini = TempRoot::ReadFile(IniPath());
  const fs::path mdx = LocateItemTable(Database()).indexPath;
  ASSERT_TRUE(fs::exists(mdx));
  // Empty until the window is up, so opening the window and the table is not limited.
  std::optional<FileSizeLimit> limit;
  ui->answers = {Answer::Ok};
  // Lifts the limit as soon as the error box is shown, so nothing after the error is written under
  // it.
  ui->onMessage = [&](const platform::ui::MessageBoxRequest&) { limit.reset(); };
  WhileModal([&] { main->MenuSortOrder->trigger(); },
             [&] {
               TMySortOrder* w = Modal<TMySortOrder>();
               ASSERT_NE(w, nullptr);
               // Four levels give an expression longer than the single-level one, so the new index
               // needs blocks the limit refuses.
               ChooseLevels(w, {11, 1, 2, 3});
               // The index file's header and tag table can be written, its blocks cannot.
               limit.emplace(1024);
               QTest::mouseClick(w->OkButton, Qt::LeftButton);
               EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kSortFailed)});
               EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
               EXPECT_TRUE(w->isVisible());  // the window stays open
               w->CancelButton->click();
             });
  // The start-up levels {12, 0, 0, 0} come back, and with them the 80-character category
  // expression.
  EXPECT_EQ(Settings.sortLevels.levels, (std::array<int, 4>{12, 0, 0, 0}));
  EXPECT_EQ(main->SortExpression(), "Upper(Left(Category,80))");
  ExpectOpenShared("Upper(Left(Category,80))");
  // Category order: b (Art) comes before a (Tools).
  EXPECT_EQ(Column("Item"), (std::vector<std::string>{"b", "a"}));
  // Nothing was stored: the settings file has the same bytes as before.
  EXPECT_EQ(TempRoot::ReadFile(IniPath()), ini);
}

// ----------------------------------------------------- another program's table

TEST_F(ExclusiveWindowsTest, EachOperationIsRefusedWhileAnotherProgramHasTheTable) {
  Start();
  Add("a", "acme", "Tools", 5);
  const fs::path dbf = Database();
  const fs::path mdx = LocateItemTable(dbf).indexPath;
  // A copy of the database outside the program folder gives the restore a source file to pick.
  const fs::path elsewhere = root.path() / "usb";
  fs::create_directories(elsewhere);
  ASSERT_TRUE(CopyFileBlocks(dbf, elsewhere / "MASTER.DBF"));
  const std::string expression = main->SortExpression();

  TTable other;  // a second copy of the program
  other.SetDatabaseName(dbf.parent_path().string());
  other.SetTableName("MASTER");
  // This table stays open for the whole loop, and each operation's exclusive open is refused while
  // it is.
  other.Open();
  // Byte copies of the table, its index and the settings, to check that each refusal writes to
  // none of them.
  const std::string dbfBefore = TempRoot::ReadFile(dbf), mdxBefore = TempRoot::ReadFile(mdx),
                    iniBefore = TempRoot::ReadFile(IniPath());
  // Starts a search, so each case can show whether its refusal keeps the search active.
  main->EnableEndSearch();

  struct Case {
    const char* what;
    std::function<void()> command;
    std::function<void()> inside;
    std::string_view message;
    // False only for the restore, which ends the search before it is refused.
    bool searchKept;
  } cases[] = {
      {"sort order", [&] { main->MenuSortOrder->trigger(); },
       [&] {
         TMySortOrder* w = Modal<TMySortOrder>();
         ChooseLevels(w, {11, 0, 0, 0});
         // Ok is refused and the window stays open; Cancel then closes it.
         w->OkButton->click();
         EXPECT_TRUE(w->isVisible());
         w->CancelButton->click();
       },
       kSortInUse, true},
      {"search and replace", [&] { main->MenuSearchReplace->trigger(); },
       [&] {
         TSearchAndReplace* w = Modal<TSearchAndReplace>();
         // FieldBox index 1 is field 2, Brand.
         w->FieldBox->setCurrentIndex(1);
         QTest::keyClicks(w->SearchText, "acme");
         QTest::keyClicks(w->ReplaceText, "Zenith");
         w->StartButton->click();
         EXPECT_TRUE(w->isVisible());
         w->CancelButton->click();
       },
       kReplaceInUseMessage, true},
      {"backup", [&] { main->MenuBackup->trigger(); },
       [&] {
         TMyBackup* w = Modal<TMyBackup>();
         // An empty folder as the target; after the refusal it must still be empty.
         w->SetDirectory((root.path() / "empty").string());
         w->StartButton->click();
         w->CancelButton->click();
       },
       kBackupInUseMessage, true},
      {"restore", [&] { main->MenuRestore->trigger(); },
       [&] {
         TMyRestore* w = Modal<TMyRestore>();
         // Queues the file the restore's open dialog will return.
         ui->files.push_back({true, (elsewhere / "MASTER.DBF").string(), 1});
         w->StartButton->click();
         w->CancelButton->click();
       },
       kRestoreInUseMessage, false},
  };
  // Created before the loop, since the backup case names this folder as its target.
  fs::create_directories(root.path() / "empty");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui->calls.clear();
    // One Ok for the one error box each case raises.
    ui->answers = {Answer::Ok};
    WhileModal(c.command, c.inside);
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(c.message)});
    EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
    EXPECT_TRUE(TempRoot::ReadFile(dbf) == dbfBefore);
    EXPECT_TRUE(TempRoot::ReadFile(mdx) == mdxBefore);
    EXPECT_TRUE(TempRoot::ReadFile(IniPath()) == iniBefore);
    EXPECT_TRUE(FilesIn(root.path() / "empty").empty());
    // Each refusal leaves the table open shared, in the start-up order, with its one record
    // unchanged.
    ExpectOpenShared(expression);
    EXPECT_EQ(Column("Brand"), std::vector<std::string>{"acme"});
    EXPECT_EQ(SearchActive, c.searchKept);
  }
}

// ---------------------------------------------------------- search and replace

class SearchReplaceTest : public ExclusiveWindowsTest {
 protected:
  // Runs one replacement in `field` (1..22); `answers` answer the
  // questions and the last message. Returns the counts the window showed.
  ReplaceCounts Replace(int field, const QString& search, const QString& replace, bool confirm,
                        std::deque<Answer> answers = {Answer::Ok}) {
    // `shown` is overwritten at every message box, so the counts returned are those at the last
    // one: the completion notice or the error.
    ReplaceCounts shown;
    ui->calls.clear();
    ui->answers = std::move(answers);
    WhileModal([&] { main->MenuSearchReplace->trigger(); },
               [&] {
                 TSearchAndReplace* w = Modal<TSearchAndReplace>();
                 ASSERT_NE(w, nullptr);
                 // Captures the window pointer by value, for use when a message box comes up
                 // later.
                 ui->onMessage = [&, w](const platform::ui::MessageBoxRequest&) { shown = w->Counts(); };
                 // FieldBox index 0 is field 1, so Replace(2, ...) searches Brand.
                 w->FieldBox->setCurrentIndex(field - 1);
                 QTest::keyClicks(w->SearchText, search);
                 QTest::keyClicks(w->ReplaceText, replace);
                 w->ConfirmBox->setChecked(confirm);
                 QTest::mouseClick(w->StartButton, Qt::LeftButton);
                 // After success the window has closed itself; only a window left open, after an
                 // error for example, needs Cancel.
                 if (w->isVisible()) w->CancelButton->click();
               });
    // Clears the hook, so that a later message box cannot read from a window that is gone.
    ui->onMessage = nullptr;
    return shown;
  }
};

TEST_F(SearchReplaceTest, AWholeValueEqualWithoutRegardToCaseIsReplacedEverywhere) {
  Start();
  // "acme" and "ACME" equal "Acme" when case is ignored. "Acme Tools" only begins with it, and ""
  // is empty.
  Add("drill", "acme", "Tools", 5);
  Add("saw", "ACME", "Tools", 6);
  Add("plane", "Acme Tools", "Tools", 7);
  Add("desk", "", "Office", 8);
  main->EnableEndSearch();

  const ReplaceCounts counts = Replace(2, "Acme", "Zenith", false);
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Global Search and Replace Complete."});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Finished"});
  // All four records are processed, and only the two whole-value matches are found and changed.
  EXPECT_EQ(counts.processed, 4);
  EXPECT_EQ(counts.found, 2);
  EXPECT_EQ(counts.changed, 2);
  // The user's order again: by category, then file order.
  ExpectOpenShared("Upper(Left(Category,80))");
  // The category index puts Office ("desk") before the three Tools records, and those stay in file
  // order.
  EXPECT_EQ(Column("Item"), (std::vector<std::string>{"desk", "drill", "saw", "plane"}));
  EXPECT_EQ(Column("Brand"), (std::vector<std::string>{"", "Zenith", "Zenith", "Acme Tools"}));
  EXPECT_TRUE(SearchActive);

  // An empty search text fills the empty fields.
  Replace(2, "", "Unknown", false);
  EXPECT_EQ(Column("Brand"), (std::vector<std::string>{"Unknown", "Zenith", "Zenith", "Acme Tools"}));

  // Declined, the record counts as found but not changed; the question
  // beeps and defaults to No.
  const ReplaceCounts declined = Replace(2, "unknown", "X", true, {Answer::No, Answer::Ok});
  EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{"Item = \"desk\".  Change this record?",
                                                          "Global Search and Replace Complete."}));
  EXPECT_EQ(ui->calls.front().message.caption, "Confirm");
  EXPECT_EQ(ui->calls.front().message.buttons, platform::ui::Buttons::YesNo);
  EXPECT_TRUE(ui->calls.front().message.beep);
  // 1 is the second button of Yes/No, so the default is No.
  EXPECT_EQ(ui->calls.front().message.defaultButton, 1);
  EXPECT_EQ(declined.found, 1);
  EXPECT_EQ(declined.changed, 0);
  EXPECT_EQ(Column("Brand")[0], "Unknown");
}

TEST_F(SearchReplaceTest, NumbersAndDatesMatchByValue) {
  Start();
  Add("drill", "", "Tools", 12.5);
  Add("saw", "", "Tools", 12.55);
  // "12.50" matches 12.5 by value but not 12.55. The cost is shown back with two decimals,
  // "99.00".
  Replace(11, "12.50", "99", false);
  EXPECT_EQ(Column("Cost"), (std::vector<std::string>{"99.00", "12.55"}));

  main->MyTable.First();
  main->MyTable.Edit();
  // Gives drill a different date, so only saw still holds 1995-12-31.
  main->MyTable.FieldByName("PurchDate")->SetAsDateTime(framework::EncodeDate(1996, 3, 4));
  main->MyTable.Post();
  // Typed into the date masks the way the keyboard does.
  Replace(10, "12311995", "01021996", false);
  std::vector<double> dates;
  for (main->MyTable.First(); !main->MyTable.Eof(); main->MyTable.Next())
    dates.push_back(main->MyTable.FieldByName("PurchDate")->AsDateTime());
  // Sorted, because the walk's category order says nothing about the dates.
  std::sort(dates.begin(), dates.end());
  EXPECT_EQ(dates, (std::vector<double>{framework::EncodeDate(1996, 1, 2), framework::EncodeDate(1996, 3, 4)}));
}

TEST_F(SearchReplaceTest, AValueThatDoesNotConvertIsToldWithItsEntryFocused) {
  Start();
  Add("drill", "acme", "Tools", 5);
  // A byte copy of the table; no invalid input may change it.
  const std::string before = TempRoot::ReadFile(Database());
  struct Case {
    int field;
    const char* search;
    const char* replace;
    std::string_view message;
    bool searchFocused;
  } cases[] = {
      {0, "a", "b", kNoFieldSelectedMessage, false},
      {11, "abc", "1", kInvalidSearchValueMessage, true},
      {11, "5", "", kInvalidReplaceValueMessage, false},
      {10, "", "01021996", kInvalidSearchDateMessage, true},
      {10, "13451995", "01021996", kInvalidSearchDateMessage, true},
      {10, "12311995", "02301996", kInvalidReplaceDateMessage, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ui->calls.clear();
    ui->answers = {Answer::Ok};
    WhileModal([&] { main->MenuSearchReplace->trigger(); },
               [&] {
                 TSearchAndReplace* w = Modal<TSearchAndReplace>();
                 // Activates the window before the test types, so the focus change that follows a
                 // refusal happens in it.
                 w->activateWindow();
                 w->FieldBox->setCurrentIndex(c.field - 1);
                 QTest::keyClicks(w->SearchText, c.search);
                 QTest::keyClicks(w->ReplaceText, c.replace);
                 w->StartButton->click();
                 EXPECT_TRUE(w->isVisible());
                 // No field chosen focuses the field box; otherwise the entry whose value failed
                 // gets the focus.
                 QWidget* focused = c.field == 0 ? static_cast<QWidget*>(w->FieldBox)
                                    : c.searchFocused ? w->SearchText
                                                      : w->ReplaceText;
                 EXPECT_EQ(w->focusWidget(), focused);
                 w->CancelButton->click();
               });
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(c.message)});
    EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
  }
  EXPECT_TRUE(TempRoot::ReadFile(Database()) == before);
}

// The disk fills during the replacement (its journal cannot be written):
// the batch is rolled back, so no record keeps a new value and the changed
// count is 0 again, and the search and the sort index come back as after a
// run that ends well.
TEST_F(SearchReplaceTest, AFailureInTheWalkChangesNothingAndPutsTheIndexAndTheSearchBack) {
  Start();
  Add("drill", "acme", "Tools", 5);
  Add("saw", "acme", "Tools", 6);
  Add("plane", "acme", "Tools", 7);
  main->EnableEndSearch();
  const std::string bytes = TempRoot::ReadFile(Database());
  // In a dBASE header, bytes 8 and 9 hold the header length, low byte first.
  const size_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;

  std::optional<FileSizeLimit> limit;
  ReplaceCounts atError;
  // Three Yes answers confirm the three records; Ok answers the error box.
  ui->answers = {Answer::Yes, Answer::Yes, Answer::Yes, Answer::Ok};
  WhileModal([&] { main->MenuSearchReplace->trigger(); },
             [&] {
               TSearchAndReplace* w = Modal<TSearchAndReplace>();
               ui->onMessage = [&, w](const platform::ui::MessageBoxRequest& m) {
                 // No file may grow past the length of the table's header:
                 // the journal, which starts with that header, does not fit.
                 if (m.caption == "Confirm" && w->Counts().processed == 0) limit.emplace(headerLength);
                 if (m.caption == "Error") {
                   limit.reset();
                   // Counts at the moment of the error, before the rollback is shown to the user.
                   atError = w->Counts();
                 }
               };
               w->FieldBox->setCurrentIndex(1);
               QTest::keyClicks(w->SearchText, "ACME");
               QTest::keyClicks(w->ReplaceText, "Zenith");
               w->ConfirmBox->setChecked(true);
               w->StartButton->click();
               EXPECT_TRUE(w->isVisible());
               // Rolled back, the changed count is 0 again, while the window stays open.
               EXPECT_EQ(w->Counts().changed, 0);
               w->CancelButton->click();
             });
  ui->onMessage = nullptr;
  limit.reset();
  EXPECT_EQ(ui->MessageTexts().back(), kReplaceFailedMessage);
  EXPECT_EQ(ui->MessageCaptions().back(), "Error");
  // Every record processed before the error matched "ACME", since all three hold "acme".
  EXPECT_EQ(atError.found, atError.processed);
  EXPECT_EQ(atError.changed, 0);
  ExpectOpenShared("Upper(Left(Category,80))");
  EXPECT_TRUE(SearchActive);
  // None of the three records keeps "Zenith".
  EXPECT_EQ(Column("Brand"), (std::vector<std::string>{"acme", "acme", "acme"}));
}

// The replacement is killed part way through a large table: at the next
// start the table opens in the user's order, and every record holds its old
// value (the batch never reached its commit), none lost or doubled.
constexpr int kKillTableRecords = 100000;
// The kill comes well before the end of the table's 100000 records.
constexpr long kKillAfter = 3000;

// The walk of a replacement, as the window runs it on the table to itself,
// in a process of its own that kills itself after kKillAfter records. Run
// only by the test below, which names the table in the environment.
TEST(ReplaceKilledChild, DISABLED_WalkUntilKilled) {
  // Set only by the parent test, which starts this process; without it this test fails here.
  const char* table = std::getenv("KELDRO_KILL_TABLE");
  ASSERT_NE(table, nullptr);
  // Library folders point at the test binary's own folder, read through /proc/self/exe.
  framework::TSession::Default().LibraryDirs = {fs::canonical("/proc/self/exe").parent_path()};
  TTable t;
  t.SetDatabaseName(fs::path(table).parent_path().string());
  t.SetTableName(fs::path(table).stem().string());
  // Opened for itself alone, as the window opens it.
  t.SetExclusive(true);
  t.Open();
  // The walk runs without the sort index. The parent expects to find it again after the next
  // start.
  t.DeleteIndex("NewIndex");
  ReplaceSpec spec;
  // Field 2 is Brand; the spec must be prepared without an input error before the walk.
  ASSERT_EQ(PrepareReplace(2, "ACME", "Zenith", spec), ReplaceInputError::None);
  ReplaceCounts counts;
  ReplaceAllInBatch(t, spec, nullptr,
                    [](const ReplaceCounts& c) {
                      // Called with the running counts. At exactly 3000 processed records the
                      // process kills itself; SIGKILL cannot be caught, so no cleanup runs.
                      if (c.processed == kKillAfter) std::raise(SIGKILL);
                    },
                    counts);
  // Reached only if the walk ends without the kill.
  ADD_FAILURE() << "not killed";
}

TEST_F(SearchReplaceTest, AReplacementKilledPartWayLosesAndDoublesNothing) {
  // A large table written directly, as another tool fills one.
  const fs::path file = root.path() / "LARGE.DBF";
  // An empty item table; only its header is kept, and the records are appended by hand.
  MakeItemTable(file);
  std::string bytes = TempRoot::ReadFile(file);
  const size_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  // Bytes 10 and 11 hold the length of one record, low byte first.
  const size_t recordLength = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
  // Keeps the header alone, dropping anything the empty table had after it.
  bytes.resize(headerLength);
  for (int n = 1; n <= kKillTableRecords; ++n) {
    // All spaces: byte 0 is the record's deletion flag, and a space marks it as not deleted.
    std::string record(recordLength, ' ');
    const std::string item = "Item " + std::to_string(n);
    // Item starts at offset 1, just after the deletion flag.
    record.replace(1, item.size(), item);
    record.replace(41, 4, "acme");  // Brand follows Item's 40 characters
    bytes += record;
  }
  // The 0x1A byte that ends a dBASE file.
  bytes += '\x1A';
  // Bytes 4 to 7 hold the record count, low byte first: 100000 is 0x000186A0, written as A0 86 01
  // 00.
  for (int i = 0; i < 4; ++i) bytes[4 + static_cast<size_t>(i)] = static_cast<char>((kKillTableRecords >> (8 * i)) & 0xFF);
  TempRoot::WriteFile(file, bytes);
  // Last Database names the large file, so Start opens it instead of the default table.
  TempRoot::WriteFile(IniPath(), "[Misc]\r\nShow Tips=No\r\nLast Database=" + file.string() + "\r\n");
  Start();  // gives the table its index
  ASSERT_EQ(main->MyTable.IndexName(), "NewIndex");
  // Closes the table, so the child can open it for itself alone.
  main.reset();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("KELDRO_KILL_TABLE", file.c_str(), 1);
    // Runs this same test binary again, filtered to the disabled child test, as a fresh process
    // with no Qt state from the parent.
    execl("/proc/self/exe", "keldro_window_tests", "--gtest_filter=ReplaceKilledChild.*",
          "--gtest_also_run_disabled_tests", nullptr);
    // Reached only if exec fails. _exit leaves without running the parent's exit handlers in the
    // child.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Death by SIGKILL shows the walk really reached the kill point, rather than failing or ending
  // earlier.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  // Written again, so the second start reads the same settings whatever the first run left in the
  // file.
  TempRoot::WriteFile(IniPath(), "[Misc]\r\nShow Tips=No\r\nLast Database=" + file.string() + "\r\n");
  Start();
  ExpectOpenShared("Upper(Left(Category,80))");
  // The record count shown equals the number written, so no record was lost or added.
  EXPECT_EQ(main->CountLabel->text(), QString::number(kKillTableRecords));
  std::vector<char> seen(kKillTableRecords + 1, 0);
  long changed = 0, unchanged = 0, other = 0;
  for (main->MyTable.First(); !main->MyTable.Eof(); main->MyTable.Next()) {
    // Skips the five characters of "Item " to read the record's number.
    const int n = std::atoi(main->MyTable.FieldByName("Item")->AsString().c_str() + 5);
    if (n >= 1 && n <= kKillTableRecords) ++seen[static_cast<size_t>(n)];
    const std::string brand = main->MyTable.FieldByName("Brand")->AsString();
    (brand == "Zenith" ? changed : brand == "acme" ? unchanged : other)++;
  }
  // Every number from 1 to 100000 is seen exactly once.
  EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), kKillTableRecords);
  EXPECT_EQ(other, 0);
  // Nothing kept "Zenith", because the batch never reached its commit.
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(unchanged, kKillTableRecords);
}

// The new order is in place; a settings file the disk cannot take says so
// and keeps its old bytes.
TEST_F(ExclusiveWindowsTest, SortOrderSettingsThatCannotBeWrittenSayWhyAndKeepTheOldFile) {
  Start();
  Add("a", "", "Tools", 5);
  Add("b", "", "Art", 30);
  const std::string before = TempRoot::ReadFile(IniPath());
  {
    FullDisk full;
    ui->answers = {Answer::Ok};
    WhileModal([&] { main->MenuSortOrder->trigger(); },
               [&] {
                 TMySortOrder* w = Modal<TMySortOrder>();
                 ASSERT_NE(w, nullptr);
                 // Level 11 alone is Cost; the index itself can still be written here.
                 ChooseLevels(w, {11, 0, 0, 0});
                 QTest::mouseClick(w->OkButton, Qt::LeftButton);
               });
  }
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"The settings file " + IniPath().string() +
                                                         " could not be written: No space left on device."});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
  // The settings file keeps its old bytes even though the write failed.
  EXPECT_TRUE(TempRoot::ReadFile(IniPath()) == before);
  // No leftover of an interrupted write remains next to the settings file.
  for (const std::string& name : FilesIn(IniPath().parent_path())) EXPECT_FALSE(IsInterruptedWrite(name)) << name;
  // The new cost order is in place despite the failed settings write: a (5) comes before b (30).
  ExpectOpenShared("STR(Cost,12,2)");
  EXPECT_EQ(Column("Item"), (std::vector<std::string>{"a", "b"}));
}

// ------------------------------------------------------------------- backup

class BackupTest : public ExclusiveWindowsTest {
 protected:
  // Runs a backup of one set into `dir`; returns the Cancel button's caption after it.
  QString Backup(QRadioButton* TMyBackup::*set, const fs::path& dir, std::deque<Answer> answers = {Answer::Ok}) {
    // `set` picks the radio button through a pointer to member, for example &TMyBackup::BackDBF.
    // The Cancel caption is returned because it reads "&Close" after a finished backup and
    // "&Cancel" otherwise.
    QString cancel;
    ui->calls.clear();
    ui->answers = std::move(answers);
    WhileModal([&] { main->MenuBackup->trigger(); },
               [&] {
                 TMyBackup* w = Modal<TMyBackup>();
                 ASSERT_NE(w, nullptr);
                 // The database set is chosen when the window opens.
                 EXPECT_TRUE(w->BackDBF->isChecked());
                 (w->*set)->setChecked(true);
                 w->SetDirectory(dir.string());
                 EXPECT_EQ(w->Directory(), dir.string());
                 QTest::mouseClick(w->StartButton, Qt::LeftButton);
                 cancel = w->CancelButton->text();
                 w->CancelButton->click();
               });
    return cancel;
  }
};

TEST_F(BackupTest, TheDatabaseIsCopiedWholeOrNotAtAll) {
  Start();
  Add("drill", "acme", "Tools", 5);
  main->EnableEndSearch();
  const fs::path dbf = Database();
  // A snapshot of the program folder, which the refused backup onto itself must leave unchanged.
  const std::vector<std::string> programFiles = FilesIn(root.programDir());

  // Its own folder: refused, nothing written.
  EXPECT_EQ(Backup(&TMyBackup::BackDBF, root.programDir()), "&Cancel");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kBackupIdenticalMessage)});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
  EXPECT_EQ(FilesIn(root.programDir()), programFiles);

  // No room on the target's file system.
  const fs::path usb = root.path() / "usb";
  fs::create_directories(usb);
  // The probe reports only 100 bytes free, less than the table needs, so the backup stops before
  // copying.
  SetFreeSpaceProbe([](const fs::path&) { return std::optional<uint64_t>{100}; });
  Backup(&TMyBackup::BackDBF, usb);
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kBackupNoRoomMessage)});
  EXPECT_TRUE(FilesIn(usb).empty());
  SetFreeSpaceProbe(nullptr);

  // The disk fills up during the copy: no partial file is left.
  {
    std::optional<FileSizeLimit> limit;
    ui->onMessage = [&](const platform::ui::MessageBoxRequest&) { limit.reset(); };
    WhileModal([&] { main->MenuBackup->trigger(); },
               [&] {
                 TMyBackup* w = Modal<TMyBackup>();
                 w->SetDirectory(usb.string());
                 // Calls are cleared inside the window, after it has opened, so only the backup's
                 // own box is counted.
                 ui->calls.clear();
                 ui->answers = {Answer::Ok};
                 // Set only once the window is open; writes past 1000 bytes then fail part way
                 // through the copy.
                 limit.emplace(1000);
                 w->StartButton->click();
                 w->CancelButton->click();
               });
    ui->onMessage = nullptr;
  }
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kBackupErrorMessage)});
  // The broken copy leaves no partial file behind.
  EXPECT_TRUE(FilesIn(usb).empty());
  ExpectOpenShared("Upper(Left(Category,80))");
  EXPECT_TRUE(SearchActive);

  // An empty folder: an identical copy.
  EXPECT_EQ(Backup(&TMyBackup::BackDBF, usb), "&Close");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kBackupDoneMessage)});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Notice"});
  EXPECT_EQ(FilesIn(usb), std::vector<std::string>{"MASTER.DBF"});
  // The copy has exactly the bytes of the open database.
  EXPECT_TRUE(TempRoot::ReadFile(usb / "MASTER.DBF") == TempRoot::ReadFile(dbf));
  ExpectOpenShared("Upper(Left(Category,80))");
  EXPECT_TRUE(SearchActive);
}

// The lists are written before they are copied: one the disk cannot take
// says so, and the backup copies the files as they are.
TEST_F(BackupTest, AListFileThatCannotBeWrittenFirstSaysSoAndKeepsItsOldBytes) {
  TempRoot::WriteFile(Program("BRAND.LST"), "Acme\r\n");
  Start();
  // List 1 is the brand list, as the restore test reads it back. Its list in the editor now
  // differs from the file, so the backup has something to write first.
  main->RecordEditor().ReplacePickList(1, {"Acme", "Zenith"});
  const fs::path usb = root.path() / "usb";
  fs::create_directories(usb);
  {
    FullDisk full;
    // Two Ok answers: the first for the write error, the second for the finished notice.
    EXPECT_EQ(Backup(&TMyBackup::BackLST, usb, {Answer::Ok, Answer::Ok}), "&Close");
  }
  ASSERT_EQ(ui->MessageTexts().size(), 2u);
  EXPECT_EQ(ui->MessageTexts()[0],
            "The list file " + Program("BRAND.LST").string() + " could not be written: No space left on device.");
  EXPECT_EQ(ui->MessageCaptions()[0], "Error");
  EXPECT_EQ(ui->MessageTexts()[1], std::string(kBackupDoneMessage));
  // The failed write leaves the old bytes, and the backup copies those same bytes.
  EXPECT_EQ(TempRoot::ReadFile(Program("BRAND.LST")), "Acme\r\n");
  EXPECT_EQ(TempRoot::ReadFile(usb / "BRAND.LST"), "Acme\r\n");
  for (const std::string& name : FilesIn(root.programDir())) EXPECT_FALSE(IsInterruptedWrite(name)) << name;
}

TEST_F(BackupTest, ListsThatCannotBeReadAreSkippedAndTheReportsFileIsCopied) {
  // Two lists are not files the program can read: the other three go.
  fs::create_directories(Program("LOCATION.LST"));
  fs::create_directories(Program("OWNER.LST"));
  TempRoot::WriteFile(Program("BRAND.LST"), "Acme\r\nZenith\r\n");
  Start();
  const fs::path usb = root.path() / "usb";
  fs::create_directories(usb);
  EXPECT_EQ(Backup(&TMyBackup::BackLST, usb), "&Close");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kBackupDoneMessage)});
  // The three readable lists are copied, and the two folders are left out.
  EXPECT_EQ(FilesIn(usb), (std::vector<std::string>{"BOUGHT.LST", "BRAND.LST", "CATEGORY.LST"}));
  EXPECT_EQ(TempRoot::ReadFile(usb / "BRAND.LST"), "Acme\r\nZenith\r\n");

  EXPECT_EQ(Backup(&TMyBackup::BackURP, usb), "&Close");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kBackupDoneMessage)});
  EXPECT_TRUE(TempRoot::ReadFile(usb / "KELDRO.URP") == TempRoot::ReadFile(Program("KELDRO.URP")));
  // Not over itself, and not onto a full disk.
  Backup(&TMyBackup::BackURP, root.programDir());
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kBackupIdenticalMessage)});
  // No free space at all gives the report's own no-room message.
  SetFreeSpaceProbe([](const fs::path&) { return std::optional<uint64_t>{0}; });
  Backup(&TMyBackup::BackURP, usb);
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kBackupReportNoRoomMessage)});
}

// ------------------------------------------------------------------- restore

class RestoreTest : public ExclusiveWindowsTest {
 protected:
  // Queues the file the restore's open dialog returns, then runs the chosen set. The Cancel
  // caption is returned, as in the backup helper.
  QString Restore(QRadioButton* TMyRestore::*set, const fs::path& picked, std::deque<Answer> answers = {Answer::Ok}) {
    QString cancel;
    ui->calls.clear();
    ui->answers = std::move(answers);
    ui->files.push_back({true, picked.string(), 1});
    WhileModal([&] { main->MenuRestore->trigger(); },
               [&] {
                 TMyRestore* w = Modal<TMyRestore>();
                 ASSERT_NE(w, nullptr);
                 EXPECT_TRUE(w->RestoreDBF->isChecked());
                 (w->*set)->setChecked(true);
                 QTest::mouseClick(w->StartButton, Qt::LeftButton);
                 cancel = w->CancelButton->text();
                 w->CancelButton->click();
               });
    return cancel;
  }
};

TEST_F(RestoreTest, ADatabaseFromAnotherFolderBecomesTheOpenDatabase) {
  Start();
  Add("drill", "acme", "Tools", 5);
  const fs::path usb = root.path() / "usb";
  fs::create_directories(usb);
  const fs::path other = usb / "OTHER.DBF";
  // An item table away from the program folder, to be restored from there.
  MakeItemTable(other);
  {
    TTable t;
    t.SetDatabaseName(usb.string());
    t.SetTableName("OTHER");
    t.Open();
    for (const char* item : {"b", "a"}) {
      t.Append();
      t.FieldByName("Item")->SetAsString(item);
      // Category is set the same as Item, so the restored order under the category index is a
      // before b.
      t.FieldByName("Category")->SetAsString(item);
      t.Post();
    }
  }
  // Its index stayed behind: the flag is set in the backup and must stay so.
  std::string bytes = TempRoot::ReadFile(other);
  // In the dBASE header, byte 28 is the flag that says the table has an index file; here it is set
  // with no index file beside the table.
  bytes[28] = 1;
  TempRoot::WriteFile(other, bytes);

  // An older OTHER in the program folder, with an index of its own.
  MakeItemTable(Program("OTHER.DBF"));
  {
    TTable t;
    t.SetDatabaseName(root.programDir().string());
    t.SetTableName("OTHER");
    t.AddIndex("NewIndex", "Upper(Left(Item,40))", framework::ixExpression);
    t.Open();
    t.Append();
    t.FieldByName("Item")->SetAsString("old");
    t.Post();
  }
  // The older copy has its own index file, which must still exist once the restore is done.
  ASSERT_TRUE(fs::exists(Program("OTHER.MDX")));

  EXPECT_EQ(Restore(&TMyRestore::RestoreDBF, other), "&Close");
  const fs::path restored = Program("OTHER.DBF");
  // The box says where the restored copy is and that it is the open one now.
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Restore completed successfully.  The restored database is " +
                                                         fs::absolute(restored).lexically_normal().string() +
                                                         " and is now open."});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Notice"});
  // The source file is not changed, flag included.
  EXPECT_TRUE(TempRoot::ReadFile(other) == bytes);
  EXPECT_EQ(Database(), restored);
  EXPECT_EQ(main->windowTitle(), "Stashwell Inventory 95 (OTHER)");
  // The restored table has an index file in the program folder.
  EXPECT_TRUE(fs::exists(Program("OTHER.MDX")));
  ExpectOpenShared("Upper(Left(Category,80))");
  EXPECT_EQ(Column("Item"), (std::vector<std::string>{"a", "b"}));
  // Two records: the old copy's record is gone.
  EXPECT_EQ(main->CountLabel->text(), "2");
  EXPECT_EQ(Settings.lastDatabase, restored.string());
  // No staging file is left after a finished restore.
  EXPECT_FALSE(fs::exists(RestoreStageName(Program("OTHER.DBF"))));
}

TEST_F(RestoreTest, ARefusedOrFailedRestoreChangesNothing) {
  Start();
  Add("drill", "acme", "Tools", 5);
  main->EnableEndSearch();
  const fs::path dbf = Database();
  const fs::path usb = root.path() / "usb";
  fs::create_directories(usb);
  ASSERT_TRUE(CopyFileBlocks(dbf, usb / "MASTER.DBF"));
  // WIDE has 23 fields and is refused as not an item table.
  MakeItemTable(usb / "WIDE.DBF", true);
  const std::string wide = TempRoot::ReadFile(usb / "WIDE.DBF");
  const std::string dbfBefore = TempRoot::ReadFile(dbf);
  const std::vector<std::string> programFiles = FilesIn(root.programDir());

  // A restore ends the search first, also when it is then refused.
  auto searchEnded = [&] {
    EXPECT_FALSE(SearchActive);
    EXPECT_FALSE(main->SearchOnLabel->isVisible());
    EXPECT_FALSE(main->EndSearchButton->isEnabled());
  };
  // 23 fields: refused.
  Restore(&TMyRestore::RestoreDBF, usb / "WIDE.DBF");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kNotAnItemTableMessage)});
  EXPECT_TRUE(TempRoot::ReadFile(usb / "WIDE.DBF") == wide);
  searchEnded();
  // The open database itself, picked in the program folder.
  main->EnableEndSearch();
  // The open database itself, picked where it already is.
  Restore(&TMyRestore::RestoreDBF, dbf);
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kRestoreIdenticalMessage)});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Error"});
  searchEnded();
  EXPECT_TRUE(TempRoot::ReadFile(dbf) == dbfBefore);
  // Cut short: refused the same way.
  {
    main->EnableEndSearch();
    // Half of the table's bytes, which is refused as not an item table.
    std::string cut = dbfBefore.substr(0, dbfBefore.size() / 2);
    TempRoot::WriteFile(usb / "CUT.DBF", cut);
    Restore(&TMyRestore::RestoreDBF, usb / "CUT.DBF");
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kNotAnItemTableMessage)});
    EXPECT_TRUE(TempRoot::ReadFile(usb / "CUT.DBF") == cut);
    searchEnded();
  }
  // None of the three refusals left anything in the program folder.
  EXPECT_EQ(FilesIn(root.programDir()), programFiles);
  // No room.
  SetFreeSpaceProbe([](const fs::path&) { return std::optional<uint64_t>{10}; });
  Restore(&TMyRestore::RestoreDBF, usb / "MASTER.DBF");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kRestoreNoRoomMessage)});
  // The copy breaks off (the source goes away under it): the open database
  // is reopened as it was.
  SetFreeSpaceProbe([&](const fs::path&) {
    fs::remove(usb / "MASTER.DBF");
    fs::create_directory(usb / "MASTER.DBF");
    // 1 << 30 bytes, a gibibyte, passes the room check.
    return std::optional<uint64_t>{1u << 30};
  });
  Restore(&TMyRestore::RestoreDBF, usb / "MASTER.DBF");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kRestoreErrorMessage)});
  EXPECT_TRUE(TempRoot::ReadFile(dbf) == dbfBefore);
  EXPECT_EQ(FilesIn(root.programDir()), programFiles);
  // The same database is open again, with its one record.
  EXPECT_EQ(Database(), dbf);
  ExpectOpenShared("Upper(Left(Category,80))");
  EXPECT_EQ(Column("Item"), std::vector<std::string>{"drill"});
}

TEST_F(RestoreTest, ListsAndReportDefinitionsComeFromThePickedFolder) {
  Start();
  const fs::path usb = root.path() / "usb";
  fs::create_directories(usb);
  TempRoot::WriteFile(usb / "BRAND.LST", "Acme\r\nZenith\r\n");
  // A lower-case name is found as well; BOUGHT.LST is read from it.
  TempRoot::WriteFile(usb / "bought.lst", "Shop\r\n");
  TempRoot::WriteFile(usb / "CATEGORY.LST", "Tools\r\n");

  // LOCATION.LST and OWNER.LST are not in the picked folder. Each raises a warning before the
  // final notice, hence three Ok answers.
  EXPECT_EQ(Restore(&TMyRestore::RestoreLST, usb / "BRAND.LST", {Answer::Ok, Answer::Ok, Answer::Ok}), "&Close");
  EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{ListFileMissingMessage("LOCATION.LST"),
                                                          ListFileMissingMessage("OWNER.LST"),
                                                          std::string(kListsMissingMessage)}));
  EXPECT_EQ(ui->MessageCaptions(), (std::vector<std::string>{"Warning", "Warning", "Notice"}));
  EXPECT_EQ(TempRoot::ReadFile(Program("BRAND.LST")), "Acme\r\nZenith\r\n");
  // The record editor's lists are read again.
  EXPECT_EQ(main->RecordEditor().PickListItems(1), (std::vector<std::string>{"Acme", "Zenith"}));
  EXPECT_EQ(main->RecordEditor().PickListItems(3), std::vector<std::string>{"Shop"});
  // From the program folder onto themselves: refused.
  Restore(&TMyRestore::RestoreLST, Program("BRAND.LST"));
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kRestoreIdenticalMessage)});

  // Report definitions: missing, then there.
  Restore(&TMyRestore::RestoreURP, usb / "OTHER.URP");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kReportSourceMissingMessage)});
  // A set of seven definitions; the Reports window shows the eight it has.
  ASSERT_TRUE(CopyFileBlocks(Program("KELDRO.URP"), usb / "KELDRO.URP"));
  // Deletes one definition from the copy, leaving seven, while the program's file has eight.
  ASSERT_TRUE(reports::ReportFile::InDirectory(usb).Delete(0).ok());
  ASSERT_EQ(main->ReportWindow().ReportBox->count(), 8);
  EXPECT_EQ(Restore(&TMyRestore::RestoreURP, usb / "KELDRO.URP"), "&Close");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kRestoreDoneMessage)});
  EXPECT_TRUE(TempRoot::ReadFile(Program("KELDRO.URP")) == TempRoot::ReadFile(usb / "KELDRO.URP"));
  // After the restore the Reports window shows the seven from the picked file.
  EXPECT_EQ(main->ReportWindow().ReportBox->count(), 7);
  // The open dialog as each set prepares it.
  EXPECT_EQ(ui->calls.front().kind, platform::ui::ScriptedUi::Call::kFile);
  EXPECT_EQ(ui->calls.front().file.title, "Restore URP File");
  EXPECT_EQ(ui->calls.front().file.filter, "Reports Files (*.URP) | *.URP");
  EXPECT_EQ(ui->calls.front().file.fileName, "KELDRO.URP");
  EXPECT_TRUE(ui->calls.front().file.fileMustExist);
}

// ------------------------------------------------------------------ pictures

TEST_F(ExclusiveWindowsTest, TheFourWindowsRenderedAtTwoScales) {
  Start();
  for (double scale : {1.0, 1.6}) {
    ScaleFactor = scale;
    // The scale is part of each picture's name, for example "backup_160.png".
    const std::string suffix = scale == 1.0 ? "_100.png" : "_160.png";
    WhileModal([&] { main->MenuSortOrder->trigger(); },
               [&] {
                 QWidget* w = QApplication::activeModalWidget();
                 w->grab().save(QString::fromStdString(testing_support::ShotPath("sort_order" + suffix)));
                 Modal<TMySortOrder>()->CancelButton->click();
               });
    WhileModal([&] { main->MenuSearchReplace->trigger(); },
               [&] {
                 TSearchAndReplace* w = Modal<TSearchAndReplace>();
                 EXPECT_EQ(w->FieldBox->maxVisibleItems(), 15);
                 // A character field takes as many characters as it holds.
                 w->FieldBox->setCurrentIndex(1);
                 QTest::keyClicks(w->SearchText, QString(25, 'x'));
                 EXPECT_EQ(w->SearchText->text().size(), 20);
                 // A new field empties both entries.
                 w->FieldBox->setCurrentIndex(9);
                 EXPECT_EQ(w->SearchText->text(), "//");
                 w->grab().save(QString::fromStdString(testing_support::ShotPath("search_replace" + suffix)));
                 w->CancelButton->click();
               });
    WhileModal([&] { main->MenuBackup->trigger(); },
               [&] {
                 QWidget* w = QApplication::activeModalWidget();
                 w->grab().save(QString::fromStdString(testing_support::ShotPath("backup" + suffix)));
                 // Both help clicks must be recorded before the call count below is checked.
                 Modal<TMyBackup>()->HelpButton->click();
                 Modal<TMyBackup>()->CancelButton->click();
               });
    WhileModal([&] { main->MenuRestore->trigger(); },
               [&] {
                 QWidget* w = QApplication::activeModalWidget();
                 w->grab().save(QString::fromStdString(testing_support::ShotPath("restore" + suffix)));
                 Modal<TMyRestore>()->HelpButton->click();
                 Modal<TMyRestore>()->CancelButton->click();
               });
    // Both windows open help on their one topic.
    ASSERT_EQ(ui->calls.size(), 2u);
    for (const platform::ui::ScriptedUi::Call& call : ui->calls) {
      EXPECT_EQ(call.kind, platform::ui::ScriptedUi::Call::kHelp);
      EXPECT_EQ(call.help.keyword, "Backup and Restore");
      EXPECT_EQ(fs::path(call.help.file).filename(), "KELDRO.HLP");
    }
    // Cleared, so that the second scale's count starts from zero.
    ui->calls.clear();
  }
}

}  // namespace
}  // namespace keldro
