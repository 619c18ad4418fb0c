/*
 * Edits one waypoint's name, position, height, time, marker icon, links, description, photo and
 * keywords; in group mode only the icon and the two switches stay editable. Begin converts the
 * waypoint through LoadWaypointForm and writes the result to the controls. The photo actions
 * (browse, drag and drop, delete) each read the controls into a WaypointForm, change it through
 * the form helpers and write it back, so the controls plus thumbnail_ are the single working copy.
 * OK passes ReadControls' form to StoreWaypointForm and closes only if no error comes back.
 */
#include "app/dialogs/waypoint_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <new>

#include "app/dialogs/dialog_support.h"
#include "model/datetime.h"
#include "photos/exif.h"
#include "photos/image.h"
#include "photos/thumbnail.h"
#include "platform/ui.h"
#include "app/main/texts.h"

namespace tb::app {
namespace {

// Collects the local file paths among a drag's URLs; non-file URLs are skipped, and null data or
// data without URLs gives an empty list.
std::vector<std::string> LocalFiles(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) paths.push_back(S(url.toLocalFile()));
    }
    return paths;
}

}  // namespace

// Converts a 24-bit bitmap to a QImage row by row, reading rows packed Width×3 bytes apart. It
// returns a null image when the bitmap is empty or its buffer is shorter than Width×Height×3; for
// example, 160×120 needs 57600 bytes.
QImage ToImage(const Bitmap24& bitmap) {
    if (bitmap.Empty() || bitmap.Pixels.size() < static_cast<std::size_t>(bitmap.Width) * bitmap.Height * 3)
        return {};
    QImage image(bitmap.Width, bitmap.Height, QImage::Format_RGB888);
    for (int y = 0; y < bitmap.Height; ++y) {
        const std::uint8_t* from = bitmap.Pixels.data() + static_cast<std::size_t>(y) * bitmap.Width * 3;
        uchar* to = image.scanLine(y);
        for (int x = 0; x < bitmap.Width; ++x) {
            // The source's third byte goes to the image's first (red) byte and its first byte to
            // the last, because Format_RGB888 stores red first.
            to[x * 3] = from[x * 3 + 2];
            to[x * 3 + 1] = from[x * 3 + 1];
            to[x * 3 + 2] = from[x * 3];
        }
    }
    return image;
}

