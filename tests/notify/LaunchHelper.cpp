// Stands in for the controller program when it is launched: writes its arguments, one a
// line, to "arguments.txt" in its current directory, and exits.
#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  std::FILE *file = std::fopen("arguments.part", "wb");
  if (!file)
    return 1;
  for (int i = 1; i < argc; ++i)
    std::fprintf(file, "%s\n", argv[i]);
  std::fclose(file);
  // Appears whole or not at all.
  std::remove("arguments.txt");
  return std::rename("arguments.part", "arguments.txt") == 0 ? 0 : 1;
}
