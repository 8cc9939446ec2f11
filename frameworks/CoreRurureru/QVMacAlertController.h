#pragma once

#include "frameworks/CoreRurureru/QVAlertAction.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace rr {

class QVMacAlertController;

// Shows an alert and answers the index of the chosen action (-1 when it was closed without
// one). The interface layer installs the real dialog; tests install their own.
class QVAlertPresenter {
public:
    virtual ~QVAlertPresenter() = default;
    virtual void present(const QVMacAlertController& alert, std::function<void(int chosenIndex)> done) = 0;
};

// An alert described as data: title, description, optional warning line and image, and its
// actions in order. presentAlert() shows it through the installed presenter and runs the
// handler of the action the user chose, once.
class QVMacAlertController {
public:
    enum Style {
        StyleAlert = 0, // a window-modal alert on the front window
        StyleSheet = 1,
    };
    enum Type {
        Informational = 0,
        Warning = 1,
        Critical = 2,
    };

    QVMacAlertController(const QString& title, const QString& description, int style = StyleAlert);
    QVMacAlertController(const QString& title, const QString& description, const QString& warningString,
                         int style = StyleAlert);

    const QString& title() const { return m_title; }
    const QString& description() const { return m_description; }
    const QString& warningString() const { return m_warningString; }
    int style() const { return m_style; }
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    const QString& imageName() const { return m_imageName; }
    void setImageName(const QString& name) { m_imageName = name; }
    QWidget* window() const { return m_window; }
    void setWindow(QWidget* window) { m_window = window; }

    void addAction(const QVAlertAction& action) { m_actions.append(action); }
    void addActions(const QList<QVAlertAction>& actions) { m_actions.append(actions); }
    const QList<QVAlertAction>& actions() const { return m_actions; }

    // Answers false when no presenter is installed (nothing is shown, no handler runs).
    bool presentAlert() const;

    static void setPresenter(std::shared_ptr<QVAlertPresenter> presenter);
    static std::shared_ptr<QVAlertPresenter> presenter();

private:
    QString m_title;
    QString m_description;
    QString m_warningString;
    QString m_imageName;
    int m_style;
    int m_type = Informational;
    QWidget* m_window = nullptr;
    QList<QVAlertAction> m_actions;
};

} // namespace rr
