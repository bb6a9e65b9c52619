#include "nodes/node_table.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/printable.h"
#include "console/run_end.h"
#include "dos/dos_open.h"
#include "dos/path_resolve.h"
#include "host/outcome.h"
#include "host/run_error.h"

namespace nodes {
namespace {

using console::fail;

// Locks on bytes that no record reaches, so that they never stand in the
// way of reading or writing records (SMB servers enforce byte locks).
// Shared by everyone who has the table open: a stamp run removes an empty
// table only when it can take this alone.
constexpr host::ByteRange kInUse{host::kBookkeepingLocks, 1};
// Taken alone while a record is added, so that two dialogues adding at once
// each find the end the other left.
constexpr host::ByteRange kAdding{host::kBookkeepingLocks + 1, 1};
// A table removed between its open and its lock is opened anew; this often.
constexpr int kOpenTries = 3;

dos::DosPath setup_file() { return dos::parse_dos_path(kSetupFileName); }

// The setup file as the line on standard error names it: the host file open,
// else the name it is looked for by.
std::string table_name(const Table& table) {
  const host::OpenFile& file = table.file;
  return file.is_open() && !file.path.empty() ? file.path : kSetupFileName;
}

// Fails with run error `error` at `site`, naming the setup file `name` and
// the host's `reason` (empty: the run error's own words) first.
[[noreturn]] void fail_table(Run& run, int error, Site site, const std::string& name, std::string reason = "") {
  if (reason.empty()) reason = std::string(console::run_error_message(error));
  console::note_own_file_trouble(run, name, reason);
  fail(run, error, site);
}

// As console::fail_on, with the setup file and the host's reason named.
void fail_on_table(Run& run, const Table& table, long long rc, host::FileOp op, Site site,
                   const char* reason = nullptr) {
  if (rc >= 0) return;
  fail_table(run, host::run_error_of(rc, op), site, table_name(table), reason ? reason : host::reason_of(rc));
}

// An open that failed: where and why, as the open found it.
[[noreturn]] void fail_open(Run& run, int error, const dos::Trouble& trouble, Site site) {
  if (std::string words = trouble.words(); !words.empty()) fail_table(run, error, site, trouble.path, words);
  fail_table(run, error, site, kSetupFileName);
}

constexpr const char* kReadOnly = "it can only be read: writing to it was refused";

host::FileInfo table_info(Run& run, const Table& table, Site site) {
  host::FileInfo info;
  fail_on_table(run, table, run.fs.stat_fd(table.file.fd, info), host::FileOp::kRead, site);
  return info;
}

void check_record_number(Run& run, const Table& table, int n, Site site) {
  if (n < 1) fail(run, host::kBadRecordNumber, site);
  if (!table.file.is_open()) fail(run, host::kBadFileNameOrNumber, site);
}

// A table the host let the run open for writing alone has no record to give:
// said as such, not as the host's complaint about a read on that descriptor.
void check_readable(Run& run, const Table& table, Site site) {
  if (!table.file.readable) fail_table(run, host::kPathFileAccessError, site, table_name(table), kWriteOnlyWords);
}

// Puts back what a short write of `put` bytes at `at` replaced: the `had`
// old bytes that were there, and the old end when the write went past it.
void undo_record_write(Run& run, const Table& table, long long at, const char* old, long long had, long long put) {
  if (put <= 0) return;
  run.fs.pwrite(table.file.fd, old, size_t(std::min(put, had)), at);
  if (had < kRecordSize && put > had) run.fs.truncate(table.file.fd, at + had);
}

// Opens the table, creating it only with `create`; false when it is missing.
bool open_table(Run& run, Table& table, bool create, Site site) {
  host::OpenFile& file = table.file;
  if (file.is_open()) close(run, table, site);
  for (int tries = 1;; ++tries) {
    dos::Folders folders(&run.waits);
    std::string path;
    dos::Trouble trouble;
    int error = create ? dos::open_dos_file(run.fs, setup_file(), dos::Access::kRecords, file, folders, &trouble)
                       : dos::open_existing_dos_file(run.fs, setup_file(), file, folders, path, dos::Access::kRecords,
                                                     &trouble);
    if (error == host::kFileNotFound && !create) return false;
    if (error) fail_open(run, error, trouble, site);
    // A shared lock needs read access; a table that may only be written is
    // rare enough to go without.
    if (!file.readable) return true;
    int locked = run.fs.lock(file.fd, host::LockKind::kShared, kInUse, run.waits);
    fail_on_table(run, table, locked, host::FileOp::kOpen, site,
                  host::outcome_of(locked) == host::Outcome::kHeldByOthers ? host::kHeldByOthersWords : nullptr);
    host::FileInfo info = table_info(run, table, site);
    file.device_id = info.device;
    file.inode = info.inode;
    if (info.links > 0 || tries == kOpenTries) return true;
    // An empty table a stamp run removed just now, before the lock.
    close(run, table, site);
  }
}

}  // namespace

void open(Run& run, Table& table, Site site) { open_table(run, table, true, site); }

bool open_existing(Run& run, Table& table, Site site) { return open_table(run, table, false, site); }

host::FileInfo info(Run& run, const Table& table, Site site) { return table_info(run, table, site); }

bool is_empty(Run& run, Table& table, Site site) {
  if (!table.file.is_open()) fail(run, host::kBadFileNameOrNumber, site);
  return table_info(run, table, site).size == 0;
}

int count(Run& run, Table& table, Site site) {
  if (!table.file.is_open()) fail(run, host::kBadFileNameOrNumber, site);
  long long size = table_info(run, table, site).size;
  if (std::string why = too_many_records(size); !why.empty())
    fail_table(run, host::kPathFileAccessError, site, table_name(table), why);
  return int(records_in(size));
}

std::string read(Run& run, Table& table, int n, Site site) { return read_many(run, table, n, 1, site); }

std::string read_many(Run& run, Table& table, int first, int records, Site site) {
  check_record_number(run, table, first, site);
  check_readable(run, table, site);
  std::string bytes(size_t(records) * kRecordSize, '\0');
  long long got = run.fs.pread(table.file.fd, bytes.data(), bytes.size(), (long long)(first - 1) * kRecordSize);
  fail_on_table(run, table, got, host::FileOp::kRead, site);
  return bytes;  // a short read leaves the zeros in place
}

std::string_view read_path(Run& run, Table& table, RecordReader& records, int n, Site site) {
  check_record_number(run, table, n, site);
  check_readable(run, table, site);
  std::string_view path;
  fail_on_table(run, table, records.path(n, path), host::FileOp::kRead, site);
  return path;
}

void write(Run& run, Table& table, int n, std::string_view text, Site site) {
  check_record_number(run, table, n, site);
  host::OpenFile& file = table.file;
  if (!file.writable) fail_table(run, host::kPathFileAccessError, site, table_name(table), kReadOnly);
  // What the run printed before the table changes comes out first.
  console::flush_output(run);
  std::string record = make_record(text);
  long long at = (long long)(n - 1) * kRecordSize;
  char old[kRecordSize];
  long long had = file.readable ? run.fs.pread(file.fd, old, kRecordSize, at) : 0;
  fail_on_table(run, table, had, host::FileOp::kRead, site);
  long long put = run.fs.pwrite(file.fd, record.data(), kRecordSize, at);
  if (long long trouble = host::write_shortfall(put, kRecordSize)) {
    if (file.readable) undo_record_write(run, table, at, old, had, put);
    std::string name = table_name(table);
    close(run, table, site);
    fail_table(run, host::run_error_of(trouble, host::FileOp::kWrite), site, name, host::reason_of(trouble));
  }
  // The record is on the disk before the dialogue asks anything more.
  fail_on_table(run, table, run.fs.sync(file.fd), host::FileOp::kWrite, site);
}

bool append(Run& run, Table& table, std::string_view text, int limit, Site site) {
  host::OpenFile& file = table.file;
  if (!file.is_open()) fail(run, host::kBadFileNameOrNumber, site);
  if (!file.writable) fail_table(run, host::kPathFileAccessError, site, table_name(table), kReadOnly);
  int locked = run.fs.lock(file.fd, host::LockKind::kExclusive, kAdding, run.waits);
  fail_on_table(run, table, locked, host::FileOp::kWrite, site,
                host::outcome_of(locked) == host::Outcome::kHeldByOthers ? host::kHeldByOthersWords : nullptr);
  int n = count(run, table, site);
  bool room = n < limit;
  if (room) write(run, table, n + 1, text, site);
  host::WaitLimit no_wait{0, 0};
  fail_on_table(run, table, run.fs.lock(file.fd, host::LockKind::kUnlock, kAdding, no_wait), host::FileOp::kWrite,
                site);
  return room;
}

void close(Run& run, Table& table, Site site) {
  std::string name = table_name(table);
  int rc = host::close_file(run.fs, table.file);
  if (rc < 0) fail_table(run, host::run_error_of(rc, host::FileOp::kClose), site, name, host::reason_of(rc));
}

std::string remove(Run& run, Table& table, Site site) {
  console::flush_output(run);
  host::OpenFile& file = table.file;
  if (!file.is_open()) {
    dos::Folders folders(&run.waits);
    std::string path;
    dos::Trouble trouble;
    if (int error =
            dos::open_existing_dos_file(run.fs, setup_file(), file, folders, path, dos::Access::kRecords, &trouble))
      fail_open(run, error, trouble, site);
  }
  // Only the setup file's own entry in the current folder goes: never a
  // link (nor the file it leads to), never a name that now stands for
  // another file.
  const std::string name = file.name;
  std::string kept;  // why it stays
  // Someone else who has it open (a dialogue about to write the first
  // record) keeps it; so does a record written since the probe.
  host::WaitLimit no_wait{0, 0};
  if (file.writable && host::outcome_of(run.fs.lock(file.fd, host::LockKind::kExclusive, kInUse, no_wait)) ==
                           host::Outcome::kHeldByOthers)
    kept = "another process has it open";
  host::FileInfo info = table_info(run, table, site);
  if (info.size != 0) {
    close(run, table, site);
    return "records were written to it since it was found empty, so it was kept";
  }
  if (kept.empty() && (file.through_link || file.folder != host::kCurrentFolder))
    kept = console::printable(file.path, false) + " is a link, and only a setup file of its own is removed";
  host::FileInfo entry;
  if (kept.empty() && info.links > 0) {
    int rc = run.fs.stat_at(host::kCurrentFolder, name, entry);
    if (rc < 0 || !entry.is_regular() || entry.device != info.device || entry.inode != info.inode)
      kept = "its name stands for another file now";
  }
  int rc = kept.empty() && info.links > 0 ? run.fs.unlink_at(host::kCurrentFolder, name) : 0;
  close(run, table, site);
  if (rc < 0) fail_table(run, host::run_error_of(rc, host::FileOp::kRemove), site, name, host::reason_of(rc));
  if (!kept.empty()) return "it is empty, but " + kept + ", so it was kept";
  return info.links > 0 ? "it is empty, so it was removed" : "it is empty, and another process removed it already";
}

}  // namespace nodes
