// wm2cv-sample DIR [--seed N] [--scale N]: writes a sample Wendmoor 2.7
// installation (DIR/wendmoor) and a freshly installed Corvanta 1.00
// (DIR/corvanta). The directory strings inside are relative to DIR, so the
// converter is run from DIR. --scale 0 (the default) is the small demo;
// from 1 on a large board whose messages grow by 10 000 per step (100, the
// largest the benchmark names, gives a million messages and 1.1 GB).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sample.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: wm2cv-sample DIR [--seed N] [--scale N]\n"
               "  --scale 0 is the small demo; 1 to %d a large board with N x %d messages\n",
               sample::kMaxDocumentedScale, sample::kMessagesPerScale);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  sample::Layout l;
  l.root = argv[1];
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
      l.seed = std::uint32_t(std::strtoul(argv[++i], nullptr, 10));
    else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
      l.scale = std::atoi(argv[++i]);
    else
      return Usage();
  }
  l.srcConfig = l.root + "/wendmoor";
  l.srcData = l.root + "/wendmoor/data";
  l.srcMsgs = l.root + "/wendmoor/msgs";
  l.tgtConfig = l.root + "/corvanta";
  l.tgtData = l.root + "/corvanta/data";
  l.tgtMsgs = l.root + "/corvanta/msgs";
  for (const std::string* d : {&l.srcData, &l.srcMsgs, &l.tgtData, &l.tgtMsgs}) sample::MakeDirs(*d);

  sample::WriteConfigFiles(l);
  sample::WriteStringTable(l);
  sample::WriteFileAreas(l);
  sample::WriteMessageAreas(l);
  sample::WriteUsers(l);
  return 0;
}
