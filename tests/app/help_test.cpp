// Help as a user meets it: the pages installed for the contents and for each
// window's keyword, and every window's Help saying so when its page is
// missing instead of doing nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "qt_ui.h"
#include "tmain.h"
#include "tmyedit.h"
#include "tmyimport.h"
#include "window_test.h"

// Stands for the desktop's handler of file addresses: notes what it is asked
// to open, so no browser starts.
class OpenedPages : public QObject {
  Q_OBJECT
 public:
  // Every address passed to open, in the order of the calls.
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

namespace keldro {
namespace {

namespace fs = std::filesystem;
using platform::ui::FileDialogResult;
using testing_support::TempRoot;

// The pages as they are installed beside the program.
const fs::path kHelpSource = STASHWELL_HELP_SOURCE;

// Keyword and page name of every window's help, as the user reaches them.
const struct {
  const char* keyword;
  const char* page;
} kPages[] = {
    {"Input Window", "input-window.html"},
    {"Search Window", "search-window.html"},
    {"Export Window", "export-window.html"},
    {"Import Window", "import-window.html"},
    {"Viewer Configuration Title", "viewer-configuration-title.html"},
    {"Viewer Configuration Look", "viewer-configuration-look.html"},
    {"Viewer Configuration Show", "viewer-configuration-show.html"},
    {"Viewer Configuration Widths", "viewer-configuration-widths.html"},
    {"Viewer Configuration Order", "viewer-configuration-order.html"},
    {"Viewer Configuration Names", "viewer-configuration-names.html"},
    {"Backup and Restore", "backup-and-restore.html"},
    {"Report Window", "report-window.html"},
    {"User Defined Reports", "user-defined-reports.html"},
};

// Checks the installed pages themselves, with no window started.
TEST(HelpPages, EveryKeywordHasAPageTitledByItAndTheContentsLinkThemAll) {
  const std::string index = TempRoot::ReadFile(kHelpSource / "index.html");
  for (const auto& p : kPages) {
    const std::string page = TempRoot::ReadFile(kHelpSource / p.page);
    ASSERT_FALSE(page.empty()) << p.page;
    // Each page's title and heading are its keyword exactly, and the page is declared as UTF-8.
    EXPECT_NE(page.find("<title>" + std::string(p.keyword) + "</title>"), std::string::npos) << p.page;
    EXPECT_NE(page.find("<h1>" + std::string(p.keyword) + "</h1>"), std::string::npos) << p.page;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos) << p.page;
    // The contents page links every keyword's page.
    EXPECT_NE(index.find("href=\"" + std::string(p.page) + "\""), std::string::npos) << p.page;
  }
  // Every link of every page leads to a page that is there.
  const std::regex link("href=\"([^\"#]+)\"");
  // Every file of the folder is scanned, index.html among them.
  for (const auto& entry : fs::directory_iterator(kHelpSource)) {
    const std::string text = TempRoot::ReadFile(entry.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it)
      EXPECT_TRUE(fs::exists(kHelpSource / (*it)[1].str())) << entry.path() << " -> " << (*it)[1].str();
  }
}

class HelpTest : public WindowTest {
 protected:
  // The window goes before the base fixture tears down.
  void TearDown() override {
    main.reset();
    WindowTest::TearDown();
  }
  void Start() {
    // Tips are turned off so no tip window is left open over the main window at start.
    const fs::path ini = platform::WindowsDir() / "KELDRO.INI";
    TempRoot::WriteFile(ini, "[Misc]\r\nShow Tips=No\r\n");
    main = std::make_unique<TMain>(TMain::StartOptions{{"keldro"}, QSize(1280, 1024)});
    ASSERT_FALSE(main->Terminated());
    main->show();
    QApplication::processEvents();
  }
  // Null when no modal window is open or the open one is not a QDialog.
  static QDialog* Shown() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }
  // Presses the button with this object name in the open modal window; a failed ASSERT returns
  // only from this helper.
  static void Click(const char* name) {
    QDialog* w = Shown();
    ASSERT_NE(w, nullptr);
    auto* button = w->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << w->objectName().toStdString() << " " << name;
    button->click();
  }
  std::unique_ptr<TMain> main;
};

TEST_F(HelpTest, EveryWindowSaysSoWhenItsPageIsNotInstalled) {
  Start();
  // Every help request is answered as if its page were missing.
  ui->helpResult = platform::ui::HelpResult::Missing;
  // The program looks for its pages in the KELDRO folder beside it; the expected messages name
  // files there.
  const fs::path folder = root.programDir() / "KELDRO";
  const std::string importFile = (root.path() / "ITEMS.TXT").string();
  // A one-line delimited file, so the import window can be reached through its File button.
  TempRoot::WriteFile(importFile, "\"Hammer\",\"Acme\"\r\n");
  // Each way opens its window, presses its Help and closes it again; the
  // contents are the main window's own.
  struct Way {
    const char* keyword;
    std::function<void()> help;
  };
  const auto helpButton = [] { Click("HelpButton"); };
  // Builds a step that opens the window through the action, runs inside while it is shown, then
  // rejects whatever dialog is still open so the next way starts from the main window.
  const auto within = [this](QAction* action, std::function<void()> inside) {
    return [this, action, inside] {
      WhileModal([action] { action->trigger(); },
                 [inside] {
                   inside();
                   if (QDialog* w = Shown()) w->reject();
                 });
    };
  };
  // An empty keyword stands for the contents, reached from the main window with no window opened.
  const std::vector<Way> ways = {
      {"", [this] { main->MenuHelpContents->trigger(); }},
      {"Input Window", [&] { within(main->MenuEdit, [this] { main->RecordEditor().MenuHelp->trigger(); })(); }},
      {"Search Window", [&] { within(main->MenuSearch, helpButton)(); }},
      {"Export Window", [&] { within(main->MenuExport, helpButton)(); }},
      {"Viewer Configuration Title", [&] { within(main->MenuViewer, helpButton)(); }},
      {"Backup and Restore", [&] { within(main->MenuBackup, helpButton)(); }},
      {"Backup and Restore", [&] { within(main->MenuRestore, helpButton)(); }},
      {"Report Window", [&] { within(main->MenuReports, helpButton)(); }},
      {"User Defined Reports",
       [&] {
         // The user-defined reports window opens from the report window's New, so it is a modal
         // inside a modal, and both are closed.
         within(main->MenuReports, [&] {
           WhileModal([] { Click("NewButton"); },
                      [&] {
                        helpButton();
                        if (QDialog* w = Shown()) w->reject();
                      });
         })();
       }},
      {"Import Window",
       [&] {
         // The file dialog answer is queued before the File button asks for it, and ASCII
         // delimited is chosen so the file leads to the import window.
         within(main->MenuImport, [&] {
           ui->files.push_back(FileDialogResult{true, importFile, 1});
           Shown()->findChild<QRadioButton*>("AsciiDelimited")->setChecked(true);
           WhileModal([] { Click("FileButton"); },
                      [&] {
                        ASSERT_NE(qobject_cast<TMyImport*>(Shown()), nullptr);
                        helpButton();
                        if (QDialog* w = Shown()) w->reject();
                      });
         })();
       }},
  };
  for (const Way& way : ways) {
    ui->calls.clear();
    ui->answers.push_back(platform::ui::Answer::Ok);
    way.help();
    // index.html stays the page when the keyword is empty; otherwise it is the keyword's page from
    // kPages.
    std::string page = "index.html";
    for (const auto& p : kPages)
      if (p.keyword == std::string(way.keyword)) page = p.page;
    const std::string file = (folder / page).string();
    // An empty keyword makes the wording about the contents; any other names the keyword.
    const std::string want = *way.keyword ? "The help page for \"" + std::string(way.keyword) +
                                                "\" is not installed (" + file + ")."
                                          : "The help contents are not installed (" + file + ").";
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{want}) << way.keyword;
    EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Help"}) << way.keyword;
    // Each box is an information box and each help request carries this way's keyword.
    for (const auto& call : ui->calls) {
      if (call.kind == platform::ui::ScriptedUi::Call::kMessage) {
        EXPECT_EQ(call.message.icon, platform::ui::Icon::Information) << way.keyword;
      }
      if (call.kind == platform::ui::ScriptedUi::Call::kHelp) {
        EXPECT_EQ(call.help.keyword, way.keyword);
      }
    }
  }
  // The scripted interface saw no call it had no answer for.
  EXPECT_TRUE(ui->unexpected.empty());
}

