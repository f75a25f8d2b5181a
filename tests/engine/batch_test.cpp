// Batches of changes: all of them or none reach the table, a rollback puts
// the files back byte for byte, and a batch cut off by a kill is undone at
// the next open (or refused where that open cannot write).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "fault.h"
#include "mdx/mdx_file.h"
#include "table.h"

namespace engine_test {
namespace {

class BatchTest : public EngineTest {
 protected:
  // NAME C10, NOTE M, WIDE C250, MORE C250 and the tag BYNAME: ann, bob, cy.
  void Build(const char* table) {
    MakeTable(table, {Field("NAME", 'C', 10), Field("NOTE", 'M', 10), Field("WIDE", 'C', 250), Field("MORE", 'C', 250)});
    OrbCursor c = Open(table, ORB_OPEN_EXCLUSIVE);
    for (const char* name : {"ann", "bob", "cy"}) Add(c, name, std::string("memo of ") + name);
    OrbIndexDesc d{};
    std::strcpy(d.tagName, "BYNAME");
    std::strcpy(d.expression, "UPPER(NAME)");
    d.options = ORB_IDX_EXPRESSION;
    ASSERT_EQ(EngineAddIndex(db_, c, nullptr, &d), ORB_OK);
    Close(c);
  }
  void Close(OrbCursor c) {
    EngineCloseCursor(c);
    open_.erase(std::remove(open_.begin(), open_.end(), c), open_.end());
  }
  void Add(OrbCursor c, const std::string& name, const std::string& memo) {
    std::vector<uint8_t> rec = Buffer(c);
    ASSERT_EQ(EnginePutField(c, 1, rec.data(), name.c_str()), ORB_OK);
    ASSERT_EQ(EnginePutField(c, 3, rec.data(), (name + " wide").c_str()), ORB_OK);
    if (!memo.empty()) {
      ASSERT_EQ(EngineOpenBlob(c, rec.data(), 2, ORB_BLOB_READ_WRITE), ORB_OK);
      ASSERT_EQ(EnginePutBlob(c, rec.data(), 2, 0, static_cast<uint32_t>(memo.size()),
                              reinterpret_cast<const uint8_t*>(memo.data())),
                ORB_OK);
    }
    ASSERT_EQ(EngineInsertRecord(c, rec.data(), static_cast<uint32_t>(rec.size())), ORB_OK);
    if (!memo.empty()) EngineFreeBlob(c, rec.data(), 2);
  }
  // Renames record n and gives it a new memo; deletes record d.
  void Change(OrbCursor c, uint32_t n, const char* name, uint32_t d) {
    std::vector<uint8_t> rec = Buffer(c);
    ASSERT_EQ(EngineSetToRecordNo(c, n), ORB_OK);
    ASSERT_EQ(EngineGetRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr), ORB_OK);
    ASSERT_EQ(EnginePutField(c, 1, rec.data(), name), ORB_OK);
    const std::string memo = std::string("new memo of ") + name;
    ASSERT_EQ(EngineOpenBlob(c, rec.data(), 2, ORB_BLOB_READ_WRITE), ORB_OK);
    ASSERT_EQ(EngineTruncateBlob(c, rec.data(), 2, 0), ORB_OK);
    ASSERT_EQ(EnginePutBlob(c, rec.data(), 2, 0, static_cast<uint32_t>(memo.size()),
                            reinterpret_cast<const uint8_t*>(memo.data())),
              ORB_OK);
    ASSERT_EQ(EngineModifyRecord(c, rec.data(), static_cast<uint32_t>(rec.size())), ORB_OK);
    EngineFreeBlob(c, rec.data(), 2);
    ASSERT_EQ(EngineSetToRecordNo(c, d), ORB_OK);
    ASSERT_EQ(EngineDeleteRecord(c), ORB_OK);
  }
  // Live records as "name/memo", in the order of `tag` ("" natural).
  std::vector<std::string> Rows(OrbCursor c, const char* tag = "") {
    EXPECT_EQ(EngineSwitchToIndex(c, tag), ORB_OK);
    std::vector<std::string> rows;
    std::vector<uint8_t> rec = Buffer(c);
    EngineSetToBegin(c);
    while (EngineGetNextRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr) == ORB_OK) {
      uint32_t size = 0;
      std::string memo;
      if (EngineGetBlobSize(c, rec.data(), 2, &size) == ORB_OK && size > 0) {
        memo.resize(size);
        uint32_t got = 0;
        EngineGetBlob(c, rec.data(), 2, 0, size, reinterpret_cast<uint8_t*>(memo.data()), &got);
      }
      rows.push_back(Text(c, 1, rec.data()) + "/" + memo);
    }
    return rows;
  }
  // The count in the file's header, as another program reads it.
  uint32_t CountOnDisk(const std::string& file) {
    const std::string bytes = Read(file);
    uint32_t n = 0;
    std::memcpy(&n, bytes.data() + 4, 4);
    return n;
  }
  // The records a tool reading the file up to its end marker finds.
  uint32_t RecordsToTheEndMarker(const std::string& file) {
    const std::string bytes = Read(file);
    uint16_t header = 0, length = 0;
    std::memcpy(&header, bytes.data() + 8, 2);
    std::memcpy(&length, bytes.data() + 10, 2);
    uint32_t n = 0;
    for (size_t at = header; at < bytes.size() && bytes[at] != '\x1A'; at += length) ++n;
    return n;
  }
  // A table's bytes without its change counter, and where they differ
  // from another's shown in hex.
  static std::string Masked(std::string bytes) {
    if (bytes.size() >= 20) bytes.replace(16, 4, "????");
    std::string hex = std::to_string(bytes.size()) + " bytes:";
    for (size_t i = 0; i < std::min<size_t>(bytes.size(), 64); ++i) {
      char b[4];
      std::snprintf(b, sizeof b, " %02x", static_cast<unsigned char>(bytes[i]));
      hex += b;
    }
    return hex + " ... " + std::to_string(std::hash<std::string>{}(bytes));
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(BatchTest, CommittedBatchHoldsEveryChangeOthersSeeNoneBefore) {
  Build("PEOPLE");
  OrbCursor c = Open("PEOPLE", ORB_OPEN_SHARED);
  ASSERT_EQ(EngineBeginBatch(c), ORB_OK);
  Add(c, "dan", "memo of dan");
  Change(c, 2, "bea", 3);
  // This process reads the batch as it goes; the file still counts three.
  const std::vector<std::string> after = {"ann/memo of ann", "bea/new memo of bea", "dan/memo of dan"};
  EXPECT_EQ(Rows(c), after);
  uint32_t count = 0;
  EXPECT_EQ(EngineGetRecordCount(c, &count), ORB_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(CountOnDisk("PEOPLE.DBF"), 3u);
  ASSERT_EQ(EngineCommitBatch(c), ORB_OK);
  EXPECT_EQ(CountOnDisk("PEOPLE.DBF"), 4u);
  Close(c);
  EXPECT_EQ(Files(), (std::vector<std::string>{"PEOPLE.DBF", "PEOPLE.DBT", "PEOPLE.MDX"}));
  for (uint16_t mode : {ORB_OPEN_READ_ONLY, ORB_OPEN_SHARED, ORB_OPEN_EXCLUSIVE}) {
    SCOPED_TRACE(mode);
    OrbCursor r = Open("PEOPLE", mode);
    EXPECT_EQ(Rows(r), after);
    EXPECT_EQ(Rows(r, "BYNAME"), after);
    Close(r);
  }
}

TEST_F(BatchTest, RollbackPutsTheFilesBackByteForByte) {
  for (uint16_t mode : {ORB_OPEN_SHARED, ORB_OPEN_EXCLUSIVE}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove_all(Dir());
    std::filesystem::create_directories(Dir());
    Build("PEOPLE");
    const std::string dbf = Read("PEOPLE.DBF"), dbt = Read("PEOPLE.DBT");
    OrbCursor c = Open("PEOPLE", mode);
    const std::vector<std::string> before = Rows(c);
    orb::fault::SkipSyncs(true);  // what reaches the files is tested, not when
    ASSERT_EQ(EngineBeginBatch(c), ORB_OK);
    Change(c, 1, "abe", 2);
    // Beyond what a batch holds in memory: the files are written (and the
    // journal made) before the end.
    for (int i = 0; i < 20000; ++i) Add(c, "n" + std::to_string(i), i % 100 == 0 ? "memo" : "");
    Change(c, 3, "cyd", 1);
    ASSERT_EQ(EngineRollbackBatch(c), ORB_OK);
    orb::fault::SkipSyncs(false);
    EXPECT_EQ(Rows(c), before);
    EXPECT_EQ(Rows(c, "BYNAME"), before);
    Close(c);
    // Byte for byte, but for the change counter (header bytes 16-19), which
    // the index's rebuild after the rollback moves on.
    EXPECT_EQ(Masked(Read("PEOPLE.DBF")), Masked(dbf));
    EXPECT_TRUE(Read("PEOPLE.DBT") == dbt);
    EXPECT_EQ(Files(), (std::vector<std::string>{"PEOPLE.DBF", "PEOPLE.DBT", "PEOPLE.MDX"}));
  }
}

// An exclusive open's index holds its changes until the close: a batch
// rolled back there drops its own keys, never those of the posts before it.
TEST_F(BatchTest, ARollbackInAnExclusiveOpenKeepsTheKeysOfEarlierPosts) {
  Build("PEOPLE");
  OrbCursor c = Open("PEOPLE", ORB_OPEN_EXCLUSIVE);
  Add(c, "abe", "memo of abe");
  ASSERT_EQ(EngineBeginBatch(c), ORB_OK);
  Add(c, "zed", "memo of zed");
  Change(c, 2, "bea", 3);
  ASSERT_EQ(EngineRollbackBatch(c), ORB_OK);
  const std::vector<std::string> sorted = {"abe/memo of abe", "ann/memo of ann", "bob/memo of bob", "cy/memo of cy"};
  EXPECT_EQ(Rows(c, "BYNAME"), sorted);
  Close(c);
  c = Open("PEOPLE", ORB_OPEN_SHARED);
  EXPECT_EQ(Rows(c, "BYNAME"), sorted);
  Close(c);
}

// A walk that changes records as it goes (as a search and replace does),
// in an exclusive open: the batch holds only the bytes that change and
// writes many of them at once, and the files it leaves must hold exactly
// the bytes single posts leave, or, rolled back, the bytes before.
TEST_F(BatchTest, WalkChangingRecordsWritesTheBytesSinglePostsWrite) {
  const char* table = "WALK";
  MakeTable(table, {Field("NAME", 'C', 10), Field("WIDE", 'C', 250), Field("MORE", 'C', 250)});
  OrbCursor c = Open(table, ORB_OPEN_EXCLUSIVE);
  ASSERT_EQ(EngineBeginBatch(c), ORB_OK);
  std::vector<uint8_t> rec = Buffer(c);
  // 400 records of 511 bytes: several blocks read ahead.
  for (int i = 0; i < 400; ++i) {
    EngineInitRecord(c, rec.data(), static_cast<uint32_t>(rec.size()));
    EnginePutField(c, 1, rec.data(), ("r" + std::to_string(i)).c_str());
    EnginePutField(c, 2, rec.data(), "wide");
    EnginePutField(c, 3, rec.data(), ("more " + std::to_string(i % 7)).c_str());
    ASSERT_EQ(EngineInsertRecord(c, rec.data(), static_cast<uint32_t>(rec.size())), ORB_OK);
  }
  ASSERT_EQ(EngineCommitBatch(c), ORB_OK);
  Close(c);
  const std::string before = Read("WALK.DBF");
  // Record n's change: its first byte of NAME, the last of MORE, both, a
  // value as it was, or none.
  auto walk = [&](OrbCursor w) {
    std::vector<uint8_t> r = Buffer(w);
    EngineSetToBegin(w);
    for (int n = 0; EngineGetNextRecord(w, r.data(), static_cast<uint32_t>(r.size()), nullptr) == ORB_OK; ++n) {
      switch (n % 5) {
        case 0: EnginePutField(w, 1, r.data(), ("R" + std::to_string(n).substr(1)).c_str()); break;
        case 1: EnginePutField(w, 3, r.data(), (std::string(249, 'm') + "!").c_str()); break;
        case 2:
          EnginePutField(w, 1, r.data(), "X");
          EnginePutField(w, 3, r.data(), (std::string(249, 'z') + "?").c_str());
          break;
        case 3: EnginePutField(w, 2, r.data(), "wide"); break;
        default: continue;
      }
      ASSERT_EQ(EngineModifyRecord(w, r.data(), static_cast<uint32_t>(r.size())), ORB_OK) << n;
    }
  };
  c = Open(table, ORB_OPEN_EXCLUSIVE);
  walk(c);
  Close(c);
  const std::string posted = Read("WALK.DBF");
  ASSERT_FALSE(posted == before);
  orb::fault::SkipSyncs(true);  // what reaches the files is tested, not when
  const size_t bound = orb::BatchBound();
  const int64_t span = orb::BatchSpan();
  struct Way {
    const char* what;
    size_t held;
    int64_t span;
  };
  // On the way: once the batch holds more bytes than its bound, or once
  // what it holds spreads over more of the file than its span.
  for (const Way& way : {Way{"written at the commit", bound, span}, Way{"written on the way", 4096, span},
                         Way{"written on the way as the changes spread", bound, 8192}}) {
    SCOPED_TRACE(way.what);
    orb::SetBatchBound(way.held);
    orb::SetBatchSpan(way.span);
    for (bool commit : {true, false}) {
      Write("WALK.DBF", before);
      c = Open(table, ORB_OPEN_EXCLUSIVE);
      ASSERT_EQ(EngineBeginBatch(c), ORB_OK);
      walk(c);
      ASSERT_EQ(commit ? EngineCommitBatch(c) : EngineRollbackBatch(c), ORB_OK);
      Close(c);
      EXPECT_EQ(Masked(Read("WALK.DBF")), Masked(commit ? posted : before)) << (commit ? "committed" : "rolled back");
    }
  }
  orb::SetBatchBound(bound);
  orb::SetBatchSpan(span);
  orb::fault::SkipSyncs(false);
  EXPECT_EQ(Files(), (std::vector<std::string>{"WALK.DBF"}));
}

TEST_F(BatchTest, CallsOutOfTurnAreRefused) {
  Build("PEOPLE");
  OrbCursor ro = Open("PEOPLE", ORB_OPEN_READ_ONLY);
  EXPECT_EQ(EngineBeginBatch(ro), ORB_ERR_READ_ONLY);
  OrbCursor c = Open("PEOPLE", ORB_OPEN_SHARED);
  EXPECT_EQ(EngineCommitBatch(c), ORB_ERR_INVALID_PARAM);
  EXPECT_EQ(EngineRollbackBatch(c), ORB_ERR_INVALID_PARAM);
  ASSERT_EQ(EngineBeginBatch(c), ORB_OK);
  EXPECT_EQ(EngineBeginBatch(c), ORB_ERR_INVALID_PARAM);
  OrbCursor other = Open("PEOPLE", ORB_OPEN_SHARED);
  EXPECT_EQ(EngineBeginBatch(other), ORB_ERR_INVALID_PARAM) << "one batch per table";
  OrbIndexDesc d{};
  std::strcpy(d.tagName, "BYWIDE");
  std::strcpy(d.expression, "WIDE");
  d.options = ORB_IDX_EXPRESSION;
  EXPECT_EQ(EngineAddIndex(db_, c, nullptr, &d), ORB_ERR_INVALID_PARAM);
  EXPECT_EQ(EngineDeleteIndex(db_, c, nullptr, "BYNAME"), ORB_ERR_INVALID_PARAM);
  EXPECT_EQ(EngineRegenIndexes(c), ORB_ERR_INVALID_PARAM);
  ASSERT_EQ(EngineCommitBatch(c), ORB_OK);
  EXPECT_EQ(EngineCommitBatch(c), ORB_ERR_INVALID_PARAM);
  Close(other);
  Close(c);
  Close(ro);
  OrbCursor x = Open("PEOPLE", ORB_OPEN_EXCLUSIVE);
  ASSERT_EQ(EngineBeginBatch(x), ORB_OK);
  EXPECT_EQ(EnginePack(db_, x, nullptr, "DBASE", 1), ORB_ERR_INVALID_PARAM);
  EXPECT_EQ(EngineRollbackBatch(x), ORB_OK);
}

TEST_F(BatchTest, ClosingTheCursorOrItsDatabaseRollsBack) {
  Build("PEOPLE");
  for (bool database : {false, true}) {
    SCOPED_TRACE(database ? "database closed" : "cursor closed");
    OrbDatabase db = 0;
    ASSERT_EQ(EngineOpenDatabase(Dir().c_str(), &db), ORB_OK);
    OrbCursor c = 0;
    ASSERT_EQ(EngineOpenTable(db, "PEOPLE", ORB_OPEN_SHARED, &c), ORB_OK);
    ASSERT_EQ(EngineBeginBatch(c), ORB_OK);
    Add(c, "dan", "memo of dan");
    if (database) {
      EXPECT_EQ(EngineCloseDatabase(db), ORB_OK);
      EXPECT_EQ(EngineCommitBatch(c), ORB_ERR_INVALID_PARAM) << "the batch ended with its database";
      EngineCloseCursor(c);
    } else {
      EngineCloseCursor(c);
      EngineCloseDatabase(db);
    }
    OrbCursor r = Open("PEOPLE", ORB_OPEN_READ_ONLY);
    EXPECT_EQ(Rows(r), (std::vector<std::string>{"ann/memo of ann", "bob/memo of bob", "cy/memo of cy"}));
    Close(r);
  }
}

TEST_F(BatchTest, KilledBatchIsUndoneAtTheNextOpenOrRefusedWhereItCannotWrite) {
  struct Case {
    const char* table;
    const char* journal;
  };
  for (const Case& k : {Case{"PEOPLE.DBF", "PEOPLE.JNL"}, Case{"people.dbf", "people.jnl"}}) {
    SCOPED_TRACE(k.table);
    std::filesystem::remove_all(Dir());
    std::filesystem::create_directories(Dir());
    Build(k.table);
    const std::string stem = std::string(k.table).substr(0, 6);
    const std::string dbf = Read(k.table);
    // Killed with the batch's first writes in the files.
    ASSERT_EQ(InChild([&] {
                orb::fault::SkipSyncs(true);  // only what reaches the files matters here
                OrbCursor c = 0;
                if (EngineOpenTable(db_, k.table, ORB_OPEN_SHARED, &c) != ORB_OK || EngineBeginBatch(c) != ORB_OK) return 1;
                Change(c, 1, "abe", 2);
                for (int i = 0; i < 20000; ++i) Add(c, "n" + std::to_string(i), "");
                _exit(0);
              }),
              0);
    ASSERT_TRUE(std::filesystem::exists(Dir() / k.journal));
    EXPECT_FALSE(Read(k.table) == dbf) << "the kill came after the batch wrote to the table";
    // A user who may not write the table cannot undo it, nor read it (as
    // root, another user; else the owner, with the folder made read-only).
    const bool root = geteuid() == 0;
    std::filesystem::permissions(root_.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(Dir(), std::filesystem::perms(root ? 0755 : 0555));
    EXPECT_EQ(InChild([&] {
                if (root && (setgid(65534) != 0 || setuid(65534) != 0)) return 99;
                OrbCursor c = 0;
                return EngineOpenTable(db_, k.table, ORB_OPEN_READ_ONLY, &c) == ORB_ERR_ROLLBACK_PENDING ? 0 : 1;
              }),
              0);
    std::filesystem::permissions(Dir(), std::filesystem::perms(0755));
    // A read-only open that can write undoes it; the index the batch
    // changed waits for a writable open to rebuild it.
    const std::vector<std::string> before = {"ann/memo of ann", "bob/memo of bob", "cy/memo of cy"};
    OrbCursor c = Open(k.table, ORB_OPEN_READ_ONLY);
    EXPECT_EQ(Rows(c), before);
    Close(c);
    c = Open(k.table, ORB_OPEN_SHARED);
    EXPECT_EQ(Rows(c, "BYNAME"), before);
    Close(c);
    EXPECT_EQ(Masked(Read(k.table)), Masked(dbf));
    EXPECT_FALSE(std::filesystem::exists(Dir() / k.journal));
  }
}

TEST_F(BatchTest, CopiesAKillCutOffAreRemovedAtTheNextOpen) {
  Build("PEOPLE");
  // What a copy into place leaves when killed before its rename, beside
  // this table and beside others ("PEOPLE.OLD" too); and a user's own
  // hidden files, of the shape such copies once had.
  const std::vector<std::string> kept = {".~sw-OTHER.a1B2c3.DBF", ".~sw-PEOPLE.OLD.a1B2c3.DBF", ".PEOPLE.DBF.copy-a1B2c3",
                                         ".PEOPLE.MDX.before",    ".~sw-PEOPLE.DBF",           "PEOPLE.DBF.new",
                                         "PEOPLE.MDX.new",        "PEOPLE.DBF.commit"};
  for (const std::string& name : kept) Write(name, "the user's " + name);
  // And what a pack killed before its commit leaves: its new files.
  for (const char* name : {".~sw-PEOPLE.a1B2c3.DBF", ".~sw-people.XYZ123.mdx", ".~sw-PEOPLE.DBF.new", ".~sw-PEOPLE.MDX.new"})
    Write(name, "half a copy");
  OrbCursor c = Open("PEOPLE", ORB_OPEN_READ_ONLY);
  Close(c);
  std::vector<std::string> expected = kept;
  for (const char* name : {"PEOPLE.DBF", "PEOPLE.DBT", "PEOPLE.MDX"}) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Files(), expected);
  for (const std::string& name : kept) EXPECT_EQ(Read(name), "the user's " + name) << name;
  // Not while the table is open: a copy may be under way.
  c = Open("PEOPLE", ORB_OPEN_SHARED);
  Write(".~sw-PEOPLE.q9w8e7.DBT", "half a copy");
  OrbCursor again = Open("PEOPLE", ORB_OPEN_SHARED);
  Close(again);
  EXPECT_TRUE(std::filesystem::exists(Dir() / ".~sw-PEOPLE.q9w8e7.DBT"));
  Close(c);
}

// Another program: a forked process that runs `first`, tells us how it
// went (0: well) and waits until it is killed (as a kill -9 would, in the
// middle of whatever it holds) or told to go on with `then` (its exit
// status then, for Wait).
class Peer {
 public:
  explicit Peer(const std::function<int()>& first, const std::function<int()>& then = [] { return 0; }) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const char answer = static_cast<char>(first());
      char b = 0;
      if (write(ready_[1], &answer, 1) != 1 || read(go_[0], &b, 1) != 1) _exit(2);
      _exit(then());
    }
    char b = 1;
    if (read(ready_[0], &b, 1) != 1) b = 1;
    first_ = b;
  }
  ~Peer() {
    Kill();
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) close(fd);
  }
  int First() const { return first_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  void Go() {
    if (pid_ > 0 && write(go_[1], "g", 1) != 1) Kill();
  }
  // The exit status of `then` (-1: killed, or no process).
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
  int first_ = 1;
};

// A batch of another program killed while this one holds the table: the
// first post here rolls back its journal before it changes anything, so
// nothing this program was told is on disk is undone by a later open, and
// no open or read here ever shows the batch's changes.
TEST_F(BatchTest, APostRollsBackTheJournalOfAKilledBatchBeforeItsOwnChange) {
  for (bool spilled : {false, true}) {
    SCOPED_TRACE(spilled ? "batch written past its bound" : "batch held in memory");
    std::filesystem::remove_all(Dir());
    std::filesystem::create_directories(Dir());
    Build("KT.DBF");
    const std::vector<std::string> before = {"ann/memo of ann", "bob/memo of bob", "cy/memo of cy"};
    Peer batch([&] {
      if (spilled) orb::SetBatchBound(1);
      OrbCursor c = 0;
      if (EngineOpenTable(db_, "KT.DBF", ORB_OPEN_SHARED, &c) != ORB_OK || EngineBeginBatch(c) != ORB_OK) return 1;
      Change(c, 1, "abe", 2);
      for (int i = 0; i < 5; ++i) Add(c, "a" + std::to_string(i), "memo of a" + std::to_string(i));
      return HasFailure() ? 1 : 0;
    });
    ASSERT_EQ(batch.First(), 0);
    // While the batch is open, opens in either mode come at once (no wait
    // for its lock: the index and its counter are as committed) and read
    // the committed records in both orders; a tool reading to the end
    // marker reads the counted ones only.
    const auto start = std::chrono::steady_clock::now();
    OrbCursor reader = Open("KT.DBF", ORB_OPEN_READ_ONLY);
    OrbCursor c = Open("KT.DBF", ORB_OPEN_SHARED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    for (OrbCursor k : {reader, c}) {
      EXPECT_EQ(Rows(k), before);
      EXPECT_EQ(Rows(k, "BYNAME"), before);
    }
    Close(reader);
    EXPECT_EQ(RecordsToTheEndMarker("KT.DBF"), 3u);
    if (!spilled) {
      // A post waits its bound for the batch, then says whose lock it met.
      std::vector<uint8_t> rec = Buffer(c);
      ASSERT_EQ(EnginePutField(c, 1, rec.data(), "eve"), ORB_OK);
      EXPECT_EQ(EngineInsertRecord(c, rec.data(), static_cast<uint32_t>(rec.size())), ORB_ERR_LOCKED);
      char context[256] = {};
      EngineGetErrorContext(context, sizeof context);
      EXPECT_STREQ(context, "KT.DBF: another program is committing a batch of changes");
    }
    batch.Kill();
    EXPECT_EQ(RecordsToTheEndMarker("KT.DBF"), 3u);
    EXPECT_EQ(Rows(c), before);
    Add(c, "bee", "memo of bee");
    Change(c, 1, "amy", 3);
    const std::vector<std::string> after = {"amy/new memo of amy", "bob/memo of bob", "bee/memo of bee"};
    EXPECT_EQ(Rows(c), after);
    Close(c);
    EXPECT_EQ(Files(), (std::vector<std::string>{"KT.DBF", "KT.DBT", "KT.MDX"}));
    for (uint16_t mode : {ORB_OPEN_READ_ONLY, ORB_OPEN_SHARED, ORB_OPEN_EXCLUSIVE}) {
      SCOPED_TRACE(mode);
      OrbCursor r = Open("KT.DBF", mode);
      EXPECT_EQ(Rows(r), after);
      std::vector<std::string> sorted = after;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(Rows(r, "BYNAME"), sorted);
      Close(r);
    }
    std::shared_ptr<orb::Table> table;
    ASSERT_EQ(orb::Table::Acquire(Dir() / "KT.DBF", ORB_OPEN_SHARED, &table), ORB_OK);
    ASSERT_NE(table->Index(), nullptr);
    EXPECT_EQ(table->Index()->CheckAll(), ORB_OK);
    table->Release(ORB_OPEN_SHARED);
  }
}

// An exclusive batch written on the way, killed: a tool reading to the end
// marker reads the records counted before it, and the next open undoes it.
TEST_F(BatchTest, AKilledExclusiveBatchLeavesTheEndMarkerAtTheCountedEnd) {
  Build("KT.DBF");
  ASSERT_EQ(InChild([&] {
              orb::SetBatchBound(1);
              OrbCursor c = 0;
              if (EngineOpenTable(db_, "KT.DBF", ORB_OPEN_EXCLUSIVE, &c) != ORB_OK || EngineBeginBatch(c) != ORB_OK) return 1;
              for (int i = 0; i < 5; ++i) Add(c, "x" + std::to_string(i), "memo");
              _exit(HasFailure() ? 1 : 0);
            }),
            0);
  EXPECT_GT(Read("KT.DBF").size(), 3u * 522 + 1000) << "the appends went out before the kill";
  EXPECT_EQ(RecordsToTheEndMarker("KT.DBF"), 3u);
  OrbCursor c = Open("KT.DBF", ORB_OPEN_SHARED);
  EXPECT_EQ(Rows(c), (std::vector<std::string>{"ann/memo of ann", "bob/memo of bob", "cy/memo of cy"}));
  Close(c);
  EXPECT_EQ(Files(), (std::vector<std::string>{"KT.DBF", "KT.DBT", "KT.MDX"}));
}

// A batch whose index outgrows what it holds writes the index on the way,
// the table's change counter moved first: another program's opens then
// wait for its commit, and read the table as committed.
TEST_F(BatchTest, OpensWaitForABatchThatWritesItsIndexOnTheWay) {
  Build("KT.DBF");
  OrbCursor inPeer = 0;
  Peer batch(
      [&] {
        orb::mdx::SetHeldLimit(1);  // every change writes the index
        if (EngineOpenTable(db_, "KT.DBF", ORB_OPEN_SHARED, &inPeer) != ORB_OK || EngineBeginBatch(inPeer) != ORB_OK)
          return 1;
        // Changes alone: the index's stamp names as many records as the
        // table; the second change writes the first's blocks.
        Change(inPeer, 1, "abe", 2);
        Change(inPeer, 3, "cyd", 1);
        return HasFailure() ? 1 : 0;
      },
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return EngineCommitBatch(inPeer) == ORB_OK ? 0 : 1;
      });
  ASSERT_EQ(batch.First(), 0);
  batch.Go();
  const auto start = std::chrono::steady_clock::now();
  OrbCursor c = Open("KT.DBF", ORB_OPEN_READ_ONLY);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << "read before the commit";
  const std::vector<std::string> after = {"cyd/new memo of cyd"};
  EXPECT_EQ(Rows(c), after);
  EXPECT_EQ(Rows(c, "BYNAME"), after);
  Close(c);
  EXPECT_EQ(batch.Wait(), 0);
}

// Opens in every mode while another program commits batch after batch:
// a journal it removes under the open's eyes is no batch to undo.
TEST_F(BatchTest, OpensBesideAnotherProgramsCommitsNeverFindAPendingRollback) {
  Build("KT.DBF");
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  auto forked = [](const std::function<int()>& run) {
    const pid_t pid = fork();
    if (pid == 0) _exit(run());
    return pid;
  };
  const pid_t batches = forked([&] {
    OrbCursor c = 0;
    if (EngineOpenTable(db_, "KT.DBF", ORB_OPEN_SHARED, &c) != ORB_OK) return 1;
    int committed = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (EngineBeginBatch(c) != ORB_OK) continue;
      Add(c, "b" + std::to_string(committed), "memo");
      if (EngineCommitBatch(c) != ORB_OK) return 2;
      ++committed;
    }
    return HasFailure() || committed == 0 ? 3 : 0;
  });
  // Opens in a second program and in this one, in either mode, meanwhile.
  auto opens = [&](int first) {
    int pending = 0;
    for (int i = first; std::chrono::steady_clock::now() < until; ++i) {
      OrbCursor c = 0;
      const OrbResult r = EngineOpenTable(db_, "KT.DBF", i % 2 == 0 ? ORB_OPEN_READ_ONLY : ORB_OPEN_SHARED, &c);
      if (r == ORB_ERR_ROLLBACK_PENDING) ++pending;
      if (r == ORB_OK) EngineCloseCursor(c);
    }
    return pending;
  };
  const pid_t opener = forked([&] { return std::min(opens(0), 100); });
  EXPECT_EQ(opens(1), 0);
  for (pid_t pid : {batches, opener}) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
  }
}

