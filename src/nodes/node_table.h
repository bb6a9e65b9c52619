// The node table: the setup file TOLVARIN.SET, one 50-byte record per node
// holding that node's caller-log path, with no header, trailer or separator.
// A partial record at the end of the file is ignored by every operation.
//
// Other processes may use the table at the same time: a dialogue adds at the
// end as it stands when the record is written, and a stamp run removes an
// empty table only when nobody else has it open.
//
// Every failure ends the run through the error report; nothing returns one.
#pragma once

#include <string>
#include <string_view>

#include "console/run.h"
#include "console/site.h"
#include "nodes/records.h"

namespace nodes {

using console::Run;
using Site = console::Site;

// The setup file as its opener holds it: the dialogue for one action, the
// stamp run for the whole run. Entered among the run's open files while it
// lives, so that every end of the run closes it.
struct Table : console::RunFile {
  using RunFile::RunFile;
};

// Why a setup file the host would open for writing alone gives no records.
inline constexpr char kWriteOnlyWords[] = "it can only be written: reading it was refused";

// Opens the table for reading and writing, creating it when missing; when
// the host refuses that, write-only and then read-only access.
void open(Run& run, Table& table, Site site = Site::current());
// Opens the table as `open` does when it exists; false, with nothing
// created, when it does not.
bool open_existing(Run& run, Table& table, Site site = Site::current());
// The open table's own info.
host::FileInfo info(Run& run, const Table& table, Site site = Site::current());
// Whether the open table holds no byte at all.
bool is_empty(Run& run, Table& table, Site site = Site::current());
// Whole records in the open table: its size div 50. A table of more than
// kMostRecords is refused (75, with its size said).
int count(Run& run, Table& table, Site site = Site::current());
// Record n, all 50 bytes; bytes past the end of the file read as zeros.
std::string read(Run& run, Table& table, int n, Site site = Site::current());
// Records `first` to `first + records - 1` in one read, 50 bytes each.
std::string read_many(Run& run, Table& table, int first, int records, Site site = Site::current());
// The caller-log path of record n through `records`, a reader over the open
// table, valid until the next read through it; a read that fails ends the
// run, naming the setup file.
std::string_view read_path(Run& run, Table& table, RecordReader& records, int n, Site site = Site::current());
// Stores `text` as record n, straight to the file: padded with spaces or cut
// to 50 bytes, and on the disk before the call returns. Writing record
// count+1 appends one record. A write that comes up short leaves the old
// bytes.
void write(Run& run, Table& table, int n, std::string_view text, Site site = Site::current());
// Writes `text` as a record behind the last one, the count taken at the
// moment of writing; false, with nothing written, when `limit` records are
// there already.
bool append(Run& run, Table& table, std::string_view text, int limit, Site site = Site::current());
void close(Run& run, Table& table, Site site = Site::current());
// Deletes the setup file when it is empty, no other process has it open,
// and the name it was read by is still that file's own entry in the current
// folder (no link, no other file put there since), through the open table
// when it is open. Returns what happened, for the line that tells it:
// removed, or kept and why.
std::string remove(Run& run, Table& table, Site site = Site::current());

}  // namespace nodes
