// The files on disk: what other dBASE tools write opens here, what we
// write has their layout, and damaged files are refused with a code.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "table.h"

namespace engine_test {
namespace {

class TableFormatTest : public EngineTest {};

TEST_F(TableFormatTest, OpensDbase3TableWrittenByAnotherTool) {
  DbfBytes t;
  t.version = 0x03;
  t.languageDriver = 0x01;
  t.fields = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}, {"PRICE", 'N', 8, 2},
              {"BOUGHT", 'D', 8, 0}, {"OK", 'L', 1, 0}};
  t.records = {"Lamp         3   12.50 19940203T", "*Gone        1    1.00 19900101F",
               "Chair      -12    0.99         ?"};
  Write("OLD.DBF", t.Build());

  OrbCursor c = Open("old");  // the name without ".DBF", any case
  OrbTableInfo info{};
  ASSERT_EQ(EngineGetTableInfo(c, &info), ORB_OK);
  EXPECT_EQ(info.languageDriver, 0x01);  // kept as found
  EXPECT_EQ(info.physicalCount, 3u);
  // The file holds every record its header counts, so nothing is trimmed. Compare
  // HeaderCountBeyondTheFileIsTrimmedAndReported, where two records are missing.
  EXPECT_EQ(info.recordsTrimmed, 0u);
  uint16_t n = 0;
  // Field lookup ignores letter case ("price" finds PRICE), and fields are numbered from 1.
  ASSERT_EQ(EngineFieldNumber(c, "price", &n), ORB_OK);
  EXPECT_EQ(n, 3);

  EXPECT_EQ(Scan(c), (std::vector<uint32_t>{1, 3}));  // the deleted record stays hidden
  std::vector<uint8_t> rec = Buffer(c);
  ASSERT_EQ(EngineGetFirstRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr), ORB_OK);
  EXPECT_EQ(Text(c, 1, rec.data()), "Lamp");  // right-trimmed
  EXPECT_EQ(Number(c, 2, rec.data()), 3.0);
  EXPECT_EQ(Number(c, 3, rec.data()), 12.5);
  // blank starts at -1 so the checks can tell whether EngineGetField wrote it.
  int32_t day = 0, blank = -1;
  ASSERT_EQ(EngineGetField(c, 4, rec.data(), &day, sizeof day, &blank), ORB_OK);
  int32_t y, m, d;
  ASSERT_EQ(EngineDecodeDate(day, &y, &m, &d), ORB_OK);
  // Packs the decoded date as YYYYMMDD: 1994*10000 + 2*100 + 3 = 19940203.
  EXPECT_EQ(y * 10000 + m * 100 + d, 19940203);
  // The logical field is read into an int16_t, and 'T' comes back as 1.
  int16_t yes = 0;
  ASSERT_EQ(EngineGetField(c, 5, rec.data(), &yes, sizeof yes, &blank), ORB_OK);
  EXPECT_EQ(yes, 1);

  // The next record after 1 is 3, because the deleted record 2 is skipped.
  ASSERT_EQ(EngineGetNextRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr), ORB_OK);
  EXPECT_EQ(Number(c, 2, rec.data()), -12.0);
  ASSERT_EQ(EngineGetField(c, 4, rec.data(), &day, sizeof day, &blank), ORB_OK);
  EXPECT_EQ(blank, 1);
  ASSERT_EQ(EngineGetField(c, 5, rec.data(), &yes, sizeof yes, &blank), ORB_OK);
  EXPECT_EQ(blank, 1);  // "?" is an unknown logical
}

