#pragma once

#include "uikit/QKCollectionItem.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

namespace rr::test {

// Shows a widget as its own window and waits until the offscreen platform exposes it.
bool showAndExpose(QWidget& widget);

// A temporary folder of application images, searched by the image library while it exists.
class ImageFolder {
  public:
    ImageFolder();
    ~ImageFolder();
    // A PNG of the given size, filled with one colour.
    void addImage(const QString& name, const QSize& size, const QColor& color = Qt::darkCyan);
    QString path() const { return m_dir.path(); }

  private:
    QTemporaryDir m_dir;
};

// Counts the presses that reach it, as the view beneath a control would.
class PressCounter : public QWidget {
  public:
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A collection item that shows its represented object as text and has a property of its own,
// to see that copies and archives carry it.
class LabelledItem : public QKCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
  public:
    Q_INVOKABLE explicit LabelledItem(QObject* parent = nullptr) : QKCollectionItem(parent) {}
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption) { m_caption = caption; }

  protected:
    QWidget* loadView() override;

  private:
    QString m_caption;
};

// The first column, from the left, holding a pixel of about the given colour; -1 for none.
int leftmostColumnWithColor(const QImage& image, const QColor& color, int tolerance = 40);

} // namespace rr::test
