// Locale library files and the locale manager, with fixture libraries
// written by sllc; each case in a fresh process that loads the library.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fresh_process.h"
#include "platform/registry.h"
#include "sllc_writer.h"
#include "temp_root.h"

namespace fs = std::filesystem;
using slw_test::Api;
using slw_test::InFreshProcess;
using slw_test::InFreshProcessOf;
namespace reg = platform::registry;

namespace {

// Registry key that every SetValue below writes under. The child's library reads its list values
// (LOCALE_LIBn), its search folders (SLAPIPATH) and the default-name values (LANG, SLC_*) from
// here.
constexpr const char* kKey = "Software\\Vantrix\\Slw32";

// A narrow locale with data for every category; its LC_CTYPE names three classes.
std::string LocaleSource(const std::string& name, const std::string& extra = "") {
  // Builds sllc source for one locale: the header, then `extra` (record lines such as "byte 68
  // 255"), then one category block for each single-bit mask from 1 to 128, each named after the
  // locale itself. Mask 2's ctype names three classes, so SL_GetClassCount reads 3 and "alpha",
  // the third, reads 4. Mask 128's three body bytes are the userdefSize of 3 that the Manager case
  // checks.
  std::string s = "locale " + name + "\n  description \"Test " + name + "\"\n  family 1\n" + extra;
  const char* masks[] = {"1", "2", "4", "8", "16", "32", "64", "128"};
  for (const char* m : masks) {
    s += std::string("  category ") + m + " " + name + "\n";
    if (std::string(m) == "2") s += "    ctype space,digit,alpha toupper,tolower\n";
    else if (std::string(m) == "1") s += "    zeros 40\n";
    else if (std::string(m) == "4") s += "    time\n";
    else if (std::string(m) == "8") s += "    monetary USD $ . , 3 \"\" - 2 2 1 0 1 0 1 1\n";
    else if (std::string(m) == "16") s += "    numeric . , 3 E ;\n";
    else if (std::string(m) == "32") s += "    messages yY nN POSIX\n";
    else if (std::string(m) == "64") s += "    soundex BFPV 1\n";
    else s += "    body 01 02 03\n";
  }
  return s;
}

// A compile failure is only a non-fatal expectation and the path is still returned. The case
// therefore goes on and fails later, in the child, on the missing or bad file.
fs::path WriteLibrary(const fs::path& file, const std::string& source, bool compressed = false) {
  std::string error;
  EXPECT_TRUE(sllc::Compile(source, file.string(), compressed, error)) << error;
  return file;
}

// Creates the key if it is absent, then stores one string value. An ASSERT here returns only from
// this helper, so the calling test keeps running after a registry failure.
void SetValue(reg::Hive hive, const std::string& name, const std::string& text) {
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(hive, kKey, key), reg::kSuccess);
  ASSERT_EQ(key.SetString(name, text), reg::kSuccess);
}

// List indexes start at 1. Any nonzero status maps to "-", so an empty slot and an index past the
// end look the same in the string checks.
std::string LibraryPath(Api& api, uint16_t index) {
  SL_LIBRARYINFO info;
  if (SLW_API(api, SL_GetLibraryInfo)(index, &info) != 0) return "-";
  return info.path;
}

// Each case gets its own temporary root for its library files. Registry values are mostly written
// in the parent before InFreshProcess, so the child sees them at its first _SL_InitClient.
class Library : public ::testing::Test {
 protected:
  testing_support::TempRoot root_;
  fs::path Path(const std::string& name) const { return root_.path() / name; }
};

