// What the release program is built from.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The program itself carries no fault injection: it is linked into the
// tests alone.
TEST(FaultyFileSystemBuild, TheProgramCarriesNone) {
  FILE* nm = ::popen("nm -C " WM2CV_BINARY " 2>/dev/null", "r");
  ASSERT_NE(nm, nullptr);
  std::string symbols;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, nm)) symbols.append(buf, n);
  if (::pclose(nm) != 0 || symbols.empty()) GTEST_SKIP() << "nm cannot list " WM2CV_BINARY;
  EXPECT_NE(symbols.find("wm::fs::File::Open"), std::string::npos);
  for (const char* name : {"FaultyFileSystem", "InjectFault", "InjectFileFault", "OperationCount"})
    EXPECT_EQ(symbols.find(name), std::string::npos) << name;
}

}  // namespace
