/*
 * Parses rule expressions into trees and evaluates them against a stored tree, alone or with a
 * batch of writes laid over it. Parser is a recursive descent with a method for each precedence
 * level, and throws on text it cannot read. Evaluator walks the tree with an Env that gives the
 * location, bindings and data views; a wrong type, a missing binding or an unknown method throws
 * Fault, which holds() turns into false for the whole rule. A snapshot is only a view and a path:
 * DataView reads the data when a method asks for it, and answers as if the writes were already
 * made.
 */
#include "rules_lang.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace tcloud::rules {

// ---------------------------------------------------------------- syntax tree

enum class Op {
    Literal,  // value
    Variable, // name: auth, now, root, data, newData, query or a "$wildcard"
    Member,   // a.name
    Index,    // a[b]
    Call,     // a.name(args)
    Not,
    Negate,
    Binary, // name holds the operator
    // Apart from Binary because their right side is evaluated only when the left leaves the answer
    // open; Binary evaluates both first.
    And,
    Or,
    Cond,  // a ? b : c
    Array, // [a, b, ...]
};

struct Expr {
    Op op = Op::Literal;
    std::string name;
    json value;
    std::vector<ExprPtr> args; // operands; for Call and Member the object comes first
};

// Expr is complete only in this file, so the delete has to be here for other code to hold an
// ExprPtr. Deleting a node frees its operands through args.
void ExprDeleter::operator()(Expr* e) const {
    delete e;
}

namespace {

ExprPtr make(Op op, std::string name = {}) {
    ExprPtr e(new Expr);
    e->op = op;
    e->name = std::move(name);
    return e;
}

// ---------------------------------------------------------------- parser

class Parser {
public:
    explicit Parser(const std::string& text)
        : s_(text) {}

    // Levels from loosest to tightest: ?:, ||, &&, equality, comparison, + and -, then * / %,
    // prefix, postfix. Text left after a full expression is an error, so "true false" does not
    // pass as true.
    ExprPtr parseAll() {
        ExprPtr e = conditional();
        skip();
        if (i_ != s_.size())
            fail("unexpected text");
        return e;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw SyntaxError(why + " at column " + std::to_string(i_ + 1) + " of: " + s_);
    }
    void skip() {
        while (i_ < s_.size() && std::isspace((unsigned char)s_[i_]))
            ++i_;
    }
    // Skips white space first, even when the token then does not match; apart from that a failed
    // eat() consumes nothing, so callers can try tokens in turn. It does not look for word ends,
    // so it serves for punctuation and not for names.
    bool eat(const char* tok) {
        skip();
        size_t n = std::char_traits<char>::length(tok);
        if (s_.compare(i_, n, tok) != 0)
            return false;
        // "=" is not "==", "&" is not "&&": an operator is taken whole.
        if (n == 1 && (tok[0] == '<' || tok[0] == '>' || tok[0] == '!') && i_ + 1 < s_.size() && s_[i_ + 1] == '=')
            return false;
        i_ += n;
        return true;
    }
    void expect(const char* tok) {
        if (!eat(tok))
            fail(std::string("expected '") + tok + "'");
    }
    static ExprPtr binary(std::string op, ExprPtr a, ExprPtr b) {
        ExprPtr e = make(Op::Binary, std::move(op));
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return e;
    }