// Number texts as other tools leave them read as the C library's strtod
// reads them, to the last bit: the plain ones through our own decoder, the
// rest (exponents, long digit runs, stray text) as before.
TEST_F(TableFormatTest, NumberTextsReadAsTheCLibraryReadsThem) {
  const char* texts[] = {"12.50",  "-0.00",   "0.1",     "  -7",    "+5",   "5.",       ".5",
                         "0.3",    "1.7",     "99999999999999.9",   "123456789012345",
                         "1234567890123456789", "-98765.4321",      "1e3",  "1.2.3",    "12abc",
                         "-",      ".",       "1,25",    "0.000000000000001", "9007199254740993",
                         "1 2",    "12  ",    "- 3",     "123456789012",      "1234",  "*****",   "1.5e"};
  DbfBytes t;
  t.fields = {{"N", 'N', 20, 0}};
  // Right-aligns each text in the 20-byte field, as other tools pad numbers. For example, "+5"
  // becomes 18 blanks and then "+5".
  for (const char* text : texts) {
    std::string field(20, ' ');
    field.replace(20 - std::strlen(text), std::strlen(text), text);
    t.records.push_back(field);
  }
  Write("NUMS.DBF", t.Build());
  OrbCursor c = Open("NUMS");
  std::vector<uint8_t> rec = Buffer(c);
  ASSERT_EQ(EngineSetToBegin(c), ORB_OK);
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ASSERT_EQ(EngineGetNextRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr), ORB_OK);
    // The expected value drops every blank and turns a comma into a point before strtod reads it.
    // So "1 2" expects 12, "- 3" expects -3 and "1,25" expects 1.25. strtod stops at the first
    // unusable character, so "12abc" expects 12 and "1.2.3" expects 1.2.
    std::string plain;
    for (const char* p = text; *p != 0; ++p) {
      if (*p != ' ') plain += *p == ',' ? '.' : *p;
    }
    char* end = nullptr;
    double want = std::strtod(plain.c_str(), &end);
    // strtod consumed nothing, as for "-", "." or "*****". The field must then report blank with
    // the value 0.
    const bool wantBlank = end == plain.c_str();
    if (wantBlank) want = 0;
    double got = -1;
    int32_t blank = -1;
    ASSERT_EQ(EngineGetField(c, 1, rec.data(), &got, sizeof got, &blank), ORB_OK);
    EXPECT_EQ(blank, wantBlank ? 1 : 0);
    // Compares the bits, not the values, so "-0.00" must come back as -0.0 and not +0.0. Every
    // last-bit rounding difference from strtod also fails here.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " != " << want;
  }
}

// Character fields read as their bytes less the trailing blanks and NULs,
// cut at an embedded NUL, whatever their width (the reader takes sixteen
// bytes at a time and may write a short text as one wide store): fields
// on either side of the vector widths, the last one ending the record, and
// value buffers of the width, of a vector and larger, none written past.
TEST_F(TableFormatTest, TextFieldsReadAsTheirBytesTrimmedAndCutAtANul) {
  // The widths sit on each side of 16 and 32 (15/16/17, 31/32/33). There are two wider ones, and
  // the last field, F11 (width 20), ends the 318-byte field area.
  const uint8_t widths[] = {1, 3, 15, 16, 17, 31, 32, 33, 110, 40, 20};
  const std::string nul(1, '\0');
  // Each case's bytes for a field of `width` (cut or padded with blanks).
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"blank", ""},
      {"short", "ab"},
      {"leading blanks", "  ab"},
      {"trailing NULs", "abc" + std::string(200, '\0')},
      {"an embedded NUL", "ab" + nul + "cd"},
      {"blanks before a NUL", "ab  " + nul + "cd"},
      {"NULs only", std::string(200, '\0')},
      {"NUL first", nul + "abc"},
      {"bytes above 127", "\xe9t\xe9 \xff"},
      {"15 letters", std::string(15, 'y')},
      {"16 letters", std::string(16, 'y')},
      {"17 letters", std::string(17, 'y')},
      {"31 letters", std::string(31, 'y')},
      {"32 letters", std::string(32, 'y')},
      {"33 letters", std::string(33, 'y')},
      {"full", std::string(200, 'z')},
      {"blanks inside", "a b   c" + std::string(20, ' ') + "d"},
  };
  // Cuts the case's text to the field width, or pads it with blanks. For example, "ab" at width 3
  // gives "ab ".
  auto bytesOf = [](const std::string& text, size_t width) {
    std::string b = text.substr(0, std::min(text.size(), width));
    b.resize(width, ' ');
    return b;
  };
  DbfBytes t;
  for (size_t i = 0; i < std::size(widths); ++i) t.fields.push_back({"F" + std::to_string(i + 1), 'C', widths[i], 0});
  for (const auto& [name, text] : cases) {
    std::string record;
    for (uint8_t w : widths) record += bytesOf(text, w);
    t.records.push_back(record);
  }
  Write("TEXTS.DBF", t.Build());
  OrbCursor c = Open("TEXTS");
  std::vector<uint8_t> rec = Buffer(c);  // the record's size exactly
  ASSERT_EQ(EngineSetToBegin(c), ORB_OK);
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    ASSERT_EQ(EngineGetNextRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr), ORB_OK);
    for (size_t i = 0; i < std::size(widths); ++i) {
      SCOPED_TRACE("width " + std::to_string(widths[i]));
      std::string want = bytesOf(text, widths[i]);
      // Strips trailing blanks and NULs first. On an all-blank field, find_last_not_of returns
      // npos, and npos + 1 wraps to 0, so everything is erased.
      want.erase(want.find_last_not_of(std::string(" ") + nul) + 1);
      // Cuts at the first NUL only after the trailing trim. So "ab  \0cd" at width 16 expects "ab
      // ", keeping the blanks before the NUL.
      want = want.substr(0, want.find('\0'));
      for (uint32_t size : {static_cast<uint32_t>(widths[i] + 1), 32u, 256u}) {
        if (size < widths[i] + 1u) continue;
        // Sixteen marker bytes beyond the declared size show any store that runs past it.
        std::vector<char> value(size + 16, '\x5a');
        int32_t blank = -1;
        ASSERT_EQ(EngineGetField(c, static_cast<uint16_t>(i + 1), rec.data(), value.data(), size, &blank), ORB_OK);
        // The value is read as a C string, so the engine must write a terminating NUL within size.
        EXPECT_EQ(std::string(value.data()), want) << "buffer of " << size;
        EXPECT_EQ(blank, want.empty() ? 1 : 0);
        EXPECT_EQ(std::string(value.begin() + size, value.end()), std::string(16, '\x5a')) << "written past " << size;
      }
    }
  }
}

