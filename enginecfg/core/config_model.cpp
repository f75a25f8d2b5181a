/*
 * Keeps the configuration as a flat list of entries (path, name, value, state) that is read from,
 * and written back through, the engine's config-file calls. ReadConfigFile walks the engine's node
 * tree depth-first into a fresh list and swaps it in only on success. Edits change entry values
 * and states, and WriteConfigFile sends the changed entries back as groups of rows by path. The
 * entry list, the language-driver list and the driver-name table are process-wide objects. Text is
 * kept in ANSI and converted to OEM whenever it crosses to the engine.
 */
#include "core/config_model.h"

#include <cstring>
#include <filesystem>
#include <new>

#include "core/cfg_strings.h"
#include "core/engine_binding.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace vtxcfg {
namespace {

// An engine row is 62 bytes. It holds a 16-bit index at 0, a zero-padded 32-byte name at 2, a
// 16-bit type at 34, and 16-bit value offset and length at 42 and 44. Values sit in a separate
// buffer of kEngineValueChars bytes per row.
constexpr size_t kRowBytes = 62;
constexpr size_t kRowName = 2;
constexpr size_t kRowNameBytes = 32;
constexpr size_t kRowType = 34;
constexpr size_t kRowOffset = 42;
constexpr size_t kRowLength = 44;
// The NextConfigChild result that ends a node's children; ReadConfigNode returns kNodeEnded on it.
constexpr uint16_t kEndOfChildren = 0x2205;

std::string Oem(const std::string& ansi) { return platform::AnsiToOem(ansi); }
std::string Ansi(const std::string& oem) { return platform::OemToAnsi(oem); }

// Text of a fixed buffer, never past its end.
std::string Bounded(const char* p, size_t size) {
  // Stops at the first NUL or after size bytes, so a buffer filled to its end without a terminator
  // still yields size characters.
  size_t n = 0;
  while (n < size && p[n] != '\0') ++n;
  return std::string(p, n);
}

// A string of at least `chars` characters is cut to chars - 1, leaving room for a terminator. With
// chars 4, "ABCD" becomes "ABC" and "ABC" stays as it is.
std::string Cut(const std::string& s, size_t chars) { return s.size() < chars ? s : s.substr(0, chars - 1); }

// Little-endian: the low byte comes first.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Clears the row and writes its index i, the name cut to 31 bytes so it stays NUL-terminated, type
// 1, and a value offset of i * kEngineValueChars with length kEngineValueChars. This matches the
// layout of the separate value buffer.
void SetRow(uint8_t* rows, size_t i, const std::string& oemName) {
  uint8_t* row = rows + i * kRowBytes;
  std::memset(row, 0, kRowBytes);
  PutU16(row, static_cast<uint16_t>(i));
  std::memcpy(row + kRowName, oemName.data(), std::min(oemName.size(), kRowNameBytes - 1));
  PutU16(row + kRowType, 1);
  PutU16(row + kRowOffset, static_cast<uint16_t>(i * kEngineValueChars));
  PutU16(row + kRowLength, kEngineValueChars);
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && platform::AnsiCompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

// Both deletion states count as gone for lookups, child listing, save grouping and the modified
// check.
bool Live(const ConfigEntry& e) { return e.state != kDeleted && e.state != kDeletedToo; }

std::string FileOem(const std::string& ansiFile) { return Oem(ansiFile); }

// The list a read is building; swapped in only when the read succeeds.
ConfigList* g_building = nullptr;
// While ReadConfigFile is building a list, new entries go into that list instead of the shared
// one.
ConfigList& Target() { return g_building ? *g_building : TheConfig(); }

ConfigEntry MakeEntry(const std::string& path, const std::string& name, const std::string& value, int32_t state) {
  ConfigEntry e;
  e.path = Cut(path, kEntryPathChars);
  e.name = Cut(name, kEntryNameChars);
  e.value = Cut(value, kEntryValueChars);
  e.state = state;
  return e;
}

// Turns each row's name and its value slot into an entry at the list's current position. It then
// rewrites the row from that name, which normalizes the row's index, type, offset and length.
void NodeRecord(const std::string& path, uint16_t count, uint8_t* rows, const char* values, int32_t state,
                bool insert) {
  for (uint16_t i = 0; i < count; ++i) {
    std::string name = Bounded(reinterpret_cast<const char*>(rows + i * kRowBytes + kRowName), kRowNameBytes);
    std::string value = Bounded(values + size_t{i} * kEngineValueChars, kEngineValueChars);
    if (insert)
      InsertEntry(path, name, value, state);
    else
      AppendEntry(path, name, value, state);
    SetRow(rows, i, name);
  }
}

}  // namespace

ConfigList& TheConfig() {
  // Allocated once and never deleted, so the reference stays valid even during static destruction.
  static ConfigList* list = new ConfigList;
  return *list;
}

bool PathEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && platform::AnsiCompareNoCase(a, b) == 0;
}

