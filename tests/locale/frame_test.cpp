// Start-up, clients, version, memory, messages and the LC_CTYPE information
// of the system locales, each case in a fresh process.
#include <cstring>
#include <cstdio>
#include <utility>
#include <string>
#include <thread>

#include "fresh_process.h"
#include "temp_root.h"

using slw_test::Api;
using slw_test::InFreshProcess;

namespace {

// The call order matters: queries before any init get 0x0105, a refused init still starts the
// library, and only a matching version registers the client.
TEST(Slw32Start, ClientLifecycleFromAFreshLibrary) {
  testing_support::TempRoot root;
  // A library with no locale file registered and none to be found: its list is empty.
  slw_test::InFreshProcessIn(root.path() / "ALONE", [](Api& api) {
    SL_CLIENTINFO info;
    // Before any client exists, SL_GetClientInfo returns 0x0105 and SL_Exit returns -1, the same
    // pair the checks after the final exit expect again.
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClientInfo)(&info), 0x0105);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), -1);
    // A wrong version is refused, but only after the library itself started.
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 2), 0x0106);
    // A non-null system locale right after the refused init shows the library came up even though
    // no client was registered.
    CHECK_CHILD(SLW_API(api, SLN_GetSysLocale)() != nullptr);
    // The refused init left the client state unchanged, so the query still gets 0x0105.
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClientInfo)(&info), 0x0105);
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    // A second init of the same process succeeds whatever the version.
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(7, 0, 2), 0);

    // Filling info with 0xAB first means any field the call leaves unwritten keeps the pattern and
    // fails its check, instead of passing by chance as zero.
    std::memset(&info, 0xAB, sizeof info);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClientInfo)(&info), 0);
    CHECK_CHILD(std::memcmp(info.version, "\x01\x01\x01" "1", 4) == 0);
    // With nothing registered, libraryPath is expected to point at an empty string rather than be
    // null, and all the counts below are zero.
    CHECK_CHILD(info.libraryPath != nullptr && info.libraryPath[0] == '\0');
    CHECK_EQ_CHILD(info.localeEntries, 0);
    CHECK_EQ_CHILD(info.openLocales, 0);
    CHECK_EQ_CHILD(info.openConversions, 0);
    CHECK_EQ_CHILD(info.lastLibraryIndex, 0);
    CHECK_EQ_CHILD(info.reserved1 + info.reserved2, 0);

    // Two inits ran above, yet one SL_Exit ends the client: the next query gets 0x0105 and a
    // further SL_Exit returns -1.
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClientInfo)(&info), 0x0105);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), -1);
    // The system locales live on; a new client can start again.
    CHECK_CHILD(SLW_API(api, SLW_GetSysLocale)() != nullptr);
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClientInfo)(&info), 0);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

TEST(Slw32Start, ExitFromAThreadWithoutThreadObjectKeepsTheClient) {
  testing_support::TempRoot root;
  InFreshProcess([](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    // The function pointer is taken here so the worker thread calls SL_Exit directly without using
    // api.
    auto exitFn = SLW_API(api, SL_Exit);
    int32_t fromOther = 99;
    // fromOther starts at 99 so a thread that never wrote it fails the check; join makes its write
    // visible before it is read.
    std::thread([&] { fromOther = exitFn(); }).join();
    // The exit from the thread that never initialised returns 0 but does not end the client: the
    // info query still succeeds, and only the main thread's SL_Exit brings back 0x0105.
    CHECK_EQ_CHILD(fromOther, 0);
    SL_CLIENTINFO info;
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClientInfo)(&info), 0);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClientInfo)(&info), 0x0105);
  });
}

TEST(Slw32Start, VersionDateAndTimeTexts) {
  InFreshProcess([](Api& api) {
    // The version is compared by its first four bytes with memcmp, so it need not be terminated
    // right after them.
    CHECK_CHILD(std::memcmp(SLW_API(api, _SL_GetAPIVersion)(), "\x01\x01\x01" "1", 4) == 0);
    CHECK_CHILD(std::string(SLW_API(api, _SL_GetAPIDate)()) == "Nov 20 1995");
    CHECK_CHILD(std::string(SLW_API(api, _SL_GetAPITime)()) == "10:48:13");
    CHECK_EQ_CHILD(SLW_API(api, WEP)(0), 1);
  });
}

