/*
 * Delivers pictures for scanning through one signal, frameAvailable, whatever their origin. The
 * image source passes on frames handed to it, the folder source feeds it from a file on a timer,
 * and the camera source builds a Qt Multimedia capture chain at each start. makeDefaultFrameSource
 * picks between folder and cameras, so the receiver need not know which one it has.
 */
#include "sync/QKQRFrameSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace rr {

namespace {
const QString kErrorDomain = QStringLiteral("QKQRFrameSourceErrorDomain");
} // namespace

QKQRImageFrameSource::QKQRImageFrameSource(QString deviceName, QObject* parent)
    : QKQRFrameSource(parent), m_deviceName(std::move(deviceName))
{
}

// There is just one device, so index 0 is the only valid one. A refused start leaves the running
// flag as it was.
bool QKQRImageFrameSource::start(int deviceIndex, Error* error)
{
    if (deviceIndex != 0) {
        if (error)
            *error = Error(kErrorDomain, 1, tr("No such camera"));
        return false;
    }
    m_running = true;
    return true;
}

// Frames that arrive while stopped are dropped, not kept for the next start, and null images are
// never passed on.
void QKQRImageFrameSource::feed(const QImage& frame)
{
    if (m_running && !frame.isNull())
        emit frameAvailable(frame);
}

QKQRFolderFrameSource::QKQRFolderFrameSource(QString folder, QObject* parent)
    : QKQRImageFrameSource(tr("Test Camera"), parent), m_folder(std::move(folder))
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &QKQRFolderFrameSource::poll);
}

bool QKQRFolderFrameSource::start(int deviceIndex, Error* error)
{
    // The base class goes first because it checks the index and raises the running flag; after a
    // refusal the timer is not started.
    if (!QKQRImageFrameSource::start(deviceIndex, error))
        return false;
    m_timer.start();
    return true;
}

void QKQRFolderFrameSource::stop()
{
    m_timer.stop();
    QKQRImageFrameSource::stop();
}

// Runs at each timer tick. The picture is decoded only when needed but fed every time, so an
// unchanged file still gives a steady stream of frames, as a camera would. With no file there, the
// tick delivers nothing, even if a picture was read before.
void QKQRFolderFrameSource::poll()
{
    const QFileInfo file(m_folder + QStringLiteral("/frame.png"));
    if (!file.isFile())
        return;
    if (file.lastModified() != m_modified || file.size() == 0 || m_frame.isNull()) {
        QImage frame(file.filePath());
        // A file being written reads as nothing: try again next time.
        if (frame.isNull())
            return;
        // The time is stored only together with a picture that could be read. After a failed read
        // the old time stays, so the next tick sees a difference and reads again.
        m_frame = frame;
        m_modified = file.lastModified();
    }
    feed(m_frame);
}

QKQRCameraFrameSource::QKQRCameraFrameSource(QObject* parent) : QKQRFrameSource(parent) {}

QKQRCameraFrameSource::~QKQRCameraFrameSource()
{
    stop();
}

QList<QKQRFrameSource::Device> QKQRCameraFrameSource::devices()
{
    QList<Device> devices;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (int index = 0; index < inputs.size(); ++index) {
        const QCameraDevice& input = inputs.at(index);
        Device device{input.description(), {}, -1};
        const QList<QCameraFormat> formats = input.videoFormats();
        // A single format is no choice, so the list stays empty and activeFormat stays -1.
        if (formats.size() > 1) {
            // Entries read like "NV12, 1280x720". Their order is that of videoFormats(), because
            // setFormat takes the position in this list and start looks it up in the same order.
            for (const QCameraFormat& format : formats)
                device.formats << QStringLiteral("%1, %2x%3")
                                      .arg(QVideoFrameFormat::pixelFormatToString(format.pixelFormat()))
                                      .arg(format.resolution().width())
                                      .arg(format.resolution().height());
            device.activeFormat = int(m_formats.value(index, 0));
        }
        devices << device;
    }
    return devices;
}

bool QKQRCameraFrameSource::start(int deviceIndex, Error* error)
{
    // Lets go of the previous camera first, so a start while running is a restart. It also means
    // that a bad index leaves the source stopped.
    stop();
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (deviceIndex < 0 || deviceIndex >= inputs.size()) {
        if (error)
            *error = Error(kErrorDomain, 1, tr("No such camera"));
        return false;
    }
    m_camera = std::make_unique<QCamera>(inputs.at(deviceIndex));
    const QList<QCameraFormat> formats = inputs.at(deviceIndex).videoFormats();
    // With no choice stored the value is -1 and the camera keeps its own format. The range check
    // covers a stored choice that no longer fits: of three formats, 2 is applied and 3 is ignored.
    if (const int format = m_formats.value(deviceIndex, -1); format >= 0 && format < formats.size())
        m_camera->setCameraFormat(formats.at(format));
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    // A video frame that cannot be converted gives a null image and is skipped, so receivers get
    // only usable pictures.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        const QImage image = frame.toImage();
        if (!image.isNull())
            emit frameAvailable(image);
    });
    m_camera->start();
    // The error text has to be read before stop(), which destroys the camera. That call also
    // clears the half-built chain, so a failed start leaves nothing behind.
    if (m_camera->error() != QCamera::NoError) {
        if (error)
            *error = Error(kErrorDomain, 2, tr("The camera could not be started"), m_camera->errorString());
        stop();
        return false;
    }
    return true;
}

// The signal is disconnected before the objects go, so no late frame gets through. The session is
// destroyed first because it refers to the sink and the camera. Calling this before a start, or
// twice, does nothing more.
void QKQRCameraFrameSource::stop()
{
    if (m_camera)
        m_camera->stop();
    if (m_sink)
        m_sink->disconnect(this);
    m_session.reset();
    m_sink.reset();
    m_camera.reset();
}

bool QKQRCameraFrameSource::isRunning() const
{
    // Asks the camera itself, so this can be false after a successful start if the camera is not
    // active.
    return m_camera && m_camera->isActive();
}

void QKQRCameraFrameSource::setFormat(int deviceIndex, int formatIndex)
{
    // Only remembered here, one choice per device index with the latest one winning; a running
    // camera is not touched until start reads it.
    m_formats.insert(deviceIndex, formatIndex);
}

std::unique_ptr<QKQRFrameSource> makeDefaultFrameSource()
{
    const QString folder = qEnvironmentVariable(QKQRFolderFrameSource::kEnvironmentVariable);
    // A variable that is set but does not name an existing folder is ignored, and the cameras are
    // used.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return std::make_unique<QKQRFolderFrameSource>(folder);
    return std::make_unique<QKQRCameraFrameSource>();
}

} // namespace rr
