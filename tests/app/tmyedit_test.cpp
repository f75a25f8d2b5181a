// The record editor and the pick-list editor, opened through the main
// window's commands offscreen, typed into, and answered through the
// scripted message boxes.
#include "tmyedit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>

#include "core/display_formats.h"
#include "framework/dbtables.h"
#include "mask_edit.h"
#include "platform/ui.h"
#include "temp_root.h"
#include "tmain.h"
#include "tmyeditbox.h"
#include "window_test.h"
#include "shot_path.h"

namespace keldro {
namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;
using platform::ui::ScriptedUi;
using testing_support::TempRoot;

// Collects the combo box's item texts in index order, so a whole pick list can be compared with
// one QStringList; an empty combo gives an empty list.
QStringList ComboItems(const QComboBox* c) {
  QStringList items;
  for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
  return items;
}

// Collects the row texts of a list widget in row order; every row from 0 to count()-1 must have an
// item, because item(i) is dereferenced directly.
QStringList ListItems(const QListWidget* l) {
  QStringList items;
  for (int i = 0; i < l->count(); ++i) items << l->item(i)->text();
  return items;
}

// Each test builds its own main window through Start, and `edit` points at that window's record
// editor. The editor and the main window are then driven only through their commands, keys and
// buttons.
class TMyEditTest : public WindowTest {
 protected:
  // The main window is destroyed before the base fixture tears down. The globals EditMode and
  // BrowseMode outlive the fixture and are set by the tests ("/browse", add and edit commands), so
  // they are reset here to keep one test's mode out of the next.
  void TearDown() override {
    main.reset();
    WindowTest::TearDown();
    EditMode = 0;
    BrowseMode = false;
  }

  // The arguments list starts with the program name; browse-only tests pass "/browse" as the
  // second argument. The window is always created at 1280x1024.
  void Start(std::vector<std::string> arguments = {"keldro"}) {
    main = std::make_unique<TMain>(TMain::StartOptions{std::move(arguments), QSize(1280, 1024)});
    ASSERT_FALSE(main->Terminated());
    main->show();
    // The first activation's tip of the day comes and goes (the watcher
    // closes it) before any command runs.
    main->activateWindow();
    QApplication::processEvents();
    QApplication::processEvents();
    // `edit` stays valid only while `main` lives, and TearDown resets `main`.
    edit = &main->RecordEditor();
    ASSERT_NE(edit, nullptr);
  }

  // Writes a record straight through the table, without opening the editor. Cost is always 12.5,
  // Warranty is always "Yes" and the purchase date is always 12/31/1995, so tests can check how
  // the editor shows them. For example, quantity 2 gives a total cost label of "25.00 ".
  void AddRecord(const std::string& item, const std::string& brand = "", int quantity = 1) {
    main->MyTable.Append();
    main->MyTable.FieldByName("Item")->SetAsString(item);
    main->MyTable.FieldByName("Brand")->SetAsString(brand);
    main->MyTable.FieldByName("Quantity")->SetAsInteger(quantity);
    main->MyTable.FieldByName("Cost")->SetAsFloat(12.5);
    main->MyTable.FieldByName("Warranty")->SetAsString("Yes");
    main->MyTable.FieldByName("PurchDate")->SetAsDateTime(framework::EncodeDate(1995, 12, 31));
    main->MyTable.Post();
  }
  // Reads from whichever record the table cursor is on, so callers position it first with First,
  // Last or a loop.
  std::string Field(const char* name) const { return main->MyTable.FieldByName(name)->AsString(); }

  // Types into an entry the way the keyboard does.
  static void Type(QWidget* w, const QString& text) {
    // An editable combo box takes its keys through its line edit, so the keys are sent there
    // instead.
    if (auto* c = qobject_cast<QComboBox*>(w)) w = c->lineEdit();
    QTest::keyClicks(w, text);
  }
  // Clears the entry before typing, so the result is exactly `text`. A mask edit is emptied
  // through ClearEntry, which keeps its mask. Any other widget that is not a combo box must be a
  // QLineEdit, because the cast is used unchecked.
  static void Replace(QWidget* w, const QString& text) {
    if (auto* c = qobject_cast<QComboBox*>(w)) w = c->lineEdit();
    if (auto* m = qobject_cast<TMaskEdit*>(w)) {
      m->ClearEntry();
    } else {
      qobject_cast<QLineEdit*>(w)->clear();
    }
    QTest::keyClicks(w, text);
  }

  std::unique_ptr<TMain> main;
  TMyEdit* edit = nullptr;
};

// The brand list file starts with "Acme" only. Typing "acme", which differs only in case, still
// counts as a new brand: the file gains a second CRLF line and PickLists[0] grows to two entries.
// So the brand comparison is case-sensitive.
TEST_F(TMyEditTest, AddTypesARecordAndUpdateAndExitStoresItWithTheNewBrand) {
  TempRoot::WriteFile(Program("BRAND.LST"), "Acme\r\n");
  Start();
  EXPECT_EQ(main->PickLists[0], (std::vector<std::string>{"Acme"}));
  // The first lambda opens the editor through a main-window command; the second acts on the open
  // editor and must close it.
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               // Add mode opens with defaults: quantity "1", each money entry "0", the first page
               // shown and the focus in Item.
               EXPECT_EQ(EditMode, 1);
               EXPECT_EQ(edit->windowTitle(), "Edit");
               EXPECT_EQ(edit->Quantity->text(), "1");
               for (QLineEdit* money : {edit->Cost, edit->Value, edit->RepCost}) EXPECT_EQ(money->text(), "0");
               EXPECT_EQ(edit->focusWidget(), edit->Item);
               EXPECT_EQ(edit->MyTabbedNoteBook->currentIndex(), 0);
               EXPECT_EQ(ComboItems(edit->Brand), QStringList{"Acme"});
               Type(edit->Item, "Hammer");
               // Return in Item moves the focus to Brand on the same page, without updating
               // anything.
               QTest::keyClick(edit->Item, Qt::Key_Return);
               EXPECT_EQ(edit->focusWidget(), edit->Brand);
               Type(edit->Brand, "acme");
               edit->MenuUpdateExit->trigger();
             });
  // Update & Exit on valid input closes the editor without any message box.
  EXPECT_TRUE(ui->MessageTexts().empty());
  ASSERT_EQ(main->MyTable.RecordCount(), 1);
  EXPECT_EQ(main->CountLabel->text(), "1");
  EXPECT_EQ(Field("Item"), "Hammer");
  EXPECT_EQ(Field("Brand"), "acme");
  EXPECT_EQ(main->MyTable.FieldByName("Quantity")->AsInteger(), 1);
  // The "0" shown in Cost is stored as 0. The unticked Warranty is stored as "No", and the
  // untouched purchase date is stored as null.
  EXPECT_EQ(main->MyTable.FieldByName("Cost")->AsFloat(), 0);
  EXPECT_EQ(Field("Warranty"), "No");
  EXPECT_TRUE(main->MyTable.FieldByName("PurchDate")->IsNull());
  EXPECT_EQ(TempRoot::ReadFile(Program("BRAND.LST")), "Acme\r\nacme\r\n");
  EXPECT_EQ(main->PickLists[0], (std::vector<std::string>{"Acme", "acme"}));
  // After a successful update from add mode, EditMode is 2, because the record now exists and
  // further updates rewrite it.
  EXPECT_EQ(EditMode, 2);
}

