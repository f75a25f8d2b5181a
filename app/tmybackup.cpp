/*
 * Backup dialog that copies the current database, the pick-list files or the report definitions
 * into a directory picked from a drive list and a directory tree. WritableDrives fills the drive
 * combo once in the constructor. FormShow then picks the database choice and points the tree at
 * ProgramDir through SetDirectory; after that, directory_ follows the drive combo and the tree's
 * current item. StartButtonClick passes the checked choice to one of three Backup methods, and
 * each one refuses to copy a file onto itself.
 */
#include "tmybackup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <QComboBox>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include "app_state.h"
#include "core/utilities.h"
#include "platform/ui.h"
#include "tmain.h"
#include "tmyedit.h"
#include "ui_utilities.h"

namespace fs = std::filesystem;
namespace ui = platform::ui;

namespace keldro {

namespace {

// A path passes only if it is a directory the process may write to; a missing path gives false
// through ec instead of throwing.
bool Writable(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) && access(dir.c_str(), W_OK) == 0;
}

// "/" holds every absolute path. Any other drive holds itself and the paths that continue with a
// '/' right after it, so "/media/usb" holds "/media/usb/x" but not "/media/usb2".
bool Contains(const std::string& drive, const std::string& dir) {
  if (drive == "/") return !dir.empty() && dir.front() == '/';
  return dir == drive || (dir.size() > drive.size() && dir.compare(0, drive.size(), drive) == 0 &&
                          dir[drive.size()] == '/');
}

}  // namespace

// "/" always comes first and is never tested. After it come HOME and each writable entry directly
// inside /media, /mnt, /media/$USER and /run/media/$USER, each added once by its normalized text.
// A base directory that is missing or unreadable sets ec and is skipped.
std::vector<std::string> WritableDrives() {
  std::vector<std::string> drives{"/"};
  auto add = [&drives](const fs::path& p) {
    const std::string s = p.lexically_normal().string();
    if (Writable(p) && std::find(drives.begin(), drives.end(), s) == drives.end()) drives.push_back(s);
  };
  if (const char* home = std::getenv("HOME"); home && *home) add(home);
  std::vector<fs::path> media{"/media", "/mnt"};
  if (const char* user = std::getenv("USER"); user && *user) {
    media.push_back(fs::path("/media") / user);
    media.push_back(fs::path("/run/media") / user);
  }
  for (const fs::path& base : media) {
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) add(it->path());
  }
  return drives;
}

// The longest containing drive wins, with "/" as the fallback: with drives "/", "/home/u" and
// "/media/u/stick", the directory "/home/u/backups" gives "/home/u".
std::string DriveOf(const std::vector<std::string>& drives, const std::string& dir) {
  std::string best = "/";
  for (const std::string& d : drives)
    if (Contains(d, dir) && d.size() >= best.size()) best = d;
  return best;
}

