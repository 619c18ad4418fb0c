// Training Center XML: every Track of every Lap of every Activity, and of
// every Course, becomes a track; a course's CoursePoints become waypoints.
#pragma once

#include <string>
#include "platform/i18n.h"

namespace tb {

class TourDocument;
class UserInterface;

inline constexpr const char* kMessageNotTcx = TrNoop("TCX形式ではありません。");
inline constexpr const char* kMessageTcxEmpty = TrNoop("TCXファイルに読み込めるデータがありません。");

// keepMask as for GPX (lists whose bit is clear are emptied). progress may be
// null. Raises FileIoError (missing file, wrong root) and XmlParseError, both
// with the document unchanged; a value that does not parse drops its point.
// A point without AltitudeMeters takes the height of the point before it.
// A file that yields no point and no course point raises
// FileIoError(kMessageTcxEmpty) with the document unchanged.
void ReadTcxFile(TourDocument& document, const std::string& fileName, int keepMask, UserInterface* progress);

}  // namespace tb
