/*
 * Loads the engine library, starts and stops it through OrbInitFn and OrbExit, and binds its
 * configuration entries by ordinal only when first called. Engine() hands out kBound, in which
 * each entry is a Thunk: the first call resolves its slot through ResolveEngineOrdinal and caches
 * the address in an atomic slot, so later calls skip the lock. All module state sits in the one
 * ModuleState from State(), and loading, binding and counting run under the recursive loader lock.
 * EngineInit counts successful starts; the last EngineExit unbinds every slot through
 * UnloadEngineLibrary before freeing the started module. The registry helpers read DLLPATH and
 * CONFIGFILE01 under kEngineKey.
 */
#include "core/engine_binding.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/dynlib.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace vtxcfg {
namespace {

namespace dynlib = platform::dynlib;
namespace reg = platform::registry;

// The key under HKEY_LOCAL_MACHINE that holds DLLPATH and CONFIGFILE01; SetRegisteredConfigFile
// creates it if it is missing.
constexpr const char* kEngineKey = "Software\\Vantrix\\Database Engine";
// Sent inside the DLLINITFUNCTION record and passed to DLLEXITFUNCTION2.
constexpr const char* kClientTag = "VTXCFG";

// Slot order of EngineEntries and each slot's ordinal.
constexpr uint16_t kOrdinals[] = {1064, 1065, 401, 402, 403, 404, 405, 406, 407,
                                  409,  410,  814, 815, 798, 813, 800, 819, 818};
// Eighteen slots. The assert makes EngineEntries fail to compile if a function pointer is added or
// removed without a matching ordinal.
constexpr size_t kSlots = sizeof(kOrdinals) / sizeof(kOrdinals[0]);
static_assert(sizeof(EngineEntries) == kSlots * sizeof(void*));

// startModule is the module OrbInitFn was found in, and it is kept while useCount is above zero.
// bindModule is where the ordinals resolve. The two are loaded and freed separately.
struct ModuleState {
  std::recursive_mutex lock;  // the loader lock
  std::string libraryName = "ORBEX32.DLL";
  dynlib::Module startModule = nullptr;  // loaded for OrbInitFn
  uint16_t useCount = 0;
  // The module the ordinals are bound in.
  dynlib::Module bindModule = nullptr;
  // True only when EnsureEngineLoaded loaded the library itself; a module that was already in the
  // process is bound to but never freed here.
  bool bindLoadedBySelf = false;
  // Atomic so the fast path of ResolveEngineOrdinal can read a slot without taking the lock; a
  // null slot means not yet bound.
  std::atomic<void*> slots[kSlots] = {};
  // Counted by FreeModule for the tests.
  int frees = 0;
  // When set, Engine() returns this table and kBound is never touched.
  const EngineEntries* fake = nullptr;
};

// Allocated once and never deleted, so the state stays usable even while static objects are being
// destroyed.
ModuleState& State() {
  static ModuleState* state = new ModuleState;
  return *state;
}

void FreeModule(ModuleState& s, dynlib::Module m) {
  dynlib::Free(m);
  ++s.frees;
}

// The caller holds the loader lock. The function returns 0 at once if a module is already bound.
// Otherwise it binds to a copy of the library already in the process, or loads one through the
// search order. If the module exports DLLINITFUNCTION, that function is called with the 42-byte
// record. Returns kEngineBindFailed only when no module can be had.
uint16_t EnsureEngineLoaded(ModuleState& s) {
  if (s.bindModule) return 0;
  s.bindModule = dynlib::LoadedModule(s.libraryName);
  if (s.bindModule) {
    s.bindLoadedBySelf = false;
  } else {
    s.bindModule = LoadEngineLibrary(nullptr, s.libraryName);
    if (!s.bindModule) return kEngineBindFailed;
    s.bindLoadedBySelf = true;
  }
  if (auto init = reinterpret_cast<void (*)(const void*)>(dynlib::Entry(s.bindModule, "DLLINITFUNCTION"))) {
    // A 16-bit 1, the library's name (32 bytes) and the client tag (8 bytes).
    uint8_t record[42] = {1, 0};
    // The brace initializer zeroes every byte after the first, so the 11-byte name ends with a
    // zero inside its 32-byte field, and so does the tag in its 8.
    std::memcpy(record + 2, "ORBEX32.DLL", 11);
    std::memcpy(record + 34, kClientTag, std::strlen(kClientTag));
    init(record);
  }
  return 0;
}

// The address of slot `index`, bound on first use; 0 and the address, or a code.
uint16_t ResolveEngineOrdinal(size_t index, void** entry) {
  ModuleState& s = State();
  // The acquire here pairs with the release store below. A thread that sees the address also sees
  // the module it points into.
  if (void* bound = s.slots[index].load(std::memory_order_acquire)) {
    *entry = bound;
    return 0;
  }
  // Everything from here on runs under the recursive lock, so two threads never load the module or
  // bind one slot twice.
  if (!EnterLoaderLock()) return kNoInitEntry;
  uint16_t rc = EnsureEngineLoaded(s);
  if (rc == 0) {
    void* found = dynlib::EntryByOrdinal(s.bindModule, kOrdinals[index]);
    if (!found) {
      // The slot stays null, so the next call tries the ordinal again.
      rc = kEntryMissing;
    } else {
      s.slots[index].store(found, std::memory_order_release);
      *entry = found;
    }
  }
  LeaveLoaderLock();
  return rc;
}

// Its Args must match the type of the EngineEntries field it fills. If resolution fails, the
// binding's own code is returned in place of the engine's result.
template <size_t Index, typename... Args>
uint16_t Thunk(Args... args) {
  void* entry = nullptr;
  if (uint16_t rc = ResolveEngineOrdinal(Index, &entry)) return rc;
  return reinterpret_cast<uint16_t (*)(Args...)>(entry)(args...);
}

// Entry i calls ordinal kOrdinals[i]. For example, slot 0, OpenConfigFile, is ordinal 1064, and
// slot 17, CloseLdList, is 818.
const EngineEntries kBound = {
    &Thunk<0, const char*, uint16_t, uint32_t*>,
    &Thunk<1, uint32_t*, uint16_t, uint16_t, uint16_t>,
    &Thunk<2, uint32_t, uint32_t, uint32_t, uint32_t, char*>,
    &Thunk<3, uint32_t, const char*>,
    &Thunk<4, uint32_t, char*>,
    &Thunk<5, uint32_t, const char*, uint16_t*, uint8_t*, char*>,
    &Thunk<6, uint32_t, const char*, uint16_t, const uint8_t*, const char*>,
    &Thunk<7, uint32_t, const char*, uint16_t, const uint8_t*, const char*>,
    &Thunk<8, uint32_t, const char*>,
    &Thunk<9, uint32_t, const char*, const char*, char*>,
    &Thunk<10, uint32_t, uint32_t, uint32_t>,
    &Thunk<11, uint32_t*>,
    &Thunk<12, uint32_t, uint32_t*>,
    &Thunk<13, uint32_t, char*>,
    &Thunk<14, uint32_t, char*>,
    &Thunk<15, uint32_t, int16_t*>,
    &Thunk<16, uint32_t, int16_t*>,
    &Thunk<17, uint32_t>,
};

// The field is zeroed and at most size-1 bytes are copied, so it always ends in a zero. A
// 12-character language name put into the 10-byte field keeps its first 9 characters.
void CopyField(uint8_t* env, size_t offset, size_t size, const std::string& text) {
  std::memset(env + offset, 0, size);
  std::memcpy(env + offset, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

const EngineEntries& Engine() {
  ModuleState& s = State();
  return s.fake ? *s.fake : kBound;
}

void SetEngineEntriesForTesting(const EngineEntries* entries) { State().fake = entries; }

// The config file path fills bytes 261 to 521 and the language fills bytes 524 to 533, both inside
// the 588-byte record.
void EngineEnv::SetConfigFile(const std::string& oemPath) { CopyField(bytes, 261, 261, oemPath); }
void EngineEnv::SetLanguage(const std::string& language) { CopyField(bytes, 524, 10, language); }

// The mutex is recursive because EngineInit and EngineExit hold it while calling
// UnloadEngineLibrary, which takes it again. The function always returns 1.
int EnterLoaderLock() {
  State().lock.lock();
  return 1;
}

void LeaveLoaderLock() { State().lock.unlock(); }

// Directory names in Windows-1252 are converted to UTF-8 and mapped before dynlib searches them.
// *error is 0 on success and dynlib's code on failure.
void* LoadEngineLibrary(const char* directory, const std::string& fileName, uint32_t* error) {
  // The directory named, then DLLPATH; dynlib goes on with the program
  // directory and the system's search, and never looks in the current one.
  std::vector<std::filesystem::path> dirs;
  if (directory && *directory) dirs.push_back(platform::MapPath(platform::Cp1252ToUtf8(directory)));
  std::string dllPath;
  if (GetEngineDllPath(dllPath) == 0 && !dllPath.empty())
    dirs.push_back(platform::MapPath(platform::Cp1252ToUtf8(dllPath)));
  uint32_t err = 0;
  void* module = dynlib::Load(fileName, dirs, &err);
  if (error) *error = module ? 0 : err;
  return module;
}

// The library's exit entry is called: DLLEXITFUNCTION if it exists, else DLLEXITFUNCTION2 with the
// client tag. The module is freed only if the binding loaded it. Every slot is cleared even when
// nothing was bound, so each Thunk resolves again against whatever module is bound next.
void UnloadEngineLibrary() {
  ModuleState& s = State();
  EnterLoaderLock();
  if (s.bindModule) {
    if (auto done = reinterpret_cast<void (*)()>(dynlib::Entry(s.bindModule, "DLLEXITFUNCTION"))) {
      done();
    } else if (auto done2 = reinterpret_cast<void (*)(const char*)>(
                   dynlib::Entry(s.bindModule, "DLLEXITFUNCTION2"))) {
      done2(kClientTag);
    }
    if (s.bindLoadedBySelf) FreeModule(s, s.bindModule);
  }
  for (auto& slot : s.slots) slot.store(nullptr, std::memory_order_release);
  s.bindModule = nullptr;
  s.bindLoadedBySelf = false;
  LeaveLoaderLock();
}

// The already started module is reused; otherwise the library is loaded and its load error is
// turned into kEngineNotFound, kNoMemory or kEngineLoadFailed. If OrbInitFn is missing, the result
// is kNoInitEntry. For example, two successful calls leave useCount at 2 with one startModule, and
// it takes two EngineExit calls to free it.
uint16_t EngineInit(uint16_t version, EngineEnv* env) {
  ModuleState& s = State();
  EnterLoaderLock();
  bool loadedHere = false;
  dynlib::Module module = s.startModule;
  if (!module) {
    uint32_t err = 0;
    module = LoadEngineLibrary(nullptr, s.libraryName, &err);
    if (!module) {
      LeaveLoaderLock();
      switch (err) {
        case dynlib::kFileNotFound:
        case dynlib::kPathNotFound:
        case dynlib::kModNotFound:
        case dynlib::kBadPathName: return kEngineNotFound;
        case dynlib::kOutOfMemory: return kNoMemory;
        default: return kEngineLoadFailed;
      }
    }
    loadedHere = true;
  }
  auto init = reinterpret_cast<uint16_t (*)(uint16_t, const void*)>(dynlib::Entry(module, "OrbInitFn"));
  uint16_t rc = init ? init(version, env->bytes) : uint16_t{kNoInitEntry};
  if (rc == 0) {
    if (s.useCount == 0) s.startModule = module;
    else if (loadedHere) FreeModule(s, module);
    ++s.useCount;
  } else if (loadedHere) {
    FreeModule(s, module);
    UnloadEngineLibrary();
  }
  LeaveLoaderLock();
  return rc;
}

uint16_t EngineExit() {
  ModuleState& s = State();
  EnterLoaderLock();
  // Without a started module there is nothing to stop and nothing to free.
  if (!s.startModule) {
    LeaveLoaderLock();
    return 0;
  }
  auto exitFn = reinterpret_cast<uint16_t (*)()>(dynlib::Entry(s.startModule, "OrbExit"));
  uint16_t rc = exitFn ? exitFn() : uint16_t{kEntryMissing};
  // The count only goes down when OrbExit returns 0. A failed stop keeps both the module and the
  // count.
  if (rc == 0 && s.useCount > 0 && --s.useCount == 0) {
    // The bound entries point into the module: unbind before it goes.
    UnloadEngineLibrary();
    FreeModule(s, s.startModule);
    s.startModule = nullptr;
  }
  LeaveLoaderLock();
  return rc;
}

uint16_t GetEngineDllPath(std::string& dir) {
  // Cleared first, so the result is empty whenever kNoDllPath is returned.
  dir.clear();
  reg::Key key;
  if (reg::OpenKey(reg::Hive::LocalMachine, kEngineKey, false, key) != reg::kSuccess) return kNoDllPath;
  if (key.QueryString("DLLPATH", dir) != reg::kSuccess) return kNoDllPath;
  return 0;
}

namespace {
// "CONFIGFILE01" as written, "" when the key or the value is missing.
std::string RegisteredValue() {
  reg::Key key;
  // A registered value longer than 259 characters is cut to its first 259.
  std::string value;
  if (reg::OpenKey(reg::Hive::LocalMachine, kEngineKey, false, key) == reg::kSuccess &&
      key.QueryString("CONFIGFILE01", value) == reg::kSuccess)
    return value.substr(0, 259);
  return {};
}
}  // namespace

// This never fails. A missing or empty value gives the default name.
uint16_t GetRegisteredConfigFile(std::string& path) {
  path = RegisteredValue();
  if (path.empty()) path = "ORBEX.CFG";
  return 0;
}

uint16_t SetRegisteredConfigFile(const std::string& path) {
  reg::Key key;
  // A key that cannot be opened for writing is a failed write, not a success.
  if (reg::CreateKey(reg::Hive::LocalMachine, kEngineKey, key) != reg::kSuccess) return kRegistryWriteFailed;
  if (key.SetString("CONFIGFILE01", path) != reg::kSuccess) return kRegistryWriteFailed;
  return 0;
}

int LocateConfigFile(std::string& path) {
  // The file the engine loads: the registered value as given (a bare name
  // counts from the current directory, as the engine maps it), else the
  // system directory's. Unregistered, the bare default "ORBEX.CFG" is never
  // looked for in the current directory: the engine would not load that file.
  std::string registered = RegisteredValue();
  // Passing an error code makes an unreadable path count as no file, instead of throwing.
  std::error_code ec;
  if (!registered.empty() &&
      std::filesystem::is_regular_file(platform::MapPath(platform::Cp1252ToUtf8(registered)), ec)) {
    path = registered;
    return 0;
  }
  // The system directory is searched ignoring case. The path found is turned back into
  // Windows-1252, as paths are everywhere in the model.
  std::filesystem::path inSystem = platform::FindFileNoCase(platform::SystemDir(), "ORBEX.CFG");
  if (std::filesystem::is_regular_file(inSystem, ec)) {
    path = platform::Utf8ToCp1252(inSystem.string());
    return 0;
  }
  path.clear();
  return 1;
}

// An empty name brings back the default library name.
void SetEngineLibraryNameForTesting(const std::string& name) {
  State().libraryName = name.empty() ? "ORBEX32.DLL" : name;
}
int EngineModuleFreesForTesting() { return State().frees; }
int EngineUseCountForTesting() { return State().useCount; }

}  // namespace vtxcfg
