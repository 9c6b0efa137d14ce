/*
 * Sends one HTTP request through a libcurl handle made for that call and hands the response to the
 * caller's two handlers while it arrives. Pins are checked when the client is created, then
 * matched against the URL's host and port before a handle exists. During curl_easy_perform, which
 * blocks, the header callback feeds lines to the parser and calls the head handler once the head
 * is complete; the body callback passes chunks on after that. Both record in a shared Transfer why
 * they ended a transfer, and send reads that record before libcurl's own result code.
 */
#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <charconv>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "base/ascii.h"
#include "base/url.h"
#include "platform/http/request_header_lines.h"
#include "platform/http/response_head_parser.h"

namespace zarvi::platform::http {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

bool curl_ready() {
  // libcurl's own process-wide set-up, once, before the first handle.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  // The result of the single set-up is kept, so after a failure each later call reports failure
  // too, without trying again.
  return init == CURLE_OK;
}

Result<List> to_list(const std::vector<std::string>& lines) {
  List list;
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    // A failed append leaves the old list untouched and still owned by `list`, which frees it on
    // return.
    if (grown == nullptr) return fail("out of memory for a header list");
    // The append usually returns the same head pointer it was given. Without the release, reset
    // would free the very list that has just grown.
    static_cast<void>(list.release());
    list.reset(grown);
  }
  return list;
}

// "host:port:addr,[v6addr],…", the CURLOPT_RESOLVE form.
std::string resolve_line(const Pin& pin) {
  std::string line = pin.host + ":" + std::to_string(pin.port) + ":";
  for (std::size_t i = 0; i < pin.addresses.size(); ++i) {
    if (i > 0) line += ",";
    const base::IpAddress& address = pin.addresses[i];
    line += address.family == base::IpAddress::Family::V6 ? "[" + address.text() + "]" : address.text();
  }
  return line;
}

// Refuses every name resolution libcurl would start: a pinned host is found among the pins first.
int refuse_resolution(void*, void*, void*) { return 1; }

// The exact body length of a final response, from its own framing: none is announced when a
// transfer coding frames the body, and a length has to be one decimal number (repeated values
// must agree).
std::optional<std::uint64_t> announced_length(const HeaderMap& headers) {
  if (headers.contains("transfer-encoding")) return std::nullopt;
  std::optional<std::uint64_t> length;
  for (const auto& [name, value] : headers.entries()) {
    if (name != "content-length") continue;
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // The whole value has to be digits: "12" gives 12, while "12, 12", "+12" and a number beyond
    // 64 bits give no length at all. Two separate fields of 12 still agree on 12.
    if (error != std::errc() || end != value.data() + value.size() || value.empty()) return std::nullopt;
    if (length && *length != parsed) return std::nullopt;
    length = parsed;
  }
  return length;
}

// What the callbacks and send share for one transfer. The handlers are held by reference and must
// outlive it. To libcurl each early end is the same short write, so a callback sets the matching
// flag before it returns 0; otherwise send could not tell a refusal from a network failure.
struct Transfer {
  Transfer(const HttpClient::HeadHandler& head, const HttpClient::ChunkHandler& chunk, bool bodyless)
      : on_head(head), on_chunk(chunk), bodyless_request(bodyless) {}

  const HttpClient::HeadHandler& on_head;
  const HttpClient::ChunkHandler& on_chunk;
  bool bodyless_request = false;  // HEAD
  ResponseHeadParser parser;
  bool head_delivered = false;
  bool head_refused = false;
  bool dropped = false;
  bool stopped = false;
  std::exception_ptr thrown;
};

// Runs a handler inside a libcurl callback: nothing may unwind through libcurl, so what it throws
// is kept for send to throw again, and the transfer is ended (0 bytes taken).
template <class F>
std::size_t guarded(Transfer& transfer, F&& take) {
  try {
    return take();
  } catch (...) {
    transfer.thrown = std::current_exception();
    return 0;
  }
}