TMyBackup::TMyBackup(TMain& main, QWidget* parent) : TDialog(parent, {640, 480}, 5), main_(main) {
  setObjectName("MyBackup");
  setWindowTitle("Backup");
  resize(520, 330);
  WhatBox = new QGroupBox("What To Back Up", this);
  WhatBox->setObjectName("WhatBox");
  WhatBox->setGeometry(12, 8, 496, 104);
  auto radio = [this](const char* name, const char* caption, int y) {
    auto* r = new QRadioButton(caption, WhatBox);
    r->setObjectName(name);
    r->setGeometry(16, y, 320, 22);
    return r;
  };
  BackDBF = radio("BackDBF", "Back Up Current Database (*.DBF)", 22);
  BackLST = radio("BackLST", "Back Up Lists (*.LST)", 48);
  BackURP = radio("BackURP", "Back Up Report Definitions (*.URP)", 74);
  WhereBox = new QGroupBox("Where To Back Up To", this);
  WhereBox->setObjectName("WhereBox");
  WhereBox->setGeometry(12, 118, 388, 202);
  DriveBox = new QComboBox(WhereBox);
  DriveBox->setObjectName("DriveBox");
  DriveBox->setGeometry(12, 22, 364, 24);
  DirBox = new QTreeView(WhereBox);
  DirBox->setObjectName("DirBox");
  DirBox->setGeometry(12, 52, 364, 140);
  // The tree shows directories only, without . and .., and is read-only so it cannot rename or
  // delete; the columns after the name are hidden below.
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  model_->setReadOnly(true);
  DirBox->setModel(model_);
  DirBox->setHeaderHidden(true);
  for (int c = 1; c < model_->columnCount(); ++c) DirBox->hideColumn(c);
  auto button = [this](const char* name, const char* caption, int y) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setGeometry(412, y, 96, 27);
    return b;
  };
  StartButton = button("StartButton", "&Start Back Up", 128);
  CancelButton = button("CancelButton", "&Cancel", 162);
  HelpButton = button("HelpButton", "&Help", 196);
  // The combo is filled before the currentIndexChanged connection, so adding the first item does
  // not call DriveBoxChange; SetDirectory does that from FormShow.
  for (const std::string& d : WritableDrives()) DriveBox->addItem(QString::fromStdString(d));
  connect(DriveBox, &QComboBox::currentIndexChanged, this, [this] { DriveBoxChange(); });
  // Picking a directory in the tree makes it the target; an invalid index leaves directory_ as it
  // was.
  connect(DirBox->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
    if (index.isValid()) directory_ = model_->filePath(index).toStdString();
  });
  connect(StartButton, &QPushButton::clicked, this, &TMyBackup::StartButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &TMyBackup::CancelButtonClick);
  connect(HelpButton, &QPushButton::clicked, this, &TMyBackup::HelpButtonClick);
  SaveSharedDesign<TMyBackup>();
}

void TMyBackup::FormShow() {
  BackDBF->setChecked(true);
  SetDirectory(ProgramDir.string());
}

// The blocker keeps the index change from calling DriveBoxChange early. It is called once
// afterwards, which resets the root and directory_ to the drive before the tree selection is made.
// A drive missing from the combo is appended. The last assignment makes directory_ exactly dir,
// even when the model has no index for it.
void TMyBackup::SetDirectory(const std::string& dir) {
  std::vector<std::string> drives;
  for (int i = 0; i < DriveBox->count(); ++i) drives.push_back(DriveBox->itemText(i).toStdString());
  const std::string drive = DriveOf(drives, dir);
  {
    const QSignalBlocker block(DriveBox);
    int at = DriveBox->findText(QString::fromStdString(drive));
    if (at < 0) {
      DriveBox->addItem(QString::fromStdString(drive));
      at = DriveBox->count() - 1;
    }
    DriveBox->setCurrentIndex(at);
  }
  DriveBoxChange();
  const QModelIndex index = model_->index(QString::fromStdString(dir));
  if (index.isValid()) {
    DirBox->setCurrentIndex(index);
    DirBox->scrollTo(index);
  }
  directory_ = dir;
}

// Any drive change makes that drive's root the target until a directory in the tree is picked.
void TMyBackup::DriveBoxChange() {
  const QString drive = DriveBox->currentText();
  model_->setRootPath(drive);
  DirBox->setRootIndex(model_->index(drive));
  directory_ = drive.toStdString();
}

void TMyBackup::Succeeded() {
  ui::ShowMessage(std::string(kBackupDoneMessage), "Notice");
  CancelButton->setText("&Close");
  CancelButton->setFocus();
}

void TMyBackup::StartButtonClick() {
  // If neither of the first two buttons is checked, the choice falls through to report
  // definitions; Succeeded runs only when the chosen backup returns true.
  const bool done = BackDBF->isChecked() ? BackupDatabase() : BackLST->isChecked() ? BackupLists() : BackupReports();
  if (done) Succeeded();
}

