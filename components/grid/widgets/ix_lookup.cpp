/*
 * A data-aware lookup list, a borderless drop-down variant of it, and a line-edit combo that owns
 * that drop-down and its arrow button. The list shows a lookup table through its own data source
 * and writes the chosen record into the edited dataset's field through a separate field link:
 * directly for a plain field, or through the "local;lookup" link pairs for a calculated lookup
 * field. The combo reads the field into its text in ShowFieldText. It opens the list with
 * DropDown, which positions the lookup table by SyncToValue. Typing while the list is open runs a
 * delayed SearchText. CloseUp writes the choice back through SyncFromList. The combo remembers the
 * chosen record's further key texts (displayValue2_, displayValue3_) and the edited record
 * (chosenOn_), so that a later redisplay finds the same record among equal values.
 */
#include "ix_lookup.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include "grid/ix_locate.h"
#include "grid/ix_lookup_search.h"
#include "grid/ix_text.h"
#include "ix_dbgrid.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace grid {

using framework::EDatabaseError;
using framework::SameText;
using framework::TDataSet;
using framework::TField;

namespace {

// Shows a warning box with a single OK button; DropDown uses it when the lookup table is missing
// or inactive.
void Warn(const std::string& text) {
  platform::ui::ShowMessage(text, "Warning", platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
}

// The LookupFields line that makes `field` a calculated lookup field of the
// dataset, with its LookupLinks line; false when it is no such field.
bool LookupLinesOf(TDataSet* dataSet, const std::string& field, std::string* fieldsLine, std::string* links) {
  TLines* fields = GetLookupFieldsList(dataSet);
  TLines* linkLines = GetLookupLinksList(dataSet);
  if (fields == nullptr || linkLines == nullptr) return false;
  // LookupFields and LookupLinks are read as parallel lists, so line i of one goes with line i of
  // the other; the loop stops at the shorter list.
  for (size_t i = 0; i < fields->size() && i < linkLines->size(); ++i) {
    const std::string& line = (*fields)[i];
    // The field name is the part before the first ';', compared without case; a line without ';'
    // is compared whole, because find gives npos and substr then takes everything. For example,
    // "City;Cities;Name" matches the field "city".
    if (SameText(line.substr(0, line.find(';')), field)) {
      *fieldsLine = line;
      *links = (*linkLines)[i];
      return true;
    }
  }
  return false;
}

// A lookup table served by a server is searched by ranges, whose records
// are not counted: it is the only kind that is not local.
bool IsLocal(const TixTable& table) { return !(table.IsSQLBased() && table.SyncSQLByRange); }

// How often the list follows the held mouse, and the pause in typing
// before a search (halved for a local table).
constexpr int kMouseFollowMs = 60;
// The pause is 333 ms for a server table; TextTyped halves it by integer division to 166 ms for a
// local one.
constexpr int kSearchMs = 333;
// The closed combo's edge: a sunken 3D border.
constexpr int kBorder = 2;

}  // namespace

// ---------------------------------------------------------- TixDBLookupList

TixDBLookupList::TixDBLookupList(QWidget* parent) : TixCustomDBGrid(parent) {
  resize(121, 97);
  // Row selection and an always-visible selection are the fixed base; SetListOptions only adds
  // lines and titles to them.
  SetOptions(dgRowSelect | dgAlwaysShowSelection);
  SetReadOnly(true);
  // The grid's own data source is always lookupSource_, which follows the lookup table. This
  // class's SetDataSource only sets the field link, so this call goes to the base class
  // explicitly.
  TixCustomDBGrid::SetDataSource(&lookupSource_);
  mouseTimer_.setInterval(kMouseFollowMs);
  // While the left button is held over the rows, FollowMouse runs every 60 ms.
  connect(&mouseTimer_, &QTimer::timeout, this, [this] { FollowMouse(); });
}

// Both links are detached, the field link first, while lookupSource_ still exists.
TixDBLookupList::~TixDBLookupList() {
  fieldLink_.SetDataSource(nullptr);
  TixCustomDBGrid::SetDataSource(nullptr);
}

void TixDBLookupList::SetDataSource(framework::TDataSource* source) {
  // The edited dataset may not be the lookup table itself. SetLookupTable makes the same check
  // from the other side, so the order in which the two are set does not matter.
  if (source != nullptr && lookupTable_ != nullptr && source->DataSet() == lookupTable_) {
    throw EDatabaseError("Unable to use duplicate DataSource and LookupSource");
  }
  fieldLink_.SetDataSource(source);
}

void TixDBLookupList::SetDataField(const std::string& name) { fieldLink_.SetFieldName(name); }

void TixDBLookupList::SetLookupTable(TixTable* table) {
  if (table != nullptr && fieldLink_.DataSet() == table) {
    throw EDatabaseError("Unable to use duplicate DataSource and LookupSource");
  }
  lookupTable_ = table;
  // The grid's source follows the new table at once; ShowColumns does nothing until that table is
  // active.
  lookupSource_.SetDataSet(table);
  ShowColumns();
}

void TixDBLookupList::SetLookupField(const std::string& fields) {
  lookupField_ = fields;
  const std::vector<std::string> keys = KeyFields();
  // A missing first key field is only caught on an active table. DropDown sets the same field
  // again once the table is open, so the check happens then.
  if (lookupTable_ != nullptr && lookupTable_->Active() && !keys.empty() &&
      lookupTable_->FindField(keys[0]) == nullptr) {
    throw EDatabaseError("Field '" + keys[0] + "' not found");
  }
  ShowColumns();
}

void TixDBLookupList::SetListOptions(unsigned options) {
  listOptions_ = options;
  // Each call starts from the fixed base, so a list option that is left out also clears its grid
  // flag.
  TixDBGridOptions o = dgRowSelect | dgAlwaysShowSelection;
  if (options & loColLines) o |= dgColLines;
  if (options & loRowLines) o |= dgRowLines;
  if (options & loTitles) o |= dgTitles;
  SetOptions(o);
}

// Splits the lookup field text on ';' and keeps at most three names: the value field first, then
// up to two further keys. For example, "ID;Name;Code;X" gives ID, Name, Code, and an empty text
// gives none.
std::vector<std::string> TixDBLookupList::KeyFields() const {
  std::vector<std::string> parts;
  if (lookupField_.empty()) return parts;
  SplitString(lookupField_, ';', parts);
  if (parts.size() > 3) parts.resize(3);
  return parts;
}

std::string TixDBLookupList::DisplayField() const {
  // A Selected entry has the form "name\twidth\tlabel", as UseSelectedColumns builds it, so the
  // text before the first tab is the field name. Without one, the value field is shown.
  if (!Selected.empty()) return Selected[0].substr(0, Selected[0].find('\t'));
  const std::vector<std::string> keys = KeyFields();
  return keys.empty() ? std::string() : keys[0];
}

void TixDBLookupList::ShowColumns() {
  if (lookupTable_ == nullptr || !lookupTable_->Active()) return;
  LayoutChanged();
  FitLastColumn();
}

void TixDBLookupList::BuildFieldMap() {
  TixCustomDBGrid::BuildFieldMap();
  // When the base mapping found no columns, the list falls back to one column for the first key
  // field. A table with no key field gets no column.
  if (DataLink().FieldCount() > 0 || lookupTable_ == nullptr) return;
  const std::vector<std::string> keys = KeyFields();
  if (keys.empty()) return;
  for (int i = 0; i < lookupTable_->FieldCount(); ++i)
    if (SameText(lookupTable_->Fields(i)->FieldName(), keys[0])) DataLink().AddMapping(i);
}

bool TixDBLookupList::FieldCanChange() const {
  // A list not bound to a field can always move. A calculated lookup field is never modifiable
  // itself, so for one the dataset's CanModify and the link's ReadOnly decide.
  if (fieldLink_.FieldName().empty()) return true;
  TField* target = fieldLink_.Field();
  std::string fieldsLine, links;
  if (target != nullptr && target->Calculated() &&
      LookupLinesOf(fieldLink_.DataSet(), target->FieldName(), &fieldsLine, &links))
    return fieldLink_.DataSet() != nullptr && fieldLink_.DataSet()->CanModify() && !fieldLink_.ReadOnly();
  return fieldLink_.CanModify();
}

void TixDBLookupList::FitLastColumn() {
  if (!isVisible()) return;  // a hidden list's viewport has no width yet
  int total = 0;
  for (int c = FirstDataCol(); c < ColCount(); ++c) total += ColWidths(c) + GridLineWidth();
  const int client = viewport()->width();
  // The last column is widened when all columns leave more than 15 px free, or when there is only
  // one data column. For example: viewport 200, columns 60 and 70, line width 1, total 132; 132 <
  // 185, so the last column becomes max(70, 200 − 61 − 1) = 138. The max keeps it from shrinking.
  if (ColCount() > FirstDataCol() && (total < client - 15 || ColCount() - FirstDataCol() == 1)) {
    const int last = ColCount() - 1;
    SetColWidths(last, std::max(ColWidths(last), client - (total - ColWidths(last) - GridLineWidth()) - 1));
  }
}

std::string TixDBLookupList::Value() const {
  const std::vector<std::string> keys = KeyFields();
  // An empty table has Bof and Eof both set, and then no record gives a value.
  if (lookupTable_ == nullptr || !lookupTable_->Active() || keys.empty() ||
      (lookupTable_->Eof() && lookupTable_->Bof())) {
    return std::string();
  }
  TField* f = lookupTable_->FindField(keys[0]);
  return f != nullptr ? f->Text() : std::string();
}

std::string TixDBLookupList::DisplayValue() const {
  if (lookupTable_ == nullptr || !lookupTable_->Active() || (lookupTable_->Eof() && lookupTable_->Bof()))
    return std::string();
  const std::string shown = DisplayField();
  TField* f = shown.empty() ? nullptr : lookupTable_->FindField(shown);
  // When the display field is not in the table, the value field's text is shown instead.
  return f != nullptr ? f->Text() : Value();
}

bool TixDBLookupList::SyncToValue(const std::string& value, const std::vector<std::string>& more) {
  // found_ is reset at every sync. KeyDown reads it to decide whether the first navigation key
  // jumps to the first record.
  found_ = false;
  const std::vector<std::string> keys = KeyFields();
  if (lookupTable_ == nullptr || !lookupTable_->Active() || keys.empty()) return false;
  try {
    TField* target = fieldLink_.Field();
    TDataSet* edited = fieldLink_.DataSet();
    std::string fieldsLine, links;
    if (target != nullptr && target->Calculated() &&
        LookupLinesOf(edited, target->FieldName(), &fieldsLine, &links)) {
      // A calculated lookup field: the record its local link values name, in
      // the index its LookupFields line names.
      std::vector<std::string> parts, pairs, values;
      // The LookupFields line is split on ';'. Its fifth part, when present, names the index that
      // the lookup search uses.
      SplitString(fieldsLine, ';', parts);
      SplitString(links, ';', pairs);
      // Link pairs alternate local and lookup field names, so the even entries are read from the
      // edited record. A local field that is not found is skipped, which leaves fewer search
      // values.
      for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (TField* local = edited->FindField(pairs[i])) values.push_back(local->AsString());
      // The index is changed only when one is named and differs, without regard to case, so an
      // already active index is not set again.
      if (parts.size() > 4 && !parts[4].empty() && !SameText(lookupTable_->IndexName(), parts[4]))
        lookupTable_->SetIndexName(parts[4]);
      found_ = !values.empty() && FindKeyByLookupValues(*lookupTable_, values, parts.size() > 4 ? parts[4] : "");
    } else if (const size_t indexFields = static_cast<size_t>(lookupTable_->IndexFieldCount());
               indexFields > 0 && SameText(lookupTable_->IndexFields(0)->FieldName(), keys[0])) {
      // Further keys tell equal values apart as far as the index holds them;
      // those never chosen are left out. (An index on another field would
      // be searched for the value in that field: such a table is located.)
      std::vector<std::string> values = {value};
      // Further keys are added in order until the first empty one, and at most one fewer than
      // there are key fields. For example, with keys ID;Name;Code and more {"", "X"}, only the
      // value is searched, because the empty entry ends the list.
      for (size_t i = 0; i + 1 < keys.size() && i < more.size() && !more[i].empty(); ++i) values.push_back(more[i]);
      // The index search takes only as many values as the index has fields. With three values and
      // a two-field index, the first two are searched, and PassEqualKeysTo checks the third.
      const size_t byIndex = std::min(values.size(), indexFields);
      const std::vector<std::string> indexKey(values.begin(), values.begin() + static_cast<long>(byIndex));
      found_ = FindKeyByLookupValues(*lookupTable_, indexKey, lookupTable_->IndexName());
      if (found_ && byIndex < values.size()) found_ = PassEqualKeysTo(keys, values, indexKey);
    } else {
      // The value the field holds, whole: a value that merely begins the
      // same would be written back on the next choice. Without an index on
      // it, equal values lie anywhere: each is tried until every key field
      // matches, else the first stays.
      std::vector<std::string> values = {value};
      for (size_t i = 0; i + 1 < keys.size() && i < more.size() && !more[i].empty(); ++i) values.push_back(more[i]);
      // The loop repeats the locate with its first argument false, checking the key fields at each
      // record it reaches. A bookmark brings the table back to the first match when none fits all
      // keys.
      found_ = LocateRecord(true, *lookupTable_, keys[0], true, mtExactMatch, value);
      if (found_ && values.size() > 1) {
        const framework::TBookmark first = lookupTable_->GetBookmark();
        bool all = AllKeysHold(keys, values);
        while (!all && LocateRecord(false, *lookupTable_, keys[0], true, mtExactMatch, value))
          all = AllKeysHold(keys, values);
        if (!all) lookupTable_->GotoBookmark(first);
        found_ = all;
      }
    }
  } catch (const framework::Exception& e) {
    platform::ui::ShowMessage(e.Message(), "Error");
  }
  return found_;
}

// The lookup table's current record holds `values` in the key fields.
bool TixDBLookupList::AllKeysHold(const std::vector<std::string>& keys, const std::vector<std::string>& values) const {
  for (size_t i = 0; i < values.size() && i < keys.size(); ++i) {
    TField* f = lookupTable_->FindField(keys[i]);
    if (f == nullptr || f->Text() != values[i]) return false;
  }
  return true;
}

// From the first record of the index key on, through the records of the
// same key, to the one whose key fields all hold `values`; back on the
// first of them when none does.
bool TixDBLookupList::PassEqualKeysTo(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                                      const std::vector<std::string>& indexKey) {
  // Compares the index fields of the current record with the index key. The walk therefore stays
  // within the run of equal keys that the search reached first.
  auto sameIndexKey = [&] {
    for (size_t i = 0; i < indexKey.size(); ++i)
      if (lookupTable_->IndexFields(static_cast<int>(i))->AsString() != indexKey[i]) return false;
    return true;
  };
  for (; !lookupTable_->Eof() && sameIndexKey(); lookupTable_->Next())
    if (AllKeysHold(keys, values)) return true;
  // Searching the index key again goes back to the first record of the run, because the walk has
  // already moved past it.
  FindKeyByLookupValues(*lookupTable_, indexKey, lookupTable_->IndexName());
  return false;
}

bool TixDBLookupList::SearchText(const std::string& text) {
  if (lookupTable_ == nullptr || !lookupTable_->Active()) return false;
  const std::string searchField = DisplayField();
  TField* f = lookupTable_->FindField(searchField);
  if (f == nullptr) return false;
  try {
    // Every local table of this engine is a dBASE table: an expression
    // index (UPPER(NAME)) that leads with the field takes a key search
    // built by its own expression.
    const framework::TIndexDef* active =
        lookupTable_->IndexName().empty() ? nullptr : lookupTable_->IndexDefs().Find(lookupTable_->IndexName());
    if (IsLocal(*lookupTable_) && active != nullptr && (active->Options() & framework::ixExpression) &&
        SameText(IndexLeadingField(*active, *lookupTable_), searchField)) {
      // Text that the field cannot take as a value gives no search.
      if (!CheckFieldValueText(*f, text)) return false;
      platform::ui::BusyCursor busy;
      // The key is set in the table's key buffer by the field's text, and GotoNearest moves to the
      // closest record at or after it.
      lookupTable_->SetKey();
      f->SetAsString(text);
      lookupTable_->GotoNearest();
      // Reports a hit only when the reached record's text begins with the typed text, without
      // regard to case. For example, "sm" at "Smith" is a hit, and "sm" at "Taylor" is not.
      return platform::AnsiUpper(f->Text()).rfind(platform::AnsiUpper(text), 0) == 0;
    }
    // An index without the search field would be searched for the typed
    // text in another field (a name in an ID index): such a table is
    // searched as one without index.
    const int n = lookupTable_->IndexFieldCount();
    for (int i = 0; i < n; ++i)
      if (SameText(lookupTable_->IndexFields(i)->FieldName(), searchField))
        return IncrementalSearch(*lookupTable_, text, i);
    // Bit 1 of SearchStyle turns searching without an index on, and bit 2 chooses a prefix match
    // over an exact one. For example, 3 matches a prefix, 1 matches exactly, and 0 or 2 do no
    // search.
    if ((SearchStyle() & 1u) == 0) return false;
    return LocateRecord(true, *lookupTable_, searchField, false,
                        (SearchStyle() & 2u) ? mtPartialMatchStart : mtExactMatch, text);
  } catch (const framework::Exception& e) {
    platform::ui::ShowMessage(e.Message(), "Error");
    return false;
  }
}

void TixDBLookupList::SyncFromList() {
  TField* target = fieldLink_.Field();
  TDataSet* edited = fieldLink_.DataSet();
  // Nothing is written without a field, an edited dataset, or an active lookup table with records.
  if (target == nullptr || edited == nullptr || lookupTable_ == nullptr || !lookupTable_->Active()) return;
  if (lookupTable_->Bof() && lookupTable_->Eof()) return;
  std::string fieldsLine, links;
  const bool calculated = target->Calculated() && LookupLinesOf(edited, target->FieldName(), &fieldsLine, &links);
  // A calculated lookup field is written through its local link fields, so the link's own
  // CanModify does not stop it.
  if (!fieldLink_.CanModify() && !calculated) return;
  // When the dataset cannot go into edit, the choice is dropped without a message.
  if (!fieldLink_.Edit()) return;
  if (calculated) {
    // "local;lookup" pairs: the chosen record's lookup values go to the local fields.
    std::vector<std::string> parts;
    SplitString(links, ';', parts);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
      TField* local = edited->FindField(parts[i]);
      TField* remote = lookupTable_->FindField(parts[i + 1]);
      if (local != nullptr && remote != nullptr) local->SetText(remote->Text());
    }
    return;
  }
  const std::string value = Value();
  // The text is set only when it differs, so choosing the record that is already held sets
  // nothing.
  if (target->Text() != value) target->SetText(value);
}

