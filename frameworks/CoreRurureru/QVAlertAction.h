/*
 * A small value type: the factory fills in title, style and an optional handler, and perform()
 * later runs that handler.
 */
#pragma once

#include <QString>
#include <functional>

namespace rr {

// One button of a QVMacAlertController and what it does when chosen.
class QVAlertAction {
  public:
    enum Style {
        Default = 0,
        Cancel = 1,
        Destructive = 2,
        Emphasized = 3,
    };
    using Handler = std::function<void()>;

    static QVAlertAction actionWithTitle(const QString& title, int style, Handler handler = {})
    {
        QVAlertAction action;
        action.m_title = title;
        action.m_style = style;
        action.m_handler = std::move(handler);
        return action;
    }

    const QString& title() const { return m_title; }
    int style() const { return m_style; }
    bool hasHandler() const { return static_cast<bool>(m_handler); }
    // An action without a handler does nothing here; calling an empty std::function would throw
    // std::bad_function_call instead.
    void perform() const
    {
        if (m_handler)
            m_handler();
    }

  private:
    QString m_title;
    int m_style = Default;
    Handler m_handler;
};

} // namespace rr