TWaypointDialog::TWaypointDialog(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("WaypointDialog"));
    setWindowTitle(TrQ("ウェイポイントの編集"));
    // Dropping a photo file onto the dialog is handled by dragEnterEvent and dropEvent; Begin
    // turns this off in group mode.
    setAcceptDrops(true);
    auto edit = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromUtf8(name));
        return box;
    };
    // The coordinate and height boxes fit the widest expected number text plus a 20-pixel margin.
    const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("-000.000000")) + 20;
    NameBox = edit("NameBox");
    LatitudeBox = edit("LatitudeBox");
    LatitudeBox->setFixedWidth(numberWidth);
    LongitudeBox = edit("LongitudeBox");
    LongitudeBox->setFixedWidth(numberWidth);
    HeightBox = edit("HeightBox");
    HeightBox->setFixedWidth(numberWidth);
    DateBox = edit("DateBox");
    DateBox->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + 20);
    TimeBox = edit("TimeBox");
    TimeBox->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 20);
    IconBox = new QComboBox(this);
    IconBox->setObjectName(QStringLiteral("IconBox"));
    // The icon order follows kWaypointIconNames, because the form's Icon is simply the combo's
    // current index.
    for (const char* name : kWaypointIconNames)
        IconBox->addItem(TrQ(name));
    SectionButton = new QCheckBox(TrQ("区間の区切り"), this);
    SectionButton->setObjectName(QStringLiteral("SectionButton"));
    SectionButton->setToolTip(
        TrQ("チェックを付けると高低図に地点名が表示され、区間解析の区切りにもなります。"));
    ImageLinkButton = new QCheckBox(TrQ("元画像をリンク"), this);
    ImageLinkButton->setObjectName(QStringLiteral("ImageLinkButton"));
    ImageLinkButton->setToolTip(
        TrQ("チェックを付けると、バルーン内の画像をクリックして画像ソースが開くようにできます。"));
    ImageRotationButton = new QComboBox(this);
    ImageRotationButton->setObjectName(QStringLiteral("ImageRotationButton"));
    ImageRotationButton->addItems(
        {TrQ("なし"), TrQ("左90°"), TrQ("右90°"), QStringLiteral("180°")});
    URLBox = edit("URLBox");
    URLBox->setToolTip(TrQ("参照先として任意のURLを指定できます。"));
    DescBox = new QPlainTextEdit(this);
    DescBox->setObjectName(QStringLiteral("DescBox"));
    // Tab leaves the description box instead of inserting a tab character, which keeps the tab
    // chain below working.
    DescBox->setTabChangesFocus(true);
    // The description box is four text lines tall plus 12 pixels.
    DescBox->setFixedHeight(fontMetrics().lineSpacing() * 4 + 12);
    ImageURLBox = edit("ImageURLBox");
    ImageSrcBox = edit("ImageSrcBox");
    // The image source is filled only by choosing or dropping a photo, never typed in.
    ImageSrcBox->setReadOnly(true);
    KeywordBox = edit("KeywordBox");

    ThumbnailBox = new QGroupBox(TrQ("画像"), this);
    ThumbnailBox->setObjectName(QStringLiteral("ThumbnailBox"));
    ThumbnailImage = new QLabel(ThumbnailBox);
    ThumbnailImage->setObjectName(QStringLiteral("ThumbnailImage"));
    // The preview label is a fixed kThumbnailSize square, and ShowThumbnail centres the picture in
    // it.
    ThumbnailImage->setFixedSize(kThumbnailSize, kThumbnailSize);
    ThumbnailImage->setAlignment(Qt::AlignCenter);
    ImageFileOpenButton = new QPushButton(TrQ("参照..."), ThumbnailBox);
    ImageFileOpenButton->setObjectName(QStringLiteral("ImageFileOpenButton"));
    ImageFileOpenButton->setAutoDefault(false);
    ImageDeleteButton = new QPushButton(TrQ("削除"), ThumbnailBox);
    ImageDeleteButton->setObjectName(QStringLiteral("ImageDeleteButton"));
    ImageDeleteButton->setAutoDefault(false);
    auto* thumbLayout = new QVBoxLayout(ThumbnailBox);
    thumbLayout->addWidget(ThumbnailImage, 0, Qt::AlignHCenter);
    auto* thumbButtons = new QHBoxLayout;
    thumbButtons->addWidget(ImageFileOpenButton);
    thumbButtons->addWidget(ImageDeleteButton);
    thumbLayout->addLayout(thumbButtons);
    thumbLayout->addWidget(BuddyLabel(TrQ("画像の回転"), ImageRotationButton, ThumbnailBox));
    thumbLayout->addWidget(ImageRotationButton);
    thumbLayout->addWidget(ImageLinkButton);
    thumbLayout->addStretch(1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(TrQ("キャンセル"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);

    // Left: the fields in reading order; right: the picture.
    auto* grid = new QGridLayout;
    int row = 0;
    auto unit = [this](QWidget* box, const QString& text) {
        auto* line = new QHBoxLayout;
        line->addWidget(box);
        if (!text.isEmpty()) line->addWidget(new QLabel(text, this));
        line->addStretch(1);
        return line;
    };
    // Adds a labelled row at the running row counter; when inner is given, that layout goes into
    // column 1 instead of box, while the label stays the buddy of box.
    auto add = [&](const QString& caption, QWidget* box, QLayout* inner = nullptr) {
        grid->addWidget(BuddyLabel(caption, box, this), row, 0);
        if (inner) {
            grid->addLayout(inner, row, 1);
        } else {
            grid->addWidget(box, row, 1);
        }
        ++row;
    };
    add(TrQ("地点名"), NameBox);
    add(TrQ("緯度"), LatitudeBox, unit(LatitudeBox, QStringLiteral("°")));
    add(TrQ("経度"), LongitudeBox, unit(LongitudeBox, QStringLiteral("°")));
    add(TrQ("高度"), HeightBox, unit(HeightBox, QStringLiteral("m")));
    auto* when = new QHBoxLayout;
    when->addWidget(DateBox);
    when->addSpacing(8);
    when->addWidget(BuddyLabel(TrQ("時刻"), TimeBox, this));
    when->addWidget(TimeBox);
    when->addStretch(1);
    // The date row also holds the time box and its label on the same line.
    add(TrQ("日付"), DateBox, when);
    add(TrQ("マーカーアイコン"), IconBox, unit(IconBox, {}));
    // The section switch sits under the icon with no caption, so this row is advanced by hand
    // rather than through add.
    grid->addWidget(SectionButton, row++, 1);
    add(TrQ("リンクURL"), URLBox);
    // The description label is top-aligned beside the multi-line box.
    grid->addWidget(BuddyLabel(TrQ("説明"), DescBox, this), row, 0, Qt::AlignTop);
    grid->addWidget(DescBox, row++, 1);
    add(TrQ("画像URL"), ImageURLBox);
    add(TrQ("画像ソース"), ImageSrcBox);
    add(TrQ("キーワード"), KeywordBox);
    grid->addWidget(new QLabel(TrQ("（半角スペースで区切って入力して下さい）"), this), row++, 1);
    grid->setColumnStretch(1, 1);
    for (QLineEdit* wide : {NameBox, URLBox, ImageURLBox, ImageSrcBox, KeywordBox})
        wide->setMinimumWidth(fontMetrics().averageCharWidth() * 48);

    auto* body = new QHBoxLayout;
    body->addLayout(grid, 1);
    body->addWidget(ThumbnailBox, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Reading order: the fields, then the picture's controls, then OK.
    QWidget* order[] = {NameBox,
                        LatitudeBox,
                        LongitudeBox,
                        HeightBox,
                        DateBox,
                        TimeBox,
                        IconBox,
                        SectionButton,
                        URLBox,
                        DescBox,
                        ImageURLBox,
                        ImageSrcBox,
                        KeywordBox,
                        ImageFileOpenButton,
                        ImageDeleteButton,
                        ImageRotationButton,
                        ImageLinkButton,
                        OKButton,
                        CancelButton};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(ImageFileOpenButton, &QPushButton::clicked, this, &TWaypointDialog::ImageFileOpenButtonClick);
    connect(ImageDeleteButton, &QPushButton::clicked, this, &TWaypointDialog::ImageDeleteButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TWaypointDialog::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TWaypointDialog::Begin(TWaypoint& waypoint, bool groupMode, const WaypointDialogValues& values) {
    target_ = &waypoint;
    groupMode_ = groupMode;
    values_ = values;
    // groupMode goes to LoadWaypointForm as well as into groupMode_, which ReadControls copies
    // into the form's GroupMode.
    WriteControls(LoadWaypointForm(waypoint, groupMode));
    // The group edit shares only the icon and the two switches.
    for (QWidget* w : std::initializer_list<QWidget*>{
             NameBox, LatitudeBox, LongitudeBox, HeightBox, DateBox, TimeBox, ImageFileOpenButton,
             ImageDeleteButton, ImageRotationButton, URLBox, DescBox, ImageURLBox, ImageSrcBox, KeywordBox})
        w->setEnabled(!groupMode);
    // In group mode no photo drops are taken, matching the disabled photo controls; dragEnterEvent
    // and DropFiles also check groupMode_.
    setAcceptDrops(!groupMode);
    QWidget* first = groupMode ? static_cast<QWidget*>(IconBox) : NameBox;
    first->setFocus();
}

bool TWaypointDialog::Execute(TWaypoint& waypoint, bool groupMode, const WaypointDialogValues& values) {
    Begin(waypoint, groupMode, values);
    const bool ok = exec() == QDialog::Accepted;
    // Clearing target_ makes OK a no-op outside Execute.
    target_ = nullptr;
    return ok;
}

WaypointForm TWaypointDialog::ReadControls() const {
    WaypointForm form;
    form.GroupMode = groupMode_;
    form.Name = S(NameBox->text());
    form.Latitude = S(LatitudeBox->text());
    form.Longitude = S(LongitudeBox->text());
    form.Height = S(HeightBox->text());
    form.Date = S(DateBox->text());
    form.Time = S(TimeBox->text());
    // The icon and the rotation travel as combo indices, so the combo order has to match the
    // form's numbering.
    form.Icon = IconBox->currentIndex();
    form.Section = SectionButton->isChecked();
    form.ImageLink = ImageLinkButton->isChecked();
    form.Rotation = ImageRotationButton->currentIndex();
    form.Url = S(URLBox->text());
    form.Description = S(DescBox->toPlainText());
    form.Image = S(ImageURLBox->text());
    form.ImageSrc = S(ImageSrcBox->text());
    form.Keywords = S(KeywordBox->text());
    // thumbnail_, not a control, carries the current preview into the form.
    form.Thumbnail = thumbnail_;
    return form;
}

void TWaypointDialog::WriteControls(const WaypointForm& form) {
    NameBox->setText(Q(form.Name));
    LatitudeBox->setText(Q(form.Latitude));
    LongitudeBox->setText(Q(form.Longitude));
    HeightBox->setText(Q(form.Height));
    DateBox->setText(Q(form.Date));
    TimeBox->setText(Q(form.Time));
    IconBox->setCurrentIndex(form.Icon);
    SectionButton->setChecked(form.Section);
    ImageLinkButton->setChecked(form.ImageLink);
    ImageRotationButton->setCurrentIndex(form.Rotation);
    URLBox->setText(Q(form.Url));
    DescBox->setPlainText(Q(form.Description));
    ImageURLBox->setText(Q(form.Image));
    ImageSrcBox->setText(Q(form.ImageSrc));
    KeywordBox->setText(Q(form.Keywords));
    // The thumbnail is kept and redrawn at once, so the preview always matches the form just
    // written.
    thumbnail_ = form.Thumbnail;
    ShowThumbnail();
}

void TWaypointDialog::ShowThumbnail() {
    // The picture is drawn on a transparent square so that a smaller image sits centred with empty
    // margins; an image 40 pixels narrower than the square starts 20 pixels in.
    QPixmap area(kThumbnailSize, kThumbnailSize);
    area.fill(Qt::transparent);
    QPainter p(&area);
    const QImage image = thumbnail_ ? ToImage(*thumbnail_) : QImage();
    if (!image.isNull()) {
        // Integer halving centres the image; with an odd leftover, the extra pixel falls on the
        // right or bottom.
        p.drawImage((kThumbnailSize - image.width()) / 2, (kThumbnailSize - image.height()) / 2, image);
    } else {
        // No picture: a black 120 x 90 rectangle.
        p.fillRect(0, (kThumbnailSize - 90) / 2, kThumbnailSize, 90, Qt::black);
    }
    p.end();
    ThumbnailImage->setPixmap(area);
}

void TWaypointDialog::ChoosePhoto(const std::string& path) {
    // Starting from the current controls keeps the edits made before the photo was chosen.
    WaypointForm form = ReadControls();
    // When the path is refused, the box still shows it and the error is reported, but the rest of
    // the form is not written back.
    if (const auto error = SetPhotoPathOnWaypointForm(form, path)) {
        ImageSrcBox->setText(Q(path));
        ui_.ShowMessage(MessageKind::Error, *error);
        return;
    }
    // Dividing by 86400 turns the offset from seconds into days before adding it to the photo
    // time; an offset of 3600 adds 1/24 day.
    const TDateTime photoTime = ReadPhotoTime(path) + values_.PhotoTimeOffset / 86400.0;
    // With tracks, the photo is placed against them; without tracks it is placed against an empty
    // list, and only when the camera time is to be used.
    if (values_.Tracks)
        PlacePhotoOnWaypointForm(form, photoTime, *values_.Tracks, values_.UseCameraTime);
    else if (values_.UseCameraTime)
        PlacePhotoOnWaypointForm(form, photoTime, TTrackList(), true);
    // Any old thumbnail is dropped first, so a non-JPEG file, disabled thumbnails or a failed load
    // leave none.
    form.Thumbnail.reset();
    if (values_.CreateThumbnail && IsJpegFile(path)) {
        try {
            form.Thumbnail = LoadThumbnail(path, ThumbnailReduction(values_.JpegScale), ui_);
        } catch (const std::bad_alloc&) {
            ui_.ShowMessage(MessageKind::Error, Tr(kMsgNoThumbnailMemory));
        }
    }
    WriteControls(form);
}

void TWaypointDialog::DropFiles(const std::vector<std::string>& paths) {
    // Group mode and empty drops do nothing; more than one file is refused with a message, since a
    // waypoint takes one photo.
    if (groupMode_ || paths.empty()) return;
    if (paths.size() > 1) {
        ui_.ShowMessage(MessageKind::Error, Tr(kMsgSeveralFiles));
        return;
    }
    ChoosePhoto(paths.front());
}

void TWaypointDialog::dragEnterEvent(QDragEnterEvent* event) {
    // A drag is accepted only when it carries at least one local file, and never in group mode.
    if (!groupMode_ && !LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void TWaypointDialog::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = LocalFiles(event->mimeData());
    // A drop without local files is left unaccepted.
    if (paths.empty()) return;
    event->acceptProposedAction();
    // The file manager waits for the drop to return; boxes come after.
    QTimer::singleShot(0, this, [this, paths = std::move(paths)] { DropFiles(paths); });
}

void TWaypointDialog::ImageFileOpenButtonClick() {
    FileDialogRequest request;
    request.filter = Tr("JPEGファイル(*.jpg; *.jpeg)|*.jpg;*.jpeg|すべてのファイル(*.*)|*.*");
    const std::string current = S(ImageSrcBox->text());
    // The file dialog opens in the folder of the current photo when there is one.
    if (!current.empty()) request.initialDir = std::filesystem::path(current).parent_path().string();
    const std::vector<std::string> files = ui_.AskOpenFiles(request);
    // Only the first chosen file is used.
    if (!files.empty()) ChoosePhoto(files.front());
}

void TWaypointDialog::ImageDeleteButtonClick() {
    WaypointForm form = ReadControls();
    // The photo is cleared on the form read back from the controls, so the other edits survive the
    // round trip.
    ClearPhotoOnWaypointForm(form);
    WriteControls(form);
}

void TWaypointDialog::OKButtonClick() {
    if (!target_) return;
    // The waypoint changes only here; a store error keeps the dialog open with the user's entries.
    if (const auto error = StoreWaypointForm(ReadControls(), *target_)) {
        ui_.ShowMessage(MessageKind::Error, *error);
        return;
    }
    accept();
}

}  // namespace tb::app
