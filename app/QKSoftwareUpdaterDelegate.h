#pragma once

#include "frameworks/CoreRurureru/SoftwareUpdater.h"

namespace rr {

// The updater's delegate: the feed of the chosen release channel, and no background checks in
// a launch that the helper agent started for its hot key. No state of its own.
class QKSoftwareUpdaterDelegate : public SoftwareUpdaterDelegate {
  public:
    static QKSoftwareUpdaterDelegate& sharedDelegate();

    QUrl feedURL() const override;
    bool mayPerformUpdateCheck(SoftwareUpdateCheckKind kind) const override;
    void didSkipVersion(const SoftwareUpdateItem& item) override;
};

} // namespace rr
