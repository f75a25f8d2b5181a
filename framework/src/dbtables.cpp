// The session, databases and the engine datasets.
#include "framework/dbtables.h"

#include <algorithm>
#include <cstring>

#include "engine_api.h"
#include "engine_cursor.h"
#include "platform/paths.h"

namespace framework {

using detail::Check;
using detail::Engine;

// ---------------------------------------------------------------- TSession

TSession& TSession::Default() {
  // Never destroyed: the engine may be gone by the time static objects are,
  // and the process's end releases its handles anyway.
  static TSession* session = new TSession;
  // The session is made on first use and never deleted, so every caller of Default gets the same
  // object for the rest of the process.
  return *session;
}

// Only these two engine codes count as lock conflicts; OnLockRetry is asked about them and about
// no other failure.
bool TSession::IsLockConflict(uint16_t code) { return code == ORB_ERR_LOCKED || code == ORB_ERR_TABLE_IN_USE; }

// Directories are matched as exact strings, so two spellings of one directory get two TDatabase
// objects and two engine handles.
TDatabase& TSession::OpenDatabase(const std::string& directory) {
  for (auto& db : databases_)
    if (db->DatabaseName() == directory) return *db;
  // Each database sits behind a unique_ptr, so its address stays fixed as the vector grows and
  // references returned earlier remain usable for the session.
  databases_.push_back(std::make_unique<TDatabase>(directory));
  return *databases_.back();
}

// Engine() loads the library on its first call, so calling it here raises a load failure now
// rather than at the first open.
void TSession::LoadEngine() { Engine(); }

// --------------------------------------------------------------- TDatabase

TDatabase::~TDatabase() {
  // A destructor must not throw, so a refused close is swallowed here.
  try {
    Close();
  } catch (...) {
  }
}

void TDatabase::Open() {
  // A second Open is a no-op; a handle of 0 means closed.
  if (handle_) return;
  // An empty directory reaches the engine as an empty string; any other name is mapped through
  // platform::MapPath first.
  std::string dir = directory_.empty() ? std::string() : platform::MapPath(directory_).string();
  OrbDatabase db = 0;
  Check(Engine().EngineOpenDatabase(dir.c_str(), &db));
  // handle_ is set only after Check accepts the result, so a failed open leaves the database
  // closed.
  handle_ = db;
}

void TDatabase::Close() {
  if (!handle_) return;
  // handle_ is cleared before the engine call, so even when the close is refused and Check raises,
  // neither a later Close nor the destructor closes the same handle again.
  OrbDatabase db = handle_;
  handle_ = 0;
  Check(Engine().EngineCloseDatabase(db));
}

uint32_t TDatabase::Handle() {
  // Asking for the handle opens the database, so DBHandle connects a dataset's database
  // implicitly.
  Open();
  return handle_;
}

// -------------------------------------------------------------- TDBDataSet

void TDBDataSet::SetDatabaseName(const std::string& name) {
  CheckInactive();
  databaseName_ = name;
}

// Each call goes through the session's lookup, so datasets naming the same directory share one
// TDatabase and one engine handle.
TDatabase& TDBDataSet::Database() { return TSession::Default().OpenDatabase(databaseName_); }
uint32_t TDBDataSet::DBHandle() { return Database().Handle(); }
uint32_t TDBDataSet::Handle() const { return Cursor() ? Cursor()->Handle() : 0; }
std::unique_ptr<detail::Cursor> TDBDataSet::AdoptEngineCursor(uint32_t handle) {
  return std::make_unique<detail::EngineCursor>(handle);
}
// A handle of 0 from OpenEngineCursor gives no cursor instead of an error.
std::unique_ptr<detail::Cursor> TDBDataSet::CreateCursor() {
  const uint32_t handle = OpenEngineCursor();
  return handle != 0 ? AdoptEngineCursor(handle) : nullptr;
}
// The base class cannot open a cursor; TTable and TQuery override CreateCursor itself rather than
// OpenEngineCursor.
uint32_t TDBDataSet::OpenEngineCursor() { Fail("This dataset has no cursor"); }

// ------------------------------------------------------------------ TTable

TTable::TTable() {
  // The defs are rebuilt from the open cursor's indexes; while the table is closed they are left
  // as assigned, so the defs CreateTable reads are kept.
  indexDefs_.updater = [this](TIndexDefs& defs) {
    if (!Cursor()) return;
    defs.Clear();
    for (const detail::IndexInfo& i : Cursor()->Indexes()) defs.Add(i.name, i.fields, i.options);
  };
}

TTable::~TTable() {
  // Closed here, while the table is still whole for its close events.
  try {
    Close();
  } catch (...) {
  }
}

void TTable::SetTableName(const std::string& name) {
  CheckInactive();
  tableName_ = name;
}

void TTable::SetTableType(TTableType type) {
  CheckInactive();
  // The type is checked after CheckInactive, and a refused type leaves tableType_ unchanged.
  if (type != ttDefault && type != ttDBase) throw EDatabaseError("Only dBASE tables are supported");
  tableType_ = type;
}

void TTable::SetExclusive(bool exclusive) {
  CheckInactive();
  exclusive_ = exclusive;
}

void TTable::SetReadOnly(bool readOnly) {
  CheckInactive();
  readOnly_ = readOnly;
}

bool TTable::CanModify() const { return !readOnly_ && TDataSet::CanModify(); }

std::unique_ptr<detail::Cursor> TTable::CreateCursor() {
  if (tableName_.empty()) throw EDatabaseError("Missing TableName property");
  // ReadOnly takes precedence over Exclusive: a read-only table opens read-only even when
  // Exclusive is set.
  uint16_t mode = readOnly_ ? ORB_OPEN_READ_ONLY : (exclusive_ ? ORB_OPEN_EXCLUSIVE : ORB_OPEN_SHARED);
  OrbDatabase db = DBHandle();
  // The open is retried for as long as the session's OnLockRetry answers true for a lock conflict;
  // any other failure, or a declined retry, goes to Check.
  while (true) {
    OrbCursor cursor = 0;
    OrbResult r = Engine().EngineOpenTable(db, tableName_.c_str(), mode, &cursor);
    if (r == ORB_OK) {
      // The cursor is wrapped at once, so it is closed if anything after this point throws; its
      // trimmed and present counts are kept for RecordsTrimmed and RecordsPresent.
      auto opened = std::make_unique<detail::EngineCursor>(cursor);
      recordsTrimmed_ = opened->RecordsTrimmed();
      recordsPresent_ = opened->RecordsPresent();
      return opened;
    }
    if (TSession::IsLockConflict(r) && TSession::Default().LockRetry(r)) continue;
    // Only a non-OK result reaches this line, and Check raises it, which ends the loop.
    Check(r);
  }
}

// The index is switched before the range is applied, so bounds set while the table was closed are
// applied over the index the table will show.
void TTable::PrepareCursor() {
  if (!indexName_.empty()) Cursor()->SwitchToIndex(indexName_);
  if (rangeStartSet_ || rangeEndSet_)
    Cursor()->SetRange(rangeStartSet_ ? &rangeStart_ : nullptr, rangeEndSet_ ? &rangeEnd_ : nullptr);
}

void TTable::SetIndexName(const std::string& name) {
  // Names are compared exactly here, whereas FindIndex ignores case.
  if (name == indexName_) return;
  if (Active()) {
    CheckBrowseMode();
    // The switch comes first: if the engine refuses it, indexName_ and the range flags are
    // unchanged. Otherwise the bounds are dropped, so PrepareCursor does not reapply them to the
    // new index.
    Cursor()->SwitchToIndex(name);
    indexName_ = name;
    rangeStartSet_ = rangeEndSet_ = false;
    First();
    DataEvent(deLayoutChange);
  } else {
    indexName_ = name;
  }
}

TIndexDefs& TTable::IndexDefs() {
  indexDefs_.Update();
  return indexDefs_;
}

namespace {

// Names are matched case-insensitively with SameText, and the first match wins.
const detail::IndexInfo* FindIndex(const std::vector<detail::IndexInfo>& list, const std::string& name) {
  for (const auto& i : list)
    if (SameText(i.name, name)) return &i;
  return nullptr;
}

}  // namespace

// Answers 0 when the table is closed, in natural order, when the active name is not among the
// cursor's indexes, or for an expression index.
int TTable::IndexFieldCount() {
  if (!Active() || indexName_.empty()) return 0;
  // The index list is held by value and i points into it, so i must not outlive list.
  auto list = Cursor()->Indexes();
  const detail::IndexInfo* i = FindIndex(list, indexName_);
  return i ? static_cast<int>(i->keyFields.size()) : 0;
}

TField* TTable::IndexFields(int n) {
  if (!Active() || indexName_.empty()) return nullptr;
  auto list = Cursor()->Indexes();
  const detail::IndexInfo* i = FindIndex(list, indexName_);
  if (!i || n < 0 || n >= static_cast<int>(i->keyFields.size())) return nullptr;
  // keyFields holds the engine's 1-based field numbers, which are handed straight to
  // FieldByNumber.
  return FieldByNumber(i->keyFields[static_cast<size_t>(n)]);
}

bool TTable::ExpressionIndex() {
  auto list = Cursor()->Indexes();
  const detail::IndexInfo* i = FindIndex(list, indexName_);
  // An index with no key fields is one the cursor reported as an expression index, or one on
  // several fields; its key is searched as text.
  return i && i->keyFields.empty();
}

// When the table is open the index is added through the cursor in browse mode; when closed, the
// engine adds it by table name with a cursor of 0.
void TTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options) {
  if (Active()) {
    CheckBrowseMode();
    detail::IndexInfo info{name, fields, options, {}};
    Cursor()->AddIndex(info);
    return;
  }
  if (tableName_.empty()) throw EDatabaseError("Missing TableName property");
  OrbIndexDesc d{};
  // At most ORB_MAX_TAG_NAME bytes of the name, and ORB_MAX_KEY_EXPRESSION bytes of the
  // expression, are copied; anything longer is cut.
  std::strncpy(d.tagName, name.c_str(), ORB_MAX_TAG_NAME);
  std::strncpy(d.expression, fields.c_str(), ORB_MAX_KEY_EXPRESSION);
  if (options & ixUnique) d.options |= ORB_IDX_UNIQUE;
  if (options & ixDescending) d.options |= ORB_IDX_DESCENDING;
  if (options & ixExpression) d.options |= ORB_IDX_EXPRESSION;
  Check(Engine().EngineAddIndex(DBHandle(), 0, tableName_.c_str(), &d));
}

