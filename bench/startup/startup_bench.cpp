// keldro's start-up to a shown main window (offscreen) over a MASTER of
// 1,000,000 records, beside the same start-up over an empty MASTER measured
// in the same run. Each start builds the main window as the program does
// (settings, table opened shared in its "NewIndex" order, show) and ends
// when the shown window has painted; the count the window shows is then
// checked against the table's. That count is made before the first paint,
// in the "NewIndex" order, and reads no record (the index's stamp names the
// deleted records). The empty start's untimed part
// reads the large table (650 MB), so that a start finds the machine's
// caches as a run over the large table leaves them whichever goes first.
// Goal: the million-record start within 1.2 times the empty one.
//
// The whole program's start is measured too, as a user meets it: a new
// process of this program in the mode that does what keldro's main does
// (the application, the platform's message boxes, the main window, shown),
// from its start until the window has painted, beside a new process that
// shows a plain main window of the same size (the part of a start that is
// Qt's own). The child says "painted" through a pipe; the count it then
// finishes must be the table's.
//
// And the program itself: the built keldro, copied with its engine and
// SLW32 into the empty installation's program folder, started as a new
// process on an X server of the bench's own (Xvfb, when the machine has
// one) until its main window is mapped there, beside this program's plain
// window started and seen the same way. Nothing in keldro says when it has
// shown: the server does. The window's title must name MASTER.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if STARTUP_BENCH_X
#include <xcb/xcb.h>
#endif

#include <chrono>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fault.h"
#include "inventory_records.h"
#include "orbex32.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "qt_runtime_dir.h"
#include "qt_ui.h"
#include "speed_icons.h"
#include "temp_root.h"
#include "tmain.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::TempRoot;

constexpr int kMillion = 1000000;

// One installation: its root, its program folder with MASTER, and the
// records MASTER holds.
struct Installation {
  std::unique_ptr<TempRoot> root;
  int records = 0;

  // Makes this installation the one keldro starts in.
  void Enter() const {
    setenv("STASHWELL_ROOT", root->path().c_str(), 1);
    platform::SetProgramDir(root->programDir());
  }
};

// Appends `records` records to MASTER through the engine linked in, without
// syncs (bulk work); the "NewIndex" tag keldro made is dropped first and
// built again after, with the same expression, as one sort.
void Fill(const fs::path& master, int records) {
  orb::fault::SkipSyncs(true);
  OrbDatabase db = 0;
  EngineOpenDatabase(master.parent_path().c_str(), &db);
  const std::string table = master.stem().string();
  OrbCursor c = 0;
  if (EngineOpenTable(db, table.c_str(), ORB_OPEN_EXCLUSIVE, &c) != ORB_OK) std::abort();
  OrbIndexDesc tags[8]{};
  uint16_t tagCount = 0;
  EngineGetIndexDescs(c, 8, tags, &tagCount);
  for (uint16_t i = 0; i < tagCount; ++i) EngineDeleteIndex(db, c, nullptr, tags[i].tagName);
  OrbTableInfo info{};
  EngineGetTableInfo(c, &info);
  std::vector<uint8_t> rec(info.recordSize);
  for (int i = 0; i < records; ++i) {
    bench::PutInventoryRecord(c, rec.data(), info.recordSize, i);
    if (EngineInsertRecord(c, rec.data(), info.recordSize) != ORB_OK) std::abort();
  }
  for (uint16_t i = 0; i < tagCount; ++i)
    if (EngineAddIndex(db, c, nullptr, &tags[i]) != ORB_OK) std::abort();
  EngineCloseCursor(c);
  EngineCloseDatabase(db);
  orb::fault::SkipSyncs(false);
}

// A new installation whose MASTER keldro created on its first start (with
// the tips of the day off), then filled with `records` records.
Installation Install(int records) {
  Installation in;
  in.root = std::make_unique<TempRoot>();
  in.root->RegisterShippedLocales();
  in.records = records;
  TempRoot::WriteFile(platform::WindowsDir() / "KELDRO.INI", "[Misc]\r\nShow Tips=No\r\n");
  {
    keldro::TMain first(keldro::TMain::StartOptions{{"keldro"}, QSize(800, 600)});
    if (first.Terminated()) std::abort();
  }
  if (records > 0) Fill(platform::FindFileNoCase(in.root->programDir(), "MASTER.DBF"), records);
  return in;
}