    // Groups to the right: a ? b : c ? d : e is a ? b : (c ? d : e).
    ExprPtr conditional() {
        ExprPtr c = orExpr();
        if (!eat("?"))
            return c;
        ExprPtr a = conditional();
        expect(":");
        ExprPtr b = conditional();
        ExprPtr e = make(Op::Cond);
        e->args.push_back(std::move(c));
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return e;
    }
    // Each turn wraps the tree so far as the left operand: a || b || c becomes (a || b) || c. &&
    // binds tighter, as the operands come from andExpr().
    ExprPtr orExpr() {
        ExprPtr a = andExpr();
        while (eat("||")) {
            ExprPtr e = make(Op::Or);
            e->args.push_back(std::move(a));
            e->args.push_back(andExpr());
            a = std::move(e);
        }
        return a;
    }
    ExprPtr andExpr() {
        ExprPtr a = equality();
        while (eat("&&")) {
            ExprPtr e = make(Op::And);
            e->args.push_back(std::move(a));
            e->args.push_back(equality());
            a = std::move(e);
        }
        return a;
    }
    // The three-character forms are tried first: on "a === b", eat("==") would match and leave a
    // stray "=" for the right side.
    ExprPtr equality() {
        ExprPtr a = relational();
        for (;;) {
            // === and !== mean what == and != mean.
            if (eat("===") || eat("=="))
                a = binary("==", std::move(a), relational());
            else if (eat("!==") || eat("!="))
                a = binary("!=", std::move(a), relational());
            else
                return a;
        }
    }
    ExprPtr relational() {
        ExprPtr a = additive();
        for (;;) {
            if (eat("<="))
                a = binary("<=", std::move(a), additive());
            else if (eat(">="))
                a = binary(">=", std::move(a), additive());
            else if (eat("<"))
                a = binary("<", std::move(a), additive());
            else if (eat(">"))
                a = binary(">", std::move(a), additive());
            else
                return a;
        }
    }
    // The loop groups to the left, so 10 - 4 - 3 is (10 - 4) - 3 = 3; recursion on the right side
    // would give 9.
    ExprPtr additive() {
        ExprPtr a = multiplicative();
        for (;;) {
            if (eat("+"))
                a = binary("+", std::move(a), multiplicative());
            else if (eat("-"))
                a = binary("-", std::move(a), multiplicative());
            else
                return a;
        }
    }
    ExprPtr multiplicative() {
        ExprPtr a = unary();
        for (;;) {
            if (eat("*"))
                a = binary("*", std::move(a), unary());
            else if (eat("/"))
                a = binary("/", std::move(a), unary());
            else if (eat("%"))
                a = binary("%", std::move(a), unary());
            else
                return a;
        }
    }
    // A prefix operator takes the whole postfix chain after it: !data.exists() negates the call's
    // result. A negative number is a Negate over a literal.
    ExprPtr unary() {
        if (eat("!")) {
            ExprPtr e = make(Op::Not);
            e->args.push_back(unary());
            return e;
        }
        if (eat("-")) {
            ExprPtr e = make(Op::Negate);
            e->args.push_back(unary());
            return e;
        }
        return postfix();
    }
    // Grows outward from the primary: data.child('a').val() becomes Call val over Call child over
    // data, with the object as args[0] and the written arguments after it.
    ExprPtr postfix() {
        ExprPtr a = primary();
        for (;;) {
            if (eat(".")) {
                std::string name = identifier();
                if (name.empty())
                    fail("expected a member name");
                if (eat("(")) {
                    ExprPtr e = make(Op::Call, name);
                    e->args.push_back(std::move(a));
                    if (!eat(")")) {
                        do
                            e->args.push_back(conditional());
                        while (eat(","));
                        expect(")");
                    }
                    a = std::move(e);
                } else {
                    ExprPtr e = make(Op::Member, name);
                    e->args.push_back(std::move(a));
                    a = std::move(e);
                }
            } else if (eat("[")) {
                ExprPtr e = make(Op::Index);
                e->args.push_back(std::move(a));
                e->args.push_back(conditional());
                expect("]");
                a = std::move(e);
            } else {
                return a;
            }
        }
    }
    std::string identifier() {
        skip();
        size_t start = i_;
        while (i_ < s_.size() && (std::isalnum((unsigned char)s_[i_]) || s_[i_] == '_' || s_[i_] == '$'))
            ++i_;
        // A name may not start with a digit. i_ goes back so that the caller's error points at the
        // start.
        if (start < s_.size() && std::isdigit((unsigned char)s_[start])) {
            i_ = start;
            return {};
        }
        return s_.substr(start, i_ - start);
    }
    ExprPtr primary() {
        skip();
        if (i_ >= s_.size())
            fail("unexpected end");
        char c = s_[i_];
        if (eat("(")) {
            ExprPtr e = conditional();
            expect(")");
            return e;
        }
        if (eat("[")) {
            ExprPtr e = make(Op::Array);
            if (!eat("]")) {
                do
                    e->args.push_back(conditional());
                while (eat(","));
                expect("]");
            }
            return e;
        }
        if (c == '\'' || c == '"')
            return stringLiteral(c);
        if (std::isdigit((unsigned char)c))
            return number();
        std::string name = identifier();
        if (name.empty())
            fail("unexpected character");
        // Names are settled at parse time: an unknown one such as "nwe" fails the parse, and a
        // lone "$" is not a wildcard.
        ExprPtr e = make(Op::Literal);
        if (name == "true")
            e->value = true;
        else if (name == "false")
            e->value = false;
        else if (name == "null")
            e->value = nullptr;
        else if (name == "auth" || name == "now" || name == "root" || name == "data" || name == "newData" ||
                 name == "query" || (name[0] == '$' && name.size() > 1))
            e = make(Op::Variable, name);
        else
            fail("unknown name '" + name + "'");
        return e;
    }
    // Called with i_ on the opening quote. Apart from \n and \t, an escape stands for the
    // character after the backslash, which is how a quote gets into its own kind of string.
    ExprPtr stringLiteral(char quote) {
        ++i_;
        std::string out;
        while (i_ < s_.size() && s_[i_] != quote) {
            char c = s_[i_++];
            if (c == '\\') {
                if (i_ >= s_.size())
                    break;
                char n = s_[i_++];
                switch (n) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                default:
                    out += n;
                }
            } else {
                out += c;
            }
        }
        if (i_ >= s_.size())
            fail("unterminated string");
        ++i_;
        ExprPtr e = make(Op::Literal);
        e->value = out;
        return e;
    }
    ExprPtr number() {
        size_t start = i_;
        while (i_ < s_.size() && (std::isdigit((unsigned char)s_[i_]) || s_[i_] == '.'))
            ++i_;
        ExprPtr e = make(Op::Literal);
        // stod throws for a value beyond a double's range; as a SyntaxError it gets the rule's
        // location added by the loader.
        try {
            e->value = std::stod(s_.substr(start, i_ - start));
        } catch (...) {
            fail("bad number");
        }
        return e;
    }

