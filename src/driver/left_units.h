// The units a run left behind (--keep-going) and went on past, gathered as
// their notices are raised, whether the summary keeps their notice or not:
// every one counted, for the summary, the rehearsal's verdict and the run's
// exit code, and the first kListed kept for the summary to list first (a
// run that leaves very many units keeps no more than those).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/run/notices.h"

namespace wm {

class LeftUnits : public note::Listener {
 public:
  static constexpr std::size_t kListed = 100;

  LeftUnits() { note::Listen(this); }
  ~LeftUnits() override { note::Unlisten(this); }
  LeftUnits(const LeftUnits&) = delete;
  LeftUnits& operator=(const LeftUnits&) = delete;

  void OnNotice(const note::Notice& n) override;

  // The notices of the first kListed, in the order raised.
  const std::vector<note::Notice>& Listed() const { return listed_; }
  // How many units were left in all.
  std::int64_t Count() const { return count_; }
  // The exit code of the first failure a unit was left with; 0 when none was.
  int FirstCode() const { return firstCode_; }

 private:
  std::vector<note::Notice> listed_;
  std::int64_t count_ = 0;
  int firstCode_ = 0;
};

}  // namespace wm