// Inserts before index `current` and then advances it, so successive calls keep their order. The
// shared list's position is set by GetNodeEntry, FindDriversEnd and FindDatabasesEnd.
void AppendEntry(const std::string& path, const std::string& name, const std::string& value, int32_t state) {
  ConfigList& list = Target();
  list.entries.insert(list.entries.begin() + static_cast<std::ptrdiff_t>(list.current),
                      MakeEntry(path, name, value, state));
  ++list.current;
}

void InsertEntry(const std::string& path, const std::string& name, const std::string& value, int32_t state) {
  AppendEntry(path, name, value, state);  // after the current entry; the rest stays behind it
}

void AppendNodeRecord(const std::string& path, uint16_t count, uint8_t* rows, const char* values, int32_t state) {
  NodeRecord(path, count, rows, values, state, false);
}

void InsertNodeRecord(const std::string& path, uint16_t count, uint8_t* rows, const char* values, int32_t state) {
  NodeRecord(path, count, rows, values, state, true);
}

// Returns the result of the first step at `path` with n = 1. The node is selected again on every
// pass, because reading a subtree moves the engine's cursor. The pass then steps n children
// forward to reach child n. If the first step fails with anything other than the end code, `path`
// is taken as a leaf and its record is read; the result is then kNodeLeafRead.
int ReadConfigNode(uint32_t handle, const std::string& path, int n) {
  const EngineEntries& engine = Engine();
  std::string oemPath = Oem(path);
  while (true) {
    char child[128] = {};
    if (engine.SetConfigNode(handle, oemPath.c_str()) != 0) return kNodeEngineFailed;
    uint16_t rc = 0;
    for (int i = 0; i < n; ++i) {
      std::memset(child, 0, sizeof child);
      rc = engine.NextConfigChild(handle, child);
      if (rc == kEndOfChildren) return kNodeEnded;
      if (rc != 0) break;
    }
    std::string name = Ansi(Bounded(child, sizeof child));
    if (rc == 0 && path == "\\" && PathEqual(name, "HELP")) {
      // The root's help subtree is the engine's own: never read.
      ++n;
      // Raising n makes the next pass step one child further, past HELP.
      continue;
    }
    if (rc != 0) {
      uint16_t count = 0;
      // The first call, with null buffers, only asks for the row count so that the buffers can be
      // sized.
      if (engine.GetConfigRecord(handle, oemPath.c_str(), &count, nullptr, nullptr) != 0) return kNodeEngineFailed;
      if (count > 0) {
        std::vector<uint8_t> rows;
        std::vector<char> values;
        try {
          rows.assign(size_t{count} * kRowBytes, 0);
          values.assign(size_t{count} * kEngineValueChars, 0);
        } catch (const std::bad_alloc&) {
          return kNodeNoMemory;
        }
        uint16_t filled = count;
        if (engine.GetConfigRecord(handle, oemPath.c_str(), &filled, rows.data(), values.data()) != 0)
          return kNodeEngineFailed;
        // The engine may report more rows than were allocated, so the loop below never goes past
        // `count`.
        filled = std::min(filled, count);
        // Names and values arrive in OEM. Each one is converted to ANSI in place and cut so that a
        // NUL stays at the end of its field.
        for (uint16_t i = 0; i < filled; ++i) {
          char* name = reinterpret_cast<char*>(rows.data() + i * kRowBytes + kRowName);
          std::string ansiName = Ansi(Bounded(name, kRowNameBytes));
          std::memset(name, 0, kRowNameBytes);
          std::memcpy(name, ansiName.data(), std::min(ansiName.size(), kRowNameBytes - 1));
          std::string ansiValue = Ansi(Bounded(values.data() + size_t{i} * kEngineValueChars, kEngineValueChars));
          char* slot = values.data() + size_t{i} * kEngineValueChars;
          std::memset(slot, 0, kEngineValueChars);
          std::memcpy(slot, ansiValue.data(), std::min(ansiValue.size(), kEngineValueChars - 1));
        }
        AppendNodeRecord(path, filled, rows.data(), values.data(), kAsLoaded);
      }
      return kNodeLeafRead;
    }
    // From the root "\" child DRIVERS gives "\DRIVERS"; from there child DBASE gives
    // "\DRIVERS\DBASE".
    std::string childPath = path == "\\" ? "\\" + name : path + "\\" + name;
    if (childPath.size() < kEntryPathChars) {
      // Memory and engine failures abort the whole read. kNodeEnded and kNodeLeafRead both move on
      // to the next sibling.
      int r = ReadConfigNode(handle, childPath, 1);
      if (r == kNodeNoMemory || r == kNodeEngineFailed) return r;
    }
    // A path that does not fit is skipped with its subtree.
    ++n;
  }
}

