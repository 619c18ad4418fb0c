// Small builders and a scripted stand-in for the property dialog windows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/datetime.h"
#include "model/dialogs/property_dialogs.h"
#include "model/tour_document.h"

namespace tb::test {

inline std::unique_ptr<TWaypoint> MakeWaypoint(const std::string& name, double latitude = 35.0,
                                               double longitude = 136.0, TDateTime time = 0.0) {
    auto waypoint = std::make_unique<TWaypoint>();
    waypoint->Name = name;
    waypoint->Latitude = latitude;
    waypoint->Longitude = longitude;
    waypoint->Time = time;
    return waypoint;
}

inline std::unique_ptr<TWaypointList> MakeRoute(const std::string& name) {
    auto route = std::make_unique<TWaypointList>();
    route->Name = name;
    return route;
}

// Names of the list's items in order, joined by blanks.
inline std::string Names(const TWaypointList& list) {
    std::string names;
    for (const TWaypoint& w : list)
        names += (names.empty() ? "" : " ") + w.Name;
    return names;
}

inline TDateTime At(int hour, int minute, int second = 0) {
    return EncodeDateTime(2015, 1, 4, hour, minute, second, 0);
}

// A track with one point per minute from start, heading north ~100 m per minute.
inline std::unique_ptr<TTrack> MakeTrack(const std::string& name, TDateTime start, int points) {
    auto track = std::make_unique<TTrack>();
    track->Name = name;
    for (int i = 0; i < points; ++i) {
        track->Add(TTrackPoint(35.0 + i * 0.0009, 136.0, 100.0 + i, start + i / 1440.0));
    }
    return track;
}

// Answers each dialog with a handler; without one the dialog is cancelled.
class ScriptedDialogs : public PropertyDialogs {
  public:
    std::function<bool(TWaypoint&)> newWaypoint;
    std::function<bool(TWaypoint&, bool)> editWaypoint;
    std::function<bool(TWaypointList&, bool)> editRoute;
    std::function<bool(TTrack&, bool)> editTrack;
    int calls = 0;

    bool NewWaypoint(TWaypoint& w) override { return ++calls, newWaypoint && newWaypoint(w); }
    bool EditWaypoint(TWaypoint& w, bool group) override {
        return ++calls, editWaypoint && editWaypoint(w, group);
    }
    bool EditRoute(TWaypointList& r, bool group) override {
        return ++calls, editRoute && editRoute(r, group);
    }
    bool EditTrack(TTrack& t, bool group) override { return ++calls, editTrack && editTrack(t, group); }
};

}  // namespace tb::test
