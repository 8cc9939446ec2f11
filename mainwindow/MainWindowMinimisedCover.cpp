/*
 * Lays a plain filled widget over the host's content when the window is minimised and hides it on
 * restore; a QPointer holds it, so a cover deleted with its parent is made anew.
 */
#include "mainwindow/MainWindowMinimisedCover.h"

#include "mainwindow/PinnedToParent.h"
#include "uikit/QKColor.h"

namespace rr {

void MainWindowMinimisedCover::windowWillMiniaturize()
{
    QWidget* content = m_host.coveredArea();
    if (!content || !m_host.coverIsNeeded())
        return;
    if (!m_view) {
        // The brand colour and nothing else.
        auto* cover = new QWidget(content);
        cover->setObjectName(QStringLiteral("QVBlockerView"));
        cover->setAutoFillBackground(true);
        new PinnedToParent(cover, [](const QRect& area) { return area; });
        m_view = cover;
    }
    // Set at every showing, not just at creation, because the kept cover's colour is resolved
    // against the content widget each time.
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Window, QKColor::named(QStringLiteral("rurureruBlueColor")).resolve(content));
    m_view->setPalette(palette);
    m_view->setGeometry(content->rect());
    m_view->raise();
    m_view->show();
}

void MainWindowMinimisedCover::windowDidDeminiaturize()
{
    // Kept, hidden, for the next time.
    if (m_view && !m_view->isHidden())
        m_view->hide();
}

} // namespace rr