    const std::string& s_;
    size_t i_ = 0;
};

void collectWildcards(const Expr& e, std::vector<std::string>& out) {
    if (e.op == Op::Variable && e.name[0] == '$' && std::find(out.begin(), out.end(), e.name) == out.end())
        out.push_back(e.name);
    for (const auto& a : e.args)
        collectWildcards(*a, out);
}

// ---------------------------------------------------------------- values

struct Fault {}; // an evaluation error: the rule is false

// A tagged value: t tells which fields count. Null is the default and also stands for absent data;
// Opaque is a node with children, which has no usable value; List is an array literal.
struct Value {
    enum class T { Null, Bool, Num, Str, Snap, Obj, Opaque, List };
    T t = T::Null;
    bool b = false;
    double n = 0;
    std::string s;
    const DataView* view = nullptr; // Snap
    Path path;                      // Snap
    // Borrowed from the Env's auth or query object, which must outlive the evaluation.
    const json* obj = nullptr;      // Obj
    std::vector<Value> list;

    static Value boolean(bool v) {
        Value r;
        r.t = T::Bool;
        r.b = v;
        return r;
    }
    static Value number(double v) {
        Value r;
        r.t = T::Num;
        r.n = v;
        return r;
    }
    static Value string(std::string v) {
        Value r;
        r.t = T::Str;
        r.s = std::move(v);
        return r;
    }
    static Value snap(const DataView* view, Path path) {
        Value r;
        r.t = T::Snap;
        r.view = view;
        r.path = std::move(path);
        return r;
    }
};

// Numbers all become doubles, so integers above 2^53 can lose their last digits. Objects and
// arrays are pointed to, not copied, so j must stay alive as long as the value.
Value fromJson(const json& j) {
    if (j.is_boolean())
        return Value::boolean(j.get<bool>());
    if (j.is_number())
        return Value::number(j.get<double>());
    if (j.is_string())
        return Value::string(j.get<std::string>());
    if (j.is_object() || j.is_array()) {
        Value v;
        v.t = Value::T::Obj;
        v.obj = &j;
        return v;
    }
    return {};
}

// A stored leaf as a value; a node with children reads as a value equal to nothing.
Value fromNode(const DataView::Node& node) {
    if (node.kind == DataView::Kind::Object) {
        Value v;
        v.t = Value::T::Opaque;
        return v;
    }
    if (node.kind == DataView::Kind::Absent)
        return {};
    // A leaf is never an object or array, since nodeOf() makes those Kind::Object, so the result
    // holds no pointer into node.
    return fromJson(node.leaf);
}

