/*
 * Maps AppSettings to and from an INI file through one list of keys, WalkAll, which a Reader and a
 * Writer both walk. The Reader fills a member only from a present and valid value and otherwise
 * leaves the default, while the Writer sets every key from its member. Loading starts from
 * DefaultSettings and only overwrites it. Saving to the settings file first loads the existing
 * file, sets the walked keys into it and then writes the whole serialized text at once. The small
 * conversions at the end turn "Yes"/"No" texts into booleans and back.
 */
#include "core/settings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <limits>

#include "core/utilities.h"
#include "platform/file_io.h"
#include "platform/profile.h"

namespace keldro {

namespace {

// Characters taken from the file before a value is converted.
constexpr size_t kNumberLimit = 15;
constexpr size_t kTextLimit = 250;
constexpr size_t kShortTextLimit = 150;
// Used as a limit or a cut, this means the text is kept whole, because std::min(cut, size) is
// always the size.
constexpr size_t kNoCut = std::numeric_limits<size_t>::max();

// Strips only spaces and tabs, so a value such as " 12\t" still parses as 12.
std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Accepts a whole decimal number that spans the entire trimmed text. Trailing text ("12abc"), an
// empty or blank value, and a number outside long long (a range error from from_chars) all give
// nullopt, which the callers treat as "keep the default".
std::optional<long long> ParseWhole(std::string_view text) {
  const std::string t = Trimmed(text);
  if (t.empty()) return std::nullopt;
  long long v = 0;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // Skipped by hand because std::from_chars accepts a leading '-' but not '+'.
  if (*first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return v;
}

// One key of the file and the member it fills. Loading and saving walk the
// same list, so the two can never disagree on the order.
class Walker {
 public:
  virtual ~Walker() = default;
  // The limit is how many characters of the raw value are read before parsing, and lo and hi bound
  // the accepted result. The Writer ignores all three.
  virtual void Number(std::string_view section, std::string_view key, int& value, size_t limit = kNumberLimit,
                      int lo = std::numeric_limits<int>::min(), int hi = std::numeric_limits<int>::max()) = 0;
  virtual void Color(std::string_view section, std::string_view key, int32_t& value,
                     size_t limit = kNumberLimit) = 0;
  virtual void YesNo(std::string_view section, std::string_view key, bool& value) = 0;
  // The limit is applied to the raw value read from the file, and the cut is then applied to the
  // stored member. For example, "Field Names" reads up to 150 characters and keeps 20.
  virtual void Text(std::string_view section, std::string_view key, std::string& value, size_t limit,
                    size_t cut) = 0;
};

void WalkGridFont(Walker& w, std::string_view section, GridFontSettings& f) {
  w.Color(section, "Color", f.color, kShortTextLimit);
  w.Text(section, "Font Name", f.name, kShortTextLimit, kNoCut);
  w.Number(section, "Size", f.size, kShortTextLimit);
  w.YesNo(section, "Bold", f.bold);
  w.YesNo(section, "Italic", f.italic);
  w.YesNo(section, "Underline", f.underline);
  w.YesNo(section, "Strikeout", f.strikeOut);
}

void WalkSimpleFont(Walker& w, std::string_view section, SimpleFontSettings& f) {
  w.Text(section, "Font Name", f.name, kShortTextLimit, kNoCut);
  w.YesNo(section, "Bold", f.bold);
  w.YesNo(section, "Italic", f.italic);
}

// The single order of every key. A key added here is both loaded and saved, and the members are
// visited in place, so the same function serves the Reader (which writes into them) and the Writer
// (which only reads them).
void WalkAll(Walker& w, AppSettings& s) {
  const std::string_view misc = "Misc";
  w.Number(misc, "Button Bar", s.buttonBar);
  w.Number(misc, "Main Window Left", s.mainLeft);
  w.Number(misc, "Main Window Top", s.mainTop);
  w.Number(misc, "Main Window Width", s.mainWidth);
  w.Number(misc, "Main Window Height", s.mainHeight);
  // Paths are written whole and read whole: one cut short names another
  // file, and the database it named would seem to be gone.
  w.Text(misc, "Last Import File", s.lastImportFile, kNoCut, kNoCut);
  w.Text(misc, "Last Export File", s.lastExportFile, kNoCut, kNoCut);
  w.Text(misc, "Last Database", s.lastDatabase, kNoCut, kNoCut);
  // With the five-entry lastFiles array, the keys run from "Last File 1" to "Last File 5", with
  // index 0 stored as "Last File 1".
  for (size_t i = 0; i < s.lastFiles.size(); ++i)
    w.Text(misc, "Last File " + std::to_string(i + 1), s.lastFiles[i], kNoCut, kNoCut);
  w.YesNo(misc, "Show Tips", s.showTips);
  w.Number(misc, "Window Size", s.windowSize);
  w.Number(misc, "Date Format", s.dateFormat);
  w.YesNo(misc, "Date Leading Zeros", s.dateLeadingZeros);
  w.Number(misc, "Currency Format", s.currencyFormat);
  w.Number(misc, "Numeric Format", s.numericFormat);

  // Each field's key is its name in ItemFields, and the field's settings are stored at the same
  // index i, so the six sections below each hold one key per field.
  for (size_t i = 0; i < ItemFields.size(); ++i)
    w.Text("Field Names", ItemFields[i].name, s.fields[i].title, kShortTextLimit, 20);
  for (size_t i = 0; i < ItemFields.size(); ++i) w.YesNo("Display Fields", ItemFields[i].name, s.fields[i].display);
  for (size_t i = 0; i < ItemFields.size(); ++i) w.Number("Field Width", ItemFields[i].name, s.fields[i].width);
  for (size_t i = 0; i < ItemFields.size(); ++i) w.Number("Field Order", ItemFields[i].name, s.fields[i].order);
  for (size_t i = 0; i < ItemFields.size(); ++i)
    w.YesNo("Export Fields", ItemFields[i].name, s.fields[i].exportField);
  for (size_t i = 0; i < ItemFields.size(); ++i)
    w.Number("Export Order", ItemFields[i].name, s.fields[i].exportOrder);

  w.YesNo("Export", "First Row", s.exportFirstRow);
  w.Number("Export", "File Type", s.exportFileType);
  w.YesNo("Import", "Skip First", s.importSkipFirst);
  w.Number("Import", "File Type", s.importFileType);

  // A level names a field of the table, or none: anything else would index
  // past the field table.
  static constexpr std::array<std::string_view, 4> kSortKeys{"Primary Sort", "Secondary Sort",
                                                             "Third Level Sort", "Fourth Level Sort"};
  for (size_t i = 0; i < kSortKeys.size(); ++i)
    w.Number("Sort Order", kSortKeys[i], s.sortLevels.levels[i], kNumberLimit, 0, kItemFieldCount);

  // Gives 5 sections × 13 keys = 65 colour keys, with each section's keys filling the ColorScheme
  // of the same group index.
  for (size_t g = 0; g < kColorSections.size(); ++g)
    for (size_t c = 0; c < kColorKeys.size(); ++c) w.Color(kColorSections[g], kColorKeys[c], s.colors[g].colors[c]);

  w.YesNo("Grid Title", "Show Titles", s.showTitles);
  w.Color("Grid Title", "Background Color", s.titleColor);
  w.Number("Grid Title", "Alignment", s.titleAlignment);
  WalkGridFont(w, "Grid Title Font", s.gridTitleFont);
  WalkGridFont(w, "Grid Font", s.gridFont);

  w.Color("Grid Options", "Cell Color", s.cellColor);
  w.YesNo("Grid Options", "Column Lines", s.columnLines);
  w.YesNo("Grid Options", "Row Lines", s.rowLines);
  w.YesNo("Grid Options", "Row Indicator", s.rowIndicator);
  w.YesNo("Grid Options", "Field Editing", s.fieldEditing);

  WalkSimpleFont(w, "Edit Font", s.editFont);
  WalkSimpleFont(w, "Label Font", s.labelFont);
  WalkSimpleFont(w, "Button Font", s.buttonFont);

  const std::string_view rep = "Reports";
  ReportSettings& r = s.reports;
  w.Number(rep, "Last Report", r.lastReport);
  w.YesNo(rep, "Print Insurance Company", r.printInsuranceCompany);
  w.YesNo(rep, "Print Policy Number", r.printPolicyNumber);
  w.YesNo(rep, "Print Statement", r.printStatement);
  w.Text(rep, "Insurance Company", r.insuranceCompany, kTextLimit, 40);
  w.Text(rep, "Policy Number", r.policyNumber, kTextLimit, 20);
  w.Text(rep, "Your Name", r.yourName, kTextLimit, 30);
  w.Number(rep, "Report Viewing Window Left", r.viewLeft);
  w.Number(rep, "Report Viewing Window Top", r.viewTop);
  w.Number(rep, "Report Viewing Window Width", r.viewWidth);
  w.Number(rep, "Report Viewing Window Height", r.viewHeight);
}

class Reader : public Walker {
 public:
  explicit Reader(const platform::IniFile& ini) : ini_(ini) {}
  void Number(std::string_view section, std::string_view key, int& value, size_t limit, int lo, int hi) override {
    // A missing key, text that is not a whole number, or a value outside [lo, hi] leaves the
    // member at its default. The read limit applies first, so a 20-digit value is cut to 15 digits
    // and then fails the int range check.
    if (auto text = Get(section, key, limit)) {
      auto v = ParseWhole(*text);
      if (v && *v >= lo && *v <= hi) value = static_cast<int>(*v);
    }
  }
  void Color(std::string_view section, std::string_view key, int32_t& value, size_t limit) override {
    if (auto text = Get(section, key, limit)) {
      auto v = ParseWhole(*text);
      // Colours have no narrower range than int32_t, so only values that fit are stored.
      if (v && *v >= std::numeric_limits<int32_t>::min() && *v <= std::numeric_limits<int32_t>::max())
        value = static_cast<int32_t>(*v);
    }
  }
  void YesNo(std::string_view section, std::string_view key, bool& value) override {
    // Any present value other than "yes" in some casing gives false, and only a missing key keeps
    // the default.
    if (auto text = Get(section, key, kNumberLimit)) value = IsYes(*text);
  }
  void Text(std::string_view section, std::string_view key, std::string& value, size_t limit, size_t cut) override {
    if (auto text = Get(section, key, limit)) value = text->substr(0, std::min(cut, text->size()));
  }

 private:
  std::optional<std::string> Get(std::string_view section, std::string_view key, size_t limit) const {
    std::optional<std::string> v = ini_.Get(section, key);
    // Shortens the raw text before any parsing or cutting happens.
    if (v && v->size() > limit) v->resize(limit);
    return v;
  }
  const platform::IniFile& ini_;
};

class Writer : public Walker {
 public:
  explicit Writer(platform::IniFile& ini) : ini_(ini) {}
  // Values are written whole, without limit or cut. A text member longer than its cut is saved as
  // it is and is cut again only on the next load.
  void Number(std::string_view section, std::string_view key, int& value, size_t, int, int) override {
    ini_.Set(section, key, std::to_string(value));
  }
  void Color(std::string_view section, std::string_view key, int32_t& value, size_t) override {
    ini_.Set(section, key, std::to_string(value));
  }
  void YesNo(std::string_view section, std::string_view key, bool& value) override {
    ini_.Set(section, key, BoolToYesNo(value));
  }
  void Text(std::string_view section, std::string_view key, std::string& value, size_t, size_t) override {
    ini_.Set(section, key, value);
  }

 private:
  platform::IniFile& ini_;
};

}  // namespace

std::array<FieldSettings, kItemFieldCount> AppSettings::DefaultFields() {
  std::array<FieldSettings, kItemFieldCount> fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i].title = std::string(ItemFields[i].title);
    fields[i].order = ItemFields[i].number;
    fields[i].exportOrder = ItemFields[i].number;
  }
  return fields;
}

