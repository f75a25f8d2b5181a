// The inventory the report benchmarks run over: the 22 item fields and
// `records` items, each with its category, a location, a description, a
// quantity and three figures; one sync for the whole set-up, as an import
// makes it.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/item_fields.h"
#include "framework/dbtables.h"
#include "qt_runtime_dir.h"
#include "report/printer.h"

namespace bench {

// The inventory's table in `dir`.
inline void LocateInventory(framework::TTable& t, const std::filesystem::path& dir) {
  t.SetDatabaseName(dir.string());
  t.SetTableName("MASTER.DBF");
  t.SetTableType(framework::ttDBase);
}

// The baseline: every field of every record read as text through TTable,
// the table opened for each pass.
inline void ScanEveryField(benchmark::State& state, framework::TTable& t, int records) {
  for (auto _ : state) {
    t.Open();
    size_t bytes = 0;
    for (t.First(); !t.Eof(); t.Next())
      for (int f = 0; f < t.FieldCount(); ++f) bytes += t.Fields(f)->AsString().size();
    t.Close();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * records);
}

// Creates the table `t` is set to (database and table name) and fills it;
// with `sortIndex` its production index holds "NewIndex" on the category,
// as keldro makes it.
inline void MakeReportInventory(framework::TTable& t, int records, const std::function<std::string(int)>& category,
                                bool sortIndex) {
  for (const keldro::ItemField& f : keldro::ItemFields) {
    switch (f.typeCode) {
      case keldro::kCharacterField: t.FieldDefs().Add(std::string(f.name), framework::ftString, f.width); break;
      case keldro::kIntegerField: t.FieldDefs().Add(std::string(f.name), framework::ftInteger); break;
      case keldro::kFloatField: t.FieldDefs().Add(std::string(f.name), framework::ftFloat, 2); break;
      default: t.FieldDefs().Add(std::string(f.name), framework::ftDate); break;
    }
  }
  t.CreateTable();
  t.SetExclusive(true);
  t.Open();
  if (sortIndex) t.AddIndex("NewIndex", "Upper(Left(Category,80))", framework::ixExpression);
  t.BeginBatch();
  for (int i = 0; i < records; ++i) {
    t.Append();
    t.FieldByName("Category")->SetAsString(category(i));
    t.FieldByName("Item")->SetAsString("Item number " + std::to_string(i));
    t.FieldByName("Location")->SetAsString("Room " + std::to_string(i % 13));
    t.FieldByName("Descriptio")->SetAsString("A description long enough to be read like a real one");
    t.FieldByName("Quantity")->SetAsString(std::to_string(1 + i % 4));
    t.FieldByName("Cost")->SetAsString(std::to_string(i % 997) + ".25");
    t.FieldByName("RepCost")->SetAsString(std::to_string(i % 991) + ".50");
    t.FieldByName("Value")->SetAsString(std::to_string(i % 983) + ".75");
    t.Post();
  }
  t.CommitBatch();
  t.Close();
  t.SetExclusive(false);
}

// The items a report text file lists.
inline size_t ItemsListed(const std::string& text) {
  size_t items = 0;
  for (size_t at = 0; (at = text.find("Item number ", at)) != std::string::npos; at += 12) ++items;
  return items;
}

// The program of a report benchmark: offscreen Qt with its runtime folder in
// `dir`, the engine beside the program, a PDF printer standing for the
// installed one, the table made, then the benchmarks.
inline int RunReportBenchmarks(int argc, char** argv, const std::filesystem::path& dir,
                               const std::function<void()>& makeTable) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  KeepQtRuntimeIn(dir / "runtime");
  QApplication app(argc, argv);
  framework::TSession::Default().LibraryDirs = {std::filesystem::canonical("/proc/self/exe").parent_path()};
  report::InstallPrinter(report::QtReportPrinter::Pdf((dir / "unused.pdf").string()));
  makeTable();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report::InstallPrinter(nullptr);
  return 0;
}

}  // namespace bench
