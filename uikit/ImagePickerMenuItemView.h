#pragma once

#include <QAction>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QThreadPool;

namespace rr {

class QKSpinner;

// A menu item that offers up to ten application images side by side. Thumbnails are made in the
// background, a spinner over each slot until its image arrives. The mouse and the arrow, Home,
// End, Return and space keys pick one; picking triggers the menu item and closes the menu.
class ImagePickerMenuItemView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList imageUrls READ imageUrls WRITE setImageUrls NOTIFY imageUrlsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(QString selectedImageUrl READ selectedImageUrl NOTIFY selectedIndexChanged)
  public:
    static constexpr int kSlotCount = 10;

    explicit ImagePickerMenuItemView(QWidget* parent = nullptr);
    ~ImagePickerMenuItemView() override;

    const QList<QLabel*>& imageViews() const { return m_imageViews; }
    const QList<QKSpinner*>& spinners() const { return m_spinners; }

    // Application image file names; the first ten are shown, in slot order.
    QStringList imageUrls() const { return m_imageUrls; }
    void setImageUrls(const QStringList& urls);
    bool thumbnailsNeedUpdate() const { return m_thumbnailsNeedUpdate; }

    // -1 for none.
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    QString selectedImageUrl() const;

    // The menu item whose action a pick sends (the QWidgetAction that holds this view).
    QAction* menuItem() const { return m_menuItem; }
    void setMenuItem(QAction* item) { m_menuItem = item; }

    // Starts loading the thumbnails when the images changed since the last load.
    void viewWillDraw();

    void moveRight();
    void moveLeft();
    void moveToBeginningOfLine();
    void moveToEndOfLine();
    void insertNewline();
    void insertText(const QString& text);
    void sendAction();

    // What sounds the beep when there is nothing to pick (tests count it).
    static void setBeepHandler(std::function<void()> handler);
    // The one queue shared by every picker.
    static QThreadPool& thumbnailQueue();

  signals:
    void imageUrlsChanged();
    void selectedIndexChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int slotAt(const QPoint& position) const;
    QRect slotRect(int slot) const;
    void thumbnailReady(int slot, quint64 generation, const QImage& thumbnail);
    void startSpinnersWhenWindowActive();

    QList<QLabel*> m_imageViews;
    QList<QKSpinner*> m_spinners;
    QStringList m_imageUrls;
    int m_selectedIndex = -1;
    bool m_thumbnailsNeedUpdate = false;
    quint64 m_generation = 0;
    QPointer<QAction> m_menuItem;
    QPointer<QWidget> m_observedWindow;
};

} // namespace rr
