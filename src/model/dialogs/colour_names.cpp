/*
 * Holds the fixed tables of named colours that the colour boxes offer, and finds a value's
 * position in them with the standard list searched first.
 */
#include "model/dialogs/colour_names.h"

#include <array>
#include "platform/i18n.h"

namespace tb {
namespace {

constexpr std::array<NamedColour, 16> kStandard{{
    {0x000000, TrNoop("黒")},
    {0x000080, TrNoop("栗色")},
    {0x008000, TrNoop("緑")},
    {0x008080, TrNoop("オリーブ")},
    {0x800000, TrNoop("濃紺")},
    {0x800080, TrNoop("紫")},
    {0x808000, TrNoop("青緑")},
    {0x808080, TrNoop("灰色")},
    {0xC0C0C0, TrNoop("銀色")},
    {0x0000FF, TrNoop("赤")},
    {0x00FF00, TrNoop("ライム")},
    {0x00FFFF, TrNoop("黄")},
    {0xFF0000, TrNoop("青")},
    {0xFF00FF, TrNoop("赤紫")},
    {0xFFFF00, TrNoop("水色")},
    {0xFFFFFF, TrNoop("白")},
}};

constexpr std::array<NamedColour, 4> kExtended{{
    {0xC0DCC0, TrNoop("マネーグリーン")},
    {0xF0CAA6, TrNoop("スカイブルー")},
    {0xF0FBFF, TrNoop("クリーム")},
    {0xA4A0A0, TrNoop("ミディアムグレー")},
}};

}  // namespace

std::span<const NamedColour> StandardColours() {
    return kStandard;
}

std::span<const NamedColour> ExtendedColours() {
    return kExtended;
}

std::optional<int> NamedColourIndex(std::int32_t value) {
    // The index runs on across both lists: a standard colour gives 0 to 15 and an extended one 16
    // to 19, so 0xC0DCC0 gives 16. The first match is returned.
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
