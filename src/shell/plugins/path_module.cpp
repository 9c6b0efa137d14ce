/*
 * Answers the page's questions about known folders and does path arithmetic on text. invoke admits
 * the eight command names and run computes the answer, so a failed argument or lookup becomes the
 * command's error. run tests the commands in turn and treats what is left as normalize, so the
 * name list in invoke and the branches in run must change together.
 */
#include "shell/plugins/path_module.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/known_folders.h"

namespace zarvi::shell::plugins {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

Result<fs::path> known_folder(std::string_view name, const std::string& identifier) {
  if (name == "appData") return platform::roaming_app_data_dir(identifier);
  if (name == "appLocalData") return platform::local_app_data_dir(identifier);
  if (name == "appConfig") return platform::app_config_dir(identifier);
  if (name == "download") return platform::downloads_dir();
  if (name == "home") {
    const char* home = std::getenv("HOME");
    // An unset, empty or relative HOME is refused, so a result is an absolute path.
    if (home == nullptr || home[0] != '/') return fail("the home folder is not known");
    return fs::path(home);
  }
  if (name == "temp") {
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error) return fail("the temporary folder is not known");
    return temp;
  }
  return fail("unknown folder " + std::string(name));
}

// Keeps a lone "/" so that the root does not turn into an empty path: "/a/b//" gives "/a/b" and
// "//" gives "/".
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

Result<json> run(const CoreModuleInfo& info, std::string_view command, const base::Args& args) {
  if (command == "resolve_directory") {
    const std::string directory = ZARVI_TRY(args.get<std::string>("directory"));
    const auto sub = ZARVI_TRY(args.get<std::optional<std::string>>("path"));
    fs::path folder = ZARVI_TRY(known_folder(directory, info.identifier));
    if (sub && !sub->empty()) folder /= *sub;
    return json(folder.native());
  }
  if (command == "join" || command == "resolve") {
    const auto parts = ZARVI_TRY(args.get<std::vector<std::string>>("paths"));
    fs::path joined;
    // Appending an absolute part drops what came before it: "a", "b" gives "a/b", but "a", "/b"
    // gives "/b".
    for (const std::string& part : parts) joined /= part;
    if (command == "resolve") {
      std::error_code error;
      // Relative input is based on the current directory, and dots are folded as text without
      // looking at links: in "/w", the parts "a" and "../b" give "/w/b".
      joined = fs::absolute(joined, error).lexically_normal();
      if (error) return fail("cannot resolve the path: " + error.message());
    }
    return json(joined.native());
  }
  const std::string path = ZARVI_TRY(args.get<std::string>("path"));
  const fs::path trimmed(without_trailing_separators(path));
  if (command == "basename") {
    std::string base = trimmed.filename().native();
    const auto ext = ZARVI_TRY(args.get<std::optional<std::string>>("ext"));
    // The strict size test keeps a name that consists of the suffix alone: with ext ".txt",
    // "a.txt" gives "a" but ".txt" stays ".txt".
    if (ext && !ext->empty() && base.size() > ext->size() && base.ends_with(*ext)) base.resize(base.size() - ext->size());
    return json(base);
  }
  // The root has no relative part and is its own answer; "/a/b/" was trimmed first and gives "/a".
  if (command == "dirname") return json(trimmed.has_relative_path() ? trimmed.parent_path().native() : trimmed.native());
  if (command == "extname") {
    // The dot is dropped, so "a.tar.gz" gives "gz". A name like ".profile" has no extension, and
    // substr(1) on an empty string would throw, hence the test.
    const std::string ext = trimmed.extension().native();
    return json(ext.empty() ? ext : ext.substr(1));
  }
  if (command == "is_absolute") return json(fs::path(path).is_absolute());
  // normalize
  return json(fs::path(path).lexically_normal().native());
}

class PathModule final : public Plugin {
 public:
  explicit PathModule(CoreModuleInfo info) : info_(std::move(info)) {}

  std::string_view name() const override { return "path"; }

  Handled invoke(App&, std::string_view command, Invocation& call) override {
    static constexpr std::string_view kCommands[] = {"basename", "dirname", "extname", "is_absolute",
                                                     "join", "normalize", "resolve", "resolve_directory"};
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) return Handled::No;
    call.responder().respond(run(info_, command, call.args()));
    return Handled::Yes;
  }

 private:
  CoreModuleInfo info_;
};

}  // namespace

std::unique_ptr<Plugin> path_module(CoreModuleInfo info) { return std::make_unique<PathModule>(std::move(info)); }

}  // namespace zarvi::shell::plugins
