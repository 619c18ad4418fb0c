/*
 * Reads and writes MBTiles files through SQLite. MbTilesReader opens a file read-only, checks that
 * the tiles table exists and loads the metadata. It then serves single tiles and lists keys,
 * converting between the XYZ rows used by callers and the TMS rows stored in the file.
 * TilesCovering lists the tiles of a box over a range of zooms and refuses lists that grow too
 * large. PrefetchToMbTiles fetches such a list through a TileFetcher into a fresh file, which is
 * written under a work name and renamed into place once it has been committed.
 */
#include "tiles/mbtiles.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// Finalizes its statement on scope exit. A statement that fails to prepare is left null, which
// callers check and which sqlite3_finalize accepts.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

// Copies by byte count rather than up to a terminator, and gives an empty string for NULL values.
std::string Text(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    const int n = sqlite3_column_bytes(stmt, column);
    return text && n > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n)) : std::string();
}

// At zoom 2 there are 4 rows, so y 0 is TMS row 3 and y 3 is row 0; the same formula converts in
// both directions.
int TmsRow(const TileKey& tile) { return (1 << tile.z) - 1 - tile.y; }

}  // namespace

MbTilesReader::~MbTilesReader() { sqlite3_close_v2(db_); }

bool MbTilesReader::Open(const std::string& path, std::string* error) {
    // Reopening drops the earlier file and metadata first, so a failed Open leaves the reader
    // closed and empty.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    metadata_.clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    };
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return fail(Tr("MBTilesファイルを開けません。"));
    // SQLite then refuses strings or blobs longer than kMaxMbTileBytes on this connection.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxMbTileBytes));
    {
        // LIMIT 0 reads nothing: preparing the statement only proves that the tiles table has
        // these columns.
        Statement tiles(db_, "SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles LIMIT 0");
        if (!tiles.stmt) return fail(Tr("MBTilesファイルではありません（tiles の表がありません）。"));
    }
    // The metadata table is optional, so without it the file opens with empty metadata. At most
    // 1000 rows are read, and a name that is repeated keeps its last value.
    Statement meta(db_, "SELECT name, value FROM metadata LIMIT 1000");
    if (meta.stmt) {
        int rc;
        while ((rc = sqlite3_step(meta.stmt)) == SQLITE_ROW) metadata_[Text(meta.stmt, 0)] = Text(meta.stmt, 1);
        // A step that ends in an error instead of SQLITE_DONE fails the whole Open.
        if (rc != SQLITE_DONE) return fail(Tr("MBTilesファイルが壊れています。"));
    }
    return true;
}

std::optional<std::string> MbTilesReader::Get(const TileKey& tile) const {
    // Also empty after a failed Open; zooms outside 0..kMaxTileZoom are never queried.
    if (!db_ || tile.z < 0 || tile.z > kMaxTileZoom) return std::nullopt;
    Statement get(db_, "SELECT tile_data FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3");
    if (!get.stmt) return std::nullopt;
    sqlite3_bind_int(get.stmt, 1, tile.z);
    sqlite3_bind_int(get.stmt, 2, tile.x);
    // The row is converted to TMS: z 1, y 0 asks for row 1.
    sqlite3_bind_int(get.stmt, 3, TmsRow(tile));
    if (sqlite3_step(get.stmt) != SQLITE_ROW) return std::nullopt;
    const void* blob = sqlite3_column_blob(get.stmt, 0);
    const int n = sqlite3_column_bytes(get.stmt, 0);
    // Empty blobs and blobs above the size cap count as absent.
    if (!blob || n <= 0 || static_cast<std::size_t>(n) > kMaxMbTileBytes) return std::nullopt;
    return std::string(static_cast<const char*>(blob), static_cast<std::size_t>(n));
}

std::vector<TileKey> MbTilesReader::Keys(std::size_t limit) const {
    std::vector<TileKey> keys;
    if (!db_) return keys;
    Statement all(db_, "SELECT zoom_level, tile_column, tile_row FROM tiles");
    if (!all.stmt) return keys;
    // limit counts accepted keys rather than rows read; rows whose zoom, column or row lies
    // outside the grid are skipped.
    while (keys.size() < limit && sqlite3_step(all.stmt) == SQLITE_ROW) {
        const sqlite3_int64 z = sqlite3_column_int64(all.stmt, 0);
        if (z < 0 || z > kMaxTileZoom) continue;
        TileKey key;
        key.z = static_cast<int>(z);
        const sqlite3_int64 x = sqlite3_column_int64(all.stmt, 1), row = sqlite3_column_int64(all.stmt, 2);
        // The grid width at this zoom, computed in 64 bits after the zoom has been checked.
        const sqlite3_int64 n = sqlite3_int64(1) << z;
        if (x < 0 || x >= n || row < 0 || row >= n) continue;
        key.x = static_cast<int>(x);
        key.y = static_cast<int>(n - 1 - row);
        keys.push_back(key);
    }
    return keys;
}