std::size_t take_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.head_delivered) return length;  // trailers of a chunked body
  return guarded(transfer, [&]() -> std::size_t {
    const ResponseHeadParser::Step step = transfer.parser.take_line({data, length});
    if (step == ResponseHeadParser::Step::TooManyLines) {
      transfer.head_refused = true;
      return 0;
    }
    if (step != ResponseHeadParser::Step::Complete) return length;
    const std::uint16_t status = transfer.parser.status();
    HeaderMap headers = transfer.parser.take_headers();
    // These responses carry no body whatever their headers say: a HEAD answer with Content-Length
    // 5000 is announced as 0, so a size limit in the head handler does not refuse it.
    const bool bodyless = transfer.bodyless_request || status == 204 || status == 304;
    auto announced = bodyless ? std::optional<std::uint64_t>(0) : announced_length(headers);
    // The length was worked out above because the headers are moved away here.
    const ResponseHead head{.status = status, .headers = std::move(headers), .content_length = announced};
    transfer.head_delivered = true;
    if (transfer.on_head(head) == BodyDecision::Drop) {
      transfer.dropped = true;
      return 0;
    }
    return length;
  });
}

std::size_t take_body_chunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Body bytes before a complete head end the transfer, so the chunk handler can rely on the head
  // handler having run.
  if (!transfer.head_delivered) return 0;
  return guarded(transfer, [&]() -> std::size_t {
    if (transfer.on_chunk({data, length}) == ChunkDecision::Stop) {
      transfer.stopped = true;
      return 0;
    }
    return length;
  });
}

// Every option is checked: a libcurl without one of them must not silently send something else.
class Options {
 public:
  explicit Options(CURL* handle) : handle_(handle) {}

  // The first error sticks and later calls do nothing, so one check at the end covers the chain.
  // curl_easy_setopt takes variadic arguments, so T must be exactly the type libcurl reads for
  // that option, hence 0L and the casts in send.
  template <class T>
  Options& set(CURLoption option, T value) {
    if (error_ == CURLE_OK) error_ = curl_easy_setopt(handle_, option, value);
    return *this;
  }
  [[nodiscard]] CURLcode error() const { return error_; }

 private:
  CURL* handle_;
  CURLcode error_ = CURLE_OK;
};

std::unexpected<SendFailure> before_head(std::string detail) {
  return std::unexpected(SendFailure{.stage = FailureStage::BeforeHead, .detail = std::move(detail)});
}

}  // namespace

Result<HttpClient> HttpClient::create(ClientOptions options) {
  if (!curl_ready()) return fail("libcurl could not be initialised");
  for (const Pin& pin : options.pins) {
    if (pin.host.empty() || pin.addresses.empty()) return fail("a pin needs a host and addresses");
    if (base::IpAddress::parse(pin.host)) {
      // libcurl connects to a literal host directly; a pin can only confirm that address.
      if (pin.addresses.size() != 1 || pin.addresses.front() != *base::IpAddress::parse(pin.host)) {
        return fail("the pin of an IP-literal host must be that address alone");
      }
    } else if (pin.host.find_first_of(":,[] ") != std::string::npos) {
      // These characters separate the parts of a CURLOPT_RESOLVE line; a host holding one would
      // change how resolve_line's text is read.
      return fail("a pinned host name cannot hold this character");
    }
  }
  return HttpClient(std::move(options));
}

