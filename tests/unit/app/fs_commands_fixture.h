// The file-system commands as the program runs them: its own "fs" scope over a home made for one
// test, and one command at a time run as the page would call it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "app/access_path_scope.h"
#include "base/keyed_mutex.h"
#include "context/access_table.h"
#include "context/context.h"
#include "shell/plugins/fs_commands.h"
#include "support/scratch_folder.h"

namespace zarvi::shell::plugins {

// A home with the application-data folder and Downloads, and the program's own "fs" scope over it.
class FsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_data_ = root_ / "data" / "app.zarvi.Desktop";
    download_ = root_ / "Downloads";
    std::filesystem::create_directories(app_data_ / "saved-state");
    std::filesystem::create_directories(app_data_ / "pack-store");
    std::filesystem::create_directories(download_);
    std::filesystem::create_directories(root_ / "outside");
    const context::AccessTable table = context::build_access_table();
    auto scope = context::FsScope::create(table.global_scopes.at("fs"),
                                          {.app_data = app_data_, .download = download_});
    ASSERT_TRUE(scope.has_value()) << scope.error();
    scope_.emplace(std::move(*scope));
  }

  // Runs one command and gives back the reply it answered.
  Reply run(std::string_view command, Payload payload, Headers headers = {}) {
    std::optional<Reply> reply;
    Invocation call("plugin:fs|" + std::string(command), Caller{.window_label = "main", .webview_label = "main", .webview_id = {}},
                    std::move(payload), std::move(headers), Responder([&reply](Reply r) { reply = std::move(r); }));
    EXPECT_EQ(run_fs_command(*scope_, writes_, command, call), Handled::Yes) << command;
    EXPECT_TRUE(reply.has_value()) << command;
    return reply.value_or(Reply{.kind = ReplyKind::Error, .text = "no reply", .bytes = {}});
  }

  static std::string read_disk(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  const zarvi::testing::ScratchFolder scratch_{"fs"};
  const std::filesystem::path root_ = scratch_.path();
  std::filesystem::path app_data_, download_;
  std::optional<app::AccessPathScope> scope_;
  base::KeyedMutex writes_;
};

}  // namespace zarvi::shell::plugins
