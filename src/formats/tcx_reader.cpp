/*
 * Streams a TCX file through an XML handler that descends only along the element paths holding
 * points, collects Trackpoint, CoursePoint and course Name elements, and appends the tracks and
 * waypoints they yield to the document under a ReadTransaction. A Track element opens a document
 * track in StartTrack, and its matching end element closes it in FinishTrack, which back-fills
 * leading heights, computes statistics and drops a track with no points. Commit keeps the read
 * only if some track or course point was added; otherwise it rolls back and raises. ReadTcxFile
 * checks the file and feeds it to the XML parser.
 */
#include "formats/tcx_reader.h"

#include <cstring>

#include "formats/format_common.h"
#include "formats/gpx.h"
#include "formats/near_waypoints.h"
#include "formats/read_transaction.h"
#include "formats/xml_stream.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "platform/ui.h"
#include "storage/plausible_values.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// Activities/Activity/Lap/Track and Courses/Course/Track hold the points;
// a course's CoursePoints become waypoints.
class TcxHandler : public XmlStreamHandler {
  public:
    TcxHandler(TourDocument& document, int keepMask, UserInterface* progress)
        : doc_(document), progress_(progress), keepMask_(keepMask), tx_(document, keepMask) {}

    XmlAction OnStart(int depth, const char* name, const char**) override {
        static const char* const kActivityPath[] = {
            "TrainingCenterDatabase", "Activities", "Activity", "Lap", "Track", "Trackpoint"};
        // A wrong root raises the not-TCX message before Begin, so the document is never touched.
        if (depth == 0) {
            if (std::strcmp(name, kActivityPath[0]) != 0) throw FileIoError(Tr(kMessageNotTcx));
            Begin();
            return XmlAction::Descend;
        }
        if (depth == 1) {
            // courses_ chooses which of the two branches below handles all deeper elements.
            courses_ = !std::strcmp(name, "Courses");
            return courses_ || !std::strcmp(name, "Activities") ? XmlAction::Descend : XmlAction::Skip;
        }
        if (courses_) {
            if (depth == 2) {
                if (std::strcmp(name, "Course") != 0) return XmlAction::Skip;
                // Cleared for each course, so a course with no Name gets the numbered track name.
                courseName_.clear();
                return XmlAction::Descend;
            }
            if (depth == 3) {
                if (!std::strcmp(name, "Name") || !std::strcmp(name, "CoursePoint"))
                    return XmlAction::Collect;
                // StartTrack uses courseName_ as it stands, so a Name only takes effect if it
                // comes before the Track.
                if (std::strcmp(name, "Track") != 0) return XmlAction::Skip;
                StartTrack(depth);
                return XmlAction::Descend;
            }
            return depth == 4 && !std::strcmp(name, "Trackpoint") ? XmlAction::Collect : XmlAction::Skip;
        }
        // Each depth must match its entry in kActivityPath; depths past 5 index entry 0 but are
        // skipped anyway. Example: "Lap" at depth 3 descends, while any other element at depth 3
        // is skipped with its subtree.
        if (std::strcmp(name, kActivityPath[depth <= 5 ? depth : 0]) != 0 || depth > 5)
            return XmlAction::Skip;
        if (depth == 5) return XmlAction::Collect;
        // The Track at depth 4 opens a track, and its Trackpoints at depth 5 are collected.
        if (depth == 4) StartTrack(depth);
        return XmlAction::Descend;
    }

    void OnCollected(int, XmlNode node) override {
        const std::string& name = node.name();
        if (name == "Trackpoint") {
            if (track_) ReadTrackpoint(node);
        } else if (name == "Name") {
            courseName_ = node.text();
        } else if (name == "CoursePoint") {
            ReadCoursePoint(node);
        }
    }

    void OnEnd(int depth, const char*) override {
        // Only the end element at the depth where the track opened closes it, so inner end
        // elements leave it open.
        if (track_ && depth == trackDepth_) FinishTrack();
    }

    void OnProgress(long long consumed, long long total) override {
        if (!progress_ || !tx_.Begun()) return;
        // Example: 250 of 1000 bytes consumed shows 25; an unknown or zero total shows 100.
        progress_->SetProgressPosition(total > 0 ? static_cast<int>(consumed * 100 / total) : 100);
        progress_->ProcessEvents();
    }

    // Raises FileIoError(kMessageTcxEmpty), with the tour as it was, when
    // the file held no point and no course point.
    void Commit() {
        if (!tx_.Begun()) return;
        // A track still open when the read ends is finished here, so its points count.
        if (track_) FinishTrack();
        // Tracks dropped as empty in FinishTrack do not count toward added_.
        if (added_ == 0) {
            Rollback();
            throw FileIoError(Tr(kMessageTcxEmpty));
        }
        tx_.Commit();
        if (progress_) progress_->FinishProgress();
    }
    void Rollback() {
        if (!tx_.Begun()) return;
        tx_.Rollback();
        if (progress_) progress_->FinishProgress();
    }

  private:
    void Begin() {
        tx_.Begin();
        if (progress_) {
            progress_->SetProgressRange(0, 100);
            progress_->SetProgressPosition(0);
        }
    }

    // Time, position, altitude, heart rate and cadence of a Trackpoint or CoursePoint.
    struct Values {
        TTrackPoint point{0.0, 0.0, 0.0, 0.0};
        bool hasTime = false, hasLatitude = false, hasLongitude = false, hasAltitude = false;
        std::string name, notes;
    };