// Date fields read their eight bytes YYYYMMDD: a date when all are digits
// and the date exists, else blank (blanks, NULs, other text, a day the
// calendar has not, a short or odd digit).
TEST_F(TableFormatTest, DateTextsReadAsDaysOrBlank) {
  struct Case {
    const char* bytes;  // eight of them
    int32_t date;       // YYYYMMDD, 0 for blank
  };
  // The checks cover year 1 ("00010101" packs to 10101), a leap day in 2000 against 1900 and a
  // month or day of 0 or past its end. They also cover '/' and ':', the characters on either side
  // of the ASCII digits, so each must be refused rather than read as a digit.
  const Case cases[] = {{"19940203", 19940203}, {"00010101", 10101},    {"99991231", 99991231}, {"20000229", 20000229},
                        {"19000229", 0},        {"19991301", 0},        {"19990100", 0},        {"00000101", 0},
                        {"        ", 0},        {"1999 1 1", 0},        {" 1999010", 0},        {"1999010/", 0},
                        {"1999010:", 0},        {"abcdefgh", 0},        {"19990132", 0},        {"20231130", 20231130}};
  DbfBytes t;
  t.fields = {{"D", 'D', 8, 0}};
  for (const Case& k : cases) t.records.push_back(k.bytes);
  t.records.push_back(std::string(8, '\0'));
  Write("DATES.DBF", t.Build());
  OrbCursor c = Open("DATES");
  std::vector<uint8_t> rec = Buffer(c);
  ASSERT_EQ(EngineSetToBegin(c), ORB_OK);
  auto next = [&](const std::string& what, int32_t want) {
    SCOPED_TRACE(what);
    ASSERT_EQ(EngineGetNextRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr), ORB_OK);
    int32_t day = -1, blank = -1;
    ASSERT_EQ(EngineGetField(c, 1, rec.data(), &day, sizeof day, &blank), ORB_OK);
    EXPECT_EQ(blank, want == 0 ? 1 : 0);
    int32_t wantDay = 0;
    if (want != 0) {
      // Splits YYYYMMDD into its parts, for example 20231130 into 2023, 11 and 30, and gets the
      // engine's day number for comparison.
      ASSERT_EQ(EngineEncodeDate(want / 10000, want / 100 % 100, want % 100, &wantDay), ORB_OK);
    }
    EXPECT_EQ(day, wantDay);
  };
  for (const Case& k : cases) next(k.bytes, k.date);
  next("NULs", 0);
}

