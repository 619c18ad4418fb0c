/*
 * Builds the graph tab's panel from snapshot copies of the chosen tracks and turns the same data
 * into scripts for the map preview. Refresh copies the tracks and computes their profiles; Redraw,
 * FillSplits, FillClimbs and SendColours then read tracks_ and profiles_ side by side. Entry 0 is
 * the track that the statistics, splits, climbs, cursor label and colouring describe. Graph
 * signals flow outward: cursor moves and selected stretches become tbGraphCursor and
 * tbGraphStretch calls through sources_.runScript, and a clicked climb selects its stretch on the
 * graph the same way a drag does. The script builders write compact JSON, with coordinates rounded
 * to seven decimals.
 */
#include "app/graph/graph_panel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/graph/graph_widget.h"
#include "model/conversions.h"
#include "app/main/texts.h"

namespace tb::app {
namespace {

// One choice in a combo box: the quantity it maps to, a translatable name that is shown through
// TrQ, and the unit used in the axis label and the legend.
struct QuantityInfo {
    GraphQuantity quantity;
    const char* name;
    const char* unit;
};
// The order must match the quantity combo's items, because Redraw indexes this array by the
// combo's current index.
const QuantityInfo kQuantities[] = {{GraphQuantity::Height, TrNoop("高度"), "m"},
                                    {GraphQuantity::Speed, TrNoop("速度"), "km/h"},
                                    {GraphQuantity::HeartRate, TrNoop("心拍数"), "bpm"},
                                    {GraphQuantity::Cadence, TrNoop("ケイデンス"), "rpm"},
                                    {GraphQuantity::Gradient, TrNoop("勾配"), "%"}};
// "なし" first, then what the track can be coloured by.
const QuantityInfo kColourings[] = {{GraphQuantity::Speed, TrNoop("速度"), "km/h"},
                                    {GraphQuantity::HeartRate, TrNoop("心拍数"), "bpm"},
                                    {GraphQuantity::Gradient, TrNoop("勾配"), "%"}};
// One colour per class 0 to 4. Runs index this by TColourRun::Class, and the legend lists the
// classes from 4 down to 0.
const char* const kClassColours[] = {"#2166ac", "#1a9850", "#d9b100", "#f46d43", "#d73027"};

// The value packs red in the low byte, green in the next byte and blue in the third. For example,
// 0x0000FF gives pure red and 0xFF0000 gives pure blue.
QColor TrackColour(std::int32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Negative times are clamped to zero and the rest is rounded to whole seconds before formatting,
// so -3.2 s shows as zero and 59.6 s as 60 s.
QString Duration(double seconds) {
    return QString::fromStdString(FormatDuration(std::llround(std::max(0.0, seconds)), 'S'));
}

QString Fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// Rounds to seven decimals, so 35.123456789 becomes 35.1234568. This keeps the JSON sent to the
// page short.
QJsonArray LatLon(const TTrackPoint& p) {
    return QJsonArray{std::round(p.Latitude * 1e7) / 1e7, std::round(p.Longitude * 1e7) / 1e7};
}

// Read-only tables where a click selects one whole row. Columns fit their contents and the last
// column takes the remaining width.
QTableWidget* MakeTable(const QStringList& headers, QWidget* parent) {
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->setVisible(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

void SetRow(QTableWidget* t, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // Column 0 holds the row number and is centred. All other cells are numbers and are
        // right-aligned.
        item->setTextAlignment(c == 0 ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
        t->setItem(row, c, item);
    }
}

}  // namespace

// The label is JSON-escaped with the coordinates. The outer brackets of the compact array are cut
// off so its elements become the call's arguments, as in tbGraphCursor(35.1,139.2,"label").
QString GraphCursorScript(const TTrackPoint& point, const QString& label) {
    const QJsonArray args{std::round(point.Latitude * 1e7) / 1e7, std::round(point.Longitude * 1e7) / 1e7,
                          label};
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    return QStringLiteral("tbGraphCursor(%1)").arg(json.mid(1, json.size() - 2));
}

// Thins the stretch to about 5000 points. For first 0 and last 12001, n is 12002 and the stride is
// 2, so the loop sends 0, 2, …, 12000 and then appends 12001 because 12001 % 2 is not 0. When last
// is below first, n is 0 and an empty array is sent.
QString GraphStretchScript(const TTrack& track, std::size_t first, std::size_t last) {
    QJsonArray points;
    const std::size_t n = last >= first ? last - first + 1 : 0;
    const std::size_t stride = std::max<std::size_t>(1, n / 5000);
    // The loop also stops at the end of the track, so a last index past the track is never read.
    for (std::size_t i = first; i <= last && i < track.Count(); i += stride)
        points.append(LatLon(track[i]));
    if (n > 0 && (n - 1) % stride != 0 && last < track.Count()) points.append(LatLon(track[last]));
    return QStringLiteral("tbGraphStretch(%1)")
        .arg(QString::fromUtf8(QJsonDocument(points).toJson(QJsonDocument::Compact)));
}

QString TrackColoursScript(const TTrack* track, const std::vector<double>& values, const QString& title,
                           const QString& unit) {
    if (!track) return QStringLiteral("tbTrackColours(null)");
    const TColouring colouring = ColourTrack(values);
    // Empty limits mean nothing could be classed, so the page is told to remove the colours, just
    // as for a null track.
    if (colouring.Limits.empty()) return QStringLiteral("tbTrackColours(null)");
    QJsonArray runs;
    for (const TColourRun& run : colouring.Runs) {
        QJsonArray points;
        for (std::size_t i : run.Points)
            points.append(LatLon((*track)[i]));
        // A run with a negative class is drawn grey. Any other class picks its colour from
        // kClassColours.
        runs.append(QJsonObject{{"c", run.Class < 0 ? "#999999" : kClassColours[run.Class]}, {"p", points}});
    }
    QJsonArray legend;
    // One decimal when the whole range is under 10. For example, limits from 2.0 to 8.5 give "2.0
    // – 3.3", and a range from 0 to 40 gives whole numbers.
    const int decimals = colouring.Limits.back() - colouring.Limits.front() < 10 ? 1 : 0;
    // Highest class first, so the legend reads from top to bottom. It reads Limits up to index 5,
    // so it relies on six limits for the five classes.
    for (int c = 4; c >= 0; --c)
        legend.append(QJsonObject{
            {"c", kClassColours[c]},
            {"t", QStringLiteral("%1 – %2 %3")
                      .arg(Fixed(colouring.Limits[static_cast<std::size_t>(c)], decimals),
                           Fixed(colouring.Limits[static_cast<std::size_t>(c) + 1], decimals), unit)}});
    const QJsonObject data{{"title", title}, {"runs", runs}, {"legend", legend}};
    return QStringLiteral("tbTrackColours(%1)")
        .arg(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
}

GraphPanel::GraphPanel(GraphSources sources, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* controls = new QHBoxLayout;
    outer->addLayout(controls);
    // Adds a caption, then a named combo box, to the control row, followed by a small gap. Nothing
    // is connected here; the signals are wired below.
    auto combo = [&](const char* name, const QString& label, const QStringList& items) {
        controls->addWidget(new QLabel(label, this));
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromUtf8(name));
        c->addItems(items);
        controls->addWidget(c);
        controls->addSpacing(8);
        return c;
    };
    // The colouring combo starts with "なし" at index 0, so its index k maps to kColourings[k - 1].
    QStringList quantities, colourings{TrQ("なし")};
    for (const QuantityInfo& q : kQuantities)
        quantities << TrQ(q.name);
    for (const QuantityInfo& q : kColourings)
        colourings << TrQ(q.name);
    quantity_ = combo("GraphQuantityBox", TrQ("グラフ"), quantities);
    axis_ = combo("GraphAxisBox", TrQ("横軸"), {TrQ("距離"), TrQ("時間")});
    controls->addWidget(new QLabel(TrQ("ラップ"), this));
    splitLength_ = new QDoubleSpinBox(this);
    splitLength_->setObjectName(QStringLiteral("SplitLengthBox"));
    // The lap length is in kilometres from 0.1 to 100. FillSplits multiplies it by 1000 to get
    // metres.
    splitLength_->setRange(0.1, 100.0);
    splitLength_->setDecimals(1);
    splitLength_->setSingleStep(0.5);
    splitLength_->setValue(1.0);
    splitLength_->setSuffix(QStringLiteral(" km"));
    controls->addWidget(splitLength_);
    controls->addSpacing(8);
    colouring_ = combo("TrackColouringBox", TrQ("プレビューの軌跡の色"), colourings);
    controls->addStretch(1);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    graph_ = new GraphWidget(split);
    graph_->setObjectName(QStringLiteral("GraphView"));
    // The statistics scroll when the tab is low, so the map above keeps its room.
    auto* scroll = new QScrollArea(split);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    statistics_ = new QLabel(scroll);
    scroll->setWidget(statistics_);
    scroll->setMinimumWidth(190);
    statistics_->setObjectName(QStringLiteral("StretchStatistics"));
    statistics_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statistics_->setMargin(4);
    split->addWidget(graph_);
    split->addWidget(scroll);

    tables_ = new QTabWidget(this);
    splits_ = MakeTable({QStringLiteral("No"), TrQ("距離(km)"), TrQ("時間"),
                         TrQ("移動時間"), TrQ("上昇(m)"), TrQ("下降(m)"),
                         TrQ("平均速度(km/h)"), TrQ("平均心拍数")},
                        tables_);
    splits_->setObjectName(QStringLiteral("SplitsTable"));
    climbs_ = MakeTable({QStringLiteral("No"), TrQ("開始(km)"), TrQ("終了(km)"),
                         TrQ("獲得標高(m)"), TrQ("距離(m)"), TrQ("時間"),
                         TrQ("平均勾配(%)"), TrQ("最大勾配(%)")},
                        tables_);
    climbs_->setObjectName(QStringLiteral("ClimbsTable"));
    tables_->addTab(splits_, TrQ("ラップ"));
    tables_->addTab(climbs_, TrQ("登り"));

    // The tables beside the graph: the tab is wider than it is tall.
    tables_->setMinimumSize(200, 80);
    split->addWidget(tables_);
    // On resize, the graph takes three parts and the tables one. The statistics column keeps its
    // width.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 0);
    split->setStretchFactor(2, 1);
    outer->addWidget(split, 1);

    // Changing the quantity or the axis rebuilds every line. The lap length refills only the
    // splits, and the colouring only resends the map colours.
    connect(quantity_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
    connect(axis_, &QComboBox::currentIndexChanged, this, [this] { Redraw(); });
    connect(splitLength_, &QDoubleSpinBox::valueChanged, this, [this] { FillSplits(); });
    connect(colouring_, &QComboBox::currentIndexChanged, this, [this] { SendColours(); });
    graph_->SetCursorText([this](std::size_t i) { return CursorText(i); });
    connect(graph_, &GraphWidget::CursorMoved, this, [this](std::size_t i) {
        // Only points of the first track reach the map. The label's line breaks become double
        // spaces so that it fits on one line there.
        if (tracks_.empty() || i >= tracks_[0]->Count() || !sources_.runScript) return;
        sources_.runScript(GraphCursorScript((*tracks_[0])[i],
                                             CursorText(i).replace(QLatin1Char('\n'), QStringLiteral("  "))));
    });
    connect(graph_, &GraphWidget::CursorLeft, this, [this] {
        if (sources_.runScript) sources_.runScript(QStringLiteral("tbGraphCursorHide()"));
    });
    connect(graph_, &GraphWidget::StretchSelected, this, [this](std::size_t a, std::size_t b) {
        ShowStatistics(static_cast<long long>(a), static_cast<long long>(b));
        if (!tracks_.empty() && sources_.runScript) sources_.runScript(GraphStretchScript(*tracks_[0], a, b));
    });
    connect(graph_, &GraphWidget::StretchCleared, this, [this] {
        ShowStatistics(-1, -1);
        if (sources_.runScript) sources_.runScript(QStringLiteral("tbGraphStretch(null)"));
    });
    // The climbs are found again from the first track on each click, so row numbers match the rows
    // FillClimbs wrote from the same data. Emitting StretchSelected runs the same statistics and
    // map update as a drag.
    connect(climbs_, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (tracks_.empty()) return;
        const std::vector<TClimb> climbs = FindClimbs(*tracks_[0], profiles_[0]);
        if (row < 0 || static_cast<std::size_t>(row) >= climbs.size()) return;
        const TClimb& c = climbs[static_cast<std::size_t>(row)];
        graph_->SetSelection(static_cast<long long>(c.StartPoint), static_cast<long long>(c.EndPoint));
        emit graph_->StretchSelected(c.StartPoint, c.EndPoint);
    });
    // With no tracks yet, this shows the "no tracks" message and an empty graph.
    Redraw();
}

GraphPanel::~GraphPanel() = default;

void GraphPanel::Refresh() {
    // Copies that are null or have no points are skipped. The first track shown can therefore be a
    // later entry of the source list.
    tracks_.clear();
    profiles_.clear();
    preference_ = sources_.preference ? sources_.preference() : TPreference{};
    if (sources_.tracks)
        for (const TTrack* t : sources_.tracks()) {
            if (!t || t->Count() == 0) continue;
            auto copy = std::make_unique<TTrack>();
            copy->Assign(*t);
            copy->ClearWaypointLinks();
            // The profile is pushed in the same step as its track, which keeps profiles_[k] paired
            // with tracks_[k] for every k.
            profiles_.push_back(ComputeTrackProfile(*copy, preference_));
            tracks_.push_back(std::move(copy));
        }
    // The preference and the tracks must be in place before these calls, because each one reads
    // them.
    Redraw();
    FillSplits();
    FillClimbs();
    SendColours();
}

void GraphPanel::Redraw() {
    // currentIndex is -1 when the combo has no selection, so the index is clamped to 0 (height).
    const QuantityInfo& q = kQuantities[std::max(0, quantity_->currentIndex())];
    // Index 1 of the axis combo is the time axis; any other index is distance.
    const GraphAxis axis = axis_->currentIndex() == 1 ? GraphAxis::Time : GraphAxis::Distance;
    std::vector<GraphWidget::Line> lines;
    for (std::size_t k = 0; k < tracks_.size(); ++k) {
        GraphWidget::Line line;
        line.X = AxisValues(profiles_[k], axis);
        line.Y = SeriesValues(*tracks_[k], profiles_[k], q.quantity);
        line.Colour = TrackColour(tracks_[k]->Color);
        lines.push_back(std::move(line));
    }
    graph_->SetLines(std::move(lines), axis == GraphAxis::Time,
                     QStringLiteral("%1 (%2)").arg(TrQ(q.name), QString::fromUtf8(q.unit)),
                     q.quantity == GraphQuantity::Height);
    // The statistics fall back to the whole first track.
    ShowStatistics(-1, -1);
}

QString GraphPanel::CursorText(std::size_t i) const {
    if (tracks_.empty() || i >= tracks_[0]->Count()) return QString();
    const TTrack& t = *tracks_[0];
    const TTrackProfile& p = profiles_[0];
    static const std::vector<double> none;
    // Distance in km with two decimals, the time from the start, and the height in whole metres.
    QString text = TrQ("距離 %1 km\n時間 %2\n高度 %3 m")
                       .arg(Fixed(p.Distance[i] / 1000.0, 2), Duration(p.Seconds[i]), Fixed(t[i].Height, 0));
    double speed = 0;
    if (i > 0) {
        const double s = ExactSegmentSeconds(t[i], t[i - 1]);
        // Speed over the segment from the previous point, converted from m/s to km/h: 10 m in 2 s
        // gives 5 m/s and 18.0 km/h. The first point, or a segment with no time, shows 0.
        if (s > 0) speed = SlantDistance(t[i], t[i - 1]) / s * 3.6;
    }
    text += TrQ("\n速度 %1 km/h").arg(Fixed(speed, 1));
    // A negative heart rate means there is no reading, so that line is left out.
    if (t[i].HeartRate >= 0) text += TrQ("\n心拍数 %1").arg(t[i].HeartRate);
    return text;
}

void GraphPanel::ShowStatistics(long long first, long long last) {
    if (tracks_.empty()) {
        statistics_->setText(TrQ("軌跡がありません。\nトラック一覧で軌跡を選んでください。"));
        return;
    }
    const TTrack& t = *tracks_[0];
    // A negative first index selects the whole track, from point 0 to the last point. Otherwise
    // last must lie within the track and must not be below first.
    const bool stretch = first >= 0;
    const std::size_t a = stretch ? static_cast<std::size_t>(first) : 0;
    const std::size_t b = stretch ? static_cast<std::size_t>(last) : t.Count() - 1;
    // The whole track's statistics are kept current by whoever changes its points.
    const TrackStatistics s = stretch ? StretchStatistics(t, a, b, preference_) : t.TrackStatistics;
    const TTrackProfile& p = profiles_[0];
    const double run = p.Horizontal[b] - p.Horizontal[a];
    const double rise = t[b].Height - t[a].Height;
    // NaN compares false with everything, so !(g <= steepest) accepts the first real gradient and
    // then any larger one. If no gradient is real, the result stays NaN and shows "-".
    double steepest = NAN;
    const std::vector<double> gradient = SeriesValues(t, p, GraphQuantity::Gradient);
    for (std::size_t i = a; i <= b; ++i)
        if (!std::isnan(gradient[i]) && !(gradient[i] <= steepest)) steepest = gradient[i];
    QString text = stretch
                       ? TrQ("<b>選択区間</b> (%1 – %2 km)<br>")
                             .arg(Fixed(p.Distance[a] / 1000.0, 2), Fixed(p.Distance[b] / 1000.0, 2))
                       : QStringLiteral("<b>%1</b><br>").arg(QString::fromStdString(t.Name).toHtmlEscaped());
    text += TrQ("沿面距離 %1 km<br>").arg(Fixed(s.MovingSurfaceDistance / 1000.0, 2));
    text +=
        TrQ("経過時間 %1<br>移動時間 %2<br>").arg(Duration(s.ElapsedTime), Duration(s.MovingTime));
    text += TrQ("総上昇量 %1 m<br>総下降量 %2 m<br>").arg(s.TotalClimb).arg(s.TotalDescent);
    text += TrQ("高度 %1 – %2 m<br>").arg(s.MinHeight).arg(s.MaxHeight);
    // Rise over horizontal run. For example, a 50 m rise over 1000 m gives 5.0 %. A run of zero
    // shows "-".
    text +=
        TrQ("平均勾配 %1 %<br>").arg(run > 0 ? Fixed(rise / run * 100.0, 1) : QStringLiteral("-"));
    text += TrQ("最大勾配 %1 %<br>")
                .arg(std::isnan(steepest) ? QStringLiteral("-") : Fixed(steepest, 1));
    text += TrQ("移動平均速度 %1 km/h<br>最高速度 %2 km/h")
                .arg(Fixed(s.MovingAverageSpeed, 1), Fixed(s.MaxSpeed, 1));
    statistics_->setText(text);
}

QString GraphPanel::StatisticsText() const {
    return statistics_->text();
}

void GraphPanel::FillSplits() {
    splits_->setRowCount(0);
    if (tracks_.empty()) return;
    const std::vector<TSplit> splits =
        ComputeSplits(*tracks_[0], preference_, splitLength_->value() * 1000.0);
    splits_->setRowCount(static_cast<int>(splits.size()));
    for (std::size_t k = 0; k < splits.size(); ++k) {
        const TSplit& s = splits[k];
        SetRow(splits_, static_cast<int>(k),
               {QString::number(k + 1), Fixed(s.EndDistance / 1000.0, 2), Duration(s.Seconds),
                Duration(s.MovingSeconds), Fixed(s.Climb, 0), Fixed(s.Descent, 0), Fixed(s.AverageSpeed, 1),
                s.AverageHeartRate < 0 ? QStringLiteral("-") : Fixed(s.AverageHeartRate, 0)});
    }
}

void GraphPanel::FillClimbs() {
    climbs_->setRowCount(0);
    if (tracks_.empty()) return;
    const std::vector<TClimb> climbs = FindClimbs(*tracks_[0], profiles_[0]);
    climbs_->setRowCount(static_cast<int>(climbs.size()));
    for (std::size_t k = 0; k < climbs.size(); ++k) {
        const TClimb& c = climbs[k];
        SetRow(climbs_, static_cast<int>(k),
               {QString::number(k + 1), Fixed(c.StartDistance / 1000.0, 2), Fixed(c.EndDistance / 1000.0, 2),
                Fixed(c.Gain, 0), Fixed(c.Length, 0),
                Duration(profiles_[0].Seconds[c.EndPoint] - profiles_[0].Seconds[c.StartPoint]),
                Fixed(c.AverageGradient, 1), Fixed(c.MaxGradient, 1)});
    }
}

void GraphPanel::SendColours() {
    if (!sources_.runScript) return;
    const int k = colouring_->currentIndex();
    // Index 0 is "なし". That choice, or having no track, sends a null colouring so the page removes
    // any colours it shows.
    if (k <= 0 || tracks_.empty()) {
        sources_.runScript(TrackColoursScript(nullptr, {}, QString(), QString()));
        return;
    }
    const QuantityInfo& q = kColourings[k - 1];
    sources_.runScript(TrackColoursScript(tracks_[0].get(),
                                          SeriesValues(*tracks_[0], profiles_[0], q.quantity),
                                          TrQ(q.name), QString::fromUtf8(q.unit)));
}

}  // namespace tb::app