void TTable::DeleteIndex(const std::string& name) {
  if (Active()) {
    CheckBrowseMode();
    Cursor()->DeleteIndex(name);
    return;
  }
  if (tableName_.empty()) throw EDatabaseError("Missing TableName property");
  Check(Engine().EngineDeleteIndex(DBHandle(), 0, tableName_.c_str(), name.c_str()));
}

// ------------------------------------------------------------ batches

bool TTable::InBatch() const { return batchCursor_ != 0 && batchCursor_ == Handle(); }

void TTable::BeginBatch() {
  CheckActive();
  CheckBrowseMode();
  Check(Engine().EngineBeginBatch(Handle()));
  // batchCursor_ is recorded only after the engine accepts the begin, so a refused begin records
  // no batch. InBatch compares it with the current handle, so a cursor from a later open never
  // counts as being in it.
  batchCursor_ = Handle();
}

void TTable::CommitBatch() {
  CheckActive();
  // The batch ends whatever the commit answers: a failed one was undone.
  struct End {
    TTable& t;
    // End clears batchCursor_ on every way out of CommitBatch, including a throw.
    ~End() { t.batchCursor_ = 0; }
  } end{*this};
  try {
    CheckBrowseMode();
  } catch (...) {
    // If posting the pending edit fails, the batch is rolled back in the engine (its result
    // ignored) and the records are re-read before the failure is raised again.
    Engine().EngineRollbackBatch(Handle());
    RereadRecords();
    throw;
  }
  const OrbResult r = Engine().EngineCommitBatch(Handle());
  if (r != ORB_OK) {
    // The message is taken from r before RereadRecords makes further engine calls; the failure is
    // then raised with the engine's code.
    const std::string message = detail::ErrorMessage(r);
    RereadRecords();
    throw EDatabaseError(message, r);
  }
}

