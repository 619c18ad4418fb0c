// Map and elevation tiles from a tile service, kept in a disk cache so that a
// second use needs no network. Only the host of the URL template is ever
// asked; a redirect to another host is refused. Every request names the
// program (User-Agent) and waits a bounded time for a bounded size.
#pragma once

#include <cstdint>
#include <string>

#include "tiles/tile_math.h"

namespace tb {

inline constexpr const char* kTileUserAgent = "TrailBook/2.84 (+offline tile cache)";

// $XDG_CACHE_HOME/trailbook (~/.cache/trailbook without it).
std::string TrailBookCacheFolder();

struct TileFetchOptions {
    std::string urlTemplate;  // http(s)://host/.../{z}/{x}/{y}.png
    std::string cacheFolder;  // tiles are kept under it; empty: no disk cache
    long connectTimeoutSeconds = 10;
    // A transfer that moves less than one byte a second for this long is given up.
    long stallTimeoutSeconds = 15;
    long totalTimeoutSeconds = 60;
    std::size_t maxTileBytes = 4u << 20;
    // How long a tile stays fresh when the answer names no lifetime; 0: for ever
    // (elevation data does not change between surveys).
    std::int64_t defaultLifetimeSeconds = 0;
    // After this many failed requests in a row the service is taken as out of
    // reach and only the cache answers for the rest of the run.
    int failuresBeforeOffline = 3;
};

enum class TileStatus {
    Ok,       // bytes hold the tile
    Missing,  // the service has no such tile (404 / 204)
    Failed,   // error holds why, in Japanese
};

struct TileResult {
    TileStatus status = TileStatus::Failed;
    std::string bytes;
    std::string error;
    bool fromCache = false;
};

class TileFetcher {
  public:
    explicit TileFetcher(TileFetchOptions options);
    TileFetcher(const TileFetcher&) = delete;
    TileFetcher& operator=(const TileFetcher&) = delete;

    // False (error set) when the template is no http(s) address with {z}, {x}, {y}.
    bool Valid(std::string* error = nullptr) const;
    TileResult Get(const TileKey& tile);
    // Only the cache: Missing when the tile is not there.
    TileResult GetCached(const TileKey& tile) const;

    // Requests sent over the network so far.
    int NetworkRequests() const { return requests_; }
    const TileFetchOptions& Options() const { return options_; }
    // Where a tile is kept in the cache (empty without a cache folder).
    std::string CachePath(const TileKey& tile) const;

  private:
    TileResult Download(const TileKey& tile);
    void Store(const TileKey& tile, const TileResult& result, std::int64_t lifetimeSeconds) const;

    TileFetchOptions options_;
    std::string scheme_, host_, port_;
    std::string cacheRoot_;
    int requests_ = 0;
    int failuresInARow_ = 0;
    bool offline_ = false;
    std::string offlineReason_;
};

// Splits an http(s) address into scheme, host and port (the scheme's default
// when none is given); false for anything else.
bool SplitHttpAddress(const std::string& url, std::string& scheme, std::string& host, std::string& port);

}  // namespace tb