TEST(Slw32Memory, AllocateReallocateCopyFree) {
  InFreshProcess([](Api& api) {
    void* block = nullptr;
    // The 300 bytes are checked one by one to be zero, so a fresh block must come back cleared.
    CHECK_EQ_CHILD(SLW_API(api, _SL_AllocMemory)(300, &block), 0);
    CHECK_CHILD(block != nullptr);
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    bool zero = true;
    for (int i = 0; i < 300; ++i) zero = zero && bytes[i] == 0;
    CHECK_CHILD(zero);
    // Six bytes copy "stash" with its terminator, so the strcmp checks after the realloc and after
    // _SL_HMemoryCopy read a terminated string.
    CHECK_EQ_CHILD(SLW_API(api, _SL_MemoryCopy)(block, "stash", 6), 0);
    // Growing to 5000 bytes may move the block; passing &block lets the call update the pointer,
    // and the content must survive the move.
    CHECK_EQ_CHILD(SLW_API(api, _SL_ReallocMemory)(5000, &block), 0);
    CHECK_CHILD(std::strcmp(static_cast<char*>(block), "stash") == 0);
    char copy[8] = {};
    CHECK_EQ_CHILD(SLW_API(api, _SL_HMemoryCopy)(copy, block, 6), 0);
    CHECK_CHILD(std::strcmp(copy, "stash") == 0);
    CHECK_EQ_CHILD(SLW_API(api, _SL_FreeMemory)(block), 0);
    // A null out-pointer is refused with 0x0C07, the same code SL_GetClassInfo returns for an
    // out-of-range index.
    CHECK_EQ_CHILD(SLW_API(api, _SL_AllocMemory)(10, nullptr), 0x0C07);
  });
}

TEST(Slw32Messages, TextsOnlyWhileTheMessageLibraryIsLoaded) {
  testing_support::TempRoot root;
  InFreshProcess([](Api& api) {
    auto get = SLW_API(api, SL_GetErrorMessage);
    char buffer[64];
    // Filling with 'x' shows whether SL_GetErrorMessage wrote anything; with no message library
    // loaded, both ends stay untouched.
    std::memset(buffer, 'x', sizeof buffer);
    get(0x0601, buffer, sizeof buffer);
    CHECK_CHILD(buffer[0] == 'x' && buffer[63] == 'x');
    // Primary language 7 has no message library; 0x0409 finds "SLW32009"
    // beside the library.
    CHECK_EQ_CHILD(SLW_API(api, SL_InitErrorMessages)(0x0407), 0x0E05);
    CHECK_EQ_CHILD(SLW_API(api, SL_InitErrorMessages)(0x0409), 0);
    get(0x0601, buffer, sizeof buffer);
    CHECK_CHILD(std::string(buffer) == "Out of memory.");
    get(0x0C07, buffer, 8);
    CHECK_CHILD(std::string(buffer) == "Invalid");
    SLW_API(api, SL_UnInitErrorMessages)();
    // The buffer is reset so the next check sees only what the call after unloading wrote; a first
    // byte still 'x' shows the texts are gone again.
    std::memset(buffer, 'x', sizeof buffer);
    get(0x0601, buffer, sizeof buffer);
    CHECK_CHILD(buffer[0] == 'x');
  });
}

TEST(Slw32Ctype, ClassesAndTranslationsOfTheSystemLocales) {
  testing_support::TempRoot root;
  InFreshProcess([](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    // The same checks run for all three system locale getters, fetched by name through api.get, so
    // each family must report the same classes and translations.
    for (const char* which : {"SLN_GetSysLocale", "SLW_GetSysLocale", "SLM_GetSysLocale"}) {
      hlocale h = api.get<hlocale()>(which)();
      CHECK_CHILD(h != nullptr);
      uint16_t count = SLW_API(api, SL_GetClassCount)(h);
      // Class indices run from 1 to count: 0 and count+1 are both refused with 0x0C07, and the
      // last index, 8, names "blank" with mask 128.
      CHECK_EQ_CHILD(count, 8);
      SL_CLASSINFO info;
      CHECK_EQ_CHILD(SLW_API(api, SL_GetClassInfo)(h, 0, &info), 0x0C07);
      CHECK_EQ_CHILD(SLW_API(api, SL_GetClassInfo)(h, static_cast<uint16_t>(count + 1), &info), 0x0C07);
      CHECK_EQ_CHILD(SLW_API(api, SL_GetClassInfo)(h, count, &info), 0);
      CHECK_CHILD(std::string(info.name) == "blank");
      CHECK_EQ_CHILD(info.mask, 128u);
      CHECK_EQ_CHILD(SLW_API(api, SL_GetClassValue)(h, "digit"), 2u);
      // Name lookup is case-sensitive: "upper" is valid, "Upper" is not, and an unknown name gives
      // the value 0.
      CHECK_EQ_CHILD(SLW_API(api, SL_GetClassValue)(h, "nosuch"), 0u);
      CHECK_EQ_CHILD(SLW_API(api, SL_IsValidClassName)(h, "upper"), 1);
      CHECK_EQ_CHILD(SLW_API(api, SL_IsValidClassName)(h, "Upper"), 0);

      CHECK_EQ_CHILD(SLW_API(api, SL_GetTranslationCount)(h), 2);
      SL_TRANSLATIONINFO t;
      // Translation positions also start at 1, but position 2 ("tolower") reports index 1, and
      // SL_GetTranslationIndex returns that same 1 for the name, so position and index are
      // separate numberings.
      CHECK_EQ_CHILD(SLW_API(api, SL_GetTranslationInfo)(h, 2, &t), 0);
      CHECK_CHILD(std::string(t.name) == "tolower");
      CHECK_EQ_CHILD(t.index, 1);
      CHECK_EQ_CHILD(SLW_API(api, SL_GetTranslationInfo)(h, 3, &t), 0x0C07);
      CHECK_EQ_CHILD(SLW_API(api, SL_GetTranslationIndex)(h, "tolower"), 1);
      CHECK_EQ_CHILD(SLW_API(api, SL_IsValidTranslationName)(h, "toupper"), 1);
    }
    // Anything that is not a locale of the process is refused unread.
    int notALocale = 0;
    // The address of a local int stands in for a handle the library never gave out; it and null
    // both get 0x0307.
    hlocale bogus = reinterpret_cast<hlocale>(&notALocale);
    SL_CLASSINFO info;
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClassInfo)(bogus, 1, &info), 0x0307);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClassCount)(nullptr), 0x0307);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

