/*
 * Draws the countdown of a time-based code and reports when its period is about to end and when it
 * has ended. One process-wide timer wakes just after each whole second and calls refresh() on the
 * running views. refresh() derives the display from the clock through showTime() instead of
 * counting ticks, so a late tick corrects itself. startAnimating() enters a view in the timer's
 * list; stopAnimating() and the destructor take it out.
 */
#include "frameworks/RAViroDezad/QVTOTPProgressView.h"

#include "platform/foundation/Clock.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace rr {

namespace {

constexpr int arcSize = 14;

// One timer for every running countdown, fired just after each whole second of the clock so that
// codes change as soon as their period ends.
class SharedTicker : public QObject {
  public:
    static SharedTicker* instance(bool create)
    {
        // The application object owns the ticker, and the QPointer turns null when that parent
        // deletes it, so a view destroyed later gets null here and no dangling pointer.
        static QPointer<SharedTicker> ticker;
        if (!ticker && create && QCoreApplication::instance())
            ticker = new SharedTicker(QCoreApplication::instance());
        return ticker;
    }

    void add(QVTOTPProgressView* view)
    {
        // startAnimating() may run again on a running view, as setPeriod() makes it do; one entry
        // per view means one refresh per tick.
        if (!m_views.contains(view))
            m_views.append(view);
        if (!m_timer.isActive())
            arm();
    }

    void remove(QVTOTPProgressView* view)
    {
        m_views.removeAll(view);
        if (m_views.isEmpty())
            m_timer.stop();
    }

  private:
    explicit SharedTicker(QObject* parent) : QObject(parent)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &SharedTicker::tick);
    }

    void arm()
    {
        // At 250 ms into a second the wait is 755 ms, which aims 5 ms past the next boundary.
        // Measuring from the clock each time keeps delays from adding up.
        const qint64 intoSecond = Clock::current().now().toMSecsSinceEpoch() % 1000;
        m_timer.start(int(1000 - intoSecond) + 5);
    }

    void tick()
    {
        // A delegate may stop or delete other views while it is told.
        const QList<QVTOTPProgressView*> views = m_views;
        for (QVTOTPProgressView* view : views) {
            // A view removed by an earlier callback is still in the copy, so the live list decides
            // whether its pointer may be used.
            if (m_views.contains(view))
                view->refresh();
        }
        if (!m_views.isEmpty())
            arm();
    }

    QTimer m_timer;
    QList<QVTOTPProgressView*> m_views;
};

} // namespace

QVTOTPProgressView::QVTOTPProgressView(QWidget* parent) : QWidget(parent), m_countdownLabel(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    // Leaves 14 + 4 pixels on the left for the arc, which paintEvent() draws itself; sizeHint()
    // must add the same amount.
    layout->setContentsMargins(arcSize + 4, 0, 0, 0);
    layout->addWidget(m_countdownLabel);
    m_countdownLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QVTOTPProgressView::~QVTOTPProgressView()
{
    if (SharedTicker* ticker = SharedTicker::instance(false))
        ticker->remove(this);
}

void QVTOTPProgressView::setPeriod(int seconds)
{
    // At least 1, because showTime() divides by the period.
    m_period = std::max(1, seconds);
    // Period indexes are comparable only for the same length; without a restart the next refresh
    // could report a completion that never happened.
    if (m_animating)
        startAnimating();
}

qint64 QVTOTPProgressView::showTime()
{
    // Times before 1970 count as 0, which keeps the remainder below from going negative.
    const qint64 seconds = std::max<qint64>(0, Clock::current().now().toSecsSinceEpoch());
    // With a period of 30, second 65 leaves 30 - 5 = 25 in period 2. Second 90 has remainder 0 and
    // shows a full 30 in period 3, so 0 is never shown.
    m_secondsLeft = m_period - int(seconds % m_period);
    m_countdownLabel->setText(QString::number(m_secondsLeft));
    update();
    return seconds / m_period;
}

void QVTOTPProgressView::startAnimating()
{
    m_animating = true;
    m_nearingTold = false;
    // The first callback comes with the next tick, after the caller has set its delegate.
    m_periodIndex = showTime();
    if (SharedTicker* ticker = SharedTicker::instance(true))
        ticker->add(this);
}

void QVTOTPProgressView::stopAnimating()
{
    m_animating = false;
    if (SharedTicker* ticker = SharedTicker::instance(false))
        ticker->remove(this);
}

void QVTOTPProgressView::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void QVTOTPProgressView::refresh()
{
    if (!m_animating)
        return;
    const qint64 index = showTime();

    // The delegate may delete this view when it is told.
    QPointer<QVTOTPProgressView> self(this);
    // Tells the delegate first, then emits the signal. Either may delete the view, so the result
    // says whether its members may still be touched.
    const auto tell = [&](void (QVTOTPProgressDelegate::*call)(), void (QVTOTPProgressView::*signal)()) {
        if (m_delegate)
            (m_delegate->*call)();
        if (self)
            emit(this->*signal)();
        return !self.isNull();
    };
    // Any difference counts, so a clock set back also begins a new period. The new index is stored
    // before the callbacks, so that a nested refresh() does not report it twice.
    if (index != m_periodIndex) {
        m_periodIndex = index;
        m_nearingTold = false;
        if (!tell(&QVTOTPProgressDelegate::progressCompleted, &QVTOTPProgressView::completed))
            return;
    }
    // The flag limits this to one call per period. A period of 5 or less meets the condition at
    // once, and completion is then told first.
    if (m_secondsLeft <= nearingCompletionSeconds && !m_nearingTold) {
        m_nearingTold = true;
        tell(&QVTOTPProgressDelegate::progressNearingCompletion, &QVTOTPProgressView::nearingCompletion);
    }
}

QSize QVTOTPProgressView::sizeHint() const
{
    const QSize label = m_countdownLabel->sizeHint();
    return {arcSize + 4 + label.width(), std::max(arcSize, label.height())};
}

void QVTOTPProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle is inset by 1 pixel so that its outline stays within the arcSize square.
    const QRectF circle(1, (height() - arcSize) / 2.0 + 1, arcSize - 2, arcSize - 2);
    const QColor colour = palette().color(m_selected ? QPalette::HighlightedText : QPalette::Highlight);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The filled part, from twelve o'clock clockwise, is the time the code has left.
    const int span = int(360.0 * 16 * m_secondsLeft / m_period);
    // Qt measures angles in sixteenths of a degree, counterclockwise from three o'clock, hence the
    // start at 90 * 16 and the negative span. With 10 of 30 seconds left the span is 1920, or 120
    // degrees.
    painter.drawPie(circle, 90 * 16, -span);
}

} // namespace rr
