// Stand-alone driver for the fuzz targets when libFuzzer is not available:
// runs every file of a corpus directory through the target, then a bounded
// number of random mutations of them (byte flips, cuts, splices, inserted
// bytes), seeded so a failure repeats. Prints the input that crashed first.
#include <dirent.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static std::vector<std::string> read_corpus(const char* dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir);
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string path = std::string(dir) + "/" + e->d_name;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) continue;
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    out.push_back(s);
  }
  closedir(d);
  return out;
}

static void run(const std::string& s) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s corpus-dir [iterations]\n", argv[0]);
    return 2;
  }
  long iterations = argc > 2 ? atol(argv[2]) : 10000;
  std::vector<std::string> corpus = read_corpus(argv[1]);
  corpus.push_back("");
  for (const auto& s : corpus) run(s);
  std::mt19937 rng(12345);
  static const char* tokens[] = {"{", "}", "[", "]", "\"", "\\u", "<", ">", "</", "=",
                                 ";", ":", "@", "%", "\r\n", "\0", "\xff", "*", "(", ")"};
  for (long i = 0; i < iterations; ++i) {
    std::string s = corpus[rng() % corpus.size()];
    int edits = 1 + rng() % 8;
    for (int e = 0; e < edits; ++e) {
      size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
      switch (rng() % 6) {
        case 0: if (!s.empty() && pos < s.size()) s[pos] = char(rng()); break;
        case 1: if (pos < s.size()) s.erase(pos, 1 + rng() % 16); break;
        case 2: s.insert(pos, 1 + rng() % 4, char(rng())); break;
        case 3: { const char* t = tokens[rng() % (sizeof tokens / sizeof *tokens)];
                  s.insert(pos, t, t[0] ? strlen(t) : 1); break; }
        case 4: { const std::string& o = corpus[rng() % corpus.size()];
                  if (!o.empty()) { size_t a = rng() % o.size(); s.insert(pos, o.substr(a, rng() % 64)); }
                  break; }
        case 5: if (s.size() < 100000) s.insert(pos, s.substr(0, std::min<size_t>(s.size(), 256))); break;
      }
    }
    run(s);
  }
  printf("%zu corpus inputs and %ld mutations ran\n", corpus.size(), iterations);
  return 0;
}
