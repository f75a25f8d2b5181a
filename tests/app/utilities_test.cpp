/*
 * Tests keldro's utility routines: number formatting in US and Windows intl forms, intl settings
 * read from WIN.INI text, blank trimming and padding, screen scale choice with MulDiv rounding,
 * saving and restoring form dimensions, block copying, date display formats and pick lists.
 * MemorySource and MemorySink stand in for real streams so that CopyBlocks meets chosen read
 * errors and short writes. File tests work under a TempRoot scratch folder. Tests that expect a
 * message install a ScriptedUi, which records the message texts and captions.
 */
#include "core/utilities.h"

#include <sys/resource.h>

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/profile.h"
#include "platform/ui.h"
#include "temp_root.h"

using testing_support::TempRoot;

namespace keldro {
namespace {

TEST(NumberFormat, UsForm) {
  // A width of 0 means no padding, and a width narrower than the text never truncates it (1234567
  // at width 3 stays whole). -0.001 at two decimals shows no minus sign.
  struct Case { double value; int width; int decimals; const char* expected; } cases[] = {
      {1234567, 0, 0, "1,234,567"},     {1234567.891, 0, 2, "1,234,567.89"}, {-123456, 0, 0, "-123,456"},
      {999, 0, 0, "999"},               {1000, 0, 0, "1,000"},              {-999999, 0, 0, "-999,999"},
      {-999, 0, 0, "-999"},             {0, 0, 2, "0.00"},                  {12.5, 8, 2, "   12.50"},
      {1234567, 3, 0, "1,234,567"},     {-1234.5, 0, 1, "-1,234.5"},        {-0.001, 0, 2, "0.00"},
      {123456.789, 12, 3, " 123,456.789"},
      // Rounded as the binary value lies: 2.675 is 2.67499..., 0.125 a tie
      // to even; a huge figure in full; a tiny negative shows no sign.
      {2.675, 0, 2, "2.67"},            {0.125, 0, 2, "0.12"},              {0.375, 0, 2, "0.38"},
      {1e20, 0, 0, "100,000,000,000,000,000,000"},                          {-0.0, 0, 2, "0.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals), c.expected) << c.value << " " << c.decimals;
  // Pads on the left to width 9 and adds no thousands separators.
  EXPECT_EQ(FloatToPaddedStr(1234.5, 9, 2), "  1234.50");
  EXPECT_EQ(FloatToPaddedStr(1234.5, 1, 0), "1234");  // printf rounds half to even on the binary value
}

TEST(NumberFormat, WindowsForms) {
  // Fields in the order decimal, thousand, digits, currency digits, as the WIN.INI cases below
  // show.
  IntlSettings european{',', '.', 2, 3};
  // Format 2 uses the settings' separators, while format 1 keeps the comma and point of the US
  // form.
  struct Case { double value; int decimals; int format; const char* expected; } cases[] = {
      {1234.5, 2, 2, "1.234,50"}, {-123456, 0, 2, "-123.456"}, {1234.5, 2, 1, "1,234.50"},
      {1234567.25, 2, 2, "1.234.567,25"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumberIntl(c.value, 0, c.decimals, c.format, european), c.expected) << c.value;
  EXPECT_EQ(FormatCurrencyIntl(1234.5, 0, 2, european), "1.234,500");  // iCurrDigits
  // Format 1 ignores the European settings, so 1234.5 appears as 1,234.50 padded on the left to
  // ten characters.
  EXPECT_EQ(FormatCurrencyIntl(1234.5, 10, 1, european), "  1,234.50");
}

TEST(NumberFormat, IntlSettingsComeFromWinIni) {
  // Empty text gives the defaults '.', ',', 2, 2. An empty sThousand becomes a space. The section
  // name matches regardless of case. Only the first character of ";;" is kept. An iCurrDigits of
  // 1000 and a non-numeric iDigits both fall back to 2.
  struct Case { const char* text; IntlSettings expected; } cases[] = {
      {"", {'.', ',', 2, 2}},
      {"[intl]\r\nsDecimal=,\r\nsThousand=.\r\niDigits=3\r\niCurrDigits=0\r\n", {',', '.', 3, 0}},
      {"[intl]\r\nsThousand=\r\n", {'.', ' ', 2, 2}},
      {"[Intl]\r\nsDecimal=;;\r\niCurrDigits=1000\r\niDigits=x\r\n", {';', ',', 2, 2}},
  };
  for (const Case& c : cases) {
    platform::IniFile ini;
    ini.Parse(c.text);
    EXPECT_EQ(LoadIntlSettings(ini), c.expected) << c.text;
  }
  // The no-argument form finds WIN.INI in the WINDOWS folder under the temporary root.
  TempRoot root;
  TempRoot::WriteFile(root.path() / "WINDOWS" / "WIN.INI", "[intl]\r\nsDecimal=,\r\n");
  EXPECT_EQ(LoadIntlSettings().decimal, ',');
}

TEST(Texts, TrimPadAndRepeat) {
  // Only spaces are trimmed; tabs at either end stay.
  EXPECT_EQ(TrimBlanks("  a b\t "), "a b\t");
  EXPECT_EQ(TrimBlanks("\ta b"), "\ta b");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimAndRemoveCommas(" 1,234.50 ", 20), "1234.50");
  EXPECT_EQ(TrimAndRemoveCommas("1,234,567", 5), "1234");  // cut, then stripped
  EXPECT_EQ(TrimAndRemoveChar("a-b-c", 10, '-'), "abc");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadLeft("ab", 4), "  ab");
  // PadLeft never truncates, and a negative width leaves the text as it is.
  EXPECT_EQ(PadLeft("abcdef", 4), "abcdef");
  EXPECT_EQ(PadRight("ab", -3), "ab");
  EXPECT_EQ(RepeatChar('-', 3), "---");
  EXPECT_EQ(RepeatChar('-', 0), "");
}

TEST(Scale, ScreenSizeSetting) {
  // A setting applies only if the screen is at least that size (800x600, 1024x768 or 1280x1024).
  // The scale is then setting/640, for example 1024/640 = 1.6. Otherwise, or for an unknown
  // setting such as 333, the scale is 1.0 and 640 is marked.
  struct Case { int setting, w, h; double scale; int marked; } cases[] = {
      {640, 1920, 1080, 1.0, 640},  {800, 800, 600, 1.25, 800},    {800, 799, 600, 1.0, 640},
      {1024, 1024, 768, 1.6, 1024}, {1024, 800, 600, 1.0, 640},    {1280, 1280, 1024, 2.0, 1280},
      {1280, 1280, 1000, 1.0, 640}, {333, 4000, 4000, 1.0, 640},
  };
  for (const Case& c : cases) {
    const ScreenScale s = ChooseScreenScale(c.setting, c.w, c.h);
    EXPECT_EQ(s.scaleFactor, c.scale) << c.setting << " on " << c.w << "x" << c.h;
    EXPECT_EQ(s.markedSize, c.marked) << c.setting << " on " << c.w << "x" << c.h;
  }
  EXPECT_EQ(ScalePercent(1.25), 125);
  EXPECT_EQ(ScalePercent(1.6), 160);
  EXPECT_EQ(MulDiv(5, 125, 100), 6);   // 6.25
  EXPECT_EQ(MulDiv(3, 150, 100), 5);   // 4.5 rounds away from zero
  EXPECT_EQ(MulDiv(-3, 150, 100), -5);
  // Dividing by zero yields -1 rather than trapping.
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(FormDimensionsTest, RestoresTheDesignThenScalesAndCentres) {
  FormDimensions dims;
  std::vector<ComponentState> design{
      {ComponentKind::Button, {10, 20, 75, 25}, 8},
      {ComponentKind::Bevel, {0, 0, 100, 50}, 8},
      {ComponentKind::Other, {1, 1, 1, 1}, 8},
  };
  // Save records the design bounds and font sizes that every later Restore starts from.
  ASSERT_TRUE(dims.Save(400, 300, design));

  // The form was scaled once already: restoring starts from the design again.
  std::vector<ComponentState> shown = design;
  shown[0].bounds = {999, 999, 999, 999};
  shown[0].fontSize = 99;
  shown[1].fontSize = 12;
  // With 8 and 27 added for the frame, the 500x375 client becomes 508x402 and is centred. The
  // button's 75*1.25 = 93.75 rounds to 94, and its 8-point font becomes 10.
  const auto p = dims.Restore(shown, 1.25, 1024, 768, 8, 27);
  EXPECT_EQ(p.clientWidth, 500);
  EXPECT_EQ(p.clientHeight, 375);
  EXPECT_EQ(p.components[0].bounds, (Rect{13, 25, 94, 31}));  // 12.5, 31.25 round half up
  EXPECT_EQ(p.components[0].fontSize, 10);
  EXPECT_EQ(p.components[1].bounds, (Rect{0, 0, 125, 63}));
  EXPECT_EQ(p.components[1].fontSize, 15);  // bevels keep no font: the shown one is scaled
  EXPECT_EQ(p.left, (1024 - 508) / 2);
  EXPECT_EQ(p.top, (768 - 402) / 2);

  // Unscaled and larger than the screen: centred to a negative position as designed.
  const auto q = dims.Restore(shown, 1.0, 300, 200);
  EXPECT_EQ(q.left, -50);
  EXPECT_EQ(q.top, -50);
}

TEST(FormDimensionsTest, MoreThan101ComponentsShowTheMessage) {
  auto ui = std::make_shared<platform::ui::ScriptedUi>();
  platform::ui::Install(ui);
  FormDimensions dims;
  // 102 components is one over the limit, so Save refuses and reports through the installed UI;
  // 101 is accepted.
  std::vector<ComponentState> many(102, ComponentState{ComponentKind::Label, {1, 2, 3, 4}, 8});
  EXPECT_FALSE(dims.Save(10, 10, many));
  EXPECT_THAT(ui->MessageTexts(), testing::ElementsAre("Too many compenents to save dimensions."));
  EXPECT_THAT(ui->MessageCaptions(), testing::ElementsAre("Error"));
  many.resize(101);
  EXPECT_TRUE(dims.Save(10, 10, many));
  // Group boxes share the label font, string grids the edit font, and panels no shared font.
  EXPECT_EQ(SharedFontFor(ComponentKind::GroupBox), SharedFont::Label);
  EXPECT_EQ(SharedFontFor(ComponentKind::StringGrid), SharedFont::Edit);
  EXPECT_EQ(SharedFontFor(ComponentKind::Button), SharedFont::Button);
  EXPECT_EQ(SharedFontFor(ComponentKind::Panel), SharedFont::None);
}

// Serves data_ in pieces, advancing pos_. Once pos_ reaches failAt_, every read returns -1. A
// negative failAt_ never fails, and reads past the end return 0.
class MemorySource : public BlockSource {
 public:
  explicit MemorySource(std::string data, long failAt = -1) : data_(std::move(data)), failAt_(failAt) {}
  long Read(char* buffer, size_t size) override {
    // The check comes before the copy, so a read that starts below failAt_ still succeeds even if
    // it reaches past it.
    if (failAt_ >= 0 && pos_ >= static_cast<size_t>(failAt_)) return -1;
    const size_t n = std::min(size, data_.size() - pos_);
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    return static_cast<long>(n);
  }
 private:
  std::string data_;
  long failAt_;
  size_t pos_ = 0;
};

// Accepts at most capacity_ bytes in total. A larger write returns a short count, and a write to a
// full sink returns 0.
class MemorySink : public BlockSink {
 public:
  explicit MemorySink(size_t capacity) : capacity_(capacity) {}
  long Write(const char* buffer, size_t size) override {
    const size_t n = std::min(size, capacity_ - data.size());
    data.append(buffer, n);
    return static_cast<long>(n);
  }
  std::string data;
 private:
  size_t capacity_;
};

TEST(BlockCopy, EveryShortWriteOrErrorIsAFailure) {
  const std::string data(5000, 'x');
  // The data is 5000 bytes. Capacities of 4999 or 100 force a short write, which must count as a
  // failure. A capacity of exactly 5000 must still succeed.
  struct Case { const char* name; long failReadAt; size_t sinkCapacity; bool ok; } cases[] = {
      {"whole copy", -1, 100000, true},
      {"short write in the last block", -1, 4999, false},
      {"short write in the first block", -1, 100, false},
      {"read error after the first block", 2048, 100000, false},
      {"room for exactly the data", -1, 5000, true},
  };
  for (const Case& c : cases) {
    MemorySource source(data, c.failReadAt);
    MemorySink sink(c.sinkCapacity);
    EXPECT_EQ(CopyBlocks(source, sink), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(sink.data, data) << c.name;
    }
  }
}

TEST(BlockCopy, FilesAreCopiedWhole) {
  TempRoot root;
  std::string data;
  // i*7 runs through every byte value, so the copy must be byte-exact binary.
  for (int i = 0; i < 10000; ++i) data += static_cast<char>(i * 7);
  TempRoot::WriteFile(root.path() / "SRC.DBF", data);
  // The existing content "old" must be replaced entirely, not overwritten in place.
  TempRoot::WriteFile(root.path() / "DST.DBF", "old");
  EXPECT_TRUE(CopyFileBlocks(root.path() / "SRC.DBF", root.path() / "DST.DBF"));
  EXPECT_EQ(TempRoot::ReadFile(root.path() / "DST.DBF"), data);
  // A missing source fails without creating the target.
  EXPECT_FALSE(CopyFileBlocks(root.path() / "MISSING.DBF", root.path() / "DST2.DBF"));
  EXPECT_FALSE(std::filesystem::exists(root.path() / "DST2.DBF"));
  EXPECT_FALSE(CopyFileBlocks(root.path() / "SRC.DBF", root.path() / "NO" / "DIR" / "DST.DBF"));
}

// A backup set on read-only media must restore to a database that can be
// written again; the other permission bits follow the source.
TEST(BlockCopy, ACopyOfAReadOnlyFileCanBeWritten) {
  namespace fs = std::filesystem;
  TempRoot root;
  struct Case {
    const char* name;
    fs::perms source;
    fs::perms target;
  } cases[] = {
      {"read-only for all", fs::perms(0444), fs::perms(0644)},
      {"read-only for the owner alone", fs::perms(0400), fs::perms(0600)},
      {"writable", fs::perms(0640), fs::perms(0640)},
  };
  for (const Case& c : cases) {
    const fs::path source = root.path() / "SRC.DBF";
    const fs::path target = root.path() / "DST.DBF";
    fs::remove(source);
    fs::remove(target);
    TempRoot::WriteFile(source, "records");
    fs::permissions(source, c.source);
    EXPECT_TRUE(CopyFileBlocks(source, target)) << c.name;
    // Masking with perms::all compares only the read, write and execute bits.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, c.target) << c.name;
    fs::permissions(source, fs::perms(0644));
  }
}

TEST(BlockCopy, AFullDiskLeavesTheOldTarget) {
  TempRoot root;
  TempRoot::WriteFile(root.path() / "SRC.DBF", std::string(10000, 'n'));
  TempRoot::WriteFile(root.path() / "DST.DBF", "the user's data");
  // A file size limit makes write(2) stop short, as a full disk does.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // While SIGXFSZ is ignored, writing past RLIMIT_FSIZE makes write stop short or fail instead of
  // killing the test process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // A 3000-byte limit lies below the 10000-byte source, so the copy stops partway.
  small.rlim_cur = 3000;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool ok = CopyFileBlocks(root.path() / "SRC.DBF", root.path() / "DST.DBF");
  // The limit and handler are put back at once, so no later write in the process is capped.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  // The old target must survive whole, and no file with "copy" in its name may remain in the
  // folder.
  EXPECT_EQ(TempRoot::ReadFile(root.path() / "DST.DBF"), "the user's data");
  for (const auto& e : std::filesystem::directory_iterator(root.path()))
    EXPECT_THAT(e.path().filename().string(), testing::Not(testing::HasSubstr("copy"))) << "temporary left behind";
}

}  // namespace
}  // namespace keldro

#include "core/display_formats.h"
#include "temp_root.h"

namespace keldro {
namespace {

// Codes 1–3 give m/d/yy, 4–6 d/m/yy, 7–9 m/d/yyyy and 10–12 d/m/yyyy, with separators '/', '-',
// '.' in turn. zeros doubles m and d. Codes 0 and 13 fall back to code 1.
TEST(DateFormats, EachCodeSetsItsSeparatorAndOrder) {
  struct Case {
    int code;
    bool zeros;
    DateFormat expected;
  } cases[] = {
      {1, false, {'/', "m/d/yy"}},    {1, true, {'/', "mm/dd/yy"}},     {2, false, {'-', "m/d/yy"}},
      {3, true, {'.', "mm/dd/yy"}},   {4, false, {'/', "d/m/yy"}},      {6, true, {'.', "dd/mm/yy"}},
      {7, false, {'/', "m/d/yyyy"}},  {9, true, {'.', "mm/dd/yyyy"}},   {10, false, {'/', "d/m/yyyy"}},
      {12, true, {'.', "dd/mm/yyyy"}}, {0, false, {'/', "m/d/yy"}},     {13, true, {'/', "mm/dd/yy"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DateFormatFor(c.code, c.zeros), c.expected) << c.code << " " << c.zeros;
}

TEST(PickLists, LinesAreTrimmedAndEmptyOnesLeftOut) {
  testing_support::TempRoot root;
  const auto file = root.path() / "BRAND.LST";
  // Mixes CRLF and LF endings, an empty line, an all-space line and a final 300-character line
  // with no ending. That last line comes back cut to 255 characters.
  testing_support::TempRoot::WriteFile(file, "  Sony \r\n\r\n   \r\nPanasonic\nRCA\t\n" + std::string(300, 'x'));
  const std::vector<std::string> items = LoadPickList(file);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], "Sony");
  EXPECT_EQ(items[1], "Panasonic");
  EXPECT_EQ(items[2], "RCA\t");  // only blanks are trimmed
  EXPECT_EQ(items[3], std::string(255, 'x'));
  // A missing file yields an empty list rather than an error.
  EXPECT_TRUE(LoadPickList(root.path() / "MISSING.LST").empty());
}

}  // namespace
}  // namespace keldro
