/*
 * Wraps the desktop clipboard in one shared object that counts its changes. Writes and clears made
 * here raise m_changing around the clipboard call, so a dataChanged signal arriving during it is
 * ignored and the method adds the one change itself. A signal at any other time counts as a change
 * from outside.
 */
#include "platform/ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace rr {

const QString Pasteboard::SecretHintType = QStringLiteral("x-kde-passwordManagerHint");

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

Pasteboard::Pasteboard()
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &Pasteboard::changedByOthers);
}

void Pasteboard::changedByOthers()
{
    if (!m_changing)
        ++m_changeCount;
}

void Pasteboard::setString(const QString& text, Content content)
{
    auto* data = new QMimeData;
    data->setText(text);
    setMimeData(data, content);
}

void Pasteboard::setMimeData(QMimeData* data, Content content)
{
    // The hint has to go in before the data is handed over, since the clipboard owns it from then
    // on.
    if (content == Content::Secret)
        data->setData(SecretHintType, QByteArrayLiteral("secret"));
    m_changing = true;
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    m_changing = false;
    ++m_changeCount;
}

const QMimeData* Pasteboard::mimeData() const
{
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

QString Pasteboard::string() const
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

bool Pasteboard::holdsSecret() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->data(SecretHintType) == "secret";
}

void Pasteboard::clearContents()
{
    m_changing = true;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    m_changing = false;
    ++m_changeCount;
}

bool Pasteboard::clearIfStillHolds(const QString& text)
{
    // Compares the text, not the change count, so the same text copied again by another program is
    // cleared as well.
    if (string() != text)
        return false;
    clearContents();
    return true;
}

} // namespace rr
