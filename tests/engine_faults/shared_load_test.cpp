// Several programs on one shared table at once: two commit and roll back
// batches of changes, two post one change at a time, one reads in natural
// and tag order. Every change answered 0 must then be there once, with its
// last value and its own memo; nothing rolled back may show; the index
// must pass the engine's full check; a tool reading to the end marker must
// read the counted records; and no program may have met a damaged memo
// file or index, or a rollback it could not make, nor read a record as it
// never was committed, or twice in one walk.
//
// It runs a few seconds; STASHWELL_LOAD_SECONDS asks for longer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "index_hooks.h"
#include "orbex32.h"
#include "table.h"

using engine_test::EngineTest;
using engine_test::Field;

namespace {

// What one program was told is on disk: id -> value (its memo is "id:value").
using Expected = std::map<std::string, int>;

class SharedLoadTest : public EngineTest {
 protected:
  using Clock = std::chrono::steady_clock;

  static double Seconds() {
    const char* s = std::getenv("STASHWELL_LOAD_SECONDS");
    const double v = s != nullptr ? std::atof(s) : 0;
    return v > 0 ? v : 3;
  }

  std::filesystem::path Out(const std::string& who) const { return root_.path() / (who + ".out"); }

  // Writes the record's fields and memo from id and value.
  static OrbResult Fill(OrbCursor c, uint8_t* rec, uint32_t size, const std::string& id, int value) {
    OrbResult r = EnginePutField(c, 1, rec, id.c_str());
    const double v = value;
    if (r == ORB_OK) r = EnginePutField(c, 2, rec, &v);
    const std::string memo = id + ":" + std::to_string(value);
    if (r == ORB_OK) r = EngineOpenBlob(c, rec, 3, ORB_BLOB_READ_WRITE);
    if (r == ORB_OK) r = EngineTruncateBlob(c, rec, 3, 0);
    if (r == ORB_OK)
      r = EnginePutBlob(c, rec, 3, 0, static_cast<uint32_t>(memo.size()), reinterpret_cast<const uint8_t*>(memo.data()));
    (void)size;
    return r;
  }

  static std::string Describe(const char* what, OrbResult r) {
    char context[400] = {};
    EngineGetErrorContext(context, sizeof context);
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(r));
    return std::string("ERROR ") + what + " " + code + " " + context;
  }

  // A refusal of a busy table is an answer; anything else is a fault here.
  static bool Busy(OrbResult r) { return r == ORB_ERR_LOCKED; }

