// The reader's snapshot: every record of a result as text, held in one arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvat {

// Rows of text values, one after another in large blocks: per row the byte length of each value
// (varints), then the values' bytes. A row never spans two blocks; there is no allocation per
// value. Rows are added first, then read once from the first to the last.
class Snapshot {
  public:
    explicit Snapshot(std::vector<std::string> names);

    const std::vector<std::string>& Names() const { return names_; }
    std::int64_t Rows() const { return rows_; }

    // Adds a row: its values' texts one after another in values, lengths[i] bytes for column i.
    void Add(const std::vector<std::size_t>& lengths, std::string_view values);

    // Makes the next row current (the first one on the first call); only while rows remain.
    void LoadNextRow();
    // Column i of the current row; valid while the snapshot lives.
    std::string_view Value(std::size_t column) const { return current_[column]; }

  private:
    static constexpr std::size_t kFirstBlock = 64 * 1024;
    static constexpr std::size_t kLargestBlock = 16 * 1024 * 1024;

    char* Reserve(std::size_t size);

    std::vector<std::string> names_;
    std::int64_t rows_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::size_t> used_;
    std::vector<std::size_t> capacity_;
    std::size_t nextBlock_ = kFirstBlock;
    std::string header_;  // the row being added: its lengths as varints

    // Reading position: the row after the current one starts at (block_, pos_).
    std::size_t block_ = 0;
    std::size_t pos_ = 0;
    std::vector<std::string_view> current_;
};

}  // namespace korvat
