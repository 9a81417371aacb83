#include "exchange/xlsx_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

using namespace tindrel;

class TestXlsxWriter : public QObject {
    Q_OBJECT

private:
    static XlsxWorkbook smallBook() {
        XlsxWorkbook book;
        XlsxSheet& sheet = book.addSheet(QStringLiteral("Produits"));
        XlsxCellStyle header;
        header.bold = true;
        header.fontSize = 12;
        header.fontColor = QColor(QStringLiteral("#FFFFFF"));
        header.fillColor = QColor(QStringLiteral("#4F46E5"));
        header.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        XlsxCellStyle money;
        money.alignment = Qt::AlignRight;
        money.numberFormat = QStringLiteral("#,##0.00 \"XOF\"");
        sheet.rows.append(
            {XlsxCell::fromText(QStringLiteral("Nom"), header), XlsxCell::fromText(QStringLiteral("Prix"), header)});
        sheet.rows.append({XlsxCell::fromText(QStringLiteral("Crème"), {}), XlsxCell::fromDecimal(250.5, money)});
        sheet.rows.append({XlsxCell::fromText(QStringLiteral("=1+1")), XlsxCell::fromInteger(3)});
        sheet.rows.append({XlsxCell::empty(), XlsxCell::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(9, 30)))});
        sheet.columnWidths.insert(0, 30);
        sheet.columnWidths.insert(1, 15);
        return book;
    }

private slots:
    void writesAZipArchive() {
        QString error;
        const QByteArray bytes = writeXlsx(smallBook(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(bytes.startsWith("PK\x03\x04"));
    }

    void writesSeveralSheets() {
        XlsxWorkbook book;
        book.addSheet(QString()); // default name, left empty
        book.addSheet(QStringLiteral("Produits")).rows.append({XlsxCell::fromText(QStringLiteral("x"))});
        QString error;
        QVERIFY(!writeXlsx(book, &error).isEmpty());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void refusesBadWorkbooks_data() {
        QTest::addColumn<QString>("sheetName");
        QTest::addColumn<int>("sheetCount");
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("textLength");

        QTest::newRow("bracket in sheet name") << QStringLiteral("a[b]") << 1 << 1.0 << 1;
        QTest::newRow("sheet name too long") << QString(32, u'x') << 1 << 1.0 << 1;
        QTest::newRow("duplicate sheet") << QStringLiteral("Feuille") << 2 << 1.0 << 1;
        QTest::newRow("no sheet") << QStringLiteral("Feuille") << 0 << 1.0 << 1;
        QTest::newRow("not a number") << QStringLiteral("Feuille") << 1 << std::numeric_limits<double>::quiet_NaN()
                                      << 1;
        QTest::newRow("infinite") << QStringLiteral("Feuille") << 1 << std::numeric_limits<double>::infinity() << 1;
        QTest::newRow("text too long") << QStringLiteral("Feuille") << 1 << 1.0 << 32768;
    }

    void refusesBadWorkbooks() {
        QFETCH(QString, sheetName);
        QFETCH(int, sheetCount);
        QFETCH(double, number);
        QFETCH(int, textLength);

        XlsxWorkbook book;
        for (int i = 0; i < sheetCount; ++i)
            book.addSheet(sheetName).rows.append(
                {XlsxCell::fromDecimal(number), XlsxCell::fromText(QString(textLength, u'a'))});
        QString error;
        QVERIFY(writeXlsx(book, &error).isEmpty());
        QVERIFY(error.startsWith(QStringLiteral("Impossible de créer le classeur Excel")));
    }

    void refusesDatesOutOfRange() {
        XlsxWorkbook book;
        book.addSheet(QStringLiteral("F")).rows.append({XlsxCell::fromDate(QDate(1850, 1, 1))});
        QString error;
        QVERIFY(writeXlsx(book, &error).isEmpty());
        QVERIFY(error.contains(QStringLiteral("date invalide en A1")));
    }

    void writesAFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("export.xlsx"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("ancien contenu");
        old.close();

        QString error;
        QVERIFY2(writeXlsxFile(smallBook(), path, &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("PK\x03\x04"));
    }

    void reportsAnUnwritablePath() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("absent/export.xlsx"));
        QString error;
        QVERIFY(!writeXlsxFile(smallBook(), path, &error));
        QVERIFY(error.startsWith(QStringLiteral("Impossible d'enregistrer le fichier")));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsx_writer.moc"
