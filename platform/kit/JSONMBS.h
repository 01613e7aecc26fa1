#pragma once
// A JSON tree. ChildNode of an object or array is its first member; NextNode the next member (nil after
// the last); Text of a member is its label (object) or its value as text (strings decoded, null as "");
// ChildNode of an object member is its value node. Text that is not JSON gives a root with no members.
#include <memory>
#include <string>

class JSONMBS {
public:
    explicit JSONMBS(const std::string& text);
    ~JSONMBS();
    std::shared_ptr<JSONMBS> ChildNode() const;
    std::shared_ptr<JSONMBS> NextNode() const;
    std::string Text() const;
    bool Valid() const;

    struct Node;
    JSONMBS(std::shared_ptr<const Node> root, const Node* node);

private:
    std::shared_ptr<const Node> root_;  // keeps the whole tree alive
    const Node* node_;
};