void TixDBLookupList::resizeEvent(QResizeEvent* event) {
  TixCustomDBGrid::resizeEvent(event);
  FitLastColumn();
}

void TixDBLookupList::mousePressEvent(QMouseEvent* event) {
  TixCustomDBGrid::mousePressEvent(event);
  // The base class handles the press first. Following starts only for the left button on an active
  // link, and a press on the title row starts nothing.
  if (event->button() != Qt::LeftButton || !DataLink().Active()) return;
  const QPoint at = event->position().toPoint();
  if (MouseCoord(at.x(), at.y()).row < TitleOffset()) return;
  mouseAt_ = at;
  following_ = true;
  mouseTimer_.start();
}

void TixDBLookupList::mouseMoveEvent(QMouseEvent* event) {
  if (following_) {
    // While following, a move only records the position for the timer; the base handler does not
    // see it.
    mouseAt_ = event->position().toPoint();
    return;
  }
  TixCustomDBGrid::mouseMoveEvent(event);
}

// The row under the held mouse becomes the current one; above or below
// the rows the list scrolls a record at a time.
void TixDBLookupList::FollowMouse() {
  TDataSet* ds = DataSet();
  // The timer stops itself once following has ended or the data is gone.
  if (!following_ || ds == nullptr || !DataLink().Active()) {
    mouseTimer_.stop();
    return;
  }
  // The title row is above the data rows, so a position over it counts as above the list.
  const int top = TitleOffset() > 0 ? RowHeights(0) : 0;
  Guarded([&] {
    if (mouseAt_.y() < top) {
      // Above or below the rows the list moves one record per tick, so it scrolls at the timer's
      // rate.
      ds->MoveBy(-1);
    } else if (mouseAt_.y() >= viewport()->height()) {
      ds->MoveBy(1);
    } else {
      // x is clamped into the viewport, so a mouse held left or right of the list still picks the
      // row at its height.
      const Coord c = MouseCoord(std::max(0, std::min(mouseAt_.x(), viewport()->width() - 1)), mouseAt_.y());
      if (c.row >= TitleOffset() && c.row != Row()) ds->MoveBy(c.row - Row());
    }
  });
}

