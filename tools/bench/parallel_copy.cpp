// wm2cv-parallel-copy FROM TO [THREADS]: copies the tree FROM to TO (which
// must not be there) with THREADS threads (default 8), each file by
// copy_file_range. The benchmark's measure of what copying a board can
// cost at best: the directories are made first, in order, then the files
// are shared out among the threads, the largest first.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Job {
  std::string from, to;
  off_t size;
  mode_t mode;
};

std::atomic<bool> g_failed{false};

void Fail(const std::string& what, const std::string& path) {
  std::fprintf(stderr, "wm2cv-parallel-copy: %s %s: %s\n", what.c_str(), path.c_str(), std::strerror(errno));
  g_failed = true;
}

// Makes the directories of the tree under `to` and lists its files.
void Walk(const std::string& from, const std::string& to, std::vector<Job>& jobs) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return Fail("cannot read", from);
  if (::mkdir(to.c_str(), st.st_mode & 07777) != 0) return Fail("cannot make", to);
  DIR* d = ::opendir(from.c_str());
  if (!d) return Fail("cannot list", from);
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    const std::string f = from + "/" + e->d_name, t = to + "/" + e->d_name;
    struct stat s;
    if (::lstat(f.c_str(), &s) != 0) {
      Fail("cannot read", f);
      continue;
    }
    if (S_ISDIR(s.st_mode)) Walk(f, t, jobs);
    else if (S_ISREG(s.st_mode)) jobs.push_back({f, t, s.st_size, mode_t(s.st_mode & 07777)});
  }
  ::closedir(d);
}

void Copy(const Job& j) {
  const int in = ::open(j.from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("cannot open", j.from);
  const int out = ::open(j.to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, j.mode);
  if (out < 0) {
    ::close(in);
    return Fail("cannot create", j.to);
  }
  off_t left = j.size;
  while (left > 0) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) Fail("cannot copy to", j.to);
      break;  // the file got shorter meanwhile
    }
    left -= n;
  }
  ::close(in);
  if (::close(out) != 0) Fail("cannot write", j.to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: wm2cv-parallel-copy FROM TO [THREADS]\n");
    return 64;
  }
  const int threads = argc == 4 ? std::atoi(argv[3]) : 8;
  if (threads < 1) {
    std::fprintf(stderr, "wm2cv-parallel-copy: THREADS must be 1 or more\n");
    return 64;
  }
  std::vector<Job> jobs;
  Walk(argv[1], argv[2], jobs);
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.size > b.size; });
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) Copy(jobs[i]);
    });
  for (std::thread& t : pool) t.join();
  return g_failed ? 1 : 0;
}
