#include "console/utility/utility_containers.h"

namespace console {

void TStDQue::Append(void* data) {
    Node* node = new Node{data, nullptr, tail_};
    if (tail_)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
    ++count_;
}

void TStDQue::Delete(Node* node) {
    (node->prev ? node->prev->next : head_) = node->next;
    (node->next ? node->next->prev : tail_) = node->prev;
    void* data = node->data;
    delete node;
    --count_;
    // Disposed after unlinking, so a dispose routine that looks at the
    // queue sees it whole.
    if (dispose_) dispose_(data);
}

void TStDQue::PopHead() {
    if (head_) Delete(head_);
}

void TStDQue::Clear() {
    while (head_) Delete(head_);
}

}  // namespace console
