// The Viewer Configuration and Color Configuration windows, opened through
// the main window's commands offscreen, edited as a user would, and read
// back in the main window's grid, its colours and "KELDRO.INI".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/color_sets.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tcolorconfig.h"
#include "tmain.h"
#include "tmyedit.h"
#include "tviewconfig.h"
#include "window_test.h"
#include "shot_path.h"

namespace keldro {
namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;
using platform::ui::ScriptedUi;
using testing_support::TempRoot;

class ConfigurationWindowsTest : public WindowTest {
 protected:
  // Resets in reverse of Start. The main window goes first, so its widgets are gone before the
  // base class tears the environment down. ScaleFactor and BrowseMode are shared flags that some
  // tests change, so they go back to their defaults here; otherwise the next test would start
  // scaled or read-only.
  void TearDown() override {
    main.reset();
    ScaleFactor = 1.0;
    BrowseMode = false;
    WindowTest::TearDown();
  }

  // Builds and shows the main window. The default argument list holds only the program name, so no
  // command-line switches are given.
  void Start(std::vector<std::string> arguments = {"keldro"}) {
    // No tip of the day in front of the windows under test.
    const fs::path ini = platform::WindowsDir() / "KELDRO.INI";
    // Appends to whatever the file already holds, or to nothing if it does not exist. A test that
    // writes its own settings therefore does so before calling Start, and those lines stay ahead
    // of the Misc section added here.
    TempRoot::WriteFile(ini, (fs::exists(ini) ? TempRoot::ReadFile(ini) : "") + "[Misc]\r\nShow Tips=No\r\n");
    // The 1280 by 1024 size gives every test the same window geometry, so grid columns and dialog
    // layouts come out the same from run to run.
    main = std::make_unique<TMain>(TMain::StartOptions{std::move(arguments), QSize(1280, 1024)});
    ASSERT_FALSE(main->Terminated());
    main->show();
    // Lets the show and its layout events run, so later checks on visibility and geometry see the
    // window as it is drawn.
    QApplication::processEvents();
  }

  // Closes the main window (which writes the settings) and reads a key.
  std::string IniAfterExit(std::string_view section, std::string_view key) {
    // Only the first call closes and destroys the main window. Later calls find `main` empty and
    // just read the file again, so a test can check several keys in a row and see one written
    // state.
    if (main) {
      main->close();
      main.reset();
    }
    // The file is loaded from disk on each call, so the result is what the closed window wrote,
    // not a copy held in memory.
    platform::IniFile ini(platform::WindowsDir() / "KELDRO.INI");
    EXPECT_TRUE(ini.Load());
    // An absent key comes back as "<missing>" rather than an empty string, so it shows up as a
    // plain mismatch in the EXPECT_EQ that uses it.
    return ini.Get(section, key).value_or("<missing>");
  }

  // Runs `command` (which shows a modal window) and `inside` while that
  // window is up; a window `inside` leaves open is closed and fails the test.
  template <typename Window>
  void WhileModal(const std::function<void()>& command, const std::function<void(Window&)>& inside) {
    // Set only inside the timer callback. If it is still false after `command` returns, the modal
    // window never ran an event loop while the command was running.
    bool ran = false;
    // A zero-delay timer waits in the queue until an event loop runs. Because `command` blocks in
    // the modal window's own loop, the callback runs while that window is up.
    QTimer::singleShot(0, [&] {
      // Yields null when no modal window is up or when it is of another type; the assertion on the
      // next line stops the callback in either case.
      auto* w = qobject_cast<Window*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      ran = true;
      inside(*w);
      if (QWidget* open = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "the window stayed open: " << open->objectName().toStdString();
        // Ending the dialog this way returns control from the command's modal loop, so the test
        // reports the failure instead of hanging.
        if (auto* d = qobject_cast<QDialog*>(open)) d->done(0);
      }
    });
    // Blocks until the modal window closes; the timer callback does its work while this call is
    // waiting.
    command();
    EXPECT_TRUE(ran);
  }
  void WhileViewer(const std::function<void(TViewConfig&)>& inside) {
    // Uses the Viewer menu command, which a test in this file also checks can be reached from the
    // toolbar button and from the lettered button.
    WhileModal<TViewConfig>([this] { main->MenuViewer->trigger(); }, inside);
  }

  // The dBASE names of the grid's columns, left to right.
  std::vector<std::string> Columns() const {
    // Walks the grid's data link by field index, so the result follows the grid's current column
    // order. A hidden field is not in it at all, as the double-click test counts.
    std::vector<std::string> out;
    for (int i = 0; i < main->ViewerGrid->DataLink().FieldCount(); ++i)
      out.push_back(main->ViewerGrid->DataLink().Fields(i)->FieldName());
    return out;
  }