const Installation& Empty() {
  static const Installation in = Install(0);
  return in;
}

const Installation& Million() {
  static const Installation in = Install(kMillion);
  return in;
}

void ReadWhole(const fs::path& file) {
  std::vector<char> block(1 << 16);
  const int fd = ::open(file.c_str(), O_RDONLY);
  while (fd >= 0 && ::read(fd, block.data(), block.size()) > 0) {
  }
  if (fd >= 0) ::close(fd);
}

// `alsoRead`: a file the untimed part reads after each start.
void StartUp(benchmark::State& state, const Installation& in, const fs::path& alsoRead = {}) {
  in.Enter();
  for (auto _ : state) {
    auto main = std::make_unique<keldro::TMain>(keldro::TMain::StartOptions{{"keldro"}, QSize(800, 600)});
    if (main->Terminated()) {
      state.SkipWithError("keldro did not start");
      break;
    }
    main->show();
    QApplication::processEvents();
    state.PauseTiming();
    // The count shown must be the table's.
    if (main->CountLabel->text() != QString::number(in.records)) {
      state.SkipWithError("the count shown is wrong");
      break;
    }
    main->close();
    main.reset();
    if (!alsoRead.empty()) ReadWhole(alsoRead);
    state.ResumeTiming();
  }
}

void BM_StartUpMillion(benchmark::State& state) { StartUp(state, Million()); }
void BM_StartUpEmpty_Baseline(benchmark::State& state) {
  const fs::path large = platform::FindFileNoCase(Million().root->programDir(), "MASTER.DBF");
  StartUp(state, Empty(), large);
}

// The child's modes, and the variables that tell it where to start.
constexpr const char* kChildKeldro = "--child-keldro";
constexpr const char* kChildPlainWindow = "--child-plain-window";
constexpr const char* kPaintedFd = "STARTUP_BENCH_PAINTED_FD";
constexpr const char* kProgramDir = "STARTUP_BENCH_PROGRAM_DIR";
constexpr const char* kRecords = "STARTUP_BENCH_RECORDS";
constexpr const char* kPlainTitle = "Plain Window";

