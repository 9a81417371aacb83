#include "model/serial_picking.h"

namespace tindrel {

SerialPicking::SerialPicking(const QStringList& productSerials, const QStringList& lineSerials, bool pickedFromLine) {
    if (pickedFromLine)
        m_picked = lineSerials;
    for (const QString& number : productSerials) {
        if (!lineSerials.contains(number, Qt::CaseSensitive))
            m_available << number;
    }
}

bool SerialPicking::shown(const QString& number) const {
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
