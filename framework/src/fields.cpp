// Fields, field and index definitions, parameters.
#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/db.h"

#include "cursor.h"
#include "record_buffer.h"

namespace framework {

namespace {

// One shared empty value, so readers that return a const reference have something lasting to point
// at when a field has no dataset, no record or no slot.
const FieldValue kNull{};

// A value holding no alternative (std::monostate) is the null of every field type; a
// default-constructed FieldValue is one.
bool IsNullValue(const FieldValue& v) { return std::holds_alternative<std::monostate>(v); }

// The text to_chars writes for `value` with `decimals` (1 to 64) fixed
// decimals: what printf's "%.*f" writes in the C locale, with '.' whatever
// the process's locale; empty should to_chars refuse it.
//
// Made from the scaled integer when that is plainly the same: the product
// is exact to an eighth of a unit below 2^50, so a product within a quarter
// of an integer n lies within 3/8 of it and the correctly rounded text is
// n's digits (never a tie). Anything else (zero, which may print "-0.00",
// large numbers, near-ties, more than six decimals) goes through to_chars.
//
// One string, built where the caller receives it: a copy into it costs
// more than the digits.
std::string FixedText(double value, int decimals) {
  // Powers of ten for the fast path, indexed by the decimal count, so only 1 to 6 decimals can
  // take it.
  static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  // Created before either path, so both can fill and return this one object.
  std::string text(15, '\0');  // what a string holds without allocating
  // Outside 1 to 6 decimals, scaled is 0, so n is 0 and the test below always sends the value on
  // to to_chars.
  const double scaled = decimals >= 1 && decimals <= 6 ? value * kScale[decimals] : 0;
  // The nearest integer to the scaled value. For 12.5 with 2 decimals: scaled 1250, n 1250,
  // distance 0, so the fast path is taken.
  const double n = std::nearbyint(scaled);
  // Below 2^50 (which also refuses NaN).
  if (std::fabs(scaled) < 1125899906842624.0 && n != 0 && std::fabs(scaled - n) <= 0.25) {
    // Digits come from the magnitude, and the sign is added at the end. For -3.25 with 1 decimal,
    // scaled is -32.5; nearbyint gives -32 (ties to even), which is 0.5 away, so that value goes
    // to to_chars instead.
    uint64_t units = static_cast<uint64_t>(std::fabs(n));
    // Two digits a step: half the chain of divisions (each a multiply that
    // waits for the one before).
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // Written from the end back; the zeros after the end are what the
    // fixed-size copy of a short text below reads past it.
    char buf[48];
    // Digits are written leftward from end. Below 2^50 with at most 6 decimals, the text is at
    // most 18 characters (16 digits, '.', '-'), well within the 32 bytes before end.
    char* const end = buf + 32;
    // Zeroes the 16 bytes after end, which the 15-byte copy below may read for a short text.
    std::memset(end, 0, 16);
    // The write position, moved left by every digit, point and sign written.
    char* at = end;
    // Writes the low two digits of units from the pair table and drops them. For units 1250, a
    // first call writes "50" and leaves 12.
    auto pair = [&at, &units] {
      at -= 2;
      std::memcpy(at, kPairs + 2 * (units % 100), 2);
      units /= 100;
    };
    // The fraction is written first, two digits at a time, then one more if the count is odd.
    int digits = decimals;
    for (; digits >= 2; digits -= 2) pair();
    // For an odd decimal count, a single digit fills the leftmost place of the fraction.
    if (digits == 1) {
      *--at = static_cast<char>('0' + units % 10);
      units /= 10;
    }
    *--at = '.';
    while (units >= 100) pair();
    // The last one or two digits. A units value of 0 still writes "0", so 0.05 at 2 decimals gives
    // "0.05", not ".05".
    if (units >= 10)
      pair();
    else
      *--at = static_cast<char>('0' + units);
    // n is non-zero here, so no "-0" text can come from this path.
    if (n < 0) *--at = '-';
    // For the 12.5 example, the text is "12.50" and the length is 5.
    const size_t length = static_cast<size_t>(end - at);
    // A short text is copied as a fixed 15 bytes and then cut to length. The bytes past end are
    // the zeros written above.
    if (length <= 15) {
      // The copy fits, since text was created holding 15 characters.
      std::memcpy(text.data(), at, 15);
      text.resize(length);
    } else {
      // A longer text (16 to 18 characters) is copied by its exact range.
      text.assign(at, end);
    }
    return text;
  }
  // Room for the widest double (309 digits) with a number field's decimals.
  char buf[400];
  // Fixed notation with the given precision, written with '.' whatever the locale.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // On failure the result is an empty string, which callers get in place of a number.
  if (ec == std::errc())
    text.assign(buf, end);
  else
    text.clear();
  return text;
}

}  // namespace

// Gives the display name of a type; any type not listed gives "Unknown". CreateField uses it in
// its error message.
const char* FieldTypeName(TFieldType type) {
  switch (type) {
    case ftString: return "String";
    case ftSmallint: return "SmallInt";
    case ftInteger: return "Integer";
    case ftWord: return "Word";
    case ftBoolean: return "Boolean";
    case ftFloat: return "Float";
    case ftCurrency: return "Currency";
    case ftBCD: return "BCD";
    case ftDate: return "Date";
    case ftTime: return "Time";
    case ftDateTime: return "DateTime";
    case ftBytes: return "Bytes";
    case ftVarBytes: return "VarBytes";
    case ftBlob: return "Blob";
    case ftMemo: return "Memo";
    case ftGraphic: return "Graphic";
    default: return "Unknown";
  }
}

// ------------------------------------------------------------------ TField

TField::TField(TFieldType type, int size) : dataType_(type), size_(size) {}
TField::~TField() = default;

// The field's position is found by a linear search over the dataset's fields, comparing pointers.
// A field with no dataset, or one not in its dataset's list, gives -1.
int TField::Index() const {
  if (!dataSet_) return -1;
  for (int i = 0; i < dataSet_->FieldCount(); ++i)
    if (dataSet_->Fields(i) == this) return i;
  return -1;
}

// The dataset does the move. With no dataset, the call does nothing.
void TField::SetIndex(int index) {
  if (dataSet_) dataSet_->MovedField(this, index);
}

// An unchanged width returns early, so no layout notice goes out. The same holds for the label,
// visibility and alignment setters below.
void TField::SetDisplayWidth(int width) {
  if (width == displayWidth_) return;
  displayWidth_ = width;
  if (dataSet_) dataSet_->LayoutChanged();
}

void TField::SetDisplayLabel(const std::string& label) {
  if (label == displayLabel_) return;
  displayLabel_ = label;
  if (dataSet_) dataSet_->LayoutChanged();
}

void TField::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (dataSet_) dataSet_->LayoutChanged();
}

