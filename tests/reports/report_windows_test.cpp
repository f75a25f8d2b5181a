// The report selection window and the status window, started from the real
// main window offscreen over a real inventory table: runs to a text file,
// the printer and the preview stream, the search kept or lifted, the
// messages, Cancel, and pictures of both windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <regex>
#include <memory>

#include "core/item_fields.h"
#include "framework/dbtables.h"
#include "framework/sysutils.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "report/printer.h"
#include "report_test_support.h"
#include "report_text.h"
#include "reports/report_file.h"
#include "reports/tmyreport.h"
#include "platform/profile.h"
#include "reports/editor_rules.h"
#include "reports/preview_rules.h"
#include "reports/report_rules.h"
#include "reports/tmyinsurance.h"
#include "reports/tmypreview.h"
#include "reports/tprintrange.h"
#include "reports/treplayout.h"
#include "reports/treportfontdialog.h"
#include "reports/treportfonts.h"
#include "reports/treportpart.h"
#include "reports/treportform.h"
#include "reports/tuserreport.h"
#include "temp_root.h"
#include "tmain.h"
#include "tprintersetup.h"

namespace keldro::reports {
namespace {

namespace fs = std::filesystem;
using platform::ui::FileDialogResult;
using platform::ui::ScriptedUi;
using testing_support::TempRoot;

// Runs `step` on the coming turns of whatever event loop is running until
// it answers true.
void WhenReady(std::function<bool()> step, int turnsLeft = 200000) {
  // A zero-delay single shot runs `step` once control is back in whatever event loop is spinning,
  // usually the exec loop of a modal window the test just opened. `step` is captured by value
  // because WhenReady returns long before it runs. Each false answer queues one more try with one
  // turn fewer, so the default allows 200000 polls.
  QTimer::singleShot(0, [step, turnsLeft] {
    if (step()) return;
    if (turnsLeft == 0) {
      ADD_FAILURE() << "a window never came";
      // Closing the top modal window ends its event loop, so the blocked click or trigger that
      // opened it can return and the test goes on to its remaining checks.
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
      return;
    }
    WhenReady(step, turnsLeft - 1);
  });
}

// Yields null whenever the top modal window is absent or of another class, such as the preview or
// a message box, so pollers just try again.
TReportForm* StatusWindow() { return qobject_cast<TReportForm*>(QApplication::activeModalWidget()); }

class ReportWindowsTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The library search path is set to the folder of the running
  // test binary, read through the Linux /proc/self/exe link and resolved by canonical.
  static void SetUpTestSuite() {
    report_test::EnsureApp();
    framework::TSession::Default().LibraryDirs = {fs::canonical("/proc/self/exe").parent_path()};
  }

  // Order matters: the scripted UI and the PDF printer are installed, and the INI file written,
  // before TMain is built, so anything the main window reads or asks while starting meets them.
  void SetUp() override {
    ui = std::make_shared<ScriptedUi>();
    // Any dialog or message the test has not queued an answer for fails the test instead of
    // blocking it.
    ui->onUnexpected = [](const std::string& what) { ADD_FAILURE() << "unexpected " << what; };
    platform::ui::Install(ui);
    report::InstallPrinter(report::QtReportPrinter::Pdf((root.path() / "REPORT.PDF").string()));
    // Category, then Item; no tip of the day when the main window shows.
    TempRoot::WriteFile(platform::WindowsDir() / "KELDRO.INI",
                        "[Misc]\r\nShow Tips=No\r\n[Sort Order]\r\nPrimary Sort=12\r\nSecondary Sort=1\r\n");
    // If the main window terminates while starting, the fatal assertion ends SetUp and gtest skips
    // the test body.
    main = std::make_unique<TMain>(TMain::StartOptions{{"keldro"}, QSize(800, 600)});
    ASSERT_FALSE(main->Terminated());
    // Every test starts from the same four items, added through the live table just as the user
    // would add them.
    for (const Item& i : FourItemsData()) AddItem(i);
    // The selection window belongs to the main window; the fixture only keeps a pointer to it.
    window = &main->ReportWindow();
  }
  // The main window is destroyed first, while the printer and scripted UI it may still use are
  // installed; only then are both removed.
  void TearDown() override {
    main.reset();
    report::InstallPrinter(nullptr);
    platform::ui::Install(nullptr);
  }

  // Appends one record and posts it. An empty string leaves that field at its default instead of
  // writing empty text into it.
  void AddItem(const Item& i) {
    framework::TTable& t = main->MyTable;
    t.Append();
    auto set = [&t](const char* field, const std::string& text) {
      if (!text.empty()) t.FieldByName(field)->SetAsString(text);
    };
    set("Item", i.item), set("Location", i.location), set("Category", i.category), set("Cost", i.cost);
    set("RepCost", i.repCost), set("Quantity", i.quantity), set("Value", i.value), set("Brand", i.brand);
    t.Post();
  }

  void Select(const std::string& report) {
    const auto found = window->ReportBox->findItems(QString::fromStdString(report), Qt::MatchExactly);
    // The fatal assertion fails on a missing or duplicated name and returns from Select, leaving
    // the current row as it was.
    ASSERT_EQ(found.size(), 1) << report;
    window->ReportBox->setCurrentItem(found.front());
  }

  // Presses a button of the selection window and sees the run through:
  // the status texts while it runs, then OK. `whileRunning` may act on the
  // running status window (Cancel).
  void Run(QPushButton* button, std::function<void(TReportForm&)> whileRunning = nullptr) {
    // The poll is queued before the click because the click opens the modal status window, and the
    // poll only gets to run inside that window's event loop.
    statuses.clear();
    const bool view = button == window->ViewButton;
    WhenReady([this, whileRunning, view] {
      TReportForm* form = StatusWindow();
      if (!form) return false;
      // Every poll records the label, so `statuses` holds the texts the run showed in order, with
      // repeats.
      statuses.push_back(form->Label1->text().toStdString());
      // While the run is going, BitBtn1 acts as Cancel, which is what `whileRunning` clicks. The
      // poll keeps going until the run stops.
      if (form->Running()) {
        if (whileRunning) whileRunning(*form);
        return false;
      }
      // Once the run has stopped, the poll waits for the button to read "OK" before reading the
      // final status. Clicking it then closes the status window.
      if (form->BitBtn1->text() != "OK") return false;
      finalStatus = form->Label1->text().toStdString();
      statusPicture = form->grab();
      form->BitBtn1->click();
      // A viewed report comes up in the preview window next.
      if (view && !form->Aborted()) {
        WhenReady([this] {
          auto* preview = qobject_cast<TMyPreview*>(QApplication::activeModalWidget());
          // The preview is counted only once its stream preview reports Printing, so `onPreview`
          // sees a window that has recorded the report.
          if (!preview || !preview->MyStreamPreview.Printing()) return false;
          ++previews;
          if (onPreview) onPreview(*preview);
          preview->close();
          return true;
        });
      }
      return true;
    });
    // The checks after Run read `finalStatus` and `previews` at once, which relies on the click
    // returning only after the modal windows it opened are closed.
    button->click();
  }

