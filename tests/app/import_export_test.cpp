// Export and import through the main window's commands offscreen: the text
// file's exact lines, the dBASE export by value, the round trip, and the
// files an import refuses whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app_state.h"
#include "core/backup_restore.h"
#include "framework/dbtables.h"
#include "framework/sysutils.h"
#include "platform/ui.h"
#include "temp_root.h"
#include "tmain.h"
#include "tmysearch.h"
#include "tmyexport.h"
#include "tmyimport.h"
#include "window_test.h"
#include "shot_path.h"

namespace keldro {
namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;
using platform::ui::FileDialogResult;
using testing_support::TempRoot;

// Fixture that drives export and import through the main window's menu commands. File dialogs and
// message boxes never block: each command reads its file choice from ui->files and its answers
// from ui->answers, so both must be queued before the click that needs them.
class ImportExportTest : public WindowTest {
 protected:
  // The window is destroyed before the base fixture's own teardown runs.
  void TearDown() override {
    main.reset();
    WindowTest::TearDown();
  }

  // A failed ASSERT here returns only from Start, not from the calling test, so any later step
  // runs against a window that may have terminated.
  void Start() {
    // The window is opened at 1280 by 1024.
    main = std::make_unique<TMain>(TMain::StartOptions{{"keldro"}, QSize(1280, 1024)});
    ASSERT_FALSE(main->Terminated());
    main->show();
    // The first activation's tip of the day comes and goes (the watcher
    // closes it) before any command runs.
    main->activateWindow();
    QApplication::processEvents();
    QApplication::processEvents();
  }

  // Appends and posts one record. Quantity is always 3 and the purchase date is always December 31
  // of `year`, so the default gives the "12/31/1995" that the text export test looks for.
  void AddRecord(const std::string& item, const std::string& brand, double cost, int year = 1995) {
    main->MyTable.Append();
    main->MyTable.FieldByName("Item")->SetAsString(item);
    main->MyTable.FieldByName("Brand")->SetAsString(brand);
    main->MyTable.FieldByName("Quantity")->SetAsInteger(3);
    main->MyTable.FieldByName("Cost")->SetAsFloat(cost);
    main->MyTable.FieldByName("PurchDate")->SetAsDateTime(framework::EncodeDate(year, 12, 31));
    main->MyTable.Post();
  }

  // Queues an accepted file dialog result naming `file`; the next command that asks for a file
  // takes it from ui->files.
  void Choose(const fs::path& file) { ui->files.push_back(FileDialogResult{true, file.string(), 1}); }

  // Export through the menu: `prepare` sets the window up before Start.
  void Export(const fs::path& file, const std::function<void(TMyExport&)>& prepare = {}) {
    Choose(file);
    // The first lambda opens the export window; the second runs while that window is modal.
    WhileModal([&] { main->MenuExport->trigger(); },
               [&] {
                 auto* w = qobject_cast<TMyExport*>(QApplication::activeModalWidget());
                 ASSERT_NE(w, nullptr);
                 if (prepare) prepare(*w);
                 ui->answers.push_back(Answer::Ok);  // "Export Complete."
                 // The "Export Complete." answer is queued before this click because the message
                 // box is answered from the queue during the click.
                 w->StartExportButton->click();
               });
  }

  // Import a text file through the chooser; `inside` runs in the mapping window.
  void ImportText(const fs::path& file, const std::function<void(TMyImport&)>& inside) {
    // Two modal levels: the format chooser opens first, and its file button then opens the mapping
    // window, which gets the file queued by Choose.
    Choose(file);
    WhileModal([&] { main->MenuImport->trigger(); },
               [&] {
                 auto* chooser = qobject_cast<TImportFormat*>(QApplication::activeModalWidget());
                 ASSERT_NE(chooser, nullptr);
                 // The text format is selected before the file button so that the mapping window
                 // opens for delimited text.
                 chooser->AsciiDelimited->setChecked(true);
                 WhileModal([&] { chooser->FileButton->click(); },
                            [&] {
                              auto* import = qobject_cast<TMyImport*>(QApplication::activeModalWidget());
                              ASSERT_NE(import, nullptr);
                              inside(*import);
                            });
                 // If the chooser is still the modal window after the mapping window closes, it is
                 // cancelled so the outer WhileModal can return; if it has already closed, nothing
                 // is clicked.
                 if (QApplication::activeModalWidget() == chooser) chooser->CancelButton->click();
               });
  }

