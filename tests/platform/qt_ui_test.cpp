/*
 * Tests the Qt implementation of the platform UI layer on the offscreen platform: busy cursor
 * nesting, how Escape and the close button answer message boxes, how filter strings become file
 * dialog name filters, how help requests map to installed HTML pages, and which window owns a box
 * and which icon it shows. Each test builds its own QApplication, installs the Qt UI and ends with
 * Install(nullptr). The calls under test block in a modal dialog, so each test first starts a 5 ms
 * QTimer whose callback finds the visible top-level dialog and acts on it from inside the dialog's
 * own event loop.
 */
#include "qt_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QDesktopServices>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "temp_root.h"

// Stands for the desktop's handler of file addresses: notes what it is asked
// to open, so no browser starts.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  // Every URL handed to the handler, in the order received; the help test clears it before each
  // case.
  QList<QUrl> urls;
 public slots:
  // Must be a slot named exactly "open", because QDesktopServices::setUrlHandler is given this
  // method by name.
  void open(const QUrl& url) { urls << url; }
};

namespace {

// QApplication keeps a reference to argc and to argv, so both live at namespace scope and outlive
// every application object built from them; argv ends with a null entry.
int argc = 1;
char arg0[] = "qt_ui_test";
char* argv[] = {arg0, nullptr};

TEST(QtUi, BusyCursorNestsAndHelpWithoutAFileIsRefused) {
  // The test environment is meant to give this; be safe when it does not.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Only one QApplication may exist at a time; each test's one is destroyed when the test returns.
  QApplication app(argc, argv);
  testing_support::TempRoot root;
  platform::ui::InstallQtUi();
  {
    // The outer guard is still alive after the inner one is destroyed, so the cursor checks below
    // tell stacked guards apart from an inner guard that clears the override.
    platform::ui::BusyCursor outer;
    {
      platform::ui::BusyCursor inner;
      ASSERT_NE(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Still set once the inner guard is gone: the outer guard's cursor remains.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
  }
  // Null only after both guards are gone.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // No HTML help beside the program: the request is not accepted.
  EXPECT_EQ(platform::ui::Current().Help({"KELDRO.HLP", platform::ui::HelpCommand::Keyword, "Search Window", 0}),
            platform::ui::HelpResult::Missing);
  // Runs before the application is destroyed at the end of the test.
  platform::ui::Install(nullptr);
}

TEST(QtUi, EscapeAndTheCloseButtonAnswerCancelNoOrOkAndAreIgnoredWhereThereIsNeither) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing_support::TempRoot root;
  platform::ui::InstallQtUi();
  using platform::ui::Answer;
  using platform::ui::Buttons;
  // Escape is pressed (or the close button used) once; a box still open
  // afterwards is closed with its last button. The first button is the
  // default every time, so an answer of the default proves nothing: Yes/No
  // must answer No.
  const struct {
    // The button set whose Escape or close handling is under test.
    Buttons buttons;
    // True uses QWidget::close, false sends an Escape key press.
    bool viaClose;
    // Clicked only if the box survives the first step, so a case that should close can never pass
    // by accident: for YesNo it is Yes while No is expected.
    QMessageBox::StandardButton last;
    Answer want;
    // AbortRetryIgnore has neither Cancel nor No, so Escape and close must leave that box open.
    bool stillOpen;
  } cases[] = {
      {Buttons::Ok, false, QMessageBox::Ok, Answer::Ok, false},
      {Buttons::OkCancel, false, QMessageBox::Cancel, Answer::Cancel, false},
      {Buttons::YesNoCancel, false, QMessageBox::Cancel, Answer::Cancel, false},
      {Buttons::RetryCancel, false, QMessageBox::Cancel, Answer::Cancel, false},
      {Buttons::YesNo, false, QMessageBox::Yes, Answer::No, false},
      {Buttons::YesNo, true, QMessageBox::Yes, Answer::No, false},
      {Buttons::YesNoCancel, true, QMessageBox::Yes, Answer::Cancel, false},
      {Buttons::AbortRetryIgnore, false, QMessageBox::Ignore, Answer::Ignore, true},
      {Buttons::AbortRetryIgnore, true, QMessageBox::Ignore, Answer::Ignore, true},
  };
  for (const auto& c : cases) {
    bool stillOpen = false;
    // 0 waits for a box and sends Escape or close; 1 records whether a box is still visible and,
    // if so, clicks the case's last button; 2 does nothing while the timer keeps firing.
    int step = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      QMessageBox* open = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) open = b;
      if (step == 0 && open) {
        if (c.viaClose) {
          open->close();
        } else {
          QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          // sendEvent delivers the key press synchronously to the box.
          QApplication::sendEvent(open, &press);
        }
        step = 1;
      } else if (step == 1) {
        stillOpen = open != nullptr;
        // When Escape or close already ended the box, open is null here and nothing is clicked.
        if (open) open->button(c.last)->click();
        step = 2;
      }
    });
    // Started before MessageBox blocks; the box's nested event loop is what fires the timer.
    driver.start(5);
    platform::ui::MessageBoxRequest request;
    request.text = "Delete the record?";
    request.caption = "Stashwell Inventory 95";
    request.buttons = c.buttons;
    // Returns only once the box has closed, by Escape, close or the click.
    Answer got = platform::ui::Current().MessageBox(request);
    EXPECT_EQ(got, c.want) << static_cast<int>(c.buttons) << (c.viaClose ? " closed" : " escaped");
    EXPECT_EQ(stillOpen, c.stillOpen) << static_cast<int>(c.buttons) << (c.viaClose ? " closed" : " escaped");
  }
  platform::ui::Install(nullptr);
}

