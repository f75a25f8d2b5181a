// The Search window through the main window's Search command: criteria
// typed into the grid's masked cells, levels, the "..." options, and the
// table the main window shows afterwards.
#include "tmysearch.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "mask_edit.h"
#include "tmylocate.h"
#include "tmyedit.h"
#include "tmain.h"
#include "window_test.h"
#include "shot_path.h"

namespace keldro {
namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

// Rows of the search grid used below, one per field. Row 14, used directly by the pick-list and
// rendering tests, is a row whose options dialog lists YES and NO.
constexpr int kItemRow = 1, kPurchDateRow = 10, kCostRow = 11, kCategoryRow = 12, kOwnerRow = 17;

// A record that Start appends to the table. A cost of 0 leaves the Cost field unset rather than
// storing zero.
struct Rec {
  std::string item, category, owner;
  double cost = 0;
};

class TMySearchTest : public WindowTest {
 protected:
  // The main window is destroyed before the base class tears down. ScaleFactor is put back to 1.0
  // because the rendering test changes it, and other tests expect the unscaled sizes.
  void TearDown() override {
    main.reset();
    WindowTest::TearDown();
    ScaleFactor = 1.0;
  }

  // Builds the main window at 1280x1024 and posts each record in order. It then rewinds the table
  // and fetches the Search window that the menu command will show.
  void Start(const std::vector<Rec>& records) {
    main = std::make_unique<TMain>(TMain::StartOptions{{"keldro"}, QSize(1280, 1024)});
    ASSERT_FALSE(main->Terminated());
    main->show();
    // The first activation's tip of the day comes and goes (the watcher
    // closes it) before any command runs.
    main->activateWindow();
    QApplication::processEvents();
    QApplication::processEvents();
    for (const Rec& r : records) {
      main->MyTable.Append();
      main->MyTable.FieldByName("Item")->SetAsString(r.item);
      main->MyTable.FieldByName("Category")->SetAsString(r.category);
      main->MyTable.FieldByName("Owner")->SetAsString(r.owner);
      // Only a nonzero cost is written, so records such as those in kOwners keep Cost empty.
      if (r.cost) main->MyTable.FieldByName("Cost")->SetAsFloat(r.cost);
      main->MyTable.Post();
    }
    // The table is rewound so the main window starts on its first record after the appends.
    main->MyTable.First();
    search = &main->SearchWindow();
    ASSERT_NE(search, nullptr);
  }

  // The records the main window's table shows, by item (and by category and
  // owner when the items are blank).
  // In no particular order: the table is in its sort order.
  std::vector<std::string> Shown() {
    // Walks the whole table, which leaves it positioned at Eof afterwards.
    std::vector<std::string> out;
    for (main->MyTable.First(); !main->MyTable.Eof(); main->MyTable.Next()) {
      std::string item = main->MyTable.FieldByName("Item")->AsString();
      // A record with a blank item is reported as category/owner, so {"", "TOOLS", "ANN"} becomes
      // "TOOLS/ANN".
      if (item.empty())
        item = main->MyTable.FieldByName("Category")->AsString() + "/" + main->MyTable.FieldByName("Owner")->AsString();
      out.push_back(item);
    }
    // Sorting makes comparisons independent of the table's own order.
    std::sort(out.begin(), out.end());
    return out;
  }