  // Owned by the fixture and reset in TearDown; each test creates it by calling Start.
  std::unique_ptr<TMain> main;
};

// A text export writes a quoted title line for all 22 fields, then one quoted line per record,
// each ending in CRLF.
TEST_F(ImportExportTest, ATextExportWritesTheTitlesAndQuotedValues) {
  Start();
  // The item holds embedded quotes and the brand leading spaces; the expected values show the
  // quotes doubled and the spaces dropped ("Acme").
  AddRecord("He said \"hi\"", "  Acme", 10.5);
  const fs::path out = root.path() / "OUT.TXT";
  Export(out);
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Export Complete."});
  const std::string text = TempRoot::ReadFile(out);
  const std::string titles =
      "\"Item\",\"Brand\",\"Model\",\"Serial Number\",\"Location\",\"Description\",\"Purchased From\",\"ID "
      "Marks\",\"Quantity\",\"Purchase Date\",\"Cost\",\"Category\",\"Replacement Cost\",\"Warranty\",\"Warranty "
      "Date\",\"Warranty Notes\",\"Owner\",\"Value\",\"User Defined 1\",\"User Defined 2\",\"User Defined 3\",\"User "
      "Defined 4\"\r\n";
  // ASSERT, so the value check below never reads offsets from a file whose title line differs.
  ASSERT_EQ(text.substr(0, titles.size()), titles);
  // After Item and Brand comes the empty Model value, written as "".
  const std::string values = "\"He said \"\"hi\"\"\",\"Acme\",\"\",";
  EXPECT_EQ(text.substr(titles.size(), values.size()), values);
  // The year in four digits, in the date format's order.
  EXPECT_NE(text.find(",\"3\",\"12/31/1995\",\"10.50\","), std::string::npos) << text;
}

// Exports only Item and Cost in dBASE form, with Cost first, and checks the file both by its bytes
// and by opening it as a table.
TEST_F(ImportExportTest, ADBaseExportCopiesValuesInTheChosenOrder) {
  Start();
  AddRecord("Hammer", "Acme", 12.25, 1995);
  AddRecord("Saw", "Zed", 99.5, 2021);
  const fs::path out = root.path() / "EXP.DBF";
  Export(out, [](TMyExport& w) {
    // Choosing dBASE hides the first-row option, which applies only to text.
    w.DBaseFile->click();
    EXPECT_FALSE(w.FirstRow->isVisible());
    // Only Item and Cost, Cost moved above Item.
    for (int r = 1; r <= 22; ++r) {
      // Rows 1 to 22 list the field titles in column 0. A double-click on column 1 drops each
      // field other than Item and Cost from the export.
      const QString title = w.ExportGrid->item(r, 0)->text();
      if (title != "Item" && title != "Cost") w.ExportGridDblClick(r, 1);
    }
    // Row 11 is Cost (Item 1, Brand 2, … Purchase Date 10, Cost 11), so ten Up clicks move it from
    // row 11 to row 1, above Item.
    w.ExportGrid->setCurrentCell(11, 0);
    for (int i = 0; i < 10; ++i) w.UpButtonClick();
  });
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Export Complete."});
  ASSERT_TRUE(fs::exists(out));
  // No index file is written beside the export.
  EXPECT_FALSE(fs::exists(root.path() / "EXP.MDX"));
  const std::string bytes = TempRoot::ReadFile(out);
  // In the dBASE header, byte 28 flags a production index; zero agrees with there being no
  // EXP.MDX.
  EXPECT_EQ(bytes[28], 0);
  framework::TTable t;
  t.SetDatabaseName(root.path().string());
  t.SetTableName("EXP.DBF");
  t.SetReadOnly(true);
  t.Open();
  ASSERT_EQ(t.FieldCount(), 2);
  // Field names come back upper-cased, in the chosen order.
  EXPECT_EQ(t.Fields(0)->FieldName(), "COST");
  EXPECT_EQ(t.Fields(1)->FieldName(), "ITEM");
  EXPECT_EQ(t.RecordCount(), 2);
  t.First();
  EXPECT_DOUBLE_EQ(t.Fields(0)->AsFloat(), 12.25);
  EXPECT_EQ(t.Fields(1)->AsString(), "Hammer");
  t.Close();
  // The order is in the settings when the window closes.
  EXPECT_EQ(Settings.fields[10].exportOrder, 1);
  EXPECT_FALSE(Settings.fields[1].exportField);
  EXPECT_EQ(Settings.exportFileType, 2);

  // The dBASE type stays selected in the new window, so a .txt name is refused and no file is
  // created.
  ui->files.push_back(FileDialogResult{true, (root.path() / "out.txt").string(), 1});
  WhileModal([&] { main->MenuExport->trigger(); },
             [&] {
               auto* w = qobject_cast<TMyExport*>(QApplication::activeModalWidget());
               ASSERT_NE(w, nullptr);
               ui->answers.push_back(Answer::Ok);
               w->StartExportButton->click();
               EXPECT_EQ(ui->MessageTexts().back(), "Invalid file type selected.");
               // After a refusal the window stays open, so it is closed here.
               w->ExitButton->click();
             });
  EXPECT_FALSE(fs::exists(root.path() / "out.txt"));
}

// Five records are exported, imported back as five copies, and the whole table is exported again.
TEST_F(ImportExportTest, ExportedRecordsImportBackAndExportTheSameLines) {
  Start();
  // Costs run 0, 1.5 … 6 and years run 1990 to 1994.
  for (int i = 0; i < 5; ++i) AddRecord("Item " + std::to_string(i), "Brand", 1.5 * i, 1990 + i);
  const fs::path out = root.path() / "ALL.TXT";
  Export(out);
  ASSERT_EQ(main->MyTable.RecordCount(), 5);
  ImportText(out, [&](TMyImport& w) {
    EXPECT_EQ(w.windowTitle(), "Ascii Delimited Text Import");
    // Before the first line is skipped, the title line shows as data: the first file value sits in
    // row 1, column 1.
    EXPECT_EQ(w.ImportGrid->item(1, 1)->text(), "Item");
    w.SkipFirst->setChecked(true);
    // setChecked emits no clicked signal, so the click handler is called directly to make the skip
    // take effect.
    w.SkipFirstClick();
    ui->answers.push_back(Answer::Ok);  // "Import Complete."
    w.StartButton->click();
    EXPECT_EQ(w.ImportedCount(), 5);
  });
  EXPECT_EQ(ui->MessageTexts().back(), "Import Complete.");
  EXPECT_EQ(main->MyTable.RecordCount(), 10);
  // The five copies export to the same lines as their originals.
  const std::string first = TempRoot::ReadFile(out);
  const fs::path again = root.path() / "AGAIN.TXT";
  Export(again);
  const std::string second = TempRoot::ReadFile(again);
  // body is everything after the title line. The second export must be the same title line, then
  // the originals, then the copies in the same order.
  const std::string body = first.substr(first.find("\r\n") + 2);
  EXPECT_EQ(second, first.substr(0, first.find("\r\n") + 2) + body + body);
}

// Values that text quoting could break (CR, LF, tab, quotes, control characters, high bytes, years
// 1 and 9999) must survive an export and a re-import byte for byte.
TEST_F(ImportExportTest, ControlCharactersHighBytesAndDatesOfAnyCenturyComeBackFromTheirOwnExport) {
  Start();
  // The expected date strings below depend on this short date format; even with "yy", the export
  // writes four-digit years.
  ASSERT_EQ(framework::ShortDateFormat, "m/d/yy");  // date format 1
  main->MyTable.Append();
  main->MyTable.FieldByName("Item")->SetAsString("Lamp");
  main->MyTable.FieldByName("Descriptio")->SetAsString("line1\r\nline2");
  main->MyTable.FieldByName("Quantity")->SetAsInteger(2);
  main->MyTable.FieldByName("PurchDate")->SetAsDateTime(framework::EncodeDate(1, 1, 1));
  main->MyTable.FieldByName("Cost")->SetAsFloat(12.5);
  main->MyTable.FieldByName("Warranty")->SetAsString("Yes");
  main->MyTable.FieldByName("WarDate")->SetAsDateTime(framework::EncodeDate(9999, 12, 31));
  main->MyTable.FieldByName("UserDef4")->SetAsString("He said \"so\"");
  main->MyTable.FieldByName("WarNotes")->SetAsString("tab\there");
  main->MyTable.FieldByName("UserDef1")->SetAsString("\x80\x81\x85\x8D\x91\x93\x99\x9F end");
  main->MyTable.FieldByName("UserDef2")->SetAsString("bell\x07 esc\x1B");
  main->MyTable.Post();
  const fs::path out = root.path() / "ROUND.TXT";
  Export(out);
  const std::string text = TempRoot::ReadFile(out);
  // The tab and the CRLF are written raw inside the quotes, with no escaping.
  EXPECT_NE(text.find(",\"tab\there\","), std::string::npos) << text;
  EXPECT_NE(text.find(",\"line1\r\nline2\","), std::string::npos) << text;
  // Year 1 is padded to four digits.
  EXPECT_NE(text.find(",\"1/1/0001\","), std::string::npos) << text;
  EXPECT_NE(text.find(",\"12/31/9999\","), std::string::npos) << text;
  ImportText(out, [&](TMyImport& w) {
    w.SkipFirst->setChecked(true);
    w.SkipFirstClick();
    ui->answers.push_back(Answer::Ok);
    w.StartButton->click();
    EXPECT_EQ(w.ImportedCount(), 1);
  });
  EXPECT_EQ(ui->MessageTexts().back(), "Import Complete.");
  ASSERT_EQ(main->MyTable.RecordCount(), 2);
  framework::TTable t;
  // A separate read-only table opens the database file on disk, so the comparison does not go
  // through main->MyTable.
  t.SetDatabaseName(fs::path(main->CurrentDatabase()).parent_path().string());
  t.SetTableName(fs::path(main->CurrentDatabase()).filename().string());
  t.SetReadOnly(true);
  t.Open();
  t.First();
  std::vector<std::string> first;
  // Every field of the original, as a string, for the field-by-field comparison with the copy.
  for (int i = 0; i < t.FieldCount(); ++i) first.push_back(t.Fields(i)->AsString());
  std::vector<double> firstDates{t.FieldByName("PurchDate")->AsDateTime(), t.FieldByName("WarDate")->AsDateTime()};
  t.Next();
  // The copy must be the second record.
  ASSERT_FALSE(t.Eof());
  EXPECT_EQ(t.FieldByName("Descriptio")->AsString(), "line1\r\nline2");
  EXPECT_EQ(t.FieldByName("WarNotes")->AsString(), "tab\there");
  EXPECT_EQ(t.FieldByName("UserDef1")->AsString(), "\x80\x81\x85\x8D\x91\x93\x99\x9F end");
  EXPECT_EQ(t.FieldByName("UserDef2")->AsString(), "bell\x07 esc\x1B");
  EXPECT_EQ(t.FieldByName("PurchDate")->AsDateTime(), framework::EncodeDate(1, 1, 1));
  EXPECT_EQ(t.FieldByName("WarDate")->AsDateTime(), framework::EncodeDate(9999, 12, 31));
  EXPECT_EQ(t.FieldByName("PurchDate")->AsDateTime(), firstDates[0]);
  EXPECT_EQ(t.FieldByName("WarDate")->AsDateTime(), firstDates[1]);
  // Every field of the copy equals the original, not only the ones checked by name above.
  for (int i = 0; i < t.FieldCount(); ++i) EXPECT_EQ(t.Fields(i)->AsString(), first[static_cast<size_t>(i)]) << i;
  t.Close();
}

// A UTF-8 file (from any editor of today) imports as the Windows-1252 bytes
// of its text; a character Windows-1252 cannot hold refuses the whole file.
TEST_F(ImportExportTest, UTF8FilesImportAsTheirWindows1252Text) {
  Start();
  AddRecord("Hammer", "Acme", 1);
  // An empty refusal means the import must succeed; `items` lists the Item values it must store.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> items;  // as stored; none: refused
    std::string refusal;
  } cases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF\"Item\"\r\n\"Caf\xC3\xA9 \xE2\x82\xAC\"\r\n", {"Caf\xE9 \x80"}, ""},
      {"UTF-8 without a mark", "\"Item\"\r\n\"Caf\xC3\xA9 \xE2\x82\xAC\"\r\n\"\xE2\x80\x9Cq\xE2\x80\x9D\"\r\n",
       {"Caf\xE9 \x80", "\x93q\x94"}, ""},
      {"Windows-1252 that is no UTF-8", "\"Item\"\r\n\"Caf\xE9 \x80\"\r\n\"\xC3\xA9\xE9\"\r\n",
       {"Caf\xE9 \x80", "\xC3\xA9\xE9"}, ""},
      {"a character with no Windows-1252 form", "\"Item\"\r\n\"ok\"\r\n\"Pr\xC5\x91\x62\x61 \xE2\x86\x92\"\r\n", {},
       "Nothing was imported.  Line 3, value 1: the character U+0151 has no Windows-1252 form."},
  };
  // Starts at 1 for the Hammer record. Each case adds the number of its items, so a refused case
  // leaves the expected count unchanged.
  int expected = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = root.path() / "UTF8.TXT";
    // Every case overwrites the same file.
    TempRoot::WriteFile(file, c.bytes);
    // Clearing the recorded calls means the messages checked below come from this case alone.
    ui->calls.clear();
    ImportText(file, [&](TMyImport& w) {
      EXPECT_EQ(w.ImportGrid->item(1, 1)->text(), "Item");
      w.SkipFirst->setChecked(true);
      w.SkipFirstClick();
      ui->answers.push_back(Answer::Ok);
      w.StartButton->click();
      // The mapping window is closed here only after a refusal; the test leaves it alone after a
      // successful import.
      if (!c.refusal.empty()) w.ExitButton->click();
    });
    ASSERT_FALSE(ui->MessageTexts().empty());
    if (!c.refusal.empty()) {
      EXPECT_EQ(ui->MessageTexts().back(), c.refusal);
      EXPECT_EQ(ui->MessageCaptions().back(), "Error");
    } else {
      EXPECT_EQ(ui->MessageTexts().back(), "Import Complete.");
    }
    expected += static_cast<int>(c.items.size());
    EXPECT_EQ(main->MyTable.RecordCount(), expected);
    std::vector<std::string> stored;
    // Walks the whole table and checks membership, not position, since earlier cases' records are
    // still there.
    for (main->MyTable.First(); !main->MyTable.Eof(); main->MyTable.Next())
      stored.push_back(main->MyTable.FieldByName("Item")->AsString());
    for (const std::string& item : c.items)
      EXPECT_NE(std::find(stored.begin(), stored.end(), item), stored.end()) << item;
  }
}

