// Undoes fuzzed bytes as a batch's journal over a small table and memo
// file: a journal damaged or made up in any way must be refused or
// undone, never read past its end or trusted for a length or an offset.
//
// Input: one byte of choices, then the journal. With bit 0 set the bytes
// after a made-up head (its check sum right) are the journal's slots and
// entries; with bit 1 too, each entry's check sum is made right as well,
// so the undo gets past the checks to the writes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "crc32.h"
#include "file.h"
#include "journal.h"
#include "le_bytes.h"
#include "temp_root.h"

namespace {

using orb::Get32;
using orb::Get64;
using orb::Put16;
using orb::Put32;
using orb::Put64;

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(p.c_str(), "wb");
  if (f == nullptr) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A table of one 8-byte character field and two records, the end marker.
std::vector<uint8_t> Table() {
  std::vector<uint8_t> t(32 + 32 + 1, 0);
  t[0] = 0x8B;
  Put32(t.data() + 4, 2);
  Put16(t.data() + 8, 65);
  Put16(t.data() + 10, 9);
  std::memcpy(t.data() + 32, "NAME", 4);
  t[32 + 11] = 'C';
  t[32 + 16] = 8;
  t[64] = 0x0D;
  for (const char* r : {" first   ", " second  "}) t.insert(t.end(), r, r + 9);
  t.push_back(0x1A);
  return t;
}

std::vector<uint8_t> Memo() {
  std::vector<uint8_t> m(1024, 0);
  Put32(m.data(), 2);
  m[21] = 0x02;
  return m;
}

// A head with the table's header, the lengths and a right check sum; the
// input follows as slots and entries.
std::vector<uint8_t> MadeUp(const uint8_t* data, size_t size, bool fixEntries, const std::vector<uint8_t>& table) {
  const size_t h = 65;
  std::vector<uint8_t> j(28 + h + 4, 0);
  std::memcpy(j.data(), "OJNL", 4);
  Put16(j.data() + 4, 2);
  Put64(j.data() + 8, static_cast<int64_t>(table.size()));
  Put64(j.data() + 16, 1024);
  Put32(j.data() + 24, h);
  std::memcpy(j.data() + 28, table.data(), h);
  Put32(j.data() + 28 + h, orb::Crc32(0, j.data(), 28 + h));
  const size_t slots = j.size();
  j.insert(j.end(), data, data + size);
  if (j.size() < slots + 32) j.resize(slots + 32, 0);
  // The first slot names the bytes that follow the slots.
  Put32(j.data() + slots, 1);
  Put64(j.data() + slots + 4, static_cast<int64_t>(j.size() - slots - 32));
  Put32(j.data() + slots + 12, orb::Crc32(0, j.data() + slots, 12));
  if (fixEntries) {
    for (size_t at = slots + 32; at + 20 <= j.size();) {
      const uint32_t n = Get32(j.data() + at + 12) % 64;
      Put32(j.data() + at + 12, n);
      if (at + 16 + n + 4 > j.size()) break;
      Put64(j.data() + at + 4, Get64(j.data() + at + 4) % 2048);
      Put32(j.data() + at + 16 + n, orb::Crc32(0, j.data() + at, 16 + n));
      at += 16 + n + 4;
    }
  }
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const testing_support::TempRoot root;  // removed at exit
  const std::filesystem::path& dir = root.path();
  if (size == 0) return 0;
  const uint8_t choices = data[0];
  ++data;
  --size;
  const std::vector<uint8_t> table = Table();
  WriteFile(dir / "T.DBF", table);
  WriteFile(dir / "T.DBT", Memo());
  WriteFile(dir / "T.JNL", (choices & 1) != 0 ? MadeUp(data, size, (choices & 2) != 0, table)
                                              : std::vector<uint8_t>(data, data + size));
  orb::File file;
  if (file.Open(dir / "T.DBF", true) != ORB_OK) return 0;
  orb::Journal::Undo(dir / "T.JNL", file, dir / "T.DBT", "T.DBF");
  return 0;
}
