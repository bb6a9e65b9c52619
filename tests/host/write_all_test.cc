// A text written to a descriptor that takes it in parts arrives whole, and a
// descriptor that takes nothing ends the writing instead of looping.
#include "host/write_all.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "host/outcome.h"
#include "support/forwarding_fs.h"

namespace {

// Takes at most `each` bytes a write, into `got`; after `room` bytes in all
// it takes nothing more, or fails with `failure` when that is set.
class NarrowOutput final : public testing_support::ForwardingFileSystem {
 public:
  NarrowOutput(size_t each, size_t room, int failure)
      : ForwardingFileSystem(host::system_file_system()), each_(each), room_(room), failure_(failure) {}
  long long write(int, const void* data, size_t size) override {
    ++writes;
    size_t n = std::min({size, each_, room_ - got.size()});
    if (n == 0 && failure_ != 0) return failure_;
    got.append(static_cast<const char*>(data), n);
    return (long long)n;
  }
  std::string got;
  int writes = 0;

 private:
  size_t each_, room_;
  int failure_;
};

TEST(WriteAll, TakesAsManyWritesAsTheDescriptorNeeds) {
  const std::string text = "tolvarin: node 2: C:\\BBS\\NODE2\\CALLERS.LOG: Permission denied\n";
  struct Row {
    const char* name;
    size_t each, room;
    int failure;
    long long result;
    size_t kept;
  } rows[] = {
      {"all at once", 4096, 4096, 0, 0, text.size()},
      {"a byte a write", 1, 4096, 0, 0, text.size()},
      {"a full device", 7, 20, 0, host::failure(host::Outcome::kNoRoom), 20},
      {"a failed write", 7, 20, host::failure(host::Outcome::kFailed, 32), host::failure(host::Outcome::kFailed, 32),
       20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NarrowOutput out(row.each, row.room, row.failure);
    EXPECT_EQ(host::write_all(out, 2, text), row.result);
    EXPECT_EQ(out.got, text.substr(0, row.kept));
  }
  NarrowOutput once(4096, 4096, 0);
  EXPECT_EQ(host::write_all(once, 2, ""), 0);
  EXPECT_EQ(once.writes, 0);
}

}  // namespace
