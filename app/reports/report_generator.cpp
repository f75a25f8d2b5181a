/*
 * Lays out an inventory report from a ReportDefinition and the rows of ReportRows, either drawn
 * through a report writer or collected as text in text_. Attach hooks the generator into the
 * writer's events. BeforePrint resets all per-run state and moves the rows to the first one.
 * PrintHeader and PrintFooter frame each page, and PrintPage prints items until the page is full,
 * starting and finishing groups and totals on the way. A block that does not fit sets a pending
 * flag and breaks the page, and the next PrintPage prints it first. AfterPrint writes the
 * collected text to the file and re-enables the rows' controls.
 */
#include "reports/report_generator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/file_io.h"
#include "report/base_report.h"

namespace keldro::reports {

namespace {

constexpr const char* kNoGroup = "zzxkytrweq";
constexpr size_t kGroupTextLimit = 120;
constexpr int kQuantityField = 9;
constexpr int kCostField = 11;
constexpr int kRepCostField = 13;
constexpr int kValueField = 18;
constexpr int kQuantityTotal = 4;

// The value of a whole text as a number, 0 when it is not one.
template <typename T>
T ParseOr0(const std::string& text) {
  // Blanks are trimmed first and the parse must take the whole rest, so "12abc" gives 0;
  // from_chars reads '.' as the decimal point whatever the locale.
  const std::string t = TrimBlanks(text);
  T value{};
  const char* end = t.data() + t.size();
  auto [p, ec] = std::from_chars(t.data(), end, value);
  if (ec != std::errc() || p != end) return T{};
  return value;
}

std::string Cut(std::string text, size_t width) {
  // Cuts by bytes, so a text no longer than width comes back unchanged.
  if (text.size() > width) text.resize(width);
  return text;
}

// A margin from the file: a value that is not a number counts as the default.
double Margin(double value) { return std::isfinite(value) ? value : 0.5; }

}  // namespace

ReportEnvironment ReportEnvironment::From(const AppSettings& settings, const IntlSettings& intl, std::string today) {
  ReportEnvironment env;
  env.sortLevels = settings.sortLevels;
  // Titles are copied position by position; PrintColumnHeaders looks them up by field number - 1.
  for (size_t i = 0; i < env.fieldTitles.size(); ++i) env.fieldTitles[i] = settings.fields[i].title;
  env.currencyFormat = settings.currencyFormat;
  env.numericFormat = settings.numericFormat;
  env.intl = intl;
  env.insurance = settings.reports;
  env.today = std::move(today);
  return env;
}

GroupFields ChooseGroupFields(const ReportDefinition& def, const SortLevels& levels) {
  GroupFields g;
  if (!def.groupLevel1) return g;
  // Sort levels that name no item field are skipped, so level1 and level2 are the first two valid
  // levels in order.
  for (int level : levels.levels) {
    if (!ItemFieldByNumber(level)) continue;
    if (g.level1 == 0) g.level1 = level;
    else if (g.level2 == 0) g.level2 = level;
  }
  // Level 2 is found even when its switch is off, and only then dropped.
  if (!def.groupLevel2) g.level2 = 0;
  return g;
}

int UsableCharsPerLine(int charsPerLine) {
  // For example, 100 gives 120.
  return charsPerLine == 90 || charsPerLine == 120 || charsPerLine == 150 ? charsPerLine : 120;
}

void ConfigureReportWriter(report::TBaseReport& writer) {
  writer.LineHeightMethod = report::lhmFont;
  writer.SetUnitsFactor(1);
  writer.SetMarginLeft(0.5);
  writer.SetMarginRight(0.5);
  writer.SetMarginTop(0.5);
  writer.SetMarginBottom(0.5);
  writer.Title = "Test Report";
  writer.SetOrientation(report::poPortrait);
  writer.SetScaleX(100);
  writer.SetScaleY(100);
}

ReportGenerator::ReportGenerator(const ReportDefinition& def, ReportRows& rows, ReportEnvironment env,
                                 int destination)
    : def_(def), rows_(rows), env_(std::move(env)), destination_(destination) {}

void ReportGenerator::Attach(report::TBaseReport& writer) {
  writer_ = &writer;
  // The handlers capture this, so the generator must outlive every run of the writer it is
  // attached to.
  writer.OnBeforePrint = [this](report::TBaseReport&) { BeforePrint(); };
  writer.OnPrintHeader = [this](report::TBaseReport&) { PrintHeader(); };
  writer.OnPrintPage = [this](report::TBaseReport&) { return PrintPage(); };
  writer.OnPrintFooter = [this](report::TBaseReport&) { PrintFooter(); };
  writer.OnAfterPrint = [this](report::TBaseReport&) { AfterPrint(); };
}

// ------------------------------------------------------------------ cells

ReportGenerator::Cells ReportGenerator::UsedCells(const ReportLine& line, bool totals) const {
  Cells out;
  for (const ReportCell& c : line.cells) {
    // The first cell narrower than one character ends the line; cells after it are ignored even
    // when they are wide.
    if (c.width < 1) break;
    Cell cell;
    cell.width = c.width;
    if (c.partName == kLabelPart) {
      cell.kind = CellKind::Label;
      cell.label = c.labelText;
    } else if (c.partName != kFillerPart) {
      // A field number the file got wrong prints as a filler.
      const bool valid = totals ? (c.fieldNumber >= 1 && c.fieldNumber <= TotalsFields.size())
                                : ItemFieldByNumber(c.fieldNumber) != nullptr;
      if (valid) {
        cell.kind = CellKind::Field;
        cell.field = c.fieldNumber;
      }
    }
    // Labels, fillers and rejected fields all keep their width, so the columns after them stay in
    // place.
    out.push_back(std::move(cell));
  }
  return out;
}

std::string ReportGenerator::CellValue(int field) const {
  const ItemField* f = ItemFieldByNumber(field);
  if (!f) return {};
  // Fields whose letter is not 'N' print the row's text as it stands.
  if (f->letter != 'N') return rows_.Text(field);
  const double v = rows_.Value(field);
  // Numeric fields with two decimals print as currency; all other numeric fields print with no
  // decimals.
  if (f->decimals == 2) return FormatCurrencyIntl(v, 1, env_.currencyFormat, env_.intl);
  return FormatNumberIntl(v, 1, 0, env_.numericFormat, env_.intl);
}

double ReportGenerator::CellTabWidth(int width) const {
  // A cell's share of the characters per line, scaled to the printable width; e.g. width 12 of 120
  // on a 7.5-inch width gives 0.75.
  return static_cast<double>(width) / charsPerLine_ * printableWidth_;
}

std::string ReportGenerator::FitTextToTab(std::string text, double width) const {
  while (!text.empty() && writer_->TextWidth(text) > width) text.pop_back();
  return text;
}

// ------------------------------------------------------------- the writer

int ReportGenerator::Remaining() const { return writer_->RemainingLines(); }

void ReportGenerator::LineToFile(const std::string& text) {
  text_ += text;
  text_ += "\r\n";
  // The writer only moves on by the line, as an empty printed line would
  // move it: the file is paged like a printout, with nothing drawn.
  writer_->CheckPrinting();
  writer_->NewLine();
}

void ReportGenerator::SetMyFont(int slot) {
  // Only slots 1 (titles), 2 (column headers), 3 (body) and 5 (footer) are used; any other slot
  // keeps the current font.
  if (slot != 1 && slot != 2 && slot != 3 && slot != 5) return;
  const ReportFont& f = def_.fonts[static_cast<size_t>(slot - 1)];
  writer_->SetFont(f.name, f.size);
  writer_->SetBold(f.bold);
  writer_->SetItalic(f.italic);
  writer_->SetUnderline(f.underline);
  writer_->SetStrikeOut(f.strikeOut);
  writer_->SetFontColor(f.color);
}

// ----------------------------------------------------------------- events

void ReportGenerator::BeforePrint() {
  report::TBaseReport& w = *writer_;
  w.StatusFormat = "Printing Page %p\r%0\r%1";
  w.StatusText.push_back("");
  w.StatusText.push_back("");
  w.SetMarginTop(Margin(def_.topMargin));
  w.SetMarginBottom(Margin(def_.bottomMargin));
  w.SetMarginLeft(Margin(def_.leftMargin));
  w.SetMarginRight(Margin(def_.rightMargin));
  // Layout is recomputed from the definition on every run, and all state below is reset, so one
  // generator can print more than once.
  charsPerLine_ = UsableCharsPerLine(def_.charsPerLine);
  // Zero body lines leaves the item loop printing nothing while rows are still walked and
  // totalled.
  numLines_ = std::clamp<int>(def_.numLines, 0, kBodyLineCount);
  for (size_t i = 0; i < body_.size(); ++i) body_[i] = UsedCells(def_.bodyLines[i], false);
  totalsCells_ = UsedCells(def_.totalsLine, true);
  // Depends on the margins just set, so it must follow them.
  printableWidth_ = w.PageWidth() - w.MarginLeft() - w.MarginRight();
  group_ = ChooseGroupFields(def_, env_.sortLevels);
  previous1_ = previous2_ = kNoGroup;
  headerPending_ = footerPending_ = endPending_ = false;
  firstGroup_ = true;
  grand_ = groupTotals_ = Totals{};
  text_.clear();
  textFileFailed_ = false;
  textFileError_ = 0;
  // The rows' controls stay disabled while the cursor walks the rows; AfterPrint turns them back
  // on.
  rows_.DisableControls();
  rows_.First();
}

void ReportGenerator::AfterPrint() {
  // The file is written only in text-file mode with a name set; the error code from
  // WriteFileAtomic is kept for TextFileError.
  if (FileMode() && !textFileName_.empty()) {
    int error = 0;
    textFileFailed_ = !platform::WriteFileAtomic(textFileName_, text_, &error);
    textFileError_ = error;
  }
  rows_.EnableControls();
}

void ReportGenerator::PrintHeader() {
  report::TBaseReport& w = *writer_;
  if (FileMode()) {
    // Empty titles are skipped here as in print mode.
    for (const std::string& title : def_.titles)
      if (!title.empty()) LineToFile(title);
    return;
  }
  w.SetSectionTop(0.5);
  w.SetSectionBottom(1.25);
  w.Home();
  SetMyFont(1);
  for (const std::string& title : def_.titles) {
    if (title.empty()) continue;
    // Titles are centred on the middle of the page, not of the printable width.
    w.PrintCenterAt(title, w.PageWidth() * 0.5);
    w.NewLine();
  }
}

bool ReportGenerator::PrintPage() {
  report::TBaseReport& w = *writer_;
  w.Home();
  w.SetSectionTop(1.25);
  // The body ends 0.75 above the bottom margin; PrintFooter uses the last 0.5 of that space.
  w.SetSectionBottom(w.PageHeight() - w.MarginBottom() - 0.75);
  if (numLines_ == 1) {
    // One bit per side, as PrintWidenedTabs rebuilds them (left 1, right 2, top 4, bottom 8): 15
    // boxes every side, 3 only the sides, 12 top and bottom. Items of several lines are never
    // boxed.
    if (def_.verticalLines && def_.horizontalLines) boxFlags_ = 15;
    else if (def_.verticalLines) boxFlags_ = 3;
    else if (def_.horizontalLines) boxFlags_ = 12;
    else boxFlags_ = 0;
  } else {
    boxFlags_ = 0;
  }
  if (numLines_ == 1 && def_.columnHeaders) {
    SetMyFont(2);
    // The previous page left its data tabs behind.
    w.ClearTabs();
    SetBodyTabs(true);
    PrintColumnHeaders();
    SetMyFont(3);
    if (!FileMode()) w.PrintLine("");
  } else {
    SetMyFont(3);
  }
  // The body tabs are set again after the header tabs, which used header justification.
  if (numLines_ == 1) {
    w.ClearTabs();
    SetBodyTabs(false);
  }
  pageHasContent_ = false;

  bool newPage = false;
  // One item per pass while rows remain and nothing has asked for a break. The item needs room for
  // all numLines_ lines, except on a page with nothing printed yet, so an item taller than a page
  // still prints.
  while (!rows_.Eof() && !newPage && (Remaining() >= numLines_ || !pageHasContent_)) {
    // A group footer or header deferred from the previous page is printed first, before the row
    // that caused it.
    if (footerPending_) newPage = FinishGroup();
    if (!newPage && headerPending_) newPage = PrintGroupHeader();
    if (!newPage && group_.level1 != 0) {
      const std::string text1 = Cut(rows_.Text(group_.level1), kGroupTextLimit);
      if (group_.level2 == 0) {
        // A change in the level-2 text starts a group even when the level-1 text is the same; e.g.
        // rows A/X then A/Y start a group titled "A, Y".
        if (text1 != previous1_) newPage = StartGroup(text1);
      } else {
        const std::string text2 = Cut(rows_.Text(group_.level2), kGroupTextLimit);
        if (text2 != previous2_) {
          previous2_ = text2;
          newPage = StartGroup(text1);
        } else if (text1 != previous1_) {
          newPage = StartGroup(text1);
        }
      }
    }
    // The row that needs the break is not printed or totalled; rows_ stays on it for the next
    // page.
    if (newPage) break;
    if (numLines_ == 1) {
      PrintBodyLine(1);
    } else {
      for (int n = 1; n <= numLines_; ++n) {
        w.ClearTabs();
        SetLineTabs(n);
        PrintBodyLine(n);
      }
    }
    if (numLines_ > 0) pageHasContent_ = true;
    if (def_.useTotals) AccumulateTotals();
    rows_.Next();
  }
  // Once the rows are done, the end block is tried. If it does not fit, endPending_ keeps the
  // pages coming and the next call tries again.
  if (rows_.Eof()) FinishReport();
  // False only when the rows are exhausted and no end block is waiting.
  return !(rows_.Eof() && !endPending_);
}

void ReportGenerator::PrintFooter() {
  report::TBaseReport& w = *writer_;
  std::string insurance;
  // Company and policy number are each optional; with both off, the footer's insurance text is
  // empty.
  if (env_.insurance.printInsuranceCompany) insurance += env_.insurance.insuranceCompany + "    ";
  if (env_.insurance.printPolicyNumber) insurance += "#" + env_.insurance.policyNumber;
  const std::string page = "Page " + std::to_string(w.CurrentPage());
  if (FileMode()) {
    LineToFile("");
    std::string line = page + "     " + insurance;
    if (def_.dateOnPages) line += "     " + env_.today;
    // The form feed ends the page in the file.
    LineToFile(line + '\f');
    return;
  }
  w.SetSectionTop(w.PageHeight() - w.MarginBottom() - 0.5);
  w.SetSectionBottom(w.PageHeight() - w.MarginBottom());
  SetMyFont(5);
  w.PrintBottomLine(page, 1);
  w.PrintBottomLine(insurance, 0);
  if (def_.dateOnPages) w.PrintBottomLine(env_.today, 2);
}

// ----------------------------------------------------------------- groups

bool ReportGenerator::StartGroup(const std::string& level1Text) {
  // previous1_ is set before the old group is finished, so a header deferred to the next page
  // shows the new title and the same row does not start the group again.
  previous1_ = level1Text;
  // If the old group's totals need a new page, the new group's header waits as well.
  if (FinishGroup()) {
    headerPending_ = true;
    return true;
  }
  return PrintGroupHeader();
}

bool ReportGenerator::FinishGroup() {
  // The first group has no group before it whose totals could be printed.
  if (firstGroup_) {
    firstGroup_ = false;
    footerPending_ = false;
    return false;
  }
  if (!def_.useTotals) {
    footerPending_ = false;
    return false;
  }
  // The title and totals line take numLines_ + 3 lines; on a page with nothing printed they print
  // anyway, so the page still makes progress.
  if (Remaining() < numLines_ + 3 && pageHasContent_) {
    footerPending_ = true;
    return true;
  }
  PrintCentredTitle("TOTALS");
  writer_->ClearTabs();
  SetTotalsTabs();
  PrintTotalsLine(groupTotals_);
  // Only the group sums restart; grand_ keeps adding for the whole run.
  groupTotals_ = Totals{};
  if (numLines_ == 1) {
    writer_->ClearTabs();
    SetBodyTabs(false);
  }
  footerPending_ = false;
  pageHasContent_ = true;
  return false;
}

bool ReportGenerator::PrintGroupHeader() {
  report::TBaseReport& w = *writer_;
  // The header takes numLines_ + 2 lines, with the same empty-page exception as the totals.
  if (Remaining() < numLines_ + 2 && pageHasContent_) {
    headerPending_ = true;
    return true;
  }
  std::string title;
  if (group_.level1 != 0) title = previous1_;
  if (group_.level2 != 0) title += ", " + previous2_;
  if (FileMode()) {
    LineToFile("");
    // Centred in characters; e.g. 120 per line and a 20-character title give an indent of 50, and
    // a title longer than the line gets none.
    const int d = (charsPerLine_ - static_cast<int>(title.size())) / 2;
    const std::string indent = RepeatChar(' ', std::max(d, 0));
    const std::string dashes = RepeatChar('-', static_cast<int>(title.size()));
    LineToFile(indent + dashes);
    LineToFile(indent + title);
    LineToFile(indent + dashes);
  } else {
    double width = w.TextWidth(title);
    // A title wider than the printable width less 0.2 is cut to fit, and its tab spans the whole
    // printable width.
    if (width > printableWidth_ - 0.2) {
      title = FitTextToTab(title, printableWidth_ - 0.2);
      width = printableWidth_;
    }
    w.PrintLine("");
    w.ClearTabs();
    w.SetTab(w.MarginLeft() + (printableWidth_ - width) / 2, 0, width + 0.2, 2, 15, 0);
    w.PrintLine("\t" + title);
    if (numLines_ == 1) {
      w.ClearTabs();
      SetBodyTabs(false);
    }
  }
  headerPending_ = false;
  pageHasContent_ = true;
  return false;
}

void ReportGenerator::PrintCentredTitle(const std::string& text) {
  report::TBaseReport& w = *writer_;
  if (FileMode()) {
    const int d = (charsPerLine_ - static_cast<int>(text.size())) / 2;
    LineToFile(RepeatChar(' ', std::max(d, 0)) + text);
    return;
  }
  std::string t = text;
  double width = w.TextWidth(t);
  if (width > printableWidth_ - 0.2) {
    t = FitTextToTab(t, printableWidth_ - 0.2);
    width = printableWidth_;
  }
  w.ClearTabs();
  w.SetTab(w.MarginLeft() + (printableWidth_ - width) / 2, 0, width + 0.2, 2, 8, 0);
  w.PrintLine("\t" + t);
}

void ReportGenerator::FinishReport() {
  report::TBaseReport& w = *writer_;
  const bool statement = env_.insurance.printStatement;
  // Totals take 5 lines and the statement 5 more, so both together need 10.
  const int needed = (def_.useTotals ? 5 : 0) + (statement ? 5 : 0);
  if (Remaining() < needed && pageHasContent_) {
    endPending_ = true;
    return;
  }
  if (def_.useTotals) {
    PrintCentredTitle("TOTALS");
    w.ClearTabs();
    SetTotalsTabs();
    // Without grouping, groupTotals_ is reset only in BeforePrint, so TOTALS and GRAND TOTALS show
    // the same sums.
    PrintTotalsLine(groupTotals_);
    if (FileMode()) LineToFile("");
    else w.PrintLine("");
    PrintCentredTitle("GRAND TOTALS");
    w.ClearTabs();
    SetTotalsTabs();
    PrintTotalsLine(grand_);
  }
  if (statement) {
    const std::string lines[] = {
        "", "As of this date, " + env_.today + ", this is a true and accurate inventory of my home.", "",
        RepeatChar('_', 35), env_.insurance.yourName};
    if (FileMode()) {
      for (const std::string& line : lines) LineToFile(line);
    } else {
      w.ClearTabs();
      for (const std::string& line : lines) w.PrintLine(line);
    }
  }
  // With neither totals nor statement, needed is 0 and the page keeps its state.
  if (needed > 0) pageHasContent_ = true;
  endPending_ = false;
}

// ------------------------------------------------------------------- tabs

void ReportGenerator::SetBodyTabs(bool headerMode) {
  // Only the first body line's cells are used, as single-line items and the column headers print
  // on them.
  for (const Cell& c : body_[0]) {
    int justify = 1;
    if (headerMode) justify = 0;
    else if (c.kind == CellKind::Field && ItemFieldByNumber(c.field)->letter == 'N') justify = 2;
    writer_->SetTab(report::kDefault, justify, CellTabWidth(c.width), 2, boxFlags_, 0);
  }
}

void ReportGenerator::SetLineTabs(int line) {
  writer_->ClearTabs();
  // Each of an item's lines gets its own tabs: labels code 2, every other cell 1.
  for (const Cell& c : body_[static_cast<size_t>(line - 1)])
    writer_->SetTab(report::kDefault, c.kind == CellKind::Label ? 2 : 1, CellTabWidth(c.width), 2, boxFlags_, 0);
}

void ReportGenerator::SetTotalsTabs() {
  writer_->ClearTabs();
  // Totals tabs are never boxed, whatever the body uses.
  for (const Cell& c : totalsCells_)
    writer_->SetTab(report::kDefault, c.kind == CellKind::Label ? 2 : 1, CellTabWidth(c.width), 2, 0, 0);
}

// ------------------------------------------------------------------ lines

bool ReportGenerator::IsFigure(const Cell& cell, bool totals) {
  if (cell.kind != CellKind::Field) return false;
  return totals || ItemFieldByNumber(cell.field)->letter == 'N';
}

// Print mode: one tab cell per text, each cut to its tab; file mode: values
// padded on the right, labels on the left, fillers as blanks. A figure is
// never cut, as a cut figure reads as another one: one wider than its cell
// is printed whole and moves the rest of its line right, one blank after it.
// In the file a text cut to its cell keeps one blank before a field or a
// label after it, so the two never run together (as the column headers).
void ReportGenerator::PrintCells(const Cells& cells, const std::vector<std::string>& texts, bool totals) {
  if (FileMode()) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      const Cell& c = cells[i];
      const size_t width = static_cast<size_t>(c.width);
      // A figure at least as wide as its cell and not last on the line is written whole plus one
      // blank; e.g. "12,345.00" in an 8-wide cell takes 10 characters and shifts the rest of the
      // line by 2. A field cell followed by text is cut one short, so a blank stays between them.
      if (IsFigure(c, totals) && texts[i].size() >= width && i + 1 < cells.size()) line += texts[i] + ' ';
      else if (IsFigure(c, totals)) line += PadRight(texts[i], c.width);
      else if (c.kind == CellKind::Label) line += PadLeft(Cut(texts[i], width), c.width);
      else if (c.kind == CellKind::Field && TextFollows(cells, i)) line += PadRight(Cut(texts[i], width - 1), c.width);
      else line += PadRight(Cut(texts[i], width), c.width);
    }
    LineToFile(line);
    return;
  }
  std::vector<std::string> shown(cells.size());
  std::vector<double> extra(cells.size(), 0.0);
  bool widened = false;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].kind == CellKind::Filler) continue;
    // Cell i prints on tab i + 1, as the writer numbers tabs from 1.
    const double tab = writer_->TabWidth(static_cast<int>(i) + 1);
    if (!IsFigure(cells[i], totals)) {
      shown[i] = FitTextToTab(texts[i], tab);
      continue;
    }
    shown[i] = texts[i];
    const double width = writer_->TextWidth(texts[i]);
    // The overflow plus one blank's width, matching the single blank the file adds after a figure.
    if (width > tab) {
      extra[i] = width - tab + writer_->TextWidth(" ");
      widened = true;
    }
  }
  if (widened) {
    PrintWidenedTabs(shown, extra);
    return;
  }
  // Fillers also get a tab with an empty text, so every cell stays on its own tab.
  for (size_t i = 0; i < cells.size(); ++i) writer_->Print("\t" + shown[i]);
  writer_->PrintLine("");
}

