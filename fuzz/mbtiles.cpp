// MBTiles files chosen as an offline map layer: SQLite itself, then the
// tables the reader asks.
#include "fuzz_input.h"
#include "tiles/mbtiles.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    const std::string path = fuzz::WriteInput(data, size, ".mbtiles");
    MbTilesReader reader;
    if (!reader.Open(path)) return 0;
    for (const TileKey& key : reader.Keys(64)) (void)reader.Get(key);
    (void)reader.Get({0, 0, 0});
    return 0;
}
