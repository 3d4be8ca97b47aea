#include "driver/left_units.h"

namespace wm {

void LeftUnits::OnNotice(const note::Notice& n) {
  if (note::LeftUnit(n)) left_.push_back(n);
}

}  // namespace wm