  // Queues an accepted file dialog answer naming `file` for the File button, runs the report, and
  // returns what was written there.
  std::string ToFile(const std::string& report, const fs::path& file) {
    Select(report);
    ui->files.push_back(FileDialogResult{true, file.string(), 1});
    Run(window->FileButton);
    return TempRoot::ReadFile(file);
  }

  // Declared first so it is built before SetUp uses its path and destroyed after every other
  // member.
  TempRoot root;
  std::shared_ptr<ScriptedUi> ui;
  std::unique_ptr<TMain> main;
  TMyReport* window = nullptr;
  // Filled by Run's polls, with `finalStatus` and `statusPicture` taken when the run shows OK.
  std::vector<std::string> statuses;
  // Called by Run once for each preview that comes up, while the preview is still open; `previews`
  // counts them.
  std::function<void(TMyPreview&)> onPreview;
  int previews = 0;
  std::string finalStatus;
  QPixmap statusPicture;
};

TEST_F(ReportWindowsTest, ListsTheDefinitionsAndPrintsTheChosenOneToATextFile) {
  window->show();
  EXPECT_EQ(window->windowTitle(), "Reports");
  // The default definitions file holds eight reports, the first and last of which are checked by
  // name.
  ASSERT_EQ(window->ReportBox->count(), 8);
  EXPECT_EQ(window->ReportBox->item(0)->text(), "Short Narrow Report");
  EXPECT_EQ(window->ReportBox->item(7)->text(), "Statistics/Summary Report");
  EXPECT_EQ(window->SortOrderLabel->text(), "Category, Item");
  // With no search on, only the entire table can be exported, so the search choice is disabled.
  EXPECT_TRUE(window->ExportEntire->isChecked());
  EXPECT_FALSE(window->ExportSearch->isEnabled());
  for (QPushButton* b : {window->ViewButton, window->NewButton, window->ModifyButton, window->InsButton})
    EXPECT_TRUE(b->isEnabled());
  window->grab().save(QString::fromStdString(report_test::ArtifactPath("tmyreport.png")));

  const fs::path file = root.path() / "SHORT.TXT";
  const std::string today = framework::DateToStr(framework::Date());
  // The expected text carries today's date, taken the same way the report takes it, so the
  // comparison does not depend on the day the test runs.
  EXPECT_EQ(ToFile("Short Narrow Report", file), ShortNarrowFourItems(today));
  // The page status is only seen while the run is going, so it is looked for among every status
  // the polls recorded.
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Printing Page 1\n\n"), statuses.end());
  EXPECT_EQ(finalStatus, "\nReport Completed!");
  EXPECT_FALSE(window->LastRunAborted());
  statusPicture.save(QString::fromStdString(report_test::ArtifactPath("treportform.png")));

  // The choice is remembered when the window closes.
  window->close();
  // The remembered choice is the list row, and row 0 is "Short Narrow Report".
  EXPECT_EQ(Settings.reports.lastReport, 0);
}

TEST_F(ReportWindowsTest, NothingSelectedIsRefusedWithItsMessage) {
  // The list has rows 0 to 7, so 8 leaves no current row. The Print click must then refuse with
  // one error message and a beep, answered by the one queued Ok.
  Settings.reports.lastReport = 8;  // past the list: nothing selected
  window->show();
  EXPECT_EQ(window->ReportBox->currentRow(), -1);
  ui->answers.push_back(platform::ui::Answer::Ok);
  window->PrintButton->click();
  ASSERT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kNoReportSelected)});
  EXPECT_EQ(ui->calls.back().message.caption, "Error");
  EXPECT_TRUE(ui->calls.back().message.beep);
}

