/*
 * Lays a suggestion list over a parent window in a frame that is built on first show and reused
 * while the parent stays the same. The list's view outlives any single frame: before a frame is
 * deleted, the view is taken out of it, and the next frame's layout takes it in again. Closing
 * only hides the frame, so a later show needs just a new position.
 */
#include "editing/QKAutoCompleteWindowController.h"

#include "editing/QKAutoCompleteTableViewController.h"

#include <QFrame>
#include <QVBoxLayout>

namespace rr {

QKAutoCompleteWindowController::QKAutoCompleteWindowController(int autoCompleteType, QObject* parent)
    : QObject(parent),
      m_tableViewController(std::make_unique<QKAutoCompleteTableViewController>(autoCompleteType))
{
}

QKAutoCompleteWindowController::~QKAutoCompleteWindowController()
{
    // The frame belongs to the parent window; the list's view inside it goes with it.
    if (m_window) {
        // Deleting a widget deletes its children, so the view is detached first and stays with
        // m_tableViewController.
        m_tableViewController->view()->setParent(nullptr);
        delete m_window.data();
    }
}

bool QKAutoCompleteWindowController::isVisible() const
{
    return m_window && m_window->isVisible();
}

void QKAutoCompleteWindowController::updateAutoCompleteTypeIfNeeded(int autoCompleteType)
{
    if (m_tableViewController->autoCompleteType() != autoCompleteType)
        m_tableViewController->setAutoCompleteType(autoCompleteType);
}

void QKAutoCompleteWindowController::showAutoCompleteWindowAtFrame(const QRect& frame, QWidget* parentWindow)
{
    if (!parentWindow)
        return;
    // A different parent means a new frame, since the old one lies in the other window and its
    // coordinates.
    if (!m_window || m_window->parentWidget() != parentWindow) {
        if (m_window) {
            m_tableViewController->view()->setParent(nullptr);
            delete m_window.data();
        }
        m_window = new QFrame(parentWindow);
        m_window->setObjectName(QStringLiteral("QKAutoCompleteWindow"));
        m_window->setFrameShape(QFrame::Box);
        m_window->setLineWidth(1);
        m_window->setAutoFillBackground(true);
        m_window->setBackgroundRole(QPalette::Base);
        m_window->setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(m_tableViewController->view());
    }
    m_window->setGeometry(frame);
    // Widgets added to the parent since the last show would otherwise cover a reused frame.
    m_window->raise();
    m_window->show();
}

void QKAutoCompleteWindowController::closeCompleteWindowIfVisible()
{
    // Hidden at once: a hide left queued could hide the next show.
    if (isVisible())
        m_window->hide();
}

} // namespace rr