TEST_F(TableFormatTest, ReadsMemosOfDbase4AndDbase3Files) {
  struct Case {
    const char* name;
    uint8_t version;
    bool dbase4;
  };
  // The same scenario runs once with the memo builder for the dbase4 case and once with the other
  // builder, each with its own version byte.
  for (const Case& k : {Case{"IVMEMO", 0x8B, true}, Case{"IIIMEMO", 0x83, false}}) {
    SCOPED_TRACE(k.name);
    std::vector<uint32_t> blocks;
    std::string longText(1500, 'x');
    longText += "end";
    // blocks receives the block number each memo was placed at, in order.
    std::string memo = k.dbase4 ? Dbase4Memo({"Bought in Leeds", longText}, &blocks)
                                : Dbase3Memo({"Bought in Leeds", longText}, &blocks);
    DbfBytes t;
    t.version = k.version;
    t.fields = {{"ITEM", 'C', 8, 0}, {"NOTES", 'M', 10, 0}};
    char b1[11], b2[11];
    // Each block number goes right-aligned into the 10-byte memo field.
    std::snprintf(b1, sizeof b1, "%10u", blocks[0]);
    std::snprintf(b2, sizeof b2, "%10u", blocks[1]);
    t.records = {std::string("Radio   ") + b1, std::string("Clock   ") + b2, "Empty"};
    Write(std::string(k.name) + ".DBF", t.Build());
    Write(std::string(k.name) + ".dbt", memo);  // companions are found whatever their case

    OrbCursor c = Open(k.name, ORB_OPEN_READ_ONLY);
    std::vector<uint8_t> rec = Buffer(c);
    std::vector<std::string> seen;
    EngineSetToBegin(c);
    while (EngineGetNextRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr) == ORB_OK) {
      ASSERT_EQ(EngineOpenBlob(c, rec.data(), 2, ORB_BLOB_READ_ONLY), ORB_OK);
      std::string text;
      uint8_t chunk[1000];
      uint32_t got = 0;
      OrbResult r;
      // Read in chunks as the memo stream does: the last one ends the memo.
      while ((r = EngineGetBlob(c, rec.data(), 2, static_cast<uint32_t>(text.size()), sizeof chunk, chunk, &got)) ==
             ORB_OK) {
        text.append(reinterpret_cast<char*>(chunk), got);
      }
      EXPECT_EQ(r, ORB_ERR_BLOB_END);
      // The final chunk arrives together with ORB_ERR_BLOB_END, and its bytes are still in got.
      // Without this append, the tail would be lost: the 1503-byte memo gives 1000 bytes with OK,
      // then 503 bytes with BLOB_END.
      text.append(reinterpret_cast<char*>(chunk), got);
      seen.push_back(text);
      EXPECT_EQ(EngineFreeBlob(c, rec.data(), 2), ORB_OK);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Bought in Leeds", longText, ""}));
    EngineCloseCursor(c);
    open_.clear();

    // A memo written here goes in the file's own style and reads back,
    // the other memos untouched.
    c = Open(k.name, ORB_OPEN_SHARED);
    // Record 3 is the one whose memo was empty.
    ASSERT_EQ(EngineSetToRecordNo(c, 3), ORB_OK);
    ASSERT_EQ(EngineGetRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr), ORB_OK);
    ASSERT_EQ(EngineOpenBlob(c, rec.data(), 2, ORB_BLOB_READ_WRITE), ORB_OK);
    ASSERT_EQ(EnginePutBlob(c, rec.data(), 2, 0, 5, reinterpret_cast<const uint8_t*>("added")), ORB_OK);
    // Writes the record back after the blob is filled, so the updated memo field reaches the
    // table.
    ASSERT_EQ(EngineModifyRecord(c, rec.data(), static_cast<uint32_t>(rec.size())), ORB_OK);
    EngineFreeBlob(c, rec.data(), 2);
    std::vector<std::string> after;
    EngineSetToBegin(c);
    while (EngineGetNextRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr) == ORB_OK) {
      uint32_t size = 0;
      // This pass reads each memo whole in one call sized by EngineGetBlobSize, instead of in
      // chunks.
      ASSERT_EQ(EngineGetBlobSize(c, rec.data(), 2, &size), ORB_OK);
      std::string text(size, '\0');
      uint32_t got = 0;
      EngineGetBlob(c, rec.data(), 2, 0, size, reinterpret_cast<uint8_t*>(text.data()), &got);
      after.push_back(text);
    }
    EXPECT_EQ(after, (std::vector<std::string>{"Bought in Leeds", longText, "added"}));
  }
}

