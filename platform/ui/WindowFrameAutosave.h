#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

namespace rr {

// Keeps a window's frame in the user defaults under a name: saved as the window moves, resizes
// or closes, and put back on request.
class WindowFrameAutosave : public QObject {
    Q_OBJECT
  public:
    WindowFrameAutosave(QWidget* window, QString name);

    QString name() const { return m_name; }
    // Puts the saved frame back; false when none is saved under the name.
    bool restore();
    void save();

    static bool restoreFrame(QWidget* window, const QString& name);
    static void saveFrame(const QWidget* window, const QString& name);
    static void removeFrame(const QString& name);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> m_window;
    const QString m_name;
    QTimer m_saveSoon; // a drag moves the window many times a second
};

} // namespace rr
