/*
 * Reads locale library files and keeps each client's list of them. LibraryFile checks a file's
 * header, then serves bounded reads of the directory, locale records, category tables and
 * character-set records. A plain file is read through cached parts, while a compressed one is
 * expanded into memory first. The list is built from registry values, or from the shipped files
 * SearchFile finds, and grows through SL_SetLocaleLibrary. FindLocaleInLibraries walks the list in
 * SearchOrder, opening each library until one holds the locale, and pointers handed out by
 * LibraryFile die when it closes or reopens.
 */
#include "library_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "platform/lzfile.h"
#include "client.h"
#include "lock.h"
#include "locale_object.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "registry_values.h"

namespace fs = std::filesystem;

namespace slw {

// ---- Reading ----

bool ReadLibraryBytes(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  // The output is cleared first so bytes of an earlier call never mix with this file's.
  return platform::ReadLzFile(fs::path(path), out) == platform::LzStatus::kOk;
}

std::size_t LocalePartLength(std::string_view name) {
  // The cut comes at the first "@" or ";": "en_US.WIN1252@dbase!87" gives 13, so a driver name is
  // looked up by its plain locale part; a name with neither gives its whole size.
  std::size_t cut = name.find_first_of("@;");
  return cut == std::string_view::npos ? name.size() : cut;
}

bool NamesMatch(std::string_view entry, std::string_view wanted, std::size_t length) {
  // Bytes past either string count as zero, so a match can end at a shared terminator: entry
  // "en_US.WIN1252" and wanted "en_US.WIN1252@x" match with length 13, but with 14 they differ at
  // '\0' against '@'.
  length = std::min(length, kNameField);
  for (std::size_t i = 0; i < length; ++i) {
    char a = i < entry.size() ? entry[i] : '\0';
    char b = i < wanted.size() ? wanted[i] : '\0';
    if (a != b) return false;
    if (a == '\0') return true;
  }
  return true;
}

LibraryFile::~LibraryFile() { Close(); }

void LibraryFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  parts_.clear();
  bytes_.clear();
  header_ = nullptr;
}

Status LibraryFile::Open(std::string_view path) {
  // Closing first means an earlier file's descriptor, parts and header never outlive a reopen,
  // even when this open fails.
  Close();
  if (path.empty()) return kLibOpen;
  const std::string name(path);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kLibOpen;
  struct stat st{};
  // A directory can be opened read-only, so it is refused here rather than failing later on reads.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kLibOpen;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  const uint8_t* start = nullptr;
  // At most the header's size is checked, so a file shorter than a header can still be recognized
  // as compressed.
  if (Read(0, std::min<uint64_t>(size_, kLibraryHeaderSize), start) &&
      platform::HasLzSignature(start, std::min<uint64_t>(size_, kLibraryHeaderSize))) {
    // Compressed: expanded whole, then read from memory.
    Close();
    std::vector<uint8_t> bytes;
    // The Close above dropped the descriptor and the part just read; the file is read again by
    // path and expanded whole, and OpenBytes runs the header checks on the expanded bytes.
    if (!ReadLibraryBytes(name, bytes)) return kLibOpen;
    return OpenBytes(std::move(bytes));
  }
  if (Status s = CheckHeader(); s != kOk) return s;
  // The directory in one read: a look-up walks it entry by entry.
  const uint64_t directory = std::min<uint64_t>(uint64_t{entryCount()} * kDirectoryEntrySize, size_ - kLibraryHeaderSize);
  const uint8_t* entries = nullptr;
  // The result goes unused. A successful read leaves the directory as one cached part that later
  // entry reads fall inside; a failed one leaves Entries to read entries one by one.
  Read(kLibraryHeaderSize, directory, entries);
  return kOk;
}

Status LibraryFile::OpenBytes(std::vector<uint8_t> bytes) {
  Close();
  bytes_ = std::move(bytes);
  size_ = bytes_.size();
  return CheckHeader();
}

