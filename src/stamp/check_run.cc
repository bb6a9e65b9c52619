#include "stamp/check_run.h"

#include <string>

#include "console/printable.h"
#include "console/run_end.h"
#include "dos/dos_open.h"
#include "host/charset.h"
#include "host/outcome.h"
#include "host/process.h"
#include "host/run_error.h"
#include "host/write_all.h"
#include "nodes/node_table.h"
#include "nodes/records.h"
#include "stamp/caller_log.h"
#include "stamp/stamp_place.h"
#include "stamp/stamp_run.h"

namespace stamp {
namespace {

// The reason for a failure, as the line on standard error gives it.
std::string why(const dos::Trouble& trouble) {
  std::string words = trouble.words();
  return words.empty() ? "" : words + ": ";
}

std::string run_error_text(int error) {
  return "run error " + std::to_string(error) + " " + std::string(console::run_error_message(error));
}

// What a stamp would do as `plan` says, with what `probe` saw, at `place`.
std::string action(const dos::LogPlan& plan, const dos::Probe& probe, const StampPlace& place) {
  switch (plan.action) {
    case dos::LogAction::kCreate: return "create the log";
    case dos::LogAction::kDevice: return "write to the device";
    case dos::LogAction::kFifo:
      if (probe.reader > 0) return "write to the FIFO, which process " + std::to_string(probe.reader) + " reads";
      // A reader may come or go before the stamp, or be one this run may
      // not look at, or be waiting for a writer to open it.
      return "write to the FIFO; whether a process reads it cannot be known before the stamp is written";
    case dos::LogAction::kAppend: break;
  }
  if (place.over_mark) return "write over the end-of-file mark at byte " + std::to_string(place.at);
  return "append at the end (byte " + std::to_string(plan.place.info.size) + ")";
}

// What only a write would otherwise meet at the file `plan` found and
// `probe` left open: the inode's flags, and the room the stamp needs.
// Returns 0 or the run error, with the reason in `plan.place.trouble`.
int predict_write(host::FileSystem& fs, dos::LogPlan& plan, const dos::Probe& probe, const StampPlace& place,
                  Claims& claims) {
  std::string why;
  int error = 0;
  if (plan.action == dos::LogAction::kCreate && probe.folder != -1)
    error = room_for(fs, probe.folder, place, true, claims, why);
  if (probe.fd >= 0) {
    error = flags_allow(fs, probe.fd, place, why);
    if (!error) error = room_for(fs, probe.fd, place, false, claims, why);
  }
  if (error) plan.place.trouble = {plan.path(), 0, why};
  return plan.place.error = error;
}

// The first line: with whose rights the records were judged, which decide
// what the host allows, and whom the run acts as when it took on the
// records' owner.
std::string judged_line(host::FileSystem& fs, const std::string& acting_as) {
  std::string line = "judged as " + host::identity_words();
  if (!acting_as.empty())
    line += "; " + console::printable(acting_as, host::locale_is_utf8());
  else if (fs.privileged())
    line += "; each log as the owner and group of its folder";
  return line + "\n";
}

}  // namespace

int check_run(host::FileSystem& fs, const dos::DriveMap& drives, std::string& out, int err_fd) {
  dos::Folders folders;
  host::OpenFile table;
  dos::Trouble trouble;
  // As the stamp run: root's inherited groups go before any file is opened.
  std::string dropping;
  int error = dos::drop_inherited_groups(fs, dropping);
  if (error) trouble = {"", 0, dropping};
  if (error == 0) error = nodes::open_for_reading(fs, table, folders, trouble);
  // A stamp run would open it for writing alone, and find no record to read.
  if (error && host::outcome_of(trouble.failure) == host::Outcome::kRefused &&
      trouble.path.find('/') == std::string::npos && fs.can_write_at(host::kCurrentFolder, trouble.path) == 0)
    trouble = {trouble.path, 0, nodes::kWriteOnlyWords};
  const char* missing = kNoSetupFileWords;
  host::FileInfo info;
  if (int rc = error ? 0 : fs.stat_fd(table.fd, info); rc < 0) {
    trouble = {table.path, rc, ""};
    error = host::run_error_of(rc, host::FileOp::kRead);
  }
  // Records are read as the stamp run would read them, after the same
  // checks: as their owner's. Whose they are goes in the first line, before
  // those of the records.
  std::string acting_as;
  if (error == 0) {
    error = nodes::take_setup_file(fs, table, info, trouble, acting_as);
    if (error == host::kFileNotFound) missing = kEmptySetupFileWords;
  }
  if (error) {
    host::close_file(fs, table);
    // The status tells the failure when this line cannot.
    (void)host::write_all(fs, err_fd,
                          std::string("tolvarin: ") + nodes::kSetupFileName + ": " +
                              (error == host::kFileNotFound ? missing + std::string(kSetupFileFix)
                                                            : why(trouble) + run_error_text(error)) +
                              "\n");
    return error;
  }
  out += judged_line(fs, acting_as);
  bool utf8 = host::locale_is_utf8();
  int status = 0;
  nodes::RecordReader records(fs, table.fd, int(nodes::records_in(info.size)));
  Claims claims;
  dos::DosPath dos;
  for (int n = 1; n <= records.count(); ++n) {
    std::string path;
    records.path(n, path);  // a record that cannot be read shows as empty
    dos::LogPlan plan = plan_record(fs, drives, folders, path, {info.device, info.inode}, dos);
    dos::Probe probe;
    int result = dos::probe_planned_log(fs, folders, plan, probe);
    const dos::LogAction act = plan.action;
    StampPlace place =
        place_stamp(act == dos::LogAction::kAppend ? plan.place.info.size : 0, probe.tail_start, probe.tail);
    if (result == 0 && (act == dos::LogAction::kAppend || act == dos::LogAction::kCreate))
      result = predict_write(fs, plan, probe, place, claims);
    if (probe.fd >= 0) fs.close(probe.fd);
    // A path the walk could not follow is shown as written.
    std::string shown = plan.place.path;
    if (shown.empty() && plan.place.error && !dos.error) shown = dos::literal_host_path(dos);
    std::string line = std::to_string(n) + "\t" + console::printable(path, false) + "\t";
    line += shown.empty() ? "-" : console::printable(shown, utf8);
    line += "\t" + (result ? run_error_text(result) : action(plan, probe, place));
    // The program's own reasons for a refusal; the host's are in the path.
    // A record DOS refuses is told by its run error's own words; an unmapped
    // drive adds the setting that would map it.
    const bool own_words = !dos.error || dos.error == host::kDeviceUnavailable;
    if (result && own_words && !plan.place.trouble.reason.empty()) line += " (" + plan.place.trouble.reason + ")";
    line += "\n";
    out += line;
    if (result && !status) status = result;
  }
  host::close_file(fs, table);
  return status;
}

}  // namespace stamp
