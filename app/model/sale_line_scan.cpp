#include "model/sale_line_scan.h"

#include "core/util/numbers.h"
#include "model/fast_record_reading.h"
#include "model/record_reading.h"

#include <cmath>
#include <optional>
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
    default:
        return toNum(value.toJson());
    }
    return std::isfinite(number) ? number : 0.0;
}

// The line's figures, by the rules that read the whole line: none when the
// full reader would refuse the line.
std::optional<SaleLineFigures> readLine(const FieldTable& line) {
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

QList<SaleLineFigures> figuresOf(const QList<AddToCartModel>& lines) {
    QList<SaleLineFigures> out;
    out.reserve(lines.size());
    for (const AddToCartModel& line : lines)
        out.append(saleLineFigures(line));
    return out;
}

class Scan {
public:
    explicit Scan(const SaleLinesVisit& visit)
        : m_visit(visit) {}

    void add(const QList<SaleTransactionModel>& sales, qsizetype index) {
        const SaleTransactionModel& sale = sales.at(index);
        const QByteArrayView stored = sale.productList.storedText();
        Pending pending{index, int(m_entries), 0, stored.isEmpty()};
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
        m_pending.push_back(pending);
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
                m_visit(p.sale, lines);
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
    };

    // Lines read already, or stored in a form the scan does not take: the full
    // reader decides, without keeping what it read in the sale.
    void visitWhole(const SaleTransactionModel& sale, qsizetype index) {
        const QByteArrayView stored = sale.productList.storedText();
        if (stored.isEmpty()) {
            if (const QList<AddToCartModel>* lines = sale.productList.operator->())
                m_visit(index, figuresOf(*lines));
            return;
        }
        try {
            m_visit(index, figuresOf(AddToCartModel::readList(stored)));
        } catch (const std::exception&) {
            // unreadable lines: the sale has none to count
        }
    }

    const SaleLinesVisit& m_visit;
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

void scanSaleLines(const QList<SaleTransactionModel>& sales, const std::function<bool(qsizetype sale)>& wanted,
                   const SaleLinesVisit& visit) {
    Scan scan(visit);
    for (qsizetype i = 0; i < sales.size(); ++i) {
        if (!wanted || wanted(i))
            scan.add(sales, i);
    }
    scan.flush(sales);
}

} // namespace tindrel
