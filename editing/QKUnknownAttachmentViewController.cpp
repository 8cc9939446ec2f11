/*
 * Builds a fixed card for an attachment, with a generic icon above three centred labels, and fits
 * the window to it when the view first appears. The labels get their texts while loadView runs,
 * and nothing here refreshes them afterwards. The label accessors go through view() first, because
 * the pointers they return are set in loadView.
 */
#include "editing/QKUnknownAttachmentViewController.h"

#include "uikit/QKImageLibrary.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace rr {

QKUnknownAttachmentViewController::QKUnknownAttachmentViewController(const DMFileAttachmentPtr& attachment,
                                                                     QObject* parent)
    : QKAttachmentViewController(attachment, QStringLiteral("QKUnknownAttachmentViewController"), parent)
{
}

QKUnknownAttachmentViewController::~QKUnknownAttachmentViewController() = default;

QWidget* QKUnknownAttachmentViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(nibName());
    // A plain QWidget does not fill its own background unless asked; the Base role gives it the
    // colour of text views.
    view->setAutoFillBackground(true);
    view->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(30, 30, 30, 30);
    auto* icon = new QLabel(view);
    icon->setPixmap(QPixmap::fromImage(
        QKImageLibrary::shared().image(QStringLiteral("GenericDocumentIcon"), QSize(96, 96))));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    // Without an attachment the name stays empty, but the label still exists.
    auto* name = new QLabel(attachment() ? attachment()->name() : QString(), view);
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setAlignment(Qt::AlignCenter);
    // The label's font is changed in a copy and set back, which keeps its family and size.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);
    m_sizeLabel = new QLabel(fileSizeDisplayString(), view);
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    m_sizeLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_sizeLabel);
    m_updatedLabel = new QLabel(modifiedDateDisplayString(), view);
    m_updatedLabel->setObjectName(QStringLiteral("updatedLabel"));
    m_updatedLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_updatedLabel);
    return view;
}

QLabel* QKUnknownAttachmentViewController::sizeLabel()
{
    view();
    return m_sizeLabel;
}

QLabel* QKUnknownAttachmentViewController::updatedLabel()
{
    view();
    return m_updatedLabel;
}

void QKUnknownAttachmentViewController::viewWillAppear()
{
    // Once: later sizes are the user's.
    if (m_sized)
        return;
    // Set before the resize, so an appearance reported during it cannot start a second one.
    m_sized = true;
    setWindowFrameBasedOnContentSize(view()->sizeHint());
}

} // namespace rr
