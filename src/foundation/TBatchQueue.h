#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The work on its way from the threads that read a file to the
// connection's thread, which runs it: at most Capacity items wait (four
// unless told), so memory stays bounded whatever the file's size. Each reader ends with Finish
// (with its exception, if any: then the others stop too); the connection's
// side may Cancel, which makes Push refuse. What was queued before a reader's
// exception is still handed out (in order) before the exception is thrown, so
// that whatever that work tells (a log line) comes before the failure.
template <class Item>
class TBatchQueue
{
public:
    explicit TBatchQueue(int Readers, size_t Capacity = 4) : m_readers(Readers), m_capacity(Capacity) {}
    TBatchQueue(const TBatchQueue &) = delete;
    TBatchQueue &operator=(const TBatchQueue &) = delete;

    // False when cancelled (the reader stops).
    bool Push(Item &&Value)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_cancelled || m_items.size() < m_capacity; });
        if (m_cancelled)
            return false;
        m_items.push_back(std::move(Value));
        m_changed.notify_all();
        return true;
    }
    void Finish(std::exception_ptr Error)
    {
        std::lock_guard lock(m_mutex);
        --m_readers;
        if (Error && !m_error) {
            m_error = Error;
            m_cancelled = true;
        }
        m_changed.notify_all();
    }
    void Cancel()
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_changed.notify_all();
    }
    // The next item; false after the last, or a reader's exception once the
    // items queued before it are out.
    bool Pop(Item &Value)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_error || m_readers == 0 || !m_items.empty(); });
        if (m_items.empty()) {
            if (m_error)
                std::rethrow_exception(m_error);
            return false;
        }
        Value = std::move(m_items.front());
        m_items.pop_front();
        m_changed.notify_all();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_items;
    int m_readers;
    size_t m_capacity;
    bool m_cancelled = false;
    std::exception_ptr m_error;
};

// Runs Read on Readers threads (each ends with Queue.Finish) and Work on this
// thread, which takes the items from Queue itself (Pop) and may first do
// other work while the readers start; however Work leaves (it throws, a
// reader fails), the readers are stopped and waited for.
template <class Item, class ReadFn, class WorkFn>
void WithReaders(TBatchQueue<Item> &Queue, int Readers, ReadFn &&Read, WorkFn &&Work)
{
    std::vector<std::thread> threads;
    const struct Joined
    {
        TBatchQueue<Item> &Queue;
        std::vector<std::thread> &Threads;
        ~Joined()
        {
            Queue.Cancel();
            for (std::thread &t : Threads)
                t.join();
        }
    } joined{Queue, threads};
    for (int r = 0; r < Readers; ++r)
        threads.emplace_back(Read);
    Work();
}

// Runs Read on Readers threads (each ends with Queue.Finish) and hands every
// item to Run on this thread; however this thread leaves (Run throws, a
// reader fails), the readers are stopped and waited for.
template <class Item, class ReadFn, class RunFn>
void RunQueued(TBatchQueue<Item> &Queue, int Readers, ReadFn &&Read, RunFn &&Run)
{
    WithReaders(Queue, Readers, Read, [&] {
        Item item;
        while (Queue.Pop(item))
            Run(item);
    });
}
