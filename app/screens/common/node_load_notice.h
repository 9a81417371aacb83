#pragma once

// The load notice of a list screen, fed by the node reader's progress: hidden
// for a short load, "12 000 articles chargés…" for a long one.

#include <QString>

class QWidget;

namespace tindrel {

namespace shell {
class LoadProgressNotice;
}

// `one` and `many`: the records read in the singular and the plural; `node`: the database node counted.
shell::LoadProgressNotice* makeNodeLoadNotice(const QString& one, const QString& many, const QString& node,
                                              QWidget* parent);

} // namespace tindrel