// Expected order: the user's LOCALE_LIB1 first (index 1, current), then the machine's values in
// number order. The missing file takes no index, and "OTHER" is not a library value, so index 3 is
// empty.
TEST_F(Library, ListTakesTheUsersValuesThenTheMachinesInFileOrder) {
  fs::path a = WriteLibrary(Path("A.SLL"), "title A\n" + LocaleSource("en_US.WIN1252"));
  fs::path b = WriteLibrary(Path("B.SLL"), "title B\n" + LocaleSource("de_DE.WIN1252") + LocaleSource("fr_FR.WIN1252"));
  SetValue(reg::Hive::LocalMachine, "LOCALE_LIB1", b.string());
  SetValue(reg::Hive::LocalMachine, "LOCALE_LIB2", (root_.path() / "MISSING.SLL").string());
  SetValue(reg::Hive::CurrentUser, "LOCALE_LIB1", a.string());
  SetValue(reg::Hive::CurrentUser, "OTHER", "x");
  InFreshProcess([&](Api& api) {
    // Every query below needs an initialised client; the same call opens each child body in this
    // file.
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    CHECK_CHILD(LibraryPath(api, 1) == a.string());
    CHECK_CHILD(LibraryPath(api, 2) == b.string());
    CHECK_CHILD(LibraryPath(api, 3) == "-");  // the missing file is skipped
    SL_CLIENTINFO info;
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClientInfo)(&info), 0);
    CHECK_CHILD(std::string(info.libraryPath) == a.string());
    // A holds a single locale; B's two locales do not count here because A is the current library.
    CHECK_EQ_CHILD(info.localeEntries, 1);
    CHECK_EQ_CHILD(info.lastLibraryIndex, 2);
    // A locale of the second library is found after the current one.
    hlocale h = nullptr;
    CHECK_EQ_CHILD(SLW_API(api, SL_OpenLocale)(&h, 2, "fr_FR.WIN1252"), 0);
    SL_LOCALEINFO li;
    CHECK_EQ_CHILD(SLW_API(api, SL_GetHlocaleInfo)(h, &li), 0);
    CHECK_CHILD(std::string(li.libraryPath) == b.string());
    // fr_FR.WIN1252 is the second locale written into B.SLL, so its position reads 2.
    CHECK_EQ_CHILD(li.position, 2);
    CHECK_CHILD(std::string(li.charsetName) == "WIN1252");
    // The name field comes first, then one field for each category mask from 1 to 128. Masks that
    // were not opened read POSIX; the field of the opened mask 2 holds its modifier, empty here
    // (compare "@euro" in the Manager case).
    CHECK_CHILD(std::string(li.fullName) == "fr_FR.WIN1252;POSIX;;POSIX;POSIX;POSIX;POSIX;POSIX;POSIX;");
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

TEST_F(Library, SetLocaleLibraryChecksTheFileFirst) {
  fs::path good = WriteLibrary(Path("GOOD.SLL"), LocaleSource("en_US.WIN1252"));
  fs::path foreign = WriteLibrary(Path("OLD.SLL"), "format 2 0\n" + LocaleSource("en_US.WIN1252"));
  fs::path empty = WriteLibrary(Path("EMPTY.SLL"), "title nothing\n");
  testing_support::TempRoot::WriteFile(Path("SHORT.SLL"), "too short");
  // No library registered and none to be found: the list starts empty.
  slw_test::InFreshProcessIn(Path("ALONE"), [&](Api& api) {
    auto set = SLW_API(api, SL_SetLocaleLibrary);
    // Before _SL_InitClient the call is refused with 0x0105. SL_ForwardMessage before init and
    // SL_CloseLocale after SL_Exit give the same status below.
    CHECK_EQ_CHILD(set(good.c_str(), 0), 0x0105);
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    struct Case {
      std::string path;
      LocaleStatus status;
    } refused[] = {
        {(fs::path(good).parent_path() / "NONE.SLL").string(), 0x0201},
        {foreign.string(), 0x0206},
        {empty.string(), 0x0305},
        {Path("SHORT.SLL").string(), 0x0204},
        {"/" + std::string(300, 'x'), 0x0201},
        {"", 0x0201},
    };
    // Each file is checked before it is listed. A missing file, one sllc wrote with "format 2 0",
    // one with no locale, a nine-byte file, a 301-character path and an empty path each give their
    // own status, and none changes the list.
    for (const Case& c : refused) CHECK_EQ_CHILD(set(c.path.c_str(), 1), c.status);
    SL_CLIENTINFO info;
    SLW_API(api, SL_GetClientInfo)(&info);
    CHECK_EQ_CHILD(info.lastLibraryIndex, 0);  // nothing was added
    // Only this accepted call lists the file, at index 1, and makes it current.
    CHECK_EQ_CHILD(set(good.c_str(), 0), 0);
    CHECK_EQ_CHILD(set(good.c_str(), 1), 0);  // already listed: unchanged
    SLW_API(api, SL_GetClientInfo)(&info);
    CHECK_EQ_CHILD(info.lastLibraryIndex, 1);
    CHECK_CHILD(std::string(info.libraryPath) == good.string());
    SL_LIBRARYINFO lib;
    CHECK_EQ_CHILD(SLW_API(api, SL_GetLibraryInfo)(1, &lib), 0);
    // GOOD.SLL was built from one LocaleSource, so it has one locale entry and one directory
    // entry.
    CHECK_EQ_CHILD(lib.localeEntries, 1);
    CHECK_EQ_CHILD(lib.directoryEntries, 1);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

TEST_F(Library, FilePathSearchAndDefaultName) {
  fs::path dir = Path("EXTRA");
  fs::create_directories(dir);
  testing_support::TempRoot::WriteFile(dir / "FOUND.DAT", "x");
  // SLAPIPATH folders are split by ';'. The first one does not exist, so the search must go on to
  // EXTRA to find the file.
  SetValue(reg::Hive::LocalMachine, "SLAPIPATH", (root_.path() / "NOPE").string() + ";" + dir.string());
  // A 400-character LANG shows the first name field being cut: the check below expects 31
  // characters.
  SetValue(reg::Hive::LocalMachine, "LANG", std::string(400, 'L'));
  SetValue(reg::Hive::LocalMachine, "SLC_TIME", "fr_FR.WIN1252");
  InFreshProcess([&](Api& api) {
    auto path = SLW_API(api, SL_GetFilePath);
    std::string expected = (dir / "FOUND.DAT").string();
    // `size` goes in as the buffer's capacity. Too small gives 0x060C and `size` comes back as the
    // path length. The buffer is then sized one byte larger, for the terminator.
    uint16_t size = 1;
    char small[2];
    CHECK_EQ_CHILD(path("found.dat", small, &size), 0x060C);
    CHECK_EQ_CHILD(size, expected.size());
    std::vector<char> buffer(size + 1u);
    // The lower-case name finds FOUND.DAT, so the match ignores case.
    CHECK_EQ_CHILD(path("found.dat", buffer.data(), &size), 0);
    CHECK_CHILD(std::string(buffer.data()) == expected);
    CHECK_EQ_CHILD(path("NOWHERE.DAT", buffer.data(), &size), 0x0505);

    char name[SL_FULL_DEFAULT_NAME_SIZE + 16];
    // The '#' fill lets the check below see any byte written at or past SL_FULL_DEFAULT_NAME_SIZE.
    std::memset(name, '#', sizeof name);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetFullDefaultLocaleName)(name), 0);
    // LANG fills the first field and SLC_TIME fills the fourth; every other field stays empty.
    CHECK_CHILD(std::string(name) == std::string(31, 'L') + ";;;fr_FR.WIN1252;;;;;;");
    CHECK_CHILD(name[SL_FULL_DEFAULT_NAME_SIZE] == '#');
  });
  // Written in the parent between children, so only the next fresh process reads it. SLC_ALL then
  // supplies the leading name in place of the long LANG value.
  SetValue(reg::Hive::LocalMachine, "SLC_ALL", "de_DE");
  InFreshProcess([&](Api& api) {
    char name[SL_FULL_DEFAULT_NAME_SIZE];
    CHECK_EQ_CHILD(SLW_API(api, SL_GetFullDefaultLocaleName)(name), 0);
    CHECK_CHILD(std::string(name).rfind("de_DE;", 0) == 0);
  });
  // Values set to "" rather than removed: with both empty no default name can be formed, and the
  // call returns 0x0405.
  SetValue(reg::Hive::LocalMachine, "SLC_ALL", "");
  SetValue(reg::Hive::LocalMachine, "LANG", "");
  InFreshProcess([&](Api& api) {
    char name[SL_FULL_DEFAULT_NAME_SIZE];
    CHECK_EQ_CHILD(SLW_API(api, SL_GetFullDefaultLocaleName)(name), 0x0405);
  });
}

// A registry that names no readable library: the list takes "LOCALE.SLL"
// (index 1, current) and then "USA.SLL" (index 2) where the file search
// finds them, the library's own folder before the working folder and the
// "SLAPIPATH" folders. A readable registered library leaves them out; with
// neither file anywhere the list stays empty and a locale open says so.
TEST_F(Library, WithoutARegisteredLibraryTheShippedFilesAreFoundByTheFileSearch) {
  const fs::path lib = Path("LIB"), work = Path("WORK"), api = Path("API");
  for (const fs::path& d : {lib, work, api}) fs::create_directories(d);
  // The copy makes LIB the library's own folder, which the search tries before the working folder
  // WORK.
  fs::copy_file(SLW32_LIBRARY_PATH, lib / "libSLW32.so");
  const std::string library = (lib / "libSLW32.so").string();
  const fs::path locale = WriteLibrary(lib / "LOCALE.SLL", "title L\n" + LocaleSource("de_DE.WIN1252"));
  const fs::path usa = WriteLibrary(lib / "USA.SLL", "title U\n" + LocaleSource("en_US.WIN1252"));
  // A second LOCALE.SLL in the working folder; it is only picked up once LIB's copy is removed
  // below.
  WriteLibrary(work / "LOCALE.SLL", "title W\n" + LocaleSource("fr_FR.WIN1252"));
  const fs::path other = WriteLibrary(Path("OTHER.SLL"), "title O\n" + LocaleSource("it_IT.WIN1252"));
  // An unreadable file, registered below as the user's LOCALE_LIB1, to show that it does not stop
  // the fallback.
  testing_support::TempRoot::WriteFile(Path("SHORT.SLL"), "too short");

  // Builds the child body for one expected pair of shipped files. The pair goes to index 1
  // (current) and index 2; the child checks that nothing is at 3 and that en_US from USA.SLL opens
  // with all categories.
  auto shipped = [&](const fs::path& first, const fs::path& second) {
    return [first, second](Api& api) {
      CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
      CHECK_CHILD(LibraryPath(api, 1) == first.string());
      CHECK_CHILD(LibraryPath(api, 2) == second.string());
      CHECK_CHILD(LibraryPath(api, 3) == "-");
      SL_CLIENTINFO info;
      CHECK_EQ_CHILD(SLW_API(api, SL_GetClientInfo)(&info), 0);
      CHECK_CHILD(std::string(info.libraryPath) == first.string());
      hlocale h = nullptr;
      CHECK_EQ_CHILD(SLW_API(api, SL_OpenLocale)(&h, 255, "en_US.WIN1252"), 0);
      CHECK_EQ_CHILD(SLW_API(api, SL_CloseLocale)(&h), 0);
      CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
    };
  };
  // No registry at all; then values naming a missing and an unreadable file.
  InFreshProcessOf(library, work.string(), shipped(locale, usa));
  // A missing machine library and an unreadable user library count as no registered library, so
  // the result matches the run with no registry values.
  SetValue(reg::Hive::LocalMachine, "LOCALE_LIB1", Path("MISSING.SLL").string());
  SetValue(reg::Hive::CurrentUser, "LOCALE_LIB1", Path("SHORT.SLL").string());
  InFreshProcessOf(library, work.string(), shipped(locale, usa));
  // The library's folder holds only USA.SLL: LOCALE.SLL from the working folder.
  fs::remove(locale);
  InFreshProcessOf(library, work.string(), shipped(work / "LOCALE.SLL", usa));
  // Both from the "SLAPIPATH" folders when neither lies nearer.
  fs::rename(usa, api / "USA.SLL");
  fs::rename(work / "LOCALE.SLL", api / "LOCALE.SLL");
  SetValue(reg::Hive::LocalMachine, "SLAPIPATH", api.string());
  // With LIB emptied and WORK emptied of LOCALE.SLL, both files come from the only SLAPIPATH
  // folder.
  InFreshProcessOf(library, work.string(), shipped(api / "LOCALE.SLL", api / "USA.SLL"));

  // A readable registered library: only it.
  SetValue(reg::Hive::LocalMachine, "LOCALE_LIB2", other.string());
  InFreshProcessOf(library, work.string(), [&](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    // The expected string shows indexes 1 and 2 empty and the readable registered library at index
    // 3.
    CHECK_CHILD(LibraryPath(api, 1) + "|" + LibraryPath(api, 2) + "|" + LibraryPath(api, 3) == "-|-|" + other.string());
    hlocale h = nullptr;
    // OTHER.SLL holds only it_IT, so en_US is refused with 0x0305, the status also given for an
    // unknown name such as "zz_ZZ".
    CHECK_EQ_CHILD(SLW_API(api, SL_OpenLocale)(&h, 255, "en_US.WIN1252"), 0x0305);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });

  // Neither file anywhere.
  SetValue(reg::Hive::LocalMachine, "LOCALE_LIB2", "");
  SetValue(reg::Hive::LocalMachine, "SLAPIPATH", "");
  InFreshProcessOf(library, work.string(), [&](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    CHECK_CHILD(LibraryPath(api, 1) == "-");
    CHECK_CHILD(LibraryPath(api, 2) == "-");
    hlocale h = nullptr;
    CHECK_EQ_CHILD(SLW_API(api, SL_OpenLocale)(&h, 255, "en_US.WIN1252"), 0x0205);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

// A library of five locales (L1 ... L5), plain or compressed, as the only listed file.
class Manager : public Library {
 protected:
  // Writes the five-locale library plus `more` and registers it as the user's LOCALE_LIB1. It must
  // run before InFreshProcess, because the child reads the registry when it initialises.
  void Install(bool compressed = false, const std::string& more = "") {
    std::string source = "title Manager\n";
    for (int i = 1; i <= 5; ++i) source += LocaleSource("L" + std::to_string(i) + "_XX.WIN1252");
    source += more;
    fs::path file = WriteLibrary(Path("MANAGER.SLL"), source, compressed);
    SetValue(reg::Hive::CurrentUser, "LOCALE_LIB1", file.string());
  }
};

TEST_F(Manager, OpensByNameSharesCategoriesAndAnswersFromTheFile) {
  // A second category-2 record, "de_DE@euro", with five classes is added so a modifier can pick it
  // over the entry's own three-class record.
  Install(true, LocaleSource("de_DE.WIN1252") +
                    "  category 2 de_DE@euro\n    ctype space,digit,upper,lower,punct toupper\n");
  InFreshProcess([&](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    auto open = SLW_API(api, SL_OpenLocale);
    hlocale a = nullptr, b = nullptr, c = nullptr;
    CHECK_EQ_CHILD(open(&a, 255, "L1_XX.WIN1252"), 0);
    CHECK_EQ_CHILD(open(&b, 255, "L1_XX.WIN1252"), 0);
    // Two opens of one name give distinct handles.
    CHECK_CHILD(a != nullptr && b != nullptr && a != b);
    // One category object serves both opens.
    void* ua = SLW_API(api, SL_GetUserDefLocation)(a);
    // The two handles share one category object, so both return the same user-def location.
    CHECK_CHILD(ua != nullptr && ua == SLW_API(api, SL_GetUserDefLocation)(b));
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClassCount)(a), 3);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClassValue)(a, "alpha"), 4u);
    char text[300];
    // Mask 64 is a single category; mask 3 has two bits set and is refused with 0x0407, as mask 0
    // is in the open table below.
    CHECK_EQ_CHILD(SLW_API(api, SL_GetFullCategoryName)(a, 64, text), 0);
    CHECK_CHILD(std::string(text) == "L1_XX.WIN1252");
    CHECK_EQ_CHILD(SLW_API(api, SL_GetFullCategoryName)(a, 3, text), 0x0407);
    // The locale part of "de_DE@euro" finds the entry; the modifier picks the category.
    CHECK_EQ_CHILD(open(&c, 2, "de_DE@euro"), 0);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClassCount)(c), 5);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetFullLocaleName)(c, text), 0);
    CHECK_CHILD(std::string(text) == "de_DE.WIN1252;POSIX;@euro;POSIX;POSIX;POSIX;POSIX;POSIX;POSIX;");
    CHECK_EQ_CHILD(SLW_API(api, SL_GetHlocaleCharacterSetName)(c, text), 0);
    CHECK_CHILD(std::string(text) == "WIN1252");

    SL_LOCALEINFO info;
    // A name without the code page still finds the third entry.
    CHECK_EQ_CHILD(SLW_API(api, SL_GetNamedLocaleInfo)("L3_XX", &info), 0);
    CHECK_EQ_CHILD(info.position, 3);
    CHECK_EQ_CHILD(info.categoryRecords[1], 1);
    SL_CATEGORYINFO cat;
    // Record 1 of mask 128 is the three-byte body from LocaleSource; L3 has no second record
    // there, so asking for it gives 0x0405.
    CHECK_EQ_CHILD(SLW_API(api, SL_GetCategoryInfo)(&info, 128, 1, &cat), 0);
    CHECK_EQ_CHILD(cat.userdefSize, 3u);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetCategoryInfo)(&info, 128, 2, &cat), 0x0405);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetNamedLocaleInfo)("", &info), 0x0C07);

    struct Refused {
      uint16_t mask;
      const char* name;
      LocaleStatus status;
    } refused[] = {
        {255, nullptr, 0x0C07}, {255, "", 0x0C07}, {0, "L1_XX.WIN1252", 0x0407},
        {255, "x@y;z", 0x0C07}, {255, "zz_ZZ", 0x0305}, {2, "@mod", 0x0305},
        {2, "de_DE@nosuch", 0x0405}, {2, "en_US@platform", 0x0305},  // installed, not in the library
    };
    // `h` starts as a non-null pointer to show that every refused open sets the caller's handle to
    // nullptr, whatever it held.
    for (const Refused& r : refused) {
      hlocale h = reinterpret_cast<hlocale>(&text);
      CHECK_EQ_CHILD(open(&h, r.mask, r.name), r.status);
      CHECK_CHILD(h == nullptr);
    }
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