void TixDBLookupList::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is read before it is cleared. A release therefore clicks only when a left press on a
  // data row started following.
  const bool wasFollowing = following_;
  following_ = false;
  mouseTimer_.stop();
  TixCustomDBGrid::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !wasFollowing) return;
  Clicked();
}

void TixDBLookupList::Clicked() {
  // The field is written only when it can be changed, but OnClick is called either way. The
  // drop-down overrides this method to close the combo instead.
  if (fieldLink_.CanModify()) Guarded([this] { SyncFromList(); });
  if (OnClick) OnClick(*this);
}

bool TixDBLookupList::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Insert is consumed, and arrows are consumed without effect when the field cannot change.
  if (key == Qt::Key_Insert) return true;
  const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
  if (arrow && !FieldCanChange()) return true;
  const bool navigation = arrow || key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home ||
                          key == Qt::Key_End;
  // After a sync that found nothing, the current record is not the field's value. The first
  // navigation key therefore goes to the first record, and setting found_ lets later keys move
  // normally.
  if (navigation && !found_ && lookupTable_ != nullptr && lookupTable_->Active()) {
    // The value was not in the table: the first key goes to the first record.
    found_ = true;
    Guarded([this] { lookupTable_->First(); });
    return true;
  }
  return TixCustomDBGrid::KeyDown(key, modifiers);
}

