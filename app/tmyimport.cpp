/*
 * Imports records from a delimited text file or a DBF file into the main window's inventory table,
 * using two dialogs. TImportFormat lets the user choose the format and file, reads the source's
 * column names into a TMyImport, and runs that dialog modally; accepting it closes the chooser
 * too. TMyImport shows a grid that pairs each inventory field with a source column and a Yes/No
 * use flag, and Up and Down move source columns between rows. Start first reads and checks every
 * record and refuses the whole import if any value fails. It then appends all records in one batch
 * and reports whether the table is as it was after a failure.
 */
#include "tmyimport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "app_state.h"
#include "core/item_fields.h"
#include "core/item_text_file.h"
#include "core/utilities.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "tmain.h"
#include "ui_utilities.h"

namespace fs = std::filesystem;
namespace ui = platform::ui;

namespace keldro {

namespace {

// Grid data role holding the 1-based source column number of each import-column cell; 0 marks a
// row with no source.
constexpr int kColumnRole = Qt::UserRole + 1;

bool HasDbfEnding(const std::string& name) {
  // Compares the last four characters without regard to case: "data.dbf" passes, and a name
  // shorter than four characters fails.
  return name.size() >= 4 && platform::AnsiUpper(name.substr(name.size() - 4)) == ".DBF";
}

// A value of a dBASE source for an inventory field, taken by value.
bool FromSourceField(const framework::TField& source, const ItemField& target, ImportValue& out,
                     std::string& reason) {
  // The result is reset first, and a null source returns true with that default untouched; the
  // typed branches below clear blank.
  out = ImportValue{};
  if (source.IsNull()) return true;
  const framework::TFieldType type = source.DataType();
  // Only these source types go straight into integer and float fields; any other type falls
  // through to the text conversion at the end.
  const bool numeric = type == framework::ftSmallint || type == framework::ftInteger ||
                       type == framework::ftWord || type == framework::ftFloat || type == framework::ftCurrency ||
                       type == framework::ftBCD;
  const bool date = type == framework::ftDate || type == framework::ftDateTime;
  switch (target.typeCode) {
    case kIntegerField:
      if (numeric) {
        out.blank = false;
        // Rounds half away from zero before truncating: 2.5 gives 3, -2.5 gives -3, 2.4 gives 2.
        out.integer = static_cast<long long>(source.AsFloat() < 0 ? source.AsFloat() - 0.5 : source.AsFloat() + 0.5);
        return true;
      }
      break;
    case kFloatField:
      if (numeric) {
        out.blank = false;
        out.number = source.AsFloat();
        return true;
      }
      break;
    case kDateField:
      if (date) {
        out.blank = false;
        out.date = source.AsDateTime();
        return true;
      }
      break;
    default:
      break;
  }
  // Text, and text into typed fields, by the rules of the text file.
  return ConvertImportValue(target.typeCode, target.width, source.AsString().substr(0, kItemTextValueLimit), out,
                            reason);
}

}  // namespace

// ------------------------------------------------------------------ TMyImport

TMyImport::TMyImport(TMain& main, int kind, QWidget* parent)
    : TDialog(parent, {640, 480}, 5), main_(main), kind_(kind) {
  setObjectName("MyImport");
  resize(600, 420);
  // 23 rows is only a start; FormPlaced sets the row count from the field and column counts.
  ImportGrid = new QTableWidget(23, 3, this);
  ImportGrid->setObjectName("ImportGrid");
  ImportGrid->setGeometry(8, 8, 420, 400);
  ImportGrid->horizontalHeader()->hide();
  ImportGrid->verticalHeader()->hide();
  // Cells are never edited in place: rows move with the buttons, and the USE column toggles on
  // double click.
  ImportGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ImportGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  ImportGrid->setTabKeyNavigation(true);
  auto button = [this](const char* name, const char* caption, int y) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(name);
    b->setGeometry(440, y, 150, 27);
    b->setAutoDefault(false);
    return b;
  };
  UpButton = button("UpButton", "&Up", 8);
  DownButton = button("DownButton", "&Down", 40);
  StartButton = button("StartButton", "&Start Import", 80);
  ExitButton = button("ExitButton", "E&xit", 112);
  HelpButton = button("HelpButton", "&Help", 144);
  SkipFirst = new QCheckBox("Skip First Record", this);
  SkipFirst->setObjectName("SkipFirst");
  SkipFirst->setGeometry(440, 184, 150, 22);
  InfoLabel = new QLabel(
      "Use the Up and Down buttons to match the Stashwell fields with the import fields.  \"Yes\" in the "
      "\"USE\" column includes a field; double click on that column to toggle between Yes and No.",
      this);
  InfoLabel->setObjectName("InfoLabel");
  InfoLabel->setWordWrap(true);
  InfoLabel->setGeometry(440, 216, 150, 120);
  CountLabel = new QLabel(this);
  CountLabel->setObjectName("CountLabel");
  CountLabel->setGeometry(440, 344, 150, 20);
  connect(UpButton, &QPushButton::clicked, this, &TMyImport::UpButtonClick);
  connect(DownButton, &QPushButton::clicked, this, &TMyImport::DownButtonClick);
  connect(StartButton, &QPushButton::clicked, this, &TMyImport::StartButtonClick);
  connect(ExitButton, &QPushButton::clicked, this, &TMyImport::ExitButtonClick);
  connect(HelpButton, &QPushButton::clicked, this, &TMyImport::HelpButtonClick);
  connect(SkipFirst, &QCheckBox::clicked, this, &TMyImport::SkipFirstClick);
  connect(ImportGrid, &QTableWidget::cellDoubleClicked, this, &TMyImport::ImportGridDblClick);
  // FormCreate
  SkipFirst->setChecked(Settings.importSkipFirst);
  SaveSharedDesign<TMyImport>();
}

