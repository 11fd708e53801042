#pragma once

// The parallel raw side of a package export: the bytes cut into blocks of
// 1 MiB, each block deflated as a zlib stream of its own (zlib's default
// level) on one of Threads threads while the caller goes on producing, and
// the streams written into the file in order, each after its length word.
// The package writer deflates on as many threads (TPackedFileWriter's
// default), so this is the raw figure to set beside it; the one-thread raw
// figure deflates on the producing thread itself.

#include <QByteArray>
#include <QFile>

#include <zlib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

class ParallelDeflate
{
public:
    static constexpr qsizetype BlockSize = 1 << 20;

    ParallelDeflate(QFile &Out, int Threads) : m_out(Out)
    {
        for (int i = 0; i < Threads; ++i)
            m_threads.emplace_back([this] { run(); });
        m_limit = 2 * Threads + 2;
    }
    ~ParallelDeflate() { stop(); }

    // Bytes to deflate, in order.
    void add(const char *Data, qsizetype Size)
    {
        while (Size > 0) {
            const qsizetype take = std::min(Size, BlockSize - m_pending.size());
            m_pending.append(Data, take);
            Data += take;
            Size -= take;
            if (m_pending.size() == BlockSize)
                submit();
        }
    }
    void add(const QByteArray &Data) { add(Data.constData(), Data.size()); }

    // Everything deflated and written; throws when a write failed.
    void finish()
    {
        if (!m_pending.isEmpty())
            submit();
        std::unique_lock l(m_lock);
        m_room.wait(l, [this] { return m_written == m_submitted; });
        l.unlock();
        stop();
        if (m_failed)
            throw std::runtime_error("cannot write the deflated dump");
    }

private:
    void submit()
    {
        std::unique_lock l(m_lock);
        m_room.wait(l, [this] { return m_submitted - m_written < m_limit; });
        m_jobs.push_back({m_submitted++, std::move(m_pending)});
        m_pending = QByteArray();
        m_pending.reserve(BlockSize);
        m_work.notify_one();
    }

    void run()
    {
        for (;;) {
            std::pair<qint64, QByteArray> job;
            {
                std::unique_lock l(m_lock);
                m_work.wait(l, [this] { return m_stop || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            uLongf size = compressBound(uLong(job.second.size()));
            QByteArray out(qsizetype(size) + 4, Qt::Uninitialized);
            compress2(reinterpret_cast<Bytef *>(out.data() + 4), &size,
                      reinterpret_cast<const Bytef *>(job.second.constData()), uLong(job.second.size()),
                      Z_DEFAULT_COMPRESSION);
            const quint32 length = quint32(size);
            memcpy(out.data(), &length, 4);
            out.truncate(qsizetype(size) + 4);
            std::unique_lock l(m_lock);
            m_ready.emplace(job.first, std::move(out));
            // Whoever holds the next block in turn writes it out.
            while (!m_writing) {
                auto it = m_ready.find(m_written);
                if (it == m_ready.end())
                    break;
                QByteArray bytes = std::move(it->second);
                m_ready.erase(it);
                m_writing = true;
                l.unlock();
                const bool ok = m_out.write(bytes) == bytes.size();
                l.lock();
                m_writing = false;
                m_failed = m_failed || !ok;
                ++m_written;
                m_room.notify_all();
            }
        }
    }

    void stop()
    {
        {
            std::lock_guard l(m_lock);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
    }

    QFile &m_out;
    QByteArray m_pending;
    std::mutex m_lock;
    std::condition_variable m_work, m_room;
    std::deque<std::pair<qint64, QByteArray>> m_jobs;
    std::map<qint64, QByteArray> m_ready;
    qint64 m_submitted = 0, m_written = 0, m_limit = 0;
    bool m_stop = false, m_writing = false, m_failed = false;
    std::vector<std::thread> m_threads;
};
