// Reading the records of a setup file in order, in blocks: one read serves
// many nodes, and the memory stays small however long the table is. Used by
// the stamp run through its open table and by the dry run, which has no run
// of its own; the record format stays in this folder.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos_open.h"
#include "dos/path_resolve.h"
#include "host/file_system.h"
#include "host/open_file.h"

namespace nodes {

inline constexpr int kRecordSize = 50;
inline constexpr char kSetupFileName[] = "TOLVARIN.SET";

// The views of a record its callers use.
std::string make_record(std::string_view text);
std::string record_path(std::string_view record);        // spaces trimmed on both sides
std::string_view trimmed_path(std::string_view record);  // the same, as a view
std::string record_listing(std::string_view record);     // trailing spaces trimmed

class RecordReader {
 public:
  // Over the `count` records of the table open as `fd`.
  RecordReader(host::FileSystem& fs, int fd, int count) : fs_(fs), fd_(fd), count_(count) {}
  int count() const { return count_; }
  // The caller-log path of record n (1 to count), spaces trimmed. Returns 0,
  // or the failed result when the read failed; bytes past the end read as zeros.
  long long path(int n, std::string& out);
  // The same as a view into the block read, valid until the next call.
  long long path(int n, std::string_view& out);

 private:
  host::FileSystem& fs_;
  int fd_;
  int count_;
  int first_ = 0;      // the record the block starts with; 0: none read
  std::string block_;  // records first_ on, 50 bytes each
};

// Opens the setup file for reading alone, as the dry run reads it: nothing
// is created, written or locked. Returns 0 or the run error (53 when there
// is none), with `trouble` saying where and why.
int open_for_reading(host::FileSystem& fs, host::OpenFile& table, dos::Folders& folders, dos::Trouble& trouble);

// The most records a setup file may hold: 50,000,000 bytes. A longer one is
// refused as a whole, with its size said, rather than read in part or for
// hours; the dialogue itself never makes more than 100.
inline constexpr long long kMostRecords = 1000000;

// What the stamp run and the dry run ask alike of the setup file open as
// `table`, whose own `info` is given, before its first record: a folder,
// an empty file (53, with no words: each run says it its own way) or one of
// too many records gives none, and a run as root takes the records as the
// word of whoever may write it (`dos::act_as_records_owner`, which says
// whom in `acting_as`). Returns 0 or the run error, with `trouble`.
int take_setup_file(host::FileSystem& fs, const host::OpenFile& table, const host::FileInfo& info,
                    dos::Trouble& trouble, std::string& acting_as);

// Whole records in a table of `size` bytes, counted in 64 bits.
long long records_in(long long size);
// Why a table of `size` bytes is refused; empty when it is not.
std::string too_many_records(long long size);

}  // namespace nodes
