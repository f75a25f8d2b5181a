/*
 * Carries out export and import over the item table. An export takes its fields from ExportFields,
 * then either writes text lines, which ItemTextExporter builds and ItemTextFileWriter buffers into
 * chunks, or fills a dBASE table that DBaseExportWriter builds under a temporary name and renames
 * over the target in Finish. An import runs twice: CheckTextImport reads and converts every record
 * through AddImportRecord, counting bad lines and keeping the first one's place, and AppendImport
 * then stores the records handed to its sink inside one engine batch, which is rolled back on any
 * std::exception. ColumnTargets links each source column to the field its mapping row stands for.
 */
#include "core/import_export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/backup_restore.h"
#include "platform/file_io.h"

namespace keldro {

// Fields are gathered in number order and then stably sorted by exportOrder, so fields 3 and 7
// that share order 2 come out as 3 before 7.
std::vector<int> ExportFields(const AppSettings& settings) {
  std::vector<int> fields;
  for (int f = 1; f <= kItemFieldCount; ++f)
    if (settings.fields[static_cast<std::size_t>(f - 1)].exportField) fields.push_back(f);
  std::stable_sort(fields.begin(), fields.end(), [&](int a, int b) {
    return settings.fields[static_cast<std::size_t>(a - 1)].exportOrder <
           settings.fields[static_cast<std::size_t>(b - 1)].exportOrder;
  });
  return fields;
}

ItemTextExporter::ItemTextExporter(framework::TDataSet& table, const std::vector<int>& fields) {
  for (int f : fields) {
    const ItemField* item = ItemFieldByNumber(f);
    // Numbers with no item field are dropped. A field the table lacks is kept as a null column, so
    // each line keeps one value per column.
    if (item == nullptr) continue;
    columns_.push_back({table.FindField(std::string(item->name)), item->typeCode});
  }
}

void ItemTextExporter::AppendLine(std::string& out) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // Values are separated by commas, with no comma after the last one.
    if (i > 0) out += ',';
    const framework::TField* field = columns_[i].field;
    if (field == nullptr) {
      // A missing column still takes its place as an empty quoted value, so the values after it
      // stay in their columns.
      out += "\"\"";
      continue;
    }
    switch (columns_[i].typeCode) {
      case kCharacterField: {
        // The stored text itself, without a copy.
        const std::string* text = std::get_if<std::string>(&field->Value());
        // A character field whose value is not a string is written as an empty value.
        AppendItemTextValue(out, text != nullptr ? std::string_view(*text) : std::string_view());
        break;
      }
      case kDateField:
        // A null date is written as an empty value, not as a formatted date.
        AppendItemTextValue(out, field->IsNull() ? std::string() : ItemTextDate(field->AsDateTime()));
        break;
      default: AppendItemTextValue(out, field->Text()); break;
    }
  }
  out += "\r\n";
}

std::size_t ItemTextExporter::LongestLine() const {
  // Starts at 2 for the CR LF. Each column adds twice its width (every character could be a
  // doubled quote), capped at kItemTextValueLimit, plus 3 for two quotes and a comma. A negative
  // size counts as 0. With one 30-wide text column and one date, and a limit above 64, this gives
  // 2 + 63 + 67 = 132.
  std::size_t longest = 2;
  for (const Column& c : columns_) {
    const std::size_t width = c.field != nullptr && c.typeCode == kCharacterField
                                  ? static_cast<std::size_t>(std::max(c.field->Size(), 0))
                                  : 32;  // a number's or a date's text
    longest += std::min<std::size_t>(2 * width, kItemTextValueLimit) + 3;
  }
  return longest;
}

namespace {
// The lines written out at a time.
constexpr std::size_t kExportChunk = 256 * 1024;
}  // namespace

bool ItemTextFileWriter::Open(const std::filesystem::path& file, int* error) {
  // Clears the state of any earlier use. The reserve leaves 4096 bytes beyond the chunk for the
  // line that crosses it.
  buffer_.clear();
  buffer_.reserve(kExportChunk + 4096);
  error_ = 0;
  return file_.Open(file, error);
}

void ItemTextFileWriter::Append(std::string_view line) {
  // Once an error is recorded, every later append is dropped, so the first failure's detail is the
  // one kept.
  if (error_ != 0) return;
  buffer_ += line;
  WriteWhenFull();
}