  // The editor of a criterion cell, opened by making the cell current.
  TMaskEdit* CellEditor(int row) {
    // Column 2 holds the criteria, column 1 the "..." option cell and column 0 the field name.
    // Making the cell current is what places the editor there. qobject_cast yields null if no
    // TMaskEdit is present.
    search->SearchGrid->setCurrentCell(row, 2);
    return qobject_cast<TMaskEdit*>(search->SearchGrid->indexWidget(search->SearchGrid->model()->index(row, 2)));
  }
  void Type(int row, const QString& text) {
    TMaskEdit* e = CellEditor(row);
    ASSERT_NE(e, nullptr) << row;
    // Each character goes through the mask as a key press, so spaces advance over mask positions
    // just as typing would.
    QTest::keyClicks(e, text);
  }
  // Triggers the main window's Search command and runs `inside` while the Search window is modal.
  void Search(const std::function<void()>& inside) { WhileModal([&] { main->MenuSearch->trigger(); }, inside); }
  // Chooses entry `choice` (0-based) in the options dialog of row r.
  void ChooseOption(int row, int choice, QStringList* shown = nullptr) {
    // The options dialog is itself modal inside the Search window. The entries are recorded before
    // the selection is changed, and OK then applies entry `choice`.
    WhileModal(
        [&] { ClickOption(row); },
        [&] {
          auto* options = qobject_cast<TSearchOptions*>(QApplication::activeModalWidget());
          ASSERT_NE(options, nullptr);
          if (shown)
            for (int i = 0; i < options->ListBox1->count(); ++i) *shown << options->ListBox1->item(i)->text();
          options->ListBox1->setCurrentRow(choice);
          options->OkButton->click();
        });
  }
  // The heading of the criteria column, as the grid's fixed header shows it.
  std::string Heading() const { return search->SearchGrid->horizontalHeaderItem(2)->text().toStdString(); }
  void ClickOption(int row) {
    QTableWidget* g = search->SearchGrid;
    // visualRect is in viewport coordinates, so the click lands on the centre of the row's option
    // cell in column 1.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, 1)).center());
  }

  std::unique_ptr<TMain> main;
  TMySearch* search = nullptr;
};

// Blank items make Shown report category/owner. The four records cover both categories with both
// owners.
const std::vector<Rec> kOwners = {
    {"", "TOOLS", "BOB"}, {"", "TOOLS", "ANN"}, {"", "GARDEN", "ANN"}, {"", "GARDEN", "BOB"}};

TEST_F(TMySearchTest, TwoLevelsAreAppliedAndStayWhileTheWindowIsUsedAgain) {
  Start(kOwners);
  EXPECT_FALSE(main->SearchOnLabel->isVisible());
  Search([&] {
    EXPECT_EQ(search->windowTitle(), "Search");
    EXPECT_EQ(Heading(), " SEARCH CRITERIA    (Level 1)");
    EXPECT_EQ(search->SearchGrid->item(kCategoryRow, 0)->text(), " Category");
    search->HelpButton->click();
    ASSERT_EQ(ui->calls.size(), 1u);
    EXPECT_EQ(ui->calls[0].help.keyword, "Search Window");
    EXPECT_EQ(fs::path(ui->calls[0].help.file).filename(), "KELDRO.HLP");
    // Lowercase input matches the stored "TOOLS", so matching ignores case.
    Type(kCategoryRow, "tools");
    // More starts level 2 with empty cells, while level 1's criterion is kept.
    search->MoreButton->click();
    EXPECT_EQ(Heading(), " SEARCH CRITERIA    (Level 2)");
    EXPECT_EQ(search->CellText(kCategoryRow), "");
    Type(kOwnerRow, "ann");
    search->OkButton->click();
  });
  EXPECT_TRUE(ui->MessageTexts().empty());
  EXPECT_TRUE(SearchActive);
  EXPECT_TRUE(main->SearchOnLabel->isVisible());
  EXPECT_TRUE(main->MenuEndSearch->isEnabled());
  // Levels combine as alternatives. Level 1 (category TOOLS) gives TOOLS/BOB and TOOLS/ANN, and
  // level 2 (owner ANN) gives TOOLS/ANN and GARDEN/ANN. Their union is three records.
  EXPECT_EQ(main->CountLabel->text(), "3");
  const std::vector<std::string> three = {"GARDEN/ANN", "TOOLS/ANN", "TOOLS/BOB"};
  EXPECT_EQ(Shown(), three);

  // Shown again: a new query is started, the applied one stays.
  Search([&] {
    // Reopening starts an empty query, while the table keeps the filter applied earlier.
    EXPECT_EQ(search->Items().size(), 0u);
    EXPECT_EQ(search->CellText(kOwnerRow), "");
    search->ExitButton->click();
  });
  EXPECT_EQ(Shown(), three);
  Search([&] {
    // Clear only empties the new query; exiting leaves the applied search in force.
    search->ClearButton->click();
    search->ExitButton->click();
  });
  EXPECT_EQ(Shown(), three);
  EXPECT_TRUE(main->SearchOnLabel->isVisible());

  // A new Ok replaces it.
  Search([&] {
    Type(kOwnerRow, "bob");
    // This Ok replaces the earlier query instead of adding to it, so only owner BOB remains.
    search->OkButton->click();
  });
  EXPECT_EQ(Shown(), (std::vector<std::string>{"GARDEN/BOB", "TOOLS/BOB"}));
  EXPECT_EQ(main->CountLabel->text(), "2");
}

TEST_F(TMySearchTest, TextAndRangeCriteriaThroughTheMaskedCells) {
  Start({{"Hacksaw", "", "", 100}, {"SAWDUST", "", "", 150}, {"Drill", "", "", 200}});
  Search([&] {
    // "saw" matches inside "Hacksaw" and at the start of "SAWDUST", regardless of case.
    Type(kItemRow, "saw");
    search->OkButton->click();
  });
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Hacksaw", "SAWDUST"}));

  Search([&] {
    QStringList shown;
    // Entry 3 is the range " > X < ", which switches the row's criterion type to a range and makes
    // that row current.
    ChooseOption(kCostRow, 3, &shown);
    EXPECT_EQ(shown, (QStringList{" = ", " > ", " < ", " > X < "}));
    EXPECT_EQ(search->CriterionTypeOf(kCostRow), ctRange);
    EXPECT_EQ(search->SearchGrid->currentRow(), kCostRow);
    // Nine places before AND, then the high value.
    Type(kCostRow, "100      200");
    search->OkButton->click();
  });
  EXPECT_TRUE(ui->MessageTexts().empty());
  // The bounds are exclusive: costs 100 and 200 fail and only 150 passes.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"SAWDUST"}));

  // The row keeps its range in later searches; one side alone is invalid.
  ui->answers = {Answer::Ok};
  Search([&] {
    EXPECT_EQ(search->CriterionTypeOf(kCostRow), ctRange);
    Type(kCostRow, "100");
    // The current cell is moved away before Ok. After the failed check the Cost row is current
    // again and the window stays open.
    search->SearchGrid->setCurrentCell(kItemRow, 2);
    search->OkButton->click();
    EXPECT_EQ(search->SearchGrid->currentRow(), kCostRow);
    EXPECT_TRUE(search->isVisible());
    search->ExitButton->click();
  });
  EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{"Invalid search criteria entered.  Please correct."}));
  EXPECT_EQ(ui->MessageCaptions(), (std::vector<std::string>{"Error"}));
  // The failed query leaves the previously applied search unchanged.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"SAWDUST"}));
}

