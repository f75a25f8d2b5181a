// The file sets of backup and restore, the identical-file test and the
// free-space test, on plain files.
#include "core/backup_restore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/utilities.h"
#include "platform/file_io.h"
#include "temp_root.h"

namespace keldro {
namespace {

namespace fs = std::filesystem;
using testing_support::TempRoot;

// A trailing separator is dropped unless the path is a root: "/" stays whole, while a drive root
// loses its backslash. Both separator styles are handled.
TEST(BackupRestore, DirectoryNamesDropTheRootsSeparator) {
  struct Case {
    const char* dir;
    const char* want;
  } cases[] = {{"/", "/"}, {"/media/usb/", "/media/usb"}, {"/media/usb", "/media/usb"}, {"A:\\", "A:"},
               {"C:\\BACKUP\\", "C:\\BACKUP"}};
  for (const Case& c : cases) {
    EXPECT_EQ(BackupDirName(c.dir), c.want) << c.dir;
    EXPECT_EQ(RestoreDirName(c.dir), c.want) << c.dir;
  }
}

// The database goes to the chosen folder under its upper-cased name, and a folder of "/" gives
// "/HOME.DBF" with a single separator. The pick lists come from the program folder, five names in
// this fixed order, and the report definitions are one file.
TEST(BackupRestore, BackupTargetsAreInTheChosenFolder) {
  const fs::path program = "/opt/stash";
  const std::vector<FileCopy> db = BackupFiles(FileSet::Database, program, "/home/u/MY.VIVO.dbf", "/media/usb/");
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db[0].source, "/home/u/MY.VIVO.dbf");
  // The table name is the file name without its final extension.
  EXPECT_EQ(db[0].target, "/media/usb/MY.VIVO.DBF");
  EXPECT_EQ(BackupFiles(FileSet::Database, program, "/home/u/HOME.DBF", "/")[0].target, "/HOME.DBF");

