/*
 * Builds a small .xls file in memory, byte by byte. legacyXls() takes the record stream from
 * biffWorkbook(), pads it to 512-byte sectors and adds a header, one allocation table sector and
 * one directory sector. The le16() and le32() writers append to a growing array, so the order of
 * the calls is the layout of the file. Parts whose size or position is stored elsewhere are built
 * first.
 */
#include "xls_fixture.h"

#include <QVariant>
#include <cstring>

namespace {

// Writes the low byte first and drops bits above 16, so 0x0809 becomes 09 08.
void le16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void le32(QByteArray& out, quint32 v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

// The length field has 16 bits and long data is not split, so a payload must stay below 65536
// bytes.
QByteArray record(quint32 type, const QByteArray& data) {
    QByteArray out;
    le16(out, type);
    le16(out, quint32(data.size()));
    return out + data;
}

QByteArray beginOf(quint32 kind) {
    QByteArray d;
    for (const quint32 half : {0x0600u, kind, 0x0DBBu, 0x07CCu})
        le16(d, half);
    le32(d, 0);
    le32(d, 6);
    return record(0x0809, d);
}

// The count is in characters, not bytes, and the flag after it gives their width: "ab" becomes 02
// 00 00 61 62 from a QByteArray and 02 00 01 61 00 62 00 from a QString.
void appendSharedString(QByteArray& sst, const QVariant& text) {
    if (text.typeId() == QMetaType::QByteArray) {
        const QByteArray narrow = text.toByteArray();
        le16(sst, quint32(narrow.size()));
        sst.append(char(0));
        sst.append(narrow);
        return;
    }
    const QString wide = text.toString();
    le16(sst, quint32(wide.size()));
    sst.append(char(1));
    for (const QChar ch : wide)
        le16(sst, ch.unicode());
}

QByteArray biffWorkbook(const QString& sheetName, const QList<QVariantList>& rows) {
    QVariantList strings;
    QByteArray cells;
    quint32 columns = 0;
    for (int r = 0; r < rows.size(); ++r) {
        columns = qMax(columns, quint32(rows.at(r).size()));
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QVariant& v = rows.at(r).at(c);
            if (!v.isValid())
                continue;
            QByteArray d;
            le16(d, quint32(r));
            le16(d, quint32(c));
            le16(d, 0); // XF 0, "General"
            switch (v.typeId()) {
            case QMetaType::QString:
            case QMetaType::QByteArray:
                // The cell stores the index its string is about to get, so this comes before the
                // append. Equal texts are not merged, which is why the table's two counts below
                // are the same.
                le32(d, quint32(strings.size()));
                strings.append(v);
                cells += record(0x00FD, d);
                break;
            case QMetaType::Int:
                // The low two bits mark an integer, which leaves 30 for the value: 5 is stored as
                // 22.
                le32(d, (quint32(v.toInt()) << 2) | 2u);
                cells += record(0x027E, d);
                break;
            case QMetaType::Double: {
                const double value = v.toDouble();
                quint64 bits;
                std::memcpy(&bits, &value, sizeof bits);
                le32(d, quint32(bits));
                le32(d, quint32(bits >> 32));
                cells += record(0x0203, d);
                break;
            }
            default:
                qFatal("legacyXls: no cell for a %s", v.typeName());
            }
        }
    }
    QByteArray sst;
    le32(sst, quint32(strings.size()));
    le32(sst, quint32(strings.size()));
    for (const QVariant& s : strings)
        appendSharedString(sst, s);
    QByteArray dimension;
    // The end bounds are one past the last row and column; trailing empty cells still count
    // towards the width.
    le32(dimension, 0);
    le32(dimension, quint32(rows.size()));
    le16(dimension, 0);
    le16(dimension, columns);
    le16(dimension, 0);
    const QByteArray sheet = beginOf(0x0010) + record(0x0200, dimension) + cells + record(0x000A, {});

    QByteArray codepage;
    le16(codepage, 0x04B0);
    // Padding past 4096 bytes keeps the stream out of the compound file's mini stream.
    const QByteArray head = beginOf(0x0005) + record(0x0042, codepage) + record(0x00E0, QByteArray(20, '\0')) +
                            record(0x01C1, QByteArray(4200, '\0'));
    const QByteArray tail = record(0x00FC, sst) + record(0x000A, {});
    const QByteArray name = sheetName.toLatin1();
    QByteArray bound;
    // Offset of the sheet in the stream: all that precedes it, including this record's own 4-byte
    // header and 8 fixed bytes. It holds only while the return below keeps the same order.
    le32(bound, quint32(head.size() + 4 + 8 + name.size() + tail.size()));
    le16(bound, 0);
    bound.append(char(name.size()));
    bound.append(char(0));
    bound.append(name);
    return head + record(0x0085, bound) + tail + sheet;
}

// An entry is 128 bytes, so four fill a sector. The stored name length is in bytes and counts a
// final zero: 18 for "Workbook".
QByteArray directoryEntry(const QString& name, quint32 type, quint32 child, quint32 start, quint32 size) {
    QByteArray entry;
    for (const QChar ch : name)
        le16(entry, ch.unicode());
    entry.append(QByteArray(64 - entry.size(), '\0'));
    le16(entry, name.isEmpty() ? 0 : quint32((name.size() + 1) * 2));
    entry.append(char(type));
    entry.append(char(name.isEmpty() ? 0 : 1));
    for (const quint32 link : {0xFFFFFFFFu, 0xFFFFFFFFu, child})
        le32(entry, link);
    entry.append(QByteArray(36, '\0'));
    le32(entry, start);
    le32(entry, size);
    le32(entry, 0);
    return entry;
}

} // namespace

QByteArray legacyXls(const QString& sheetName, const QList<QVariantList>& rows) {
    QByteArray stream = biffWorkbook(sheetName, rows);
    const auto streamSize = quint32(stream.size());
    // The outer modulo leaves an aligned stream alone: 1000 bytes get 24 more, 1024 get none.
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const auto sectors = quint32(stream.size() / 512);
    const quint32 fatSector = sectors;
    const quint32 dirSector = sectors + 1;
    const quint32 endOfChain = 0xFFFFFFFE;

    QByteArray head("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    head.append(QByteArray(16, '\0'));
    for (const quint32 half : {0x003Eu, 0x0003u, 0xFFFEu, 9u, 6u})
        le16(head, half);
    head.append(QByteArray(6, '\0'));
    for (const quint32 word : {0u, 1u, dirSector, 0u, 0x1000u, endOfChain, 0u, endOfChain, 0u, fatSector})
        le32(head, word);
    while (head.size() < 512)
        le32(head, 0xFFFFFFFF);

    QByteArray fat;
    // With 10 stream sectors, entries 0 to 8 point to 1 to 9, entry 9 ends the chain, 10 marks
    // this table and 11 ends the directory. The table has 128 entries, so the stream may take at
    // most 126 sectors.
    for (quint32 i = 0; i < 128; ++i)
        le32(fat, i + 1 < sectors                      ? i + 1
                  : i + 1 == sectors || i == dirSector ? endOfChain
                  : i == fatSector                     ? 0xFFFFFFFD
                                                       : 0xFFFFFFFF);
    const QByteArray directory = directoryEntry(QStringLiteral("Root Entry"), 5, 1, endOfChain, 0) +
                                 directoryEntry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 0, streamSize) +
                                 directoryEntry(QString(), 0, 0xFFFFFFFF, 0, 0) +
                                 directoryEntry(QString(), 0, 0xFFFFFFFF, 0, 0);
    return head + stream + fat + directory;
}
