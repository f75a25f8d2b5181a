/*
 * Tests the configuration utility's notebook pages against a live engine and a scripted user
 * interface. The fixture installs the scripted UI, points the engine's DLLPATH registry value at
 * the test binary's directory and starts the application. It then writes ORBEX.CFG with extra
 * nodes: a sixty-parameter driver, twelve alias nodes and a database node. Only after that does it
 * build the main window, so the pages are filled from those nodes. Helpers find pages and rows by
 * name, pick list items and open a row's editor, and the tests drive them with simulated keys,
 * clicks and screen grabs. Tests outside the fixture check the recoloured button bitmaps,
 * TransparentBlt and the property list's scrolling on their own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QPainter>
#include <stdexcept>
#include <filesystem>
#include <map>

#include "cfg_app.h"
#include "cfg_notebook.h"
#include "bitmap_button.h"
#include "button_bitmap.h"
#include "cfg_prop.h"
#include "client_wnd.h"
#include "combo_edit.h"
#include "combo_lbox.h"
#include "list_panel.h"
#include "nice_combo_box.h"
#include "prop_edit.h"
#include "properties_window.h"
#include "tab_control.h"
#include "core/config_model.h"
#include "core/engine_binding.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "dialog_script.h"
#include "temp_root.h"
#include "shot_path.h"

namespace fs = std::filesystem;
using namespace vtxcfg;
using testing_support::TempRoot;
namespace reg = platform::registry;

namespace {

// Reads the /proc/self/exe link, which only exists on Linux, to get the directory of the running
// test binary.
fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Writes one string value under the engine's key in the LocalMachine hive. A failed ASSERT here
// ends only this helper, not the calling test.
void SetEngineValue(const std::string& name, const std::string& value) {
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(reg::Hive::LocalMachine, "Software\\Vantrix\\Database Engine", key), reg::kSuccess);
  ASSERT_EQ(key.SetString(name, value), reg::kSuccess);
}

// Rows for the engine's add entry: 62-byte descriptors and 128-byte values.
void AddNode(uint32_t h, const std::string& path, const std::vector<std::pair<std::string, std::string>>& params) {
  // Both buffers start zeroed, so the bytes after each copied name and value stay zero.
  std::vector<uint8_t> rows(params.size() * 62, 0);
  std::vector<char> values(params.size() * 128, 0);
  // Row layout as filled here: byte 0 is the parameter's index, the name starts at byte 2, and
  // byte 34 is set to 1. Bytes 42–43 hold the little-endian offset of the value in the values
  // buffer, and byte 44 holds its length.
  for (size_t i = 0; i < params.size(); ++i) {
    uint8_t* r = rows.data() + i * 62;
    r[0] = static_cast<uint8_t>(i);
    std::memcpy(r + 2, params[i].first.data(), params[i].first.size());
    r[34] = 1;
    // The offset is i*128 split into low and high byte: for i = 3, 384 = 0x0180 gives r[42] = 0x80
    // and r[43] = 0x01. Sixty parameters reach 7552 at most, which fits in the two bytes.
    r[42] = static_cast<uint8_t>((i * 128) & 0xFF);
    r[43] = static_cast<uint8_t>((i * 128) >> 8);
    r[44] = 128;
    std::memcpy(values.data() + i * 128, params[i].second.data(), params[i].second.size());
  }
  // The engine reports success as 0; on failure the node's path is printed with the assertion.
  ASSERT_EQ(Engine().AddConfigNode(h, path.c_str(), static_cast<uint16_t>(params.size()), rows.data(),
                                   values.data()),
            0)
      << path;
}

// The colours of a picture, counted.
std::map<QRgb, int> Colours(const QImage& image) {
  std::map<QRgb, int> out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++out[image.pixel(x, y) | 0xFF000000u];
  return out;
}

// Builds a palette in which only Button and Dark are set. The tests treat these as the face and
// shadow colours.
QPalette ButtonColours(QRgb face, QRgb shadow) {
  QPalette p;
  p.setColor(QPalette::Button, QColor::fromRgb(face));
  p.setColor(QPalette::Dark, QColor::fromRgb(shadow));
  return p;
}

// Face and shadow colours that the recolouring tests expect to see in place of kBitmapFace and
// kBitmapShadow.
constexpr QRgb kNewFace = 0xFF3A6EA5, kNewShadow = 0xFF1E3250;

class Pages : public ::testing::Test {
 protected:
  TempRoot root;
  // Shared with the platform layer through Install. Tests queue answers in it and read back the
  // recorded calls and anything unexpected.
  std::shared_ptr<platform::ui::ScriptedUi> ui = std::make_shared<platform::ui::ScriptedUi>();
  DialogScript dialogs;
  std::unique_ptr<TCfgApp> app;
  TCfgNotebook* notebook = nullptr;

  void SetUp() override {
    // The scripted UI must be installed before the application starts, so every dialog or help
    // call it makes is recorded instead of shown.
    platform::ui::Install(ui);
    // The directory is converted to code page 1252 before it is stored, as the engine's registry
    // values are read in that encoding.
    SetEngineValue("DLLPATH", platform::Utf8ToCp1252(BinDir().string()));
    app = std::make_unique<TCfgApp>();
    ASSERT_TRUE(app->InitInstance());
    // The configuration: the engine's defaults and a few large nodes.
    std::string file = platform::Utf8ToCp1252((platform::SystemDir() / "ORBEX.CFG").string());
    uint32_t h = 0;
    ASSERT_EQ(Engine().OpenConfigFile(platform::AnsiToOem(file).c_str(), 1, &h), 0);
    std::vector<std::pair<std::string, std::string>> sixty;
    // Values "1" to "60" under names "PARAM 1" to "PARAM 60". Sixty is more than the fifty rows
    // the drivers page shows.
    for (int i = 1; i <= 60; ++i) sixty.emplace_back("PARAM " + std::to_string(i), std::to_string(i));
    AddNode(h, "\\DRIVERS\\WIDE\\INIT", sixty);
    // Twelve nodes, NODE101 to NODE112, under the BIG alias. The aliases page is expected to show
    // only the first ten.
    for (int i = 1; i <= 12; ++i)
      AddNode(h, "\\DATABASES\\BIG\\NODE" + std::to_string(100 + i), {{"P", std::to_string(i)}});
    AddNode(h, "\\DATABASES\\MYDATA\\DB INFO", {{"TYPE", "STANDARD"}, {"PATH", "C:\\DATA"}});
    ASSERT_EQ(Engine().CloseConfigFile(&h, 1, 0, 1), 0);
    // The main window is built after the file is closed, so its pages read the nodes added above.
    app->InitMainWindow();
    ASSERT_TRUE(app->Loaded());
    notebook = app->MainWindow()->Client()->Notebook();
  }
  void TearDown() override {
    // The application is destroyed before the checks, so any dialog raised during shutdown is
    // counted as well. The front() calls only run when an expectation fails, that is, when the
    // list is not empty.
    app.reset();
    EXPECT_TRUE(ui->unexpected.empty()) << ui->unexpected.front();
    EXPECT_TRUE(dialogs.unexpected.empty()) << dialogs.unexpected.front();
  }

  // Linear search by the page's object name; returns nullptr when no page has it.
  TPanel* Page(const char* className) {
    for (int i = 0; i < notebook->PageCount(); ++i)
      if (notebook->Page(i)->objectName() == className) return notebook->Page(i);
    return nullptr;
  }
  // Returns the first row with that name and, if asked, its index. Returns nullptr and leaves
  // index untouched when there is none. The cast relies on the pages' rows being TCfgProp.
  TCfgProp* RowNamed(TPanel* page, const std::string& name, int* index = nullptr) {
    PropertiesWindow* list = page->Properties();
    for (int i = 0; i < list->RowCount(); ++i)
      if (list->Row(i)->name() == name) {
        if (index) *index = i;
        return static_cast<TCfgProp*>(list->Row(i));
      }
    return nullptr;
  }
  void Choose(TListPanel* page, const char* item) {
    // Exact, whole-text match. A missing item fails the test fatally, and the helper returns
    // before changing the selection.
    auto found = page->List()->findItems(item, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << item;
    page->List()->setCurrentItem(found.front());
  }
  // Opens the editor of a row of a page, on its page.
  TPropEdit* Edit(TPanel* page, const std::string& name) {
    // The system page is brought up by id 1075 and every other page by 1073, so the editor being
    // opened is on the visible page.
    notebook->SelectPage(page->objectName() == "TSystemPanel" ? 1075 : 1073);
    int index = -1;
    // Non-fatal. If the row is missing, index stays -1 and that is what gets selected.
    EXPECT_NE(RowNamed(page, name, &index), nullptr) << name;
    page->Properties()->SelectRow(index);
    return page->Properties()->Row(index)->editor();
  }
  // Reads the stored value through GetEntryValue; its status result is ignored.
  std::string Entry(const std::string& path, const std::string& name) {
    std::string value;
    GetEntryValue(path, name, value);
    return value;
  }
};

TEST_F(Pages, TabsRunDriversToNumberWithDriversSelectedAtStart) {
  std::vector<std::string> tabs;
  // Tab texts in display order, compared as plain strings.
  for (int i = 0; i < notebook->Tabs()->count(); ++i) tabs.push_back(notebook->Tabs()->tabText(i).toStdString());
  EXPECT_EQ(tabs, (std::vector<std::string>{"Drivers", "Aliases", "System", "Date", "Time", "Number"}));
  EXPECT_EQ(notebook->CurrentIndex(), 0);
  EXPECT_EQ(notebook->CurrentPage()->objectName(), "TDriverPanel");
  EXPECT_TRUE(notebook->CurrentPage()->isVisible());
  // Tabs sit on the south side, and their bottom edge must meet the notebook's bottom edge.
  EXPECT_EQ(notebook->Tabs()->shape(), QTabBar::RoundedSouth);
  EXPECT_EQ(notebook->Tabs()->geometry().bottom(), notebook->rect().bottom());
  // 1081 is the id that selects the Number page; showing it must hide the drivers page.
  notebook->SelectPage(1081);
  EXPECT_EQ(notebook->CurrentPage()->objectName(), "TNumberPanel");
  EXPECT_FALSE(notebook->Page(0)->isVisible());
  auto* drivers = static_cast<TListPanel*>(Page("TDriverPanel"));
  std::vector<std::string> names;
  for (int i = 0; i < drivers->List()->count(); ++i) names.push_back(drivers->List()->item(i)->text().toStdString());
  // WIDE comes last, after the drivers in the engine's defaults, because SetUp added it.
  EXPECT_EQ(names, (std::vector<std::string>{"TESSALY", "DBASE", "ASCIIDRV", "VTXSQL", "WIDE"}));
  EXPECT_EQ(drivers->SelectedName(), "TESSALY");
}

TEST_F(Pages, LanguageDriverChoicesFollowTheNode) {
  size_t all = LanguageDrivers().drivers.size(), dbase = 0;
  // Language drivers whose valueB is 2 are counted as the dBASE ones. The assertions below require
  // some, but not all, of them to be.
  for (const LangDriverInfo& d : LanguageDrivers().drivers) dbase += d.valueB == 2;
  ASSERT_GT(all, dbase);
  ASSERT_GT(dbase, 0u);
  auto* drivers = static_cast<TListPanel*>(Page("TDriverPanel"));
  Choose(drivers, "DBASE");
  TCfgProp* onDbase = RowNamed(drivers, "LANGDRIVER");
  ASSERT_NE(onDbase, nullptr);
  EXPECT_EQ(onDbase->Choices().size(), dbase);
  for (const std::string& c : onDbase->Choices()) EXPECT_EQ(c.rfind("dBASE", 0), 0u) << c;
  // The row shows the driver's description, not its short name.
  EXPECT_EQ(onDbase->value(), "dBASE ENU cp437");  // shown by description
  TCfgProp* onSystem = RowNamed(Page("TSystemPanel"), "LANGDRIVER");
  ASSERT_NE(onSystem, nullptr);
  // On the system page the same parameter offers every language driver, not just the ones for this
  // driver.
  EXPECT_EQ(onSystem->Choices().size(), all);
  TPropEdit* editor = Edit(drivers, "LANGDRIVER");
  ASSERT_NE(editor, nullptr);
  // The editor's drop-down list holds exactly the filtered choices.
  EXPECT_EQ(static_cast<size_t>(editor->Combo()->List()->count()), dbase);
  EXPECT_NE(editor->Combo()->Arrow(), nullptr);
}

TEST_F(Pages, ChoiceRulesByParameterName) {
  auto* drivers = static_cast<TListPanel*>(Page("TDriverPanel"));
  Choose(drivers, "VTXSQL");
  TCfgProp* mode = RowNamed(drivers, "OPEN MODE");
  ASSERT_NE(mode, nullptr);
  // The trailing single space is offered as a third choice.
  EXPECT_EQ(mode->Choices(), (std::vector<std::string>{"READ/WRITE", "READ ONLY", " "}));
  EXPECT_EQ(RowNamed(drivers, "NET PROTOCOL")->Choices().size(), 11u);
  // The drop-down: a chosen item becomes the value and is committed.
  TPropEdit* modeEditor = Edit(drivers, "OPEN MODE");
  ASSERT_NE(modeEditor, nullptr);
  // Alt+Down opens the drop-down, as on a native combo box.
  QTest::keyClick(modeEditor->Combo()->Edit(), Qt::Key_Down, Qt::AltModifier);
  TComboLBox* popup = modeEditor->Combo()->List();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->height(), TNiceComboBox::kDropDownHeight);
  QListWidgetItem* readOnly = popup->item(1);
  // Item 1 is "READ ONLY". Clicking it closes the list and commits the value to the driver's DB
  // OPEN node.
  QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualItemRect(readOnly).center());
  QApplication::processEvents();
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(Entry("\\DRIVERS\\VTXSQL\\DB OPEN", "OPEN MODE"), "READ ONLY");
  EXPECT_TRUE(RowNamed(drivers, "SERVER NAME")->Choices().empty());
  Choose(drivers, "TESSALY");
  TCfgProp* netDir = RowNamed(drivers, "NET DIR");
  ASSERT_NE(netDir, nullptr);
  // A browse row gets a "..." button in place of a drop-down arrow, and offers no choices.
  EXPECT_TRUE(netDir->Browse());
  EXPECT_TRUE(netDir->Choices().empty());
  TPropEdit* editor = Edit(drivers, "NET DIR");
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->DotsButton(), nullptr);
  EXPECT_EQ(editor->Combo()->Arrow(), nullptr);
  // "..." takes the directory of the chosen file as the value.
  ui->files.push_back({true, "/srv/net/TESSALY.NET", 1});
  editor->DotsButton()->click();
  ASSERT_EQ(ui->calls.back().kind, platform::ui::ScriptedUi::Call::kFile);
  EXPECT_EQ(ui->calls.back().file.title, "Tessaly Net File");
  EXPECT_EQ(ui->calls.back().file.defaultExt, "NET");
  QApplication::processEvents();
  EXPECT_EQ(Entry("\\DRIVERS\\TESSALY\\INIT", "NET DIR"), "/srv/net");
  // VTXSQL and WIDE are not offered as default drivers, even though they appear in the drivers
  // list.
  EXPECT_EQ(RowNamed(Page("TSystemPanel"), "DEFAULT DRIVER")->Choices(),
            (std::vector<std::string>{"TESSALY", "DBASE", "ASCIIDRV"}));
}

TEST_F(Pages, ParameterAndNodeLimitsOfTheListPages) {
  auto* drivers = static_cast<TListPanel*>(Page("TDriverPanel"));
  Choose(drivers, "WIDE");
  // The sixty parameters of WIDE are cut to fifty rows, ending at "PARAM 50".
  EXPECT_EQ(drivers->Properties()->RowCount(), 50);
  EXPECT_EQ(drivers->Properties()->Row(49)->name(), "PARAM 50");
  auto* aliases = static_cast<TListPanel*>(Page("TAliasPanel"));
  Choose(aliases, "BIG");
  // Twelve BIG nodes give ten rows; the tenth row is NODE110, the tenth node added.
  ASSERT_EQ(aliases->Properties()->RowCount(), 10);
  EXPECT_EQ(static_cast<TCfgProp*>(aliases->Properties()->Row(9))->path(), "\\DATABASES\\BIG\\NODE110");
}

TEST_F(Pages, TypedTextKeepsTheEditAndRowLimits) {
  TPanel* system = Page("TSystemPanel");
  TPropEdit* editor = Edit(system, "SHAREDMEMLOCATION");
  ASSERT_NE(editor, nullptr);
  QLineEdit* edit = editor->Combo()->Edit();
  edit->clear();
  // Eighty-five characters are typed. The edit keeps eighty of them, and seventy-nine are stored.
  QTest::keyClicks(edit, QString(85, 'a'));
  EXPECT_EQ(edit->text().size(), 80);
  QTest::keyClick(edit, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Entry("\\SYSTEM\\INIT", "SHAREDMEMLOCATION"), std::string(79, 'a'));
  EXPECT_TRUE(IsConfigModified());
}

TEST_F(Pages, ADropDownClosedByLosingTheFocusKeepsTheItemShownAndCommitsItOnce) {
  TPropEdit* editor = Edit(Page("TSystemPanel"), "LOCAL SHARE");
  ASSERT_NE(editor, nullptr);
  // The main window is made active so that a click outside the popup really moves the focus.
  app->MainWindow()->activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(Entry("\\SYSTEM\\INIT", "LOCAL SHARE"), "FALSE");
  TComboLBox* popup = editor->Combo()->List();
  std::vector<int> told;
  // Records every code the popup sends, so the test can check that closing it sends exactly one.
  QObject::connect(popup, &TComboLBox::Notify, [&](int code) { told.push_back(code); });
  QLineEdit* edit = editor->Combo()->Edit();
  QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(popup->isVisible());
  // Up moves from FALSE to TRUE, and the edit shows the new item before anything is committed.
  QTest::keyClick(popup, Qt::Key_Up);
  EXPECT_EQ(edit->text(), "TRUE");
  // A click outside the list takes the focus from it.
  // (through the window system, as a user's click comes).
  QTest::mouseClick(app->MainWindow()->windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
  QApplication::processEvents();
  EXPECT_FALSE(popup->isVisible());
  // The focus loss sends code 10 once. The value is committed once and marks the configuration
  // modified.
  EXPECT_EQ(told, std::vector<int>{10});
  EXPECT_EQ(edit->text(), "TRUE");
  EXPECT_EQ(Entry("\\SYSTEM\\INIT", "LOCAL SHARE"), "TRUE");
  EXPECT_TRUE(IsConfigModified());
  // Queues a press of button 2 on the INIWARN_DLG dialog that saving raises. Command 24333 then
  // writes the file, which must contain the new value.
  dialogs.Press("INIWARN_DLG", 2);
  app->MainWindow()->Command(24333)->trigger();
  EXPECT_NE(TempRoot::ReadFile(platform::SystemDir() / "ORBEX.CFG").find("LOCAL SHARE=TRUE"), std::string::npos);
}

TEST_F(Pages, TheEditorsArrowAndDotsButtonsAreDrawnInTheSystemsButtonColours) {
  const QPalette colours = ButtonColours(kNewFace, kNewShadow);
  auto* drivers = static_cast<TListPanel*>(Page("TDriverPanel"));
  // The palettes go on the property lists before the editors are opened, so the buttons are built
  // with the new colours.
  drivers->Properties()->setPalette(colours);
  Page("TSystemPanel")->Properties()->setPalette(colours);
  Choose(drivers, "TESSALY");
  TPropEdit* netDir = Edit(drivers, "NET DIR");
  ASSERT_NE(netDir, nullptr);
  ASSERT_NE(netDir->DotsButton(), nullptr);
  // The bitmap holds two 16-by-16 images side by side, and the button is one image wide.
  EXPECT_EQ(netDir->DotsButton()->width(), 16);  // one image of the bitmap
  QApplication::processEvents();
  app->MainWindow()->grab().save(QString::fromStdString(testing_support::ShotPath("vtxcfg32-buttons-dots-page.png")));
  TPropEdit* share = Edit(Page("TSystemPanel"), "LOCAL SHARE");
  ASSERT_NE(share, nullptr);
  ASSERT_NE(share->Combo()->Arrow(), nullptr);
  QApplication::processEvents();
  struct Shot {
    QAbstractButton* button;
    const char* name;
  } shots[] = {{netDir->DotsButton(), "dots"}, {share->Combo()->Arrow(), "arrow"}};
  for (const Shot& s : shots) {
    // Each button is grabbed raised and pressed. Both pictures must hold the new face and shadow
    // colours and none of the classic ones.
    for (bool down : {false, true}) {
      s.button->setDown(down);
      const QImage picture = s.button->grab().toImage();
      const std::string name = std::string("vtxcfg32-button-") + s.name + (down ? "-pressed" : "") + ".png";
      picture.save(QString::fromStdString(testing_support::ShotPath(name)));
      std::map<QRgb, int> colours = Colours(picture);
      EXPECT_GT(colours[kNewFace], 0) << name;
      EXPECT_GT(colours[kNewShadow], 0) << name;
      EXPECT_EQ(colours.count(kBitmapFace), 0u) << name;
      EXPECT_EQ(colours.count(kBitmapShadow), 0u) << name;
    }
    // Restores the raised state, so the next grab of the main window shows the buttons as they
    // normally look.
    s.button->setDown(false);
  }
  QPixmap page = app->MainWindow()->grab();
  page.save(QString::fromStdString(testing_support::ShotPath("vtxcfg32-buttons-recoloured.png")));
}

TEST_F(Pages, EscapeCommitsTheTextShownAndMarksTheConfigurationModified) {
  TPropEdit* editor = Edit(Page("TSystemPanel"), "MAXFILEHANDLES");
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(IsConfigModified());
  QLineEdit* edit = editor->Combo()->Edit();
  edit->selectAll();
  QTest::keyClicks(edit, "64");
  // Escape commits the typed text instead of restoring the old value, and keeps it selected.
  QTest::keyClick(edit, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(Entry("\\SYSTEM\\INIT", "MAXFILEHANDLES"), "64");
  EXPECT_TRUE(IsConfigModified());
  EXPECT_EQ(edit->selectedText(), "64");
}

TEST_F(Pages, APasteChangesTheValueLikeTyping) {
  TPropEdit* editor = Edit(Page("TSystemPanel"), "MEMSIZE");
  ASSERT_NE(editor, nullptr);
  QApplication::clipboard()->setText("32");
  editor->Combo()->Edit()->selectAll();
  // A paste from the clipboard counts as a change, just as typed text does.
  editor->Combo()->Edit()->paste();
  int index = -1;
  RowNamed(Page("TSystemPanel"), "MEMSIZE", &index);
  // Selecting the next row moves the editor away, which commits the pasted value.
  Page("TSystemPanel")->Properties()->SelectRow(index + 1);  // leaving the row commits it
  EXPECT_EQ(Entry("\\SYSTEM\\INIT", "MEMSIZE"), "32");
}

TEST_F(Pages, ACommitForARowThatNoLongerExistsIsDropped) {
  TPanel* system = Page("TSystemPanel");
  TPropEdit* editor = Edit(system, "MINBUFSIZE");
  ASSERT_NE(editor, nullptr);
  editor->Combo()->Edit()->selectAll();
  QTest::keyClicks(editor->Combo()->Edit(), "99");
  QTest::keyClick(editor->Combo()->Edit(), Qt::Key_Return);  // the commit is queued
  // Refill rebuilds the rows while the commit is still queued. When it runs, it finds no row and
  // is dropped, so the old value 128 stays and nothing is marked modified.
  system->Refill(true);                                       // and the rows are rebuilt first
  QApplication::processEvents();
  EXPECT_EQ(Entry("\\SYSTEM\\INIT", "MINBUFSIZE"), "128");
  EXPECT_FALSE(IsConfigModified());
}

TEST_F(Pages, UpAndDownMoveBetweenRowsButNotPastTheEnds) {
  TPanel* date = Page("TDatePanel");
  // 1076 selects the Date page.
  notebook->SelectPage(1076);
  PropertiesWindow* list = date->Properties();
  ASSERT_GE(list->RowCount(), 2);
  list->SelectRow(0);
  // Up on the first row keeps it selected, and Down moves to row 1.
  QTest::keyClick(list->Row(0)->editor()->Combo()->Edit(), Qt::Key_Up);
  QApplication::processEvents();
  EXPECT_EQ(list->Selected(), 0);
  QTest::keyClick(list->Row(0)->editor()->Combo()->Edit(), Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(list->Selected(), 1);
  int last = list->RowCount() - 1;
  list->SelectRow(last);
  // Down on the last row keeps the selection at the last row.
  QTest::keyClick(list->Row(last)->editor()->Combo()->Edit(), Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(list->Selected(), last);
  // Only the selected row has an editor, so row 0's was removed when the selection moved.
  EXPECT_EQ(list->Row(0)->editor(), nullptr);
}

TEST_F(Pages, F1OnTheFixedPagesAsksForTheirHelpContexts) {
  struct Case {
    int tab;
    uint32_t context;
  } cases[] = {{1075, 10}, {1076, 11}, {1080, 12}, {1081, 13}};
  for (const Case& c : cases) {
    notebook->SelectPage(c.tab);
    // Cleared so that exactly the one help call made by F1 is counted.
    ui->calls.clear();
    QTest::keyClick(notebook->CurrentPage(), Qt::Key_F1);
    ASSERT_EQ(ui->calls.size(), 1u) << c.tab;
    EXPECT_EQ(ui->calls[0].kind, platform::ui::ScriptedUi::Call::kHelp);
    EXPECT_EQ(ui->calls[0].help.file, "VTXCFG32.HLP");
    EXPECT_EQ(ui->calls[0].help.command, platform::ui::HelpCommand::Context);
    EXPECT_EQ(ui->calls[0].help.context, c.context) << c.tab;
  }
  struct ListCase {
    const char* page;
    const char* item;
    const char* file;
    uint32_t context;
  } lists[] = {{"TDriverPanel", "DBASE", "VTXCFG32.HLP", 15},
               {"TDriverPanel", "VTXSQL", "CNDGEN32.HLP", 102},
               {"TAliasPanel", "MYDATA", "VTXCFG32.HLP", 22}};
  for (const ListCase& c : lists) {
    auto* page = static_cast<TListPanel*>(Page(c.page));
    Choose(page, c.item);
    ui->calls.clear();
    page->ShowHelp();
    ASSERT_EQ(ui->calls.size(), 1u) << c.item;
    EXPECT_EQ(ui->calls[0].help.file, c.file) << c.item;
    EXPECT_EQ(ui->calls[0].help.context, c.context) << c.item;
  }
}

TEST_F(Pages, EveryPageRendersToAPicture) {
  const char* names[] = {"drivers", "aliases", "system", "date", "time", "number"};
  auto* drivers = static_cast<TListPanel*>(Page("TDriverPanel"));
  Choose(drivers, "WIDE");
  for (int i = 0; i < notebook->PageCount(); ++i) {
    // TabIds is indexed in tab order, which matches the order of names.
    notebook->SelectPage(TCfgNotebook::TabIds()[static_cast<size_t>(i)]);
    TPanel* page = notebook->CurrentPage();
    // Selecting the first row opens its editor, so the picture shows an edited row.
    if (page->Properties()->RowCount() > 0) page->Properties()->SelectRow(0);
    QApplication::processEvents();
    QPixmap shot = app->MainWindow()->grab();
    fs::path png = testing_support::ShotPath("vtxcfg32-page-" + std::string(names[i]) + ".png");
    EXPECT_TRUE(shot.save(QString::fromStdString(png.string()))) << png;
    EXPECT_GT(page->Properties()->RowCount(), 0) << names[i];
  }

  // The drivers page of WIDE: its second row shows "PARAM 2" and "2" where
  // the row stands, below the shadow line that starts it.
  notebook->SelectPage(TCfgNotebook::TabIds()[0]);
  PropertiesWindow* list = Page("TDriverPanel")->Properties();
  list->SelectRow(0);
  QApplication::processEvents();
  const QImage shot = app->MainWindow()->grab().toImage();
  ASSERT_GE(list->RowCount(), 2);
  const TProp* row = list->Row(1);
  ASSERT_EQ(row->name(), "PARAM 2");
  const QPoint origin = list->mapTo(app->MainWindow(), QPoint(0, 0));
  const QRect r = row->rowRect().translated(origin);
  const int split = row->split() + origin.x();
  const QColor face = list->palette().color(QPalette::Button);
  const QColor shadow = list->palette().color(QPalette::Dark);
  // The row's top line is drawn in the Dark colour at both its left and right ends.
  EXPECT_EQ(shot.pixelColor(r.left() + 2, r.top()).rgb(), shadow.rgb());
  EXPECT_EQ(shot.pixelColor(r.right() - 2, r.top()).rgb(), shadow.rgb());
  // The columns of ink (pixels far from the face colour) between two x.
  auto inkSpan = [&](int from, int to) {
    int first = -1, last = -1;
    for (int x = from; x < to; ++x)
      for (int y = r.top() + 1; y <= r.bottom(); ++y) {
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(qGray(c.rgb()) - qGray(face.rgb())) > 60) {
          if (first < 0) first = x;
          last = x;
          break;
        }
      }
    return std::pair{first, last};
  };
  const QFontMetrics fm(list->font());
  const auto [nameFrom, nameTo] = inkSpan(r.left() + 1, split - 1);
  // The name is expected about 5 pixels in from the row's left edge, and to end one text width
  // later, within 2 and 3 pixels.
  EXPECT_NEAR(nameFrom, r.left() + 5, 2);
  EXPECT_NEAR(nameTo, r.left() + 5 + fm.horizontalAdvance("PARAM 2"), 3);
  const auto [valueFrom, valueTo] = inkSpan(split + 2, r.right());
  // The value is expected to start 2 pixels right of the split.
  EXPECT_NEAR(valueFrom, split + 2, 2);
  EXPECT_NEAR(valueTo, split + 2 + fm.horizontalAdvance("2"), 3);
}

TEST(ButtonBitmaps, TheArrowAndDotsTakeTheSystemsButtonColoursWhereTheyHadTheClassicOnes) {
  for (const char* resource : {"COMBO_ARROW", "DOTS_BUTTON"}) {
    SCOPED_TRACE(resource);
    // The same bitmap is loaded twice: once with the classic colours, which leaves it as stored,
    // and once with the new ones.
    const QImage classic = TButtonBitmap(resource, ButtonColours(kBitmapFace, kBitmapShadow)).Image();
    const QImage recoloured = TButtonBitmap(resource, ButtonColours(kNewFace, kNewShadow)).Image();
    // Eight times the size, to be looked at.
    recoloured.scaled(recoloured.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QString::fromStdString(testing_support::ShotPath("vtxcfg32-bitmap-" + std::string(resource) + ".png")));
    // Both resources are 32 by 16: the raised and the pressed image side by side.
    ASSERT_EQ(classic.size(), QSize(32, 16));  // up and pressed, side by side
    ASSERT_EQ(recoloured.size(), classic.size());
    std::map<QRgb, int> before = Colours(classic);
    ASSERT_GT(before[kBitmapFace], 0);
    ASSERT_GT(before[kBitmapShadow], 0);
    for (int y = 0; y < classic.height(); ++y)
      for (int x = 0; x < classic.width(); ++x) {
        const QRgb was = classic.pixel(x, y) | 0xFF000000u, is = recoloured.pixel(x, y) | 0xFF000000u;
        // Pixel by pixel, the classic face becomes the new face, the classic shadow becomes the
        // new shadow, and every other colour stays as it was.
        const QRgb want = was == kBitmapFace ? kNewFace : was == kBitmapShadow ? kNewShadow : was;
        ASSERT_EQ(is, want) << x << "," << y;
      }
    // The up and the pressed image differ.
    EXPECT_NE(classic.copy(0, 0, 16, 16), classic.copy(16, 0, 16, 16));
  }
  // Loading a resource that does not exist throws std::runtime_error with the text "bitmap".
  try {
    TButtonBitmap missing("NO_SUCH_BITMAP", QPalette());
    ADD_FAILURE() << "a missing bitmap was loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "bitmap");
  }
}

TEST(ButtonBitmaps, TransparentBltKeepsTheDestinationOrPaintsTheBrushWhereTheSourceIsTransparent) {
  constexpr QRgb kGreen = 0xFF00A000, kMagenta = 0xFFFF00FF, kRed = 0xFFC00000, kBlue = 0xFF0000C0;
  // A 4-by-2 blue source with magenta, the transparent colour, at (1,0) and (3,1).
  QImage src(4, 2, QImage::Format_RGB32);
  src.fill(kBlue);
  src.setPixel(1, 0, kMagenta);
  src.setPixel(3, 1, kMagenta);
  const QBrush red{QColor::fromRgb(kRed)};
  for (const QBrush* brush : std::vector<const QBrush*>{nullptr, &red}) {
    QImage dest(6, 4, QImage::Format_RGB32);
    dest.fill(kGreen);
    {
      QPainter p(&dest);
      // The source's right three columns at (2, 1).
      TransparentBlt(p, 2, 1, src, 1, 0, 3, 2, kMagenta, brush);
    }
    // With no brush a hole keeps the green destination; with the red brush it is painted red.
    const QRgb hole = brush ? kRed : kGreen;
    const std::vector<std::vector<QRgb>> want = {
        {kGreen, kGreen, kGreen, kGreen, kGreen, kGreen},
        {kGreen, kGreen, hole, kBlue, kBlue, kGreen},
        {kGreen, kGreen, kBlue, kBlue, hole, kGreen},
        {kGreen, kGreen, kGreen, kGreen, kGreen, kGreen},
    };
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(dest.pixel(x, y), want[y][x]) << x << "," << y << (brush ? " brush" : "");
  }
}

TEST(PropertyList, TenRowsNeedNoScrollBarAndElevenGiveTheRangeZeroToOne) {
  for (int rows : {10, 11, 25}) {
    PropertiesWindow list;
    // ListHeight is the height that shows ten rows.
    list.resize(300, list.ListHeight());
    list.show();
    for (int i = 0; i < rows; ++i) list.AddRow(std::make_unique<TProp>("ROW " + std::to_string(i), nullptr, ""));
    list.SetupRows();
    if (rows <= 10) {
      EXPECT_TRUE(list.ScrollBar()->isHidden()) << rows;
      continue;
    }
    EXPECT_FALSE(list.ScrollBar()->isHidden()) << rows;
    EXPECT_EQ(list.ScrollBar()->minimum(), 0);
    // The scroll range is the number of rows past ten: 11 rows give 0 to 1, and 25 give 0 to 15.
    EXPECT_EQ(list.ScrollBar()->maximum(), rows - 10);
    // Selecting below the ten visible rows scrolls them; a scroll deselects.
    list.SelectRow(10);
    // Selecting row 10, below the ten visible rows, scrolls down by one.
    EXPECT_EQ(list.FirstVisible(), 1);
    EXPECT_EQ(list.Selected(), 10);
    // Moving the scroll bar clears the selection.
    list.ScrollBar()->setValue(0);
    EXPECT_EQ(list.Selected(), -1);
    EXPECT_EQ(list.FirstVisible(), 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless the environment already names one, so the tests run without
  // a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication is built before gtest reads the arguments and must outlive every test, since
  // the tests create widgets.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
