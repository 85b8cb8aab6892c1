// pellarin-cp932-table OUT: writes the code page 932 decoding tables read
// off Qt's converter as C++ (data/cp932.h includes them), at build time.

#include "cp932converter.h"

#include <cstdio>

namespace {

// Writes values as an inline constexpr C array of the given type, twelve hex values to a line; an
// empty vector still gives one element holding 0, since C++ allows no array of size zero.
template <typename Values>
void writeArray(std::FILE *f, const char *type, const char *name, const Values &values)
{
    std::fprintf(f, "inline constexpr %s %s[%zu] = {", type, name, values.empty() ? size_t(1) : values.size());
    if (values.empty())
        std::fputs("0", f);
    for (size_t i = 0; i < values.size(); ++i)
        std::fprintf(f, "%s0x%x,", i % 12 ? "" : "\n    ", unsigned(values[i]));
    std::fputs("\n};\n", f);
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("Usage: pellarin-cp932-table OUT\n", stderr);
        return 2;
    }
    // Tables that could not be read come back with usable false and empty pairs; they are still
    // written, so cp932.h compiles and decodes through the converter instead.
    const Cp932Tables t = readCp932Tables();
    std::FILE *f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    std::fputs("// Made at build time by pellarin-cp932-table from Qt's converter.\n", f);
    std::fprintf(f, "inline constexpr bool Usable = %s;\n", t.usable ? "true" : "false");
    writeArray(f, "char16_t", "Single", t.single);
    writeArray(f, "std::uint8_t", "LeadRow", t.leadRow);
    // Pairs holds 256 entries per lead-byte row, so its size divided by 256 is the row count.
    std::fprintf(f, "inline constexpr std::size_t PairRows = %zu;\n", t.pairs.size() / 256);
    writeArray(f, "std::uint32_t", "Pairs", t.pairs);
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    return 0;
}
