#pragma once

#include <QObject>
#include <QString>

class QMimeData;

namespace rr {

// The general pasteboard: the desktop clipboard. Secrets carry the hint clipboard managers
// read to keep them out of their history.
class Pasteboard : public QObject {
    Q_OBJECT
  public:
    enum class Content { Ordinary, Secret };

    static const QString SecretHintType; // "x-kde-passwordManagerHint"

    static Pasteboard& general();

    void setString(const QString& text, Content content = Content::Ordinary);
    QString string() const;
    // Data of several types at once (copied files); the clipboard takes it over.
    void setMimeData(QMimeData* data, Content content = Content::Ordinary);
    // What the clipboard holds now; nullptr when empty. Owned by the clipboard.
    const QMimeData* mimeData() const;
    // True when the text on the clipboard carries the secret hint.
    bool holdsSecret() const;
    void clearContents();
    // Clears only when the clipboard still holds exactly this text, so that whatever the user
    // copied since is left alone. Answers whether it cleared.
    bool clearIfStillHolds(const QString& text);

    // Grows by one with every change, ours or another program's.
    int changeCount() const { return m_changeCount; }

  private:
    Pasteboard();
    void changedByOthers();

    int m_changeCount = 0;
    bool m_changing = false;
};

} // namespace rr
