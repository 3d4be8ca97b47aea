// The skewed boards: the small demo with one part made large, each the
// shape of a board whose one big unit of work cannot be shared out.
#include <cstring>
#include <string>

#include "sample.h"

namespace sample {

const Shape kShapes[4] = {
    {"area", "one message area of 1 000 000 short messages"},
    {"listing", "one file listing of 500 000 entries"},
    {"users", "200 000 users"},
    {"areas", "20 000 message areas of one to three messages"},
};

bool ApplyShape(Layout& l, const std::string& name) {
  if (name == kShapes[0].name) l.bigAreaMessages = 1000000;
  else if (name == kShapes[1].name) l.bigListingEntries = 500000;
  else if (name == kShapes[2].name) l.users = 200000;
  else if (name == kShapes[3].name) l.quietAreas = 20000;
  else return false;
  return true;
}

}  // namespace sample
