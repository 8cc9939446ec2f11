#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace rr {

// What a QR scanner has seen of a sync key, frame by frame: the two halves in either order, or
// one code that holds it whole. A frame source (a camera, or pictures handed in) asks whether a
// frame is due, reads the codes in it, and passes their texts here.
class QVSyncKeyScanCollector {
  public:
    static constexpr double kMinimumScanInterval = 0.2; // seconds between examined frames

    // True, and the time remembered, when at least the interval has passed since the last
    // examined frame; frames in between are not examined at all.
    bool shouldExamineFrame(double nowSeconds);
    // The codes of one frame in the reader's order; within a frame the last one wins.
    void addScannedCodes(const QStringList& codes);

    const std::optional<QString>& completeString() const { return m_complete; }
    // After a partial scan, the hint for the half still missing; empty otherwise.
    QString hint() const;
    void reset();

  private:
    std::optional<double> m_lastScanTime;
    QString m_first;
    QString m_second;
    std::optional<QString> m_complete;
};

} // namespace rr
