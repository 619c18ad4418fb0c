/*
 * Loads a compiled gettext catalogue into one owned byte string and indexes it by message id. The
 * index is a hash map whose keys and values point into those bytes. Load reads the file and hands
 * the bytes to Parse, which checks the header and every string's bounds before building the index;
 * Find then looks ids up. The bytes must stay where they are while the index is in use.
 */
#include "platform/message_catalogue.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace tb {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
// 64 MiB: a larger file is read no further and treated as no catalogue.
constexpr std::size_t kMaxCatalogueBytes = 64u << 20;

}  // namespace

bool MessageCatalogue::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Parse of no bytes clears the entries and returns false, just as for a malformed file.
    if (!in) return Parse({});
    std::string bytes;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxCatalogueBytes) return Parse({});
    }
    return Parse(std::move(bytes));
}

bool MessageCatalogue::Parse(std::string bytes) {
    entries_.clear();
    bytes_ = std::move(bytes);
    const std::size_t size = bytes_.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
    // The header is five 32-bit words: magic, revision, string count, and the offsets of the
    // original and translation tables.
    if (size < 20) return false;
    // The writer's byte order: the magic number tells which.
    auto little = [&](std::size_t at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
               std::uint32_t(data[at + 3]) << 24;
    };
    auto big = [&](std::size_t at) {
        return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
               std::uint32_t(data[at + 2]) << 8 | std::uint32_t(data[at + 3]);
    };
    const bool isLittle = little(0) == kMagic;
    if (!isLittle && big(0) != kMagic) return false;
    auto word = [&](std::size_t at) { return isLittle ? little(at) : big(at); };
    // The major revision is in the upper 16 bits; only 0 and 1 are accepted.
    if ((word(4) >> 16) > 1) return false;  // a major revision this reader does not know
    const std::size_t count = word(8), originals = word(12), translations = word(16);
    // Each table holds count entries of 8 bytes. count > size / 16 is tested first so that count *
    // 8 cannot overflow, and each table must fit between its offset and the end of the bytes.
    if (count > size / 16 || originals > size || translations > size || size - originals < count * 8 ||
        size - translations < count * 8)
        return false;
    // A string is (length, offset) and must end with a NUL inside the file.
    auto text = [&](std::size_t table, std::size_t i, std::string_view& out) {
        const std::size_t length = word(table + 8 * i), offset = word(table + 8 * i + 4);
        // length < size - offset keeps the NUL at offset + length inside the bytes, so a
        // translation can be handed out as a C string.
        if (offset > size || length >= size - offset || data[offset + length] != 0) return false;
        out = std::string_view(bytes_.data() + offset, length);
        return true;
    };
    // Built aside and moved in only if every entry passes, so a failed parse leaves entries_
    // empty. emplace keeps the first of duplicate ids.
    std::unordered_map<std::string_view, const char*> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view original, translation;
        if (!text(originals, i, original) || !text(translations, i, translation)) return false;
        // Plural forms keep the singular first, up to a NUL.
        original = original.substr(0, original.find('\0'));
        if (original.empty() || translation.empty()) continue;  // the header, or not translated
        entries.emplace(original, translation.data());
    }
    entries_ = std::move(entries);
    return true;
}

const char* MessageCatalogue::Find(std::string_view msgid) const {
    const auto it = entries_.find(msgid);
    return it == entries_.end() ? nullptr : it->second;
}

}  // namespace tb