void TTable::RollbackBatch() {
  CheckActive();
  // A pending edit is cancelled first, so it is not posted into the batch being dropped.
  if (State() == dsEdit || State() == dsInsert) Cancel();
  const OrbResult r = Engine().EngineRollbackBatch(Handle());
  // The batch counts as ended even when the engine refuses the rollback; the records are re-read
  // in either case before any failure is raised.
  batchCursor_ = 0;
  const std::string message = r != ORB_OK ? detail::ErrorMessage(r) : std::string();
  RereadRecords();
  if (r != ORB_OK) throw EDatabaseError(message, r);
}

// After a rollback the records shown may be gone: read them again, from the
// first when the current one went.
void TTable::RereadRecords() {
  try {
    Refresh();
  } catch (const EDatabaseError&) {
    // Only an EDatabaseError from Refresh falls back to the first record; any other exception
    // propagates.
    First();
  }
}

void TTable::CheckKeyIndex() {
  CheckActive();
  // Key searches and ranges need a named index, because natural order has no key.
  if (indexName_.empty()) throw EDatabaseError("No index currently active");
}

void TTable::SetKey() {
  CheckKeyIndex();
  SetKeyState(true);
  keyEdit_ = KeyEdit::Search;
}

void TTable::AssignKey(const std::vector<std::string>& values) {
  SetKey();
  try {
    int n = IndexFieldCount();
    // Up to n values are accepted, and one value even when n is 0; that value is then assigned to
    // nothing. Example: for a two-field index, {"A","B","C"} raises, and {"A"} assigns only the
    // first key field.
    if (static_cast<int>(values.size()) > std::max(n, 1))
      throw EDatabaseError("Too many key values for index " + indexName_);
    for (int i = 0; i < n && i < static_cast<int>(values.size()); ++i) IndexFields(i)->SetAsString(values[static_cast<size_t>(i)]);
  } catch (...) {
    // Any failure, including a value that does not convert, leaves set-key state so the table
    // returns to browsing.
    SetKeyState(false);
    keyEdit_ = KeyEdit::None;
    throw;
  }
}