// AddRecord stored Drill, Bosch, quantity 2 and cost 12.5. The editor shows the cost as "12.50",
// the date as "12/31/1995" and the total as "25.00 ", which is 2 × 12.50 with a trailing space.
TEST_F(TMyEditTest, EditAndDoubleClickRewriteTheCurrentRecordAndCopyAddsOne) {
  Start();
  AddRecord("Drill", "Bosch", 2);
  main->MyTable.First();
  WhileModal([&] { main->MenuEdit->trigger(); },
             [&] {
               EXPECT_EQ(edit->Item->text(), "Drill");
               EXPECT_EQ(edit->Brand->currentText(), "Bosch");
               EXPECT_EQ(edit->Quantity->text(), "2");
               EXPECT_EQ(edit->Cost->text(), "12.50");
               EXPECT_EQ(edit->PurchDate->EditText(), "12/31/1995");
               EXPECT_TRUE(edit->Warranty->isChecked());
               EXPECT_EQ(edit->WorthItem->text(), "Item: Drill");
               EXPECT_EQ(edit->TotCostLabel->text(), "25.00 ");
               Replace(edit->Model, "GSB 18");
               // The button and the menu item for Update & Exit are both checked; each one
               // rewrites the current record rather than adding a record.
               edit->UpdateExitButton->click();
             });
  EXPECT_EQ(main->MyTable.RecordCount(), 1);
  EXPECT_EQ(Field("Model"), "GSB 18");
  EXPECT_EQ(Field("Item"), "Drill");

  // A double click on the main window's grid opens the same editor in edit mode (2), already
  // showing the model stored by the previous edit.
  WhileModal([&] { main->ViewerGridDblClick(); },
             [&] {
               EXPECT_EQ(EditMode, 2);
               EXPECT_EQ(edit->Model->text(), "GSB 18");
               Replace(edit->Serial, "S1");
               edit->MenuUpdateExit->trigger();
             });
  EXPECT_EQ(main->MyTable.RecordCount(), 1);
  EXPECT_EQ(Field("Serial"), "S1");

  // Copy opens in mode 3 with the current record's values, and its Update & Exit inserts a new
  // record, so the count goes from 1 to 2.
  WhileModal([&] { main->MenuCopy->trigger(); },
             [&] {
               EXPECT_EQ(EditMode, 3);
               EXPECT_EQ(edit->Item->text(), "Drill");
               edit->MenuUpdateExit->trigger();
             });
  EXPECT_EQ(main->MyTable.RecordCount(), 2);
  EXPECT_EQ(main->CountLabel->text(), "2");
}

// The first Ctrl+R in add mode inserts the record and switches to mode 2, so the second Ctrl+R
// rewrites that same record. One record results, and its Item is the last text typed.
TEST_F(TMyEditTest, TwoUpdatesInAddModeWriteOneRecordAndEmptyNumbersStoreZero) {
  Start();
  WhileModal([&] { main->SpeedAdd->click(); },
             [&] {
               Type(edit->Item, "First");
               // Quantity and Cost are left empty on purpose; the expectations below show that
               // empty numeric entries are stored as 0.
               edit->Cost->clear();
               edit->Quantity->clear();
               // The menu's shortcut, while an entry has the focus.
               edit->activateWindow();
               // The shortcut only reaches the editor once its window is really active, so the
               // test waits for that before pressing Ctrl+R.
               ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
               QTest::keyClick(edit->Item, Qt::Key_R, Qt::ControlModifier);
               EXPECT_EQ(EditMode, 2);
               Replace(edit->Item, "Second");
               QTest::keyClick(edit->Item, Qt::Key_R, Qt::ControlModifier);
               edit->CancelButton->click();  // nothing changed since the update: no question
             });
  EXPECT_TRUE(ui->MessageTexts().empty());
  ASSERT_EQ(main->MyTable.RecordCount(), 1);
  EXPECT_EQ(Field("Item"), "Second");
  EXPECT_EQ(main->MyTable.FieldByName("Quantity")->AsInteger(), 0);
  EXPECT_EQ(main->MyTable.FieldByName("Cost")->AsFloat(), 0);
}

// Clear after an update starts a new record: the record just written stays,
// and the next update inserts another.
TEST_F(TMyEditTest, ClearAfterAnUpdateStartsANewRecordAndKeepsTheFirst) {
  // Quantity 3 belongs to the first record. After Clear the defaults come back: quantity 1, cost 0
  // and an empty Item. So the second record, "Second", is stored with quantity 1.
  Start();
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               Type(edit->Item, "First");
               Replace(edit->Quantity, "3");
               edit->activateWindow();
               ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
               QTest::keyClick(edit->Item, Qt::Key_R, Qt::ControlModifier);  // Update
               ASSERT_EQ(EditMode, 2);
               QTest::keyClick(edit->Item, Qt::Key_L, Qt::ControlModifier);  // Clear
               EXPECT_EQ(EditMode, 1);
               EXPECT_EQ(edit->windowTitle(), "Edit (New Record)");
               EXPECT_EQ(edit->Item->text(), "");
               EXPECT_EQ(edit->Quantity->text(), "1");
               EXPECT_EQ(edit->Cost->text(), "0");
               // A picture of the cleared editor is saved to the test pictures folder; nothing is
               // compared against it.
               edit->grab().save(QString::fromStdString(testing_support::ShotPath("edit-after-clear.png")));
               Type(edit->Item, "Second");
               QTest::keyClick(edit->Item, Qt::Key_U, Qt::ControlModifier);  // Update & Exit
             });
  EXPECT_TRUE(ui->MessageTexts().empty());
  ASSERT_EQ(main->MyTable.RecordCount(), 2);
  // The two records are keyed by Item, so the check does not depend on the order in which the
  // table returns them.
  std::map<std::string, int> quantities;
  for (main->MyTable.First(); !main->MyTable.Eof(); main->MyTable.Next())
    quantities[Field("Item")] = main->MyTable.FieldByName("Quantity")->AsInteger();
  EXPECT_EQ(quantities, (std::map<std::string, int>{{"First", 3}, {"Second", 1}}));
  EXPECT_EQ(main->CountLabel->text(), "2");
}

