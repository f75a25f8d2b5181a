/*
 * The record editor's rules that need no window: a table describing its 21 entries, readers that
 * turn typed numbers and dates into values, the update check, the change snapshot, and the
 * pick-list and list-editor rules. CheckEntries reads the two dates, then the three money entries
 * by the currency format, then Quantity by the numeric format, and stops at the first failure with
 * the page and entry to show. TakeSnapshot cuts each text to its entry's snapshotWidth, and
 * ValuesChanged passes the current values through the same cut before comparing, so text past that
 * width never counts as a change. Pick-list files are read as a status plus items and written one
 * item per CR LF line.
 */
#include "core/record_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/display_formats.h"
#include "framework/sysutils.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace keldro {

// Row i describes EditorEntry i: TakeSnapshot and ValuesChanged index this table by text position,
// so rows must stay in the enum's order. The Comments entry edits the field named Descriptio.
const std::array<EditorEntryInfo, kEditorEntryCount> kEditorEntries{{
    {"Item", "Item", 0, EntryKind::Edit, 40, 40, 0},
    {"Brand", "Brand", 0, EntryKind::Combo, 20, 20, 1},
    {"Model", "Model", 0, EntryKind::Edit, 20, 20, 0},
    {"Serial", "Serial", 0, EntryKind::Edit, 20, 20, 0},
    {"IDMarks", "IDMarks", 0, EntryKind::Edit, 60, 60, 0},
    {"Comments", "Descriptio", 0, EntryKind::Edit, 110, 110, 0},
    {"Category", "Category", 0, EntryKind::Combo, 20, 20, 4},
    {"Location", "Location", 0, EntryKind::Combo, 30, 30, 2},
    {"TheOwner", "Owner", 0, EntryKind::Combo, 30, 30, 5},
    {"Quantity", "Quantity", 1, EntryKind::Number, 0, 10, 0},
    {"Value", "Value", 1, EntryKind::Number, 12, 20, 0},
    {"Cost", "Cost", 1, EntryKind::Number, 12, 20, 0},
    {"RepCost", "RepCost", 1, EntryKind::Number, 12, 20, 0},
    {"WarDate", "WarDate", 2, EntryKind::Date, 10, 20, 0},
    {"WarNotes", "WarNotes", 2, EntryKind::Edit, 30, 30, 0},
    {"PurchDate", "PurchDate", 2, EntryKind::Date, 10, 20, 0},
    {"Bought", "BoughtFrom", 2, EntryKind::Combo, 40, 40, 3},
    {"UserDef1", "UserDef1", 3, EntryKind::Edit, 40, 40, 0},
    {"UserDef2", "UserDef2", 3, EntryKind::Edit, 40, 40, 0},
    {"UserDef3", "UserDef3", 3, EntryKind::Edit, 40, 40, 0},
    {"UserDef4", "UserDef4", 3, EntryKind::Edit, 40, 40, 0},
}};

// Wraps at the end: from eUserDef4 (20) it returns eItem (0). Only the entry is returned; the page
// comes from that entry's row.
EditorEntry NextEntry(EditorEntry from) { return static_cast<EditorEntry>((from + 1) % kEditorEntryCount); }

namespace {

// Normalises to '.' as the decimal point. Format 1 only drops commas; any other format drops the
// Windows thousands separator and then turns its first decimal separator into '.', so with '.' and
// ',' as those, "1.234,5" becomes "1234.5".
std::string NumberText(std::string_view text, int format, const IntlSettings& intl) {
  std::string t = TrimBlanks(text);
  if (format == 1) {
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    return t;
  }
  t.erase(std::remove(t.begin(), t.end(), intl.thousand), t.end());
  if (size_t p = t.find(intl.decimal); p != std::string::npos) t[p] = '.';
  return t;
}

// Money fields are N(12,2), Quantity N(11,0): what does not fit is refused
// by the engine after the record was opened, so it is checked here.
constexpr int kMoneyWidth = 12;
constexpr int kQuantityWidth = 11;

// Formats as the N(12,2) field would and counts every character, sign and point included:
// 123456789.12 is 12 characters and fits, 1234567890.00 is 13 and is refused.
bool FitsMoneyField(double v) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return n > 0 && n <= kMoneyWidth;
}

}  // namespace

