// The one table from outcome to run error, for what the README's table
// cannot say: a few outcomes mean another run error for one operation.
#include "host/outcome.h"

#include <gtest/gtest.h>

#include "host/run_error.h"

namespace host {
namespace {

TEST(RunErrorFor, ByTheOperation) {
  struct Row {
    Outcome outcome;
    FileOp op;
    int run_error;
  } rows[] = {
      {Outcome::kNoMemory, FileOp::kOpen, kOutOfMemory},
      {Outcome::kNotFound, FileOp::kCreate, kPathNotFound},         // missing files are created
      {Outcome::kNotFound, FileOp::kRemove, kFileNotFound},         // the file to delete is gone
      {Outcome::kBadHandle, FileOp::kWrite, kPathFileAccessError},  // a write the open mode does not allow
      {Outcome::kBadHandle, FileOp::kClose, kBadFileNameOrNumber},
      {Outcome::kFailed, FileOp::kWrite, kPathFileAccessError},  // any other host error
      {Outcome::kTooManyFolders, FileOp::kOpen, kPathFileAccessError},
      {Outcome::kOutOfTime, FileOp::kListDir, kDeviceTimeout},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.outcome));
    EXPECT_EQ(run_error_for(row.outcome, row.op), row.run_error);
  }
}

// The outcome and the host's error travel together in one result, whatever
// the size of the host's error numbers, and never look like a success.
TEST(Failure, KeepsTheOutcomeAndTheHostsError) {
  for (int host_error : {0, 1, 255, 16000, 1 << 20}) {
    SCOPED_TRACE(host_error);
    int result = failure(Outcome::kHeldByOthers, host_error);
    EXPECT_LT(result, 0);
    EXPECT_EQ(outcome_of(result), Outcome::kHeldByOthers);
    EXPECT_EQ(host_error_of(result), host_error);
  }
  EXPECT_EQ(outcome_of(0), Outcome::kDone);
  EXPECT_EQ(outcome_of(12345), Outcome::kDone);
  EXPECT_EQ(write_shortfall(3, 4), failure(Outcome::kNoRoom));
  EXPECT_EQ(write_shortfall(4, 4), 0);
}

}  // namespace
}  // namespace host
