/*
 * Builds a multi-level record search and applies it as the table's filter. A grid holds one row
 * per item field, with row 0 hidden and row r for field r-1. Column 0 holds the fixed title,
 * column 1 a "..." for rows with choices, and column 2 the criterion, edited through a per-row
 * mask editor. Ok commits the open editor, parses the cells into items_ through SaveFields, and
 * Doit copies items_ to applied_, which BuildFilter checks against each record. Find More saves
 * the current level and clears the grid for the next level. TSearchOptions is the list picker used
 * for a field's comparison type, kept in types_, or for its pick-list value.
 */
#include "tmysearch.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "core/search_filter.h"
#include "framework/sysutils.h"
#include "mask_edit.h"
#include "platform/ui.h"
#include "ui_utilities.h"

namespace ui = platform::ui;

namespace keldro {

namespace {

// Design geometry at scale 1.0.
constexpr int kSearchClientWidth = 640, kSearchClientHeight = 420;
// Design geometry of the grid at scale 1.0.
constexpr int kSearchGridLeft = 10, kSearchGridTop = 10, kSearchGridHeight = 350;
// Design geometry of the button row at scale 1.0.
constexpr int kSearchButtonTop = 372, kSearchButtonWidth = 112, kSearchButtonHeight = 30, kSearchButtonGap = 10;
// Column widths in units, and the default row height.
constexpr int kFieldColumn = 200, kOptionColumn = 20, kCriteriaColumn = 378, kGridUnits = 600;
// Column widths add up to 598 of the 600 units; Scaled converts them to pixels.
constexpr int kDefaultRowHeight = 24;
constexpr int kOptionsWidth = 260, kOptionsHeight = 220;

const QColor kFixedColor(192, 192, 192);
const QColor kOptionColor(128, 128, 128);

// Rounds to the nearest pixel; for example, with ScaleFactor 1.25 a 24-unit row becomes 30 pixels.
int Scaled(int units) { return qRound(units * ScaleFactor); }

// The pick list (1..5) of a pick-list row; 0 for Warranty, which has its own.
int PickListOfRow(int row) {
  switch (row) {
    case 2: return 1;
    case 5: return 2;
    case 7: return 3;
    case 12: return 4;
    case 17: return 5;
    default: return 0;
  }
}

// The criteria cells are edited through the row's edit mask.
class CriterionDelegate : public QStyledItemDelegate {
 public:
  // Parented to the search dialog, so it is deleted with it.
  explicit CriterionDelegate(TMySearch* search) : QStyledItemDelegate(search), search_(search) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // The mask depends on the row's current criterion type, so a type change needs the editor
    // reopened, as OptionClick does.
    auto* edit = new TMaskEdit(CriterionMask(index.row(), search_->CriterionTypeOf(index.row())), parent);
    edit->setObjectName("CriterionEdit");
    edit->SetDateSeparator(framework::DateSeparator);
    edit->setFrame(false);
    return edit;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<TMaskEdit*>(editor)->SetEditText(index.data().toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // Blanks after the last character mean nothing to the criterion.
    QString text = static_cast<TMaskEdit*>(editor)->EditText();
    while (text.endsWith(' ')) text.chop(1);
    // For example, "ABC   " is stored as "ABC".
    model->setData(index, text);
  }

