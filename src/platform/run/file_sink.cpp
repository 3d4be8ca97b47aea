/*
 * Passes each notice to note::Raise; Say writes its screen row first, even while a hold delays the
 * notice itself.
 */
#include "platform/run/file_sink.h"

#include <utility>

#include "platform/console/console.h"
#include "platform/run/notices.h"

namespace wm {

void FileSink::Raise(note::Notice n) { note::Raise(std::move(n)); }

void FileSink::Say(note::Notice n) {
  if (con::ScreenModel().WhereX() != 1) con::WriteLine();
  con::WriteData(n.text);  // names from the installation and the system
  con::WriteLine();
  // Comes last, since the move gives the text away.
  note::Raise(std::move(n));
}

FileSink& RunFileSink() {
  static FileSink sink;
  return sink;
}

}  // namespace wm
