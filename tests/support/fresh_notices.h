// A stream of notices of its own, current while it lives: for a test that
// raises notices outside a run, or begins afresh within one test.
#pragma once

#include "platform/run/notices.h"

namespace wmtest {

struct FreshNotices {
  wm::note::Stream stream;
  wm::note::CurrentStream current{stream};
};

}  // namespace wmtest