TEST_F(TableFormatTest, CreatedTableHasTheDbaseLayout) {
  std::vector<OrbFieldDesc> fields = InventoryFields();
  MakeTable("MASTER", fields);
  OrbCursor c = Open("MASTER.DBF");
  std::vector<uint8_t> rec = Buffer(c);
  ASSERT_EQ(EnginePutField(c, 1, rec.data(), "Television"), ORB_OK);
  double cost = 249.5;
  ASSERT_EQ(EnginePutField(c, 11, rec.data(), &cost), ORB_OK);
  ASSERT_EQ(EngineInsertRecord(c, rec.data(), static_cast<uint32_t>(rec.size())), ORB_OK);
  ASSERT_EQ(EngineCloseCursor(c), ORB_OK);
  open_.clear();

  const std::string f = Read("MASTER.DBF");
  // 32 bytes of file header, one 32-byte descriptor for each of the 22 fields, and one terminator
  // byte, giving 737 in all.
  const size_t headerLength = 32 + 32 * 22 + 1;
  // The deletion flag plus the 22 field widths gives 647 bytes.
  const size_t recordLength = 1 + 40 + 20 + 20 + 20 + 30 + 110 + 40 + 60 + 11 + 8 + 12 + 20 + 12 + 3 + 8 + 30 +
                              30 + 12 + 40 * 4;
  ASSERT_EQ(f.size(), headerLength + recordLength + 1);
  EXPECT_EQ(static_cast<uint8_t>(f[0]), 0x03);
  EXPECT_EQ(static_cast<uint8_t>(f[4]), 1);  // count
  // The header length is a 16-bit little-endian value at bytes 8 and 9. The record length follows
  // at bytes 10 and 11.
  EXPECT_EQ(static_cast<uint8_t>(f[8]) | static_cast<uint8_t>(f[9]) << 8, static_cast<int>(headerLength));
  EXPECT_EQ(static_cast<uint8_t>(f[10]) | static_cast<uint8_t>(f[11]) << 8, static_cast<int>(recordLength));
  // Byte 28 is the flag that ProductionIndexFlagWithoutMdxIsRefusedUnlessCleared sets. A new table
  // leaves it 0.
  EXPECT_EQ(static_cast<uint8_t>(f[28]), 0);
  EXPECT_EQ(static_cast<uint8_t>(f[29]), ORB_LDID_ANSI_1252);
  EXPECT_EQ(f.substr(32, 11), std::string("ITEM\0\0\0\0\0\0\0", 11));  // upper case, zero-padded
  // Field 11's descriptor starts at 32 + 32*10. Its type byte is at offset 11, its width at 16 and
  // its decimals at 17.
  EXPECT_EQ(f[32 + 32 * 10 + 11], 'N');                                   // Cost
  EXPECT_EQ(f[32 + 32 * 10 + 16], 12);
  EXPECT_EQ(f[32 + 32 * 10 + 17], 2);
  EXPECT_EQ(static_cast<uint8_t>(f[headerLength - 1]), 0x0D);
  // A live record's deletion flag is a blank.
  EXPECT_EQ(f[headerLength], ' ');
  EXPECT_EQ(f.substr(headerLength + 1, 12), "Television  ");
  // Skips the deletion flag and the ten fields before field 11.
  size_t costAt = headerLength + 1 + 40 + 20 + 20 + 20 + 30 + 110 + 40 + 60 + 11 + 8;
  // 249.5 is written right-aligned in 12 bytes with the 2 declared decimals.
  EXPECT_EQ(f.substr(costAt, 12), "      249.50");
  EXPECT_EQ(static_cast<uint8_t>(f.back()), 0x1A);
}