TEST_F(TMySearchTest, EmptyLevelsUntouchedDatesAndTheLastLevel) {
  Start({{"Hacksaw", "TOOLS", "ANN"}, {"Drill", "TOOLS", "BOB"}});
  // One answer for each of the two "No search criteria entered." messages.
  ui->answers = {Answer::Ok, Answer::Ok};
  Search([&] {
    search->OkButton->click();
    EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{"No search criteria entered."}));
    // A level with items before still needs criteria of its own.
    Type(kItemRow, "saw");
    search->MoreButton->click();
    search->OkButton->click();
    EXPECT_EQ(ui->MessageTexts().size(), 2u);
    EXPECT_EQ(ui->MessageTexts().back(), "No search criteria entered.");
    // A date cell visited and left as its mask adds nothing.
    EXPECT_EQ(CellEditor(kPurchDateRow)->EditText(), "=   /  /    ");
    Type(kItemRow, "drill");
    search->OkButton->click();
  });
  // Level 1 ("saw") finds Hacksaw and level 2 ("drill") finds Drill; both are shown.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Drill", "Hacksaw"}));

  Search([&] {
    // Each pass fills the current level and presses More. The ninth press reaches level 10 and
    // disables More, hence `level < 9`.
    for (int level = 1; level < 10; ++level) {
      Type(kCategoryRow, "tools");
      search->MoreButton->click();
      EXPECT_EQ(search->MoreButton->isEnabled(), level < 9) << level;
    }
    EXPECT_EQ(Heading(), " SEARCH CRITERIA    (Level 10)");
    // Escape closes the window; the next Search starts again at level 1 with More enabled.
    QTest::keyClick(search, Qt::Key_Escape);
  });
  Search([&] {
    EXPECT_EQ(Heading(), " SEARCH CRITERIA    (Level 1)");
    EXPECT_TRUE(search->MoreButton->isEnabled());
    Type(kCategoryRow, "tools");
    search->MoreButton->click();
    // Clear from level 2 returns the heading to level 1 and re-enables More.
    search->ClearButton->click();
    EXPECT_EQ(Heading(), " SEARCH CRITERIA    (Level 1)");
    EXPECT_TRUE(search->MoreButton->isEnabled());
    search->ExitButton->click();
  });
}