  // Types into a cell through its in-place editor, which stays open.
  static void TypeInCell(QTableWidget* grid, int row, const QString& text) {
    // On the grid's own page, as the user sees it.
    for (QWidget* w = grid->parentWidget(); w; w = w->parentWidget())
      if (auto* tabs = qobject_cast<QTabWidget*>(w)) tabs->setCurrentWidget(grid->parentWidget());
    // Closed editors linger until deleted: the open one is the visible one.
    const auto openEditor = [grid] {
      // Keeps the last visible editor it finds. A closed editor is no longer visible, so the one
      // left is the editor the user is typing into.
      QLineEdit* editor = nullptr;
      for (QLineEdit* e : grid->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
      return editor;
    };
    // Reuses an editor already open on the row. Moving the current cell lets the item view commit
    // and close the previous editor, so typing into row after row leaves each earlier value in its
    // cell. Column 1 is the value column; column 0 holds the field's own name.
    if (grid->currentRow() != row || !openEditor()) {
      grid->setCurrentCell(row, 1);
      grid->editItem(grid->item(row, 1));
    }
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // Selecting everything first makes the typed text replace the cell's old value instead of
    // being added to it.
    editor->selectAll();
    // Sends one key event per character, with the character as the event text. The editor's own
    // limits therefore apply as if the user typed: in the 20-character case, the characters after
    // the twentieth are dropped.
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
  // Column 1 by default, the edited value. Pass 0 to read the field name shown beside it.
  static QString Cell(const QTableWidget* grid, int row, int column = 1) { return grid->item(row, column)->text(); }

  // Owned by the fixture. TearDown and IniAfterExit reset it, and resetting is what makes the
  // window write its settings.
  std::unique_ptr<TMain> main;
};

// Row numbers in the configuration grids. They are also the indexes into Settings.fields, so row
// kBrand is Settings.fields[kBrand]. Row 3 is the Serial field, as the widths test shows.
constexpr int kItem = 0, kBrand = 1, kModel = 2;

// ------------------------------------------------------------------ viewer

TEST_F(ConfigurationWindowsTest, ViewerOpensWithItsPagesAndTheGridsFromTheSettings) {
  // Written before Start, which appends to it. The file renames Brand to "Make", hides Model,
  // widens Item to 30, puts Brand first and sets a 14-point Courier title font. The checks below
  // expect each of these in the window.
  TempRoot::WriteFile(platform::WindowsDir() / "KELDRO.INI",
                      "[Field Names]\r\nBrand=Make\r\n[Display Fields]\r\nModel=No\r\n[Field Width]\r\nItem=30\r\n"
                      "[Field Order]\r\nItem=2\r\nBrand=1\r\n[Grid Title Font]\r\nFont Name=Courier\r\nSize=14\r\n");
  Start();
  EXPECT_EQ(main->MenuViewer->shortcut(), QKeySequence("Ctrl+V"));
  EXPECT_EQ(main->SpeedViewer->toolTip(), "Viewer Configuration");
  EXPECT_EQ(main->ViewerButton->text(), "&Viewer");
  // Three ways to open the same window: the menu command, the speed button, and the lettered
  // Viewer button. Each pass runs every check in the lambda.
  for (const std::function<void()>& open : std::vector<std::function<void()>>{
           [&] { main->MenuViewer->trigger(); }, [&] { main->SpeedViewer->click(); },
           [&] {
             // The lettered-buttons command is triggered before the Viewer button is clicked.
             main->MenuLetteredButtons->trigger();
             main->ViewerButton->click();
           }}) {
    WhileModal<TViewConfig>(open, [&](TViewConfig& v) {
      EXPECT_EQ(v.windowTitle(), "Viewer Configuration");
      QStringList pages;
      for (int i = 0; i < v.MyTabbedPage->count(); ++i) pages << v.MyTabbedPage->tabText(i);
      EXPECT_EQ(pages, (QStringList{"&Title", "&Look and Feel", "Fields to &Show", "Field &Widths", "Field &Order",
                                    "Field &Names"}));
      EXPECT_EQ(v.ExitButton->text(), "E&xit");
      EXPECT_EQ(v.HelpButton->text(), "&Help");
      // The title font comes from the file as "14pt Courier". The grid font has no entry, so it
      // shows the default "10pt Arial".
      EXPECT_EQ(v.TitleFont->text(), "14pt Courier");
      EXPECT_EQ(v.GridFont->text(), "10pt Arial");
      EXPECT_TRUE(v.TitleCenter->isChecked());
      EXPECT_EQ(v.FieldsToDisplay->horizontalHeaderItem(1)->text(), "DISPLAY IT");
      EXPECT_EQ(v.FieldNameGrid->horizontalHeaderItem(1)->text(), "NAME TO USE");
      EXPECT_EQ(Cell(v.FieldNameGrid, kBrand, 0), "Brand");
      EXPECT_EQ(Cell(v.FieldNameGrid, kBrand), "Make");
      EXPECT_EQ(Cell(v.FieldsToDisplay, kModel), "No");
      EXPECT_EQ(Cell(v.FieldsToDisplay, kItem), "Yes");
      EXPECT_EQ(Cell(v.FieldWidthGrid, kItem), "30");
      // Brand has no width in the file, so its cell shows the default of 15, while Item shows the
      // 30 from the file.
      EXPECT_EQ(Cell(v.FieldWidthGrid, kBrand), "15");
      // The order page lists titles, not field names, so Brand shows as "Make". It is on top
      // because its order number is 1 and Item's is 2.
      EXPECT_EQ(v.FieldOrderGrid->item(0, 0)->text(), "Make");
      EXPECT_EQ(v.FieldOrderGrid->item(1, 0)->text(), "Item");
      // The first data cell is current, so the keys act at once.
      EXPECT_EQ(v.FieldWidthGrid->currentRow(), 0);
      EXPECT_EQ(v.FieldWidthGrid->currentColumn(), 1);
      EXPECT_EQ(v.FieldOrderGrid->currentRow(), 0);
      // Only the names and widths are edited in place.
      EXPECT_EQ(v.FieldsToDisplay->editTriggers(), QAbstractItemView::NoEditTriggers);
      EXPECT_FALSE(v.FieldNameGrid->item(0, 0)->flags() & Qt::ItemIsEditable);
      // Each pass closes the window with Exit, so WhileModal finds no window left open.
      v.ExitButton->click();
    });
  }
  // Three openings and closings with unchanged settings raise no message box.
  EXPECT_TRUE(ui->MessageTexts().empty());
}

TEST_F(ConfigurationWindowsTest, HelpOpensTheTopicOfThePageShown) {
  Start();
  WhileViewer([&](TViewConfig& v) {
    // Six pages, index 0 to 5. Each Help click records one help call, in page order, which the
    // keyword list below is checked against.
    for (int page = 0; page < 6; ++page) {
      v.MyTabbedPage->setCurrentIndex(page);
      v.HelpButton->click();
    }
    v.ExitButton->click();
  });
  std::vector<std::string> keywords;
  for (const ScriptedUi::Call& c : ui->calls)
    if (c.kind == ScriptedUi::Call::kHelp) {
      keywords.push_back(c.help.keyword);
      // Only the file name is compared; the folder depends on the test's temporary root.
      EXPECT_EQ(fs::path(c.help.file).filename(), "KELDRO.HLP");
    }
  EXPECT_EQ(keywords, (std::vector<std::string>{"Viewer Configuration Title", "Viewer Configuration Look",
                                                "Viewer Configuration Show", "Viewer Configuration Widths",
                                                "Viewer Configuration Order", "Viewer Configuration Names"}));
}

TEST_F(ConfigurationWindowsTest, WidthsOutOfRangeBecomeTenInTheCellsAndTheFile) {
  Start();
  WhileViewer([&](TViewConfig& v) {
    v.MyTabbedPage->setCurrentIndex(TViewConfig::pgWidths);
    // 0, 300 and "abc" are all outside what a width may be, and each becomes 10. The 42 typed into
    // row 3 is kept.
    TypeInCell(v.FieldWidthGrid, kItem, "0");
    TypeInCell(v.FieldWidthGrid, kBrand, "300");
    TypeInCell(v.FieldWidthGrid, kModel, "abc");  // the last editor is still open
    TypeInCell(v.FieldWidthGrid, 3, "42");
    // The editor for row 3 is still open here, so Exit has to take its value as well; the 42
    // checked below proves it does.
    v.ExitButton->click();
    EXPECT_FALSE(v.isVisible());
    // The window writes the corrected values back into its own cells, so the user sees 10 where 0,
    // 300 and "abc" were typed.
    EXPECT_EQ(Cell(v.FieldWidthGrid, kItem), "10");
    EXPECT_EQ(Cell(v.FieldWidthGrid, kBrand), "10");
    EXPECT_EQ(Cell(v.FieldWidthGrid, kModel), "10");
    EXPECT_EQ(Cell(v.FieldWidthGrid, 3), "42");
  });
  // Field 0 is Item in the default order, so the grid's first column now has display width 10.
  EXPECT_EQ(main->ViewerGrid->DataLink().Fields(0)->DisplayWidth(), 10);
  // The first call closes the main window and so writes the file; the three calls after it only
  // read it again.
  EXPECT_EQ(IniAfterExit("Field Width", "Item"), "10");
  EXPECT_EQ(IniAfterExit("Field Width", "Brand"), "10");
  EXPECT_EQ(IniAfterExit("Field Width", "Model"), "10");
  EXPECT_EQ(IniAfterExit("Field Width", "Serial"), "42");
}

TEST_F(ConfigurationWindowsTest, TwoEqualTitlesKeepTheWindowOpenOnTheNamesPage) {
  Start();
  // Each case types `first` into Item and `second` into Brand; `shown` is the text both titles end
  // up holding, and it appears in the error message.
  const struct {
    const char* name;
    QString first, second, shown;
  } cases[] = {
      {"equal", "Gear", "Gear", "Gear"},
      // The editor takes 20 characters: typed alike that far, they are alike.
      {"equal in 20", "Twenty characters abXXXXX", "Twenty characters abYYYYY", "Twenty characters ab"},
  };
  for (const auto& c : cases) {
    // Labels failures with the case name. The two cases run one after the other on the same window
    // state, so the second case's `before` is "Gear".
    SCOPED_TRACE(c.name);
    // Clearing the recorded calls makes the message checks below count only this case's boxes.
    ui->calls.clear();
    const std::string before = Settings.fields[kItem].title;
    WhileViewer([&](TViewConfig& v) {
      v.MyTabbedPage->setCurrentIndex(TViewConfig::pgNames);
      TypeInCell(v.FieldNameGrid, kItem, c.first);
      TypeInCell(v.FieldNameGrid, kBrand, c.second);
      // Leaving the Names page first lets the test see that the refusal brings the user back to
      // it.
      v.MyTabbedPage->setCurrentIndex(TViewConfig::pgTitle);
      // Answers the error box the Exit click raises.
      ui->answers.push_back(Answer::Ok);
      v.ExitButton->click();
      ASSERT_EQ(ui->MessageTexts().size(), 1u);
      EXPECT_EQ(ui->MessageTexts()[0], "Two field names have the same name \"" + c.shown.toStdString() +
                                           "\".  Please change one.");
      EXPECT_EQ(ui->MessageCaptions()[0], "Error");
      EXPECT_TRUE(v.isVisible());
      // Refused, the window stays open on the Names page with the names grid focused, and no title
      // in Settings has changed yet.
      EXPECT_EQ(v.MyTabbedPage->currentIndex(), TViewConfig::pgNames);
      EXPECT_EQ(v.focusWidget(), v.FieldNameGrid);
      EXPECT_EQ(Settings.fields[kItem].title, before);
      // Put right, the window closes.
      TypeInCell(v.FieldNameGrid, kBrand, "Brand");
      v.ExitButton->click();
      EXPECT_FALSE(v.isVisible());
    });
    // After the good Exit, Item holds the typed title, cut to 20 characters in the second case:
    // "Twenty characters ab" is exactly 20.
    EXPECT_EQ(Settings.fields[kItem].title, c.shown.toStdString());
    // Still one message: the successful Exit raises no box of its own.
    EXPECT_EQ(ui->MessageTexts().size(), 1u);
  }
}

TEST_F(ConfigurationWindowsTest, ARenamedFieldShowsItsTitleInTheGridAndTheFile) {
  Start();
  WhileViewer([&](TViewConfig& v) {
    // The text is given as UTF-8, two bytes for é. Both the grid label and the settings file are
    // expected to hold the single byte 0xE9 instead.
    TypeInCell(v.FieldNameGrid, kItem, QString::fromUtf8("Thing \xC3\xA9"));  // é, one Windows-1252 byte
    v.ExitButton->click();
  });
  EXPECT_EQ(main->ViewerGrid->DataLink().Fields(0)->DisplayLabel(), "Thing \xE9");
  EXPECT_EQ(IniAfterExit("Field Names", "Item"), "Thing \xE9");
}

TEST_F(ConfigurationWindowsTest, DownMovesTheFirstColumnAndDefaultsPutTheOrderBack) {
  Start();
  // ASSERT stops the test if the start-up order is already not Item first, since the checks below
  // would mean nothing.
  ASSERT_EQ(Columns()[0], "ITEM");
  WhileViewer([&](TViewConfig& v) {
    v.MyTabbedPage->setCurrentIndex(TViewConfig::pgOrder);
    v.OrderUp->click();  // from the first row: nothing
    // Down swaps Item with the row below and moves the current row with it, to row 1.
    v.OrderDown->click();
    EXPECT_EQ(v.FieldOrderGrid->currentRow(), 1);
    EXPECT_EQ(v.FieldOrderGrid->item(0, 0)->text(), "Brand");
    EXPECT_EQ(v.FieldOrderGrid->item(1, 0)->text(), "Item");
    v.ExitButton->click();
  });
  // Order numbers are 1-based. Item and Brand have swapped, and the grid's first two columns
  // follow.
  EXPECT_EQ(Settings.fields[kItem].order, 2);
  EXPECT_EQ(Settings.fields[kBrand].order, 1);
  EXPECT_EQ((std::vector<std::string>{Columns()[0], Columns()[1]}), (std::vector<std::string>{"BRAND", "ITEM"}));

  // Defaults: asked, and only the order goes back.
  WhileViewer([&](TViewConfig& v) {
    // Sets Model's display cell directly, without double-clicking, so this window has a pending
    // display change as well as the order change.
    v.FieldsToDisplay->item(kModel, 1)->setText("No");
    TypeInCell(v.FieldWidthGrid, kModel, "33");
    v.MyTabbedPage->setCurrentIndex(TViewConfig::pgOrder);
    // Answering No to the question leaves the order as it was, with Brand still on top.
    ui->answers.push_back(Answer::No);
    v.OrderDefaults->click();
    EXPECT_EQ(v.FieldOrderGrid->item(0, 0)->text(), "Brand");
    // Answering Yes puts the default order back, with Item on top again.
    ui->answers.push_back(Answer::Yes);
    v.OrderDefaults->click();
    EXPECT_EQ(v.FieldOrderGrid->item(0, 0)->text(), "Item");
    v.ExitButton->click();
  });
  // The two calls are the two questions; the first window raised none, and no call was cleared in
  // between.
  ASSERT_EQ(ui->calls.size(), 2u);
  EXPECT_EQ(ui->calls[0].message.text, "This will set the order of fields to the program defaults.  Continue?");
  EXPECT_EQ(ui->calls[0].message.caption, "Re-Order");
  EXPECT_EQ(ui->calls[0].message.buttons, platform::ui::Buttons::YesNo);
  EXPECT_EQ(Columns()[0], "ITEM");
  EXPECT_EQ(Columns()[1], "BRAND");
  // Serial is third because Model is now hidden. The width of 33 typed for Model is kept even
  // though it is not shown.
  EXPECT_EQ(Columns()[2], "SERIAL");  // Model hidden
  // Only the order went back to the defaults: the display and width changes made in the same
  // window are in the file too.
  EXPECT_EQ(IniAfterExit("Field Order", "Item"), "1");
  EXPECT_EQ(IniAfterExit("Field Order", "Brand"), "2");
  EXPECT_EQ(IniAfterExit("Display Fields", "Model"), "No");
  EXPECT_EQ(IniAfterExit("Field Width", "Model"), "33");
}

// Renaming is not moving: columns are matched by field, never by title.
TEST_F(ConfigurationWindowsTest, SwappingTwoTitlesLeavesTheColumnsWhereTheyWere) {
  Start();
  WhileViewer([&](TViewConfig& v) {
    // Between these two edits both fields are titled "Brand". The duplicate check runs only on
    // Exit, by which time the titles differ, so no error is raised.
    TypeInCell(v.FieldNameGrid, kItem, "Brand");
    TypeInCell(v.FieldNameGrid, kBrand, "Item");
    // The order page shows the new titles, in the old places.
    v.MyTabbedPage->setCurrentIndex(TViewConfig::pgOrder);
    // Row 0 is still the Item field; it now shows its new title.
    EXPECT_EQ(v.FieldOrderGrid->item(0, 0)->text(), "Brand");
    v.ExitButton->click();
  });
  EXPECT_TRUE(ui->MessageTexts().empty());
  EXPECT_EQ(Columns()[0], "ITEM");
  EXPECT_EQ(Columns()[1], "BRAND");
  // The first column keeps the ITEM field and only its label changes; the order numbers below are
  // the start-up ones.
  EXPECT_EQ(main->ViewerGrid->DataLink().Fields(0)->DisplayLabel(), "Brand");
  EXPECT_EQ(Settings.fields[kItem].order, 1);
  EXPECT_EQ(Settings.fields[kBrand].order, 2);
}

TEST_F(ConfigurationWindowsTest, ADoubleClickSwitchesYesAndNoAndHiddenFieldsLeaveTheGrid) {
  Start();
  WhileViewer([&](TViewConfig& v) {
    v.MyTabbedPage->setCurrentIndex(TViewConfig::pgShow);
    // Lets the newly shown page lay out, so visualItemRect returns where the cell really is on
    // screen.
    QApplication::processEvents();
    QTableWidget* g = v.FieldsToDisplay;
    // A single click before the double click gives the press and release sequence a real mouse
    // produces. The handler then sees a double click on a cell that is already current.
    const auto dblClick = [g](int row, int column) {
      const QRect r = g->visualItemRect(g->item(row, column));
      QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
      QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, r.center());
    };
    dblClick(kBrand, 1);
    EXPECT_EQ(Cell(g, kBrand), "No");
    // Two double clicks switch No to Yes and back, ending where Model started.
    dblClick(kModel, 1);
    dblClick(kModel, 1);
    EXPECT_EQ(Cell(g, kModel), "Yes");
    // Neither Yes nor No: calling the handler directly shows that such a value becomes Yes.
    g->item(3, 1)->setText("maybe");
    v.FieldsToDisplayDblClick(3, 1);
    EXPECT_EQ(Cell(g, 3), "Yes");
    dblClick(kItem, 0);  // the field column changes nothing
    EXPECT_EQ(Cell(g, kItem), "Yes");
    EXPECT_EQ(Cell(g, kItem, 0), "Item");
    v.ExitButton->click();
  });
  const std::vector<std::string> columns = Columns();
  EXPECT_EQ(std::count(columns.begin(), columns.end(), "BRAND"), 0);
  // Only Brand is hidden in the end, since Model was switched back and row 3 went to Yes, so the
  // grid shows one column fewer than there are fields: 21.
  EXPECT_EQ(columns.size(), 21u);
  EXPECT_EQ(IniAfterExit("Display Fields", "Brand"), "No");
}

TEST_F(ConfigurationWindowsTest, TitleAndLookSettingsReachTheGridAfterExit) {
  Start();
  // Row select is on before the test, so the later check that it is off shows the edits changed
  // it.
  ASSERT_TRUE(main->ViewerGrid->Options() & grid::dgRowSelect);
  // Font and colour dialogs take their answers from these queues in the order they open. The title
  // font dialog gets the first font, bold Courier 14 with colour 0x0000FF, and the grid font
  // dialog gets the second, italic Times 9.
  ui->fonts.push_back({true, {"Courier", 14, true, false, false, false, 0x0000FF}});
  ui->fonts.push_back({true, {"Times", 9, false, true, false, false, 0}});
  // The title colour dialog opens first and gets green. The cell colour dialog opens second and is
  // cancelled.
  ui->colors.push_back({true, 0x00FF00});  // title colour
  ui->colors.push_back({false, 0});        // cell colour: cancelled
  WhileViewer([&](TViewConfig& v) {
    v.TitleFontButton->click();
    EXPECT_EQ(v.TitleFont->text(), "14pt Courier");
    v.Button1->click();
    EXPECT_EQ(v.TitleShape->palette().color(QPalette::Window), QColor(0, 255, 0));
    v.TitleRight->click();
    v.MyTabbedPage->setCurrentIndex(TViewConfig::pgLook);
    v.NewColorBUtton->click();
    // The cancelled dialog leaves the cell colour as it was; its swatch still shows grey
    // 192,192,192.
    EXPECT_EQ(v.CellColorShape->palette().color(QPalette::Window), QColor(192, 192, 192));
    v.NewFontButton->click();
    EXPECT_EQ(v.GridFont->text(), "9pt Times");
    // Each click switches a box that was on at start: column lines and the row indicator go off,
    // and field editing goes on.
    v.ColumnLines->click();
    v.RowIndicator->click();
    v.FieldEditing->click();
    v.ExitButton->click();
  });
  const grid::TixDBGrid& g = *main->ViewerGrid;
  EXPECT_EQ(g.TitleFont().family(), "Courier");
  EXPECT_EQ(g.TitleFont().pointSize(), 14);
  EXPECT_TRUE(g.TitleFont().bold());
  // The font colour 0x0000FF reads back as red, as these checks show: stored colour values hold
  // red in the low byte.
  EXPECT_EQ(g.TitleFontColor, QColor(255, 0, 0));
  EXPECT_EQ(g.TitleColor(), QColor(0, 255, 0));
  EXPECT_EQ(g.TitleAlignment(), framework::taRightJustify);
  EXPECT_EQ(g.font().family(), "Times");
  EXPECT_TRUE(g.font().italic());
  // The brand combo box is given the grid's font, so it changes along with the grid.
  EXPECT_EQ(main->MyComboBrand->font(), g.font());
  EXPECT_FALSE(g.Options() & grid::dgColLines);
  EXPECT_FALSE(g.Options() & grid::dgIndicator);
  EXPECT_TRUE(g.Options() & grid::dgRowLines);
  EXPECT_TRUE(g.Options() & grid::dgEditing);
  // Turning field editing on turned row select off.
  EXPECT_FALSE(g.Options() & grid::dgRowSelect);
  // The cancelled dialog left the cell colour unchanged; 12632256 is the same grey its swatch
  // showed.
  EXPECT_EQ(Settings.cellColor, 12632256);

  // Editing off again gives row select.
  WhileViewer([&](TViewConfig& v) {
    v.MyTabbedPage->setCurrentIndex(TViewConfig::pgLook);
    EXPECT_TRUE(v.FieldEditing->isChecked());
    // Clicking the box again turns editing off, which is what brings row select back.
    v.FieldEditing->click();
    v.ExitButton->click();
  });
  EXPECT_TRUE(g.Options() & grid::dgRowSelect);
  EXPECT_EQ(IniAfterExit("Grid Title Font", "Font Name"), "Courier");
  // Right alignment, chosen with TitleRight, is stored as "3".
  EXPECT_EQ(IniAfterExit("Grid Title", "Alignment"), "3");
  // The green picked earlier, 0x00FF00, written as a decimal number.
  EXPECT_EQ(IniAfterExit("Grid Title", "Background Color"), "65280");
  EXPECT_EQ(IniAfterExit("Grid Options", "Column Lines"), "No");
}

// ------------------------------------------------------------------ colours

TEST_F(ConfigurationWindowsTest, EachColorCommandOpensItsGroupPaintedFromIt) {
  Start();
  // A main background of its own for each group.
  for (size_t g = 0; g < Settings.colors.size(); ++g)
    Settings.colors[g].colors[kMainBackground] = Rgb(10 * static_cast<int>(g + 1), 0, 0);
  // Only group 2's edit background is changed; every other group's edit boxes stay white.
  Settings.colors[1].colors[kEditBackground] = Rgb(1, 2, 3);
  // Group N is reached through MenuColor[N-1], and its shortcut is Ctrl+F(N+3): group 1 is Ctrl+F4
  // and group 6 is Ctrl+F9.
  for (int group = 1; group <= 6; ++group) {
    SCOPED_TRACE(group);
    QAction* item = main->MenuColor[static_cast<size_t>(group - 1)];
    EXPECT_EQ(item->shortcut(), QKeySequence(QString("Ctrl+F%1").arg(group + 3)));
    WhileModal<TColorConfig>([&] { item->trigger(); }, [&](TColorConfig& c) {
      EXPECT_EQ(c.windowTitle(), "Color Configuration");
      EXPECT_EQ(c.Group, group);
      // Groups 1 to 5 are painted from Settings.colors[group-1]. Group 6 takes entry 0, so it
      // shows red 10 like group 1; group 3, for example, shows red 30.
      const int red = 10 * (group == 6 ? 1 : group);
      EXPECT_EQ(c.palette().color(QPalette::Window), QColor(red, 0, 0));
      EXPECT_EQ(c.EditBox->palette().color(QPalette::Base), group == 2 ? QColor(1, 2, 3) : QColor(255, 255, 255));
      // The set list opens on its empty first entry, not on a named set.
      EXPECT_EQ(c.ColorSets->currentText(), "");
      c.CancelButton->click();
    });
  }
  EXPECT_EQ(main->SpeedColor->toolTip(), "Color Setup");
  WhileModal<TColorConfig>([&] { main->SpeedColor->click(); }, [&](TColorConfig& c) {
    // The speed button opens group 6, the same group as the last menu command.
    EXPECT_EQ(c.Group, 6);
    QStringList sets;
    for (int i = 0; i < c.ColorSets->count(); ++i) sets << c.ColorSets->itemText(i);
    // Index 0 is the empty entry. Later tests select sets by these positions: 3 is Midnight Black,
    // 5 Easter Pastel, 6 Ocean Blue and 9 Wine.
    EXPECT_EQ(sets, (QStringList{"", "Monochrome", "Gray Mist", "Midnight Black", "Desert Sunset", "Easter Pastel",
                                 "Ocean Blue", "Fiery Red", "Christmas Season", "Wine", "More Pastels", "Green Glow",
                                 "Camouflage"}));
    c.CancelButton->click();
  });
}

TEST_F(ConfigurationWindowsTest, MidnightBlackForAllWindowsRepaintsTheMainWindowAtOnce) {
  Start();
  // MenuColor[5] is group 6, whose settings are written to every colour section below.
  WhileModal<TColorConfig>([&] { main->MenuColor[5]->trigger(); }, [&](TColorConfig& c) {
    // Index 3 is Midnight Black. Selecting it repaints the window itself at once, before Ok.
    c.ColorSets->setCurrentIndex(3);
    EXPECT_EQ(c.palette().color(QPalette::Window), QColor(0, 0, 0));
    EXPECT_EQ(c.WindowLabel->palette().color(QPalette::WindowText), QColor(192, 192, 192));
    EXPECT_EQ(c.SetsLabel->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(c.ListBox->palette().color(QPalette::Base), QColor(127, 127, 127));
    EXPECT_EQ(c.CheckBox->palette().color(QPalette::ButtonText), QColor(255, 255, 255));
    c.OkButton->click();
    // Repainted before the window has gone.
    EXPECT_EQ(main->centralWidget()->palette().color(QPalette::Window), QColor(0, 0, 0));
  });
  EXPECT_EQ(main->ViewerLabel->palette().color(QPalette::WindowText), QColor(192, 192, 192));
  EXPECT_EQ(main->NavigatorLabel->palette().color(QPalette::WindowText), QColor(255, 255, 255));
  const std::vector<std::pair<const char*, const char*>> want{
      {"Main Background", "0"},         {"Major Title", "12632256"},     {"Minor Title", "16777215"},
      {"Edit Background", "8355711"},   {"Edit Text", "0"},              {"Combo Background", "8355711"},
      {"Combo Text", "0"},              {"List Box Background", "8355711"}, {"List Box Text", "0"},
      {"Radio Background", "0"},        {"Radio Text", "16777215"},      {"Check Background", "0"},
      {"Check Text", "16777215"}};
  // Each section of kColorSections must end up with the same Midnight Black values, because group
  // 6 sets all of them.
  for (std::string_view section : kColorSections)
    for (const auto& [key, value] : want) EXPECT_EQ(IniAfterExit(section, key), value) << section << " " << key;
}

TEST_F(ConfigurationWindowsTest, WineForTheSearchGroupChangesThatSectionAlone) {
  Start();
  const AppSettings before = Settings;
  // MenuColor[2] opens group 3, whose settings are written to the "Search Window Color" section.
  WhileModal<TColorConfig>([&] { main->MenuColor[2]->trigger(); }, [&](TColorConfig& c) {
    c.SetWine();
    c.OkButton->click();
  });
  // The main window keeps its grey, because only the search group changed.
  EXPECT_EQ(main->centralWidget()->palette().color(QPalette::Window), QColor(192, 192, 192));
  // Entries 0, 1, 3 and 4 equal their earlier values; entry 2, the search group, is the one
  // checked in the file below.
  for (size_t g : {0u, 1u, 3u, 4u}) EXPECT_EQ(Settings.colors[g], before.colors[g]);
  const std::vector<std::pair<const char*, const char*>> want{
      {"Main Background", "4194432"}, {"Major Title", "255"},         {"Minor Title", "16711935"},
      {"Edit Background", "8388736"}, {"Edit Text", "255"},           {"Combo Background", "8388736"},
      {"List Box Text", "255"},       {"Radio Background", "4194432"}, {"Radio Text", "16711935"},
      {"Check Text", "16711935"}};
  for (const auto& [key, value] : want) EXPECT_EQ(IniAfterExit("Search Window Color", key), value) << key;
  // The sections of other groups keep their values in the file.
  EXPECT_EQ(IniAfterExit("Main Window Color", "Main Background"), "12632256");
  EXPECT_EQ(IniAfterExit("Edit Window Color", "Edit Background"), "16777215");
}

TEST_F(ConfigurationWindowsTest, TheRecordEditorTakesANewEditGroupWhenItNextOpens) {
  Start();
  // The record editor exists before the colour change, so the test can check that it is not
  // repainted at once.
  TMyEdit* edit = &main->RecordEditor();
  ASSERT_NE(edit, nullptr);
  // MenuColor[1] is group 2, the edit group.
  WhileModal<TColorConfig>([&] { main->MenuColor[1]->trigger(); }, [&](TColorConfig& c) {
    c.SetWine();
    c.OkButton->click();
  });
  // The record editor already built keeps its old colours for now.
  EXPECT_NE(edit->Item->palette().color(QPalette::Base), QColor(128, 0, 128));
  // Opening the editor through Add is when it takes the group's colours: Wine's purple, 128,0,128.
  WhileModal<TMyEdit>([&] { main->MenuAdd->trigger(); }, [&](TMyEdit& e) {
    EXPECT_EQ(e.Item->palette().color(QPalette::Base), QColor(128, 0, 128));
    e.DoExit();
  });
}

TEST_F(ConfigurationWindowsTest, ColourButtonsChangeTheWorkingCopyAndCancelKeepsEverySection) {
  Start();
  const AppSettings before = Settings;
  // The edit text button opens the first colour dialog and gets red; the main background button
  // opens the second, which is cancelled.
  ui->colors.push_back({true, 0x0000FF});  // edit text: red
  ui->colors.push_back({false, 0});        // main background: cancelled
  WhileModal<TColorConfig>([&] { main->SpeedColor->click(); }, [&](TColorConfig& c) {
    // Index 5 is Easter Pastel. It changes only the window's working copy of the colours, not
    // Settings.
    c.ColorSets->setCurrentIndex(5);
    c.EditBoxText->click();
    EXPECT_EQ(c.Colors.colors[kEditText], 0x0000FF);
    EXPECT_EQ(c.EditBox->palette().color(QPalette::Text), QColor(255, 0, 0));
    c.MainBack->click();
    // The cancelled dialog leaves Easter Pastel's main background in the working copy.
    EXPECT_EQ(c.Colors.colors[kMainBackground], Rgb(255, 128, 255));
    c.ColorSets->setCurrentIndex(0);  // the empty entry changes nothing
    EXPECT_EQ(c.Colors.colors[kEditText], 0x0000FF);
    // Cancel throws the working copy away: Settings, the main window and the file keep their
    // earlier values.
    c.CancelButton->click();
  });
  EXPECT_EQ(Settings.colors, before.colors);
  EXPECT_EQ(main->centralWidget()->palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_EQ(IniAfterExit("Main Window Color", "Main Background"), "12632256");
  EXPECT_EQ(IniAfterExit("Configure Window Color", "Edit Text"), "0");
}

// ------------------------------------------------------------------ pictures

// Every viewer page and the colour window with two sets, at two scales,
// into the test pictures folder.
TEST_F(ConfigurationWindowsTest, WindowsRenderAtBothScales) {
  Start();
  // ColorSetEntry(6) is Ocean Blue, position 6 in the set list. Settings.colors[4] is the
  // configure group, so the viewer window below is painted cyan, 0,255,255.
  Settings.colors[4] = *ColorSetEntry(6);  // the configure group: Ocean Blue
  for (double scale : {1.0, 1.6}) {
    // The windows are built when they open, so the factor must be set before each opening.
    ScaleFactor = scale;
    WhileViewer([&](TViewConfig& v) {
      // At 1.6 the expected sizes are 960 for the window, 660 for the names grid (640 plus 20) and
      // 320 for its first column.
      EXPECT_EQ(v.width(), qRound(600 * scale));
      EXPECT_EQ(v.FieldNameGrid->width(), qRound(400 * scale) + 20);
      EXPECT_EQ(v.FieldNameGrid->columnWidth(0), qRound(200 * scale));
      EXPECT_EQ(v.palette().color(QPalette::Window), QColor(0, 255, 255));
      for (int page = 0; page < 6; ++page) {
        v.MyTabbedPage->setCurrentIndex(page);
        // The file name carries the page and the scale, for example "viewer-page0-1.png" at scale
        // 1.0 and "viewer-page0-1.6.png" at 1.6.
        v.grab().save(QString::fromStdString(testing_support::ShotPath(QString("viewer-page%1-%2.png").arg(page).arg(scale).toStdString())));
      }
      v.ExitButton->click();
    });
    // Sets 3 and 9 are Midnight Black and Wine. Each is pictured once per scale, and Cancel leaves
    // Settings as it was.
    for (int set : {3, 9}) {
      WhileModal<TColorConfig>([&] { main->SpeedColor->click(); }, [&](TColorConfig& c) {
        EXPECT_EQ(c.width(), qRound(520 * scale));
        c.ColorSets->setCurrentIndex(set);
        c.grab().save(QString::fromStdString(testing_support::ShotPath(QString("color-set%1-%2.png").arg(set).arg(scale).toStdString())));
        c.CancelButton->click();
      });
    }
  }
}

}  // namespace
}  // namespace keldro