// Definitions other dBASE tools could not open are refused, and no file is
// written for them.
TEST_F(TableFormatTest, FieldDefinitionsADbaseTableCannotHoldAreRefused) {
  struct Case {
    const char* what;
    OrbFieldDesc field;
    OrbResult code;
  };
  const Case cases[] = {
      {"a plain name", Field("ITEM_2", 'C', 10), ORB_OK},
      {"a name starting with a digit", Field("2ND", 'C', 10), ORB_ERR_INVALID_FIELD_DEF},
      {"a name starting with _", Field("_ITEM", 'C', 10), ORB_ERR_INVALID_FIELD_DEF},
      {"a blank in the name", Field("MY ITEM", 'C', 10), ORB_ERR_INVALID_FIELD_DEF},
      {"text wider than 254", Field("ITEM", 'C', 255), ORB_ERR_INVALID_FIELD_DEF},
      {"a number wider than 20", Field("COST", 'N', 21), ORB_ERR_INVALID_FIELD_DEF},
      {"decimals without room for the point", Field("COST", 'N', 5, 4), ORB_ERR_INVALID_FIELD_DEF},
      {"an unknown type", Field("PIC", 'G', 10), ORB_ERR_INVALID_FIELD_DEF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Removes the previous case's file, so the exists check reflects only this case.
    std::filesystem::remove(Dir() / "DEFS.DBF");
    EXPECT_EQ(EngineCreateTable(db_, "DEFS", 1, &k.field, 0), k.code);
    EXPECT_EQ(std::filesystem::exists(Dir() / "DEFS.DBF"), k.code == ORB_OK);
  }
}

// base is 32 header bytes, 2 descriptors and a terminator (97 bytes), then one 16-byte record. The
// offsets below aim at those parts: 9 is the high byte of the header length, 10 the low byte of
// the record length, 32+11 the first field's type, 32+32+16 the second field's width and 32+64 the
// terminator.
TEST_F(TableFormatTest, DamagedOrForeignFilesAreRefusedWithTheirCode) {
  DbfBytes good;
  good.fields = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}};
  good.records = {"Lamp         3"};
  const std::string base = good.Build();
  auto with = [&](size_t at, char byte) {
    std::string s = base;
    s[at] = byte;
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    OrbResult code;
  };
  // A file too short for the 32-byte header, or with a wrong first byte, is not dBASE. A full
  // header whose field list or lengths do not fit is corrupt.
  const Case cases[] = {
      {"empty file", "", ORB_ERR_NOT_DBASE},
      {"header cut short", base.substr(0, 20), ORB_ERR_NOT_DBASE},
      {"field list cut", base.substr(0, 50), ORB_ERR_CORRUPT},
      {"version byte 0x30", with(0, '\x30'), ORB_ERR_NOT_DBASE},
      {"text file", std::string("Item,Brand\r\nLamp,Acme\r\n") + std::string(80, ' '), ORB_ERR_NOT_DBASE},
      {"header length past the end", with(9, '\x7F'), ORB_ERR_CORRUPT},
      {"record length shorter than fields", with(10, '\x05'), ORB_ERR_CORRUPT},
      {"unknown field type", with(32 + 11, 'X'), ORB_ERR_CORRUPT},
      {"fields longer than the record", with(32 + 32 + 16, '\x06'), ORB_ERR_CORRUPT},
      {"encrypted", with(15, '\x01'), ORB_ERR_NOT_SUPPORTED},
      {"field with no name", with(32, '\0'), ORB_ERR_CORRUPT},
      {"missing terminator", with(32 + 64, 'Z'), ORB_ERR_CORRUPT},
  };
  int i = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case writes its own file name.
    std::string name = "BAD" + std::to_string(i++);
    Write(name + ".DBF", k.bytes);
    OrbCursor c = 0;
    OrbResult r = EngineOpenTable(db_, name.c_str(), ORB_OPEN_SHARED, &c);
    EXPECT_EQ(r, k.code) << EngineErrorText(r);
    if (r == ORB_OK) {
      // Accepted damage must still scan safely.
      Scan(c);
      EngineCloseCursor(c);
    } else {
      // A refused open leaves the cursor handle 0 and leaves error detail text to read back.
      EXPECT_EQ(c, 0u);
      char detail[300];
      EXPECT_EQ(EngineGetErrorContext(detail, sizeof detail), ORB_OK);
      EXPECT_NE(std::string(detail), "");
    }
  }
}

