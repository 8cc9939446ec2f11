#pragma once

#include "app/QKPreferenceViewController.h"

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace rr {

class QKAlertViewController;
class SoftwareUpdater;

inline const QString QKBetaSignupURLKey = QStringLiteral("QKBetaSignupURLKey");

// The Updates pane: the release channel (public or beta, asked again before beta) and the
// Check for Updates command.
class QKUpdatePreferenceViewController : public QKPreferenceViewController {
    Q_OBJECT
  public:
    enum ReleaseChannel { PublicChannel = 0, BetaChannel = 1 };

    explicit QKUpdatePreferenceViewController(QObject* parent = nullptr);
    ~QKUpdatePreferenceViewController() override;

    QComboBox* releaseChannelPopUpButton() const { return m_releaseChannel; }
    QLabel* channelDescriptionLabel() const { return m_channelDescription; }
    QPushButton* checkForUpdatesButton() const { return m_checkForUpdates; }
    // The rich text of the mailing-list sentence, its link to the sign-up page.
    const QString& joinMailingListAttributedString() const { return m_joinMailingList; }
    SoftwareUpdater* softwareUpdater() const;
    // The confirmation of the switch to beta while it is up, else null.
    QKAlertViewController* switchToBetaConfirmation() const;

    void releaseChannelChanged(int index);
    void checkForUpdates();
    void joinMailingList();
    void confirmedSwitchToBeta();
    void cancelSwitchToBeta();

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

  private:
    void _setupJoinMailingListLink();
    void _updateChannelDescriptionLabel();
    void _confirmSwitchToBetaChannel();

    QComboBox* m_releaseChannel = nullptr;
    QLabel* m_channelDescription = nullptr;
    QPushButton* m_checkForUpdates = nullptr;
    QString m_joinMailingList;
    std::unique_ptr<QKAlertViewController> m_confirmation;
};

} // namespace rr
