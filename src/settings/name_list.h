// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A class's names, kept as the class-list text they were split from plus where each name
// starts: a class of 500,000 names costs its text and four bytes a name, not a string each.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

// Text that may be a view into a buffer others share, such as a value of the set.ini bytes
// just read: a large class list is then not copied.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string text)
        : owner_(std::make_shared<const std::string>(std::move(text))), view_(*owner_) {}
    SharedText(std::shared_ptr<const std::string> owner, std::string_view view)
        : owner_(std::move(owner)), view_(view) {}
    std::string_view View() const { return view_; }
    operator std::string_view() const { return view_; }  // NOLINT
    const std::shared_ptr<const std::string>& Owner() const { return owner_; }
    bool operator==(std::string_view other) const { return view_ == other; }

private:
    std::shared_ptr<const std::string> owner_;
    std::string_view view_;
};

class NameList {
public:
    using value_type = std::string_view;
    using size_type = std::size_t;
    using const_reference = std::string_view;
    using reference = std::string_view;

    NameList() = default;
    // The names as they are (they need not survive the split rule).
    NameList(std::initializer_list<std::string_view> names);
    NameList(const std::vector<std::string>& names);  // NOLINT

    // Split rule of a class-list value, see SplitClassList; the text is kept, not copied.
    static NameList Split(SharedText classList);

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    void clear() { *this = NameList(); }
    std::string_view operator[](std::size_t i) const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;
        const_iterator() = default;
        const_iterator(const NameList* list, std::size_t i) : list_(list), i_(i) {}
        std::string_view operator*() const { return (*list_)[i_]; }
        const_iterator& operator++() { return ++i_, *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++i_; return old; }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const NameList* list_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = const_iterator;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    bool operator==(const NameList& other) const;
    bool operator==(const std::vector<std::string>& names) const;

private:
    std::shared_ptr<const std::string> owner_;
    std::string_view text_;
    std::vector<uint32_t> starts_;
    // Where each name ends, for lists not made by the split rule; a split list finds a name's
    // end by the rule itself, from its start.
    std::vector<uint32_t> ends_;
};

}  // namespace mivo