// Prints one line over its tabs widened by `extra` (each later tab moved right
// by what the ones before it grew), then puts the line's own tabs back.
void ReportGenerator::PrintWidenedTabs(const std::vector<std::string>& texts, const std::vector<double>& extra) {
  std::vector<report::TabStop> own;
  // Tabs are read from 1 until GetTab finds none.
  for (int i = 1; writer_->GetTab(i); ++i) own.push_back(*writer_->GetTab(i));
  const auto setTab = [this](const report::TabStop& t, double shift, double grow) {
    // The side flags are packed back into the same box bits that SetTab was given.
    const int box = (t.left ? 1 : 0) | (t.right ? 2 : 0) | (t.top ? 4 : 0) | (t.bottom ? 8 : 0);
    writer_->SetTab(t.position + shift, t.justify, t.width + grow, t.margin * 100, box, t.shade);
  };
  writer_->ClearTabs();
  double shift = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    const double grow = i < extra.size() ? extra[i] : 0.0;
    setTab(own[i], shift, grow);
    // e.g. extra {0, 0.3, 0.1}: tab 2 grows 0.3, and tab 3 moves right 0.3 and grows 0.1.
    shift += grow;
  }
  for (const std::string& text : texts) writer_->Print("\t" + text);
  writer_->PrintLine("");
  writer_->ClearTabs();
  // The line's own tabs are restored unshifted, so the next line prints on them.
  for (const report::TabStop& t : own) setTab(t, 0, 0);
}

