/*
 * Creates the notice for one node and connects it to the two signals of the shared LoadProgress
 * instance.
 */
#include "node_load_notice.h"

#include "repository/load_progress.h"
#include "shell/kit/load_progress_notice.h"

namespace tindrel {

shell::LoadProgressNotice* makeNodeLoadNotice(const QString& one, const QString& many, const QString& node,
                                              QWidget* parent) {
    auto* notice = new shell::LoadProgressNotice(one, many, node, parent);
    // The notice is the receiver of both connections, so they end when it is destroyed and need no
    // disconnecting.
    QObject::connect(&repository::LoadProgress::instance(), &repository::LoadProgress::recordsRead, notice,
                     &shell::LoadProgressNotice::recordsRead);
    QObject::connect(&repository::LoadProgress::instance(), &repository::LoadProgress::finished, notice,
                     &shell::LoadProgressNotice::finished);
    return notice;
}

} // namespace tindrel
