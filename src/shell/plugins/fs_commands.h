// The file-system commands, confined to the scope. Every path passes PathScope::resolve (a refused
// argument is an argument error, a path outside the scope is answered as the scope says) and the command
// then uses the resolved path, opening files with O_NOFOLLOW so that a link put in place after
// the check is not followed. Blocking: run them off the main thread.
//
// Wire shapes (JSON arguments unless noted):
//   exists          {path}                       → true | false
//   mkdir           {path, recursive?}           → null
//   read_dir        {path}                       → [{name, isDirectory, isFile, isSymlink}] by name
//   read_file       {path}                       → the file's bytes (raw answer)
//   read_text_file  {path}                       → the file's text (invalid UTF-8 replaced)
//   remove          {path, recursive?}           → null
//   write_file      raw body = the bytes; header "x-path" = the path, percent-encoded
//                   (encodeURIComponent); optional header "x-append: true"   → null
//   write_text_file {path, contents, append?}    → null
// `open` and `write` (file handles) are not offered: whole-file reads and writes cover the page.
#pragma once

#include <string_view>

#include "base/keyed_mutex.h"
#include "shell/command_handler.h"
#include "shell/invocation.h"
#include "shell/plugins/path_scope.h"

namespace zarvi::shell::plugins {

// Answers `call` through its responder when the command is one of the above; Handled::No for any
// other command (the shell then answers "Command … not found"). Writes to one path wait for each
// other on `writes`, which all calls of the page share.
[[nodiscard]] Handled run_fs_command(const PathScope& scope, base::KeyedMutex& writes, std::string_view command,
                                     Invocation& call);

// Whether `command` is one of the commands above.
[[nodiscard]] bool is_fs_command(std::string_view command);

}  // namespace zarvi::shell::plugins