TEST(Slw32Ctype, MultiByteClassTrimAndScan) {
  testing_support::TempRoot root;
  InFreshProcess([](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    hlocale h = SLW_API(api, SLM_GetSysLocale)();
    auto trimEnd = SLW_API(api, SLM_StrTrimClassEnd);
    auto trimEndStr = SLW_API(api, SLM_StrTrimClassEndStr);
    // Each case lists the input, the expected result of trimming class 1 from the end, and the
    // expected result of trimming it from the start.
    struct Case {
      const char* in;
      const char* end;
      const char* start;
    } cases[] = {
        {"  a  ", "  a", "a  "},
        {"", "", ""},          // an empty string stays as it is
        {"   ", " ", ""},      // the first character always stays at the end trim
        {"abc", "abc", "abc"},
    };
    for (const Case& c : cases) {
      // Guard bytes around the string show any write outside it.
      char buffer[16];
      std::memset(buffer, '#', sizeof buffer);
      // The string is copied at offset 4 so bytes 0 to 3 are guards; the longest input (5
      // characters plus terminator) still fits in 16 bytes.
      std::strcpy(buffer + 4, c.in);
      trimEnd(h, buffer + 4, 1);
      CHECK_CHILD(std::string(buffer + 4) == c.end);
      CHECK_CHILD(buffer[3] == '#');
      char out[16];
      // trimEndStr writes a trimmed copy into out and leaves the input literal alone; its result
      // must match the in-place trim.
      trimEndStr(h, out, c.in, 1);
      CHECK_CHILD(std::string(out) == c.end);
      // The buffer is refilled because the end trim above already changed it.
      std::strcpy(buffer + 4, c.in);
      SLW_API(api, SLM_StrTrimClassStart)(h, buffer + 4, 1);
      CHECK_CHILD(std::string(buffer + 4) == c.start);
    }
    const char* text = "  x1";
    // In "  x1" the leading spaces are the bytes the trims remove, so the scan lands on x at
    // offset 2, a limit of 2 bytes finds nothing, and a limit of 3 reaches it.
    CHECK_CHILD(SLW_API(api, SLM_StrScanForClass)(h, text, 1, 1) == text + 2);
    CHECK_CHILD(SLW_API(api, SLM_StrScanForClass)(h, "   ", 1, 1) == nullptr);
    CHECK_CHILD(SLW_API(api, SLM_StrnScanForClass)(h, text, 1, 1, 2) == nullptr);
    CHECK_CHILD(SLW_API(api, SLM_StrnScanForClass)(h, text, 1, 1, 3) == text + 2);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

// The byte-order names of the code-order operations, as the interface
// lists them, resolve by name in every family and answer as the operation
// they name a second time (the system locales compare by code).
template <typename CH, typename KEY>
void ExpectByteNamesAnswerAsCharNames(Api& api, hlocale h, const std::string& p, const CH* a, const CH* b) {
  using Compare = int16_t (*)(hlocale, const CH*, const CH*);
  using NCompare = int16_t (*)(hlocale, const CH*, uint16_t, const CH*, uint16_t);
  using Dbase = int16_t (*)(hlocale, const CH*, uint16_t, const CH*, uint16_t, uint8_t);
  using Transform = uint16_t (*)(hlocale, KEY*, const CH*, uint16_t);
  using NTransform = uint16_t (*)(hlocale, KEY*, const CH*, uint16_t, uint16_t);
  // Each export is looked up by name in the loaded module, and a missing name is printed to stderr
  // before its check fails, so a run lists exactly which names are absent.
  auto fn = [&](const std::string& name) {
    void* f = dlsym(api.module(), name.c_str());
    if (f == nullptr) std::fprintf(stderr, "missing export %s\n", name.c_str());
    CHECK_CHILD(f != nullptr);
    return f;
  };
  void* byteCompare = fn("_" + p + "StrByteCompare");
  void* byteNCompare = fn("_" + p + "StrnByteCompare");
  void* byteDbase = fn("__" + p + "StrDbaseByteCompare");
  void* byteTransform = fn("_" + p + "StrByteTransform");
  void* byteNTransform = fn("_" + p + "StrnByteTransform");
  // A missing byte-order name has already failed its check; returning here avoids calling through
  // a null pointer.
  if (!byteCompare || !byteNCompare || !byteDbase || !byteTransform || !byteNTransform) return;
  auto charCompare = reinterpret_cast<Compare>(fn("_" + p + "StrCharCompare"));
  auto charNCompare = reinterpret_cast<NCompare>(fn("_" + p + "StrnCharCompare"));
  auto charDbase = reinterpret_cast<Dbase>(fn("__" + p + "StrDbaseCharCompare"));
  auto charTransform = reinterpret_cast<Transform>(fn("_" + p + "StrCharTransform"));
  auto charNTransform = reinterpret_cast<NTransform>(fn("_" + p + "StrnCharTransform"));
  // Each pair runs in both orders and against itself, so a flipped sign or a nonzero result for
  // equal strings shows up.
  for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}, std::pair{a, a}}) {
    CHECK_EQ_CHILD(reinterpret_cast<Compare>(byteCompare)(h, x, y), charCompare(h, x, y));
    // The first length covers zero, cuts at 2 and 3, and 9, which is longer than any test string;
    // the second length stays 9, or 3 for the dbase form, which is also run with exact set to 0
    // and 1.
    for (uint16_t n : {0, 2, 3, 9}) {
      CHECK_EQ_CHILD(reinterpret_cast<NCompare>(byteNCompare)(h, x, n, y, 9), charNCompare(h, x, n, y, 9));
      for (uint8_t exact : {0, 1})
        CHECK_EQ_CHILD(reinterpret_cast<Dbase>(byteDbase)(h, x, n, y, 3, exact), charDbase(h, x, n, y, 3, exact));
    }
  }
  // The two strings must really differ, or the matching checks above would also pass for two
  // functions that both always return 0.
  CHECK_CHILD(charCompare(h, a, b) != 0);
  // A size of 2 forces a truncated key while 16 holds a whole one; the zeroed arrays are compared
  // in full, so bytes written past the key must match too.
  for (uint16_t size : {2, 16}) {
    KEY byKey[16] = {}, byChar[16] = {};
    CHECK_EQ_CHILD(reinterpret_cast<Transform>(byteTransform)(h, byKey, a, size), charTransform(h, byChar, a, size));
    CHECK_CHILD(std::memcmp(byKey, byChar, sizeof byKey) == 0);
    KEY nKey[16] = {}, nChar[16] = {};
    // The n variant transforms only the first 2 characters of a.
    CHECK_EQ_CHILD(reinterpret_cast<NTransform>(byteNTransform)(h, nKey, a, 2, size),
                   charNTransform(h, nChar, a, 2, size));
    CHECK_CHILD(std::memcmp(nKey, nChar, sizeof nKey) == 0);
  }
}

TEST(Slw32Exports, ByteOrderNamesAnswerAsTheCodeOrderOperations) {
  InFreshProcess([](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    // "abc " and "abd" differ at the third character and in length; the wide family uses a
    // non-ASCII é, and the multi-byte family writes SL_WCHAR keys.
    ExpectByteNamesAnswerAsCharNames<char, char>(api, SLW_API(api, SLN_GetSysLocale)(), "SLN_", "abc ", "abd");
    ExpectByteNamesAnswerAsCharNames<SL_WCHAR, SL_WCHAR>(api, SLW_API(api, SLW_GetSysLocale)(), "SLW_", u"abc ",
                                                         u"ab\u00E9");
    ExpectByteNamesAnswerAsCharNames<char, SL_WCHAR>(api, SLW_API(api, SLM_GetSysLocale)(), "SLM_", "abc ", "abd");
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

}  // namespace