std::expected<void, SendFailure> HttpClient::send(const Request& request, const HeadHandler& on_head,
                                                  const ChunkHandler& on_chunk) const {
  const auto url = base::parse_url(request.url);
  if (!url || !url->host) return before_head("the request URL is invalid");
  const std::string host = url->host_name();
  const bool literal_host = base::IpAddress::parse(host).has_value();
  // The URL's own port wins, then the scheme's default; 0 stands for neither.
  const std::uint16_t port = url->port.value_or(base::default_port(url->scheme).value_or(0));

  std::vector<std::string> resolve_lines;
  bool pinned = false;
  for (const Pin& pin : options_.pins) {
    // A pin covers one host and port pair: one for port 443 does not cover the same host on 8443.
    if (pin.port != port || !base::ascii_iequals(pin.host, host)) continue;
    pinned = true;
    // A literal host needs no resolve line, but its pin still counts for the PinnedOnly check
    // below.
    if (!literal_host) resolve_lines.push_back(resolve_line(pin));
  }
  if (options_.resolution == NameResolution::PinnedOnly && !pinned) {
    return before_head("the request's host has no pinned address");
  }

  Easy easy(curl_easy_init());
  if (!easy) return before_head("libcurl could not start a transfer");
  // libcurl keeps pointers to these lists without copying them, so both must live until the
  // transfer is over.
  auto headers = to_list(request_header_lines(request.headers));
  auto resolve = to_list(resolve_lines);
  if (!headers || !resolve) return before_head("out of memory");

  Transfer transfer(on_head, on_chunk, request.method == "HEAD");
  const char* schemes = options_.schemes == AllowedSchemes::HttpsOnly ? "https" : "http,https";

  Options set(easy.get());
  // Redirects are not followed, so a 3xx reaches the head handler like other responses. Content
  // decoding is off, so the chunks are the bytes that Content-Length counts. The empty proxy
  // overrides proxy settings from the environment.
  set.set(CURLOPT_URL, request.url.c_str())
      .set(CURLOPT_PROTOCOLS_STR, schemes)
      .set(CURLOPT_REDIR_PROTOCOLS_STR, schemes)
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_PATH_AS_IS, 1L)  // the URL parser has already written the path
      .set(CURLOPT_PROXY, "")
      .set(CURLOPT_NOPROXY, "*")
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_FORBID_REUSE, 1L)
      .set(CURLOPT_FRESH_CONNECT, 1L)
      .set(CURLOPT_HTTP_CONTENT_DECODING, 0L)
      .set(CURLOPT_TIMEOUT_MS, static_cast<long>(options_.time_limit.count()))
      .set(CURLOPT_USERAGENT, options_.user_agent.c_str())
      .set(CURLOPT_HTTPHEADER, headers->get())
      .set(CURLOPT_HEADERFUNCTION, &take_header_line)
      .set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer))
      .set(CURLOPT_WRITEFUNCTION, &take_body_chunk)
      .set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  if (!resolve_lines.empty()) set.set(CURLOPT_RESOLVE, resolve->get());
  // The callback would also refuse a literal host, which has no resolve line to be found under;
  // its address was already matched to a pin.
  if (options_.resolution == NameResolution::PinnedOnly && !literal_host) {
    set.set(CURLOPT_RESOLVER_START_FUNCTION, &refuse_resolution);
  }

  // HEAD waits for no body (and sends none); every other method is sent by name, with the body
  // when there is one. libcurl's own Content-Type and Expect for a body are removed by the header
  // lines.
  if (request.method == "HEAD") {
    set.set(CURLOPT_NOBODY, 1L);
  } else {
    if (!request.body.empty()) {
      // The size is given explicitly because a body may hold NUL bytes. The body is not copied: it
      // stays the caller's and must not change during the transfer.
      set.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()))
          .set(CURLOPT_POSTFIELDS, static_cast<const void*>(request.body.data()));
    } else {
      set.set(CURLOPT_HTTPGET, 1L);
    }
    // Only the method's name is replaced here. DELETE without a body is set up as a GET and
    // renamed; GET with a body would otherwise go out as POST.
    if (request.method != "GET" || !request.body.empty()) {
      set.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }
  // Checked before anything is sent, so a request never leaves with an option missing.
  if (set.error() != CURLE_OK) return before_head(curl_easy_strerror(set.error()));

  const CURLcode code = curl_easy_perform(easy.get());
  // The callbacks' own reasons come before `code`, which is an error for them as well. A handler's
  // exception goes first, and a dropped body counts as success because the caller chose it.
  if (transfer.thrown) std::rethrow_exception(transfer.thrown);
  if (transfer.head_refused) {
    return before_head("Response head has more than " + std::to_string(ResponseHeadParser::kMaxHeaderLines) +
                       " header lines");
  }
  if (transfer.dropped) return {};
  if (transfer.stopped) {
    return std::unexpected(SendFailure{.stage = FailureStage::StoppedByCaller, .detail = "stopped"});
  }
  if (code != CURLE_OK) {
    return std::unexpected(SendFailure{
        .stage = transfer.head_delivered ? FailureStage::DuringBody : FailureStage::BeforeHead,
        .detail = curl_easy_strerror(code)});
  }
  // libcurl can report success without a complete head; returning success then would leave the
  // caller with no status.
  if (!transfer.head_delivered) return before_head("the response had no head");
  return {};
}

}  // namespace zarvi::platform::http