std::vector<TileKey> TilesCovering(double south, double west, double north, double east, int minZoom, int maxZoom,
                                   int margin) {
    std::vector<TileKey> tiles;
    // If minZoom ends up above maxZoom after clamping, the list is empty.
    minZoom = std::clamp(minZoom, 0, kMaxTileZoom);
    maxZoom = std::clamp(maxZoom, 0, kMaxTileZoom);
    for (int z = minZoom; z <= maxZoom; ++z) {
        // The north-west corner gives the smallest x and y and the south-east corner the largest,
        // since y grows southward.
        const TileKey nw = TileAt(north, west, z), se = TileAt(south, east, z);
        const int last = (1 << z) - 1;
        // The margin widens each side but is clamped to the grid, so it never wraps around the
        // world's edge.
        const int x0 = std::max(0, nw.x - margin), x1 = std::min(last, se.x + margin);
        const int y0 = std::max(0, nw.y - margin), y1 = std::min(last, se.y + margin);
        // Counted before they are listed: a wide area at a deep zoom is refused, not enumerated.
        if (double(x1 - x0 + 1) * double(y1 - y0 + 1) + double(tiles.size()) > double(kMaxPrefetchTiles)) {
            // Padded to one more than the limit so that callers see too many; the padding holds
            // default keys, not real tiles.
            tiles.resize(kMaxPrefetchTiles + 1);
            return tiles;
        }
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) tiles.push_back({z, x, y});
    }
    return tiles;
}

PrefetchResult PrefetchToMbTiles(TileFetcher& fetcher, const std::vector<TileKey>& tiles, const std::string& path,
                                 const std::map<std::string, std::string>& metadata, UserInterface& ui) {
    PrefetchResult result;
    // The padded list from TilesCovering is caught here.
    if (tiles.size() > kMaxPrefetchTiles) {
        ui.ShowErrorBox(Format(Tr("取得するタイルが多すぎます（上限 {1} 枚）。ズームの範囲を狭めてください。"),
                               {std::to_string(kMaxPrefetchTiles)}));
        return result;
    }
    std::string error;
    if (!fetcher.Valid(&error)) {
        ui.ShowErrorBox(error);
        return result;
    }
    // Written beside the target under another name, then renamed over it.
    const std::string work = path + ".part" + std::to_string(::getpid());
    std::filesystem::remove(work);
    sqlite3* db = nullptr;
    // sqlite3_close_v2 accepts a connection whose statements still exist and completes the close
    // once they are finalized, which is the case when fail runs inside the block below.
    auto close = [&] {
        sqlite3_close_v2(db);
        db = nullptr;
    };
    auto fail = [&](const std::string& why) {
        close();
        std::filesystem::remove(work);
        ui.ShowErrorBox(path + ": " + why);
        return result;
    };
    if (sqlite3_open_v2(work.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return fail(Tr("MBTilesファイルを作成できません。"));
    // With no journal and a single transaction up to the COMMIT below, a failure leaves only the
    // work file, which fail deletes.
    const char* schema =
        "PRAGMA journal_mode=OFF;"
        "CREATE TABLE metadata (name TEXT, value TEXT);"
        "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);"
        "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);"
        "BEGIN;";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(Tr("MBTilesファイルを作成できません。"));
    {
        Statement meta(db, "INSERT INTO metadata (name, value) VALUES (?1, ?2)");
        for (const auto& [name, value] : metadata) {
            // Reset before each use so that the one prepared insert can be stepped again.
            sqlite3_reset(meta.stmt);
            sqlite3_bind_text(meta.stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(meta.stmt, 2, value.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(meta.stmt) != SQLITE_DONE) return fail(Tr("MBTilesファイルに書き込めません。"));
        }
        // OR REPLACE together with the unique index makes a key listed twice keep its last tile.
        Statement put(db, "INSERT OR REPLACE INTO tiles (zoom_level, tile_column, tile_row, tile_data) VALUES (?1, ?2, ?3, ?4)");
        ui.SetProgressRange(0, static_cast<int>(tiles.size()));
        std::vector<std::string> problems;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            // Cancelling stops fetching but still commits and renames, so the tiles stored so far
            // are kept.
            if (ui.CancelRequested()) break;
            const TileResult tile = fetcher.Get(tiles[i]);
            ui.SetProgressPosition(static_cast<int>(i + 1));
            // Missing tiles get no row. Failed ones are counted, and at most five distinct
            // messages are kept.
            if (tile.status == TileStatus::Missing) {
                ++result.missing;
                continue;
            }
            if (tile.status == TileStatus::Failed) {
                ++result.failed;
                if (problems.size() < 5 && std::find(problems.begin(), problems.end(), tile.error) == problems.end())
                    problems.push_back(tile.error);
                continue;
            }
            sqlite3_reset(put.stmt);
            sqlite3_bind_int(put.stmt, 1, tiles[i].z);
            sqlite3_bind_int(put.stmt, 2, tiles[i].x);
            sqlite3_bind_int(put.stmt, 3, TmsRow(tiles[i]));
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because tile is destroyed at the end
            // of each iteration.
            sqlite3_bind_blob(put.stmt, 4, tile.bytes.data(), static_cast<int>(tile.bytes.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(put.stmt) != SQLITE_DONE) return fail(Tr("MBTilesファイルに書き込めません。"));
            ++result.stored;
        }
        ui.FinishProgress();
        if (!problems.empty()) {
            std::string text = Format(Tr("{1} 枚のタイルを取得できませんでした。取得できたタイルは保存しました。"),
                                      {std::to_string(result.failed)});
            for (const auto& p : problems) text += "\n" + p;
            ui.ShowWarningBox(text);
        }
    }
    if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(Tr("MBTilesファイルに書き込めません。"));
    close();
    std::error_code ec;
    // The rename replaces path only after the commit and the close, so path never holds a
    // half-written file.
    std::filesystem::rename(work, path, ec);
    if (ec) {
        std::filesystem::remove(work);
        ui.ShowErrorBox(Format(Tr("{1}: MBTilesファイルを保存できません（{2}）。"), {path, ec.message()}));
        return result;
    }
    // Only set here; every earlier return leaves written false, even when some tiles were stored.
    result.written = true;
    return result;
}

}  // namespace tb
