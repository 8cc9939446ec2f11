#include "app/QKPasswordPreferenceViewController.h"

#include "app/PreferenceBindings.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "uikit/HelpLinkAlerts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {
const QString kPasswordReviewHelpURLKey = QStringLiteral("QKPasswordReviewHelpURLKey");
}

QKPasswordPreferenceViewController::QKPasswordPreferenceViewController(QObject* parent)
    : QKPreferenceViewController(QStringLiteral("PasswordPreferences"), parent)
{
}

QWidget* QKPasswordPreferenceViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("passwordPreferences"));
    auto* layout = new QVBoxLayout(view);
    m_enablePwnedReview = new QCheckBox(tr("Check passwords against known data breaches"), view);
    m_enablePwnedReview->setObjectName(QStringLiteral("enablePwnedReviewCheckbox"));
    layout->addWidget(m_enablePwnedReview);
    auto* explanation =
        new QLabel(tr("Only the first five characters of a password's SHA-1 hash are sent to the breach "
                      "service; the password itself never leaves this computer."),
                   view);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto* learnMore = new QPushButton(tr("Learn More"), view);
    learnMore->setFlat(true);
    layout->addWidget(learnMore, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(m_enablePwnedReview, &QCheckBox::clicked, this,
            &QKPasswordPreferenceViewController::togglePasswordReview);
    connect(learnMore, &QPushButton::clicked, this, &QKPasswordPreferenceViewController::learnMorePwned);
    return view;
}

void QKPasswordPreferenceViewController::viewDidLoad()
{
    PreferenceBindings::bindCheckBox(m_enablePwnedReview, QKPreferenceEnablePwnedDetection);
}

void QKPasswordPreferenceViewController::viewWillAppear()
{
    PreferenceBindings::refresh(m_enablePwnedReview);
}

void QKPasswordPreferenceViewController::togglePasswordReview()
{
    if (m_enablePwnedReview->isChecked())
        QVStatisticsMessenger::postAction(QVStatisticsActionPasswordReviewEnabled);
}

void QKPasswordPreferenceViewController::learnMorePwned()
{
    openHelpLinkOrShowAddress(kPasswordReviewHelpURLKey, view()->window());
}

} // namespace rr