// A text file's content in Windows-1252, UTF-8 files converted; a file that
// cannot be read says so.
static bool ReadImportText(const std::string& fileName, ImportTextContent& out) {
  std::string bytes;
  // Any status other than kOk shows the error box here, so callers only need to return on false.
  if (platform::ReadWholeFile(fileName, bytes) != platform::ReadStatus::kOk) {
    ui::ShowMessage("The file " + fileName + " could not be read.", "Error");
    return false;
  }
  out = ImportTextFromFile(std::move(bytes));
  return true;
}

// Reads only the first record of the content. Only a zero code from FirstLineCode keeps that
// record's column names; any other code leaves ColumnNames empty for the caller to report.
int TMyImport::GetFirstLine(const std::string& content) {
  std::size_t pos = 0;
  const ItemTextRecord first = ReadItemTextRecord(content, pos);
  const int code = FirstLineCode(first);
  ColumnNames = code == 0 ? ItemTextColumnNames(first) : std::vector<std::string>();
  return code;
}

// Closes any open table before pointing it elsewhere: the file's directory becomes the database
// and the file the table, opened read-only.
void TMyImport::SetTableLocation() {
  const fs::path file(FileName);
  MyOpenTable.Close();
  MyOpenTable.SetDatabaseName(file.parent_path().string());
  // The table is the file name without its final extension.
  MyOpenTable.SetTableName(file.filename().string());
  MyOpenTable.SetTableType(framework::ttDBase);
  MyOpenTable.SetReadOnly(true);
}

// Opens the table only long enough to read its field names; exceptions pass to the caller, and
// DoDBF catches them.
void TMyImport::OpenDBFInfo() {
  SetTableLocation();
  MyOpenTable.Open();
  GetDBFInfo();
  MyOpenTable.Close();
}

void TMyImport::GetDBFInfo() {
  ColumnNames.clear();
  // Each name is cut to 20 characters for the grid.
  for (int i = 0; i < MyOpenTable.FieldCount(); ++i) ColumnNames.push_back(MyOpenTable.Fields(i)->FieldName().substr(0, 20));
}