bool TTable::SearchKey(bool nearest) {
  detail::KeySearch key;
  key.nearest = nearest;
  // The key values are copied before set-key state ends. The position change is reported after
  // every search, but only a match or a nearest search resyncs the records; an exact miss returns
  // false.
  key.record = KeyValues();
  SetKeyState(false);
  keyEdit_ = KeyEdit::None;
  bool found = Cursor()->FindKey(key);
  CursorPosChanged();
  if (found || nearest) {
    Resync();
    return found;
  }
  return false;
}

bool TTable::GotoKey() {
  if (State() != dsSetKey) throw EDatabaseError("Dataset not in set key mode");
  return SearchKey(false);
}

void TTable::GotoNearest() {
  if (State() != dsSetKey) throw EDatabaseError("Dataset not in set key mode");
  SearchKey(true);
}

bool TTable::FindKey(const std::vector<std::string>& values) {
  CheckKeyIndex();
  CheckBrowseMode();
  if (ExpressionIndex()) {
    // An expression key is searched by its text.
    detail::KeySearch key;
    key.useText = true;
    // The values are joined end to end with no padding: {"SMITH","JOHN"} becomes the key text
    // "SMITHJOHN".
    for (const std::string& v : values) key.keyText += v;
    bool found = Cursor()->FindKey(key);
    CursorPosChanged();
    if (found) Resync();
    return found;
  }
  AssignKey(values);
  return SearchKey(false);
}

void TTable::FindNearest(const std::vector<std::string>& values) {
  CheckKeyIndex();
  CheckBrowseMode();
  if (ExpressionIndex()) {
    detail::KeySearch key;
    key.useText = true;
    key.nearest = true;
    for (const std::string& v : values) key.keyText += v;
    // A nearest search's found flag is ignored, and the records are resynced whatever it answered.
    Cursor()->FindKey(key);
    CursorPosChanged();
    Resync();
    return;
  }
  AssignKey(values);
  SearchKey(true);
}

void TTable::StoreKeyEdit() {
  // Saves the key buffer into the range bound being edited; a plain search edit (KeyEdit::Search)
  // saves nothing.
  if (State() != dsSetKey) return;
  if (keyEdit_ == KeyEdit::RangeStart) {
    rangeStart_ = KeyValues();
    rangeStartSet_ = true;
  } else if (keyEdit_ == KeyEdit::RangeEnd) {
    rangeEnd_ = KeyValues();
    rangeEndSet_ = true;
  }
}

