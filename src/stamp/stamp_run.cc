#include "stamp/stamp_run.h"

#include "console/console.h"
#include "console/run_end.h"
#include "dos/dos_open.h"
#include "host/outcome.h"
#include "nodes/node_table.h"
#include "nodes/records.h"
#include "stamp/caller_log.h"

namespace stamp {

using console::print_line;

namespace {

// The setup file `table`, whose own `info` is given, as the dry run takes it
// too: records that someone else may change are a run as root's only as
// that user's word.
void take_setup_file(console::Run& run, const nodes::Table& table, const host::FileInfo& info) {
  dos::Trouble trouble;
  int error = nodes::take_setup_file(run.fs, table.file, info, trouble, run.acting_as);
  if (!error) return;
  console::note_own_file_trouble(run, trouble.path, trouble.words());
  console::fail(run, error);
}

}  // namespace

void stamp_run(console::Run& run, const dos::DriveMap& drives) {
  // The setup file is opened once. A missing one is not made only to be
  // deleted again; an empty one goes, as nothing can be stamped from it.
  nodes::Table table(run);
  bool found = nodes::open_existing(run, table);
  const host::FileInfo info = found ? nodes::info(run, table) : host::FileInfo{};
  if (!found || info.size == 0) {
    print_line(run, "Sorry, cannot find setup file.  Please re-run program with the '/SET' option.");
    std::string what = found ? nodes::remove(run, table) : kNoSetupFileWords;
    // Without a setup file nothing was stamped: that is no success, and it
    // is said where a failed boot is looked for.
    console::note_own_file_trouble(run, nodes::kSetupFileName, what + kSetupFileFix);
    console::end_program(run, kMissingSetupStatus);
  }
  take_setup_file(run, table, info);
  // The clock is read here, where a stamp is certain to be written.
  const Stamp stamp = compose_stamp(run.clock);
  nodes::RecordReader records(run.fs, table.file.fd, nodes::count(run, table));
  // Logs often share their folders: each is asked once per run.
  dos::Folders folders(&run.waits);
  CallerLog log(run, drives);
  // The same two lines go to every log, collected for it at once; the line
  // that names a log is made in one buffer kept for the whole run.
  const std::string lines = stamp.line + "\r\n" + stamp.stars + "\r\n";
  constexpr std::string_view kPrinting = "Printing to ";
  std::string printing(kPrinting);
  for (int n = 1; n <= records.count(); ++n) {
    std::string_view path = nodes::read_path(run, table, records, n);
    log.node = n;
    open_log(run, log, path, folders);
    printing.resize(kPrinting.size());
    printing.append(path).append("...");
    // The path was parsed to open the log, so no line end is in it.
    console::print_line_without_breaks(run, printing);
    write_log(run, log, lines);
    console::print_line_without_breaks(run, stamp.line);
    console::print_line_without_breaks(run, stamp.stars);
    close_log(run, log);
    console::clear_screen(run);
  }
  console::end_program(run);
}

}  // namespace stamp