// Clear while in edit mode discards the unsaved Model change and switches to add mode. The later
// update then inserts "Saw", and every field of the edited Drill record must still equal its
// snapshot.
TEST_F(TMyEditTest, ClearWhileEditingAddsARecordAndLeavesTheEditedOne) {
  Start();
  AddRecord("Drill", "Bosch", 2);
  main->MyTable.First();
  // Takes a snapshot of every field of the current record as a string, in field order, before the
  // editor touches it.
  const std::vector<std::string> before = [&] {
    std::vector<std::string> v;
    for (int i = 0; i < main->MyTable.FieldCount(); ++i) v.push_back(main->MyTable.Fields(i)->AsString());
    return v;
  }();
  WhileModal([&] { main->MenuEdit->trigger(); },
             [&] {
               ASSERT_EQ(EditMode, 2);
               Replace(edit->Model, "changed, then cleared");
               // Clear empties the entries without a question: the button, then the menu.
               edit->ClearButton->click();
               EXPECT_EQ(EditMode, 1);
               EXPECT_EQ(edit->windowTitle(), "Edit (New Record)");
               EXPECT_EQ(edit->Model->text(), "");
               Type(edit->Item, "Saw");
               edit->MenuClear->trigger();
               EXPECT_EQ(edit->Item->text(), "");
               EXPECT_EQ(edit->windowTitle(), "Edit (New Record)");
               Type(edit->Item, "Saw");
               // After an update the title drops "(New Record)", which marks the return to edit
               // mode.
               edit->UpdateButton->click();
               EXPECT_EQ(edit->windowTitle(), "Edit");
               edit->CancelButton->click();  // nothing changed since the update: no question
             });
  EXPECT_TRUE(ui->MessageTexts().empty());
  ASSERT_EQ(main->MyTable.RecordCount(), 2);
  bool drillSeen = false, sawSeen = false;
  for (main->MyTable.First(); !main->MyTable.Eof(); main->MyTable.Next()) {
    if (Field("Item") == "Drill") {
      drillSeen = true;
      for (int i = 0; i < main->MyTable.FieldCount(); ++i)
        EXPECT_EQ(main->MyTable.Fields(i)->AsString(), before[static_cast<size_t>(i)]) << i;
    }
    sawSeen = sawSeen || Field("Item") == "Saw";
  }
  EXPECT_TRUE(drillSeen);
  EXPECT_TRUE(sawSeen);
}

// The date entry takes digits only, and its mask inserts the slashes. With dateFormat 1 the digits
// "12311995" read as month, day and year and become "12/31/1995", so the test first asserts that
// format.
TEST_F(TMyEditTest, DatesAreTypedThroughTheMaskAndAnInvalidOneIsReportedOnItsPage) {
  Start();
  ASSERT_EQ(Settings.dateFormat, 1);
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               Type(edit->Item, "Clock");
               // The warranty date is never typed, so it is stored as null while the purchase date
               // is stored.
               Type(edit->PurchDate, "12311995");
               EXPECT_EQ(edit->PurchDate->text(), "12/31/1995");
               edit->MenuUpdateExit->trigger();
             });
  ASSERT_EQ(main->MyTable.RecordCount(), 1);
  EXPECT_EQ(main->MyTable.FieldByName("PurchDate")->AsDateTime(), framework::EncodeDate(1995, 12, 31));
  EXPECT_TRUE(main->MyTable.FieldByName("WarDate")->IsNull());

  // The answers are used in order: Ok closes the error box for the invalid date, and Yes answers
  // the question asked when the editor is cancelled with changed data.
  ui->answers = {Answer::Ok, Answer::Yes};
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               EXPECT_EQ(edit->PurchDate->text(), "__/__/____");
               // "13451999" fills the mask as month 13, day 45, which cannot be a date. The update
               // is refused, the editor stays open, and the dates page (2) is shown with the focus
               // back on the purchase date.
               Type(edit->PurchDate, "13451999");
               edit->MenuUpdateExit->trigger();
               EXPECT_TRUE(edit->isVisible());
               EXPECT_EQ(edit->MyTabbedNoteBook->currentIndex(), 2);
               EXPECT_EQ(edit->focusWidget(), edit->PurchDate);
               edit->CancelButton->click();
             });
  EXPECT_EQ(main->MyTable.RecordCount(), 1);
  // Three calls are made in order: the error message, a beep, then the exit question. The exit
  // question has Yes and No buttons with the second one as the default.
  ASSERT_EQ(ui->calls.size(), 3u);
  EXPECT_EQ(ui->calls[0].message.text, "Invalid purchase date specified.  Please correct.");
  EXPECT_EQ(ui->calls[0].message.caption, "Error");
  EXPECT_EQ(ui->calls[1].kind, ScriptedUi::Call::kBeep);
  const platform::ui::MessageBoxRequest& exit = ui->calls[2].message;
  EXPECT_EQ(exit.text, "Data has changed.  Do you want to exit without updating?");
  EXPECT_EQ(exit.caption, "Warning");
  EXPECT_EQ(exit.buttons, platform::ui::Buttons::YesNo);
  EXPECT_EQ(exit.defaultButton, 1);
}