// Returns 0 on success, 19 when the file cannot be opened or the engine fails during the walk, 3
// when the root cannot be read, and 2 when memory runs out. With no file name, handle 0 is used
// and `opened` stays false, so no handle is closed or held.
int ReadConfigFile(const std::string* file) {
  const EngineEntries& engine = Engine();
  uint32_t handle = 0;
  bool opened = false;
  if (file && !file->empty()) {
    if (engine.OpenConfigFile(FileOem(*file).c_str(), 0, &handle) != 0) return 19;
    opened = true;
  }
  auto fail = [&](int code) {
    if (opened) engine.CloseConfigFile(&handle, 0, 0, 0);
    g_building = nullptr;
    return code;
  };
  ConfigList fresh;
  char root[128] = {};
  if (engine.GetConfigRoot(handle, 0, 0, 0, root) != 0) return fail(3);
  g_building = &fresh;
  int r = ReadConfigNode(handle, Ansi(Bounded(root, sizeof root)), 1);
  g_building = nullptr;
  if (r == kNodeNoMemory) return fail(2);
  if (r == kNodeEngineFailed) return fail(19);
  // A partial list never replaces the one in memory.
  CloseConfigHandle();
  // The new handle stays open after the swap; GetConfigHelp later uses it through heldHandle.
  ConfigList& list = TheConfig();
  list.entries = std::move(fresh.entries);
  list.current = 0;
  list.exists = true;
  list.heldHandle = handle;
  list.holding = opened;
  return 0;
}

// Only a handle this code opened is closed, but the stored handle and flag are reset either way.
void CloseConfigHandle() {
  ConfigList& list = TheConfig();
  if (list.holding) {
    uint32_t h = list.heldHandle;
    Engine().CloseConfigFile(&h, 0, 0, 0);
  }
  list.heldHandle = 0;
  list.holding = false;
}

void FreeConfigEntries() {
  ConfigList& list = TheConfig();
  list.entries.clear();
  list.current = 0;
  list.exists = false;
}