void TTable::SetRangeStart() {
  CheckKeyIndex();
  // Storing first keeps the bound edited so far, e.g. calling SetRangeStart after SetRangeEnd
  // saves the end's values before the buffer is cleared.
  StoreKeyEdit();
  if (State() != dsSetKey) SetKeyState(true);
  // The key buffer is reset to one empty value per field def, so a key field left unassigned is
  // null in the bound.
  KeyValues().assign(static_cast<size_t>(TDataSet::FieldDefs().Count()), FieldValue{});
  keyEdit_ = KeyEdit::RangeStart;
  // The bound counts as set from here, even if no key field is assigned afterwards.
  rangeStartSet_ = true;
}

void TTable::SetRangeEnd() {
  CheckKeyIndex();
  StoreKeyEdit();
  if (State() != dsSetKey) SetKeyState(true);
  KeyValues().assign(static_cast<size_t>(TDataSet::FieldDefs().Count()), FieldValue{});
  keyEdit_ = KeyEdit::RangeEnd;
  rangeEndSet_ = true;
}

void TTable::ApplyRange() {
  CheckKeyIndex();
  StoreKeyEdit();
  if (State() == dsSetKey) SetKeyState(false);
  keyEdit_ = KeyEdit::None;
  // A bound that is not set is passed as null, which leaves the range open at that end.
  Cursor()->SetRange(rangeStartSet_ ? &rangeStart_ : nullptr, rangeEndSet_ ? &rangeEnd_ : nullptr);
  First();
}

void TTable::CancelRange() {
  CheckActive();
  if (State() == dsSetKey) SetKeyState(false);
  keyEdit_ = KeyEdit::None;
  // The stored bounds are cleared before CheckBrowseMode, so even if it throws, a later open
  // applies no range.
  rangeStartSet_ = rangeEndSet_ = false;
  rangeStart_.clear();
  rangeEnd_.clear();
  CheckBrowseMode();
  Cursor()->CancelRange();
  First();
}

void TTable::SetRange(const std::vector<std::string>& start, const std::vector<std::string>& end) {
  CheckKeyIndex();
  int n = IndexFieldCount();
  // A bound that does not convert leaves the range as it was, and the table
  // browsing rather than in key editing.
  const std::vector<FieldValue> oldStart = rangeStart_, oldEnd = rangeEnd_;
  const bool oldStartSet = rangeStartSet_, oldEndSet = rangeEndSet_;
  try {
    SetRangeStart();
    // Values past the index's key field count are ignored silently, unlike AssignKey. Example: on
    // a one-field index, start {"A"} and end {"M"} give the range A to M; SetRangeEnd stores the
    // start bound before clearing the buffer.
    for (int i = 0; i < n && i < static_cast<int>(start.size()); ++i) IndexFields(i)->SetAsString(start[static_cast<size_t>(i)]);
    SetRangeEnd();
    for (int i = 0; i < n && i < static_cast<int>(end.size()); ++i) IndexFields(i)->SetAsString(end[static_cast<size_t>(i)]);
  } catch (...) {
    // The saved bounds and flags are restored, so a failed conversion leaves the previous range in
    // force.
    SetKeyState(false);
    keyEdit_ = KeyEdit::None;
    rangeStart_ = oldStart;
    rangeEnd_ = oldEnd;
    rangeStartSet_ = oldStartSet;
    rangeEndSet_ = oldEndSet;
    throw;
  }
  ApplyRange();
}