TEST_F(TMySearchTest, TheSeventySixthItemClearsTheQuery) {
  Start({{"Hacksaw", "TOOLS", "ANN"}});
  ui->answers = {Answer::Ok};
  Search([&] {
    auto fill = [&] {
      // Every field row gets a value its type accepts: "= 1" for 'N' fields, "= 1/1/90" for 'D'
      // fields, and "x" for the rest.
      for (int row = 1; row <= kItemFieldCount; ++row) {
        const char letter = ItemFields[static_cast<size_t>(row - 1)].letter;
        search->SetCellText(row, letter == 'N' ? "= 1" : letter == 'D' ? "= 1/1/90" : "x");
      }
    };
    for (int level = 1; level <= 3; ++level) {
      fill();
      search->MoreButton->click();
    }
    // Three filled levels give 66 items, 22 per level. The fourth level would bring the total to
    // 88, past the limit of 75.
    EXPECT_EQ(search->Items().size(), 66u);
    fill();
    search->MoreButton->click();
    EXPECT_EQ(ui->MessageTexts(),
              (std::vector<std::string>{"More than 75 search items have been entered.  This exceeds the maximum "
                                        "allowable.  Search criteria will be cleared."}));
    EXPECT_EQ(search->Items().size(), 0u);
    EXPECT_EQ(Heading(), " SEARCH CRITERIA    (Level 1)");
    EXPECT_EQ(search->CellText(kItemRow), "");
    search->ExitButton->click();
  });
  // Nothing was ever applied, so no search is active after exiting.
  EXPECT_FALSE(SearchActive);
}

TEST_F(TMySearchTest, AQueryMatchingNothingEndsTheSearch) {
  Start(kOwners);
  Search([&] {
    Type(kCategoryRow, "tools");
    search->OkButton->click();
  });
  ASSERT_EQ(Shown().size(), 2u);
  ui->answers = {Answer::Ok};
  Search([&] {
    Type(kOwnerRow, "nobody");
    // With no match the window stays open and the rejected criterion is emptied.
    search->OkButton->click();
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->CellText(kOwnerRow), "");
    search->ExitButton->click();
  });
  EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{"No valid matches found.  Search criteria will be cleared."}));
  EXPECT_EQ(ui->MessageCaptions(), (std::vector<std::string>{"Notice"}));
  // The earlier TOOLS search ends as well, so all four records and a count of 4 come back.
  EXPECT_FALSE(SearchActive);
  EXPECT_FALSE(main->SearchOnLabel->isVisible());
  EXPECT_EQ(Shown().size(), 4u);
  EXPECT_EQ(main->CountLabel->text(), "4");
}

TEST_F(TMySearchTest, ALocateDuringASearchFindsOnlyRecordsOfTheSearch) {
  // One category: the table shows them in the order they were added.
  Start({{"Hammer", "TOOLS", ""}, {"Hammock", "TOOLS", ""}, {"Hamper", "TOOLS", ""}});
  Search([&] {
    // "er" keeps Hammer and Hamper and drops Hammock.
    Type(kItemRow, "er");
    search->OkButton->click();
  });
  main->MyTable.First();
  ASSERT_EQ(main->MyTable.FieldByName("Item")->AsString(), "Hammer");
  WhileModal([&] { main->MenuLocate->trigger(); },
             [&] {
               auto* d = qobject_cast<TMyLocateDlg*>(QApplication::activeModalWidget());
               ASSERT_NE(d, nullptr);
               d->FieldNameComboBox->setCurrentIndex(d->FieldNameComboBox->findText("Item", Qt::MatchFixedString));
               d->SearchValue->setText("ham");
               d->NextButton->click();
             });
  // Next from Hammer skips Hammock, which the search excluded, and stops on Hamper.
  EXPECT_EQ(main->MyTable.FieldByName("Item")->AsString(), "Hamper");
}