TEST_F(ReportWindowsTest, ASearchIsKeptOrLiftedForTheRunAndIsOnAgainAfterwards) {
  framework::TTable& t = main->MyTable;
  // The filter lets every record through unless SearchActive is set. While it is set, only records
  // in the "Tools" category pass, which leaves one of the four items.
  t.SetOnFilterRecord([](framework::TDataSet& d, bool& accept) {
    accept = !SearchActive || d.FieldByName("Category")->AsString() == "Tools";
  });
  t.SetFiltered(true);
  // Turning on End Search is what makes the selection window offer the search as a source and
  // check it by default.
  main->EnableEndSearch();
  t.Refresh();
  ASSERT_EQ(t.RecordCount(), 1);

  window->show();
  EXPECT_TRUE(window->ExportSearch->isEnabled());
  EXPECT_TRUE(window->ExportSearch->isChecked());
  // Run from the search, only the filtered item shows: "Drill" is in, "Camera" is out.
  const std::string filtered = ToFile("Location & Owner Report", root.path() / "SEARCH.TXT");
  EXPECT_EQ(filtered.find("Camera"), std::string::npos);
  EXPECT_NE(filtered.find("Drill"), std::string::npos);

  // Choosing the entire table lifts the filter for this run only. Afterwards SearchActive, the End
  // Search menu and the one-record count must all be as they were before.
  window->ExportEntire->setChecked(true);
  const std::string entire = ToFile("Location & Owner Report", root.path() / "ENTIRE.TXT");
  for (const char* item : {"Camera", "Television", "Sofa", "Drill"}) EXPECT_NE(entire.find(item), std::string::npos);
  EXPECT_TRUE(SearchActive);
  EXPECT_TRUE(main->MenuEndSearch->isEnabled());
  EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(ReportWindowsTest, CancelStopsTheRunAndItsStatusSaysSo) {
  // Three hundred extra records push "Medium Large Report" past one page, so the Cancel clicked
  // during the run lands while pages remain.
  for (int i = 0; i < 300; ++i) AddItem({"Bulk", "Item " + std::to_string(i), "Attic", "1.00", "1.00", "1", "1.00", "", "", "", "", "", "", ""});
  window->show();
  Select("Medium Large Report");
  ui->files.push_back(FileDialogResult{true, (root.path() / "CANCEL.TXT").string(), 1});
  // The status button is clicked on the first poll that finds the run going, which is the Cancel.
  Run(window->FileButton, [](TReportForm& form) { form.BitBtn1->click(); });
  EXPECT_TRUE(window->LastRunAborted());
  EXPECT_EQ(finalStatus, "\nReport Canceled!");
  bool sawPage = false;
  // `rfind` with position 0 can only match at the start, so this is a starts-with test on each
  // status seen.
  for (const std::string& s : statuses) sawPage |= s.rfind("Printing Page", 0) == 0;
  EXPECT_TRUE(sawPage);
  // The run stopped after its first page; the file holds what was done.
  const std::string file = TempRoot::ReadFile(root.path() / "CANCEL.TXT");
  EXPECT_NE(file.find("Page 1 "), std::string::npos);
  EXPECT_EQ(file.find("Page 2 "), std::string::npos);
}

TEST_F(ReportWindowsTest, AFileThatCannotBeWrittenIsNamedInAnErrorAndTheRunCanceled) {
  window->show();
  // The "MISSING" folder is never created, so the report file cannot be opened for writing.
  const fs::path file = root.path() / "MISSING" / "REPORT.TXT";
  Select("Short Narrow Report");
  ui->files.push_back(FileDialogResult{true, file.string(), 1});
  // Answers the one error message, which must name the full path and carry the caption "Error".
  ui->answers.push_back(platform::ui::Answer::Ok);
  Run(window->FileButton);
  ASSERT_EQ(ui->MessageTexts().size(), 1u);
  EXPECT_NE(ui->MessageTexts()[0].find(file.string()), std::string::npos) << ui->MessageTexts()[0];
  EXPECT_EQ(ui->MessageCaptions()[0], "Error");
  EXPECT_EQ(finalStatus, "\nReport Canceled!");
  EXPECT_FALSE(fs::exists(file));
}

// A record with zero characters per line, and field numbers of 99 on a body cell and a totals
// cell, must still print through to the grand totals.
TEST_F(ReportWindowsTest, AHandMadeDefinitionWithImpossibleValuesPrintsToAFile) {
  ReportDefinition def = DefaultReportDefinitions()[0];
  def.name = "Damaged";
  def.charsPerLine = 0;
  def.bodyLines[0].cells[0].fieldNumber = 99;
  def.totalsLine.cells[2].fieldNumber = 99;
  // The definitions file in ProgramDir is created from this one record, and LoadReportBox reloads
  // the list so "Damaged" can be selected.
  ASSERT_TRUE(ReportFile::InDirectory(ProgramDir).Create({def}).ok());
  window->LoadReportBox();
  window->show();
  const std::string file = ToFile("Damaged", root.path() / "DAMAGED.TXT");
  EXPECT_NE(file.find("GRAND TOTALS"), std::string::npos);
  EXPECT_EQ(finalStatus, "\nReport Completed!");
}

TEST_F(ReportWindowsTest, PrintGivesOnePdfPageAndThePageLooksLikeTheReport) {
  window->show();
  Select("Short Narrow Report");
  // The printer installed in SetUp writes a PDF under the temporary root, and the status must name
  // that file.
  Run(window->PrintButton);
  // A printer that writes a file: the status names it, and the document is
  // titled by the report.
  const fs::path pdf = root.path() / "REPORT.PDF";
  EXPECT_EQ(finalStatus, "\nReport Completed!\nThe report was written to " + pdf.string() + ".");
  statusPicture.save(QString::fromStdString(report_test::ArtifactPath("report_status_pdf.png")));
  EXPECT_EQ(report_test::PdfPageCount(TempRoot::ReadFile(pdf)), 1);
  const fs::path info = root.path() / "REPORT.INFO";
  // The pdfinfo tool is optional here: if the command fails or is absent, system returns nonzero
  // and the title check is skipped. Its error output is thrown away.
  if (std::system(("pdfinfo '" + pdf.string() + "' > '" + info.string() + "' 2>/dev/null").c_str()) == 0) {
    const std::string text = TempRoot::ReadFile(info);
    EXPECT_TRUE(std::regex_search(text, std::regex("(^|\n)Title: +Short Narrow Report\n"))) << text;
  }

  // The same page on an image printer, to look at: paper, so the status
  // names no file and the job keeps its name.
  auto images = std::make_shared<report::ImageReportPrinter>(100);
  report::InstallPrinter(images);
  Run(window->PrintButton);
  EXPECT_EQ(finalStatus, "\nReport Completed!");
  // On this printer the job title stays "Test Report" and is not replaced by the report's name.
  EXPECT_EQ(images->Title(), "Test Report");
  ASSERT_EQ(images->Pages().size(), 1u);
  const QImage page = images->Pages().front();
  page.save(QString::fromStdString(report_test::ArtifactPath("short_narrow_report.png")));
  // Ink in the header row, near the top of the body, and on the footer line.
  auto inkInRows = [&page](int from, int to) {
    for (int y = from; y < to; ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 128) return true;
    return false;
  };
  EXPECT_TRUE(inkInRows(100, 130));   // 1.0 to 1.3 inches, less the 0.25-inch border
  EXPECT_TRUE(inkInRows(970, 1026));  // the footer's bottom line ends 0.5 inch from the edge
}

TEST_F(ReportWindowsTest, ViewShowsTheRecordedReportPageByPageWithItsZoom) {
  window->show();
  Select("Full Report");
  // "Full Report" over four items fits one page, so Next and Prev change nothing and the label
  // stays "Page 1 of 1".
  onPreview = [this](TMyPreview& preview) {
    EXPECT_EQ(preview.windowTitle(), "Full Report");
    EXPECT_EQ(preview.PageLabel->text(), "Page 1 of 1");
    preview.SBNextPage->click();
    preview.SBPrevPage->click();
    EXPECT_EQ(preview.PageLabel->text(), "Page 1 of 1");
    EXPECT_EQ(preview.ZoomEdit->text(), "100.0");
    preview.grab().save(QString::fromStdString(report_test::ArtifactPath("tmypreview_100.png")));
    // A zoom of 500 must come back as "200.0", and text that is no number must leave the last good
    // zoom in place; both are applied only when ZoomEditExit runs.
    preview.ZoomEdit->setText("500");
    preview.ZoomEditExit();
    EXPECT_EQ(preview.ZoomEdit->text(), "200.0");
    preview.ZoomEdit->setText("abc");
    preview.ZoomEditExit();
    EXPECT_EQ(preview.ZoomEdit->text(), "200.0");
    EXPECT_DOUBLE_EQ(preview.MyStreamPreview.ZoomFactor(), 200);
    preview.DoZoomWholePage();
    preview.grab().save(QString::fromStdString(report_test::ArtifactPath("tmypreview_page.png")));
    // Colour off starts the preview again on page 1, in black and white.
    preview.MenuUseColor->trigger();
    EXPECT_TRUE(preview.MyStreamPreview.Monochrome);
    EXPECT_FALSE(preview.MenuUseColor->isChecked());
    EXPECT_TRUE(preview.MyStreamPreview.Printing());
    EXPECT_EQ(preview.PageLabel->text(), "Page 1 of 1");
  };
  Run(window->ViewButton);
  EXPECT_EQ(finalStatus, "\nReport Completed!");
  EXPECT_EQ(previews, 1);
}

TEST_F(ReportWindowsTest, ACanceledViewShowsNoPreview) {
  window->show();
  Select("Full Report");
  // A canceled view should never reach `onPreview`, so this fails the test if it does; `previews`
  // must also stay 0.
  onPreview = [](TMyPreview&) { ADD_FAILURE() << "a preview after Cancel"; };
  Run(window->ViewButton, [](TReportForm& form) { form.BitBtn1->click(); });
  EXPECT_EQ(finalStatus, "\nReport Canceled!");
  EXPECT_EQ(previews, 0);
}

TEST_F(ReportWindowsTest, ALongPreviewStepsThroughItsPagesAndPrintsAllOrARange) {
  // Two hundred extra records make "Short Narrow Report" run past three pages, enough for stepping
  // through pages and for a 2-3 range.
  for (int i = 0; i < 200; ++i) AddItem({"Bulk", "Item " + std::to_string(i), "Attic", "1.00", "1.00", "1", "1.00", "",
                                         "", "", "", "", "", ""});
  window->show();
  Select("Short Narrow Report");
  int pageCount = 0;
  onPreview = [this, &pageCount](TMyPreview& preview) {
    pageCount = preview.MyStreamPreview.PageCount();
    ASSERT_GT(pageCount, 3);
    // Each Next click moves one page, so after the click for page p the label must read
    // PageLabelText(p, 1, pageCount).
    for (int page = 2; page <= pageCount; ++page) {
      preview.SBNextPage->click();
      EXPECT_EQ(preview.PageLabel->text().toStdString(), PageLabelText(page, 1, pageCount));
    }
    preview.MenuFirstPage->trigger();
    EXPECT_EQ(preview.PageEdit->text(), "1");
    preview.MenuLastPage->trigger();
    EXPECT_EQ(preview.PageLabel->text().toStdString(), PageLabelText(pageCount, 1, pageCount));

    // The range dialog refuses what is not a page, then prints pages 2-3.
    ui->answers.push_back(platform::ui::Answer::Ok);
    ui->answers.push_back(platform::ui::Answer::Ok);
    // Queued before PrintRangeClick because the range dialog is modal. The three Print clicks run
    // inside its loop, and only the 2-3 range prints.
    WhenReady([this, pageCount] {
      auto* range = qobject_cast<TPrintRange*>(QApplication::activeModalWidget());
      if (!range) return false;
      EXPECT_EQ(range->windowTitle(), "Page Printing");
      EXPECT_EQ(range->EndPage->text().toInt(), pageCount);
      range->grab().save(QString::fromStdString(report_test::ArtifactPath("tprintrange.png")));
      range->StartPage->setText("0");
      range->PrintButton->click();
      range->StartPage->setText("1");
      range->EndPage->setText(QString::number(pageCount + 1));
      range->PrintButton->click();
      range->StartPage->setText("2");
      range->EndPage->setText("3");
      range->PrintButton->click();
      return true;
    });
    preview.PrintRangeClick();
    EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{std::string(kBadStartPage), std::string(kBadEndPage)}));
    // The PDF printer is still installed, so the range job writes a file with exactly two pages.
    // Printing the whole report afterwards rewrites it with every page.
    EXPECT_EQ(report_test::PdfPageCount(TempRoot::ReadFile(root.path() / "REPORT.PDF")), 2);
    preview.PrintReportClick();
    EXPECT_EQ(report_test::PdfPageCount(TempRoot::ReadFile(root.path() / "REPORT.PDF")), pageCount);

    // The same two pages on an image printer, to look at.
    auto images = std::make_shared<report::ImageReportPrinter>(60);
    // Only the preview's stream printer is switched to the image printer, to render pages 2 and 3
    // as pictures.
    preview.MyStreamPrinter.SetPrinter(images);
    preview.MyStreamPrinter.PrintPages(2, 3, 1);
    ASSERT_EQ(images->Pages().size(), 2u);
    images->Pages()[0].save(QString::fromStdString(report_test::ArtifactPath("range_page2.png")));
    images->Pages()[1].save(QString::fromStdString(report_test::ArtifactPath("range_page3.png")));
  };
  Run(window->ViewButton);
  EXPECT_EQ(previews, 1);
}

