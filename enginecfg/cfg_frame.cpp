/*
 * Main window of the configuration tool: it builds the menu bar, sends every menu command through
 * Dispatch, and opens, saves, merges and closes the configuration whose file name and loaded and
 * read-only state the TCfgApp holds. Each menu action's object name is its command number, which
 * lets Command find it again. F1 on a highlighted menu item sets helpFlag_ and triggers the item,
 * and Dispatch then shows that command's help instead of running it. The saves share exiting_,
 * which skips the reload while saving on the way to another file or out of the program, and
 * registerAfterWrite_, a file to register only once its write succeeded.
 */
#include "cfg_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include "about_dlg.h"
#include "cfg_app.h"
#include "cfg_notebook.h"
#include "client_wnd.h"
#include "core/cfg_help.h"
#include "core/cfg_startup.h"
#include "core/cfg_strings.h"
#include "core/config_model.h"
#include "core/engine_binding.h"
#include "core/file_dialogs.h"
#include "core/frame_rules.h"
#include "merge_warning_dlg.h"
#include "modal.h"
#include "overwrite_warning_dlg.h"
#include "panel.h"
#include "platform/ui.h"
#include "warning_dlg.h"
#include "win_ini_dlg.h"

namespace vtxcfg {
namespace {

// One menu entry; a null text stands for a separator.
struct MenuItem {
  const char* text;
  int command;
};

}  // namespace

TCfgDecFrame::TCfgDecFrame(TCfgApp& app, TClientWnd* client) : app_(app) {
  setObjectName("TCfgDecFrame");
  setCentralWidget(client);
  BuildMenu();
  // The checkable option starts from the stored save-format setting.
  Command(kCmConfigureWin31)->setChecked(ReadSaveConfigSetting());
}

void TCfgDecFrame::BuildMenu() {
  struct MenuDef {
    const char* title;
    std::vector<MenuItem> items;
  };
  const MenuDef menus[] = {
      {"&File",
       {{"&Open...", kCmFileOpen},
        {"&Save", kCmFileSave},
        {"Save &As...", kCmFileSaveAs},
        {"&Merge...", kCmFileMerge},
        {nullptr, 0},
        {"E&xit", kCmFileExit}}},
      {"&Options", {{"&Configure WIN3.1", kCmConfigureWin31}}},
      {"&Pages",
       {{"&Alias", kCmPageAlias},
        {"&Drivers", kCmPageDrivers},
        {"&System", kCmPageSystem},
        {"Date &Formats", kCmPageDate},
        {"&Time Formats", kCmPageTime},
        {"&Number Formats", kCmPageNumber}}},
      {"&Help", {{"&Contents", kCmHelpContents}, {"&About...", kCmHelpAbout}}},
  };
  menuBar()->setObjectName("100");
  for (const MenuDef& def : menus) {
    QMenu* menu = menuBar()->addMenu(def.title);
    // Each menu is watched by eventFilter so that F1 on a highlighted item can be caught.
    menu->installEventFilter(this);
    for (const MenuItem& item : def.items) {
      if (!item.text) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(item.text);
      action->setObjectName(QString::number(item.command));
      // Only the Configure WIN3.1 entry is checkable.
      action->setCheckable(item.command == kCmConfigureWin31);
      int command = item.command;
      connect(action, &QAction::triggered, this, [this, command] { Dispatch(command); });
    }
  }
}

// The strings 2006 and 2005 give the width in quarters of the average character width and the
// height in eighths of the line height: a width of 320 with 7-pixel characters gives 320 * 7 / 4 =
// 560 pixels. std::stoi throws if a string is not a number.
QSize TCfgDecFrame::FrameSize() const {
  QFontMetrics fm(font());
  int baseX = fm.averageCharWidth();
  int baseY = fm.height();
  int width = std::stoi(CfgString(2006)) * baseX / 4;
  int height = std::stoi(CfgString(2005)) * baseY / 8;
  return QSize(width, height);
}

TClientWnd* TCfgDecFrame::Client() const { return qobject_cast<TClientWnd*>(centralWidget()); }

// Returns the first menu-bar action named by that command, or null when there is none.
QAction* TCfgDecFrame::Command(int id) const {
  for (QAction* action : menuBar()->findChildren<QAction*>(QString::number(id))) return action;
  return nullptr;
}

bool TCfgDecFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    auto* menu = qobject_cast<QMenu*>(watched);
    QAction* action = menu ? menu->activeAction() : nullptr;
    if (action && !action->menu() && !action->isSeparator()) {
      // The highlighted command runs, and shows its help instead.
      helpFlag_ = true;
      menu->close();
      // Because trigger() flips a checkable action, toggling it first leaves its check mark as it
      // was.
      if (action->isCheckable()) action->toggle();  // trigger() toggles it back
      action->trigger();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TCfgDecFrame::Dispatch(int command) {
  // The flag is cleared first, so only this one command is turned into help and the next runs
  // normally.
  if (helpFlag_) {
    helpFlag_ = false;
    // The command itself does not run, so the check mark is reset from the stored setting.
    if (command == kCmConfigureWin31) Command(kCmConfigureWin31)->setChecked(ReadSaveConfigSetting());
    int context = MenuHelpContext(command);
    // A command without a help context opens the contents, except help search and help-on-help,
    // which show nothing.
    if (context)
      ShowUtilityHelp(context);
    else if (command != kCmHelpSearch && command != kCmHelpOnHelp)
      ShowUtilityContents();
    return;
  }
  switch (command) {
    case kCmFileOpen: return CmFileOpen();
    case kCmFileSave: return CmFileSave();
    case kCmFileSaveAs: return CmFileSaveAs();
    case kCmFileMerge: return CmFileMerge();
    case kCmFileExit: return CmFileExit();
    case kCmConfigureWin31: return CmConfigureWin31();
    case kCmHelpContents: return CmHelpContents();
    case kCmHelpAbout: return CmHelpAbout();
    case kCmHelpSearch:
    case kCmHelpOnHelp: return;
    default:
      // Any other command counts as a page command only when PageTabOfCommand maps it to a nonzero
      // tab.
      if (PageTabOfCommand(command)) CmPage(command);
  }
}

void TCfgDecFrame::ShowConfiguration() {
  Client()->Notebook()->RefreshAll(app_.Loaded());
  app_.UpdateTitle();
}

// Reads the current file again and takes the loaded and read-only state from that load before the
// pages and title are refreshed.
void TCfgDecFrame::Reload() {
  int readOnly = 0;
  std::string file = app_.FileName();
  bool loaded = LoadConfiguration(&file, &readOnly) == 1;
  app_.SetLoaded(loaded, readOnly != 0);
  ShowConfiguration();
}

void TCfgDecFrame::CmFileOpen() {
  std::string chosen;
  if (!RunOpenFileDialog(CfgString(1067), DirectoryOf(app_.FileName()), chosen)) return;
  // The file is chosen first; only then may unsaved changes of the current configuration cancel
  // the open.
  if (app_.Loaded() && !ConfirmSave()) return;
  // A file that fails the probe is reported as error 19 and the current configuration stays as it
  // was.
  if (ProbeConfigFile(chosen) != 0) {
    ReportCfgError(19);
    return;
  }
  int readOnly = 0;
  if (LoadConfiguration(&chosen, &readOnly) == 1) {
    app_.SetFileName(chosen);
    app_.SetLoaded(true, readOnly != 0);
  } else {
    // The old configuration was given up for this one: nothing is loaded
    // and no file is named, so no save can write the old list over a file.
    CloseConfigHandle();
    FreeConfigEntries();
    app_.SetFileName(std::string());
    app_.SetLoaded(false, false);
  }
  ShowConfiguration();
  if (TPanel* page = Client()->Notebook()->CurrentPage()) page->setFocus();
}

void TCfgDecFrame::CmFileSave() { Save(); }
void TCfgDecFrame::CmFileSaveAs() { SaveAs(); }

TCfgDecFrame::SaveResult TCfgDecFrame::Save() {
  // With nothing loaded there is nothing to save, and the result is kCancelled.
  if (!app_.Loaded()) return SaveResult::kCancelled;
  std::string file = app_.FileName();
  // The defaults have no file of their own: they are saved as a new one.
  if (SaveNeedsSaveAs(file)) return SaveAs();
  if (app_.ReadOnly()) {
    ReportCfgError(20);
    return SaveResult::kFailed;
  }
  // The checked option selects format 1 for the written file, otherwise format 0.
  int format = ReadSaveConfigSetting() ? 1 : 0;
  int registry = ConfirmRegistryUpdate(file);
  // On a failed write the pending registration is dropped, so a file that was never written is
  // never registered.
  if (WriteConfigFile(&file, nullptr, registry, format) != 0) {
    registerAfterWrite_.clear();
    ReportCfgError(4);
    return SaveResult::kFailed;
  }
  RegisterWrittenFile();
  // While saving on the way out the reload is skipped, since the caller is about to close or
  // replace the configuration.
  if (!exiting_) Reload();
  return SaveResult::kSaved;
}

TCfgDecFrame::SaveResult TCfgDecFrame::SaveAs() {
  if (!app_.Loaded()) return SaveResult::kCancelled;
  std::string current = app_.FileName();
  std::string chosen;
  if (!RunSaveFileDialog(CfgString(1068), DirectoryOf(current), chosen)) {
    // A cancelled dialog returns kCancelled, which makes ConfirmSave and closeEvent refuse to go
    // on.
    exiting_ = false;
    return SaveResult::kCancelled;
  }
  if (ConfigFileExists(chosen)) {
    if (ConfigFileReadOnly(chosen)) {
      ReportCfgError(20);
      return SaveResult::kFailed;
    }
    TOverwriteWarningDlg question(this);
    if (RunModal(question) != kIdOk) return SaveResult::kCancelled;
  }
  int format = ReadSaveConfigSetting() ? 1 : 0;
  int registry = ConfirmRegistryUpdate(chosen);
  if (WriteConfigurationAs(chosen, current, registry, format) != 0) {
    registerAfterWrite_.clear();
    ReportCfgError(4);
    return SaveResult::kFailed;
  }
  RegisterWrittenFile();
  // File name and title change only when PathEqual finds the chosen path different from the
  // current one.
  if (!PathEqual(chosen, current)) {
    app_.SetFileName(chosen);
    app_.UpdateTitle();
  }
  // The file just written is taken as writable.
  app_.SetLoaded(true, false);
  if (!exiting_) Reload();
  return SaveResult::kSaved;
}

// Returns 1 when the caller may drop the current configuration and 0 when not; when no question is
// needed or the user declines to save, the configuration handle is closed before returning 1.
int TCfgDecFrame::ConfirmSave() {
  if (!SaveQuestionNeeded(app_.ReadOnly())) {
    CloseConfigHandle();
    return 1;
  }
  TWarningDlg question(this);
  int answer = RunModal(question);
  if (answer == kIdCancel) return 0;
  if (answer == kIdOk) {
    exiting_ = true;
    SaveResult saved = Save();
    exiting_ = false;
    // Changes that could not be saved are not given up for the next file.
    return saved == SaveResult::kSaved ? 1 : 0;
  }
  CloseConfigHandle();
  return 1;
}

// Returns the registry flag for the write that follows: 0 when the user declines the question, 1
// otherwise.
int TCfgDecFrame::ConfirmRegistryUpdate(const std::string& saved) {
  registerAfterWrite_.clear();
  if (!RegistryQuestionNeeded(app_.FileName(), saved)) return 1;
  TWinIniDlg question(this);
  if (RunModal(question) != kIdOk) return 0;
  // Registered only once the file is written: a registry naming a file
  // that was never saved would start the engine on its defaults.
  registerAfterWrite_ = saved;
  return 1;
}

void TCfgDecFrame::RegisterWrittenFile() {
  if (registerAfterWrite_.empty()) return;
  // The name is taken and cleared, so each successful write registers the file at most once.
  std::string file = std::move(registerAfterWrite_);
  registerAfterWrite_.clear();
  // The file is saved either way; the user learns the next start will not
  // find it.
  if (SetRegisteredConfigFile(file) != 0) ReportCfgError(kRegistryUpdateFailed);
}

// Merges a chosen file into the current one after a warning and a chance to save, then reloads the
// current file whether or not the merge succeeded.
void TCfgDecFrame::CmFileMerge() {
  if (!app_.Loaded()) return;
  if (app_.ReadOnly()) {
    ReportCfgError(20);
    return;
  }
  std::string current = app_.FileName();
  // The defaults are no file to merge into.
  if (SaveNeedsSaveAs(current)) {
    ReportCfgError(38);
    return;
  }
  std::string chosen;
  if (!RunOpenFileDialog(CfgString(1069), DirectoryOf(current), chosen)) return;
  TMergeWarningDlg question(this);
  if (RunModal(question) != kIdOk) {
    ReportCfgError(38);
    return;
  }
  if (!ConfirmSave()) return;
  int format = ReadSaveConfigSetting() ? 1 : 0;
  int registry = ConfirmRegistryUpdate(current);
  if (MergeConfigFiles(current, chosen, registry, format) != 0) {
    registerAfterWrite_.clear();
    ReportCfgError(38);
  } else {
    RegisterWrittenFile();
  }
  // The reload happens after a failed merge too, so the pages show what the file now holds.
  int readOnly = 0;
  bool loaded = LoadConfiguration(&current, &readOnly) == 1;
  app_.SetLoaded(loaded, readOnly != 0);
  ShowConfiguration();
}

void TCfgDecFrame::CmFileExit() { close(); }

// Only a loaded, writable configuration can hold unsaved changes; when modified, Cancel or a save
// that does not succeed keeps the window open.
void TCfgDecFrame::closeEvent(QCloseEvent* event) {
  if (app_.Loaded() && !app_.ReadOnly()) {
    if (IsConfigModified()) {
      TWarningDlg question(this);
      int answer = RunModal(question);
      if (answer == kIdCancel) {
        event->ignore();
        return;
      }
      if (answer == kIdOk) {
        exiting_ = true;
        SaveResult saved = Save();
        exiting_ = false;
        if (saved != SaveResult::kSaved) {
          event->ignore();
          return;
        }
      } else {
        CloseConfigHandle();
      }
    } else {
      CloseConfigHandle();
    }
  }
  // Help is told to quit before the window is allowed to close.
  app_.QuitHelp();
  event->accept();
}

// The action has already changed its check state when triggered, so its new state is the one
// stored.
void TCfgDecFrame::CmConfigureWin31() {
  QAction* item = Command(kCmConfigureWin31);
  WriteSaveConfigSetting(item->isChecked());
}

// PageTabOfCommand maps the menu command to the notebook tab to show.
void TCfgDecFrame::CmPage(int command) { Client()->Notebook()->SelectPage(PageTabOfCommand(command)); }

void TCfgDecFrame::CmHelpContents() { ShowUtilityContents(); }

void TCfgDecFrame::CmHelpAbout() {
  TAboutDialog about(this);
  RunModal(about);
}

}  // namespace vtxcfg

#include "moc_cfg_frame.cpp"
