/*
 * Allocates pixel buffers for images and recycles the large ones through a pool guarded by one
 * mutex. NewImage takes a block of the exact byte size from the pool or the heap and wraps it in a
 * QImage with GiveBack as its cleanup function, so the block comes back once the last QImage
 * sharing it is gone. A kept block belongs to the pool, a block in use to its image. The pool's
 * list runs from the block released longest ago to the newest, which decides what is dropped
 * first.
 */
#include "imaging/images/image_buffers.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace imaging {

namespace {

struct Block {
    void* data;
    size_t size;
};

constexpr size_t kMaxKeptBytes = size_t{384} << 20;
constexpr size_t kMaxKeptBlocks = 8;
constexpr size_t kMinPooledSize = size_t{1} << 20;  // small images go to the heap as usual

struct BufferPool {
    std::mutex lock;
    std::vector<Block*> kept;
    size_t keptBytes = 0;
};

// Never destroyed: images released during exit still give their buffers back to it.
BufferPool& bufferPool()
{
    static auto* p = new BufferPool;
    return *p;
}

void Free(Block* b)
{
    std::free(b->data);
    delete b;
}

// The buffer just released is kept; when the pool is full, the ones released longest ago
// make room, since the next result is most likely of a size used lately.
void GiveBack(void* info)
{
    auto* b = static_cast<Block*>(info);
    auto& p = bufferPool();
    std::vector<Block*> dropped;
    {
        std::lock_guard g(p.lock);
        if (b->size <= kMaxKeptBytes) {
            // With 300 MiB kept, a 100 MiB block would make 400, over the 384 allowed, so blocks
            // leave from the front until it fits. The size check above guarantees that it fits an
            // empty pool.
            while (!p.kept.empty() && (p.kept.size() >= kMaxKeptBlocks || p.keptBytes + b->size > kMaxKeptBytes)) {
                dropped.push_back(p.kept.front());
                p.keptBytes -= p.kept.front()->size;
                p.kept.erase(p.kept.begin());
            }
            p.kept.push_back(b);
            p.keptBytes += b->size;
            b = nullptr;
        }
    }
    // Freed after the lock is released, so other threads need not wait while large blocks go back
    // to the heap.
    for (Block* d : dropped) Free(d);
    if (b) Free(b);
}

Block* Take(size_t size)
{
    auto& p = bufferPool();
    {
        std::lock_guard g(p.lock);
        // Searches from the newest end, and only an exact size matches, so a block never serves a
        // smaller image.
        for (size_t i = p.kept.size(); i-- > 0;) {
            if (p.kept[i]->size == size) {
                Block* b = p.kept[i];
                p.kept.erase(p.kept.begin() + static_cast<std::ptrdiff_t>(i));
                p.keptBytes -= size;
                return b;
            }
        }
    }
    // aligned_alloc wants a multiple of the alignment: 1048580 bytes become 1048640. The block
    // records the unrounded size, which is what later requests are compared with.
    void* data = std::aligned_alloc(64, (size + 63) & ~size_t{63});
    if (!data) return nullptr;
    return new Block{data, size};
}

}  // namespace

void DropKeptBuffers()
{
    auto& p = bufferPool();
    std::vector<Block*> dropped;
    {
        std::lock_guard g(p.lock);
        dropped.swap(p.kept);
        p.keptBytes = 0;
    }
    for (Block* b : dropped) Free(b);
}

qsizetype RowBytes(int width, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rounds the bits up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, so 8 words or
    // 32 bytes.
    return ((qsizetype(width) * depth + 31) >> 5) << 2;
}

// The pixels are not cleared, and a recycled block still holds an earlier image, so the caller
// must write every row. A null image means a bad size or no memory.
QImage NewImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0) return {};
    const qsizetype bpl = RowBytes(width, format);
    const size_t size = size_t(bpl) * size_t(height);
    if (size < kMinPooledSize) return QImage(width, height, format);
    if (bpl > (qsizetype(1) << 30) || size > (size_t(1) << 32)) return {};
    Block* b = Take(size);
    if (!b) return {};
    QImage image(static_cast<uchar*>(b->data), width, height, bpl, format, GiveBack, b);
    // A null QImage has not taken the block over, so it is returned here or it would leak.
    if (image.isNull()) GiveBack(b);
    return image;
}

void CopyMetadata(const QImage& from, QImage& to)
{
    to.setDotsPerMeterX(from.dotsPerMeterX());
    to.setDotsPerMeterY(from.dotsPerMeterY());
    if (from.format() == to.format() && from.colorCount() > 0) to.setColorTable(from.colorTable());
}

}  // namespace imaging
