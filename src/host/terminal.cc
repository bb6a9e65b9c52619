// What every host's terminal does alike: the text its ends write.
#include "host/terminal.h"

namespace host {

void Terminal::set_leave_text(const std::string& text) {
  if (text == leave_) return;
  leave_ = text;
  rearm_emergency_text();
}

void Terminal::note_shape_set() {
  if (shape_changed_ || caps_.reset_shape.empty()) return;
  shape_changed_ = true;
  rearm_emergency_text();
}

std::string Terminal::end_text() const {
  return leave_ + (shape_changed_ ? caps_.reset_shape : std::string()) + caps_.show;
}

}  // namespace host
