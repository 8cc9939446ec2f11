#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace rr {

// Finds the web addresses, e-mail addresses and phone numbers of a note's text. Only links the
// workspace would open are kept (http and https with a host, mailto, tel): any other scheme in
// a note, which may have arrived by sync or import, stays plain text.
class QKNoteDataDetector {
  public:
    struct Link {
        int start = 0;
        int length = 0;
        QUrl url;
    };

    // In text order, none overlapping another.
    static QList<Link> detect(const QString& text);
    // The link covering a position of the text, if any.
    static const Link* linkAt(const QList<Link>& links, int position);
};

} // namespace rr
