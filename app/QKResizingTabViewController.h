#pragma once

#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QPropertyAnimation>
#include <QString>

class QTabWidget;

namespace rr {

// Tabs whose window takes the size of the pane shown: switching tabs animates the window to the
// new pane's size, keeping its top-left corner where it was.
class QKResizingTabViewController : public ViewController {
    Q_OBJECT
  public:
    explicit QKResizingTabViewController(QString nibName, QObject* parent = nullptr);

    virtual bool allowsWindowResize() const { return true; }
    virtual double windowResizingAnimationDuration() const { return 0.3; }

    // Takes the pane; its view is made when the tab view is.
    void addTabViewItem(ViewController* pane, const QString& identifier, const QString& label);
    int tabCount() const { return int(m_items.size()); }
    ViewController* paneAt(int index) const;
    ViewController* paneWithIdentifier(const QString& identifier) const;
    QString identifierAt(int index) const;
    int selectedTabViewItemIndex() const;
    void selectTabViewItemWithIdentifier(const QString& identifier);
    QTabWidget* tabView();
    // The running resize, while one runs (tests wait for it).
    QPropertyAnimation* windowAnimation() const { return m_animation; }

  protected:
    QWidget* loadView() override;
    void transitionFromViewController(ViewController* from, ViewController* to);
    void _animateWindowFrameBasedOnViewController(ViewController* to);

  private:
    struct Item {
        QPointer<ViewController> pane;
        QString identifier;
        QString label;
    };
    void addTab(const Item& item);
    void selectionChanged(int index);

    QList<Item> m_items;
    QTabWidget* m_tabView = nullptr;
    int m_selected = -1;
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace rr