void TixDBLookupList::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    // Escape resets the field link and is not passed to the grid.
    fieldLink_.Reset();
    return;
  }
  const QString typed = event->text();
  // A printable key puts the dataset into edit and is consumed, so no text reaches the grid.
  if (!typed.isEmpty() && typed[0].isPrint() && fieldLink_.Field() != nullptr) {
    try {
      fieldLink_.Edit();
    } catch (const framework::Exception& e) {
      platform::ui::ShowMessage(e.Message(), "Error");
    }
    return;
  }
  TixCustomDBGrid::keyPressEvent(event);
}

// -------------------------------------------------------------- TixPopupGrid

TixPopupGrid::TixPopupGrid(TixDBCustomLookupCombo* combo) : TixDBLookupList(nullptr), combo_(combo) {
  // A frameless tool window that takes no focus shows the list while the combo keeps the keyboard.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
}

// The combo's SearchStyle is read on each call, so changing it takes effect at the next search.
unsigned TixPopupGrid::SearchStyle() const { return combo_->SearchStyle; }

void TixPopupGrid::StoreDisplayTexts() {
  // Slot 0 holds the display text and slots 1 to 3 the key field texts. They are cleared first, so
  // an empty or closed table leaves all of them empty.
  ClearDisplayTexts();
  TixTable* table = LookupTable();
  if (table == nullptr || !table->Active() || (table->Bof() && table->Eof())) return;
  displayTexts_[0] = DisplayValue();
  const std::vector<std::string> keys = KeyFields();
  for (size_t i = 0; i < keys.size() && i < 3; ++i)
    if (TField* f = table->FindField(keys[i])) displayTexts_[i + 1] = f->Text();
}