TEST_F(TableFormatTest, AnyByteOfHeaderAndFirstRecordsDamagedIsSafe) {
  std::vector<OrbFieldDesc> fields = {Field("NAME", 'C', 6), Field("QTY", 'N', 5), Field("WHEN", 'D', 8),
                                      Field("OK", 'L', 1), Field("NOTES", 'M', 10)};
  MakeTable("GOOD", fields);
  OrbCursor c = Open("GOOD");
  std::vector<uint8_t> rec = Buffer(c);
  // Three records, each with a name and a 4-byte memo, give every header and memo-pointer byte a
  // real value to damage.
  for (int i = 0; i < 3; ++i) {
    EngineInitRecord(c, rec.data(), static_cast<uint32_t>(rec.size()));
    EnginePutField(c, 1, rec.data(), "thing");
    EngineOpenBlob(c, rec.data(), 5, ORB_BLOB_READ_WRITE);
    EnginePutBlob(c, rec.data(), 5, 0, 4, reinterpret_cast<const uint8_t*>("memo"));
    ASSERT_EQ(EngineInsertRecord(c, rec.data(), static_cast<uint32_t>(rec.size())), ORB_OK);
    EngineFreeBlob(c, rec.data(), 5);
  }
  EngineCloseCursor(c);
  open_.clear();
  const std::string good = Read("GOOD.DBF");
  const std::string memo = Read("GOOD.DBT");
  // The memo file is copied once, and every damaged table opens beside that same copy.
  Write("HURT.DBT", memo);
  // Each byte of the table file is set in turn to 0x00, 0xFF and '9', three opens per byte.
  for (size_t at = 0; at < good.size(); ++at) {
    for (char value : {'\x00', '\xFF', '9'}) {
      std::string bytes = good;
      bytes[at] = value;
      Write("HURT.DBF", bytes);
      OrbCursor h = 0;
      OrbResult r = EngineOpenTable(db_, "HURT", ORB_OPEN_READ_ONLY, &h);
      if (r != ORB_OK) {
        // Every refusal must map to a known error text.
        EXPECT_STRNE(EngineErrorText(r), "Unknown engine error") << "byte " << at;
        continue;
      }
      // Whatever opened reads to its end without harm.
      std::vector<uint8_t> buf = Buffer(h);
      EngineSetToBegin(h);
      int guard = 0;
      // guard counts successful reads and stops the loop at 10. Only three records were written,
      // so reaching 10 means a damaged header let the scan run on.
      while (EngineGetNextRecord(h, buf.data(), static_cast<uint32_t>(buf.size()), nullptr) == ORB_OK && ++guard < 10) {
        uint32_t size = 0;
        // The result is ignored; only the call's completing matters.
        EngineGetBlobSize(h, buf.data(), 5, &size);
      }
      EXPECT_LT(guard, 10) << "byte " << at;
      EngineCloseCursor(h);
    }
  }
}

TEST_F(TableFormatTest, HeaderCountBeyondTheFileIsTrimmedAndReported) {
  DbfBytes t;
  t.fields = {{"NAME", 'C', 10, 0}};
  t.records = {"one", "two", "three"};
  t.countOverride = 5;  // an interrupted write by another tool
  std::string bytes = t.Build();
  // Drops the last byte and appends three bytes, less than one 11-byte record.
  bytes.pop_back();              // no 0x1A either
  bytes += "hal";                // and a piece of a fourth record
  Write("CUT.DBF", bytes);

  OrbCursor c = Open("CUT");
  OrbTableInfo info{};
  ASSERT_EQ(EngineGetTableInfo(c, &info), ORB_OK);
  EXPECT_EQ(info.physicalCount, 3u);
  // The header claimed 5 records and 3 are whole, so 2 are reported as trimmed.
  EXPECT_EQ(info.recordsTrimmed, 2u);
  EXPECT_EQ(Scan(c), (std::vector<uint32_t>{1, 2, 3}));

  // The next append lands after the whole records and corrects the count.
  std::vector<uint8_t> rec = Buffer(c);
  EnginePutField(c, 1, rec.data(), "four");
  ASSERT_EQ(EngineInsertRecord(c, rec.data(), static_cast<uint32_t>(rec.size())), ORB_OK);
  EngineCloseCursor(c);
  open_.clear();
  const std::string f = Read("CUT.DBF");
  EXPECT_EQ(static_cast<uint8_t>(f[4]), 4);
  // The last 12 bytes are the new 11-byte record (a blank flag and "four" padded to 10) plus 0x1A.
  // The "hal" fragment is overwritten.
  EXPECT_EQ(f.substr(f.size() - 12), " four      \x1A");
}

TEST_F(TableFormatTest, RecordsBeyondTheCountAreNeverShown) {
  DbfBytes t;
  t.fields = {{"NAME", 'C', 10, 0}};
  t.records = {"one", "two", "half-done"};
  t.countOverride = 2;  // appended, then cut off before the count was written
  Write("APP.DBF", t.Build());
  OrbCursor c = Open("APP");
  EXPECT_EQ(Scan(c), (std::vector<uint32_t>{1, 2}));
  // The next append takes the uncounted slot and leaves nothing after it.
  std::vector<uint8_t> rec = Buffer(c);
  EnginePutField(c, 1, rec.data(), "new");
  ASSERT_EQ(EngineInsertRecord(c, rec.data(), static_cast<uint32_t>(rec.size())), ORB_OK);
  const std::string f = Read("APP.DBF");
  // 32 header + 32 descriptor + 1 terminator + 3 records of 11 + 1 end byte = 100. The new record
  // took the third slot instead of growing the file.
  EXPECT_EQ(f.size(), 32u + 32 + 1 + 3 * 11 + 1);
  EXPECT_EQ(f.substr(f.size() - 12), " new       \x1A");
}

