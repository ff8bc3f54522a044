#include "framework/io/zlib.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace bren {

CZlib::CZlib(std::uint32_t inputSize, std::uint32_t outputSize, std::int32_t level)
    : input_(MakeByteArray(inputSize)), output_(MakeByteArray(outputSize)), level_(level) {}

namespace {

// A result that grows by doubling from its first capacity; its count is trimmed at the end.
class Growing {
public:
    Growing(std::uint32_t capacity, std::uint32_t limit)
        : bytes_(MakeUnfilledByteArray(capacity < limit ? capacity : limit)), limit_(limit) {}

    // Room for at least one more byte; false when the result cannot grow within the limit.
    bool MakeRoom() {
        const std::uint32_t capacity = bytes_.size();
        if (used_ < capacity)
            return true;
        std::uint64_t grown = capacity != 0 ? capacity : 1024;
        while (grown <= used_)
            grown *= 2;
        if (grown > limit_)
            grown = limit_;
        if (grown <= used_)
            return false;
        ByteArray bigger = MakeUnfilledByteArray(static_cast<std::uint32_t>(grown));
        if (used_ != 0)
            std::memcpy(bigger.get(0), bytes_.get(0), used_);
        bytes_ = bigger;
        return true;
    }
    std::uint8_t* Free() { return bytes_.get(0) + used_; }
    std::uint32_t FreeCount() const { return bytes_.size() - used_; }
    void Commit(std::uint32_t n) { used_ += n; }

    // The element count is exactly the bytes produced; the block may be larger.
    ByteArray Finish() {
        if (used_ == 0)
            return ByteArray();
        bytes_.deleter()->elementCount = used_;
        return bytes_;
    }

private:
    ByteArray bytes_;
    std::uint32_t used_ = 0;
    std::uint32_t limit_;
};

} // namespace

template <class Stream, class Step, class End>
ByteArray CZlib::Run(Stream& z, const void* data, std::uint32_t length, bool compressing,
                     Step step, End end, std::uint32_t limit) {
    std::uint8_t* staging = input_.get(0);
    const std::uint32_t stagingSize = input_.size();
    const auto* source = static_cast<const std::uint8_t*>(data);
    std::uint32_t fed = 0;
    int flush = Z_NO_FLUSH;
    Growing result(length, limit);
    for (;;) {
        if (z.avail_in == 0) {
            const std::uint32_t chunk = std::min(length - fed, stagingSize);
            if (chunk != 0)
                std::memcpy(staging, source + fed, chunk);
            fed += chunk;
            z.next_in = staging;
            z.avail_in = chunk;
            if (compressing && chunk < stagingSize)
                flush = Z_FINISH;
        }
        if (!result.MakeRoom()) {
            end(&z);
            return ByteArray();
        }
        z.next_out = result.Free();
        z.avail_out = result.FreeCount();
        const std::uint32_t before = z.avail_out;
        const int rc = step(&z, flush);
        result.Commit(before - z.avail_out);
        if (rc == Z_STREAM_END) {
            if (end(&z) != Z_OK)
                return ByteArray();
            return result.Finish();
        }
        if (rc != Z_OK) {
            end(&z);
            return ByteArray();
        }
    }
}

ByteArray CZlib::Compress(const void* data, std::uint32_t length, std::int32_t level) {
    if (data == nullptr || length == 0)
        return ByteArray();
    if (level == ZLIB_OWN_LEVEL)
        level = level_;
    (void)&input_[0]; // a missing staging buffer raises before zlib holds anything
    (void)&output_[0];
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK)
        return ByteArray();
    return Run(z, data, length, true, [](z_stream* s, int f) { return deflate(s, f); },
               [](z_stream* s) { return deflateEnd(s); });
}

struct CZlib::Inflater {
    z_stream z{};
};

CZlib::InflaterHolder::~InflaterHolder() {
    if (inflater) {
        inflateEnd(&inflater->z);
        delete inflater;
    }
}

CZlib::Inflater* CZlib::StartInflate() {
    Inflater*& inflater = inflate_.inflater;
    if (!inflater) {
        inflater = new Inflater();
        if (inflateInit(&inflater->z) != Z_OK) {
            delete inflater;
            inflater = nullptr;
            return nullptr;
        }
    } else if (inflateReset(&inflater->z) != Z_OK) {
        return nullptr;
    }
    return inflater;
}

ByteArray CZlib::Decompress(const void* data, std::uint32_t length, std::uint32_t limit) {
    if (data == nullptr || length == 0)
        return ByteArray();
    (void)&input_[0];
    (void)&output_[0];
    Inflater* started = StartInflate();
    if (started == nullptr)
        return ByteArray();
    z_stream& z = started->z;
    // Read in place, all of it given at once (so inflate keeps no window of a stream that ends
    // in the room it has). Room for four times the input at first, and for inflate's fast loop
    // (which needs 258 bytes free): game records inflate to about twice their size, so most
    // results need no regrowth.
    z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
    z.avail_in = length;
    const std::uint64_t first = std::max<std::uint64_t>(std::uint64_t(length) * 4, 1024);
    Growing result(static_cast<std::uint32_t>(std::min<std::uint64_t>(first, 0xFFFFFFFFu)), limit);
    for (;;) {
        if (!result.MakeRoom())
            return ByteArray();
        z.next_out = result.Free();
        z.avail_out = result.FreeCount();
        const std::uint32_t before = z.avail_out;
        const int rc = inflate(&z, Z_FINISH);
        result.Commit(before - z.avail_out);
        if (rc == Z_STREAM_END)
            return result.Finish();
        // Only a full result may go on (into more room); anything else is damage, or input
        // that ended before the stream did.
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_out != 0)
            return ByteArray();
    }
}

std::uint32_t CZlib::DecompressInto(const void* data, std::uint32_t length, std::vector<std::uint8_t>& out,
                                    std::uint32_t limit) {
    if (data == nullptr || length == 0)
        return 0;
    (void)&input_[0];
    (void)&output_[0];
    Inflater* started = StartInflate();
    if (started == nullptr)
        return 0;
    z_stream& z = started->z;
    z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
    z.avail_in = length;
    // The room Decompress would start with, or what the buffer has from earlier inputs.
    const std::uint64_t first = std::min<std::uint64_t>(
        std::max<std::uint64_t>({std::uint64_t(length) * 4, 1024, out.size()}), limit);
    if (out.size() < first)
        out.resize(static_cast<std::size_t>(first));
    std::uint64_t used = 0;
    for (;;) {
        std::uint64_t capacity = std::min<std::uint64_t>(out.size(), limit);
        if (used == capacity) {
            // Grown as Decompress grows its result, so the same inputs pass the limit.
            std::uint64_t grown = capacity != 0 ? capacity : 1024;
            while (grown <= used)
                grown *= 2;
            if (grown > limit)
                grown = limit;
            if (grown <= used)
                return 0;
            out.resize(static_cast<std::size_t>(grown));
            capacity = grown;
        }
        const std::uint64_t free = capacity - used;
        z.next_out = out.data() + used;
        z.avail_out = static_cast<uInt>(free);
        const int rc = inflate(&z, Z_FINISH);
        used += free - z.avail_out;
        if (rc == Z_STREAM_END)
            return static_cast<std::uint32_t>(used);
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_out != 0)
            return 0;
    }
}

} // namespace bren
