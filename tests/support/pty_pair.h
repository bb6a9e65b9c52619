// A pseudo-terminal pair of a given size, and the one way the test kit
// knows that everything written to its slave side has arrived at the
// master: a mark written to the slave behind it arrives behind it.
//
// Needs no test framework: the benchmarks use it too.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

class PtyPair {
 public:
  PtyPair(int rows, int cols);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Whether both sides opened.
  bool ok() const { return slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  // The slave's name, for a child that opens it as its terminal.
  const std::string& slave_name() const { return slave_name_; }

  // Writes `bytes` to the master side: keys the slave side reads. False
  // when they could not all be written.
  bool type(std::string_view bytes) const;
  // Writes a fresh mark to the slave side and returns it; empty when it
  // could not be written. Nothing the program draws contains one.
  std::string write_mark();
  // Closes the master side early: the slave side then reads the end of input.
  void close_master();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
  int marks_ = 0;
};

// Takes `mark` out of `received` when it has arrived; false while it has not.
bool cut_mark(std::string& received, const std::string& mark);

}  // namespace testing_support