  const std::vector<FileCopy> lists = BackupFiles(FileSet::PickLists, program, "/x/HOME.DBF", "/b");
  ASSERT_EQ(lists.size(), 5u);
  const char* names[] = {"BRAND.LST", "LOCATION.LST", "BOUGHT.LST", "CATEGORY.LST", "OWNER.LST"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(lists[i].source, program / names[i]);
    EXPECT_EQ(lists[i].target, fs::path("/b") / names[i]);
  }
  const std::vector<FileCopy> urp = BackupFiles(FileSet::ReportDefinitions, program, "/x/HOME.DBF", "/b");
  ASSERT_EQ(urp.size(), 1u);
  EXPECT_EQ(urp[0].source, program / "KELDRO.URP");
  EXPECT_EQ(urp[0].target, "/b/KELDRO.URP");
}

// Sources are looked for beside the picked file without regard to case. Targets take the spelling
// of a file already in the program folder, otherwise the upper-cased name.
TEST(BackupRestore, RestoreSourcesAreBesideThePickedFileAndFoundWithoutRegardToCase) {
  TempRoot root;
  const fs::path from = root.path() / "usb";
  const fs::path program = root.programDir();
  fs::create_directories(from);
  fs::create_directories(program);
  TempRoot::WriteFile(from / "brand.lst", "A\r\n");
  TempRoot::WriteFile(from / "Keldro.Urp", "x");
  TempRoot::WriteFile(program / "Owner.lst", "B\r\n");

  // OTHER.DBF is never created, so the database set is built without the source being there.
  const std::vector<FileCopy> db = RestoreFiles(FileSet::Database, program, from / "OTHER.DBF");
  ASSERT_EQ(db.size(), 1u);
  EXPECT_EQ(db[0].source, from / "OTHER.DBF");
  EXPECT_EQ(db[0].target, program / "OTHER.DBF");

  const std::vector<FileCopy> lists = RestoreFiles(FileSet::PickLists, program, from / "brand.lst");
  ASSERT_EQ(lists.size(), 5u);
  EXPECT_EQ(lists[0].source, from / "brand.lst");
  EXPECT_EQ(lists[0].target, program / "BRAND.LST");
  // No owner list exists in the source folder, so its source is the upper-cased name.
  EXPECT_EQ(lists[4].source, from / "OWNER.LST");
  EXPECT_EQ(lists[4].target, program / "Owner.lst");  // the one already there is replaced

  const std::vector<FileCopy> urp = RestoreFiles(FileSet::ReportDefinitions, program, from / "Keldro.Urp");
  EXPECT_EQ(urp[0].source, from / "Keldro.Urp");
  EXPECT_EQ(urp[0].target, program / "KELDRO.URP");
}

// Identity is judged by the file: the same path, a path through "..", a folder symlink and a hard
// link all count as one file.
TEST(BackupRestore, SameFileComparesFilesNotTexts) {
  TempRoot root;
  const fs::path dir = root.path() / "d";
  fs::create_directories(dir / "sub");
  TempRoot::WriteFile(dir / "A.DBF", "a");
  TempRoot::WriteFile(dir / "a.dbf", "b");
  fs::create_hard_link(dir / "A.DBF", dir / "LINK.DBF");
  fs::create_directory_symlink(dir, root.path() / "alias");

  EXPECT_TRUE(SameFile(dir / "A.DBF", dir / "A.DBF"));
  EXPECT_TRUE(SameFile(dir / "A.DBF", dir / "sub" / ".." / "A.DBF"));
  EXPECT_TRUE(SameFile(dir / "A.DBF", root.path() / "alias" / "A.DBF"));
  EXPECT_TRUE(SameFile(dir / "A.DBF", dir / "LINK.DBF"));
  // Two files whose names differ only in case are two files here.
  EXPECT_FALSE(SameFile(dir / "A.DBF", dir / "a.dbf"));
  // A target not there yet: by its canonical path.
  EXPECT_TRUE(SameFile(dir / "NEW.DBF", root.path() / "alias" / "NEW.DBF"));
  // sub holds no A.DBF, and its canonical path differs from the real one.
  EXPECT_FALSE(SameFile(dir / "A.DBF", dir / "sub" / "A.DBF"));
}

// The probe is replaced by a lambda that records the folder it is asked about and answers with
// free. The full 5000-byte source must fit even though a 4000-byte old target will go, so 4999
// fails and 5000 passes.
TEST(BackupRestore, FreeSpaceTestNeedsRoomForTheWholeCopyBesideTheOldTarget) {
  TempRoot root;
  const fs::path source = root.path() / "S.DBF";
  const fs::path target = root.path() / "t" / "S.DBF";
  fs::create_directories(target.parent_path());
  TempRoot::WriteFile(source, std::string(5000, 'x'));
  TempRoot::WriteFile(target, std::string(4000, 'y'));  // freed only when the copy is renamed in
  fs::path asked;
  uint64_t free = 0;
  SetFreeSpaceProbe([&](const fs::path& dir) -> std::optional<uint64_t> {
    asked = dir;
    return free;
  });
  struct Case {
    uint64_t free;
    RoomCheck want;
  } cases[] = {{0, RoomCheck::NotEnough}, {4999, RoomCheck::NotEnough}, {5000, RoomCheck::Enough},
               {1u << 30, RoomCheck::Enough}};
  for (const Case& c : cases) {
    free = c.free;
    EXPECT_EQ(EnoughRoom(source, target), c.want) << c.free;
  }
  // The probe is asked about the target's folder, not the source's.
  EXPECT_EQ(asked, target.parent_path());
  // A source that cannot be measured, or a file system that cannot be asked.
  EXPECT_EQ(EnoughRoom(root.path() / "MISSING.DBF", target), RoomCheck::Unknown);
  // A probe with no answer gives Unknown rather than a guess.
  SetFreeSpaceProbe([](const fs::path&) { return std::optional<uint64_t>{}; });
  EXPECT_EQ(EnoughRoom(source, target), RoomCheck::Unknown);
  // The real file system of a temporary folder has room for 5000 bytes.
  SetFreeSpaceProbe(nullptr);
  EXPECT_EQ(EnoughRoom(source, target), RoomCheck::Enough);
  EXPECT_GT(FreeBytes(root.path()).value_or(0), 5000u);
}

TEST(BackupRestore, MessagesOfAMissingListFile) {
  EXPECT_EQ(ListFileMissingMessage("OWNER.LST"),
            "The following file \"OWNER.LST\" could not be located on the specified source drive.");
}

}  // namespace
}  // namespace keldro

