#pragma once
// Stand-in: the item object (issue 60) and the shop window (issue 91) replace these. An item is
// known here by its id and quality rate; a shop keeps the items added to its stock.
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"

namespace thv {

class CItem {
public:
    CItem(std::uint32_t id, float rate) : id_(id), rate_(rate) {}
    std::uint32_t GetId() const { return id_; }
    float GetRate() const { return rate_; }

private:
    std::uint32_t id_;
    float rate_;
};

// A new item of the id with the quality rate clamped to 0..1.
bren::ref_object<CItem>& CreateItemWithRate(bren::ref_object<CItem>& out, std::uint32_t id, float rate);

class CShopWindow {
public:
    void AddItem(const bren::ref_object<CItem>& item) { stock_.push_back(item); }
    const std::vector<bren::ref_object<CItem>>& GetStock() const { return stock_; }

private:
    std::vector<bren::ref_object<CItem>> stock_;
};

} // namespace thv
