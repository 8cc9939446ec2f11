#pragma once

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

// The first column, from the left, holding a pixel of about the given colour; -1 for none.
int leftmostColumnWithColor(const QImage& image, const QColor& color, int tolerance = 40);

} // namespace rr::test
