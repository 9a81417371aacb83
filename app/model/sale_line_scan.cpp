#include "model/sale_line_scan.h"

#include "core/util/numbers.h"
#include "model/fast_record_reading.h"
#include "model/record_reading.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <simdjson.h>
#include <string>
#include <vector>

namespace tindrel {

namespace {

using Kind = MemberView::Kind;

// Line texts gathered before one walk of the fast reader.
constexpr size_t kChunkBytes = size_t(1) << 20;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True when `text` is one JSON object and nothing else but blanks, judged by
// its braces and strings only (the parser checks the rest): only such a text
// can be set inside the object the fast reader walks without changing it.
bool singleObject(std::string_view text) {
    size_t p = 0;
    while (p < text.size() && isBlank(text[p]))
        ++p;
    if (p == text.size() || text[p] != '{')
        return false;
    int depth = 0;
    bool inString = false;
    for (; p < text.size(); ++p) {
        const char c = text[p];
        if (inString) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                break;
        }
    }
    if (p >= text.size())
        return false;
    for (++p; p < text.size(); ++p) {
        if (!isBlank(text[p]))
            return false;
    }
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a run of at most 18 digits, which an int64 holds exactly.
std::int64_t digitsValue(std::string_view digits) {
    std::int64_t value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// A text of digits only, short enough to be an exact double: the amount toNum
// reads from it, without the text's round trip through the general reader.
std::optional<double> plainDigits(std::string_view text) {
    if (text.empty() || text.size() > 15 || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    return double(digitsValue(text));
}

// An amount as toNum reads the stored value.
double amountOf(const MemberView& value) {
    double number = 0;
    switch (value.kind) {
    case Kind::Missing:
    case Kind::Null:
        return 0.0;
    case Kind::Integer:
        number = double(value.integer);
        break;
    case Kind::Unsigned:
        number = double(value.unsignedInteger);
        break;
    case Kind::Double:
        number = value.number;
        break;
    case Kind::String:
        if (const std::optional<double> plain = plainDigits(value.text))
            return *plain;
        return toNum(value.toJson());
    default:
        return toNum(value.toJson());
    }
    return std::isfinite(number) ? number : 0.0;
}

// The line's figures, by the rules that read the whole line: none when the
// full reader would refuse the line.
std::optional<SaleLineFigures> readLine(const Members& line) {
    try {
        SaleLineFigures f;
        const std::optional<QString> name = fields::optionalText(line, "product_name");
        f.quantity = fields::requiredInteger(line, "quantity");
        (void)fields::requiredInteger(line, "item_cart_index");
        (void)fields::optionalInteger(line, "stock");
        (void)fields::optionalInteger(line, "productContext");
        const MemberView serials = line.member("serialNumber");
        if (serials.present() && serials.kind != Kind::Array)
            return std::nullopt;
        f.name = name.value_or(QString());
        const MemberView id = line.member("product_id");
        f.product = id.present() ? id.textualForm() : f.name;
        f.subTotal = amountOf(line.member("sub_total"));
        f.unitPrice = amountOf(line.member("unit_price"));
        f.purchasePrice = amountOf(line.member("productPurchasePrice"));
        return f;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The members of one line that readLine asks for, read straight from the
// line's text. It takes only texts it is sure of: an object of plain members
// (no escapes, numbers that read exactly, valid UTF-8, nothing after it).
// Anything else is left to the full parse, which decides as before.
class QuickLine final : public Members {
public:
    MemberView member(std::string_view key) const override {
        for (size_t i = 0; i < kKeys.size(); ++i) {
            if (kKeys[i] == key)
                return m_values[i];
        }
        return MemberView();
    }

    // False when the text is not one this reader is sure of.
    bool read(std::string_view text) {
        m_values.fill(MemberView());
        m_numbers.fill(std::string_view());
        m_p = text.data();
        m_end = text.data() + text.size();
        m_high = false;
        blanks();
        if (!object(0))
            return false;
        blanks();
        if (m_p != m_end)
            return false;
        // Only a list's kind is looked at, never its text, which is not kept here.
        for (size_t i = 0; i < kKeys.size(); ++i) {
            const Kind kind = m_values[i].kind;
            if ((kind == Kind::Array || kind == Kind::Object) && kKeys[i] != "serialNumber")
                return false;
        }
        return !m_high || simdjson::validate_utf8(text.data(), text.size());
    }

    // The figures of the line read last, by readLine's rules, with the texts
    // as they stand in the line (they have no escapes); none when readLine
    // would refuse the line or when a code is not a text or a plain integer,
    // whose textual form is its own text.
    std::optional<SaleLineBytes> figures() const {
        try {
            SaleLineBytes f;
            const MemberView name = m_values[0];
            if (name.present() && name.kind != Kind::String)
                return std::nullopt;
            f.quantity = fields::requiredInteger(*this, "quantity");
            (void)fields::requiredInteger(*this, "item_cart_index");
            (void)fields::optionalInteger(*this, "stock");
            (void)fields::optionalInteger(*this, "productContext");
            const MemberView serials = m_values[5];
            if (serials.present() && serials.kind != Kind::Array)
                return std::nullopt;
            if (name.present())
                f.name = name.text;
            const MemberView id = m_values[6];
            if (!id.present())
                f.product = f.name;
            else if (id.kind == Kind::String)
                f.product = id.text;
            else if (id.isInteger())
                f.product = m_numbers[6];
            else
                return std::nullopt;
            f.subTotal = amountOf(m_values[7]);
            f.unitPrice = amountOf(m_values[8]);
            f.purchasePrice = amountOf(m_values[9]);
            return f;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

private:
    static constexpr std::array<std::string_view, 10> kKeys = {
        "product_name", "quantity",   "item_cart_index", "stock",      "productContext",
        "serialNumber", "product_id", "sub_total",       "unit_price", "productPurchasePrice"};
    static constexpr int kDeepest = 16;

    void blanks() {
        while (m_p < m_end && isBlank(*m_p))
            ++m_p;
    }

    bool string(std::string_view& out) {
        if (m_p == m_end || *m_p != '"')
            return false;
        const char* start = ++m_p;
        for (; m_p < m_end; ++m_p) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out = std::string_view(start, size_t(m_p - start));
                ++m_p;
                return true;
            }
            if (c == '\\' || c < 0x20)
                return false;
            if (c >= 0x80)
                m_high = true;
        }
        return false;
    }

    bool number(MemberView& view) {
        const char* start = m_p;
        const bool negative = m_p < m_end && *m_p == '-';
        if (negative)
            ++m_p;
        const char* digits = m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return false;
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        const size_t whole = size_t(m_p - digits);
        bool integer = true;
        if (m_p < m_end && *m_p == '.') {
            integer = false;
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return false;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            integer = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return false;
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (integer) {
            // Long integers and "-0" are left to the parser's own rules.
            if (whole > 18 || (negative && whole == 1 && *digits == '0'))
                return false;
            const std::int64_t value = digitsValue(std::string_view(digits, whole));
            if (negative) {
                view.kind = Kind::Integer;
                view.integer = -value;
            } else {
                view.kind = Kind::Unsigned;
                view.integer = value;
                view.unsignedInteger = std::uint64_t(value);
            }
            return true;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_p, value);
        if (error != std::errc() || end != m_p || !std::isfinite(value))
            return false;
        view.kind = Kind::Double;
        view.number = value;
        return true;
    }

    // After an item of a list or an object: its closing mark (`closed` set) or
    // a comma before the next item; false for anything else.
    bool afterItem(char close, bool& closed) {
        blanks();
        if (m_p == m_end)
            return false;
        const char c = *m_p++;
        closed = c == close;
        if (!closed && c != ',')
            return false;
        blanks();
        return true;
    }

    bool literal(std::string_view word) {
        if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    bool value(MemberView& view, int depth) {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '"':
            view.kind = Kind::String;
            return string(view.text);
        case '{':
            view.kind = Kind::Object;
            return object(depth + 1);
        case '[':
            view.kind = Kind::Array;
            return array(depth + 1);
        case 't':
            view.kind = Kind::Bool;
            view.flag = true;
            return literal("true");
        case 'f':
            view.kind = Kind::Bool;
            return literal("false");
        case 'n':
            view.kind = Kind::Null;
            return literal("null");
        default: {
            const char* start = m_p;
            if (!number(view))
                return false;
            m_number = std::string_view(start, size_t(m_p - start));
            return true;
        }
        }
    }

    bool array(int depth) {
        if (depth > kDeepest)
            return false;
        ++m_p; // '['
        blanks();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        for (;;) {
            MemberView item;
            if (!value(item, depth))
                return false;
            bool closed = false;
            if (!afterItem(']', closed))
                return false;
            if (closed)
                return true;
        }
    }

    // Members of the line itself (depth 0) are kept; those of objects inside are only checked.
    bool object(int depth) {
        if (depth > kDeepest || m_p == m_end || *m_p != '{')
            return false;
        ++m_p;
        blanks();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        for (;;) {
            std::string_view key;
            if (!string(key))
                return false;
            blanks();
            if (m_p == m_end || *m_p++ != ':')
                return false;
            blanks();
            MemberView item;
            if (!value(item, depth))
                return false;
            if (depth == 0) {
                // The last of repeated keys wins, as with the parser.
                for (size_t i = 0; i < kKeys.size(); ++i) {
                    if (kKeys[i] == key) {
                        m_values[i] = item;
                        m_numbers[i] = m_number;
                        break;
                    }
                }
            }
            bool closed = false;
            if (!afterItem('}', closed))
                return false;
            if (closed)
                return true;
        }
    }

    std::array<MemberView, kKeys.size()> m_values;
    std::array<std::string_view, kKeys.size()> m_numbers; // an integer's own text
    std::string_view m_number;
    const char* m_p = nullptr;
    const char* m_end = nullptr;
    bool m_high = false; // a byte beyond ASCII was met: the text's UTF-8 is checked
};

QList<SaleLineFigures> figuresOf(const QList<AddToCartModel>& lines) {
    QList<SaleLineFigures> out;
    out.reserve(lines.size());
    for (const AddToCartModel& line : lines)
        out.append(saleLineFigures(line));
    return out;
}

// Lines read by the full reader, as the bytes a visit takes: their texts in
// UTF-8, held until the next sale.
class OwnedLines {
public:
    const std::vector<SaleLineBytes>& of(const QList<SaleLineFigures>& figures) {
        const auto bytes = [](const QByteArray& text) {
            return std::string_view(text.constData(), size_t(text.size()));
        };
        m_texts.clear();
        m_texts.reserve(size_t(figures.size()) * 2); // no move while the views below point into it
        m_lines.clear();
        for (const SaleLineFigures& f : figures) {
            const QByteArray& name = m_texts.emplace_back(f.name.toUtf8());
            const QByteArray& product = m_texts.emplace_back(f.product.toUtf8());
            m_lines.push_back(
                SaleLineBytes{bytes(name), bytes(product), f.quantity, f.subTotal, f.unitPrice, f.purchasePrice});
        }
        return m_lines;
    }

private:
    std::vector<QByteArray> m_texts;
    std::vector<SaleLineBytes> m_lines;
};

class Scan {
public:
    explicit Scan(const SaleLineBytesVisit& visit)
        : m_visit(visit) {}

    void add(const QList<SaleTransactionModel>& sales, qsizetype index) {
        const SaleTransactionModel& sale = sales.at(index);
        const QByteArrayView stored = sale.productList.storedText();
        // Most sales: their lines read where they stand, in order with the
        // sales still waiting for the walk.
        if (!stored.isEmpty() && quick(stored)) {
            if (m_pending.empty()) {
                m_visit(index, m_quickLines);
            } else {
                Pending ready{index, 0, 0, false, true, {}};
                ready.lines = m_quickLines;
                m_pending.push_back(std::move(ready));
            }
            return;
        }
        Pending pending{index, int(m_entries), 0, stored.isEmpty(), false, {}};
        if (!pending.whole) {
            const qsizetype before = m_text.size();
            const int entries = m_entries;
            bool single = true;
            const bool packed = forEachStoredLine(stored, [&](std::string_view line) {
                if (!single || !singleObject(line)) {
                    single = false;
                    return;
                }
                m_text += m_text.size() == 1 ? "\"" : ",\"";
                m_text += std::to_string(m_entries++);
                m_text += "\":";
                m_text.append(line);
            });
            if (packed && single) {
                pending.count = m_entries - entries;
            } else {
                m_text.resize(size_t(before));
                m_entries = entries;
                pending.whole = true;
            }
        }
        m_pending.push_back(std::move(pending));
        if (m_text.size() >= kChunkBytes)
            flush(sales);
    }

    void flush(const QList<SaleTransactionModel>& sales) {
        if (m_pending.empty())
            return;
        bool walked = false;
        if (m_entries > 0) {
            m_text += '}';
            QByteArray body(m_text.data(), qsizetype(m_text.size()));
            m_lines.clear();
            m_lines.reserve(size_t(m_entries));
            walked = m_walker.walk(body, [this](std::string_view, const FieldTable* entry) {
                m_lines.push_back(entry ? readLine(*entry) : std::nullopt);
            });
            walked = walked && m_lines.size() == size_t(m_entries);
        } else {
            walked = true;
        }
        for (const Pending& p : m_pending) {
            if (p.ready) {
                m_visit(p.sale, p.lines);
                continue;
            }
            if (p.whole || !walked) {
                visitWhole(sales.at(p.sale), p.sale);
                continue;
            }
            QList<SaleLineFigures> lines;
            lines.reserve(p.count);
            bool readable = true;
            for (int i = p.first; i < p.first + p.count; ++i) {
                if (!m_lines[size_t(i)]) {
                    readable = false;
                    break;
                }
                lines.append(std::move(*m_lines[size_t(i)]));
            }
            if (readable)
                m_visit(p.sale, m_owned.of(lines));
        }
        m_pending.clear();
        m_lines.clear();
        m_text.assign(1, '{');
        m_entries = 0;
    }

private:
    struct Pending {
        qsizetype sale = 0;
        int first = 0;
        int count = 0;
        bool whole = false; // read by the full reader
        bool ready = false; // read already by the quick reader, into `lines`
        std::vector<SaleLineBytes> lines;
    };

    // The sale's lines read by the quick reader into m_quickLines; false when
    // one of them is not a text it is sure of.
    bool quick(QByteArrayView stored) {
        m_quickLines.clear();
        bool sure = true;
        const bool packed = forEachStoredLine(stored, [&](std::string_view line) {
            if (!sure)
                return;
            std::optional<SaleLineBytes> figures;
            if (m_quick.read(line))
                figures = m_quick.figures();
            if (figures)
                m_quickLines.push_back(*figures);
            else
                sure = false;
        });
        return packed && sure && !m_quickLines.empty();
    }

    // Lines read already, or stored in a form the scan does not take: the full
    // reader decides, without keeping what it read in the sale.
    void visitWhole(const SaleTransactionModel& sale, qsizetype index) {
        const QByteArrayView stored = sale.productList.storedText();
        if (stored.isEmpty()) {
            if (const QList<AddToCartModel>* lines = sale.productList.operator->())
                m_visit(index, m_owned.of(figuresOf(*lines)));
            return;
        }
        QList<SaleLineFigures> figures;
        try {
            figures = figuresOf(AddToCartModel::readList(stored));
        } catch (const std::exception&) {
            return; // unreadable lines: the sale has none to count
        }
        m_visit(index, m_owned.of(figures));
    }

    const SaleLineBytesVisit& m_visit;
    QuickLine m_quick;
    std::vector<SaleLineBytes> m_quickLines;
    OwnedLines m_owned;
    FastNodeWalker m_walker;
    std::string m_text = "{";
    int m_entries = 0;
    std::vector<Pending> m_pending;
    std::vector<std::optional<SaleLineFigures>> m_lines;
};

} // namespace

SaleLineFigures saleLineFigures(const AddToCartModel& line) {
    SaleLineFigures f;
    f.name = line.productName.value_or(QString());
    f.product = line.productId ? textualForm(*line.productId) : f.name;
    f.quantity = line.quantity;
    f.subTotal = toNum(line.subTotal);
    f.unitPrice = toNum(line.unitPrice);
    f.purchasePrice = toNum(line.productPurchasePrice);
    return f;
}

void scanSaleLineBytes(const QList<SaleTransactionModel>& sales, const std::function<bool(qsizetype sale)>& wanted,
                       const SaleLineBytesVisit& visit) {
    Scan scan(visit);
    for (qsizetype i = 0; i < sales.size(); ++i) {
        if (!wanted || wanted(i))
            scan.add(sales, i);
    }
    scan.flush(sales);
}

void scanSaleLines(const QList<SaleTransactionModel>& sales, const std::function<bool(qsizetype sale)>& wanted,
                   const SaleLinesVisit& visit) {
    QList<SaleLineFigures> figures;
    scanSaleLineBytes(sales, wanted, [&](qsizetype sale, const std::vector<SaleLineBytes>& lines) {
        figures.clear();
        for (const SaleLineBytes& line : lines) {
            SaleLineFigures f;
            f.name = QString::fromUtf8(line.name.data(), qsizetype(line.name.size()));
            f.product = QString::fromUtf8(line.product.data(), qsizetype(line.product.size()));
            f.quantity = line.quantity;
            f.subTotal = line.subTotal;
            f.unitPrice = line.unitPrice;
            f.purchasePrice = line.purchasePrice;
            figures.append(std::move(f));
        }
        visit(sale, figures);
    });
}

} // namespace tindrel
