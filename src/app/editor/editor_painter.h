// Paints the track editor's draw list and information box with QPainter.
#pragma once

#include <QColor>
#include <QObject>
#include <QPainter>
#include <functional>

#include "editor/draw_list.h"
#include "editor/editor_view.h"

namespace tb {

// 0x00BBGGRR as a QColor.
QColor EditorColor(std::int32_t bgr);
// background paints under the lines (after the white), when given.
void PaintEditorDrawList(QPainter& painter, const EditorDrawList& list,
                         const std::function<void(QPainter&)>& background = {});
// What the program paints under the track: the map around the view, or nothing.
using EditorMapPainter = std::function<void(QPainter&, const EditorProjection&, double viewScale, int width, int height)>;
EditorMapPainter& EditorMapBackground();
// Tells the canvases to paint again: more of the map has arrived.
class EditorMapEvents : public QObject {
    Q_OBJECT
  signals:
    void TilesArrived();
};
EditorMapEvents& EditorMapNotifier();
void PaintInfoBox(QPainter& painter, const InfoBox& box);

}  // namespace tb
