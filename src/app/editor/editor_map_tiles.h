// The track editor draws the map under the track: tiles from the offline map
// and the disk cache only (drawing never waits for a network).
#pragma once

namespace tb::app {

// Makes the editor's canvases paint the map (EditorMapBackground).
void InstallEditorMapTiles();
// Forgets the decoded tiles (another offline map was chosen).
void OfflineMapChanged();

}  // namespace tb::app
