// The Attachments tab of the entry editor: the tabs, the attachments view and the paperclip;
// what is done with the attachments is QKEntryAttachmentsController's.
#include "editing/QKAttachmentListView.h"
#include "editing/QKEntryAttachmentsController.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"

#include "platform/foundation/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace rr {

namespace {
constexpr int kPaperclipWidth = 24;
} // namespace

QWidget* QKEntryViewController::makeTabs(QHBoxLayout* header)
{
    m_paperClip = new QLabel(QStringLiteral("\U0001F4CE"));
    m_paperClip->setObjectName(QStringLiteral("paperClip"));
    m_paperClip->setAlignment(Qt::AlignCenter);
    m_paperClip->setToolTip(L("This entry has attachments"));
    header->insertWidget(1, m_paperClip);

    auto* tabs = new QWidget;
    auto* layout = new QVBoxLayout(tabs);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabViewSegmentedControl = new QTabBar(tabs);
    m_tabViewSegmentedControl->setObjectName(QStringLiteral("tabViewSegmentedControl"));
    m_tabViewSegmentedControl->addTab(L("Fields"));
    m_tabViewSegmentedControl->addTab(L("Attachments"));
    m_tabViewSegmentedControl->setFocusPolicy(Qt::NoFocus);
    m_tabViewSegmentedControl->setDrawBase(false);
    layout->addWidget(m_tabViewSegmentedControl, 0, Qt::AlignHCenter);

    m_tabView = new QStackedWidget(tabs);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    m_tabView->addWidget(m_fieldsView);
    m_attachmentsTableView = new QKAttachmentListView(m_attachments, m_tabView);
    m_attachmentsTableView->setEditing(m_isEditing);
    m_tabView->addWidget(m_attachmentsTableView);
    layout->addWidget(m_tabView, 1);
    m_attachments->setVisibleView(m_attachmentsTableView);
    m_attachments->setWindow(view());

    connect(m_tabViewSegmentedControl, &QTabBar::currentChanged, this, [this](int index) {
        if (m_tabView->currentIndex() != index)
            m_tabView->setCurrentIndex(index);
    });
    connect(m_attachments, &QKEntryAttachmentsController::hasAttachmentsChanged, this,
            &QKEntryViewController::updatePaperclip);
    return tabs;
}

void QKEntryViewController::updateAttachmentsTab()
{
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
    m_tabView->setCurrentIndex(tab);
}

bool QKEntryViewController::attachmentsTabSelected() const
{
    return m_tabView && m_tabView->currentIndex() == AttachmentsTab;
}

bool QKEntryViewController::attachmentsViewHasFocus() const
{
    return m_attachmentsTableView && m_attachmentsTableView->hasFocus();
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

void QKEntryViewController::updatePaperclip()
{
    if (!m_paperClip)
        return;
    const bool has = m_attachments->hasAttachments();
    m_paperClip->setVisible(has);
    m_paperClip->setFixedWidth(has ? kPaperclipWidth : 0);
}

} // namespace rr
