// Storage for the translator's time-sorted lists: a pool of linked nodes
// that grows only when asked to (on the host's calling threads) and hands
// out and takes back nodes without allocating (on the streaming thread),
// and a doubly linked list over such a pool kept sorted by a time key.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace ambrelink {

template <typename Item> class RecordPool {
    static_assert(std::is_trivially_copyable_v<Item>, "nodes are moved with memcpy when the pool grows");

public:
    struct Node {
        Item item;
        int32_t previous;
        int32_t next;
    };

    RecordPool() = default;
    ~RecordPool() { delete[] nodes; }
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    // Makes sure at least `wanted` nodes are free; false when memory ran out
    // (the pool is then as it was).
    bool reserve(int32_t wanted) {
        if (wanted <= spare) return true;
        int32_t grown = capacity ? capacity : 64;
        while (grown - (capacity - spare) < wanted) {
            if (grown > INT32_MAX / 2) return false;
            grown *= 2;
        }
        Node* larger = new (std::nothrow) Node[grown];
        if (!larger) return false;
        if (capacity) std::memcpy(static_cast<void*>(larger), nodes, sizeof(Node) * static_cast<size_t>(capacity));
        delete[] nodes;
        nodes = larger;
        for (int32_t i = grown - 1; i >= capacity; --i) pushFree(i);
        capacity = grown;
        return true;
    }

    // A free node, or -1 when none is left.
    int32_t take() {
        if (freeHead < 0) return -1;
        const int32_t node = freeHead;
        freeHead = nodes[node].next;
        --spare;
        return node;
    }
    void give(int32_t node) { pushFree(node); }

    // Every node free again.
    void giveAll() {
        freeHead = -1;
        spare = 0;
        for (int32_t i = capacity - 1; i >= 0; --i) pushFree(i);
    }

    int32_t freeCount() const { return spare; }
    Node& operator[](int32_t node) { return nodes[node]; }
    const Node& operator[](int32_t node) const { return nodes[node]; }

private:
    void pushFree(int32_t node) {
        nodes[node].next = freeHead;
        freeHead = node;
        ++spare;
    }

    Node* nodes = nullptr;
    int32_t capacity = 0;
    int32_t freeHead = -1;
    int32_t spare = 0;
};

// A list of pool nodes in ascending order of a time key; equal keys keep
// their order of insertion.
template <typename Item> struct SortedRecordList {
    int32_t head = -1;
    int32_t tail = -1;

    bool empty() const { return head < 0; }

    // Scans from the end toward the front and puts the node directly after
    // the last one whose key is less than or equal to its own; at the front
    // when every node is later or the list is empty.
    template <typename KeyOf> void insertSorted(RecordPool<Item>& pool, int32_t node, KeyOf keyOf) {
        const auto key = keyOf(pool[node].item);
        int32_t after = tail;
        while (after >= 0 && keyOf(pool[after].item) > key) after = pool[after].previous;
        linkAfter(pool, node, after);
    }

    void insertFront(RecordPool<Item>& pool, int32_t node) { linkAfter(pool, node, -1); }

    // Unlinks the first node and returns it (the list must not be empty).
    int32_t popFront(RecordPool<Item>& pool) {
        const int32_t node = head;
        head = pool[node].next;
        if (head >= 0)
            pool[head].previous = -1;
        else
            tail = -1;
        return node;
    }

    // Gives every node back to the pool.
    void release(RecordPool<Item>& pool) {
        for (int32_t node = head; node >= 0;) {
            const int32_t next = pool[node].next;
            pool.give(node);
            node = next;
        }
        head = tail = -1;
    }

private:
    void linkAfter(RecordPool<Item>& pool, int32_t node, int32_t after) {
        const int32_t before = after >= 0 ? pool[after].next : head;
        pool[node].previous = after;
        pool[node].next = before;
        if (after >= 0)
            pool[after].next = node;
        else
            head = node;
        if (before >= 0)
            pool[before].previous = node;
        else
            tail = node;
    }
};

}  // namespace ambrelink
