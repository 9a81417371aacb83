#pragma once

// The form texts take for searching: accents and case no longer count, so
// "sac a main" finds "Sac à main" and "ELEVE" finds "élève". Pure.

#include <QString>
#include <QStringView>

namespace tindrel {

// Accents dropped (letters decomposed, their marks removed), case folded,
// the ligatures œ and æ written out, typographic apostrophes made plain.
// Only for comparing: never shown or stored.
QString foldForSearch(QStringView text);

} // namespace tindrel
