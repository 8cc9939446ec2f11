#pragma once

#include <QIcon>
#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace rr {

// The application's images by name, as the program's resources name them: "eye" finds
// "eye.svg" or "eye.png" in the first folder that has it. Names are looked up in the compiled-in
// folders only, so a name read from a vault never reaches the file system. A name given as a file name has
// its folder and image extension dropped; other dots are part of the name. image() and pathForName() may be
// called from any thread.
class QKImageLibrary {
  public:
    static QKImageLibrary& shared();

    // Folders are searched in the order added; the kit's ":/uikit/images" and the bundled icons
    // ":/icons" come first.
    void addSearchFolder(const QString& folder);
    void removeSearchFolder(const QString& folder);

    static QString nameForFileName(const QString& fileName);
    QString pathForName(const QString& fileName) const;

    // A vector image is rendered at the given size, or at its own size when none is given;
    // a bitmap is returned as stored. Null when there is no image of that name.
    QImage image(const QString& fileName, const QSize& size = {}) const;
    QIcon icon(const QString& fileName) const;
    // The image's shape drawn in one colour, as template images are (main thread).
    QIcon templateIcon(const QString& fileName, const QColor& color, const QSize& size,
                       qreal devicePixelRatio) const;

    // The image drawn in the palette's button-text colour (dimmed when disabled) at every size it is
    // shown at, as toolbar images are, so that it reads on light and dark toolbars. Null when there
    // is no image of that name.
    QIcon toolbarIcon(const QString& fileName) const;
    // The image in its own colours, and on a selected row (QIcon::Selected) its shape in the
    // highlighted-text colour, so that a blue icon does not vanish on a blue highlight.
    QIcon listIcon(const QString& fileName) const;

  private:
    QKImageLibrary();

    mutable QMutex m_mutex;
    QStringList m_folders;
};

} // namespace rr