// Ctrl+H with the real boxes: a page installed that no program opens is
// told apart from a page that is missing; with a program the page opens and
// nothing is said.
TEST_F(HelpTest, TheContentsSayWhetherTheyAreMissingOrCouldNotBeOpened) {
  Start();
  platform::ui::InstallQtUi();
  const fs::path folder = root.programDir() / "KELDRO";
  // The pages are copied in, so this time the contents exist.
  fs::copy(kHelpSource, folder, fs::copy_options::recursive);
  const std::string page = (folder / "index.html").string();
  ASSERT_EQ(main->MenuHelpContents->shortcut(), QKeySequence("Ctrl+H"));
  // The boxes shown while the command runs: caption, text and icon; each is
  // answered with its OK.
  struct Shown {
    std::string caption, text;
    QMessageBox::Icon icon;
    bool operator==(const Shown&) const = default;
  };
  // Runs Ctrl+H's command and returns the boxes it showed, each pressed OK by the timer while the
  // command's modal loop runs.
  auto press = [this] {
    std::vector<Shown> boxes;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
          boxes.push_back({b->windowTitle().toStdString(), b->text().toStdString(), b->icon()});
          b->button(QMessageBox::Ok)->click();
        }
    });
    driver.start(5);
    main->MenuHelpContents->trigger();
    return boxes;
  };
  // No program to open web pages (the offscreen platform has none).
  EXPECT_EQ(press(), (std::vector<Shown>{{"Help",
                                          "The help page " + page +
                                              " is installed but could not be opened.  Open it in a web browser.",
                                          QMessageBox::Information}}));
  // A program that opens them.
  OpenedPages opened;
  // File addresses opened through QDesktopServices now reach opened.open instead of the desktop.
  QDesktopServices::setUrlHandler("file", &opened, "open");
  // The page opens and no box is shown.
  EXPECT_TRUE(press().empty());
  EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(page))});
  // The folder gone: the page is missing, whatever could open it.
  fs::remove_all(folder);
  EXPECT_EQ(press(), (std::vector<Shown>{{"Help", "The help contents are not installed (" + page + ").",
                                          QMessageBox::Information}}));
  // The missing page was not handed to the handler; only the earlier call is there.
  EXPECT_EQ(opened.urls.size(), 1);
  // The handler is removed while opened still exists, and the scripted interface comes back.
  QDesktopServices::unsetUrlHandler("file");
  platform::ui::Install(ui);
}

