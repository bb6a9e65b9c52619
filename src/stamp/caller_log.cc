#include "stamp/caller_log.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/printable.h"
#include "console/run_end.h"
#include "dos/dos_open.h"
#include "host/charset.h"
#include "host/outcome.h"
#include "host/run_error.h"
#include "stamp/stamp_place.h"

namespace stamp {
namespace {

using console::fail;

// Notes the node, its record, where the host said no and why, for the line
// that names the failure.
void note_trouble(console::Run& run, const CallerLog& log, const std::string& path, const std::string& reason) {
  bool utf8 = host::locale_is_utf8();
  std::string detail;
  if (log.node != 0) detail = "node " + std::to_string(log.node) + ": " + console::printable(log.record, false) + ": ";
  if (!path.empty()) detail += console::printable(path, utf8) + ": ";
  console::note_failure(run, detail + console::printable(reason, utf8));
}

// The failure of fail_on_log, apart so that the check of each call costs
// next to nothing.
void fail_at_log(console::Run& run, const CallerLog& log, long long rc, host::FileOp op, Site site,
                 const char* reason) {
  note_trouble(run, log, log.file.path, reason ? reason : host::reason_of(rc));
  console::fail_on(run, rc, op, site);
}

// As console::fail_on, with the log and the host's reason noted first.
inline void fail_on_log(console::Run& run, const CallerLog& log, long long rc, host::FileOp op, Site site,
                        const char* reason = nullptr) {
  if (rc < 0) fail_at_log(run, log, rc, op, site, reason);
}

// The setup file: the file besides the log `file` that the run has open.
SetupFileId setup_file_of(const console::Run& run, const host::OpenFile& file) {
  for (const host::OpenFile* other : run.open_files.entered())
    if (other != &file && other->is_open()) return {other->device_id, other->inode};
  return {};
}

// Ends the run at a log the host or the walk's rules refused.
[[noreturn]] void fail_on_trouble(console::Run& run, const CallerLog& log, const dos::Trouble& trouble, int error,
                                  Site site) {
  std::string reason = trouble.words();
  if (reason.empty()) reason = std::string(console::run_error_message(error));
  note_trouble(run, log, trouble.failure || !trouble.reason.empty() ? trouble.path : "", reason);
  fail(run, error, site);
}

// Takes back the first `written` bytes of a write that came up short. An
// append is cut off again, unless another writer has appended behind it
// since; text written over the mark gives the old bytes back. Returns empty
// when the log is as it was, else what stayed behind.
std::string undo_write(console::Run& run, const CallerLog& log, long long written) {
  const host::OpenFile& file = log.file;
  host::FileInfo now;
  if (file.append) {
    long long end = run.fs.position(file.fd);
    long long start = end - written;
    if (end < written || run.fs.stat_fd(file.fd, now) != 0)
      return "the log's end could not be found again: " + std::to_string(written) + " bytes may stay";
    if (now.size != end)
      return "another writer appended behind them: " + std::to_string(written) + " bytes stay at byte " +
             std::to_string(start);
    if (run.fs.truncate(file.fd, start) != 0)
      return "cutting them off failed: " + std::to_string(written) + " bytes stay at byte " + std::to_string(start);
    return "";
  }
  size_t back = std::min(size_t(written), log.covered.size());
  long long put = run.fs.pwrite(file.fd, log.covered.data(), back, log.write_at);
  if (put < 0 || size_t(put) != back)
    return "putting the old bytes back failed: " + std::to_string(written) + " bytes stay at byte " +
           std::to_string(log.write_at);
  long long end = log.write_at + written;
  if (end <= log.old_size) return "";
  if (run.fs.stat_fd(file.fd, now) != 0 || now.size != end || run.fs.truncate(file.fd, log.old_size) != 0)
    return "cutting off the end failed: " + std::to_string(end - log.old_size) + " bytes stay at byte " +
           std::to_string(log.old_size);
  return "";
}

// Writes the buffered text in one write, at the true end or over the mark.
void write_text(console::Run& run, CallerLog& log, Site site) {
  host::OpenFile& file = log.file;
  // What the run printed before the log changes comes out first, so a
  // print that fails ends the run before the change.
  console::flush_output(run);
  const std::string& text = log.pending;
  const size_t asked = text.size();
  long long n = file.device   ? run.fs.write_within(file.fd, text.data(), asked, run.waits)
                : file.append ? run.fs.write(file.fd, text.data(), asked)
                              : run.fs.pwrite(file.fd, text.data(), asked, log.write_at);
  long long trouble = host::write_shortfall(n, asked);
  if (trouble == 0) {
    if (!file.append) {
      log.write_at += n;
      log.covered.erase(0, std::min(size_t(n), log.covered.size()));
    }
    log.pending.clear();
    return;
  }
  std::string left = n > 0 && !file.device ? undo_write(run, log, n) : "";
  log.pending.clear();
  std::string why;
  if (host::outcome_of(n) == host::Outcome::kTookNoMore) why = "takes no more bytes";
  // Refused over the mark: the inode's flags may say why, as the dry run does.
  if (n < 0 && !file.append && !file.device)
    flags_allow(run.fs, file.fd, StampPlace{true, log.write_at, log.write_at + long(asked)}, why);
  if (n >= 0) {
    why = "only " + std::to_string(n) + " of " + std::to_string(asked) + " bytes could be written";
    if (n > 0) why += left.empty() ? "; taken back" : "; taking them back failed (" + left + ")";
  }
  fail_on_log(run, log, trouble, host::FileOp::kWrite, site, why.empty() ? nullptr : why.c_str());
}

// The text the log this run made holds: all it was given so far.
std::string text_of_new_log(console::Run& run, const CallerLog& log, Site site) {
  const host::OpenFile& file = log.file;
  host::FileInfo info;
  fail_on_log(run, log, run.fs.stat_fd(file.fd, info), host::FileOp::kRead, site);
  std::string text(size_t(info.size), '\0');
  long long got = run.fs.pread(file.fd, text.data(), text.size(), 0);
  fail_on_log(run, log, got >= 0 && size_t(got) != text.size() ? host::failure(host::Outcome::kDeviceFailed) : got,
              host::FileOp::kRead, site);
  return text;
}

// A log this run made gets its name once it holds its text, unless someone
// made one for it meanwhile: then that one gets the text, and the one made
// here vanishes unseen.
void keep_new_log(console::Run& run, CallerLog& log, Site site) {
  constexpr int kMostTries = 3;
  dos::Folders* const folders = log.folders;
  dos::Folders own(&run.waits);
  for (int tries = 1; log.file.created_in >= 0; ++tries) {
    host::OpenFile& file = log.file;
    dos::Trouble trouble;
    int named = dos::name_new_log(run.fs, file, log.dos, run.waits, trouble);
    if (named == 0) return;
    if (named == dos::kMadeMeanwhile && tries == kMostTries) {
      trouble = {file.path, 0, "other processes kept making it while the stamp was written"};
      named = host::kPathFileAccessError;
    }
    if (named != dos::kMadeMeanwhile) fail_on_trouble(run, log, trouble, named, site);
    std::string text = text_of_new_log(run, log, site);
    host::close_file(run.fs, file);
    open_log(run, log, log.record, folders ? *folders : own, site);
    log.folders = folders;
    log.pending = text;
    write_text(run, log, site);
  }
}

void write_pending(console::Run& run, CallerLog& log, Site site) {
  if (log.pending.empty()) return;
  write_text(run, log, site);
  if (log.file.created_in >= 0) keep_new_log(run, log, site);
}

// Where the stamp goes: at the true end, or over an end-of-file mark in the
// last bytes. The size the opener found serves while no mark is seen, as
// an append lands at the true end whatever came since; writing over a mark
// is decided on the size as it is under the lock. The read asks for one
// byte past that size: a log that still ends there gives exactly the tail,
// which tells as much as asking its size would, without a call of its own.
void read_tail(console::Run& run, CallerLog& log, Site site) {
  host::OpenFile& file = log.file;
  for (bool sized_under_lock = false;;) {
    if (!file.readable || log.old_size == 0) return;
    const auto tail_size = size_t(std::min<long long>(log.old_size, kTailSize));
    char tail[kTailSize + 1];
    long long start = log.old_size - static_cast<long long>(tail_size);
    long long got = run.fs.pread(file.fd, tail, tail_size + (sized_under_lock ? 0 : 1), start);
    fail_on_log(run, log, got, host::FileOp::kRead, site);
    const size_t in_tail = std::min(size_t(got), tail_size);
    StampPlace place = place_stamp(log.old_size, start, std::string_view(tail, in_tail));
    if (!place.over_mark) return;
    if (!sized_under_lock && size_t(got) != tail_size) {
      host::FileInfo info;
      fail_on_log(run, log, run.fs.stat_fd(file.fd, info), host::FileOp::kRead, site);
      sized_under_lock = true;
      if (info.size != log.old_size) {
        log.old_size = info.size;
        continue;
      }
    }
    // The text goes over the mark, at a place of our choosing.
    file.append = false;
    log.write_at = place.at;
    log.covered.assign(tail + (place.at - start), size_t(start + static_cast<long long>(in_tail) - place.at));
    fail_on_log(run, log, run.fs.set_append(file.fd, false), host::FileOp::kWrite, site);
    return;
  }
}

}  // namespace

size_t append_offset_in_tail(std::string_view tail) {
  size_t mark = tail.find(char(kEndOfFileMark));
  return mark == std::string_view::npos ? tail.size() : mark;
}

void open_log(console::Run& run, CallerLog& log, std::string_view dos_path, dos::Folders& folders, Site site) {
  host::OpenFile& file = log.file;
  log.write_at = log.old_size = 0;
  log.covered.clear();
  log.pending.clear();
  if (log.record != dos_path) log.record = dos_path;
  log.folders = &folders;
  // The one decision the dry run tells, carried out.
  dos::LogPlan plan = plan_record(run.fs, log.drives, folders, dos_path, setup_file_of(run, file), log.dos);
  dos::Trouble trouble;
  if (int error = dos::open_planned_log(run.fs, log.dos, plan, file, folders, trouble))
    fail_on_trouble(run, log, trouble, error, site);
  if (file.device) return;
  // Held until the log is closed, so that no other stamp run comes between
  // the reading of the tail and the write; a holder that keeps it past the
  // wait is a sharing violation.
  int locked = run.fs.lock(file.fd, host::LockKind::kExclusive, host::kAllData, run.waits);
  fail_on_log(run, log, locked, host::FileOp::kOpen, site,
              host::outcome_of(locked) == host::Outcome::kHeldByOthers ? host::kHeldByOthersWords : nullptr);
  log.old_size = file.size;
  read_tail(run, log, site);
}

void open_log(console::Run& run, CallerLog& log, std::string_view dos_path, Site site) {
  dos::Folders folders(&run.waits);
  open_log(run, log, dos_path, folders, site);
  log.folders = nullptr;
}

void write_log(console::Run& run, CallerLog& log, std::string_view text, Site site) {
  if (!log.file.is_open()) fail(run, host::kBadFileNameOrNumber, site);
  // A full buffer goes out before more text is collected.
  if (log.pending.size() + text.size() > kLogBufferSize) write_pending(run, log, site);
  log.pending += text;
}

void close_log(console::Run& run, CallerLog& log, Site site) {
  write_pending(run, log, site);
  fail_on_log(run, log, host::close_file(run.fs, log.file), host::FileOp::kClose, site);
}

}  // namespace stamp