 private:
  TMySearch* search_;
};

}  // namespace

// ------------------------------------------------------------ TSearchOptions

TSearchOptions::TSearchOptions(QSize screen, QWidget* parent) : TDialog(parent, screen, 3) {
  setObjectName("SearchOptions");
  setWindowTitle("Search Options");
  ShowOnlyWhenOpened();
  resize(kOptionsWidth, kOptionsHeight);
  FieldNameLabel = new QLabel(this);
  FieldNameLabel->setObjectName("FieldNameLabel");
  FieldNameLabel->setGeometry(10, 8, kOptionsWidth - 20, 20);
  FieldNameLabel->setProperty("majorTitle", true);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(10, 32, kOptionsWidth - 20, 136);
  OkButton = new QPushButton("&Ok", this);
  OkButton->setObjectName("OkButton");
  OkButton->setGeometry(30, 178, 90, 30);
  // Enter accepts the highlighted entry.
  OkButton->setDefault(true);
  CancelButton = new QPushButton("&Cancel", this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(140, 178, 90, 30);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  SaveDesign();
}

// Clears first, so each call replaces the previous choices.
void TSearchOptions::LoadList(const std::vector<std::string>& list) {
  ListBox1->clear();
  for (const std::string& entry : list) ListBox1->addItem(FromAnsi(entry));
}

void TSearchOptions::FormShow() { ListBox1->setFocus(); }

// --------------------------------------------------------------- TSearchGrid

void TSearchGrid::CommitEdit() {
  // Pushes an open editor's text into its item through the delegate's setModelData. Cell text read
  // before this would miss what is being typed. Does nothing when no editor is open.
  const QModelIndex index = currentIndex();
  if (QWidget* editor = index.isValid() ? indexWidget(index) : nullptr) commitData(editor);
}

void TSearchGrid::ReloadEdit() {
  const QModelIndex index = currentIndex();
  if (!index.isValid()) return;
  // Closing without a commit discards the editor's text, so the item's current text is what the
  // reopened editor shows.
  if (QWidget* editor = indexWidget(index)) closeEditor(editor, QAbstractItemDelegate::NoHint);
  // Only criteria cells below the heading row take an editor.
  if (index.column() == 2 && index.row() >= 1) edit(index);
}

// ----------------------------------------------------------------- TMySearch

TMySearch::TMySearch(ItemDataSet& table, QWidget* parent) : TDialog(parent, {640, 480}, 3), table_(table) {
  setObjectName("MySearch");
  setWindowTitle("Search");
  ShowOnlyWhenOpened();
  // The components must exist before FormCreate saves the design.
  CreateComponents();
  FormCreate();
}

void TMySearch::CreateComponents() {
  resize(kSearchClientWidth, kSearchClientHeight);
  SearchGrid = new TSearchGrid(this);
  SearchGrid->setObjectName("SearchGrid");
  // Design width only; FormPlaced resizes the grid by the scale factor.
  SearchGrid->setGeometry(kSearchGridLeft, kSearchGridTop, kGridUnits + 20, kSearchGridHeight);
  // Row 0 holds the headings; the horizontal header shows them, so that
  // they stay in place while the rows scroll.
  SearchGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  SearchGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SearchGrid->horizontalHeader()->setHighlightSections(false);
  SearchGrid->verticalHeader()->hide();
  SearchGrid->setColumnCount(3);
  // One heading row plus one row per item field.
  SearchGrid->setRowCount(kItemFieldCount + 1);
  SearchGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  SearchGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  // The cell editor is always open on the current criterion cell.
  SearchGrid->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::AllEditTriggers);
  SearchGrid->setTabKeyNavigation(true);
  SearchGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SearchGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  SearchGrid->setItemDelegateForColumn(2, new CriterionDelegate(this));
  for (int r = 0; r <= kItemFieldCount; ++r)
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem;
      // The heading row and the first two columns are only enabled, not editable or selectable, so
      // only criteria cells in rows 1 and up can be edited.
      if (r == 0 || c < 2) item->setFlags(Qt::ItemIsEnabled);
      SearchGrid->setItem(r, c, item);
    }
  for (int c = 0; c < 3; ++c) SearchGrid->setHorizontalHeaderItem(c, new QTableWidgetItem);
  // The heading row is hidden; the horizontal header carries the same texts.
  SearchGrid->setRowHidden(0, true);
  connect(SearchGrid, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (column == 1 && row >= 1) OptionClick(row);
  });

  struct ButtonSpec {
    QPushButton** slot;
    const char* name;
    const char* caption;
  };
  const ButtonSpec buttons[] = {{&OkButton, "OkButton", "&Ok"},
                                {&MoreButton, "MoreButton", "&Find More"},
                                {&ClearButton, "ClearButton", "&Clear Search"},
                                {&ExitButton, "ExitButton", "E&xit"},
                                {&HelpButton, "HelpButton", "&Help"}};
  // Centres the buttons under the grid. The grid is 620 wide and the buttons take 5×112+4×10=600,
  // so x starts at 10+10=20.
  int x = kSearchGridLeft + (kGridUnits + 20 - 5 * kSearchButtonWidth - 4 * kSearchButtonGap) / 2;
  for (const ButtonSpec& b : buttons) {
    *b.slot = new QPushButton(b.caption, this);
    (*b.slot)->setObjectName(b.name);
    (*b.slot)->setGeometry(x, kSearchButtonTop, kSearchButtonWidth, kSearchButtonHeight);
    (*b.slot)->setAutoDefault(false);
    x += kSearchButtonWidth + kSearchButtonGap;
  }
  connect(OkButton, &QPushButton::clicked, this, &TMySearch::OkButtonClick);
  connect(MoreButton, &QPushButton::clicked, this, &TMySearch::MoreButtonClick);
  connect(ClearButton, &QPushButton::clicked, this, &TMySearch::ClearButtonClick);
  connect(ExitButton, &QPushButton::clicked, this, &TMySearch::ExitButtonClick);
  connect(HelpButton, &QPushButton::clicked, this, &TMySearch::HelpButtonClick);
}

