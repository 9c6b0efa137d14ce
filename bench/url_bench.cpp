// The URL parser against Node's built-in URL on the same inputs, in one run: every case of the
// web-platform-tests URL data (against an already parsed base, and with base and input both
// from strings) and long inputs of five kinds (path segments, ".." segments, spaces, a query,
// non-ASCII text) at 100, 1,000 and 10,000 units. Node runs bench/url_node_reference.js as a
// child process; batches of at least 10 ms alternate between our side and Node's, so both see
// the same load on a shared machine. Each figure is the best of ten batches per side; the run is
// repeated (rounds, default 3) and the table gives the median and the spread over the rounds.
//
//   url_bench [rounds]
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/url.h"
#include "support/child_process.h"
#include "support/url_test_data.h"

namespace {

using zarvi::base::Url;
using Clock = std::chrono::steady_clock;

enum class Kind { ParsedBase, TwoStrings, Single };

struct Item {
  std::string input;
  std::optional<std::string> base;
  std::optional<Url> parsed_base;
};

struct Workload {
  std::string name;
  Kind kind;
  std::vector<Item> items;
  std::string family;  // long inputs: the family, for the growth line
  int units = 0;
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "url_bench: %s\n", message.c_str());
  std::exit(1);
}

std::vector<Item> wpt_items() {
  const auto data = zarvi::testing::read_url_test_data(zarvi::testing::url_test_data_path());
  if (!data) die(data.error());
  std::vector<Item> items;
  for (const auto& entry : *data) {
    if (!entry.is_object()) continue;
    Item item{.input = entry.at("input").get<std::string>(), .base = std::nullopt, .parsed_base = std::nullopt};
    if (entry.at("base").is_string()) {
      item.base = entry.at("base").get<std::string>();
      auto base = zarvi::base::parse_url(*item.base);
      if (!base) continue;  // the case is about its base, not about a reference
      item.parsed_base = std::move(base).value();
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::string repeat(std::string_view unit, int count) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.append(unit);
  return out;
}

std::vector<Workload> workloads() {
  std::vector<Workload> out;
  const auto wpt = wpt_items();
  out.push_back({.name = "WPT set, against a parsed base", .kind = Kind::ParsedBase, .items = wpt, .family = "", .units = 0});
  out.push_back({.name = "WPT set, base and input as strings", .kind = Kind::TwoStrings, .items = wpt, .family = "", .units = 0});
  struct Family {
    const char* name;
    std::string (*make)(int);
  };
  const Family families[] = {
      {"path segments", [](int n) { return "https://example.org/" + repeat("seg/", n); }},
      {"\"..\" segments", [](int n) { return "https://example.org/" + repeat("a/../", n); }},
      {"spaces", [](int n) { return "https://example.org/a" + repeat(" ", n) + "b"; }},
      {"query pairs", [](int n) { return "https://example.org/?" + repeat("k=v&", n); }},
      {"non-ASCII", [](int n) { return "https://example.org/" + repeat("\xC3\xA9", n); }},
  };
  for (const auto& family : families) {
    for (int units : {100, 1000, 10000}) {
      out.push_back({.name = std::string(family.name) + " x " + std::to_string(units),
                     .kind = Kind::Single,
                     .items = {Item{.input = family.make(units), .base = std::nullopt, .parsed_base = std::nullopt}},
                     .family = family.name,
                     .units = units});
    }
  }
  return out;
}

volatile std::size_t g_sink = 0;

void parse_all(const Workload& work) {
  std::size_t parsed = 0;
  for (const Item& item : work.items) {
    switch (work.kind) {
      case Kind::ParsedBase:
        parsed += zarvi::base::parse_url(item.input, item.parsed_base ? &*item.parsed_base : nullptr).has_value();
        break;
      case Kind::TwoStrings:
        parsed += (item.base ? zarvi::base::parse_url(item.input, *item.base) : zarvi::base::parse_url(item.input))
                      .has_value();
        break;
      case Kind::Single:
        parsed += zarvi::base::parse_url(item.input).has_value();
        break;
    }
  }
  g_sink = g_sink + parsed;
}

// Nanoseconds per item of one batch of at least 10 ms.
double batch_ours(const Workload& work) {
  const auto start = Clock::now();
  long reps = 0;
  do {
    parse_all(work);
    ++reps;
  } while (Clock::now() - start < std::chrono::milliseconds(10));
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  return ns / static_cast<double>(reps * static_cast<long>(work.items.size()));
}

std::filesystem::path write_inputs(const std::vector<Workload>& all) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& work : all) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& item : work.items) {
      items.push_back({{"input", item.input}, {"base", item.base ? nlohmann::json(*item.base) : nlohmann::json()}});
    }
    const char* kind = work.kind == Kind::ParsedBase ? "parsed_base" : work.kind == Kind::TwoStrings ? "two_strings" : "single";
    list.push_back({{"name", work.name}, {"kind", kind}, {"items", std::move(items)}});
  }
  const auto path = std::filesystem::temp_directory_path() / ("zarvi-url-bench-" + std::to_string(getpid()) + ".json");
  std::ofstream(path) << list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return path;
}