void TixPopupGrid::ClearDisplayTexts() {
  for (std::string& t : displayTexts_) t.clear();
}

void TixPopupGrid::UseSelectedColumns() {
  TixTable* table = LookupTable();
  const std::vector<std::string> keys = KeyFields();
  if (table == nullptr || !table->Active()) return;
  // Without chosen columns, one entry is built for the first key field in the "name\twidth\tlabel"
  // form that DisplayField reads. It stays in Selected for later drop-downs.
  if (Selected.empty() && !keys.empty()) {
    if (TField* f = table->FindField(keys[0]))
      Selected.push_back(f->FieldName() + "\t" + std::to_string(f->DisplayWidth()) + "\t" + f->DisplayLabel());
  }
  if (!Selected.empty()) TixDBGrid::ApplySelectedToFields(*table, Selected);
  ShowColumns();
}

// The combo keeps the focus while the drop-down is used.
bool TixPopupGrid::OwnsFocusWidget(const QWidget* widget) const {
  return widget == combo_ || TixDBLookupList::OwnsFocusWidget(widget);
}

// Letting the mouse go over the drop-down takes the row it followed.
void TixPopupGrid::Clicked() { combo_->CloseUp(true); }

// ------------------------------------------------------------ TixComboButton

TixComboButton::TixComboButton(TixDBCustomLookupCombo* combo) : QAbstractButton(combo), combo_(combo) {
  // The button takes no focus, so pressing it does not take the keyboard from the combo.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  // The pressed signal fires on the press, not the release, so the list opens or closes as soon as
  // the button goes down.
  connect(this, &QAbstractButton::pressed, this, [this] { combo_->ButtonPressed(); });
}

void TixComboButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton panel;
  panel.initFrom(this);  // a disabled combo gives a disabled button, drawn inactive
  panel.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &panel, &p, this);
  QStyleOption arrow = panel;
  // The arrow is inset by a quarter of the smaller side, and at least 2 px. A 17×17 button gives
  // an inset of 4, and a pressed button moves the arrow 1 px down and right.
  const int inset = std::max(2, std::min(width(), height()) / 4);
  arrow.rect = rect().adjusted(inset, inset, -inset, -inset);
  if (isDown()) arrow.rect.translate(1, 1);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

// --------------------------------------------------- TixDBCustomLookupCombo

TixDBCustomLookupCombo::TixDBCustomLookupCombo(QWidget* parent) : QLineEdit(parent) {
  resize(width(), 25);
  button_ = new TixComboButton(this);
  // The drop-down is built without a parent, so it is a top-level window. The destructor deletes
  // it explicitly.
  list_ = new TixPopupGrid(this);
  // A single-shot timer: each edit restarts it, so a search runs only after a pause in typing.
  searchTimer_.setSingleShot(true);
  searchTimer_.setInterval(kSearchMs);
  connect(&searchTimer_, &QTimer::timeout, this, [this] { RunPendingSearch(); });
  // textEdited fires only for user edits, not for setText, so showing a field's text starts no
  // search.
  connect(this, &QLineEdit::textEdited, this, [this] { TextTyped(); });
  fieldLink_.OnDataChange = [this] { ShowFieldText(); };
  fieldLink_.OnActiveChange = [this] { ShowFieldText(); };
  // When the record is written, the field takes the edit's text, converted to ANSI.
  fieldLink_.OnUpdateData = [this] {
    if (TField* f = fieldLink_.Field()) f->SetText(QStringToAnsi(text()));
  };
}

TixDBCustomLookupCombo::~TixDBCustomLookupCombo() {
  // The field link is detached first, and the parentless drop-down is deleted here.
  fieldLink_.SetDataSource(nullptr);
  delete list_;
}

void TixDBCustomLookupCombo::ButtonPressed() {
  // The button takes the focus for the combo unless the combo takes no focus or is disabled. It
  // then toggles the list.
  if (focusPolicy() != Qt::NoFocus && isEnabled()) setFocus(Qt::MouseFocusReason);
  if (ListVisible())
    CloseUp(true);
  else
    DropDown();
}

QString TixDBCustomLookupCombo::CharCased(const QString& typed) const {
  switch (charCase_) {
    // Case is changed in the ANSI form and converted back.
    case ecUpperCase: return AnsiToQString(platform::AnsiUpper(QStringToAnsi(typed)));
    case ecLowerCase: return AnsiToQString(platform::AnsiLower(QStringToAnsi(typed)));
    default: return typed;
  }
}

void TixDBCustomLookupCombo::SetDataSource(framework::TDataSource* source) {
  // The list is set first, so its check against the lookup table throws before the combo's own
  // link changes.
  list_->SetDataSource(source);
  fieldLink_.SetDataSource(source);
}

void TixDBCustomLookupCombo::SetDataField(const std::string& name) {
  list_->SetDataField(name);
  fieldLink_.SetFieldName(name);
}