bool equal(const Value& a, const Value& b) {
    using T = Value::T;
    // Comparing a snapshot itself is a fault, not false: a rule has to compare data.val() with
    // null, as data == null refuses it.
    if (a.t == T::Snap || b.t == T::Snap || a.t == T::List || b.t == T::List)
        throw Fault{};
    // No conversion between types, so 1 == '1' is false. Opaque is unequal even to another Opaque.
    if (a.t != b.t || a.t == T::Opaque)
        return false;
    switch (a.t) {
    case T::Null:
        return true;
    case T::Bool:
        return a.b == b.b;
    case T::Num:
        return a.n == b.n;
    case T::Str:
        return a.s == b.s;
    case T::Obj:
        return a.obj == b.obj;
    default:
        return false;
    }
}

std::string text(const Value& v) {
    using T = Value::T;
    switch (v.t) {
    case T::Str:
        return v.s;
    case T::Null:
        return "null";
    case T::Bool:
        return v.b ? "true" : "false";
    case T::Num: {
        // Whole numbers print without a fraction, so child(12) looks for the key "12". Others keep
        // 17 digits, which is enough to tell any two doubles apart: 0.1 gives 0.10000000000000001.
        if (std::isfinite(v.n) && v.n == std::floor(v.n) && std::fabs(v.n) < 1e15)
            return std::to_string(int64_t(v.n));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", v.n);
        return buf;
    }
    default:
        throw Fault{};
    }
}

// This and the two below refuse any other type, with no conversion. The reference points into v,
// so v must live as long as the result is used; a temporary lasts to the end of the full
// expression.
const std::string& str(const Value& v) {
    if (v.t != Value::T::Str)
        throw Fault{};
    return v.s;
}
double num(const Value& v) {
    if (v.t != Value::T::Num)
        throw Fault{};
    return v.n;
}
bool boolean(const Value& v) {
    if (v.t != Value::T::Bool)
        throw Fault{};
    return v.b;
}

// "a/b" as path segments: each one a valid key.
void appendChildPath(Path& path, const Value& arg) {
    // A number is allowed as a name and goes through text(). Empty segments drop out, so "a//b"
    // adds a and b; a text with no segment at all, such as "/", is a fault, because the path would
    // then stay where it was.
    std::string p = arg.t == Value::T::Num ? text(arg) : str(arg);
    size_t start = 0, added = 0;
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        std::string seg = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!seg.empty()) {
            if (!validKey(seg))
                throw Fault{};
            path.push_back(std::move(seg));
            ++added;
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (added == 0)
        throw Fault{};
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}
std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper((unsigned char)c));
    return s;
}

// ---------------------------------------------------------------- evaluation

class Evaluator {
public:
    explicit Evaluator(const Env& env)
        : env_(env) {}

    Value eval(const Expr& e) {
        switch (e.op) {
        case Op::Literal:
            return fromJson(e.value);
        case Op::Variable:
            return variable(e.name);
        case Op::Member:
            return member(eval(*e.args[0]), e.name);
        case Op::Index: {
            // Brackets read only from auth or query objects, as in auth['uid']; a snapshot has to
            // go through child().
            Value o = eval(*e.args[0]);
            if (o.t != Value::T::Obj)
                throw Fault{};
            return member(o, str(eval(*e.args[1])));
        }
        case Op::Call:
            return call(e);
        case Op::Not:
            return Value::boolean(!boolean(eval(*e.args[0])));
        case Op::Negate:
            return Value::number(-num(eval(*e.args[0])));
        case Op::And:
            // The right side is skipped once the left decides, so auth != null && auth.uid == $uid
            // does not fault when auth is null. A fault in a side that is evaluated ends the whole
            // rule.
            return Value::boolean(boolean(eval(*e.args[0])) && boolean(eval(*e.args[1])));
        case Op::Or:
            return Value::boolean(boolean(eval(*e.args[0])) || boolean(eval(*e.args[1])));
        case Op::Cond:
            // Only the chosen branch is evaluated, so the other one cannot fault.
            return boolean(eval(*e.args[0])) ? eval(*e.args[1]) : eval(*e.args[2]);
        case Op::Array: {
            Value v;
            v.t = Value::T::List;
            for (const auto& a : e.args)
                v.list.push_back(eval(*a));
            return v;
        }
        case Op::Binary:
            return binaryOp(e.name, eval(*e.args[0]), eval(*e.args[1]));
        }
        throw Fault{};
    }

private:
    // root and data read the stored state, newData the state with the writes applied. newData and
    // query fault where the Env carries none, so a rule that reaches them there is false.
    Value variable(const std::string& name) {
        if (name == "auth")
            return env_.auth ? fromJson(*env_.auth) : Value();
        if (name == "now")
            return Value::number(double(env_.now));
        if (name == "root")
            return Value::snap(env_.before, {});
        if (name == "data")
            return Value::snap(env_.before, env_.location);
        if (name == "newData") {
            if (!env_.after)
                throw Fault{};
            return Value::snap(env_.after, env_.location);
        }
        if (name == "query") {
            if (!env_.query)
                throw Fault{};
            return fromJson(*env_.query);
        }
        for (const auto& [k, v] : env_.wildcards)
            if (k == name)
                return Value::string(v);
        throw Fault{};
    }

