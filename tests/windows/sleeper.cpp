// A program that ends after the number of milliseconds given, for tests that
// wait for a program.

#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  Sleep(argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 1000);
  return 0;
}