// A new process of this program in `mode`; the time until it said the
// window painted. False (with `why`) when it did not start, paint or end well.
bool TimeChildStart(const char* mode, const Installation* in, double* seconds, std::string* why) {
  int painted[2];
  if (::pipe(painted) != 0) {
    *why = "no pipe";
    return false;
  }
  // The child's environment: this one's, with where to start and where to
  // say it painted.
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var(*e);
    const std::string_view name = var.substr(0, var.find('='));
    if (name != kPaintedFd && name != kProgramDir && name != kRecords && name != "STASHWELL_ROOT")
      vars.emplace_back(var);
  }
  vars.push_back(std::string(kPaintedFd) + "=" + std::to_string(painted[1]));
  vars.push_back(std::string(kProgramDir) + "=" + (in ? in->root->programDir().string() : std::string()));
  vars.push_back(std::string(kRecords) + "=" + (in ? std::to_string(in->records) : std::string("0")));
  if (in) vars.push_back("STASHWELL_ROOT=" + in->root->path().string());
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = "startup_bench", modeArg = mode;
  char* argv[] = {self.data(), modeArg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, painted[0]);
  // Spawned, not forked: a fork would copy this process's page tables (a
  // large process after the million-record start), and the child would pay
  // for dropping them before it even began, as no program a user starts does.
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  if (posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data()) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(painted[1]);
  char byte = 0;
  const bool said = child > 0 && ::read(painted[0], &byte, 1) == 1 && byte == 'P';
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(painted[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (!said || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = child <= 0 ? "no child" : !said ? "the child never painted" : "the child's count was wrong";
    return false;
  }
  return true;
}

void ProcessStart(benchmark::State& state, const char* mode, const Installation* in) {
  for (auto _ : state) {
    double seconds = 0;
    std::string why;
    if (!TimeChildStart(mode, in, &seconds, &why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_ProcessStartEmpty(benchmark::State& state) { ProcessStart(state, kChildKeldro, &Empty()); }
void BM_ProcessStartMillion(benchmark::State& state) { ProcessStart(state, kChildKeldro, &Million()); }
void BM_ProcessStartPlainWindow_Baseline(benchmark::State& state) { ProcessStart(state, kChildPlainWindow, nullptr); }

#if STARTUP_BENCH_X

// An X server of the bench's own, started once when the machine has Xvfb,
// and a connection that hears of every window mapped on it.
class XServer {
 public:
  // Null (with `why`) when none could be started.
  static XServer* Get(std::string* why) {
    static XServer server;
    *why = server.why_;
    return server.c_ ? &server : nullptr;
  }
  const std::string& display() const { return display_; }

  // Starts `argv` with `env` and waits until it maps a window whose title
  // begins with `titlePrefix`: the seconds from the start to the map, and
  // that title. The process is killed then. False (with `why`) when it
  // ended first or took a minute.
  bool TimeToMap(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& titlePrefix, double* seconds, std::string* title, std::string* why) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);  // what earlier runs left
    std::vector<std::string> args = argv, vars = env;
    std::vector<char*> argp, envp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    if (posix_spawn(&child, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (child <= 0) {
      *why = "the program could not be started";
      return false;
    }
    bool mapped = false, ended = false;
    while (!mapped && !ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&p, 1, 20);
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        if (!mapped && (e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
          const auto now = std::chrono::steady_clock::now();
          const std::string name = Title(reinterpret_cast<xcb_map_notify_event_t*>(e)->window);
          if (name.compare(0, titlePrefix.size(), titlePrefix) == 0) {
            mapped = true;
            *seconds = std::chrono::duration<double>(now - start).count();
            *title = name;
          }
        }
        std::free(e);
      }
      int status = 0;
      ended = !mapped && ::waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    if (!mapped) *why = ended ? "the program ended before its window showed" : "no window in a minute";
    return mapped;
  }

 private:
  XServer() {
    int ready[2];
    if (::pipe(ready) != 0) {
      why_ = "no pipe";
      return;
    }
    std::string fd = std::to_string(ready[1]);
    std::string args[] = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&server_, "Xvfb", &actions, nullptr, argp.data(), environ) != 0) server_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char ch = 0;
    while (server_ > 0 && ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &ch, 1) == 1 && ch != '\n') number += ch;
    ::close(ready[0]);
    if (server_ <= 0 || number.empty()) {
      why_ = "no X server (Xvfb) to show the programs' windows on";
      Stop();
      return;
    }
    display_ = ":" + number;
    c_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) {
      xcb_disconnect(c_);
      c_ = nullptr;
      why_ = "the X server took no connection";
      Stop();
      return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // in force from here
  }
  ~XServer() {
    if (c_) xcb_disconnect(c_);
    Stop();
  }
  void Stop() {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
      server_ = -1;
    }
  }
  std::string Title(xcb_window_t window) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (!r) return {};
    std::string name(static_cast<const char*>(xcb_get_property_value(r)),
                     static_cast<size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    return name;
  }

  pid_t server_ = -1;
  xcb_connection_t* c_ = nullptr;
  std::string display_, why_;
};

// This environment on the bench's X server, with `more` besides.
std::vector<std::string> XEnvironment(const XServer& x, const std::vector<std::string>& more) {
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var(*e);
    const std::string_view name = var.substr(0, var.find('='));
    if (name != "DISPLAY" && name != "QT_QPA_PLATFORM" && name != "STASHWELL_ROOT" && name != kPaintedFd)
      vars.emplace_back(var);
  }
  vars.push_back("DISPLAY=" + x.display());
  vars.push_back("QT_QPA_PLATFORM=xcb");
  vars.insert(vars.end(), more.begin(), more.end());
  return vars;
}

// The empty installation with the built program in its program folder, as
// the install lays it out: keldro, the engine and SLW32 side by side.
fs::path InstalledKeldro() {
  static const fs::path program = [] {
    const fs::path built = fs::canonical("/proc/self/exe").parent_path();
    const fs::path to = Empty().root->programDir();
    for (const fs::directory_entry& e : fs::directory_iterator(built)) {
      const std::string name = e.path().filename().string();
      if (name == "keldro" || name == "libORBEX32.so" || name.rfind("libSLW32", 0) == 0)
        fs::copy_file(e.path(), to / name, fs::copy_options::overwrite_existing);
    }
    return to / "keldro";
  }();
  return program;
}

