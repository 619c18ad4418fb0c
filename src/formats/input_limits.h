// Bounds on what one input file may ask of the readers. Real GPS and map
// files stay far below each of them; they exist so that a file built to
// exhaust the stack, memory or time ends quickly with an error instead.
#pragma once

#include <cstddef>

namespace tb {

// XML (GPX, TCX, KML and the tour files): elements inside each other.
inline constexpr int kMaxXmlDepth = 1000;
// XML: elements gathered for one item (a waypoint, a track point...).
inline constexpr int kMaxXmlItemElements = 100000;
// XML: attributes of one element. A GPX root carries a dozen namespace
// declarations; every other element a few attributes.
inline constexpr int kMaxXmlAttributes = 1000;

// JSON (GeoJSON): arrays and objects inside each other. Coordinates nest four
// deep at most; properties rarely more than a few. Values are copied and
// written out recursively, so this also bounds the stack those take.
inline constexpr int kMaxJsonDepth = 1000;

}  // namespace tb
