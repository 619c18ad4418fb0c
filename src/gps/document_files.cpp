/*
 * Binds the transfers' file reads and writes to one TourDocument. Downloads go through Read, which
 * picks the FIT or GPX reader by extension and turns the readers' exceptions into a status with a
 * message. Uploads go through Write, which uses the UploadLists given to SetUpload.
 * CheckedUploadLists builds those lists from the document's ticked items, as pointers and
 * references into the document.
 */
#include "gps/document_files.h"

#include "formats/fit_reader.h"
#include "formats/format_common.h"
#include "formats/xml_stream.h"
#include "platform/ui.h"

namespace tb {

// A kind gets a list only when its bit is in dataMask, even if nothing of that kind is ticked;
// UploadKinds and FilledUploadKinds tell those two cases apart.
UploadLists CheckedUploadLists(TourDocument& document, int dataMask) {
    UploadLists lists;
    if (dataMask & kDataWaypoints) {
        lists.waypoints = std::make_unique<TWaypointList>(false);
        for (TWaypoint& w : document.Waypoints)
            if (w.Checked) lists.waypoints->AddReference(w);
    }
    if (dataMask & kDataRoutes) {
        lists.routes = std::make_unique<RouteSelection>();
        for (int i = 0; i < document.Routes.Count(); ++i)
            if (document.Routes[i].Checked) lists.routes->push_back(&document.Routes[i]);
    }
    if (dataMask & kDataTracks) {
        lists.tracks = std::make_unique<TrackSelection>();
        for (std::size_t i = 0; i < document.Tracks.Count(); ++i)
            if (document.Tracks[i].Checked) lists.tracks->push_back(&document.Tracks[i]);
    }
    return lists;
}

GpxReadResult DocumentTransferFiles::Read(const std::string& path, int keepMask, int kindMask) {
    GpxReadOptions options;
    options.keepMask = keepMask;
    options.kindMask = kindMask;
    options.progress = nullptr;
    options.createThumbnail = createThumbnail_;
    try {
        // The FIT reader takes only the two masks; the progress and thumbnail options apply to GPX
        // alone.
        if (LowerExtension(path) == ".fit") {
            FitReadOptions fit;
            fit.keepMask = keepMask;
            fit.kindMask = kindMask;
            ReadFitFile(document_, path, fit);
            return {};
        }
        ReadGpxFile(document_, path, options);
        return {};
    } catch (const XmlParseError& e) {
        return {GpxReadStatus::SyntaxError, e.what()};
    } catch (const FileIoError& e) {
        return {GpxReadStatus::InputOutputError, e.what()};
    } catch (const std::exception& e) {
        return {GpxReadStatus::OtherError, e.what()};
    }
}

// A kind counts here when its list exists, even if the list is empty; with no lists set the result
// is 0.
int DocumentTransferFiles::UploadKinds() const {
    if (!upload_) return 0;
    return (upload_->waypoints ? kDataWaypoints : 0) | (upload_->routes ? kDataRoutes : 0) |
           (upload_->tracks ? kDataTracks : 0);
}

// Only lists with at least one item count. For example, waypoints chosen with two ticked and
// routes chosen with none ticked gives kDataWaypoints alone.
int DocumentTransferFiles::FilledUploadKinds() const {
    if (!upload_) return 0;
    return (upload_->waypoints && !upload_->waypoints->Empty() ? kDataWaypoints : 0) |
           (upload_->routes && !upload_->routes->empty() ? kDataRoutes : 0) |
           (upload_->tracks && !upload_->tracks->empty() ? kDataTracks : 0);
}

// Without lists from SetUpload nothing is written and the result is false. Kinds outside kindMask,
// or kinds whose list was never built, are passed on as null.
bool DocumentTransferFiles::Write(const std::string& path, DeviceGpxMode mode, int kindMask, bool reduce) {
    if (!upload_) return false;
    // DeviceFile is the starting value, so any mode not named below writes as a device file.
    GpxWriteMode gpxMode = GpxWriteMode::gmDeviceFile;
    if (mode == DeviceGpxMode::ActiveLog) gpxMode = GpxWriteMode::gmActiveLog;
    if (mode == DeviceGpxMode::DeviceKind) gpxMode = GpxWriteMode::gmDeviceKind;
    const TWaypointList* waypoints = (kindMask & kDataWaypoints) ? upload_->waypoints.get() : nullptr;
    const RouteSelection* routes = (kindMask & kDataRoutes) ? upload_->routes.get() : nullptr;
    const TrackSelection* tracks = (kindMask & kDataTracks) ? upload_->tracks.get() : nullptr;
    try {
        return WriteGpxFile(document_, path, waypoints, ui_, false, reduce, gpxMode, tracks, routes);
    } catch (const std::exception& e) {
        // The caller reports the missing file; say why it is missing.
        ui_.ShowErrorBox(e.what());
        return false;
    }
}

}  // namespace tb
