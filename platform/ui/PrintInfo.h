#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

namespace rr {

// Page settings. The shared ones are the application's: a change stays for later printing.
struct PrintInfo {
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins = QMarginsF(72, 72, 72, 72); // points: left, top, right, bottom

    static PrintInfo& shared();
};

} // namespace rr
