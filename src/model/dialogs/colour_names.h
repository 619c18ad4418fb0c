// The colours the colour boxes of the property dialogs offer, with their
// names: the sixteen standard colours, then the four extended ones. Values
// are colour values 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include "platform/i18n.h"

namespace tb {

struct NamedColour {
    std::int32_t Value;
    const char* Name;
};

std::span<const NamedColour> StandardColours();
std::span<const NamedColour> ExtendedColours();
// The caption of the colour box's first item, which picks any other colour.
inline constexpr const char* kCustomColourName = TrNoop("カスタム...");

// The index of a colour among the standard and extended colours (standard
// first), or none for a colour the box shows as its custom item.
std::optional<int> NamedColourIndex(std::int32_t value);

}  // namespace tb