void TField::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  if (dataSet_) dataSet_->LayoutChanged();
}

// A read-only field, or one with no dataset, can't be modified. A calculated field can be, even
// when the dataset itself is read-only.
bool TField::CanModify() const {
  if (readOnly_ || !dataSet_) return false;
  if (calculated_) return true;
  return dataSet_->CanModify();
}

// Browsing, the common case (every field of every record a scan reads), is
// answered here; the field accessors of this file inline it.
inline const FieldValue& TField::ReadValue() const {
  // The fast path: a stored field of a browsing dataset reads the active record buffer directly.
  // Every other state goes through StateValue.
  if (dataSet_ && !calculated_ && dataSet_->state_ == dsBrowse) {
    const auto& buffers = dataSet_->buffers_;
    const size_t active = static_cast<size_t>(dataSet_->active_);
    // If the active index falls outside the buffers, the result is null rather than an
    // out-of-range read.
    if (active < buffers.size()) {
      const std::vector<FieldValue>& values = buffers[active]->data.values;
      // fieldNo_ counts from 1, and the slot index from 0.
      const size_t at = static_cast<size_t>(fieldNo_ - 1);
      return at < values.size() ? values[at] : kNull;
    }
    return kNull;
  }
  return StateValue();
}

// Calculated fields index the calculated values by calcIndex_. Stored fields index the record
// values by fieldNo_ - 1.
const FieldValue& TField::StateValue() const {
  if (!dataSet_) return kNull;
  size_t i = static_cast<size_t>(calculated_ ? calcIndex_ : fieldNo_ - 1);
  // While a filter is being tested, the cursor's value for the record under test is used if it
  // returns one. On null, the current values are read instead.
  if (!calculated_ && dataSet_->state_ == dsFilter && dataSet_->cursor_)
    if (const FieldValue* v = dataSet_->cursor_->FilterValue(i)) return *v;
  const std::vector<FieldValue>* values = calculated_ ? dataSet_->CurrentCalcValues() : dataSet_->CurrentValues();
  if (!values) return kNull;
  if (i >= values->size()) return kNull;
  return (*values)[i];
}

const FieldValue& TField::Value() const { return ReadValue(); }

