#pragma once

#include "platform/foundation/Error.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace rr {

// Where the scan page's pictures come from: a camera, or pictures handed in.
class QKQRFrameSource : public QObject {
    Q_OBJECT
  public:
    struct Device {
        QString name;
        QStringList formats; // offered only when the device has a choice
        int activeFormat = -1;
    };

    using QObject::QObject;
    virtual QList<Device> devices() = 0;
    // Starts delivering frames of the device; false with an error when it cannot be opened.
    virtual bool start(int deviceIndex, Error* error) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Takes effect at the next start.
    virtual void setFormat(int deviceIndex, int formatIndex) { (void)deviceIndex, (void)formatIndex; }

  signals:
    void frameAvailable(const QImage& frame);
};

// Frames handed in one by one, from one device.
class QKQRImageFrameSource : public QKQRFrameSource {
    Q_OBJECT
  public:
    explicit QKQRImageFrameSource(QString deviceName, QObject* parent = nullptr);
    QList<Device> devices() override { return {Device{m_deviceName, {}, -1}}; }
    bool start(int deviceIndex, Error* error) override;
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    // Delivered only while running.
    void feed(const QImage& frame);

  private:
    QString m_deviceName;
    bool m_running = false;
};

// Stands in for a camera where none can exist (the end-to-end tests): every 100 ms while running,
// the picture in <folder>/frame.png, read again whenever the file changes.
class QKQRFolderFrameSource final : public QKQRImageFrameSource {
    Q_OBJECT
  public:
    static inline const char* const kEnvironmentVariable = "RURURERU_CAMERA_FRAMES_DIR";
    explicit QKQRFolderFrameSource(QString folder, QObject* parent = nullptr);
    bool start(int deviceIndex, Error* error) override;
    void stop() override;

  private:
    void poll();
    QString m_folder;
    QTimer m_timer;
    QDateTime m_modified;
    QImage m_frame;
};

// The system's cameras, through Qt Multimedia.
class QKQRCameraFrameSource final : public QKQRFrameSource {
    Q_OBJECT
  public:
    explicit QKQRCameraFrameSource(QObject* parent = nullptr);
    ~QKQRCameraFrameSource() override;
    QList<Device> devices() override;
    bool start(int deviceIndex, Error* error) override;
    void stop() override;
    bool isRunning() const override;
    void setFormat(int deviceIndex, int formatIndex) override;

  private:
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    QHash<int, int> m_formats; // device index -> chosen format
};

using QKQRFrameSourceFactory = std::function<std::unique_ptr<QKQRFrameSource>()>;
// The folder stand-in when its variable names a folder, else the cameras.
std::unique_ptr<QKQRFrameSource> makeDefaultFrameSource();

} // namespace rr