void TMySearch::FormCreate() {
  SaveDesign();
  // Set only at creation, so each field's comparison type carries over between showings.
  types_.fill(ctEqual);
}

// Resets items_ and the level while leaving applied_ alone, so the filter in use keeps working
// until Doit runs again.
void TMySearch::FormPlaced() {
  if (y() > 10) move(x(), y() - 10);
  items_.clear();
  level_ = 1;
  // The grid's own sizes go by units, not by its design bounds.
  SearchGrid->resize(Scaled(kGridUnits) + 20, SearchGrid->height());
  SearchGrid->setColumnWidth(0, Scaled(kFieldColumn));
  SearchGrid->setColumnWidth(1, Scaled(kOptionColumn));
  SearchGrid->setColumnWidth(2, Scaled(kCriteriaColumn));
  for (int r = 0; r <= kItemFieldCount; ++r) SearchGrid->setRowHeight(r, Scaled(kDefaultRowHeight));
  SearchGrid->item(0, 0)->setText(" FIELD");
  SearchGrid->horizontalHeaderItem(0)->setText(" FIELD");
  SearchGrid->horizontalHeader()->setFixedHeight(Scaled(kDefaultRowHeight));
  for (int r = 1; r <= kItemFieldCount; ++r)
    SearchGrid->item(r, 0)->setText(FromAnsi(" " + Settings.fields[static_cast<size_t>(r - 1)].title));
  SetHeading();
  EmptyCriteria();
}

// Making (1,2) current opens its editor through the CurrentChanged trigger.
void TMySearch::FormShow() {
  PaintFixedCells();
  SearchGrid->setCurrentCell(1, 2);
  SearchGrid->setFocus();
}


void TMySearch::PaintFixedCells() {
  for (int r = 0; r <= kItemFieldCount; ++r) {
    for (int c = 0; c < 2; ++c) SearchGrid->item(r, c)->setBackground(kFixedColor);
    SearchGrid->item(r, 0)->setForeground(Qt::black);
    if (r == 0) {
      SearchGrid->item(0, 2)->setBackground(kFixedColor);
      SearchGrid->item(0, 2)->setForeground(Qt::black);
      continue;
    }
    QTableWidgetItem* option = SearchGrid->item(r, 1);
    // Option cells of rows without a choice keep the fixed colour but show no text.
    if (RowHasChoice(r)) {
      option->setBackground(kOptionColor);
      option->setForeground(Qt::black);
      option->setText("...");
      option->setTextAlignment(Qt::AlignCenter);
    } else {
      option->setText(QString());
    }
  }
}

