// Training Center XML: every Track of every Lap of every Activity becomes a track.
#pragma once

#include <string>

namespace tb {

class TourDocument;
class UserInterface;

inline constexpr const char* kMessageNotTcx = "TCX形式ではありません。";

// keepMask as for GPX (lists whose bit is clear are emptied). progress may be
// null. Raises FileIoError (missing file, wrong root) and XmlParseError, both
// with the document unchanged; a value that does not parse drops its point.
void ReadTcxFile(TourDocument& document, const std::string& fileName, int keepMask, UserInterface* progress);

}  // namespace tb
