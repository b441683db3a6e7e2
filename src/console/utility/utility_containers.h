#pragma once
// The utility code's double-ended queue of data pointers: the shell change
// notices wait in one until the folder tree takes them.

#include <cstdint>

namespace console {

class TStDQue {
  public:
    // Called with a node's data when the node is removed; nullptr = none.
    using DisposeProc = void (*)(void* data);

    TStDQue() = default;
    ~TStDQue() { Clear(); }
    TStDQue(const TStDQue&) = delete;
    TStDQue& operator=(const TStDQue&) = delete;

    void SetDisposeData(DisposeProc dispose) { dispose_ = dispose; }
    // Adds at the tail.
    void Append(void* data);
    // The head's data, nullptr when the queue is empty.
    void* Head() const { return head_ ? head_->data : nullptr; }
    // Removes the head, disposing of its data; nothing when empty.
    void PopHead();
    void Clear();
    int32_t Count() const { return count_; }

  private:
    struct Node {
        void* data;
        Node* next;
        Node* prev;
    };
    void Delete(Node* node);

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int32_t count_ = 0;
    DisposeProc dispose_ = nullptr;
};

}  // namespace console
