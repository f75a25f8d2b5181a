#include "journal.h"

#include <cctype>
#include <cstring>
#include <string>

#include "crc32.h"
#include "le_bytes.h"
#include "platform/paths.h"
#include "status.h"

namespace orb {
namespace {

constexpr uint8_t kSignature[4] = {'O', 'J', 'N', 'L'};
constexpr uint16_t kVersion = 2;
constexpr size_t kHeadFixed = 28;   // signature to header length
constexpr size_t kSlot = 16;        // sequence, entries synced, check sum
constexpr size_t kEntryFixed = 16;  // file to length

// A journal never holds more old bytes in one entry than a file can have.
constexpr uint32_t kMaxEntry = 1u << 30;

// Entries gathered in memory before they are written.
constexpr size_t kGather = 256u << 10;

}  // namespace

namespace {
// MASTER.DBF -> MASTER.JNL, master.dbf -> master.jnl.
std::string MadeName(const std::filesystem::path& table) {
  const std::string ext = table.extension().string();
  bool lower = false;
  for (char c : ext) lower = lower || std::islower(static_cast<unsigned char>(c));
  return table.stem().string() + (lower ? ".jnl" : ".JNL");
}
}  // namespace

std::filesystem::path Journal::PathFor(const std::filesystem::path& table) {
  // One already there is found in any case.
  return platform::FindFileNoCase(table.parent_path(), MadeName(table));
}

bool Journal::Made(const std::filesystem::path& table) {
  std::error_code ec;
  return std::filesystem::is_regular_file(table.parent_path() / MadeName(table), ec);
}

bool Journal::Exists(const std::filesystem::path& table) {
  std::error_code ec;
  return std::filesystem::is_regular_file(PathFor(table), ec);
}

OrbResult Journal::Create(const std::filesystem::path& path, int64_t tableLength, int64_t memoLength,
                          const std::vector<uint8_t>& header) {
  unwritten_.clear();
  OrbResult r = file_.Create(path);
  if (r != ORB_OK) return r;
  std::vector<uint8_t> head(kHeadFixed + header.size() + 4 + 2 * kSlot, 0);
  std::memcpy(head.data(), kSignature, 4);
  Put16(head.data() + 4, kVersion);
  Put64(head.data() + 8, tableLength);
  Put64(head.data() + 16, memoLength);
  Put32(head.data() + 24, static_cast<uint32_t>(header.size()));
  std::memcpy(head.data() + kHeadFixed, header.data(), header.size());
  Put32(head.data() + kHeadFixed + header.size(), Crc32(0, head.data(), kHeadFixed + header.size()));
  slots_ = static_cast<int64_t>(kHeadFixed + header.size() + 4);
  entries_ = end_ = static_cast<int64_t>(head.size());
  sequence_ = 1;
  synced_ = 0;
  FillSlot(head.data() + slots_, sequence_, 0);
  return file_.WriteAt(0, head.data(), head.size());
}

void Journal::FillSlot(uint8_t* slot, uint32_t sequence, int64_t synced) {
  Put32(slot, sequence);
  Put64(slot + 4, synced);
  Put32(slot + 12, Crc32(0, slot, 12));
}

OrbResult Journal::Add(uint8_t file, int64_t offset, const uint8_t* bytes, size_t size) {
  const size_t length = kEntryFixed + size + 4;
  // Gathered up to a bound, then written (unsynced) and the buffer used
  // again: entries written before the sync guard changes not yet made,
  // and putting their old bytes back changes nothing.
  if (!unwritten_.empty() && unwritten_.size() + length > kGather) {
    OrbResult r = WriteGathered();
    if (r != ORB_OK) return r;
  }
  if (unwritten_.capacity() < kGather) unwritten_.reserve(kGather);
  const size_t at = unwritten_.size();
  unwritten_.resize(at + length);
  uint8_t* entry = unwritten_.data() + at;
  entry[0] = file;
  entry[1] = entry[2] = entry[3] = 0;
  Put64(entry + 4, offset);
  Put32(entry + 12, static_cast<uint32_t>(size));
  std::memcpy(entry + kEntryFixed, bytes, size);
  Put32(entry + kEntryFixed + size, Crc32(0, entry, kEntryFixed + size));
  end_ += static_cast<int64_t>(length);
  return ORB_OK;
}

OrbResult Journal::WriteGathered() {
  if (unwritten_.empty()) return ORB_OK;
  const int64_t at = end_ - static_cast<int64_t>(unwritten_.size());
  OrbResult r = file_.WriteAt(at, unwritten_.data(), unwritten_.size());
  if (r == ORB_OK) unwritten_.clear();
  return r;
}

// The entries, synced; then the head's slot not holding the last length
// takes the new one, synced before the changes they guard are made. A kill
// while the slot is written leaves the other slot whole.
OrbResult Journal::Sync() {
  OrbResult r = WriteGathered();
  if (r == ORB_OK) r = file_.Sync();
  if (r != ORB_OK || end_ - entries_ == synced_) return r;
  uint8_t slot[kSlot];
  FillSlot(slot, sequence_ + 1, end_ - entries_);
  // Sequence n goes to slot (n - 1) % 2: never over the one that holds now.
  r = file_.WriteAt(slots_ + static_cast<int64_t>(kSlot) * (sequence_ % 2), slot, sizeof slot);
  if (r == ORB_OK) r = file_.Sync();
  if (r == ORB_OK) {
    ++sequence_;
    synced_ = end_ - entries_;
  }
  return r;
}

namespace {

struct Entry {
  uint8_t file;
  int64_t offset;
  int64_t at;     // of its old bytes in the journal
  uint32_t size;
};

// The entry at `at`, when whole (within the journal's `length`) and
// passing its check; `bytes` gets it.
bool ReadEntry(const File& in, int64_t at, int64_t length, std::vector<uint8_t>& bytes, Entry* entry, OrbResult* r) {
  uint8_t e[kEntryFixed];
  size_t got = 0;
  *r = in.ReadSome(at, e, sizeof e, &got);
  if (*r != ORB_OK || got < sizeof e) return false;
  const uint32_t size = Get32(e + 12);
  if (size > kMaxEntry || at + static_cast<int64_t>(kEntryFixed + size + 4) > length) return false;
  if ((e[0] != Journal::kTable && e[0] != Journal::kMemo) || Get64(e + 4) < 0) return false;
  bytes.resize(kEntryFixed + size + 4);
  *r = in.ReadSome(at, bytes.data(), bytes.size(), &got);
  if (*r != ORB_OK || got < bytes.size()) return false;
  if (Crc32(0, bytes.data(), kEntryFixed + size) != Get32(bytes.data() + kEntryFixed + size)) return false;
  *entry = {e[0], static_cast<int64_t>(Get64(e + 4)), at + static_cast<int64_t>(kEntryFixed), size};
  return true;
}

}  // namespace

OrbResult Journal::Undo(const std::filesystem::path& path, File& table, const std::filesystem::path& memoPath,
                        const std::string& tableName) {
  File in;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return ORB_OK;  // undone or committed meanwhile
  OrbResult r = in.Open(path, false);
  if (r != ORB_OK) return r;
  const OrbResult damaged =
      Fail(ORB_ERR_ROLLBACK_PENDING,
           tableName + ": " + path.filename().string() + " is damaged; the interrupted batch cannot be undone");
  int64_t length = 0;
  r = in.Size(&length);
  if (r != ORB_OK) return r;
  // Cut off before its first write: it guarded nothing.
  if (length == 0) return ORB_OK;
  uint8_t fixed[kHeadFixed];
  size_t got = 0;
  r = in.ReadSome(0, fixed, sizeof fixed, &got);
  if (r != ORB_OK) return r;
  const uint16_t version = got == sizeof fixed ? Get16(fixed + 4) : 0;
  const uint32_t headerLength = Get32(fixed + 24);
  const bool v1 = version == 1;
  if (got < sizeof fixed || std::memcmp(fixed, kSignature, 4) != 0 || (version != 1 && version != 2) ||
      headerLength > 65535 + 1) {
    return damaged;
  }
  std::vector<uint8_t> head(kHeadFixed + headerLength + 4 + (v1 ? 0 : 2 * kSlot));
  r = in.ReadSome(0, head.data(), head.size(), &got);
  if (r != ORB_OK) return r;
  const bool headWhole = got == head.size() && Crc32(0, head.data(), kHeadFixed + headerLength) ==
                                                   Get32(head.data() + kHeadFixed + headerLength);
  // A first version's head that is cut short or fails its check was being
  // written when the batch was cut off: nothing was changed yet.
  if (!headWhole) return v1 ? ORB_OK : damaged;
  int64_t synced = -1;  // the first version: up to the first entry that is not whole
  if (!v1) {
    // The slot written last that is whole.
    uint32_t best = 0;
    for (int i = 0; i < 2; ++i) {
      const uint8_t* slot = head.data() + kHeadFixed + headerLength + 4 + i * kSlot;
      if (Crc32(0, slot, 12) != Get32(slot + 12) || Get32(slot) < best) continue;
      best = Get32(slot);
      synced = static_cast<int64_t>(Get64(slot + 4));
    }
    if (best == 0 || synced < 0 || synced > length - static_cast<int64_t>(head.size())) return damaged;
  }
  const int64_t tableLength = Get64(head.data() + 8);
  const int64_t memoLength = Get64(head.data() + 16);
  // A batch never leaves a file shorter than it found it.
  int64_t tableNow = 0, memoNow = -1;
  r = table.Size(&tableNow);
  if (r != ORB_OK) return r;
  if (!memoPath.empty() && std::filesystem::is_regular_file(memoPath, ec)) {
    memoNow = static_cast<int64_t>(std::filesystem::file_size(memoPath, ec));
    if (ec) memoNow = -1;
  }
  if (tableLength < static_cast<int64_t>(headerLength) || tableLength > tableNow || memoLength < -1 ||
      (memoLength >= 0 && memoNow >= 0 && memoLength > memoNow)) {
    return damaged;
  }

  // The entries to put back. In the second version every one up to the
  // length synced must be whole, else nothing is changed; those past it
  // (a torn tail) guarded changes not yet made.
  std::vector<Entry> entries;
  std::vector<uint8_t> bytes;
  const int64_t first = static_cast<int64_t>(head.size());
  for (int64_t at = first; v1 || at < first + synced;) {
    Entry e{};
    const bool whole = ReadEntry(in, at, length, bytes, &e, &r);
    if (r != ORB_OK) return r;
    if (!whole) {
      if (v1) break;
      return damaged;
    }
    // Old bytes lie below the old lengths (those past them are cut off).
    if (!v1 && e.offset + e.size > (e.file == kTable ? tableLength : memoLength)) return damaged;
    entries.push_back(e);
    at += static_cast<int64_t>(bytes.size());
    if (!v1 && at > first + synced) return damaged;
  }

  // A batch that moved the change counter on disk may have changed the
  // index, stamped with that counter: the counter put back is a new one,
  // so such an index shows it is out of step.
  uint8_t* oldHeader = head.data() + kHeadFixed;
  uint8_t now[4];
  if (headerLength >= 20 && table.ReadSome(16, now, sizeof now, &got) == ORB_OK && got == sizeof now &&
      std::memcmp(now, oldHeader + 16, 4) != 0) {
    Put32(oldHeader + 16, Get32(now) + 1);
  }

  File memo;
  const bool haveMemo = memoLength >= 0 && !memoPath.empty() && std::filesystem::is_regular_file(memoPath, ec);
  if (haveMemo) {
    r = memo.Open(memoPath, true);
    if (r != ORB_OK) return r;
  }
  for (const Entry& e : entries) {
    bytes.resize(e.size);
    r = in.ReadAt(e.at, bytes.data(), e.size);
    if (r == ORB_OK && e.file == kTable) {
      r = table.WriteAt(e.offset, bytes.data(), e.size);
    } else if (r == ORB_OK && haveMemo) {
      r = memo.WriteAt(e.offset, bytes.data(), e.size);
    }
    if (r != ORB_OK) return r;
  }
  r = table.Truncate(tableLength);
  if (r == ORB_OK) r = table.WriteAt(0, head.data() + kHeadFixed, headerLength);
  if (r == ORB_OK && haveMemo) r = memo.Truncate(memoLength);
  if (r == ORB_OK && haveMemo) r = memo.Sync();
  if (r == ORB_OK) r = table.Sync();
  return r;
}

}  // namespace orb