// Returns 1 when source and destination name the same file (ignoring case) or the source cannot be
// read. It also returns 1 when the write fails, which is first reported as error 25. The
// modification time is copied only when it could be read.
int CopyConfigFile(const std::string& source, const std::string& destination) {
  if (PathEqual(source, destination)) return 1;
  namespace fs = std::filesystem;
  fs::path from = platform::MapPath(platform::Cp1252ToUtf8(source));
  fs::path to = platform::MapPath(platform::Cp1252ToUtf8(destination));
  std::string bytes;
  if (platform::ReadWholeFile(from, bytes) != platform::ReadStatus::kOk) return 1;
  std::error_code ec;
  auto stamp = fs::last_write_time(from, ec);
  if (!platform::WriteFileAtomic(to, bytes)) {
    ReportCfgError(25);
    return 1;
  }
  if (!ec) fs::last_write_time(to, stamp, ec);
  return 0;
}

// "C:\CFG\A.CFG" gives "C:\CFG\" + kTemporaryPrefix + "A.CFG.new". For a bare name, find_last_of
// returns npos, and adding 1 wraps it to 0.
std::string StagedBeside(const std::string& target) {
  const size_t cut = target.find_last_of("\\/") + 1;  // 0 for a bare name
  return target.substr(0, cut) + std::string(platform::kTemporaryPrefix) + target.substr(cut) + ".new";
}