// Files left by a kill before a rename, whether in the export folder or the program folder, are
// removed by the next start.
TEST_F(ImportExportTest, TheNextStartRemovesWhatAKilledExportOrRestoreLeft) {
  Start();
  const fs::path exports = root.path() / "exports";
  fs::create_directories(exports);
  Export(exports / "FIRST.TXT");
  main->close();  // the settings keep where the export went
  main.reset();
  // As a kill before each rename leaves them.
  const std::vector<fs::path> left = {ExportBuildName(exports / "EXP.DBF"), RestoreStageName(Program("OTHER.DBF")),
                                      Program(".~sw-BRAND.LST.a1b2c3"), exports / ".~sw-FIRST.TXT.Zx81Qw"};
  // Each leftover is created with some content so that its removal can be seen.
  for (const fs::path& file : left) TempRoot::WriteFile(file, "partial");
  Start();
  for (const fs::path& file : left) EXPECT_FALSE(fs::exists(file)) << file;
  // The finished export in the same folder is kept.
  EXPECT_TRUE(fs::exists(exports / "FIRST.TXT"));
}

// One bad value late in the file makes the whole import refuse, and the message names its place.
TEST_F(ImportExportTest, AFileWithABadLineImportsNothingAndNamesIt) {
  Start();
  std::string content = "\"Item\",\"Cost\"\r\n";
  for (int i = 2; i <= 60; ++i) content += "\"thing\",\"" + std::string(i == 57 ? "abc" : "2.5") + "\"\r\n";
  const fs::path file = root.path() / "BAD.TXT";
  TempRoot::WriteFile(file, content);
  ImportText(file, [&](TMyImport& w) {
    w.SkipFirst->setChecked(true);
    w.SkipFirstClick();
    // Item against Item; Cost moved down to the Cost row.
    w.ImportGrid->setCurrentCell(2, 1);
    for (int i = 0; i < 9; ++i) w.DownButtonClick();
    ASSERT_EQ(w.ImportGrid->item(11, 1)->text(), "Cost");
    ui->answers.push_back(Answer::Ok);
    w.StartButton->click();
    // Zero, although 55 good lines come before the bad one.
    EXPECT_EQ(w.ImportedCount(), 0);
    w.ExitButton->click();
  });
  ASSERT_FALSE(ui->MessageTexts().empty());
  // Lines are counted from 1 including the title line, and values from 1 within a line.
  EXPECT_NE(ui->MessageTexts().back().find("Line 57, value 2"), std::string::npos) << ui->MessageTexts().back();
  EXPECT_EQ(main->MyTable.RecordCount(), 0);
}

