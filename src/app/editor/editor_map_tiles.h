// The track editor draws the map under the track: tiles from the offline map
// and the disk cache; what is missing is fetched in the background (drawing
// never waits for a network) and the canvases paint again as tiles arrive.
#pragma once

#include <string>
#include <vector>

namespace tb::app {

// Makes the editor's canvases paint the map (EditorMapBackground).
void InstallEditorMapTiles();
// The tile services of the editor's map, asked in this order.
std::vector<std::string> DefaultEditorTileTemplates();
// Other services (the first asked first); tiles failed before are asked again.
void SetEditorTileTemplates(std::vector<std::string> templates);
// Forgets the decoded tiles (another offline map was chosen).
void OfflineMapChanged();

}  // namespace tb::app