// With no target, the save goes into currentFile, and it returns 1 if that is missing too.
// Otherwise the result is 1 for a local failure, or the engine's code. The file is opened for
// writing with mode 1, after the held read handle has been closed.
int WriteConfigFile(const std::string* target, const std::string* currentFile, int registryFlag, int formatFlag) {
  namespace fs = std::filesystem;
  std::string file;
  // Save As: the current file is copied beside the target and saved there;
  // only a saved copy is renamed over the target, so a failed save leaves
  // the target as it was, or absent.
  std::string staged;
  if (!target) {
    if (!currentFile) return 1;
    file = *currentFile;
  } else {
    file = *target;
    if (currentFile && !currentFile->empty() && !PathEqual(*currentFile, *target)) {
      staged = StagedBeside(*target);
      std::error_code ec;
      fs::remove(platform::MapPath(platform::Cp1252ToUtf8(staged)), ec);
      if (CopyConfigFile(*currentFile, staged) != 0) {
        fs::remove(platform::MapPath(platform::Cp1252ToUtf8(staged)), ec);
        return 1;
      }
      file = staged;
    }
  }
  const EngineEntries& engine = Engine();
  CloseConfigHandle();
  uint32_t handle = 0;
  if (engine.OpenConfigFile(FileOem(file).c_str(), 1, &handle) != 0) return 1;

  ConfigList& list = TheConfig();
  std::vector<uint8_t> rows(kGroupRows * kRowBytes, 0);
  std::vector<char> values(kGroupRows * kEngineValueChars, 0);
  std::string lastDeleted;
  std::vector<size_t> marked;
  int firstFailure = 0;
  size_t i = 0;
  while (i < list.entries.size()) {
    // Entries go out in groups: each group is a run of adjacent entries with the same path and the
    // same liveness, at most kGroupRows long. Three live entries of "\A" followed by two deleted
    // ones of "\A" make two groups.
    const std::string groupPath = list.entries[i].path;
    // Deleted entries never share a group with live ones of the same path
    // (an alias deleted and made again): their cleared names would spoil
    // the add, and the node must go before it is made again.
    const bool groupLive = Live(list.entries[i]);
    // The value buffer is cleared for every group because each row's value is copied without its
    // padding.
    std::fill(values.begin(), values.end(), '\0');
    size_t k = 0;
    int op = 0;
    for (; i < list.entries.size() && k < kGroupRows && PathEqual(list.entries[i].path, groupPath) &&
           Live(list.entries[i]) == groupLive;
         ++i, ++k) {
      ConfigEntry& e = list.entries[i];
      std::string value = e.value;
      if (e.state != kAsLoaded && PathEqual(e.name, "LANGDRIVER")) value = LangDriverNameFromDesc(value);
      SetRow(rows.data(), k, Oem(e.name));
      std::string oemValue = Oem(value);
      std::memcpy(values.data() + k * kEngineValueChars, oemValue.data(),
                  std::min(oemValue.size(), kEngineValueChars - 1));
      // The group's operation comes from the last changed entry in it that is not yet written, and
      // a deletion in either state is sent as kDeleted. A group of only unchanged or already
      // written entries sends nothing. Each entry sent here is recorded so that its mark can be
      // taken back.
      if (e.state != kAsLoaded && e.written == 0) {
        e.written = 1;
        marked.push_back(i);
        op = e.state == kDeletedToo ? kDeleted : e.state;
      }
    }
    std::string oemPath = Oem(groupPath);
    uint16_t rc = 0;
    if (op == kModified) {
      rc = engine.ModifyConfigNode(handle, oemPath.c_str(), static_cast<uint16_t>(k), rows.data(), values.data());
    } else if (op == kAdded) {
      rc = engine.AddConfigNode(handle, oemPath.c_str(), static_cast<uint16_t>(k), rows.data(), values.data());
    } else if (op == kDeleted) {
      // A deletion removes the parent node of the group's path. "\DATABASES\X\DB INFO" deletes
      // "\DATABASES\X". A parent equal to the one deleted last is not deleted again.
      std::string parent = groupPath.substr(0, groupPath.rfind('\\'));
      if (!parent.empty() && !PathEqual(parent, lastDeleted)) {
        lastDeleted = parent;
        rc = engine.DeleteConfigNode(handle, Oem(parent).c_str());
      }
    }
    // Only the first failing code is kept, and later groups are still sent.
    if (rc != 0 && firstFailure == 0) firstFailure = rc;
  }
  // When both flags are 0, the format flag becomes 1 for the close.
  if (registryFlag == 0 && formatFlag == 0) formatFlag = 1;
  int result;
  if (firstFailure != 0) {
    // A save that failed part way is not saved at all.
    engine.CloseConfigFile(&handle, 0, 0, static_cast<uint16_t>(formatFlag));
    result = firstFailure;
  } else {
    result = engine.CloseConfigFile(&handle, 1, static_cast<uint16_t>(registryFlag),
                                    static_cast<uint16_t>(formatFlag));
  }
  // The staged copy replaces the target only after a save succeeded and the folder was synced. On
  // any failure the staged file is removed.
  if (!staged.empty()) {
    const fs::path from = platform::MapPath(platform::Cp1252ToUtf8(staged));
    const fs::path to = platform::MapPath(platform::Cp1252ToUtf8(*target));
    std::error_code ec;
    if (result == 0) {
      fs::rename(from, to, ec);
      if (ec || !platform::SyncFolder(to.parent_path())) result = 1;
    }
    if (result != 0) fs::remove(from, ec);
  }
  // Unmarking the entries of a failed save makes IsConfigModified report them again and lets a
  // later save send them.
  if (result != 0)
    for (size_t m : marked) list.entries[m].written = 0;
  return result;
}

// The held handle is closed first. An error opening the source is returned at once. The target is
// committed only when the merge succeeds, and the source is always closed without committing.
int MergeConfigFiles(const std::string& target, const std::string& source, int registryFlag, int formatFlag) {
  const EngineEntries& engine = Engine();
  CloseConfigHandle();
  uint32_t from = 0, to = 0;
  if (int rc = engine.OpenConfigFile(FileOem(source).c_str(), 0, &from)) return rc;
  if (registryFlag == 0 && formatFlag == 0) formatFlag = 1;
  int result = engine.OpenConfigFile(FileOem(target).c_str(), 1, &to);
  if (result == 0) {
    result = engine.MergeConfig(to, from, 0);
    if (result == 0)
      result = engine.CloseConfigFile(&to, 1, static_cast<uint16_t>(registryFlag), static_cast<uint16_t>(formatFlag));
    else
      engine.CloseConfigFile(&to, 0, 0, static_cast<uint16_t>(formatFlag));
  }
  engine.CloseConfigFile(&from, 0, 0, static_cast<uint16_t>(formatFlag));
  return result;
}