// Each case names an entry, a text it cannot store, the expected error and the page that entry
// lives on. The update must show that page, put the focus on that entry, and show the error as the
// first message with caption "Error".
TEST_F(TMyEditTest, EveryEntryCheckOfAnUpdateShowsItsMessageOnItsPage) {
  Start();
  struct Case {
    QWidget* entry;
    const char* text;
    const char* message;
    int page;
  };
  const Case cases[] = {
      {edit->WarDate, "02301999", "Invalid warranty date specified.  Please correct.", 2},
      {edit->Cost, "abc", "Invalid cost specified.  Please correct.", 1},
      {edit->Value, "1..2", "Invalid value specified.  Please correct.", 1},
      {edit->RepCost, "x", "Invalid replacement cost specified.  Please correct.", 1},
      {edit->Quantity, "1.5", "Invalid quantity specified.  Please correct.", 1},
      // Too large for its N(12,2) field: refused before the record is opened.
      {edit->Cost, "1234567890", "Invalid cost specified.  Please correct.", 1},
  };
  for (const Case& c : cases) {
    // The calls are cleared each round, so MessageTexts()[0] is always this case's message. Ok
    // answers the error and Yes answers the exit question asked by DoExit.
    ui->calls.clear();
    ui->answers = {Answer::Ok, Answer::Yes};
    WhileModal([&] { main->MenuAdd->trigger(); },
               [&] {
                 Replace(c.entry, c.text);
                 edit->UpdateButton->click();
                 EXPECT_EQ(edit->MyTabbedNoteBook->currentIndex(), c.page) << c.message;
                 EXPECT_EQ(edit->focusWidget(), c.entry) << c.message;
                 // Text that does not convert stays as typed when left.
                 if (auto* e = qobject_cast<QLineEdit*>(c.entry); e && c.page == 1) {
                   edit->Item->setFocus();
                   EXPECT_EQ(e->text(), c.text);
                 }
                 edit->DoExit();
               });
    ASSERT_FALSE(ui->MessageTexts().empty());
    EXPECT_EQ(ui->MessageTexts()[0], c.message);
    EXPECT_EQ(ui->MessageCaptions()[0], "Error");
  }
  // None of the refused updates wrote a record.
  EXPECT_EQ(main->MyTable.RecordCount(), 0);
}

// The table's BeforePost hook throws while `refuse` is true, so the first Update fails. The
// exception text is shown as the only message, the mode stays 1, the typed Item stays, and the
// table is back in browse state. The next Update & Exit then inserts exactly once, giving two
// records.
TEST_F(TMyEditTest, ARefusedPostKeepsTheValuesAndTheModeAndTheNextUpdateInsertsOnce) {
  Start();
  AddRecord("Existing");
  bool refuse = true;
  main->MyTable.BeforePost = [&refuse](framework::TDataSet&) {
    if (refuse) throw framework::EDatabaseError("Disk refused the record.");
  };
  ui->answers = {Answer::Ok};
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               Type(edit->Item, "Saw");
               edit->UpdateButton->click();
               EXPECT_EQ(EditMode, 1);
               EXPECT_EQ(edit->Item->text(), "Saw");
               EXPECT_EQ(main->MyTable.State(), framework::dsBrowse);
               refuse = false;
               edit->UpdateExitButton->click();
             });
  // The hook captures the local `refuse` by reference, so it is removed before the test returns
  // and the table outlives that local.
  main->MyTable.BeforePost = nullptr;
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Disk refused the record."});
  ASSERT_EQ(main->MyTable.RecordCount(), 2);
  std::vector<std::string> items;
  for (main->MyTable.First(); !main->MyTable.Eof(); main->MyTable.Next()) items.push_back(Field("Item"));
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"Existing", "Saw"}));
}

// The same questions are asked with different wording in add and edit modes. Cancel stays where
// the editor is, No moves or starts a new record without saving, and an unchanged record in edit
// mode moves without asking.
TEST_F(TMyEditTest, MovingAndNewRecordsAskTheirQuestionsInTheirModes) {
  Start();
  AddRecord("A");
  AddRecord("B");
  main->MyTable.First();
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               // Add mode: the shown values are not a record yet.
               ui->answers = {Answer::Cancel};
               // In add mode, Cancel keeps the empty new record and leaves the mode at 1.
               edit->NextButton->click();
               EXPECT_EQ(EditMode, 1);
               EXPECT_EQ(edit->Item->text(), "");
               ui->answers = {Answer::No};
               // No moves without saving, and moving loads an existing record, so the mode becomes
               // 2.
               edit->MenuPrevious->trigger();
               EXPECT_EQ(EditMode, 2);
               const QString first = edit->Item->text();
               // Edit mode, unchanged: no question; Next on the last record reloads it.
               edit->NextButton->click();
               const QString second = edit->Item->text();
               EXPECT_NE(first, second);
               // A second Next on the last of the two records shows the same record again.
               edit->NextButton->click();
               EXPECT_EQ(edit->Item->text(), second);
               // Changed: the question, and No moves on without saving.
               Replace(edit->Model, "changed");
               ui->answers = {Answer::No};
               edit->PrevButton->click();
               EXPECT_EQ(edit->Item->text(), first);
               Replace(edit->Model, "again");
               ui->answers = {Answer::Cancel};
               // Cancel on New keeps the changed Model text. The following No empties the entries
               // for a new record.
               edit->MenuNew->trigger();
               EXPECT_EQ(edit->Model->text(), "again");
               ui->answers = {Answer::No};
               edit->MenuNew->trigger();
               EXPECT_EQ(edit->windowTitle(), "Edit (New Record)");
               EXPECT_EQ(EditMode, 1);
               EXPECT_EQ(edit->Item->text(), "");
               Type(edit->Item, "Copied");
               ui->answers = {Answer::No};
               // Copy Record keeps the typed values and only changes the title. The Update & Exit
               // that follows inserts the third record and leaves the cursor on it.
               edit->MenuCopyRecord->trigger();
               EXPECT_EQ(edit->windowTitle(), "Edit (New Copied Record)");
               EXPECT_EQ(edit->Item->text(), "Copied");
               edit->MenuUpdateExit->trigger();
             });
  // There are six questions, one for each question-raising step above in order: Next and Previous
  // in add mode, Previous with changed data, New twice, and Copy Record.
  const std::vector<std::string> expected{
      "This record has not been updated yet.  Update this record before moving to the next record?",
      "This record has not been updated yet.  Update this record before moving to the previous record?",
      "Data has changed.  Update this record before moving to the previous record?",
      "Data has changed.  Update this record before creating new one?",
      "Data has changed.  Update this record before creating new one?",
      "Data has changed.  Update this record before creating new one with the current data?"};
  EXPECT_EQ(ui->MessageTexts(), expected);
  // Every message box in this test is a Warning with Yes, No and Cancel buttons and the second
  // button as the default; beeps and other calls are skipped.
  for (const ScriptedUi::Call& c : ui->calls) {
    if (c.kind != ScriptedUi::Call::kMessage) continue;
    EXPECT_EQ(c.message.caption, "Warning");
    EXPECT_EQ(c.message.buttons, platform::ui::Buttons::YesNoCancel);
    EXPECT_EQ(c.message.defaultButton, 1);
  }
  EXPECT_EQ(main->MyTable.RecordCount(), 3);
  EXPECT_EQ(Field("Item"), "Copied");
}

