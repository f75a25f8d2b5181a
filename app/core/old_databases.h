// The databases of the two earlier versions: D2ADE.DBF (2.X) and VIDI.DBF
// (1.X) beside the program, recognised by their fields and carried into the
// open inventory table by value.
//
// No window: the question and a failure go through platform::ui, and the
// conversion itself answers with the reason it failed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "framework/dbtables.h"

namespace keldro {

// The field definitions of a new inventory table, the 22 item fields in
// order: the table a conversion fills.
void DefineItemFields(framework::TFieldDefs& defs);

enum class OldVersion { Version1 = 1, Version2 = 2 };

// Converts the old table at `path` into `target`, an open inventory table.
// Every record is read and converted before the first is appended, all of
// them in one batch (in the table all together or not at all, also across
// a kill); before the batch's commit a marker beside the old table
// ("D2ADE.CNV", "VIDI.CNV") is written and synced, naming the old file by
// its size and modification time; the old file is deleted only when all
// were appended, and the marker after it. Answers "" on success, else why
// not: then nothing was added and the old file is kept, so the next start
// can offer the conversion once more without doubling anything.
// `afterCommit` runs between the commit and the old file's removal (where
// a test stops the process).
std::string ConvertOldTable(framework::TTable& target, const std::filesystem::path& path, OldVersion version,
                            const std::function<void()>& afterCommit = nullptr);

// The error shown for a conversion that failed.
std::string ConversionFailedMessage(std::string_view fileName, std::string_view failure);

// Looks for D2ADE.DBF, then VIDI.DBF, in `programDir` (without regard to
// case); each one of its version's layout is offered ("Convert", Yes/No) and
// on Yes converted into `target`, a failure shown ("Error"). One that a
// conversion's marker names as it is and whose records `target` ends with,
// as converted (a conversion killed after its commit, before the old file
// went), is removed without asking; any other marker goes.
// True when a conversion ran, so the caller shows the table afresh.
bool CheckForConversion(const std::filesystem::path& programDir, framework::TTable& target);

}  // namespace keldro