    // False when a value does not parse.
    bool ReadValues(XmlNode node, Values& v) {
        // Any ConversionError rejects the whole point, even if other values already parsed.
        try {
            for (XmlNode c : node.children()) {
                const std::string& n = c.name();
                if (n == "Time") {
                    // The time is read in the document's time zone.
                    v.point.Time = ParseGpxTime(c.text(), doc_.DocumentProperty.TimeZone);
                    v.hasTime = true;
                }
                if (n == "Position") {
                    for (XmlNode p : c.children()) {
                        if (p.name() == "LatitudeDegrees") {
                            v.point.Latitude = ParseDecimal(p.text());
                            v.hasLatitude = true;
                        }
                        if (p.name() == "LongitudeDegrees") {
                            v.point.Longitude = ParseDecimal(p.text());
                            v.hasLongitude = true;
                        }
                    }
                }
                if (n == "AltitudeMeters") {
                    v.point.Height = ParseDecimal(c.text());
                    v.hasAltitude = true;
                }
                if (n == "HeartRateBpm")
                    for (XmlNode h : c.children())
                        if (h.name() == "Value") v.point.HeartRate = ParseInteger16(h.text());
                if (n == "Cadence") v.point.Cadence = ParseInteger16(c.text());
                if (n == "Name") v.name = c.text();
                if (n == "Notes") v.notes = c.text();
            }
        } catch (const ConversionError&) {
            return false;
        }
        return true;
    }

    // A point without AltitudeMeters takes the height of the point before it
    // (leading ones the first height of the track, see FinishTrack).
    void ReadTrackpoint(XmlNode node) {
        Values v;
        // A track point needs a time and both coordinates; a point with an implausible position or
        // height is dropped.
        if (!ReadValues(node, v) || !v.hasTime || !v.hasLatitude || !v.hasLongitude) return;
        if (!IsPlausiblePosition(v.point.Latitude, v.point.Longitude)) return;
        if (v.hasAltitude) {
            if (!IsPlausibleHeight(v.point.Height)) return;
            lastHeight_ = v.point.Height;
            heightKnown_ = true;
        } else {
            // Example: altitudes 100, none, 110 give heights 100, 100, 110.
            v.point.Height = heightKnown_ ? lastHeight_ : 0.0;
        }
        track_->Add(v.point);
        // Example: two points without altitude and then one at 120 leave leadingWithoutHeight_ at
        // 2; FinishTrack sets both of those points to 120.
        if (!heightKnown_) ++leadingWithoutHeight_;
    }

    void ReadCoursePoint(XmlNode node) {
        Values v;
        if (!ReadValues(node, v) || !v.hasLatitude || !v.hasLongitude) return;
        auto w = std::make_unique<TWaypoint>();
        w->Latitude = v.point.Latitude;
        w->Longitude = v.point.Longitude;
        w->Height = v.hasAltitude ? v.point.Height : 0.0;
        // A course point without a Time gets the current time in the document's zone.
        w->Time = v.hasTime ? v.point.Time : NowInZone(doc_.DocumentProperty.TimeZone);
        w->Name = v.name;
        w->Description = NormalizeLineBreaks(v.notes);
        if (!IsPlausiblePoint(w->Latitude, w->Longitude, w->Height)) return;
        // When existing waypoints are kept, a course point near one already present is skipped.
        // The index is built on the first course point and then grows with each new waypoint, so
        // near duplicates within the file are skipped too.
        if (keepMask_ & kKeepWaypoints) {
            if (!nearBuilt_) {
                near_.AddAll(doc_.Waypoints);
                nearBuilt_ = true;
            }
            if (near_.HasNear(*w)) return;
        }
        TWaypoint& added = doc_.Waypoints.Add(std::move(w));
        if (nearBuilt_) near_.Add(added);
        ++added_;
    }

    void StartTrack(int depth) {
        // Example: with 2 old tracks not kept, the first new track makes Count 3, so TrackCount is
        // 1 and the name is "Track #1".
        track_ = &doc_.Tracks.Add(doc_.NewTrack());
        trackDepth_ = depth;
        track_->Name =
            courses_ && !courseName_.empty() ? courseName_ : "Track #" + std::to_string(tx_.TrackCount());
        heightKnown_ = false;
        lastHeight_ = 0.0;
        leadingWithoutHeight_ = 0;
    }

    void FinishTrack() {
        TTrack* track = track_;
        track_ = nullptr;
        // Leading points take the first known height; when no point had a height, they keep 0.
        if (heightKnown_ && leadingWithoutHeight_ < track->Points.size()) {
            const double first = track->Points[leadingWithoutHeight_].Height;
            for (size_t i = 0; i < leadingWithoutHeight_; ++i)
                track->Points[i].Height = first;
        }
        doc_.ComputeStatistics(*track);
        // While a track is open nothing else is appended to Tracks, so the open track is the last
        // item.
        if (track->Empty())
            doc_.Tracks.Delete(doc_.Tracks.Count() - 1);
        else
            ++added_;
    }

    TourDocument& doc_;
    UserInterface* progress_;
    int keepMask_;
    ReadTransaction tx_;
    TTrack* track_ = nullptr;
    int trackDepth_ = 0;
    bool courses_ = false;
    std::string courseName_;
    bool heightKnown_ = false;
    double lastHeight_ = 0.0;
    size_t leadingWithoutHeight_ = 0;
    NearWaypointIndex near_;
    bool nearBuilt_ = false;
    int added_ = 0;  // tracks with points and waypoints
};

}  // namespace

void ReadTcxFile(TourDocument& document, const std::string& fileName, int keepMask, UserInterface* progress) {
    // Raises FileIoError with one of the two messages when the file is missing or cannot be
    // opened.
    RequireRegularFile(fileName, Tr(kMessageFileNotFound), Tr(kMessageCannotOpen));
    TcxHandler handler(document, keepMask, progress);
    ParseXmlFileInto(fileName, handler);
}

}  // namespace tb
