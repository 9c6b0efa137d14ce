/*
 * Exercises the life of a render job directly on the slot, without a host or a window. claim_slot
 * gives a job id and a completion, hand_over_export stores bytes or writes them to the job's path,
 * and cli_done, cli_fail, window_failed or slot_complete settles the outcome. release_slot then
 * makes room for the next claim. The id ties each call to its job, so calls made with an old id,
 * after completion or past the deadline must change nothing. Failed writes, FIFOs and a poisoned
 * lock are covered too.
 */
#include "automation/render/slot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "support/file_size_limit.h"
#include "support/planted_fifo.h"
#include "support/scratch_folder.h"

namespace zarvi::automation::render {
namespace {

namespace fs = std::filesystem;

// Polls without waiting: an absent value means that the job has not been completed yet.
std::optional<RenderOutcome> outcome_of(const JobClaim& claim) { return claim.completion->wait_for(0); }

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// and on a FIFO the call blocks until a writer has opened it and closed it again.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RenderSlotTest : public ::testing::Test {
 protected:
  // Takes the fixture's only slot, without a time limit unless one is given. A test that claims
  // again has to release the earlier job first.
  JobClaim claim(std::optional<std::string> out_path = std::nullopt, Deadline deadline = Deadline::max()) {
    auto claimed = claim_slot(slot_, std::move(out_path), deadline);
    EXPECT_TRUE(claimed) << claimed.error();
    return *claimed;
  }