    // A missing property is null, but a property of null is a fault: auth.token.roleKey is null
    // for a caller without a role, while auth.uid faults when auth is null.
    Value member(const Value& o, const std::string& name) {
        if (o.t == Value::T::Obj) {
            if (!o.obj->is_object())
                throw Fault{};
            auto it = o.obj->find(name);
            return it == o.obj->end() ? Value() : fromJson(*it);
        }
        if (o.t == Value::T::Str && name == "length") {
            // Counted in characters, not bytes.
            double n = 0;
            // In UTF-8 each byte after a character's first has the top bits 10; only the others
            // are counted, so "é" (C3 A9) gives 1.
            for (unsigned char c : o.s)
                n += (c & 0xC0) != 0x80;
            return Value::number(n);
        }
        throw Fault{};
    }

    // args[0] is the object, evaluated first; arg(i) evaluates written argument i when asked. An
    // unknown method or a wrong count of arguments is a fault.
    Value call(const Expr& e) {
        Value self = eval(*e.args[0]);
        const std::string& m = e.name;
        const size_t argc = e.args.size() - 1;
        auto arg = [&](size_t i) { return eval(*e.args[i + 1]); };
        auto arity = [&](size_t n) {
            if (argc != n)
                throw Fault{};
        };
        if (self.t == Value::T::Snap) {
            // Builds a path without reading, so naming a child that does not exist is no fault; a
            // later val() or exists() finds it absent.
            if (m == "child") {
                arity(1);
                Path p = self.path;
                appendChildPath(p, arg(0));
                return Value::snap(self.view, std::move(p));
            }
            // Keeps the same view, so newData.parent() still sees the writes; the root has no
            // parent and faults.
            if (m == "parent") {
                arity(0);
                if (self.path.empty())
                    throw Fault{};
                Path p(self.path.begin(), self.path.end() - 1);
                return Value::snap(self.view, std::move(p));
            }
            if (m == "hasChild") {
                arity(1);
                Path p = self.path;
                appendChildPath(p, arg(0));
                return Value::boolean(self.view->at(p).kind != DataView::Kind::Absent);
            }
            if (m == "hasChildren") {
                if (argc > 1)
                    throw Fault{};
                // A leaf has no children whatever the list says. With a list, each name must be
                // present, and extra children do not matter.
                if (self.view->at(self.path).kind != DataView::Kind::Object)
                    return Value::boolean(false);
                if (argc == 0)
                    return Value::boolean(true);
                Value list = arg(0);
                if (list.t != Value::T::List)
                    throw Fault{};
                for (const Value& name : list.list) {
                    Path p = self.path;
                    appendChildPath(p, name);
                    if (self.view->at(p).kind == DataView::Kind::Absent)
                        return Value::boolean(false);
                }
                return Value::boolean(true);
            }
            arity(0);
            DataView::Node node = self.view->at(self.path);
            if (m == "val")
                return fromNode(node);
            if (m == "exists")
                return Value::boolean(node.kind != DataView::Kind::Absent);
            const bool leaf = node.kind == DataView::Kind::Leaf;
            if (m == "isNumber")
                return Value::boolean(leaf && node.leaf.is_number());
            if (m == "isString")
                return Value::boolean(leaf && node.leaf.is_string());
            if (m == "isBoolean")
                return Value::boolean(leaf && node.leaf.is_boolean());
            throw Fault{};
        }
        const std::string& s = str(self);
        if (m == "toLowerCase" && argc == 0)
            return Value::string(lower(s));
        if (m == "toUpperCase" && argc == 0)
            return Value::string(upper(s));
        if (m == "contains" && argc == 1)
            return Value::boolean(s.find(str(arg(0))) != std::string::npos);
        if (m == "beginsWith" && argc == 1) {
            const std::string p = str(arg(0));
            return Value::boolean(s.compare(0, p.size(), p) == 0 && s.size() >= p.size());
        }
        if (m == "endsWith" && argc == 1) {
            const std::string p = str(arg(0));
            return Value::boolean(s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0);
        }
        if (m == "replace" && argc == 2) {
            // Every occurrence, as the hosted language replaces.
            const std::string from = str(arg(0)), to = str(arg(1));
            // An empty search text is found at each position and would never move `at` forward.
            if (from.empty())
                return Value::string(s);
            std::string out;
            size_t at = 0;
            // The search goes on after the match, so inserted text is not searched again: 'aa'
            // with a replaced by ab gives abab.
            for (size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size())
                out += s.substr(at, hit - at) + to;
            out += s.substr(at);
            return Value::string(out);
        }
        throw Fault{};
    }