bool TMyBackup::BackupDatabase() {
  // front() takes the first pair BackupFiles gives, and copying a file onto itself is refused
  // before the table is touched.
  const FileCopy copy = BackupFiles(FileSet::Database, ProgramDir, main_.CurrentDatabase(), directory_).front();
  if (SameFile(copy.source, copy.target)) {
    ui::ShowMessage(std::string(kBackupIdenticalMessage), "Error");
    return false;
  }
  // A pending edit that cannot be posted stops the backup here. A running search is switched off
  // for the close and switched back on by reopen, which runs on every return after the table
  // closes.
  if (!main_.PostPendingEdit()) return false;
  const bool searchWasActive = SearchActive;
  if (searchWasActive) main_.DisableEndSearch();
  auto reopen = [&] {
    if (searchWasActive) main_.EnableEndSearch();
    main_.ReopenShared();
  };
  main_.MyTable.Close();
  if (main_.DBaseInUse(copy.source)) {
    ui::ShowMessage(std::string(kBackupInUseMessage), "Error");
    reopen();
    return false;
  }
  // The table stays closed while it is copied.
  const RoomCheck room = EnoughRoom(copy.source, copy.target);
  if (room == RoomCheck::NotEnough) {
    ui::ShowMessage(std::string(kBackupNoRoomMessage), "Error");
    reopen();
    return false;
  }
  bool copied = false;
  {
    const ui::BusyCursor busy;
    // A room result that is neither Enough nor NotEnough skips the copy and ends in the general
    // error message; the busy cursor ends before the table reopens.
    copied = room == RoomCheck::Enough && CopyFileBlocks(copy.source, copy.target);
  }
  reopen();
  if (!copied) ui::ShowMessage(std::string(kBackupErrorMessage), "Error");
  return copied;
}

bool TMyBackup::BackupLists() {
  // Lists are saved first so that the copies hold the editor's current lists; a save failure is
  // reported and the backup still goes on.
  const ui::BusyCursor busy;
  // A list that could not be written is backed up as its file holds it.
  if (const std::string failure = main_.RecordEditor().SaveAllLists(); !failure.empty())
    ui::ShowMessage(failure, "Error");
  // Missing sources are skipped. The first identical target or failed copy stops the loop, and the
  // earlier copies stay in place.
  for (const FileCopy& copy : BackupFiles(FileSet::PickLists, ProgramDir, main_.CurrentDatabase(), directory_)) {
    std::error_code ec;
    if (!fs::is_regular_file(copy.source, ec)) continue;  // not there, or not a file to read
    if (SameFile(copy.source, copy.target)) {
      ui::ShowMessage(std::string(kBackupIdenticalMessage), "Error");
      return false;
    }
    if (!CopyFileBlocks(copy.source, copy.target)) {
      ui::ShowMessage(std::string(kBackupErrorMessage), "Error");
      return false;
    }
  }
  return true;
}

bool TMyBackup::BackupReports() {
  const FileCopy copy =
      BackupFiles(FileSet::ReportDefinitions, ProgramDir, main_.CurrentDatabase(), directory_).front();
  if (SameFile(copy.source, copy.target)) {
    ui::ShowMessage(std::string(kBackupIdenticalMessage), "Error");
    return false;
  }
  const RoomCheck room = EnoughRoom(copy.source, copy.target);
  if (room == RoomCheck::NotEnough) {
    ui::ShowMessage(std::string(kBackupReportNoRoomMessage), "Error");
    return false;
  }
  // Here the busy cursor lasts until return, including the error message; a room result other than
  // Enough fails like a copy error.
  const ui::BusyCursor busy;
  if (room != RoomCheck::Enough || !CopyFileBlocks(copy.source, copy.target)) {
    ui::ShowMessage(std::string(kBackupErrorMessage), "Error");
    return false;
  }
  return true;
}

void TMyBackup::HelpButtonClick() { ShowBackupRestoreHelp(); }

void ShowBackupRestoreHelp() {
  ShowHelp("Backup and Restore");
}

void TMyBackup::CancelButtonClick() { reject(); }

}  // namespace keldro

#include "moc_tmybackup.cpp"
