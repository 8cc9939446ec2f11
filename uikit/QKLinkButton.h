#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

class QLabel;

namespace rr {

// An underlined link. Only a click on the text itself counts; the pointing hand shows only
// there. Inside a selected row it is drawn white (emphasized).
class QKLinkButton : public QWidget {
    Q_OBJECT
  public:
    explicit QKLinkButton(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_titleLabel; }

    QString title() const { return m_title; }
    // A null title is stored but leaves the label's text as it was.
    void setTitle(const QString& title);
    bool emphasized() const { return m_emphasized; }
    void setEmphasized(bool emphasized);

    // The command a click performs through the responder chain, starting at the link.
    QString action() const { return m_action; }
    void setAction(const QString& command) { m_action = command; }

    // The rectangles the title's text covers, in the label's coordinates, line by line.
    QList<QRectF> textRects() const;
    bool isOnText(const QPoint& pointInLabel) const;

  signals:
    // A press on the text followed by the release, before the action is performed.
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void applyStyle();

    QLabel* m_titleLabel = nullptr;
    QString m_title;
    QString m_action;
    bool m_emphasized = false;
    bool m_pressedOnText = false;
};

} // namespace rr
