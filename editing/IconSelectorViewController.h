#pragma once

#include "platform/ui/TestHook.h"
#include "platform/ui/ViewController.h"
#include "uikit/QKGridListView.h"
#include "uikit/QKPopover.h"

#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace rr {

class IconSelectorDelegate;

// The grid of the picker. Cells under the mouse are highlighted, except while the user drags the
// scroll bar, so that cells passing under the mouse do not flash.
class IconSelectorView : public QKGridListView {
    Q_OBJECT
  public:
    explicit IconSelectorView(QWidget* parent = nullptr);

    bool suppressHighlightUpdates() const { return m_suppressHighlightUpdates; }
    void setSuppressHighlightUpdates(bool suppress);

  signals:
    void chosen(const QModelIndex& index);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool m_suppressHighlightUpdates = false;
};

// Draws one cell: the icon centred, on the selected-content colour while the mouse is over it.
class IconSelectorItem : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr int kCellSize = 64;
    static constexpr int kImageSize = 40;

    explicit IconSelectorItem(IconSelectorView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    IconSelectorView* m_view;
};

// While one lives, the picker reads its icon names from it instead of the shipped manifest.
class IconManifestReaderHook : public TestHook<IconManifestReaderHook> {
  public:
    using Reader = std::function<std::optional<QStringList>()>;
    explicit IconManifestReaderHook(Reader reader) : m_reader(std::move(reader)) {}
    std::optional<QStringList> read() const { return m_reader(); }

  private:
    Reader m_reader;
};

// The icon picker: one 64-point cell per icon of the manifest, in its order. A click hands the
// icon's file name to the delegate and closes the popover; a click elsewhere closes it without
// a choice.
class IconSelectorViewController : public ViewController {
    Q_OBJECT
  public:
    static constexpr int kInset = 10;
    static constexpr int kColumns = 8;
    static constexpr int kVisibleRows = 5;

    explicit IconSelectorViewController(QObject* parent = nullptr);
    ~IconSelectorViewController() override;

    IconSelectorView* collectionView();
    IconSelectorDelegate* iconSelectorDelegate() const { return m_delegate; }
    void setIconSelectorDelegate(IconSelectorDelegate* delegate) { m_delegate = delegate; }
    QKPopover* popover() const { return m_popover; }
    void setPopover(QKPopover* popover) { m_popover = popover; }

    // The names of the manifest, shared by every picker of the process once read; none while
    // no read has succeeded, so that the next picker tries again.
    static const std::optional<QStringList>& iconList();
    static void loadIconList();
    static void forgetIconList();

    // The size the picker wants for its names: every column, and rows up to kVisibleRows.
    QSize preferredContentSize() const;

    // A new picker in a new transient popover next to the anchor, reporting to the delegate.
    static IconSelectorViewController* showPicker(QWidget* anchor, IconSelectorDelegate* delegate);

    // The choice of the cell at that row, as a click makes it.
    void chooseRow(int row);

  protected:
    QWidget* loadView() override;

  private:
    void choose(const QModelIndex& index);

    IconSelectorView* m_collectionView = nullptr;
    IconSelectorDelegate* m_delegate = nullptr;
    QPointer<QKPopover> m_popover;
};

} // namespace rr
