// A library that stands for one a download put beside the program: it lies
// in the test program's own folder and must not be loaded by name once the
// library search is narrowed.
extern "C" __declspec(dllexport) int zq_planted() { return 42; }