void TTable::CreateTable() {
  CheckInactive();
  if (tableName_.empty()) throw EDatabaseError("Missing TableName property");
  const TFieldDefs& defs = TDataSet::FieldDefs();
  if (defs.Count() == 0) throw EDatabaseError("No fields defined for table " + tableName_);
  // One engine descriptor per field def; a name longer than ORB_MAX_FIELD_NAME raises before
  // anything is created.
  std::vector<OrbFieldDesc> descs(static_cast<size_t>(defs.Count()));
  for (int i = 0; i < defs.Count(); ++i) {
    const TFieldDef& f = defs.Items(i);
    OrbFieldDesc& d = descs[static_cast<size_t>(i)];
    if (f.Name().size() > ORB_MAX_FIELD_NAME) throw EDatabaseError("Field name '" + f.Name() + "' is too long");
    std::strncpy(d.name, f.Name().c_str(), ORB_MAX_FIELD_NAME);
    switch (f.DataType()) {
      // A string without a size gets width 20. Integer types take their width from Precision.
      // Float types take it from Precision and their decimals from Size, with 2 decimals when Size
      // is 0: precision 10 and size 0 give NUMERIC 10 with 2 decimals.
      case ftString: d.type = ORB_FLD_CHAR, d.width = static_cast<uint16_t>(f.Size() > 0 ? f.Size() : 20); break;
      case ftSmallint:
      case ftInteger:
      case ftWord: d.type = ORB_FLD_NUMERIC, d.width = static_cast<uint16_t>(f.Precision()); break;
      case ftFloat:
      case ftCurrency:
      case ftBCD:
        d.type = ORB_FLD_NUMERIC;
        d.width = static_cast<uint16_t>(f.Precision());
        d.decimals = static_cast<uint8_t>(f.Size() > 0 ? f.Size() : 2);
        break;
      case ftDate: d.type = ORB_FLD_DATE, d.width = 8; break;
      case ftBoolean: d.type = ORB_FLD_LOGICAL, d.width = 1; break;
      case ftMemo:
      case ftBlob: d.type = ORB_FLD_MEMO, d.width = 10; break;
      default:
        throw EDatabaseError(std::string("A dBASE table cannot hold a field of type ") + FieldTypeName(f.DataType()));
    }
  }
  Check(Engine().EngineCreateTable(DBHandle(), tableName_.c_str(), static_cast<uint16_t>(descs.size()), descs.data(), 0));
  // The table is closed here, so each index from IndexDefs is added by table name; if one of them
  // fails, the table file has already been created.
  for (int i = 0; i < indexDefs_.Count(); ++i) {
    const TIndexDef& def = indexDefs_.Items(i);
    AddIndex(def.Name(), def.Fields(), def.Options());
  }
}

int CountTableRecords(const std::string& directory, const std::string& tableName) {
  detail::EngineApi& e = Engine();
  // The count uses a database handle of its own, not the session's, which is why it may run beside
  // the program's datasets.
  const std::string dir = directory.empty() ? std::string() : platform::MapPath(directory).string();
  OrbDatabase db = 0;
  Check(e.EngineOpenDatabase(dir.c_str(), &db));
  OrbCursor cursor = 0;
  uint32_t count = 0;
  // Read-only: the count may run beside the program's own shared open.
  OrbResult r = e.EngineOpenTable(db, tableName.c_str(), ORB_OPEN_READ_ONLY, &cursor);
  if (r == ORB_OK) {
    r = e.EngineGetRecordCount(cursor, &count);
    // The cursor and the database are both closed before the result is checked, so a failed count
    // leaves nothing open; a failed open still closes the database.
    e.EngineCloseCursor(cursor);
  }
  e.EngineCloseDatabase(db);
  Check(r);
  return static_cast<int>(count);
}

// ------------------------------------------------------------------ TQuery