// Answers the next "Print Setup" that comes up: `choose` sets it, then OK
// or Cancel.
void AnswerPrinterSetup(std::function<void(TPrinterSetup&)> choose, bool ok) {
  WhenReady([choose, ok] {
    auto* setup = qobject_cast<TPrinterSetup*>(QApplication::activeModalWidget());
    if (!setup) return false;
    choose(*setup);
    (ok ? setup->OKButton : setup->CancelButton)->click();
    return true;
  });
}

TEST_F(ReportWindowsTest, PrinterSetupInThePreviewHoldsForItsPrintsAndTheMainWindow) {
  // Its page images show the orientation: portrait pages are taller than wide, landscape pages
  // wider than tall.
  auto printer = std::make_shared<report::ImageReportPrinter>(30);
  report::InstallPrinter(printer);
  window->show();
  Select("Full Report");
  onPreview = [this, printer](TMyPreview& preview) {
    EXPECT_TRUE(preview.MenuPrinterSetup->isEnabled());
    // Cancel changes nothing, though the dialog was changed.
    AnswerPrinterSetup([](TPrinterSetup& s) {
      EXPECT_EQ(s.windowTitle(), "Print Setup");
      EXPECT_EQ(s.PrinterName->text(), "Image Printer");
      EXPECT_TRUE(s.Portrait->isChecked());
      s.Landscape->setChecked(true);
      s.Copies->setValue(3);
    }, false);
    // The preview is activated and pending events handled first, so the Ctrl+S key click reaches
    // the preview's shortcut and opens Print Setup.
    preview.activateWindow();
    QApplication::processEvents();
    QTest::keyClick(&preview, Qt::Key_S, Qt::ControlModifier);
    // After Cancel the printer must still be portrait with one copy, even though the dialog had
    // been set to landscape and three copies.
    EXPECT_EQ(printer->Orientation(), report::poPortrait);
    EXPECT_EQ(printer->Copies(), 1);
    preview.PrintReportClick();
    ASSERT_EQ(printer->Pages().size(), 1u);
    EXPECT_LT(printer->Pages()[0].width(), printer->Pages()[0].height());

    // OK: landscape, three copies, through the File menu.
    AnswerPrinterSetup([](TPrinterSetup& s) {
      s.Landscape->setChecked(true);
      s.Copies->setValue(3);
    }, true);
    preview.MenuPrinterSetup->trigger();
    EXPECT_EQ(printer->Orientation(), report::poLandScape);
    EXPECT_EQ(printer->Copies(), 3);
    preview.PrintReportClick();
    // Each print leaves one image in Pages() even with Copies at 3, so Pages() is expected to hold
    // only the latest job's page.
    ASSERT_EQ(printer->Pages().size(), 1u);
    EXPECT_GT(printer->Pages()[0].width(), printer->Pages()[0].height());
    EXPECT_EQ(printer->Copies(), 3);
    printer->Pages()[0].save(QString::fromStdString(report_test::ArtifactPath("preview_setup_landscape.png")));
    // Printing the current page also keeps the landscape setting chosen in the preview.
    preview.PrintPageClick();
    ASSERT_EQ(printer->Pages().size(), 1u);
    EXPECT_GT(printer->Pages()[0].width(), printer->Pages()[0].height());
  };
  Run(window->ViewButton);
  ASSERT_EQ(previews, 1);
  window->close();

  // The main window's Print Setup opens on what the preview chose.
  bool asked = false;
  // The setup is answered with Cancel, so only what the dialog shows when it opens is checked: it
  // must reflect the landscape the preview chose.
  AnswerPrinterSetup([&asked](TPrinterSetup& s) {
    asked = true;
    EXPECT_TRUE(s.Landscape->isChecked());
  }, false);
  main->MenuPrinterSetup->trigger();
  EXPECT_TRUE(asked);
  EXPECT_EQ(printer->Orientation(), report::poLandScape);
}

