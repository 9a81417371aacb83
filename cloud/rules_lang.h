#pragma once
// The expression language of the hosted database's access rules, as far as the shipped
// rules file uses it: each expression is parsed once into a tree, then evaluated against
// the stored data (and, for writes, the data the write would leave).
#include "json_tree.h"
#include "store.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tcloud::rules {

struct SyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Expr;
// Frees a parsed expression (its type is private to the evaluator).
struct ExprDeleter {
    void operator()(Expr* e) const;
};
using ExprPtr = std::unique_ptr<Expr, ExprDeleter>;

// Parses one rule expression; throws SyntaxError naming the place of a fault.
ExprPtr parse(const std::string& text);
// The constant rule `true` or `false` (a JSON boolean in the rules file).
ExprPtr constant(bool value);
// The wildcard names ("$shopKey") an expression refers to.
std::vector<std::string> wildcardsUsed(const Expr& e);

using Writes = std::vector<std::pair<Path, json>>;

// The data as a rule sees it: the stored version, with a write's locations laid over it
// when given. Only what a rule asks for is read: a record is parsed once, a big node is
// never read whole.
class DataView {
public:
    explicit DataView(const Tree& base, const Writes* writes = nullptr)
        : base_(base)
        , writes_(writes) {}

    enum class Kind { Absent, Leaf, Object };
    struct Node {
        Kind kind = Kind::Absent;
        json leaf; // for Kind::Leaf
    };
    Node at(const Path& path) const;
    // The whole value at path (for small locations: a record or a short list).
    json value(const Path& path) const;

private:
    Node baseAt(const Path& path) const;
    const json& unit(const Path& path) const;

    const Tree& base_;
    const Writes* writes_;
    mutable std::map<Path, json> units_; // records parsed so far, by their location
};

// What an expression is evaluated with.
struct Env {
    const json* auth = nullptr; // null when signed out, else {uid, token: {...}}
    int64_t now = 0;
    const DataView* before = nullptr;                           // root and data
    const DataView* after = nullptr;                            // newData; none for reads
    Path location;                                              // where the rule sits
    std::vector<std::pair<std::string, std::string>> wildcards; // "$name" -> key
    const json* query = nullptr;                                // reads only
};

// True only when the expression evaluates to the boolean true; a fault in evaluation
// (a wrong type, a member of null, newData in a read) makes it false.
bool holds(const Expr& e, const Env& env);

} // namespace tcloud::rules
