#include "support/dialogues.h"

#include "support/logs.h"
#include "support/prompts.h"

namespace testing_support {

using namespace prompts;

namespace {

const std::string kNl = "\r\n";

std::string list_of_25() {
  // The first record fits behind the menu answer, and each later one
  // behind its pause text.
  std::string want = kMultiNode + "Y" + kNl + kMenu + "L";
  for (int i = 1; i <= 23; ++i) want += "Caller's Log #" + std::to_string(i) + ": P" + std::to_string(i) + kNl;
  want += kListPause + "Caller's Log #24: P24" + kNl;
  want += kListPause + "Caller's Log #25: P25" + kNl + kListEnd + kNl;
  return want + kMenu + "Q" + kNl + kMultiNode + "Q";
}

}  // namespace

std::vector<TranscriptCase> transcript_cases() {
  std::vector<TranscriptCase> cases = {
      // The path prompt fits behind the first answer; the confirmation fits
      // behind the wrapped path.
      {"single node confirmed", std::nullopt, "n\rc:\\bbs\\callers.log\ry\r",
       kMultiNode + "N" + kSinglePath + "C:\\BBS\\CALLERS.LOG" + kConfirm + "Y", record("C:\\BBS\\CALLERS.LOG")},
      {"single node rewrites record one only", numbered_records(3, "OLD"), "N\rNEW\rY\r",
       kMultiNode + "N" + kSinglePath + "NEW" + kNl + kConfirm + "Y", record("NEW") + record("OLD2") + record("OLD3")},
      // "N" asks the first question again, "Q" ends without writing. The
      // confirmation no longer fits behind the path in column 76.
      {"single node confirmation answers", std::nullopt, "N\rA\rN\rQ\r",
       kMultiNode + "N" + kSinglePath + "A" + kNl + kConfirm + "N" + kMultiNode + "Q", std::nullopt, true},
      {"single node empty confirmation goes to the menu", std::nullopt, "N\rA\r\rQ\rQ\r",
       kMultiNode + "N" + kSinglePath + "A" + kNl + kConfirm + kNl + kMenu + "Q" + kNl + kMultiNode + "Q",
       std::nullopt},
      {"add, list and quit", std::nullopt, "Y\rA\rnode1.log\rA\rnode2.log\rL\r\rQ\rQ\r",
       kMultiNode + "Y" + kNl + kMenu + "A" + kNl + add_prompt(1) + "NODE1.LOG" + kNl +  //
           kMenu + "A" + kNl + add_prompt(2) + "NODE2.LOG" + kNl +                       //
           kMenu + "L" + kNl + "Caller's Log #1: NODE1.LOG" + kNl +                      //
           "Caller's Log #2: NODE2.LOG" + kNl + kListEnd + kNl +                         //
           kMenu + "Q" + kNl + kMultiNode + "Q",
       record("NODE1.LOG") + record("NODE2.LOG")},
      {"edit a record", numbered_records(2, "LOG"), "Y\rE\r2\rnew2\rQ\rQ\r",
       kMultiNode + "Y" + kNl + kMenu + "E" + kNl + kEditNumber + "2" + kNl +  //
           kCurrent + record("LOG2") + kNl + kNewData + "NEW2" +               //
           kMenu + "Q" + kNl + kMultiNode + "Q",
       record("LOG1") + record("NEW2")},
      {"empty first answer on the first pass goes to the menu", std::nullopt, "\rQ\rQ\r",
       kMultiNode + kNl + kMenu + "Q" + kNl + kMultiNode + "Q", std::nullopt},
      {"empty first answer after a quit asks again", std::nullopt, "Y\rQ\r\rQ\r",
       kMultiNode + "Y" + kNl + kMenu + "Q" + kNl + kMultiNode + kNl + kMultiNode + "Q", std::nullopt},
      {"add is refused at one hundred records", numbered_records(100, "L"), "Y\rA\rQ\rQ\r",
       kMultiNode + "Y" + kNl + kMenu + "A" + kNl + kAddRefused + kNl + kMenu + "Q" + kNl + kMultiNode + "Q",
       numbered_records(100, "L")},
      {"add at ninety-nine writes record one hundred", numbered_records(99, "L"), "Y\rA\rlast\rQ\rQ\r",
       kMultiNode + "Y" + kNl + kMenu + "A" + kNl + add_prompt(100) + "LAST" + kNl + kMenu + "Q" + kNl + kMultiNode +
           "Q",
       numbered_records(99, "L") + record("LAST")},
      {"list pauses before every record after the first page", numbered_records(25, "P"),
       "Y\rL\r" + std::string(3, ' ') + "Q\rQ\r", list_of_25(), numbered_records(25, "P")},
      // The list opened, and so created, the table.
      {"empty table lists nothing and waits for nothing", std::nullopt, "Y\rL\rQ\rQ\r",
       kMultiNode + "Y" + kNl + kMenu + "L" + kNl + kMenu + "Q" + kNl + kMultiNode + "Q", std::string()},
      {"end of input ends normally", numbered_records(1, "KEEP"), "Y\rA\rhalf",
       kMultiNode + "Y" + kNl + kMenu + "A" + kNl + add_prompt(2) + "HALF", numbered_records(1, "KEEP")},
      // "x" is not in the set and is ignored; a key past the full field is
      // dropped with a tone; Backspace erases with 29, 32, 29, and a second
      // one on the empty field prints nothing. The erase after the path's
      // last column no longer fits on its row.
      {"field filters and edits answers", std::nullopt, "xnY\b\bNN\rAB\bC\rQ\r",
       kMultiNode + "N" + "\x1d \x1d" + "N" + kSinglePath + "AB" + kNl + "\035 \035C" + kConfirm + "Q", std::nullopt},
  };
  // Edit with a number above the count, or node 0 in any spelling, goes back
  // to the first question.
  for (const char* n : {"3", "", "0", "00"})
    cases.push_back(
        {"edit above the count or node zero", numbered_records(2, "LOG"), std::string("Y\rE\r") + n + "\rQ\r",
         kMultiNode + "Y" + kNl + kMenu + "E" + kNl + kEditNumber + n + kMultiNode + "Q", numbered_records(2, "LOG")});
  return cases;
}

}  // namespace testing_support