TEST_F(ReportWindowsTest, ThePreviewKeepsItsBoundsForTheNextOneAndTheSettingsFile) {
  window->show();
  Select("Full Report");
  // The first preview is moved and resized; closing it must store the new bounds in
  // Settings.reports.
  onPreview = [](TMyPreview& preview) { preview.setGeometry(40, 50, 500, 400); };
  Run(window->ViewButton);
  const QRect moved(Settings.reports.viewLeft, Settings.reports.viewTop, Settings.reports.viewWidth,
                    Settings.reports.viewHeight);
  EXPECT_EQ(moved.size(), QSize(500, 400));
  // The second preview must open at exactly the stored bounds.
  onPreview = [moved](TMyPreview& preview) { EXPECT_EQ(preview.geometry(), moved); };
  Run(window->ViewButton);
  window->close();
  // Closing the main window writes the settings file, which is then read back for the stored width
  // and height.
  main->close();
  platform::IniFile ini(platform::WindowsDir() / "KELDRO.INI");
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.Get("Reports", "Report Viewing Window Width").value_or(""), "500");
  EXPECT_EQ(ini.Get("Reports", "Report Viewing Window Height").value_or(""), "400");
}

TEST_F(ReportWindowsTest, InsuranceInformationIsKeptCutAndEndsTheReport) {
  window->show();
  // Queued before the Insurance button is clicked, since the insurance window is modal. Its first
  // button accepts what was typed.
  WhenReady([] {
    auto* ins = qobject_cast<TMyInsurance*>(QApplication::activeModalWidget());
    if (!ins) return false;
    EXPECT_EQ(ins->windowTitle(), "Insurance Information");
    ins->InsCo->setText(QString(45, 'C'));
    ins->YourName->setText("Pat Doe");
    ins->PrintStatement->setChecked(true);
    ins->grab().save(QString::fromStdString(report_test::ArtifactPath("tmyinsurance.png")));
    ins->Button1->click();
    return true;
  });
  window->InsButton->click();
  // Typing 45 characters stores 40, so the company name is cut to 40.
  EXPECT_EQ(Settings.reports.insuranceCompany, std::string(40, 'C'));
  EXPECT_TRUE(Settings.reports.printStatement);
  const std::string file = ToFile("Short Narrow Report", root.path() / "STATEMENT.TXT");
  const std::string today = framework::DateToStr(framework::Date());
  // With the statement turned on, the report ends with a blank line, the dated statement, a blank
  // line, a 35-underscore signature line, the typed name, a blank line and the page footer.
  const std::string statement = Join({"", "As of this date, " + today + ", this is a true and accurate inventory of my home.",
                                      "", std::string(35, '_'), "Pat Doe", "", PageFooter(1, today)});
  ASSERT_GE(file.size(), statement.size());
  EXPECT_EQ(file.substr(file.size() - statement.size()), statement);
}

TEST_F(ReportWindowsTest, ReportsPrintAndBothButtonsOpenTheSelectionWindow) {
  main->show();
  int opened = 0;
  // Each call queues a poll that closes the selection window once it is the top modal window. It
  // must be queued again before every trigger, since each poll ends after one success.
  auto closeWhenShown = [this, &opened] {
    WhenReady([this, &opened] {
      if (QApplication::activeModalWidget() != window) return false;
      ++opened;
      window->close();
      return true;
    });
  };
  EXPECT_EQ(main->MenuReports->shortcut(), QKeySequence("Ctrl+R"));
  EXPECT_EQ(main->MenuPrint->shortcut(), QKeySequence("Ctrl+P"));
  closeWhenShown();
  main->MenuReports->trigger();
  closeWhenShown();
  main->MenuPrint->trigger();
  closeWhenShown();
  main->SpeedReports->click();
  // Menu Reports, menu Print and the speed button must each open the selection window once, which
  // gives three openings.
  EXPECT_EQ(opened, 3);
}

// Level numbers count fields from 1 and 0 marks an unused level. So 12 names fields[11], "Kind",
// and 1 names fields[0], "Item", giving "Kind, Item". All zeros, or 99 as the only level in use,
// gives "No Sort Order Selected".
TEST(SortOrderText, NamesTheLevelsInUseByTheirTitles) {
  AppSettings settings;
  settings.fields[11].title = "Kind";
  SortLevels levels;
  levels.levels = {12, 0, 1, 0};
  EXPECT_EQ(SortOrderText(levels, settings), "Kind, Item");
  levels.levels = {0, 0, 0, 0};
  EXPECT_EQ(SortOrderText(levels, settings), "No Sort Order Selected");
  levels.levels = {99, 0, 0, 0};
  EXPECT_EQ(SortOrderText(levels, settings), "No Sort Order Selected");
}

// ------------------------------------------------------------ the editor

TUserReport* Editor() { return qobject_cast<TUserReport*>(QApplication::activeModalWidget()); }

// Shares the report window fixture. Its tests write to or read the definitions file KELDRO.URP in
// ProgramDir.
class ReportEditorTest : public ReportWindowsTest {
 protected:
  fs::path File() const { return ProgramDir / "KELDRO.URP"; }
  // Opens the editor with Modify (or New) and runs `step` in it.
  void Edit(QPushButton* button, const std::string& report, std::function<void(TUserReport&)> step) {
    // New passes an empty name, so no row is selected before the click.
    if (!report.empty()) Select(report);
    bool ran = false;
    WhenReady([step, &ran] {
      TUserReport* editor = Editor();
      if (!editor) return false;
      ran = true;
      step(*editor);
      // Update, Delete or Cancel in `step` may already have closed the editor. It is closed here
      // only if it is still the top modal window, so the click that opened it can return.
      if (Editor() == editor) editor->close();
      return true;
    });
    button->click();
    EXPECT_TRUE(ran);
  }
  // Reads record `i` from the definitions file; a failed read fails the test and returns a
  // default-built record.
  ReportDefinition Record(size_t i) {
    ReportDefinition d;
    EXPECT_TRUE(ReportFile::InDirectory(ProgramDir).Read(i, d).ok());
    return d;
  }
};

