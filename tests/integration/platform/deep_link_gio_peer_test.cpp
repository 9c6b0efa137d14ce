// GIO, the desktop's own reader of desktop entries and mimeapps.list, resolves the scheme to our
// entry and starts the program with the link, even from a folder whose name needs every kind of
// quoting.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/deep_link_registration.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;

TEST(LinkHandlerGioPeer, DesktopStartsTheProgramWithTheLink) {
  zarvi::testing::ScratchFolder scratch;
  const fs::path received = scratch.path() / "received";
  const fs::path program = scratch.write("My \"odd\" $dir `x` \\y 'q' #h \xc3\xbc/zarvi",
                                         "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$ZARVI_TEST_RECEIVED\"\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);

  // Before the first GLib call: GLib reads these once per process.
  ::setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (scratch.path() / "no-system-data").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (scratch.path() / "no-system-config").c_str(), 1);
  ::unsetenv("XDG_CURRENT_DESKTOP");
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  ::setenv("ZARVI_TEST_RECEIVED", received.c_str(), 1);

  const auto done = register_link_handler(
      {.scheme = "zarvi", .desktop_id = "app.zarvi.Desktop-handler.desktop", .name = "Zarvi", .executable = program});
  ASSERT_TRUE(done) << done.error();

  GAppInfo* app = g_app_info_get_default_for_uri_scheme("zarvi");
  ASSERT_NE(app, nullptr);
  EXPECT_STREQ(g_app_info_get_id(app), "app.zarvi.Desktop-handler.desktop");
  g_object_unref(app);

  GError* error = nullptr;
  ASSERT_TRUE(g_app_info_launch_default_for_uri("zarvi://open?tool=qr&x=1 2", nullptr, &error))
      << (error != nullptr ? error->message : "");

  // The program runs on its own; wait (bounded) for what it wrote.
  (void)zarvi::testing::wait_until([&] { return !zarvi::testing::ScratchFolder::read(received).empty(); },
                                   std::chrono::seconds(30), "the program to write the link it received",
                                   std::chrono::milliseconds(50));
  EXPECT_EQ(zarvi::testing::ScratchFolder::read(received), "zarvi://open?tool=qr&x=1 2\n");
}

}  // namespace
}  // namespace zarvi::platform
