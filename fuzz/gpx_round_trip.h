// What a reader gave must write as GPX and read back: the program must never
// refuse its own file.
#pragma once

#include <cstdlib>
#include <exception>
#include <string>

#include "formats/gpx.h"
#include "fuzz_input.h"
#include "model/tour_commands.h"
#include "model/tour_document.h"
#include "platform/ui.h"

namespace tb::fuzz {

// Aborts when the GPX written from document does not read back with as many
// waypoints (and, with sameTracks, as many tracks).
inline void CheckGpxRoundTrip(TourDocument& document, bool sameTracks) {
    SilentUserInterface ui;
    TrackSelection tracks = CheckedTracks(document.Tracks);
    RouteSelection routes = CheckedRoutes(document.Routes);
    const std::string out = InputFile(".out.gpx");
    if (!WriteGpxFile(document, out, &document.Waypoints, ui, false, false, GpxWriteMode::gmExport, &tracks,
                      &routes))
        return;
    TourDocument again;
    try {
        ReadGpxFile(again, out, {});
    } catch (const std::exception&) {
        std::abort();
    }
    if (again.Waypoints.Count() != document.Waypoints.Count() ||
        (sameTracks && again.Tracks.Count() != document.Tracks.Count()))
        std::abort();
}

}  // namespace tb::fuzz