TEST_F(TMySearchTest, APickListEntryFillsTheCell) {
  Start(kOwners);
  // Pick list 5 of the record editor is replaced. The Owner row's options dialog then offers
  // exactly these entries.
  main->RecordEditor().ReplacePickList(5, {"ANN", "BOB"});
  Search([&] {
    QStringList shown;
    ChooseOption(kOwnerRow, 1, &shown);
    EXPECT_EQ(shown, (QStringList{"ANN", "BOB"}));
    // Only the first three characters are compared, so whatever follows the chosen entry in the
    // cell does not matter.
    EXPECT_EQ(search->CellText(kOwnerRow).substr(0, 3), "BOB");
    shown.clear();
    ChooseOption(14, 0, &shown);
    EXPECT_EQ(shown, (QStringList{"YES", "NO"}));
    search->ExitButton->click();
  });
}

// Levels 1 and 3, both options dialogs: rendered in the search colours at
// two scales, into the test pictures folder.
TEST_F(TMySearchTest, WindowsRenderAtBothScales) {
  Start(kOwners);
  // Settings.colors[2] is changed before the window opens, and the colour checks below run against
  // it.
  Settings.colors[2] = MidnightBlack();
  auto shot = [](QWidget* w, const QString& name) {
    w->grab().save(QString::fromStdString(testing_support::ShotPath((name + ".png").toStdString())));
  };
  // Each scale opens the window anew. At 1.6 the grid is qRound(960) + 20 = 980 wide, column 0 is
  // 320 and column 2 is qRound(604.8) = 605.
  for (double scale : {1.0, 1.6}) {
    ScaleFactor = scale;
    const QString s = QString::number(scale);
    Search([&] {
      EXPECT_EQ(search->SearchGrid->width(), qRound(600 * scale) + 20);
      EXPECT_EQ(search->SearchGrid->columnWidth(0), qRound(200 * scale));
      EXPECT_EQ(search->SearchGrid->columnWidth(2), qRound(378 * scale));
      // Rows with options show a grey "..." cell; the Item row's option cell is empty.
      EXPECT_EQ(search->SearchGrid->item(kCostRow, 1)->background().color(), QColor(128, 128, 128));
      EXPECT_EQ(search->SearchGrid->item(kCostRow, 1)->text(), "...");
      EXPECT_EQ(search->SearchGrid->item(kItemRow, 1)->text(), "");
      EXPECT_EQ(search->SearchGrid->palette().color(QPalette::Base), QColor(127, 127, 127));
      EXPECT_EQ(search->palette().color(QPalette::Window), QColor(0, 0, 0));
      Type(kCategoryRow, "tools");
      // Files are named by window and scale, for example "search-level1-1.6.png".
      shot(search, "search-level1-" + s);
      WhileModal(
          [&] { ClickOption(kCostRow); },
          [&] {
            auto* options = qobject_cast<TSearchOptions*>(QApplication::activeModalWidget());
            ASSERT_NE(options, nullptr);
            EXPECT_EQ(options->windowTitle(), "Search Options");
            EXPECT_EQ(options->FieldNameLabel->text(), "Cost");
            // The options dialog opens with its first entry selected.
            EXPECT_EQ(options->ListBox1->currentRow(), 0);
            EXPECT_EQ(options->ListBox1->palette().color(QPalette::Base), QColor(127, 127, 127));
            EXPECT_EQ(options->FieldNameLabel->palette().color(QPalette::WindowText), QColor(192, 192, 192));
            shot(options, "search-options-compare-" + s);
            options->CancelButton->click();
          });
      WhileModal(
          [&] { ClickOption(14); },
          [&] {
            auto* options = qobject_cast<TSearchOptions*>(QApplication::activeModalWidget());
            ASSERT_NE(options, nullptr);
            shot(options, "search-options-list-" + s);
            options->CancelButton->click();
          });
      // Two More presses with a criterion in between reach level 3 for the second picture.
      search->MoreButton->click();
      Type(kOwnerRow, "ann");
      search->MoreButton->click();
      Type(kItemRow, "saw");
      shot(search, "search-level3-" + s);
      search->ExitButton->click();
    });
  }
}

}  // namespace
}  // namespace keldro
