#pragma once

#include <QList>
#include <QVariantList>

namespace rr {

// One result row, columns in select order.
using SQLRow = QVariantList;
using SQLRows = QList<SQLRow>;

} // namespace rr
