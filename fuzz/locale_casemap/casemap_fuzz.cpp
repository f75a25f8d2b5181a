// Case mapping, matching, soundex and the string utilities over arbitrary
// strings and sizes, in the three families and with a locale whose upper case
// expands a character and one with lead bytes; the platform compares and
// keys of platform locales (one of code page 932). Every output buffer is
// exactly the size given plus its terminator, so a write past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "slw32.h"
#include "sllc_writer.h"
#include "temp_root.h"

namespace {

// Handles opened once by Setup: the compiled locales of families 1, 2 and 3 as narrow, wide and
// multi, and two platform locales.
struct Locales {
  hlocale narrow = nullptr, wide = nullptr, multi = nullptr;
  hlocale platformNarrow = nullptr, platformMulti = nullptr;
};

// Writes a locale source text, compiles it into FUZZ.SLL under the temp root, installs that file
// as the locale library, then opens the five locales; any failure to compile or install aborts the
// process rather than fuzzing without the library.
Locales Setup() {
  Locales l;
  static const testing_support::TempRoot root;  // the root SLW32 reads; removed at exit
  const std::string dir = root.path().string();
  _SL_InitClient(1, 1, 1);
  std::string source;
  // Every family gets the same character classes, case mapping, expansions and soundex groups;
  // only family 3 adds lead bytes 0x81 and 0x82.
  for (int family = 1; family <= 3; ++family) {
    const std::string name = "fz_FZ.F" + std::to_string(family);
    source += "locale " + name + "\n  family " + std::to_string(family) + "\n";
    if (family == 3) source += "  leadbytes 0x81 0x82\n";
    // The multi lines make 0xDF upper-case to "SS" and the pair to five letters, so an upper-cased
    // output can be longer than its input and the outSize limit is really tested.
    source += "  category 2 " + name + "\n    ctype space,digit,lower,upper,xdigit,cntrl,punct,blank toupper,tolower\n"
              "    map 0 0xDF 0xFFFF\n    multi 0 \"\\xDF\" \"SS\"\n    multi 0 \"\\xDF\\xDF\" \"SSSSS\"\n"
              "  category 64 " + name + "\n    soundex BFPVbfpv 1\n    soundex CGJKcgjk 2\n";
  }
  std::string error;
  const std::string file = std::string(dir) + "/FUZZ.SLL";
  if (!sllc::Compile(source, file, false, error) || SL_SetLocaleLibrary(file.c_str(), 1) != 0) std::abort();
  SL_OpenLocale(&l.narrow, 66, "fz_FZ.F1");
  SL_OpenLocale(&l.wide, 66, "fz_FZ.F2");
  SL_OpenLocale(&l.multi, 66, "fz_FZ.F3");
  SL_OpenPlatformLocale(&l.platformNarrow, 0x0409, 255, 0);
  SL_OpenPlatformLocale(&l.platformMulti, 0x0411, 255, 0);
  return l;
}

// Turns bytes into a zero-terminated string of units; two-byte units are read little-endian and a
// trailing odd byte is dropped, so bytes 41 00 42 give the wide string {0x0041, 0}.
template <typename Unit>
std::vector<Unit> Text(const uint8_t* data, size_t size) {
  std::vector<Unit> s;
  for (size_t i = 0; i + sizeof(Unit) <= size; i += sizeof(Unit)) {
    Unit u = sizeof(Unit) == 1 ? static_cast<Unit>(data[i]) : static_cast<Unit>(data[i] | data[i + 1] << 8);
    s.push_back(u);
  }
  // The terminator is added even for empty input, so every call below gets a valid string; a zero
  // byte inside the data ends the string early for the functions that stop at it.
  s.push_back(0);
  return s;
}

void Narrow(hlocale h, bool multi, uint16_t n, uint16_t outSize, const uint8_t* data, size_t size) {
  std::vector<char> a = Text<char>(data, size);
  // b is the tail of a and shares its terminator: a of 4 characters plus 0 has size 5, half is 2,
  // so b holds the last two characters and the 0.
  const size_t half = a.size() / 2;
  std::vector<char> b(a.begin() + static_cast<std::ptrdiff_t>(half), a.end());
  // One unit beyond outSize is left for a terminator; a write past that lands outside the heap
  // block, where the sanitizer catches it.
  auto out = std::make_unique<char[]>(outSize + 1u);
  // Adding results into a volatile keeps each call from being optimized away.
  volatile intptr_t sink = 0;
  if (multi) {
    sink = sink + SLM_StrUpperEx(h, out.get(), a.data(), outSize) + SLM_StrnLowerEx(h, out.get(), a.data(), n, outSize);
    // n % 3 keeps this argument to 0-2, and n % 4 below keeps the other to 0-3.
    sink = sink + SLM_StrnTranslation(h, out.get(), a.data(), n % 3, n, outSize);
    sink = sink + SLM_StrMatchi(h, a.data(), b.data()) + SLM_StrnMatchi(h, a.data(), b.data(), n);
    sink = sink + SLM_QStrnMatchi(h, a.data(), b.data(), n) + SLM_StrMatchEx(h, a.data(), b.data(), n % 4);
    sink = sink + reinterpret_cast<intptr_t>(SLM_StrStri(h, a.data(), b.data()));
    sink = sink + reinterpret_cast<intptr_t>(SLM_StrChri(h, a.data(), n));
    sink = sink + reinterpret_cast<intptr_t>(SLM_StrStr(h, a.data(), b.data()));
    sink = sink + reinterpret_cast<intptr_t>(SLM_StrChrLast(h, a.data(), n));
    sink = sink + SLM_StrnSoundexCmp(h, a.data(), b.data(), n) + SLM_StrSoundexCmp(h, a.data(), b.data());
    char code[6];
    SLM_StrnSoundex(h, code, a.data(), n);
    SLM_StrSoundex(h, code, a.data());
    // The in-place calls work on copies, so a and b stay unchanged for the calls that read them.
    std::vector<char> c = a;
    SLM_StrnUpper(h, c.data(), n);
    SLM_StrLower(h, c.data());
    SLM_StrnSet(h, c.data(), n, n);
    SLM_StrTrimClassEnd(h, c.data(), n);
    std::vector<char> d = a;
    // Each pass starts a scan on d and continues it with nullptr; the loop stops as soon as either
    // call returns nullptr.
    while (SLM_StrScanForTokens(h, d.data(), b.data()) != nullptr &&
           SLM_StrScanForTokens(h, nullptr, b.data()) != nullptr) {
    }
  } else {
    sink = sink + SLN_StrUpperEx(h, out.get(), a.data(), outSize) + SLN_StrnLowerEx(h, out.get(), a.data(), n, outSize);
    sink = sink + SLN_StrnTranslation(h, out.get(), a.data(), n % 3, n, outSize);
    sink = sink + SLN_StrMatchi(h, a.data(), b.data()) + SLN_StrnMatchi(h, a.data(), b.data(), n);
    sink = sink + SLN_QStrnMatchi(h, a.data(), b.data(), n) + SLN_StrMatchEx(h, a.data(), b.data(), n % 4);
    sink = sink + reinterpret_cast<intptr_t>(SLN_StrStri(h, a.data(), b.data()));
    // The narrow search takes a char, so n is cut to its low byte.
    sink = sink + reinterpret_cast<intptr_t>(SLN_StrChri(h, a.data(), static_cast<char>(n)));
    sink = sink + SLN_StrnSoundexCmp(h, a.data(), b.data(), n);
    char code[5];
    SLN_StrnSoundex(h, code, a.data(), n);
    std::vector<char> c = a;
    SLN_StrnUpper(h, c.data(), n);
    SLN_StrLower(h, c.data());
    SLN_StrTrimClassEnd(h, c.data(), n);
    SLN_StrTrimClassStart(h, c.data(), n);
    std::vector<char> d = a;
    while (SLN_StrScanForTokens(d.data(), b.data()) != nullptr && SLN_StrScanForTokens(nullptr, b.data()) != nullptr) {
    }
    sink = sink + _SLN_StrnSysTransform(h, out.get(), a.data(), n, outSize);
  }
}

// The same shape as Narrow over 16-bit units, with a smaller set of calls.
void Wide(hlocale h, uint16_t n, uint16_t outSize, const uint8_t* data, size_t size) {
  std::vector<SL_WCHAR> a = Text<SL_WCHAR>(data, size);
  const size_t half = a.size() / 2;
  std::vector<SL_WCHAR> b(a.begin() + static_cast<std::ptrdiff_t>(half), a.end());
  auto out = std::make_unique<SL_WCHAR[]>(outSize + 1u);
  volatile intptr_t sink = 0;
  sink = sink + SLW_StrUpperEx(h, out.get(), a.data(), outSize) + SLW_StrnTranslation(h, out.get(), a.data(), n % 3, n, outSize);
  sink = sink + SLW_StrMatchi(h, a.data(), b.data()) + SLW_QStrMatchi(h, a.data(), b.data());
  sink = sink + reinterpret_cast<intptr_t>(SLW_StrStri(h, a.data(), b.data()));
  sink = sink + SLW_StrSoundexCmp(h, a.data(), b.data());
  std::vector<SL_WCHAR> c = a;
  SLW_StrnUpper(h, c.data(), n);
  SLW_StrTrimClassEnd(h, c.data(), n);
}

// The platform's compares and sort keys over arbitrary bytes.
void Platform(hlocale h, bool multi, uint16_t n, uint16_t outSize, const uint8_t* data, size_t size) {
  std::vector<char> a = Text<char>(data, size);
  const size_t half = a.size() / 2;
  std::vector<char> b(a.begin() + static_cast<std::ptrdiff_t>(half), a.end());
  volatile intptr_t sink = 0;
  // The low three bits of n choose the compare flags, giving eight combinations.
  SL_SetCmpFlags(h, n % 8);
  if (multi) {
    // Multi-byte platform sort keys are built in wide units, narrow ones in chars, each one unit
    // longer than outSize.
    auto key = std::make_unique<SL_WCHAR[]>(outSize + 1u);
    sink = sink + SLM_StrCollate(h, a.data(), b.data()) + SLM_StrnCollate(h, a.data(), n, b.data(), n);
    sink = sink + SLM_BufferCollate(h, a.data(), n, b.data(), n) + SLM_StrnTransform(h, key.get(), a.data(), n, outSize);
    sink = sink + SLM_StrTransform(h, key.get(), a.data(), outSize);
  } else {
    auto key = std::make_unique<char[]>(outSize + 1u);
    sink = sink + SLN_StrCollate(h, a.data(), b.data()) + SLN_StrnCollate(h, a.data(), n, b.data(), n);
    sink = sink + SLN_BufferCollate(h, a.data(), n, b.data(), n) + SLN_StrnTransform(h, key.get(), a.data(), n, outSize);
    sink = sink + SLN_StrTransform(h, key.get(), a.data(), outSize);
  }
}

}  // namespace

// Bytes 0-2 choose the case (data[0] % 7), n and outSize (each 0-255); the rest is the text, at
// least one byte since size is 4 or more. Example: 09 05 10 41 runs case 2, the multi locale, with
// n 5, outSize 16 and text "A".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Setup runs once per process; the static keeps the handles for every later input.
  static Locales locales = Setup();
  if (size < 4) return 0;
  const uint16_t n = data[1];
  const uint16_t outSize = data[2];
  switch (data[0] % 7) {
    case 0: Narrow(locales.narrow, false, n, outSize, data + 3, size - 3); break;
    // Cases 1 and 4 use the library's system locales instead of the compiled ones.
    case 1: Narrow(SLN_GetSysLocale(), false, n, outSize, data + 3, size - 3); break;
    case 2: Narrow(locales.multi, true, n, outSize, data + 3, size - 3); break;
    case 3: Wide(locales.wide, n, outSize, data + 3, size - 3); break;
    case 4: Wide(SLW_GetSysLocale(), n, outSize, data + 3, size - 3); break;
    case 5: Platform(locales.platformNarrow, false, n, outSize, data + 3, size - 3); break;
    case 6: Platform(locales.platformMulti, true, n, outSize, data + 3, size - 3); break;
  }
  return 0;
}
