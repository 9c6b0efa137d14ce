/*
 * Checks that another process can reach a started private bus through the address the bus object
 * hands out.
 */
#include "support/private_session_bus.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zarvi::testing {
namespace {

TEST(PrivateSessionBus, AnswersCallsAtItsAddress) {
  auto bus = PrivateSessionBus::start();
  ASSERT_TRUE(bus.has_value()) << bus.error();

  ChildSpec spec;
  // The bus itself answers ListNames, so no other service has to run, and its own name is among
  // those it lists.
  spec.argv = {"gdbus", "call", "--address", bus->address(), "--dest", "org.freedesktop.DBus", "--object-path",
               "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"};
  auto finished = ChildProcess::run(spec, std::chrono::seconds(30));
  ASSERT_TRUE(finished.has_value()) << finished.error();
  EXPECT_EQ(finished->exit_code, 0);
  EXPECT_NE(finished->out.find("'org.freedesktop.DBus'"), std::string::npos) << finished->out;
}

}  // namespace
}  // namespace zarvi::testing