Status LibraryFile::CheckHeader() {
  header_ = nullptr;
  // Fewer than 42 bytes, or a failed read, gives kLibRead with no header.
  if (size_ < kLibraryHeaderSize || !Read(0, kLibraryHeaderSize, header_)) {
    header_ = nullptr;
    return kLibRead;
  }
  // Bytes 32 and 33 hold the format major and minor; only major 2 with minor 1 passes.
  if (header_[32] != 2 || header_[33] != 1) return kLibFormat;
  // A well-formed header with no directory entries is reported as kNotFound rather than success.
  if (entryCount() == 0) return kNotFound;
  return kOk;
}

uint16_t LibraryFile::localeCount() const { return ReadU16(header_ + 36); }
uint16_t LibraryFile::charsetCount() const { return ReadU16(header_ + 38); }
uint16_t LibraryFile::entryCount() const { return ReadU16(header_ + 40); }

bool LibraryFile::Read(uint64_t offset, std::size_t count, const uint8_t*& out) const {
  // The test is written as count > size_ - offset so that offset + count cannot overflow: with
  // size_ 100, offset 90 and count 20, the check 20 > 10 rejects the read.
  if (offset > size_ || count > size_ - offset) return false;
  if (fd_ < 0) {
    out = bytes_.data() + offset;
    return true;
  }
  for (const std::unique_ptr<Part>& p : parts_) {
    // A cached part serves any range wholly inside it, again compared by subtraction. A range that
    // straddles two parts is read fresh as a new part.
    if (offset >= p->offset && count <= p->bytes.size() && offset - p->offset <= p->bytes.size() - count) {
      out = p->bytes.data() + (offset - p->offset);
      return true;
    }
  }
  // At least one byte is allocated, so a zero-count read still returns a non-null pointer. Each
  // part lives on the heap behind a unique_ptr, so growing parts_ never moves bytes already handed
  // out.
  auto part = std::make_unique<Part>(Part{offset, std::vector<uint8_t>(std::max<std::size_t>(count, 1))});
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd_, part->bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    // Interrupted reads are retried, and short reads continue from got.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the file ends sooner than it did when opened
    got += static_cast<std::size_t>(n);
  }
  // Only a fully read part is kept; a failed one is freed with its unique_ptr.
  out = part->bytes.data();
  parts_.push_back(std::move(part));
  return true;
}

std::vector<DirectoryEntry> LibraryFile::Entries(uint16_t type) const {
  std::vector<DirectoryEntry> result;
  uint16_t position = 0;
  for (uint16_t i = 0; i < entryCount(); ++i) {
    const uint8_t* e = nullptr;
    // A directory that reads short ends the walk: what follows is not found.
    if (!Read(kLibraryHeaderSize + uint64_t{i} * kDirectoryEntrySize, kDirectoryEntrySize, e)) break;
    // Offset 32 of a 38-byte entry holds the type and offset 34 the record offset. Entries of
    // other types are passed over without advancing position.
    if (ReadU16(e + 32) != type) continue;
    // Position counts only matching entries, from 1: in a directory of locale, charset, locale,
    // the second locale gets position 2.
    result.push_back({FieldText(e, kNameField), type, ReadU32(e + 34), ++position});
  }
  return result;
}

Status LibraryFile::Find(uint16_t type, std::string_view name, std::size_t compareLength,
                         DirectoryEntry& out) const {
  // The header's count for the type lets an empty kind fail without walking the directory. Any
  // type other than locale or character set is always walked.
  uint16_t typed = type == kLocaleEntry ? localeCount() : type == kCharsetEntry ? charsetCount() : 1;
  if (typed == 0) return kNotFound;
  // The first match in directory order wins, so a later entry with the same name is never
  // returned.
  for (const DirectoryEntry& e : Entries(type)) {
    if (NamesMatch(e.name, name, compareLength)) {
      out = e;
      return kOk;
    }
  }
  return kNotFound;
}

Status LibraryFile::EntryAt(uint16_t type, uint16_t position, DirectoryEntry& out) const {
  for (const DirectoryEntry& e : Entries(type)) {
    if (e.position == position) {
      out = e;
      return kOk;
    }
  }
  return kNotFound;
}