void TMyImport::FormPlaced() {
  // Moves the window up by 10 pixels when there is room above it.
  if (y() > 10) move(x(), y() - 10);
  setWindowTitle(kind_ == 2 ? "DBase File Import" : "Ascii Delimited Text Import");
  // Skip First applies only to text imports, so it is hidden and disabled for DBF.
  SkipFirst->setVisible(kind_ != 2);
  SkipFirst->setEnabled(kind_ != 2);
  const int n = static_cast<int>(ColumnNames.size());
  // One header row, plus enough rows for the larger of the field count and the column count, so
  // every field and every source column gets a row; 12 columns against 20 fields would give 21
  // rows.
  ImportGrid->setRowCount(std::max(n, kItemFieldCount) + 1);
  auto set = [this](int row, int column, const std::string& text) {
    ImportGrid->setItem(row, column, new QTableWidgetItem(FromAnsi(text)));
  };
  set(0, 0, "STASHWELL FIELDS");
  set(0, 1, "IMPORT FIELDS");
  set(0, 2, "USE");
  // Rows past the field count get no title. Rows past the column count show <EMPTY>, source 0 and
  // an empty USE cell, which double click will not toggle.
  for (int r = 1; r < ImportGrid->rowCount(); ++r) {
    set(r, 0, r <= kItemFieldCount ? Settings.fields[static_cast<size_t>(r - 1)].title : "");
    set(r, 1, r <= n ? ColumnNames[static_cast<size_t>(r - 1)] : "<EMPTY>");
    // Each row keeps the source column it holds, however names repeat.
    ImportGrid->item(r, 1)->setData(kColumnRole, r <= n ? r : 0);
    set(r, 2, r <= n ? "Yes" : "");
  }
  ImportGrid->setColumnWidth(0, static_cast<int>(179 * ScaleFactor));
  ImportGrid->setColumnWidth(1, static_cast<int>(179 * ScaleFactor));
  ImportGrid->setColumnWidth(2, static_cast<int>(38 * ScaleFactor));
}

void TMyImport::FormShow() {
  // Starts on the first data row's import column, so Up and Down act at once.
  ImportGrid->setCurrentCell(1, 1);
}

// Only columns 1 and 2 move, and the field titles in column 0 stay, so a swap changes which source
// column and USE flag feed each field. takeItem empties the cells, so the items move rather than
// being copied.
void TMyImport::SwapRows(int a, int b) {
  for (int c = 1; c < 3; ++c) {
    QTableWidgetItem* ia = ImportGrid->takeItem(a, c);
    QTableWidgetItem* ib = ImportGrid->takeItem(b, c);
    ImportGrid->setItem(a, c, ib);
    ImportGrid->setItem(b, c, ia);
  }
  // The cursor follows the moved row and is kept off column 0.
  ImportGrid->setCurrentCell(b, std::max(1, ImportGrid->currentColumn()));
}

void TMyImport::UpButtonClick() {
  const int row = ImportGrid->currentRow();
  // Row 1 cannot move up, because row 0 is the header.
  if (row > 1) SwapRows(row, row - 1);
}

void TMyImport::DownButtonClick() {
  const int row = ImportGrid->currentRow();
  // The header row and the last row cannot move down.
  if (row >= 1 && row < ImportGrid->rowCount() - 1) SwapRows(row, row + 1);
}

void TMyImport::ImportGridDblClick(int row, int column) {
  // Only the USE cells of data rows toggle, and empty cells stay empty.
  if (row < 1 || column != 2) return;
  QTableWidgetItem* cell = ImportGrid->item(row, 2);
  if (cell == nullptr || cell->text().isEmpty()) return;
  cell->setText(cell->text() == "Yes" ? "No" : "Yes");
}

