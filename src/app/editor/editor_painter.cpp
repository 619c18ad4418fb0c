/*
 * Paints the editor's draw list from the bottom up: a white ground, then an optional background
 * callback wrapped in save/restore, then tracks, waypoint dots, scale-bar lines and the scale
 * label on a white patch. Two function-local singletons are kept here: the slot holding whatever
 * map painter is installed, and the notifier whose TilesArrived signal canvases connect to for
 * repaints. PaintInfoBox is drawn separately, after the list, so the box sits above everything
 * else.
 */
#include "app/editor/editor_painter.h"

#include <QFont>
#include <QPolygon>
#include "app/main/texts.h"

namespace tb {

QColor EditorColor(std::int32_t bgr) {
    // The low byte is red, so 0x00FF0000 gives blue 255 and 0x000000FF gives red 255.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

namespace {

void DrawRuns(QPainter& painter, const TrackPath& path) {
    QPolygon polygon;
    for (const auto& run : path.Runs) {
        // One polygon is reused for every run and resized to each run's point count, so a short
        // run never keeps points from a longer one.
        polygon.resize(static_cast<qsizetype>(run.size()));
        for (std::size_t i = 0; i < run.size(); ++i)
            polygon[static_cast<qsizetype>(i)] = QPoint(run[i].X, run[i].Y);
        painter.drawPolyline(polygon);
    }
}

}  // namespace

EditorMapPainter& EditorMapBackground() {
    static EditorMapPainter painter;
    return painter;
}

EditorMapEvents& EditorMapNotifier() {
    static EditorMapEvents events;
    return events;
}

void PaintEditorDrawList(QPainter& painter, const EditorDrawList& list, const std::function<void(QPainter&)>& background) {
    painter.fillRect(0, 0, list.Width, list.Height, Qt::white);
    if (background) {
        // The background may change opacity or render hints (the map painter sets opacity 0.55);
        // save/restore keeps those from reaching the tracks.
        painter.save();
        background(painter);
        painter.restore();
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    for (const TrackPath& path : list.Tracks) {
        // The 3-pixel black line goes down first so the 1-pixel coloured line drawn next lies on
        // top, giving a highlighted track a dark outline.
        if (path.Highlight) {
            painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            DrawRuns(painter, path);
        }
        painter.setPen(QPen(EditorColor(path.Color), 1, Qt::SolidLine));
        DrawRuns(painter, path);
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0, 255, 255));
    for (const EditorPixel& w : list.Waypoints)
        painter.drawEllipse(w.X - 3, w.Y - 3, 6, 6);
    painter.setBrush(Qt::NoBrush);
    for (const ScaleBarLine& line : list.ScaleBar) {
        painter.setPen(QPen(Qt::black, line.Width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(line.From.X, line.From.Y, line.To.X, line.To.Y);
    }
    const QString label = QString::fromStdString(list.ScaleLabel);
    const QRect text = painter.fontMetrics().boundingRect(label);
    // Centred horizontally on the label centre, with its top at the centre's Y: a 40-pixel label
    // at X 100 spans 80 to 120.
    const QRect at(list.ScaleLabelCentre.X - text.width() / 2, list.ScaleLabelCentre.Y, text.width(),
                   text.height());
    painter.fillRect(at, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(at, Qt::AlignCenter, label);
}

void PaintInfoBox(QPainter& painter, const InfoBox& box) {
    painter.fillRect(box.Pointer.X - 1, box.Pointer.Y - 1, 3, 3, Qt::black);
    painter.setPen(EditorColor(box.FrameColor));
    painter.setBrush(EditorColor(box.FillColor));
    painter.drawRect(box.Left, box.Top, box.Width - 1, box.Height - 1);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    painter.drawText(box.Left + 3, box.Top + 3 + metrics.ascent(), QString::fromStdString(box.Line1));
    // The second line starts 15 pixels below the first (18 minus 3).
    painter.drawText(box.Left + 3, box.Top + 18 + metrics.ascent(), QString::fromStdString(box.Line2));
}

}  // namespace tb