// The field's text in the edit; the closed combo shows its lookup record's
// shown field when that is another field than the value.
void TixDBCustomLookupCombo::ShowFieldText() {
  // showing_ holds while the text is set here, so TextTyped ignores it. Clearing typed_ returns
  // the paint to display mode.
  showing_ = true;
  typed_ = false;
  // The further keys of a choice tell its record's value apart; another
  // record's equal value is not that choice.
  if ((!displayValue2_.empty() || !displayValue3_.empty()) && EditedRecord() != chosenOn_) {
    displayValue2_.clear();
    displayValue3_.clear();
  }
  TField* f = fieldLink_.Field();
  const std::string value = f != nullptr && fieldLink_.Active() ? f->Text() : std::string();
  setText(AnsiToQString(value));
  displayText_ = text();
  TixTable* table = list_->LookupTable();
  const std::vector<std::string> keys = list_->KeyFields();
  // The lookup is skipped for a calculated field, for a display field that is the value field, and
  // while the list is open. Skipping it while open keeps the table's current record where the user
  // put it.
  if (f != nullptr && !f->Calculated() && table != nullptr && table->Active() && !keys.empty() &&
      !SameText(list_->DisplayField(), keys[0]) && !ListVisible()) {
    // This moves the lookup table's current record. For example, value field ID and display field
    // Name: a field holding "7" shows "Smith" when found, and otherwise keeps "7".
    if (list_->SyncToValue(value, {displayValue2_, displayValue3_})) displayText_ = AnsiToQString(list_->DisplayValue());
  }
  showing_ = false;
  update();
}

QString TixDBCustomLookupCombo::DisplayText() const { return displayText_; }

framework::TBookmark TixDBCustomLookupCombo::EditedRecord() const {
  TDataSet* edited = fieldLink_.DataSet();
  // An empty bookmark stands for "no record". It is given for no dataset, an inactive or empty
  // one, or a failing bookmark call.
  if (edited == nullptr || !edited->Active() || edited->IsEmpty()) return {};
  try {
    return edited->GetBookmark();
  } catch (const framework::Exception&) {
    return {};
  }
}

// The edit draws itself as a line edit while the list is open or after the user has typed.
// Otherwise paintEvent draws the display text.
bool TixDBCustomLookupCombo::TakesTypedText() const { return ListVisible() || typed_; }

int TixDBCustomLookupCombo::AdjustedHeight() const {
  const int fontHeight = fontMetrics().height();
  const int systemHeight = QFontMetrics(QApplication::font()).height();
  // For example, font height 16 and system font height 13: 4 + 16 + 13/4 (3) + 1 = 24 with a
  // frame, and 22 without.
  return 2 * kBorder + fontHeight + std::min(fontHeight, systemHeight) / 4 + 1 - (hasFrame() ? 0 : 2);
}

void TixDBCustomLookupCombo::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  // Over a grid's cell the grid sets the height.
  if (event->type() == QEvent::FontChange && ownerGrid_ == nullptr) resize(width(), AdjustedHeight());
}

void TixDBCustomLookupCombo::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The button is as wide as a scroll bar and at most 17 px high, 2 px in from the top and right.
  // The right text margin keeps the text clear of it.
  button_->setGeometry(width() - w - 2, 2, w, std::min(17, height() - 4));
  setTextMargins(0, 0, w + 2, 0);
}

