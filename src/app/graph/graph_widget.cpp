/*
 * Draws one or more series against distance or time with QPainter and turns mouse motion into a
 * cursor and a selected stretch. SetLines stores the series, resets cursor and selection, computes
 * the axis ranges in UpdateRanges and marks the cached pixel paths stale. paintEvent rebuilds the
 * paths through BuildPaths only when they are stale, so new data or a resize costs one rebuild
 * while cursor moves only repaint. PixelOf and ValueAt map between X values and plot-area pixels
 * for both drawing and hit testing. Cursor and selection are indices into the first line, found
 * from the mouse by PointAtPixel.
 */
#include "app/graph/graph_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "analysis/track_analysis.h"
#include "app/main/texts.h"

namespace tb::app {
namespace {

// Margins in pixels around the plot area, leaving room for the y labels on the left and the x
// labels below; PlotArea and the label rectangles in paintEvent depend on them.
constexpr int kLeft = 54, kRight = 10, kTop = 8, kBottom = 22;

// A tick step of 1, 2 or 5 times a power of ten giving about `count` ticks.
double TickStep(double range, int count) {
    // A zero, negative or NaN range gives a step of 1, which also keeps log10 away from zero.
    // Example: range 7 with count 5 gives raw 1.4 and power 1, and the first multiple not below
    // 1.4 is 2.
    if (!(range > 0)) return 1.0;
    const double raw = range / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power) return m * power;
    return 10.0 * power;
}

// Time ticks fall on whole minutes, quarter hours or hours.
double TimeTickStep(double range, int count) {
    // Steps run from one minute to six hours. Example: an hour's range with 5 ticks wants 720 s
    // and gets 900 s. Anything wanting more than six hours a tick gets twelve hours.
    const double raw = range / std::max(1, count);
    for (double s : {60.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0})
        if (raw <= s) return s;
    return 43200.0;
}

QString NumberText(double v, double step) {
    // Gives enough decimals to tell neighbouring ticks apart, at most three. Step 0.2 gives
    // ceil(0.70) = 1 decimal, step 0.05 gives 2, and any step of 1 or more gives none.
    const int decimals = step >= 1 ? 0 : std::min(3, static_cast<int>(std::ceil(-std::log10(step))));
    return QString::number(v, 'f', decimals);
}

}  // namespace

GraphWidget::GraphWidget(QWidget* parent) : QWidget(parent) {
    // Move events arrive without a button held, so the cursor follows the mouse.
    setMouseTracking(true);
    setMinimumSize(200, 120);
    // paintEvent fills the whole widget with the base colour, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GraphWidget::SetLines(std::vector<Line> lines, bool timeAxis, const QString& yUnit, bool fill) {
    lines_ = std::move(lines);
    timeAxis_ = timeAxis;
    yUnit_ = yUnit;
    fill_ = fill;
    // The old cursor and selection indices may not exist in the new lines, so both are dropped.
    cursor_ = -1;
    selectionFirst_ = selectionLast_ = -1;
    UpdateRanges();
    // The paths are rebuilt on the next paint, only once, however many calls come before it.
    pathsValid_ = false;
    update();
}

void GraphWidget::UpdateRanges() {
    // Both ends start at 0, so the x axis always reaches 0 and x0_ moves only for negative values.
    x0_ = 0;
    x1_ = 0;
    double lo = INFINITY, hi = -INFINITY;
    for (const Line& l : lines_) {
        if (!l.X.empty()) {
            x0_ = std::min(x0_, l.X.front());
            x1_ = std::max(x1_, l.X.back());
        }
        for (double y : l.Y)
            if (!std::isnan(y)) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
    }
    // Degenerate ranges are widened so PixelOf, ValueAt and BuildPaths never divide by zero. No X
    // or a flat X gives a one-unit span, no finite Y gives 0 to 1, and a constant Y of 4 gives 3
    // to 5.
    if (!(x1_ > x0_)) x1_ = x0_ + 1;
    if (!std::isfinite(lo)) lo = 0, hi = 1;
    if (!(hi > lo)) lo -= 1, hi += 1;
    // Adds 5% padding, then snaps both ends outward to whole ticks. Example: values 3..13 pad by
    // 0.5 and TickStep(11, 5) is 5, so the axis runs from floor(2.5/5)*5 = 0 to ceil(13.5/5)*5 =
    // 15.
    const double pad = (hi - lo) * 0.05;
    const double step = TickStep(hi - lo + 2 * pad, 5);
    y0_ = std::floor((lo - pad) / step) * step;
    y1_ = std::ceil((hi + pad) / step) * step;
}