// Checks the state first, then stores the value, then raises events. A calculated field may be set
// while calculating, editing, inserting or filtering. A stored field may be set while editing,
// inserting or in key mode.
void TField::SetValue(const FieldValue& value) {
  if (!dataSet_) throw EDatabaseError("Field '" + fieldName_ + "' has no dataset");
  TDataSetState st = dataSet_->State();
  if (calculated_) {
    if (st != dsCalcFields && st != dsEdit && st != dsInsert && st != dsFilter)
      throw EDatabaseError("Dataset not in edit or insert mode");
  } else {
    if (st != dsEdit && st != dsInsert && st != dsSetKey)
      throw EDatabaseError("Dataset not in edit or insert mode");
    // Key mode lets even a read-only field be set, so a search key can be built on it.
    if (readOnly_ && st != dsSetKey) throw EDatabaseError("Field '" + fieldName_ + "' cannot be modified");
  }
  std::vector<FieldValue>* values = calculated_ ? dataSet_->WritableCalcValues() : dataSet_->WritableValues();
  size_t i = static_cast<size_t>(calculated_ ? calcIndex_ : fieldNo_ - 1);
  if (!values || i >= values->size()) throw EDatabaseError("No current record");
  // Text longer than a character field is cut to the field's width.
  if (dataType_ == ftString && size_ > 0) {
    // Only a string longer than the field width is cut. Other alternatives, including null, are
    // stored as given.
    if (auto text = std::get_if<std::string>(&value); text && static_cast<int>(text->size()) > size_) {
      (*values)[i] = text->substr(0, static_cast<size_t>(size_));
    } else {
      (*values)[i] = value;
    }
  } else {
    (*values)[i] = value;
  }
  // Key, calculation and filter writes store the value without validation, change events or a
  // dataset notice.
  if (st == dsSetKey || st == dsCalcFields || st == dsFilter) return;
  // OnValidate runs after the value is stored and before OnChange and the dataset's FieldChanged.
  if (OnValidate) OnValidate(*this);
  if (OnChange) OnChange(*this);
  dataSet_->FieldChanged(this);
}

bool TField::IsNull() const { return IsNullValue(ReadValue()); }
void TField::Clear() { SetValue(FieldValue{}); }

// Every conversion failure carries the same message, built from the field's display name; typeName
// is not read.
void TField::ConvertErrorFor(const char* typeName) const {
  throw EConvertError("Invalid value for field '" + DisplayName() + "'");
}

void TField::AccessError(const char* typeName) const {
  throw EDatabaseError("Field '" + DisplayName() + "' cannot be accessed as type " + typeName);
}

// The base accessors all throw through AccessError. Each subclass overrides the conversions its
// type supports.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
bool TField::IsValidChar(char) const { return true; }

void TField::FocusControl() {
  if (dataSet_) dataSet_->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(this));
}

// ----------------------------------------------------------- string fields

std::string TStringField::AsString() const {
  // A non-string value, null included, reads as an empty string.
  const FieldValue& v = ReadValue();
  if (auto s = std::get_if<std::string>(&v)) return *s;
  return std::string();
}

// Text is cut to the field width, and an empty result is stored as null, so IsNull is true after
// setting "".
void TStringField::SetAsString(const std::string& text) {
  std::string s = text;
  if (Size() > 0 && static_cast<int>(s.size()) > Size()) s.resize(static_cast<size_t>(Size()));
  if (s.empty())
    SetValue(FieldValue{});
  else
    SetValue(s);
}

// StrToInt parses into 64 bits. Anything outside the int32 range is refused rather than narrowed.
int32_t TStringField::AsInteger() const {
  int64_t v = StrToInt(AsString());
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw EConvertError("'" + AsString() + "' is not a valid integer value");
  return static_cast<int32_t>(v);
}

double TStringField::AsFloat() const {
  double d;
  if (!TryStrToFloat(AsString(), d, '.')) throw EConvertError("'" + AsString() + "' is not a valid floating point value");
  return d;
}

TDateTime TStringField::AsDateTime() const { return StrToDateTime(AsString()); }

