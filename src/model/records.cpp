/*
 * Copies the default name, style, thinning, privacy and text fields onto a track one by one. Every
 * other track member, such as its points, keeps its value.
 */
#include "model/records.h"

namespace tb {

void ApplyTrackProperty(TTrack& track, const TTrackProperty& property) {
    track.Name = property.Name;
    track.Color = property.Color;
    track.Width = property.Width;
    track.Opacity = property.Opacity;
    track.HiddenRadius = property.HiddenRadius;
    track.HideInitial = property.HideInitial;
    track.HideFinal = property.HideFinal;
    track.DoReduce = property.DoReduce;
    track.TargetPoints = property.TargetPoints;
    track.Keywords = property.Keywords;
    track.Description = property.Description;
    track.Url = property.Url;
    track.ImageSrc = property.ImageSrc;
}

}  // namespace tb