namespace {

// A statement freed however its use ends.
struct Statement {
  OrbStatement handle = 0;
  // A failed allocation throws from the constructor, so the destructor never runs for a statement
  // that was never allocated.
  Statement(OrbDatabase db, uint16_t language) { Check(Engine().EngineQueryAlloc(db, language, &handle)); }
  ~Statement() {
    if (handle != 0) Engine().EngineQueryFree(handle);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

// A parameter in the engine's value formats.
void Bind(OrbStatement stmt, const TParam& p) {
  const FieldValue& v = p.Value();
  const std::string name = p.Name();
  detail::EngineApi& e = Engine();
  // Values map to engine types: a string binds as 'C'; an integer as 'D' for a date parameter,
  // otherwise as 'N'; a double as an engine day for a date or datetime parameter, otherwise as
  // 'N'; a bool as 'L' 1 or 0. Any other value binds as 'C' with a null pointer, which is NULL.
  if (auto s = std::get_if<std::string>(&v)) {
    Check(e.EngineQueryBindParam(stmt, name.c_str(), 'C', s->c_str()));
  } else if (auto i = std::get_if<int64_t>(&v)) {
    if (p.DataType() == ftDate) {
      // An integer date is taken to be an engine day number already, as EngineCursor decodes
      // dates, and is narrowed to 32 bits.
      int32_t day = static_cast<int32_t>(*i);
      Check(e.EngineQueryBindParam(stmt, name.c_str(), 'D', &day));
    } else {
      double d = static_cast<double>(*i);
      Check(e.EngineQueryBindParam(stmt, name.c_str(), 'N', &d));
    }
  } else if (auto d = std::get_if<double>(&v)) {
    if (p.DataType() == ftDateTime || p.DataType() == ftDate) {
      int32_t day = DateToEngineDay(*d);
      Check(e.EngineQueryBindParam(stmt, name.c_str(), 'D', &day));
    } else {
      Check(e.EngineQueryBindParam(stmt, name.c_str(), 'N', d));
    }
  } else if (auto b = std::get_if<bool>(&v)) {
    int16_t l = *b ? 1 : 0;
    Check(e.EngineQueryBindParam(stmt, name.c_str(), 'L', &l));
  } else {
    Check(e.EngineQueryBindParam(stmt, name.c_str(), 'C', nullptr));
  }
}

}  // namespace

TQuery::~TQuery() {
  try {
    Close();
  } catch (...) {
  }
}

std::string TQuery::Text() const {
  std::string text;
  // Lines are joined with "\n" and nothing trails: {"SELECT *","FROM T"} becomes "SELECT *\nFROM
  // T".
  for (size_t i = 0; i < SQL.size(); ++i) text += (i > 0 ? "\n" : "") + SQL[i];
  return text;
}

void TQuery::Prepare() {
  const std::string text = Text();
  // Text made only of whitespace counts as no statement.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) throw EDatabaseError("No SQL statement available");
  Statement s(DBHandle(), ORB_QUERY_SQL);
  Check(Engine().EngineQueryPrepare(s.handle, text.c_str()));
  uint16_t count = 0;
  Check(Engine().EngineQueryParamCount(s.handle, &count));
  for (uint16_t i = 1; i <= count; ++i) {
    char name[256] = {};
    Check(Engine().EngineQueryParamName(s.handle, i, name, sizeof name));
    // Parameters that have disappeared from the text stay listed; each new one starts as ftUnknown
    // with no value, so it binds as NULL.
    if (params_.FindParam(name) == nullptr) params_.CreateParam(ftUnknown, name);
  }
  // preparedText_ changes only after every step succeeds, so after a failed Prepare the next Run
  // prepares again.
  preparedText_ = text;
}

uint32_t TQuery::Run() {
  // The current text is compared with the prepared one, so editing SQL re-prepares on the next
  // run.
  if (Text() != preparedText_) Prepare();
  while (true) {
    // Each try allocates and prepares a fresh statement and binds every parameter again, so a lock
    // retry starts from the beginning.
    Statement s(DBHandle(), ORB_QUERY_SQL);
    Check(Engine().EngineQueryPrepare(s.handle, preparedText_.c_str()));
    for (int i = 0; i < params_.Count(); ++i) Bind(s.handle, params_[i]);
    OrbCursor answer = 0;
    OrbResult r = Engine().EngineQueryExecute(s.handle, &answer);
    if (TSession::IsLockConflict(r) && TSession::Default().LockRetry(r)) continue;
    Check(r);
    // rowsAffected_ is updated only after the statement ran successfully.
    Check(Engine().EngineQueryRowsAffected(s.handle, &rowsAffected_));
    return answer;
  }
}

std::unique_ptr<detail::Cursor> TQuery::CreateCursor() {
  OrbCursor answer = Run();
  if (answer == 0) throw EDatabaseError("The query has no answer to show");
  return AdoptEngineCursor(answer);
}

void TQuery::ExecSQL() {
  CheckInactive();
  OrbCursor answer = Run();
  // Any answer that ExecSQL gets is closed unread.
  if (answer != 0) Engine().EngineCloseCursor(answer);
}

}  // namespace framework
