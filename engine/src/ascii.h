// Names of files, fields and bindings compare in ASCII upper case, the same
// in every locale and code page.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace orb {

inline std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace orb
