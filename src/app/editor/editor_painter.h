// Paints the track editor's draw list and information box with QPainter.
#pragma once

#include <QColor>
#include <QPainter>

#include "editor/draw_list.h"

namespace tb {

// 0x00BBGGRR as a QColor.
QColor EditorColor(std::int32_t bgr);
void PaintEditorDrawList(QPainter& painter, const EditorDrawList& list);
void PaintInfoBox(QPainter& painter, const InfoBox& box);

}  // namespace tb