  // One program's work: appends (of fresh ids) and changes of its own
  // earlier records, in batches (committed or rolled back) or one by one.
  int Writer(const std::string& who, bool batches, unsigned seed, Clock::time_point until) {
    std::ofstream out(Out(who));
    std::mt19937 rng(seed);
    OrbCursor c = 0;
    OrbResult r = EngineOpenTable(db_, "LOAD", ORB_OPEN_SHARED, &c);
    if (r != ORB_OK) {
      out << Describe("open", r) << "\n";
      return 1;
    }
    OrbTableInfo info{};
    EngineGetTableInfo(c, &info);
    std::vector<uint8_t> rec(info.recordSize);
    std::map<std::string, std::pair<int, uint32_t>> mine;  // committed: id -> value, record
    int next = 0, errors = 0;
    auto change = [&](std::map<std::string, std::pair<int, uint32_t>>& into) {
      if (into.empty() || rng() % 3 != 0) {
        const std::string id = who + "-" + std::to_string(next++);
        OrbResult x = EngineInitRecord(c, rec.data(), info.recordSize);
        if (x == ORB_OK) x = Fill(c, rec.data(), info.recordSize, id, 0);
        if (x == ORB_OK) x = EngineInsertRecord(c, rec.data(), info.recordSize);
        EngineFreeBlob(c, rec.data(), 3);
        OrbRecordInfo at{};
        if (x == ORB_OK) x = EngineGetRecord(c, rec.data(), info.recordSize, &at);
        if (x == ORB_OK) into[id] = {0, at.recordNumber};
        return std::make_pair(x, std::string("append"));
      }
      auto it = into.begin();
      std::advance(it, rng() % into.size());
      // Found by its record number, or through the tag as a user finds it.
      OrbResult x = ORB_OK;
      OrbRecordInfo at{};
      if (rng() % 2 == 0) {
        x = EngineSetToRecordNo(c, it->second.second);
      } else {
        std::string key = it->first;
        key.resize(10, ' ');
        x = EngineSwitchToIndex(c, "BYID");
        if (x == ORB_OK) x = EngineSetToKeyText(c, ORB_KEY_EQ, key.c_str(), 0);
      }
      if (x == ORB_OK) x = EngineGetRecord(c, rec.data(), info.recordSize, &at);
      if (x == ORB_OK && at.recordNumber != it->second.second) {
        out << "ERROR " << it->first << " found as record " << at.recordNumber << ", not " << it->second.second << "\n";
        ++errors;
        return std::make_pair(static_cast<OrbResult>(ORB_ERR_NOT_FOUND), std::string("find"));
      }
      if (x == ORB_OK) x = Fill(c, rec.data(), info.recordSize, it->first, it->second.first + 1);
      if (x == ORB_OK) x = EngineModifyRecord(c, rec.data(), info.recordSize);
      EngineFreeBlob(c, rec.data(), 3);
      if (x == ORB_OK) ++it->second.first;
      return std::make_pair(x, std::string("modify"));
    };
    while (Clock::now() < until && errors < 5) {
      if (!batches) {
        const auto [x, what] = change(mine);
        if (x != ORB_OK && !Busy(x)) {
          out << Describe(what.c_str(), x) << "\n";
          ++errors;
        }
        continue;
      }
      r = EngineBeginBatch(c);
      if (Busy(r)) continue;
      if (r != ORB_OK) {
        out << Describe("begin", r) << "\n";
        ++errors;
        continue;
      }
      auto pending = mine;
      const int n = 1 + static_cast<int>(rng() % 40);
      bool good = true;
      for (int i = 0; i < n && good; ++i) {
        const auto [x, what] = change(pending);
        if (x != ORB_OK) {
          good = false;
          if (!Busy(x)) {
            out << Describe(what.c_str(), x) << "\n";
            ++errors;
          }
        }
      }
      if (good && rng() % 4 != 0) {
        r = EngineCommitBatch(c);
        if (r == ORB_OK) {
          mine = pending;
        } else if (!Busy(r)) {
          out << Describe("commit", r) << "\n";
          ++errors;
        }
      } else {
        r = EngineRollbackBatch(c);
        if (r != ORB_OK) {
          out << Describe("rollback", r) << "\n";
          ++errors;
        }
      }
    }
    for (const auto& [id, v] : mine) out << id << " " << v.first << "\n";
    EngineCloseCursor(c);
    return errors == 0 ? 0 : 1;
  }

  // One walk's records: id -> value; a record whose memo is not its own,
  // or an id met twice, is an error.
  static OrbResult Walk(OrbCursor c, const char* tag, Expected* seen, std::string* error) {
    OrbResult r = EngineSwitchToIndex(c, tag);
    if (r != ORB_OK) return r;
    OrbTableInfo info{};
    EngineGetTableInfo(c, &info);
    std::vector<uint8_t> rec(info.recordSize);
    r = EngineSetToBegin(c);
    while (r == ORB_OK) {
      r = EngineGetNextRecord(c, rec.data(), info.recordSize, nullptr);
      if (r != ORB_OK) break;
      char id[16] = {};
      int32_t blank = 0;
      double value = 0;
      EngineGetField(c, 1, rec.data(), id, sizeof id, &blank);
      EngineGetField(c, 2, rec.data(), &value, sizeof value, &blank);
      uint32_t size = 0;
      std::string memo;
      r = EngineGetBlobSize(c, rec.data(), 3, &size);
      if (r == ORB_OK) {
        memo.resize(size);
        uint32_t got = 0;
        r = EngineGetBlob(c, rec.data(), 3, 0, size, reinterpret_cast<uint8_t*>(memo.data()), &got);
      }
      if (r != ORB_OK) break;
      std::string name = id;
      while (!name.empty() && name.back() == ' ') name.pop_back();
      const int v = static_cast<int>(value);
      if (memo != name + ":" + std::to_string(v)) *error += "record " + name + "/" + std::to_string(v) + " has memo " + memo + "; ";
      if (!seen->emplace(name, v).second) *error += "record " + name + " read twice in " + tag + " order; ";
    }
    return r == ORB_ERR_EOF ? ORB_OK : r;
  }

  int Reader(Clock::time_point until) {
    std::ofstream out(Out("reader"));
    OrbCursor c = 0;
    OrbResult r = EngineOpenTable(db_, "LOAD", ORB_OPEN_READ_ONLY, &c);
    if (r != ORB_OK) {
      out << Describe("open", r) << "\n";
      return 1;
    }
    int errors = 0, walks = 0;
    while (Clock::now() < until && errors < 5) {
      for (const char* tag : {"", "BYID"}) {
        Expected seen;
        std::string error;
        r = Walk(c, tag, &seen, &error);
        ++walks;
        if (r != ORB_OK && !Busy(r)) {
          out << Describe(*tag != 0 ? "walk in tag order" : "walk", r) << "\n";
          ++errors;
        }
        if (!error.empty()) {
          out << "ERROR " << error << "\n";
          ++errors;
        }
      }
    }
    out << "walks " << walks << "\n";
    EngineCloseCursor(c);
    return errors == 0 ? 0 : 1;
  }
};

