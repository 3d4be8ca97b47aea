// A replacement of the global operator new for one test build of the
// program: with WM2CV_FAIL_ALLOC=N in the environment the Nth allocation
// and every one after it fail, as they would when memory has run out (with
// WM2CV_FAIL_ALLOC_ONCE set too, the Nth alone fails, as when one large
// request cannot be met); with WM2CV_COUNT_ALLOC set, the number of
// allocations made is written to the standard error at the end. Linked
// only into wm2cv-failing-alloc. Threads count at once: the count is
// atomic, and the settings are read before main, before any thread starts.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Counted by every thread of the run at once.
std::atomic<unsigned long> g_count{0};
unsigned long g_failAt = 0;  // 0: never
bool g_once = false;
bool g_armed = false;

void ReportCount() {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "allocations: %lu\n", g_count.load());
  [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, buf, std::size_t(n));
}

struct Arm {
  Arm() {
    if (const char* v = std::getenv("WM2CV_FAIL_ALLOC")) g_failAt = std::strtoul(v, nullptr, 10);
    g_once = std::getenv("WM2CV_FAIL_ALLOC_ONCE") != nullptr;
    if (std::getenv("WM2CV_COUNT_ALLOC")) std::atexit(ReportCount);
    g_armed = true;
  }
} g_arm;

bool Fails() {
  if (!g_armed) return false;
  const unsigned long nth = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
  return g_failAt != 0 && (g_once ? nth == g_failAt : nth >= g_failAt);
}

void* Allocate(std::size_t n, std::size_t align) {
  if (Fails()) return nullptr;
  if (n == 0) n = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(n);
  return std::aligned_alloc(align, (n + align - 1) / align * align);
}

void* AllocateOrThrow(std::size_t n, std::size_t align) {
  void* p = Allocate(n, align);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return AllocateOrThrow(n, 0); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, std::size_t(a));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