// Returns 0 when the file opens and its root yields a first child; otherwise it returns the first
// nonzero engine code, including the end code for an empty root.
int ProbeConfigFile(const std::string& file) {
  const EngineEntries& engine = Engine();
  uint32_t h = 0;
  if (int rc = engine.OpenConfigFile(FileOem(file).c_str(), 0, &h)) return rc;
  int rc = engine.SetConfigNode(h, "\\");
  char child[128] = {};
  if (rc == 0) rc = engine.NextConfigChild(h, child);
  engine.CloseConfigFile(&h, 0, 0, 0);
  return rc;
}

// Finds the first live entry of `path` and returns the entry n places after it, but only if that
// one is live and on the same path. Entries of one path are expected to be adjacent. As a side
// effect, current is set just past the first match, even when null is returned.
const ConfigEntry* GetNodeEntry(const std::string& path, int n) {
  ConfigList& list = TheConfig();
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const ConfigEntry& e = list.entries[i];
    if (!Live(e) || !PathEqual(e.path, path)) continue;
    size_t at = i + static_cast<size_t>(n);
    list.current = i + 1;
    if (n < 0 || at >= list.entries.size()) return nullptr;
    const ConfigEntry& found = list.entries[at];
    return Live(found) && PathEqual(found.path, path) ? &found : nullptr;
  }
  return nullptr;
}

// Takes the first match in any state, deleted entries included. On a miss it returns 1 and leaves
// `value` as it was.
int GetEntryValue(const std::string& path, const std::string& name, std::string& value) {
  for (const ConfigEntry& e : TheConfig().entries) {
    if (PathEqual(e.path, path) && PathEqual(e.name, name)) {
      value = e.value;
      return 0;
    }
  }
  return 1;
}

int SetEntryValue(const std::string& path, const std::string& name, const std::string& value) {
  // A language driver is chosen by its description and always kept by its name.
  std::string stored = PathEqual(name, "LANGDRIVER") ? LangDriverNameFromDesc(value) : value;
  // An entry that already holds `stored` is skipped and the search goes on. When every match
  // already holds the value, the result is 1, the same as for no match. Added and deleted states
  // stay as they are; only kAsLoaded becomes kModified.
  stored = Cut(stored, kEntryValueChars);
  for (ConfigEntry& e : TheConfig().entries) {
    if (!PathEqual(e.path, path) || !PathEqual(e.name, name)) continue;
    if (PathEqual(e.value, stored)) continue;
    e.value = stored;
    if (e.state == kAsLoaded) e.state = kModified;
    e.written = 0;
    return 0;
  }
  return 1;
}

// Lists the next path component under `path`, counting a component once while it repeats in
// adjacent entries. The scan stops at the first entry outside the prefix after the run has begun.
// With entries "\DRIVERS\P\INIT", "\DRIVERS\P\DB OPEN" and "\DRIVERS\Q\INIT", n 0 gives P and n 1
// gives Q.
int GetChildName(const std::string& path, int n, std::string& name) {
  const std::string prefix = path + "\\";
  const auto& entries = TheConfig().entries;
  size_t i = 0;
  while (i < entries.size() && !(Live(entries[i]) && StartsWithNoCase(entries[i].path, prefix))) ++i;
  std::string last;
  int seen = -1;
  for (; i < entries.size() && StartsWithNoCase(entries[i].path, prefix); ++i) {
    if (!Live(entries[i])) continue;
    std::string rest = entries[i].path.substr(prefix.size());
    std::string component = rest.substr(0, rest.find('\\'));
    if (seen >= 0 && PathEqual(component, last)) continue;
    last = component;
    if (++seen == n) {
      name = component;
      return 0;
    }
  }
  return 1;
}

// Entries in kAsLoaded state, and entries already written by a save, do not count.
bool IsConfigModified() {
  for (const ConfigEntry& e : TheConfig().entries)
    if ((e.state == kModified || e.state == kAdded || e.state == kDeleted || e.state == kDeletedToo) &&
        e.written == 0)
      return true;
  return false;
}