// Only the first character counts: "Yes", "true" and "T" read as true, and an empty string as
// false.
bool TStringField::AsBoolean() const {
  std::string s = AsString();
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

// ---------------------------------------------------------- number fields

bool TNumericField::IsValidChar(char c) const { return (c >= '0' && c <= '9') || c == '+' || c == '-'; }

std::string TIntegerField::AsString() const {
  const FieldValue& v = ReadValue();
  if (auto i = std::get_if<int64_t>(&v)) return IntToStr(*i);
  return std::string();
}

// Surrounding blanks are trimmed before parsing, and a blank text stores null. The error message
// quotes the text as given.
void TIntegerField::SetAsString(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) {
    SetValue(FieldValue{});
    return;
  }
  int64_t v;
  if (!TryStrToInt(t, v)) throw EConvertError("'" + text + "' is not a valid integer value");
  SetValue(v);
}

int32_t TIntegerField::AsInteger() const {
  const FieldValue& v = ReadValue();
  if (auto i = std::get_if<int64_t>(&v)) {
    // An 11-digit dBASE number can exceed 32 bits: refuse rather than wrap.
    if (*i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max())
      throw EConvertError("Value of field '" + DisplayName() + "' is out of the integer range");
    return static_cast<int32_t>(*i);
  }
  return 0;
}

// A null or non-integer value reads as 0.0.
double TIntegerField::AsFloat() const {
  const FieldValue& v = ReadValue();
  if (auto i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  return 0.0;
}

void TIntegerField::SetAsInteger(int32_t value) { SetValue(static_cast<int64_t>(value)); }

void TIntegerField::SetAsFloat(double value) {
  // The 9.2e18 bound keeps llround within int64. llround rounds halves away from zero, so 2.5
  // stores 3 and -2.5 stores -3.
  if (!std::isfinite(value) || std::fabs(value) > 9.2e18) throw EConvertError("Invalid value for field '" + DisplayName() + "'");
  SetValue(static_cast<int64_t>(std::llround(value)));
}

std::string TFloatField::AsString() const {
  const FieldValue& v = ReadValue();
  if (auto d = std::get_if<double>(&v)) {
    // A number held with decimals reads back with them ("12.50"), with
    // '.' whatever the process's locale (SetAsString reads '.').
    if (Decimals() > 0) return FixedText(*d, std::min(Decimals(), 64));
    return FloatToStr(*d, '.');
  }
  return std::string();
}

void TFloatField::SetAsString(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) {
    SetValue(FieldValue{});
    return;
  }
  double d;
  if (!TryStrToFloat(t, d, '.')) throw EConvertError("'" + text + "' is not a valid floating point value");
  SetValue(d);
}

int32_t TFloatField::AsInteger() const {
  double d = AsFloat();
  // The open bounds let through any value that still rounds into range, for example -2147483648.4
  // gives -2147483648. NaN fails both comparisons and is refused.
  if (!(d > -2147483649.0 && d < 2147483648.0)) throw EConvertError("Value out of range for field '" + DisplayName() + "'");
  return static_cast<int32_t>(std::llround(d));
}

double TFloatField::AsFloat() const {
  const FieldValue& v = ReadValue();
  if (auto d = std::get_if<double>(&v)) return *d;
  return 0.0;
}

// Infinities and NaN are refused. Any finite double is stored as is.
void TFloatField::SetAsFloat(double value) {
  if (!std::isfinite(value)) throw EConvertError("Invalid value for field '" + DisplayName() + "'");
  SetValue(value);
}

// Accepts '.' as well as the locale's separator, since SetAsString parses with '.'.
bool TFloatField::IsValidChar(char c) const {
  return TNumericField::IsValidChar(c) || c == '.' || c == DecimalSeparator || c == 'e' || c == 'E';
}

// ---------------------------------------------------------- logical fields

