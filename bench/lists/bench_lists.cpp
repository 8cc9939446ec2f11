// The main window's lists over a vault of 10,000 entries of 8 fields: each benchmark times one
// call, from the request to the entry list's model being ready (rows counted, first row selected
// and shown in the detail pane). Runs offscreen.
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/LoginDelegate.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rr;

namespace {

constexpr int kEntries = 10'000;
constexpr int kFieldsPerEntry = 8;
// One large category, as a vault that was imported without categories has; the rest share
// the others evenly.
constexpr int kLargeCategoryEntries = 5'000;
constexpr int kOtherCategories = 10;
constexpr int kRecentlyShown = 25;

class BenchDocument : public LoginDelegate, public VeilDBManagerDelegate {
  public:
    void loginComplete(EditWindowController*) override {}
    void setupComplete() override {}
    VeilDBManager& veilDBManager() override { return manager; }
    void didOpenDatabase(VeilDBManager& opened) override { SkeinSchemaManager(opened).migrate(); }
    void didCreateDatabase(VeilDBManager& created) override
    {
        SkeinSchemaManager schema(created);
        schema.migrate();
        schema.installInitialData();
    }

    VeilDBManager manager;
};

struct Window {
    QTemporaryDir folder;
    BenchDocument document;
    EditWindowController controller;

    Window()
    {
        document.manager.setDatabasePath(folder.path() + QStringLiteral("/skein.db"));
        document.manager.setKdfIterations(1000);
        document.manager.setDelegate(&document);
        DataModel::setManager(&document.manager);
        if (!document.manager.createRurureruDatabaseWithPassword(SecureString::fromUtf8("bench password")))
            throw std::runtime_error("could not create the vault");
        fill();
        controller.setLoginDelegate(&document);
        controller.window()->resize(1000, 640);
        controller.showContentView();
        controller.reloadData();
    }
    ~Window() { DataModel::setManager(nullptr); }

    void fill()
    {
        QList<DMTypePtr> types;
        for (const char* label :
             {"Username", "Password", "Website", "Email", "PIN", "Phone", "Number", "Note"})
            types.append(DMType::typeWithName(QString::fromLatin1(label)));
        QList<DMCategoryPtr> categories{DMCategory::create(QStringLiteral("Large"))};
        for (int c = 0; c < kOtherCategories; ++c)
            categories.append(DMCategory::create(QStringLiteral("Category %1").arg(c)));
        for (const DMCategoryPtr& category : categories)
            category->save();
        DatabaseTransaction transaction(document.manager);
        for (int i = 0; i < kEntries; ++i) {
            auto entry = DMEntry::create();
            entry->setName(QStringLiteral("Account %1 at service %2").arg(i).arg(i * 7919 % 1000));
            entry->setCategory(i < kLargeCategoryEntries ? categories[0]
                                                         : categories[1 + i % kOtherCategories]);
            entry->setIs_favorite(i % 50 == 0);
            for (int f = 0; f < kFieldsPerEntry; ++f)
                entry->addFieldObject(
                    DMField::create(types[f], QStringLiteral("value %1 of field %2").arg(i).arg(f)));
            entry->setEndSessionWhenSaving(false);
            entry->save();
        }
        document.manager.execute(
            QStringLiteral(
                "INSERT INTO touch_history (entry_id, touched_at) SELECT id, updated_at FROM entries "
                "ORDER BY name LIMIT ?;"),
            {kRecentlyShown});
        transaction.commit();
    }

    void expectRows(benchmark::State& state, int atLeast)
    {
        if (controller.entriesView()->model()->rowCount() < atLeast || !controller.selectedEntry())
            state.SkipWithError(QStringLiteral("the entry list is not ready: %1 rows")
                                    .arg(controller.entriesView()->model()->rowCount())
                                    .toUtf8()
                                    .constData());
    }
};

std::unique_ptr<Window> shared;

// In the program the event loop runs between two user actions: what one call posted (deferred
// deletes, repaints, queued signals) is handled before the next is timed.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

Window& window()
{
    if (!shared)
        shared = std::make_unique<Window>();
    return *shared;
}

// Selecting a category row: its entries are read, sorted by name and the first one is shown.
void BM_ReloadLargeCategory(benchmark::State& state)
{
    Window& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        w.controller.showFavoritesView();
        settle();
        state.ResumeTiming();
        w.controller.selectCategory(EditWindowController::kFirstCategoryRow + kOtherCategories);
        w.expectRows(state, kLargeCategoryEntries);
    }
}
BENCHMARK(BM_ReloadLargeCategory)->Unit(benchmark::kMillisecond);

void BM_ReloadCategory(benchmark::State& state)
{
    Window& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        w.controller.showFavoritesView();
        settle();
        state.ResumeTiming();
        w.controller.selectCategory(EditWindowController::kFirstCategoryRow);
        w.expectRows(state, (kEntries - kLargeCategoryEntries) / kOtherCategories);
    }
}
BENCHMARK(BM_ReloadCategory)->Unit(benchmark::kMillisecond);

void BM_ReloadRecents(benchmark::State& state)
{
    Window& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        w.controller.showFavoritesView();
        settle();
        state.ResumeTiming();
        w.controller.showRecentsView();
        w.expectRows(state, kRecentlyShown);
    }
}
BENCHMARK(BM_ReloadRecents)->Unit(benchmark::kMillisecond);

// One keystroke of a running search, typed in the search field: its text grows by one
// character. Keys come far enough apart that what the previous one queued (the selection
// saved) is written before the next: the queue is drained untimed.
void BM_SearchKeystroke(benchmark::State& state)
{
    Window& w = window();
    QLineEdit* field = w.controller.searchField();
    w.controller.window()->show();
    field->setFocus(Qt::ShortcutFocusReason);
    if (w.controller.window()->focusWidget() != field)
        state.SkipWithError("the search field does not have the focus");
    for (auto _ : state) {
        state.PauseTiming();
        field->setText(QStringLiteral("service 1"));
        w.controller.searchEntries();
        field->setText(QStringLiteral("service 12"));
        w.document.manager.inQueue([] {});
        settle();
        state.ResumeTiming();
        w.controller.searchEntries();
        w.expectRows(state, 2);
    }
    field->clear();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The synchronous reload the document asks for after loading its data.
void BM_ReloadDataKeepingTheSelection(benchmark::State& state)
{
    Window& w = window();
    w.controller.selectCategory(EditWindowController::kFirstCategoryRow);
    for (auto _ : state) {
        state.PauseTiming();
        settle();
        state.ResumeTiming();
        w.controller.reloadData();
        w.expectRows(state, 1);
    }
}
BENCHMARK(BM_ReloadDataKeepingTheSelection)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    rr::veildb::testing::allowCheapKeyDerivation();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