TEST_F(TableFormatTest, ProductionIndexFlagWithoutMdxIsRefusedUnlessCleared) {
  DbfBytes t;
  t.fields = {{"NAME", 'C', 10, 0}};
  t.records = {"one"};
  t.productionFlag = 1;
  Write("FLAG.DBF", t.Build());
  OrbCursor c = 0;
  // The flag in byte 28 is set and no .MDX exists, so the open is refused.
  EXPECT_EQ(EngineOpenTable(db_, "FLAG", ORB_OPEN_SHARED, &c), ORB_ERR_INDEX_MISSING);

  // A hook may let the table open in natural order instead.
  orb::SetMissingIndexHook([](orb::Table&) -> OrbResult { return ORB_OK; });
  EXPECT_EQ(EngineOpenTable(db_, "FLAG", ORB_OPEN_SHARED, &c), ORB_OK);
  EngineCloseCursor(c);
  // Clears the hook so later opens and tests see the default refusal again.
  orb::SetMissingIndexHook(nullptr);

  // With byte 28 = 0 a stray .MDX is ignored.
  t.productionFlag = 0;
  Write("FLAG.DBF", t.Build());
  Write("FLAG.MDX", "not an index");
  EXPECT_EQ(EngineOpenTable(db_, "FLAG", ORB_OPEN_SHARED, &c), ORB_OK);
  EngineCloseCursor(c);
}

TEST_F(TableFormatTest, IndexModuleKeepsTheHeaderFlags) {
  MakeTable("FLAGS", {Field("A", 'C', 4), Field("B", 'N', 5)});
  std::shared_ptr<orb::Table> t;
  ASSERT_EQ(orb::Table::Acquire(Dir() / "FLAGS.DBF", ORB_OPEN_EXCLUSIVE, &t), ORB_OK);
  ASSERT_EQ(t->SetFieldIndexFlag(2, true), ORB_OK);
  ASSERT_EQ(t->SetProductionFlag(true), ORB_OK);
  EXPECT_TRUE(t->FieldIndexFlag(2));
  EXPECT_FALSE(t->FieldIndexFlag(1));
  // The table has only two fields.
  EXPECT_EQ(t->SetFieldIndexFlag(3, true), ORB_ERR_NO_SUCH_FIELD);
  t->Release(ORB_OPEN_EXCLUSIVE);
  t.reset();
  const std::string f = Read("FLAGS.DBF");
  EXPECT_EQ(f[28], 1);
  // Byte 31 of field 2's descriptor (starting at 32+32) holds its flag. Field 1's byte stays 0.
  EXPECT_EQ(f[32 + 32 + 31], 1);
  EXPECT_EQ(f[32 + 31], 0);
}

TEST_F(TableFormatTest, MissingMemoFileIsRefused) {
  DbfBytes t;
  t.version = 0x8B;
  t.fields = {{"NOTES", 'M', 10, 0}};
  t.records = {"         1"};
  Write("NOMEMO.DBF", t.Build());
  OrbCursor c = 0;
  // The table's memo field needs a .DBT, and none is written, so the open itself is refused.
  EXPECT_EQ(EngineOpenTable(db_, "NOMEMO", ORB_OPEN_SHARED, &c), ORB_ERR_MEMO_MISSING);
}

TEST_F(TableFormatTest, DamagedMemoBlocksAreReportedNotFollowed) {
  std::vector<uint32_t> blocks;
  std::string memo = Dbase4Memo({"fine"}, &blocks);
  DbfBytes t;
  t.version = 0x8B;
  t.fields = {{"NOTES", 'M', 10, 0}};
  t.records = {"         1", "       900"};  // the second points past the file
  Write("DMG.DBF", t.Build());
  // The record's block 1 starts at byte 512 of the memo built here. Its bytes 4 and 5 are raised
  // to 0xFF.
  memo[512 + 4] = '\xFF';  // length beyond the file
  memo[512 + 5] = '\xFF';
  Write("DMG.DBT", memo);
  OrbCursor c = Open("DMG");
  std::vector<uint8_t> rec = Buffer(c);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(EngineGetNextRecord(c, rec.data(), static_cast<uint32_t>(rec.size()), nullptr), ORB_OK);
    uint32_t size = 0;
    // Both records, one with a bad length and one with a block past the file, report MEMO_CORRUPT
    // instead of reading.
    EXPECT_EQ(EngineGetBlobSize(c, rec.data(), 1, &size), ORB_ERR_MEMO_CORRUPT);
  }
}

}  // namespace
}  // namespace engine_test