// Return moves through every entry in order and moves to the next page when a page ends. One press
// per entry brings the focus back to Item, which gives four page changes: three moves forward and
// the wrap back to page 0.
TEST_F(TMyEditTest, EnterWalksThePagesAndFromTheLastEntryReturnsToItem) {
  Start();
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               edit->Item->setFocus();
               int pageChanges = 0;
               int lastPage = 0;
               for (int i = 0; i < kEditorEntryCount; ++i) {
                 QWidget* f = edit->focusWidget();
                 QTest::keyClick(f, Qt::Key_Return);
                 if (edit->MyTabbedNoteBook->currentIndex() != lastPage) ++pageChanges;
                 lastPage = edit->MyTabbedNoteBook->currentIndex();
                 // UserDef3 is followed by UserDef4, so Return stays on the last page there
                 // instead of wrapping early.
                 if (i == eUserDef3) {
                   EXPECT_EQ(edit->focusWidget(), edit->UserDef4);
                 }
               }
               EXPECT_EQ(pageChanges, 4);
               EXPECT_EQ(edit->MyTabbedNoteBook->currentIndex(), 0);
               EXPECT_EQ(edit->focusWidget(), edit->Item);
               // Enter on a button is swallowed: it neither presses it nor moves.
               QTest::keyClick(edit->ClearButton, Qt::Key_Return);
               EXPECT_TRUE(edit->isVisible());
               edit->DoExit();
             });
}

// Cut, Paste, Delete and Help work on whichever entry has the focus. Text cut from Item can be
// pasted into Brand, but the date entry refuses letters and stays blank, with spaces around its
// fixed slashes.
TEST_F(TMyEditTest, ClipboardItemsAndHelpActOnTheFocusedEntry) {
  Start();
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               Type(edit->Item, "Vase");
               edit->Item->selectAll();
               edit->MenuCut->trigger();
               EXPECT_EQ(edit->Item->text(), "");
               edit->Brand->setFocus();
               edit->MenuPaste->trigger();
               EXPECT_EQ(edit->Brand->currentText(), "Vase");
               edit->PurchDate->setFocus();
               edit->MenuPaste->trigger();  // letters do not go into a date
               EXPECT_EQ(edit->PurchDate->EditText(), "  /  /    ");
               edit->PurchDate->SetEditText("01/02/2003");
               // With the selection over "01/" of "01/02/2003", Delete blanks the two digits but
               // keeps the slash, leaving "  /02/2003".
               edit->PurchDate->setSelection(0, 3);
               edit->MenuDelete->trigger();
               EXPECT_EQ(edit->PurchDate->EditText(), "  /02/2003");
               edit->MenuHelp->trigger();
               edit->MenuClear->trigger();
               edit->DoExit();
             });
  // Help is the last call, so it is read from the back of the call list. It names the keyword
  // "Input Window" in the help file KELDRO.HLP.
  ASSERT_FALSE(ui->calls.empty());
  const ScriptedUi::Call& help = ui->calls.back();
  EXPECT_EQ(help.kind, ScriptedUi::Call::kHelp);
  EXPECT_EQ(help.help.keyword, "Input Window");
  EXPECT_EQ(fs::path(help.help.file).filename(), "KELDRO.HLP");
}

