// TStringList: the one ordered list of GBK texts (field rows, aux fields, operator names, output lines).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvat {

class TStringList {
  public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> items) : items_(items) {}

    void Add(std::string text) { items_.push_back(std::move(text)); }
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }

    // Item at a 0-based index; an index below 0 or not below Count() raises EStringListError
    // "List index out of bounds (%d)".
    const std::string& Get(int index) const;

    // Unchecked access for loops that already know the index is valid.
    const std::string& operator[](std::size_t i) const { return items_[i]; }
    std::string& operator[](std::size_t i) { return items_[i]; }

    void Reserve(std::size_t n) { items_.reserve(n); }
    const std::vector<std::string>& Items() const { return items_; }
    std::vector<std::string>& Items() { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    friend bool operator==(const TStringList&, const TStringList&) = default;

  private:
    std::vector<std::string> items_;
};

}  // namespace korvat