// Closed and untouched, the combo shows the value's display text the way a
// drop-down list does: highlighted with a focus rectangle while focused.
void TixDBCustomLookupCombo::paintEvent(QPaintEvent* event) {
  if (TakesTypedText()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter p(this);
  const QPalette& pal = palette();
  // A disabled combo is filled with the window color instead of the base color.
  p.fillRect(rect(), isEnabled() ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
  int frame = 0;
  if (hasFrame()) {
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
  }
  const bool inGrid = qobject_cast<TixDBGrid*>(ownerGrid_) != nullptr;
  // Over a grid cell the text sits further in, 4 px left and 3 px down instead of 2 and 1.
  const int left = inGrid ? 4 : 2;
  const int top = inGrid ? 3 : 1;
  // The width from the button's left edge to the combo's right edge is kept out of the drawing
  // area.
  const int right = button_->isVisible() ? width() - button_->x() : 0;
  QRect client(frame, frame, width() - 2 * frame - right, height() - 2 * frame);
  QColor textColor = isEnabled() ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text);
  if (hasFocus()) {
    const QRect mark = client.adjusted(1, 1, -1, -1);
    p.fillRect(mark, pal.color(QPalette::Highlight));
    textColor = pal.color(QPalette::HighlightedText);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = mark;
    focus.backgroundColor = pal.color(QPalette::Highlight);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
  p.setPen(textColor);
  p.setFont(font());
  const QRect textRect(client.left() + left, client.top() + top, client.width() - left, fontMetrics().height());
  // DisplayText is the lookup record's display value when one was found, not the field's raw text.
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, DisplayText());
}

void TixDBCustomLookupCombo::DropDown() {
  TixTable* table = list_->LookupTable();
  if (table == nullptr) {
    Warn("No lookup table specified!");
    return;
  }
  if (!table->Active()) {
    Warn("Lookup table is not active!");
    return;
  }
  // A combo 20 px wide or narrower never opens, and an open list is not opened again.
  if (width() <= 20 || ListVisible()) return;
  try {
    // Setting the lookup field again checks the first key field against the now active table.
    list_->SetLookupField(list_->LookupField());  // the value field of the open table
    list_->UseSelectedColumns();
  } catch (const framework::Exception& e) {
    platform::ui::ShowMessage(e.Message(), "Error");
    return;
  }
  if (OnDropDown) OnDropDown(*this);
  int rows = std::max(1, DropDownCount);
  bool scrollBar = true;
  if (IsLocal(*table)) {
    // A short table gives a short list, without a scroll bar.
    const int records = GetRecordCount(*table);
    if (records >= 0 && records < rows) {
      // For example, DropDownCount 8 and 3 records give 3 rows without a scroll bar; 0 records
      // still give 1 row.
      rows = std::max(1, records);
      scrollBar = false;
    }
  }
  list_->SetScrollBars(scrollBar ? TScrollStyle::ssVertical : TScrollStyle::ssNone);
  // For example, 3 rows of height 18 with a 1 px line give 3 × 19 + 5 = 62 px.
  const int height = rows * (list_->DefaultRowHeight() + list_->GridLineWidth()) + 5;
  int total = 0;
  for (int c = 0; c < list_->ColCount(); ++c) total += list_->ColWidths(c) + list_->GridLineWidth();
  // The list is at least as wide as the combo, and wide enough for all its columns plus a scroll
  // bar.
  const int listWidth = std::max(width(), total + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  QPoint at = mapToGlobal(QPoint(0, this->height()));
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
  // A list that would pass the bottom of the screen opens above the combo instead.
  if (at.y() + height > area.bottom() + 1) at = mapToGlobal(QPoint(0, -height));
  list_->setGeometry(at.x(), at.y(), listWidth, height);
  // Under a stay-on-top window the list must stay on top too, or it would open behind that window.
  if (window() != nullptr && (window()->windowFlags() & Qt::WindowStaysOnTopHint)) {
    list_->setWindowFlags(list_->windowFlags() | Qt::WindowStaysOnTopHint);
  }
  TField* f = fieldLink_.Field();
  // Without a field, the combo's own text is searched. The further keys pick the chosen record
  // among equal values.
  list_->SyncToValue(f != nullptr ? f->Text() : QStringToAnsi(text()), {displayValue2_, displayValue3_});
  list_->StoreDisplayTexts();
  list_->show();
  // The current text counts as already searched, so a pending search with unchanged text does
  // nothing.
  lastSearch_ = QStringToAnsi(text());
  update();
}

void TixDBCustomLookupCombo::CloseUp(bool accept) {
  if (!ListVisible()) return;
  // A pending search runs first, so the record for the last typed text is the one taken.
  if (searchTimer_.isActive()) RunPendingSearch();
  list_->MouseFollowTimer().stop();
  list_->hide();
  if (accept) {
    // The chosen record's further keys first: writing the field shows it
    // again, which finds its record by them.
    list_->StoreDisplayTexts();
    displayValue2_ = list_->DisplayText(2);
    displayValue3_ = list_->DisplayText(3);
    // Remembers which edited record the further keys belong to; ShowFieldText drops them on any
    // other record.
    chosenOn_ = EditedRecord();
    try {
      list_->SyncFromList();
    } catch (const framework::Exception& e) {
      platform::ui::ShowMessage(e.Message(), "Error");
    }
    if (fieldLink_.Field() != nullptr) {
      ShowFieldText();
    } else {
      // Without a field the choice is the combo's own text.
      typed_ = false;
      // Slot 1 holds the value field's text and slot 0 the display text.
      setText(AnsiToQString(list_->DisplayText(1)));
      displayText_ = AnsiToQString(list_->DisplayText(0));
    }
    selectAll();
  }
  update();
  if (OnCloseUp) OnCloseUp(*this);
}

void TixDBCustomLookupCombo::TextTyped() {
  // Typing searches only while the list is open. Each edit restarts the pause.
  if (showing_ || !ListVisible()) return;
  TixTable* table = list_->LookupTable();
  searchTimer_.setInterval(table != nullptr && IsLocal(*table) ? kSearchMs / 2 : kSearchMs);
  searchTimer_.start();
}

void TixDBCustomLookupCombo::RunPendingSearch() {
  searchTimer_.stop();
  const std::string typed = QStringToAnsi(text());
  // The same text as the last search does not search again.
  if (typed == lastSearch_) return;
  lastSearch_ = typed;
  list_->SearchText(typed);
  list_->StoreDisplayTexts();
}

bool TixDBCustomLookupCombo::HandToGrid(int key, Qt::KeyboardModifiers modifiers) {
  if (ownerGrid_ == nullptr) return false;
  // The grid gets the focus before the key, so it goes on from its own cell.
  ownerGrid_->setFocus(Qt::OtherFocusReason);
  ownerGrid_->KeyDown(key, modifiers);
  return true;
}

bool TixDBCustomLookupCombo::GridKeyEvent(int& key, Qt::KeyboardModifiers modifiers) {
  // The grid's handler takes the key by reference and can change it; a key set to 0 is consumed.
  // The caller sees any changed key.
  if (ownerGrid_ != nullptr && ownerGrid_->OnKeyDown) ownerGrid_->OnKeyDown(*ownerGrid_, key, modifiers);
  return key != 0;
}

bool TixDBCustomLookupCombo::CanTypeText() const {
  if (isReadOnly()) return false;
  // A combo with no field name takes typed text freely. One whose named field is not found takes
  // none, and a bound one follows the link.
  return fieldLink_.Field() == nullptr ? fieldLink_.FieldName().empty() : fieldLink_.CanModify();
}

// The dataset goes into edit first; going there reads the record again,
// which shows the field, so what the user sees is put back afterwards.
bool TixDBCustomLookupCombo::BeginTyping() {
  // Only the first keystroke of an edit goes through this; once the link is modified, typing goes
  // straight on.
  if (fieldLink_.Field() != nullptr && !fieldLink_.Modified()) {
    const QString shown = text();
    const int cursor = cursorPosition();
    const int selStart = selectionStart();
    const int selLength = selectionLength();
    bool editing = false;
    try {
      editing = fieldLink_.Edit();
    } catch (const framework::Exception& e) {
      platform::ui::ShowMessage(e.Message(), "Error");
    }
    // When the dataset cannot go into edit, the keystroke is dropped.
    if (!editing) return false;
    showing_ = true;
    setText(shown);
    if (selStart >= 0)
      setSelection(selStart, selLength);
    else
      setCursorPosition(cursor);
    showing_ = false;
    // Marking the link modified makes focusOutEvent write the typed text.
    fieldLink_.SetModified();
  }
  typed_ = true;
  update();
  return true;
}

bool TixDBCustomLookupCombo::IsCharKey(const QKeyEvent& event) const {
  // Backspace, paste and cut count as typing, as does a printable key without Ctrl or Alt.
  if (event.key() == Qt::Key_Backspace) return true;
  if (event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut)) return true;
  const QString t = event.text();
  return !t.isEmpty() && t[0].isPrint() && !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool TixDBCustomLookupCombo::event(QEvent* event) {
  // Over a grid, or with the list open, Tab reaches the key handler instead
  // of moving the focus.
  if (event->type() == QEvent::KeyPress && (ownerGrid_ != nullptr || ListVisible())) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      // The key handler is called directly, so QLineEdit's focus chain never sees Tab.
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(event);
}

void TixDBCustomLookupCombo::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The text and lookup value at focus-in are what Escape restores for a combo without a field.
  focusText_ = QStringToAnsi(text());
  focusValue_ = list_->Value();
  update();
}

// Typed text is written into the field when the combo is left.
void TixDBCustomLookupCombo::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Focus taken by a popup, such as a context menu, leaves the list and the edit as they are.
  if (event->reason() == Qt::PopupFocusReason) return;
  CloseUp(false);
  update();
  // Only a modified field is written, and losing focus to another window writes nothing.
  if (event->reason() == Qt::ActiveWindowFocusReason || !fieldLink_.Modified()) return;
  try {
    fieldLink_.UpdateRecord();
  } catch (const framework::Exception& e) {
    platform::ui::ShowMessage(e.Message(), "Error");
    // After a failed write the focus comes back, so the value can be corrected.
    setFocus();
  }
}

