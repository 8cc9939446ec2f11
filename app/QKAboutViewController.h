#pragma once

#include "platform/ui/ViewController.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVariantMap>

namespace rr {

// The About window's content: name, version and build, distribution, copyright and a link to
// the credits.
class QKAboutViewController : public ViewController {
    Q_OBJECT
  public:
    explicit QKAboutViewController(QObject* parent = nullptr);

    // The information dictionary the fields are filled from; the application's by default.
    void setInfoDictionary(const QVariantMap& info) { m_info = info; }
    void setDistributionName(const QString& name) { m_distributionName = name; }

    QLabel* nameField() const { return m_nameField; }
    QLabel* versionField() const { return m_versionField; }
    QLabel* distributionField() const { return m_distributionField; }
    QLabel* copyrightField() const { return m_copyrightField; }
    QPushButton* showCreditsButton() const { return m_showCreditsButton; }

    void showAcknowledgments();

    // "Version 5.1 (512)", "Version 5.1" without a build, nothing without a version.
    static QString versionText(const QString& shortVersion, const QString& build);

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    QVariantMap m_info;
    QString m_distributionName;
    QPointer<QLabel> m_nameField;
    QPointer<QLabel> m_versionField;
    QPointer<QLabel> m_distributionField;
    QPointer<QLabel> m_copyrightField;
    QPointer<QPushButton> m_showCreditsButton;
    QPointer<QFrame> m_backgroundBox;
};

} // namespace rr
