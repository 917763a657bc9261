// The reader's snapshot.
#include "core/datasource/Snapshot.h"

#include <algorithm>
#include <cstring>

namespace korvat {
namespace {

// Each byte holds seven bits, lowest first, and has its high bit set on every byte but the last.
// For example 300 (0x12C) becomes 0xAC 0x02, and a value below 128 takes one byte.
void AppendVarint(std::string& out, std::size_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// This reads back what AppendVarint wrote and moves p past it. It stops only at a byte whose high
// bit is clear.
std::size_t ReadVarint(const char*& p) {
    std::size_t value = 0;
    int shift = 0;
    for (;;) {
        auto byte = static_cast<unsigned char>(*p++);
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
        shift += 7;
    }
}

}  // namespace

// current_ gets one view per name, so every row added must carry exactly that many lengths.
Snapshot::Snapshot(std::vector<std::string> names) : names_(std::move(names)), current_(names_.size()) {}

char* Snapshot::Reserve(std::size_t size) {
    // A new block starts when the row does not fit what is left of the last block. A row larger
    // than the next block size gets a block of its own size. Block sizes double from 64 KiB (128,
    // 256, and so on) and stop growing at 16 MiB.
    if (blocks_.empty() || capacity_.back() - used_.back() < size) {
        std::size_t cap = std::max(size, nextBlock_);
        nextBlock_ = std::min(kLargestBlock, nextBlock_ * 2);
        blocks_.push_back(std::make_unique<char[]>(cap));
        used_.push_back(0);
        capacity_.push_back(cap);
    }
    char* p = blocks_.back().get() + used_.back();
    used_.back() += size;
    return p;
}

void Snapshot::Add(const std::vector<std::size_t>& lengths, std::string_view values) {
    header_.clear();
    for (std::size_t length : lengths) AppendVarint(header_, length);
    char* p = Reserve(header_.size() + values.size());
    std::memcpy(p, header_.data(), header_.size());
    if (!values.empty()) std::memcpy(p + header_.size(), values.data(), values.size());
    ++rows_;
}

void Snapshot::LoadNextRow() {
    // Blocks whose used bytes are all read are skipped. Rows never span blocks, so the next row
    // starts at offset 0 of the next block.
    while (block_ < blocks_.size() && pos_ >= used_[block_]) {
        ++block_;
        pos_ = 0;
    }
    const char* start = blocks_[block_].get() + pos_;
    const char* p = start;
    std::size_t lengths[64];
    std::vector<std::size_t> many;
    std::size_t* len = lengths;
    // Rows of up to 64 columns keep their lengths on the stack; wider rows use a heap vector.
    if (current_.size() > 64) {
        many.resize(current_.size());
        len = many.data();
    }
    for (std::size_t i = 0; i < current_.size(); ++i) len[i] = ReadVarint(p);
    for (std::size_t i = 0; i < current_.size(); ++i) {
        current_[i] = std::string_view(p, len[i]);
        p += len[i];
    }
    pos_ += static_cast<std::size_t>(p - start);
}

}  // namespace korvat
