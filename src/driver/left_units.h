// The units a run left behind (--keep-going) and went on past, gathered as
// their notices are raised: every one of them, whether the summary keeps
// its notice or not, for the summary to list first, the rehearsal's verdict
// to count and the run's exit code to come from.
#pragma once

#include <vector>

#include "platform/run/notices.h"

namespace wm {

class LeftUnits : public note::Listener {
 public:
  LeftUnits() { note::Listen(this); }
  ~LeftUnits() override { note::Unlisten(this); }
  LeftUnits(const LeftUnits&) = delete;
  LeftUnits& operator=(const LeftUnits&) = delete;

  void OnNotice(const note::Notice& n) override;

  // Their notices, in the order raised.
  const std::vector<note::Notice>& All() const { return left_; }
  // The exit code of the first failure a unit was left with; 0 when none was.
  int FirstCode() const { return left_.empty() ? 0 : left_.front().exitCode; }

 private:
  std::vector<note::Notice> left_;
};

}  // namespace wm
