// The hot-key panel over a vault of 10,000 entries of 8 fields: each benchmark times one
// keystroke in the panel's search field, from the key press to the results list showing the
// answer (searched on the database queue, handed back to the interface). Runs offscreen.
#include "bench/SkeinBenchSchema.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"
#include "hotkeypanel/QKHKPanelSearch.h"
#include "hotkeypanel/QKHotKeyPanelController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rr;

namespace {

constexpr int kEntries = 10'000;
constexpr int kFieldsPerEntry = 8;
constexpr int kCategories = 10;

class Unlocked : public QKHotKeyPanelControllerDelegate {
  public:
    bool isVaultLocked() const override { return false; }
};

struct Panel {
    QTemporaryDir folder;
    bench::SkeinBenchSchema vault;
    VeilDBManager manager;
    Unlocked document;
    QKHotKeyPanelController controller;

    Panel()
    {
        manager.setDatabasePath(folder.path() + QStringLiteral("/skein.db"));
        manager.setKdfIterations(1000);
        manager.setDelegate(&vault);
        DataModel::setManager(&manager);
        if (!manager.createRurureruDatabaseWithPassword(SecureString::fromUtf8("bench password")))
            throw std::runtime_error("could not create the vault");
        fill();
        controller.setDelegate(&document);
        controller.showWindow();
        settle();
    }
    ~Panel() { DataModel::setManager(nullptr); }

    void fill()
    {
        QList<DMTypePtr> types;
        for (const char* label :
             {"Username", "Password", "Website", "Email", "PIN", "Phone", "Number", "Note"})
            types.append(DMType::typeWithName(QString::fromLatin1(label)));
        QList<DMCategoryPtr> categories;
        for (int c = 0; c < kCategories; ++c) {
            categories.append(DMCategory::create(QStringLiteral("Category %1").arg(c)));
            categories.last()->save();
        }
        DatabaseTransaction transaction(manager);
        for (int i = 0; i < kEntries; ++i) {
            auto entry = DMEntry::create();
            entry->setName(QStringLiteral("Account %1 at service %2").arg(i).arg(i * 7919 % 1000));
            entry->setCategory(categories[i % kCategories]);
            entry->setIs_favorite(i % 50 == 0);
            for (int f = 0; f < kFieldsPerEntry; ++f)
                entry->addFieldObject(
                    DMField::create(types[f], QStringLiteral("value %1 of field %2").arg(i).arg(f)));
            entry->setEndSessionWhenSaving(false);
            entry->save();
        }
        transaction.commit();
    }

    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Until the list shows the answer for text; false after 10 s.
    bool waitForResults(const QString& text)
    {
        bool shown = false;
        const QMetaObject::Connection connection =
            QObject::connect(&controller, &QKHotKeyPanelController::searchResultsShown,
                             [&](const QString& answered) { shown = shown || answered == text; });
        QElapsedTimer waited;
        waited.start();
        while (!shown && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QObject::disconnect(connection);
        return shown;
    }

    // Types the last character of text after the rest, and waits until the list shows its
    // answer, of rows entries; the typing before is not timed.
    void keystroke(benchmark::State& state, const QString& text, int rows)
    {
        QLineEdit* field = controller.searchField();
        state.PauseTiming();
        const QString before = text.chopped(1);
        field->setText(before);
        emit field->textEdited(before);
        if (!before.isEmpty() && !waitForResults(before))
            state.SkipWithError("no answer for the text before");
        settle();
        state.ResumeTiming();
        QTest::keyClick(field, text.back().toLatin1());
        if (!waitForResults(text) || int(controller.searchResults().size()) != rows)
            state.SkipWithError(QStringLiteral("the list shows %1 rows for \"%2\", not %3")
                                    .arg(controller.searchResults().size())
                                    .arg(controller.searchString())
                                    .arg(rows)
                                    .toUtf8()
                                    .constData());
    }
};

std::unique_ptr<Panel> shared;

Panel& panel()
{
    if (!shared)
        shared = std::make_unique<Panel>();
    return *shared;
}

// A search typed further: "Account 47" becomes "Account 471" (11 entries).
void BM_PanelKeystrokeNarrowing(benchmark::State& state)
{
    Panel& p = panel();
    for (auto _ : state)
        p.keystroke(state, QStringLiteral("Account 471"), 11);
}
BENCHMARK(BM_PanelKeystrokeNarrowing)->Unit(benchmark::kMillisecond);

// The first key of a search that finds one entry by a field value.
void BM_PanelKeystrokeOneEntry(benchmark::State& state)
{
    Panel& p = panel();
    for (auto _ : state)
        p.keystroke(state, QStringLiteral("value 4711 of field 3"), 1);
}
BENCHMARK(BM_PanelKeystrokeOneEntry)->Unit(benchmark::kMillisecond);

// The first letter of a search: every entry matches, all 10,000 are listed.
void BM_PanelKeystrokeEveryEntry(benchmark::State& state)
{
    Panel& p = panel();
    for (auto _ : state)
        p.keystroke(state, QStringLiteral("A"), kEntries);
}
BENCHMARK(BM_PanelKeystrokeEveryEntry)->Unit(benchmark::kMillisecond);

// The search itself for the same first letter, on the calling thread: what of the keystroke
// above is the vault's part.
void BM_PanelSearchEveryEntry(benchmark::State& state)
{
    Panel& p = panel();
    for (auto _ : state) {
        const QKHKPanelSearch::Answer answer = QKHKPanelSearch::answerForText(QStringLiteral("A"));
        if (answer.entries.size() != kEntries)
            state.SkipWithError("not every entry was found");
    }
    (void)p;
}
BENCHMARK(BM_PanelSearchEveryEntry)->Unit(benchmark::kMillisecond);

void BM_PanelSqlEveryEntry(benchmark::State& state)
{
    Panel& p = panel();
    for (auto _ : state)
        benchmark::DoNotOptimize(DMEntry::searchEntrySummariesForStringByFavoriteNoNotesExcludingEmptyEntries(
            QStringLiteral("A")));
    (void)p;
}
BENCHMARK(BM_PanelSqlEveryEntry)->Unit(benchmark::kMillisecond);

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