void ReportGenerator::PrintBodyLine(int line) {
  const Cells& cells = body_[static_cast<size_t>(line - 1)];
  std::vector<std::string> texts;
  texts.reserve(cells.size());
  // One text per cell, in cell order, as PrintCells pairs them by index.
  for (const Cell& c : cells)
    texts.push_back(c.kind == CellKind::Field ? CellValue(c.field) : c.kind == CellKind::Label ? c.label : "");
  PrintCells(cells, texts, false);
}

// A title leaves one blank before the title of the cell after it, so no two
// run together; a filler or label after it (no title) is room enough.
bool ReportGenerator::HeaderFollows(const Cells& cells, size_t i) {
  return i + 1 < cells.size() && cells[i + 1].kind == CellKind::Field;
}

bool ReportGenerator::TextFollows(const Cells& cells, size_t i) {
  return i + 1 < cells.size() && cells[i + 1].kind != CellKind::Filler;
}

void ReportGenerator::PrintColumnHeaders() {
  const Cells& cells = body_[0];
  if (FileMode()) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      const Cell& c = cells[i];
      // Labels and fillers get no heading; fieldTitles is indexed by field number - 1.
      const std::string title =
          c.kind == CellKind::Field ? env_.fieldTitles[static_cast<size_t>(c.field - 1)] : std::string();
      // e.g. a 10-wide cell followed by a field gets a title of at most 9 characters.
      const int room = HeaderFollows(cells, i) ? c.width - 1 : c.width;
      line += PadRight(Cut(title, static_cast<size_t>(std::max(room, 0))), c.width);
    }
    LineToFile(line);
    return;
  }
  const double blank = writer_->TextWidth(" ");
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    std::string title;
    if (c.kind == CellKind::Field) {
      const double tab = writer_->TabWidth(static_cast<int>(i) + 1);
      // The title leaves one blank's width when another title follows.
      title = FitTextToTab(env_.fieldTitles[static_cast<size_t>(c.field - 1)], HeaderFollows(cells, i) ? tab - blank : tab);
    }
    // The row of headings is not ended here; PrintPage ends it in print mode.
    writer_->Print("\t" + title);
  }
}