// Stored in the settings at once, so ReadSource and the append read the current choice.
void TMyImport::SkipFirstClick() { Settings.importSkipFirst = SkipFirst->isChecked(); }

// Gives one entry per inventory field in row order: the source column in that row (0 for none) and
// whether USE reads Yes. Rows past the field count are left out, so a source column parked there
// is not imported.
std::vector<MappingRow> TMyImport::MappingRows() const {
  std::vector<MappingRow> rows;
  for (int r = 1; r <= kItemFieldCount && r < ImportGrid->rowCount(); ++r)
    rows.push_back({ImportGrid->item(r, 1)->data(kColumnRole).toInt(), ImportGrid->item(r, 2)->text() == "Yes"});
  return rows;
}

bool TMyImport::ReadSource(ImportCheck& check, const std::string& content) {
  // ColumnTargets turns the per-field mapping into a target field number for each source column; a
  // number with no field means that column is skipped.
  const std::vector<int> targets = ColumnTargets(MappingRows(), ColumnNames.size());
  if (kind_ != 2) {
    // Text is checked with a sink that does nothing, so this pass only counts good and bad
    // records; StartButtonClick parses the text again to append.
    check = CheckTextImport(content, ColumnNames.size(), targets, Settings.importSkipFirst, [](const ImportRecord&) {});
    return true;
  }
  try {
    SetTableLocation();
    MyOpenTable.Open();
    std::size_t record = 0;
    // Each DBF record that converts is kept in check.records, so the append does not read the
    // table again.
    for (MyOpenTable.First(); !MyOpenTable.Eof(); MyOpenTable.Next()) {
      ++record;
      ImportRecord values(kItemFieldCount);
      bool good = true;
      // A record stops at its first bad value, and source columns beyond the mapping are ignored.
      for (int i = 0; i < MyOpenTable.FieldCount() && static_cast<std::size_t>(i) < targets.size() && good; ++i) {
        const ItemField* field = ItemFieldByNumber(targets[static_cast<std::size_t>(i)]);
        if (field == nullptr) continue;
        std::string reason;
        // Each value goes into the slot for its field's number, so a record follows the inventory
        // field order, not the source order.
        if (!FromSourceField(*MyOpenTable.Fields(i), *field, values[static_cast<std::size_t>(field->number - 1)],
                             reason)) {
          // Only the first failure keeps its details: the record number and column number (both
          // 1-based) and the reason. Later bad records only add to the count.
          if (check.badLines++ == 0) {
            check.firstBadLine = record;
            check.firstBadValue = static_cast<std::size_t>(i) + 1;
            check.firstReason = reason;
          }
          good = false;
        }
      }
      if (good) {
        ++check.goodRecords;
        check.records.push_back(std::move(values));
      }
    }
    MyOpenTable.Close();
  } catch (const framework::Exception& e) {
    MyOpenTable.Close();
    ui::ShowMessage(e.Message(), "Error");
    return false;
  }
  return true;
}

bool TMyImport::Append(const std::function<void(const RecordSink&)>& produce) {
  auto last = std::chrono::steady_clock::now();
  auto draw = [&](bool force) {
    const auto now = std::chrono::steady_clock::now();
    // Unless forced, the label redraws at most every 100 ms. processEvents skips user input, so
    // the window repaints during the batch but cannot be clicked.
    if (!force && now - last < std::chrono::milliseconds(100)) return;
    CountLabel->setText(QString::fromStdString(platform::Cp1252ToUtf8(FormatNumberIntl(imported_, 1, 0, Settings.numericFormat, Intl))));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    last = now;
  };
  // One batch: the records reach the file together at the end, or none do.
  const ImportOutcome outcome = AppendImport(main_.MyTable, produce, [&](std::size_t appended) {
    // Progress from AppendImport: the number of records appended so far.
    imported_ = static_cast<int>(appended);
    draw(false);
  });
  // After a failure this still holds the count that was reached, which the final redraw shows.
  imported_ = static_cast<int>(outcome.appended);
  if (outcome.ok) {
    draw(true);
    return true;
  }
  // What a rollback could not undo now, the engine undoes when it opens the
  // table again: the database is as it was once it is open.
  const bool asItWas = outcome.restored || main_.ReopenShared();
  // ReopenShared runs only when the rollback did not restore the table, and its result alone picks
  // which ending the message gets.
  draw(true);
  std::string text = outcome.error + "\n\nThe import was stopped.";
  if (asItWas)
    text += "  Nothing of it was added; the database is as it was.";
  else
    text += "  The database could not be opened again; what the import had added is taken out when it is next "
            "opened.";
  ui::ShowMessage(text, "Error");
  return false;
}

