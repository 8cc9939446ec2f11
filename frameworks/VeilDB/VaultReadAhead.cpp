#include "frameworks/VeilDB/VaultReadAhead.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace rr::veildb {

namespace {
constexpr sqlite3_int64 kPage = static_cast<sqlite3_int64>(kPageSize);
}

bool VaultReadAhead::Batch::holds(sqlite3_int64 offset) const
{
    return state != State::Empty && offset >= first && offset < first + count * kPage;
}

VaultReadAhead::VaultReadAhead(sqlite3_file* file, const VaultKeys& keys) : m_file(file), m_keys(keys) {}

VaultReadAhead::~VaultReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    for (Batch& batch : m_batches)
        sodium_memzero(batch.pages.data(), batch.pages.size());
}

bool VaultReadAhead::read(std::uint8_t* out, sqlite3_int64 offset)
{
    std::unique_lock lock(m_mutex);
    // Pages read in ascending order make a scan, even where the page cache still held a few in
    // between; a point query's neighbouring pages do not.
    const bool onward = offset > m_lastOffset && offset - m_lastOffset <= kPage * kScanGapPages;
    m_run = onward ? m_run + 1 : 0;
    m_lastOffset = offset;
    if (serve(out, offset, lock))
        return true;
    if (m_run >= 2)
        request(offset + kPage);
    return false;
}

bool VaultReadAhead::serve(std::uint8_t* out, sqlite3_int64 offset, std::unique_lock<std::mutex>& lock)
{
    for (Batch& batch : m_batches) {
        if (!batch.holds(offset))
            continue;
        // Not begun yet: opening it here is quicker than waiting for the worker to be scheduled.
        if (batch.state == State::Pending) {
            batch.state = State::Working;
            lock.unlock();
            fill(batch);
            lock.lock();
            batch.state = State::Ready;
            m_changed.notify_all();
        }
        m_changed.wait(lock, [&] { return batch.state == State::Ready; });
        const auto index = static_cast<std::size_t>((offset - batch.first) / kPage);
        if (!batch.opened[index])
            return false; // the caller's own read reports what is wrong with the page
        std::memcpy(out, batch.pages.data() + index * kPageSize, kPageSize);
        // The next pages are opened while SQLite works through these, several batches ahead.
        sqlite3_int64 next = batch.first + batch.count * kPage;
        for (int ahead = 0; ahead < kBatches - 2 && next > 0; ++ahead)
            next = request(next);
        return true;
    }
    return false;
}

sqlite3_int64 VaultReadAhead::request(sqlite3_int64 first)
{
    for (const Batch& batch : m_batches) {
        if (batch.holds(first))
            return batch.first + batch.count * kPage;
    }
    Batch* free = nullptr;
    for (Batch& batch : m_batches) {
        // A batch is reused once SQLite has gone past it, or when it lies beyond anything this
        // scan asks for (an earlier scan left it); never for pages still ahead of SQLite.
        const bool behind = batch.first + batch.count * kPage <= m_lastOffset;
        const bool beyond = batch.first > m_lastOffset + kPage * kPagesPerBatch * kBatches;
        if (batch.state == State::Empty || (batch.state != State::Working && (behind || beyond)))
            free = &batch;
    }
    sqlite3_int64 size = 0;
    if (!free || m_file->pMethods->xFileSize(m_file, &size) != SQLITE_OK)
        return -1;
    const sqlite3_int64 pagesLeft = (size - static_cast<sqlite3_int64>(kHeaderSize) - first) / kPage;
    if (pagesLeft <= 0)
        return -1;
    try {
        free->pages.resize(kPagesPerBatch * kPageSize);
        if (!m_worker.joinable())
            m_worker = std::thread([this] { work(); });
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::system_error&) {
        return -1;
    }
    free->first = first;
    free->count = static_cast<int>(std::min<sqlite3_int64>(pagesLeft, kPagesPerBatch));
    free->state = State::Pending;
    m_changed.notify_all();
    return free->first + free->count * kPage;
}

void VaultReadAhead::fill(Batch& batch)
{
    const int rc =
        m_file->pMethods->xRead(m_file, batch.pages.data(), batch.count * static_cast<int>(kPageSize),
                                batch.first + static_cast<sqlite3_int64>(kHeaderSize));
    for (int i = 0; i < batch.count; ++i) {
        std::uint8_t* page = batch.pages.data() + static_cast<std::size_t>(i) * kPageSize;
        const auto pageNumber = static_cast<std::uint32_t>(batch.first / kPage + i + 1);
        batch.opened[static_cast<std::size_t>(i)] =
            rc == SQLITE_OK && m_keys.openPage(page, page, pageNumber);
    }
}

void VaultReadAhead::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        Batch* next = nullptr;
        m_changed.wait(lock, [&] {
            for (Batch& batch : m_batches)
                if (batch.state == State::Pending)
                    next = &batch;
            return m_stopping || next;
        });
        if (m_stopping)
            return;
        next->state = State::Working;
        lock.unlock();
        fill(*next);
        lock.lock();
        next->state = State::Ready;
        m_changed.notify_all();
    }
}

void VaultReadAhead::discard()
{
    std::unique_lock lock(m_mutex);
    // A batch being read must end while the caller still holds its lock on the file.
    m_changed.wait(lock, [&] {
        return std::none_of(m_batches.begin(), m_batches.end(),
                            [](const Batch& b) { return b.state == State::Working; });
    });
    for (Batch& batch : m_batches) {
        if (batch.state != State::Empty)
            sodium_memzero(batch.pages.data(), batch.pages.size());
        batch.state = State::Empty;
    }
    m_lastOffset = -1;
    m_run = 0;
}

} // namespace rr::veildb