TEST_F(TMyEditTest, EveryMenuShortcutWinsOverTheFocusedEntrysOwnKey) {
  Start();
  AddRecord("Hammer");
  AddRecord("Lamp");
  // Each key pressed with the cursor inside the Item entry runs its menu
  // item, and nothing else; the entry's own binding of the key (Ctrl+U
  // empties the line, Ctrl+H deletes a character, Ctrl+E goes to the end)
  // never runs. `item` is the entry's text afterwards.
  main->MyTable.First();
  const std::string first = Field("Item");
  main->MyTable.Last();
  const std::string last = Field("Item");
  // The enum names which text the Item entry must show after the key: the last record's Item, the
  // first record's Item, or an empty entry.
  enum Shows { kLast, kFirst, kEmpty };
  // Each case pairs a key sequence with the menu action that must be the only one to fire, the
  // expected Item text, and whether the editor closes.
  const struct {
    const char* key;
    QAction* TMyEdit::*action;
    Shows item;
    bool closes;
  } cases[] = {
      {"Ctrl+E", &TMyEdit::MenuNew, kEmpty, false},          {"Ctrl+Y", &TMyEdit::MenuCopyRecord, kLast, false},
      {"Ctrl+L", &TMyEdit::MenuClear, kEmpty, false},        {"Ctrl+R", &TMyEdit::MenuUpdate, kLast, false},
      {"Ctrl+U", &TMyEdit::MenuUpdateExit, kLast, true},     {"Ctrl+P", &TMyEdit::MenuPrevious, kFirst, false},
      {"Ctrl+N", &TMyEdit::MenuNext, kLast, false},          {"Ctrl+X", &TMyEdit::MenuCut, kLast, false},
      {"Ctrl+C", &TMyEdit::MenuCopy, kLast, false},          {"Ctrl+V", &TMyEdit::MenuPaste, kLast, false},
      {"Ctrl+D", &TMyEdit::MenuDelete, kLast, false},        {"Ctrl+H", &TMyEdit::MenuHelp, kLast, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Each case starts from the last record, "Lamp", in edit mode. The clipboard is emptied, so
    // Cut and Copy with no selection and Paste with nothing to paste leave the Item text
    // unchanged.
    main->MyTable.Last();
    QApplication::clipboard()->clear();
    // Counts the triggers for each action; the expected result is exactly one trigger, from the
    // case's own action.
    std::map<QAction*, int> fired;
    bool closed = true;
    WhileModal([&] { main->MenuEdit->trigger(); },
               [&] {
                 // Every action under the editor's menu bar is watched. The connections are
                 // dropped right after the key, so later closing steps are not counted.
                 std::vector<QMetaObject::Connection> spies;
                 for (QAction* a : edit->MainMenu->findChildren<QAction*>())
                   spies.push_back(QObject::connect(a, &QAction::triggered, [&fired, a] { ++fired[a]; }));
                 // A window's shortcuts work once it is the active window.
                 edit->activateWindow();
                 ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
                 edit->Item->setFocus();
                 // With the cursor at position 2, the entry's own bindings of these keys would
                 // visibly change the text (Ctrl+U empties the line, Ctrl+H deletes a character),
                 // so an unchanged text shows that the menu took the key instead.
                 edit->Item->setCursorPosition(2);
                 QTest::keySequence(edit->Item, QKeySequence(c.key));
                 for (const auto& spy : spies) QObject::disconnect(spy);
                 closed = !edit->isVisible();
                 EXPECT_EQ(edit->Item->text().toStdString(), c.item == kEmpty ? "" : c.item == kFirst ? first : last);
                 if (closed) return;
                 // New, Clear and similar keys leave changed values, so rejecting the editor asks
                 // the exit question; a Yes is queued only then. The final check on `unexpected`
                 // confirms that no question went unanswered.
                 if (edit->ValuesChanged()) ui->answers.push_back(Answer::Yes);  // exit without updating
                 edit->reject();
               });
    // `edit->*c.action` resolves the member pointer to this editor's action for the case.
    EXPECT_EQ(fired, (std::map<QAction*, int>{{edit->*c.action, 1}}));
    EXPECT_EQ(closed, c.closes);
  }
  EXPECT_TRUE(ui->unexpected.empty());
}

// With "/browse", every menu item and button that could change data is disabled, but moving stays
// enabled. Changing the Item and pressing Next asks nothing, and nothing is written.
TEST_F(TMyEditTest, BrowseOnlyModeDisablesChangesAndNeverAsks) {
  Start({"keldro", "/browse"});
  AddRecord("Lamp");
  WhileModal([&] { main->MenuEdit->trigger(); },
             [&] {
               for (QAction* a : {edit->MenuNew, edit->MenuClear, edit->MenuUpdate, edit->MenuUpdateExit,
                                  edit->MenuCut, edit->MenuCopy, edit->MenuPaste, edit->MenuDelete})
                 EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
               for (QPushButton* b : {edit->UpdateExitButton, edit->UpdateButton, edit->ClearButton})
                 EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
               EXPECT_TRUE(edit->NextButton->isEnabled());
               Replace(edit->Item, "changed");
               edit->NextButton->click();
               Replace(edit->Item, "changed");
               // Copy Record stays offered, but nothing it leads to writes.
               edit->MenuCopyRecord->trigger();
               EXPECT_EQ(edit->windowTitle(), "Edit (New Copied Record)");
               EXPECT_FALSE(edit->DoUpdate());
               edit->CancelButton->click();
             });
  EXPECT_TRUE(ui->MessageTexts().empty());
  EXPECT_EQ(main->MyTable.RecordCount(), 1);
  EXPECT_EQ(Field("Item"), "Lamp");
}

// Browse-only: whatever the keyboard and the mouse do to the entries, the
// combo boxes' lists, the dates and the check box, no value changes.
TEST_F(TMyEditTest, InBrowseOnlyModeTypingChoosingAndTickingChangeNoValue) {
  // Two brands are in the list, so Up, Down and the wheel on the Brand combo have another item
  // they could choose.
  TempRoot::WriteFile(Program("BRAND.LST"), "Acme\r\nZed\r\n");
  Start({"keldro", "/browse"});
  AddRecord("Lamp", "Acme");
  WhileModal([&] { main->MenuEdit->trigger(); },
             [&] {
               edit->activateWindow();
               ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
               // Takes a snapshot of every entry's text and the Warranty state before anything is
               // typed; the snapshot is compared entry by entry below.
               const EditorValues before = edit->CurrentValues();
               ASSERT_EQ(before.texts[eItem], "Lamp");
               ASSERT_TRUE(before.warranty);
               for (int i = 0; i < kEditorEntryCount; ++i) {
                 QWidget* w = edit->Entry(static_cast<EditorEntry>(i));
                 // The entry's page is shown first, because a widget on a hidden tab page is not
                 // visible and cannot take the focus.
                 edit->MyTabbedNoteBook->setCurrentIndex(kEditorEntries[static_cast<size_t>(i)].page);
                 w->setFocus();
                 QWidget* keys = w;
                 if (auto* c = qobject_cast<QComboBox*>(w)) keys = c->lineEdit();
                 // This key sequence would change any editable entry: it appends "12x", removes
                 // the "x", then deletes the first character.
                 QTest::keyClick(keys, Qt::Key_End);
                 QTest::keyClicks(keys, "12x");
                 QTest::keyClick(keys, Qt::Key_Backspace);
                 QTest::keyClick(keys, Qt::Key_Home);
                 QTest::keyClick(keys, Qt::Key_Delete);
                 if (auto* c = qobject_cast<QComboBox*>(w)) {
                   QTest::keyClick(c, Qt::Key_Down);
                   QTest::keyClick(c, Qt::Key_Up);
                   // A wheel event with an angle delta of (0, -120), one notch down, is sent
                   // straight to the combo box.
                   QWheelEvent wheel(QPointF(5, 5), c->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                   QApplication::sendEvent(c, &wheel);
                 }
               }
               edit->MyTabbedNoteBook->setCurrentIndex(2);
               // The check box is tried both with the mouse and with Space; it must stay ticked.
               QTest::mouseClick(edit->Warranty, Qt::LeftButton);
               edit->Warranty->setFocus();
               QTest::keyClick(edit->Warranty, Qt::Key_Space);
               EXPECT_FALSE(edit->BlankWarDate->isEnabled());
               EXPECT_FALSE(edit->BlankPurchDate->isEnabled());
               const EditorValues after = edit->CurrentValues();
               for (int i = 0; i < kEditorEntryCount; ++i)
                 EXPECT_EQ(after.texts[static_cast<size_t>(i)], before.texts[static_cast<size_t>(i)])
                     << kEditorEntries[static_cast<size_t>(i)].control;
               EXPECT_TRUE(after.warranty);
               // The editor itself must report no change, so cancelling asks no question.
               EXPECT_FALSE(edit->ValuesChanged());
               edit->CancelButton->click();
             });
  EXPECT_TRUE(ui->MessageTexts().empty());
  EXPECT_EQ(Field("Item"), "Lamp");
  EXPECT_EQ(Field("Brand"), "Acme");
}

// Tab walks every page in reading order, the Warranty check box first on
// its page, each Blank Date button after its date, then the buttons below
// and the page tabs, and round again.
TEST_F(TMyEditTest, TabWalksEveryPageInReadingOrder) {
  Start();
  // These are the buttons below the pages and the tab bar, in the order Tab reaches them after any
  // page.
  const std::vector<std::string> below = {"UpdateButton", "UpdateExitButton", "ClearButton", "PrevButton",
                                          "NextButton",   "CancelButton",     "qt_tabwidget_tabbar"};
  // The entries of each page in Tab order. The first name is where the walk starts, and the focus
  // must come back to it after the buttons and the tab bar.
  const std::vector<std::vector<std::string>> pages = {
      {"Item", "Brand", "Model", "Serial", "IDMarks", "Comments", "Category", "Location", "TheOwner"},
      {"Quantity", "Value", "Cost", "RepCost"},
      {"Warranty", "WarDate", "BlankWarDate", "WarNotes", "PurchDate", "BlankPurchDate", "Bought"},
      {"UserDef1", "UserDef2", "UserDef3", "UserDef4"},
  };
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               edit->activateWindow();
               ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
               for (size_t p = 0; p < pages.size(); ++p) {
                 SCOPED_TRACE(p);
                 edit->MyTabbedNoteBook->setCurrentIndex(static_cast<int>(p));
                 QWidget* first = edit->findChild<QWidget*>(QString::fromStdString(pages[p].front()));
                 ASSERT_NE(first, nullptr);
                 first->setFocus();
                 std::vector<std::string> walked;
                 // A page with n entries takes n + 7 presses. For example, page 1 (four entries)
                 // takes 11 presses: Value, Cost, RepCost, the six buttons, the tab bar, then
                 // Quantity again.
                 for (size_t n = 0; n < pages[p].size() + below.size(); ++n) {
                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                   QWidget* f = QApplication::focusWidget();
                   // An editable combo box's entry has the focus for it.
                   if (f && qobject_cast<QComboBox*>(f->parentWidget())) f = f->parentWidget();
                   walked.push_back(f ? f->objectName().toStdString() : "<none>");
                 }
                 std::vector<std::string> want(pages[p].begin() + 1, pages[p].end());
                 want.insert(want.end(), below.begin(), below.end());
                 want.push_back(pages[p].front());
                 EXPECT_EQ(walked, want);
               }
               ui->answers = {Answer::Yes};  // leaving the money entries formatted them
               edit->DoExit();
             });
}