// A batch killed at its commit's last sync, its journal then damaged: the
// open refuses to undo it and changes nothing (the journal and every file
// stay as they are), while the intact journal, or one with a torn tail
// past what its head says was synced, is undone to "before".
TEST_F(BatchTest, ADamagedJournalIsRefusedNotHalfApplied) {
  Build("KT.DBF");
  const std::vector<std::string> before = {"ann/memo of ann", "bob/memo of bob", "cy/memo of cy"};
  const std::string dbfBefore = Read("KT.DBF");
  auto batch = [&] {
    OrbCursor c = 0;
    OrbResult r = EngineOpenTable(db_, "KT.DBF", ORB_OPEN_SHARED, &c);
    if (r == ORB_OK) r = EngineBeginBatch(c);
    if (r != ORB_OK) return r;
    Change(c, 1, "abe", 3);
    Add(c, "dan", "memo of dan");
    return EngineCommitBatch(c);
  };
  const std::string saved = (Dir().parent_path() / "SAVED").string();
  std::filesystem::copy(Dir(), saved);
  // How many steps the batch takes; then killed at the sync before the
  // journal's removal (the folder's sync follows that).
  const int steps = InChild([&] {
    orb::fault::Arm(orb::fault::Plan{});
    return batch() == ORB_OK ? orb::fault::Count() : 200;
  });
  ASSERT_LT(steps, 200);
  std::filesystem::remove_all(Dir());
  std::filesystem::copy(saved, Dir());
  ASSERT_EQ(InChild([&] {
              orb::fault::Arm(orb::fault::Plan{steps - 2, 0, true, false});
              batch();
              return 0;
            }),
            orb::fault::kStopCode);
  ASSERT_TRUE(std::filesystem::exists(Dir() / "KT.JNL"));
  std::map<std::string, std::string> killed;
  for (const char* f : {"KT.DBF", "KT.DBT", "KT.MDX", "KT.JNL"}) killed[f] = Read(f);
  ASSERT_NE(killed["KT.DBF"], dbfBefore);
  const std::string jnl = killed["KT.JNL"];
  uint32_t h = 0, l = 0;
  std::memcpy(&h, jnl.data() + 24, 4);
  const size_t head = 28 + h + 4 + 32;
  ASSERT_GT(jnl.size(), head + 20);
  std::memcpy(&l, jnl.data() + head + 12, 4);
  const size_t firstEnd = head + 16 + l + 4;
  ASSERT_LT(firstEnd, jnl.size()) << "more than one entry";
  std::string flipped = jnl;
  flipped[head + 17] = static_cast<char>(flipped[head + 17] ^ 0x20);
  std::string noise = jnl.substr(0, head);
  for (size_t i = head; i < jnl.size(); ++i) noise += static_cast<char>((i * 2654435761u) >> 13);
  struct Case {
    const char* what;
    std::string journal;
    bool undone;
  };
  const Case cases[] = {
      {"intact", jnl, true},
      {"torn tail", jnl + std::string(40, '\x5a'), true},
      {"a byte of the first entry flipped", flipped, false},
      {"cut inside the first entry", jnl.substr(0, head + 10), false},
      {"cut after the first entry", jnl.substr(0, firstEnd), false},
      {"cut to half", jnl.substr(0, jnl.size() / 2), false},
      {"random entries after the head", noise, false},
      {"cut inside the head", jnl.substr(0, head - 20), false},
  };
  // The head's two slots take turns: one torn as it was written (the newest)
  // leaves the one before it, which a kill at that moment left whole, so
  // the journal is not damaged.
  {
    SCOPED_TRACE("the newest slot torn");
    std::string torn = jnl;
    uint32_t seq0 = 0, seq1 = 0;
    std::memcpy(&seq0, jnl.data() + head - 32, 4);
    std::memcpy(&seq1, jnl.data() + head - 16, 4);
    ASSERT_NE(seq0, seq1);
    const size_t newest = seq1 > seq0 ? head - 16 : head - 32;
    torn[newest + 6] = static_cast<char>(torn[newest + 6] ^ 0x01);
    for (const auto& [name, bytes] : killed) Write(name, name == "KT.JNL" ? torn : bytes);
    OrbCursor c = 0;
    const OrbResult r = EngineOpenTable(db_, "KT.DBF", ORB_OPEN_SHARED, &c);
    EXPECT_EQ(r, ORB_OK) << EngineErrorText(r);
    if (r == ORB_OK) EngineCloseCursor(c);
    EXPECT_FALSE(std::filesystem::exists(Dir() / "KT.JNL"));
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const auto& [name, bytes] : killed) Write(name, name == "KT.JNL" ? k.journal : bytes);
    OrbCursor c = 0;
    const OrbResult r = EngineOpenTable(db_, "KT.DBF", ORB_OPEN_SHARED, &c);
    if (k.undone) {
      ASSERT_EQ(r, ORB_OK) << EngineErrorText(r);
      open_.push_back(c);
      EXPECT_EQ(Rows(c), before);
      EXPECT_EQ(Rows(c, "BYNAME"), before);
      Close(c);
      EXPECT_EQ(Masked(Read("KT.DBF")), Masked(dbfBefore));
      EXPECT_FALSE(std::filesystem::exists(Dir() / "KT.JNL"));
      continue;
    }
    EXPECT_EQ(r, ORB_ERR_ROLLBACK_PENDING);
    char context[512] = {};
    EngineGetErrorContext(context, sizeof context);
    EXPECT_STREQ(context, "KT.DBF: KT.JNL is damaged; the interrupted batch cannot be undone");
    if (r == ORB_OK) EngineCloseCursor(c);
    for (const auto& [name, bytes] : killed) {
      EXPECT_TRUE(Read(name) == (name == "KT.JNL" ? k.journal : bytes)) << name << " changed";
    }
  }
}

}  // namespace
}  // namespace engine_test