// Entries below `path`, but not those of `path` itself, are marked deleted and their names
// cleared. Added entries were never in the file, so they are dropped. current is clamped to the
// new size.
void DeleteNodeEntries(const std::string& path) {
  ConfigList& list = TheConfig();
  const std::string prefix = path + "\\";
  std::vector<ConfigEntry> kept;
  kept.reserve(list.entries.size());
  for (ConfigEntry& e : list.entries) {
    if (StartsWithNoCase(e.path, prefix)) {
      if (e.state == kAdded) continue;  // never written: just forgotten
      e.state = kDeleted;
      e.name.clear();
    }
    kept.push_back(std::move(e));
  }
  list.entries = std::move(kept);
  list.current = std::min(list.current, list.entries.size());
}

namespace {
// Sets current just after the first run of entries whose paths start with `prefix`, or to the end
// when there is none. A following AppendEntry then adds there.
void FindRunEnd(const std::string& prefix) {
  ConfigList& list = TheConfig();
  size_t i = 0;
  while (i < list.entries.size() && !StartsWithNoCase(list.entries[i].path, prefix)) ++i;
  if (i == list.entries.size()) {
    list.current = list.entries.size();
    return;
  }
  while (i < list.entries.size() && StartsWithNoCase(list.entries[i].path, prefix)) ++i;
  list.current = i;
}
}  // namespace

void FindDriversEnd() { FindRunEnd("\\DRIVERS"); }
void FindDatabasesEnd() { FindRunEnd("\\DATABASES"); }

void GetAliasType(const std::string& alias, std::string& type) {
  type.clear();
  GetEntryValue("\\DATABASES\\" + alias + "\\DB INFO", "TYPE", type);
}

void GetAliasDriverPath(const std::string& path, std::string& out, bool dbOpen) {
  out.clear();
  // "\DATABASES\ALIAS..." -> the alias is the second component.
  size_t start = path.find('\\', 1);
  if (start == std::string::npos) return;
  // For "\DATABASES\MYDB\DB INFO", start is the backslash before MYDB, so the alias is "MYDB".
  // With dbOpen set, the result is "\DRIVERS\<type>\DB OPEN".
  std::string alias = path.substr(start + 1, path.find('\\', start + 1) - start - 1);
  std::string type;
  GetAliasType(alias, type);
  out = "\\DRIVERS\\" + type + (dbOpen ? "\\DB OPEN" : "");
}

namespace {
// Uses the handle ReadConfigFile left open. The 257-byte buffer keeps a NUL after 256 characters,
// and on an engine failure the text stays empty.
void Help(const std::string& path, const std::string& name, std::string& text) {
  char buffer[257] = {};
  text.clear();
  if (Engine().GetConfigHelp(TheConfig().heldHandle, Oem(path).c_str(), Oem(name).c_str(), buffer) == 0)
    text = Ansi(Bounded(buffer, 256));
}
bool IsAliasPath(const std::string& path) { return StartsWithNoCase(path, "\\DATABASES\\"); }
}  // namespace

void GetParamDescription(const std::string& path, const std::string& name, std::string& text) {
  // Alias parameters take their help from the alias's driver DB OPEN node, and TYPE has no
  // description.
  if (!IsAliasPath(path)) return Help(path, name, text);
  text.clear();
  if (PathEqual(name, "TYPE")) return;
  std::string driverNode;
  GetAliasDriverPath(path, driverNode, true);
  Help(driverNode, name, text);
}

void GetNodeDescription(const std::string& path, std::string& text) {
  if (!IsAliasPath(path)) return Help(path, "", text);
  std::string driverNode;
  GetAliasDriverPath(path, driverNode, false);
  Help(driverNode, "", text);
}