// Each Update that stores the record shows the main window's count again
// at once, with the editor still open.
TEST_F(TMyEditTest, TheCountFollowsEveryUpdateWhileTheEditorIsOpen) {
  Start();
  AddRecord("Lamp");
  // The label is refreshed by hand here because AddRecord wrote the record directly, without any
  // update step.
  main->DisplayCount();
  ASSERT_EQ(main->CountLabel->text(), "1");
  WhileModal([&] { main->MenuAdd->trigger(); },
             [&] {
               Type(edit->Item, "Desk");
               edit->UpdateButton->click();
               EXPECT_EQ(main->CountLabel->text(), "2");
               edit->MenuNew->trigger();
               Type(edit->Item, "Chair");
               edit->MenuUpdate->trigger();
               EXPECT_EQ(main->CountLabel->text(), "3");
               edit->MenuCopyRecord->trigger();
               edit->UpdateButton->click();
               EXPECT_EQ(main->CountLabel->text(), "4");
               // A refused Update stores nothing and the count stays.
               Replace(edit->Cost, "abc");
               ui->answers = {Answer::Ok};
               edit->UpdateButton->click();
               EXPECT_EQ(main->CountLabel->text(), "4");
               // After the refused update, a valid cost rewrites the copied record, which is
               // already stored, so the count stays at 4.
               Replace(edit->Cost, "1");
               edit->UpdateButton->click();
               edit->CancelButton->click();
             });
  // The final count confirms that only four records were written.
  EXPECT_EQ(main->MyTable.RecordCount(), 4);
}

TEST_F(TMyEditTest, ListMaintenanceEditsAListAndOkWritesEveryListFile) {
  // The list file is read with LF line ends; the Ok button writes every list file back with CRLF.
  TempRoot::WriteFile(Program("BOUGHT.LST"), "Mart\nbazaar\n");
  TempRoot::WriteFile(Program("OWNER.LST"), "Me\r\n");
  Start();
  // "MenuList3" is the "Purchased From" list, which is PickLists[2] and fills the Bought combo
  // box.
  QAction* bought = main->MenuListMaintenance->findChild<QAction*>("MenuList3");
  ASSERT_NE(bought, nullptr);
  EXPECT_EQ(bought->text(), "Purchased From");
  ui->answers = {Answer::Yes};
  WhileModal([&] { bought->trigger(); },
             [&] {
               auto* box = qobject_cast<TMyEditBox*>(QApplication::activeModalWidget());
               ASSERT_NE(box, nullptr);
               EXPECT_EQ(box->windowTitle(), "Edit \"Purchased From\" List");
               EXPECT_EQ(box->AddInfo->maxLength(), 40);
               EXPECT_EQ(box->TheList->currentRow(), 0);
               EXPECT_EQ(ListItems(box->TheList), (QStringList{"Mart", "bazaar"}));
               // Added text is trimmed, so "  Zed  " becomes "Zed", and an all-blank entry adds
               // nothing.
               box->AddInfo->setText("  Zed  ");
               box->AddButton->click();
               box->AddInfo->setText("   ");
               box->AddButton->click();
               EXPECT_EQ(ListItems(box->TheList), (QStringList{"Mart", "bazaar", "Zed"}));
               box->AddInfo->setText("Aardvark");
               box->AddButton->click();
               // "Aardvark" is row 3. Deleting the current last row moves the selection up to row
               // 2.
               box->TheList->setCurrentRow(3);
               box->DeleteButton->click();
               EXPECT_EQ(box->TheList->currentRow(), 2);
               // Sort asks for confirmation, and the queued Yes lets it go ahead. The result
               // "bazaar", "Mart", "Zed" ignores case; a case-sensitive sort would put "bazaar"
               // last.
               box->SortButton->click();
               EXPECT_EQ(ListItems(box->TheList), (QStringList{"bazaar", "Mart", "Zed"}));
               box->OkButton->click();
             });
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"Are you sure you want to sort the data?  Sorting cannot be undone."});
  EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Confirm"});
  EXPECT_EQ(ComboItems(edit->Bought), (QStringList{"bazaar", "Mart", "Zed"}));
  EXPECT_EQ(main->PickLists[2], (std::vector<std::string>{"bazaar", "Mart", "Zed"}));
  EXPECT_EQ(TempRoot::ReadFile(Program("BOUGHT.LST")), "bazaar\r\nMart\r\nZed\r\n");
  // OWNER.LST is rewritten with the same single CRLF line, and every file in kPickListFiles exists
  // afterwards, including lists that had no file before.
  EXPECT_EQ(TempRoot::ReadFile(Program("OWNER.LST")), "Me\r\n");
  for (std::string_view f : kPickListFiles) EXPECT_TRUE(fs::exists(Program(std::string(f)))) << f;
}

