/*
 * Paints the count piece by piece at the cursor. The helper sets its own colours and ends in light
 * blue, so the caller sets light cyan again before its words.
 */
#include "platform/console/running_count.h"

#include "platform/console/colors.h"
#include "platform/console/console.h"

namespace wm {

namespace {

void Bracketed(std::int64_t n) {
  con::SetColor(color::kLightBlue);
  con::Write("[");
  con::SetColor(color::kLightCyan);
  con::WriteNumber(n);
  con::SetColor(color::kLightBlue);
  con::Write("]");
}

}  // namespace

void WriteRunningCount(std::int64_t number, std::int64_t total, std::string_view unit) {
  Bracketed(number);
  con::SetColor(color::kLightCyan);
  con::Write(" of ");
  Bracketed(total);
  con::SetColor(color::kLightCyan);
  con::Write(unit);
  con::Tick();
}

}  // namespace wm