void ReportGenerator::PrintTotalsLine(const Totals& totals) {
  std::vector<std::string> texts;
  texts.reserve(totalsCells_.size());
  for (const Cell& c : totalsCells_) {
    if (c.kind == CellKind::Field) {
      // sum is indexed by totals field number - 1.
      const double v = totals.sum[static_cast<size_t>(c.field - 1)];
      // Totals field 4 holds the quantity and prints as a whole number; the others print as money.
      texts.push_back(c.field == kQuantityTotal ? FormatNumberIntl(v, 1, 0, env_.numericFormat, env_.intl)
                                                : FormatCurrencyIntl(v, 1, env_.currencyFormat, env_.intl));
    } else {
      texts.push_back(c.kind == CellKind::Label ? c.label : "");
    }
  }
  PrintCells(totalsCells_, texts, true);
}

void ReportGenerator::AccumulateTotals() {
  // Each row adds quantity times cost, value and replacement cost, and the quantity itself, to
  // both grand and group sums. For example, quantity "3" and cost "12.50" add 37.5 to sum[0] and 3
  // to sum[3]. A quantity that is not a whole number counts as 0, so that row adds nothing.
  const double q = ParseOr0<long long>(rows_.Text(kQuantityField));
  const double c = ParseOr0<double>(rows_.Text(kCostField));
  const double r = ParseOr0<double>(rows_.Text(kRepCostField));
  const double v = ParseOr0<double>(rows_.Text(kValueField));
  for (Totals* t : {&grand_, &groupTotals_}) {
    t->sum[0] += q * c;
    t->sum[1] += q * v;
    t->sum[2] += q * r;
    t->sum[3] += q;
  }
}

}  // namespace keldro::reports
