#pragma once

#include "platform/ui/Responder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace rr {

// Owns one view built in code. Subclasses, one per view layout, build the view and its outlets
// in loadView() and wire them in viewDidLoad(); the view is made the first time it is asked
// for. The controller follows its view in the responder chain.
class ViewController : public QObject, public Responder {
    Q_OBJECT
  public:
    explicit ViewController(QString nibName, QObject* parent = nullptr);
    ~ViewController() override;

    QString nibName() const { return m_nibName; }
    QWidget* view();
    bool isViewLoaded() const { return m_view != nullptr; }

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

    static ViewController* controllerOf(const QWidget* view);

  protected:
    // Builds the view. Until it is put into a parent, the controller owns it.
    virtual QWidget* loadView() = 0;
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    const QString m_nibName;
    QPointer<QWidget> m_view;
    QString m_title;
    QVariant m_representedObject;
    bool m_loading = false;
};

} // namespace rr
