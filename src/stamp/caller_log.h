// A caller log opened for appending: text is collected in a buffer and
// reaches the file in one write when the log is closed, or before, when
// more than kLogBufferSize bytes would be kept (a stamp is far fewer).
//
// Writing starts at the first end-of-file mark (byte 1Ah) within the last
// 128 bytes of the file, overwriting it, else at the end. Only those last
// bytes are read, so the cost does not grow with the log. Nothing is cut
// from the file and no mark is written.
//
// Other processes may use the log at the same time: nodes appending to it,
// another stamp run. The log is locked from the reading of its tail to the
// write, a write at the end is an append the kernel places, and a write that
// comes up short is undone, so the text reaches the log whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "console/run.h"
#include "console/site.h"
#include "dos/drives.h"
#include "dos/path_resolve.h"

namespace stamp {

using Site = console::Site;

// The log being stamped, as the stamp run keeps it: its file, entered among
// the run's open files; which node's it is, for the line that names a
// failure; and the text collected for it.
struct CallerLog : console::RunFile {
  // Its records' drive letters lie on the host where `map` says.
  explicit CallerLog(console::Run& run, const dos::DriveMap& map = dos::DriveMap::standard())
      : RunFile(run), drives(map) {}

  const dos::DriveMap& drives;

  int node = 0;            // 0: no node's
  std::string record;      // its path as stored
  long long write_at = 0;  // where the text goes when not at the true end
  long long old_size = 0;  // the size before any text was written
  std::string covered;     // the old bytes the text will overwrite
  std::string pending;     // text collected and not yet written
  dos::DosPath dos;        // the record parsed, its memory used again at the next log
  // What it was opened with (`record` the path), to open it again when a
  // log the run made turns out to have been made by someone else meanwhile.
  dos::Folders* folders = nullptr;
};

inline constexpr unsigned char kEndOfFileMark = 0x1a;
inline constexpr int kTailSize = 128;
inline constexpr size_t kLogBufferSize = 512;

// Where new text goes in a file that ends with `tail`, its last bytes,
// counted from the start of `tail`.
size_t append_offset_in_tail(std::string_view tail);

// Opens the log `dos_path` names into `log`;
// `folders` keeps what was learned of the log's folder for the next log.
void open_log(console::Run& run, CallerLog& log, std::string_view dos_path, dos::Folders& folders,
              Site site = Site::current());
void open_log(console::Run& run, CallerLog& log, std::string_view dos_path, Site site = Site::current());
void write_log(console::Run& run, CallerLog& log, std::string_view text, Site site = Site::current());
// Writes the buffered text, after whatever the run has printed so far.
void close_log(console::Run& run, CallerLog& log, Site site = Site::current());

}  // namespace stamp
