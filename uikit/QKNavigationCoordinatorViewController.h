#pragma once

#include "platform/ui/ViewController.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace rr {

class QKNavigationCoordinatorViewController;
class QKNavigationWindow;

// A page of a wizard: shown by a coordinator under its header (title, back, cancel, help).
class QKNavigationContentViewController : public ViewController {
    Q_OBJECT
  public:
    using ViewController::ViewController;

    virtual QString displayTitle() const { return title(); }
    bool displayBackButton() const { return m_displayBackButton; }
    void setDisplayBackButton(bool display) { m_displayBackButton = display; }
    // The page behind the help button; none hides the button.
    QUrl helpURL() const { return m_helpURL; }
    void setHelpURL(const QUrl& url) { m_helpURL = url; }
    QKNavigationCoordinatorViewController* navCoordinator() const { return m_coordinator; }
    void setNavCoordinator(QKNavigationCoordinatorViewController* coordinator)
    {
        m_coordinator = coordinator;
    }
    // A page that orders its own keyboard focus sets this after its view has loaded.
    bool calculatesOwnKeyViewLoop() const { return m_ownKeyViewLoop; }
    void setCalculatesOwnKeyViewLoop(bool own) { m_ownKeyViewLoop = own; }

  protected:
    void viewWillAppear() override;

  private:
    bool m_displayBackButton = true;
    QUrl m_helpURL;
    QPointer<QKNavigationCoordinatorViewController> m_coordinator;
    bool m_ownKeyViewLoop = false;
};

// Shows a stack of pages, one at a time, in the window it is the content of. A coordinator can
// hand the window to another one and gets it back when that one's stack runs empty. Pages belong
// to whoever made them (their QObject parent); the coordinator owns its landing page.
class QKNavigationCoordinatorViewController : public ViewController {
    Q_OBJECT
  public:
    using Completion = std::function<void()>;
    static constexpr int kAnimationMilliseconds = 600;

    explicit QKNavigationCoordinatorViewController(QString nibName, QObject* parent = nullptr);
    ~QKNavigationCoordinatorViewController() override;

    // Tests switch the transitions off: pushes and pops then finish, completion included, before
    // they return.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    QKNavigationContentViewController* landingViewController();
    const QList<QPointer<QKNavigationContentViewController>>& navigationStack() const { return m_stack; }
    QKNavigationContentViewController* topViewController() const;
    QKNavigationCoordinatorViewController* previousNavCoordinator() const { return m_previous.get(); }
    QKNavigationWindow* navigationWindow() const { return m_window; }

    void instantiateLandingViewController();
    void pushViewController(QKNavigationContentViewController* page, bool animated,
                            Completion completion = {});
    void popTopViewController() { popTopViewControllerWithCompletion({}); }
    // Always animated (unless animations are off).
    virtual void popTopViewControllerWithCompletion(Completion completion);
    // Takes every page off the stack without a transition: the next showing starts from the
    // landing page.
    void resetNavigationStack();
    void changeToNavCoordinator(std::unique_ptr<QKNavigationCoordinatorViewController> next);
    void changeToPreviousNavCoordinator();

    bool displayBackButton() const { return m_displayBackButton; }
    void setDisplayBackButton(bool display);
    bool displayCancelButton() const { return m_displayCancelButton; }
    void setDisplayCancelButton(bool display) { m_displayCancelButton = display; }

    QLabel* titleLabel() const { return m_titleLabel; }
    QPushButton* backButton() const { return m_backButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* helpButton() const { return m_helpButton; }
    QWidget* containerView() const { return m_container; }

  public slots:
    void back();
    void cancel();
    void help();

  protected:
    // The coordinator's first page (its "Landing" scene).
    virtual std::unique_ptr<QKNavigationContentViewController> makeLandingViewController() = 0;
    QWidget* loadView() override;
    void viewWillAppear() override;

  private:
    friend class QKNavigationWindow;
    void showPage(QKNavigationContentViewController* page);
    void updateHeader(QKNavigationContentViewController* page);
    void animate(QWidget* view, Completion completion);

    std::unique_ptr<QKNavigationContentViewController> m_landing;
    QList<QPointer<QKNavigationContentViewController>> m_stack;
    std::unique_ptr<QKNavigationCoordinatorViewController> m_previous;
    QPointer<QKNavigationWindow> m_window;
    bool m_displayBackButton = true;
    bool m_displayCancelButton = false;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QWidget* m_container = nullptr;
    QVBoxLayout* m_containerLayout = nullptr;
};

// A wizard's window, free-standing or shown as a sheet: it owns the coordinator that is its
// content.
class QKNavigationWindow : public QDialog {
    Q_OBJECT
  public:
    explicit QKNavigationWindow(QWidget* parent = nullptr);
    ~QKNavigationWindow() override;

    QKNavigationCoordinatorViewController* contentViewController() const { return m_content.get(); }
    void setContentViewController(std::unique_ptr<QKNavigationCoordinatorViewController> content);
    // Hands the content out (the window keeps showing nothing).
    std::unique_ptr<QKNavigationCoordinatorViewController> takeContentViewController();

  private:
    std::unique_ptr<QKNavigationCoordinatorViewController> m_content;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace rr
