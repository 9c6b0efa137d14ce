/*
 * Runs paths through an FsScope over a real folder tree and checks either the resolved path or the
 * exact error text. The fixture lays out folders, files and symbolic links in a scratch folder,
 * then a scope is created from the "fs" lists of the access table or from lists written in the
 * test. Tables of cases go through one helper, which calls resolve with or without a base. The
 * last test needs no tree, since it only checks what creation refuses.
 */
#include "context/access_fs_scope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "context/access_table.h"
#include "support/scratch_folder.h"

namespace zarvi::context {
namespace {

namespace fs = std::filesystem;

// The whole error text, which unlike the forbidden error does not quote the path. Cases wrap it in
// std::string because a string_view does not convert to a string implicitly.
constexpr std::string_view kTraversal =
    "cannot traverse directory, rewrite the path without the use of `../`";

// root/
//   data/                      $APPDATA
//     saved-state/ doc.json, escape -> root/outside, dangling -> root/outside/new.txt,
//                  loop -> loop, climb -> missing/../doc.json
//     pack-store/  to-saved -> ../saved-state
//     saved-state-evil/
//     notes.txt
//   Downloads/                 $DOWNLOAD
//     Zarvi/       to-pack -> root/data/pack-store
//     other.pdf
//   outside/ secret.txt
class FsScopeTest : public ::testing::Test {
 protected:
  // Folders come first because std::ofstream creates no parents and its failure would go unnoticed
  // here. Links come last, though creating one does not require its target to exist.
  void SetUp() override {
    for (const char* dir : {"data/saved-state", "data/pack-store", "data/saved-state-evil",
                            "Downloads/Zarvi", "outside"}) {
      fs::create_directories(root_ / dir);
    }
    for (const char* file : {"data/saved-state/doc.json", "data/notes.txt",
                             "Downloads/other.pdf", "outside/secret.txt"}) {
      std::ofstream(root_ / file) << "x";
    }
    fs::create_directory_symlink(root_ / "outside", root_ / "data/saved-state/escape");
    fs::create_symlink(root_ / "outside/new.txt", root_ / "data/saved-state/dangling");
    // A relative target is read from the folder that holds the link, so this one names itself and
    // can never be followed to an end.
    fs::create_symlink("loop", root_ / "data/saved-state/loop");
    // Shortening "missing/.." as text would give data/saved-state/doc.json, which is in scope.
    // Following the link on disk fails instead, because "missing" does not exist, so this tells
    // the two methods apart.
    fs::create_symlink("missing/../doc.json", root_ / "data/saved-state/climb");
    fs::create_directory_symlink("../saved-state", root_ / "data/pack-store/to-saved");
    fs::create_directory_symlink(root_ / "data/pack-store", root_ / "Downloads/Zarvi/to-pack");
  }

  // The table is a temporary that is gone after the first statement, so the scope may not keep
  // references into its lists. EXPECT is used because ASSERT cannot return from a function that
  // yields a value.
  FsScope table_scope(const ScopeFolders& folders) const {
    auto scope = FsScope::create(build_access_table().global_scopes.at("fs"), folders);
    EXPECT_TRUE(scope.has_value()) << scope.error();
    return std::move(scope).value();
  }

  FsScope table_scope() const {
    return table_scope({.app_data = root_ / "data", .download = root_ / "Downloads"});
  }

  // Joins as plain text, so "./", doubled slashes, trailing slashes and NUL bytes reach the scope
  // just as the case spells them.
  std::string at(std::string_view relative) const {
    return root_.native() + "/" + std::string(relative);
  }