// A definitions file the disk cannot take says so and keeps its old bytes;
// the editor stays open with the user's changes.
TEST_F(ReportEditorTest, ADefinitionsFileThatCannotBeWrittenSaysSoAndKeepsItsBytes) {
  window->show();
  const std::string before = TempRoot::ReadFile(File());
  // From here on file writes fail as with a full disk. This must be reset to 0 before the checks
  // below, or they would run under the same failure.
  platform::SetWriteFailureForTesting(28);  // ENOSPC, a full disk
  Edit(window->ModifyButton, "Short Narrow Report", [this](TUserReport& e) {
    ui->answers.push_back(platform::ui::Answer::Ok);  // the 120-character notice
    e.Chars120->click();
    ui->answers.push_back(platform::ui::Answer::Ok);
    e.UpdateButton->click();
    // The editor must stay open with the change still made, and Cancel must then close it without
    // writing.
    EXPECT_EQ(ui->MessageTexts().back(), "The file " + File().string() + " could not be written.");
    EXPECT_EQ(ui->MessageCaptions().back(), "Error");
    EXPECT_EQ(Editor(), &e);
    EXPECT_TRUE(e.Chars120->isChecked());
    e.grab().save(QString::fromStdString(report_test::ArtifactPath("tuserreport-full-disk.png")));
    e.CancelButton->click();
  });
  platform::SetWriteFailureForTesting(0);
  EXPECT_TRUE(TempRoot::ReadFile(File()) == before);
  // Nothing whose name starts with the temporary prefix may be left behind in ProgramDir after the
  // failed write.
  for (const auto& entry : fs::directory_iterator(ProgramDir))
    EXPECT_FALSE(entry.path().filename().string().starts_with(platform::kTemporaryPrefix)) << entry.path();
}

TEST_F(ReportEditorTest, ModifyToAHundredAndTwentyCharactersStoresTheRebalancedRecord) {
  window->show();
  const std::string before = TempRoot::ReadFile(File());
  // Cancel writes nothing.
  Edit(window->ModifyButton, "Short Narrow Report", [this](TUserReport& e) {
    ui->answers.push_back(platform::ui::Answer::Ok);
    e.Chars120->click();
    e.CancelButton->click();
  });
  EXPECT_EQ(TempRoot::ReadFile(File()), before);

  Edit(window->ModifyButton, "Short Narrow Report", [this](TUserReport& e) {
    EXPECT_EQ(e.windowTitle(), "Report Definition");
    EXPECT_TRUE(e.Chars90->isChecked());
    EXPECT_EQ(e.RepBodyDataFont->text(), "Arial 10pt");
    ui->answers.push_back(platform::ui::Answer::Ok);
    e.Chars120->click();
    // The switch to 120 characters comes with a notice, and the body data font drops from 10pt to
    // 8pt.
    EXPECT_EQ(ui->MessageTexts().back(), std::string(kBodyFont120));
    EXPECT_EQ(ui->MessageCaptions().back(), "Notice");
    EXPECT_EQ(e.RepBodyDataFont->text(), "Arial 8pt");
    e.grab().save(QString::fromStdString(report_test::ArtifactPath("tuserreport.png")));
    e.UpdateButton->click();
  });
  // In the stored record, font slot index 2 is now 8 points while slots 0, 1 and 4 keep 10. Cell 5
  // of the first body line is a "<FILLER>" 30 wide.
  const ReportDefinition d = Record(0);
  EXPECT_EQ(d.charsPerLine, 120);
  EXPECT_EQ(d.fonts[2].size, 8);
  for (size_t slot : {0u, 1u, 4u}) EXPECT_EQ(d.fonts[slot].size, 10);
  EXPECT_EQ(d.bodyLines[0].cells[5].partName, "<FILLER>");
  EXPECT_EQ(d.bodyLines[0].cells[5].width, 30);
  // After Update the list keeps the edited report selected.
  EXPECT_EQ(window->ReportBox->currentRow(), 0);
}

TEST_F(ReportEditorTest, ALineCountPastTwelveIsRefusedAndTheFileStaysAsItWas) {
  window->show();
  const std::string before = TempRoot::ReadFile(File());
  Edit(window->ModifyButton, "Short Wide Report", [this](TUserReport& e) {
    // Past 12 lines the column header choice is disabled as soon as NumLinesExit runs.
    e.NumLines->setText("13");
    e.NumLinesExit();
    EXPECT_FALSE(e.ColumnHeaders->isEnabled());
    ui->answers.push_back(platform::ui::Answer::Ok);
    ui->answers.push_back(platform::ui::Answer::Ok);
    e.Chars90->click();  // walks at most twelve lines
    ui->answers.push_back(platform::ui::Answer::Ok);
    // Update is refused with a beeping notice and the editor stays open; Edit then closes it, and
    // the file keeps its old bytes.
    e.UpdateButton->click();
    EXPECT_EQ(ui->MessageTexts().back(), std::string(kNumLinesOutOfRange));
    EXPECT_EQ(ui->MessageCaptions().back(), "Notice");
    EXPECT_TRUE(ui->calls.back().message.beep);
    EXPECT_EQ(Editor(), &e) << "the editor stays open";
  });
  EXPECT_EQ(TempRoot::ReadFile(File()), before);
}

TEST_F(ReportEditorTest, MarginsThatAreNoNumberOrLeaveNoBodyAreRefused) {
  window->show();
  const std::string before = TempRoot::ReadFile(File());
  Edit(window->ModifyButton, "Full Report", [this](TUserReport& e) {
    // Each bad bottom margin is refused with kBadMargins, answered by its own queued Ok: text that
    // is no number, a negative value, and 9.5, which by the test's name leaves no room for a body.
    for (const char* bad : {"abc", "-1", "9.5"}) {
      e.BottomMargin->setText(bad);
      ui->answers.push_back(platform::ui::Answer::Ok);
      e.UpdateButton->click();
      EXPECT_EQ(ui->MessageTexts().back(), std::string(kBadMargins)) << bad;
    }
  });
  EXPECT_EQ(TempRoot::ReadFile(File()), before);
}

TEST_F(ReportEditorTest, ARenamedDefinitionIsAppendedOrOverwrittenAsAnswered) {
  window->show();
  // Renames "Medium Report" in the editor and answers kTitleChangedQuestion with `answer`. Delete
  // is disabled once the name is changed.
  auto rename = [this](platform::ui::Answer answer, const char* name) {
    Edit(window->ModifyButton, "Medium Report", [this, answer, name](TUserReport& e) {
      e.ReportName->setText(name);
      e.ReportNameExit();
      EXPECT_FALSE(e.DeleteButton->isEnabled());
      ui->answers.push_back(answer);
      e.UpdateButton->click();
      EXPECT_EQ(ui->MessageTexts().back(), std::string(kTitleChangedQuestion));
    });
  };
  const std::string before = TempRoot::ReadFile(File());
  rename(platform::ui::Answer::Cancel, "Medium Copy");
  EXPECT_EQ(TempRoot::ReadFile(File()), before);
  // Yes appends the renamed copy as record 8 and keeps "Medium Report" at record 2; the list grows
  // to 9 and selects the new row.
  rename(platform::ui::Answer::Yes, "Medium Copy");
  EXPECT_EQ(ReportFile::InDirectory(ProgramDir).Count(), 9u);
  EXPECT_EQ(Record(2).name, "Medium Report");
  EXPECT_EQ(Record(8).name, "Medium Copy");
  EXPECT_EQ(window->ReportBox->count(), 9);
  EXPECT_EQ(window->ReportBox->currentRow(), 8);
  // No overwrites record 2 in place, and the list row shows the new name.
  rename(platform::ui::Answer::No, "Medium Renamed");
  EXPECT_EQ(Record(2).name, "Medium Renamed");
  EXPECT_EQ(window->ReportBox->item(2)->text(), "Medium Renamed");
}