TEST_F(ImportExportTest, AFirstLineOfTooManyValuesIsRefusedBeforeTheMapping) {
  Start();
  std::string line;
  // 33 values. The rendering test shows 32 still open the mapping window.
  for (int i = 0; i < 33; ++i) line += std::string(i ? "," : "") + "\"v" + std::to_string(i) + "\"";
  const fs::path file = root.path() / "WIDE.TXT";
  TempRoot::WriteFile(file, line + "\r\n");
  Choose(file);
  WhileModal([&] { main->MenuImport->trigger(); },
             [&] {
               auto* chooser = qobject_cast<TImportFormat*>(QApplication::activeModalWidget());
               ASSERT_NE(chooser, nullptr);
               chooser->AsciiDelimited->setChecked(true);
               // This answer is for the refusal message, shown during the file button click.
               ui->answers.push_back(Answer::Ok);
               chooser->FileButton->click();  // refused: no mapping window to answer
               // No import window was created.
               EXPECT_EQ(chooser->Import(), nullptr);
               chooser->CancelButton->click();
             });
  // Exactly one message: the refusal.
  ASSERT_EQ(ui->MessageTexts().size(), 1u);
  EXPECT_NE(ui->MessageTexts()[0].find("There are at least 10 more fields than are required by Stashwell."),
            std::string::npos);
}