struct Figures {
  std::vector<double> ours, node;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string spread(const std::vector<double>& values, const char* format) {
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  char a[32], b[32], m[32];
  std::snprintf(m, sizeof m, format, median(values));
  std::snprintf(a, sizeof a, format, *low);
  std::snprintf(b, sizeof b, format, *high);
  return std::string(m) + " [" + a + "-" + b + "]";
}

std::vector<double> ratios(const std::vector<double>& top, const std::vector<double>& bottom) {
  std::vector<double> out;
  for (std::size_t i = 0; i < top.size(); ++i) out.push_back(top[i] / bottom[i]);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto all = workloads();
  const auto inputs = write_inputs(all);

  auto node = zarvi::testing::ChildProcess::spawn(
      {.argv = {"node", ZARVI_SOURCE_DIR "/bench/url_node_reference.js", inputs.string()},
       .err = zarvi::testing::Stdio::inherit()});
  if (!node) die("cannot start node: " + node.error());
  // Node answers one batch of the workload per line (it warms a workload up on first use).
  const auto batch_node = [&](std::size_t index) {
    if (!node->write_line(std::to_string(index))) die("node went away");
    const auto line = node->read_line(std::chrono::seconds(120));
    if (!line) die("node gave no figure for " + all[index].name);
    return std::stod(*line);
  };

  // Per workload and round: ten batches on each side, alternating, so that a burst of load from
  // elsewhere falls on both; the best batch of each side is the round's figure.
  std::vector<Figures> figures(all.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      for (int warm = 0; warm < 3; ++warm) parse_all(all[i]);
      double ours = 1e300;
      double theirs = 1e300;
      for (int batch = 0; batch < 10; ++batch) {
        ours = std::min(ours, batch_ours(all[i]));
        theirs = std::min(theirs, batch_node(i));
      }
      figures[i].ours.push_back(ours);
      figures[i].node.push_back(theirs);
    }
  }
  node->close_stdin();
  (void)node->wait_exit(std::chrono::seconds(10));
  std::filesystem::remove(inputs);

  std::printf("ns per URL: median [min-max] over %d rounds; best of ten alternating 10 ms batches per side\n", rounds);
  std::printf("%-38s %28s %28s %24s\n", "workload", "ours", "Node URL", "ours / Node");
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::printf("%-38s %28s %28s %24s\n", all[i].name.c_str(), spread(figures[i].ours, "%.0f").c_str(),
                spread(figures[i].node, "%.0f").c_str(), spread(ratios(figures[i].ours, figures[i].node), "%.2f").c_str());
  }
  std::printf("\ngrowth from 1,000 to 10,000 units (x10 the input)\n");
  std::printf("%-38s %28s %28s\n", "family", "ours", "Node URL");
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].units != 10000) continue;
    const auto& small = figures[i - 1];
    std::printf("%-38s %28s %28s\n", all[i].family.c_str(), spread(ratios(figures[i].ours, small.ours), "%.1f").c_str(),
                spread(ratios(figures[i].node, small.node), "%.1f").c_str());
  }
  return 0;
}
