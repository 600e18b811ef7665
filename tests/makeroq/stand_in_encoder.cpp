// Stands in for the encoder in tests: records how it was started.
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  const std::string cwd = std::filesystem::current_path().string();
  std::FILE* out = std::fopen("encoder-started.txt.part", "wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "cwd=%s\n", cwd.c_str());
  for (int i = 1; i < argc; ++i) std::fprintf(out, "arg=%s\n", argv[i]);
  std::fclose(out);
  // Appended to, so a second start in the same directory is seen as well.
  std::FILE* log = std::fopen("encoder-started.log", "ab");
  if (log != nullptr) {
    std::fputs("started\n", log);
    std::fclose(log);
  }
  std::filesystem::rename("encoder-started.txt.part", "encoder-started.txt");
  return 0;
}
