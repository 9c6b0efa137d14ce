// The main window as the shell opens it from the application's configuration.
#include <gtest/gtest.h>

#include "app/gui_window_config.h"
#include "context/app_config.h"

namespace zarvi::app {
namespace {

// Takes the first window of the real configuration through the conversion to the shell's form, so
// a change to either one shows up here.
TEST(MainWindow, OpensAtItsSizeWhereTheWindowManagerPlacesIt) {
  const shell::WindowConfig window = shell_window_config(context::make_app_config().windows.at(0));
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Zarvi");
  EXPECT_EQ(window.size.width, 1200);
  EXPECT_EQ(window.size.height, 800);
  // Ends the test when there is no minimum size, before the two lines below dereference it.
  ASSERT_TRUE(window.min_size.has_value());
  EXPECT_EQ(window.min_size->width, 300);
  EXPECT_EQ(window.min_size->height, 300);
  EXPECT_FALSE(window.max_size.has_value());
  // An absent position together with Centered::No is what leaves the placement to the window
  // manager.
  EXPECT_FALSE(window.position.has_value());
  EXPECT_EQ(window.centered, shell::Centered::No);
  EXPECT_EQ(window.visibility, shell::Visibility::Shown);
  EXPECT_EQ(window.focus, shell::Focus::Take);
  EXPECT_EQ(window.resizable, shell::Resizable::Yes);
  EXPECT_EQ(window.decorations, shell::Decorations::Yes);
}

}  // namespace
}  // namespace zarvi::app
