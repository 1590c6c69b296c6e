// ostrel-bench-scan <file>: reads the file once and counts its lines and its
// words (runs of characters other than blank, tab, CR and LF), building
// nothing. bench/run times it beside the programs as the cost of looking at
// every byte of a configuration once in a plain C++ loop.
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: ostrel-bench-scan <file>\n", stderr);
        return 2;
    }
    FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> block(128 * 1024);
    unsigned long long lines = 0, words = 0;
    unsigned inWord = 0;
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = block[i];
            const unsigned separator = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            lines += c == '\n';
            words += !separator & !inWord;
            inWord = !separator;
        }
    }
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%llu lines, %llu words\n", lines, words);
    return 0;
}
