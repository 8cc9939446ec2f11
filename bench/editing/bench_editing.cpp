// Suggestions while typing a value, over a vault of 10,000 entries of 8 fields: each benchmark
// times one keystroke's suggestions, from the end of the typing pause (the editor's 200 ms
// wait is its design, not its cost) to the list shown under the field; and the loader's query
// alone. Runs offscreen.
#include "editing/QKAutoCompleteTableViewController.h"
#include "editing/QKAutoCompleteTextView.h"
#include "editing/QKAutoCompleteWindowController.h"
#include "frameworks/CoreRurureru/QVAutoCompleteSuggestionLoader.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"
#include "platform/foundation/SingleShotTimer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>

using namespace rr;

namespace {

constexpr int kEntries = 10'000;
constexpr int kCategories = 20;

class BenchSchema : public VeilDBManagerDelegate {
  public:
    void didOpenDatabase(VeilDBManager& opened) override { SkeinSchemaManager(opened).migrate(); }
    void didCreateDatabase(VeilDBManager& created) override
    {
        SkeinSchemaManager schema(created);
        schema.migrate();
        schema.installInitialData();
    }
};

struct Vault {
    QTemporaryDir folder;
    BenchSchema schema;
    VeilDBManager manager;

    Vault()
    {
        manager.setDatabasePath(folder.path() + QStringLiteral("/skein.db"));
        manager.setKdfIterations(1000);
        manager.setDelegate(&schema);
        DataModel::setManager(&manager);
        if (!manager.createRurureruDatabaseWithPassword(SecureString::fromUtf8("bench password")))
            throw std::runtime_error("could not create the vault");
        fill();
    }
    ~Vault() { DataModel::setManager(nullptr); }

    // User names repeat as they do in a vault (one person, a few addresses, many sites);
    // every entry's other seven fields are there to be skipped.
    void fill()
    {
        QList<DMTypePtr> types;
        for (const char* label :
             {"Username", "Password", "Website", "Email", "PIN", "Phone", "Number", "Note"})
            types.append(DMType::typeWithName(QString::fromLatin1(label)));
        QList<DMCategoryPtr> categories;
        for (int c = 0; c < kCategories; ++c) {
            auto category = DMCategory::create(QStringLiteral("Category %1").arg(c));
            category->save();
            categories.append(category);
        }
        DatabaseTransaction transaction(manager);
        for (int i = 0; i < kEntries; ++i) {
            auto entry = DMEntry::create();
            entry->setName(QStringLiteral("Account %1").arg(i));
            entry->setCategory(categories[i % kCategories]);
            for (int f = 0; f < types.size(); ++f) {
                const QString value = f == 0 ? QStringLiteral("alex.%1@example.com").arg(i % 4000)
                                             : QStringLiteral("value %1 of field %2").arg(i * 31 + f).arg(f);
                entry->addFieldObject(DMField::create(types[f], value));
            }
            entry->setEndSessionWhenSaving(false);
            entry->save();
        }
        transaction.commit();
    }
};

std::unique_ptr<Vault> shared;

Vault& vault()
{
    if (!shared)
        shared = std::make_unique<Vault>();
    return *shared;
}

void typeKey(QWidget* widget, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// A count of rounds ends early on a loaded machine, when nothing is posted yet: a deadline does not.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// One key typed into a user-name field, then its suggestions up on the screen. The typed text
// alternates between "a" and "al", which match every user name of the vault: the worst case.
void BM_KeystrokeSuggestions(benchmark::State& state)
{
    Vault& v = vault();
    QWidget window;
    window.resize(800, 600);
    auto* editor = new QKAutoCompleteTextView(&window);
    editor->setGeometry(20, 40, 400, 24);
    editor->setEditable(true);
    editor->setField(DMField::create(DMType::typeWithName(QStringLiteral("Username"))));
    editor->setSuggestionLoader(std::make_unique<QVAutoCompleteSuggestionLoader>(v.manager, nullptr));
    std::vector<ManualSingleShotTimer*> timers;
    editor->setTimerFactory([&timers] {
        auto timer = std::make_unique<ManualSingleShotTimer>();
        timers.push_back(timer.get());
        return timer;
    });
    window.show();
    for (auto _ : state) {
        state.PauseTiming();
        // Escape hides the list, so that only this key's answer shows it again.
        editor->cancelSuggestion();
        if (editor->toPlainText().size() == 1) {
            typeKey(editor, Qt::Key_L, QStringLiteral("l"));
        } else {
            editor->selectAll();
            typeKey(editor, Qt::Key_A, QStringLiteral("a"));
        }
        state.ResumeTiming();
        for (ManualSingleShotTimer* timer : timers)
            timer->advance(QKAutoCompleteTextView::kRequestDelayMs);
        if (!waitFor([&] { return editor->isSuggestionWindowVisible(); }))
            state.SkipWithError("no suggestions");
    }
    state.SetLabel(QStringLiteral("%1 entries").arg(kEntries).toStdString());
}
BENCHMARK(BM_KeystrokeSuggestions)->Unit(benchmark::kMillisecond);

// The loader's query alone, from the call to its answer.
void BM_LoaderQuery(benchmark::State& state)
{
    Vault& v = vault();
    QVAutoCompleteSuggestionLoader loader(v.manager, nullptr);
    const DMTypePtr username = DMType::typeWithName(QStringLiteral("Username"));
    const QString prefix = state.range(0) == 1 ? QStringLiteral("a") : QStringLiteral("alex.12");
    for (auto _ : state) {
        // The answer comes from a worker thread, and may come after a wait that gave up.
        auto answer = std::make_shared<std::promise<qsizetype>>();
        std::future<qsizetype> count = answer->get_future();
        loader.loadDataForCompleteType(
            QVAutoCompleteSuggestionLoader::Standard, username, prefix,
            [answer](const QList<QVCompletionResult>& results) { answer->set_value(results.size()); });
        if (count.wait_for(std::chrono::seconds(10)) != std::future_status::ready || count.get() == 0)
            state.SkipWithError("no suggestions");
    }
}
BENCHMARK(BM_LoaderQuery)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);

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
