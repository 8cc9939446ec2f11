#pragma once

#include <QString>

namespace rr {

// Every import and export answers the name of its action, which the session waiter shows.
class QVNamedOperation {
  public:
    virtual ~QVNamedOperation() = default;
    virtual QString operationName() const = 0;
};

// One unit of work for a QVOperationQueue; main() runs once, on a worker thread.
class QVOperation : public QVNamedOperation {
  public:
    virtual void main() = 0;
};

} // namespace rr