Status LibraryFile::LocaleRecord(const DirectoryEntry& entry, const uint8_t*& record) const {
  if (!Read(entry.offset, kLocaleRecordSize + kLocaleRecordExtra, record)) return kLibRead;
  return kOk;
}

Status LibraryFile::CategoryTable(const uint8_t* localeRecord, int slot, uint16_t& count, uint64_t& first) const {
  // The table offset for slot n is the u32 at 82 + 4n: slot 2 reads bytes 90 to 93.
  uint32_t offset = ReadU32(localeRecord + 82 + 4 * slot);
  if (offset == 0) return kCategoryAbsent;
  // An offset at or past the end gives kLibSeek, which is kept apart from a table whose count
  // cannot be read (kLibRead).
  if (offset >= size_) return kLibSeek;
  const uint8_t* p = nullptr;
  if (!Read(offset, 2, p)) return kLibRead;
  count = ReadU16(p);
  first = uint64_t{offset} + 2;
  return kOk;
}

Status LibraryFile::CategoryRecordAt(uint64_t offset, const uint8_t*& record, uint32_t& length) const {
  const uint8_t* head = nullptr;
  if (!Read(offset, kCategoryHeadSize, head)) return kCategoryRead;
  // The length includes the head. A record shorter than its head is refused, so each step of a
  // walk advances by at least the head size and never loops in place.
  length = ReadU32(head);
  if (length < kCategoryHeadSize) return kCategoryRead;
  // The whole record, head and body, is read as one range, so a length that reaches past the end
  // fails in Read.
  if (!Read(offset, length, record)) return kCategoryRead;
  return kOk;
}

Status LibraryFile::FindCategory(const uint8_t* localeRecord, int slot, std::string_view name,
                                 std::size_t compareLength, const uint8_t*& record, uint32_t& length) const {
  uint16_t count = 0;
  uint64_t offset = 0;
  if (Status s = CategoryTable(localeRecord, slot, count, offset); s != kOk) return s;
  // Each record starts at the previous offset plus its length. A bad record stops the walk with
  // its status instead of being skipped.
  for (uint16_t i = 0; i < count; ++i) {
    if (Status s = CategoryRecordAt(offset, record, length); s != kOk) return s;
    // The record's name field starts 4 bytes in, after the u32 length.
    if (NamesMatch(FieldText(record + 4, kNameField), name, compareLength)) return kOk;
    offset += length;
  }
  return kCategoryNotFound;
}

Status LibraryFile::CategoryByIndex(const uint8_t* localeRecord, int slot, uint16_t index, const uint8_t*& record,
                                    uint32_t& length) const {
  uint16_t count = 0;
  uint64_t offset = 0;
  if (Status s = CategoryTable(localeRecord, slot, count, offset); s != kOk) return s;
  // The index counts from 1. An index of 0 or one past the count is refused up front, so the loop
  // below ends at i == index or on a read error.
  if (index == 0 || index > count) return kCategoryNotFound;
  for (uint16_t i = 1;; ++i) {
    if (Status s = CategoryRecordAt(offset, record, length); s != kOk) return s;
    if (i == index) return kOk;
    offset += length;
  }
}

Status LibraryFile::CharsetRecord(const DirectoryEntry& entry, const uint8_t*& record, uint16_t& length) const {
  const uint8_t* p = nullptr;
  if (!Read(entry.offset, 4, p)) return kCategoryRead;
  uint32_t size = ReadU32(p);
  // The length must cover the 44 bytes whose fields are read below and must fit the u16 length
  // handed back.
  if (size < 44 || size > 0xFFFF) return kCategoryRead;
  if (!Read(uint64_t{entry.offset} + 4, size, record)) return kCategoryRead;
  // A double-byte table's page indexes (16-bit units from the record start)
  // must each leave room for a whole page of 256 values.
  if (ReadU16(record + 42) != 0) {
    if (size < 44 + 512) return kCategoryRead;
    for (int page = 0; page < 256; ++page) {
      uint32_t index = ReadU16(record + 44 + 2 * page);
      // Example: index 278 places its page at byte 556, just after the index table, and the page's
      // 512 bytes then need a record size of at least 1068. Any index below 278 would point into
      // the table itself.
      if (index != 0 && (uint64_t{index} * 2 + 512 > size || index * 2 < 44 + 512)) return kCategoryRead;
    }
  }
  length = static_cast<uint16_t>(size);
  return kOk;
}

