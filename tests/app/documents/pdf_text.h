#pragma once

// Reads a PDF back through poppler's command-line tools, as a reader would.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryFile>

namespace pdf_test {

inline QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct PdfFile {
    QTemporaryFile file{QStringLiteral("tindrel-XXXXXX.pdf")};
    explicit PdfFile(const QByteArray& bytes) {
        if (file.open()) {
            file.write(bytes);
            file.flush();
        }
    }
    QString path() const { return file.fileName(); }
};

// The text of every page with runs of blanks collapsed to one space; pages
// are separated by a form feed.
inline QString normalisedText(const QByteArray& pdf) {
    PdfFile f(pdf);
    QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), f.path(), QStringLiteral("-")});
    text.replace(QRegularExpression(QStringLiteral("[ \\t\\x{00A0}\\x{202F}]+")), QStringLiteral(" "));
    return text;
}

// The text of one page (1-based).
inline QString normalisedPage(const QByteArray& pdf, int page) {
    return normalisedText(pdf).section(QChar(0x0c), page - 1, page - 1);
}

inline QString info(const QByteArray& pdf) {
    PdfFile f(pdf);
    return runTool(QStringLiteral("pdfinfo"), {f.path()});
}

inline int pageCount(const QByteArray& pdf) {
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info(pdf));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

inline QString pageSize(const QByteArray& pdf) {
    const auto match = QRegularExpression(QStringLiteral("Page size:\\s+([^\\n(]*?)\\s*(\\(|\\n)")).match(info(pdf));
    return match.hasMatch() ? match.captured(1) : QString();
}

// One word of the first page and its box, in points from the page's top left.
struct Word {
    QString text;
    QRectF box;
};

// The words of the first page, in reading order, as pdftotext places them.
inline QList<Word> words(const QByteArray& pdf) {
    PdfFile f(pdf);
    const QString xhtml = runTool(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                   QStringLiteral("-l"), QStringLiteral("1"), f.path(), QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> out;
    for (auto it = word.globalMatch(xhtml); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return out;
}

} // namespace pdf_test