// The same words through every window's Help, for a keyword's page too.
TEST_F(HelpTest, APageThatCouldNotBeOpenedIsNamedWithItsFullPath) {
  Start();
  // Each help request is answered as a page that is installed but could not be opened.
  ui->helpResult = platform::ui::HelpResult::NotOpened;
  const fs::path folder = root.programDir() / "KELDRO";
  for (const auto& [keyword, file] : std::vector<std::pair<std::string, std::string>>{
           {"", "index.html"}, {"Input Window", "input-window.html"}}) {
    ui->calls.clear();
    ui->answers.push_back(platform::ui::Answer::Ok);
    // The contents come from the main window; the keyword's page from the record editor's Help.
    if (keyword.empty()) {
      main->MenuHelpContents->trigger();
    } else {
      WhileModal([this] { main->MenuEdit->trigger(); },
                 [this] {
                   main->RecordEditor().MenuHelp->trigger();
                   if (QDialog* w = Shown()) w->reject();
                 });
    }
    // The message names the page's full path, for the contents and for the keyword alike.
    EXPECT_EQ(ui->MessageTexts(),
              std::vector<std::string>{"The help page " + (folder / file).string() +
                                       " is installed but could not be opened.  Open it in a web browser."})
        << keyword;
    EXPECT_EQ(ui->MessageCaptions(), std::vector<std::string>{"Help"});
  }
  EXPECT_TRUE(ui->unexpected.empty());
}

}  // namespace
}  // namespace keldro

#include "help_test.moc"