void ItemTextFileWriter::Append(const ItemTextExporter& exporter) {
  if (error_ != 0) return;
  exporter.AppendLine(buffer_);
  WriteWhenFull();
}

void ItemTextFileWriter::WriteWhenFull() {
  // Writes only when the chunk size is reached, so every write except the last is at least 256
  // KiB. A failure that reports no detail is recorded as EIO, so error_ is never left at 0 after a
  // failed write. The buffer is cleared either way.
  if (buffer_.size() < kExportChunk) return;
  if (!file_.Write(buffer_, &error_) && error_ == 0) error_ = EIO;
  buffer_.clear();
}

bool ItemTextFileWriter::Finish(int* error) {
  // The remainder is written and the file committed only while no error is recorded, so a commit
  // never follows a failed write.
  if (error_ == 0 && !file_.Write(buffer_, &error_) && error_ == 0) error_ = EIO;
  buffer_.clear();
  if (error_ == 0 && !file_.Commit(&error_) && error_ == 0) error_ = EIO;
  if (error) *error = error_;
  return error_ == 0;
}

std::vector<int> ColumnTargets(const std::vector<MappingRow>& rows, std::size_t columnCount) {
  std::vector<int> targets(columnCount, 0);
  // Looks at no more than kItemFieldCount rows; row r (0-based) stands for field r+1. A row counts
  // only when it is used and its column lies in 1..columnCount. When two used rows name one
  // column, the later row wins: rows for fields 2 and 5 both on column 3 give targets[2] = 5.
  for (std::size_t r = 0; r < rows.size() && r < static_cast<std::size_t>(kItemFieldCount); ++r) {
    const MappingRow& row = rows[r];
    if (row.column >= 1 && static_cast<std::size_t>(row.column) <= columnCount && row.use)
      targets[static_cast<std::size_t>(row.column - 1)] = static_cast<int>(r + 1);
  }
  return targets;
}

namespace {

std::string FaultText(LineFault fault) {
  // The reason shown after "value N: "; kNone and any unlisted fault give an empty reason.
  switch (fault) {
    case LineFault::kTooLong: return "it is longer than 255 characters";
    case LineFault::kUnterminated: return "the line ends inside it (an unmatched quote or a value without quotes)";
    case LineFault::kTooMany: return "the line holds more values than the first line";
    case LineFault::kAfterQuote: return "its closing quote is followed by something other than a comma";
    default: return {};
  }
}

void Bad(ImportCheck& check, std::size_t line, std::size_t value, const std::string& reason) {
  // The post-increment tests the count as it was before this line, so only the first bad line's
  // line, value and reason are kept, while every bad line is counted.
  if (check.badLines++ == 0) {
    check.firstBadLine = line;
    check.firstBadValue = value;
    check.firstReason = reason;
  }
}

}  // namespace

void AddImportRecord(ImportCheck& check, std::size_t line, const std::vector<std::string>& values,
                     const std::vector<int>& targets, const RecordSink& sink) {
  ImportRecord record(kItemFieldCount);
  // Each value goes to the slot of the field its column targets. Values beyond the targets list,
  // and columns whose target has no field, are skipped.
  for (std::size_t i = 0; i < values.size() && i < targets.size(); ++i) {
    const ItemField* field = ItemFieldByNumber(targets[i]);
    if (field == nullptr) continue;
    std::string reason;
    if (!ConvertImportValue(field->typeCode, field->width, values[i], record[static_cast<std::size_t>(field->number - 1)],
                            reason)) {
      Bad(check, line, i + 1, reason);
      return;
    }
  }
  ++check.goodRecords;
  // With a sink the record is handed on rather than kept, so the second pass holds only one record
  // at a time.
  if (sink)
    sink(record);
  else
    check.records.push_back(std::move(record));
}

