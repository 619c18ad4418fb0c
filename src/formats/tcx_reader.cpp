#include "formats/tcx_reader.h"

#include <cstring>

#include "formats/format_common.h"
#include "formats/read_transaction.h"
#include "formats/xml_stream.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "platform/ui.h"
#include "storage/plausible_values.h"

namespace tb {

namespace {

class TcxHandler : public XmlStreamHandler {
  public:
    TcxHandler(TourDocument& document, int keepMask, UserInterface* progress)
        : doc_(document), progress_(progress), tx_(document, keepMask) {}

    XmlAction OnStart(int depth, const char* name, const char**) override {
        static const char* const kPath[] = {"TrainingCenterDatabase", "Activities", "Activity", "Lap",
                                            "Track"};
        if (depth == 0) {
            if (std::strcmp(name, kPath[0]) != 0) throw FileIoError(kMessageNotTcx);
            Begin();
            return XmlAction::Descend;
        }
        if (depth <= 4) {
            if (std::strcmp(name, kPath[depth]) != 0) return XmlAction::Skip;
            if (depth == 4) StartTrack();
            return XmlAction::Descend;
        }
        if (depth == 5 && !std::strcmp(name, "Trackpoint")) return XmlAction::Collect;
        return XmlAction::Skip;
    }

    void OnCollected(int, XmlNode point) override {
        bool hasTime = false, hasLatitude = false, hasLongitude = false, hasAltitude = false;
        TTrackPoint p(0.0, 0.0, 0.0, 0.0);
        try {
            for (XmlNode c : point.children()) {
                const std::string& n = c.name();
                if (n == "Time") {
                    p.Time = ParseGpxTime(c.text(), doc_.DocumentProperty.TimeZone);
                    hasTime = true;
                }
                if (n == "Position") {
                    for (XmlNode v : c.children()) {
                        if (v.name() == "LatitudeDegrees") {
                            p.Latitude = ParseDecimal(v.text());
                            hasLatitude = true;
                        }
                        if (v.name() == "LongitudeDegrees") {
                            p.Longitude = ParseDecimal(v.text());
                            hasLongitude = true;
                        }
                    }
                }
                if (n == "AltitudeMeters") {
                    p.Height = ParseDecimal(c.text());
                    hasAltitude = true;
                }
                if (n == "HeartRateBpm")
                    for (XmlNode v : c.children())
                        if (v.name() == "Value") p.HeartRate = ParseInteger16(v.text());
                if (n == "Cadence") p.Cadence = ParseInteger16(c.text());
            }
        } catch (const ConversionError&) {
            return;  // this point only
        }
        if (hasTime && hasLatitude && hasLongitude && hasAltitude &&
            IsPlausiblePoint(p.Latitude, p.Longitude, p.Height)) {
            track_->Add(p);
        }
    }

    void OnEnd(int depth, const char*) override {
        if (depth == 4 && track_) FinishTrack();
    }

    void OnProgress(long long consumed, long long total) override {
        if (!progress_ || !tx_.Begun()) return;
        progress_->SetProgressPosition(total > 0 ? static_cast<int>(consumed * 100 / total) : 100);
        progress_->ProcessEvents();
    }

    void Commit() {
        if (!tx_.Begun()) return;
        if (track_) FinishTrack();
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

    void StartTrack() {
        track_ = &doc_.Tracks.Add(doc_.NewTrack());
        track_->Name = "Track #" + std::to_string(tx_.TrackCount());
    }

    void FinishTrack() {
        TTrack* track = track_;
        track_ = nullptr;
        doc_.ComputeStatistics(*track);
        if (track->Empty()) doc_.Tracks.Delete(doc_.Tracks.Count() - 1);
    }

    TourDocument& doc_;
    UserInterface* progress_;
    ReadTransaction tx_;
    TTrack* track_ = nullptr;
};

}  // namespace

void ReadTcxFile(TourDocument& document, const std::string& fileName, int keepMask, UserInterface* progress) {
    RequireRegularFile(fileName, kMessageFileNotFound, kMessageCannotOpen);
    TcxHandler handler(document, keepMask, progress);
    ParseXmlFileInto(fileName, handler);
}

}  // namespace tb
