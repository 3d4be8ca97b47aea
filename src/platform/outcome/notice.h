// A notice as a plain value: what the operator must be told, about which
// file, and what can be done about it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wm::note {

enum class Kind : std::uint8_t {
  kSkipped,       // a unit passed over (a message area, a listing); the run goes on
  kMissing,       // an optional file not found: its work passed over
  kEmptyListing,  // a listing not found: an empty one created in its place
  kInPlace,       // a source file rewritten in place with its converted form
  kCut,           // a string cut to fit its target field
  kLost,          // a source that holds less than it promises: converted as far as it goes
  kWarning,       // anything else the operator must see again
  kStop,          // an orderly stop: the run ends here
  kRuntimeError,  // a failed file operation: the run ends with its number
};
inline constexpr std::size_t kKinds = std::size_t(Kind::kRuntimeError) + 1;

// True for the kinds that end a real run.
inline bool Ends(Kind k) { return k == Kind::kStop || k == Kind::kRuntimeError; }

// The two ways the operator is told of a notice, kept apart wherever they
// are listed and counted: a warning where the new board lacks something of
// the old (a unit left, messages lost, a file not found, a stop), a note
// where something was changed to fit (a text cut, a source rewritten in
// place). A listing not found is a warning although an empty one stands in
// its place: the file may well be there where no path of this run reaches
// (a drive not mapped), and then the new board lacks its entries.
enum class Weight : std::uint8_t { kWarning, kNote };

inline constexpr Weight WeightOf(Kind k) {
  switch (k) {
    case Kind::kInPlace:
    case Kind::kCut: return Weight::kNote;
    default: return Weight::kWarning;
  }
}

struct Notice {
  Kind kind = Kind::kWarning;
  std::string text;      // the whole line as the screen shows it
  std::string dosPath;   // the file concerned as the program built it, or empty
  std::string hostPath;  // where that resolved on this machine (filled in by Raise)
  int exitCode = 0;      // for the kinds that end a run, and a unit left: the exit code
  std::string advice;    // what the operator can do about it, where that is clear
  std::string step;      // the step that raised it (filled in by Raise)
};

// True for the notice of a unit a run left where it failed and went on
// past (--keep-going): a unit skipped that carries its failure's exit code.
inline bool LeftUnit(const Notice& n) { return n.kind == Kind::kSkipped && n.exitCode != 0; }

// A reader of the stream, called for each notice as it is raised.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void OnNotice(const Notice& n) = 0;
  // The notices one unit of work held have all been handed on (see
  // note::Release): those raised together end here.
  virtual void OnReleased() {}
};

}  // namespace wm::note