// Checks at most 17 entries of the driver's INIT node. Each GetNodeEntry call also moves the
// list's current position.
bool IsOdbcDriver(const std::string& driver) {
  std::string path = "\\DRIVERS\\" + driver + "\\INIT";
  for (int n = 0; n < 17; ++n) {
    const ConfigEntry* e = GetNodeEntry(path, n);
    if (!e) break;
    if (PathEqual(e->name, "DLL") && (PathEqual(e->value, "OXODBC01.DLL") || PathEqual(e->value, "OXODBC32.DLL")))
      return true;
  }
  return false;
}

// The built-in drivers and an empty name have no help file. DLL32 is preferred over DLL, so
// "XYZ32.DLL" gives "XYZ32.hlp".
void GetDriverHelpFile(const std::string& driver, std::string& file) {
  file.clear();
  if (driver.empty() || PathEqual(driver, "TESSALY") || PathEqual(driver, "DBASE") || PathEqual(driver, "STANDARD"))
    return;
  std::string path = "\\DRIVERS\\" + driver + "\\INIT";
  std::string dll;
  GetEntryValue(path, "DLL32", dll);
  if (dll.empty()) GetEntryValue(path, "DLL", dll);
  if (dll.empty()) return;
  // A name without an extension takes ".hlp" whole.
  file = dll.substr(0, dll.find('.')) + ".hlp";
}

LanguageDriverList& LanguageDrivers() {
  static LanguageDriverList* list = new LanguageDriverList;
  return *list;
}

// Returns 0 only when the reserve fails. If OpenLdList fails, the list stays empty but is still
// marked loaded, and 1 is returned. Names and descriptions are read into 21-byte buffers and taken
// up to 20 characters.
int ReadLanguageDrivers() {
  LanguageDriverList& list = LanguageDrivers();
  list.drivers.clear();
  try {
    list.drivers.reserve(kMaxLanguageDrivers);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const EngineEntries& engine = Engine();
  uint32_t ld = 0;
  if (engine.OpenLdList(&ld) == 0) {
    uint32_t item = 0;
    // The list holds 256 drivers; more are left out rather than overrun it.
    while (list.drivers.size() < kMaxLanguageDrivers && engine.NextLd(ld, &item) == 0) {
      char name[21] = {}, desc[21] = {};
      LangDriverInfo info;
      engine.GetLdName(item, name);
      engine.GetLdDescription(item, desc);
      engine.GetLdValueA(item, &info.valueA);
      engine.GetLdValueB(item, &info.valueB);
      info.name = Ansi(Bounded(name, 20));
      info.description = Ansi(Bounded(desc, 20));
      list.drivers.push_back(std::move(info));
    }
    engine.CloseLdList(ld);
  }
  list.loaded = true;
  return 1;
}

// The search stops at the first driver with an empty name. The comparison is case-sensitive, and
// an unknown value is returned unchanged.
std::string LangDriverNameFromDesc(const std::string& value) {
  if (value.empty()) return value;
  for (const LangDriverInfo& d : LanguageDrivers().drivers) {
    if (d.name.empty()) break;
    if (d.description == value) return d.name;
  }
  return value;
}

std::string LangDriverDescFromName(const std::string& value) {
  if (value.empty()) return value;
  for (const LangDriverInfo& d : LanguageDrivers().drivers) {
    if (d.description.empty()) break;
    if (d.name == value) return d.description;
  }
  return value;
}

DriverNameTable& DriverNames() {
  static DriverNameTable* table = new DriverNameTable;
  return *table;
}

// Fills up to kDriverSlots names from the children of "\DRIVERS", skipping any that do not fit
// their slot. n counts the children and count counts the filled slots.
void RefreshDriverTable() {
  DriverNameTable& t = DriverNames();
  t.names.fill({});
  t.count = 0;
  std::string name;
  for (int n = 0; t.count < static_cast<int>(kDriverSlots) && GetChildName("\\DRIVERS", n, name) == 0; ++n) {
    if (name.size() >= kDriverNameChars) continue;  // a name that does not fit its slot is left out
    t.names[static_cast<size_t>(t.count++)] = name;
  }
}

}  // namespace vtxcfg
