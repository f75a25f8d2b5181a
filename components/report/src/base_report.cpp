/*
 * Turns report calls into drawing operations and keeps the state a text report needs between them:
 * page size, margins and sections in inches, a text cursor, tab stops, columns, font, pen and
 * brush. Public setters take lengths in the units unitsFactor_ sets, store inches, and every
 * primitive hands a DrawOp with inch coordinates to Emit. A run is marked by printing_: drawing
 * calls throw EReportWriter outside it, while printer and page settings throw during it. NewPage
 * decides whether the page is suppressed, which silences text and primitives for pages outside
 * FirstPage..LastPage or after Abort. During a run, the status label and event processing are
 * throttled to about every 25 ms.
 */
#include "report/base_report.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <unicode/ucnv.h>

namespace report {

namespace {
// std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundInt(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

// Decodes windows-1252 bytes through ICU. Empty input returns before ICU is called, and an ICU
// failure falls back to Latin-1 decoding of the same bytes.
QString FromAnsi(const std::string& bytes) {
  if (bytes.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  // The buffer holds char16_t, so its byte capacity passed to ucnv_convert is out.size() * 2. The
  // result n counts bytes, hence n / 2 code units below.
  std::u16string out(bytes.size() * 2 + 2, u'\0');
  int32_t n = ucnv_convert("UTF-16LE", "windows-1252", reinterpret_cast<char*>(out.data()),
                           static_cast<int32_t>(out.size() * 2), bytes.data(),
                           static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return QString::fromUtf16(out.data(), n / 2);
}

// TColor keeps red in its low byte, green in the next and blue in the third: 0x0000FF becomes
// (255, 0, 0). Any higher byte is dropped.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TBaseReport::TBaseReport(std::shared_ptr<ReportPrinter> printer) : printer_(std::move(printer)) {
  // Metrics come first so that SetFont scales its pixel height by the device's dpiY_.
  ReadDeviceMetrics();
  SetFont("Arial", 10);
}

TBaseReport::~TBaseReport() {
  // The printer is aborted only while both this report's run and the printer's job are active.
  if (printer_ && printing_ && printer_->Printing()) printer_->Abort();
}

// ---- properties ----

void TBaseReport::SetLinesPerInch(double lpi) {
  // A zero or negative rate is ignored, which keeps 1 / linesPerInch_ in UpdateLineHeight finite.
  if (lpi <= 0) return;
  linesPerInch_ = lpi;
  UpdateLineHeight();
}

void TBaseReport::SetUnits(TUnits units) {
  units_ = units;
  switch (units) {
    case unInch: unitsFactor_ = 1; break;
    case unMM: unitsFactor_ = 25.4; break;
    case unCM: unitsFactor_ = 2.54; break;
    case unPoint: unitsFactor_ = 72; break;
    // unUser keeps whatever factor is already set.
    case unUser: break;
  }
}

void TBaseReport::SetUnitsFactor(double factor) {
  // Written as !(factor > 0) so that NaN is rejected as well as zero and negatives.
  if (!(factor > 0)) return;
  unitsFactor_ = factor;
  // Only an exact match names a standard unit: 25.4 gives unMM, while 25.39 gives unUser.
  if (factor == 1) units_ = unInch;
  else if (factor == 25.4) units_ = unMM;
  else if (factor == 2.54) units_ = unCM;
  else if (factor == 72) units_ = unPoint;
  else units_ = unUser;
}

// The stored right and bottom values are distances from the page edges and become positions from
// the left and top. On an 8.5-inch page, a 0.5-inch right margin gives marginRight_ = 8.0. Rerun
// this whenever the page size changes.
void TBaseReport::ApplyMargins() {
  marginLeft_ = marginLeftValue_;
  marginTop_ = marginTopValue_;
  marginRight_ = pageWidth_ - marginRightValue_;
  marginBottom_ = pageHeight_ - marginBottomValue_;
}

void TBaseReport::SetMarginLeft(double v) {
  // Each margin setter recomputes all four positions, then moves the matching section edge, which
  // may pull the cursor inside it. ToUnits is needed because the section setters take units.
  marginLeftValue_ = ToInches(v);
  ApplyMargins();
  SetSectionLeft(ToUnits(marginLeft_));
}
void TBaseReport::SetMarginRight(double v) {
  marginRightValue_ = ToInches(v);
  ApplyMargins();
  SetSectionRight(ToUnits(marginRight_));
}
void TBaseReport::SetMarginTop(double v) {
  marginTopValue_ = ToInches(v);
  ApplyMargins();
  SetSectionTop(ToUnits(marginTop_));
}
void TBaseReport::SetMarginBottom(double v) {
  marginBottomValue_ = ToInches(v);
  ApplyMargins();
  SetSectionBottom(ToUnits(marginBottom_));
}

void TBaseReport::SetCopies(int copies) {
  CheckNotPrinting();
  // Copies below 1 are ignored. The count is stored even when there is no printer.
  if (copies < 1) return;
  copies_ = copies;
  if (printer_) printer_->SetCopies(copies);
}

void TBaseReport::SetOrientation(TOrientation orientation) {
  CheckNotPrinting();
  orientation_ = orientation;
  // poDefault leaves the printer's own orientation. Metrics are read again because page size and
  // offsets follow the orientation.
  if (printer_ && orientation != poDefault) printer_->SetOrientation(orientation);
  ReadDeviceMetrics();
}

void TBaseReport::SetPrinter(std::shared_ptr<ReportPrinter> printer) {
  CheckNotPrinting();
  printer_ = std::move(printer);
  ReadDeviceMetrics();
}

void TBaseReport::SetPrinterPort(const std::string& port) {
  CheckNotPrinting();
  if (!printer_) return;
  printer_->SetPort(port);
  selectedPort_ = port;
  // The port name is read back from the printer rather than copied from the request.
  portName_ = printer_->PortName();
}

QPainter* TBaseReport::GetCanvas() {
  // Without a printer there is no canvas, and the call throws instead of returning null.
  if (!printer_) throw EReportWriter(kCanvasNotActive);
  return printer_->Painter();
}

QPaintDevice* TBaseReport::MetricsDevice() { return printer_ ? printer_->ReferenceDevice() : nullptr; }

void TBaseReport::ReadDeviceMetrics() {
  // Throws during a run, so the page geometry cannot change under a page in progress.
  CheckNotPrinting();
  if (!printer_) {
    // A preview keeps the resolution and page of its own.
    if (GetOutputKind() != 1) {
      dpiX_ = dpiY_ = 96;
      unprintLeft_ = unprintRight_ = unprintTop_ = unprintBottom_ = 0;
      pageWidth_ = 8.5;
      pageHeight_ = 11;
    }
  } else {
    deviceName_ = printer_->DeviceName();
    driverName_ = printer_->DriverName();
    portName_ = printer_->PortName();
    // Output kind 1 skips this whole block, keeping the resolution and page already in place, as
    // the comment above says.
    if (GetOutputKind() != 1) {
      DeviceCaps c = printer_->Caps();
      dpiX_ = c.dpiX;
      dpiY_ = c.dpiY;
      // The unprintable strips are device pixels divided by the resolution. The right and bottom
      // strips are what the physical size leaves after the offset and the printable extent.
      unprintLeft_ = c.offsetX / dpiX_;
      unprintRight_ = (c.physicalWidth - c.offsetX - c.horzRes) / dpiX_;
      unprintTop_ = c.offsetY / dpiY_;
      unprintBottom_ = (c.physicalHeight - c.offsetY - c.vertRes) / dpiY_;
      pageWidth_ = c.physicalWidth / dpiX_;
      pageHeight_ = c.physicalHeight / dpiY_;
    }
  }
  // Margins and section are rebuilt from the new page size, which also discards any section set
  // before.
  ApplyMargins();
  ResetSection();
}

// ---- run ----

void TBaseReport::CheckPrinting() const {
  if (!printing_) throw EReportWriter(kNotPrinting);
}

void TBaseReport::CheckNotPrinting() const {
  if (printing_) throw EReportWriter(kAlreadyPrinting);
}

void TBaseReport::NewPage() {
  CheckPrinting();
  // The number goes up first, so the range test and the status text both see the new page. With
  // FirstPage 3, pages 1 and 2 are suppressed.
  ++pageNumber_;
  UpdateStatus();
  suppressed_ = pageNumber_ < FirstPage || pageNumber_ > LastPage || aborted_;
  originX_ = originY_ = 0;
  ResetTabs();
  ResetSection();
  Home();
}

void TBaseReport::CancelPage() {
  CheckPrinting();
  // Only a page that is being output is cancelled. A second CancelPage on the same page finds it
  // suppressed and leaves pageNumber_ alone, so the next NewPage reuses the cancelled number.
  if (suppressed_) return;
  suppressed_ = true;
  --pageNumber_;
}

void TBaseReport::Abort() {
  // There is no run check here. suppressed_ silences the rest of the current page, and aborted_
  // keeps every later NewPage suppressed.
  aborted_ = true;
  suppressed_ = true;
}

void TBaseReport::InitPageState() {
  // The brush starts clear with colour 0, so shapes are not filled until a brush is set.
  brush_ = ReportBrush{};
  brush_.color = 0;
  brush_.style = bsClear;
  pen_ = ReportPen{};
  AttributesChanged();
  originX_ = originY_ = 0;
  ResetSection();
  // ClearColumns follows ResetSection so the single column spans the full section.
  // UpdateLineHeight precedes Home because GotoLine uses lineHeight_ and descent_.
  ClearColumns();
  ClearTabs();
  UpdateLineHeight();
  Home();
}

std::string TBaseReport::FormatStatus() const {
  const std::string& f = StatusFormat;
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    // A '%' as the last character has no code after it and is copied as it stands.
    if (f[i] != '%' || i + 1 >= f.size()) {
      out += f[i];
      continue;
    }
    char c = f[++i];
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c == '%') out += '%';
    else if (c >= '0' && c <= '9') {
      size_t line = static_cast<size_t>(c - '0');
      if (line < StatusText.size()) out += StatusText[line];
    } else if (u == 'D') out += deviceName_;
    else if (u == 'R') out += driverName_;
    else if (u == 'T') out += portName_;
    else if (u == 'F') out += std::to_string(FirstPage);
    else if (u == 'L') out += std::to_string(LastPage);
    else if (u == 'P') out += std::to_string(pageNumber_);
    else out += std::string("<ERROR-%") + c + ">";
  }
  // The result is cut to 255 characters.
  if (out.size() > 255) out.resize(255);
  return out;
}

namespace {
// 25 ms between turns of the window messages keeps a click's answer well
// under 100 ms.
constexpr auto kMessagesInterval = std::chrono::milliseconds(25);
}  // namespace

void TBaseReport::UpdateStatus() {
  // Without a status label nothing is formatted.
  if (!statusLabel_) return;
  QString text = FromAnsi(FormatStatus());
  // Carriage returns become newlines, so a "\r\n" pair shows as two line breaks in the label.
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  statusLabel_->setText(text);
  // The text is set at every page, but painted (the window messages
  // processed) at most every 25 ms while a run goes on: a page of a text
  // file takes far less than a paint and its flush. Outside a run (the
  // final status) it is painted at once.
  if (!printing_ || std::chrono::steady_clock::now() - messagesProcessed_ >= kMessagesInterval) ProcessMessages();
}

void TBaseReport::ProcessMessages() {
  callsSinceMessages_ = 0;
  // The counter and timestamp are reset before events run, so the interval is measured from this
  // call. Events are processed only when an application object exists.
  messagesProcessed_ = std::chrono::steady_clock::now();
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void TBaseReport::ProcessMessagesWhenDue() {
  // The clock is read every few calls only, a drawing call being cheaper
  // than it.
  constexpr unsigned kCallsPerLook = 8;
  constexpr auto kInterval = kMessagesInterval;
  // Only every eighth call reads the clock. Events are then processed only if 25 ms have passed
  // since the last processing.
  if (++callsSinceMessages_ < kCallsPerLook) return;
  callsSinceMessages_ = 0;
  if (std::chrono::steady_clock::now() - messagesProcessed_ >= kInterval) ProcessMessages();
}

// ---- sections and cursor ----

void TBaseReport::SetSectionLeft(double v) {
  sectionLeft_ = ToInches(v);
  // The cursor is kept inside the new edge: left and top push it forward, right and bottom pull it
  // back.
  if (sectionLeft_ > cursorX_) cursorX_ = sectionLeft_;
}
void TBaseReport::SetSectionRight(double v) {
  sectionRight_ = ToInches(v);
  if (sectionRight_ < cursorX_) cursorX_ = sectionRight_;
}
void TBaseReport::SetSectionTop(double v) {
  sectionTop_ = ToInches(v);
  if (sectionTop_ > cursorY_) cursorY_ = sectionTop_;
}
void TBaseReport::SetSectionBottom(double v) {
  sectionBottom_ = ToInches(v);
  if (sectionBottom_ < cursorY_) cursorY_ = sectionBottom_;
}

void TBaseReport::ResetSection() {
  sectionLeft_ = marginLeft_;
  sectionRight_ = marginRight_;
  sectionTop_ = marginTop_;
  sectionBottom_ = marginBottom_;
}

void TBaseReport::ClearColumns() {
  columnNum_ = 1;
  // Columns divide the current section, so the width must be recomputed after a section change.
  columnWidth_ = sectionRight_ - sectionLeft_;
}

void TBaseReport::Home() {
  GotoColumn(1);
  GotoLine(1);
}

void TBaseReport::GotoLine(int n) {
  lineNum_ = n;
  cursorY_ = sectionTop_ + n * lineHeight_ - descent_;
}

void TBaseReport::GotoColumn(int n) {
  columnNum_ = n;
  cursorX_ = ColumnLeftIn();
}

void TBaseReport::CarriageReturn() { cursorX_ = ColumnLeftIn(); }

void TBaseReport::LineFeed() {
  ++lineNum_;
  cursorY_ += lineHeight_;
}

void TBaseReport::NewLine() {
  CarriageReturn();
  LineFeed();
  ResetTabs();
}

void TBaseReport::GotoBottomLine() {
  cursorX_ = ColumnLeftIn();
  // The baseline is placed so that the bottom of the line sits on the section bottom.
  cursorY_ = sectionBottom_ - descent_;
}

int TBaseReport::RemainingLines() const {
  // Lengths such as 1/6 inch are not exact in binary: a tolerance keeps the
  // last line that fits exactly from being lost to rounding.
  const double eps = 1e-9;
  double b = cursorY_ + descent_;
  if (b > sectionBottom_ + eps) return 0;
  // The count includes the current line. With bottom 10.5, the current line ending at 10.0 and
  // lineHeight_ 1/6, (0.5 / (1/6)) gives 3, plus 1 makes 4. Without eps the quotient could come
  // out as 2.999… and the result as 3.
  return static_cast<int>(std::floor((sectionBottom_ - b) / lineHeight_ + eps)) + 1;
}

void TBaseReport::SavePosition() { positions_.emplace_back(cursorX_, cursorY_); }

void TBaseReport::RestorePosition() {
  // Restoring from an empty stack does nothing.
  if (positions_.empty()) return;
  cursorX_ = positions_.back().first;
  cursorY_ = positions_.back().second;
  positions_.pop_back();
}

// ---- text ----

void TBaseReport::Print(const std::string& text) {
  size_t start = 0;
  // Each tab moves to the next stop. For "A\t\tB", A prints at the cursor and the first stop is
  // taken (its box drawn, no text) while the empty cell is skipped. B then prints in the second
  // stop. Text after the last tab, even if empty, still goes through PrintTabCell.
  for (size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1) {
    if (tab > start) PrintTabCell(text.substr(start, tab - start));
    Tab(kDefault, kDefault, kDefault, kDefault, kDefault);
  }
  PrintTabCell(text.substr(start));
}

void TBaseReport::PrintLine(const std::string& text) {
  Print(text);
  NewLine();
}

void TBaseReport::PrintCenterAt(const std::string& text, double x) { TextCenter(text, x); }

void TBaseReport::PrintBottomLine(const std::string& text, int alignment) {
  GotoBottomLine();
  PrintInBoxIn(text, alignment, sectionRight_ - sectionLeft_, 0, sectionLeft_);
}

void TBaseReport::PrintInBox(const std::string& text, int alignment, double width, double margin, double left) {
  PrintInBoxIn(text, alignment, ToInches(width), ToInches(margin), ToInches(left));
}

void TBaseReport::PrintInBoxIn(const std::string& text, int alignment, double width, double margin, double left) {
  CheckPrinting();
  // Alignment 0 centres in the box, 1 left-aligns at the margin, and any other value right-aligns
  // inside the right margin.
  if (alignment == 0) TextOut(rcTextCenter, text, left + width / 2);
  else if (alignment == 1) TextOut(rcTextLeft, text, left + margin);
  else TextOut(rcTextRight, text, left + width - margin);
}

void TBaseReport::PrintTabCell(const std::string& text) {
  // A pending tab places the text in its stop, and the flag is cleared so the next text returns to
  // the cursor. Stop positions are shifted by whole columns: column 2 with width 3.5 and stop
  // position 0.5 gives x = 4.0.
  if (tabPending_ && currentTab_ >= 0) {
    const TabStop& t = tabs_[static_cast<size_t>(currentTab_)];
    tabPending_ = false;
    PrintInBoxIn(text, t.justify, t.width, t.margin, (columnNum_ - 1) * columnWidth_ + t.position);
  } else {
    CheckPrinting();
    TextOut(rcTextLeft, text, cursorX_);
  }
}

void TBaseReport::TextCenter(const std::string& text, double x) {
  CheckPrinting();
  TextOut(rcTextCenter, text, ToInches(x));
}
void TBaseReport::TextLeft(const std::string& text, double x) {
  CheckPrinting();
  TextOut(rcTextLeft, text, ToInches(x));
}
void TBaseReport::TextRight(const std::string& text, double x) {
  CheckPrinting();
  TextOut(rcTextRight, text, ToInches(x));
}

void TBaseReport::TextOut(RecordCode code, const std::string& text, double x) {
  // On a suppressed page, neither the operation nor the cursor advance happens.
  if (suppressed_) return;
  double px = TextWidthPixels(text);
  DrawOp op;
  op.code = code;
  op.points = {QPointF(x, cursorY_)};
  op.text = text;
  Emit(op);
  // The cursor advances past what was drawn. Left text moves it by the full width. Centred text
  // moves it by half the pixel width rounded up, so 201 px moves 101 px. Right-aligned text leaves
  // it at x, its right end.
  if (code == rcTextCenter) cursorX_ = x + PixelsToInchesX(std::ceil(px / 2));
  else if (code == rcTextLeft) cursorX_ = x + PixelsToInchesX(px);
  else cursorX_ = x;
}

QFont TBaseReport::ToQFont(const ReportFont& f) {
  QFont q(QString::fromStdString(f.name));
  // A negative height is a character height. Its absolute value becomes the pixel size, with a
  // minimum of 1.
  q.setPixelSize(std::max(1, std::abs(f.height)));
  q.setBold(f.style & kFontBold);
  q.setItalic(f.style & kFontItalic);
  q.setUnderline(f.style & kFontUnderline);
  q.setStrikeOut(f.style & kFontStrikeOut);
  // Only fixed pitch adds a monospace hint; other pitches leave the choice to the font name.
  if (f.pitch == fpFixed) {
    q.setFixedPitch(true);
    q.setStyleHint(QFont::Monospace);
  }
  return q;
}

double TBaseReport::TextWidthPixels(const std::string& text) const {
  // Measuring on the printer's reference device makes widths follow its resolution; without one,
  // default metrics are used. The text is decoded as windows-1252 first so the width matches the
  // characters drawn.
  QPaintDevice* device = const_cast<TBaseReport*>(this)->MetricsDevice();
  QFontMetricsF m = device ? QFontMetricsF(ToQFont(font_), device) : QFontMetricsF(ToQFont(font_));
  return m.horizontalAdvance(FromAnsi(text));
}

double TBaseReport::TextWidth(const std::string& text) const { return ToUnits(PixelsToInchesX(TextWidthPixels(text))); }

ReportFont TBaseReport::CreateFont(const std::string& name, double size) {
  ReportFont f;
  f.name = name;
  f.size = size;
  // Points become pixels at a fixed 96 per inch, negated: 10 pt gives 13.33, rounded to -13.
  // SetFont uses the device's dpiY_ instead.
  f.height = -RoundInt(size * 96 / 72);
  return f;
}

void TBaseReport::UpdateLineHeight() {
  // Outside a run nothing is measured, so descent and line height are computed once printing
  // starts.
  if (!printing_) return;
  QPaintDevice* device = MetricsDevice();
  QFontMetricsF m = device ? QFontMetricsF(ToQFont(font_), device) : QFontMetricsF(ToQFont(font_));
  // The descent is converted from device pixels to inches by the inverse of YDev's resolution and
  // scale factor.
  descent_ = m.descent() * 10000.0 / (dpiY_ * scaleY_ * zoom_);
  // The font method uses size / 60 from SetFont, so 10 pt gives a 1/6-inch line. Otherwise the
  // height is 1 / linesPerInch_.
  lineHeight_ = LineHeightMethod == lhmFont ? fontLineHeight_ : 1.0 / linesPerInch_;
}

// ---- tabs ----

void TBaseReport::SetTab(double position, int justify, double width, double margin, int boxLines, int shade) {
  TabStop t;
  // A negative position chains after the previous stop's end: a stop at 1.0 with width 2.0,
  // followed by -1, lands at 3.0. The first chained stop starts at the left margin.
  if (position >= 0) t.position = ToInches(position);
  else if (!tabs_.empty()) t.position = tabs_.back().position + tabs_.back().width;
  else t.position = marginLeft_;
  t.justify = justify;
  // A zero or negative width leaves margin, box lines and shade at the TabStop defaults. The
  // margin is divided by 100 without unit conversion, and boxLines bits 1, 2, 4, 8 mean left,
  // right, top, bottom (5 gives left and top).
  if (width > 0) {
    t.width = ToInches(width);
    t.margin = margin / 100;
    t.left = boxLines & 1;
    t.right = boxLines & 2;
    t.top = boxLines & 4;
    t.bottom = boxLines & 8;
    t.shade = shade;
  }
  tabs_.push_back(t);
}

void TBaseReport::ClearTabs() {
  // ClearTabs drops the stops, while ResetTabs below only rewinds to before the first stop.
  tabs_.clear();
  currentTab_ = -1;
  tabPending_ = false;
}

void TBaseReport::ResetTabs() {
  currentTab_ = -1;
  tabPending_ = false;
}

const TabStop* TBaseReport::GetTab(int i) const {
  // Index 0 means the current stop (null before the first Tab), and stops otherwise count from 1.
  // An index out of range gives null.
  if (i == 0) return currentTab_ >= 0 ? &tabs_[static_cast<size_t>(currentTab_)] : nullptr;
  if (i < 1 || static_cast<size_t>(i) > tabs_.size()) return nullptr;
  return &tabs_[static_cast<size_t>(i - 1)];
}

double TBaseReport::TabWidth(int i) const {
  const TabStop* t = GetTab(i);
  // The result is the usable width inside both margins, in units, or 0 for a missing stop.
  return t ? ToUnits(t->width - 2 * t->margin) : 0;
}

void TBaseReport::TabRectangle(double x1, double y1, double x2, double y2) {
  CheckPrinting();
  EmitPrimitive(DrawOp{rcTabRectangle, {QPointF(ToInches(x1), ToInches(y1)), QPointF(ToInches(x2), ToInches(y2))}, {}, {}, {}, gkBitmap});
}

void TBaseReport::Tab(int left, int right, int top, int bottom, int shade) {
  CheckPrinting();
  if (suppressed_) return;
  // Past the last stop the call only clears the pending flag, so the next text prints at the
  // cursor.
  if (currentTab_ + 1 >= static_cast<int>(tabs_.size())) {
    tabPending_ = false;
    return;
  }
  ++currentTab_;
  tabPending_ = true;
  const TabStop t = tabs_[static_cast<size_t>(currentTab_)];
  // A stop without width is still taken for text but draws no box.
  if (t.width <= 0) return;
  double x = (columnNum_ - 1) * columnWidth_ + t.position;
  // The box spans the whole line, from the line's top to its bottom (baseline plus descent).
  double y2 = cursorY_ + descent_, y1 = y2 - lineHeight_;
  int s = shade == kDefault ? t.shade : shade;
  if (s == 0) s = TabShade;
  // A shade is a percentage: beyond it the grey level would spill into the
  // other colour components.
  s = std::clamp(s, 0, 100);
  if (s != 0) {
    // Brush, pen and background mode are saved and restored, so shading does not change later
    // drawing. The clear pen keeps the rectangle without an outline.
    ReportBrush oldBrush = brush_;
    ReportPen oldPen = pen_;
    TBKMode oldMode = bkMode_;
    // The shade is a percentage of black: 25 gives g = 255 - 63 = 192, a grey of 0xC0C0C0.
    int g = 255 - s * 255 / 100;
    SetBrush(g | g << 8 | g << 16, bsSolid);
    ReportPen clear = pen_;
    clear.style = psClear;
    SetPenObject(clear);
    SetTextBKMode(bkTransparent);
    EmitPrimitive(DrawOp{rcTabRectangle, {QPointF(x, y1), QPointF(x + t.width, y2)}, {}, {}, {}, gkBitmap});
    SetBrushObject(oldBrush);
    SetPenObject(oldPen);
    SetTextBKMode(oldMode);
  }
  BoxLine(left, t.left, x, y2, x, y2 - lineHeight_);
  BoxLine(right, t.right, x + t.width, y2, x + t.width, y2 - lineHeight_);
  BoxLine(top, t.top, x, y1, x + t.width, y1);
  BoxLine(bottom, t.bottom, x, y2, x + t.width, y2);
}

void TBaseReport::BoxLine(int argument, bool flag, double x1, double y1, double x2, double y2) {
  // Argument 0 skips the line, and kDefault draws it only when the stop's flag is set, with the
  // current pen. Any other value is a width for a black solid pen (negatives converted by
  // CreatePen), and the old pen is restored afterwards.
  if (argument == 0 || (argument == kDefault && !flag)) return;
  ReportPen old = pen_;
  if (argument != kDefault) SetPenObject(CreatePen(clBlack, psSolid, argument, pmCopy));
  EmitPrimitive(DrawOp{rcMoveTo, {QPointF(x1, y1)}, {}, {}, {}, gkBitmap});
  EmitPrimitive(DrawOp{rcLineTo, {QPointF(x2, y2)}, {}, {}, {}, gkBitmap});
  if (argument != kDefault) SetPenObject(old);
}

// ---- attributes ----

void TBaseReport::SetFont(const std::string& name, double size) {
  // Sizes below 1 are ignored. A new font resets pitch, colour and style.
  if (size < 1) return;
  font_.name = name;
  fontLineHeight_ = size / 60;
  font_.size = size;
  // Points are converted to device pixels, then scaled by scaleY_ * zoom_ / 10000 and negated: 10
  // pt at 600 dpi is 83 px, unchanged when that product is 10000.
  int h = RoundInt(size * dpiY_ / 72);
  font_.height = -RoundInt(h * scaleY_ * zoom_ / 10000);
  font_.pitch = fpDefault;
  font_.color = clBlack;
  font_.style = 0;
  AttributesChanged();
  UpdateLineHeight();
}

void TBaseReport::SetFontColor(TColor color) {
  font_.color = color;
  AttributesChanged();
}
void TBaseReport::SetFontPitch(TFontPitch pitch) {
  font_.pitch = pitch;
  AttributesChanged();
  UpdateLineHeight();
}
void TBaseReport::SetFontHeight(int pixels) {
  font_.height = pixels;
  AttributesChanged();
  UpdateLineHeight();
}
void TBaseReport::SetFontName(const std::string& name) {
  font_.name = name;
  AttributesChanged();
  UpdateLineHeight();
}

void TBaseReport::SetStyleBit(int bit, bool on) {
  font_.style = on ? (font_.style | bit) : (font_.style & ~bit);
  AttributesChanged();
  UpdateLineHeight();
}

ReportPen TBaseReport::CreatePen(TColor color, TPenStyle style, int width, TPenMode mode) const {
  ReportPen p;
  p.color = color;
  p.style = style;
  p.mode = mode;
  // A negative width is converted through the resolution, scale and zoom, with a minimum of 1
  // pixel. A zero or positive width is used as pixels.
  if (width < 0) p.width = std::max(1, RoundInt(std::abs(width) * dpiX_ * scaleX_ * zoom_ / 1000000.0));
  else p.width = width;
  return p;
}

void TBaseReport::SetPen(TColor color, TPenStyle style, int width, TPenMode mode) {
  SetPenObject(CreatePen(color, style, width, mode));
}

void TBaseReport::SetPenObject(const ReportPen& pen) {
  pen_ = pen;
  AttributesChanged();
}

void TBaseReport::SetPenWidthPixels(int pixels) {
  pen_.width = pixels;
  AttributesChanged();
}

void TBaseReport::SetBrush(TColor color, TBrushStyle style, std::shared_ptr<const QImage> bitmap) {
  brush_.color = color;
  brush_.style = style;
  brush_.bitmap = std::move(bitmap);
  AttributesChanged();
}

void TBaseReport::SetBrushObject(const ReportBrush& brush) {
  brush_ = brush;
  AttributesChanged();
}

// ---- primitives ----

void TBaseReport::EmitPrimitive(DrawOp op) {
  // Primitives need a run and are dropped on suppressed pages. After each emitted one, the event
  // loop gets its throttled chance.
  CheckPrinting();
  if (suppressed_) return;
  Emit(op);
  ProcessMessagesWhenDue();
}

namespace {
// Converts a user-unit point to inches for a DrawOp.
QPointF Pt(const TBaseReport& r, double x, double y) { return QPointF(r.ToInches(x), r.ToInches(y)); }
}  // namespace

void TBaseReport::Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  EmitPrimitive({rcArc, {Pt(*this, x1, y1), Pt(*this, x2, y2), Pt(*this, x3, y3), Pt(*this, x4, y4)}, {}, {}, {}, gkBitmap});
}
void TBaseReport::Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  EmitPrimitive({rcChord, {Pt(*this, x1, y1), Pt(*this, x2, y2), Pt(*this, x3, y3), Pt(*this, x4, y4)}, {}, {}, {}, gkBitmap});
}
void TBaseReport::Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  EmitPrimitive({rcPie, {Pt(*this, x1, y1), Pt(*this, x2, y2), Pt(*this, x3, y3), Pt(*this, x4, y4)}, {}, {}, {}, gkBitmap});
}
void TBaseReport::BrushCopy(const QRectF& d, const QImage& bitmap, const QRectF& s, TColor color) {
  // Only the destination is converted. The source rectangle stays in the image's own coordinates,
  // and the colour travels as a value.
  EmitPrimitive({rcBrushCopy,
                 {Pt(*this, d.left(), d.top()), Pt(*this, d.right(), d.bottom()), QPointF(s.left(), s.top()),
                  QPointF(s.right(), s.bottom())},
                 {double(color)}, {}, bitmap, gkBitmap});
}
void TBaseReport::CopyRect(const QRectF& d, const QImage& source, const QRectF& s) {
  EmitPrimitive({rcCopyRect,
                 {Pt(*this, d.left(), d.top()), Pt(*this, d.right(), d.bottom()), QPointF(s.left(), s.top()),
                  QPointF(s.right(), s.bottom())},
                 {}, {}, source, gkBitmap});
}
void TBaseReport::Draw(double x, double y, const QImage& graphic, TGraphicKind kind) {
  EmitPrimitive({rcDraw, {Pt(*this, x, y)}, {}, {}, graphic, kind});
}
void TBaseReport::DrawFocusRect(const QRectF& r) {
  EmitPrimitive({rcDrawFocusRect, {Pt(*this, r.left(), r.top()), Pt(*this, r.right(), r.bottom())}, {}, {}, {}, gkBitmap});
}
void TBaseReport::Ellipse(double x1, double y1, double x2, double y2) {
  EmitPrimitive({rcEllipse, {Pt(*this, x1, y1), Pt(*this, x2, y2)}, {}, {}, {}, gkBitmap});
}
void TBaseReport::FillRect(const QRectF& r) {
  EmitPrimitive({rcFillRect, {Pt(*this, r.left(), r.top()), Pt(*this, r.right(), r.bottom())}, {}, {}, {}, gkBitmap});
}
void TBaseReport::FloodFill(double x, double y, TColor color, TFillStyle style) {
  EmitPrimitive({rcFloodFill, {Pt(*this, x, y)}, {double(color), double(style)}, {}, {}, gkBitmap});
}
void TBaseReport::FrameRect(const QRectF& r) {
  EmitPrimitive({rcFrameRect, {Pt(*this, r.left(), r.top()), Pt(*this, r.right(), r.bottom())}, {}, {}, {}, gkBitmap});
}
void TBaseReport::LineTo(double x, double y) { EmitPrimitive({rcLineTo, {Pt(*this, x, y)}, {}, {}, {}, gkBitmap}); }
void TBaseReport::MoveTo(double x, double y) { EmitPrimitive({rcMoveTo, {Pt(*this, x, y)}, {}, {}, {}, gkBitmap}); }
void TBaseReport::Polygon(const std::vector<QPointF>& points) {
  DrawOp op{rcPolygon, {}, {}, {}, {}, gkBitmap};
  for (const QPointF& p : points) op.points.push_back(Pt(*this, p.x(), p.y()));
  EmitPrimitive(op);
}
void TBaseReport::Polyline(const std::vector<QPointF>& points) {
  DrawOp op{rcPolyline, {}, {}, {}, {}, gkBitmap};
  for (const QPointF& p : points) op.points.push_back(Pt(*this, p.x(), p.y()));
  EmitPrimitive(op);
}
void TBaseReport::PrintBitmap(double x, double y, double sx, double sy, const QImage& bitmap) {
  // sx and sy go into the values unconverted; only the position becomes inches.
  EmitPrimitive({rcPrintBitmap, {Pt(*this, x, y)}, {sx, sy}, {}, bitmap, gkBitmap});
}
void TBaseReport::PrintBitmapRect(double x1, double y1, double x2, double y2, const QImage& bitmap) {
  EmitPrimitive({rcPrintBitmapRect, {Pt(*this, x1, y1), Pt(*this, x2, y2)}, {}, {}, bitmap, gkBitmap});
}
void TBaseReport::Rectangle(double x1, double y1, double x2, double y2) {
  EmitPrimitive({rcRectangle, {Pt(*this, x1, y1), Pt(*this, x2, y2)}, {}, {}, {}, gkBitmap});
}
void TBaseReport::RoundRect(double x1, double y1, double x2, double y2, double cw, double ch) {
  // The corner sizes are lengths and are converted like the coordinates.
  EmitPrimitive({rcRoundRect, {Pt(*this, x1, y1), Pt(*this, x2, y2)}, {ToInches(cw), ToInches(ch)}, {}, {}, gkBitmap});
}
void TBaseReport::StretchDraw(const QRectF& r, const QImage& graphic, TGraphicKind kind) {
  EmitPrimitive({rcStretchDraw, {Pt(*this, r.left(), r.top()), Pt(*this, r.right(), r.bottom())}, {}, {}, graphic, kind});
}
void TBaseReport::TextRect(const QRectF& r, double x, double y, const std::string& text) {
  EmitPrimitive({rcTextRect, {Pt(*this, r.left(), r.top()), Pt(*this, r.right(), r.bottom()), Pt(*this, x, y)}, {}, text, {}, gkBitmap});
}
void TBaseReport::PrintData(const std::string& bytes) {
  // Only the first 255 bytes are passed on.
  EmitPrimitive({rcPrintData, {}, {}, bytes.substr(0, 255), {}, gkBitmap});
}

// ---- conversions ----

int TBaseReport::XDev(double x) const {
  // Inches become device pixels. Add the origin, apply scale × zoom / 10000, subtract the
  // unprintable strip, multiply by dpi, round, then add the device offset. With factor 1,
  // unprintLeft_ 0.25 and 600 dpi, x = 1.0 gives 450.
  return RoundInt(((x + originX_) * scaleX_ * zoom_ / 10000 - unprintLeft_) * dpiX_) + static_cast<int>(devOffsetX_);
}
int TBaseReport::YDev(double y) const {
  return RoundInt(((y + originY_) * scaleY_ * zoom_ / 10000 - unprintTop_) * dpiY_) + static_cast<int>(devOffsetY_);
}
double TBaseReport::XInches(int d) const {
  // This is the inverse of XDev: 450 at 600 dpi with unprintLeft_ 0.25 gives 1.0 again. A round
  // trip can differ by XDev's rounding.
  return ((d - devOffsetX_) / dpiX_ + unprintLeft_) * 10000 / (scaleX_ * zoom_) - originX_;
}
double TBaseReport::YInches(int d) const {
  return ((d - devOffsetY_) / dpiY_ + unprintTop_) * 10000 / (scaleY_ * zoom_) - originY_;
}

}  // namespace report
