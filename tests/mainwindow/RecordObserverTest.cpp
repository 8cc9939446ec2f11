#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/MainWindowRecordObserver.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace rr;

namespace {

class RecordingHost : public MainWindowRecordObserver::Host {
  public:
    QStringList calls;
    void recordDidChangeDirty(DataModel*, bool) override {}
    void entryDidChangeFavorite(DMEntry*, bool favorite) override
    {
        calls.append(favorite ? QStringLiteral("favorite") : QStringLiteral("not favorite"));
    }
    void entryDidChangeName(DMEntry* entry) override { calls.append(entry->name()); }
    void entryDidChangeAttachments(DMEntry*) override { calls.append(QStringLiteral("attachments")); }
    void categoryDidChangeName(DMCategory* category) override { calls.append(category->name()); }
};

} // namespace

// The same record in two places of the lists (a category and a search result) is reported once
// per change, and until both places let it go.
TEST(RecordObserver, ARecordHeldTwiceIsReportedOnceUntilItsLastPlaceGoes)
{
    RecordingHost host;
    MainWindowRecordObserver observer(host);
    const DMEntryPtr entry = DMEntry::create();
    observer.observe(entry.get());
    observer.observe(entry.get());
    entry->setName(QStringLiteral("Savings"));
    EXPECT_EQ(host.calls, QStringList{"Savings"});

    observer.ignore(entry.get());
    entry->setIs_favorite(true);
    EXPECT_EQ(host.calls, QStringList({"Savings", "favorite"}));

    observer.ignore(entry.get());
    observer.ignore(entry.get()); // a stray ignore changes nothing
    entry->setName(QStringLiteral("Current account"));
    EXPECT_EQ(host.calls, QStringList({"Savings", "favorite"}));
    EXPECT_FALSE(observer.isObserving(entry.get()));

    // Observed again from scratch, as after a reload.
    observer.observe(entry.get());
    entry->setName(QStringLiteral("Bonds"));
    EXPECT_EQ(host.calls.last(), "Bonds");
}

TEST(RecordObserver, CategoriesReportTheirNameAndNullIsIgnored)
{
    RecordingHost host;
    MainWindowRecordObserver observer(host);
    observer.observe(nullptr);
    observer.ignore(nullptr);
    const DMCategoryPtr category = DMCategory::create(QStringLiteral("Banking"));
    observer.observe(category.get());
    category->setName(QStringLiteral("Money"));
    EXPECT_EQ(host.calls, QStringList{"Money"});
}

// A record may go before its places in the lists let it go, and the observer before its records.
TEST(RecordObserver, RecordsAndTheObserverMayGoInEitherOrder)
{
    RecordingHost host;
    const DMEntryPtr kept = DMEntry::create();
    {
        MainWindowRecordObserver observer(host);
        DMEntry* gone = nullptr;
        {
            const DMEntryPtr entry = DMEntry::create();
            gone = entry.get();
            observer.observe(entry.get());
        }
        EXPECT_FALSE(observer.isObserving(gone));
        observer.observe(kept.get());
    }
    kept->setName(QStringLiteral("After the window"));
    EXPECT_TRUE(host.calls.isEmpty());
}

// The favourites list lets a record go while it reports that it is no longer a favourite.
TEST(RecordObserver, AHostMayLetTheRecordGoWhileTold)
{
    struct LettingGo : RecordingHost {
        MainWindowRecordObserver* observer = nullptr;
        void entryDidChangeFavorite(DMEntry* entry, bool favorite) override
        {
            RecordingHost::entryDidChangeFavorite(entry, favorite);
            observer->ignore(entry);
        }
    } host;
    MainWindowRecordObserver observer(host);
    MainWindowRecordObserver other(host);
    host.observer = &observer;
    const DMEntryPtr entry = DMEntry::create();
    observer.observe(entry.get());
    other.observe(entry.get());
    entry->setIs_favorite(true);
    // Both observers were told; the first one let go.
    EXPECT_EQ(host.calls, QStringList({"favorite", "favorite"}));
    EXPECT_FALSE(observer.isObserving(entry.get()));
    entry->setName(QStringLiteral("Later"));
    EXPECT_EQ(host.calls.last(), "Later");
    EXPECT_EQ(host.calls.size(), 3);
}

// A listed record changed on a worker (a delete or a save on the database queue) reaches the
// interface on the main thread, never on the worker.
TEST(RecordObserver, ChangesOffTheMainThreadAreReportedOnTheMainThread)
{
    struct ThreadRecordingHost : RecordingHost {
        bool onWorker = false;
        void entryDidChangeName(DMEntry* entry) override
        {
            onWorker = onWorker || QThread::currentThread() != qApp->thread();
            RecordingHost::entryDidChangeName(entry);
        }
    } host;
    MainWindowRecordObserver observer(host);
    const DMEntryPtr entry = DMEntry::create();
    observer.observe(entry.get());
    std::thread([&] { entry->setName(QStringLiteral("Renamed elsewhere")); }).join();
    EXPECT_TRUE(host.calls.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(host.calls, QStringList{"Renamed elsewhere"});
    EXPECT_FALSE(host.onWorker);

    // An observer that lets go before the main thread runs is told nothing.
    DMEntry* raw = entry.get();
    std::thread([&] { raw->setName(QStringLiteral("Too late")); }).join();
    observer.ignore(raw);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.calls.size(), 1);
}