QRectF GraphWidget::PlotArea() const {
    return QRectF(kLeft, kTop, std::max(1, width() - kLeft - kRight), std::max(1, height() - kTop - kBottom));
}

double GraphWidget::PixelOf(double x) const {
    const QRectF a = PlotArea();
    return a.left() + (x - x0_) / (x1_ - x0_) * a.width();
}

double GraphWidget::ValueAt(double pixel) const {
    const QRectF a = PlotArea();
    return x0_ + (pixel - a.left()) / a.width() * (x1_ - x0_);
}

void GraphWidget::BuildPaths() {
    paths_.clear();
    const QRectF a = PlotArea();
    // One column per whole pixel of plot width is passed to the reduction.
    const int columns = std::max(1, static_cast<int>(std::ceil(a.width())));
    const double ys = a.height() / (y1_ - y0_);
    for (const Line& l : lines_) {
        std::vector<QPolygonF> runs(1);
        for (const TGraphPoint& p : ReduceSeries(l.X, l.Y, x0_, x1_, columns)) {
            // A NaN value ends the current run, so the gap stays undrawn. An empty run is reused
            // rather than adding another empty polygon.
            if (std::isnan(p.Y)) {
                if (!runs.back().isEmpty()) runs.emplace_back();
                continue;
            }
            runs.back().append(QPointF(PixelOf(p.X), a.bottom() - (p.Y - y0_) * ys));
        }
        // Drops the empty run left by a final gap or an empty line. paths_ still gets one entry
        // per line, so its indices match lines_.
        if (runs.back().isEmpty()) runs.pop_back();
        paths_.push_back(std::move(runs));
    }
    pathsValid_ = true;
}

QString GraphWidget::AxisLabel(double x) const {
    if (!timeAxis_) return QString();
    // Rounds to whole seconds and shows hours:minutes. Example: 5430 s gives hour 1 and 90
    // minutes, 90 % 60 = 30, so the label is 1:30.
    const long long s = std::llround(x);
    return QStringLiteral("%1:%2").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0'));
}

