#include "core/old_databases.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/inventory_table.h"
#include "core/item_fields.h"
#include "framework/dbtables.h"
#include "framework/sysutils.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace fs = std::filesystem;
namespace ui = platform::ui;

namespace keldro {

namespace {

bool IsNumericType(framework::TFieldType t) {
  using namespace framework;
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency || t == ftBCD;
}

bool IsDateType(framework::TFieldType t) { return t == framework::ftDate || t == framework::ftDateTime; }

bool IsWholeNumberInRange(framework::TFieldType t, double value) {
  if (t == framework::ftFloat || t == framework::ftCurrency || t == framework::ftBCD) return true;
  const double rounded = std::round(value);
  return std::isfinite(rounded) && rounded >= -2147483648.0 && rounded <= 2147483647.0;
}

// A value read from a table of an earlier version, held until every record
// has been read.
struct Cell {
  enum Kind { Null, Text, Number, Date } kind = Null;
  std::string text;
  double number = 0;
};

// A value that cannot be carried over as the new field's type.
struct CellError {
  std::string message;
};

// Reads an old field as the type of the new one: text as text, numbers and
// dates by value, so no display format (a two-digit year, a decimal comma)
// comes between them.
Cell ReadCell(const framework::TField& from, framework::TFieldType toType) {
  Cell c;
  if (from.IsNull()) return c;
  if (toType == framework::ftString) {
    c.kind = Cell::Text;
    c.text = from.AsString();
    return c;
  }
  if (IsNumericType(toType)) {
    c.kind = Cell::Number;
    if (IsNumericType(from.DataType())) {
      c.number = from.AsFloat();
    } else {
      const std::string t = framework::Trim(from.AsString());
      if (t.empty()) return Cell{};
      if (!framework::TryStrToFloat(t, c.number, '.'))
        throw CellError{"\"" + t + "\" in field " + from.FieldName() + " is not a number."};
    }
    // A whole-number field takes a 32-bit value: anything larger would be
    // stored wrapped round.
    if (!IsWholeNumberInRange(toType, c.number))
      throw CellError{"the value of field " + from.FieldName() + " is too large for its new field."};
    return c;
  }
  if (IsDateType(toType)) {
    if (!IsDateType(from.DataType()))
      throw CellError{"field " + from.FieldName() + " does not hold a date."};
    c.kind = Cell::Date;
    c.number = from.AsDateTime();
    return c;
  }
  throw CellError{"field " + from.FieldName() + " has a type that cannot be converted."};
}

void WriteCell(framework::TField& to, const Cell& c) {
  switch (c.kind) {
    case Cell::Null: to.Clear(); break;
    case Cell::Text: to.SetAsString(c.text); break;
    case Cell::Number:
      if (to.DataType() == framework::ftFloat || to.DataType() == framework::ftCurrency)
        to.SetAsFloat(c.number);
      else
        to.SetAsInteger(static_cast<int32_t>(std::llround(c.number)));
      break;
    case Cell::Date: to.SetAsDateTime(c.number); break;
  }
}

void OpenForReading(framework::TTable& table, const ItemTableLocation& location) {
  table.SetTableType(framework::ttDBase);
  table.SetReadOnly(true);
  table.SetExclusive(false);
  table.SetDatabaseName(location.directory.string());
  table.SetTableName(location.tableName);
  table.Open();
}

std::optional<std::vector<std::string>> ReadFieldNames(const ItemTableLocation& location) {
  framework::TTable table;
  OpenForReading(table, location);
  std::vector<std::string> names;
  table.GetFieldNames(names);
  return names;
}

// Every record of the old table, converted to the types of the new fields.
std::vector<std::vector<Cell>> ReadOldRecords(framework::TDataSet& target, const fs::path& path, OldVersion version,
                                              const std::vector<FieldCopy>& copies) {
  framework::TTable old;
  OpenForReading(old, LocateItemTable(path));
  std::vector<std::vector<Cell>> rows;
  int recordNumber = 0;
  for (old.First(); !old.Eof(); old.Next()) {
    ++recordNumber;
    std::vector<Cell> row;
    try {
      for (const FieldCopy& c : copies)
        row.push_back(ReadCell(*old.FieldByName(c.from), target.FieldByName(c.to)->DataType()));
      if (version == OldVersion::Version1) {
        const Version1Date d = Version1PurchaseDate(old.FieldByName("PurchMonth")->AsString(),
                                                    old.FieldByName("PurchDay")->AsString(),
                                                    old.FieldByName("PurchYear")->AsString());
        if (d.kind == Version1Date::Invalid) throw CellError{"its purchase date is not a valid date."};
        Cell date;
        if (d.kind == Version1Date::Valid) {
          date.kind = Cell::Date;
          date.number = framework::EncodeDate(d.date.year, d.date.month, d.date.day);
        }
        row.push_back(date);
      }
    } catch (const CellError& e) {
      throw CellError{"record " + std::to_string(recordNumber) + ": " + e.message};
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Whether `stored`, read back from a new field, is `written` as that field
// keeps it: texts cut to its width without their trailing blanks (an empty
// one as no value), numbers to its decimals, dates to the day.
bool SameAsStored(const Cell& written, const Cell& stored, const ItemField& field) {
  auto text = [&](const Cell& c) {
    std::string t = c.kind == Cell::Text ? c.text.substr(0, static_cast<size_t>(field.width)) : std::string();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  if (field.typeCode == kCharacterField) return text(written) == text(stored);
  if (written.kind != stored.kind) return false;
  if (written.kind == Cell::Null) return true;
  if (field.typeCode == kIntegerField) return std::llround(written.number) == std::llround(stored.number);
  if (field.typeCode == kDateField) return std::floor(written.number) == std::floor(stored.number);
  return std::fabs(written.number - stored.number) <= 0.5 * std::pow(10.0, -field.decimals) + 1e-9;
}

// Whether the last records of the open table's file, in record order, are
// `rows` as a conversion stores them: a kill between the conversion's
// commit and the removal of the old file leaves just that.
bool EndsWithConverted(const framework::TTable& target, const std::vector<std::vector<Cell>>& rows,
                       const std::vector<FieldCopy>& copies, OldVersion version) {
  if (rows.empty()) return false;
  try {
    framework::TTable table;  // read beside the open one, in record order
    table.SetTableType(framework::ttDBase);
    table.SetReadOnly(true);
    table.SetDatabaseName(target.DatabaseName());
    table.SetTableName(target.TableName());
    table.Open();
    table.Last();  // on the last record (Eof is set), or both ends of none
    if (table.Bof() && table.Eof()) return false;
    for (size_t n = rows.size(); n-- > 0;) {
      const std::vector<Cell>& row = rows[n];
      for (size_t i = 0; i <= copies.size(); ++i) {
        if (i == copies.size() && version != OldVersion::Version1) break;
        const std::string_view name = i < copies.size() ? std::string_view(copies[i].to) : "PurchDate";
        const ItemField* field = ItemFieldByName(name);
        const framework::TField* stored = table.FieldByName(std::string(name));
        if (field == nullptr || stored == nullptr) return false;
        if (!SameAsStored(i < copies.size() ? row[i] : row.back(), ReadCell(*stored, stored->DataType()), *field))
          return false;
      }
      if (n == 0) break;
      table.Prior();
      if (table.Bof()) return false;
    }
    return true;
  } catch (const CellError&) {
    return false;
  } catch (const framework::Exception&) {
    return false;
  }
}

// ------------------------------------------------ the marker of a conversion
//
// An agreed conversion writes, before its commit, a marker beside the old
// table ("D2ADE.CNV", "VIDI.CNV") holding the old file's size and
// modification time, synced; it goes after the old file. So an old table
// met at start is the one a conversion took in, with only its removal cut
// off, exactly when a marker names it as it is and the table ends with its
// records; one the user put back is offered again.

std::string_view MarkerName(OldVersion version) {
  return version == OldVersion::Version2 ? "D2ADE.CNV" : "VIDI.CNV";
}

// The old file as the marker names it: "size modification-time-in-ns";
// empty when it cannot be read.
std::string OldFileIdentity(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return std::to_string(st.st_size) + " " + std::to_string(mtime);
}

fs::path FolderOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// Written and synced, with the folder entry that names it.
bool WriteMarker(const fs::path& marker, const std::string& identity) {
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string text = identity + "\r\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok && platform::SyncFolder(FolderOf(marker));
}

bool MarkerNames(const fs::path& marker, const fs::path& oldTable) {
  std::string text;
  if (platform::ReadWholeFile(marker, text) != platform::ReadStatus::kOk) return false;
  const std::string identity = OldFileIdentity(oldTable);
  return !identity.empty() && text == identity + "\r\n";
}

void RemoveMarker(const fs::path& marker) {
  std::error_code ec;
  fs::remove(marker, ec);
}

// Removes the old table; true when it is gone. Its marker may go after it
// only when `synced` says the removal is on the disk: a crash must never
// bring the old table back without its marker.
bool RemoveOldTable(const fs::path& path, bool& synced) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec || fs::exists(path, ec)) return false;
  synced = platform::SyncFolder(FolderOf(path));
  return true;
}

// The old table at `path` was converted into `target` already, and only
// its removal was cut off.
bool ConvertedBefore(framework::TTable& target, const fs::path& path, OldVersion version) {
  const std::vector<FieldCopy>& copies =
      version == OldVersion::Version2 ? Version2FieldCopies() : Version1FieldCopies();
  if (!target.Active()) return false;
  try {
    return EndsWithConverted(target, ReadOldRecords(target, path, version, copies), copies, version);
  } catch (const CellError&) {
    return false;
  } catch (const framework::Exception&) {
    return false;
  }
}

}  // namespace

void DefineItemFields(framework::TFieldDefs& defs) {
  defs.Clear();
  for (const ItemField& f : ItemFields) {
    const std::string name(f.name);
    switch (f.typeCode) {
      case kCharacterField: defs.Add(name, framework::ftString, f.width); break;
      case kIntegerField: defs.Add(name, framework::ftInteger); break;
      case kFloatField: defs.Add(name, framework::ftFloat, f.decimals); break;
      case kDateField: defs.Add(name, framework::ftDate); break;
    }
  }
}

std::string ConvertOldTable(framework::TTable& target, const fs::path& path, OldVersion version,
                            const std::function<void()>& afterCommit) {
  const std::vector<FieldCopy>& copies =
      version == OldVersion::Version2 ? Version2FieldCopies() : Version1FieldCopies();
  if (!target.Active()) return "no database is open.";
  std::vector<std::vector<Cell>> rows;
  try {
    rows = ReadOldRecords(target, path, version, copies);
  } catch (const CellError& e) {
    return e.message;
  } catch (const framework::Exception& e) {
    return e.Message();
  }

  // One batch: a kill, a crash or a full disk leaves the table without
  // any of the records or with all of them, and the old file is deleted
  // only once they are in.
  const std::string identity = OldFileIdentity(path);
  if (identity.empty()) return "the old file could not be read.";
  const fs::path folder = FolderOf(path);
  const fs::path marker = folder / MarkerName(version);
  bool marked = false;
  std::vector<framework::TBookmark> appended;
  try {
    target.BeginBatch();
    for (const std::vector<Cell>& row : rows) {
      target.Append();
      for (size_t i = 0; i < copies.size(); ++i) WriteCell(*target.FieldByName(copies[i].to), row[i]);
      if (version == OldVersion::Version1) WriteCell(*target.FieldByName("PurchDate"), row.back());
      target.Post();
      appended.push_back(target.GetBookmark());
    }
    // A folder that takes no removal would leave the records doubled at
    // the next start: seen before they go in.
    if (::access(folder.c_str(), W_OK) != 0) {
      target.RollbackBatch();
      return "the old file could not be deleted.";
    }
    marked = true;
    if (!WriteMarker(marker, identity)) {
      target.RollbackBatch();
      RemoveMarker(marker);
      return "its marker " + std::string(MarkerName(version)) + " could not be written.";
    }
    target.CommitBatch();
  } catch (const framework::Exception& e) {
    // A failed post or commit has rolled the batch back already.
    try {
      target.Cancel();
      if (target.InBatch()) target.RollbackBatch();
    } catch (const framework::Exception&) {
    }
    if (marked) RemoveMarker(marker);
    return e.Message();
  }
  if (afterCommit) afterCommit();
  bool synced = false;
  if (RemoveOldTable(path, synced)) {
    if (synced) RemoveMarker(marker);
    return "";
  }
  // Taken out again (one batch too), so that the next start's conversion
  // doubles nothing.
  try {
    target.BeginBatch();
    for (const framework::TBookmark& b : appended) {
      target.GotoBookmark(b);
      target.Delete();
    }
    target.CommitBatch();
  } catch (const framework::Exception&) {
    try {
      if (target.InBatch()) target.RollbackBatch();
    } catch (const framework::Exception&) {
    }
  }
  // Records that could not be taken out keep the marker: the next start
  // finishes the removal instead of offering the records once more.
  if (!ConvertedBefore(target, path, version)) RemoveMarker(marker);
  return "the old file could not be deleted.";
}

std::string ConversionFailedMessage(std::string_view fileName, std::string_view failure) {
  return "The database \"" + std::string(fileName) + "\" could not be converted: " + std::string(failure) +
         "  It has been kept as it was, and nothing was added.";
}

bool CheckForConversion(const fs::path& programDir, framework::TTable& target) {
  struct Old {
    std::string_view fileName;
    OldVersion version;
    std::string_view question;
    bool (*check)(const fs::path&, const FieldNameReader&);
  };
  static constexpr Old kOld[] = {{"D2ADE.DBF", OldVersion::Version2, kConvertVersion2Question, CheckDBaseFormatV2},
                                 {"VIDI.DBF", OldVersion::Version1, kConvertVersion1Question, CheckDBaseFormatV1}};
  bool ran = false;
  for (const Old& o : kOld) {
    std::error_code ec;
    const fs::path path = platform::FindFileNoCase(programDir, o.fileName);
    const fs::path marker = platform::FindFileNoCase(programDir, MarkerName(o.version));
    const bool marked = fs::exists(marker, ec);
    bool recognised = false;
    if (fs::exists(path, ec)) {
      try {
        recognised = o.check(path, ReadFieldNames);
      } catch (const framework::Exception& e) {
        ui::ShowMessage(e.Message(), "Error");
      }
    }
    // A conversion was agreed and committed, and a kill came before the old
    // file went: what is left of it is the removal, not another offer. The
    // marker stays until the old file has gone.
    if (recognised && marked && MarkerNames(marker, path) && ConvertedBefore(target, path, o.version)) {
      bool synced = false;
      if (RemoveOldTable(path, synced) && synced) RemoveMarker(marker);
      continue;
    }
    if (marked) RemoveMarker(marker);
    if (!recognised) continue;
    if (ui::ShowMessage(std::string(o.question), "Convert", ui::Buttons::YesNo) != ui::Answer::Yes) continue;
    const std::string failure = ConvertOldTable(target, path, o.version);
    if (!failure.empty()) ui::ShowMessage(ConversionFailedMessage(path.filename().string(), failure), "Error");
    ran = true;
  }
  return ran;
}

}  // namespace keldro
