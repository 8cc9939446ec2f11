#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3_stmt;

namespace rr {

// One result row, columns in select order.
using SQLRow = QVariantList;
using SQLRows = QList<SQLRow>;

// The current row of a running statement, read column by column without copying the others
// (large loads). Valid only inside the callback that receives it.
class SQLCursor {
public:
    explicit SQLCursor(sqlite3_stmt* statement) : m_statement(statement) {}
    int columnCount() const;
    bool isNull(int column) const;
    QString text(int column) const;
    qint64 integer(int column) const;
    bool boolean(int column) const { return integer(column) != 0; }
    QByteArray blob(int column) const;
    QVariant value(int column) const;
    SQLRow row() const;

private:
    sqlite3_stmt* m_statement;
};

} // namespace rr
