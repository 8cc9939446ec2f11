/*
 * Shows one setting, the breach check, with its explanation and two buttons that open help pages.
 * The checkbox made in loadView is tied to its preference key in viewDidLoad and refreshed on each
 * showing, so loadView has to run before either. The click handler only reports statistics and
 * leaves the value to the binding.
 */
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
// This is a key for openHelpLinkOrShowAddress, not an address, and so is the constant after it.
const QString kPasswordReviewHelpURLKey = QStringLiteral("QKPasswordReviewHelpURLKey");
// This desktop has no AutoFill settings of its own: the key's page says how Fetchling's AutoFill
// host is set up.
const QString kSystemSettingsAutoFillURLKey = QStringLiteral("QKmacOSSystemSettingsAutoFill");
} // namespace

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
    auto* autoFill =
        new QLabel(tr("Rurureru fills passwords into other programs through its AutoFill host."), view);
    autoFill->setWordWrap(true);
    layout->addWidget(autoFill);
    auto* systemSettings = new QPushButton(tr("AutoFill Settings…"), view);
    systemSettings->setObjectName(QStringLiteral("showSystemSettingsButton"));
    layout->addWidget(systemSettings, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // clicked follows the user's action and not a setChecked call, so bringing the box up to date
    // is not counted as the user switching the check on.
    connect(m_enablePwnedReview, &QCheckBox::clicked, this,
            &QKPasswordPreferenceViewController::togglePasswordReview);
    connect(learnMore, &QPushButton::clicked, this, &QKPasswordPreferenceViewController::learnMorePwned);
    connect(systemSettings, &QPushButton::clicked, this,
            &QKPasswordPreferenceViewController::showSystemSettings);
    return view;
}

void QKPasswordPreferenceViewController::viewDidLoad()
{
    PreferenceBindings::bindCheckBox(m_enablePwnedReview, QKPreferenceEnablePwnedDetection);
}

void QKPasswordPreferenceViewController::viewWillAppear()
{
    // Done on each showing, so that a value changed while the pane was out of sight is picked up.
    PreferenceBindings::refresh(m_enablePwnedReview);
}

// Runs after Qt has flipped the box, so isChecked gives the new state: ticking posts the action,
// unticking posts nothing. The preference key is not written here.
void QKPasswordPreferenceViewController::togglePasswordReview()
{
    if (m_enablePwnedReview->isChecked())
        QVStatisticsMessenger::postAction(QVStatisticsActionPasswordReviewEnabled);
}

void QKPasswordPreferenceViewController::learnMorePwned()
{
    openHelpLinkOrShowAddress(kPasswordReviewHelpURLKey, view()->window());
}

void QKPasswordPreferenceViewController::showSystemSettings()
{
    // The page opens from the pane's own top-level window, which is looked up at the click because
    // the view may not be in a window yet when loadView builds it.
    openHelpLinkOrShowAddress(kSystemSettingsAutoFillURLKey, view()->window());
}

} // namespace rr
