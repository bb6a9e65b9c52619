// The dialogue's questions and notices as the program prints them, for
// tests that script or watch it.
#pragma once

#include <string>

namespace testing_support::prompts {

inline const std::string kMultiNode = "Are you running a MULTI-NODE system (Y/N/Q)? ";
inline const std::string kSinglePath = "Path of your CALLER's log? ";
inline const std::string kConfirm = "Is this correct (Y/N/Q)? ";
inline const std::string kMenu = "Do you wish to: Add, Edit a record, List records or Quit? ";
inline const std::string kEditNumber = "Enter node number to edit -> ";
inline const std::string kCurrent = "Current data: ";
inline const std::string kNewData = "Enter new data: ";
inline const std::string kListEnd = "Press <ENTER> to continue...";
inline const std::string kListPause = "Press enter to continue..";
inline const std::string kAddRefused = "Sorry, you cannot add anymore nodes.";
// The pause after a failed run's report.
inline const std::string kReportPause = "Hit any key to return to system";

// The question of Add for node `node`.
inline std::string add_prompt(int node) { return "Path of CALLER's log #" + std::to_string(node) + "? "; }

// `text` as a screen row shows it: without the blanks at its end.
inline std::string shown(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace testing_support::prompts
