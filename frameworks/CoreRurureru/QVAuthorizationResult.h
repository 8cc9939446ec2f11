#pragma once

#include "platform/foundation/Error.h"

namespace rr {

// The answer of an authorization challenge: whether the user proved to hold the master password.
class QVAuthorizationResult {
  public:
    enum Status {
        Failed = 1,
        Cancelled = 2,
        Success = 3,
    };

    static QVAuthorizationResult successResult() { return resultWithStatus(Success, {}); }
    static QVAuthorizationResult resultWithStatus(int status, const Error& error)
    {
        QVAuthorizationResult result;
        result.m_status = status;
        result.m_error = error;
        return result;
    }

    int status() const { return m_status; }
    const Error& error() const { return m_error; }
    bool isSuccess() const { return m_status == Success; }

  private:
    int m_status = Failed;
    Error m_error;
};

} // namespace rr