void ProgramStart(benchmark::State& state, bool keldro) {
  std::string why;
  XServer* x = XServer::Get(&why);
  if (!x) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::vector<std::string> argv, env;
  std::string prefix, expected;
  if (keldro) {
    argv = {InstalledKeldro().string()};
    env = XEnvironment(*x, {"STASHWELL_ROOT=" + Empty().root->path().string()});
    prefix = "Stashwell Inventory 95";
    expected = "Stashwell Inventory 95 (MASTER)";
  } else {
    argv = {"/proc/self/exe", kChildPlainWindow};
    env = XEnvironment(*x, {});
    prefix = expected = kPlainTitle;
  }
  for (auto _ : state) {
    double seconds = 0;
    std::string title;
    if (!x->TimeToMap(argv, env, prefix, &seconds, &title, &why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    if (title != expected) {
      state.SkipWithError(("the window shown is \"" + title + "\"").c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
}

#else

void ProgramStart(benchmark::State& state, bool) {
  state.SkipWithError("built without the X client library: no X server to time the programs on");
}

#endif

void BM_ProgramStartPlainWindow_Baseline(benchmark::State& state) { ProgramStart(state, false); }
void BM_ProgramStartKeldroEmpty(benchmark::State& state) { ProgramStart(state, true); }

// The child: starts as keldro's main does (or shows a plain window), says
// "painted", then checks the count shown. Ends with 0 when all went well.
int Child(int argc, char** argv, const std::string& mode) {
  const char* fd = std::getenv(kPaintedFd);
  // A window that waits for a user would hang the run: the child gives up.
  auto sayPainted = [fd] {
    const char p = 'P';
    return fd != nullptr && ::write(std::atoi(fd), &p, 1) == 1;
  };
  QApplication app(argc, argv);
  QTimer::singleShot(60000, [] { ::_exit(3); });
  if (mode == kChildPlainWindow) {
    QMainWindow window;
    window.setWindowTitle(kPlainTitle);
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    // Seen by the X server instead: the window stays until the bench ends it.
    if (fd == nullptr) return QApplication::exec();
    return sayPainted() ? 0 : 4;
  }
  if (fd == nullptr) return 2;
  QApplication::setApplicationName("Stashwell Inventory");
  keldro::DrawExtensionIconsWhenShown();
  framework::TSession::Default().LibraryDirs = {fs::canonical("/proc/self/exe").parent_path()};
  platform::SetProgramDir(std::getenv(kProgramDir));
  platform::ui::InstallQtUi();
  auto main = std::make_unique<keldro::TMain>(keldro::TMain::StartOptions{{"keldro"}, std::nullopt});
  if (main->Terminated()) return 5;
  main->show();
  QApplication::processEvents();
  if (!sayPainted()) return 4;
  const char* records = std::getenv(kRecords);
  return records && main->CountLabel->text() == QString::fromLatin1(records) ? 0 : 1;
}

}  // namespace

BENCHMARK(BM_StartUpEmpty_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessStartPlainWindow_Baseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ProcessStartEmpty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ProcessStartMillion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ProgramStartPlainWindow_Baseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ProgramStartKeldroEmpty)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

namespace {

int Run(int argc, char** argv) {
  QApplication app(argc, argv);
  framework::TSession::Default().LibraryDirs = {fs::canonical("/proc/self/exe").parent_path()};
  // No message box may wait for a user: any box is answered and fails the run.
  auto ui = std::make_shared<platform::ui::ScriptedUi>();
  ui->onUnexpected = [](const std::string& what) {
    std::fprintf(stderr, "unexpected message box: %s\n", what.c_str());
    std::abort();
  };
  platform::ui::Install(ui);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::ui::Install(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], kChildKeldro) == 0 || std::strcmp(argv[1], kChildPlainWindow) == 0)) {
    const std::string mode = argv[1];
    int childArgc = 1;
    return Child(childArgc, argv, mode);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path runtime = fs::temp_directory_path() / ("startup-bench-runtime-" + std::to_string(getpid()));
  bench::KeepQtRuntimeIn(runtime);
  int status = Run(argc, argv);
  std::error_code ec;
  fs::remove_all(runtime, ec);
  return status;
}