// Only the two path members differ from AppSettings' own member defaults.
AppSettings DefaultSettings(std::string_view currentDir) {
  AppSettings s;
  s.lastImportFile = std::string(currentDir);
  s.lastExportFile = std::string(currentDir);
  return s;
}

AppSettings LoadSettings(const platform::IniFile& ini, std::string_view currentDir) {
  AppSettings s = DefaultSettings(currentDir);
  Reader reader(ini);
  WalkAll(reader, s);
  return s;
}

void SaveSettings(const AppSettings& settings, platform::IniFile& ini) {
  // WalkAll takes a non-const AppSettings because the Reader writes through the same walk, so a
  // copy is passed instead of casting away const.
  AppSettings copy = settings;
  Writer writer(ini);
  WalkAll(writer, copy);
}

AppSettings LoadSettings(std::string_view currentDir) {
  platform::IniFile ini(platform::ProfilePath(kSettingsFileName));
  // The result of Load is ignored, so a missing file still gives the defaults.
  ini.Load();  // an unreadable file gives the defaults, as the profile functions do
  return LoadSettings(ini, currentDir);
}

std::filesystem::path SettingsFilePath() { return platform::ProfilePath(kSettingsFileName); }

bool SaveSettings(const AppSettings& settings, int* error) {
  const std::filesystem::path path = SettingsFilePath();
  platform::IniFile ini(path);
  // Cleared so that the errno reported below comes from Load and not from an earlier call. EIO
  // stands in when Load fails without setting errno.
  errno = 0;
  if (!ini.Load()) {  // never replace a file we could not read
    if (error) *error = errno != 0 ? errno : EIO;
    return false;
  }
  SaveSettings(settings, ini);
  // The ini still holds everything loaded from the file, with the walked keys set over it. Whether
  // the write succeeded, and its error, is decided by WriteFileAtomic.
  return platform::WriteFileAtomic(path, ini.Serialize(), error);
}

std::string SettingsWriteFailedMessage(int error) {
  return FileWriteFailedMessage("settings", SettingsFilePath(), error);
}

bool IsYes(std::string_view text) { return PCharToUpperStr(text, 255) == "YES"; }

std::string BoolToYesNo(bool flag) { return flag ? "Yes" : "No"; }

// Cuts to the limit before converting, and uppercases ASCII a–z only, leaving every other byte
// unchanged.
std::string PCharToUpperStr(std::string_view text, size_t limit) {
  std::string s(text.substr(0, std::min(limit, text.size())));
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace keldro
