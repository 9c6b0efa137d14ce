// The shell's whole-process benchmarks, each against bare WebKitGTK in the same run, on a private
// Xvfb:
//   - command round trip page → native → page, one at a time and 1,000 in flight: JSON calls
//     against a bare WebKit script message with a reply on the same page (shell_bench_app --ipc),
//     raw bodies (the fetch route) against a bare custom-scheme fetch of the same bytes;
//   - time from process start to the first paint of the stand-in page, and the memory of all the
//     program's processes (UI, network, web) at that point, against a bare WebKitGTK window on the
//     same page (shell_bench_bare_window), alternating the two.
//   shell_bench_runner <folder of the bench programs> <frontend folder> [first-paint runs, default 9]
#include <dirent.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness/xvfb_server.h"
#include "support/child_process.h"

namespace zarvi::bench {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ChildProcess;
using nlohmann::json;

struct Memory {
  long rss_kib = 0;   // now, summed over the group
  long peak_kib = 0;  // each process's peak, summed
};

long status_field_kib(const std::string& status, const std::string& field) {
  const std::size_t at = status.find(field + ":");
  if (at == std::string::npos) return 0;
  return std::stol(status.substr(at + field.size() + 1));
}

// All processes of the process group `group`.
Memory group_memory(pid_t group) {
  Memory memory;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file("/proc/" + name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long parent = 0;
    long process_group = 0;
    fields >> state >> parent >> process_group;
    if (process_group != group) continue;
    std::ifstream status_file("/proc/" + name + "/status");
    const std::string status((std::istreambuf_iterator<char>(status_file)), std::istreambuf_iterator<char>());
    memory.rss_kib += status_field_kib(status, "VmRSS");
    memory.peak_kib += status_field_kib(status, "VmHWM");
  }
  closedir(proc);
  return memory;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

ChildProcess start(const e2e::XvfbServer& display, std::vector<std::string> argv) {
  auto child = ChildProcess::spawn({.argv = std::move(argv), .set_env = display.environment()});
  if (!child) {
    std::fprintf(stderr, "shell_bench_runner: %s\n", child.error().c_str());
    std::exit(1);
  }
  return std::move(*child);
}

struct PaintRun {
  double paint_ms = 0;
  Memory memory;
};

PaintRun first_paint(const e2e::XvfbServer& display, std::vector<std::string> argv) {
  const Clock::time_point start_time = Clock::now();
  ChildProcess child = start(display, std::move(argv));
  for (;;) {
    const std::optional<std::string> line = child.read_line(std::chrono::seconds(60));
    if (!line) {
      std::fprintf(stderr, "shell_bench_runner: no paint reported\n");
      std::exit(1);
    }
    if (*line == "painted") break;
  }
  PaintRun run;
  run.paint_ms = std::chrono::duration<double, std::milli>(Clock::now() - start_time).count();
  // Let the processes finish what the first paint set going before memory is read.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  run.memory = group_memory(child.pid());
  child.close_stdin();
  std::ignore = child.wait_exit(std::chrono::seconds(30));
  std::ignore = child.wait_group_gone(std::chrono::seconds(30));
  return run;
}

int run(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: shell_bench_runner <bench folder> <frontend folder> [runs]\n");
    return 64;
  }
  const std::string folder = argv[1];
  const std::string frontend = argv[2];
  const int runs = argc > 3 ? std::stoi(argv[3]) : 9;
  auto display = e2e::XvfbServer::start("/dev/null");
  if (!display) {
    std::fprintf(stderr, "shell_bench_runner: %s\n", display.error().c_str());
    return 1;
  }

  ChildProcess ipc = start(**display, {folder + "/shell_bench_app", "--ipc"});
  const std::optional<std::string> ipc_line = ipc.read_line(std::chrono::seconds(600));
  if (!ipc_line) {
    std::fprintf(stderr, "shell_bench_runner: the round-trip benchmark gave no result\n");
    return 1;
  }
  std::ignore = ipc.wait_exit(std::chrono::seconds(30));
  const json ipc_result = json::parse(*ipc_line);
  const double seq = ipc_result["native_sequential_us"];
  const double seq_bare = ipc_result["bare_sequential_us"];
  const double flight = ipc_result["native_in_flight_us"];
  const double flight_bare = ipc_result["bare_in_flight_us"];
  const double seq_fetch = ipc_result["fetch_sequential_us"];
  const double flight_fetch = ipc_result["fetch_in_flight_us"];
  const double raw = ipc_result["raw_sequential_us"];
  const double raw_fetch = ipc_result["raw_fetch_sequential_us"];
  const double raw_flight = ipc_result["raw_in_flight_us"];
  const double raw_flight_fetch = ipc_result["raw_fetch_in_flight_us"];
  std::printf("  JSON call, one at a time:   shell %.0f us   bare script message %.0f us   ratio %.2f (target <= 1.20)\n",
              seq, seq_bare, seq / seq_bare);
  std::printf("  JSON call, 1,000 in flight: shell %.0f us   bare script message %.0f us   ratio %.2f (target <= 1.50)\n",
              flight, flight_bare, flight / flight_bare);
  std::printf("  a bare custom-scheme fetch of the same JSON: one at a time %.0f us, in flight %.0f us\n", seq_fetch,
              flight_fetch);
  // Raw bodies keep the fetch route: the same cost over a bare fetch of the same bytes as before.
  std::printf("  raw body and answer (16 KiB), one at a time:   shell %.0f us   bare fetch %.0f us   ratio %.2f "
              "(target <= 1.10, the fetch route as before)\n",
              raw, raw_fetch, raw / raw_fetch);
  std::printf("  raw body and answer (16 KiB), 1,000 in flight: shell %.0f us   bare fetch %.0f us   ratio %.2f "
              "(target <= 1.10, the fetch route as before)\n",
              raw_flight, raw_flight_fetch, raw_flight / raw_flight_fetch);

  std::vector<double> shell_paint, bare_paint, shell_rss, bare_rss, shell_peak, bare_peak;
  for (int i = 0; i < runs; ++i) {
    const bool shell_first = i % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool shell = (turn == 0) == shell_first;
      const PaintRun r = shell ? first_paint(**display, {folder + "/shell_bench_app", "--first-paint"})
                               : first_paint(**display, {folder + "/shell_bench_bare_window", frontend});
      (shell ? shell_paint : bare_paint).push_back(r.paint_ms);
      (shell ? shell_rss : bare_rss).push_back(static_cast<double>(r.memory.rss_kib) / 1024.0);
      (shell ? shell_peak : bare_peak).push_back(static_cast<double>(r.memory.peak_kib) / 1024.0);
    }
  }
  std::printf("  first paint from process start (median of %d): shell %.0f ms   bare window %.0f ms   ratio %.2f (target <= 1.10)\n",
              runs, median(shell_paint), median(bare_paint), median(shell_paint) / median(bare_paint));
  std::printf("  memory at first paint, all processes: shell %.0f MiB   bare window %.0f MiB   ratio %.2f (target <= 1.10)\n",
              median(shell_rss), median(bare_rss), median(shell_rss) / median(bare_rss));
  std::printf("  peak memory, all processes:           shell %.0f MiB   bare window %.0f MiB   ratio %.2f\n",
              median(shell_peak), median(bare_peak), median(shell_peak) / median(bare_peak));
  return 0;
}

}  // namespace
}  // namespace zarvi::bench

int main(int argc, char** argv) { return zarvi::bench::run(argc, argv); }