// Choosing the open database file as the export target, or as the import source, is refused and
// leaves the file unchanged.
TEST_F(ImportExportTest, TheOpenDatabaseIsNeverItsOwnExportOrImport) {
  Start();
  AddRecord("Hammer", "Acme", 1);
  // A byte snapshot to prove the refused export wrote nothing into the database.
  const std::string before = TempRoot::ReadFile(main->CurrentDatabase());
  Choose(main->CurrentDatabase());
  WhileModal([&] { main->MenuExport->trigger(); },
             [&] {
               auto* w = qobject_cast<TMyExport*>(QApplication::activeModalWidget());
               w->DBaseFile->click();
               ui->answers.push_back(Answer::Ok);
               w->StartExportButton->click();
               w->ExitButton->click();
             });
  EXPECT_NE(ui->MessageTexts().back().find("cannot be exported onto itself"), std::string::npos);
  EXPECT_EQ(TempRoot::ReadFile(main->CurrentDatabase()), before);
  Choose(main->CurrentDatabase());
  WhileModal([&] { main->MenuImport->trigger(); },
             [&] {
               auto* chooser = qobject_cast<TImportFormat*>(QApplication::activeModalWidget());
               // A dBASE import of the open database's own file.
               chooser->DBFFormat->setChecked(true);
               ui->answers.push_back(Answer::Ok);
               chooser->FileButton->click();
               chooser->CancelButton->click();
             });
  EXPECT_NE(ui->MessageTexts().back().find("cannot be imported into itself"), std::string::npos);
  // Still the single record; nothing was imported.
  EXPECT_EQ(main->MyTable.RecordCount(), 1);
}

