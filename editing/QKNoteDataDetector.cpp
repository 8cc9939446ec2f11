/*
 * Scans a text with three patterns, for web addresses, mail addresses and phone numbers, and
 * collects the matches as ranges with a URL. Each match passes one shared check for a non-empty
 * range, an allowed URL and no overlap with an earlier link. The passes run in a fixed order, so a
 * web address wins over a mail address or number found inside it. The result is sorted by position
 * at the end.
 */
#include "editing/QKNoteDataDetector.h"

#include "editing/QKFieldWebsiteCellView.h"
#include "platform/ui/Workspace.h"

#include <QRegularExpression>
#include <algorithm>

namespace rr {

namespace {

constexpr int kMinimumPhoneDigits = 7;
// E.164 allows 15; longer runs are card or account numbers.
constexpr int kMaximumPhoneDigits = 15;

// Punctuation that ends a sentence rather than an address.
int trimmedLength(const QString& text, int start, int length)
{
    static const QString trailing = QStringLiteral(".,;:!?)]}'\"");
    // Marks are taken off one at a time, so a match ending in ")." loses both.
    while (length > 0 && trailing.contains(text.at(start + length - 1)))
        --length;
    return length;
}

bool overlaps(const QList<QKNoteDataDetector::Link>& links, int start, int length)
{
    return std::any_of(links.begin(), links.end(), [&](const QKNoteDataDetector::Link& link) {
        // The ranges are half-open: a link over 0 to 5 and a match starting at 5 only touch, as 5
        // < 5 is false.
        return start < link.start + link.length && link.start < start + length;
    });
}

} // namespace

QList<QKNoteDataDetector::Link> QKNoteDataDetector::detect(const QString& text)
{
    static const QRegularExpression web(QStringLiteral(R"((?<![\w@.])(?:https?://|www\.)[^\s<>"]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mail(
        QStringLiteral(R"((?<![\w.%+-])[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})"));
    static const QRegularExpression phone(QStringLiteral(R"((?<![\w+])\+?\(?\d[\d ().-]*\d(?![\w]))"));

    QList<Link> links;
    const auto add = [&](int start, int length, const QUrl& url) {
        if (length > 0 && Workspace::isAllowed(url) && !overlaps(links, start, length))
            links.append({start, length, url});
    };
    for (auto match = web.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        const int length = trimmedLength(text, int(found.capturedStart()), int(found.capturedLength()));
        add(int(found.capturedStart()), length,
            QKFieldWebsiteCellView::urlForAddress(text.mid(found.capturedStart(), length)));
    }
    for (auto match = mail.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        add(int(found.capturedStart()), int(found.capturedLength()), Workspace::mailtoURL(found.captured()));
    }
    for (auto match = phone.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        const QString number = found.captured();
        const auto digits = std::count_if(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
        // A plain run of digits is more often a code or a PIN than a number to call.
        const bool written = number.startsWith(QLatin1Char('+')) || digits < number.size();
        // "12-34-567" has 7 digits in 9 characters and passes; "1234567" has 7 in 7 and no plus
        // sign, so it is skipped.
        if (!written || digits < kMinimumPhoneDigits || digits > kMaximumPhoneDigits)
            continue;
        add(int(found.capturedStart()), int(found.capturedLength()), Workspace::telURL(number));
    }
    std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.start < b.start; });
    return links;
}

// The pointer leads into the given list and is valid only while that list is unchanged.
const QKNoteDataDetector::Link* QKNoteDataDetector::linkAt(const QList<Link>& links, int position)
{
    for (const Link& link : links)
        if (position >= link.start && position < link.start + link.length)
            return &link;
    return nullptr;
}

} // namespace rr