    Value binaryOp(const std::string& op, const Value& a, const Value& b) {
        if (op == "==")
            return Value::boolean(equal(a, b));
        if (op == "!=") {
            // A node with children differs from everything, null too, so data.val() != null holds
            // for it.
            if (a.t == Value::T::Opaque || b.t == Value::T::Opaque)
                return Value::boolean(true);
            return Value::boolean(!equal(a, b));
        }
        if (op == "+") {
            // One string makes it a joining of texts: 'n' + 2 is "n2". Without a string both sides
            // must be numbers.
            if (a.t == Value::T::Str || b.t == Value::T::Str)
                return Value::string(text(a) + text(b));
            return Value::number(num(a) + num(b));
        }
        if (op == "<" || op == "<=" || op == ">" || op == ">=") {
            int c;
            // Numbers compare with numbers and strings with strings; a mixed pair such as 5 < '6'
            // is a fault, not a conversion.
            if (a.t == Value::T::Num && b.t == Value::T::Num)
                c = a.n < b.n ? -1 : (a.n > b.n ? 1 : 0);
            else if (a.t == Value::T::Str && b.t == Value::T::Str)
                c = compareUtf16(a.s, b.s);
            else
                throw Fault{};
            if (op == "<")
                return Value::boolean(c < 0);
            if (op == "<=")
                return Value::boolean(c <= 0);
            if (op == ">")
                return Value::boolean(c > 0);
            return Value::boolean(c >= 0);
        }
        const double x = num(a), y = num(b);
        if (op == "-")
            return Value::number(x - y);
        if (op == "*")
            return Value::number(x * y);
        // A zero divisor is a fault, so no infinity or NaN from it reaches a later comparison.
        if ((op == "/" || op == "%") && y == 0)
            throw Fault{};
        if (op == "/")
            return Value::number(x / y);
        if (op == "%")
            return Value::number(std::fmod(x, y));
        throw Fault{};
    }

    const Env& env_;
};

} // namespace

ExprPtr parse(const std::string& text) {
    return Parser(text).parseAll();
}

ExprPtr constant(bool value) {
    ExprPtr e = make(Op::Literal);
    e->value = value;
    return e;
}

std::vector<std::string> wildcardsUsed(const Expr& e) {
    std::vector<std::string> out;
    collectWildcards(e, out);
    return out;
}

// Only a boolean true grants: a rule that ends in null, a number or a string is false. A fault
// leaves the whole expression at once, so a ! around it cannot turn it into true.
bool holds(const Expr& e, const Env& env) {
    try {
        Value v = Evaluator(env).eval(e);
        return v.t == Value::T::Bool && v.b;
    } catch (const Fault&) {
        return false;
    } catch (const std::exception&) {
        return false; // a stored text that does not parse, a bad number: refused, never granted
    }
}

// ---------------------------------------------------------------- data view

namespace {
DataView::Node nodeOf(const json& v) {
    DataView::Node n;
    if (v.is_null())
        return n;
    if (v.is_object() || v.is_array()) {
        n.kind = DataView::Kind::Object;
        return n;
    }
    n.kind = DataView::Kind::Leaf;
    n.leaf = v;
    return n;
}

// `from` is the value at the first `start` segments of path, and the walk covers the rest. Null
// when a segment is missing or lies below a leaf; with nothing left to walk it returns `from`
// itself.
const json* navigate(const json& from, const Path& path, size_t start) {
    const json* cur = &from;
    for (size_t i = start; i < path.size(); ++i) {
        if (!cur->is_object())
            return nullptr;
        auto it = cur->find(path[i]);
        if (it == cur->end())
            return nullptr;
        cur = &*it;
    }
    return cur;
}
} // namespace