namespace keldro {
namespace {

// Only names that start with exactly ".~sw-" and go on after it count. ".~SW-", a bare ".~sw-", a
// second leading dot and a missing dot are all rejected.
TEST(BackupRestore, OnlyNamesWithOurPrefixAreRemoved) {
  TempRoot root;
  const fs::path dir = root.path() / "data";
  fs::create_directories(dir);
  const std::vector<std::string> ours = {".~sw-KELDRO.INI.a1B2c3", ".~sw-BRAND.LST.x9Y8z7", ".~sw-restore-OTHER.DBF",
                                         ".~sw-EXP.EXPORTING.DBF", ".~sw-MASTER.Qw12Er.DBF", ".~sw-x"};
  // A user's own hidden files, whatever their shape: among them every shape
  // our temporaries once had.
  const std::vector<std::string> theirs = {
      ".settings.ini.backup", ".notes.TXT.old123", ".MASTER.DBF.before", ".BRAND.LST.backup", ".inv.DBF.copy-aaaaaa",
      ".restore-OLD.DBF", "~OLD.EXPORTING.DBF", ".KELDRO.INI.Sunday", ".KELDRO.URP.v2copy", ".KELDRO.INI.a1B2c3",
      "~EXP.EXPORTING.DBF", ".~sw-", "~sw-MASTER.DBF", "..~sw-MASTER.DBF", ".~SW-MASTER.DBF", ".profile"};
  for (const auto& names : {ours, theirs})
    for (const std::string& name : names) TempRoot::WriteFile(dir / name, "kept " + name);
  // A folder of our shape is never removed.
  fs::create_directories(dir / ".~sw-DIR.DBF");
  for (const std::string& name : ours) EXPECT_TRUE(IsInterruptedWrite(name)) << name;
  for (const std::string& name : theirs) EXPECT_FALSE(IsInterruptedWrite(name)) << name;

  // The same folder twice, and one that is not there, are harmless.
  const std::vector<fs::path> removed = RemoveInterruptedWrites({dir, dir / ".", root.path() / "none", {}});
  EXPECT_EQ(removed.size(), ours.size());
  for (const std::string& name : ours) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const std::string& name : theirs) EXPECT_EQ(TempRoot::ReadFile(dir / name), "kept " + name) << name;
  EXPECT_TRUE(fs::is_directory(dir / ".~sw-DIR.DBF"));
}

// A second keldro starting while the first saves its settings: the save
// under way is not a leftover, and goes through.
TEST(BackupRestore, AWriteUnderWayInAnotherProgramIsNotRemoved) {
  // The child takes the writer's lock, writes, signals through toParent and waits on toChild
  // before committing. The parent runs the cleanup while the temporary is still held, then lets
  // the child commit.
  TempRoot root;
  const fs::path dir = root.path() / "data";
  fs::create_directories(dir);
  TempRoot::WriteFile(dir / "KELDRO.INI", "old");
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::AtomicFileWriter writer;
    char go = 0;
    // If any step of the chain fails, the later ones are skipped and the child exits with 1, which
    // fails the WIFEXITED check below.
    const bool written = writer.Open(dir / "KELDRO.INI") && writer.Write("new") &&
                         write(toParent[1], "w", 1) == 1 && read(toChild[0], &go, 1) == 1;
    // _exit skips the atexit handlers and static destructors the forked child shares with the test
    // runner.
    _exit(written && writer.Commit() ? 0 : 1);
  }
  char ready = 0;
  ASSERT_EQ(read(toParent[0], &ready, 1), 1);
  EXPECT_TRUE(RemoveInterruptedWrites({dir}).empty());
  ASSERT_EQ(write(toChild[1], "c", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(TempRoot::ReadFile(dir / "KELDRO.INI"), "new");
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
  // Once its writer is gone, what a killed write left is removed.
  TempRoot::WriteFile(dir / ".~sw-KELDRO.INI.k1L2m3", "half");
  // No process holds a lock on this file, so it is reported and removed.
  EXPECT_EQ(RemoveInterruptedWrites({dir}), std::vector<fs::path>{dir / ".~sw-KELDRO.INI.k1L2m3"});
}

// The export and restore staging names carry the prefix, which is why both shapes appear among the
// names IsInterruptedWrite accepts.
TEST(BackupRestore, TheRestoreBoxNamesTheRestoredDatabase) {
  EXPECT_EQ(RestoredDatabaseMessage("/opt/stash/PROGRAM/OTHER.DBF"),
            "Restore completed successfully.  The restored database is /opt/stash/PROGRAM/OTHER.DBF and is now open.");
  EXPECT_EQ(ExportBuildName("/tmp/x/EXP.DBF"), fs::path("/tmp/x/.~sw-EXP.EXPORTING.DBF"));
  EXPECT_EQ(RestoreStageName("/p/OTHER.DBF"), fs::path("/p/.~sw-restore-OTHER.DBF"));
}

}  // namespace
}  // namespace keldro