TEST_F(ReportEditorTest, DeletingTheFirstDefinitionMovesTheOthersDown) {
  window->show();
  Edit(window->ModifyButton, "Short Narrow Report", [this](TUserReport& e) {
    // Answers the delete question with Yes. The records after the first then move down one place,
    // and the list shrinks to 7.
    ui->answers.push_back(platform::ui::Answer::Yes);
    e.DeleteButton->click();
  });
  EXPECT_EQ(fs::file_size(File()), 144354u);
  EXPECT_EQ(Record(0).name, "Short Wide Report");
  EXPECT_EQ(window->ReportBox->item(0)->text(), "Short Wide Report");
  EXPECT_EQ(window->ReportBox->count(), 7);
}

TEST_F(ReportEditorTest, ANewDefinitionIsAppended) {
  window->show();
  // An empty name means no selection. No answer is queued, so saving a new definition must ask
  // nothing, or onUnexpected fails the test.
  Edit(window->NewButton, "", [](TUserReport& e) {
    EXPECT_FALSE(e.DeleteButton->isEnabled());
    EXPECT_TRUE(e.Chars90->isChecked());
    e.ReportName->setText("My Own");
    e.UpdateButton->click();
  });
  // The new definition lands after the eight defaults, at record 8, with the 90-character default.
  EXPECT_EQ(Record(8).name, "My Own");
  EXPECT_EQ(Record(8).charsPerLine, 90);
}

TEST_F(ReportEditorTest, ModifyWithTheFileGoneSaysSoAndStays) {
  window->show();
  Select("Full Report");
  // The file is removed after selecting, so only the Modify click meets its absence. It must
  // refuse with kReportFormatMissing and must not create the file again.
  fs::remove(File());
  ui->answers.push_back(platform::ui::Answer::Ok);
  window->ModifyButton->click();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(kReportFormatMissing)});
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(ReportEditorTest, TheCellEditorRefusesABadWidthAndAZeroWidthFillsTheLine) {
  ReportDefinition work = DefaultReportDefinitions()[0];
  std::array<std::string, 22> titles;
  for (size_t i = 0; i < titles.size(); ++i) titles[i] = std::string(ItemFields[i].title);
  TReportPart part(nullptr, work, 1, 2, 90, titles);
  part.show();
  EXPECT_EQ(part.SelPartLabel->text(), "Line 1, Item 2");
  EXPECT_TRUE(part.RadioField->isChecked());
  EXPECT_EQ(part.FieldList->currentRow(), 4);  // Location
  part.grab().save(QString::fromStdString(report_test::ArtifactPath("treportpart.png")));
  // Width "x" is refused with an error and must leave `work` equal to the untouched default
  // record.
  part.FieldWidth->setText("x");
  ui->answers.push_back(platform::ui::Answer::Ok);
  part.OkButtonClick();
  EXPECT_EQ(ui->MessageTexts().back(), std::string(kInvalidWidth));
  EXPECT_EQ(ui->MessageCaptions().back(), "Error");
  EXPECT_EQ(work, DefaultReportDefinitions()[0]);
  // A width of 0 makes the cell fill the line: cell 1 becomes 58 wide and cell 2 becomes 0.
  part.FieldWidth->setText("0");
  part.OkButtonClick();
  EXPECT_EQ(work.bodyLines[0].cells[1].width, 58);
  EXPECT_EQ(work.bodyLines[0].cells[2].width, 0);
}

TEST_F(ReportEditorTest, ADamagedDefinitionOpensDrawsItsLayoutAndPreviews) {
  // A zero character count and field number 99 are used again, now to open the editor on them.
  ReportDefinition def = DefaultReportDefinitions()[0];
  def.name = "Damaged";
  def.charsPerLine = 0;
  def.bodyLines[0].cells[0].fieldNumber = 99;
  ASSERT_TRUE(ReportFile::InDirectory(ProgramDir).Create({def}).ok());
  const std::string before = TempRoot::ReadFile(File());
  window->LoadReportBox();
  window->show();
  Edit(window->ModifyButton, "Damaged", [](TUserReport& e) {
    // A record with zero characters per line opens with the 120-character choice checked.
    EXPECT_TRUE(e.Chars120->isChecked());
    std::array<std::string, 22> titles;
    for (size_t i = 0; i < titles.size(); ++i) titles[i] = Settings.fields[i].title;
    TRepLayout layout(&e, *ReportDefinitionBuffer, e.CheckedWidth(), true, titles);
    layout.show();
    layout.grab().save(QString::fromStdString(report_test::ArtifactPath("treplayout_damaged.png")));
    EXPECT_EQ(layout.Layout->CalcPosition(layout.Layout->RowRect(1).topLeft() + QPoint(2, 2)),
              std::make_pair(1, 1));
    e.CancelButton->click();
  });
  EXPECT_EQ(TempRoot::ReadFile(File()), before);
  // After Cancel the file is unchanged, and the damaged definition must still preview as one page.
  onPreview = [](TMyPreview& preview) { EXPECT_EQ(preview.PageLabel->text(), "Page 1 of 1"); };
  Select("Damaged");
  Run(window->ViewButton);
  EXPECT_EQ(previews, 1);
}

