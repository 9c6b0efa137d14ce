// remote_fetch against a bare libcurl easy transfer of the same HTTPS request, in one process,
// inside the test network (tests/netns/netns_run.py runs it there):
//   python3 tests/netns/netns_run.py -- build/default/bench/remote_fetch_bench [rounds]
// Each round makes one request of each kind, alternating, with a fresh connection each time (as
// remote_fetch does); the medians and their ratio are printed per target.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "web_access/remote_fetch.h"
#include "web_access/remote_fetch_response.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t keep(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The same request without any of our layers: one easy handle, pinned like remote_fetch pins.
bool bare_fetch(const std::string& url) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return false;
  curl_slist* pin = curl_slist_append(nullptr, "public.test:443:198.20.0.10");
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_RESOLVE, pin);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  const CURLcode code = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  curl_slist_free_all(pin);
  return code == CURLE_OK && status == 200;
}

bool zarvi_fetch(const std::string& url) {
  auto answer = zarvi::web_access::remote_fetch({.method = "GET", .url = url, .headers = {}, .body = {},
                                                 .timeout_ms = {}});
  return answer.has_value() && answer->starts_with("{\"status\":200,");
}

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

template <class Fetch>
bool time_one(Fetch fetch, const std::string& url, std::vector<double>& samples) {
  const auto start = Clock::now();
  if (!fetch(url)) return false;
  samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  return true;
}

// The answer's JSON text alone (about four characters per body byte), which a bare transfer does
// not write: the part of remote_fetch's time that grows with the body besides the transfer.
double json_text_ms(std::size_t body_size, int rounds) {
  zarvi::web_access::RemoteFetchResponse response{.status = 200, .status_text = "OK", .url = "https://public.test/",
                                                  .headers = {}, .body = std::string(body_size, '\0')};
  // The pattern of /bytes: byte i is i % 256.
  for (std::size_t i = 0; i < body_size; ++i) response.body[i] = static_cast<char>(i % 256);
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    const std::string text = zarvi::web_access::remote_fetch_response_to_json(response);
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (text.empty()) return 0;
  }
  return median_ms(samples);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
  if (rounds < 1) return 64;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::vector<std::string> targets = {"https://public.test/echo", "https://public.test/status?code=200&body=hello", "https://public.test/bytes?n=1024", "https://public.test/bytes?n=1048576"};
  std::printf("  %-40s %12s %12s %8s\n", "target (median of fresh requests)", "remote_fetch", "bare curl", "ratio");
  for (const std::string& url : targets) {
    std::vector<double> ours;
    std::vector<double> bare;
    for (int i = 0; i < 3; ++i) {
      if (!zarvi_fetch(url) || !bare_fetch(url)) {
        std::fprintf(stderr, "remote_fetch_bench: %s failed (run it inside the test network)\n", url.c_str());
        return 1;
      }
    }
    for (int i = 0; i < rounds; ++i) {
      if (!time_one(zarvi_fetch, url, ours) || !time_one(bare_fetch, url, bare)) {
        std::fprintf(stderr, "remote_fetch_bench: %s failed\n", url.c_str());
        return 1;
      }
    }
    const double a = median_ms(ours);
    const double b = median_ms(bare);
    std::printf("  %-40s %9.3f ms %9.3f ms %7.2fx\n", url.c_str() + 8, a, b, a / b);
  }
  std::printf("  of which the answer's JSON text for a 1 MiB body: %.3f ms\n", json_text_ms(1 << 20, rounds));
  curl_global_cleanup();
  return 0;
}
