/*
 * Shows the AutoFill setup screen and moves it through its states: the offer, the running fill,
 * and then either the finished screen or an error alert. configureAutofill starts filling the
 * credential store, and the result comes back to fillDidFinish through Dispatch::main. The screen
 * does not end the request itself; it emits one of three signals for completed, deferred or failed
 * setup.
 */
#include "autofill/FetchlingConfigViewController.h"

#include "frameworks/RAViroDezad/QVAutoFillStore.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Alert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

FetchlingConfigViewController::FetchlingConfigViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FetchlingConfigViewController"));
    m_instructionLabel = new QLabel(L("Turn on Rurureru AutoFill"), this);
    m_instructionLabel->setObjectName(QStringLiteral("instructionLabel"));
    QFont title = m_instructionLabel->font();
    title.setBold(true);
    // Scaled from the current font, so a 10 point font gives a 13 point title.
    title.setPointSizeF(title.pointSizeF() * 1.3);
    m_instructionLabel->setFont(title);
    m_instructionLabel->setAlignment(Qt::AlignCenter);
    m_instructionLabel->setWordWrap(true);
    m_hintLabel = new QLabel(L("Rurureru will offer the user names of your entries when you fill in a "
                               "password. Your passwords stay in your vault."),
                             this);
    m_hintLabel->setObjectName(QStringLiteral("hintLabel"));
    m_hintLabel->setAlignment(Qt::AlignCenter);
    m_hintLabel->setWordWrap(true);

    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->setAccessibleName(L("Configuring"));
    m_spinner->setTextVisible(false);
    // A range of 0 to 1 keeps the bar still; configureAutofill sets 0 to 0, which Qt shows as a
    // busy indicator.
    m_spinner->setRange(0, 1);
    m_spinner->setFixedWidth(160);
    m_spinner->hide();

    m_configureButton = new QPushButton(L("Set Up AutoFill"), this);
    m_configureButton->setObjectName(QStringLiteral("configureButton"));
    m_configureButton->setDefault(true);
    m_laterButton = new QPushButton(L("Later"), this);
    m_laterButton->setObjectName(QStringLiteral("laterButton"));
    m_dismissButton = new QPushButton(L("Dismiss"), this);
    m_dismissButton->setObjectName(QStringLiteral("dismissButton"));
    // Stays disabled and hidden until fillDidFinish reports success, so the user cannot confirm a
    // setup that has not happened.
    m_dismissButton->setEnabled(false);
    m_dismissButton->hide();
    connect(m_configureButton, &QPushButton::clicked, this,
            &FetchlingConfigViewController::configureAutofill);
    connect(m_laterButton, &QPushButton::clicked, this, &FetchlingConfigViewController::setupLater);
    connect(m_dismissButton, &QPushButton::clicked, this, &FetchlingConfigViewController::dismiss);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_laterButton);
    buttons->addWidget(m_configureButton);
    buttons->addWidget(m_dismissButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addStretch();
    layout->addWidget(m_instructionLabel);
    layout->addSpacing(8);
    layout->addWidget(m_hintLabel);
    layout->addSpacing(16);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    layout->addStretch();
}

void FetchlingConfigViewController::configureAutofill()
{
    m_spinner->setRange(0, 0);
    m_spinner->show();
    // Both buttons are off during the fill, so a second click cannot start another one and Later
    // cannot defer a setup that is already running.
    m_configureButton->setEnabled(false);
    m_laterButton->setEnabled(false);
    // The user may close the screen while the store is filling. The pointer is tested inside the
    // dispatched block, right before its use, and success and error are copied into that block
    // because it runs after the callback's own arguments may be gone.
    QPointer<FetchlingConfigViewController> self(this);
    QVAutoFillStore::setupSharedStoreWithCompletion([self](QVAutoFillStore* store) {
        store->fillStoreWithCurrentDataWithCompletion([self](qsizetype, bool success, const Error& error) {
            Dispatch::main([self, success, error] {
                if (self)
                    self->fillDidFinish(success, error);
            });
        });
    });
}

// Stops the busy bar in both outcomes, then either reports the error or turns the screen into its
// final state.
void FetchlingConfigViewController::fillDidFinish(bool success, const Error& error)
{
    m_spinner->setRange(0, 1);
    m_spinner->hide();
    if (!success) {
        Alert alert(window());
        alert.setMessageText(L("Error: Unable to configure Rurureru AutoFill"));
        alert.setInformativeText(error.localizedDescription());
        alert.addButton(L("Dismiss"));
        // The signal follows only after the user has closed the alert, so listeners that end the
        // request do not take the message away unread.
        alert.runModal();
        emit errorDuringConfiguration();
        return;
    }
    // Dismiss takes the place of the other two buttons, leaving completion as the one choice once
    // the store is filled.
    m_configureButton->hide();
    m_laterButton->hide();
    m_dismissButton->setEnabled(true);
    m_dismissButton->show();
    m_dismissButton->setDefault(true);
    m_dismissButton->setFocus(Qt::OtherFocusReason);
    m_instructionLabel->setText(L("Rurureru is ready to AutoFill your passwords!"));
    m_hintLabel->setText(L("Click Dismiss to complete configuration."));
}

// The store is already filled at this point; the signal only says that the user has acknowledged
// it.
void FetchlingConfigViewController::dismiss()
{
    emit userCompletedConfiguration();
}

// Leaves the credential store untouched.
void FetchlingConfigViewController::setupLater()
{
    emit userDeferredConfiguration();
}

} // namespace rr