TEST_F(ReportEditorTest, TheLayoutShowsEachCellAndAClickEditsIt) {
  ReportDefinition def = DefaultReportDefinitions()[2];  // "Medium Report": labels, fillers, fields
  std::array<std::string, 22> titles;
  for (size_t i = 0; i < titles.size(); ++i) titles[i] = std::string(ItemFields[i].title);
  TRepLayout layout(nullptr, def, 120, true, titles);
  layout.show();
  EXPECT_EQ(layout.CaptionLabel->text(), "Report: Medium Report");
  layout.grab().save(QString::fromStdString(report_test::ArtifactPath("treplayout.png")));
  // A click on the first cell of line 2 opens the cell editor there.
  WhenReady([] {
    auto* part = qobject_cast<TReportPart*>(QApplication::activeModalWidget());
    if (!part) return false;
    EXPECT_EQ(part->SelPartLabel->text(), "Line 2, Item 1");
    EXPECT_TRUE(part->RadioLabel->isChecked());
    EXPECT_EQ(part->LabelName->text(), "Brand:");
    part->LabelName->setText("Make:");
    part->OkButtonClick();
    return true;
  });
  // RowRect counts rows from 1, so row 2 is bodyLines[1]. The point (3, 5) inside its top-left
  // corner lands on its first cell.
  const QPoint at = layout.Layout->RowRect(2).topLeft() + QPoint(3, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, layout.Layout->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, layout.Layout->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  // The press and release are sent straight to the layout widget, so no real pointer or window
  // focus is needed.
  QApplication::sendEvent(layout.Layout, &press);
  QApplication::sendEvent(layout.Layout, &release);
  EXPECT_EQ(layout.WorkCopy().bodyLines[1].cells[0].labelText, "Make:");
  EXPECT_EQ(def.bodyLines[1].cells[0].labelText, "Brand:") << "only OK copies the work back";
  layout.OkButtonClick();
  EXPECT_EQ(def.bodyLines[1].cells[0].labelText, "Make:");
}

TEST_F(ReportEditorTest, TheFontDialogOffersSixToSixteenPointsAndColours) {
  // A red colour is stored here as 0x0000FF, and the dialog must name it "Red".
  ReportFont font{"Arial", 8, true, false, false, false, 0x0000FF};
  TReportFontDialog dialog(nullptr, font);
  dialog.show();
  // Sizes 6 to 16 points, one per step, make 11 entries; index 10 picks 16.
  EXPECT_EQ(dialog.FontSize->count(), 11);
  EXPECT_EQ(dialog.FontSize->itemText(0), "6");
  EXPECT_EQ(dialog.FontSize->itemText(10), "16");
  EXPECT_EQ(dialog.FontColor->currentText(), "Red");
  dialog.Underline->setChecked(true);
  dialog.StrikeOut->setChecked(true);
  dialog.FontSize->setCurrentIndex(10);
  dialog.grab().save(QString::fromStdString(report_test::ArtifactPath("font_dialog.png")));
  // Chosen returns the edited copy. Bold, name and colour come through unchanged, with the size
  // and the two ticked styles added.
  const ReportFont chosen = dialog.Chosen();
  EXPECT_EQ(chosen.size, 16);
  EXPECT_EQ(chosen.name, "Arial") << "kept while the user picks no other font";
  EXPECT_TRUE(chosen.bold && chosen.underline && chosen.strikeOut);
  EXPECT_EQ(chosen.color, 0x0000FF);
}

TEST_F(ReportEditorTest, ReportFontsChangesTheSlotItsRowShows) {
  ReportDefinition def = DefaultReportDefinitions()[0];
  TReportFonts fonts(nullptr, def);
  fonts.show();
  EXPECT_EQ(fonts.windowTitle(), "Report Fonts");
  EXPECT_EQ(fonts.Descriptions[3]->text(), "Arial 10pt");
  fonts.grab().save(QString::fromStdString(report_test::ArtifactPath("treportfonts.png")));
  // Queued before ChooseFont opens the font dialog modally. Index 0 is the 6-point entry.
  WhenReady([] {
    auto* dialog = qobject_cast<TReportFontDialog*>(QApplication::activeModalWidget());
    if (!dialog) return false;
    dialog->FontSize->setCurrentIndex(0);  // 6 points
    dialog->Italic->setChecked(true);
    dialog->OkButton->click();
    return true;
  });
  // Row 3 edits fonts[4], and fonts[3] must stay as in the default record.
  fonts.ChooseFont(3);  // the footnotes: slot 5
  EXPECT_EQ(def.fonts[4].size, 6);
  EXPECT_TRUE(def.fonts[4].italic);
  EXPECT_EQ(def.fonts[3], DefaultReportDefinitions()[0].fonts[3]) << "slot 4 is never changed";
  EXPECT_EQ(fonts.Descriptions[3]->text(), "Arial 6pt");
}

// The editor's four windows at two scales: scaled from their design, centred
// on their screen, in the report colours.
TEST_F(ReportEditorTest, TheEditorsWindowsAreScaledCentredAndInTheReportColours) {
  // The colour values put red in the lowest byte: 0x000000FF must come out as QColor(255, 0, 0),
  // and 0x00800000 as QColor(0, 0, 128).
  Settings.colors[3].colors[0] = 0x00800000;  // background: navy
  Settings.colors[3].colors[1] = 0x000000FF;  // major titles: red
  Settings.colors[3].colors[3] = 0x0000FFFF;  // edit background: yellow
  ReportDefinition def = DefaultReportDefinitions()[2];
  std::array<std::string, 22> titles;
  for (size_t i = 0; i < titles.size(); ++i) titles[i] = std::string(ItemFields[i].title);
  // ScaleFactor is set before the four windows are built, so each is sized for it. At 1.6 the part
  // editor's design width of 400 becomes qRound(640.0) = 640.
  for (double scale : {1.0, 1.6}) {
    ScaleFactor = scale;
    const std::string suffix = scale == 1.0 ? "_100.png" : "_160.png";
    TReportPart part(nullptr, def, 1, 2, 120, titles);
    TRepLayout layout(nullptr, def, 120, true, titles);
    TReportFonts fonts(nullptr, def);
    TReportFontDialog font(nullptr, def.fonts[0]);
    struct Window {
      QDialog* window;
      const char* name;
      int designWidth;
      QWidget* edit;
    };
    for (const Window& w : {Window{&part, "treportpart", 400, part.LabelName},
                            Window{&layout, "treplayout", 640, nullptr},
                            Window{&fonts, "treportfonts", 420, fonts.Descriptions[0]},
                            Window{&font, "treportfontdialog", 380, font.FontSize}}) {
      SCOPED_TRACE(std::string(w.name) + " at " + std::to_string(scale));
      w.window->show();
      EXPECT_EQ(w.window->width(), qRound(w.designWidth * scale));
      const QSize screen = w.window->screen()->size();
      // The frame centre must sit within one pixel of the screen's centre on both axes.
      EXPECT_NEAR(w.window->frameGeometry().center().x(), screen.width() / 2, 1);
      EXPECT_NEAR(w.window->frameGeometry().center().y(), screen.height() / 2, 1);
      EXPECT_EQ(w.window->palette().color(QPalette::Window), QColor(0, 0, 128));
      // The layout has no edit field to check, so its entry passes null.
      if (w.edit) {
        EXPECT_EQ(w.edit->palette().color(QPalette::Base), QColor(255, 255, 0));
      }
      w.window->grab().save(QString::fromStdString(report_test::ArtifactPath(w.name + suffix)));
      w.window->hide();
    }
    EXPECT_EQ(part.SelPartLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(layout.CaptionLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The picture's rows grow with the form.
    EXPECT_EQ(layout.Layout->RowRect(1), QRect(qRound(8 * scale), qRound(6 * scale),
                                               layout.Layout->width() - 2 * qRound(8 * scale), qRound(26 * scale)));
  }
  // ScaleFactor is global, so it is put back to 1.0 for the tests that follow.
  ScaleFactor = 1.0;
}

}  // namespace
}  // namespace keldro::reports
