// The PCX5, CSV, KML, KMZ and Shapefile rows of the file format table: the
// import and write functions that adapt the readers and writers to it.
#pragma once

#include <string>

#include "formats/import_dispatch.h"

namespace tb {

void ImportWptFile(FormatContext& context, const std::string& path);
void ImportRteFile(FormatContext& context, const std::string& path);
void ImportTrkFile(FormatContext& context, const std::string& path);
void ImportCsvTourFile(FormatContext& context, const std::string& path);

// Each writes the items of its kind; "出力すべきデータがありません。" when there are none.
bool WriteWptFile(FormatContext& context, const std::string& path, const ExportItems& items, bool reduce);
bool WriteRteFile(FormatContext& context, const std::string& path, const ExportItems& items, bool reduce);
bool WriteTrkFile(FormatContext& context, const std::string& path, const ExportItems& items, bool reduce);
// One kind per file: the tracks if there are any, else the routes, else the waypoints.
bool WriteCsvTourFile(FormatContext& context, const std::string& path, const ExportItems& items, bool reduce);
bool WriteKmlTourFile(FormatContext& context, const std::string& path, const ExportItems& items, bool reduce);
bool WriteKmzTourFile(FormatContext& context, const std::string& path, const ExportItems& items, bool reduce);
// Through the converter: PREFIX_wpt, PREFIX_rte and PREFIX_trk beside path.
bool WriteShapefileSet(FormatContext& context, const std::string& path, const ExportItems& items,
                       bool reduce);

}  // namespace tb