void GraphWidget::paintEvent(QPaintEvent*) {
    if (!pathsValid_) BuildPaths();
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QRectF a = PlotArea();
    const QColor grid(220, 220, 220), text = palette().text().color();
    p.setFont(font());
    const QFontMetrics fm(font());

    // Grid and labels.
    const double ys = a.height() / (y1_ - y0_);
    // Aims for about one y tick per 40 pixels, with at least two.
    const double ystep = TickStep(y1_ - y0_, std::max(2, static_cast<int>(a.height() / 40)));
    // The tiny tolerance keeps the tick at y1_ from being lost to rounding in the repeated
    // additions.
    for (double y = std::ceil(y0_ / ystep) * ystep; y <= y1_ + ystep * 1e-9; y += ystep) {
        const double py = a.bottom() - (y - y0_) * ys;
        p.setPen(grid);
        p.drawLine(QPointF(a.left(), py), QPointF(a.right(), py));
        p.setPen(text);
        p.drawText(QRectF(0, py - fm.height() / 2.0, kLeft - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, NumberText(y, ystep));
    }
    const int xcount = std::max(2, static_cast<int>(a.width() / 80));
    // Distances are in metres but ticked in kilometres. Example: a 12345 m span with 5 ticks gives
    // TickStep(12.345, 5) = 5, so a line falls every 5000 m with labels 0, 5 and 10.
    const double xstep =
        timeAxis_ ? TimeTickStep(x1_ - x0_, xcount) : TickStep((x1_ - x0_) / 1000.0, xcount) * 1000.0;
    for (double x = std::ceil(x0_ / xstep) * xstep; x <= x1_ + xstep * 1e-9; x += xstep) {
        const double px = PixelOf(x);
        p.setPen(grid);
        p.drawLine(QPointF(px, a.top()), QPointF(px, a.bottom()));
        p.setPen(text);
        const QString label = timeAxis_ ? AxisLabel(x) : NumberText(x / 1000.0, xstep / 1000.0);
        p.drawText(QRectF(px - 40, a.bottom() + 2, 80, kBottom - 2), Qt::AlignHCenter | Qt::AlignTop, label);
    }
    p.setPen(text);
    p.drawText(QRectF(a.right() - 60, a.bottom() + 2, 60 + kRight, kBottom - 2),
               Qt::AlignRight | Qt::AlignTop, timeAxis_ ? TrQ("時間") : QStringLiteral("km"));
    p.drawText(QRectF(a.left() + 4, a.top(), 120, fm.height()), Qt::AlignLeft | Qt::AlignTop, yUnit_);

    // The selected stretch under the lines.
    if (selectionFirst_ >= 0 && !lines_.empty() && !lines_[0].X.empty()) {
        const std::vector<double>& X = lines_[0].X;
        const double l = PixelOf(X[static_cast<std::size_t>(selectionFirst_)]);
        const double r = PixelOf(X[static_cast<std::size_t>(selectionLast_)]);
        p.fillRect(QRectF(QPointF(std::min(l, r), a.top()), QPointF(std::max(l, r) + 1, a.bottom())),
                   QColor(255, 0, 255, 40));
    }

    // Clipping keeps the line strokes inside the frame, with one pixel to spare for the pen.
    p.setClipRect(a.adjusted(-1, -1, 1, 1));
    p.setRenderHint(QPainter::Antialiasing, true);
    // Counting down draws the first line last, on top of the others.
    for (std::size_t k = paths_.size(); k-- > 0;) {
        const QColor colour = lines_[k].Colour;
        // Only the first line is shaded; each run is closed down to the plot's bottom edge, and
        // runs of one point have no area and are skipped.
        if (k == 0 && fill_) {
            QColor shade = colour;
            shade.setAlpha(60);
            for (const QPolygonF& run : paths_[k]) {
                if (run.size() < 2) continue;
                QPolygonF area = run;
                area.append(QPointF(run.back().x(), a.bottom()));
                area.append(QPointF(run.front().x(), a.bottom()));
                p.setPen(Qt::NoPen);
                p.setBrush(shade);
                p.drawPolygon(area);
            }
        }
        p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        p.setBrush(Qt::NoBrush);
        // A dense series zigzags up and down every column; stroked as one
        // path its overlaps cost the rasterizer dearly, so it goes in pieces.
        // More than two points a column is a band more than a line: drawn
        // without smoothing, which costs a fraction.
        constexpr qsizetype kPiece = 8;
        for (const QPolygonF& run : paths_[k]) {
            // Dense means more than two points per pixel column. Example: 1200 points over 500
            // pixels.
            const bool dense = static_cast<double>(run.size()) > 2.0 * a.width();
            p.setRenderHint(QPainter::Antialiasing, !dense);
            p.setPen(QPen(colour, dense ? 1.0 : 1.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            // Each piece holds up to kPiece + 1 points and shares its last point with the next
            // piece, so the line stays joined.
            for (qsizetype i = 0; i + 1 < run.size(); i += kPiece)
                p.drawPolyline(run.constData() + i, static_cast<int>(std::min(kPiece + 1, run.size() - i)));
        }
        p.setRenderHint(QPainter::Antialiasing, true);
    }
    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(a);

    // The cursor with its point and text.
    if (cursor_ >= 0 && !lines_.empty() && static_cast<std::size_t>(cursor_) < lines_[0].X.size()) {
        const Line& l = lines_[0];
        const std::size_t i = static_cast<std::size_t>(cursor_);
        const double px = PixelOf(l.X[i]);
        p.setPen(QPen(QColor(0, 0, 0), 1, Qt::DashLine));
        p.drawLine(QPointF(px, a.top()), QPointF(px, a.bottom()));
        if (!std::isnan(l.Y[i])) {
            const double py = a.bottom() - (l.Y[i] - y0_) * ys;
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(Qt::black, 1.5));
            p.setBrush(QColor(255, 235, 59));
            p.drawEllipse(QPointF(px, py), 4.5, 4.5);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        if (cursorText_) {
            const QString t = cursorText_(i);
            const QRect box = fm.boundingRect(QRect(0, 0, 400, 200), Qt::AlignLeft, t).adjusted(-4, -3, 4, 3);
            // The box sits 10 px right of the cursor at the top of the plot. If it would cross the
            // plot's right edge, it moves so that it ends 10 px left of the cursor.
            QRect placed = box.translated(static_cast<int>(px) + 10 - box.left(),
                                          static_cast<int>(a.top()) + 4 - box.top());
            if (placed.right() > a.right()) placed.moveRight(static_cast<int>(px) - 10);
            p.setPen(QColor(90, 90, 90));
            p.setBrush(QColor(255, 255, 255, 230));
            p.drawRect(placed);
            p.setPen(text);
            p.drawText(placed.adjusted(4, 3, -4, -3), Qt::AlignLeft, t);
        }
    }
}

void GraphWidget::resizeEvent(QResizeEvent*) {
    // Pixel positions depend on the size, so the cached paths are rebuilt at the next paint.
    pathsValid_ = false;
}

long long GraphWidget::PointAtPixel(double pixel) const {
    // Returns -1 when there are no lines; otherwise the point of the first line nearest in X.
    if (lines_.empty()) return -1;
    return NearestPoint(lines_[0].X, ValueAt(pixel));
}

void GraphWidget::SetSelection(long long first, long long last) {
    // Puts the indices in order and clamps them to the first line. Example: with 8 points, (10, 3)
    // becomes 3..7.
    if (first < 0 || lines_.empty() || lines_[0].X.empty()) {
        selectionFirst_ = selectionLast_ = -1;
    } else {
        const long long n = static_cast<long long>(lines_[0].X.size());
        selectionFirst_ = std::clamp(std::min(first, last), 0LL, n - 1);
        selectionLast_ = std::clamp(std::max(first, last), 0LL, n - 1);
    }
    update();
}

void GraphWidget::MoveCursorTo(std::size_t point) {
    // A point out of range is ignored without a signal. Otherwise CursorMoved fires even when the
    // point has not changed.
    if (lines_.empty() || point >= lines_[0].X.size()) return;
    cursor_ = static_cast<long long>(point);
    update();
    emit CursorMoved(point);
}

void GraphWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A non-negative dragFrom_ marks the left button as held. A drag starts only once the mouse
    // moves.
    dragFrom_ = e->position().x();
    dragging_ = false;
}

void GraphWidget::mouseMoveEvent(QMouseEvent* e) {
    // Clamped to the plot, so dragging past either side selects up to that end.
    const double x = std::clamp(e->position().x(), PlotArea().left(), PlotArea().right());
    const long long k = PointAtPixel(x);
    if (k < 0) return;
    // A move under 3 px still counts as a click, so a shaky click selects nothing.
    if (dragFrom_ >= 0 && std::abs(x - dragFrom_) >= 3) {
        dragging_ = true;
        SetSelection(PointAtPixel(dragFrom_), k);
    }
    MoveCursorTo(static_cast<std::size_t>(k));
}

void GraphWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || dragFrom_ < 0) return;
    const double from = dragFrom_;
    dragFrom_ = -1;
    // A press and release without a drag clears any selection.
    if (!dragging_) {
        SetSelection(-1, -1);
        emit StretchCleared();
        return;
    }
    dragging_ = false;
    const double to = std::clamp(e->position().x(), PlotArea().left(), PlotArea().right());
    const long long a = PointAtPixel(from), b = PointAtPixel(to);
    // A drag whose two ends map to the same point selects nothing and clears.
    if (a < 0 || b < 0 || a == b) {
        SetSelection(-1, -1);
        emit StretchCleared();
        return;
    }
    SetSelection(a, b);
    // Emits the ordered, clamped indices that SetSelection stored, not the raw ends of the drag.
    emit StretchSelected(static_cast<std::size_t>(selectionFirst_), static_cast<std::size_t>(selectionLast_));
}

void GraphWidget::leaveEvent(QEvent*) {
    // While the button is held the cursor stays, so a drag that leaves the widget keeps its point.
    if (dragFrom_ >= 0) return;
    cursor_ = -1;
    update();
    emit CursorLeft();
}

}  // namespace tb::app
