#pragma once

#include "frameworks/CoreRurureru/QVAlertAction.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace rr {

// An alert described as data: title, description, optional warning line, type and its actions
// in order. presentAlert() shows it with the platform alert, as a sheet of window() when one is
// set, and runs the handler of the action the user chose.
class QVMacAlertController {
  public:
    enum Style {
        StyleAlert = 0,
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

    // The informative text shown under the title: the warning line first, when there is one.
    QString informativeText() const;

    // On the main thread. A sheet answers later; without a window the alert is modal and its
    // handler has run when this returns. Without actions the alert offers "OK" alone.
    void presentAlert() const;

  private:
    QString m_title;
    QString m_description;
    QString m_warningString;
    QString m_imageName;
    int m_style;
    int m_type = Informational;
    QPointer<QWidget> m_window;
    QList<QVAlertAction> m_actions;
};

} // namespace rr