TEST_F(SharedLoadTest, BatchesPostsAndAReaderOnOneTable) {
  MakeTable("LOAD", {Field("ID", 'C', 10), Field("VAL", 'N', 8), Field("NOTE", 'M', 10)});
  {
    OrbCursor c = Open("LOAD", ORB_OPEN_EXCLUSIVE);
    OrbIndexDesc d{};
    std::strcpy(d.tagName, "BYID");
    std::strcpy(d.expression, "ID");
    d.options = ORB_IDX_EXPRESSION;
    ASSERT_EQ(EngineAddIndex(db_, c, nullptr, &d), ORB_OK);
    EngineCloseCursor(c);
    open_.clear();
  }
  // Each program opens the table itself: a descriptor shared across a fork
  // would share its locks.
  ASSERT_FALSE(orb::Table::IsOpen(Dir() / "LOAD.DBF"));
  const auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(Seconds() * 1000));
  struct Role {
    std::string who;
    std::function<int()> run;
  };
  const std::vector<Role> roles = {
      {"b1", [&] { return Writer("b1", true, 11, until); }},
      {"b2", [&] { return Writer("b2", true, 22, until); }},
      {"p1", [&] { return Writer("p1", false, 33, until); }},
      {"p2", [&] { return Writer("p2", false, 44, until); }},
      {"reader", [&] { return Reader(until); }},
  };
  std::vector<pid_t> pids;
  for (const Role& role : roles) {
    const pid_t pid = fork();
    if (pid == 0) _exit(role.run());
    pids.push_back(pid);
  }
  Expected expected;
  for (size_t i = 0; i < roles.size(); ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
    std::ifstream in(Out(roles[i].who));
    std::string line;
    while (std::getline(in, line)) {
      EXPECT_NE(line.rfind("ERROR", 0), 0u) << roles[i].who << ": " << line;
      std::istringstream fields(line);
      std::string id;
      int value = 0;
      if (roles[i].who != "reader" && line.rfind("ERROR", 0) != 0 && fields >> id >> value) expected[id] = value;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << roles[i].who;
  }
  EXPECT_GT(expected.size(), 0u);

  // Every change answered 0 is there once, as last written, and nothing else.
  OrbCursor c = Open("LOAD", ORB_OPEN_SHARED);
  for (const char* tag : {"", "BYID"}) {
    SCOPED_TRACE(*tag != 0 ? "tag order" : "natural order");
    Expected seen;
    std::string error;
    EXPECT_EQ(Walk(c, tag, &seen, &error), ORB_OK);
    EXPECT_EQ(error, "");
    EXPECT_EQ(seen.size(), expected.size());
    size_t wrong = 0;
    std::string first;
    for (const auto& [id, value] : expected) {
      auto it = seen.find(id);
      if (it == seen.end() || it->second != value) {
        if (wrong++ == 0) first = id + " " + std::to_string(value) + " read as " + (it == seen.end() ? "missing" : std::to_string(it->second));
      }
    }
    EXPECT_EQ(wrong, 0u) << first;
  }
  EngineCloseCursor(c);
  open_.clear();
  std::shared_ptr<orb::Table> table;
  ASSERT_EQ(orb::Table::Acquire(Dir() / "LOAD.DBF", ORB_OPEN_SHARED, &table), ORB_OK);
  ASSERT_NE(table->Index(), nullptr);
  const OrbResult check = table->Index()->CheckAll();
  char context[400] = {};
  EngineGetErrorContext(context, sizeof context);
  EXPECT_EQ(check, ORB_OK) << context;
  table->Release(ORB_OPEN_SHARED);
  table.reset();

  // A tool reading records up to the end marker reads the counted ones.
  const std::string dbf = Read("LOAD.DBF");
  uint32_t count = 0;
  uint16_t headerLength = 0, recordLength = 0;
  std::memcpy(&count, dbf.data() + 4, 4);
  std::memcpy(&headerLength, dbf.data() + 8, 2);
  std::memcpy(&recordLength, dbf.data() + 10, 2);
  uint32_t toMarker = 0;
  for (size_t at = headerLength; at < dbf.size() && dbf[at] != '\x1A'; at += recordLength) ++toMarker;
  EXPECT_EQ(toMarker, count);
  EXPECT_FALSE(std::filesystem::exists(Dir() / "LOAD.JNL"));
}

}  // namespace
