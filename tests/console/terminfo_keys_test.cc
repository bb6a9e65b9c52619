// The key decoder against the terminal descriptions installed on the
// machine: every key an entry defines that has a PC key text must decode to
// that text, and every other key it defines must come through as at most
// one extended key, never as typed characters.
#include <stdio.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/pc_keys.h"

namespace console {
namespace {

std::string ext(int scan) { return std::string(1, '\0') + char(scan); }

// What an entry's kf13 and up are.
enum class HighFunctionKeys {
  kXterm,      // kf13-24 Shift-F1..F12, kf25-36 Ctrl-, kf49-60 Alt-
  kShiftedF3,  // kf13-20 Shift-F3..F10 (Linux console, rxvt)
  kReal,       // real F13 and up, which the PC does not have
};

struct Entry {
  const char* name;
  HighFunctionKeys high;
};

const Entry kEntries[] = {
    {"xterm-256color", HighFunctionKeys::kXterm},   {"linux", HighFunctionKeys::kShiftedF3},
    {"screen-256color", HighFunctionKeys::kXterm},  {"tmux-256color", HighFunctionKeys::kXterm},
    {"rxvt-unicode", HighFunctionKeys::kShiftedF3}, {"vt220", HighFunctionKeys::kReal},
};

// The PC scan codes of F1 to F12: plain, Shift, Ctrl, Alt.
constexpr int kF[12][4] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};
enum { kPlain, kShift, kCtrl, kAlt };

std::string kf(int n) { return "kf" + std::to_string(n); }

// Key capability name -> the PC key text that key gives.
std::map<std::string, std::string> pc_keys(HighFunctionKeys high) {
  std::map<std::string, std::string> keys = {
      {"kbs", "\b"},
      {"kent", "\r"},
      {"kcbt", ext(kScanShiftTab)},
      {"khome", ext(kScanHome)},
      {"kcuu1", ext(kScanUp)},
      {"kpp", ext(kScanPgUp)},
      {"kcub1", ext(kScanLeft)},
      {"kcuf1", ext(kScanRight)},
      {"kend", ext(kScanEnd)},
      {"kcud1", ext(kScanDown)},
      {"knp", ext(kScanPgDn)},
      {"kich1", ext(kScanIns)},
      {"kdch1", ext(kScanDel)},
      // The keypad's corners and arrows are the grey keys' twins.
      {"ka1", ext(kScanHome)},
      {"ka3", ext(kScanPgUp)},
      {"kc1", ext(kScanEnd)},
      {"kc3", ext(kScanPgDn)},
      {"ka2", ext(kScanUp)},
      {"kb1", ext(kScanLeft)},
      {"kb3", ext(kScanRight)},
      {"kc2", ext(kScanDown)},
      // Ctrl with the grey keys.
      {"kHOM5", ext(kScanCtrlHome)},
      {"kEND5", ext(kScanCtrlEnd)},
      {"kLFT5", ext(kScanCtrlLeft)},
      {"kRIT5", ext(kScanCtrlRight)},
      {"kPRV5", ext(kScanCtrlPgUp)},
      {"kNXT5", ext(kScanCtrlPgDn)},
  };
  for (int i = 0; i < 12; ++i) keys[kf(1 + i)] = ext(kF[i][kPlain]);
  if (high == HighFunctionKeys::kXterm) {
    for (int i = 0; i < 12; ++i) {
      keys[kf(13 + i)] = ext(kF[i][kShift]);
      keys[kf(25 + i)] = ext(kF[i][kCtrl]);
      keys[kf(49 + i)] = ext(kF[i][kAlt]);
    }
  } else if (high == HighFunctionKeys::kShiftedF3) {
    for (int i = 0; i < 8; ++i) keys[kf(13 + i)] = ext(kF[2 + i][kShift]);
  }
  return keys;
}

// A string capability as infocmp writes it, back to its bytes.
std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      char n = text[++i];
      out += n == '?' ? char(127) : char(n & 0x1f);
    } else if (c == '\\' && i + 1 < text.size()) {
      char n = text[++i];
      switch (n) {
        case 'E':
        case 'e': out += '\x1b'; break;
        case 'n':
        case 'l': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 's': out += ' '; break;
        default:
          if (n >= '0' && n <= '7') {
            int value = n - '0';
            for (int k = 0; k < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++k)
              value = value * 8 + (text[++i] - '0');
            out += char(value == 0 ? 0x80 : value);  // terminfo writes NUL as \0 for 0200
          } else {
            out += n;  // \\ \^ \, \:
          }
      }
    } else {
      out += c;
    }
  }
  return out;
}

// The key capabilities of `term` (names starting with k, string values).
std::map<std::string, std::string> key_capabilities(const std::string& term) {
  std::map<std::string, std::string> caps;
  std::string command = "infocmp -x -1 " + term + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return caps;
  std::string line;
  for (int ch; (ch = fgetc(pipe)) != EOF;) {
    if (ch != '\n') {
      line += char(ch);
      continue;
    }
    // One capability a line: a tab, name=value and a comma.
    if (line.size() > 2 && line[0] == '\t' && line[1] == 'k' && line.back() == ',') {
      size_t equals = line.find('=');
      if (equals != std::string::npos)
        caps[line.substr(1, equals - 1)] =
            unescape(std::string_view(line).substr(equals + 1, line.size() - equals - 2));
    }
    line.clear();
  }
  pclose(pipe);
  return caps;
}

std::vector<std::string> decode_all(std::string_view bytes) {
  std::vector<std::string> keys;
  while (!bytes.empty()) {
    Decoded d = decode_key(bytes, {}, false);
    if (d.consumed == 0) d = decode_key(bytes, {}, true);
    if (d.consumed == 0) break;
    if (!d.text.empty()) keys.push_back(d.text);
    bytes.remove_prefix(d.consumed);
  }
  return keys;
}

std::string shown(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b)
      out += "\\E";
    else if (c < 0x20 || c >= 0x7f)
      out += "\\" + std::to_string(int(c));
    else
      out += char(c);
  }
  return out;
}

void PrintTo(const Entry& entry, std::ostream* os) { *os << entry.name; }

class TerminfoKeys : public ::testing::TestWithParam<Entry> {};

TEST_P(TerminfoKeys, DecodeAsThePcKeys) {
  const Entry& entry = GetParam();
  std::map<std::string, std::string> caps = key_capabilities(entry.name);
  ASSERT_TRUE(caps.count("kcuu1") && caps.count("kf1"))
      << "no terminal description for " << entry.name << " (install ncurses-term)";
  std::map<std::string, std::string> pc = pc_keys(entry.high);
  int checked = 0;
  for (const auto& [name, bytes] : caps) {
    std::vector<std::string> keys = decode_all(bytes);
    if (auto key = pc.find(name); key != pc.end()) {
      EXPECT_EQ(keys, std::vector<std::string>{key->second}) << name << "=" << shown(bytes);
      ++checked;
      continue;
    }
    // A key the PC has no code for, or a key that is no PC key at all.
    EXPECT_LE(keys.size(), 1u) << name << "=" << shown(bytes);
    if (bytes.size() > 1 && keys.size() == 1) {
      EXPECT_EQ(keys[0].size(), 2u) << name << "=" << shown(bytes) << " leaks as typed text";
    }
  }
  EXPECT_GE(checked, 15) << entry.name;
}

INSTANTIATE_TEST_SUITE_P(Installed, TerminfoKeys, ::testing::ValuesIn(kEntries), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
});

}  // namespace
}  // namespace console