TEST(QtUi, FilterListEndsAtTheFirstEmptyDescriptionAndNamesEachPatternOnce) {
  // Windows reads a filter list up to its first empty entry, so the "||"
  // that closes many filter strings adds no filter of its own.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing_support::TempRoot root;
  platform::ui::InstallQtUi();
  const struct {
    const char* filter;
    // The dialog's nameFilters(): the first case's trailing "||" adds none, "*.*" shows as "*",
    // blanks beside "|" and doubled blanks go, and a description without its pattern gets "
    // (pattern)" added.
    QStringList want;
  } cases[] = {
      {"Database Files (*.DBF)|*.DBF||", {"Database Files (*.DBF)"}},
      {"Text (*.TXT)|*.TXT|All files|*.*||ignored|*.X", {"Text (*.TXT)", "All files (*)"}},
      {"DBase Files (*.DBF) | *.DBF", {"DBase Files (*.DBF)"}},
      {"Text Files (*.TXT)|*.TXT", {"Text Files (*.TXT)"}},
      {"DBase  (*.DBF)|*.DBF", {"DBase (*.DBF)"}},
      // A description that names other patterns than it matches keeps them.
      {"Text (*.TXT)|*.TXT;*.CSV", {"Text (*.TXT) (*.TXT *.CSV)"}},
      {"Lists|*.LST", {"Lists (*.LST)"}},
  };
  for (const auto& c : cases) {
    QStringList seen;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
          seen = d->nameFilters();
          // Rejecting ends the dialog, so FileDialog returns not accepted and the comparison below
          // sees what was shown.
          d->reject();
        }
      }
    });
    driver.start(5);
    platform::ui::FileDialogRequest request;
    request.title = "Open Database File";
    request.filter = c.filter;
    // Opens the dialog in the test's temporary directory.
    request.initialDir = root.path().string();
    EXPECT_FALSE(platform::ui::Current().FileDialog(request).accepted);
    EXPECT_EQ(seen, c.want) << c.filter;
  }
  platform::ui::Install(nullptr);
}