ImportCheck CheckTextImport(std::string_view content, std::size_t columnCount, const std::vector<int>& targets,
                            bool skipFirst, const RecordSink& sink) {
  ImportCheck check;
  // Without a sink, one record per newline plus one is reserved up front: 1000 newlines reserve
  // 1001.
  if (!sink) check.records.reserve(static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1);
  std::size_t pos = 0;
  std::size_t line = 1;  // of the file, where the record starts
  for (bool first = true; pos < content.size(); first = false) {
    const std::size_t start = pos;
    ItemTextRecord r = ReadItemTextRecord(content, pos, columnCount);
    const std::size_t recordLine = line;
    line += static_cast<std::size_t>(std::count(content.begin() + static_cast<std::ptrdiff_t>(start),
                                                content.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
    // The skipped first record still moves line forward, so later records keep their file line
    // numbers. It is skipped even when faulty.
    if (first && skipFirst) continue;
    if (r.fault != LineFault::kNone) {
      Bad(check, recordLine, r.faultValue, FaultText(r.fault));
      continue;
    }
    // Empty records are counted as neither good nor bad.
    if (r.empty) continue;
    AddImportRecord(check, recordLine, r.values, targets, sink);
  }
  return check;
}

std::string ImportRefusedText(const ImportCheck& check) {
  std::string text = "Nothing was imported.  Line " + std::to_string(check.firstBadLine) + ", value " +
                     std::to_string(check.firstBadValue) + ": " + check.firstReason + ".";
  // The count sentence is added only for two or more bad lines, for example "  3 lines cannot be
  // imported.".
  if (check.badLines > 1) text += "  " + std::to_string(check.badLines) + " lines cannot be imported.";
  return text;
}

std::string UnmappableRefusedText(const ImportTextContent& content) {
  const ItemTextPlace place = ItemTextPlaceOf(content.text, content.unmappableAt);
  // A one-fault check gives the unmappable character the same wording as a bad line, with no count
  // sentence.
  ImportCheck check;
  Bad(check, place.line, place.value, UnmappableCharacterReason(content.unmappable));
  return ImportRefusedText(check);
}

void StoreImportValue(framework::TDataSet& table, const ItemField& field, const ImportValue& v) {
  framework::TField* f = table.FindField(std::string(field.name));
  // Blank values and fields the table lacks are left as Append made them.
  if (f == nullptr || v.blank) return;
  switch (field.typeCode) {
    case kIntegerField: f->SetAsFloat(static_cast<double>(v.integer)); break;
    case kFloatField: f->SetAsFloat(v.number); break;
    case kDateField: f->SetAsDateTime(v.date); break;
    default: f->SetAsString(v.text); break;
  }
}

ImportOutcome AppendImport(framework::TTable& table, const std::function<void(const RecordSink&)>& produce,
                           const std::function<void(std::size_t)>& progress) {
  ImportOutcome outcome;
  std::size_t appended = 0;
  try {
    // Every record is appended and posted inside one batch, which is committed once; ok and
    // appended are set only after the commit returns.
    table.BeginBatch();
    produce([&](const ImportRecord& record) {
      table.Append();
      for (const ItemField& field : ItemFields)
        StoreImportValue(table, field, record[static_cast<std::size_t>(field.number - 1)]);
      table.Post();
      ++appended;
      if (progress) progress(appended);
    });
    table.CommitBatch();
    outcome.ok = true;
    outcome.appended = appended;
    return outcome;
  } catch (const std::exception& e) {
    // Any std::exception from starting the batch, from produce, from a post or from the commit
    // ends up here with its message.
    outcome.error = e.what();
  }
  // A failed post or commit has rolled the batch back already; anything
  // else is rolled back here.
  try {
    // Cancel drops a record left half-inserted; its own failure is ignored so that the rollback is
    // still tried.
    table.Cancel();
  } catch (const std::exception&) {
  }
  try {
    // restored becomes false only when the rollback itself throws.
    if (table.InBatch()) table.RollbackBatch();
  } catch (const std::exception&) {
    outcome.restored = false;
  }
  return outcome;
}

// ------------------------------------------------------------ dBASE export

DBaseExportWriter::DBaseExportWriter(framework::TTable& table, const std::filesystem::path& target,
                                     const std::vector<int>& fields)
    : table_(table), target_(target), building_(ExportBuildName(target)), fields_(fields) {
  // What an earlier export to the same name left goes first.
  RemoveFiles();
  // The dataset is closed and pointed at the build file in the target's folder, to be opened
  // exclusively.
  table_.Close();
  table_.SetDatabaseName(target.parent_path().string());
  table_.SetTableName(building_.filename().string());
  table_.SetTableType(framework::ttDBase);
  table_.SetExclusive(true);
  framework::TFieldDefs& defs = table_.FieldDefs();
  defs.Clear();
  // One column for each exported field, in fields_ order, so Write can pair position i with
  // Fields(i). Character fields keep their width and floats their decimals; any other type becomes
  // a date.
  for (int f : fields_) {
    const ItemField& field = *ItemFieldByNumber(f);
    const std::string fieldName(field.name);
    switch (field.typeCode) {
      case kCharacterField: defs.Add(fieldName, framework::ftString, field.width); break;
      case kIntegerField: defs.Add(fieldName, framework::ftInteger); break;
      case kFloatField: defs.Add(fieldName, framework::ftFloat, field.decimals); break;
      default: defs.Add(fieldName, framework::ftDate); break;
    }
  }
  table_.IndexDefs().Clear();
  try {
    table_.CreateTable();
    table_.Open();
    table_.BeginBatch();
  } catch (...) {
    // The destructor does not run when a constructor throws, so the partial files are removed here
    // before the exception goes on.
    Abandon();
    throw;
  }
}

DBaseExportWriter::~DBaseExportWriter() {
  // A writer dropped before Finish removes its build files.
  if (!finished_) Abandon();
}

void DBaseExportWriter::Abandon() {
  // Set first so the destructor does not abandon a second time. Each step swallows its own errors
  // so the files are still removed.
  finished_ = true;
  try {
    table_.Cancel();
    if (table_.InBatch()) table_.RollbackBatch();
  } catch (const std::exception&) {
  }
  try {
    table_.Close();
  } catch (const std::exception&) {
  }
  RemoveFiles();
}

void DBaseExportWriter::RemoveFiles() const {
  // The table, and the journal the engine keeps beside it during the batch.
  std::error_code ec;
  std::filesystem::path journal = building_;
  // replace_extension changes journal in place, giving prefix + "HOME.EXPORTING.JNL" for a HOME
  // target; removal errors are ignored, so files that were never made are no problem.
  for (const std::filesystem::path& file : {building_, journal.replace_extension(".JNL")})
    std::filesystem::remove(file, ec);
}

void DBaseExportWriter::Write(framework::TDataSet& source) {
  // Source fields are looked up on the first call only and reused, which is why source must always
  // be the same dataset.
  if (from_.empty())
    for (int f : fields_) from_.push_back(source.FindField(std::string(ItemFieldByNumber(f)->name)));
  table_.Append();
  // By value: dates keep their century, numbers their digits.
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    framework::TField* from = from_[i];
    framework::TField* to = table_.Fields(static_cast<int>(i));
    // A null or missing source field leaves the new record's field empty.
    if (from == nullptr || from->IsNull()) continue;
    switch (ItemFieldByNumber(fields_[i])->typeCode) {
      case kIntegerField:
      // Integers and floats both pass through as doubles.
      case kFloatField: to->SetAsFloat(from->AsFloat()); break;
      case kDateField: to->SetAsDateTime(from->AsDateTime()); break;
      default: to->SetAsString(from->AsString()); break;
    }
  }
  table_.Post();
}

std::string DBaseExportWriter::Finish() {
  try {
    // If the commit or close fails, the build is abandoned and the engine's message is returned;
    // the target has not been touched.
    table_.CommitBatch();
    table_.Close();
  } catch (const std::exception& e) {
    const std::string why = e.what();
    Abandon();
    return why;
  }
  // The table is committed and closed, so nothing is removed when the writer is destroyed after
  // this point.
  finished_ = true;
  std::error_code ec;
  std::filesystem::rename(building_, target_, ec);
  if (ec) {
    // A failed rename removes the build file and returns the system's message; the old target
    // stays as it was.
    std::filesystem::remove(building_, ec);
    return ec.message();
  }
  // The export is in place only when its folder holds the new name on disk.
  int error = 0;
  // A failed folder sync is reported even though the rename has already taken place.
  if (!platform::SyncFolder(target_.parent_path(), &error)) return std::strerror(error);
  return {};
}

}  // namespace keldro