// "MenuList4" is the Category list, whose entries hold at most 20 characters.
TEST_F(TMyEditTest, ListMaintenanceCancelLeavesCombosAndFilesAndCategoryTakesTwenty) {
  TempRoot::WriteFile(Program("CATEGORY.LST"), "Tools\nGarden\n");
  Start();
  QAction* category = main->MenuListMaintenance->findChild<QAction*>("MenuList4");
  ASSERT_NE(category, nullptr);
  WhileModal([&] { category->trigger(); },
             [&] {
               auto* box = qobject_cast<TMyEditBox*>(QApplication::activeModalWidget());
               ASSERT_NE(box, nullptr);
               EXPECT_EQ(box->AddInfo->maxLength(), 20);
               box->TheList->setCurrentRow(0);
               box->DeleteButton->click();
               // Cancel drops the deletion: the combo box keeps both items, CATEGORY.LST keeps its
               // LF line ends, and BRAND.LST is never created.
               box->CancelButton->click();
             });
  EXPECT_EQ(ComboItems(edit->Category), (QStringList{"Tools", "Garden"}));
  EXPECT_EQ(TempRoot::ReadFile(Program("CATEGORY.LST")), "Tools\nGarden\n");
  EXPECT_FALSE(fs::exists(Program("BRAND.LST")));
}

// The editor's pages, the list editor: rendered at two scales in the edit
// colours "Midnight Black", into the test pictures folder.
TEST_F(TMyEditTest, WindowsRenderInMidnightBlackAtBothScales) {
  TempRoot::WriteFile(Program("BRAND.LST"), "Acme\r\nBosch\r\n");
  Start();
  // Entries 1 and 4 of the colour settings are set to the same scheme; the palette checks below
  // show the resulting colours.
  Settings.colors[1] = MidnightBlack();
  Settings.colors[4] = MidnightBlack();
  AddRecord("Cordless drill", "Bosch", 2);
  // At scale 1.6 the editor is qRound(560 × 1.6) = 896 wide, and Quantity sits at (208, 64) with
  // size 192 × 35, where 22 × 1.6 = 35.2 rounds to 35.
  for (double scale : {1.0, 1.6}) {
    // ScaleFactor is global, so it is set back to 1.0 after the loop for the tests that follow.
    ScaleFactor = scale;
    WhileModal([&] { main->MenuEdit->trigger(); },
               [&] {
                 // Shown a second time, after its pages were turned: the
                 // design geometry still belongs to the same controls.
                 EXPECT_EQ(edit->width(), qRound(560 * scale));
                 EXPECT_EQ(edit->Quantity->geometry(), QRect(qRound(130 * scale), qRound(40 * scale),
                                                             qRound(120 * scale), qRound(22 * scale)));
                 const QPalette p = edit->Item->palette();
                 // Entries show a mid-grey base on a black window, the total label is drawn in
                 // light grey, and the field labels in white.
                 EXPECT_EQ(p.color(QPalette::Base), QColor(127, 127, 127));
                 EXPECT_EQ(edit->palette().color(QPalette::Window), QColor(0, 0, 0));
                 EXPECT_EQ(edit->TotLabel->palette().color(QPalette::WindowText), QColor(192, 192, 192));
                 EXPECT_EQ(edit->Warranty->palette().color(edit->Warranty->backgroundRole()), QColor(0, 0, 0));
                 EXPECT_TRUE(edit->MainMenu->isVisible());
                 EXPECT_GE(edit->MainMenu->height(), 20);
                 EXPECT_EQ(edit->FieldLabels[eItem]->palette().color(QPalette::WindowText), QColor(255, 255, 255));
                 for (int page = 0; page < 4; ++page) {
                   edit->MyTabbedNoteBook->setCurrentIndex(page);
                   // One picture per page at each scale, saved to the test pictures folder;
                   // nothing is compared against them.
                   edit->grab().save(QString::fromStdString(testing_support::ShotPath(QString("edit-page%1-%2.png").arg(page).arg(scale).toStdString())));
                 }
                 edit->DoExit();
               });
    // The first list editor must show the same grey base under the scheme, and Cancel closes it
    // without writing any file.
    WhileModal([&] { main->MenuListMaintenance->findChild<QAction*>("MenuList1")->trigger(); },
               [&] {
                 auto* box = qobject_cast<TMyEditBox*>(QApplication::activeModalWidget());
                 ASSERT_NE(box, nullptr);
                 EXPECT_EQ(box->TheList->palette().color(QPalette::Base), QColor(127, 127, 127));
                 box->grab().save(QString::fromStdString(testing_support::ShotPath(QString("listeditor-%1.png").arg(scale).toStdString())));
                 box->CancelButton->click();
               });
  }
  ScaleFactor = 1.0;
}

}  // namespace
}  // namespace keldro
