// A record file carried over unchanged, record by record.
#pragma once

#include <cstddef>
#include <string>

namespace wm {

// Copies the record file `source` into a new `target` (an existing one is
// truncated). A missing or unopenable source is passed over in silence and
// nothing is created; every later failure is a runtime error. A trailing
// partial record becomes one more record whose tail is zero. When both
// paths name one file it is left untouched.
void CopyRecordFile(const std::string& source, const std::string& target,
                    std::size_t recordSize);

}  // namespace wm