std::optional<double> ReadNumberEntry(std::string_view text, int format, const IntlSettings& intl) {
  const std::string t = NumberText(text, format, intl);
  double v = 0;
  // The text is already normalised, hence '.' as the separator; infinities and NaN are refused as
  // well.
  if (t.empty() || !framework::TryStrToFloat(t, v, '.') || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int64_t> ReadWholeNumberEntry(std::string_view text, int format, const IntlSettings& intl) {
  const std::string t = NumberText(text, format, intl);
  int64_t v = 0;
  if (t.empty() || !framework::TryStrToInt(t, v)) return std::nullopt;
  return v;
}

// The date mask keeps its literal separators in the text, so an entry left empty trims down to two
// separators and two blanks; each separator character has its own blank form.
bool IsBlankDateEntry(std::string_view trimmed) {
  return trimmed.empty() || trimmed == "/  /" || trimmed == "-  -" || trimmed == ".  .";
}

std::string DateEntryText(double date, char separator, std::string_view shortFormat) {
  int y = 0, m = 0, d = 0;
  framework::DecodeDate(date, y, m, d);
  char buffer[32];
  // Only the first letter of the short format decides: 'd' or 'D' puts the day first, anything
  // else, an empty format included, puts the month first. Day 4 of month 7 with '/' gives "04/07/"
  // before the year, or "07/04/" month first.
  const bool dayFirst = !shortFormat.empty() && (shortFormat[0] == 'd' || shortFormat[0] == 'D');
  std::snprintf(buffer, sizeof buffer, "%02d%c%02d%c%04d", dayFirst ? d : m, separator, dayFirst ? m : d, separator,
                y);
  return buffer;
}

CheckedEntries CheckEntries(const EntryTexts& texts, int currencyFormat, int numericFormat, const IntlSettings& intl) {
  CheckedEntries r;
  // Returns a copy of r with ok false, so each check can end the whole function at once; the order
  // of the calls below decides which bad entry is reported when several are.
  auto fail = [&r](std::string message, int page, EditorEntry entry) {
    r.ok = false;
    r.message = std::move(message);
    r.page = page;
    r.entry = entry;
    return r;
  };
  // A blank date is accepted and leaves the optional empty, so no date is stored for it.
  auto date = [](const std::string& text, std::optional<double>& out) {
    const std::string t = TrimBlanks(text);
    if (IsBlankDateEntry(t)) return true;
    double d = 0;
    if (!framework::TryStrToDate(t, d)) return false;
    out = d;
    return true;
  };
  // Date failures send the user to page 2, the number failures below to page 1.
  if (!date(texts.warDate, r.warDate)) return fail("Invalid warranty date specified.  Please correct.", 2, eWarDate);
  if (!date(texts.purchDate, r.purchDate))
    return fail("Invalid purchase date specified.  Please correct.", 2, ePurchDate);
  struct Money {
    const std::string* text;
    double* out;
    const char* message;
    EditorEntry entry;
  };
  const Money money[] = {
      {&texts.cost, &r.cost, "Invalid cost specified.  Please correct.", eCost},
      {&texts.value, &r.value, "Invalid value specified.  Please correct.", eValue},
      {&texts.repCost, &r.repCost, "Invalid replacement cost specified.  Please correct.", eRepCost},
  };
  for (const Money& m : money) {
    // A blank money entry is stored as 0 without parsing.
    if (TrimBlanks(*m.text).empty()) {
      *m.out = 0;
      continue;
    }
    const std::optional<double> v = ReadNumberEntry(*m.text, currencyFormat, intl);
    if (!v || !FitsMoneyField(*v)) return fail(m.message, 1, m.entry);
    *m.out = *v;
  }
  // A blank quantity leaves r.quantity at 0; a filled one must be whole and within int32.
  if (!TrimBlanks(texts.quantity).empty()) {
    const std::optional<int64_t> q = ReadWholeNumberEntry(texts.quantity, numericFormat, intl);
    if (!q || *q < std::numeric_limits<int32_t>::min() || *q > std::numeric_limits<int32_t>::max() ||
        std::to_string(*q).size() > static_cast<size_t>(kQuantityWidth))
      return fail("Invalid quantity specified.  Please correct.", 1, eQuantity);
    r.quantity = static_cast<int32_t>(*q);
  }
  r.ok = true;
  return r;
}

EditorValues TakeSnapshot(const EditorValues& values) {
  EditorValues s = values;
  for (size_t i = 0; i < s.texts.size(); ++i) {
    // resize only shortens here; shorter texts are kept unchanged.
    const size_t width = static_cast<size_t>(kEditorEntries[i].snapshotWidth);
    if (s.texts[i].size() > width) s.texts[i].resize(width);
  }
  return s;
}

bool ValuesChanged(const EditorValues& snapshot, const EditorValues& current) {
  // The snapshot is expected already cut by TakeSnapshot, so only the current values are cut here.
  const EditorValues now = TakeSnapshot(current);
  if (now.warranty != snapshot.warranty) return true;
  for (size_t i = 0; i < now.texts.size(); ++i) {
    if (kEditorEntries[i].kind == EntryKind::Date) {
      // Trimmed so that the blanks the date mask leaves or drops do not count as an edit.
      if (TrimBlanks(now.texts[i]) != TrimBlanks(snapshot.texts[i])) return true;
    } else if (now.texts[i] != snapshot.texts[i]) {
      return true;
    }
  }
  return false;
}

bool AddToPickList(std::vector<std::string>& list, std::string_view entry) {
  std::string t = TrimBlanks(entry);
  // Comparison is exact and case-sensitive: "Sony" and "SONY" both go in.
  if (t.empty() || std::find(list.begin(), list.end(), t) != list.end()) return false;
  list.push_back(std::move(t));
  return true;
}

PickListFile ReadPickListFile(const std::filesystem::path& file) {
  std::string bytes;
  switch (platform::ReadWholeFile(file, bytes)) {
    // A missing file gives the default result: status Missing and no items.
    case platform::ReadStatus::kNotFound: return {};
    case platform::ReadStatus::kError: return {PickListFileStatus::Unreadable, {}};
    case platform::ReadStatus::kOk: break;
  }
  return {PickListFileStatus::Loaded, ParsePickList(bytes)};
}

bool WritePickListFile(const std::filesystem::path& file, const std::vector<std::string>& items, int* error) {
  std::string bytes;
  // Every item, the last included, ends with CR LF; an empty list writes an empty file.
  for (const std::string& item : items) bytes += item + "\r\n";
  return platform::WriteFileAtomic(file, bytes, error);
}

bool ListEditorAdd(std::vector<std::string>& items, std::string_view text) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return false;
  items.push_back(std::move(t));
  return true;
}

int ListEditorDelete(std::vector<std::string>& items, int selected) {
  // Out of range, including -1 for nothing selected, the selection is returned as it was and the
  // list is untouched.
  if (selected < 0 || selected >= static_cast<int>(items.size())) return selected;
  items.erase(items.begin() + selected);
  if (items.empty()) return -1;
  // With three items, deleting index 2 returns 1 and deleting index 0 returns 0.
  return std::min(selected, static_cast<int>(items.size()) - 1);
}

void ListEditorSort(std::vector<std::string>& items) {
  std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
    const int c = platform::AnsiCompareNoCase(a, b);
    // Strings equal without regard to case fall back to byte order, so "Apple" sorts before
    // "apple".
    return c != 0 ? c < 0 : a < b;
  });
}

}  // namespace keldro
