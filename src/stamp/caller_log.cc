#include "stamp/caller_log.h"

#include <errno.h>

#include "console/run_end.h"
#include "host/dos_open.h"
#include "host/errno_map.h"
#include "host/run_error.h"

namespace stamp {
namespace {

using console::fail;

void fail_on(console::Run& run, long long rc, host::FileOp op, Site site) {
  if (rc < 0) fail(run, host::run_error_for(int(-rc), op), site);
}

}  // namespace

size_t append_offset_in_tail(std::string_view tail) {
  size_t mark = tail.find(char(kEndOfFileMark));
  return mark == std::string_view::npos ? tail.size() : mark;
}

void open_log(console::Run& run, std::string_view dos_path, host::Listings* listings, Site site) {
  host::OpenFile& log = run.caller_log;
  if (int error = host::open_dos_file(run.fs, host::parse_dos_path(dos_path), host::Access::kAppend, log, listings))
    fail(run, error, site);
  if (log.device) return;
  host::FileInfo info;
  fail_on(run, run.fs.stat_fd(log.fd, info), host::FileOp::kRead, site);
  if (!info.regular) {
    log.device = true;
    return;
  }
  log.write_at = info.size;
  if (!log.readable || info.size == 0) return;
  long long tail_size = info.size < kTailSize ? info.size : kTailSize;
  char tail[kTailSize];
  long long start = info.size - tail_size;
  ssize_t got = run.fs.pread(log.fd, tail, size_t(tail_size), off_t(start));
  fail_on(run, got, host::FileOp::kRead, site);
  log.write_at = start + append_offset_in_tail(std::string_view(tail, size_t(got)));
}

void write_log(console::Run& run, std::string_view text, Site site) {
  host::OpenFile& log = run.caller_log;
  if (!log.is_open()) fail(run, host::kBadFileNameOrNumber, site);
  // A full buffer goes out before more text is collected.
  if (log.pending.size() + text.size() > kLogBufferSize) {
    ssize_t n = log.device ? run.fs.write(log.fd, log.pending.data(), log.pending.size())
                           : run.fs.pwrite(log.fd, log.pending.data(), log.pending.size(), log.write_at);
    fail_on(run, n, host::FileOp::kWrite, site);
    if (size_t(n) < log.pending.size()) fail(run, host::kDiskFull, site);
    log.write_at += n;
    log.pending.clear();
  }
  log.pending += text;
}

void close_log(console::Run& run, Site site) {
  int rc = host::flush_and_close(run.fs, run.caller_log);
  if (rc == -ENOSPC) fail(run, host::kDiskFull, site);
  fail_on(run, rc, host::FileOp::kWrite, site);
}

}  // namespace stamp
