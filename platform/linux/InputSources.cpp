/*
 * Lists, reads and switches the keyboard layouts of an X server through XKB, on a connection of
 * its own. The layouts come from the name of the server's symbols, and a layout's place in that
 * list serves as its XKB group number, which ties reading and selecting to the same list. Without
 * a display the lists and names are empty and selecting fails.
 */
#include "platform/linux/InputSources.h"

#include <QRegularExpression>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBstr.h>

namespace rr {

XkbInputSources::XkbInputSources(const QByteArray& display)
{
    m_display = XOpenDisplay(display.isEmpty() ? nullptr : display.constData());
}

XkbInputSources::~XkbInputSources()
{
    if (m_display)
        XCloseDisplay(m_display);
}

// The digit after the colon is the group, counted from 1, and a part without one belongs to group
// 1. "pc+us+de:2+inet(evdev)" gives "us", "de": "pc" is in the exclusion list and "inet" is too
// long for the pattern. Variants are dropped, so "us(intl)" becomes "us".
QStringList XkbInputSources::layoutsOfSymbols(const QString& symbols)
{
    // Layout parts name a layout ("de", "us(intl)"); the others are options of the model.
    static const QRegularExpression layoutPart(QStringLiteral("^([a-z]{2,3})(\\([^)]*\\))?(:(\\d))?$"));
    static const QStringList notLayouts = {
        QStringLiteral("pc"),  QStringLiteral("inet"), QStringLiteral("ctrl"), QStringLiteral("alt"),
        QStringLiteral("lv3"), QStringLiteral("lv5"),  QStringLiteral("nbsp"), QStringLiteral("kpdl")};
    QStringList layouts;
    for (const QString& part : symbols.split(QLatin1Char('+'))) {
        const QRegularExpressionMatch match = layoutPart.match(part);
        if (!match.hasMatch() || notLayouts.contains(match.captured(1)))
            continue;
        const int group = match.captured(4).isEmpty() ? 1 : match.captured(4).toInt();
        while (layouts.size() < group)
            layouts.append(QString());
        layouts[group - 1] = match.captured(1);
    }
    layouts.removeAll(QString());
    return layouts;
}

QStringList XkbInputSources::enabledSourceIDs() const
{
    if (!m_display)
        return {};
    XkbDescPtr xkb = XkbAllocKeyboard();
    if (!xkb)
        return {};
    QStringList layouts;
    if (XkbGetNames(m_display, XkbSymbolsNameMask, xkb) == Success && xkb->names && xkb->names->symbols) {
        char* name = XGetAtomName(m_display, xkb->names->symbols);
        if (name) {
            layouts = layoutsOfSymbols(QString::fromLatin1(name));
            XFree(name);
        }
    }
    // True frees the whole description, including the names fetched into it.
    XkbFreeKeyboard(xkb, 0, True);
    return layouts;
}

QString XkbInputSources::currentSourceID() const
{
    if (!m_display)
        return {};
    XkbStateRec state;
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return {};
    // The state's group counts from 0, like the list; value() gives an empty string for a group
    // past its end.
    return enabledSourceIDs().value(state.group);
}

bool XkbInputSources::selectSource(const QString& identifier)
{
    const int group = int(enabledSourceIDs().indexOf(identifier));
    if (!m_display || group < 0)
        return false;
    const bool ok = XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(group));
    // XkbLockGroup only queues the request, so this sends it and waits until the server has
    // handled it.
    XSync(m_display, False);
    return ok;
}

} // namespace rr
