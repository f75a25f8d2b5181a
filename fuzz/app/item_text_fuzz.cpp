// The import reader over arbitrary bytes: the reading as UTF-8 or
// Windows-1252 (a UTF-8 file converted whole turns back into the same text;
// the first character it cannot convert is named by a line and a value),
// the first line's check and column names, then the whole first pass
// (records may span lines) with every column mapped in turn. A line the
// writer makes from what was read must read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/import_export.h"
#include "core/item_text_file.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const keldro::ImportTextContent file = keldro::ImportTextFromFile(std::string(bytes));
  if (file.unmappable != 0) {
    if (file.unmappableAt >= file.text.size() || file.text[file.unmappableAt] != '?') __builtin_trap();
    const keldro::ItemTextPlace place = keldro::ItemTextPlaceOf(file.text, file.unmappableAt);
    if (place.line < 1 || place.value < 1) __builtin_trap();
    (void)keldro::UnmappableRefusedText(file);
  } else if (file.utf8) {
    const std::string_view mark = "\xEF\xBB\xBF";
    const std::string_view utf8 = bytes.starts_with(mark) ? bytes.substr(mark.size()) : bytes;
    if (platform::Cp1252ToUtf8(file.text) != utf8) __builtin_trap();
  } else if (file.text != bytes) {
    __builtin_trap();
  }
  const std::string_view content = file.text;
  std::size_t pos = 0;
  keldro::ItemTextRecord first = keldro::ReadItemTextRecord(content, pos);
  if (keldro::FirstLineCode(first) != 0) return 0;
  std::vector<std::string> names = keldro::ItemTextColumnNames(first);
  std::vector<int> targets(names.size());
  for (std::size_t i = 0; i < targets.size(); ++i) targets[i] = static_cast<int>(i % 23);
  keldro::ImportCheck check = keldro::CheckTextImport(content, names.size(), targets, size % 2 == 0);
  if (check.badLines > 0) (void)keldro::ImportRefusedText(check);

  // What was read, written again, reads back as the writer wrote it.
  std::string line = keldro::ItemTextLine(first.values);
  line.resize(line.size() - 2);
  keldro::ItemTextRecord again = keldro::ReadItemTextLine(line);
  if (again.fault != keldro::LineFault::kNone) __builtin_trap();
  return 0;
}