// Saves images of the export window, the mapping window for a 2-column and a 32-column file, and
// the format chooser.
TEST_F(ImportExportTest, WindowsRenderedForALook) {
  Start();
  // No file is queued: the window is rendered and closed without starting an export.
  WhileModal([&] { main->MenuExport->trigger(); },
             [&] {
               auto* w = qobject_cast<TMyExport*>(QApplication::activeModalWidget());
               w->grab().save(QString::fromStdString(testing_support::ShotPath("export.png")));
               w->ExitButton->click();
             });
  std::string wide;
  for (int i = 0; i < 32; ++i) wide += std::string(i ? "," : "") + "\"Column " + std::to_string(i + 1) + "\"";
  for (const auto& [name, content] : {std::pair<std::string, std::string>{"22", "\"Item\",\"Brand\"\r\n"},
                                      std::pair<std::string, std::string>{"32", wide + "\r\n"}}) {
    const fs::path file = root.path() / (name + ".TXT");
    TempRoot::WriteFile(file, content);
    ImportText(file, [&](TMyImport& w) {
      // The grid has one more row than there are rows to map: a 2-value file still shows 22 rows,
      // so 23; 32 values give 33.
      EXPECT_EQ(w.ImportGrid->rowCount(), name == "32" ? 33 : 23);
      w.grab().save(QString::fromStdString(testing_support::ShotPath("import-" + name + ".png")));
      w.ExitButton->click();
    });
  }
  Choose(root.path() / "NONE.TXT");
  // Clearing afterwards leaves ui->files empty, so no file choice is scripted; the chooser is
  // rendered and cancelled.
  ui->files.clear();
  WhileModal([&] { main->MenuImport->trigger(); },
             [&] {
               auto* chooser = qobject_cast<TImportFormat*>(QApplication::activeModalWidget());
               chooser->grab().save(QString::fromStdString(testing_support::ShotPath("import-format.png")));
               chooser->CancelButton->click();
             });
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

// A search narrows the window to one record. Exporting everything must write both records and
// leave the search as it was.
TEST_F(ImportExportTest, ExportingEverythingDuringASearchWritesAllAndKeepsTheSearch) {
  Start();
  AddRecord("Hammer", "Acme", 1);
  AddRecord("Saw", "Zed", 2);
  // A search for "ham": one of the two.
  modals->On("MySearch", [&](QDialog&) {
    main->SearchWindow().SetCellText(1, "ham");
    main->SearchWindow().OkButton->click();
  });
  main->MenuSearch->trigger();
  ASSERT_TRUE(SearchActive);
  ASSERT_EQ(main->CountLabel->text(), "1");
  const fs::path all = root.path() / "ALL.TXT";
  Export(all, [](TMyExport& w) {
    // While a search is on, the export window starts on the search choice, so "Entire" is clicked
    // to export everything.
    EXPECT_TRUE(w.ExportSearch->isChecked());
    w.ExportEntire->click();
  });
  const std::string text = TempRoot::ReadFile(all);
  EXPECT_NE(text.find("\"Hammer\""), std::string::npos);
  EXPECT_NE(text.find("\"Saw\""), std::string::npos);
  // The search, its label and the count of 1 all survive the entire export.
  EXPECT_TRUE(SearchActive);
  EXPECT_TRUE(main->SearchOnLabel->isVisible());
  EXPECT_EQ(main->CountLabel->text(), "1");
  // "Export Search Criteria" writes the matches alone.
  const fs::path some = root.path() / "SOME.TXT";
  // With no preparation, the window's default (the search choice seen above) writes only the
  // matching record.
  Export(some);
  EXPECT_NE(TempRoot::ReadFile(some).find("\"Hammer\""), std::string::npos);
  EXPECT_EQ(TempRoot::ReadFile(some).find("\"Saw\""), std::string::npos);
}

// A text export the disk cannot take says so and leaves the old file as it
// was, with nothing beside it (a file size limit stands for a full disk).
TEST_F(ImportExportTest, ATextExportStoppedByAFullDiskLeavesTheOldFile) {
  Start();
  for (int i = 0; i < 30; ++i) AddRecord("Thing " + std::to_string(i), "Acme", i);
  const fs::path folder = root.path() / "exports", out = folder / "OLD.TXT";
  fs::create_directories(folder);
  TempRoot::WriteFile(out, "\"old\"\r\n");
  // The current limit, restored after the click.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large") instead of
  // ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  Choose(out);
  WhileModal([&] { main->MenuExport->trigger(); },
             [&] {
               auto* w = qobject_cast<TMyExport*>(QApplication::activeModalWidget());
               ASSERT_NE(w, nullptr);
               // The limit is set only once the export window is open, just before the export
               // starts.
               struct rlimit small = old;
               small.rlim_cur = 1000;  // the 30 lines take more
               ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
               ui->answers.push_back(Answer::Ok);
               w->StartExportButton->click();
               // Restored before Exit, so nothing written when the window closes is limited.
               setrlimit(RLIMIT_FSIZE, &old);
               w->ExitButton->click();
             });
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"The export file " + out.string() + " could not be written: File too large."});
  EXPECT_EQ(TempRoot::ReadFile(out), "\"old\"\r\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Only OLD.TXT: nothing the failed export wrote is left beside it.
  EXPECT_EQ(names, std::vector<std::string>{"OLD.TXT"});
}