void TixDBCustomLookupCombo::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool alt = mods & Qt::AltModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool open = ListVisible();

  // Closed over a grid's cell: the keys that move between cells are the grid's.
  if (!open && ownerGrid_ != nullptr) {
    const bool vertical =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    // With the editor always shown, Home and Left leave the cell only at the text's start or with
    // Ctrl, and End and Right only at its end. For example, Left with the cursor at 0 goes to the
    // grid.
    const bool alwaysEditor = ownerGrid_->Options() & dgAlwaysShowEditor;
    const bool noSelection = selectionLength() == 0;
    const bool atStart = noSelection && cursorPosition() == 0;
    const bool atEnd = noSelection && cursorPosition() == text().size();
    if ((vertical && !alt) ||
        (alwaysEditor && (key == Qt::Key_Home || key == Qt::Key_Left) && (ctrl || atStart)) ||
        (alwaysEditor && (key == Qt::Key_End || key == Qt::Key_Right) && (ctrl || atEnd))) {
      HandToGrid(key, mods);
      return;
    }
    // The grid's key handler may consume the key, or change the key that is handled below.
    if (!GridKeyEvent(key, mods)) return;
    if (key == Qt::Key_F2) {
      setSelection(0, static_cast<int>(text().size()));
      return;
    }
  }

  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // With the list open, vertical keys move the list, with Alt removed, and refresh its stored
      // texts. Closed, only Alt opens it, and the key is consumed either way.
      if (open) {
        list_->KeyDown(key, mods & ~Qt::AltModifier);
        list_->StoreDisplayTexts();
        return;
      }
      if (alt) DropDown();
      return;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Cursor keys work only when text can be typed.
      if (!CanTypeText()) return;
      break;
    case Qt::Key_Insert:
    case Qt::Key_Delete:
      // Insert and Delete start typing first; the line edit then handles them.
      if (!CanTypeText() || !BeginTyping()) return;
      break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // An open list gives its value first, then the grid (or the form) moves on.
      if (open) CloseUp(true);
      // Backtab is sent to the grid as Tab with Shift. Without a grid the focus moves forward for
      // Tab without Shift, and backward otherwise.
      if (!HandToGrid(Qt::Key_Tab, key == Qt::Key_Backtab ? (mods | Qt::ShiftModifier) : mods))
        focusNextPrevChild(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Closed, Enter is dropped: over a grid its key event has had it.
      if (open) CloseUp(true);
      return;
    case Qt::Key_Escape:
      // A bound combo resets its field link. An unbound one gets back its focus-in text and list
      // position. Over a grid the focus goes back to it when the list was closed.
      CloseUp(false);
      if (fieldLink_.Field() != nullptr) {
        fieldLink_.Reset();
        selectAll();
      } else {
        setText(AnsiToQString(focusText_));
        list_->SyncToValue(focusValue_);
      }
      if (!open && ownerGrid_ != nullptr) ownerGrid_->setFocus(Qt::OtherFocusReason);
      return;
    default:
      break;
  }

  const QString cased = CharCased(event->text());
  // With the list closed, a character key is checked against the field, by its first character
  // only; an invalid one beeps. Typing then begins. With the list open, characters go into the
  // edit and TextTyped searches.
  if (!open && IsCharKey(*event)) {
    const QString typed = cased;
    TField* f = fieldLink_.Field();
    if (key != Qt::Key_Backspace && !ctrl && f != nullptr) {
      const std::string ansi = QStringToAnsi(typed);
      if (!ansi.empty() && !f->IsValidChar(ansi[0])) {
        platform::ui::Current().Beep();
        return;
      }
    }
    if (!CanTypeText() || !BeginTyping()) return;
  }
  if (charCase_ != ecNormal && event->matches(QKeySequence::Paste)) {
    // Pasted text takes the case as typed text does.
    insert(CharCased(QApplication::clipboard()->text()));
    return;
  }
  if (cased != event->text()) {
    // A copy of the event carries the cased text, so the line edit inserts it in that case.
    QKeyEvent typed(event->type(), event->key(), event->modifiers(), cased, event->isAutoRepeat(),
                    static_cast<ushort>(event->count()));
    QLineEdit::keyPressEvent(&typed);
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace grid

#include "moc_ix_lookup.cpp"