void TMySearch::SetHeading() {
  const QString heading = QString::fromStdString(CriteriaHeading(level_));
  SearchGrid->item(0, 2)->setText(heading);
  SearchGrid->horizontalHeaderItem(2)->setText(heading);
}

void TMySearch::EmptyCriteria() {
  // ReloadEdit stops an open editor from keeping the old text and writing it back on a later
  // commit.
  for (int r = 1; r <= kItemFieldCount; ++r) SearchGrid->item(r, 2)->setText(QString());
  SearchGrid->ReloadEdit();
}

// Reads the item, not an open editor; callers commit the editor first.
std::string TMySearch::CellText(int row) const { return ToAnsi(SearchGrid->item(row, 2)->text()); }

void TMySearch::SetCellText(int row, const std::string& text) {
  SearchGrid->item(row, 2)->setText(FromAnsi(text));
  // When the row is current, the editor is reopened so it shows the new text.
  if (SearchGrid->currentRow() == row) SearchGrid->ReloadEdit();
}

void TMySearch::SetCurrentRow(int row) {
  // setCurrentCell on the cell that is already current changes nothing, so it would not reopen the
  // editor; the editor is reopened directly if it has been closed.
  if (SearchGrid->currentRow() == row && SearchGrid->currentColumn() == 2) {
    if (!SearchGrid->indexWidget(SearchGrid->currentIndex())) SearchGrid->ReloadEdit();
    return;
  }
  SearchGrid->setCurrentCell(row, 2);
}

// Invalid criteria leave the dialog as it is. A search that finds nothing drops every level
// through ClearSearch.
void TMySearch::OkButtonClick() {
  MoreButton->setEnabled(true);
  SearchGrid->CommitEdit();
  if (!SaveFields()) return;
  if (Doit()) {
    accept();
    return;
  }
  ui::ShowMessage(std::string(kNoMatchesMessage), "Notice", ui::Buttons::Ok, ui::Icon::Information);
  ClearSearch();
}

void TMySearch::MoreButtonClick() {
  SearchGrid->CommitEdit();
  if (SaveFields()) {
    EmptyCriteria();
    ++level_;
    SetHeading();
    // More is disabled once level_ reaches kMaxSearchLevels, so no more than kMaxSearchLevels
    // levels can be built.
    if (level_ > kMaxSearchLevels - 1) MoreButton->setEnabled(false);
    SetCurrentRow(1);
  }
  SearchGrid->setFocus();
}

void TMySearch::ClearSearch() {
  EmptyCriteria();
  items_.clear();
  level_ = 1;
  MoreButton->setEnabled(true);
  SetHeading();
  SearchGrid->viewport()->update();
  SetCurrentRow(1);
  SearchGrid->setFocus();
}

void TMySearch::ExitButtonClick() { reject(); }

// Exit and Escape both arrive here, so the next showing never starts with More disabled.
void TMySearch::reject() {
  MoreButton->setEnabled(true);
  QDialog::reject();
}

void TMySearch::HelpButtonClick() {
  ShowHelp("Search Window");
}

