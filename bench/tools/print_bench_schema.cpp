// Writes the JSON benchmark's schema to the file named by its argument, so
// that the build can generate its C++ with quarvelc for json_bench's runtime
// builder and verifier jobs.

#include <cstdio>

#include "../json_bench_data.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  FILE *f = fopen(argv[1], "w");
  if (!f) return 1;
  bool ok = fputs(quarvel_bench::BenchSchema(), f) >= 0;
  return fclose(f) == 0 && ok ? 0 : 1;
}
