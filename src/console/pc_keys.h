// The PC's scan codes of its extended keys: the second character of their
// key text, after a 0. Named once for the decoder, the tests and the fuzzer.
#pragma once

namespace console {

enum ScanCode : unsigned char {
  kScanCtrl2 = 3,
  kScanShiftTab = 15,
  kScanAltQ = 16,  // Alt with the letters of the top row, Q to P: 16 to 25
  kScanAltA = 30,  // A to L: 30 to 38
  kScanAltZ = 44,  // Z to M: 44 to 50
  kScanF1 = 59,    // F1 to F10: 59 to 68
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanShiftF1 = 84,  // to 93
  kScanCtrlF1 = 94,   // to 103
  kScanAltF1 = 104,   // to 113
  kScanCtrlPrtSc = 114,
  kScanCtrlLeft = 115,
  kScanCtrlRight = 116,
  kScanCtrlEnd = 117,
  kScanCtrlPgDn = 118,
  kScanCtrlHome = 119,
  kScanAlt1 = 120,  // Alt with 1 to 9, 0, -, =: 120 to 131
  kScanCtrlPgUp = 132,
  kScanF11 = 133,
  kScanF12 = 134,
  kScanShiftF11 = 135,
  kScanShiftF12 = 136,
  kScanCtrlF11 = 137,
  kScanCtrlF12 = 138,
  kScanAltF11 = 139,
  kScanAltF12 = 140,
};

// The scan code of function key `n` (1 to 10) in one of the four ranges.
constexpr int function_key(ScanCode first, int n) { return first + n - 1; }

}  // namespace console
