// The table-driven code page 932 decoder on arbitrary bytes, against Qt's
// converter with the reader's adjustments (U+FFFD for malformed sequences,
// bytes below 0x80 as themselves).

#include "data/datafile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (decodeDataText(bytes) != decodeDataTextByConverter(bytes))
        std::abort();
    return 0;
}
