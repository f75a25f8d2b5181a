// keldro's Report window on an inventory of 100,000 records: "Short Narrow
// Report" to a text file through the "Report Status Screen" (TReportForm,
// its status label shown and updated at every page), over the table in its
// sort index's order ("NewIndex" on Category, the categories interleaved in
// the file, as items are added over the years), as the Reports window runs
// it. Beside it, in the same run, a TTable scan of the same table (every
// field of every record read as text) in record order and in the index's
// order. The goal: the report takes at most 6 times the record-order scan.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <filesystem>
#include <string>

#include "app_state.h"
#include "bench_folder.h"
#include "core/item_fields.h"
#include "framework/dbtables.h"
#include "platform/file_io.h"
#include "qt_runtime_dir.h"
#include "report_inventory.h"
#include "report/printer.h"
#include "report/stream_report.h"
#include "reports/report_definition.h"
#include "reports/report_generator.h"
#include "reports/report_rows.h"
#include "reports/treportform.h"

namespace {

namespace fs = std::filesystem;
using keldro::ItemFields;
constexpr int kRecords = 100000;
constexpr int kCategories = 20;

const fs::path& Dir() { return bench::BenchFolder("report-window-bench"); }

void Locate(framework::TTable& t) { bench::LocateInventory(t, Dir()); }

// The table, written once with its sort index: twenty categories in turn.
void MakeTable() {
  framework::TTable t;
  Locate(t);
  bench::MakeReportInventory(t, kRecords, [](int i) { return "Category " + std::to_string(i % kCategories); }, true);
}

void Scan(benchmark::State& state, const std::string& index) {
  framework::TTable t;
  Locate(t);
  t.SetIndexName(index);
  bench::ScanEveryField(state, t, kRecords);
}

void BM_TableScanInRecordOrder(benchmark::State& state) { Scan(state, ""); }
void BM_TableScanInIndexOrder(benchmark::State& state) { Scan(state, "NewIndex"); }

// As the Reports window runs it: the shared table open in the index's
// order, the form shown, the run inside it, the final status, the form gone.
void BM_ReportWindowToTextFile(benchmark::State& state) {
  keldro::reports::ReportDefinition def;
  for (const keldro::reports::ReportDefinition& d : keldro::reports::DefaultReportDefinitions())
    if (d.name == "Short Narrow Report") def = d;
  keldro::ItemDataSet table;
  Locate(table);
  table.SetIndexName("NewIndex");
  table.Open();
  keldro::reports::ReportEnvironment env;
  for (size_t i = 0; i < env.fieldTitles.size(); ++i) env.fieldTitles[i] = std::string(ItemFields[i].title);
  env.sortLevels.levels = {12, 0, 0, 0};
  env.today = "12/10/26";
  const fs::path file = Dir() / "REPORT.TXT";
  bool ok = true;
  for (auto _ : state) {
    keldro::reports::DataSetReportRows rows(table);
    keldro::reports::TReportForm form(nullptr, def, rows, env, keldro::reports::kToTextFile);
    report::MemoryStream stream;
    form.SetTextFileName(file);
    form.MyStreamReport.Stream = &stream;
    form.Generator().Attach(form.ActiveReport());
    form.show();
    form.FormActivate();
    ok = ok && !form.Aborted() && form.Label1->isVisible();
    form.close();
  }
  if (!ok) state.SkipWithError("the report did not run to its end with its status shown");
  // The answer: every item once, in the file.
  std::string text;
  if (platform::ReadWholeFile(file, text) != platform::ReadStatus::kOk) state.SkipWithError("no text file");
  if (bench::ItemsListed(text) != kRecords) state.SkipWithError("the text file does not hold every item once");
  state.counters["file_bytes"] = static_cast<double>(text.size());
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_TableScanInRecordOrder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TableScanInIndexOrder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReportWindowToTextFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return bench::RunReportBenchmarks(argc, argv, Dir(), MakeTable); }
