/*
 * Draws each row straight from the model's roles and keeps nothing between calls, so a plain
 * repaint is enough to move a countdown on. The group role picks one of two layouts, for the
 * height as well as for the drawing. An entry is laid out from the right edge inwards: star, then
 * code, and the name and login value share the width that is left.
 */
#include "autofill/FetchlingEntryCellView.h"

#include "autofill/FetchlingMatchModel.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "frameworks/RAViroDezad/QVTOTPProgressView.h"
#include "platform/foundation/Localization.h"

#include <QApplication>
#include <QPainter>

namespace rr {

namespace {
// Inset of the text from the row's left and right edges, and also the gap between an entry's text
// and its code area.
constexpr int kMargin = 8;
const QColor kRedAlertColor(0xd0, 0x34, 0x2c);
const QColor kDarkGreyLabelColor(0x55, 0x55, 0x55);
} // namespace

// Has three outcomes. An empty key gives an empty text, so paintEntry reserves no room for a code.
// A key that cannot be used gives the error text with validTOTPCode false, so no seconds are
// shown. Otherwise the code and its remaining seconds come from the same totp object.
FetchlingEntryCellView::Code FetchlingEntryCellView::codeForKey(const QString& key)
{
    Code code;
    if (key.isEmpty())
        return code;
    const auto totp = QVTOTP::TOTPWithKey(key);
    if (!totp) {
        code.text = L("Invalid Key");
        return code;
    }
    code.validTOTPCode = true;
    code.text = QVTOTP::formattedCode(totp->code());
    code.secondsLeft = totp->secondsLeft();
    code.nearingCompletion = code.secondsLeft <= QVTOTPProgressView::nearingCompletionSeconds;
    return code;
}

// Two text lines plus padding. The painting insets take 8 pixels of it, and the rest separates the
// lines: with a line height of 16 a header is 42 high, leaving 2 between its lines, and an entry
// is 46, leaving 6.
QSize FetchlingEntryCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int line = option.fontMetrics.height();
    return {200, index.data(FetchlingMatchModel::IsGroupRole).toBool() ? 2 * line + 10 : 2 * line + 14};
}

void FetchlingEntryCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (index.data(FetchlingMatchModel::IsGroupRole).toBool())
        paintHeader(painter, option, index);
    else
        paintEntry(painter, option, index);
}

void FetchlingEntryCellView::paintHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    // The painter is shared with the other rows, so the font and pen set here must be undone by
    // the restore at the end.
    painter->save();
    painter->fillRect(option.rect, option.palette.color(QPalette::Window));
    QFont bold = option.font;
    bold.setBold(true);
    const QRect text = option.rect.adjusted(kMargin, 4, -kMargin, -4);
    painter->setFont(bold);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
    // The plain font has to be back before the subtitle is drawn, because its elision below is
    // measured with the plain font's metrics.
    painter->setFont(option.font);
    painter->setPen(kDarkGreyLabelColor);
    // Cut in the middle, so that both the beginning and the end of a long address stay readable.
    const QString subtitle = option.fontMetrics.elidedText(
        index.data(FetchlingMatchModel::SubtitleRole).toString(), Qt::ElideMiddle, text.width());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, subtitle);
    painter->restore();
}

void FetchlingEntryCellView::paintEntry(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, option.palette.color(QPalette::Highlight));
    const QColor textColour =
        selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text);
    const QColor detailColour =
        selected ? option.palette.color(QPalette::HighlightedText) : kDarkGreyLabelColor;
    QRect area = option.rect.adjusted(kMargin, 4, -kMargin, -4);

    // The code area on the right; a favourite's star sits at its end.
    int trailing = 3;
    if (index.data(FetchlingMatchModel::FavoriteRole).toBool()) {
        const QString star = QStringLiteral("★");
        const int starWidth = option.fontMetrics.horizontalAdvance(star);
        painter->setPen(selected ? textColour : QColor(0xe0, 0xa8, 0x00));
        painter->drawText(QRect(area.right() - starWidth, area.top(), starWidth, area.height()),
                          Qt::AlignVCenter, star);
        // The space kept free for the star, including a gap of 6. A star 12 wide gives 18, so the
        // code ends 18 pixels before the edge of the area; without a star only 3 are kept.
        trailing = starWidth + 6;
    }
    const Code code = codeForKey(index.data(FetchlingMatchModel::TOTPKeyRole).toString());
    int codeWidth = 0;
    if (!code.text.isEmpty()) {
        QString shown = code.text;
        // Only a real code counts down; the error text stands alone.
        if (code.validTOTPCode)
            shown += QStringLiteral("  %1s").arg(code.secondsLeft);
        QFont codeFont = option.font;
        codeFont.setFamily(QStringLiteral("monospace"));
        codeFont.setStyleHint(QFont::Monospace);
        painter->setFont(codeFont);
        // Measured in the monospaced font that draws it, not the row's own font. The text is
        // right-aligned, so the extra 8 pixels fall on its left.
        codeWidth = QFontMetrics(codeFont).horizontalAdvance(shown) + 8;
        QColor colour = selected ? textColour : kDarkGreyLabelColor;
        // On a selected row the highlight's text colour wins over the red.
        if (code.nearingCompletion && !selected)
            colour = kRedAlertColor;
        painter->setPen(colour);
        painter->drawText(QRect(area.right() - trailing - codeWidth, area.top(), codeWidth, area.height()),
                          Qt::AlignVCenter | Qt::AlignRight, shown);
    }
    // With a trailing space of 18 and a code width of 80, the text loses 18 + 80 + 8 = 106 pixels.
    // Without star or key it loses 3 + 0 + 8 = 11.
    const QRect textArea = area.adjusted(0, 0, -(trailing + codeWidth + kMargin), 0);
    painter->setFont(option.font);
    painter->setPen(textColour);
    painter->drawText(textArea, Qt::AlignLeft | Qt::AlignTop,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                    textArea.width()));
    painter->setPen(detailColour);
    painter->drawText(textArea, Qt::AlignLeft | Qt::AlignBottom,
                      option.fontMetrics.elidedText(index.data(FetchlingMatchModel::DetailsRole).toString(),
                                                    Qt::ElideRight, textArea.width()));
    painter->restore();
}

} // namespace rr