  // Must stay declared before root_, which is initialized from it. Expected paths are built on
  // root_ as text, so the scratch path must itself contain no links.
  const zarvi::testing::ScratchFolder scratch_{"fs-scope"};
  const fs::path root_ = scratch_.path();
};

// A case with two values expects success. A refused one writes {} in second place, which leaves
// the optional empty, and gives the error third.
struct Case {
  std::string path;
  std::optional<std::string> resolved = std::nullopt;  // empty: refused with the error below
  std::string error = {};
};

// A failed ASSERT leaves only this helper: the cases after it are skipped, but the calling test
// goes on.
void expect_cases(const FsScope& scope, const std::vector<Case>& cases,
                  const std::optional<fs::path>& base = std::nullopt) {
  for (const Case& c : cases) {
    const auto result = base ? scope.resolve(*base, c.path) : scope.resolve(c.path);
    if (c.resolved) {
      ASSERT_TRUE(result.has_value()) << c.path << ": " << result.error();
      // Compares the native text, because path equality would accept a doubled slash as equal to a
      // single one.
      EXPECT_EQ(result->native(), *c.resolved) << c.path;
    } else {
      ASSERT_FALSE(result.has_value()) << c.path << " resolved to " << result->native();
      EXPECT_EQ(result.error(), c.error) << c.path;
    }
  }
}

// The error quotes the path as it was asked for, never the place a link leads to:
// escape/secret.txt is reported under data/saved-state, not under outside. Embedded NUL bytes are
// kept.
std::string forbidden(std::string_view path) { return "forbidden path: " + std::string(path); }

TEST_F(FsScopeTest, AdmitsOnlyTheThreeFoldersAfterResolvingLinks) {
  const std::vector<Case> cases = {
      // Inside, existing or not yet, at any depth; the folders themselves.
      {at("data/saved-state/doc.json"), at("data/saved-state/doc.json")},
      {at("data/pack-store/new/deeper/pack.bin"), at("data/pack-store/new/deeper/pack.bin")},
      {at("data/saved-state"), at("data/saved-state")},
      {at("data/saved-state/"), at("data/saved-state")},
      {at("data/./saved-state//doc.json"), at("data/saved-state/doc.json")},
      {at("Downloads/Zarvi"), at("Downloads/Zarvi")},
      {at("Downloads/Zarvi/export.png"), at("Downloads/Zarvi/export.png")},
      // Links that stay inside resolve to where they lead.
      {at("data/pack-store/to-saved/doc.json"), at("data/saved-state/doc.json")},
      {at("Downloads/Zarvi/to-pack/new.bin"), at("data/pack-store/new.bin")},
      // Outside: the application-data folder itself, Downloads outside "Zarvi", elsewhere.
      {at("data"), {}, forbidden(at("data"))},
      {at("data/notes.txt"), {}, forbidden(at("data/notes.txt"))},
      {at("Downloads"), {}, forbidden(at("Downloads"))},
      {at("Downloads/other.pdf"), {}, forbidden(at("Downloads/other.pdf"))},
      {at("outside/secret.txt"), {}, forbidden(at("outside/secret.txt"))},
      {"/etc/passwd", {}, forbidden("/etc/passwd")},
      // A folder whose name only begins like a scope folder.
      {at("data/saved-state-evil"), {}, forbidden(at("data/saved-state-evil"))},
      {at("data/saved-state-evil/x"), {}, forbidden(at("data/saved-state-evil/x"))},
      // Links inside the scope that lead outside, also through a parent not yet created or a
      // dangling link whose target a write would create.
      {at("data/saved-state/escape"), {}, forbidden(at("data/saved-state/escape"))},
      {at("data/saved-state/escape/secret.txt"), {},
       forbidden(at("data/saved-state/escape/secret.txt"))},
      {at("data/saved-state/escape/new/file.txt"), {},
       forbidden(at("data/saved-state/escape/new/file.txt"))},
      {at("data/saved-state/dangling"), {}, forbidden(at("data/saved-state/dangling"))},
      // A link loop, and a link that climbs out of a folder that does not exist.
      {at("data/saved-state/loop"), {}, forbidden(at("data/saved-state/loop"))},
      {at("data/saved-state/climb"), {}, forbidden(at("data/saved-state/climb"))},
      // Parent components are refused before anything is resolved, even when they stay inside.
      {at("data/saved-state/../notes.txt"), {}, std::string(kTraversal)},
      {at("data/saved-state/sub/../doc.json"), {}, std::string(kTraversal)},
      {at("Downloads/Zarvi/.."), {}, std::string(kTraversal)},
      // Relative paths name no place without a base; a NUL byte would shorten the path.
      {"saved-state/doc.json", {}, forbidden("saved-state/doc.json")},
      {"", {}, forbidden("")},
      {at("data/saved-state/doc.json") + std::string(1, '\0') + "x", {},
       forbidden(at("data/saved-state/doc.json") + std::string(1, '\0') + "x")},
  };
  expect_cases(table_scope(), cases);
}

TEST_F(FsScopeTest, RelativePathsResolveAgainstTheBaseTheCallerNames) {
  const std::vector<Case> cases = {
      {"saved-state/doc.json", at("data/saved-state/doc.json")},
      {"pack-store", at("data/pack-store")},
      {"notes.txt", {}, forbidden("notes.txt")},
      {"saved-state/../notes.txt", {}, std::string(kTraversal)},
      {at("Downloads/Zarvi/a.png"), at("Downloads/Zarvi/a.png")},  // absolute: base unused
  };
  // The base need not be in scope itself. A request for data is refused, yet pack-store below it
  // is admitted.
  expect_cases(table_scope(), cases, root_ / "data");
}

// Scope folders are resolved like the requested paths, so a file is admitted through data-link and
// through data alike, and both spellings give the path under data.
TEST_F(FsScopeTest, ResolvesScopeFoldersThatAreLinksOrDoNotExistYet) {
  fs::create_directory_symlink(root_ / "data", root_ / "data-link");
  const FsScope scope =
      table_scope({.app_data = root_ / "data-link", .download = root_ / "later/Downloads"});
  const std::vector<Case> cases = {
      {at("data-link/saved-state/doc.json"), at("data/saved-state/doc.json")},
      {at("data/saved-state/doc.json"), at("data/saved-state/doc.json")},
      {at("data-link/notes.txt"), {}, forbidden(at("data-link/notes.txt"))},
      {at("later/Downloads/Zarvi/a.png"), at("later/Downloads/Zarvi/a.png")},
      {at("later/Downloads/a.png"), {}, forbidden(at("later/Downloads/a.png"))},
  };
  // Has to run before later/ is created below, since these cases cover a download folder that is
  // still absent.
  expect_cases(scope, cases);

  // The Downloads folder appears after the scope was built, as a link: resolved at each check.
  fs::create_directories(root_ / "later");
  fs::create_directories(root_ / "elsewhere/Zarvi");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "later/Downloads");
  // The same scope object now gives another answer for the same request:
  // later/Downloads/Zarvi/a.png leads to elsewhere/Zarvi/a.png. A folder resolved once at creation
  // would fail here.
  expect_cases(scope, {{at("later/Downloads/Zarvi/a.png"), at("elsewhere/Zarvi/a.png")},
                       {at("elsewhere/a.png"), {}, forbidden(at("elsewhere/a.png"))}});
}

// Deny entries are matched against the resolved path. The request through pack-store/to-saved is
// spelled outside the denied folder, but resolves to data/saved-state/doc.json and is refused.
TEST_F(FsScopeTest, DenyEntriesWinOverAllowEntries) {
  const ScopeLists lists = {
      .allow = {{{"path", "$APPDATA/**"}}},
      .deny = {{{"path", "$APPDATA/saved-state"}}, {{"path", "$APPDATA/saved-state/**"}}},
  };
  const auto scope =
      FsScope::create(lists, {.app_data = root_ / "data", .download = root_ / "Downloads"});
  ASSERT_TRUE(scope.has_value()) << scope.error();
  expect_cases(*scope, {
                           {at("data/notes.txt"), at("data/notes.txt")},
                           {at("data/saved-state"), {}, forbidden(at("data/saved-state"))},
                           {at("data/pack-store/to-saved/doc.json"), {},
                            forbidden(at("data/pack-store/to-saved/doc.json"))},
                       });
}

TEST(FsScopeCreate, RefusesEntriesItCannotReadExactly) {
  const ScopeFolders folders = {.app_data = "/home/u/.local/share/app.zarvi.Desktop",
                                .download = "/home/u/Downloads"};
  // The JSON library reads a braced list of pairs that start with a string as an object, so the
  // first seven are objects. The last is a bare string, refused although its text would be a valid
  // path.
  const nlohmann::json bad_entries[] = {
      {{"path", "$HOME/x"}},
      {{"path", "$APPDATA/*.json"}},
      {{"path", "$APPDATA/a/**/b"}},
      {{"path", "$APPDATA/../x"}},
      {{"path", "relative/**"}},
      {{"path", 7}},
      {{"name", "$APPDATA"}},
      "$APPDATA/**",
  };
  for (const auto& entry : bad_entries) {
    EXPECT_FALSE(FsScope::create({.allow = {entry}}, folders).has_value()) << entry.dump();
  }
  // The entry is well formed here. Creation fails because the download folder it refers to is a
  // relative path.
  EXPECT_FALSE(FsScope::create({.allow = {{{"path", "$DOWNLOAD/Zarvi"}}}},
                               {.app_data = "/data", .download = "Downloads"})
                   .has_value());
}

}  // namespace
}  // namespace zarvi::context
