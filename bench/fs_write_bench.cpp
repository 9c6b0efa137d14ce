// A page's write_text_file of 1 KiB as the fs plugin runs it (the program's own scope, a real file
// in the temporary folder on this machine's disk): a temporary file flushed and renamed over the
// file, then the folder flushed. Against references measured in the same run with plain system
// calls on the same disk: the same steps without the folder flush (what the write cost before it),
// and a plain in-place write with no flush at all.
//   build/default/bench/fs_write_bench [google-benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/access_path_scope.h"
#include "base/keyed_mutex.h"
#include "context/access_table.h"
#include "context/context.h"
#include "shell/plugins/fs_commands.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace shell = zarvi::shell;
namespace plugins = zarvi::shell::plugins;

const std::string kContents(1024, 'k');

void write_or_fail(benchmark::State& state, int fd) {
  if (fd < 0 || ::write(fd, kContents.data(), kContents.size()) != static_cast<ssize_t>(kContents.size())) {
    state.SkipWithError("write failed");
  }
}

void BM_PageWriteTextFile(benchmark::State& state) {
  const zarvi::testing::ScratchFolder scratch("fs-write-bench");
  const fs::path app_data = scratch.path() / "data" / "app.zarvi.Desktop";
  fs::create_directories(app_data / "saved-state");
  const zarvi::context::AccessTable table = zarvi::context::build_access_table();
  auto scope = zarvi::context::FsScope::create(table.global_scopes.at("fs"),
                                               {.app_data = app_data, .download = scratch.path() / "Downloads"});
  if (!scope) {
    state.SkipWithError(scope.error().c_str());
    return;
  }
  const zarvi::app::AccessPathScope paths(std::move(*scope));
  zarvi::base::KeyedMutex writes;
  const std::string file = (app_data / "saved-state" / "doc.json").native();
  for (auto _ : state) {
    std::optional<shell::Reply> reply;
    shell::Invocation call("plugin:fs|write_text_file", shell::Caller{.window_label = "main", .webview_label = "main", .webview_id = {}},
                             nlohmann::json{{"path", file}, {"contents", kContents}}, {},
                             shell::Responder([&reply](shell::Reply r) { reply = std::move(r); }));
    (void)plugins::run_fs_command(paths, writes, "write_text_file", call);
    if (!reply || reply->kind != shell::ReplyKind::Json) state.SkipWithError("write_text_file failed");
  }
}
BENCHMARK(BM_PageWriteTextFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RenameWithoutFolderFlush(benchmark::State& state) {
  const zarvi::testing::ScratchFolder scratch("fs-write-bench");
  const fs::path file = scratch.path() / "doc.json";
  const fs::path temporary = scratch.path() / ".doc.json.AAAAAA.zarvi-tmp";
  for (auto _ : state) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    write_or_fail(state, fd);
    ::fsync(fd);
    ::rename(temporary.c_str(), file.c_str());
    ::close(fd);
  }
}
BENCHMARK(BM_RenameWithoutFolderFlush)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainWriteInPlace(benchmark::State& state) {
  const zarvi::testing::ScratchFolder scratch("fs-write-bench");
  const fs::path file = scratch.path() / "doc.json";
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    write_or_fail(state, fd);
    ::close(fd);
  }
}
BENCHMARK(BM_PlainWriteInPlace)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
