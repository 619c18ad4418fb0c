// The graph of the グラフ tab: one value of one or more tracks against
// distance or time, drawn with QPainter from the level-of-detail reduction of
// the series, with a cursor and a stretch dragged out with the mouse.
#pragma once

#include <QPolygonF>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace tb::app {

class GraphWidget : public QWidget {
    Q_OBJECT
  public:
    struct Line {
        std::vector<double> X;  // ascending: metres or seconds
        std::vector<double> Y;  // NaN: no value
        QColor Colour;
    };

    explicit GraphWidget(QWidget* parent = nullptr);

    // timeAxis: X in seconds, else in metres. fill: shade under the first line.
    void SetLines(std::vector<Line> lines, bool timeAxis, const QString& yUnit, bool fill);
    const std::vector<Line>& Lines() const { return lines_; }
    // The text beside the cursor for a point of the first line.
    void SetCursorText(std::function<QString(std::size_t)> text) { cursorText_ = std::move(text); }

    // The stretch of the first line shown as selected (points first..last);
    // a negative first clears it.
    void SetSelection(long long first, long long last);
    // Puts the cursor on a point of the first line as the mouse would.
    void MoveCursorTo(std::size_t point);

    // Pixel x of a value of X, and the value of X at a pixel (the plot area's).
    double PixelOf(double x) const;
    double ValueAt(double pixel) const;
    QRectF PlotArea() const;

  signals:
    void CursorMoved(std::size_t point);  // of the first line
    void CursorLeft();
    void StretchSelected(std::size_t first, std::size_t last);
    void StretchCleared();

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

  private:
    void UpdateRanges();
    void BuildPaths();
    long long PointAtPixel(double pixel) const;
    QString AxisLabel(double x) const;

    std::vector<Line> lines_;
    bool timeAxis_ = false;
    bool fill_ = false;
    QString yUnit_;
    double x0_ = 0, x1_ = 1, y0_ = 0, y1_ = 1;
    // The reduced lines in pixels, one polyline per unbroken run; rebuilt on a
    // change of lines or size.
    std::vector<std::vector<QPolygonF>> paths_;
    bool pathsValid_ = false;
    std::function<QString(std::size_t)> cursorText_;
    long long cursor_ = -1;  // point of the first line
    long long selectionFirst_ = -1, selectionLast_ = -1;
    double dragFrom_ = -1;  // pixel where the left button went down
    bool dragging_ = false;
};

}  // namespace tb::app
