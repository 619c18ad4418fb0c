/*
 * Shows the terms of use for the national map service's map data as a read-only dialog. It has a
 * bold title, a column of word-wrapped paragraphs, the terms page as a clickable link, a
 * permission line and a single OK button that accepts. Nothing is read back from it; Link gives
 * access to the link label.
 */
#include "app/dialogs/cyber_japan_terms_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "app/main/texts.h"

namespace tb::app {

TCyberJapanTermsDialog::TCyberJapanTermsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CyberJapanTermsDialog"));
    setWindowTitle(TrQ("地理院地図データのご利用条件"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(TrQ("【地理院地図データのご利用条件】"), this);
    // Bolding a copy of the label's own font keeps the family and size the dialog already uses.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    const char* const lines[] = {
        Tr("■トレイルブックの地理院地図閲覧機能は、国土地理院の「地理院地図」にアクセスして地図を閲覧するもので"
        "す。"),
        Tr("■「地理院地図」には標高データは含まれておりません。"),
        Tr("■「地理院地図」の背景地図等の地図画像データ本体を、PC上に保存することはできません。"),
        Tr("■この機能は、国土地理院による仕様変更や利用条件の変更、地理院地図サーバーへの負荷増大等の理由により"
        "、予告な"
        "く停止することがあります。"),
        Tr("■旧ウォッちず（2万5千分の1地図）情報は、国土地理院により平成20年10月以降更新されていませんので、ご注"
        "意くだ"
        "さい。"),
        Tr("■「地理院地図」の利用は私的な範囲でのみ許諾されており、HTMLファイルの出力等で成果を公開する場合は、"
        "国土地理"
        "院コンテンツ利用規約を遵守して行ってください。"),
        Tr("■その他詳細については国土地理院の下記ページの規約をご覧いただき、遵守の上ご利用ください。"),
    };
    for (const char* line : lines) {
        auto* l = new QLabel(QString::fromUtf8(line), this);
        l->setWordWrap(true);
        // Each paragraph gets a minimum width of 34 full-width characters in the dialog font.
        // Without it, the fixed-size layout could shrink a wrapped label to a narrow, tall column.
        l->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("あ")) * 34);
        layout->addWidget(l);
    }
    layout->addWidget(new QLabel(TrQ("「国土地理院コンテンツ利用規約」"), this));
    const QString url = QString::fromUtf8(kGsiTermsUrl);
    // Both %1 placeholders are filled with the same URL, so the visible text and the link target
    // match.
    link_ = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(url), this);
    link_->setObjectName(QStringLiteral("TermsLink"));
    link_->setTextFormat(Qt::RichText);
    // Browser-style interaction makes the link clickable and reachable by keyboard. With external
    // links turned on, a click opens the page in the system browser.
    link_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    link_->setOpenExternalLinks(true);
    layout->addWidget(link_);
    layout->addWidget(
        new QLabel(TrQ("（国土地理院背景地図等データ利用許諾番号）2012-035号"), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    layout->addWidget(buttons);
    // The button box has only OK, so only accepted is connected. Escape still closes the dialog
    // through QDialog's own reject.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Wrapped lines need the height their width gives them.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace tb::app
