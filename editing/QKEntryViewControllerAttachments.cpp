// The Attachments tab of the entry editor: the tabs, the attachments view and the paperclip;
// what is done with the attachments is QKEntryAttachmentsController's.
#include "editing/QKAttachmentsViewController.h"
#include "editing/QKEntryAttachmentsController.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"

#include "platform/foundation/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace rr {

namespace {
// Puts the fields and the attachments on two stacked pages under a tab bar, and keeps the header's
// paperclip and the Add button in step with them. makeTabs() creates the widgets and wires the
// signals; the tab bar's index drives the stack, so tab and page numbers must agree.
// updateAttachmentsTab() hands the shown entry to m_attachments and refreshes the paperclip, as
// does that controller's signal. The add and remove methods return whether the attachments tab
// took the command, so that the caller can turn to the fields instead.
constexpr int kPaperclipWidth = 24;

// Drawn, not a glyph: not every desktop has a font with the paperclip character.
QPixmap paperclipImage(const QColor& colour)
{
    QPixmap image(18, 18);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The path is laid out around the origin, so moving to the centre of the 18 by 18 image first
    // makes the 40 degree tilt turn about that centre.
    painter.translate(9, 9);
    painter.rotate(40);
    // An outer loop open at the bottom left, an inner one inside it: the shape of a clip.
    QPainterPath clip;
    clip.moveTo(-2, 3);
    clip.lineTo(-2, -4);
    // The box from (-2, -6.5) to (2, -2.5) and a clockwise half turn lead from (-2, -4.5) over the
    // top to (2, -4.5); arcTo() draws the short joining line itself.
    clip.arcTo(-2, -6.5, 4, 4, 180, -180);
    clip.lineTo(2, 5);
    clip.arcTo(-4, 2, 6, 6, 0, -180);
    clip.lineTo(-4, -5);
    clip.arcTo(-4, -8.5, 7, 7, 180, -180);
    clip.lineTo(3, 2);
    painter.drawPath(clip);
    return image;
}
} // namespace

QWidget* QKEntryViewController::makeTabs(QHBoxLayout* header)
{
    m_paperClip = new QLabel;
    m_paperClip->setPixmap(paperclipImage(m_paperClip->palette().color(QPalette::WindowText)));
    m_paperClip->setObjectName(QStringLiteral("paperClip"));
    m_paperClip->setAlignment(Qt::AlignCenter);
    m_paperClip->setToolTip(L("This entry has attachments"));
    header->insertWidget(1, m_paperClip);

    auto* tabs = new QWidget;
    auto* layout = new QVBoxLayout(tabs);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabViewSegmentedControl = new QTabBar(tabs);
    m_tabViewSegmentedControl->setObjectName(QStringLiteral("tabViewSegmentedControl"));
    // Alt+D and Alt+A switch tabs; the menu bar's own letters stay free.
    m_tabViewSegmentedControl->addTab(L("Fiel&ds"));
    m_tabViewSegmentedControl->addTab(L("&Attachments"));
    m_tabViewSegmentedControl->setFocusPolicy(Qt::NoFocus);
    m_tabViewSegmentedControl->setDrawBase(false);
    layout->addWidget(m_tabViewSegmentedControl, 0, Qt::AlignHCenter);

    m_tabView = new QStackedWidget(tabs);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    m_tabView->addWidget(m_fieldsView);
    m_attachmentsViewController = new QKAttachmentsViewController(m_attachments, this);
    m_tabView->addWidget(m_attachmentsViewController->view());
    layout->addWidget(m_tabView, 1);
    m_attachments->setWindow(view());

    // Connected only after both tabs exist: adding the first tab already emits currentChanged, at
    // a time when m_tabView is not yet set.
    connect(m_tabViewSegmentedControl, &QTabBar::currentChanged, this, [this](int index) {
        if (m_tabView->currentIndex() != index)
            m_tabView->setCurrentIndex(index);
        updateAddFieldButton();
    });
    connect(m_attachments, &QKEntryAttachmentsController::hasAttachmentsChanged, this,
            &QKEntryViewController::updatePaperclip);
    return tabs;
}

void QKEntryViewController::updateAttachmentsTab()
{
    // Compared before setEntry() below, which would hide the difference. Refreshing the same entry
    // keeps the tab; another entry starts on its fields.
    if (m_attachments->entry() != m_entry)
        selectTab(FieldsTab);
    m_attachments->setEntry(m_entry);
    updatePaperclip();
}

void QKEntryViewController::setAttachmentServices(QKAttachmentServices* services)
{
    m_attachments->setServices(services);
}

void QKEntryViewController::selectTab(int tab)
{
    if (!m_tabViewSegmentedControl)
        return;
    m_tabViewSegmentedControl->setCurrentIndex(tab);
    // The tab bar's signal does this only when its index changes; setting the page here covers a
    // bar that already stands on the tab.
    m_tabView->setCurrentIndex(tab);
    updateAddFieldButton();
}

bool QKEntryViewController::attachmentsTabSelected() const
{
    return m_tabView && m_tabView->currentIndex() == AttachmentsTab;
}

bool QKEntryViewController::attachmentsViewHasFocus() const
{
    return m_attachmentsViewController && m_attachmentsViewController->hasKeyboardFocus();
}

bool QKEntryViewController::addAttachmentsOnAttachmentsTab()
{
    if (!attachmentsTabSelected())
        return false;
    m_attachments->showOpenPanelForAttachmentSelection();
    return true;
}

bool QKEntryViewController::removeAttachmentsOnAttachmentsTab()
{
    if (!attachmentsTabSelected())
        return false;
    m_attachments->removeAttachments();
    return true;
}

void QKEntryViewController::updateAddFieldButton()
{
    if (m_addFieldButton)
        m_addFieldButton->setVisible(m_isEditing && !attachmentsTabSelected());
}

void QKEntryViewController::updatePaperclip()
{
    if (!m_paperClip)
        return;
    // Asked afresh, so the result is right whether the signal or updateAttachmentsTab() calls.
    const bool has = m_attachments->hasAttachments();
    m_paperClip->setVisible(has);
    m_paperClip->setFixedWidth(has ? kPaperclipWidth : 0);
}

} // namespace rr