// path must have at least kUnitDepth segments. The record is read once per view and kept, so
// several rules looking inside one record share the read, and the view does not notice later
// changes to a record it has read.
const json& DataView::unit(const Path& path) const {
    Path key(path.begin(), path.begin() + long(Store::kUnitDepth));
    auto it = units_.find(key);
    if (it == units_.end())
        it = units_.emplace(key, base_.readJson(key)).first;
    return it->second;
}

DataView::Node DataView::baseAt(const Path& path) const {
    if (path.size() >= Store::kUnitDepth) {
        const json* v = navigate(unit(path), path, Store::kUnitDepth);
        return v ? nodeOf(*v) : Node{};
    }
    // Above the records a node with children is never read: its text may be huge.
    if (base_.hasChildren(path)) {
        Node n;
        n.kind = Kind::Object;
        return n;
    }
    // No children leaves a single value or nothing. A text that does not parse throws, which
    // holds() takes as false.
    auto text = base_.readText(path);
    return text ? nodeOf(json::parse(*text)) : Node{};
}

DataView::Node DataView::at(const Path& path) const {
    if (!writes_)
        return baseAt(path);
    bool below = false, setBelow = false;
    std::set<std::string> touched; // first segments below path that writes change
    for (const auto& [at, v] : *writes_) {
        if (isPrefix(at, path)) {
            // Writes never overlap: this one alone decides.
            const json* inside = navigate(v, path, at.size());
            return inside ? nodeOf(*inside) : Node{};
        }
        if (isPrefix(path, at)) {
            below = true;
            setBelow = setBelow || !v.is_null();
            // at is longer than path here, as an equal path was handled above, so this index
            // exists.
            touched.insert(at[path.size()]);
        }
    }
    // A value set below makes this an object whatever was stored, even a leaf or nothing.
    if (setBelow) {
        Node n;
        n.kind = Kind::Object;
        return n;
    }
    Node before = baseAt(path);
    if (!below || before.kind != Kind::Object)
        return before;
    // Only removals below: the node is left if any child of it is.
    std::vector<std::string> keys;
    // Inside a record the keys come from the cached value. Above the records, one key more than
    // the touched ones is enough: with 2 touched, 3 keys read must include one that no write
    // changes, if the node has that many.
    if (path.size() >= Store::kUnitDepth) {
        if (const json* v = navigate(unit(path), path, Store::kUnitDepth); v && v->is_object())
            for (auto it = v->begin(); it != v->end(); ++it)
                keys.push_back(it.key());
    } else if (auto kids = base_.keyRange(path, std::nullopt, std::nullopt, int64_t(touched.size()) + 1)) {
        for (auto& kid : *kids)
            keys.push_back(kid.first);
    }
    for (const auto& k : keys) {
        // A child that no write touches stays, so the node does too. A touched one may have lost
        // only part of itself, so at() is asked about it.
        if (!touched.count(k))
            return before;
        Path child = path;
        child.push_back(k);
        if (at(child).kind != Kind::Absent)
            return before;
    }
    return Node{};
}

json DataView::value(const Path& path) const {
    json v = path.size() >= Store::kUnitDepth ? [&] {
        const json* inside = navigate(unit(path), path, Store::kUnitDepth);
        return inside ? *inside : json();
    }()
                                               : base_.readJson(path);
    if (!writes_)
        return v;
    // A write at or above path replaces the stored value outright. With that settled here, each
    // write merged below is strictly longer than path, so at.back() is a key inside v.
    for (const auto& [at, w] : *writes_) {
        if (isPrefix(at, path)) {
            const json* inside = navigate(w, path, at.size());
            return inside ? *inside : json();
        }
    }
    for (const auto& [at, w] : *writes_) {
        if (!isPrefix(path, at))
            continue;
        if (!v.is_object())
            v = json::object();
        json* cur = &v;
        // Makes the missing levels down to the parent of the written key: {x: 1} with y/z = 2
        // gives {x: 1, y: {z: 2}}.
        for (size_t i = path.size(); i + 1 < at.size(); ++i) {
            json& next = (*cur)[at[i]];
            if (!next.is_object())
                next = json::object();
            cur = &next;
        }
        if (w.is_null())
            cur->erase(at.back());
        else
            (*cur)[at.back()] = w;
    }
    return normalize(std::move(v), 0);
}

} // namespace tcloud::rules