TEST(QtUi, HelpOpensTheInstalledPageOfTheKeywordAndTellsAMissingOneFromOneNoProgramOpens) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing_support::TempRoot root;
  // Help pages are looked up under this directory; the test sets it back to empty at the end.
  platform::SetProgramDir(root.programDir());
  platform::ui::InstallQtUi();
  OpenedUrls opened;
  // file URLs reach opened.open instead of any desktop program.
  QDesktopServices::setUrlHandler("file", &opened, "open");
  // Only the contents page and one keyword page exist, so "Export Window" and the VTXCFG32 folder
  // are missing.
  const std::filesystem::path folder = root.programDir() / "KELDRO";
  testing_support::TempRoot::WriteFile(folder / "index.html", "<title>Contents</title>");
  testing_support::TempRoot::WriteFile(folder / "viewer-configuration-look.html", "<title>x</title>");
  using platform::ui::HelpCommand;
  const struct {
    platform::ui::HelpRequest request;
    bool opened;
    // The help file's base name, with any directory dropped, names a folder in the program
    // directory; Contents and Finder use index.html, and a keyword is lower-cased with spaces
    // turned to hyphens, e.g. "Viewer Configuration Look" gives viewer-configuration-look.html.
    std::filesystem::path page;
  } cases[] = {
      {{"KELDRO.HLP", HelpCommand::Contents, "", 0}, true, folder / "index.html"},
      {{(root.programDir() / "KELDRO.HLP").string(), HelpCommand::Keyword, "Viewer Configuration Look", 0}, true,
       folder / "viewer-configuration-look.html"},
      {{"KELDRO.HLP", HelpCommand::Keyword, "Export Window", 0}, false, folder / "export-window.html"},
      {{"VTXCFG32.HLP", HelpCommand::Finder, "", 0}, false, root.programDir() / "VTXCFG32" / "index.html"},
  };
  for (const auto& c : cases) {
    opened.urls.clear();
    // HelpPage gives the path whether or not the page exists.
    EXPECT_EQ(platform::ui::HelpPage(c.request), c.page.string()) << c.request.keyword;
    EXPECT_EQ(platform::ui::Current().Help(c.request),
              c.opened ? platform::ui::HelpResult::Opened : platform::ui::HelpResult::Missing)
        << c.request.keyword;
    if (c.opened) {
      // Exactly one URL, the page as a local file URL.
      EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(c.page.string()))});
    } else {
      EXPECT_TRUE(opened.urls.isEmpty());
    }
  }
  // With the handler gone the offscreen platform has no program to open pages.
  QDesktopServices::unsetUrlHandler("file");
  // Installed, but no program here opens web pages (the offscreen platform
  // has none): not the same as a page that is missing.
  EXPECT_EQ(platform::ui::Current().Help({"KELDRO.HLP", HelpCommand::Contents, "", 0}),
            platform::ui::HelpResult::NotOpened);
  platform::ui::Install(nullptr);
  // Program directory back to empty for later tests.
  platform::SetProgramDir({});
}

TEST(QtUi, BoxesBelongToTheActiveWindowAndShowTheIconOfTheirCaption) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing_support::TempRoot root;
  platform::ui::InstallQtUi();
  QMainWindow main;
  main.setWindowTitle("Stashwell Inventory 95");
  main.show();
  // A child of the main window; shown or hidden per case to decide which window is active.
  QDialog window(&main);
  window.setWindowTitle("Export");
  window.setWindowModality(Qt::ApplicationModal);
  using platform::ui::Icon;
  const struct {
    const char* caption;
    Icon icon;
    bool overWindow;  // shown while the export window is up
    QMessageBox::Icon want;
  } cases[] = {
      {"Error", Icon::None, false, QMessageBox::Critical},
      {"Warning", Icon::None, true, QMessageBox::Warning},
      {"Confirm", Icon::None, false, QMessageBox::Question},
      {"Notice", Icon::None, true, QMessageBox::Information},
      {"Ok", Icon::None, false, QMessageBox::Information},
      {"Export", Icon::None, true, QMessageBox::Information},
      // The icon the caller names wins over the caption's.
      {"Error", Icon::Warning, false, QMessageBox::Warning},
      {"Warning", Icon::Question, true, QMessageBox::Question},
  };
  for (const auto& c : cases) {
    if (c.overWindow) window.show();
    else window.hide();
    // Lets the show or hide take effect before the box chooses its owner.
    QApplication::processEvents();
    QMessageBox* seen = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;
    Qt::WindowFlags flags;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && !seen) {
          seen = b;
          icon = b->icon();
          owner = b->parentWidget();
          flags = b->windowFlags();
          // The request leaves buttons at their default, and this test needs that default to
          // include Ok.
          b->button(QMessageBox::Ok)->click();
        }
    });
    driver.start(5);
    platform::ui::MessageBoxRequest request;
    request.text = "Export Complete.";
    request.caption = c.caption;
    request.icon = c.icon;
    platform::ui::Current().MessageBox(request);
    ASSERT_NE(seen, nullptr) << c.caption;
    EXPECT_EQ(icon, c.want) << c.caption;
    // Owned by the export window while it is up, otherwise by the main window.
    EXPECT_EQ(owner, c.overWindow ? static_cast<QWidget*>(&window) : static_cast<QWidget*>(&main)) << c.caption;
    // No minimize or maximize hints on any box.
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << c.caption;
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << c.caption;
  }
  platform::ui::Install(nullptr);
}

}  // namespace

#include "qt_ui_test.moc"