TEST_F(ImportExportTest, AnImportStoppedByAFullDiskLeavesTheCountAsBefore) {
  Start();
  AddRecord("Hammer", "Acme", 1);
  std::string content = "\"Item\",\"Brand\"\r\n";
  // 300 lines, each with a brand of 19 characters, which is more than the 4096 bytes of growth
  // allowed below.
  for (int i = 0; i < 300; ++i) content += "\"Thing " + std::to_string(i) + "\",\"" + std::string(19, 'b') + "\"\r\n";
  const fs::path file = root.path() / "MANY.TXT";
  TempRoot::WriteFile(file, content);
  // A file-size limit stands for a full disk: the table's files may grow a
  // little, then every write past the limit fails.
  std::uintmax_t largest = 0;
  // The file size limit applies to every file the process writes, so it is based on the larger of
  // the two table files.
  for (const char* name : {"MASTER.DBF", "MASTER.MDX"})
    largest = std::max(largest, fs::file_size(Program(name)));
  // The table file's bytes before the import, for the comparison at the end.
  const std::string dbfBefore = TempRoot::ReadFile(Program("MASTER.DBF"));
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, SIG_IGN);
  ImportText(file, [&](TMyImport& w) {
    w.SkipFirst->setChecked(true);
    w.SkipFirstClick();
    struct rlimit small = old;
    // Either table file may grow up to 4096 bytes past the larger size; every write beyond that
    // fails.
    small.rlim_cur = largest + 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ui->answers.push_back(Answer::Ok);
    w.StartButton->click();
    setrlimit(RLIMIT_FSIZE, &old);
    // Zero, although some records fit under the limit: the stop undoes them all.
    EXPECT_EQ(w.ImportedCount(), 0);
    w.ExitButton->click();
  });
  std::signal(SIGXFSZ, SIG_DFL);
  ASSERT_FALSE(ui->MessageTexts().empty());
  EXPECT_NE(ui->MessageTexts().back().find("The import was stopped."), std::string::npos) << ui->MessageTexts().back();
  EXPECT_NE(ui->MessageTexts().back().find("the database is as it was"), std::string::npos);
  // Rereads the table so the count reflects the file, not what the window last held.
  main->MyTable.Refresh();
  EXPECT_EQ(main->MyTable.RecordCount(), 1);
  EXPECT_EQ(main->CountLabel->text(), "1");
  // As it was: the same length (nothing past the last record), the same
  // records and header, none flagged deleted; only the reserved bytes where
  // the engine counts its changes for the index may differ.
  std::string dbfAfter = TempRoot::ReadFile(Program("MASTER.DBF"));
  ASSERT_EQ(dbfAfter.size(), dbfBefore.size());
  std::string expected = dbfBefore;
  // Bytes 12 to 27 of the header are zeroed in both copies before comparing, so only those bytes
  // may differ.
  expected.replace(12, 16, 16, '\0');
  dbfAfter.replace(12, 16, 16, '\0');
  EXPECT_TRUE(dbfAfter == expected);
  // No MASTER.JNL is left in the program folder.
  EXPECT_FALSE(fs::exists(Program("MASTER.JNL")));
}

}  // namespace
}  // namespace keldro