TEST_F(Manager, AForkedChildOpensItsOwnLocaleNotOneItsParentPooled) {
  Install();
  InFreshProcess([&](Api& api) {
    auto open = SLW_API(api, SL_OpenLocale);
    auto close = SLW_API(api, SL_CloseLocale);
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    hlocale h = nullptr;
    CHECK_EQ_CHILD(open(&h, 2, "L1_XX.WIN1252"), 0);
    // The handle value is kept after close; the later open must hand back this same pooled locale.
    const hlocale pooled = h;
    CHECK_EQ_CHILD(close(&h), 0);
    // A fork inside the test's child; the grandchild inherits the pool's memory along with the
    // handle value.
    const pid_t pid = fork();
    if (pid == 0) {
      // The grandchild needs its own client before opening anything. Each failing step exits with
      // its own code, 10 to 14, so the parent's check shows which step failed.
      if (SLW_API(api, _SL_InitClient)(1, 1, 1) != 0) std::_Exit(10);
      hlocale mine = nullptr;
      if (open(&mine, 2, "L1_XX.WIN1252") != 0) std::_Exit(11);
      if (mine == pooled) std::_Exit(12);
      if (SLW_API(api, SL_IsValidHlocale)(mine) != 1) std::_Exit(13);
      std::_Exit(close(&mine) == 0 ? 0 : 14);
    }
    int status = -1;
    CHECK_EQ_CHILD(waitpid(pid, &status, 0), pid);
    CHECK_CHILD(WIFEXITED(status));
    CHECK_EQ_CHILD(WEXITSTATUS(status), 0);
    // The parent still takes its own pooled locale back.
    CHECK_EQ_CHILD(open(&h, 2, "L1_XX.WIN1252"), 0);
    CHECK_CHILD(h == pooled);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

// A handle the parent's thread used last is not the forked child's: its
// client (or none) does not hold it, however recently the parent checked it.
TEST_F(Manager, AForkedChildTakesNoHandleItsParentUsedLast) {
  Install();
  InFreshProcess([&](Api& api) {
    auto strBcd = SLW_API(api, SLN_StrBCD);
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    hlocale h = nullptr;
    CHECK_EQ_CHILD(SLW_API(api, SL_OpenLocale)(&h, 2, "L1_XX.WIN1252"), 0);
    SL_BCD value;
    // The parent uses `h` just before the fork, so the handle is the last one its thread checked.
    CHECK_EQ_CHILD(strBcd(h, "12", &value), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      // The handle is refused both before the grandchild's client exists and after it is made.
      if (strBcd(h, "12", &value) != SL_STATUS_BAD_HANDLE) std::_Exit(10);
      if (SLW_API(api, _SL_InitClient)(1, 1, 1) != 0) std::_Exit(11);
      std::_Exit(strBcd(h, "12", &value) == SL_STATUS_BAD_HANDLE ? 0 : 12);
    }
    int status = -1;
    CHECK_EQ_CHILD(waitpid(pid, &status, 0), pid);
    CHECK_CHILD(WIFEXITED(status));
    CHECK_EQ_CHILD(WEXITSTATUS(status), 0);
    // The fork changed nothing for the parent, which still uses its handle.
    CHECK_EQ_CHILD(strBcd(h, "12", &value), 0);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

TEST_F(Manager, PoolKeepsFourClosedLocalesAndEvictsTheOldest) {
  Install();
  InFreshProcess([&](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    auto open = SLW_API(api, SL_OpenLocale);
    auto close = SLW_API(api, SL_CloseLocale);
    auto valid = SLW_API(api, SL_IsValidHlocale);
    auto name = [](int i) { return "L" + std::to_string(i) + "_XX.WIN1252"; };
    hlocale h[6] = {};
    // Mask 2 throughout; the pool matches name and mask together, as the mask-6 open below shows.
    for (int i = 1; i <= 5; ++i) CHECK_EQ_CHILD(open(&h[i], 2, name(i).c_str()), 0);
    hlocale kept[6];
    // Copied first because each close sets the caller's handle to nullptr.
    std::memcpy(kept, h, sizeof h);
    for (int i = 1; i <= 5; ++i) {
      CHECK_EQ_CHILD(close(&h[i]), 0);
      CHECK_CHILD(h[i] == nullptr);
    }
    // The fifth close evicted the oldest closed locale.
    CHECK_EQ_CHILD(valid(kept[1]), 0);
    for (int i = 2; i <= 5; ++i) CHECK_EQ_CHILD(valid(kept[i]), 1);
    // Reopening with the same name and mask takes the pooled locale back.
    hlocale again = nullptr;
    CHECK_EQ_CHILD(open(&again, 2, name(3).c_str()), 0);
    CHECK_CHILD(again == kept[3]);
    hlocale other = nullptr;
    // Same name, different mask: the pooled mask-2 locale is not taken, so a new handle comes
    // back.
    CHECK_EQ_CHILD(open(&other, 6, name(3).c_str()), 0);
    CHECK_CHILD(other != kept[3]);
    // Closing a closed handle, a stale one, a foreign one or a system locale does nothing.
    hlocale stale = kept[4];
    // kept[4] now lies closed in the pool; closing it again is refused and leaves both the
    // variable and the pooled locale as they were.
    CHECK_EQ_CHILD(close(&stale), 0x0307);
    CHECK_CHILD(stale == kept[4]);
    hlocale bogus = reinterpret_cast<hlocale>(&stale);
    CHECK_EQ_CHILD(close(&bogus), 0x0307);
    hlocale none = nullptr;
    CHECK_EQ_CHILD(close(&none), 0x0307);
    hlocale sys = SLW_API(api, SLN_GetSysLocale)();
    CHECK_EQ_CHILD(close(&sys), 0x0307);
    CHECK_EQ_CHILD(valid(kept[4]), 1);

    // With every pooled locale taken again, a fifth close destroys at once.
    hlocale t[6] = {};
    // L2, L4 and L5 are taken back here and L3 was taken back as `again`, so the pool holds none
    // of them. L1 was evicted above, so `fifth` is a new locale, and the case expects its close to
    // free it at once.
    for (int i = 2; i <= 5; ++i) {
      if (i != 3) CHECK_EQ_CHILD(open(&t[i], 2, name(i).c_str()), 0);
    }
    hlocale fifth = nullptr;
    CHECK_EQ_CHILD(open(&fifth, 2, name(1).c_str()), 0);
    hlocale fifthKept = fifth;
    CHECK_EQ_CHILD(close(&fifth), 0);
    CHECK_EQ_CHILD(valid(fifthKept), 0);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
    // After SL_Exit a close gets 0x0105, the status of calls made before init.
    CHECK_EQ_CHILD(close(&again), 0x0105);
  });
}

TEST_F(Manager, HandlesBelongToTheirThreadAndOutliveIt) {
  // np_NP carries the extra record line "byte 68 255", on which the pooling check below depends.
  Install(false, LocaleSource("np_NP.WIN1252", "  byte 68 255\n"));
  InFreshProcess([&](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    auto open = SLW_API(api, SL_OpenLocale);
    auto close = SLW_API(api, SL_CloseLocale);
    auto valid = SLW_API(api, SL_IsValidHlocale);
    hlocale mine = nullptr;
    CHECK_EQ_CHILD(open(&mine, 2, "L1_XX.WIN1252"), 0);
    LocaleStatus fromOther = 0;
    hlocale copy = mine;
    // Closing from another thread is refused with 0x0807, and the copied handle is left unchanged.
    std::thread([&] { fromOther = close(&copy); }).join();
    CHECK_EQ_CHILD(fromOther, 0x0807);
    CHECK_CHILD(copy == mine);
    CHECK_EQ_CHILD(valid(mine), 1);
    // A thread's end frees only its own thread object: its locale stays.
    hlocale made = nullptr;
    // The locale opened on a thread that has already ended is checked from this thread.
    std::thread([&] { open(&made, 2, "L2_XX.WIN1252"); }).join();
    CHECK_EQ_CHILD(valid(made), 1);
    // A locale marked never to be pooled is destroyed at its close.
    hlocale np = nullptr;
    CHECK_EQ_CHILD(open(&np, 2, "np_NP.WIN1252"), 0);
    hlocale npKept = np;
    CHECK_EQ_CHILD(close(&np), 0);
    CHECK_EQ_CHILD(valid(npKept), 0);
    CHECK_EQ_CHILD(close(&mine), 0);
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

TEST_F(Manager, UpdateSwapsCategoriesOnlyWhenAllLoad) {
  // An extra category-2 record, "L5_XX@alt", with two classes, which the successful update must
  // swap in.
  Install(false, "  category 2 L5_XX@alt\n    ctype a,b toupper\n");
  InFreshProcess([&](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    auto update = SLW_API(api, SL_UpdateLocale);
    hlocale h = nullptr;
    CHECK_EQ_CHILD(SLW_API(api, SL_OpenLocale)(&h, 255, "L5_XX.WIN1252"), 0);
    // A null name and an unknown modifier are both refused; the check after them shows the locale
    // keeps its three classes.
    CHECK_EQ_CHILD(update(&h, 2, nullptr), 0x0C07);
    CHECK_EQ_CHILD(update(&h, 2, "L5_XX@nosuch"), 0x0405);
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClassCount)(h), 3);
    hlocale copy = h;
    LocaleStatus fromOther = 0;
    // An update from another thread is refused with 0x0807, the same status as a close from a
    // foreign thread.
    std::thread([&] { fromOther = update(&copy, 2, "L5_XX@alt"); }).join();
    CHECK_EQ_CHILD(fromOther, 0x0807);
    CHECK_EQ_CHILD(update(&h, 2, "@alt"), 0x0405);  // no "L5_XX.WIN1252@alt" record
    CHECK_EQ_CHILD(update(&h, 2, "L5_XX@alt"), 0);
    // Two classes now, from the "@alt" record.
    CHECK_EQ_CHILD(SLW_API(api, SL_GetClassCount)(h), 2);
    char name[300];
    CHECK_EQ_CHILD(SLW_API(api, SL_GetFullCategoryName)(h, 2, name), 0);
    CHECK_CHILD(std::string(name) == "L5_XX@alt");
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

TEST_F(Library, BadCategoryRecordsAreRefused) {
  // Category records whose length is below the head, or runs past the end.
  std::string base = "locale bad_BB.WIN1252\n  family 1\n  category 2 bad_BB.WIN1252\n    ctype a toupper\n";
  // The library is built in memory with Parse and Build rather than Compile, so its bytes can be
  // patched before writing.
  sllc::LibrarySpec spec;
  std::string error;
  ASSERT_TRUE(sllc::Parse(base, spec, error)) << error;
  std::vector<uint8_t> good = sllc::Build(spec);
  uint32_t table = 0;
  std::memcpy(&table, good.data() + 42 + 34, 4);  // locale record offset
  uint32_t ctypeTable = 0;
  // The four bytes read here are used below as the start of the category record whose length
  // field, two bytes in, is patched.
  std::memcpy(&ctypeTable, good.data() + table + 82 + 4, 4);
  struct Case {
    const char* file;
    uint32_t length;
  } cases[] = {{"SHORTREC.SLL", 10}, {"LONGREC.SLL", 0x7FFFFFF0u}, {"ZEROREC.SLL", 0}};
  // Three bad lengths: 10, shorter than the record head; 0x7FFFFFF0, running past the end of the
  // file; and zero.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + ctypeTable + 2, &c.length, 4);
    std::ofstream(Path(c.file), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::ofstream(Path("GOOD.SLL"), std::ios::binary).write(reinterpret_cast<const char*>(good.data()), good.size());
  // A fifth bad file, cut off 40 bytes into the category record.
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(ctypeTable) + 40);
  std::ofstream(Path("CUT.SLL"), std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), cut.size());
  InFreshProcess([&](Api& api) {
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    struct Expect {
      const char* file;
      LocaleStatus status;
    } expect[] = {{"GOOD.SLL", 0}, {"SHORTREC.SLL", 0x0404}, {"LONGREC.SLL", 0x0404},
                  {"ZEROREC.SLL", 0x0404}, {"CUT.SLL", 0x0404}};
    for (const Expect& e : expect) {
      // Each file alone in the list, as the current library.
      CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
      CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
      CHECK_EQ_CHILD(SLW_API(api, SL_SetLocaleLibrary)(Path(e.file).c_str(), 1), 0);
      hlocale h = nullptr;
      CHECK_EQ_CHILD(SLW_API(api, SL_OpenLocale)(&h, 2, "bad_BB.WIN1252"), e.status);
      // A handle comes back exactly when the open succeeds; every refused open leaves it null.
      CHECK_CHILD((h != nullptr) == (e.status == 0));
    }
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

TEST_F(Library, ExtensionLibraryNamedInTheCollationData) {
  // Builds one locale whose mask-1 data names an extension file, plus a one-class ctype record for
  // mask 2.
  auto locale = [](const std::string& name, const std::string& file) {
    return "locale " + name + "\n  family 1\n  category 1 " + name + "\n    extension " + file +
           "\n  category 2 " + name + "\n    ctype space toupper\n";
  };
  // short_SS has only a one-byte mask-1 body, too short to be read as collation data.
  fs::path lib = WriteLibrary(Path("EXT.SLL"), locale("ok_OK", "SLEXTEST.DLL") + locale("no_NO", "NOSUCH.DLL") +
                                                   "locale short_SS\n  family 1\n  category 1 short_SS\n    body 01\n");
  SetValue(reg::Hive::CurrentUser, "LOCALE_LIB1", lib.string());
  struct Case {
    const char* env;
    const char* name;
    LocaleStatus status;
  } cases[] = {{nullptr, "ok_OK", 0},
               {nullptr, "no_NO", 0x1005},
               {nullptr, "short_SS", 0x0204},  // shorter than the collation header
               {"SLEXTEST_INIT_FAILS", "ok_OK", 0x1006},
               {"SLEXTEST_NO_COLLATE", "ok_OK", 0x1008}};
  for (const Case& c : cases) {
    InFreshProcess([&](Api& api) {
      // Set in the child after the fork, so the variable never reaches the parent or the next
      // case.
      if (c.env != nullptr) setenv(c.env, "1", 1);
      CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
      hlocale h = nullptr;
      // Mask 3 opens categories 1 and 2, so the extension named in the mask-1 data is loaded.
      CHECK_EQ_CHILD(SLW_API(api, SL_OpenLocale)(&h, 3, c.name), c.status);
      CHECK_CHILD((h != nullptr) == (c.status == 0));
      if (h == nullptr) return;
      // RTLD_NOLOAD returns a handle only if the library under test has already loaded the
      // extension; it loads nothing itself.
      void* ext = dlopen(SLEXTEST_PATH, RTLD_NOW | RTLD_NOLOAD);
      CHECK_CHILD(ext != nullptr);
      if (ext == nullptr) return;
      // The case expects 0 while the locale is open or pooled and 1 after SL_Exit.
      auto exits = reinterpret_cast<int (*)()>(dlsym(ext, "SLEXTEST_Exits"));
      CHECK_EQ_CHILD(exits(), 0);
      // The extension's compare replaced the locale's (it finds every pair equal).
      CHECK_EQ_CHILD(SLW_API(api, SLN_StrCollate)(h, "a", "b"), 0);
      // A close keeps the locale (and its extension) in the pool; the client's end releases both.
      CHECK_EQ_CHILD(SLW_API(api, SL_CloseLocale)(&h), 0);
      CHECK_EQ_CHILD(exits(), 0);  // pooled, still loaded
      CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
      CHECK_EQ_CHILD(exits(), 1);
      // Drops the reference that the NOLOAD dlopen took.
      dlclose(ext);
    });
  }
}

TEST_F(Library, ForwardMessageRescansOnlyForItsMessages) {
  fs::path a = WriteLibrary(Path("A.SLL"), LocaleSource("aa_AA"));
  fs::path b = WriteLibrary(Path("B.SLL"), LocaleSource("bb_BB"));
  SetValue(reg::Hive::CurrentUser, "LOCALE_LIB1", a.string());
  InFreshProcess([&](Api& api) {
    auto forward = SLW_API(api, SL_ForwardMessage);
    // Before init the message is refused with 0x0105, as the other calls are.
    CHECK_EQ_CHILD(forward(0x1A, 0, 0), 0x0105);
    CHECK_EQ_CHILD(SLW_API(api, _SL_InitClient)(1, 1, 1), 0);
    // Written from the child after init, so the library sees B only if a forwarded message makes
    // it read the registry again.
    SetValue(reg::Hive::LocalMachine, "LOCALE_LIB1", b.string());
    // The same message with 0x0007 leaves the list alone; only 0x8000 makes it rescan.
    CHECK_EQ_CHILD(forward(0x219, 0x0007, 0), 0);  // another device event: nothing
    CHECK_CHILD(LibraryPath(api, 2) == "-");
    CHECK_EQ_CHILD(forward(0x219, 0x8000, 0), 0);
    CHECK_CHILD(LibraryPath(api, 2) == b.string());
    // A library whose file went away is no longer reported (but the first).
    fs::remove(b);
    // Message 0x1A also rescans: B's file is gone so index 2 is empty, while A stays at index 1.
    CHECK_EQ_CHILD(forward(0x1A, 0, 0), 0);
    CHECK_CHILD(LibraryPath(api, 2) == "-");
    CHECK_CHILD(LibraryPath(api, 1) == a.string());
    CHECK_EQ_CHILD(SLW_API(api, SL_Exit)(), 0);
  });
}

}  // namespace
