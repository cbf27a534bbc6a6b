// The test programs' entry point on Windows. Servers that tests start serve on detached threads
// until the process ends; ending without static destructors keeps those threads from meeting
// destroyed objects while the process is torn down (seen as sporadic crashes at exit under Wine).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  // Unbuffered, so that a test that brings the process down still leaves what it printed.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(rc);
}
