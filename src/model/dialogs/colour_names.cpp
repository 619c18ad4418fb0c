#include "model/dialogs/colour_names.h"

#include <array>

namespace tb {
namespace {

constexpr std::array<NamedColour, 16> kStandard{{
    {0x000000, "黒"},
    {0x000080, "栗色"},
    {0x008000, "緑"},
    {0x008080, "オリーブ"},
    {0x800000, "濃紺"},
    {0x800080, "紫"},
    {0x808000, "青緑"},
    {0x808080, "灰色"},
    {0xC0C0C0, "銀色"},
    {0x0000FF, "赤"},
    {0x00FF00, "ライム"},
    {0x00FFFF, "黄"},
    {0xFF0000, "青"},
    {0xFF00FF, "赤紫"},
    {0xFFFF00, "水色"},
    {0xFFFFFF, "白"},
}};

constexpr std::array<NamedColour, 4> kExtended{{
    {0xC0DCC0, "マネーグリーン"},
    {0xF0CAA6, "スカイブルー"},
    {0xF0FBFF, "クリーム"},
    {0xA4A0A0, "ミディアムグレー"},
}};

}  // namespace

std::span<const NamedColour> StandardColours() {
    return kStandard;
}

std::span<const NamedColour> ExtendedColours() {
    return kExtended;
}

std::optional<int> NamedColourIndex(std::int32_t value) {
    int index = 0;
    for (auto list : {StandardColours(), ExtendedColours()}) {
        for (const NamedColour& colour : list) {
            if (colour.Value == value) return index;
            ++index;
        }
    }
    return std::nullopt;
}

}  // namespace tb