std::string TBooleanField::AsString() const {
  const FieldValue& v = ReadValue();
  if (auto b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  return std::string();
}

// Matching ignores case and surrounding blanks: T, Y, TRUE and YES mean true; F, N, FALSE and NO
// mean false. Anything else throws.
void TBooleanField::SetAsString(const std::string& text) {
  std::string t = UpperCase(Trim(text));
  if (t.empty()) {
    SetValue(FieldValue{});
    return;
  }
  if (t == "T" || t == "Y" || t == "TRUE" || t == "YES") {
    SetValue(true);
  } else if (t == "F" || t == "N" || t == "FALSE" || t == "NO") {
    SetValue(false);
  } else {
    throw EConvertError("'" + text + "' is not a valid boolean value");
  }
}

bool TBooleanField::AsBoolean() const {
  const FieldValue& v = ReadValue();
  if (auto b = std::get_if<bool>(&v)) return *b;
  return false;
}

void TBooleanField::SetAsBoolean(bool value) { SetValue(value); }

// ------------------------------------------------------------- date fields

std::string TDateTimeField::AsString() const {
  // Null gives empty text rather than the text for day 0.
  if (IsNull()) return std::string();
  return DateTimeToStr(AsDateTime());
}

void TDateTimeField::SetAsString(const std::string& text) {
  if (Trim(text).empty()) {
    SetValue(FieldValue{});
    return;
  }
  SetAsDateTime(StrToDateTime(text));
}

// Storage depends on the type. A date is an int64 engine day; a time is an int64 count of
// milliseconds, so 43200000 gives 0.5 (noon); a date-time is a double. A mismatched or null value
// gives 0.
TDateTime TDateTimeField::AsDateTime() const {
  const FieldValue& v = ReadValue();
  if (DataType() == ftDate) {
    if (auto i = std::get_if<int64_t>(&v)) return EngineDayToDate(static_cast<int32_t>(*i));
    return 0;
  }
  if (DataType() == ftTime) {
    if (auto i = std::get_if<int64_t>(&v)) return static_cast<double>(*i) / 86400000.0;
    return 0;
  }
  if (auto d = std::get_if<double>(&v)) return *d;
  return 0;
}

// Converts to the stored form of the field's type, the inverse of AsDateTime.
void TDateTimeField::SetAsDateTime(TDateTime value) {
  if (!std::isfinite(value)) throw EConvertError("Invalid value for field '" + DisplayName() + "'");
  if (DataType() == ftDate) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    // A date that decodes to year 0 is refused before conversion to an engine day.
    if (y == 0) throw EConvertError("Invalid value for field '" + DisplayName() + "'");
    SetValue(static_cast<int64_t>(DateToEngineDay(value)));
  } else if (DataType() == ftTime) {
    SetValue(static_cast<int64_t>(TimeToMilliseconds(value)));
  } else {
    SetValue(value);
  }
}

std::string TDateField::AsString() const {
  const FieldValue& v = ReadValue();
  if (IsNullValue(v)) return std::string();
  // An engine day is formatted directly, with no pass through a TDateTime.
  if (auto i = std::get_if<int64_t>(&v)) return EngineDayToStr(static_cast<int32_t>(*i));
  return DateToStr(AsDateTime());
}

void TDateField::SetAsString(const std::string& text) {
  if (Trim(text).empty()) {
    SetValue(FieldValue{});
    return;
  }
  SetAsDateTime(StrToDate(text));
}

std::string TTimeField::AsString() const {
  if (IsNull()) return std::string();
  return TimeToStr(AsDateTime());
}

void TTimeField::SetAsString(const std::string& text) {
  if (Trim(text).empty()) {
    SetValue(FieldValue{});
    return;
  }
  SetAsDateTime(StrToTime(text));
}

// ------------------------------------------------------------- blob fields

std::string TBlobField::AsString() const {
  const FieldValue& v = ReadValue();
  if (auto s = std::get_if<std::string>(&v)) return *s;
  return std::string();
}

// As with strings, empty text stores null.
void TBlobField::SetAsString(const std::string& text) {
  if (text.empty())
    SetValue(FieldValue{});
  else
    SetValue(text);
}

// Blob, graphic, bytes and var-bytes fields all share TBlobField. BCD and any other type throw.
std::unique_ptr<TField> CreateField(TFieldType type, int size) {
  switch (type) {
    case ftString: return std::make_unique<TStringField>(size);
    case ftSmallint: return std::make_unique<TSmallintField>();
    case ftInteger: return std::make_unique<TIntegerField>();
    case ftWord: return std::make_unique<TWordField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    case ftFloat: return std::make_unique<TFloatField>();
    case ftCurrency: return std::make_unique<TCurrencyField>();
    case ftDate: return std::make_unique<TDateField>();
    case ftTime: return std::make_unique<TTimeField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftMemo: return std::make_unique<TMemoField>();
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes: return std::make_unique<TBlobField>();
    default: throw EDatabaseError(std::string("Field type ") + FieldTypeName(type) + " is not supported");
  }
}

// ------------------------------------------------------------- definitions

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  // Names are compared case-insensitively, so "Name" and "NAME" clash.
  if (IndexOf(name) >= 0) throw EDatabaseError("Duplicate field name '" + name + "'");
  // The new definition gets its position counted from 1.
  items_.push_back(std::make_unique<TFieldDef>(name, type, size, required, Count() + 1));
  return *items_.back();
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i]->Name(), name)) return static_cast<int>(i);
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) {
  int i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

// No duplicate check is made here. IndexOf and Find return the first definition with a matching
// name.
TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
  // Definitions are held by value, so a reference or pointer from Add or Find may be invalidated
  // by a later Add.
  items_.emplace_back(name, fields, options);
  return items_.back();
}

int TIndexDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i].Name(), name)) return static_cast<int>(i);
  return -1;
}

const TIndexDef* TIndexDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
}

// Refreshes the list through the updater if one is set; otherwise it does nothing.
void TIndexDefs::Update() {
  if (updater) updater(*this);
}

// ------------------------------------------------------------------ params

std::string TParam::AsString() const {
  // The text depends on the held alternative. For an int64, dataType_ selects the form: an engine
  // day for a date, milliseconds for a time, else a plain number.
  if (auto s = std::get_if<std::string>(&value_)) return *s;
  if (auto i = std::get_if<int64_t>(&value_)) {
    if (dataType_ == ftDate) return EngineDayToStr(static_cast<int32_t>(*i));
    if (dataType_ == ftTime) return TimeToStr(static_cast<double>(*i) / 86400000.0);
    return IntToStr(*i);
  }
  if (auto d = std::get_if<double>(&value_)) {
    if (dataType_ == ftDateTime) return DateTimeToStr(*d);
    return FloatToStr(*d);
  }
  if (auto b = std::get_if<bool>(&value_)) return *b ? "True" : "False";
  return std::string();
}

void TParam::SetAsString(const std::string& v) { SetValue(ftString, v); }

// A double is rounded half away from zero; a bool gives 1 or 0; a string is parsed; null gives 0.
int32_t TParam::AsInteger() const {
  if (auto i = std::get_if<int64_t>(&value_)) return static_cast<int32_t>(*i);
  if (auto d = std::get_if<double>(&value_)) return static_cast<int32_t>(std::llround(*d));
  if (auto b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
  if (auto s = std::get_if<std::string>(&value_)) return static_cast<int32_t>(StrToInt(*s));
  return 0;
}

void TParam::SetAsInteger(int32_t v) { SetValue(ftInteger, static_cast<int64_t>(v)); }

double TParam::AsFloat() const {
  if (auto d = std::get_if<double>(&value_)) return *d;
  if (auto i = std::get_if<int64_t>(&value_)) return static_cast<double>(*i);
  if (auto s = std::get_if<std::string>(&value_)) return StrToFloat(*s);
  return 0;
}

void TParam::SetAsFloat(double v) { SetValue(ftFloat, v); }

// A non-bool value counts as true when its AsInteger is non-zero, so the string "5" is true.
bool TParam::AsBoolean() const {
  if (auto b = std::get_if<bool>(&value_)) return *b;
  return AsInteger() != 0;
}

void TParam::SetAsBoolean(bool v) { SetValue(ftBoolean, v); }

// An int64 is read as a day or milliseconds only for date and time types; under any other type it
// falls through to 0.
TDateTime TParam::AsDateTime() const {
  if (auto i = std::get_if<int64_t>(&value_)) {
    if (dataType_ == ftDate) return EngineDayToDate(static_cast<int32_t>(*i));
    if (dataType_ == ftTime) return static_cast<double>(*i) / 86400000.0;
  }
  if (auto d = std::get_if<double>(&value_)) return *d;
  if (auto s = std::get_if<std::string>(&value_)) return StrToDateTime(*s);
  return 0;
}

void TParam::SetAsDateTime(TDateTime v) { SetValue(ftDateTime, v); }
// Stored as an int64 engine day, the same form a date field holds, so AsString and AsDateTime read
// it back as a date.
void TParam::SetAsDate(TDateTime v) { SetValue(ftDate, static_cast<int64_t>(DateToEngineDay(v))); }

// Copies the field's type and current value, read as ReadValue reads it, and marks the parameter
// bound.
void TParam::AssignField(const TField& field) {
  dataType_ = field.DataType();
  value_ = field.Value();
  bound_ = true;
}

// The type is set after construction; the parameter is appended, and the returned reference points
// at it.
TParam& TParams::CreateParam(TFieldType type, const std::string& name, TParamType paramType) {
  items_.push_back(std::make_unique<TParam>(name, paramType));
  items_.back()->SetDataType(type);
  return *items_.back();
}

// Names are compared case-insensitively, and the first match wins.
TParam* TParams::FindParam(std::string_view name) {
  for (auto& p : items_)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

// Unlike FindParam, a missing name throws rather than giving null.
TParam& TParams::ParamByName(std::string_view name) {
  if (TParam* p = FindParam(name)) return *p;
  throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

}  // namespace framework