void TMyImport::StartButtonClick() {
  if (kind_ == 2 && !main_.CurrentDatabase().empty() && SameFile(FileName, main_.CurrentDatabase())) {
    ui::ShowMessage("The open database cannot be imported into itself.  Please choose another file.", "Error");
    return;
  }
  ui::BusyCursor busy;
  imported_ = 0;
  ImportTextContent file;
  // Only text imports read the file here; a DBF is read by ReadSource.
  if (kind_ != 2 && !ReadImportText(FileName, file)) return;
  // A nonzero unmappable count refuses the whole import before any record is checked.
  if (file.unmappable != 0) {
    ui::ShowMessage(UnmappableRefusedText(file), "Error");
    return;
  }
  const std::string& content = file.text;
  ImportCheck check;
  // Every record is checked first, and one bad record refuses the import, so nothing is added from
  // a file that fails only in part.
  if (!ReadSource(check, content)) return;
  if (check.badLines > 0) {
    ui::ShowMessage(ImportRefusedText(check), "Error");
    return;
  }
  // Controls are disabled during the append and enabled again on both outcomes before the count is
  // shown.
  main_.MyTable.DisableControls();
  // Targets are worked out again from the grid, just as ReadSource did, so both passes use the
  // same mapping.
  const std::vector<int> targets = ColumnTargets(MappingRows(), ColumnNames.size());
  const bool done = Append([&](const RecordSink& sink) {
    if (kind_ == 2) {
      // DBF records come from the check pass, while text is parsed a second time, this time
      // feeding each record to the sink.
      for (const ImportRecord& record : check.records) sink(record);
    } else {
      CheckTextImport(content, ColumnNames.size(), targets, Settings.importSkipFirst, sink);
    }
  });
  main_.MyTable.EnableControls();
  main_.DisplayCount();
  // On failure, Append has already shown the error, and the dialog stays open.
  if (!done) return;
  ui::ShowMessage("Import Complete.", "Ok");
  // Accepting closes this window, and ShowImport then closes the chooser too.
  ExitButtonClick();
}

void TMyImport::ExitButtonClick() { accept(); }

void TMyImport::HelpButtonClick() {
  ShowHelp("Import Window");
}

// ------------------------------------------------------------------ TImportFormat

