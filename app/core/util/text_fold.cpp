/*
 * Builds a comparison key in three steps: compatibility decomposition, a pass that drops marks and
 * rewrites some characters, then case folding.
 */
#include "text_fold.h"

namespace tindrel {

QString foldForSearch(QStringView text) {
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            continue;
        default:
            break;
        }
        // Œ and Æ have no Unicode decomposition, so they come through NFKD whole and are spelled
        // out here; both cases are listed because folding runs last.
        switch (c.unicode()) {
        case 0x0152: // Œ
        case 0x0153: // œ
            out += QLatin1String("oe");
            continue;
        case 0x00C6: // Æ
        case 0x00E6: // æ
            out += QLatin1String("ae");
            continue;
        case 0x2018:
        case 0x2019:
        case 0x02BC:
            out += QLatin1Char('\'');
            continue;
        default:
            break;
        }
        out += c;
    }
    return out.toCaseFolded();
}

} // namespace tindrel
