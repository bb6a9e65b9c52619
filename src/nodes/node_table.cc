#include "nodes/node_table.h"

#include <errno.h>

#include "console/run_end.h"
#include "host/dos_open.h"
#include "host/errno_map.h"
#include "host/path_resolve.h"
#include "host/run_error.h"

namespace nodes {
namespace {

using console::fail;

host::DosPath setup_file() { return host::parse_dos_path(kSetupFileName); }

long long table_size(Run& run, Site site) {
  host::FileInfo info;
  if (int rc = run.fs.stat_fd(run.node_table.fd, info); rc < 0)
    fail(run, host::run_error_for(-rc, host::FileOp::kRead), site);
  return info.size;
}

void check_record_number(Run& run, int n, Site site) {
  if (n < 1) fail(run, host::kBadRecordNumber, site);
  if (!run.node_table.is_open()) fail(run, host::kBadFileNameOrNumber, site);
}

}  // namespace

bool probe_missing(Run& run, Site site) {
  open(run, site);
  long long size = table_size(run, site);
  if (int rc = console::close_all(run); rc < 0) fail(run, host::run_error_for(-rc, host::FileOp::kClose), site);
  return size == 0;
}

void open(Run& run, Site site) {
  if (run.node_table.is_open()) close(run, site);
  if (int error = host::open_dos_file(run.fs, setup_file(), host::Access::kRecords, run.node_table))
    fail(run, error, site);
}

int count(Run& run, Site site) {
  if (!run.node_table.is_open()) fail(run, host::kBadFileNameOrNumber, site);
  return int(table_size(run, site) / kRecordSize);
}

std::string read(Run& run, int n, Site site) {
  check_record_number(run, n, site);
  std::string record(kRecordSize, '\0');
  ssize_t got = run.fs.pread(run.node_table.fd, record.data(), kRecordSize, off_t(n - 1) * kRecordSize);
  if (got < 0) fail(run, host::run_error_for(int(-got), host::FileOp::kRead), site);
  return record;  // a short read leaves the zeros in place
}

void write(Run& run, int n, std::string_view text, Site site) {
  check_record_number(run, n, site);
  if (!run.node_table.writable) fail(run, host::kPathFileAccessError, site);
  std::string record = make_record(text);
  ssize_t put = run.fs.pwrite(run.node_table.fd, record.data(), kRecordSize, off_t(n - 1) * kRecordSize);
  if (put < 0) fail(run, host::run_error_for(int(-put), host::FileOp::kWrite), site);
  if (put < kRecordSize) {
    close(run, site);
    fail(run, host::kDiskFull, site);
  }
}

void close(Run& run, Site site) {
  if (int rc = host::flush_and_close(run.fs, run.node_table); rc < 0)
    fail(run, host::run_error_for(-rc, host::FileOp::kClose), site);
}

void remove(Run& run, Site site) {
  if (run.node_table.is_open()) close(run, site);
  host::DosPath dos = setup_file();
  int rc = run.fs.unlink(host::literal_host_path(dos));
  if (rc == -ENOENT) {
    host::HostPath found = host::resolve_host_path(run.fs, dos);
    if (found.error) fail(run, found.error, site);
    if (!found.exists) fail(run, host::kFileNotFound, site);
    rc = run.fs.unlink(found.path);
  }
  if (rc < 0) fail(run, host::run_error_for(-rc, host::FileOp::kRemove), site);
}

std::string make_record(std::string_view text) {
  std::string record(text.substr(0, kRecordSize));
  record.resize(kRecordSize, ' ');
  return record;
}

std::string record_path(std::string_view record) {
  size_t first = record.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size_t last = record.find_last_not_of(' ');
  return std::string(record.substr(first, last - first + 1));
}

std::string record_listing(std::string_view record) {
  size_t last = record.find_last_not_of(' ');
  return last == std::string_view::npos ? "" : std::string(record.substr(0, last + 1));
}

}  // namespace nodes
