/*
 * Moves serial numbers between lists of texts: the free functions work out which numbers a product
 * keeps and which may be offered, and the class shifts numbers between its available and picked
 * lists. The constructor fills the available list through offeredSerials(), then pick(),
 * pickTyped() and unpick() edit both lists in place. The search only filters what shownNumbers()
 * returns.
 */
#include "model/serial_picking.h"

namespace tindrel {

Json serialsMoved(const Json& stored, const QStringList& taken, const QStringList& returned) {
    QStringList kept;
    if (stored.is_array()) {
        for (const Json& item : stored) {
            if (item.is_null())
                continue;
            const QString number = textualForm(item);
            if (!taken.contains(number, Qt::CaseSensitive))
                kept << number;
        }
    }
    for (const QString& number : returned) {
        // Taken wins over returned: stored A, A, B with A taken and A, C, C returned gives B, C.
        if (!kept.contains(number, Qt::CaseSensitive) && !taken.contains(number, Qt::CaseSensitive))
            kept << number;
    }
    Json out = Json::array();
    for (const QString& number : kept)
        out.push_back(toStdString(number));
    return out;
}

QStringList offeredSerials(const QStringList& productSerials, const QStringList& cartSerials) {
    QStringList out;
    for (const QString& number : productSerials) {
        if (!cartSerials.contains(number, Qt::CaseSensitive))
            out << number;
    }
    return out;
}

SerialPicking::SerialPicking(const QStringList& productSerials, const QStringList& lineSerials, bool pickedFromLine) {
    if (pickedFromLine)
        m_picked = lineSerials;
    m_available = offeredSerials(productSerials, lineSerials);
}

bool SerialPicking::shown(const QString& number) const {
    // An empty search is contained in every text, so it shows all numbers.
    return number.contains(m_search, Qt::CaseSensitive);
}

QStringList SerialPicking::shownNumbers() const {
    QStringList out;
    for (const QString& number : m_available) {
        if (shown(number))
            out << number;
    }
    return out;
}

bool SerialPicking::pick(int index) {
    // The index counts in available(), not in shownNumbers(), so a position in a filtered list
    // must be converted first.
    if (index < 0 || index >= m_available.size())
        return false;
    m_picked << m_available.takeAt(index);
    return true;
}

bool SerialPicking::pickTyped(const QString& text) {
    if (!m_available.contains(text, Qt::CaseSensitive))
        return false;
    m_picked << text;
    m_available.removeAll(text);
    m_search.clear();
    return true;
}

bool SerialPicking::unpick(int index) {
    if (index < 0 || index >= m_picked.size())
        return false;
    m_available << m_picked.takeAt(index);
    return true;
}

} // namespace tindrel
