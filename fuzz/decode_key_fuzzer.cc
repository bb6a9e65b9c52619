// The key decoder on arbitrary bytes. The first byte picks the erase
// character and UTF-8, the second how the bytes are cut into the reads a
// terminal might deliver; the rest is what was typed.
//
// Checked: no decode claims more bytes than it was given; once the wait
// after a lone ESC is over, every call makes progress; an event that is
// already complete does not depend on that wait; every key text is empty,
// one character other than 0, or 0 and a known scan code; what the wait
// drops as an incomplete event is no more than that event could have been,
// whatever byte had come next; and cutting the bytes into reads changes
// none of the keys.
#include <cstdint>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/pc_keys.h"
#include "fuzz_support.h"

namespace {

using console::decode_key;
using console::Decoded;
using console::KeyDecoderSetup;

bool known_scan_code(unsigned char scan) {
  using namespace console;
  return scan == kScanCtrl2 || scan == kScanShiftTab || (scan >= kScanAltQ && scan <= kScanAltQ + 9) ||
         (scan >= kScanAltA && scan <= kScanAltA + 8) || (scan >= kScanAltZ && scan <= kScanAltZ + 6) ||
         (scan >= kScanF1 && scan <= function_key(kScanF1, 10)) || (scan >= kScanHome && scan <= kScanPgUp) ||
         scan == kScanLeft || scan == kScanRight || (scan >= kScanEnd && scan <= kScanAltF12);
}

void check_text(const std::string& text) {
  if (text.size() == 1) FUZZ_CHECK(text[0] != '\0', "character 0 alone is no key text");
  if (text.size() == 2) {
    FUZZ_CHECK(text[0] == '\0', "two characters that are no extended key");
    FUZZ_CHECK(known_scan_code(static_cast<unsigned char>(text[1])), "an unlisted scan code");
  }
  FUZZ_CHECK(text.size() <= 2, "a key text longer than two characters");
}

// Decodes what `pending` holds as far as it goes; with `idle` set, all of it.
void drain(std::string& pending, const KeyDecoderSetup& setup, bool idle, std::vector<std::string>& keys) {
  while (!pending.empty()) {
    Decoded d = decode_key(pending, setup, false);
    FUZZ_CHECK(d.consumed <= pending.size(), "consumed more than it was given");
    if (d.consumed == 0) {
      if (!idle) return;
      d = decode_key(pending, setup, true);
      FUZZ_CHECK(d.consumed > 0, "no progress after the wait");
      FUZZ_CHECK(d.consumed <= pending.size(), "consumed more than it was given");
      for (char next : {'A', '~', ';', '\x01', '\x1b', '\x80'}) {
        Decoded longer = decode_key(pending + next, setup, false);
        FUZZ_CHECK(longer.consumed == 0 || longer.consumed >= d.consumed,
                   "the wait dropped bytes that belong to the next key");
      }
    } else {
      Decoded late = decode_key(pending, setup, true);
      FUZZ_CHECK(late.consumed == d.consumed && late.text == d.text, "a complete event changed with the wait");
    }
    check_text(d.text);
    if (!d.text.empty()) keys.push_back(d.text);
    pending.erase(0, d.consumed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KeyDecoderSetup setup;
  setup.erase = (data[0] & 1) ? 8 : 127;
  setup.utf8 = (data[0] & 2) != 0;
  unsigned chunking = data[1];
  std::string_view typed(reinterpret_cast<const char*>(data + 2), size - 2);

  std::vector<std::string> at_once;
  std::string pending(typed);
  drain(pending, setup, true, at_once);

  // The same bytes in reads of 1 to 8 bytes, the wait running out only at
  // the end.
  std::vector<std::string> in_reads;
  pending.clear();
  uint32_t state = chunking * 2654435761u + 1;
  for (size_t at = 0; at < typed.size();) {
    state = state * 1103515245u + 12345u;
    size_t length = 1 + (state >> 16) % 8;
    pending.append(typed.substr(at, length));
    at += length;
    drain(pending, setup, false, in_reads);
  }
  drain(pending, setup, true, in_reads);
  FUZZ_CHECK(in_reads == at_once, "the keys depend on how the bytes were read");
  return 0;
}