// ---- The client's library list ----

namespace {

bool SamePath(std::string_view a, std::string_view b) {
  // Paths compare case-insensitively over equal lengths, so "/a/LOCALE.SLL" and "/A/locale.sll"
  // name the same library.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

Library* FindByPath(Client& client, std::string_view path) {
  for (Library* lib : client.libraries)
    if (SamePath(lib->path, path)) return lib;
  return nullptr;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

// A Windows-style path of a registry value, as a Linux path.
std::string MapLibraryPath(std::string_view value) {
  // A value with neither a backslash nor a colon is taken as a Linux path already; any other value
  // goes through platform::MapPath.
  if (value.find('\\') == std::string_view::npos && value.find(':') == std::string_view::npos)
    return std::string(value);
  return platform::MapPath(value).string();
}

// Reads a library file's header for the list; the file's status otherwise.
// The list needs the header only: the rest of the file is read when a
// locale is looked for in it.
Status ReadHeader(const std::string& path, std::array<uint8_t, kLibraryHeaderSize>& header) {
  std::vector<uint8_t> head;
  // Only the first 42 bytes are read, expanded when compressed. OpenBytes then runs the same
  // header checks on that prefix, the nonzero entry count included.
  if (platform::ReadLzFilePrefix(fs::path(path), kLibraryHeaderSize, head) != platform::LzStatus::kOk) return kLibOpen;
  LibraryFile file;
  Status s = file.OpenBytes(std::move(head));
  if (s != kOk) return s;
  // file.header() points into file's own bytes, which die with file, so the header is copied out.
  std::copy(file.header(), file.header() + kLibraryHeaderSize, header.begin());
  return kOk;
}

Library* NewLibrary(uint16_t index, const std::string& path, const std::array<uint8_t, kLibraryHeaderSize>& header) {
  Library* lib = new (std::nothrow) Library();
  if (lib == nullptr) return nullptr;
  lib->index = index;
  lib->valueName = "LOCALE_LIB" + std::to_string(index);
  lib->path = path;
  lib->header = header;
  // These bytes are the format major, the minor and the two bytes kept for the library
  // information.
  std::copy(header.begin() + 32, header.begin() + 36, lib->headerExtra.begin());
  return lib;
}

// Every "LOCALE_LIB" value, the current user's first, then the machine's, in
// file order.
Status EnumerateLibraryValues(std::vector<std::string>& paths) {
  bool opened = false;
  for (auto hive : {platform::registry::Hive::CurrentUser, platform::registry::Hive::LocalMachine}) {
    platform::registry::Key key;
    // A hive whose key does not open is passed over; the result is kRegOpen only when neither key
    // opens.
    if (platform::registry::OpenKey(hive, kSlw32Key, false, key) != platform::registry::kSuccess) continue;
    opened = true;
    platform::registry::Value v;
    for (uint32_t i = 0; key.EnumValue(i, v) == platform::registry::kSuccess; ++i) {
      // Any name containing "LOCALE_LIB" is taken, not only names that start with it, and
      // non-string values are skipped. Repeats are not removed here; the caller drops them by
      // path.
      if (v.name.find("LOCALE_LIB") == std::string::npos) continue;
      if (v.type != platform::registry::ValueType::String) continue;
      paths.push_back(v.text);
    }
  }
  return opened ? kOk : kRegOpen;
}

}  // namespace

Status BuildLibraryList(Client& client) {
  LockHold hold;
  std::vector<std::string> values;
  Status status = EnumerateLibraryValues(values);
  auto add = [&client](uint16_t index, const std::string& path) {
    // A path too long for the 260-byte field, one already listed, or one whose header fails the
    // checks adds nothing.
    if (path.size() >= kPathField || FindByPath(client, path) != nullptr) return;
    std::array<uint8_t, kLibraryHeaderSize> header{};
    if (ReadHeader(path, header) != kOk) return;
    if (Library* lib = NewLibrary(index, path, header)) client.libraries.push_back(lib);
  };
  uint16_t n = 0;
  for (const std::string& value : values) {
    // n counts every value, skipped ones included, so a library's index is its value's position
    // from 1: if the first value is empty, the second value's library gets index 2.
    ++n;
    if (value.empty() || value.size() >= kPathField) continue;
    add(n, MapLibraryPath(value));
  }
  // A registry that names no readable library (a program run outside the
  // root its install registered in): the files an install ships, in the
  // order it registers them, found as any other file of the library is,
  // the library's own folder first.
  if (client.libraries.empty()) {
    // The shipped files are numbered from 1 in kShippedLibraries order, and only those SearchFile
    // finds are added.
    n = 0;
    for (const char* file : kShippedLibraries) {
      ++n;
      if (std::string path = SearchFile(file); !path.empty()) add(n, path);
    }
  }
  if (!client.libraries.empty()) {
    client.current = client.libraries.front();
    client.libraryPath = client.current->path;
  }
  // The registry status is returned even when the fallback filled the list, so kRegOpen can come
  // back with libraries listed.
  return status;
}

void DeleteLibrary(Library* library) { delete library; }

Library* LibraryByIndex(Client& client, uint16_t index) {
  for (Library* lib : client.libraries)
    if (lib->index == index) return lib;
  return nullptr;
}

Status SearchOrder(Client& client, std::vector<Library*>& out) {
  out.clear();
  if (client.libraries.empty()) return kNoLibrary;
  // A current library that is not present is left out entirely, since the loop below skips it too:
  // with A (current, absent), B and C, the order is B, C.
  if (client.current != nullptr && client.current->present) out.push_back(client.current);
  for (Library* lib : client.libraries)
    if (lib != client.current) out.push_back(lib);
  return kOk;
}

Status FindLocaleInLibraries(Client& client, std::string_view name, LibraryFile& file, DirectoryEntry& entry,
                             Library*& library) {
  std::vector<Library*> order;
  if (Status s = SearchOrder(client, order); s != kOk) return s;
  // An absent current library starts the result at kLibAbsent, which the final mapping turns into
  // kNotFound.
  Status last = client.current != nullptr && !client.current->present ? kLibAbsent : kNotFound;
  std::size_t length = LocalePartLength(name);
  for (Library* lib : order) {
    // Each Open closes whatever the file held before, so on success file stays open on the library
    // that holds the entry.
    Status s = file.Open(lib->path);
    if (s != kOk) {
      // A library that fails to open is remembered and the search goes on; only the last such
      // failure is reported.
      last = s;
      continue;
    }
    if (file.Find(kLocaleEntry, name, length, entry) == kOk) {
      library = lib;
      client.lastFind = lib;
      return kOk;
    }
  }
  // When every file opened but none held the locale, the result is kNotFound; otherwise it is the
  // last open error, such as kLibFormat.
  return last == kLibAbsent || last == kNotFound ? kNotFound : last;
}

// ---- The file search ----

namespace {

std::string ModuleDirectory() {
  Dl_info info{};
  // dladdr on a function of this module gives the path of the loaded object holding this code. On
  // failure the result is empty, and SearchFile skips it.
  if (dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) == 0 || info.dli_fname == nullptr) return {};
  return fs::path(info.dli_fname).parent_path().string();
}

std::vector<std::string> SplitList(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Using <= lets the segment after the last separator be taken. Empty segments are dropped:
  // "a;;b;" gives "a" and "b".
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string SearchFile(std::string_view fileName) {
  std::vector<std::string> dirs;
  // Folders are tried in this order: this module's folder, the working folder, the SLAPIPATH
  // entries, the system and Windows folders, the working folder again, then PATH. The first
  // regular file found wins.
  dirs.push_back(ModuleDirectory());
  std::error_code ec;
  std::string cwd = fs::current_path(ec).string();
  dirs.push_back(cwd);
  std::string apiPath;
  if (ReadMachineValue("SLAPIPATH", apiPath))
    for (const std::string& d : SplitList(apiPath, ';')) dirs.push_back(MapLibraryPath(d));
  dirs.push_back(platform::SystemDir().string());
  dirs.push_back(platform::WindowsDir().string());
  dirs.push_back(cwd);
  if (const char* path = std::getenv("PATH"))
    for (const std::string& d : SplitList(path, ':')) dirs.push_back(d);
  for (const std::string& dir : dirs) {
    // An empty entry, such as a failed ModuleDirectory or current_path, is skipped rather than
    // searched as a relative path.
    if (dir.empty()) continue;
    fs::path found = platform::FindFileNoCase(fs::path(dir), fileName);
    if (fs::is_regular_file(found, ec)) return found.string();
  }
  return {};
}

bool ReadMachineValue(std::string_view name, std::string& out) {
  platform::registry::Key key;
  if (platform::registry::OpenKey(platform::registry::Hive::LocalMachine, kSlw32Key, false, key) !=
      platform::registry::kSuccess)
    return false;
  return key.QueryString(name, out) == platform::registry::kSuccess;
}

}  // namespace slw

using namespace slw;

SL_EXPORT LocaleStatus SL_SetLocaleLibrary(const char* path, uint16_t makeCurrent) {
  if (path == nullptr || *path == '\0') return kLibOpen;
  LockHold hold;
  Client* client = FindClient();
  if (client == nullptr) return kNoClient;
  std::string mapped = MapLibraryPath(path);
  // A path that does not fit the 260-byte fields is refused, never cut.
  if (std::strlen(path) >= kPathField || mapped.size() >= kPathField) return kLibOpen;
  // A path that is already listed returns kOk without becoming current, even when makeCurrent is
  // 1.
  if (FindByPath(*client, mapped) != nullptr) return kOk;
  std::array<uint8_t, kLibraryHeaderSize> header{};
  // The file is checked before it joins the list; a bad file adds nothing.
  if (Status s = ReadHeader(mapped, header); s != kOk) return s;
  // Indexes continue from the last listed library: a last index of 5 gives 6.
  uint16_t index = client->libraries.empty() ? 1 : static_cast<uint16_t>(client->libraries.back()->index + 1);
  // The first library added always becomes current, whatever the caller asked.
  if (client->libraries.empty()) makeCurrent = 1;
  Library* lib = NewLibrary(index, mapped, header);
  if (lib == nullptr) return kNoMemory;
  lib->present = true;
  client->libraries.push_back(lib);
  if (makeCurrent == 1) {
    client->current = lib;
    client->libraryPath = lib->path;
  }
  return kOk;
}

SL_EXPORT LocaleStatus SL_GetLibraryInfo(uint16_t index, SL_LIBRARYINFO* record) {
  if (record == nullptr) return kBadArgument;
  LockHold hold;
  Client* client = FindClient();
  if (client == nullptr) return kNoClient;
  for (std::size_t i = 0; i < client->libraries.size(); ++i) {
    const Library* lib = client->libraries[i];
    // The first library in the list is reported even when it is not present; later ones only when
    // present.
    if (lib->index != index || (i != 0 && !lib->present)) continue;
    // Zeroing first keeps the path terminated, since at most 259 bytes are copied into it.
    std::memset(record, 0, sizeof *record);
    std::memcpy(record->headerBytes, lib->headerExtra.data(), 4);
    std::memcpy(record->path, lib->path.data(), std::min(lib->path.size(), kPathField - 1));
    record->directoryEntries = ReadU16(lib->header.data() + 40);
    record->localeEntries = ReadU16(lib->header.data() + 36);
    record->charsetEntries = ReadU16(lib->header.data() + 38);
    record->index = lib->index;
    return kOk;
  }
  return kNoLibrary;
}

SL_EXPORT LocaleStatus SL_ForwardMessage(uint32_t message, uintptr_t wParam, intptr_t) {
  LockHold hold;
  Client* client = FindClient();
  if (client == nullptr) return kNoClient;
  // Only these message values, and for 0x219 only these two wParam values, trigger a rescan. Any
  // other message returns kOk with nothing done.
  bool rescan = message == 0x1A || message == 0x54 ||
                (message == 0x219 && (wParam == 0x8000 || wParam == 0x8004));
  if (!rescan) return kOk;
  std::vector<std::string> values;
  EnumerateLibraryValues(values);
  for (const std::string& value : values) {
    if (value.empty() || value.size() >= kPathField) continue;
    std::string path = MapLibraryPath(value);
    // New values go through SL_SetLocaleLibrary with makeCurrent 0, passing the raw value, which
    // it maps again.
    if (FindByPath(*client, path) == nullptr) SL_SetLocaleLibrary(value.c_str(), 0);
  }
  // Every library, new or old, has present reset from whether its path is now a regular file.
  for (Library* lib : client->libraries) lib->present = FileExists(lib->path);
  return kOk;
}

SL_EXPORT LocaleStatus SL_GetFilePath(const char* fileName, char* buffer, uint16_t* size) {
  if (fileName == nullptr || *fileName == '\0' || size == nullptr) return kBadArgument;
  std::string found = SearchFile(fileName);
  if (found.empty()) return kFileNotFound;
  // size is in and out. A null buffer works as a size query: *size gets the path length without
  // its terminator, capped at 0xFFFF, and kBufferSmall is returned.
  if (found.size() > *size || buffer == nullptr) {
    *size = static_cast<uint16_t>(std::min<std::size_t>(found.size(), 0xFFFF));
    return kBufferSmall;
  }
  std::memcpy(buffer, found.c_str(), found.size() + 1);
  return kOk;
}

SL_EXPORT LocaleStatus SL_GetFullDefaultLocaleName(char* out) {
  if (out == nullptr) return kBadArgument;
  // Every value is cut to its 32-byte field, so the whole name fits
  // SL_FULL_DEFAULT_NAME_SIZE bytes whatever the registry holds.
  auto field = [](std::string text) {
    if (text.size() > kNameField - 1) text.resize(kNameField - 1);
    return text;
  };
  std::string name;
  // SLC_ALL wins when it is set and non-empty; otherwise LANG is used, and a failed read leaves
  // the name empty.
  if (!ReadMachineValue("SLC_ALL", name) || name.empty()) {
    name.clear();
    if (!ReadMachineValue("LANG", name)) name.clear();
  }
  name = field(name);
  if (name.empty()) return kCategoryNotFound;
  // With "de_DE.WIN1252" and no slot values, the result is "de_DE.WIN1252;" followed by one ";"
  // for each slot.
  std::string result = name + ";";
  for (int slot = 0; slot < kCategorySlots; ++slot) {
    std::string value;
    if (ReadMachineValue(CategoryValueName(slot), value)) result += field(value);
    result += ";";
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return kOk;
}

SL_EXPORT void SL_FnSplit(const char* path, char* drive, char* dir, char* name, char* ext) {
  std::string_view p = path != nullptr ? path : "";
  auto put = [](char* out, std::string_view text, std::size_t width) {
    if (out == nullptr) return;
    // Each part is cut to its width less one and terminated; a null output pointer skips that
    // part.
    std::size_t n = std::min(text.size(), width - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  };
  std::string_view d;
  // A drive is taken only when the second character is ':', whatever the first one is.
  if (p.size() >= 2 && p[1] == ':') {
    d = p.substr(0, 2);
    p.remove_prefix(2);
  }
  // Either kind of slash separates folders, and the folder part keeps its trailing separator:
  // "C:\dir\file.tar.gz" gives "C:", "\dir\", "file.tar" and ".gz". A dot in a folder name is
  // ignored.
  std::size_t slash = p.find_last_of("\\/");
  std::string_view directory = slash == std::string_view::npos ? std::string_view() : p.substr(0, slash + 1);
  std::string_view file = slash == std::string_view::npos ? p : p.substr(slash + 1);
  std::size_t dot = file.find_last_of('.');
  std::string_view base = dot == std::string_view::npos ? file : file.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
  put(drive, d, SL_MAX_DRIVE);
  put(dir, directory, SL_MAX_DIR);
  put(name, base, SL_MAX_FNAME);
  put(ext, extension, SL_MAX_EXT);
}
