// Timing and folders for the index benchmarks.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// The best of several rounds of fn, in seconds: the least disturbed run.
template <class Fn>
double Best(int rounds, Fn&& fn) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const double t0 = Now();
    fn();
    best = std::min(best, Now() - t0);
  }
  return best;
}

// The best of rounds of a and of b, run in turns so that drift of the machine hits both alike.
template <class A, class B>
std::pair<double, double> BestInTurns(int rounds, A&& a, B&& b) {
  double bestA = 1e30, bestB = 1e30;
  for (int i = 0; i < rounds; ++i) {
    double t0 = Now();
    a();
    bestA = std::min(bestA, Now() - t0);
    t0 = Now();
    b();
    bestB = std::min(bestB, Now() - t0);
  }
  return {bestA, bestB};
}

inline std::string MakeTempFolder(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string path = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}

inline void RemoveFolder(const std::string& folder) {
  WIN32_FIND_DATAA e;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &e);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileA((folder + e.cFileName).c_str());
    } while (FindNextFileA(find, &e));
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace bench