  RenderSlot slot_;
  const zarvi::testing::ScratchFolder scratch_{"render-slot"};
  // Initialised from scratch_, so it must stay declared after it.
  const fs::path folder_ = scratch_.path();
};

TEST_F(RenderSlotTest, DoneHandsOverTheLastBytesAndFileName) {
  struct Case {
    std::vector<std::pair<std::string, std::optional<std::string>>> writes;
    RenderOutcome expected;
  };
  // Each write replaces both the bytes and the name, so a second write without a name drops
  // "a.png". Writing zero bytes still counts as an export, unlike writing nothing at all.
  const Case cases[] = {
      {{{"first", "a.png"}, {"second", std::nullopt}}, outcome::Bytes{"second", std::nullopt}},
      {{{"x", std::nullopt}, {"yy", "b.svg"}}, outcome::Bytes{"yy", "b.svg"}},
      {{{"", std::nullopt}}, outcome::Bytes{"", std::nullopt}},
      {{}, outcome::Failed{"the render finished without producing any bytes"}},
  };
  for (const Case& c : cases) {
    const JobClaim job = claim();
    for (const auto& [bytes, name] : c.writes) ASSERT_TRUE(hand_over_export(slot_, job.id, bytes, name));
    cli_done(slot_, job.id);
    EXPECT_EQ(outcome_of(job), c.expected);
    // Without the release the next round's claim would be refused.
    release_slot(slot_, job.id);
  }
}

TEST_F(RenderSlotTest, AnOutPathGetsEveryWriteAndTheLastSuccessfulOneCounts) {
  const std::string path = (folder_ / "out.bin").string();
  const JobClaim job = claim(path);
  ASSERT_TRUE(hand_over_export(slot_, job.id, "first write", "ignored.png"));
  ASSERT_TRUE(hand_over_export(slot_, job.id, "second", std::nullopt));
  // Read before the job is done, which shows that the file is written during the hand-over. The
  // second text is shorter than the first, so nothing of the earlier write may remain at the end.
  EXPECT_EQ(read_file(path), "second");

  const std::string missing = (folder_ / "no-such-folder" / "out.bin").string();
  release_slot(slot_, job.id);
  const JobClaim other = claim(missing);
  // The missing folder is not created, and the error names the path and the system's reason.
  auto failed = hand_over_export(slot_, other.id, "x", std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "could not write " + missing + ": No such file or directory");
  cli_done(slot_, other.id);
  // The failed write does not count as an export, so finishing the job now reports that there were
  // no bytes.
  EXPECT_EQ(outcome_of(other), RenderOutcome(outcome::Failed{"the render finished without producing any bytes"}));
  release_slot(slot_, other.id);

  const JobClaim third = claim(path);
  ASSERT_TRUE(hand_over_export(slot_, third.id, "", std::nullopt));
  cli_done(slot_, third.id);
  // An empty export is still a written file: the outcome holds its path and a size of 0, and the
  // earlier "second" is gone.
  EXPECT_EQ(outcome_of(third), RenderOutcome(outcome::Written{path, 0}));
  EXPECT_EQ(read_file(path), "");
}

TEST_F(RenderSlotTest, AFailedWriteKeepsTheEarlierFile) {
  const std::string path = (folder_ / "out.txt").string();
  // The sizes lie on either side of the child's limit of 65536 bytes: the earlier file with 20000
  // fits, the new one with 100000 does not.
  const std::string earlier(20000, 'e');
  std::ofstream(path, std::ios::binary) << earlier;
  const JobClaim job = claim(path);
  // The limit applies in a forked child, so the test process can go on writing freely. The child
  // works on its own copy of the slot and shares only the files, so its verdict comes back as the
  // exit code, 0 for the expected error.
  auto child = zarvi::testing::fork_with_file_size_limit(65536, zarvi::testing::AtFileSizeLimit::FailTheWrite, [&] {
    const Result<void> written = hand_over_export(slot_, job.id, std::string(100000, 'n'), std::nullopt);
    return !written && written.error() == "could not write " + path + ": File too large" ? 0 : 1;
  });
  ASSERT_TRUE(child.has_value()) << child.error();
  EXPECT_EQ(child->wait_exit(std::chrono::seconds(10)), 0);
  EXPECT_EQ(read_file(path), earlier);
  // Just the earlier file may be in the folder: a failed write leaves no partial or temporary file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(RenderSlotTest, AHandOverAfterCompletionIsRefusedAndTheFileAgreesWithTheOutcome) {
  const std::string path = (folder_ / "out.txt").string();
  struct Case {
    const char* what;
    std::function<void(JobId)> complete;
    RenderOutcome expected;
  };
  // The three ways to end a job after a good write. Size 8 is the length of "answered".
  const Case cases[] = {
      {"done", [this](JobId id) { cli_done(slot_, id); }, outcome::Written{path, 8}},
      {"failed", [this](JobId id) { cli_fail(slot_, id, "the page gave up"); }, outcome::Failed{"the page gave up"}},
      {"timed out", [this](JobId id) { slot_complete(slot_, id, outcome::Failed{"time is up"}); },
       outcome::Failed{"time is up"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JobClaim job = claim(path);
    ASSERT_TRUE(hand_over_export(slot_, job.id, "answered", std::nullopt));
    c.complete(job.id);
    // The text is longer than the first one, so even a partly applied late write would show in the
    // file.
    const Result<void> late = hand_over_export(slot_, job.id, "a late write, longer", std::nullopt);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "no render job is active");
    EXPECT_EQ(read_file(path), "answered");
    EXPECT_EQ(outcome_of(job), c.expected);
    release_slot(slot_, job.id);
  }

  // The same rule without a path: neither the kept bytes nor the file name may change once the job
  // is done.
  const JobClaim bytes_job = claim();
  ASSERT_TRUE(hand_over_export(slot_, bytes_job.id, "answered", std::nullopt));
  cli_done(slot_, bytes_job.id);
  EXPECT_FALSE(hand_over_export(slot_, bytes_job.id, "late", "late.png"));
  EXPECT_EQ(outcome_of(bytes_job), RenderOutcome(outcome::Bytes{"answered", std::nullopt}));
}

// The moment the limit passes the job is being answered with its time-out: from then on nothing
// the page does changes the file or the outcome, as after a cli_done.
TEST_F(RenderSlotTest, AJobPastItsLimitTakesNothing) {
  const std::string path = (folder_ / "out.txt").string();
  std::ofstream(path, std::ios::binary) << "before the job";
  for (const std::optional<std::string>& out_path : {std::optional<std::string>(path), std::optional<std::string>()}) {
    SCOPED_TRACE(out_path.value_or("(bytes)"));
    // A limit of zero has already passed when the claim returns, so the job is over although
    // nobody has completed it.
    const JobClaim job = claim(out_path, deadline_after(0));
    const Result<void> late = hand_over_export(slot_, job.id, "late", "late.txt");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "no render job is active");
    cli_done(slot_, job.id);
    cli_fail(slot_, job.id, "late as well");
    // Neither call settles the job; the outcome stays open for the side that reports the time-out.
    EXPECT_EQ(outcome_of(job), std::nullopt);
    release_slot(slot_, job.id);
  }
  EXPECT_EQ(read_file(path), "before the job");
  // The refused hand-over must not leave a second file beside the original.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// A FIFO is written as it is: with a reader the export counts; without one the write gives up
// at the job's limit, and the job ended with nothing written.
TEST_F(RenderSlotTest, AFifoOutPathIsWrittenWhileReadAndGivenUpAtTheLimit) {
  const fs::path fifo = folder_ / "fifo";
  for (const bool read : {true, false}) {
    SCOPED_TRACE(read ? "read" : "not read");
    zarvi::testing::plant_fifo(fifo);
    // The unread round really waits for its limit, so that one is short. The read round gets a
    // generous minute, as it ends once the reader has taken the bytes.
    const auto limit = read ? std::chrono::milliseconds(60'000) : std::chrono::milliseconds(300);
    const JobClaim job = claim(fifo.string(), std::chrono::steady_clock::now() + limit);
    std::string taken;
    std::thread reader;
    // Opening a FIFO for reading blocks until a writer opens it, so the reader needs its own
    // thread.
    if (read) reader = std::thread([&] { taken = read_file(fifo); });
    const Result<void> written = hand_over_export(slot_, job.id, "through the fifo", std::nullopt);
    if (reader.joinable()) {
      // A write that never opened the FIFO leaves the reader waiting for a writer: this one ends it.
      if (!written) std::ofstream{fifo};
      // The join has to come before the check of taken, which the thread fills.
      reader.join();
    }
    if (read) {
      ASSERT_TRUE(written) << written.error();
      EXPECT_EQ(taken, "through the fifo");
      cli_done(slot_, job.id);
      EXPECT_EQ(outcome_of(job), RenderOutcome(outcome::Written{fifo.string(), 16}));
    } else {
      ASSERT_FALSE(written);
      // Giving up at the limit is reported as a job that is over, not as a failed write to the
      // path.
      EXPECT_EQ(written.error(), "no render job is active");
      cli_done(slot_, job.id);
      EXPECT_EQ(outcome_of(job), std::nullopt);
    }
    release_slot(slot_, job.id);
  }
}

TEST_F(RenderSlotTest, TheFirstCompletionWins) {
  const JobClaim failed_first = claim();
  ASSERT_TRUE(hand_over_export(slot_, failed_first.id, "bytes", std::nullopt));
  // The failure wins even though bytes were handed over before it, and the later cli_done cannot
  // turn them into a result.
  cli_fail(slot_, failed_first.id, "the page gave up");
  cli_done(slot_, failed_first.id);
  EXPECT_EQ(outcome_of(failed_first), RenderOutcome(outcome::Failed{"the page gave up"}));
  release_slot(slot_, failed_first.id);

  const JobClaim done_first = claim();
  ASSERT_TRUE(hand_over_export(slot_, done_first.id, "bytes", std::nullopt));
  cli_done(slot_, done_first.id);
  cli_fail(slot_, done_first.id, "too late");
  window_failed(slot_, done_first.id, "too late as well");
  EXPECT_EQ(outcome_of(done_first), RenderOutcome(outcome::Bytes{"bytes", std::nullopt}));
}

TEST_F(RenderSlotTest, OneJobAtATime) {
  const JobClaim job = claim();
  auto second = claim_slot(slot_, std::nullopt);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "another render is already running");
  release_slot(slot_, job.id);
  EXPECT_TRUE(claim_slot(slot_, std::nullopt));
}

// A window left over from an earlier job (or no job at all) reaches nothing.
TEST_F(RenderSlotTest, CommandsFromAnotherJobsWindowAreIgnored) {
  // No job has been claimed yet, so the id belongs to nobody and each call has to be harmless.
  auto write = hand_over_export(slot_, 1, "x", std::nullopt);
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error(), "no render job is active");
  cli_done(slot_, 1);
  cli_fail(slot_, 1, "nothing to fail");

  const JobClaim old_job = claim();
  release_slot(slot_, old_job.id);
  const JobClaim current = claim();
  // Ids are not reused right after a release; otherwise the old window's calls would reach the new
  // job.
  ASSERT_NE(old_job.id, current.id);

  write = hand_over_export(slot_, old_job.id, "stale", std::nullopt);
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error(), "no render job is active");
  cli_fail(slot_, old_job.id, "stale failure");
  cli_done(slot_, old_job.id);
  // Releasing with a stale id must not free the slot of the current job, whose hand-over below
  // still has to succeed.
  release_slot(slot_, old_job.id);
  EXPECT_EQ(outcome_of(current), std::nullopt);

  ASSERT_TRUE(hand_over_export(slot_, current.id, "fresh", std::nullopt));
  cli_done(slot_, current.id);
  EXPECT_EQ(outcome_of(current), RenderOutcome(outcome::Bytes{"fresh", std::nullopt}));
}

TEST_F(RenderSlotTest, APoisonedSlotRefusesEveryJob) {
  const JobClaim job = claim();
  try {
    // The guard is still held when the exception leaves its scope, and that is what poisons the
    // lock for later callers.
    auto guard = slot_.job.lock("unused");
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
  auto next = claim_slot(slot_, std::nullopt);
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), "the render slot is unavailable");
  auto write = hand_over_export(slot_, job.id, "x", std::nullopt);
  ASSERT_FALSE(write);
  // The hand-over words its refusal differently from the claim, so the two messages are checked
  // separately.
  EXPECT_EQ(write.error(), "render slot unavailable");
  cli_done(slot_, job.id);
  cli_fail(slot_, job.id, "x");
  // cli_done and cli_fail return nothing, so on a poisoned slot they leave the job without an
  // outcome.
  EXPECT_EQ(outcome_of(job), std::nullopt);
}

}  // namespace
}  // namespace zarvi::automation::render
