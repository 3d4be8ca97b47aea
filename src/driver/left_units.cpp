/*
 * Counts each left-unit notice, keeping the first exit code and early copies.
 */
#include "driver/left_units.h"

namespace wm {

void LeftUnits::OnNotice(const note::Notice& n) {
  if (!note::LeftUnit(n)) return;
  if (count_++ == 0) firstCode_ = n.exitCode;
  if (listed_.size() < kListed) listed_.push_back(n);
}

}  // namespace wm
