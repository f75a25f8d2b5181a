/*
 * Builds the source and target pairs that backup and restore copy, and the checks and names around
 * those copies. BackupFiles and RestoreFiles turn a FileSet into FileCopy lists, appending names
 * to a chosen folder once its trailing separators are gone. EnoughRoom compares a source's size
 * with FreeBytes for the target's folder, which asks statvfs unless a probe set by
 * SetFreeSpaceProbe answers instead; that probe is one function-local static shared by every call.
 * RemoveInterruptedWrites deletes leftovers named with platform::kTemporaryPrefix, the prefix
 * ExportBuildName and RestoreStageName also use.
 */
#include "core/backup_restore.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/display_formats.h"
#include "core/inventory_table.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace keldro {

namespace {

// Drops every trailing '/' or '\' while keeping at least one character, so "D:\Backups\\" becomes
// "D:\Backups", "C:\" becomes "C:", and "//" becomes "/".
std::string DropTrailingSeparator(std::string_view dir) {
  std::string d(dir);
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  // "X:\" is used as "X:"; "/" stays the root.
  if (d.size() == 3 && d[1] == ':' && (d[2] == '\\' || d[2] == '/')) d.pop_back();
  return d;
}

fs::path Join(std::string_view dir, std::string_view name) {
  std::string d = DropTrailingSeparator(dir);
  // The root is its own case: "/" joined with "KELDRO.URP" gives "/KELDRO.URP".
  if (d == "/") return fs::path("/") / std::string(name);
  return fs::path(d) / std::string(name);
}

// One probe for the whole process, made on first use; while it holds an empty function, FreeBytes
// asks statvfs.
FreeSpaceProbe& Probe() {
  static FreeSpaceProbe probe;
  return probe;
}

}  // namespace

// Both names apply the same normalisation, DropTrailingSeparator.
std::string BackupDirName(std::string_view dir) { return DropTrailingSeparator(dir); }
std::string RestoreDirName(std::string_view dir) { return DropTrailingSeparator(dir); }

std::vector<FileCopy> BackupFiles(FileSet set, const fs::path& programDir, const fs::path& database,
                                  std::string_view targetDir) {
  std::vector<FileCopy> copies;
  switch (set) {
    case FileSet::Database:
      // The target is named after the table's stem with ".DBF" added, so "/data/home.dbf" is
      // copied to targetDir/"home.DBF".
      copies.push_back({database, Join(targetDir, LocateItemTable(database).tableName + ".DBF")});
      break;
    case FileSet::PickLists:
      // One copy for each pick list name; the source is found in the program directory without
      // regard to case, and the target keeps the listed spelling.
      for (std::string_view name : kPickListFiles)
        copies.push_back({platform::FindFileNoCase(programDir, name), Join(targetDir, name)});
      break;
    case FileSet::ReportDefinitions:
      copies.push_back({platform::FindFileNoCase(programDir, kReportDefinitionsFile),
                        Join(targetDir, kReportDefinitionsFile)});
      break;
  }
  return copies;
}

std::vector<FileCopy> RestoreFiles(FileSet set, const fs::path& programDir, const fs::path& picked) {
  std::vector<FileCopy> copies;
  // Lists and report definitions are read from the folder that holds the picked file.
  const std::string from = RestoreDirName(picked.parent_path().string());
  switch (set) {
    case FileSet::Database:
      copies.push_back({picked, programDir / picked.filename()});
      break;
    case FileSet::PickLists:
      for (std::string_view name : kPickListFiles)
        copies.push_back({platform::FindFileNoCase(from, name), platform::FindFileNoCase(programDir, name)});
      break;
    case FileSet::ReportDefinitions:
      copies.push_back({platform::FindFileNoCase(from, kReportDefinitionsFile),
                        platform::FindFileNoCase(programDir, kReportDefinitionsFile)});
      break;
  }
  return copies;
}

std::optional<uint64_t> FreeBytes(const fs::path& dir) {
  // A set probe answers alone, even when it returns nullopt.
  if (Probe()) return Probe()(dir);
  struct statvfs st {};
  if (statvfs(dir.c_str(), &st) != 0) return std::nullopt;
  // Available blocks times fragment size, both widened to 64 bits first: 3,000,000 blocks of 4096
  // bytes give 12,288,000,000 without overflow.
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

void SetFreeSpaceProbe(FreeSpaceProbe probe) { Probe() = std::move(probe); }

RoomCheck EnoughRoom(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(source, ec);
  if (ec) return RoomCheck::Unknown;
  fs::path dir = target.parent_path();
  // A bare file name has an empty parent, so its room is asked of the current directory.
  if (dir.empty()) dir = ".";
  const std::optional<uint64_t> free = FreeBytes(dir);
  if (!free) return RoomCheck::Unknown;
  // Equal sizes count as enough: a 500-byte source fits 500 free bytes.
  return size <= *free ? RoomCheck::Enough : RoomCheck::NotEnough;
}

bool IsInterruptedWrite(std::string_view name) {
  // Only our own prefix: a name merely shaped like one of our temporaries
  // may be a user's hidden file, and is never taken for ours.
  return name.size() > platform::kTemporaryPrefix.size() && name.starts_with(platform::kTemporaryPrefix);
}

std::vector<fs::path> RemoveInterruptedWrites(const std::vector<fs::path>& dirs) {
  std::vector<fs::path> removed;
  std::vector<fs::path> seen;
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    // Empty paths and non-folders are skipped, and two spellings of one folder are matched by
    // their weakly canonical form so it is walked once.
    if (dir.empty() || !fs::is_directory(dir, ec)) continue;
    const fs::path canonical = fs::weakly_canonical(dir, ec);
    if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
    seen.push_back(canonical);
    bool any = false;
    // An error while listing ends that folder's walk quietly; only files whose removal succeeds
    // are reported.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code fileEc;
      if (!IsInterruptedWrite(name) || !it->is_regular_file(fileEc)) continue;
      // Another program's write under way, not a leftover.
      if (platform::IsHeldByAWriter(it->path())) continue;
      if (fs::remove(it->path(), fileEc)) {
        removed.push_back(it->path());
        any = true;
      }
    }
    // The folder is synced only when something was removed from it.
    if (any) platform::SyncFolder(dir);
  }
  return removed;
}

fs::path ExportBuildName(const fs::path& target) {
  // The stem drops the target's extension: "out/HOME.DBF" builds as "out/" + prefix +
  // "HOME.EXPORTING.DBF".
  return target.parent_path() /
         std::string(platform::kTemporaryPrefix).append(target.stem().string()).append(".EXPORTING.DBF");
}

fs::path RestoreStageName(const fs::path& target) {
  // "out/HOME.DBF" is checked as "out/" + prefix + "restore-HOME.DBF".
  return target.parent_path() / (std::string(platform::kTemporaryPrefix) + "restore-" + target.filename().string());
}

std::string RestoredDatabaseMessage(const fs::path& target) {
  std::error_code ec;
  // The path is made absolute when possible and then normalised for display; if that fails the
  // path is shown as given.
  fs::path shown = fs::absolute(target, ec);
  if (ec) shown = target;
  return std::string(kRestoreDoneMessage) + "  The restored database is " + shown.lexically_normal().string() +
         " and is now open.";
}

std::string ListFileMissingMessage(std::string_view name) {
  return "The following file \"" + std::string(name) + "\" could not be located on the specified source drive.";
}

}  // namespace keldro
