#include "platform/files/file_notices.h"

#include <atomic>
#include <utility>

namespace wm::fs {

namespace {

// Set before any worker starts, read by every thread.
std::atomic<note::Sink*> g_sink{nullptr};

}  // namespace

void SetSink(note::Sink* sink) { g_sink.store(sink); }

void Raise(note::Notice n) {
  if (note::Sink* s = g_sink.load(std::memory_order_relaxed)) s->Raise(std::move(n));
}

void Say(note::Notice n) {
  if (note::Sink* s = g_sink.load(std::memory_order_relaxed)) s->Say(std::move(n));
}

}  // namespace wm::fs
