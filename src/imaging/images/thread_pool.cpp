/*
 * Splits a range of indices into chunks worked on by sleeping worker threads and the calling
 * thread together. Run publishes the job under `lock_`, raises the generation and wakes the
 * workers; all of them then draw chunk numbers from one atomic counter in Drain. Run returns only
 * when every chunk is done and no worker is still in Drain. `runLock_` lets one split job run at a
 * time, so a job's function must not start another.
 */
#include "imaging/images/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {

namespace {

class Pool {
public:
    Pool()
    {
        const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
        // The caller is the remaining thread: 8 hardware threads give 7 workers, and a single one
        // gives none, so Run then calls the function directly.
        const int workers = static_cast<int>(std::min(hw, 32u)) - 1;
        for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    }

    ~Pool()
    {
        {
            std::lock_guard g(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    int Threads() const { return static_cast<int>(threads_.size()) + 1; }

    void Run(int count, int grain, const std::function<void(int, int)>& fn)
    {
        if (count <= 0) return;
        grain = std::max(grain, 1);
        // Aim at a few chunks per thread so that uneven rows still balance.
        const int target = Threads() * 4;
        // With 8 threads, 1000 rows and grain 1, the target is 32 chunks of 32 rows; the last
        // covers 992 to 1000.
        const int chunk = std::max(grain, (count + target - 1) / target);
        const int chunks = (count + chunk - 1) / chunk;
        if (chunks <= 1 || threads_.empty()) {
            fn(0, count);
            return;
        }
        std::lock_guard serial(runLock_);
        {
            std::lock_guard g(lock_);
            job_ = &fn;
            count_ = count;
            chunk_ = chunk;
            chunks_ = chunks;
            next_.store(0, std::memory_order_relaxed);
            done_.store(0, std::memory_order_relaxed);
            ++generation_;
        }
        wake_.notify_all();
        Drain();
        std::unique_lock g(lock_);
        // Finished chunks alone are not enough: a worker still in Drain could draw from the
        // counter after the next job resets it. Waiting for `busy_` to reach 0 also keeps `fn`
        // alive for as long as a worker may use it.
        finished_.wait(g, [&] { return done_.load() == chunks_ && busy_ == 0; });
        job_ = nullptr;
    }

private:
    // Takes chunks of the current job until none is left.
    void Drain()
    {
        for (;;) {
            const int c = next_.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks_) return;
            const int begin = c * chunk_;
            const int end = std::min(count_, begin + chunk_);
            (*job_)(begin, end);
            if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks_) {
                // Taking the lock keeps the notification from falling between Run's check of its
                // condition and its going to sleep, where it would be lost.
                std::lock_guard g(lock_);
                finished_.notify_all();
            }
        }
    }

    void Work()
    {
        unsigned long seen = 0;
        std::unique_lock g(lock_);
        for (;;) {
            wake_.wait(g, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            // A worker may wake only after the others have finished the job and Run has cleared
            // it; it then goes back to waiting.
            if (!job_) continue;
            ++busy_;
            g.unlock();
            Drain();
            g.lock();
            if (--busy_ == 0) finished_.notify_all();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex runLock_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    // Borrowed from Run's caller, and set only while a job runs.
    const std::function<void(int, int)>* job_ = nullptr;
    int count_ = 0;
    int chunk_ = 1;
    int chunks_ = 0;
    std::atomic<int> next_{0};
    std::atomic<int> done_{0};
    int busy_ = 0;
    unsigned long generation_ = 0;
    bool stop_ = false;
};

Pool& pool()
{
    static Pool p;
    return p;
}

}  // namespace

void ParallelFor(int count, int grain, const std::function<void(int, int)>& fn)
{
    pool().Run(count, grain, fn);
}

int ParallelThreads() { return pool().Threads(); }

}  // namespace imaging