TImportFormat::TImportFormat(TMain& main, QWidget* parent) : TDialog(parent, {640, 480}, 5), main_(main) {
  setObjectName("ImportFormat");
  setWindowTitle("Import Format");
  resize(260, 130);
  AsciiDelimited = new QRadioButton("Ascii Delimited File", this);
  AsciiDelimited->setObjectName("AsciiDelimited");
  AsciiDelimited->setGeometry(16, 12, 230, 22);
  DBFFormat = new QRadioButton("DBase File (DBF)", this);
  DBFFormat->setObjectName("DBFFormat");
  DBFFormat->setGeometry(16, 38, 230, 22);
  FileButton = new QPushButton("Select &File", this);
  FileButton->setObjectName("FileButton");
  FileButton->setGeometry(16, 84, 110, 27);
  CancelButton = new QPushButton("&Cancel", this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(136, 84, 110, 27);
  connect(FileButton, &QPushButton::clicked, this, &TImportFormat::FileButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &TImportFormat::CancelButtonClick);
  SaveSharedDesign<TImportFormat>();
}

void TImportFormat::FormPlaced() {
  (Settings.importFileType == 2 ? DBFFormat : AsciiDelimited)->setChecked(true);
}

void TImportFormat::closeEvent(QCloseEvent* event) {
  // The chosen format is saved on every close path, including Cancel and acceptance through
  // ShowImport.
  FormClose();
  QDialog::closeEvent(event);
}

void TImportFormat::FormClose() {
  // The setting becomes 2 only when the DBF button alone is checked, and 1 otherwise.
  Settings.importFileType = DBFFormat->isChecked() && !AsciiDelimited->isChecked() ? 2 : 1;
}

void TImportFormat::CancelButtonClick() {
  FormClose();
  reject();
}

void TImportFormat::FileButtonClick() {
  if (DBFFormat->isChecked())
    DoDBF();
  else
    DoAscii();
}

void TImportFormat::ShowImport(TMyImport& import) {
  import.Screen = Screen;
  // import_ points at the dialog only while it runs modally and is cleared afterward, since the
  // dialog lives on the caller's stack.
  import_ = &import;
  import.exec();
  import_ = nullptr;
  // Closing the mapping window closes the chooser too.
  if (import.result() == QDialog::Accepted) {
    FormClose();
    accept();
  }
}

void TImportFormat::DoAscii() {
  ui::FileDialogRequest request;
  request.title = "Import Data";
  request.defaultExt = "TXT";
  request.filter = "Ascii Delimited Text (*.TXT)|*.TXT";
  request.fileMustExist = true;
  // The file dialog starts in the folder of the last imported file.
  request.initialDir = fs::path(Settings.lastImportFile).parent_path().string();
  const ui::FileDialogResult chosen = ui::Current().FileDialog(request);
  if (!chosen.accepted) return;
  TMyImport import(main_, 1, this);
  import.FileName = chosen.fileName;
  ImportTextContent content;
  // The file is read here only for its column names; StartButtonClick reads it again.
  if (!ReadImportText(chosen.fileName, content)) return;
  const int code = import.GetFirstLine(content.text);
  // A nonzero first-line code shows its message, and the file is not remembered.
  if (code != 0) {
    ui::ShowMessage(FirstLineErrorText(code), "Error");
    return;
  }
  // The file is remembered only once its first line is accepted.
  Settings.lastImportFile = chosen.fileName;
  ShowImport(import);
}

void TImportFormat::DoDBF() {
  ui::FileDialogRequest request;
  request.title = "Import Data";
  request.defaultExt = "DBF";
  request.filter = "DBase  (*.DBF)|*.DBF";
  request.fileMustExist = true;
  request.initialDir = fs::path(Settings.lastImportFile).parent_path().string();
  const ui::FileDialogResult chosen = ui::Current().FileDialog(request);
  if (!chosen.accepted) return;
  TMyImport import(main_, 2, this);
  // A chosen name without a .DBF ending is refused before anything is opened.
  if (!HasDbfEnding(chosen.fileName)) {
    ui::ShowMessage("Invalid file type selected.", "Error");
    return;
  }
  // The open database is refused as a source here, and StartButtonClick checks this again.
  if (!main_.CurrentDatabase().empty() && SameFile(chosen.fileName, main_.CurrentDatabase())) {
    ui::ShowMessage("The open database cannot be imported into itself.  Please choose another file.", "Error");
    return;
  }
  import.FileName = chosen.fileName;
  // A table error while reading the field names shows its message, and the file is not remembered.
  try {
    import.OpenDBFInfo();
  } catch (const framework::Exception& e) {
    ui::ShowMessage(e.Message(), "Error");
    return;
  }
  Settings.lastImportFile = chosen.fileName;
  ShowImport(import);
}

}  // namespace keldro

#include "moc_tmyimport.cpp"
