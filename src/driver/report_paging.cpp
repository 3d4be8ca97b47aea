/*
 * Ties the pager to an object's lifetime: the constructor settles the answer once and the
 * destructor goes by it.
 */
#include "driver/report_paging.h"

#include "platform/console/console.h"

namespace wm {

bool ReportPages(const Run& run) { return !run.options.noPager && con::AskedOnTerminal(); }

ReportPaging::ReportPaging(const Run& run) : on_(ReportPages(run)) {
  if (on_) con::BeginPaging();
}

ReportPaging::~ReportPaging() {
  if (on_) con::EndPaging();
}

}  // namespace wm
