// Whether the run's closing report (the summary, the rehearsal's report)
// pages on the terminal, and the paging itself.
#pragma once

#include "convert/run.h"

namespace wm {

// Only a run that asked the operator something on the terminal pages: one
// with every answer given as an option may run where nobody reads (a job
// under screen or ssh -t) and must not wait at its end. --no-pager never
// pages.
bool ReportPages(const Run& run);

// Paging for as long as this lives, when the run's report pages.
class ReportPaging {
 public:
  explicit ReportPaging(const Run& run);
  ~ReportPaging();
  ReportPaging(const ReportPaging&) = delete;
  ReportPaging& operator=(const ReportPaging&) = delete;

 private:
  bool on_;
};

}  // namespace wm