bool TMySearch::SaveFields() {
  CriteriaCells cells;
  // Row r's criterion goes to cells[r-1], the same offset as the field tables.
  for (int r = 1; r <= kItemFieldCount; ++r) cells[static_cast<size_t>(r - 1)] = CellText(r);
  const SaveFieldsOutcome out = keldro::SaveFields(items_, cells, types_);
  switch (out.result) {
    case SaveFieldsResult::Ok: return true;
    case SaveFieldsResult::Invalid:
      ui::ShowMessage(std::string(kInvalidCriteriaMessage), "Error", ui::Buttons::Ok, ui::Icon::Error);
      // The cursor moves to the row that SaveFields reported.
      SetCurrentRow(out.row);
      SearchGrid->setFocus();
      return false;
    case SaveFieldsResult::NoCriteria:
      ui::ShowMessage(std::string(kNoCriteriaMessage), "Error", ui::Buttons::Ok, ui::Icon::Error);
      SearchGrid->setFocus();
      return false;
    case SaveFieldsResult::TooManyItems:
      ui::ShowMessage(TooManyItemsMessage(), "Error", ui::Buttons::Ok, ui::Icon::Error);
      // Too many items discards the whole search, every level included.
      ClearSearch();
      return false;
  }
  return false;
}

bool TMySearch::Doit() {
  ui::BusyCursor busy;
  // From here on the table's filter reads the query just made.
  applied_ = items_;
  // Reopening happens only while a search is already active.
  if (SearchActive && OnReopenTable) OnReopenTable();
  if (OnEnableEndSearch) OnEnableEndSearch();
  bool found = false;
  try {
    // Read again through the filter from the top: the record the table
    // stood on may be one the query hides.
    table_.First();
    // A table that is both at Bof and at Eof after First has no record passing the filter.
    found = !(table_.Bof() && table_.Eof());
  } catch (const framework::Exception& e) {
    ui::ShowMessage(e.Message(), "Error");
  }
  // With nothing found, the search is ended and applied_ is emptied.
  if (!found) {
    if (OnEndSearch) OnEndSearch();
    applied_.clear();
  }
  return found;
}

// Reads applied_ rather than items_, so edits in the grid affect the filter only after Doit.
bool TMySearch::BuildFilter() { return SearchAccepts(applied_, table_); }

void TMySearch::OptionClick(int row) {
  if (row < 1 || row > kItemFieldCount || !RowHasChoice(row)) return;
  SearchGrid->CommitEdit();
  const ItemField& field = ItemFields[static_cast<size_t>(row - 1)];
  TSearchOptions options(Screen, this);
  options.FieldNameLabel->setText(FromAnsi(Settings.fields[static_cast<size_t>(row - 1)].title));
  // Fields with letter 'N' or 'D' choose a comparison type. Other fields choose a value from their
  // pick list or from YES/NO.
  if (field.letter == 'N' || field.letter == 'D') {
    std::vector<std::string> choices(kComparisonChoices.begin(), kComparisonChoices.end());
    options.LoadList(choices);
    // types_ is 1-based over kComparisonChoices, so the list row is the type minus one.
    options.ListBox1->setCurrentRow(types_[static_cast<size_t>(row - 1)] - 1);
    // Cancelling, or leaving no row selected, keeps the old type.
    if (options.exec() != QDialog::Accepted || options.ListBox1->currentRow() < 0) return;
    types_[static_cast<size_t>(row - 1)] = options.ListBox1->currentRow() + 1;
    // Leave the row first, so that its editor opens again with the new mask.
    if (SearchGrid->currentRow() == row) SetCurrentRow(row > 21 ? row - 1 : row + 1);
    SetCurrentRow(row);
    return;
  }
  const int list = PickListOfRow(row);
  options.LoadList(list == 0 ? std::vector<std::string>{"YES", "NO"}
                             : (PickList ? PickList(list) : std::vector<std::string>{}));
  if (options.exec() != QDialog::Accepted) return;
  // The chosen text replaces the criterion; with no current entry the cell is left alone.
  if (QListWidgetItem* chosen = options.ListBox1->currentItem()) SetCellText(row, ToAnsi(chosen->text()));
  if (SearchGrid->currentRow() == row) SetCurrentRow(row > 21 ? row - 1 : row + 1);
  SetCurrentRow(row);
}

}  // namespace keldro

#include "moc_tmysearch.cpp"
